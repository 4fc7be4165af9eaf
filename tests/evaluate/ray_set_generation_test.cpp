// Generation of the ray set beyond the plain grid: the rim-ray pupil windows of RAIM Rrr (the
// whole square traced into the window, the weight total counted inside the unit circle, the
// amplitude scaled by the window's area fraction, apodization across the window), the limit of
// the set's size, a set without any ray, and the pupil axes of a turned image surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/conditions.h"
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
    // The rim-ray lens of one wavelength.
    void checked_front(bool checked)
    {
        lens.wavelength_count = 1;
        lens.wavelength_table[0] = {0.5876, 1.0};
        RaySetLens::checked_front(checked);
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
    EXPECT_FALSE(flag_test(kBitRaySetValid));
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
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    EXPECT_NE(std::string(message_buffer()).find("No ray"), std::string::npos) << message_buffer();
    // A larger radius lets the four through.
    surface_table[1].aperture_radius = 8;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    EXPECT_EQ(prepare(2, 0), 0) << message_buffer();
    EXPECT_EQ(ray_set_count, 4);
    // Below one division the single row of the grid lies outside the pupil, down to divisions
    // whose grid step would not fit the integer grid coordinates.
    for (double ad : {0.5, 1e-6, 1e-300}) {
        message_buffer()[0] = 0;
        EXPECT_EQ(prepare(ad, 0), kShownMessage) << ad;
        EXPECT_EQ(ray_set_count, 0) << ad;
        EXPECT_NE(std::string(message_buffer()).find("No ray"), std::string::npos) << message_buffer();
    }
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

// The set-up's own cases: a start-up size of 0 rays, an object point off the meridian or the
// extended-aperture mode on a symmetric lens, a polychromatic request on one wavelength, and
// numerical-aperture sizes without an object aperture.
TEST_F(RaySetGeneration, EdgeCasesOfTheSetUp)
{
    ASSERT_EQ(layout_preferences(), 0);
    ASSERT_EQ(set_pref_int_element(kPrefMaxSpdRays, 0), 0);
    ASSERT_EQ(alloc_ray_set(), 0);
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), 10000);
    EXPECT_EQ(ray_set_capacity, 10000);
    // A size beyond the limit (lowered here) is held to it.
    ray_set_ray_limit = 30000;
    ASSERT_EQ(set_pref_int_element(kPrefMaxSpdRays, 5000000), 0);
    ASSERT_EQ(alloc_ray_set(), 0);
    EXPECT_EQ(pref_int(kPrefMaxSpdRays), 30000);
    EXPECT_EQ(ray_set_capacity, 30000);
    ray_set_ray_limit = kMaxRaySetRays;

    singlet();
    int square = 0, inside = 0;
    lattice(17.03, square, inside);
    struct Case {
        double fby, fbx;
        bool mirror;
    } cases[] = {{0.7, 0, true}, {0.7, 0.3, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(aim(c.fby, c.fbx), 0);
        ASSERT_EQ(prepare(17.03, 1), 0) << message_buffer();
        EXPECT_EQ(ray_set_mirror, c.mirror) << c.fbx;
        if (c.mirror) {
            for (int i = 0; i < ray_set_count; ++i) EXPECT_GT(ray_set[std::size_t(i)].grid_x, 0) << i;
        } else {
            EXPECT_EQ(ray_set_count, inside) << c.fbx;  // the full pupil
        }
    }
    // Polychromatic conditions on a lens of one wavelength: a monochromatic set.
    cond.polychromatic = 1;
    lens.wavelength_count = 1;
    ASSERT_EQ(aim(0), 0);
    ASSERT_EQ(prepare(8), 0);
    EXPECT_FALSE(ray_set_polychromatic);
    cond.polychromatic = 0;

    // Numerical-aperture sizes with pupil coordinates as direction sines (a near object, so the
    // beam height is not small against it) and no object aperture: no parameter.
    singlet(20);
    ASSERT_EQ(aim(0), 0);
    ASSERT_GE(std::fabs(lens.start_axial_height), 0.1 * 20);
    lens.na_object = 0;
    cond.apodization = 2;
    message_buffer()[0] = 0;
    EXPECT_EQ(prepare(8), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("zero parameter"), std::string::npos) << message_buffer();
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    cond.apodization = 0;
}

