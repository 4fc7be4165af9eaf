// The IGES writer and export: golden files of the small cases, the Global section's cut and
// padded fields, spline and facet entities with the parameter lines their directory entries
// announce, and lenses exported and read back by OpenCASCADE's DRAW harness, whose boxes and
// curve end points are compared with the lens's own surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/surface_sag.h"
#include "platform/files.h"
#include "tests/draw/double_gauss.h"
#include "tests/draw/occt_reader.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t p = 0, q; (q = text.find("\r\n", p)) != std::string::npos; p = q + 2) out.push_back(text.substr(p, q - p));
    return out;
}

std::int64_t fixed_clock() { return 1797510896; }  // 2026-12-17 12:34:56 UTC

class IgesFiles : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        free_mesh_buffers();
        set_pref_string(82, folder.c_str());
        setenv("TZ", "UTC", 1);
        tzset();
        iges_clock = fixed_clock;
    }
    void TearDown() override
    {
        iges_clock = fixed_clock;
        free_mesh_buffers();
        free_render_buffers();
        ProgramRoad::TearDown();
    }
    // Writes the head, lets draw() fill the table and writes the finish.
    std::vector<std::string> write(const char* name, void (*draw)())
    {
        const std::string path = folder + "/" + name;
        drawing.export_file = std::fopen(path.c_str(), "wb");
        drawing.device = kDeviceIges;
        iges_file_name = name;
        EXPECT_EQ(alloc_mesh_buffers(false), 0);
        iges_section(0);
        draw();
        iges_section(13);
        std::fclose(drawing.export_file);
        drawing.export_file = nullptr;
        drawing.device = kDeviceWindow;
        return crlf_lines(pf::read_file(path).value_or(""));
    }
    void small_lens(const char* title, const char* units)
    {
        run_all({std::string("len new \"") + title + "\"", "des \"D\"", "ebr 2", "nxt", "rd 100", "th 5", "ap 10",
                 "gla tab 1.5 1.5 1.5", "nxt", "rd -100", "ap 10", "th 20", "nxt", "end 3", "dlnr 0 0", "dlnr 2 0"});
        lens.lens_units = std::atof(units);
        take_output();
    }
};

TEST_F(IgesFiles, OneMoveAndTwoDrawsAreTwoLinesAndTheirCompositeCurve)
{
    small_lens("T", "25.4");
    const std::vector<std::string> got = write("t.igs", [] {
        const double p[3][3] = {{0, 0, 0}, {1, 2, 3}, {-4.5, 0, 1e-3}};
        pen_move(p[0]);
        pen_draw(p[1]);
        pen_draw(p[2]);
        end_curve();
    });
    const std::vector<std::string> want = {
        "VORN Optical Design Program IGES Output, Version 6.03                   S0000001",
        "Lens ID:                                                                S0000002",
        "T                                                                       S0000003",
        "Designer:  D                                                            S0000004",
        "mm per LENS UNIT (1=mm, 25.4=inches, etc.):   25.4                      S0000005",
        ",,40HT                                       ,20Ht.igs               ,  G0000001",
        "25HTARVEL LABWORKS VORN-6.05,9HVORN-6.05,32,38,6,99,15,                 G0000002",
        "40HT                                       ,1.0,1,4HINCH,32767,3.2767D1,G0000003",
        "13H261217.123456,1.0D-08, 4.5,                                          G0000004",
        "10HDravenholt,21HQuennet Lenswerk, Ltd,6,0;                             G0000005",
        "     110       1       1       1       0                        00010000D0000001",
        "     110                       2                                        D0000002",
        "     110       3       1       1       0                        00010000D0000003",
        "     110                       2                                        D0000004",
        "     102       5       1       1       0                        00000001D0000005",
        "     102                       1                                        D0000006",
        "110,0.000000E+000,0.000000E+000,0.000000E+000,                         1P0000001",
        "1.000000E+000,2.000000E+000,3.000000E+000;                             1P0000002",
        "110,1.000000E+000,2.000000E+000,3.000000E+000,                         3P0000003",
        "-4.500000E+000,0.000000E+000,1.000000E-003;                            3P0000004",
        "102,2,1,3;                                                             5P0000005",
        "S0000005G0000005D0000006P0000005                                        T0000001",
    };
    EXPECT_EQ(got, want);
}

TEST_F(IgesFiles, EmptyExportAndACurveOfItsMoveAloneWriteNoEntity)
{
    small_lens("T", "1");
    const std::vector<std::string> got = write("e.igs", [] {
        const double p[3] = {7, 8, 9};
        pen_move(p);
        end_curve();
    });
    // Five S lines, five G lines and the Terminate line counting nothing; the lone move gave its
    // row back, so the largest coordinate is the start value 1e-40.
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[8].substr(0, 32), "13H261217.123456,1.0D-08, 1E-40,");
    EXPECT_EQ(got[10], "S0000005G0000005D0000000P0000000                                        T0000001");
    EXPECT_EQ(facet_model.vertex_count, 0);
}

