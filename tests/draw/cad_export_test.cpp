// The DXF writer and the export: the real texts, byte-exact files for the small cases, export
// names and refusals, and a singlet exported in elevation and 3-D wireframe, read back by ezdxf
// and compared with the lens surface by surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "framework/command/preferences.h"
#include "optics/draw/cad_text.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/lens/lens_data.h"
#include "platform/files.h"
#include "tests/draw/double_gauss.h"
#include "tests/draw/dxf_reader.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

TEST(CadRealText, TheExportsRealFormat)
{
    struct Case { double v; const char* text; };
    const Case cases[] = {
        {0, " 0"}, {12.345, " 12.345"}, {-2.5, "-2.5"}, {1.0 / 3, " 0.333333333333"}, {0.000999, " 9.99E-04"},
        {100000, " 1E+05"}, {-0.00000025, "-2.5E-07"}, {9.99999999999999, " 10"}, {25.4, " 25.4"},
        {1e-40, " 1E-40"}, {1e-41, " 0"}, {1e50, " 1E+40"}, {0.001, " 0.001"}, {12345.678, " 12345.678"},
        // n = 4: a carry would need a sixth integer digit, so the digits stay 9.
        {99999.9999999999, " 99999.99999999"},
        // n = 3: the carry gives one more integer digit.
        {9999.99999999999, " 10000"},
    };
    for (const Case& c : cases) EXPECT_EQ(cad_real_text(c.v), c.text) << c.v;
    char buf[32];
    EXPECT_EQ(cad_int_to_text(-42, buf, 1), 4);
    EXPECT_STREQ(buf, "-42");
    std::strcpy(buf, "Surface: ");
    EXPECT_EQ(cad_int_to_text(7, buf, 10), 11);
    EXPECT_STREQ(buf, "Surface: 7");
}

std::string crlf(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

const std::vector<std::string> kHead = {
    "999", "VORN Optical Design Program DXF Output, Version 6.03", "999", "Lens ID: T", "999", "Designer: D",
    "999", "mm per LENS UNIT (1=mm, 25.4=inches, etc.):  25.4", "  0", "SECTION", "  2", "ENTITIES"};

class DxfWriter : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override
    {
        reset_drawing_for_tests();
        char dir[] = "/tmp/vorn-dxf-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        path = std::string(dir) + "/t.dxf";
        std::strcpy(lens.title, "T");
        std::strcpy(lens.designer, "D");
        lens.lens_units = 25.4;
        drawing.export_file = std::fopen(path.c_str(), "wb");
        drawing.device = kDeviceDxf;
        dxf_section(0);
    }
    std::string finish()
    {
        dxf_section(13);
        std::fclose(drawing.export_file);
        drawing.export_file = nullptr;
        drawing.device = kDeviceWindow;
        return pf::read_file(path).value_or("");
    }
    static std::vector<std::string> with(std::vector<std::string> body)
    {
        std::vector<std::string> all = kHead;
        all.insert(all.end(), body.begin(), body.end());
        for (const char* t : {"  0", "ENDSEC", "  0", "EOF"}) all.push_back(t);
        return all;
    }
    static std::vector<std::string> vertex(const char* layer, const char* x, const char* y, const char* z)
    {
        return {"  0", "VERTEX", "  8", layer, " 10", x, " 20", y, " 30", z, " 70", "    32"};
    }
    static std::vector<std::string> polyline(const char* layer)
    {
        return {"  0", "POLYLINE", "  8", layer, " 66", "     1", " 10", "0.0", " 20", "0.0", " 30", "0.0", " 70", "     8"};
    }
    void expect_reads_back(std::size_t entities)
    {
        const test::DxfReadBack r = test::read_dxf_back(path);
        if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
        EXPECT_EQ(r.audit_errors, 0);
        EXPECT_EQ(r.entities.size(), entities);
    }
};

