// Measures of PSF grids: a single bright sample (centroid, variance, widths 3 - sqrt 5), the peak
// refinement inside the window and not on its edge, moments of a shifted pair, the widths of the
// perfect mirror's PSF against the crossing rule applied here to sampled Airy values, and the
// encircled and ensquared energy tables of a uniform grid.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/psf_measures.h"
#include "tests/evaluate/diffraction_test_lens.h"

namespace vr {
namespace {

struct Grid {
    int n;
    std::vector<double> v;
    explicit Grid(int size) : n(size), v(std::size_t(size) * std::size_t(size), 0.0) {}
    // Offsets in grid steps from the centre, y up.
    double& at(int dx, int dy) { return v[std::size_t(n / 2 - dy) * std::size_t(n) + std::size_t(n / 2 + dx)]; }
};

TEST(PsfMeasures, WindowSizes)
{
    struct Case {
        int request, n, b;
    } cases[] = {{0, 64, 63}, {-3, 64, 63}, {64, 64, 63}, {100, 64, 63}, {31, 64, 31}, {32, 64, 31}, {1, 64, 1},
                 {2, 64, 1}, {63, 64, 63}};
    for (const Case& c : cases) EXPECT_EQ(psf_window(c.request, c.n), c.b) << c.request;
}

TEST(PsfMeasures, SingleBrightSample)
{
    Grid g(16);
    g.at(0, 0) = 1;
    const int b = psf_window(0, 16);
    double cx, cy, xr[5], yr[5];
    psf_centroid(g.v, cx, cy, 16, b);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    psf_moments(g.v, xr, yr, 16, b);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(xr[k], 0) << k;
        EXPECT_EQ(yr[k], 0) << k;
    }
    double fx, fy, wx, wy, px, py, peak;
    psf_peak_and_widths(g.v, 0.5, 16, b, fx, fy, wx, wy, px, py, peak);
    EXPECT_EQ(peak, 1);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    // The parabola through (1, 0, 0) meets 1/2 at (3 - sqrt 5) / 2 and e^-2 at (3 - sqrt(1 + 8 e^-2)) / 2.
    EXPECT_NEAR(fx, 0.5 * (3 - std::sqrt(5.0)), 1e-12);
    EXPECT_NEAR(fy, 0.5 * (3 - std::sqrt(5.0)), 1e-12);
    EXPECT_NEAR(wx, 0.5 * (3 - std::sqrt(1 + 8 * std::exp(-2.0))), 1e-12);
    EXPECT_NEAR(wy, wx, 1e-15);
    // An empty grid gives zeros.
    Grid e(16);
    psf_centroid(e.v, cx, cy, 16, b);
    EXPECT_EQ(cx, 0);
    psf_peak_and_widths(e.v, 0.5, 16, b, fx, fy, wx, wy, px, py, peak);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(wy, 0);
}

TEST(PsfMeasures, PeakRefinedInsideTheWindowOnly)
{
    // A paraboloid cap 5 - (x - 0.3)^2 - 2 (y + 0.2)^2 - 0.5 (x - 0.3)(y + 0.2) around a sample:
    // the refinement finds its vertex exactly. On the window's edge the sample itself is kept.
    auto cap = [](Grid& g, int x0, int y0) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const double x = dx - 0.3, y = dy + 0.2;
                const int gx = x0 + dx, gy = y0 + dy;
                if (std::abs(gx) > g.n / 2 - 1 || gy > g.n / 2 || gy < -g.n / 2 + 1) continue;
                g.at(gx, gy) = std::max(0.0, 5 - x * x - 2 * y * y - 0.5 * x * y);
            }
    };
    const int n = 32, b = psf_window(0, n);  // rows and columns 1 .. 31
    const double d = 0.25;
    struct Case {
        int x0, y0;
        bool refined;
    } cases[] = {{0, 0, true}, {4, -6, true}, {0, 14, true}, {0, 15, false}, {-15, 0, false}, {14, 0, true}};
    for (const Case& c : cases) {
        Grid g(n);
        cap(g, c.x0, c.y0);
        double fx, fy, wx, wy, px, py, peak;
        psf_peak_and_widths(g.v, d, n, b, fx, fy, wx, wy, px, py, peak);
        if (c.refined) {
            // Vertex of f = 5 - x^2 - 2y^2 - 0.5xy at x = 0.3 + ox, y = -0.2 + oy from the sample.
            EXPECT_NEAR(px, d * (c.x0 + 0.3), 1e-12) << c.x0 << " " << c.y0;
            EXPECT_NEAR(py, d * (c.y0 - 0.2), 1e-12) << c.x0 << " " << c.y0;
            EXPECT_NEAR(peak, 5, 1e-12);
        } else {
            EXPECT_EQ(px, d * c.x0) << c.x0 << " " << c.y0;
            EXPECT_EQ(py, d * c.y0);
            EXPECT_NEAR(peak, 5 - 0.09 - 0.08 + 0.03, 1e-12);
        }
    }
}

