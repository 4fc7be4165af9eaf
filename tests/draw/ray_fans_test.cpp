// Ray fans of the lens drawing: fans exported to DXF and read back, every vertex compared with
// the test's own trace of that ray; the start and end lengths and the four ray end modes; the
// curved path through a gradient-index medium; a fold mirror; the ray command's modes and limits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/ray_fans.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/drawing_points.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"
#include "platform/files.h"
#include "tests/draw/double_gauss.h"
#include "tests/draw/dxf_reader.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

using Point = std::array<double, 3>;

// What the raw file says beside ezdxf: the fan (counted by its comments) of every polyline.
std::vector<int> fan_of_each_polyline(const std::string& raw)
{
    std::vector<int> fan;
    int comments = 0;
    for (std::size_t p = 0; (p = raw.find("\r\n", p)) != std::string::npos; p += 2) {
        const std::size_t q = p + 2;
        if (raw.compare(q, 19, "DRR ray command: \r\n") == 0) ++comments;
        else if (raw.compare(q, 10, "POLYLINE\r\n") == 0) fan.push_back(comments);
    }
    return fan;
}

struct Fan {
    std::string layer;
    std::vector<std::vector<Point>> rays;
};

class FanDrawing : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        set_pref_string(82, folder.c_str());
    }
    void singlet()
    {
        run_all({"len new", "ebr 8", "ang 3", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt",
                 "rd -50", "ap 10", "th 45", "nxt", "end 3"});
        take_output();
    }
    // Exports the elevation with its ray sets and gives the fans after the lens, in file order.
    std::vector<Fan> export_fans(const std::string& name, const std::string& type = "elevation")
    {
        EXPECT_EQ(run("export_dxf " + type + " none 0 0 0 \"" + name + "\""), 0) << take_output();
        const std::string path = folder + "/" + name;
        const auto raw = pf::read_file(path);
        EXPECT_TRUE(raw);
        if (!raw) return {};
        const std::vector<int> fan = fan_of_each_polyline(*raw);
        const test::DxfReadBack r = test::read_dxf_back(path);
        if (!r.available) return {};
        EXPECT_EQ(r.audit_errors, 0);
        EXPECT_EQ(r.entities.size(), fan.size());
        std::vector<Fan> fans;
        for (std::size_t e = 0; e < r.entities.size() && e < fan.size(); ++e) {
            if (fan[e] == 0) continue;
            if (int(fans.size()) < fan[e]) fans.resize(std::size_t(fan[e]));
            Fan& f = fans[std::size_t(fan[e] - 1)];
            if (f.rays.empty()) f.layer = r.entities[e].layer;
            EXPECT_EQ(r.entities[e].layer, f.layer);
            std::vector<Point> pts;
            for (const auto& v : r.entities[e].vertices) pts.push_back({v[0], v[1], v[2]});
            f.rays.push_back(pts);
        }
        return fans;
    }
    // The test's own trace of one ray of a fan: the object point set as the fan sets it, the
    // global point at every surface up to `last` (index = surface), the ray left at `last`.
    static std::vector<Point> own_trace(double fby, double fxrf, double fyrf, int last, RayRecord& ray)
    {
        const ObjectPoint saved = object_point;
        object_point.fby = fby, object_point.fbx = 0, object_point.fbz = 0, object_point.fxrf = 0, object_point.fyrf = 0;
        object_point.own_wavelength = 0;
        retrace_reference_ray();
        ray = RayRecord{};
        ray.fby = fby, ray.fxrf = fxrf, ray.fyrf = fyrf;
        ray.wavelength = lens.current_wavelength;
        ray.trace_mode = kModePoints;
        start_ray(ray, nullptr);
        std::vector<Point> at(std::size_t(last + 1), Point{0, 0, 0});
        while (ray.error == 0 && ray.surface < last) {
            trace_to_next_surface(ray);
            double g[3];
            ray_point_to_global(ray.x, ray.y, ray.z, surface_table[ray.surface], g, ray.surface, ray, 1);
            at[std::size_t(ray.surface)] = {g[0], g[1], g[2]};
        }
        object_point = saved;
        retrace_reference_ray();
        return at;
    }
    static void expect_point(const Point& got, const Point& want, double tol, const char* what)
    {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], tol) << what << " coordinate " << i;
    }
};

