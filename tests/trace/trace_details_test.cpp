// Details of the per-surface step: the other root, holes, equal indices, return links, rays
// parallel to a plane, the extended-aperture checks, the step to surface 1, and the wavefront
// and colour bookkeeping.
#include <utility>
#include <vector>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

class Details : public TraceFixture {
protected:
    void SetUp() override
    {
        TraceFixture::SetUp();
        make_singlet();
    }
};

TEST_F(Details, AlternateIntersectionTakesTheFarSideOfTheSphere)
{
    // Surface 1 of radius 50 met at height 5: the near crossing at the vertex side, the far one
    // on the other side of the sphere, at z = 50 + sqrt(50^2 - 5^2).
    surface_table[1].alternate_intersection = 1;
    RayRecord ray = ray_at(0, 0.5, kModeScratch);
    start_ray(ray, nullptr);
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    EXPECT_NEAR(ray.z, 50 + std::sqrt(2500.0 - 25), 1e-10);
    surface_table[1].alternate_intersection = 0;
    RayRecord near = ray_at(0, 0.5, kModeScratch);
    start_ray(near, nullptr);
    trace_to_next_surface(near);
    EXPECT_NEAR(near.z, 50 - std::sqrt(2500.0 - 25), 1e-12);
}

TEST_F(Details, AHolePassesTheRayUndeviatedAndEqualIndicesLeaveItExactly)
{
    SpecialApertureEntry hole{};
    hole.type = 1;
    hole.action = 1;
    hole.values[4] = -2;
    hole.values[5] = 2;
    hole.values[0] = 3;
    hole.values[1] = 7;
    surface_table[1].special_apertures = &hole;
    surface_table[1].special_aperture_count = 1;
    RayRecord ray = ray_at(0, 0.5, kModeListed);  // y = 5, inside the hole
    start_ray(ray, nullptr);
    double l0 = ray.dir_l, m0 = ray.dir_m;
    trace_to_next_surface(ray);
    EXPECT_EQ(ray.error, 0);
    EXPECT_EQ(ray.deviation, 0);
    EXPECT_EQ(ray.dir_l, l0);
    EXPECT_EQ(ray.dir_m, m0);
    surface_table[1].special_apertures = nullptr;
    surface_table[1].special_aperture_count = 0;
    set_index(1, 1.0);
    RayRecord same = ray_at(1, 0.5, kModeScratch);
    start_ray(same, nullptr);
    double l = same.dir_l, m = same.dir_m;
    trace_to_next_surface(same);
    EXPECT_EQ(same.dir_l, l);
    EXPECT_EQ(same.dir_m, m);
}

TEST_F(Details, ReturnLinkRestoresTheFrameOfTheSurfaceBefore)
{
    // A plane dummy surface 1 ahead of the singlet, decentered by 1 in y.
    build(1e20, {{0, 2, 1.0}, {0.02, 5, 1.5}, {-0.02, 49.1525423729, 1.0}, {0, 0, 1.0}});
    auto image_y = [](double fyrf) {
        RayRecord r = ray_at(0, fyrf, kModeScratch);
        trace_ray(r);
        EXPECT_EQ(r.error, 0);
        return r.y;
    };
    double at5 = image_y(0.5), at4 = image_y(0.4);
    CoordinateRecord dec{}, back{};
    dec.decenter_y = 1;
    dec.decenter_mode = 1;
    back.decenter_y = 1;
    surface_table[1].coordinates = &dec;
    // Without a return the singlet follows the decentered frame: the ray meets it at 4.
    EXPECT_NEAR(image_y(0.5), at4, 1e-12);
    // The return record carries the ray back into the frame before the decenter.
    surface_table[1].return_link = &back;
    EXPECT_NEAR(image_y(0.5), at5, 1e-12);
    surface_table[1].return_link = nullptr;
    surface_table[1].coordinates = nullptr;
}

