// The aiming of the evaluation's own chief rays: through the centre of the stop or of the
// reference surface, the telecentric start, the pass limit, and the test for surfaces the
// wavefront shortcuts cannot handle.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/command/conditions.h"
#include "optics/evaluate/analysis_window.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr {
namespace {

class EvaluationAiming : public test::EvaluationLens {
protected:
    // The ray traced from its start to surface s.
    static RayRecord at_surface(RayRecord ray, int s)
    {
        ray.trace_mode = kModeScratch;
        start_ray(ray, nullptr);
        while (ray.error == 0 && ray.surface < s) trace_to_next_surface(ray);
        return ray;
    }
    // A Cooke triplet scaled by k, stop at surface 4.
    void scaled_triplet(double k)
    {
        const double sk16 = 1.620408, f2 = 1.620041;
        build({{1 / (22.01359 * k), 3.795568 * k, sk16}, {-1 / (435.7602 * k), 6.0 * k, 1},
               {-1 / (22.21328 * k), 2.0 * k, f2}, {1 / (20.29192 * k), 4.750246 * k, 1},
               {1 / (79.68360 * k), 2.720573 * k, sk16}, {-1 / (18.39533 * k), 42.20170 * k, 1}, {0, 0, 1}});
        lens.entrance_beam_radius = 5 * k;
        lens.field_angle = 14 * M_PI / 180;
        lens.field_kind = 1;
        lens.aperture_stop_surface = 4;
        lens.reference_surface = 4;
        ASSERT_EQ(lens_setup(), 0);
    }
};

TEST_F(EvaluationAiming, ChiefRaysPassTheStopCentre)
{
    triplet();
    flag_set(kBitObjectPointSet);
    for (double fby : {0.3, 0.7, 1.0}) {
        for (bool at_stop : {true, false}) {
            RayRecord ray{};
            ray.fby = fby;
            ray.trace_mode = kModePartials;
            aim_evaluation_ray(ray, at_stop, true);
            ASSERT_EQ(ray.error, 0) << fby;
            // The aim leaves the ray at the image: the image surface and thickness are back.
            EXPECT_EQ(ray.surface, lens.image_surface);
            EXPECT_NEAR(surface_table[4].thickness, 4.750246, 1e-12);
            const RayRecord stop = at_surface(ray, 4);
            EXPECT_NEAR(stop.y, 0, 1e-8) << fby;
            EXPECT_NEAR(stop.x, 0, 1e-8) << fby;
            // Off axis the start is really moved: the stop is not the entrance pupil's image.
            EXPECT_GT(std::fabs(ray.fyrf), 1e-4) << fby;
        }
    }
    // The field set-up is left for the next analysis to redo.
    EXPECT_FALSE(flag_test(kBitObjectPointSet));
}

// With the stored point's pupil target (no zero pupil) the ray meets the reference surface at
// that fraction of its radius.
TEST_F(EvaluationAiming, ThePupilTargetOfTheStoredPoint)
{
    triplet();
    object_point.fyrf = 0.5;
    object_point.fxrf = -0.25;
    RayRecord ray{};
    ray.fby = 0.7;
    ray.trace_mode = kModePartials;
    aim_evaluation_ray(ray, false, false);
    ASSERT_EQ(ray.error, 0);
    const RayRecord stop = at_surface(ray, 4);
    const double a = surface_table[4].aperture_radius;
    EXPECT_NEAR(stop.y, 0.5 * a, 1e-8);
    EXPECT_NEAR(stop.x, -0.25 * a, 1e-8);
}

// In a triplet ten billion times too large the stop's coordinates carry rounding of about 1e-6
// (their size times the double's precision), far above the 1e-8 target: the aim gives up after
// its passes.
TEST_F(EvaluationAiming, AnAimThatCannotConvergeFailsWithItsMessage)
{
    scaled_triplet(1e10);
    // With the reference surface at 1 the wide-angle retrace is not tried, so the failure stays.
    lens.reference_surface = 1;
    RayRecord ray{};
    ray.fby = 0.7;
    ray.trace_mode = kModePartials;
    aim_evaluation_ray(ray, true, true);
    EXPECT_EQ(ray.error, kMsgAimFailed);
    EXPECT_NEAR(surface_table[4].thickness, 4.750246e10, 1e-3);
    EXPECT_EQ(lens.image_surface, 7);
}

TEST_F(EvaluationAiming, TelecentricFiniteObjectStartsAtThePupilCentre)
{
    singlet(100);
    lens.ray_aiming_mode = kAimTelecentric;
    ASSERT_EQ(lens_setup(), 0);
    object_point.fyrf = 0.5;
    RayRecord ray{};
    ray.fby = 0.5;
    ray.fyrf = 0.3;
    ray.trace_mode = kModePartials;
    aim_evaluation_ray(ray, false, false);
    EXPECT_EQ(ray.error, 0);
    EXPECT_EQ(ray.fyrf, 0);
    EXPECT_EQ(ray.fxrf, 0);
    EXPECT_EQ(ray.aim_fyrf, 0);
}

TEST_F(EvaluationAiming, SpecialSurfacesForTheWavefront)
{
    singlet();
    EXPECT_EQ(lens_has_special_wavefront_surfaces(), 0);
    SpecialApertureEntry clear{};
    clear.action = 4;
    surface_table[1].special_apertures = &clear;
    surface_table[1].special_aperture_count = 1;
    EXPECT_EQ(lens_has_special_wavefront_surfaces(), 0);
    SpecialApertureEntry obscuration{};
    obscuration.action = 2;
    surface_table[1].special_apertures = &obscuration;
    EXPECT_EQ(lens_has_special_wavefront_surfaces(), 1);
    surface_table[1].special_apertures = nullptr;
    surface_table[1].special_aperture_count = 0;
    DiffractiveRecord d{};
    d.kind = 4;
    surface_table[2].diffractive = &d;
    EXPECT_EQ(lens_has_special_wavefront_surfaces(), 1);
    d.zrt = 1;
    EXPECT_EQ(lens_has_special_wavefront_surfaces(), 0);
    d.kind = 1;
    d.zrt = 0;
    EXPECT_EQ(lens_has_special_wavefront_surfaces(), 0);
    surface_table[2].diffractive = nullptr;
}

}  // namespace
}  // namespace vr