TEST_F(FanDrawing, DefaultFansFollowTheTraceFromTheStartLengthToTheEndInEveryEndMode)
{
    singlet();
    // Ray lengths: the start and end lengths are half the first and last apertures.
    struct Case { const char* mode; int id; };
    for (const Case c : {Case{"distance", 0}, Case{"path", 1}, Case{"last", 2}, Case{"image", 3}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(run(std::string("dlrs ") + c.mode), 0);
        const std::vector<Fan> fans = export_fans(std::string("fans_") + c.mode + ".dxf");
        if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
        // A new lens draws rows 0 and 2: the axial point and the full field, 3 rays each from
        // pupil -1 to +1, each fan on the next layer after the lens's two surfaces.
        ASSERT_EQ(fans.size(), 2u);
        EXPECT_EQ(fans[0].layer, "3");
        EXPECT_EQ(fans[1].layer, "4");
        const double start = 5, end = c.id == 3 ? 45 : 5;
        EXPECT_DOUBLE_EQ(drawing.ray_start, start);
        EXPECT_DOUBLE_EQ(drawing.ray_end, end);
        double equal_path = 0;
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(fans[std::size_t(f)].rays.size(), 3u);
            const double field = f == 0 ? 0.0 : 1.0;
            // The central ray of the fan gives the equal-path length.
            RayRecord central;
            own_trace(field, 0, 0, 2, central);
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                const double pupil = -1 + i;
                RayRecord ray;
                const std::vector<Point> at = own_trace(field, 0, pupil, 2, ray);
                ASSERT_EQ(ray.error, 0);
                const std::vector<Point>& v = fans[std::size_t(f)].rays[std::size_t(i)];
                // Start, surface 1 twice (the zero-length start of the drawing), surface 2, end.
                ASSERT_EQ(v.size(), c.id == 2 ? 4u : 5u);
                expect_point(v[1], at[1], 1e-9, "surface 1");
                expect_point(v[2], at[1], 1e-9, "surface 1 again");
                expect_point(v[3], at[2], 1e-9, "surface 2");
                // The start lies on the plane the start length puts before surface 1, on the
                // ray's line through its point there.
                EXPECT_NEAR(v[0][2], -start, 1e-9);
                if (c.id == 2) continue;
                const Point e = v[4];
                if (c.id == 0) {
                    EXPECT_NEAR(e[2], 5 + end, 1e-9);
                } else if (c.id == 3) {
                    RayRecord to_image;
                    const std::vector<Point> img = own_trace(field, 0, pupil, 3, to_image);
                    expect_point(e, img[3], 1e-9, "image");
                } else {
                    // Equal optical path: the path at surface 2 plus the extension in air is the
                    // central ray's path plus the end length over its direction cosine.
                    const double ext = std::sqrt(std::pow(e[0] - at[2][0], 2) + std::pow(e[1] - at[2][1], 2) +
                                                 std::pow(e[2] - at[2][2], 2));
                    const double total = ray.optical_path + ext;
                    EXPECT_NEAR(total, central.optical_path + end / central.dir_m, 1e-9);
                    if (i == 0) equal_path = total;
                    EXPECT_NEAR(total, equal_path, 1e-9);
                }
                // The end continues the ray's direction after surface 2.
                if (c.id != 3) {
                    const double t = (e[2] - at[2][2]) / ray.dir_m;
                    EXPECT_NEAR(e[1], at[2][1] + t * ray.dir_l, 1e-9);
                }
            }
        }
    }
}

