// The fast path traced whole against the same ray taken one fast_conic_step at a time. The
// whole trace keeps the differential rays out of memory between surfaces and hands them to the
// frame changes only where those need them; both must give the same bits.
#include <algorithm>
#include <cstring>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

class FastTraceSteps : public TraceFixture {
protected:
    CoordinateRecord tilt{};

    void TearDown() override
    {
        // The record is the fixture's own, not the lens's to free.
        surface_table[2].coordinates = surface_table[2].return_link = nullptr;
        TraceFixture::TearDown();
    }

    void conic_lens_with_a_tilted_surface()
    {
        build(200, {{0.03, 6, 1.6}, {-0.01, 3, 1.0}, {0.02, 5, 1.7}, {-0.025, 60, 1.0}, {0, 0, 1.0}});
        surface_table[1].conic = -0.5;
        surface_table[4].conic = -1;
        for (int s : {1, 4}) surface_table[s].shape_code = kShapeConic;
        double a = 0.05;
        turn_about_x(tilt, a);
        tilt.decenter_y = 0.3;
        // Surface 2 is tilted and decentered; the ray leaves its frame again after it.
        surface_table[2].coordinates = &tilt;
        surface_table[2].return_link = &tilt;
        lens.object_height = 20;
        lens.start_axial_height = 8;
        lens.start_chief_height = -3;
        fast_trace_enabled = 1;
    }

    static void same_bits(double a, double b, const char* what, int i)
    {
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << what << " " << i << ": " << a << " " << b;
    }
};

TEST_F(FastTraceSteps, WholeTraceEqualsSurfaceBySurface)
{
    conic_lens_with_a_tilted_surface();
    struct Ray {
        double fby, fyrf, fbx, fxrf;
    };
    // The last ray misses the first surface.
    const Ray rays[] = {{0, 0.7, 0, 0.2}, {0.8, -0.5, 0.1, 0.3}, {1, 0, 0, 0}, {0.5, 0.9, -0.4, -0.6},
                        {0, 5, 0, 0}};
    for (int mode : {kModePartials, kModeReference}) {
        for (int i = 0; i < 5; ++i) {
            const Ray& r = rays[i];
            RayRecord whole = ray_at(r.fby, r.fyrf, mode, r.fbx, r.fxrf);
            whole.aim_fxrf = r.fxrf;
            whole.aim_fyrf = r.fyrf;
            RayRecord stepped = whole;
            trace_ray(whole);
            double kept[4][6];
            for (int k = 0; k < 4; ++k) std::memcpy(kept[k], differential_rays[k], sizeof kept[k]);
            std::memset(differential_rays, 0, sizeof differential_rays);
            start_ray(stepped, nullptr);
            ASSERT_EQ(fast_trace_active, 1);
            while (stepped.error == 0 && stepped.surface < lens.image_surface) fast_conic_step(stepped);
            EXPECT_EQ(whole.error, stepped.error) << i;
            EXPECT_EQ(whole.surface, stepped.surface) << i;
            EXPECT_EQ(whole.reversed, stepped.reversed) << i;
            const double a[] = {whole.x, whole.y, whole.z, whole.dir_k, whole.dir_l, whole.dir_m,
                                whole.res_x, whole.res_y, whole.res_z, whole.res_u, whole.res_v,
                                whole.res_w, whole.optical_path, whole.normal_x, whole.normal_y,
                                whole.normal_z, whole.cos_incidence, whole.deviation};
            const double b[] = {stepped.x, stepped.y, stepped.z, stepped.dir_k, stepped.dir_l,
                                stepped.dir_m, stepped.res_x, stepped.res_y, stepped.res_z,
                                stepped.res_u, stepped.res_v, stepped.res_w, stepped.optical_path,
                                stepped.normal_x, stepped.normal_y, stepped.normal_z,
                                stepped.cos_incidence, stepped.deviation};
            for (std::size_t k = 0; k < std::size(a); ++k) same_bits(a[k], b[k], "ray value", k);
            for (int k = 0; k < (mode == kModeReference ? 4 : 2); ++k)
                for (int c = 0; c < 6; ++c)
                    same_bits(kept[k][c], differential_rays[k][c], "differential ray", 10 * k + c);
        }
    }
    // The tilt must have been met on the way, or the frame changes were not tried.
    RayRecord ray = ray_at(0, 0.7, kModePartials);
    trace_ray(ray);
    EXPECT_EQ(ray.error, 0);
    surface_table[2].coordinates = surface_table[2].return_link = nullptr;
    RayRecord plain = ray_at(0, 0.7, kModePartials);
    trace_ray(plain);
    EXPECT_GT(std::fabs(plain.y - ray.y), 1e-3);
}

// Through the frame changes the differential rays are rotated with the ray: the fast partials
// agree with the finite differences of the general trace.
TEST_F(FastTraceSteps, PartialsThroughATiltedSurfaceAgreeWithFiniteDifferences)
{
    conic_lens_with_a_tilted_surface();
    const double rays[][4] = {{0, 0.7, 0, 0.2}, {0.8, -0.5, 0.1, 0.3}, {0.5, 0.9, -0.4, -0.6}};
    for (const auto& r : rays) {
        double results[2][4];
        for (int fast : {1, 0}) {
            fast_trace_enabled = static_cast<std::uint8_t>(fast);
            RayRecord ray = ray_at(r[0], r[1], kModePartials, r[2], r[3]);
            ray.aim_fxrf = r[3];
            ray.aim_fyrf = r[1];
            trace_ray(ray);
            ASSERT_EQ(ray.error, 0);
            const double v[] = {ray.res_x, ray.res_y, ray.res_z, ray.res_u};
            std::copy(v, v + 4, results[fast]);
        }
        double scale = 0;
        for (double v : results[0]) scale = std::max(scale, std::fabs(v));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(results[1][k], results[0][k], 1e-5 * scale) << r[0] << " " << r[1] << " " << k;
    }
}

// A ray whose start fails never had differential rays: those the last ray left stay, both
// through trace_ray and trace_rays.
TEST_F(FastTraceSteps, AFailedStartLeavesTheDifferentialRaysAlone)
{
    conic_lens_with_a_tilted_surface();
    // An object sphere of radius 10 that the object point at height 20 lies off.
    surface_table[0].curvature = 0.1;
    surface_table[0].shape_code = kShapeSphere;
    RayRecord good = ray_at(0.2, 0.5, kModePartials);
    trace_ray(good);
    ASSERT_EQ(good.error, 0);
    double kept[4][8];
    std::memcpy(kept, differential_rays, sizeof kept);
    RayRecord off[2] = {ray_at(1, 0.5, kModePartials), ray_at(1, 0.5, kModePartials)};
    trace_ray(off[0]);
    EXPECT_EQ(off[0].error, kRayObjectOffSurface);
    trace_rays(off);
    EXPECT_EQ(off[1].error, kRayObjectOffSurface);
    EXPECT_EQ(std::memcmp(kept, differential_rays, sizeof kept), 0);
}

}  // namespace
}  // namespace vr
