// The backward surface step retraces a forward ray.
#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

class ReverseStep : public TraceFixture {
protected:
    std::int16_t order[4] = {0, 1, 2, 3};
    void SetUp() override
    {
        TraceFixture::SetUp();
        make_singlet();
        surface_order_table = order;
        surface_order_count = 4;
    }
    void TearDown() override
    {
        surface_order_table = nullptr;
        surface_order_count = 0;
        TraceFixture::TearDown();
    }
};

TEST_F(ReverseStep, RetracesTheForwardRayFromTheImageToSurfaceOne)
{
    for (double fby : {0.0, 1.0}) {
        RayRecord at1 = ray_at(fby, 0.9, kModeScratch, 0, 0.3);
        start_ray(at1, nullptr);
        double d0[3] = {at1.dir_k, at1.dir_l, at1.dir_m};
        trace_to_next_surface(at1);
        RayRecord ray = at1;
        while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
        ASSERT_EQ(ray.error, 0);
        double opl = ray.optical_path - at1.optical_path;
        ray.dir_k = -ray.dir_k;
        ray.dir_l = -ray.dir_l;
        ray.dir_m = -ray.dir_m;
        ray.optical_path = 0;
        reverse_trace_step(ray);
        EXPECT_EQ(ray.surface, 2);
        EXPECT_EQ(ray.error, 0);
        reverse_trace_step(ray);
        ASSERT_EQ(ray.error, 0);
        EXPECT_EQ(ray.surface, 1);
        EXPECT_NEAR(ray.x, at1.x, 1e-10) << fby;
        EXPECT_NEAR(ray.y, at1.y, 1e-10) << fby;
        EXPECT_NEAR(ray.z, at1.z, 1e-10) << fby;
        EXPECT_NEAR(ray.dir_k, -d0[0], 1e-12) << fby;
        EXPECT_NEAR(ray.dir_l, -d0[1], 1e-12) << fby;
        EXPECT_NEAR(ray.dir_m, -d0[2], 1e-12) << fby;
        EXPECT_NEAR(ray.optical_path, opl, 1e-9) << fby;
        // At the first entry of the order the step does nothing.
        reverse_trace_step(ray);
        EXPECT_EQ(ray.surface, 0);
    }
}

TEST_F(ReverseStep, AReturnLinkWithoutRotationIsUndoneByItsDecenters)
{
    // A return link on surface 2, which has no decenter or tilt of its own: the record carries
    // decenters and no rotation matrix, as a fresh link record does. Leaving surface 2 forward
    // adds the decenters; the backward step takes them off again and meets surface 2 at the
    // point the forward ray left.
    CoordinateRecord link{};
    link.decenter_x = 0.25;
    link.decenter_y = -0.5;
    surface_table[2].return_link = &link;
    RayRecord at2 = ray_at(1, 0.8, kModeScratch, 0, 0.3);
    start_ray(at2, nullptr);
    trace_to_next_surface(at2);
    trace_to_next_surface(at2);
    RayRecord ray = at2;
    trace_to_next_surface(ray);
    EXPECT_EQ(ray.error, 0);
    EXPECT_EQ(ray.surface, 3);
    ray.dir_k = -ray.dir_k;
    ray.dir_l = -ray.dir_l;
    ray.dir_m = -ray.dir_m;
    reverse_trace_step(ray);
    surface_table[2].return_link = nullptr;
    EXPECT_EQ(ray.error, 0);
    EXPECT_EQ(ray.surface, 2);
    EXPECT_NEAR(ray.x, at2.x, 1e-10);
    EXPECT_NEAR(ray.y, at2.y, 1e-10);
    EXPECT_NEAR(ray.z, at2.z, 1e-10);
}

TEST_F(ReverseStep, CheckedAperturesDoNotStopABackwardRay)
{
    surface_table[2].aperture_radius = 1;
    surface_table[2].aperture_checked = 1;
    RayRecord ray = ray_at(0, 0.9, kModeScratch);
    trace_ray(ray);  // mode 8 checks no apertures
    ASSERT_EQ(ray.error, 0);
    ray.dir_k = -ray.dir_k;
    ray.dir_l = -ray.dir_l;
    ray.dir_m = -ray.dir_m;
    reverse_trace_step(ray);
    EXPECT_EQ(ray.error, 0);
    EXPECT_GT(std::fabs(ray.y), 1);
}

TEST_F(ReverseStep, EqualIndicesLeaveTheDirectionExactlyAlone)
{
    set_index(1, 1.0);
    RayRecord ray = ray_at(0, 0.7, kModeScratch);
    trace_ray(ray);
    ray.dir_l = -ray.dir_l;
    ray.dir_m = -ray.dir_m;
    double l = ray.dir_l, m = ray.dir_m;
    reverse_trace_step(ray);
    reverse_trace_step(ray);
    EXPECT_EQ(ray.dir_l, l);
    EXPECT_EQ(ray.dir_m, m);
    EXPECT_EQ(ray.deviation, 0);
}

}  // namespace
}  // namespace vr