TEST_F(Details, OpdInWavesAndTheColourPath)
{
    // Three wavelengths in a dispersing singlet: the colour path is (n2 - n3) times the glass
    // path, the same as the optical path difference between wavelengths 2 and 3 along one ray
    // geometry.
    indices[1] = {1.5, 1.51, 1.49, 1.5, 1.5, 1.5};
    surface_table[1].index_table = indices[1].data();
    reference_ray = ray_at(0, 0, kModeScratch);
    trace_ray(reference_ray);
    lens.wrsp = 0;
    lens.opd_wavefront = 0;
    RayRecord lu = ray_at(0, 1, kModeImage);
    trace_ray(lu);
    lens.opd_wavefront = 1;
    RayRecord waves = ray_at(0, 1, kModeImage);
    trace_ray(waves);
    double per_unit = lens.lens_units * 1000 / lens.wavelength_table[0].wavelength;
    EXPECT_NEAR(waves.opd, lu.opd * per_unit, 1e-9 * std::fabs(waves.opd));
    // Along the axial ray the colour path is the glass thickness times n2 - n3.
    RayRecord axial = ray_at(0, 0, kModeScratch);
    trace_ray(axial);
    EXPECT_NEAR(axial.chrom_path, 5 * (1.51 - 1.49), 1e-12);
}

TEST_F(Details, BracketAndRefineFindTheSphereCrossing)
{
    // From the vertex plane at height 5, the closed form crossing of surface 1 against the
    // bracketing search on the same ray.
    RayRecord closed = ray_at(1, 0.5, kModeScratch, 0.5, 0.2);
    start_ray(closed, nullptr);
    RayRecord search = closed;
    double start_offset = closed.step_length;  // surface 1 adds it to its step
    trace_to_next_surface(closed);
    search.surface = 1;
    double lo = 1e-8, hi = 0.01;
    ASSERT_EQ(bracket_surface_crossing(1, search, lo, hi), 1);
    ASSERT_EQ(refine_surface_crossing(1, search, lo, hi, 1e-9), 0);
    EXPECT_NEAR(search.step_length, closed.step_length - start_offset, 1e-9);
    EXPECT_EQ(search.normal_len2, 1);
    EXPECT_NEAR(search.normal_y, -0.02 * closed.y, 1e-9);
    // Both ends on one side: no crossing in between.
    EXPECT_EQ(refine_surface_crossing(1, search, 5, 6, 1e-9), kRayMissed);
    EXPECT_EQ(search.step_length, 0);
}

