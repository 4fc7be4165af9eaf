// Ray starts, the direction helpers and the special apertures.
#include <utility>
#include <vector>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

TEST(DirectionHelpers, AngleFromComponentsIsAtan2ButZeroForAPlainNegativeCosine)
{
    struct Case {
        double s, c, angle;
    };
    const Case cases[] = {{0, -1, 0},           {1, 0, M_PI / 2},        {-1, -1, -3 * M_PI / 4},
                          {1, 1, M_PI / 4},     {0.5, -2, std::atan2(0.5, -2)},
                          {-3, 0.2, std::atan2(-3, 0.2)}};
    for (const Case& c : cases) EXPECT_NEAR(angle_from_components(c.s, c.c), c.angle, 1e-15);
}

TEST(DirectionHelpers, DirectionFromAngles)
{
    struct Case {
        double ax, ay, k, l, m;
    };
    const double r3 = 1 / std::sqrt(3.0);
    const Case cases[] = {
        {0, 0, 0, 0, 1},
        {0, M_PI / 2, 0, 1, 0},
        {M_PI / 4, M_PI / 4, r3, r3, r3},
        {0.5, 0, std::sin(0.5), 0, std::cos(0.5)},
        {M_PI / 2, 0, 1, 0, 0},
        {2 * M_PI / 3, 0, std::sin(2 * M_PI / 3), 0, std::cos(2 * M_PI / 3)},
        {-M_PI / 3, 0, -std::sin(M_PI / 3), 0, std::cos(M_PI / 3)},
    };
    for (const Case& c : cases) {
        double k, l, m;
        direction_from_angles(c.ax, c.ay, k, l, m);
        EXPECT_NEAR(k, c.k, 1e-15) << c.ax << " " << c.ay;
        EXPECT_NEAR(l, c.l, 1e-15) << c.ax << " " << c.ay;
        EXPECT_NEAR(m, c.m, 1e-15) << c.ax << " " << c.ay;
    }
    // Slopes k/m and l/m are the tangents of the two angles.
    double k, l, m;
    direction_from_angles(0.2, -0.4, k, l, m);
    EXPECT_NEAR(k / m, std::tan(0.2), 1e-14);
    EXPECT_NEAR(l / m, std::tan(-0.4), 1e-14);
    EXPECT_NEAR(k * k + l * l + m * m, 1, 1e-15);
}

TEST(DirectionHelpers, RotationsIntoAndOutOfAFrameAreInverse)
{
    CoordinateRecord rec{};
    double a = 0.3, b = -0.2;
    // A general rotation: about x by a, then about y by b.
    double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
    double ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            rec.rotation[i][j] = 0;
            for (int k = 0; k < 3; ++k) rec.rotation[i][j] += ry[i][k] * rx[k][j];
        }
    rec.rotation_kind = 2;
    double x = 1, y = 2, z = 3;
    rotate_into_frame(rec, x, y, z);
    EXPECT_NEAR(x, rec.rotation[0][0] + 2 * rec.rotation[0][1] + 3 * rec.rotation[0][2], 1e-15);
    rotate_out_of_frame(rec, x, y, z);
    EXPECT_NEAR(x, 1, 1e-14);
    EXPECT_NEAR(y, 2, 1e-14);
    EXPECT_NEAR(z, 3, 1e-14);
    // Kind 0 still applies the y-z part of the matrix and leaves x alone.
    rec.rotation_kind = 0;
    x = 1, y = 2, z = 3;
    rotate_out_of_frame(rec, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_NEAR(y, rec.rotation[1][1] * 2 + rec.rotation[2][1] * 3, 1e-15);
}