TEST_F(FanDrawing, StartSegmentRunsBackAlongTheEnteringRay)
{
    singlet();
    const std::vector<Fan> fans = export_fans("start.dxf");
    if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    ASSERT_EQ(fans.size(), 2u);
    // The field fan enters at 3 degrees: the start point lies 5 before surface 1 back along the
    // ray, so its height differs from the point on surface 1 by (5 + z1) tan 3.
    for (const auto& v : fans[1].rays) {
        ASSERT_GE(v.size(), 2u);
        const double dz = v[1][2] - v[0][2], dy = v[1][1] - v[0][1];
        EXPECT_NEAR(dz, 5 + v[1][2], 1e-9);
        EXPECT_NEAR(dy / dz, std::tan(3 * M_PI / 180), 1e-9);
    }
}

TEST_F(FanDrawing, GradientIndexFanDrawsTheStoredPathNotAChord)
{
    singlet();
    // Surface 1 starts a radial gradient: n = 1.5 - 0.002 r^2, so the rays bend inside the glass.
    std::vector<double> row(std::size_t(max_wavelengths), -0.002);
    double* rows[1] = {row.data()};
    GrinRecord rec{};
    rec.kind = 2;
    rec.dth = 0.1;
    rec.anamorphic_x = rec.anamorphic_y = 1;
    rec.coefficient_grid = rows;
    surface_table[1].grin = &rec;
    ASSERT_EQ(run("dlnr 2 0"), 0);
    const std::vector<Fan> fans = export_fans("grin.dxf");
    const bool have = test::ezdxf_available();
    if (have) {
        ASSERT_EQ(fans.size(), 1u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            RayRecord ray;
            const std::vector<Point> at = own_trace(0, 0, -1 + i, 2, ray);
            ASSERT_EQ(ray.error, 0);
            const int m = int(ray.res_u);
            const std::vector<Point>& v = fans[0].rays[std::size_t(i)];
            // Start, surface 1 twice, the m stored points, surface 2, end.
            ASSERT_EQ(int(v.size()), 5 + m);
            if (i != 1) {
                ASSERT_GT(m, 10);
            }
            for (int k = 1; k <= m; ++k) {
                double g[3];
                ray_point_to_global(drawing_points[k][0], drawing_points[k][1], drawing_points[k][2], surface_table[1], g,
                                    1, ray, 1);
                expect_point(v[std::size_t(2 + k)], {g[0], g[1], g[2]}, 1e-9, "path point");
            }
            expect_point(v[std::size_t(3 + m)], at[2], 1e-9, "surface 2");
            // The path is curved: a marginal ray's middle point is off the chord.
            if (i != 1) {
                const Point& a = v[2];
                const Point& b = v[std::size_t(3 + m)];
                const Point& mid = v[std::size_t(2 + m / 2)];
                const double s = (mid[2] - a[2]) / (b[2] - a[2]);
                EXPECT_GT(std::fabs(mid[1] - (a[1] + s * (b[1] - a[1]))), 1e-4);
            }
        }
    }
    surface_table[1].grin = nullptr;
}

TEST_F(FanDrawing, FoldMirrorFanEndsWhereTheGlobalTraceSays)
{
    // A plane mirror turned 45 degrees about x sends the light along the y axis.
    run_all({"len new", "ebr 4", "nxt", "gla reflect", "tla 45", "ap 10", "th -20", "nxt", "ap 10", "nxt", "end 3"});
    take_output();
    ASSERT_EQ(run("dlnr 2 0"), 0);
    const std::vector<Fan> fans = export_fans("fold.dxf");
    if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    ASSERT_EQ(fans.size(), 1u);
    ASSERT_EQ(fans[0].rays.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Point>& v = fans[0].rays[std::size_t(i)];
        RayRecord ray;
        const std::vector<Point> at = own_trace(0, 0, -1 + i, 2, ray);
        ASSERT_EQ(ray.error, 0);
        ASSERT_GE(v.size(), 4u);
        // On the mirror the ray at height y meets the 45-degree plane at z = y tan 45 (up to
        // the sign of the turn), then every later point lies at that depth.
        const double y = (-1 + i) * 4;
        EXPECT_NEAR(v[1][1], y, 1e-9);
        EXPECT_NEAR(std::fabs(v[1][2]), std::fabs(y), 1e-9);
        for (std::size_t k = 3; k < v.size(); ++k) EXPECT_NEAR(v[k][2], v[1][2], 1e-9) << k;
        expect_point(v[3], at[2], 1e-9, "surface 2");
        // Surface 2 lies parallel to the mirror, 20 behind it along the turned axis: along the
        // folded light that is 20 / cos 45 from the mirror.
        EXPECT_NEAR(std::fabs(v[3][1] - v[1][1]), 20 * std::sqrt(2.0), 1e-9);
    }
}