TEST_F(DxfWriter, EmptyDrawingIsHeadAndTail)
{
    EXPECT_EQ(finish(), crlf(with({})));
    expect_reads_back(0);
}

TEST_F(DxfWriter, LoneMoveGetsASecondVertexAndTheLayerOfItsEnd)
{
    const double p[3] = {1e-41, 1e-40, -2.5};
    drawing.cad_layer = 0;
    pen_move(p);
    drawing.cad_layer = 5;
    end_curve();
    std::vector<std::string> body = polyline("0");
    for (int k = 0; k < 2; ++k) {
        auto v = vertex(k == 0 ? "0" : "5", "0.0", " 1E-40", "-2.5");
        body.insert(body.end(), v.begin(), v.end());
    }
    for (const char* t : {"  0", "SEQEND", "  8", "5"}) body.push_back(t);
    EXPECT_EQ(finish(), crlf(with(body)));
    expect_reads_back(1);
}

TEST_F(DxfWriter, FlatCoordinatesWriteZeroDepthOnEveryVertex)
{
    drawing.export_coordinates = 2;
    view_rotation_matrix(0, -90, drawing.view);
    const double a[3] = {0, 1, 2}, b[3] = {0, 3, 4};
    pen_move(a);
    pen_draw(b);
    end_curve();
    std::vector<std::string> body = polyline("0");
    for (auto v : {vertex("0", " 2", " 1", "0.0"), vertex("0", " 4", " 3", "0.0")}) body.insert(body.end(), v.begin(), v.end());
    for (const char* t : {"  0", "SEQEND", "  8", "0"}) body.push_back(t);
    EXPECT_EQ(finish(), crlf(with(body)));
    expect_reads_back(1);
}