TEST(DirectionHelpers, ImageFrameRotationByKind)
{
    // Rows of a turn about x by a, with stray x entries that a y-z-only frame must ignore.
    const double a = 0.3, ca = std::cos(a), sa = std::sin(a);
    ImageSpaceFrame f{};
    const double about_x[3][3] = {{1, 5, 7}, {0, ca, -sa}, {0, sa, ca}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f.rotation[i][j] = about_x[i][j];
    double x = 1, y = 0, z = 1;
    f.rotation_kind = 0;
    rotate_by_frame_record(f, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 1);
    f.rotation_kind = 1;
    rotate_by_frame_record(f, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_NEAR(y, -sa, 1e-15);
    EXPECT_NEAR(z, ca, 1e-15);
    // General: a turn about y by b carries the x axis to (cos b, 0, -sin b).
    const double b = -0.7, cb = std::cos(b), sb = std::sin(b);
    const double about_y[3][3] = {{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f.rotation[i][j] = about_y[i][j];
    f.rotation_kind = 2;
    x = 1, y = 0, z = 0;
    rotate_by_frame_record(f, x, y, z);
    EXPECT_NEAR(x, cb, 1e-15);
    EXPECT_NEAR(y, 0, 1e-15);
    EXPECT_NEAR(z, -sb, 1e-15);
}

// ---- Special apertures ------------------------------------------------------------------------

class Apertures : public TraceFixture {
protected:
    std::vector<SpecialApertureEntry> entries;
    SpecialApertureEntry& add(int type, int action, int group)
    {
        SpecialApertureEntry e{};
        e.type = static_cast<std::uint8_t>(type);
        e.action = static_cast<std::uint8_t>(action);
        e.group = static_cast<std::uint8_t>(group);
        entries.push_back(e);
        return entries.back();
    }
    static void box(SpecialApertureEntry& e, double x1, double x2, double y1, double y2)
    {
        e.values[4] = x1;
        e.values[5] = x2;
        e.values[0] = y1;
        e.values[1] = y2;
    }
    int classify(double x, double y)
    {
        surface_table[1].special_apertures = entries.data();
        surface_table[1].special_aperture_count = static_cast<std::int16_t>(entries.size());
        int r = classify_special_apertures(1, x, y);
        surface_table[1].special_apertures = nullptr;
        surface_table[1].special_aperture_count = 0;
        return r;
    }
};

TEST_F(Apertures, GroupsIntersectWithinAndUniteAcross)
{
    // Group 0: two clear rectangles overlapping in x 0..1; group 1: a clear ellipse about (5, 0).
    box(add(2, 4, 0), -1, 1, -1, 1);
    box(add(2, 4, 0), 0, 2, -1, 1);
    box(add(1, 4, 1), 4, 6, -1, 1);
    struct Case {
        double x, y;
        int result;
    };
    const Case cases[] = {{0.5, 0, 0}, {-0.5, 0, 4}, {1.5, 0, 4}, {5, 0.5, 0}, {5.9, 0.9, 4},
                          {3, 0, 4}};
    for (const Case& c : cases) EXPECT_EQ(classify(c.x, c.y), c.result) << c.x << "," << c.y;
}

TEST_F(Apertures, ObscurationsHolesAndMargins)
{
    box(add(1, 4, 0), -10, 10, -10, 10);  // clear circle of radius 10
    box(add(2, 2, 0), -1, 1, -1, 1);      // central obscuration
    box(add(1, 1, 0), 6, 8, -1, 1);       // a hole
    struct Case {
        double x, y;
        int result;
    };
    const Case cases[] = {{0, 0, 2}, {5, 5, 0}, {7, 0, 1}, {0, 10.000004, 0}, {0, 10.00002, 4}};
    for (const Case& c : cases) EXPECT_EQ(classify(c.x, c.y), c.result) << c.x << "," << c.y;
    // An obscuration wins over a failing clear aperture of another group.
    entries.clear();
    box(add(2, 2, 0), -1, 1, -1, 1);
    box(add(2, 4, 1), 5, 6, 5, 6);
    EXPECT_EQ(classify(0, 0), 2);
    EXPECT_EQ(classify(5.5, 5.5), 0);
    // A group of its own that the point passes lets it through.
    box(add(1, 1, 2), 20, 21, 20, 21);
    EXPECT_EQ(classify(0, 0), 0);
    // A hole that holds the point ends the classification at once, unless an obscuration of
    // its group came first.
    entries.clear();
    box(add(2, 1, 0), -0.5, 0.5, -0.5, 0.5);
    box(add(2, 2, 0), -1, 1, -1, 1);
    EXPECT_EQ(classify(0, 0), 1);
    std::swap(entries[0], entries[1]);
    EXPECT_EQ(classify(0, 0), 2);
}

TEST_F(Apertures, RotatedRectangleAndPolygonsInEitherCornerOrder)
{
    SpecialApertureEntry& r = add(2, 4, 0);
    box(r, -2, 2, -0.5, 0.5);
    r.values[8] = 90;  // turned upright
    EXPECT_EQ(classify(0, 1.5), 0);
    EXPECT_EQ(classify(1.5, 0), 4);
    for (int order = 0; order < 2; ++order) {
        entries.clear();
        SpecialApertureEntry& t = add(3, 4, 0);
        double xs[3] = {0, 4, 0}, ys[3] = {0, 0, 3};
        if (order) std::swap(xs[1], xs[2]), std::swap(ys[1], ys[2]);
        for (int i = 0; i < 3; ++i) {
            t.values[4 + i] = xs[i];
            t.values[i] = ys[i];
        }
        // The orientation flag as lens setup records it.
        t.orientation = (xs[2] - xs[0]) * (ys[1] - ys[0]) - (xs[1] - xs[0]) * (ys[2] - ys[0]) > 0;
        EXPECT_EQ(classify(1, 1), 0) << order;
        EXPECT_EQ(classify(3, 2), 4) << order;
        EXPECT_EQ(classify(-0.1, 1), 4) << order;
    }
}

TEST_F(Apertures, SimpleTestInsideGradientMedia)
{
    surface_table[1].aperture_radius = 2;
    EXPECT_EQ(point_inside_apertures(1, 1.9, 0), 0);
    EXPECT_EQ(point_inside_apertures(1, 2.0000001, 0), -1);  // no margin here
    surface_table[1].aperture_checked = 1;
    EXPECT_EQ(point_inside_apertures(1, 5, 0), 0);
}

// ---- Starts -----------------------------------------------------------------------------------

class Starts : public TraceFixture {
protected:
    void SetUp() override
    {
        TraceFixture::SetUp();
        build(100, {{0.01, 5, 1.5}, {0, 0, 1}});
        lens.start_axial_height = 2;
        lens.start_chief_height = 0;
        lens.object_height = 10;
    }
};

TEST_F(Starts, AxialRayOfAFiniteObjectStartsOnTheAxis)
{
    for (double t0 : {100.0, -100.0}) {
        surface_table[0].thickness = t0;
        RayRecord ray = TraceFixture::ray_at(0, 0, kModePartials);
        start_ray(ray, nullptr);
        EXPECT_EQ(ray.error, 0);
        EXPECT_EQ(ray.x, 0);
        EXPECT_EQ(ray.y, 0);
        EXPECT_EQ(ray.z, 0);
        EXPECT_EQ(ray.dir_k, 0);
        EXPECT_EQ(ray.dir_l, 0);
        EXPECT_EQ(ray.dir_m, 1);
        EXPECT_EQ(ray.step_length, 0);
        EXPECT_EQ(ray.optical_path, 0);
        EXPECT_EQ(ray.surface, 0);
    }
}

TEST_F(Starts, LinearFormAimsFromTheObjectPointAtTheEntranceBeam)
{
    RayRecord ray = TraceFixture::ray_at(0.5, 1, kModeScratch);
    start_ray(ray, nullptr);
    // From (0, 5, -100) to (0, 2, 0).
    double len = std::hypot(-3.0, 100.0);
    EXPECT_NEAR(ray.y, 2, 1e-15);
    EXPECT_NEAR(ray.dir_l, -3 / len, 1e-15);
    EXPECT_NEAR(ray.dir_m, 100 / len, 1e-15);
    // The start offset: path to the start point minus the axial distance.
    EXPECT_NEAR(ray.step_length, len - std::hypot(5.0, 100.0), 1e-13);
    EXPECT_NEAR(ray.optical_path, ray.step_length, 1e-15);
    EXPECT_EQ(ray.chrom_path, 0);  // wavelength_count 3 but the object space has one index
}

TEST_F(Starts, FailuresOfTheStart)
{
    // The object point on surface 1's vertex plane.
    lens.object_height = 10;
    surface_table[0].thickness = 0;
    RayRecord on_plane = TraceFixture::ray_at(1, 0, kModePoints);
    start_ray(on_plane, nullptr);
    EXPECT_EQ(on_plane.error, kRayMissed);
    EXPECT_EQ(on_plane.surface, 1);
    EXPECT_EQ(on_plane.res_y, 10);  // the object point stays in mode 3
    // A curved object surface with the point beyond its rim.
    surface_table[0].thickness = 100;
    surface_table[0].curvature = 0.05;
    surface_table[0].shape_code = kShapeSphere;
    RayRecord off = TraceFixture::ray_at(3, 0, kModePoints);
    start_ray(off, nullptr);
    EXPECT_EQ(off.error, kRayObjectOffSurface);
    EXPECT_EQ(off.surface, 0);
    // On the surface the start point takes the sag.
    RayRecord on = TraceFixture::ray_at(1, 0, kModePoints);
    start_ray(on, nullptr);
    EXPECT_EQ(on.error, 0);
    EXPECT_NEAR(on.res_z, 0.05 * 100 / (1 + std::sqrt(1 - 0.25)), 1e-14);
}

TEST_F(Starts, ExplicitCoordinatesAreNormalised)
{
    struct Case {
        double k, l, m, ek, el, em;
    };
    const Case cases[] = {{0, 0, 0, 0, 0, 1}, {0, 3, 4, 0, 0.6, 0.8}, {1, 0, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        RayRecord ray{};
        ray.fbx = 1;
        ray.fby = 2;
        ray.fxrf = c.k;
        ray.fyrf = c.l;
        ray.dir_m_in = c.m;
        ray.trace_mode = kModeScratch;
        start_ray_from_coordinates(ray);
        EXPECT_EQ(ray.error, 0);
        EXPECT_NEAR(ray.dir_k, c.ek, 1e-15);
        EXPECT_NEAR(ray.dir_l, c.el, 1e-15);
        EXPECT_NEAR(ray.dir_m, c.em, 1e-15);
        EXPECT_EQ(ray.x, 1);
        EXPECT_EQ(ray.y, 2);
        EXPECT_EQ(ray.z, -100);
        EXPECT_EQ(ray.optical_path, 0);
    }
}

TEST_F(Starts, ExtendedApertureRaysLeaveOverAHemisphere)
{
    lens.extended_aperture_flag = 1;
    lens.xaba = 90;
    RayRecord up = TraceFixture::ray_at(0, 1, kModePartials);
    start_ray(up, nullptr);
    EXPECT_NEAR(up.dir_l, 1, 1e-15);
    EXPECT_NEAR(up.dir_m, 0, 1e-15);
    EXPECT_EQ(up.found_fyrf, 1);
    lens.xaba = 30;
    RayRecord side = TraceFixture::ray_at(0, 0, kModeScratch, 0, 1);
    start_ray(side, nullptr);
    EXPECT_NEAR(side.dir_k, 0.5, 1e-15);
    EXPECT_NEAR(side.dir_m, std::sqrt(0.75), 1e-15);
    EXPECT_EQ(side.z, -100);
    EXPECT_EQ(fast_trace_active, 0);
}

TEST_F(Starts, WidePupilRaysPassTheRimOfTheEntrancePupil)
{
    // A pupil of radius 40 at 100: the rim ray of the wide-pupil form goes from the axial
    // object point exactly through the pupil rim.
    lens.start_axial_height = 40;
    entrance_pupil_radius = 40;
    lens.entrance_pupil_distance = 0;
    RayRecord rim = TraceFixture::ray_at(0, 1, kModeScratch);
    start_ray(rim, nullptr);
    EXPECT_EQ(rim.error, 0);
    EXPECT_NEAR(rim.y, 40, 1e-12);
    EXPECT_NEAR(rim.dir_l / rim.dir_m, 0.4, 1e-14);
    // With EPXY the found coordinates are the requested ones for RAIM Enp.
    lens.epxy = 1;
    RayRecord e = TraceFixture::ray_at(0, 0.5, kModePartials);
    start_ray(e, nullptr);
    EXPECT_EQ(e.found_fyrf, 0.5);
}

TEST_F(Starts, ApertureChecksByTraceMode)
{
    struct Case {
        int mode;
        int aperture_check, opac;
        int checked;
    };
    const Case cases[] = {{kModePartials, 1, 1, 0}, {kModeListed, 1, 0, 1}, {kModeListed, 0, 1, 0},
                          {kModeImage, 1, 0, 1},    {kModePoints, 0, 0, 0}, {kModeImageSphere, 0, 0, 1},
                          {kModeOptimization, 1, 0, 0}, {kModeOptimization, 1, 1, 1},
                          {kModeOptimization, 0, 1, 0}, {kModeReference, 1, 1, 0},
                          {kModeAimed, 1, 1, 0},    {kModeScratch, 1, 1, 0}};
    for (const Case& c : cases) {
        lens.aperture_check = static_cast<std::uint8_t>(c.aperture_check);
        optimization_aperture_check = static_cast<std::uint8_t>(c.opac);
        RayRecord ray = TraceFixture::ray_at(0, 0.5, c.mode);
        start_ray(ray, nullptr);
        EXPECT_EQ(ray.check_apertures, c.checked) << c.mode << " " << c.aperture_check << c.opac;
    }
    optimization_aperture_check = 0;
}

TEST_F(Starts, AstigmaticSourceSeparatesTheTwoSections)
{
    // With SASD the x-section rays come from a point 30 nearer the lens than the object
    // point, the y-section rays from the object point itself.
    lens.sasd = 30;
    lens.na_object = 0.1;
    RayRecord xr = TraceFixture::ray_at(0, 0, kModeScratch, 0, 1);
    start_ray(xr, nullptr);
    ASSERT_EQ(xr.error, 0);
    EXPECT_EQ(fast_trace_active, 0);
    EXPECT_NEAR(-xr.x / (xr.dir_k / xr.dir_m), -(100 - 30), 1e-9);  // axis crossing z
    RayRecord yr = TraceFixture::ray_at(0, 1, kModeScratch);
    start_ray(yr, nullptr);
    EXPECT_NEAR(-yr.y / (yr.dir_l / yr.dir_m), -100, 1e-9);
    // The largest slope is the tangent of the object-space aperture angle.
    EXPECT_NEAR(yr.dir_l / yr.dir_m, std::tan(std::asin(0.1)), 1e-12);
}

TEST_F(Starts, TelecentricChiefRaysRunParallelToTheAxis)
{
    lens.telecentric_flag = 1;
    RayRecord chief = TraceFixture::ray_at(0.7, 0, kModeScratch, -0.2, 0);
    start_ray(chief, nullptr);
    ASSERT_EQ(chief.error, 0);
    EXPECT_EQ(chief.dir_m, 1);
    EXPECT_NEAR(chief.y, 7, 1e-12);
    EXPECT_NEAR(chief.x, -2, 1e-12);
    // A rim ray reaches the vertex plane at the entrance beam radius from the chief.
    lens.entrance_beam_radius = 3;
    RayRecord rim = TraceFixture::ray_at(0.7, 1, kModeScratch);
    start_ray(rim, nullptr);
    EXPECT_NEAR(rim.y - 7, 3, 1e-9);
}

TEST_F(Starts, FailurePrintingAndClearingFollowTheModeAndTheRayState)
{
    std::vector<std::pair<int, int>> printed;
    static std::vector<std::pair<int, int>>* sink;
    sink = &printed;
    trace_hooks.print_failure = [](int m, int s) { sink->emplace_back(m, s); };
    struct Case {
        int mode, rod, reverse, sub;
        int printed_surface;  // -1: nothing printed
        bool cleared;
    };
    const Case cases[] = {
        {kModeListed, 0, 0, -1, 4, true},      {kModeListed, 0, 0, 2, 6, true},
        {kModeListed, 0, 0, 0, 4, true},       {kModeListed, 1, 0, -1, -1, false},
        {kModeListed, 0, 1, -1, -1, true},     {kModeImageSphere, 0, 0, -1, -1, false},
        {kModePoints, 0, 0, -1, -1, false},    {kModeImage, 0, 0, -1, -1, true},
        {kModeOptimization, 0, 0, 2, -1, true}};
    for (const Case& c : cases) {
        printed.clear();
        RayRecord ray{};
        ray.trace_mode = static_cast<std::uint8_t>(c.mode);
        ray.surface = 4;
        ray.sub_surface = static_cast<std::int16_t>(c.sub);
        ray.rod_state = static_cast<std::int16_t>(c.rod);
        ray.res_x = ray.res_y = ray.res_z = ray.res_u = ray.res_v = ray.res_w = 7;
        reverse_trace_active = static_cast<std::uint8_t>(c.reverse);
        ray_fail(ray, kRayObscured);
        reverse_trace_active = 0;
        EXPECT_EQ(ray.error, kRayObscured);
        std::vector<std::pair<int, int>> expected;
        if (c.printed_surface >= 0) expected.emplace_back(kRayObscured, c.printed_surface);
        EXPECT_EQ(printed, expected) << c.mode << " " << c.rod << c.reverse << c.sub;
        const double left = c.cleared ? 0 : 7;
        for (double r : {ray.res_x, ray.res_y, ray.res_z, ray.res_u, ray.res_v, ray.res_w})
            EXPECT_EQ(r, left) << c.mode << " " << c.rod << c.reverse << c.sub;
    }

    // A failing start of a listed ray is printed once, with the surface it failed at: 1 for
    // an object point on surface 1's vertex plane, 0 for a point off the object surface.
    printed.clear();
    surface_table[0].thickness = 0;
    RayRecord on_plane = TraceFixture::ray_at(0, 0, kModeListed);
    start_ray(on_plane, nullptr);
    surface_table[0].thickness = 100;
    surface_table[0].curvature = 0.05;
    surface_table[0].shape_code = kShapeSphere;
    RayRecord off = TraceFixture::ray_at(3, 0, kModeListed);
    start_ray(off, nullptr);
    RayRecord silent = TraceFixture::ray_at(3, 0, kModeImageSphere);
    start_ray(silent, nullptr);
    EXPECT_EQ(silent.error, kRayObjectOffSurface);
    const std::vector<std::pair<int, int>> expected = {{kRayMissed, 1},
                                                       {kRayObjectOffSurface, 0}};
    EXPECT_EQ(printed, expected);
}

TEST_F(Starts, ObjectSpaceDispersionEntersTheStartPaths)
{
    // From (0, 5, -100) to (0, 2, 0) in a dispersive object space.
    const double n[3] = {1.30, 1.33, 1.37};
    for (int w = 0; w < 3; ++w) indices[0][w] = n[w];
    const double step = std::hypot(3.0, 100.0) - std::hypot(5.0, 100.0);
    for (int count : {2, 3}) {
        lens.wavelength_count = count;
        RayRecord ray = TraceFixture::ray_at(0.5, 1, kModeScratch);
        ray.wavelength = 1;
        start_ray(ray, nullptr);
        ASSERT_EQ(ray.error, 0);
        EXPECT_NEAR(ray.step_length, step, 1e-13);
        EXPECT_NEAR(ray.optical_path, 1.33 * step, 1e-13);
        EXPECT_NEAR(ray.chrom_path, count > 2 ? (1.33 - 1.37) * step : 0, 1e-15) << count;
    }
}

TEST_F(Starts, WidePupilRimRaysFromAnOffAxisPointPassThePupilRim)
{
    // A big beam (40 at an object distance of 100), the entrance pupil 20 behind surface 1.
    lens.start_axial_height = 40;
    lens.start_chief_height = -8;
    entrance_pupil_radius = 40;
    lens.entrance_pupil_distance = 20;
    for (double fyrf : {1.0, -1.0}) {
        RayRecord rim = TraceFixture::ray_at(-2.5, fyrf, kModeScratch);
        start_ray(rim, nullptr);
        ASSERT_EQ(rim.error, 0);
        EXPECT_EQ(fast_trace_active, 0);
        // Carried on to the pupil plane the ray meets the rim of the pupil circle.
        EXPECT_NEAR(rim.x + 20 * rim.dir_k / rim.dir_m, 0, 1e-12) << fyrf;
        EXPECT_NEAR(rim.y + 20 * rim.dir_l / rim.dir_m, 40 * fyrf, 1e-12) << fyrf;
        // ... coming from the object point (0, -25, -100).
        EXPECT_NEAR(rim.y - 100 * rim.dir_l / rim.dir_m, -25, 1e-12) << fyrf;
        EXPECT_NEAR(rim.dir_k * rim.dir_k + rim.dir_l * rim.dir_l + rim.dir_m * rim.dir_m, 1,
                    1e-15);
        // The start offset: path to the start point minus the axial distance.
        EXPECT_NEAR(rim.step_length, std::hypot(rim.y + 25, 100.0) - std::hypot(25.0, 100.0),
                    1e-12)
            << fyrf;
    }
}

TEST_F(Starts, FoundCoordinatesOfABigPupilInvertTheWidePupilForm)
{
    // Mode 0 takes the linear form and finds the pupil coordinates at which the wide-pupil
    // form (mode 8) starts the same ray; checked for the entrance pupil and for aiming at a
    // reference ray that stands at the ray's own start values.
    lens.start_axial_height = 40;
    lens.start_chief_height = -8;
    entrance_pupil_radius = 35;
    lens.entrance_pupil_distance = 20;
    for (int raim : {kAimEntrancePupil, kAimCentralReferenceRay}) {
        lens.ray_aiming_mode = static_cast<std::uint8_t>(raim);
        RayRecord linear = TraceFixture::ray_at(-0.7, 0.6, kModePartials, 0.3, -0.45);
        start_ray(linear, nullptr);
        ASSERT_EQ(linear.error, 0);
        RayRecord ref = TraceFixture::ray_at(-0.7, 0.6, kModeReference, 0.3, -0.45);
        RayRecord wide =
            TraceFixture::ray_at(-0.7, linear.found_fyrf, kModeScratch, 0.3, linear.found_fxrf);
        start_ray(wide, &ref);
        ASSERT_EQ(wide.error, 0);
        EXPECT_NEAR(wide.dir_k, linear.dir_k, 1e-13) << raim;
        EXPECT_NEAR(wide.dir_l, linear.dir_l, 1e-13) << raim;
        EXPECT_NEAR(wide.x, linear.x, 1e-11) << raim;
        EXPECT_NEAR(wide.y, linear.y, 1e-11) << raim;
        EXPECT_NEAR(wide.step_length, linear.step_length, 1e-11) << raim;
    }
    // With EPXY the pupil is not big: the requested coordinates for the entrance pupil, 0 when
    // the rays are aimed at a reference ray.
    lens.epxy = 1;
    lens.ray_aiming_mode = kAimCentralReferenceRay;
    RayRecord e = TraceFixture::ray_at(-0.7, 0.6, kModePartials, 0.3, -0.45);
    start_ray(e, nullptr);
    EXPECT_EQ(e.found_fxrf, 0);
    EXPECT_EQ(e.found_fyrf, 0);
}

TEST_F(Starts, ExtendedApertureRaysTurnAboutTheObjectSurfaceNormal)
{
    lens.extended_aperture_flag = 1;
    lens.xaba = 10;
    const double c = 0.01, y = 5;  // object point at y 5 on a sphere of radius 100
    surface_table[0].curvature = c;
    surface_table[0].shape_code = kShapeSphere;
    const double nrm[3] = {0, -c * y, std::sqrt(1 - c * c * y * y)};
    RayRecord central = TraceFixture::ray_at(0.5, 0, kModeScratch);
    start_ray(central, nullptr);
    ASSERT_EQ(central.error, 0);
    EXPECT_NEAR(central.dir_k, nrm[0], 1e-10);
    EXPECT_NEAR(central.dir_l, nrm[1], 1e-10);
    EXPECT_NEAR(central.dir_m, nrm[2], 1e-10);
    EXPECT_EQ(central.y, y);
    const double sag = c * y * y / (1 + std::sqrt(1 - c * c * y * y));
    EXPECT_NEAR(central.z, -(100 - sag), 1e-13);
    EXPECT_NEAR(inverse_object_distance, 1 / (100 - sag), 1e-15);
    RayRecord up = TraceFixture::ray_at(0.5, 1, kModeScratch);
    start_ray(up, nullptr);
    EXPECT_NEAR(up.dir_k, 0, 1e-15);
    EXPECT_NEAR(up.dir_l * nrm[1] + up.dir_m * nrm[2], std::cos(10 * M_PI / 180), 1e-10);

    // A tilted object surface carries the point and its normal out of its frame.
    CoordinateRecord tilt{};
    const double a = 0.2;
    turn_about_x(tilt, a);
    tilt.decenter_y = 1.5;
    surface_table[0].coordinates = &tilt;
    RayRecord turned = TraceFixture::ray_at(0.5, 0, kModePoints);
    start_ray(turned, nullptr);
    surface_table[0].coordinates = nullptr;
    ASSERT_EQ(turned.error, 0);
    // R transposed (the rows of R as columns) applied to the normal and to the point.
    const double ca = std::cos(a), sa = std::sin(a);
    EXPECT_NEAR(turned.dir_l, ca * nrm[1] + sa * nrm[2], 1e-10);
    EXPECT_NEAR(turned.dir_m, -sa * nrm[1] + ca * nrm[2], 1e-10);
    EXPECT_NEAR(turned.y, ca * y + sa * sag + 1.5, 1e-13);
    EXPECT_NEAR(turned.z, -(100 - (-sa * y + ca * sag)), 1e-13);
    EXPECT_EQ(turned.res_y, y);  // the point before the frame
}

}  // namespace
}  // namespace vr