TEST(PsfMeasures, MomentsOfTwoSamples)
{
    // Weights 1 at x = 2 and 3 at x = -2 (y = 1 for both): centroid -1, variance 3, third moment
    // (1 * 27 + 3 * -1) / 4 = 6, fourth (81 + 3) / 4 = 21, mean absolute deviation 1.5.
    Grid g(16);
    g.at(2, 1) = 1;
    g.at(-2, 1) = 3;
    double xr[5], yr[5];
    psf_moments(g.v, xr, yr, 16, 15);
    const double x_expected[5] = {-1, 3, 6, 21, 1.5}, y_expected[5] = {1, 0, 0, 0, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(xr[k], x_expected[k], 1e-12) << k;
        EXPECT_NEAR(yr[k], y_expected[k], 1e-12) << k;
    }
    // A window of 3 leaves the samples out.
    psf_moments(g.v, xr, yr, 16, 3);
    EXPECT_EQ(xr[0], 0);
}

// The crossing rule applied to the row f(0), f(1), ...: the first pair bracketing the level, the
// parabola through the pair and its inner neighbour when the level is nearer the inner sample,
// else its outer neighbour, solved here in Lagrange form by bisection.
double crossing(const std::vector<double>& f, double level)
{
    for (std::size_t k = 0; k + 1 < f.size(); ++k) {
        if (!(f[k] >= level && level >= f[k + 1])) continue;
        const bool inner = f[k] - level < level - f[k + 1];
        const double x0 = inner ? double(k) - 1 : double(k);
        auto value = [&](double x) {
            auto at = [&](int i) { return f[std::size_t(std::abs(i))]; };  // symmetric about 0
            const int i0 = int(x0);
            const double a = at(i0), b = at(i0 + 1), c = at(i0 + 2), t = x - x0;
            return a * (t - 1) * (t - 2) / 2 - b * t * (t - 2) + c * t * (t - 1) / 2;
        };
        double lo = double(k), hi = double(k + 1);
        for (int i = 0; i < 80; ++i) {
            const double mid = (lo + hi) / 2;
            (value(mid) >= level ? lo : hi) = mid;
        }
        return lo;
    }
    return 0;
}

class PerfectWidths : public test::MirrorLens {};

TEST_F(PerfectWidths, WidthsFollowTheCrossingRuleOnSampledAiryValues)
{
    mirror();
    const int n = 256, samples = 128;
    std::vector<double> grid;
    double spacing, unit;
    ASSERT_EQ(diffraction_psf(grid, spacing, unit, false, 0, n, samples), 0);
    double fx, fy, wx, wy, px, py, peak;
    psf_peak_and_widths(grid, spacing, n, psf_window(0, n), fx, fy, wx, wy, px, py, peak);
    std::vector<double> row;
    for (int k = 0; k < 12; ++k) row.push_back(test::airy(M_PI * k * samples / n));
    const double half = 2 * crossing(row, 0.5), e2 = 2 * crossing(row, std::exp(-2.0));
    EXPECT_NEAR(peak, 1, 1e-9);
    EXPECT_NEAR(px, 0, 1e-12);
    EXPECT_NEAR(fx / spacing, half, 0.01);
    EXPECT_NEAR(fy / spacing, half, 0.01);
    EXPECT_NEAR(wx / spacing, e2, 0.01);
    EXPECT_NEAR(wy / spacing, e2, 0.01);
    // Not the continuous widths (1.029 and 1.645 lambda / (2 sin U), 2 steps each).
    EXPECT_GT(std::fabs(half - 2 * 1.029), 0.02);
}