TEST(ExportNames, NamesLandInTheirFolderAndNeverClimbOut)
{
    char dir[] = "/tmp/vorn-names-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string priv = dir;
    EXPECT_EQ(export_path("a.dxf", priv.c_str()), priv + "/a.dxf");
    ASSERT_EQ(mkdir((priv + "/dwg").c_str(), 0700), 0);
    struct Case { const char* typed; std::string want; };
    const Case cases[] = {
        {"a.dxf", priv + "/dwg/a.dxf"},
        {"sub\\a.dxf", priv + "/dwg/sub/a.dxf"},
        {"/tmp/abs.dxf", "/tmp/abs.dxf"},
        {"\\tmp\\abs.dxf", "/tmp/abs.dxf"},
        {"../a.dxf", ""},
        {"sub/../../a.dxf", ""},
        {"..\\a.dxf", ""},
        {"a..b.dxf", priv + "/dwg/a..b.dxf"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(export_path(c.typed, priv.c_str()), c.want) << c.typed;
}

// ---- The singlet exported and read back ------------------------------------------------------

double sphere_sag(double c, double r) { return c * r * r / (1 + std::sqrt(1 - c * c * r * r)); }

class SingletExport : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        run_all({"len new", "ebr 10", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -50",
                 "ap 10", "th 45", "nxt", "end 3"});
        // The lens alone: the default ray sets are checked by the fan tests.
        run_all({"dlnr 0 0", "dlnr 2 0"});
        set_pref_string(82, folder.c_str());
        take_output();
    }
    // Profile polylines of surface s: every vertex on the sphere (z measured from its vertex at
    // global z0), in the view given by m (view x, view y, depth or 0).
    static void expect_on_sphere(const test::DxfEntity& e, double c, double z0, const double m[3][3], bool flat)
    {
        for (const auto& v : e.vertices) {
            ASSERT_EQ(v.size(), 3u);
            // Back to global coordinates: the view matrix is a rotation (its transpose inverts it).
            double g[3];
            if (flat) {
                // Only x and y of the view survive; the elevation keeps global z in view x.
                g[2] = v[0] / m[0][2], g[1] = v[1] / m[1][1], g[0] = 0;
            } else {
                for (int i = 0; i < 3; ++i) g[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
            }
            const double r = std::hypot(g[0], g[1]);
            EXPECT_NEAR(g[2] - z0, sphere_sag(c, r), 1e-12) << "at r " << r;
        }
    }
};

TEST_F(SingletExport, ElevationPolylinesLieOnTheSurfacesInEveryCoordinateChoice)
{
    // asin(0.02 x 10) is 11.54 degrees: 11 steps from the vertex to each edge, so 12 vertices.
    const int n = int(std::floor(std::asin(0.02 * 10) * 180 / M_PI));
    ASSERT_EQ(n, 11);
    for (int dlcv : {0, 1, 2}) {
        SCOPED_TRACE(dlcv);
        ASSERT_EQ(run("dlcv " + std::to_string(dlcv)), 0);
        const std::string name = "single" + std::to_string(dlcv) + ".dxf";
        ASSERT_EQ(run("export_dxf elevation none 0 0 0 \"" + name + "\""), 0) << take_output();
        const std::string path = folder + "/" + name;
        const auto raw = pf::read_file(path);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->find("\n"), raw->find("\r\n") + 1);  // CR LF line ends
        const test::DxfReadBack r = test::read_dxf_back(path);
        if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
        EXPECT_EQ(r.audit_errors, 0);
        ASSERT_GE(r.comments.size(), 6u);
        EXPECT_EQ(r.comments[4], "Surface: 1");
        EXPECT_EQ(r.comments[5], "Surface: 2");
        // Per surface: profile to +y, its rim, profile to -y, its rim.
        ASSERT_EQ(r.entities.size(), 8u);
        const int want_vertices[8] = {n + 1, 3, n + 1, 3, n + 1, 3, n + 1, 3};
        double m[3][3];
        view_rotation_matrix(0, -90, m);
        const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(r.entities[k].type, "POLYLINE");
            EXPECT_EQ(r.entities[k].layer, k < 4 ? "0" : "1");
            ASSERT_EQ(int(r.entities[k].vertices.size()), want_vertices[k]);
            if (dlcv == 2) {
                for (const auto& v : r.entities[k].vertices) EXPECT_EQ(v[2], 0.0);
            }
            if (k % 2 == 0)
                expect_on_sphere(r.entities[k], k < 4 ? 0.02 : -0.02, k < 4 ? 0 : 5, dlcv == 0 ? identity : m, dlcv == 2);
        }
        // The rim of surface 2 runs from its edge at constant radius to surface 1's edge.
        const auto& rim = r.entities[5].vertices;
        const double top1 = sphere_sag(0.02, 10), top2 = 5 + sphere_sag(-0.02, 10);
        const double far_end = dlcv == 0 ? rim.back()[2] : rim.back()[0];
        const double near_end = dlcv == 0 ? rim.front()[2] : rim.front()[0];
        EXPECT_NEAR(near_end, top2, 1e-12);
        EXPECT_NEAR(far_end, top1, 1e-12);
    }
}

TEST_F(SingletExport, WireframeExportCarriesOutlinesAndBothSections)
{
    ASSERT_EQ(run("export_dxf wire none 0 0 0 \"wire.dxf\""), 0) << take_output();
    const test::DxfReadBack r = test::read_dxf_back(folder + "/wire.dxf");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    EXPECT_EQ(r.audit_errors, 0);
    // Per surface: the outline over sectors 0..27 (a move and 28 draws), then +y, -y, -x and +x
    // profile halves with their rims; portion 0 keeps all four halves.
    ASSERT_EQ(r.entities.size(), 2u * 9);
    for (int s = 0; s < 2; ++s) {
        const auto& outline = r.entities[std::size_t(s) * 9].vertices;
        ASSERT_EQ(outline.size(), 29u);
        double m[3][3];
        view_rotation_matrix(30, 240, m);
        (void)m;
        for (const auto& v : outline) {
            EXPECT_NEAR(std::hypot(v[0], v[1]), 10, 1e-12);
            EXPECT_NEAR(v[2], (s == 0 ? 0 : 5) + sphere_sag(s == 0 ? 0.02 : -0.02, 10), 1e-12);
        }
        for (int k = 1; k < 9; k += 2) EXPECT_EQ(r.entities[std::size_t(s) * 9 + std::size_t(k)].vertices.size(), 12u);
    }
}

