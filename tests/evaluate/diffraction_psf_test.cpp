// The diffraction PSF of the f/10 paraboloid against the Airy pattern (centre, values, dark ring,
// image-plane step, polychromatic sum), the grid and sample limits, the footprint of a pupil whose
// edge rays fail, the mirrored half-pupil, and the orientation of the grid: the centroid of a
// comatic PSF lies where the rays' centroid lies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/psf_measures.h"
#include "optics/lens/data_command_support.h"
#include "tests/evaluate/diffraction_test_lens.h"

namespace vr {
namespace {

class PsfTest : public test::MirrorLens {
protected:
    std::vector<double> grid;
    double spacing = 0, unit = 0;
    int psf(int n, int samples, bool poly = false, int w = 0)
    {
        return diffraction_psf(grid, spacing, unit, poly, w, n, samples);
    }
    double at(int n, int dr, int dc) const { return grid[std::size_t(n / 2 + dr) * std::size_t(n) + std::size_t(n / 2 + dc)]; }
};

TEST_F(PsfTest, PerfectMirrorGivesTheAiryPattern)
{
    mirror();
    const int n = 256, samples = 128;
    ASSERT_EQ(psf(n, samples), 0);
    EXPECT_EQ(unit, 1.0);
    EXPECT_NEAR(at(n, 0, 0), 1, 1e-9);
    // With samples = N/2 the step is lambda / (4 sin U), and v = pi r samples / N in grid steps.
    EXPECT_NEAR(spacing, 0.5e-3 / (4 * marginal_sine()), 1e-4 * spacing);
    double worst = 0;
    for (int dr = -10; dr <= 10; ++dr)
        for (int dc = -10; dc <= 10; ++dc) {
            const double r = std::hypot(dr, dc);
            if (r >= 10) continue;  // 5 lambda F
            worst = std::max(worst, std::fabs(at(n, dr, dc) - test::airy(M_PI * r * samples / n)));
        }
    EXPECT_LT(worst, 2e-3);
    // The first dark ring, v = 3.8317, lies 2.44 steps out.
    EXPECT_NEAR(3.831705970207512 / M_PI * n / samples, 2.44, 0.005);
}

TEST_F(PsfTest, DarkRingScalesWithTheSamples)
{
    // Fewer samples spread the pattern: the ring lies 1.2197 N / samples steps out (v = 3.8317).
    // The minimum of the row is found by a parabola through the three lowest samples; the coarse
    // pupil moves it by about 1.5 %.
    mirror();
    for (int samples : {32, 16}) {
        const int n = 256;
        ASSERT_EQ(psf(n, samples), 0);
        const double expected = 3.831705970207512 / M_PI * n / samples;
        int k = 1;
        while (at(n, 0, k + 1) < at(n, 0, k)) ++k;
        const double a = at(n, 0, k - 1), b = at(n, 0, k), c = at(n, 0, k + 1);
        const double ring = k + 0.5 * (a - c) / (a - 2 * b + c);
        EXPECT_NEAR(ring, expected, 0.02 * expected) << samples;
        // The row and the column agree (a round pupil).
        EXPECT_NEAR(at(n, k, 0), at(n, 0, k), 1e-9);
    }
}

TEST_F(PsfTest, PolychromaticSumOfScaledAiryPatterns)
{
    // Three wavelengths of equal weight in a medium whose index varies: the reference is the one
    // of smallest lambda / n (0.55 / 1.3 here), and wavelength i's pattern is the Airy pattern
    // scaled by (lambda_i n_c) / (lambda_c n_i), weighted by weight / lambda^2 (its peak energy
    // density).
    mirror();
    const double lambda[3] = {0.48, 0.55, 0.65}, index_of[3] = {1.0, 1.3, 1.5};
    for (int w = 0; w < 3; ++w) {
        lens.wavelength_table[w] = {lambda[w], 1};
        for (int s = 0; s <= 2; ++s) index[std::size_t(s)][std::size_t(w)] = index_of[w];
    }
    lens.wavelength_count = 3;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    EXPECT_EQ(psf_reference_wavelength(), 1);
    const int n = 256, samples = 128;
    ASSERT_EQ(psf(n, samples, true), 0);
    EXPECT_NEAR(spacing, 0.55e-3 / (4 * 1.3 * marginal_sine()), 1e-4 * spacing);
    double weights = 0;
    for (int w = 0; w < 3; ++w) weights += 1 / (lambda[w] * lambda[w]);
    double worst = 0;
    for (int dc = 0; dc <= 12; ++dc) {
        double expected = 0;
        for (int w = 0; w < 3; ++w) {
            const double scale = (lambda[1] / 1.3) / (lambda[w] / index_of[w]);
            expected += test::airy(M_PI * dc * samples / n * scale) / (lambda[w] * lambda[w]) / weights;
        }
        worst = std::max(worst, std::fabs(at(n, 0, dc) - expected));
    }
    EXPECT_LT(worst, 3e-3);
    // A monochromatic PSF of any one of them is its own Airy pattern, peak 1, even unweighted.
    lens.wavelength_table[2].weight = 0;
    ASSERT_EQ(psf(n, samples, false, 2), 0);
    EXPECT_NEAR(at(n, 0, 0), 1, 1e-9);
    EXPECT_NEAR(at(n, 0, 2), test::airy(M_PI), 2e-3);
}

TEST_F(PsfTest, EncircledEnergyAtTheFirstRing)
{
    // 0.838 of the light lies within the first dark ring (1 - J0^2 - J1^2, J1 = 0 there). The
    // sampled pupil's pattern repeats with the grid, so the window holds all of its light but one
    // row and one column. With 32 samples the ring lies 9.76 steps out and the radial bins, one
    // step wide, resolve the curve; with samples = N/2 the spline through bins half a lambda F
    // apart overshoots the ring's plateau (0.856).
    mirror();
    const int n = 256, samples = 32, b = psf_window(0, n);
    ASSERT_EQ(psf(n, samples), 0);
    const double a = M_PI * samples / n;
    auto ee = [](double v) {
        const double j0 = std::cyl_bessel_j(0.0, v), j1 = std::cyl_bessel_j(1.0, v);
        return 1 - j0 * j0 - j1 * j1;
    };
    const double ring = 3.831705970207512 / a;
    EXPECT_NEAR(ee(3.831705970207512), 0.838, 0.0005);
    std::vector<double> table;
    ASSERT_EQ(psf_grid_encircled_energy(grid, table, ring, 0, 0, 2, n, b, false), 0);
    EXPECT_NEAR(table[1], 0.838, 0.005);
    EXPECT_EQ(table[0], 0);
    // The inverse table: the radius that holds half the light (found here by bisection).
    double lo = 1, hi = 2;
    for (int k = 0; k < 60; ++k) (ee((lo + hi) / 2) < 0.5 ? lo : hi) = (lo + hi) / 2;
    ASSERT_EQ(psf_grid_encircled_energy(grid, table, 0.5, 0, 0, 2, n, b, true), 0);
    EXPECT_NEAR(table[1], lo / a, 0.01 * lo / a);
}

TEST_F(PsfTest, GridSizesAndSampleLimits)
{
    struct Case {
        int request, n;
    } cases[] = {{-5, 16}, {0, 16}, {31, 16}, {32, 32}, {100, 64}, {255, 128}, {256, 256}, {1023, 512},
                 {2048, 2048}, {4095, 2048}, {4096, 4096}, {8191, 4096}, {8192, 4096}, {10000, 4096},
                 {2147483647, 4096}};
    for (const Case& c : cases) EXPECT_EQ(fft_grid_size(c.request), c.n) << c.request;
    EXPECT_EQ(psf_pupil_samples(128, 256), 128);
    EXPECT_EQ(psf_pupil_samples(129, 256), 128);
    EXPECT_EQ(psf_pupil_samples(255, 256), 128);
    EXPECT_EQ(psf_pupil_samples(2, 16), 2);
}

TEST_F(PsfTest, FootprintPullsFailedEdgesIn)
{
    // A first surface of radius 9 in front of a beam of radius 10: the rays above 9 miss it, so
    // the +y and -y edges trace first at 0.8 and are scaled back out to the full pupil.
    build({{1 / 9.0, 2, 1.5}, {-1 / 50.0, 40, 1}, {0, 0, 1}});
    lens.entrance_beam_radius = 10;
    lens.field_angle = 0;
    lens.field_kind = 1;
    lens.wavelength_table[0] = {0.5, 1};
    lens.wavelength_count = 1;
    lens.aperture_check = 1;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    double cy, cx, half, ey, ex;
    const bool text_was = text_output_enabled();
    ASSERT_EQ(pupil_footprint(0, cy, cx, half, ey, ex), 0);
    EXPECT_EQ(lens.aperture_check, 1);
    EXPECT_EQ(text_output_enabled(), text_was);
    // The +y edge: pupil 0.8, its sphere point scaled by 1 / 0.8, traced here.
    RayRecord r{};
    r.fyrf = 0.8;
    r.trace_mode = kModeImageSphere;
    trace_ray(r);
    ASSERT_EQ(r.error, 0);
    RayRecord full{};
    full.fyrf = 0.9;
    full.trace_mode = kModeImageSphere;
    trace_ray(full);
    EXPECT_NE(full.error, 0);  // the fraction 0.9 fails too
    const RayRecord& ref = reference_ray;
    const double R = ref.ref_sphere_radius;
    double y, x, c;
    reference_sphere_point(r, y, x, ref.x - R * ref.dir_k, ref.y - R * ref.dir_l, c);
    const double top = y > 0 ? y / 0.8 : y * 0.8;
    EXPECT_NEAR(ey, 2 * std::fabs(top), 1e-12);
    EXPECT_NEAR(cy, 0, 1e-12);
    EXPECT_NEAR(ex, ey, 1e-9);  // the x edges are the same by symmetry
}

TEST_F(PsfTest, MirroredHalfPupilGivesTheFullPupilsPattern)
{
    singlet();
    ASSERT_EQ(aim(0.3), 0);
    const int n = 64, samples = 24;
    meridional_symmetry = 0;
    ASSERT_EQ(psf(n, samples), 0);
    const std::vector<double> full = grid;
    meridional_symmetry = 1;
    ASSERT_EQ(psf(n, samples), 0);
    double worst = 0, peak = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        worst = std::max(worst, std::fabs(grid[i] - full[i]));
        peak = std::max(peak, full[i]);
    }
    EXPECT_GT(peak, 0);
    EXPECT_LT(worst, 1e-9 * peak);
}

TEST_F(PsfTest, ComaticCentroidLiesAtTheRaysCentroid)
{
    // Off axis the paraboloid's coma moves the light away from the chief ray. The diffraction
    // PSF's centroid is the mean wavefront slope, that is the centroid of the rays: computed here
    // by tracing a fine square grid of the same pupil. It fixes the grid's orientation (y up,
    // toward row 0) and the sign of the transform.
    mirror(2);
    const int n = 256, samples = 64;
    ASSERT_EQ(psf(n, samples), 0);
    double cx, cy;
    psf_centroid(grid, cx, cy, n, psf_window(0, n));
    double sy = 0, sx = 0;
    int count = 0;
    const int m = 400;
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j) {
            RayRecord r{};
            r.fby = 1;
            r.fxrf = -1 + (2.0 * j + 1) / m;
            r.fyrf = -1 + (2.0 * k + 1) / m;
            if (r.fxrf * r.fxrf + r.fyrf * r.fyrf > 1) continue;
            r.trace_mode = kModeImage;
            trace_ray(r);
            ASSERT_EQ(r.error, 0);
            sy += r.res_y, sx += r.res_x, ++count;
        }
    const double ray_y = sy / count, ray_x = sx / count;
    ASSERT_GT(std::fabs(ray_y), 0.8 * spacing);  // a shift of most of a grid step
    EXPECT_NEAR(cy * spacing, ray_y, 0.03 * std::fabs(ray_y));
    EXPECT_NEAR(cx * spacing, ray_x, 1e-3 * std::fabs(ray_y));
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

TEST_F(PsfTest, FootprintFailureComputesNothing)
{
    // A first surface of radius 0.5 in front of a beam of radius 10: every ray but the axial one
    // misses it, so each edge fails at all ten fractions. The footprint's outputs and the grid
    // are left as they were.
    build({{1 / 0.5, 1, 1.5}, {0, 10, 1}, {0, 0, 1}});
    lens.entrance_beam_radius = 10;
    lens.field_angle = 0;
    lens.field_kind = 1;
    lens.wavelength_table[0] = {0.5, 1};
    lens.wavelength_count = 1;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    double cy = 7, cx = 7, half = 7, ey = 7, ex = 7;
    EXPECT_EQ(pupil_footprint(0, cy, cx, half, ey, ex), kMsgFootprintFailed);
    EXPECT_EQ(cy + cx + half + ey + ex, 35);
    grid.assign(3, 2.0);
    spacing = 5;
    EXPECT_EQ(psf(64, 32), kMsgFootprintFailed);
    EXPECT_EQ(grid, std::vector<double>(3, 2.0));
    EXPECT_EQ(spacing, 5);
}

}  // namespace
}  // namespace vr