TEST_F(IgesFiles, GlobalFieldsAreCutAndPaddedAndUnitsFillTheirLine)
{
    struct Case {
        const char *units, *fields;
    };
    const Case cases[] = {{"25.4", "1,4HINCH,"}, {"0.001", "3,4HLENS,"}, {"1", "2,2HMM,"}, {"10", "10,2HCM,"}, {"1000", "6,1HM,"}};
    // The lens title holds 32 characters: it is padded to the 40 of its Hollerith field.
    const std::string title = "A title filling all 32 places.!!";
    const std::string padded = title + std::string(8, ' ');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        small_lens(title.c_str(), c.units);
        const std::vector<std::string> got = write("a-file-name-longer-than-twenty.igs", [] {});
        ASSERT_GE(got.size(), 8u);
        // The name keeps its last 20 characters.
        EXPECT_EQ(got[5].substr(0, 72), ",,40H" + padded + ",20Hnger-than-twenty.igs,  ");
        const std::string g3 = "40H" + padded + ",1.0," + c.fields + "32767,3.2767D1,";
        EXPECT_EQ(got[7].substr(0, g3.size()), g3);
        if (std::strlen(c.fields) == 9) {
            EXPECT_EQ(g3.size(), 72u);
        }
        EXPECT_EQ(got[7].substr(72), "G0000003");
    }
    // A clock the calendar cannot read gives the fixed date.
    iges_clock = [] { return std::int64_t(LLONG_MAX); };
    const std::vector<std::string> got = write("d.igs", [] {});
    EXPECT_EQ(got[8].substr(0, 17), "13H900101.000000,");
}

TEST_F(IgesFiles, RealsTakeThreeExponentDigits)
{
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {{12.345, "1.234500E+001"}, {-2, "-2.000000E+000"}, {0, "0.000000E+000"},
                          {1e-40, "1.000000E-040"}, {-1e40, "-1.000000E+040"}, {9.9999999, "1.000000E+001"}};
    for (const Case& c : cases) {
        char b[32];
        iges_real(c.v, b, sizeof b);
        EXPECT_STREQ(b, c.text) << c.v;
    }
}

// A spline of knots 0, 2, 4, 6, 8 whose half ends at 5 (between r2 and r3) writes 3 segments:
// 3 x 3 + ceil(4 / 4) + 4 = 14 parameter lines, as its directory entry says.
TEST_F(IgesFiles, SplineHalfAnnouncesTheLinesItWrites)
{
    run_all({"len new \"Spline\"", "ebr 2", "nxt", "th 5", "ap 5", "gla tab 1.5 1.5 1.5", "spl 4", "sh 1 2", "sh 2 4",
             "sh 3 6", "sh 4 8", "ss 1 0.02", "ss 2 0.04", "ss 3 0.06", "ss 4 0.08", "nxt", "ap 5", "th 20", "nxt",
             "end 3", "dlnr 0 0", "dlnr 2 0"});
    take_output();
    ASSERT_EQ(surface_table[1].shape_code, kShapeSpline);
    ASSERT_EQ(run("export_iges 1 0 1 1 \"s.igs\""), 0) << take_output();
    const std::vector<std::string> got = crlf_lines(pf::read_file(folder + "/s.igs").value_or(""));
    int splines = 0;
    for (std::size_t i = 10; i + 1 < got.size() && got[i][72] == 'D'; i += 2) {
        if (got[i].substr(0, 8) != "     112") continue;
        ++splines;
        EXPECT_EQ(got[i + 1].substr(24, 8), "      14");
        const int d = std::atoi(got[i].substr(73).c_str());
        int lines = 0;
        for (const std::string& l : got)
            if (l[72] == 'P' && std::atoi(l.substr(65, 7).c_str()) == d) ++lines;
        EXPECT_EQ(lines, 14);
    }
    // Elevation: the y section only, both halves.
    EXPECT_EQ(splines, 2);
}