TEST_F(SingletExport, ExportsThatCannotBeWrittenAreRefusedAndLeaveNoFile)
{
    EXPECT_NE(run("export_dxf elevation none 0 0 0 \"../up.dxf\""), 0);
    EXPECT_NE(take_output().find("leaves its folder"), std::string::npos);
    EXPECT_FALSE(pf::read_file(folder + "/../up.dxf"));
    EXPECT_NE(run("export_dxf elevation none 0 0 0 \"/nonexistent-folder/x.dxf\""), 0);
    EXPECT_NE(take_output().find("/nonexistent-folder/x.dxf"), std::string::npos);
    EXPECT_EQ(drawing.device, kDeviceWindow);
    EXPECT_NE(run("export_iges 1 0 0 0 \"../x.igs\""), 0);
    EXPECT_NE(take_output().find("leaves its folder"), std::string::npos);
    EXPECT_FALSE(pf::read_file(folder + "/../x.igs"));
    EXPECT_NE(run("export_iges 1 0 0 0 \"/nonexistent-folder/x.igs\""), 0);
    EXPECT_EQ(drawing.device, kDeviceWindow);
}

TEST_F(SingletExport, HiddenLineFacesAreWrittenInLensCoordinatesWhateverTheChoice)
{
    ASSERT_EQ(run("dlcv 1"), 0);
    ASSERT_EQ(run("export_dxf hidden none 0 0 0 \"solid.dxf\""), 0) << take_output();
    EXPECT_EQ(lens.draw_conditions->export_coordinates, 1);
    const test::DxfReadBack r = test::read_dxf_back(folder + "/solid.dxf");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    ASSERT_FALSE(r.entities.empty());
    // The front surface's first face: its centre corner at the vertex, the others on the sphere.
    const auto& f = r.entities[0];
    ASSERT_EQ(f.type, "3DFACE");
    for (const auto& v : f.vertices) EXPECT_NEAR(v[2], sphere_sag(0.02, std::hypot(v[0], v[1])), 1e-12);
}



TEST_F(SingletExport, CadCommandChoosesItsFormatAndHalfPortionsDropTheirHalves)
{
    EXPECT_EQ(run("export_cad 2 1 1 0 0 0 \"none.dxf\" \"none.igs\""), 0);
    EXPECT_FALSE(pf::read_file(folder + "/none.dxf"));
    ASSERT_EQ(run("export_cad dxf 5 1 0 0 0 \"cad.dxf\" \"cad.igs\""), 0) << take_output();
    EXPECT_TRUE(pf::read_file(folder + "/cad.dxf"));
    // Portion 1: sectors 0..18 and no -x half of the x sections.
    ASSERT_EQ(run("dlap half"), 0);
    ASSERT_EQ(run("export_dxf wire none 0 0 0 \"half.dxf\""), 0) << take_output();
    const test::DxfReadBack r = test::read_dxf_back(folder + "/half.dxf");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    // Per surface: outline (a move and 19 draws), +y, -y and +x halves with their rims.
    ASSERT_EQ(r.entities.size(), 2u * 7);
    EXPECT_EQ(r.entities[0].vertices.size(), 20u);
    for (const auto& e : r.entities)
        for (const auto& v : e.vertices) EXPECT_GE(v[0], -1e-12);  // nothing at negative x
}


