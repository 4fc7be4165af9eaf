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

}  // namespace
}  // namespace vr