// The hidden-line solid writes each facet as its plane's matrix and its corners as a closed
// planar curve, four lines each, and none of the ray fans drawn after it.
TEST_F(IgesFiles, FacetsAreMatricesAndClosedPlanarCurves)
{
    small_lens("F", "1");
    ASSERT_EQ(run("dlnr 0 3"), 0);
    ASSERT_EQ(run("export_iges 4 0 0 0 \"f.igs\""), 0) << take_output();
    const std::vector<std::string> got = crlf_lines(pf::read_file(folder + "/f.igs").value_or(""));
    ASSERT_FALSE(got.empty());
    const std::string& t = got.back();
    const int d_lines = std::atoi(t.substr(17, 7).c_str()), p_lines = std::atoi(t.substr(25, 7).c_str());
    // 90 facets (the singlet's count), 4 directory and 8 parameter lines each.
    EXPECT_EQ(d_lines, 90 * 4);
    EXPECT_EQ(p_lines, 90 * 8);
    // The first facet's curve: its corners lie in its plane (z 0) and close on the first.
    std::vector<std::string> p106;
    for (const std::string& l : got)
        if (l[72] == 'P' && std::atoi(l.substr(65, 7).c_str()) == 3) p106.push_back(l.substr(0, 64));
    ASSERT_EQ(p106.size(), 4u);
    EXPECT_EQ(p106[0].substr(0, 8), "106,1,4,");
}

// ---- Read back by OpenCASCADE ---------------------------------------------------------------

class IgesReadBack : public IgesFiles {
protected:
    std::vector<double> z0;  // vertex z of each surface
    void lens_of(const std::vector<std::string>& lines)
    {
        run_all(lines);
        take_output();
        z0.assign(std::size_t(lens.image_surface + 1), 0);
        for (int s = 2; s <= lens.image_surface; ++s) z0[std::size_t(s)] = z0[std::size_t(s - 1)] + surface_table[s - 1].thickness;
    }
    double sag(int s, double x, double y)
    {
        SagPoint p{};
        surface_sag_normal(surface_table[s], x, y, p);
        return z0[std::size_t(s)] + p.z;
    }
    // Every vertex the reader made lies on one of the drawn surfaces, to the 7 digits of the file.
    void expect_vertices_on(const test::IgesReadBack& r, int first, int last)
    {
        ASSERT_FALSE(r.vertices.empty());
        for (const auto& v : r.vertices) {
            double best = 1e300;
            for (int s = first; s <= last; ++s) best = std::min(best, std::fabs(v[2] - sag(s, v[0], v[1])));
            // The rim line between surfaces of different apertures steps out at the larger
            // rim, at the depth of the neighbour's rim.
            const double rr = std::hypot(v[0], v[1]);
            for (int s = first; s <= last; ++s)
                for (int t : {s - 1, s + 1}) {
                    if (t < first || t > last) continue;
                    const double a = surface_table[s].aperture_radius, b = surface_table[t].aperture_radius;
                    if (std::fabs(rr - a) < 1e-6 * a) best = std::min(best, std::fabs(v[2] - sag(t, 0, b)));
                }
            EXPECT_LE(best, 1e-6 * std::max({1.0, std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])}))
                << v[0] << " " << v[1] << " " << v[2];
        }
    }
    test::IgesReadBack export_and_read(const std::string& args, const std::string& name)
    {
        EXPECT_EQ(run("export_iges " + args + " \"" + name + "\""), 0) << take_output();
        const test::IgesReadBack r = test::read_iges_back(folder + "/" + name, folder);
        if (r.available) {
            EXPECT_FALSE(r.failures) << r.output;
            // Every entity that is no part of another (lines inside composites and the matrices
            // are) is a curve the reader must take, and every one gives a result.
            int independent = 0;
            for (const std::string& l : crlf_lines(pf::read_file(folder + "/" + name).value_or("")))
                if (l.size() == 80 && l[72] == 'D' && std::atoi(l.substr(73).c_str()) % 2 == 1 && l.substr(66, 2) == "00")
                    ++independent;
            EXPECT_GT(independent, 0);
            EXPECT_EQ(r.transferred, independent) << r.output;
            EXPECT_EQ(r.percent, 100) << r.output;
        }
        return r;
    }
    void expect_box(const test::IgesReadBack& r, const double want[6])
    {
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.box[i], want[i], 1e-6 * std::max(1.0, std::fabs(want[i]))) << i << "\n" << r.output;
    }
};

