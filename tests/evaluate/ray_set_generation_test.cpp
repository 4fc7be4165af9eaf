// Generation of the ray set beyond the plain grid: the rim-ray pupil windows of RAIM Rrr (the
// whole square traced into the window, the weight total counted inside the unit circle, the
// amplitude scaled by the window's area fraction, apodization across the window), the limit of
// the set's size, a set without any ray, and the pupil axes of a turned image surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_records.h"
#include "tests/command/typed_lines.h"
#include "optics/trace/surface_frames.h"
#include "tests/evaluate/ray_set_lens.h"

namespace vr {
namespace {

constexpr double kDeg = M_PI / 180;

class RaySetGeneration : public test::RaySetLens {
protected:
    test::TypedLines t;  // the installation's messages for the texts of the failures
    void SetUp() override
    {
        RaySetLens::SetUp();
        t.open({});
        if (HasFatalFailure()) return;
        lens_services.setup_ray_aiming = setup_ray_aiming;
        std::free(pupil_range_table);
        pupil_range_table = nullptr;
        aiming_cache_stale = 1;
    }
    void TearDown() override
    {
        ray_set_ray_limit = kMaxRaySetRays;
        t.close();
        RaySetLens::TearDown();
    }
    // Air space of 10 behind a plane surface 1 of radius 6 (checked or not), then the stop (plane,
    // radius 5), then the singlet. Entrance beam radius 5, field 10 degrees, RAIM Rrr.
    void checked_front(bool checked)
    {
        build({{0, 10, 1}, {0, 10, 1}, {0.02, 5, 1.5}, {-0.02, 49.1525423729, 1}, {0, 0, 1}});
        lens.entrance_beam_radius = 5;
        lens.field_angle = 10 * kDeg;
        lens.field_kind = 1;
        lens.aperture_stop_surface = 2;
        lens.reference_surface = 2;
        lens.ray_aiming_mode = kAimRimReferenceRays;
        lens.wavelength_count = 1;
        lens.wavelength_table[0] = {0.5876, 1.0};
        surface_table[1].aperture_radius = 6;
        surface_table[1].aperture_kind = kApertureGiven;
        surface_table[1].aperture_checked = checked ? 1 : 0;
        surface_table[2].aperture_radius = 5;
        surface_table[2].aperture_kind = kApertureGiven;
        ASSERT_EQ(lens_setup(), 0);
    }
    // Lattice points of the square grid, and those inside the unit circle, counted from the
    // grid's definition.
    static void lattice(double ad, int& square, int& inside)
    {
        const int N = int(std::floor(16200 / ad + 0.5)), t = int((ad - 1) / 2), iad = int(ad);
        const int y0 = -(2 * t + 1) * N;
        square = inside = 0;
        for (int k = 0; k <= iad; ++k)
            for (int j = 0; j <= iad + 1; ++j) {
                const double Y = (y0 + 2 * N * k) / 16200.0, X = (y0 + 2 * N * j) / 16200.0;
                ++square;
                inside += X * X + Y * Y <= 1;
            }
    }
};

// In RAIM Rrr every point of the square is traced into the window; only those inside the unit
// circle count towards the weight total (the stop itself still stops what falls outside it). A window cut by a checked aperture scales every
// amplitude by the square root of its area fraction.
TEST_F(RaySetGeneration, RimRayWindowsTraceTheWholeSquare)
{
    const double dt = 10 * std::tan(10 * kDeg);
    const double y_lo = (dt - 6) / 5;           // the lower rim cut by the checked surface
    const double fraction = 2 * (1 - y_lo) / 4;  // of the stop's own window
    struct Case {
        bool checked;
        double fby;
        double y_lo, fraction;
    } cases[] = {{false, 0, -1, 1}, {true, 1, y_lo, fraction}};
    for (const Case& c : cases) {
        checked_front(c.checked);
        ASSERT_EQ(aim(c.fby), 0);
        ASSERT_EQ(prepare(10, 0), 0) << message_buffer();
        int square = 0, inside = 0;
        lattice(10, square, inside);
        EXPECT_DOUBLE_EQ(ray_set_weight_total, std::max<double>(inside, ray_set_totals[kEnergy]));
        bool outside_circle = false;
        for (int i = 0; i < ray_set_count; ++i) {
            const RaySetRay& r = ray_set[std::size_t(i)];
            EXPECT_NEAR(r.weight, std::sqrt(c.fraction), 1e-12) << i;
            const double X = r.grid_x * grid_unit, Y = r.grid_y * grid_unit;
            outside_circle = outside_circle || X * X + Y * Y > 1;
        }
        // The neutral window: the stop passes exactly the points inside the circle. The cut
        // window: points of the square outside the circle land inside the stop and are kept.
        if (c.checked) {
            EXPECT_TRUE(outside_circle);
        } else {
            EXPECT_EQ(ray_set_count, inside);
        }
        // Apodization is measured across the window from the reference ray's place in it.
        cond.apodization = 1;
        cond.gaussian_x = cond.gaussian_y = 5;  // the beam radius: both parameters 1
        ASSERT_EQ(prepare(10, 0), 0) << message_buffer();
        ASSERT_NEAR(gaussian_x_param, 1, 1e-12);
        for (int i = 0; i < ray_set_count; ++i) {
            const RaySetRay& r = ray_set[std::size_t(i)];
            const double X = r.grid_x * grid_unit, Y = r.grid_y * grid_unit;
            const double u = X - reference_ray.found_fxrf;
            const double v = c.y_lo + (1 - c.y_lo) * (Y + 1) / 2 - reference_ray.found_fyrf;
            EXPECT_NEAR(r.weight, std::sqrt(c.fraction) * std::exp(-(u * u + v * v)), 1e-9) << i;
        }
        cond.apodization = 0;
    }
}

// The set grows in steps up to its limit; beyond it generation ends with -2420 naming the limit
// and keeps the rays it has. Sizes beyond the limit are refused without touching the set.
TEST_F(RaySetGeneration, TheLimitOfTheSetEndsGeneration)
{
    EXPECT_EQ(ray_set_ray_limit, 4000000);
    EXPECT_EQ(resize_ray_set(kMaxRaySetRays + 1), -10);
    EXPECT_EQ(ray_set_capacity, kRaySetGrowth);
    singlet();
    ASSERT_EQ(aim(0), 0);
    int square = 0, inside = 0;
    lattice(200, square, inside);
    ray_set_ray_limit = 25000;  // below the set of 200 divisions, not a multiple of the step
    ASSERT_GT(inside, ray_set_ray_limit);
    message_buffer()[0] = 0;
    EXPECT_EQ(prepare(200, 0), kShownMessage);
    EXPECT_FALSE(bits[kBitRaySetValid]);
    EXPECT_EQ(ray_set_count, 25000);
    EXPECT_EQ(ray_set_capacity, 25000);
    const std::string text = message_buffer();
    EXPECT_NE(text.find("25000"), std::string::npos) << text;
    EXPECT_NE(text.find("full"), std::string::npos) << text;
    // Within the limit the same set is made in full.
    ray_set_ray_limit = kMaxRaySetRays;
    EXPECT_EQ(prepare(200, 0), 0) << message_buffer();
    EXPECT_EQ(ray_set_count, inside);
}

// No sample point passes a checked aperture of radius 3 at 2 divisions (the four points lie at
// 7.07 from the axis, the reference ray on it): -2421 through the message buffer.
TEST_F(RaySetGeneration, NoRayReachingTheImageIsAFailure)
{
    singlet();
    surface_table[1].aperture_radius = 3;
    surface_table[1].aperture_kind = kApertureGiven;
    surface_table[1].aperture_checked = 1;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    message_buffer()[0] = 0;
    EXPECT_EQ(prepare(2, 0), kShownMessage);
    EXPECT_EQ(ray_set_count, 0);
    EXPECT_FALSE(bits[kBitRaySetValid]);
    EXPECT_NE(std::string(message_buffer()).find("No ray"), std::string::npos) << message_buffer();
    // A larger radius lets the four through.
    surface_table[1].aperture_radius = 8;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    EXPECT_EQ(prepare(2, 0), 0) << message_buffer();
    EXPECT_EQ(ray_set_count, 4);
}

// An image surface turned about its axis turns the reference-sphere points with it; the pupil
// extents are measured along the pupil's own axes and come out as on the plain image.
TEST_F(RaySetGeneration, PupilAxesOfATurnedImage)
{
    struct Extents {
        double span_x, span_y, half_x, half_y;
    };
    auto measure = [&](double twist) {
        paraboloid(0.05);
        if (twist != 0) {
            SurfaceRecord& img = surface_table[lens.image_surface];
            img.coordinates = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
            std::memset(img.coordinates, 0, sizeof(CoordinateRecord));
            reset_coordinate_record(lens.image_surface);
            img.coordinates->tilt_c = twist;
            img.coordinates->decenter_mode = 1;
            lens_services.tilt_matrix = tilt_matrix;
            EXPECT_EQ(lens_setup(), 0);
            EXPECT_EQ(aim(0), 0);
        }
        EXPECT_EQ(prepare(17.03, 0), 0) << message_buffer();
        EXPECT_EQ(bool(surface_table[lens.image_surface].frame_rotated), twist != 0);
        return Extents{pupil_span_x[0], pupil_span_y[0], pupil_half_width_x[0], pupil_half_width_y[0]};
    };
    const Extents plain = measure(0);
    const Extents turned = measure(30);
    EXPECT_GT(plain.span_x, 1);
    EXPECT_NEAR(turned.span_x, plain.span_x, 1e-9 * plain.span_x);
    EXPECT_NEAR(turned.span_y, plain.span_y, 1e-9 * plain.span_y);
    EXPECT_EQ(turned.half_x, plain.half_x);
    EXPECT_EQ(turned.half_y, plain.half_y);
}

}  // namespace
}  // namespace vr