TEST_F(FanDrawing, RayCommandModesCountsAndWavelengths)
{
    singlet();
    ASSERT_EQ(run("dlnr 0 0"), 0);
    ASSERT_EQ(run("dlnr 2 0"), 0);
    // No lens drawing yet: the command says so and draws nothing.
    take_output();
    EXPECT_EQ(run("draw_rays 3 0 0 0 5"), 0);
    EXPECT_NE(take_output().find("Draw the lens first"), std::string::npos);
    EXPECT_NE(run("draw_default_rays"), 0);
    EXPECT_NE(take_output().find("Draw the lens first"), std::string::npos);
    // Mode 2 sets the lengths without a drawing.
    ASSERT_EQ(run("draw_rays 2 0 0 0 0 0 0 0 7 9"), 0);
    EXPECT_DOUBLE_EQ(drawing.ray_start, 7);
    EXPECT_DOUBLE_EQ(drawing.ray_end, 9);
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    take_output();
    ASSERT_EQ(run("draw_rays 1"), 0);
    const std::string listing = take_output();
    EXPECT_NE(listing.find("Drawn surfaces"), std::string::npos);
    EXPECT_NE(listing.find("ray start"), std::string::npos);
    // Counts beyond the limit are refused with the limit in the message.
    for (const char* bad : {"draw_rays 3 0 0 0 1001", "draw_rays 3 0 0 0 -1", "draw_rays 3 0 0 0 1e9"}) {
        EXPECT_NE(run(bad), 0) << bad;
        const std::string m = take_output();
        EXPECT_NE(m.find("1000"), std::string::npos) << bad << ": " << m;
    }
}

TEST_F(FanDrawing, ExportedRayCommandFanTable)
{
    singlet();
    run_all({"dlnr 0 0", "dlnr 2 0"});
    // Rows of the ray-set table: count, pupil from and to, the fan's first and last ray heights
    // on surface 1 (EBR 8; the axial point, so the heights are the pupil coordinates times 8).
    struct Case { int n; double from, to; std::vector<double> heights; };
    const Case cases[] = {
        {1, 0.5, -0.25, {-2}},            // one ray through the smaller limit after the swap
        {3, -1, 1, {-8, 0, 8}},
        {2, 1, -1, {-8, 8}},
        {0, -1, 1, {}},                   // a fan of no rays: only its comment
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        char line[96];
        std::snprintf(line, sizeof line, "dlnr 0 %d", c.n);
        ASSERT_EQ(run(line), 0);
        std::snprintf(line, sizeof line, "dlmn 0 %g", c.from);
        ASSERT_EQ(run(line), 0);
        std::snprintf(line, sizeof line, "dlmx 0 %g", c.to);
        ASSERT_EQ(run(line), 0);
        const std::vector<Fan> fans = export_fans("table" + std::to_string(k++) + ".dxf");
        if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
        if (c.n == 0) {
            EXPECT_TRUE(fans.empty());
            continue;
        }
        ASSERT_EQ(fans.size(), 1u);
        ASSERT_EQ(fans[0].rays.size(), c.heights.size());
        for (std::size_t i = 0; i < c.heights.size(); ++i) EXPECT_NEAR(fans[0].rays[i][1][1], c.heights[i], 1e-9);
    }
}