TEST_F(IgesReadBack, SphereConicFlatAndSplineSurfacesInBothSections)
{
    struct Case {
        const char* name;
        std::vector<std::string> front;  // lines of surface 1
        std::vector<std::string> back = {"rd -80"};
    };
    const Case cases[] = {
        {"sphere", {"rd 50"}},
        {"ellipse", {"rd 50", "cc -0.5"}},
        {"ellipses", {"rd 50", "cc -0.5"}, {"rd -80", "cc -0.5"}},
        {"hyperbola", {"rd 50", "cc -2"}, {"rd -80", "cc -3"}},
        {"paraboloid", {"rd 50", "cc -1"}, {"rd -80", "cc -1"}},
        {"flat conic", {"cv 0", "cc 2"}},
        {"plane", {"cv 0"}},
        // Knots on a sphere of radius 50 up to the aperture: slopes r / sqrt(2500 - r^2).
        {"spline", {"spl 4", "sh 1 2.5", "sh 2 5", "sh 3 7.5", "sh 4 10", "ss 1 0.0500626", "ss 2 0.1005038", "ss 3 0.1517165",
                    "ss 4 0.2041241"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {"len new \"R\"", "ebr 2", "nxt"};
        lines.insert(lines.end(), c.front.begin(), c.front.end());
        lines.insert(lines.end(), {"th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt"});
        lines.insert(lines.end(), c.back.begin(), c.back.end());
        lines.insert(lines.end(), {"ap 10", "th 20", "nxt", "end 3", "dlnr 0 0", "dlnr 2 0"});
        lens_of(lines);
        // Elevation with both sections: every profile in the y-z and the x-z plane.
        const test::IgesReadBack whole = export_and_read("1 2 0 0", "whole.igs");
        if (!whole.available) GTEST_SKIP() << "occt-draw not installed: ./dev test installs it";
        const double s1 = sag(1, 0, 10), s2 = sag(2, 0, 10);
        const double want[6] = {-10, -10, std::min(0.0, s1), 10, 10, std::max(5.0, s2)};
        expect_box(whole, want);
        expect_vertices_on(whole, 1, 2);
        // Surface 1 alone.
        const test::IgesReadBack one = export_and_read("1 2 1 1", "one.igs");
        const double want1[6] = {-10, -10, std::min(0.0, s1), 10, 10, std::max(0.0, s1)};
        expect_box(one, want1);
        expect_vertices_on(one, 1, 1);
    }
}

TEST_F(IgesReadBack, DoubleGaussSurfaceBySurface)
{
    std::vector<std::string> lines = {"len new \"Double Gauss\"", "ebr 25", "wv 0.6563 0.5876 0.4861", "nxt"};
    char buf[128];
    for (const test::DoubleGaussRow& r : test::kDoubleGauss) {
        lines.push_back(r.radius == 0 ? std::string("cv 0") : "rd " + std::to_string(r.radius));
        lines.push_back("th " + std::to_string(r.thickness));
        std::snprintf(buf, sizeof buf, "ap %.1f", r.aperture);
        lines.push_back(buf);
        lines.push_back("nxt");
    }
    lines.insert(lines.end(), {"end 12", "dlnr 0 0", "dlnr 2 0"});
    lens_of(lines);
    // The listing's indices, surface by surface (the drawing reads only which media differ).
    std::vector<std::vector<double>> index(13, std::vector<double>(10, 1.0));
    for (int k = 1; k <= 11; ++k) {
        const test::DoubleGaussRow& r = test::kDoubleGauss[k - 1];
        index[std::size_t(k)][0] = r.n1, index[std::size_t(k)][1] = r.n2, index[std::size_t(k)][2] = r.n3;
        if (r.n1 != 1) surface_table[k].medium_kind = kMediumCatalogGlass;
    }
    for (int k = 0; k <= 12; ++k) surface_table[k].index_table = index[std::size_t(k)].data();
    ASSERT_EQ(lens.image_surface, 12);
    const test::IgesReadBack r = export_and_read("1 2 0 0", "dg.igs");
    if (!r.available) {
        for (int k = 0; k <= 12; ++k) surface_table[k].index_table = nullptr;
        GTEST_SKIP() << "occt-draw not installed: ./dev test installs it";
    }
    expect_vertices_on(r, 1, 11);
    // Surface by surface (the plane stop in air is a dummy and not drawn): the profiles of both
    // sections end on the surface's rim at its four points, and the box holds the whole lens.
    double box[6] = {1e9, 1e9, 1e9, -1e9, -1e9, -1e9};
    for (int s : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(s);
        const double a = test::kDoubleGauss[s - 1].aperture, e = sag(s, 0, a);
        const double rim[4][3] = {{0, a, e}, {0, -a, e}, {a, 0, e}, {-a, 0, e}};
        for (const auto& p : rim) {
            bool found = false;
            for (const auto& v : r.vertices)
                found = found || (std::fabs(v[0] - p[0]) < 1e-6 * a && std::fabs(v[1] - p[1]) < 1e-6 * a &&
                                  std::fabs(v[2] - p[2]) < 1e-6 * std::max(1.0, std::fabs(p[2])));
            EXPECT_TRUE(found) << p[0] << " " << p[1] << " " << p[2];
        }
        for (int i = 0; i < 3; ++i) box[i] = std::min({box[i], -a, z0[std::size_t(s)], e}), box[i + 3] = std::max({box[i + 3], a, z0[std::size_t(s)], e});
    }
    box[2] = 0, box[5] = std::max(z0[11], sag(11, 0, 21));
    box[0] = box[1] = -29, box[3] = box[4] = 29;
    expect_box(r, box);
    for (int k = 0; k <= 12; ++k) surface_table[k].index_table = nullptr;
}

}  // namespace
}  // namespace vr
