// Energy distributions of the ray set: the encircled and ensquared energy of a uniform blur disk
// (the f/5 paraboloid 0.2 mm out of focus) against R_d sqrt F and R_d sqrt(pi F), ties in the
// cumulative curve on a hand-made set, the step limit, the point intensity, and the encircled
// energy of the sampled diffraction intensity against the Airy pattern sampled the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "optics/evaluate/energy.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/paraboloid_fixture.h"

namespace vr {
namespace {

using Energy = test::ParaboloidAnalysis;

TEST_F(Energy, BlurDiskEncircledAndEnsquared)
{
    const double dz = 0.2, Rd = dz * std::tan(2 * std::atan(0.05));
    paraboloid(dz);
    ASSERT_EQ(prepare(64), 0);
    std::vector<double> out(11);
    ASSERT_EQ(energy_distribution(false, 10, true, 0, out.data(), nullptr, nullptr), 0);
    for (int j = 3; j <= 9; ++j) EXPECT_NEAR(out[std::size_t(j)], Rd * std::sqrt(0.1 * j), 0.01 * Rd * std::sqrt(0.1 * j)) << j;
    // A square of half width a < R_d / sqrt 2 lies inside the disk: F = 4 a^2 / (pi R_d^2), and
    // the table gives the full width 2a.
    ASSERT_EQ(energy_distribution(false, 10, false, 0, out.data(), nullptr, nullptr), 0);
    // The square's edges run along the rows and columns of the ray lattice (R_d / 32 apart at
    // 64 divisions), so each edge is a tie of a whole row: within one lattice step.
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(out[std::size_t(j)], Rd * std::sqrt(M_PI * 0.1 * j), Rd / 32) << j;
    // The last row encloses everything: the radius of the outermost ray.
    double largest = 0;
    for (int i = 0; i < ray_set_count; ++i) {
        double x, y;
        ray_position_at_focus(0, i, x, y, 0);
        largest = std::max(largest, std::hypot(x, y));
    }
    ASSERT_EQ(energy_distribution(false, 10, true, 0, out.data(), nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(out[10], largest);
    // At best focus the same set is a point.
    ASSERT_EQ(energy_distribution(false, 10, true, -dz, out.data(), nullptr, nullptr), 0);
    EXPECT_LT(out[9], 1e-3 * Rd);
}

// Four rays at radius 1 and four at radius 2: each group is one step of the cumulative curve,
// so the radii interpolate between the midpoints 0.5, 1.5 and the outer edge 2.
TEST_F(Energy, TiesAreOneStep)
{
    paraboloid();
    ray_set_count = 8;
    const double at[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    for (int i = 0; i < 8; ++i) {
        RaySetRay& r = ray_set[std::size_t(i)];
        r = RaySetRay{};
        r.image_x = at[i][0];
        r.image_y = at[i][1];
        r.weight = 1;
    }
    std::fill(std::begin(ray_set_totals), std::end(ray_set_totals), 0.0);
    std::vector<double> out(5), radii(10), energies(10);
    ASSERT_EQ(energy_distribution(false, 4, true, 0, out.data(), radii.data(), energies.data()), 0);
    const double expected[] = {1.0, 1.5, 1.75, 2.0};
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(out[std::size_t(j)], expected[j - 1], 1e-12) << j;
    EXPECT_EQ(radii[0], 0);
    EXPECT_EQ(radii[9], 2);
    EXPECT_EQ(energies[8], 8);
    // The ensquared table reports full widths.
    ASSERT_EQ(energy_distribution(false, 4, false, 0, out.data(), nullptr, nullptr), 0);
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(out[std::size_t(j)], 2 * expected[j - 1], 1e-12) << j;
}

TEST_F(Energy, TablesAndLimits)
{
    paraboloid(0.2);
    ASSERT_EQ(prepare(17.03), 0);
    const int count = ray_set_count;
    struct Case {
        const char* line;
        int rows;  // -1: refused
    } cases[] = {
        {"radial_energy 0.1", 10}, {"radial_energy", 10}, {"square_energy 0.25", 4},
        {"radial_energy 0.0001", 10000}, {"radial_energy 0.00009", -1}, {"square_energy 1e-9", -1},
    };
    for (const Case& c : cases) {
        t.lines.clear();
        t.messages.clear();
        const int rc = t.run(c.line);
        if (c.rows < 0) {
            EXPECT_NE(rc, 0) << c.line;
            EXPECT_TRUE(t.lines.empty()) << c.line;
            EXPECT_NE(t.shown_text().find("10000"), std::string::npos) << t.shown_text();
        } else {
            ASSERT_EQ(rc, 0) << c.line << t.shown_text();
            int rows = 0;
            for (const std::string& l : t.lines) {
                double f, r;
                rows += std::sscanf(l.c_str(), "%lf %lf", &f, &r) == 2;
            }
            EXPECT_EQ(rows, c.rows) << c.line;
        }
        EXPECT_EQ(ray_set_count, count);
        EXPECT_TRUE(flag_test(kBitRaySetValid));
    }
    // A focus shift is printed after the table.
    t.lines.clear();
    ASSERT_EQ(t.run("radial_energy 0.5 -0.2"), 0);
    EXPECT_NE(t.take_output().find("Focus shift"), std::string::npos);
}

// The intensity at the image point of a perfect image is 1 with phase 0; a point one Airy
// radius away lies on the first dark ring.
TEST_F(Energy, PointIntensity)
{
    paraboloid();
    ASSERT_EQ(prepare(64), 0);
    t.lines.clear();
    ASSERT_EQ(t.run("point_intensity 1 0 0 0 0 0"), 0) << t.shown_text();
    const std::string out = t.take_output();
    EXPECT_NE(out.find("REF"), std::string::npos) << out;
    double norm, phase;
    EXPECT_NEAR(strehl_ratio(0, false, 0, 0, 0, norm, phase), 1, 1e-9);
    const double airy = wavelength_airy_radius[0];
    EXPECT_LT(strehl_ratio(0, false, airy, 0, 0, norm, phase), 2e-3);
    EXPECT_NE(t.run("point_intensity 0 0 4"), 0);  // no such wavelength
}

// ---- Spread profile --------------------------------------------------------------------------

// The share of a uniform disk of radius R between -R and y: (1/pi)[y sqrt(R^2 - y^2)/R^2 +
// asin(y/R)] + 1/2, the integral of the chord density 2 sqrt(R^2 - y^2)/(pi R^2).
double disk_share_below(double y, double R)
{
    const double u = std::clamp(y / R, -1.0, 1.0);
    return (u * std::sqrt(1 - u * u) + std::asin(u)) / M_PI + 0.5;
}

// The blur disk of the paraboloid 0.2 mm out of focus across y and x, whole and mirrored: each
// bin holds the disk's chord integral over it. At 64 divisions the rows of rays lie half a
// lattice step s = R/32 off the bin edges (whole multiples of s), so a row is never split; each
// row's count differs from its chord by at most one ray, which bounds a bin of m rows to m + 1
// rays of the set.
TEST_F(Energy, SpreadProfileOfABlurDisk)
{
    const double dz = 0.2, Rd = dz * std::tan(2 * std::atan(0.05)), s = Rd / 32;
    paraboloid(dz);
    struct Case {
        int direction, mirror;
        double width;  // in lattice steps
        int bins;
    } cases[] = {{0, 0, 80, 20}, {1, 0, 80, 20}, {1, 1, 80, 20}, {0, 1, 48, 12}, {1, 0, 40, 40}};
    for (const Case& c : cases) {
        ASSERT_EQ(prepare(64, c.mirror), 0);
        ASSERT_EQ(ray_set_mirror, c.mirror == 1);
        const double rays = ray_set_count * (ray_set_mirror ? 2.0 : 1.0);
        const double width = c.width * s, step = width / c.bins;
        const double tolerance = (std::ceil(step / s) + 1) / rays;
        std::vector<double> centres(std::size_t(c.bins)), fractions(std::size_t(c.bins));
        ASSERT_EQ(spread_profile(false, c.direction, width, c.bins, 0, centres.data(), fractions.data()), 0);
        double sum = 0;
        for (int k = 0; k < c.bins; ++k) {
            const double lo = -width / 2 + k * step;
            EXPECT_NEAR(centres[std::size_t(k)], lo + step / 2, 1e-12 * Rd);
            const double expected = disk_share_below(lo + step, Rd) - disk_share_below(lo, Rd);
            EXPECT_NEAR(fractions[std::size_t(k)], expected, tolerance)
                << "direction " << c.direction << " mirror " << c.mirror << " bin " << k;
            sum += fractions[std::size_t(k)];
        }
        // The bins hold the share of the rays inside the width.
        const double inside = disk_share_below(width / 2, Rd) - disk_share_below(-width / 2, Rd);
        EXPECT_NEAR(sum, inside, 2 * std::sqrt(rays) / rays) << c.direction << " " << c.mirror;
    }
    // A focus shift moves the image to the shifted plane: at -dz the disk is a point and the
    // middle bins hold everything.
    ASSERT_EQ(prepare(64), 0);
    std::vector<double> fractions(4);
    ASSERT_EQ(spread_profile(false, 0, Rd, 4, -dz, nullptr, fractions.data()), 0);
    EXPECT_NEAR(fractions[1] + fractions[2], 1, 1e-12);
}

// A hand-made set about a centroid off the axis: the bins run about the centroid, each ray
// counts with its energy (the square of its weight), rays beyond the width count in the total
// only, and a mirror set adds each ray's image at -x.
TEST_F(Energy, SpreadProfileWeighsAboutTheCentroid)
{
    paraboloid();
    ray_set_count = 4;
    const double at[4][2] = {{0.5, -0.5}, {1.5, 0.5}, {0.5, 1.5}, {0.5, 3.5}};  // x, y
    const double weight[4] = {1, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        RaySetRay& r = ray_set[std::size_t(i)];
        r = RaySetRay{};
        r.image_x = at[i][0];
        r.image_y = at[i][1];
        r.weight = weight[i];
    }
    std::fill(std::begin(ray_set_totals), std::end(ray_set_totals), 0.0);
    ray_set_totals[kMeanY] = 1;
    std::vector<double> centres(4), fractions(4);
    ASSERT_EQ(spread_profile(false, 0, 4, 4, 0, centres.data(), fractions.data()), 0);
    const double along_y[4] = {1.0 / 7, 4.0 / 7, 1.0 / 7, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(centres[std::size_t(k)], -1.5 + k);
        EXPECT_DOUBLE_EQ(fractions[std::size_t(k)], along_y[k]) << k;
    }
    ASSERT_EQ(spread_profile(false, 1, 4, 4, 0, nullptr, fractions.data()), 0);
    const double along_x[4] = {0, 0, 3.0 / 7, 4.0 / 7};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(fractions[std::size_t(k)], along_x[k]) << k;
    ray_set_mirror = true;
    ASSERT_EQ(spread_profile(false, 1, 4, 4, 0, nullptr, fractions.data()), 0);
    ray_set_mirror = false;
    const double mirrored[4] = {2.0 / 7, 1.5 / 7, 1.5 / 7, 2.0 / 7};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(fractions[std::size_t(k)], mirrored[k]) << k;
}

// The command: its bins and their default, the automatic width of five RMS spot sizes as the
// spot-size report prints them, the focus-shift line, and the refusals that name the argument.
TEST_F(Energy, SpreadProfileCommand)
{
    paraboloid(0.2);
    ASSERT_EQ(prepare(17.03), 0);
    // The lines of at least `columns` numbers and nothing else; a zero prints as dashes.
    auto numbers = [&](int columns) {
        std::vector<std::vector<double>> rows;
        for (const std::string& l : t.lines) {
            std::vector<double> v;
            std::istringstream in(l);
            std::string word;
            bool all = true;
            while (in >> word) {
                char* end = nullptr;
                const double d = word == "--" ? 0 : std::strtod(word.c_str(), &end);
                all = all && (word == "--" || *end == 0);
                v.push_back(d);
            }
            if (all && int(v.size()) >= columns) rows.push_back(v);
        }
        return rows;
    };
    t.lines.clear();
    ASSERT_EQ(t.run("spot_size 0 0.05"), 0) << t.shown_text();
    const auto sizes = numbers(6);
    ASSERT_EQ(sizes.size(), 1u) << t.take_output();
    struct Case {
        const char* line;
        int bins;
        double width;  // 0: five times the RMS size in the direction
    } cases[] = {
        {"spread_profile 0 0 0 0.05", 20, 0}, {"spread_profile 1 0 7 0.05", 7, 0},
        {"spread_profile 1 0.03 1000 0.05", 1000, 0.03}, {"spread_profile 0 -1 1 0.05", 1, 0},
    };
    for (const Case& c : cases) {
        t.lines.clear();
        ASSERT_EQ(t.run(c.line), 0) << c.line << t.shown_text();
        const auto rows = numbers(1);
        const std::string out = t.take_output();
        ASSERT_EQ(int(rows.size()), c.bins) << c.line << out;
        const bool along_x = std::strstr(c.line, "spread_profile 1") != nullptr;
        EXPECT_NE(out.find(along_x ? "ALONG X" : "ALONG Y"), std::string::npos) << out;
        EXPECT_NE(out.find("Focus shift"), std::string::npos) << out;
        const double width = c.width > 0 ? c.width : 5 * sizes[0][along_x ? 1 : 0];
        // The first centre lies half a bin inside the width's lower edge (both printed to six
        // places).
        EXPECT_NEAR(rows[0][0], -width / 2 * (1 - 1.0 / c.bins), 5e-6) << c.line;
        double sum = 0;
        for (const auto& r : rows) sum += r[1];
        EXPECT_LE(sum, 1 + c.bins * 5e-7) << c.line;
    }
    struct Refusal {
        const char* line;
        const char* named;
    } refusals[] = {
        {"spread_profile 2", "direction"},          {"spread_profile -1", "direction"},
        {"spread_profile 0 0 1001", "number of bins"}, {"spread_profile 0 0 -3", "number of bins"},
        {"spread_profile 0 1e300*1e300", "full width"}, {"spread_profile 0 0 20 -1e300*1e300", "focus shift"},
    };
    for (const Refusal& r : refusals) {
        t.lines.clear();
        t.messages.clear();
        EXPECT_NE(t.run(r.line), 0) << r.line;
        EXPECT_TRUE(t.lines.empty()) << r.line;
        EXPECT_NE(t.shown_text().find(r.named), std::string::npos) << r.line << ": " << t.shown_text();
    }
    // One ray has no spread: the automatic width is refused, a given one is binned.
    ray_set_count = 1;
    std::fill(std::begin(ray_set_totals), std::end(ray_set_totals), 0.0);
    ray_set[0] = RaySetRay{};
    ray_set[0].weight = 1;
    t.messages.clear();
    EXPECT_NE(t.run("spread_profile"), 0);
    EXPECT_NE(t.shown_text().find("single point"), std::string::npos) << t.shown_text();
    t.lines.clear();
    ASSERT_EQ(t.run("spread_profile 0 1 3"), 0) << t.shown_text();
    const auto rows = numbers(1);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], 1);
}

double airy_intensity(double v)
{
    if (v < 1e-9) return 1;
    const double a = 2 * std::cyl_bessel_j(1.0, v) / v;
    return a * a;
}

// The fractions of the sampled intensity, against the Airy pattern sampled on the same cells
// with the same rings; with a wide grid and fine cells the fraction at the first dark ring
// approaches the Airy disk's 1 - J0^2 - J1^2 = 0.838.
TEST_F(Energy, SampledEncircledEnergyOfAPerfectPupil)
{
    paraboloid();
    ASSERT_EQ(prepare(32), 0);
    const double airy = wavelength_airy_radius[0];
    const double na = 10 / 100.25, lambda = 0.5e-3;
    auto sampled_airy = [&](double width, int n) {
        const int g = n / 2;
        const double s = width / n, half = width / 2;
        std::vector<double> o(std::size_t(g) + 1, 0.0);
        double T = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const double x = -half + s / 2 + c * s, y = -half + s / 2 + r * s;
                const double I = airy_intensity(2 * M_PI * na * std::hypot(x, y) / lambda);
                T += I;
                const double rho = std::hypot(x, y);
                if (rho < half) o[std::size_t(std::min(g - 1, int(std::ceil(rho / s)) - 1)) + 1] += I;
            }
        for (int k = 2; k <= g; ++k) o[std::size_t(k)] += o[std::size_t(k) - 1];
        for (double& v : o) v /= T;
        return o;
    };
    const int n = 24;
    std::vector<double> radii(n / 2 + 1), fractions(n / 2 + 1);
    ASSERT_EQ(psf_encircled_energy(false, 1, 5 * airy, n, 0, 0, 0, 0, radii.data(), fractions.data()), 0);
    const auto expected = sampled_airy(5 * airy, n);
    for (int i = 0; i <= n / 2; ++i) {
        EXPECT_NEAR(radii[std::size_t(i)], i * 5 * airy / n, 1e-15);
        EXPECT_NEAR(fractions[std::size_t(i)], expected[std::size_t(i)], 0.01) << i;
    }
    const double disk = 1 - std::pow(std::cyl_bessel_j(0.0, 3.831705970), 2);
    ASSERT_NEAR(disk, 0.838, 1e-3);
    // At 64 divisions the pupil grid's first ghost image lies beyond the corners of a grid 20
    // Airy radii wide (at 32 divisions it would fall inside and be counted in the total). The
    // fractions are of the energy inside the grid: the limit is 0.838 divided by the Airy
    // pattern's energy inside the square of half width h, the disk's 1 - J0^2 - J1^2 at h plus
    // the rings between h and h sqrt 2 weighted by the part of each ring inside the square.
    ASSERT_EQ(prepare(64), 0);
    const double airy64 = wavelength_airy_radius[0], k = 2 * M_PI * na / lambda;
    const double h = 10 * airy64;
    auto ee = [](double v) { return 1 - std::pow(std::cyl_bessel_j(0.0, v), 2) - std::pow(std::cyl_bessel_j(1.0, v), 2); };
    double square = ee(k * h);
    const int steps = 4000;
    for (int i = 0; i < steps; ++i) {
        const double r = h + (i + 0.5) * (std::sqrt(2.0) - 1) * h / steps;
        const double inside = 1 - 4 / M_PI * std::acos(h / r);
        square += airy_intensity(k * r) * inside * 2 * M_PI * r * (std::sqrt(2.0) - 1) * h / steps * k * k / (4 * M_PI);
    }
    const double limit = disk / square;
    ASSERT_GT(limit, 0.845);  // the tails beyond the grid are about 1 % of the energy
    double previous = 1;
    for (int m : {40, 80, 120}) {
        std::vector<double> r(std::size_t(m) / 2 + 1), f(std::size_t(m) / 2 + 1);
        ASSERT_EQ(psf_encircled_energy(false, 1, 20 * airy64, m, 0, 0, 0, 0, r.data(), f.data()), 0);
        const double error = std::fabs(f[std::size_t(m / 20)] - limit);
        EXPECT_LT(error, previous) << m;
        previous = error;
    }
    EXPECT_LT(previous, 0.003);  // the Airy radius of the set comes from its outermost ray
}

// The command's sample counts: below 4 becomes 24, odd counts one more; above 512 refused.
TEST_F(Energy, SampledEncircledEnergyCommand)
{
    paraboloid();
    ASSERT_EQ(prepare(17.03), 0);
    struct Case {
        int n;
        int rows;  // radii printed, -1 refused
    } cases[] = {{5, 4}, {2, 13}, {0, 13}, {8, 5}, {512, 257}, {513, -1}};
    for (const Case& c : cases) {
        ArgumentCell** cells = reset_value_slots();
        const double values[6] = {1, 0, 0, 0, double(c.n), 0};
        for (int k = 0; k < 6; ++k) {
            cells[k]->type = k == 3 || k == 5 ? 2 : 1;
            if (cells[k]->type == 2) cells[k]->value.r = values[k];
            else cells[k]->value.i = int(values[k]);
        }
        arg_vector = cells;
        arg_count = 6;
        t.lines.clear();
        t.messages.clear();
        const int rc = psf_encircled_energy_command();
        if (output_line_state.length > 0) output_flush_line();
        arg_vector = nullptr;
        arg_count = 0;
        if (c.rows < 0) {
            EXPECT_NE(rc, 0);
            EXPECT_TRUE(t.lines.empty());
            continue;
        }
        ASSERT_EQ(rc, 0) << c.n;
        // The rows between the column heading and the centre line.
        int heading = -1, centre = -1;
        for (int i = 0; i < int(t.lines.size()); ++i) {
            if (t.lines[std::size_t(i)].find("FRACTION") != std::string::npos) heading = i;
            if (t.lines[std::size_t(i)].rfind("Centre", 0) == 0) centre = i;
        }
        const int rows = centre - heading - 1;
        EXPECT_EQ(rows, c.rows) << c.n << "\n" << t.take_output();
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// A NaN or an infinity in any real argument is refused before anything is printed or traced,
// by every command of these analyses.
TEST_F(Energy, NonFiniteArgumentsAreRefused)
{
    paraboloid();
    ASSERT_EQ(prepare(17.03), 0);
    struct Case {
        int (*handler)();
        int row, count, bad;
    } cases[] = {
        {geo_energy_dist_command, 842, 2, 0},     {point_intensity_command, 844, 6, 3},
        {transfer_function_command, 845, 10, 4},  {transfer_function_command, 845, 10, 8},
        {zernike_fit_command, 846, 6, 2},         {zernike_fit_poly_command, 847, 5, 1},
        {spot_size_front_command, 850, 3, 2},     {spot_analysis_front_command, 851, 8, 4},
        {psf_encircled_energy_command, 0, 6, 3},  {geo_spread_profile_command, 848, 4, 1},
        {geo_spread_profile_command, 848, 4, 3},
    };
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        for (const Case& c : cases) {
            ArgumentCell** cells = reset_value_slots();
            for (int k = 0; k < c.count; ++k) {
                cells[k]->type = k == c.bad ? 2 : 1;
                if (k == c.bad) cells[k]->value.r = bad;
                else cells[k]->value.i = k == 0 && c.row >= 846 && c.row <= 847 ? 13 : 0;
            }
            arg_vector = cells;
            arg_count = c.count;
            current_command = c.row;
            t.lines.clear();
            const int rc = c.handler();
            if (output_line_state.length > 0) output_flush_line();
            arg_vector = nullptr;
            arg_count = 0;
            EXPECT_EQ(rc, kShownMessage) << c.row << " " << bad;
            EXPECT_TRUE(t.lines.empty()) << c.row << " " << bad;
            EXPECT_TRUE(flag_test(kBitRaySetValid));
        }
    }
}

}  // namespace
}  // namespace vr
