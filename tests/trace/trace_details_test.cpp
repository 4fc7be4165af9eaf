// Details of the per-surface step: the other root, holes, equal indices, return links, and the
// wavefront and colour bookkeeping at the image.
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

}  // namespace
}  // namespace vr

namespace vr {
namespace {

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

}  // namespace
}  // namespace vr