TEST_F(SingletExport, BadBoundaryFacesAreSkippedAndGoodOnesDrawn)
{
    BoundaryVertex vertices[4] = {{0, 0, 0, 0}, {5, 0, 0, 0}, {0, 5, 0, 1}, {1, 1, 0, 5}};
    BoundaryFace faces[5] = {
        {{1, 2, 3, 1}},   // drawn: corners 1, 2, 3, 1
        {{1, 0, 2, 3}},   // a vertex 0 after the first place
        {{1, 2, 9, 3}},   // beyond the vertex count
        {{0, 1, 2, 3}},   // an empty face
        {{1, 2, 4, 1}},   // vertex 4 lies on surface 6, beyond the image
    };
    BoundaryRecord record{4, 5, vertices, faces};
    surface_table[1].boundary = &record;
    const int e = run("export_dxf elevation none 0 0 0 \"faces.dxf\"");
    surface_table[1].boundary = nullptr;
    ASSERT_EQ(e, 0) << take_output();
    const test::DxfReadBack r = test::read_dxf_back(folder + "/faces.dxf");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    ASSERT_EQ(r.entities.size(), 9u);
    const auto& face = r.entities.back().vertices;
    ASSERT_EQ(face.size(), 4u);
    // Vertex 3 sits on surface 2, 5 behind surface 1.
    const double want[4][3] = {{0, 0, 0}, {5, 0, 0}, {0, 5, 5}, {0, 0, 0}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(face[std::size_t(k)][std::size_t(i)], want[k][i], 1e-12) << k;
}

// ---- The Double Gauss of tests/data/lenses/listings/ag_dblgauss.lis ---------------------------

class DoubleGaussExport : public test::ProgramRoad {
protected:
    using Row = test::DoubleGaussRow;
    static constexpr const Row* kRows = test::kDoubleGauss;
    std::vector<std::vector<double>> index;
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        std::vector<std::string> lines = {"len new \"Double Gauss\"", "ebr 25", "wv 0.6563 0.5876 0.4861", "nxt"};
        char buf[128];
        for (const Row& r : test::kDoubleGauss) {
            lines.push_back(r.radius == 0 ? std::string("cv 0") : "rd " + std::to_string(r.radius));
            lines.push_back("th " + std::to_string(r.thickness));
            std::snprintf(buf, sizeof buf, "ap %.1f", r.aperture);
            lines.push_back(buf);
            lines.push_back("nxt");
        }
        lines.push_back("end 12");
        run_all(lines);
        // The listing's indices, surface by surface (the drawing reads only which media differ).
        index.assign(13, std::vector<double>(10, 1.0));
        for (int k = 1; k <= 11; ++k) {
            const Row& r = kRows[k - 1];
            index[std::size_t(k)][0] = r.n1, index[std::size_t(k)][1] = r.n2, index[std::size_t(k)][2] = r.n3;
            if (r.n1 != 1) surface_table[k].medium_kind = kMediumCatalogGlass;
        }
        for (int k = 0; k <= 12; ++k) surface_table[k].index_table = index[std::size_t(k)].data();
        run_all({"dlnr 0 0", "dlnr 2 0"});
        set_pref_string(82, folder.c_str());
        take_output();
    }
    // Every polyline of each "Surface: n" block that starts on the axis is a profile and lies on
    // its sphere; the blocks are those of the surfaces that are not dummies (the plane stop in
    // air is one), each with at least `at_least` polylines on its surface.
    void check(const std::string& name, std::size_t at_least)
    {
        const std::string path = folder + "/" + name;
        const auto raw = pf::read_file(path);
        ASSERT_TRUE(raw);
        std::vector<int> blocks;      // surface of each block
        std::vector<int> polylines;  // polylines per block
        for (std::size_t p = 0; (p = raw->find("\r\n", p)) != std::string::npos; p += 2) {
            const std::size_t q = p + 2;
            if (raw->compare(q, 9, "Surface: ") == 0) {
                blocks.push_back(std::atoi(raw->c_str() + q + 9));
                polylines.push_back(0);
            } else if (raw->compare(q, 8, "POLYLINE") == 0 && !polylines.empty()) {
                ++polylines.back();
            }
        }
        EXPECT_EQ(blocks, (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11}));
        const test::DxfReadBack r = test::read_dxf_back(path);
        if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
        EXPECT_EQ(r.audit_errors, 0);
        std::size_t e = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const int s = blocks[b];
            SCOPED_TRACE(s);
            double z0 = 0;
            for (int k = 1; k < s; ++k) z0 += kRows[k - 1].thickness;
            const double c = kRows[s - 1].radius == 0 ? 0 : 1 / kRows[s - 1].radius;
            std::size_t on_surface = 0;
            for (int k = 0; k < polylines[b]; ++k, ++e) {
                ASSERT_LT(e, r.entities.size());
                const auto& v = r.entities[e].vertices;
                bool all_on = v.size() >= 2;
                for (const auto& p : v) {
                    const double rr = std::hypot(p[0], p[1]);
                    // The file's reals carry 13 significant digits: the check is at that
                    // resolution for the depth and for the radius the test reads back.
                    const double tol = 1e-12 * std::max({1.0, std::fabs(p[2]), rr});
                    if (std::fabs(p[2] - z0 - sphere_sag(c, rr)) > tol) all_on = false;
                }
                const bool starts_on_axis = !v.empty() && std::hypot(v[0][0], v[0][1]) < 1e-12;
                if (starts_on_axis) { EXPECT_TRUE(all_on) << "profile " << k; }
                on_surface += all_on;
            }
            EXPECT_GE(on_surface, at_least);
        }
        EXPECT_EQ(e, r.entities.size());
    }
};