TEST_F(FanDrawing, AFailedRayStopsAtItsLastPointAndTheFanGoesOn)
{
    // Surface 2 checks its aperture of 3: the marginal rays of EBR 8 fail there.
    run_all({"len new", "ebr 8", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -50", "ap 3",
             "th 20", "nxt", "cv 0", "th 25", "ap 10", "nxt", "end 4"});
    take_output();
    surface_table[2].aperture_checked = 1;
    run_all({"dlnr 2 0"});
    const std::vector<Fan> fans = export_fans("failed.dxf");
    surface_table[2].aperture_checked = 0;
    if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    ASSERT_EQ(fans.size(), 1u);
    ASSERT_EQ(fans[0].rays.size(), 3u);
    // The marginal rays end on surface 2, where they failed (start, 1, 1, 2); the axial ray
    // goes on straight across surface 3, a dummy for rays, to its end.
    EXPECT_EQ(fans[0].rays[0].size(), 4u);
    EXPECT_EQ(fans[0].rays[2].size(), 4u);
    ASSERT_EQ(fans[0].rays[1].size(), 5u);
    EXPECT_NEAR(fans[0].rays[1][4][2], 25 + drawing.ray_end, 1e-9);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

TEST_F(FanDrawing, RangeFromTheObjectStartsEachRayAtTheObjectPoint)
{
    // Object 20 before the singlet, 2 high, the object surface drawn.
    run_all({"len new", "obh 2", "nao 0.1", "th 20", "drw on", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5",
             "nxt", "rd -50", "ap 10", "th 45", "nxt", "end 3"});
    take_output();
    const std::vector<Fan> fans = export_fans("object.dxf");
    if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    EXPECT_EQ(drawing.first_surface, 0);
    EXPECT_EQ(drawing.ray_start, 0);
    ASSERT_EQ(fans.size(), 2u);
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(f * 10 + i);
            const std::vector<Point>& v = fans[std::size_t(f)].rays[std::size_t(i)];
            RayRecord ray;
            const std::vector<Point> at = own_trace(f, 0, -1 + i, 2, ray);
            ASSERT_EQ(v.size(), 5u);
            expect_point(v[0], {0, f * 2.0, -20}, 1e-9, "object point");
            expect_point(v[1], at[1], 1e-9, "surface 1");
            expect_point(v[2], at[1], 1e-9, "surface 1 again");
            expect_point(v[3], at[2], 1e-9, "surface 2");
        }
}

TEST_F(FanDrawing, WavelengthOutsideTheLensTakesThePrimaryAndFansStepThroughEightLayers)
{
    run_all({"len new", "ebr 8", "wv 0.6563 0.5876 0.4861", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.6 1.7",
             "nxt", "rd -50", "ap 10", "th 45", "nxt", "end 3", "dlnr 2 0"});
    take_output();
    // The marginal ray's point on surface 2 tells the wavelength the fan was traced at.
    auto height_at_2 = [&](const std::string& dlwn, const std::string& name) {
        EXPECT_EQ(run("dlwn 0 " + dlwn), 0);
        const std::vector<Fan> fans = export_fans(name);
        return fans.empty() ? 0.0 : fans[0].rays[0][3][1];
    };
    const double primary = height_at_2("1", "w1.dxf");
    if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    ASSERT_EQ(lens.current_wavelength, 0);
    EXPECT_EQ(height_at_2("0", "w0.dxf"), primary);
    EXPECT_EQ(height_at_2("9", "w9.dxf"), primary);
    EXPECT_NE(height_at_2("3", "w3.dxf"), primary);
    // Seven fans after the lens's two surfaces: layers 3 to 7, then 0 and 1.
    run_all({"dlwn 0 1", "dlnf 7"});
    for (int r = 0; r < 7; ++r) ASSERT_EQ(run("dlnr " + std::to_string(r) + " 1"), 0);
    const std::vector<Fan> fans = export_fans("layers.dxf");
    ASSERT_EQ(fans.size(), 7u);
    const char* want[7] = {"3", "4", "5", "6", "7", "0", "1"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(fans[std::size_t(k)].layer, want[k]) << k;
}

}  // namespace
}  // namespace vr