TEST_F(Details, FresnelSurfaceRefractsByItsCurvatureOnItsFlatBase)
{
    SurfaceRecord& s = surface_table[1];
    s.fresnel = 1;
    s.fresnel_curvature = 0;
    RayRecord ray = ray_at(0.5, 0.8, kModeScratch, 0, 0.3);
    start_ray(ray, nullptr);
    double d[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    EXPECT_NEAR(ray.z, 0, 1e-15);
    // Snell's law at the sphere's normal taken at the point on the plane.
    double c = 0.02, r2 = ray.x * ray.x + ray.y * ray.y;
    double nz = std::sqrt(1 - c * c * r2);
    double n[3] = {-c * ray.x, -c * ray.y, nz};
    snell(d, n, 1.0, 1.5);
    EXPECT_NEAR(ray.dir_k, d[0], 1e-12);
    EXPECT_NEAR(ray.dir_l, d[1], 1e-12);
    EXPECT_NEAR(ray.dir_m, d[2], 1e-12);
    s.fresnel = 0;
}

TEST_F(Details, BracketScalesAnEndIntoTheDomainBySteps)
{
    // A sphere of radius 10 (domain: height up to 10) crossed by a ray along y at z = 2: the
    // crossing is where the sphere's sag is 2, at y = sqrt(10^2 - 8^2) = 6. The low end 20 is
    // outside; the 0.625 series tries 20, 20 * 0.625, 20 * 0.625^3, ..., and 20 * 0.625^3 is
    // the first inside (20 * 0.625^2 = 7.8 would be inside too, but beyond the crossing).
    surface_table[1].curvature = 0.1;
    RayRecord ray{};
    ray.z = 2;
    ray.dir_l = 1;
    ray.surface = 1;
    double lo = 20, hi = 9.9;
    ASSERT_EQ(bracket_surface_crossing(1, ray, lo, hi), 1);
    EXPECT_EQ(lo, 20 * 0.625 * 0.625 * 0.625);
    EXPECT_EQ(hi, 9.9);
    ASSERT_EQ(refine_surface_crossing(1, ray, lo, hi, 1e-9), 0);
    EXPECT_NEAR(ray.step_length, 6, 1e-9);
}

TEST_F(Details, RefineFindsTheCrossingWhenItStartsByBisecting)
{
    // The same ray and sphere, crossing at y = 6 where the unit normal is (0, -0.6, 0.8). In
    // the first two brackets the Newton step from the midpoint leaves the bracket, so the
    // refinement starts by bisecting; in the third it starts with Newton steps.
    surface_table[1].curvature = 0.1;
    RayRecord ray{};
    ray.z = 2;
    ray.dir_l = 1;
    ray.surface = 1;
    for (auto [a, b] : {std::pair{5.9, 9.99}, std::pair{5.99, 8.0}, std::pair{1.0, 9.999}}) {
        ASSERT_EQ(refine_surface_crossing(1, ray, a, b, 1e-9), 0) << a << " " << b;
        EXPECT_NEAR(ray.step_length, 6, 1e-9) << a << " " << b;
        EXPECT_NEAR(ray.normal_y, -0.1 * 6, 1e-9) << a << " " << b;
    }
}

TEST_F(Details, FresnelCrossingBlockedByAnObscurationIsSoughtFurtherOn)
{
    // The Fresnel base is a sphere of radius 10 about (0, 0, 10); a steep ray from (0, -8, 0)
    // crosses it twice on its vertex side. An obscuration covers the first crossing, so the
    // trace takes the second, which lies within 1.5 to 2.5 times the first step.
    const double a = 87 * M_PI / 180;
    // |P + t D - C|^2 = R^2 with P - C = (0, -8, -10): t^2 + 2 b t + 64 = 0.
    double b = -8 * std::sin(a) - 10 * std::cos(a);
    double t1 = -b - std::sqrt(b * b - 64), t2 = -b + std::sqrt(b * b - 64);
    ASSERT_GT(t2, 1.5 * t1);
    ASSERT_LT(t2, 2.5 * t1);
    SurfaceRecord& s = surface_table[1];
    s.fresnel = 1;
    s.fresnel_curvature = 0.1;
    SpecialApertureEntry stop{};
    stop.type = 2;
    stop.action = 2;
    stop.values[4] = -1;
    stop.values[5] = 1;
    stop.values[0] = -3;
    stop.values[1] = -2;
    s.special_apertures = &stop;
    s.special_aperture_count = 1;
    RayRecord ray{};
    ray.y = -8;
    ray.dir_l = std::sin(a);
    ray.dir_m = std::cos(a);
    ray.medium_index = ray.prev_medium_index = surface_table[0].index_table;
    ray.surface = 1;
    ray.trace_mode = kModeListed;
    ray.check_apertures = 1;
    intersect_and_deviate(1, ray);
    EXPECT_EQ(ray.error, 0);
    EXPECT_NEAR(ray.y, -8 + t2 * std::sin(a), 1e-9);
    EXPECT_NEAR(ray.z, t2 * std::cos(a), 1e-9);
    EXPECT_NEAR(ray.step_length, t2, 1e-9);
    s.special_apertures = nullptr;
    s.special_aperture_count = 0;
    s.fresnel = 0;
}

std::vector<std::pair<int, int>>* printed_failures = nullptr;

TEST_F(Details, APlaneParallelRayMissesUnlessItLiesInThePlane)
{
    std::vector<std::pair<int, int>> printed;
    printed_failures = &printed;
    trace_hooks.print_failure = [](int m, int s) { printed_failures->emplace_back(m, s); };
    surface_table[1].curvature = 0;
    surface_table[1].shape_code = kShapePlane;
    // Off the plane the ray never meets it: -3131, stored without a message even in mode 1,
    // and the results are left as they were.
    for (double m : {0.0, 5e-9}) {
        RayRecord off = ray_in_frame(0, 2, -1e-3, 0, 1, m, kModeListed);
        off.res_x = 7;
        intersect_and_deviate(1, off);
        EXPECT_EQ(off.error, kRayMissed) << m;
        EXPECT_EQ(off.res_x, 7) << m;
    }
    EXPECT_TRUE(printed.empty());
    // In the plane it is met where it stands and refracts at grazing incidence into the glass:
    // sin of the refraction angle 1 / 1.5.
    RayRecord in = ray_in_frame(0, 2, 0, 0, 1, 0, kModeListed);
    intersect_and_deviate(1, in);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(in.y, 2);
    EXPECT_EQ(in.step_length, 0);
    EXPECT_NEAR(in.dir_l, 1 / 1.5, 1e-15);
    EXPECT_NEAR(in.dir_m, std::sqrt(1 - 1 / 2.25), 1e-15);
    // Just steep enough (|M| = 1e-8) it is carried to the plane.
    RayRecord steep = ray_in_frame(0, 2, -1e-9, 0, 1, 1e-8, kModeListed);
    intersect_and_deviate(1, steep);
    EXPECT_EQ(steep.error, 0);
    EXPECT_NEAR(steep.step_length, 0.1, 1e-9);
    EXPECT_TRUE(printed.empty());
    printed_failures = nullptr;
}

TEST_F(Details, TheOtherRootIsTheFarSideOfTheSphereWhicheverWayTheRayRuns)
{
    // Surface 1 a sphere of radius 10 about (0, 0, 10). Forward rays come from z = -5, rays
    // running against the lens direction (after a mirror) from z = 25. Either way the crossing
    // taken is the one on the vertex side (z < 10), and with ASI the one on the far side.
    surface_table[1].curvature = 0.1;
    struct Case {
        double z0, m;
        int reversed;
    };
    for (Case c : {Case{-5, 1, 0}, Case{25, -1, 1}})
        for (int asi : {0, 1}) {
            surface_table[1].alternate_intersection = static_cast<std::uint8_t>(asi);
            RayRecord ray = ray_in_frame(1, 3, c.z0, 0.1, -0.2, c.m);
            ray.reversed = static_cast<std::uint8_t>(c.reversed);
            double D[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
            // |P + t D - C|^2 = 100 with C the centre.
            double oc[3] = {1, 3, c.z0 - 10};
            double b = oc[0] * D[0] + oc[1] * D[1] + oc[2] * D[2];
            double q = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - 100;
            double t1 = -b - std::sqrt(b * b - q), t2 = -b + std::sqrt(b * b - q);
            double z1 = c.z0 + t1 * D[2];
            double t = (z1 > 10) == (asi == 1) ? t1 : t2;
            intersect_and_deviate(1, ray);
            ASSERT_EQ(ray.error, 0) << c.z0 << " " << asi;
            EXPECT_NEAR(ray.step_length, t, 1e-12) << c.z0 << " " << asi;
            EXPECT_NEAR(ray.x, 1 + t * D[0], 1e-12) << c.z0 << " " << asi;
            EXPECT_NEAR(ray.y, 3 + t * D[1], 1e-12) << c.z0 << " " << asi;
            EXPECT_NEAR(ray.z, c.z0 + t * D[2], 1e-12) << c.z0 << " " << asi;
        }
    surface_table[1].alternate_intersection = 0;
}

TEST_F(Details, ExtendedApertureModeRejectsTheFarZoneAndTheOtherSheet)
{
    // Rays along +z. A closed sphere of radius 10 met beyond its widest zone (z = 18) with an
    // aperture set; hyperboloids (k = -3, the other sheet's vertex at z = -1/c) met on their
    // other sheet. The same crossings are accepted outside extended-aperture mode, and the
    // sphere's far zone too when the surface has no aperture.
    struct Case {
        double c, k, ap, y, z0;
        int asi;
        double z_hit;
        bool rejected;
    };
    const Case cases[] = {
        {0.1, 0, 5, 6, 5, 1, 18, true},    // beyond the widest zone, aperture set
        {0.1, 0, 0, 6, 5, 1, 18, false},   // no aperture: the whole sphere is allowed
        {0.1, 0, 5, 6, -5, 0, 2, false},   // the vertex side
        {0.1, -3, 0, 0, -30, 1, -10, true},   // concave hyperboloid, other sheet behind
        {0.1, -3, 0, 0, -30, 0, 0, false},    // its own sheet
        {-0.1, -3, 0, 0, -5, 1, 10, true},    // convex hyperboloid, other sheet ahead
        {-0.1, -3, 0, 0, -5, 0, 0, false},
    };
    SurfaceRecord& s = surface_table[1];
    for (int flag : {1, 0})
        for (const Case& c : cases) {
            lens.extended_aperture_flag = static_cast<std::uint8_t>(flag);
            s.curvature = c.c;
            s.conic = c.k;
            s.shape_code = c.k == 0 ? kShapeSphere : kShapeConic;
            s.aperture_radius = c.ap;
            s.alternate_intersection = static_cast<std::uint8_t>(c.asi);
            RayRecord ray = ray_in_frame(0, c.y, c.z0, 0, 0, 1);
            intersect_and_deviate(1, ray);
            bool rejected = flag == 1 && c.rejected;
            EXPECT_EQ(ray.error, rejected ? kRayMissed : 0) << flag << " " << c.c << " " << c.z_hit;
            EXPECT_NEAR(ray.z, c.z_hit, 1e-12) << flag << " " << c.c << " " << c.z_hit;
        }
    lens.extended_aperture_flag = 0;
    s.alternate_intersection = 0;
    s.aperture_radius = 0;
}

TEST_F(Details, TheColourPathIsKeptOnlyWithThreeWavelengths)
{
    // A dispersing singlet traced along the axis, in a lens of three wavelengths and in one of
    // two: the colour path is the glass thickness times n2 - n3, and 0 without a third.
    indices[1] = {1.5, 1.51, 1.49, 1.5, 1.5, 1.5};
    surface_table[1].index_table = indices[1].data();
    for (int count : {3, 2}) {
        lens.wavelength_count = count;
        RayRecord axial = ray_at(0, 0, kModeScratch);
        trace_ray(axial);
        ASSERT_EQ(axial.error, 0);
        EXPECT_NEAR(axial.chrom_path, count == 3 ? 5 * (1.51 - 1.49) : 0, 1e-12) << count;
    }
}

TEST_F(Details, TheStepToSurfaceOneCountsFromTheObjectPoint)
{
    // Object 100 before surface 1 (the sphere of radius 50) at height 4. The start leaves in
    // the step the path to the vertex plane less the distance from the object point to the
    // vertex, and the step to surface 1 then reports the distance from the object point to
    // the surface less that distance; the optical path counts it once.
    surface_table[0].thickness = 100;
    lens.object_height = 4;
    lens.start_axial_height = 5;
    for (double fy : {0.0, 1.0, -0.6}) {
        RayRecord ray = ray_at(1, fy, kModeScratch, 0, 0.3);
        start_ray(ray, nullptr);
        ASSERT_EQ(ray.error, 0);
        trace_to_next_surface(ray);
        ASSERT_EQ(ray.error, 0);
        double dx = ray.x, dy = ray.y - 4, dz = ray.z + 100;
        double from_object = std::sqrt(dx * dx + dy * dy + dz * dz);
        double to_vertex = std::sqrt(4 * 4 + 100 * 100);
        EXPECT_NEAR(ray.step_length, from_object - to_vertex, 1e-10) << fy;
        EXPECT_NEAR(ray.optical_path, from_object - to_vertex, 1e-10) << fy;
    }
}

}  // namespace
}  // namespace vr