TEST_F(DoubleGaussExport, ElevationAndWireframeCarryEverySurfaceOnItsSphere)
{
    ASSERT_EQ(lens.image_surface, 12);
    ASSERT_EQ(run("export_dxf elevation none 0 0 0 \"dg_elevation.dxf\""), 0) << take_output();
    check("dg_elevation.dxf", 2);
    ASSERT_EQ(run("export_dxf wire none 0 0 0 \"dg_wire.dxf\""), 0) << take_output();
    check("dg_wire.dxf", 5);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// A whole singlet exported in elevation, written out here group by group: two shallow
// surfaces (asin(0.001 x 10) is below 2 degrees, so each profile half is one step from the
// vertex to the edge), each with its +y half, its rim, its -y half and its rim. The first
// surface is its own previous outline, so its rims have zero length; surface 2's rims run at
// the edge radius back to surface 1's edge. Each surface steps the layer.
class GoldenSinglet : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        run_all({"len new \"G\"", "des \"ME\"", "ebr 5", "nxt", "rd 1000", "th 5", "ap 10", "gla tab 1.5 1.5 1.5",
                 "nxt", "rd -1000", "ap 10", "th 20", "nxt", "end 3", "dlnr 0 0", "dlnr 2 0"});
        set_pref_string(82, folder.c_str());
        take_output();
    }
};