#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/player.h"
#include "platform/raster.h"

namespace vr {
namespace {

// The Double Gauss of tests/data/lenses/listings/ag_dblgauss.lis (radii, thicknesses and the
// listing's indices at 656.3, 587.6 and 486.1 nm; semi-apertures of ours), drawn with its
// default fans in the elevation for eyes (build/bin root), its ray sets rerun by name.
TEST_F(FanDrawing, DoubleGaussElevationWithItsDefaultFans)
{
    std::vector<std::string> lines = {"len new \"Double Gauss\"", "ebr 12.5", "ang 14", "wv 0.6563 0.5876 0.4861", "nxt"};
    char buf[160];
    for (const test::DoubleGaussRow& r : test::kDoubleGauss) {
        lines.push_back(r.radius == 0 ? std::string("cv 0") : "rd " + std::to_string(r.radius));
        lines.push_back("th " + std::to_string(r.thickness));
        std::snprintf(buf, sizeof buf, "ap %.1f", r.aperture);
        lines.push_back(buf);
        if (r.n1 != 1) {
            std::snprintf(buf, sizeof buf, "gla tab %.6f %.6f %.6f", r.n1, r.n2, r.n3);
            lines.push_back(buf);
        }
        lines.push_back("nxt");
    }
    lines.push_back("end 12");
    lines.push_back("ast 6");  // the plane in air between the two halves
    run_all(lines);
    take_output();
    reset_graphics_for_tests();
    reset_graphics_windows_for_tests();
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    const int before = gfx.ctx->dl_end;
    ASSERT_EQ(run("draw_default_rays"), 0) << take_output();
    const int with_rays = gfx.ctx->dl_end;
    EXPECT_GT(with_rays, before + 20);
    // The lens view with its ray-sets switch on adds the same picture in one command (the
    // window is not cleared between pictures here); without it, the lens alone.
    ASSERT_EQ(run("lens_view section elevation off 0 0 on"), 0) << take_output();
    EXPECT_EQ(gfx.ctx->dl_end, 2 * with_rays);
    ASSERT_EQ(run("lens_view section elevation off 0 0 off"), 0) << take_output();
    EXPECT_EQ(gfx.ctx->dl_end, 2 * with_rays + before);
    reset_graphics_for_tests();
    reset_graphics_windows_for_tests();
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    ASSERT_EQ(run("draw_default_rays"), 0) << take_output();
    play_display_list(&gfx.ctx->surface_dc, kPlayAll);
    const pf::Raster& r = *graphics_surface(gfx.current);
    int inked = 0;
    const pf::Colour bg = r.pixels.front();
    for (const pf::Colour c : r.pixels) inked += c != bg;
    EXPECT_GT(inked, 500);
    pf::save_png(r, std::string(VORN_BUILD_ROOT) + "/draw_double_gauss_fans.png");
    reset_graphics_windows_for_tests();
    reset_graphics_for_tests();
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

TEST_F(FanDrawing, PerfectLensFanMeetsAtItsFocusOnTheImage)
{
    // A perfect lens of focal length 50 with the image 50 behind: every ray of the axial fan
    // ends at the focus.
    run_all({"len new", "ebr 5", "nxt", "pfl 50", "ap 6", "th 50", "nxt", "end 2", "dlnr 2 0", "dlrs image"});
    take_output();
    const std::vector<Fan> fans = export_fans("perfect.dxf");
    if (!test::ezdxf_available()) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    ASSERT_EQ(fans.size(), 1u);
    ASSERT_EQ(fans[0].rays.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Point>& v = fans[0].rays[std::size_t(i)];
        // Start, the point on the perfect lens and on its surface, both again, the image.
        ASSERT_EQ(v.size(), 6u);
        EXPECT_NEAR(v[1][1], (i - 1) * 5.0, 1e-9);
        expect_point(v.back(), {0, 0, 50}, 1e-9, "focus");
    }
}

}  // namespace
}  // namespace vr
