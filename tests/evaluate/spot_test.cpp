// The ray set on lenses built in memory: the pupil lattice counted independently, an f/5
// paraboloid whose image is perfect at focus (spot, wavefront, Strehl, Airy radius against the
// textbook values), the same mirror defocused (uniform blur disk, defocus Strehl), the best focus,
// the tilt fit in a medium of index 1.5 against a direct least-squares fit, and the condition rows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "tests/evaluate/ray_set_lens.h"

namespace vr {
namespace {

using SpotTest = test::RaySetLens;

// Lattice points of the pupil for a division count, counted here from the grid definition.
int lattice_count(double ad, bool half, std::set<int>* rows = nullptr)
{
    const int N = int(std::floor(16200 / ad + 0.5)), t = int((ad - 1) / 2), iad = int(ad);
    const int y0 = -(2 * t + 1) * N;
    int n = 0;
    for (int k = 0; k <= iad; ++k)
        for (int j = 0; j <= iad + 1; ++j) {
            const double Y = (y0 + 2 * N * k) / 16200.0, X = (y0 + 2 * N * j) / 16200.0;
            if (half && X <= 0) continue;
            if (X * X + Y * Y > 1) continue;
            ++n;
            if (rows) rows->insert(y0 + 2 * N * k);
        }
    return n;
}

TEST_F(SpotTest, LatticeOfThePupil)
{
    singlet();
    ASSERT_EQ(aim(0), 0);
    struct Case {
        double ad;
        int mirror;
    } cases[] = {{17.03, 0}, {17.03, 1}, {10, 0}, {64, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(prepare(c.ad, c.mirror), 0) << c.ad;
        std::set<int> rows;
        EXPECT_EQ(ray_set_count, lattice_count(c.ad, c.mirror != 0, &rows)) << c.ad << " mirror " << c.mirror;
        EXPECT_EQ(ray_set_mirror, c.mirror != 0);
        std::set<int> seen;
        for (int i = 0; i < ray_set_count; ++i) {
            seen.insert(ray_set[std::size_t(i)].grid_y);
            if (c.mirror) {
                EXPECT_GT(ray_set[std::size_t(i)].grid_x, 0);
            }
        }
        EXPECT_EQ(seen, rows) << c.ad;
        if (c.ad == 17.03) {
            // N = 951: rows at +-(2k + 1) 951, k = 0 .. 8.
            std::set<int> expected;
            for (int k = 0; k <= 8; ++k) expected.insert((2 * k + 1) * 951), expected.insert(-(2 * k + 1) * 951);
            EXPECT_EQ(seen, expected);
        }
        if (c.ad == 10) {
            // Rows run from -9N to +11N; the last lies outside the pupil.
            EXPECT_EQ(*seen.begin(), -9 * 1620);
            EXPECT_EQ(*seen.rbegin(), 9 * 1620);
        }
    }
}

TEST_F(SpotTest, ParaboloidAtFocusIsPerfect)
{
    paraboloid();
    ASSERT_EQ(prepare(17.03, 0), 0);
    EXPECT_LT(rms_radius(), 1e-9);
    double pv, rms;
    wavefront_error(0, 0, 0, 0, pv, rms);
    EXPECT_LT(pv, 1e-6);
    EXPECT_LT(wavefront_rms, 1e-6);
    double norm, phase;
    EXPECT_NEAR(strehl_ratio(0, false, 0, 0, 0, norm, phase), 1, 1e-9);
    // 0.60984 lambda / sin U with sin U = 10 / 100.25 (the grid's rim ray lies at 0.9997).
    const double airy = 0.60984 * 0.0005 / (10 / 100.25);
    EXPECT_NEAR(wavelength_airy_radius[0], airy, 0.005 * airy);
    // The mirror-symmetric set gives the same numbers.
    ASSERT_EQ(prepare(17.03, 1), 0);
    EXPECT_LT(rms_radius(), 1e-9);
    EXPECT_NEAR(strehl_ratio(0, false, 0, 0, 0, norm, phase), 1, 1e-9);
}

TEST_F(SpotTest, DefocusedParaboloid)
{
    const double tan2 = std::tan(2 * std::atan(0.05));
    struct Case {
        double dz;
        double rms_radius;  // R_d / sqrt 2 of the uniform blur disk; 0 when not checked
        double strehl;      // continuous pupil; 0 when not checked
    } cases[] = {{0.2, 0.2 * tan2 / std::sqrt(2.0), 0}, {0.025, 0, 0.8114}};
    for (const Case& c : cases) {
        paraboloid(c.dz);
        ASSERT_EQ(prepare(64, 0), 0);
        if (c.rms_radius > 0) {
            EXPECT_NEAR(rms_radius(), c.rms_radius, 0.005 * c.rms_radius);
        }
        if (c.strehl > 0) {
            double norm, phase;
            EXPECT_NEAR(strehl_ratio(0, false, 0, 0, 0, norm, phase), c.strehl, 0.003);
        }
    }
}

TEST_F(SpotTest, BestFocusFindsTheMovedImage)
{
    for (bool wavefront : {false, true}) {
        const double dz = 0.1;
        paraboloid(dz);
        double shift = 0;
        ASSERT_EQ(find_best_focus(shift, wavefront, false), 0);
        EXPECT_NEAR(shift, -dz, 0.01 * dz) << "wavefront " << wavefront;
        EXPECT_FALSE(flag_test(kBitRaySetValid));
    }
    // The adjustment moves the image there: the wavefront is flat again.
    paraboloid(0.1);
    ASSERT_EQ(adjust_focus(105), 0);
    ASSERT_EQ(aim(0), 0);
    ASSERT_EQ(prepare(17.03, 0), 0);
    EXPECT_LT(wavefront_pv, 0.01);
    // Modes that do not move the image still set up the lens.
    const double t = surface_table[lens.image_surface].thickness;
    EXPECT_EQ(adjust_focus(103), 0);
    EXPECT_EQ(surface_table[lens.image_surface].thickness, t);
}

// One row of rays has no spread of slopes in y: the best focus of that section is 0, not NaN.
TEST_F(SpotTest, BestFocusWithoutSlopeSpreadIsZero)
{
    std::fill(std::begin(ray_set_totals), std::end(ray_set_totals), 0.0);
    ray_set_totals[kYYSlope] = 1e-3;
    for (int mode : {1, 2, 3}) {
        const double s = best_focus_shift(mode);
        EXPECT_TRUE(std::isfinite(s)) << mode;
        EXPECT_EQ(s, 0) << mode;
    }
}

// Tilt fit with a kept focus shift in image space of index 1.5: the tilts must minimise the
// wavefront the reports use, opd + n (a d2 + c d3) + b n d1, as a direct least-squares fit does.
TEST_F(SpotTest, TiltFitInAMediumWithAFocusShift)
{
    singlet();
    ASSERT_EQ(aim(0.7), 0);
    std::fill(index[2].begin(), index[2].end(), 1.5);  // the medium in front of the image
    ASSERT_EQ(prepare(17.03, 0), 0);
    const double n = image_space_index(0);
    ASSERT_EQ(n, 1.5);
    const double c = 0.3;
    double a = 0, b = 0;
    fit_reference_tilt(0, a, b, c);
    // Direct fit: minimise the variance of opd + n c d3 + n (a d2 + b d1) over a and b.
    double s11 = 0, s12 = 0, s22 = 0, r1 = 0, r2 = 0, m1 = 0, m2 = 0, mr = 0;
    const int count = ray_set_count;
    for (int i = 0; i < count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        m1 += r.aberration_dir[1] / count;
        m2 += r.aberration_dir[0] / count;
        mr += (r.opd + n * c * r.aberration_dir[2]) / count;
    }
    for (int i = 0; i < count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        const double u = n * (r.aberration_dir[1] - m1), v = n * (r.aberration_dir[0] - m2);
        const double f = r.opd + n * c * r.aberration_dir[2] - mr;
        s11 += u * u, s12 += u * v, s22 += v * v, r1 -= u * f, r2 -= v * f;
    }
    const double det = s11 * s22 - s12 * s12;
    const double a_direct = (r1 * s22 - r2 * s12) / det, b_direct = (s11 * r2 - s12 * r1) / det;
    EXPECT_NEAR(a, a_direct, 1e-9 * std::max(1.0, std::fabs(a_direct)));
    EXPECT_NEAR(b, b_direct, 1e-9 * std::max(1.0, std::fabs(b_direct)));
}

// A curved image of radius 1e6 seen through its frame gives the numbers of the plane image on
// axis: the frame only moves the origin to the reference image point.
TEST_F(SpotTest, CurvedImageFrameMatchesThePlane)
{
    struct Numbers {
        double rms, pv, wrms, strehl, centroid;
    };
    auto measure = [&](double curvature, int framed) {
        paraboloid(0.03, 0.5, curvature);
        curved_image_frame = std::uint8_t(framed);
        EXPECT_EQ(aim(0), 0);
        EXPECT_EQ(prepare(32, 0), 0);
        if (framed) {
            EXPECT_NE(reference_ray.image_frame, nullptr);
        }
        Numbers n{};
        n.rms = rms_radius();
        wavefront_error(0, 0, 0, 0, n.pv, n.wrms);
        double norm, phase;
        n.strehl = strehl_ratio(0, false, 0, 0, 0, norm, phase);
        n.centroid = ray_set_totals[kMeanY];
        return n;
    };
    const Numbers plane = measure(0, 0);
    const Numbers curved = measure(1e-6, 1);
    curved_image_frame = 0;
    EXPECT_GT(plane.rms, 1e-3);
    EXPECT_NEAR(curved.rms, plane.rms, 1e-9);
    EXPECT_NEAR(curved.pv, plane.pv, 1e-9);
    EXPECT_NEAR(curved.wrms, plane.wrms, 1e-9);
    EXPECT_NEAR(curved.strehl, plane.strehl, 1e-9);
    EXPECT_NEAR(curved.centroid, plane.centroid, 1e-9);
}

// A mirror-symmetric set holds the x > 0 half; its statistics, with each ray counted with its
// mirror image, equal those of the full set traced for the same off-axis point.
TEST_F(SpotTest, MirrorSetGivesTheStatisticsOfTheFullSet)
{
    singlet();
    ASSERT_EQ(aim(0.8), 0);
    struct Stats {
        double rms_y, rms_x, wrms, wpv, strehl, mean_x, a, b;
        int count;
    };
    auto measure = [&](int mirror) {
        EXPECT_EQ(prepare(18, mirror), 0);  // an even count: no column on x = 0
        EXPECT_EQ(ray_set_mirror, mirror != 0);
        Stats s{};
        spot_rms_at(0.05, s.rms_y, s.rms_x);
        s.wrms = wavefront_rms;
        s.wpv = wavefront_pv;
        double norm, phase;
        s.strehl = strehl_ratio(0, false, 0, 0, 0, norm, phase);
        s.mean_x = ray_set_totals[kMeanX];
        fit_reference_tilt(0, s.a, s.b, 0.05);
        s.count = ray_set_count;
        return s;
    };
    const Stats half = measure(1), full = measure(0);
    EXPECT_EQ(2 * half.count, full.count);
    EXPECT_EQ(half.mean_x, 0);
    EXPECT_NEAR(full.mean_x, 0, 1e-12);
    EXPECT_NEAR(half.rms_y, full.rms_y, 1e-12);
    EXPECT_NEAR(half.rms_x, full.rms_x, 1e-12);
    EXPECT_NEAR(half.wrms, full.wrms, 1e-9);
    EXPECT_NEAR(half.wpv, full.wpv, 1e-9);
    EXPECT_NEAR(half.strehl, full.strehl, 1e-12);
    EXPECT_NEAR(half.a, full.a, 1e-12);
    EXPECT_NEAR(half.b, full.b, 1e-12);
    EXPECT_GT(full.rms_y, 1e-4);
}

}  // namespace
}  // namespace vr
