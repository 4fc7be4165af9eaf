// Transfer functions of the ray set on the f/5 paraboloid (R -200, conic -1, beam radius 10,
// image 100 in front, 0.5 um), against textbook curves computed here: the diffraction-limited
// MTF of a circular pupil, Hopkins' defocus OTF by numerical integration, the geometric MTF of a
// uniform blur disk |2 J1(x)/x|, and the initial slope -4/(pi nu_c). The frequencies map onto
// the pupil shear as the grid does (shear = f * half width / cutoff), so the expectations are
// those of the sampled pupil.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/transfer_function.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/paraboloid_fixture.h"

namespace vr {
namespace {

double diffraction_limited(double s)
{
    if (s >= 1) return 0;
    return 2 / M_PI * (std::acos(s) - s * std::sqrt(1 - s * s));
}

// Hopkins: the defocused pupil sheared by +-s along x gives the phase 8 pi W020 s x over the
// overlap of the two unit circles; the integral over y is done in closed form.
double defocus_otf(double s, double w020)
{
    if (s >= 1) return 0;
    const int n = 4000;
    const double a = 1 - s, h = a / n;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double x = (i + 0.5) * h;
        const double y = 1 - (x + s) * (x + s);
        sum += std::cos(8 * M_PI * w020 * s * x) * (y > 0 ? std::sqrt(y) : 0);
    }
    return 4 / M_PI * sum * h;
}

class TransferFunction : public test::ParaboloidAnalysis {
protected:
    // The shear of frequency f on the grid of wavelength 0, azimuth x or y.
    double shear(double f, int azimuth) const
    {
        const double hw = azimuth == 1 ? pupil_half_width_y[0] : pupil_half_width_x[0];
        const double fc = azimuth == 1 ? pupil_span_y[0] : pupil_span_x[0];
        return f * hw / fc;
    }
    // The table rows of the last report with `columns` numbers after the row number (the
    // number format shows 0 as "--").
    std::vector<std::vector<double>> table_rows(std::size_t columns = 4)
    {
        std::vector<std::vector<double>> rows;
        for (const std::string& l : t.lines) {
            std::vector<double> v;
            std::size_t at = 0;
            bool numbers = true;
            while (numbers) {
                while (at < l.size() && l[at] == ' ') ++at;
                if (at >= l.size()) break;
                std::size_t end = l.find(' ', at);
                if (end == std::string::npos) end = l.size();
                const std::string word = l.substr(at, end - at);
                char* stop = nullptr;
                const double x = word == "--" ? 0 : std::strtod(word.c_str(), &stop);
                if (word != "--" && (!stop || *stop)) numbers = false;
                else v.push_back(x);
                at = end;
            }
            if (numbers && v.size() == columns + 1) rows.push_back(std::vector<double>(v.begin() + 1, v.end()));
        }
        t.lines.clear();
        return rows;
    }
};

// Against the normalised frequency f / cutoff the grid's curve deviates by at most 0.0035 at
// 128 divisions and 0.012 at 64 (the end rays set the cutoff while each line reaches half a cell
// beyond them); against the shear the grid itself makes (f times half width over cutoff) it
// follows the circle within 0.001 and 0.002.
TEST_F(TransferFunction, DiffractionLimitedColumnFollowsTheCircularPupil)
{
    paraboloid();
    struct Case {
        double divisions;
        double tolerance, on_the_grid;
    } cases[] = {{128, 0.005, 0.001}, {64, 0.015, 0.002}};
    for (const Case& c : cases) {
        ASSERT_EQ(prepare(c.divisions), 0);
        for (int azimuth : {0, 1}) {
            const double fc = azimuth == 1 ? pupil_span_y[0] : pupil_span_x[0];
            const double step = fc / 20;
            std::vector<double> m(26);
            double slope = 0, cutoff = 0;
            summation_flag = true;
            ASSERT_EQ(transfer_function_sum(TF_MODULUS, azimuth, 0, 25 * step, step, 0, 0, 0, m.data(), &slope, &cutoff), 0);
            summation_flag = false;
            EXPECT_NEAR(cutoff, fc, 1e-9 * fc);
            for (int k = 0; k <= 20; ++k) {
                const double f = k * step;
                EXPECT_NEAR(m[std::size_t(k)], diffraction_limited(f / fc), c.tolerance) << c.divisions << " az " << azimuth << " k " << k;
                EXPECT_NEAR(m[std::size_t(k)], diffraction_limited(shear(f, azimuth)), c.on_the_grid) << c.divisions << " az " << azimuth << " k " << k;
            }
            // Frequencies above the cutoff print 0; the one equal to it keeps its (small) value.
            EXPECT_GT(m[20], 0);
            for (int k = 21; k <= 25; ++k) EXPECT_EQ(m[std::size_t(k)], 0) << k;
        }
    }
}

// On a perfect image every path difference is 0: the modulus is the diffraction-limited column
// and the phase 0, in the printed table.
TEST_F(TransferFunction, PerfectImagePrintsItsOwnLimit)
{
    paraboloid();
    cond.aperture_divisions = 32;
    ASSERT_EQ(t.run("transfer_function 0 0 0 xdir 0 0"), 0) << t.shown_text();
    bool focus_line = false;
    for (const std::string& l : t.lines) focus_line |= l.find("Focus shift") != std::string::npos;
    EXPECT_FALSE(focus_line);  // a zero focus shift prints none
    const auto rows = table_rows();
    // The automatic range of a perfect image (RMS 0) is the pupil span, in ten steps.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_NEAR(rows[10][0], std::floor(pupil_span_x[0] + 0.5), 1e-6);
    EXPECT_EQ(rows[0][1], 1.0);
    for (const auto& r : rows) {
        EXPECT_NEAR(r[1], r[3], 1e-9) << r[0];
        EXPECT_EQ(r[2], 0) << r[0];
    }
}

TEST_F(TransferFunction, DefocusFollowsHopkins)
{
    paraboloid(0.025);
    ASSERT_EQ(prepare(64), 0);
    const double w020 = 0.025 * (1 - std::cos(2 * std::atan(0.05))) / 0.5e-3;
    ASSERT_NEAR(w020, 0.2494, 1e-3);
    for (int azimuth : {0, 1}) {
        const double fc = azimuth == 1 ? pupil_span_y[0] : pupil_span_x[0];
        const double step = fc / 20;
        std::vector<double> m(21), ph(21);
        double cutoff = 0, a = 0, b = 0;
        fit_reference_tilt(0, a, b, 0);
        ASSERT_EQ(transfer_function_sum(TF_MODULUS_PHASE, azimuth, 0, fc, step, a, b, 0, m.data(), ph.data(), &cutoff), 0);
        for (int k = 0; k <= 20; ++k) {
            const double expected = std::fabs(defocus_otf(shear(k * step, azimuth), w020));
            EXPECT_NEAR(m[std::size_t(k)], expected, 0.02) << "az " << azimuth << " k " << k;
        }
        // The defocus visibly lowers the curve below the limit of the same grid.
        EXPECT_LT(m[10], diffraction_limited(shear(10 * step, azimuth)) - 0.1);
    }
}

// The analytic slope counts the pupil area by its rays and its widths between the end rays, so
// on the grid it differs from the summed curve by about a cell in the pupil diameter: 1.6 % at
// 64 divisions, 0.8 % at 128.
TEST_F(TransferFunction, ZeroFrequencySlope)
{
    paraboloid();
    ASSERT_EQ(prepare(128), 0);
    const double fc = pupil_span_x[0];
    // The analytic branch of a uniformly filled pupil, -4 / (pi nu_c) ...
    const double g = 2 * std::floor(1 / (grid_unit * 128) + 0.5) * grid_unit;
    const double analytic = transfer_function_slope(0, 0, g, 1.0, 0);
    const double nu_c = fc / pupil_half_width_x[0];
    EXPECT_NEAR(analytic, -4 / (M_PI * nu_c), 0.015 * 4 / (M_PI * nu_c));
    // ... and the four-point estimate from the summed values (the branch a lens with special
    // surfaces takes) agree within 1 %.
    std::vector<double> m(4);
    double slope = 0, cutoff = 0;
    const double step = fc / 200;
    ASSERT_EQ(transfer_function_sum(TF_MODULUS, 0, 0, 3 * step, step, 0, 0, 0, m.data(), &slope, &cutoff), 0);
    EXPECT_DOUBLE_EQ(slope, analytic);
    const double estimate = (6 * m[1] - (11.0 / 3) * m[0] - 3 * m[2] + (2.0 / 3) * m[3]) * 0.5 / step;
    EXPECT_NEAR(estimate, analytic, 0.01 * std::fabs(analytic));
    // A hologram on the mirror makes the lens special: the slope is the estimate.
    HologramRecord h{};
    surface_table[1].hologram = &h;
    ASSERT_EQ(transfer_function_sum(TF_MODULUS, 0, 0, 3 * step, step, 0, 0, 0, m.data(), &slope, &cutoff), 0);
    surface_table[1].hologram = nullptr;
    EXPECT_NEAR(slope, estimate, 1e-9 * std::fabs(estimate));
}

// A blur disk of radius R_d (the paraboloid 0.2 mm out of focus): the transfer-function command
// takes the geometric form once the P-V exceeds SDMS, and it follows |2 J1(x)/x|.
TEST_F(TransferFunction, GeometricMtfOfTheBlurDisk)
{
    const double dz = 0.2, Rd = dz * std::tan(2 * std::atan(0.05));
    paraboloid(dz);
    ASSERT_EQ(prepare(64), 0);
    ASSERT_GT(wavefront_pv, 1.9);
    cond.mtf_wavefront_limit = 1;
    const double step = 0.5 / Rd / 20;  // nu R_d up to 0.5
    char line[96];
    std::snprintf(line, sizeof line, "transfer_function 0 0 0 xdir %.12g %.12g", 20 * step, step);
    ASSERT_EQ(t.run(line), 0) << t.shown_text();
    const std::vector<std::string> printed = t.lines;
    auto rows = table_rows();
    std::string all;
    for (const auto& l : printed) all += l + "\n";
    ASSERT_EQ(rows.size(), 21u) << all;
    for (const auto& r : rows) {
        const double x = 2 * M_PI * r[0] * Rd;
        const double expected = x < 1e-12 ? 1 : std::fabs(2 * std::cyl_bessel_j(1.0, x) / x);
        EXPECT_NEAR(r[1], expected, 0.01) << r[0];
        // The set is symmetric in x: no sine part, phase 0 or 180 where the curve is negative.
        EXPECT_TRUE(std::fabs(r[2]) < 1e-6 || std::fabs(std::fabs(r[2]) - 180) < 1e-6) << r[2];
    }
    // At a P-V equal to SDMS the wavefront-based form is used: its columns are then the same
    // heading with a diffraction limit below 1 at the first step.
    cond.mtf_wavefront_limit = wavefront_pv;
    ASSERT_EQ(t.run(line), 0) << t.shown_text();
    bool wavefront = false;
    for (const std::string& l : t.lines) wavefront |= l.find("WAVEFRONT MTF") != std::string::npos;
    EXPECT_TRUE(wavefront);
    t.lines.clear();
}

TEST_F(TransferFunction, GeometricMtfCases)
{
    // A point image has modulus 1 at every frequency.
    paraboloid();
    ASSERT_EQ(prepare(17.03), 0);
    std::vector<double> m(11), ph(11);
    ASSERT_EQ(geometric_mtf(3, 0, 0, 100, 10, 0, m.data(), ph.data()), 0);
    for (double v : m) EXPECT_NEAR(v, 1, 1e-9);
    // A mirror-symmetric set in x has no sine part: phase exactly 0 or 180.
    paraboloid(0.2);
    ASSERT_EQ(prepare(17.03, 1), 0);
    ASSERT_TRUE(ray_set_mirror);
    ASSERT_EQ(geometric_mtf(3, 0, 0, 100, 10, 0, m.data(), ph.data()), 0);
    for (double p : ph) EXPECT_TRUE(p == 0 || std::fabs(std::fabs(p) - 180) < 1e-9) << p;
}

// A mirror-symmetric set sums only the real part along x: every phase is 0; along y the full
// sum keeps the phase of a tilted reference.
TEST_F(TransferFunction, MirrorSetHasNoPhaseAlongX)
{
    paraboloid(0.025);
    ASSERT_EQ(prepare(32, 1), 0);
    ASSERT_TRUE(ray_set_mirror);
    std::vector<double> m(11), ph(11);
    double cutoff = 0;
    ASSERT_EQ(transfer_function_sum(TF_MODULUS_PHASE, 0, 0, pupil_span_x[0], pupil_span_x[0] / 10, 0.001, 0.001, 0,
                                    m.data(), ph.data(), &cutoff), 0);
    for (double p : ph) EXPECT_EQ(p, 0);
    ASSERT_EQ(transfer_function_sum(TF_MODULUS_PHASE, 1, 0, pupil_span_y[0], pupil_span_y[0] / 10, 0.001, 0.001, 0,
                                    m.data(), ph.data(), &cutoff), 0);
    bool phase = false;
    for (double p : ph) phase |= p != 0;
    EXPECT_TRUE(phase);
}

// Rays missing from a line (a gap) take the path with holes; a line without a hole in a set with
// the gap flag takes the plain path. Without path differences and with unit amplitudes each line
// adds, at a shear of h grid units, the overlap of its segments (each extended by half a step
// at both ends) shifted by +h with those shifted by -h, in steps of the grid: computed here from
// the rays' rows, for the whole pupil and for one with the column next to the axis taken out.
TEST_F(TransferFunction, LinesWithHoles)
{
    paraboloid();
    ASSERT_EQ(prepare(32), 0);
    const double fc = pupil_span_x[0], step = fc / 10, hw = pupil_half_width_x[0];
    const int N = int(std::floor(16200 / 32.0 + 0.5));
    auto overlaps = [&](double h) {
        std::map<int, std::vector<int>> rows;
        for (int i = 0; i < ray_set_count; ++i) rows[ray_set[std::size_t(i)].grid_y].push_back(ray_set[std::size_t(i)].grid_x);
        double sum = 0, E = 0;
        for (auto& [y, xs] : rows) {
            std::sort(xs.begin(), xs.end());
            std::vector<std::pair<double, double>> seg{{xs[0] - N, 0}};
            for (std::size_t i = 1; i < xs.size(); ++i)
                if (xs[i] - xs[i - 1] != 2 * N) seg.back().second = xs[i - 1] + N, seg.push_back({xs[i] - N, 0});
            seg.back().second = xs.back() + N;
            E += double(xs.size());
            for (const auto& a : seg)
                for (const auto& b : seg) sum += std::max(0.0, std::min(a.second + h, b.second - h) - std::max(a.first + h, b.first - h)) / (2 * N);
        }
        return sum / E;
    };
    auto check = [&](const char* what) {
        std::vector<double> m(11);
        double slope, cutoff;
        summation_flag = true;
        ASSERT_EQ(transfer_function_sum(TF_MODULUS, 0, 0, fc, step, 0, 0, 0, m.data(), &slope, &cutoff), 0);
        summation_flag = false;
        for (int k = 0; k <= 10; ++k)
            EXPECT_NEAR(m[std::size_t(k)], overlaps(k * step * hw / fc / grid_unit), 1e-9) << what << " k " << k;
    };
    check("whole pupil, plain path");
    ray_set_gap = true;
    check("whole pupil, gap flag");
    int kept = 0;
    for (int i = 0; i < ray_set_count; ++i)
        if (ray_set[std::size_t(i)].grid_x != N) ray_set[std::size_t(kept++)] = ray_set[std::size_t(i)];
    ASSERT_GT(ray_set_count - kept, 10);
    ray_set_count = kept;
    wavelength_ray_counts[0] = kept;
    check("a column taken out");
    ray_set_gap = false;
}

TEST_F(TransferFunction, ThroughFocusPeaksAtFocus)
{
    paraboloid();
    ASSERT_EQ(prepare(32), 0);
    std::vector<double> out(7);
    const double f = 0.3 * pupil_span_x[0];
    ASSERT_EQ(through_focus_mtf(false, false, true, 0, 0, f, 0.03, 0.01, out.data()), 0);
    for (int i = 0; i < 7; ++i) {
        if (i == 3) continue;
        EXPECT_LT(out[std::size_t(i)], out[3]) << i;
    }
    EXPECT_NEAR(out[2], out[4], 1e-3);  // symmetric about the focus
    // The automatic step is a fifth of the range: 11 focus values.
    ASSERT_EQ(t.run("transfer_function 1 0 0 ydir 0 0 0 0 0 0"), 0) << t.shown_text();
    EXPECT_EQ(table_rows(3).size(), 11u);
}

// Sizes beyond the table limit and non-finite values are refused before anything is printed;
// the ray set stays as it was.
TEST_F(TransferFunction, RefusedArguments)
{
    paraboloid();
    ASSERT_EQ(prepare(17.03), 0);
    const int count = ray_set_count;
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"transfer_function 0 0 0 xdir 100 0.001", "10000"},
        {"transfer_function 1 0 0 xdir 0 0 0 50 1 0.00001", "9999"},
        {"transfer_function 0 0 7 xdir", "Wavelength 7"},
        // A negative highest frequency and step make a small count of frequencies that would
        // shear the pupil backwards without end.
        {"transfer_function 0 0 0 xdir -1000 -100", "highest frequency"},
        {"transfer_function 0 0 0 xdir 0 -100", "frequency step"},
    };
    for (const Case& c : cases) {
        t.lines.clear();
        t.messages.clear();
        EXPECT_NE(t.run(c.line), 0) << c.line;
        EXPECT_TRUE(t.lines.empty()) << c.line << ": " << t.take_output();
        EXPECT_NE(t.shown_text().find(c.shown), std::string::npos) << c.line << ": " << t.shown_text();
        EXPECT_EQ(ray_set_count, count);
        EXPECT_TRUE(flag_test(kBitRaySetValid));
    }
}