TEST_F(GoldenSinglet, ElevationFileIsExactlyTheDxfOfItsSurfaces)
{
    ASSERT_EQ(run("export_dxf elevation none 0 0 0 \"golden.dxf\""), 0) << take_output();
    const std::string got = pf::read_file(folder + "/golden.dxf").value_or("");
    // The edge sags, to the twelve decimals of the file's fixed notation: c r^2 / (1 + sqrt(1 -
    // c^2 r^2)) with c = 0.001, r = 10 is 0.0500012500625156, so surface 2's edge lies at
    // 5 - 0.0500012500625156 = 4.9499987499374844.
    const char* z1 = " 0.050001250063";
    const char* z2 = " 4.949998749937";
    EXPECT_NEAR(std::atof(z1), sphere_sag(0.001, 10), 5e-13);
    EXPECT_NEAR(std::atof(z2), 5 - sphere_sag(0.001, 10), 5e-13);
    std::vector<std::string> all = {
        "999", "VORN Optical Design Program DXF Output, Version 6.03", "999", "Lens ID: G", "999", "Designer: ME",
        "999", "mm per LENS UNIT (1=mm, 25.4=inches, etc.):  1", "  0", "SECTION", "  2", "ENTITIES"};
    auto add = [&](std::initializer_list<std::string> l) { all.insert(all.end(), l.begin(), l.end()); };
    auto polyline = [&](const char* layer, std::initializer_list<std::array<const char*, 3>> vertices) {
        add({"  0", "POLYLINE", "  8", layer, " 66", "     1", " 10", "0.0", " 20", "0.0", " 30", "0.0", " 70", "     8"});
        for (const auto& v : vertices)
            add({"  0", "VERTEX", "  8", layer, " 10", v[0], " 20", v[1], " 30", v[2], " 70", "    32"});
        add({"  0", "SEQEND", "  8", layer});
    };
    add({"999", "Surface: 1"});
    polyline("0", {{"0.0", "0.0", "0.0"}, {"0.0", " 10", z1}});
    polyline("0", {{"0.0", " 10", z1}, {"0.0", " 10", z1}, {"0.0", " 10", z1}});
    polyline("0", {{"0.0", "0.0", "0.0"}, {"0.0", "-10", z1}});
    polyline("0", {{"0.0", "-10", z1}, {"0.0", "-10", z1}, {"0.0", "-10", z1}});
    add({"999", "Surface: 2"});
    polyline("1", {{"0.0", "0.0", " 5"}, {"0.0", " 10", z2}});
    polyline("1", {{"0.0", " 10", z2}, {"0.0", " 10", z1}, {"0.0", " 10", z1}});
    polyline("1", {{"0.0", "0.0", " 5"}, {"0.0", "-10", z2}});
    polyline("1", {{"0.0", "-10", z2}, {"0.0", "-10", z1}, {"0.0", "-10", z1}});
    add({"  0", "ENDSEC", "  0", "EOF"});
    EXPECT_EQ(got, crlf(all));
    const test::DxfReadBack r = test::read_dxf_back(folder + "/golden.dxf");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    EXPECT_EQ(r.audit_errors, 0);
    EXPECT_EQ(r.entities.size(), 8u);
}


TEST_F(GoldenSinglet, ZeroWidthRectangleGivesOnlyTheMoveToItsStartInTheWireframe)
{
    // Surface 1 bounded by a rectangle of zero width (x 0..0, y -3..3).
    run_all({"len new", "ebr 2", "nxt", "ap 10", "th 5", "gla tab 1.5 1.5 1.5", "apn 1", "atp a 2", "aac a 4",
             "ay1 a -3", "ay2 a 3", "ax1 a 0", "ax2 a 0", "nxt", "ap 10", "th 20", "nxt", "end 3", "dlnr 0 0",
             "dlnr 2 0"});
    ASSERT_EQ(run("export_dxf wire none 0 0 0 \"rect.dxf\""), 0) << take_output();
    const test::DxfReadBack r = test::read_dxf_back(folder + "/rect.dxf");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    EXPECT_EQ(r.audit_errors, 0);
    ASSERT_FALSE(r.entities.empty());
    // The outline comes first in the surface's block: the lone move to sector 0's point of the
    // rectangle, (0, 3) on the plane, written as a polyline of that point twice.
    const auto& outline = r.entities[0].vertices;
    ASSERT_EQ(outline.size(), 2u);
    for (const auto& v : outline) {
        EXPECT_NEAR(v[0], 0, 1e-12);
        EXPECT_NEAR(v[1], 3, 1e-12);
        EXPECT_NEAR(v[2], 0, 1e-12);
    }
}
}  // namespace
}  // namespace vr
