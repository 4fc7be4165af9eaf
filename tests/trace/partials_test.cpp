// The fast conic path's analytic partials against the finite-difference partials of the
// general trace.
#include <algorithm>
#include <vector>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

struct Partials {
    double res[6];
    double diff[4][6];
};

class PartialsAgree : public TraceFixture {
protected:
    // Both paths write to the global differential_rays, so the values are copied out before the
    // next trace can overwrite them. The aim coordinates are set equal to the pupil coordinates of
    // the ray.
    Partials run(bool fast, int mode, double fby, double fyrf, double fbx, double fxrf)
    {
        fast_trace_enabled = fast ? 1 : 0;
        RayRecord ray = ray_at(fby, fyrf, mode, fbx, fxrf);
        ray.aim_fxrf = fxrf;
        ray.aim_fyrf = fyrf;
        trace_ray(ray);
        EXPECT_EQ(ray.error, 0);
        Partials p;
        const double r[6] = {ray.res_x, ray.res_y, ray.res_z, ray.res_u, ray.res_v, ray.res_w};
        std::copy(r, r + 6, p.res);
        for (int i = 0; i < 4; ++i) std::copy(differential_rays[i], differential_rays[i] + 6, p.diff[i]);
        return p;
    }
    static void close(const double* a, const double* b, int n, double tol, const char* what)
    {
        // The tolerance follows the largest entry of either array, so a tiny component beside a
        // large one is not held to its own size. If all entries are zero the tolerance is zero
        // too, and equal zeros still pass.
        double scale = 0;
        for (int i = 0; i < n; ++i) scale = std::max({scale, std::fabs(a[i]), std::fabs(b[i])});
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(a[i], b[i], tol * scale) << what << " [" << i << "]";
    }
    void compare_rays()
    {
        struct Ray {
            double fby, fyrf, fbx, fxrf;
        };
        const Ray rays[] = {{0, 0.7, 0, 0.2}, {0.8, -0.5, 0.1, 0.3}, {1, 0, 0, 0}, {0.5, 0.9, -0.4, -0.6}};
        for (const Ray& r : rays) {
            for (int mode : {kModePartials, kModeReference}) {
                Partials fast = run(true, mode, r.fby, r.fyrf, r.fbx, r.fxrf);
                Partials slow = run(false, mode, r.fby, r.fyrf, r.fbx, r.fxrf);
                close(fast.res, slow.res, 4, 1e-5, "pupil partials");
                for (int k : {4, 5}) {
                    // The floor of 1e-3 still allows a difference of 1e-8 when both values are
                    // close to zero.
                    double s = std::max({std::fabs(fast.res[k]), std::fabs(slow.res[k]), 1e-3});
                    EXPECT_NEAR(fast.res[k], slow.res[k], 1e-5 * s) << "focus " << k;
                }
                // Only this mode has its differential rays compared; after the other one, the
                // copied array is ignored.
                if (mode == kModeReference)
                    for (int i = 0; i < 4; ++i) close(fast.diff[i], slow.diff[i], 6, 1e-5, "differential ray");
            }
        }
    }
};

TEST_F(PartialsAgree, OnTheSinglet)
{
    make_singlet();
    lens.start_chief_height = 0;
    compare_rays();
}

TEST_F(PartialsAgree, OnAFourSurfaceConicLensWithAFiniteObject)
{
    // Each row is curvature, thickness and index, with the object 200 in front. Surface 3 is left
    // as build makes it, so conics and an unmodified surface are traced together.
    build(200, {{0.03, 6, 1.6}, {-0.01, 3, 1.0}, {0.02, 5, 1.7}, {-0.025, 60, 1.0}, {0, 0, 1.0}});
    surface_table[1].conic = -0.5;
    surface_table[2].conic = 2;
    surface_table[4].conic = -1;
    for (int s : {1, 2, 4}) surface_table[s].shape_code = kShapeConic;
    lens.object_height = 20;
    lens.start_axial_height = 8;
    lens.start_chief_height = -3;
    compare_rays();
}

TEST_F(PartialsAgree, FastPartialAgainstADifferenceTakenHere)
{
    make_singlet();
    fast_trace_enabled = 1;
    RayRecord ray = ray_at(0, 0.5, kModePartials);
    trace_ray(ray);
    EXPECT_EQ(ray.error, 0);
    EXPECT_EQ(ray.surface, 3);
    // The y partial of the image point by fyrf: the entrance-beam height times the transverse
    // magnification of the marginal height, by a difference we take ourselves.
    RayRecord a = ray_at(0, 0.5 + 1e-4, kModeScratch), b = ray_at(0, 0.5 - 1e-4, kModeScratch);
    // The central difference spans 2 * 1e-4 in fyrf, from 0.4999 to 0.5001, hence the divisor
    // 2e-4. Its error falls with the square of the step, which leaves room for the absolute
    // tolerance of 1e-6.
    trace_ray(a);
    trace_ray(b);
    EXPECT_NEAR(ray.res_u, (a.y - b.y) / 2e-4, 1e-6);
}

}  // namespace
}  // namespace vr