// Polar rings of the extended-aperture mode: the first ring is the axis point, ring k at angle
// (k - 1) d carries trunc(sin A 2 pi / d + 0.5) points; every ring point counts in the weight
// total. Below one division there is a single ring: one ray on the axis, whose statistics are
// all zero (no spread, no tilt, no wavefront error, no pupil radius for an Airy disk).
TEST_F(RaySetGeneration, RingsOfTheExtendedApertureMode)
{
    singlet(50);
    lens.ray_aiming_mode = kAimExtendedAperture;
    lens.xaba = 20;
    meridional_symmetry = 1;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    ASSERT_EQ(prepare(4, 1), 0) << message_buffer();
    EXPECT_FALSE(ray_set_mirror);  // the extended aperture always traces every ring point
    const double d = 20 * kDeg / 4;
    int expected = 0;
    for (int k = 1; k <= 5; ++k) {
        const int K = int(std::sin((k - 1) * d) * 2 * M_PI / d + 0.5);
        expected += K <= 1 ? 1 : K;
    }
    EXPECT_EQ(expected, 1 + 6 + 13 + 19 + 25);
    EXPECT_EQ(ray_set_count, expected);
    EXPECT_EQ(ray_set_weight_total, double(expected));
    EXPECT_EQ(ray_set[0].grid_x, 0);
    EXPECT_EQ(ray_set[0].grid_y, 0);

    ASSERT_EQ(prepare(0.5), 0) << message_buffer();
    ASSERT_EQ(ray_set_count, 1);
    EXPECT_EQ(ray_set_totals[kYY], 0);
    EXPECT_EQ(ray_set_totals[kYSlopeYSlope], 0);
    double a = 1, b = 1;
    fit_reference_tilt(0, a, b, 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(wavefront_rms, 0);
    EXPECT_EQ(wavelength_airy_radius[0], 0);
}

// Generation by wavelength and weight: a wavelength of weight 0 is left out of a polychromatic
// set but traced when it is the reference wavelength; a Gaussian weight below e^-200 is exactly
// 0 and its ray is still stored.
TEST_F(RaySetGeneration, WavelengthsAndWeightsOfTheRays)
{
    singlet();
    for (int w = 0; w < 3; ++w) lens.wavelength_table[w] = {0.5 + 0.05 * w, w == 1 ? 0.0 : 1.0};
    lens.wavelength_count = 3;
    ASSERT_EQ(aim(0), 0);
    cond.polychromatic = 1;
    ASSERT_EQ(prepare(8, 0), 0);
    EXPECT_TRUE(ray_set_polychromatic);
    EXPECT_GT(wavelength_ray_counts[0], 0);
    EXPECT_EQ(wavelength_ray_counts[1], 0);
    EXPECT_EQ(wavelength_ray_counts[2], wavelength_ray_counts[0]);
    cond.polychromatic = 0;
    lens.current_wavelength = 1;
    ASSERT_EQ(aim(0), 0);
    ASSERT_EQ(reference_ray.wavelength, 1);
    ASSERT_EQ(prepare(8, 0), 0);
    EXPECT_GT(wavelength_ray_counts[1], 0);
    lens.current_wavelength = 0;

    ASSERT_EQ(aim(0), 0);
    ASSERT_EQ(prepare(8, 0), 0);
    const int plain = ray_set_count;
    cond.apodization = 1;
    cond.gaussian_x = cond.gaussian_y = 0.5;  // g = 400 (X^2 + Y^2)
    ASSERT_EQ(prepare(8, 0), 0);
    EXPECT_EQ(ray_set_count, plain);
    int zero = 0;
    for (int i = 0; i < ray_set_count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        const double X = r.grid_x * grid_unit, Y = r.grid_y * grid_unit, g = 400 * (X * X + Y * Y);
        if (g > 200) {
            EXPECT_EQ(r.weight, 0.0) << i;
            ++zero;
        } else {
            EXPECT_NEAR(r.weight, std::exp(-g), 1e-12 + 1e-9 * std::exp(-g)) << i;
        }
    }
    EXPECT_GT(zero, 0);
    cond.apodization = 0;
}

}  // namespace
}  // namespace vr