// A wavelength whose rays all carry weight 0 (apodization with g > 200) has no transfer
// function: the polychromatic sum leaves it out instead of dividing by its zero energy.
TEST_F(TransferFunction, ZeroEnergyWavelengthIsLeftOut)
{
    paraboloid();
    lens.wavelength_table[1] = {0.6, 1.0};
    lens.wavelength_count = 2;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    cond.polychromatic = 1;
    ASSERT_EQ(prepare(16), 0);
    ASSERT_GT(wavelength_ray_counts[1], 0);
    const double fc = pupil_span_x[0], step = fc / 10;
    std::vector<double> both(11), one(11), ph(11);
    double cutoff = 0;
    ASSERT_EQ(transfer_function_sum_poly(TF_MODULUS_PHASE, 0, fc, step, 0, 0, 0, both.data(), ph.data(), &cutoff), 0);
    const int first = wavelength_ray_counts[0];
    for (int i = first; i < ray_set_count; ++i) ray_set[std::size_t(i)].weight = 0;
    ray_set_apodized = true;
    gaussian_x_param = gaussian_y_param = 1e-3;
    ASSERT_EQ(transfer_function_sum_poly(TF_MODULUS_PHASE, 0, fc, step, 0, 0, 0, one.data(), ph.data(), &cutoff), 0);
    std::vector<double> mono(11);
    double slope = 0;
    for (int i = 0; i < first; ++i) ray_set[std::size_t(i)].weight = 1;
    ASSERT_EQ(transfer_function_sum(TF_MODULUS, 0, 0, fc, step, 0, 0, 0, mono.data(), &slope, &cutoff), 0);
    for (int k = 0; k <= 10; ++k) {
        EXPECT_TRUE(std::isfinite(one[std::size_t(k)])) << k;
        EXPECT_NEAR(one[std::size_t(k)], mono[std::size_t(k)], 1e-12) << k;
    }
    // Every wavelength without energy: zeros, not a division by zero.
    for (int i = 0; i < ray_set_count; ++i) ray_set[std::size_t(i)].weight = 0;
    ASSERT_EQ(transfer_function_sum_poly(TF_MODULUS_PHASE, 0, fc, step, 0, 0, 0, one.data(), ph.data(), &cutoff), 0);
    for (double v : one) EXPECT_EQ(v, 0);
    ray_set_apodized = false;
}

}  // namespace
}  // namespace vr