TEST(PsfMeasures, EnergyTablesOfAUniformSquare)
{
    // Ones over a 15 x 15 window of a 16 grid: v = 7 + 2 = 9 bins. The encircled fraction within
    // radius r is about the disk's share pi r^2 / 225; the ensquared one within full width w is
    // the square's w^2 / 225 (each sample shared as an area would be; the outer ring of samples
    // straddles the widths 14 and 16). The corners (7 sqrt 2 = 9.9 out) lie beyond the last
    // bin: the curve ends below 1 and the forward table is 1 beyond it.
    Grid g(16);
    for (double& v : g.v) v = 1;
    const int n = 16, b = 15;
    std::vector<double> t;
    ASSERT_EQ(psf_grid_encircled_energy(g.v, t, 1.0, 0, 0, 11, n, b, false), 0);
    EXPECT_EQ(t[0], 0);
    for (int r : {3, 5, 6}) EXPECT_NEAR(t[std::size_t(r)], M_PI * r * r / 225, 0.015) << r;
    EXPECT_LT(t[9], 0.999);
    EXPECT_EQ(t[10], 1.0);
    ASSERT_EQ(psf_grid_ensquared_energy(g.v, t, 1.0, 0, 0, 20, n, b, false), 0);
    EXPECT_EQ(t[0], 0);
    for (int w : {2, 3, 5, 8, 9, 12}) EXPECT_NEAR(t[std::size_t(w)], w * w / 225.0, 1e-3) << w;
    EXPECT_NEAR(t[16], 1.0, 1e-12);
    EXPECT_EQ(t[19], 1.0);  // beyond 2 v = 18

    // Inverse: the fraction equal to the last cumulative value gives the outermost radius, one
    // above it 0.
    ASSERT_EQ(psf_grid_encircled_energy(g.v, t, 1.0, 0, 0, 11, n, b, false), 0);
    const double last = t[9];
    std::vector<double> inv;
    ASSERT_EQ(psf_grid_encircled_energy(g.v, inv, last, 0, 0, 2, n, b, true), 0);
    EXPECT_NEAR(inv[1], 9, 1e-9);
    ASSERT_EQ(psf_grid_encircled_energy(g.v, inv, last + 1e-9, 0, 0, 2, n, b, true), 0);
    EXPECT_EQ(inv[1], 0);
    // Ensquared inverse: full widths, twice the half-width: 16 / 225 of the light lies in 4 x 4.
    ASSERT_EQ(psf_grid_ensquared_energy(g.v, inv, 16.0 / 225, 0, 0, 2, n, b, true), 0);
    EXPECT_NEAR(inv[1], 4, 1e-9);
}

TEST(PsfMeasures, WholeSampleBinsUnderTheDebugPreference)
{
    // With flag preference 34 a sample goes whole to the first radius that holds it: the
    // encircled fraction at radius 1 of a single bright sample and its four neighbours (all 1)
    // is all of it, at radius 0 none.
    ASSERT_EQ(layout_preferences(), 0);
    const std::uint8_t was = pref_flag(kPrefDebugMode);
    ASSERT_EQ(set_pref_flag(kPrefDebugMode, 1), 0);
    Grid g(16);
    g.at(0, 0) = g.at(1, 0) = g.at(-1, 0) = g.at(0, 1) = g.at(0, -1) = 1;
    std::vector<double> t;
    ASSERT_EQ(psf_grid_encircled_energy(g.v, t, 1.0, 0, 0, 3, 16, 15, false), 0);
    EXPECT_NEAR(t[1], 1, 1e-12);
    set_pref_flag(kPrefDebugMode, was);
    // The shared fractions put half of each neighbour beyond radius 1.
    ASSERT_EQ(psf_grid_encircled_energy(g.v, t, 1.0, 0, 0, 3, 16, 15, false), 0);
    EXPECT_NEAR(t[1], 3.0 / 5, 1e-12);
}

}  // namespace
}  // namespace vr
