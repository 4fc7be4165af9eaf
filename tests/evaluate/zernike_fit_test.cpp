// The Fringe Zernike fit: a wavefront made of chosen coefficients on a hand-made ray set comes
// back, mirror sets drop the odd-in-x terms, a pupil without spread in x gives zero pivots and
// zero coefficients, the term counts, the defocused paraboloid's symmetric terms against its
// defocus W020, and the two front ends run the detailed commands and record them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/command_line.h"
#include "framework/command/handler_table.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/zernike_fit.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/paraboloid_fixture.h"

namespace vr {
namespace {

class ZernikeFit : public test::ParaboloidAnalysis {
protected:
    // A set on the square grid of `divisions` inside the unit pupil (x > 0 only for a mirror
    // set), every ray's path difference from wave(y, x); pupil points left 0 so that the fit
    // takes the grid coordinates.
    template <class F>
    void synthetic_set(double divisions, bool mirror, F wave, bool column_only = false)
    {
        const int N = int(std::floor(16200 / divisions + 0.5)), t2 = int((divisions - 1) / 2);
        const int y0 = -(2 * t2 + 1) * N;
        ray_set_count = 0;
        for (int k = 0; k <= int(divisions); ++k)
            for (int j = 0; j <= int(divisions) + 1; ++j) {
                const int gy = y0 + 2 * N * k, gx = y0 + 2 * N * j;
                const double Y = gy * grid_unit, X = gx * grid_unit;
                if (X * X + Y * Y > 1 || (mirror && gx <= 0) || (column_only && gx != N)) continue;
                RaySetRay& r = ray_set[std::size_t(ray_set_count++)];
                r = RaySetRay{};
                r.grid_x = gx;
                r.grid_y = gy;
                r.weight = 1;
                r.opd = wave(Y, X);
            }
        std::fill(wavelength_ray_counts.begin(), wavelength_ray_counts.end(), 0);
        wavelength_ray_counts[0] = ray_set_count;
        pupil_half_width_x[0] = pupil_half_width_y[0] = 0;
        ray_set_mirror = mirror;
        ray_set_wavelength = 0;
        lens.opd_wavefront = 0;  // the fit in lens units, as the path differences were made
    }
};

TEST_F(ZernikeFit, SyntheticWavefrontComesBack)
{
    paraboloid();
    std::vector<double> chosen(kMaxZernikeTerms + 1);
    for (int k = 0; k <= kMaxZernikeTerms; ++k) chosen[std::size_t(k)] = 0.01 * std::sin(1.0 + 2.3 * k);
    synthetic_set(24, false, [&](double y, double x) {
        double z[kMaxZernikeTerms + 1];
        fringe_zernike_terms(y, x, z);  // u = y, v = x
        double w = 0;
        for (int k = 0; k <= kMaxZernikeTerms; ++k) w += chosen[std::size_t(k)] * z[k];
        return w;
    });
    double c[kMaxZernikeTerms + 2];
    ASSERT_EQ(zernike_fit_wavelength(0, kMaxZernikeTerms, ZernikeReference{}, c), 0);
    for (int k = 0; k <= kMaxZernikeTerms; ++k) EXPECT_NEAR(c[k], chosen[std::size_t(k)], 1e-10) << k;
    EXPECT_LT(c[kMaxZernikeTerms + 1], 1e-7);  // the square root of a rounding difference
    // With ZRXR on the pair is (x, y): the same set read that way puts term 1's content on x.
    lens.zrxr = 1;
    synthetic_set(24, false, [](double y, double) { return 0.5 * y; });
    ASSERT_EQ(zernike_fit_wavelength(0, 2, ZernikeReference{}, c), 0);
    EXPECT_NEAR(c[1], 0, 1e-12);
    EXPECT_NEAR(c[2], 0.5, 1e-12);
    lens.zrxr = 0;
}

TEST_F(ZernikeFit, TermCounts)
{
    struct Case {
        int N, T;
    } cases[] = {{0, 36}, {40, 36}, {36, 36}, {25, 36}, {24, 24}, {16, 24}, {15, 15}, {9, 15}, {8, 8},
                 {5, 8}, {4, 8}, {3, 2}, {2, 2}, {1, 1}};
    for (const Case& c : cases) EXPECT_EQ(zernike_term_count(c.N), c.T) << c.N;
    // The RMS divisors: 2(n + 1) with an azimuthal part, n + 1 without.
    const int D[] = {4, 4, 3, 6, 6, 8, 8, 5, 8, 8, 10, 10, 12, 12, 7};
    for (int k = 1; k <= 15; ++k) EXPECT_EQ(zernike_rms_divisor(k), D[k - 1]) << k;
    EXPECT_EQ(zernike_rms_divisor(36), 13);
}

// Each stored ray of a mirror set stands for itself and its mirror image: the wavefront is even
// in x whatever the stored half holds, and the odd-in-x terms (those in v = x to an odd power)
// come out 0.
TEST_F(ZernikeFit, MirrorSetHasNoOddTerms)
{
    paraboloid();
    synthetic_set(21, true, [](double y, double x) { return 0.2 * y + 0.3 * x + 0.1 * x * x * x + 0.05 * (2 * (x * x + y * y) - 1); });
    double c[kMaxZernikeTerms + 2];
    ASSERT_EQ(zernike_fit_wavelength(0, 15, ZernikeReference{}, c), 0);
    for (int k : {2, 5, 7, 10, 12, 14}) EXPECT_NEAR(c[k], 0, 1e-12) << k;
    EXPECT_NEAR(c[1], 0.2, 1e-12);  // rows symmetric in y: |x| has no y part
}

// A single column of rays has no spread in x: the x terms have zero pivots and report 0, the y
// terms are still fitted.
TEST_F(ZernikeFit, ZeroPivotsReportZero)
{
    paraboloid();
    synthetic_set(20, false, [](double y, double) { return 0.4 * y; }, true);
    double c[kMaxZernikeTerms + 2];
    ASSERT_EQ(zernike_fit_wavelength(0, 2, ZernikeReference{}, c), 0);
    EXPECT_NEAR(c[1], 0.4, 1e-12);
    EXPECT_EQ(c[2], 0);
    EXPECT_LT(c[3], 1e-7);
    // Fewer samples than terms: every coefficient stays finite.
    ASSERT_EQ(zernike_fit_wavelength(0, 36, ZernikeReference{}, c), 0);
    for (int k = 0; k <= 37; ++k) EXPECT_TRUE(std::isfinite(c[k])) << k;
}

// The paraboloid out of focus: only the rotationally symmetric terms, the focus term half of
// the defocus W020 (the wavefront 100 (dz / 0.05) 2t^2 / (1 + t^2) waves, t = 0.05 rho, is
// W020 rho^2 with a small rho^4 part).
TEST_F(ZernikeFit, DefocusedParaboloid)
{
    const double dz = 0.025;
    paraboloid(dz);
    cond.aperture_divisions = 32;
    flag_clear(kBitRaySetValid);
    ASSERT_EQ(prepare_ray_set(), 0);
    lens.opd_wavefront = 1;
    const double w020 = dz * (1 - std::cos(2 * std::atan(0.05))) / 0.5e-3;
    double c[kMaxZernikeTerms + 2];
    ASSERT_EQ(zernike_fit_wavelength(0, 36, zernike_reference(13, 0, 0, 0, 0), c), 0);
    for (int k = 1; k <= 36; ++k) {
        const bool symmetric = k == 3 || k == 8 || k == 15 || k == 24 || k == 35 || k == 36;
        if (symmetric) continue;
        EXPECT_NEAR(c[k], 0, 1e-9) << k;
    }
    EXPECT_NEAR(std::fabs(c[3]), w020 / 2, 0.01 * w020 / 2);
    EXPECT_LT(std::fabs(c[8]), 0.01 * std::fabs(c[3]));
    t.lines.clear();
    ASSERT_EQ(t.run("zernike_fit tlt 0 0 0 0 8"), 0) << t.shown_text();
    const std::string out = t.take_output();
    EXPECT_NE(out.find("Z3 focus"), std::string::npos) << out;
    EXPECT_EQ(out.find("Z9 "), std::string::npos) << out;
    lens.opd_wavefront = 0;
}

TEST_F(ZernikeFit, CommandsRefuseAndSkip)
{
    paraboloid(0.025);
    lens.wavelength_table[1] = {0.6, 1.0};
    lens.wavelength_count = 2;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(aim(0), 0);
    cond.aperture_divisions = 16;
    flag_clear(kBitRaySetValid);
    ASSERT_EQ(prepare_ray_set(), 0);  // monochromatic: wavelength 2 has no rays
    ASSERT_EQ(wavelength_ray_counts[1], 0);
    t.messages.clear();
    EXPECT_NE(t.run("zernike_fit tlt 0 0 0 0 -1"), 0);
    EXPECT_NE(t.shown_text().find("number of Zernike terms"), std::string::npos) << t.shown_text();
    EXPECT_NE(t.run("zernike_fit tlt 2"), 0);
    EXPECT_NE(t.shown_text().find("Wavelength 2"), std::string::npos) << t.shown_text();
    // The polychromatic fit leaves the wavelength without rays out: its result is that of
    // wavelength 1, not half of it.
    t.lines.clear();
    ASSERT_EQ(t.run("zernike_fit tlt 1 0 0 0 3"), 0) << t.shown_text();
    const std::string mono = t.take_output();
    ASSERT_EQ(t.run("zernike_fit_poly tlt 0 0 0 3"), 0) << t.shown_text();
    const std::string poly = t.take_output();
    auto after_heading = [](const std::string& s) { return s.substr(s.find("Fringe")); };
    EXPECT_EQ(after_heading(mono), after_heading(poly)) << mono << poly;
}

// The front ends run the detailed commands with rewritten arguments and record those.
TEST_F(ZernikeFit, FrontEnds)
{
    paraboloid(0.025);
    cond.aperture_divisions = 16;
    history_commit = 1;
    struct Case {
        const char* line;
        const char* printed;
        const char* recorded;
    } cases[] = {
        {"spot_size_front 1 0 0", "AT BEST Y FOCUS", "spot_size 3"},
        {"spot_size_front 0 0 0.01", "Focus shift", "spot_size 0 0.01"},
        {"spot_analysis 1 1 0 0 0 0 1 0", "Reference: best fit of tilt", "spot_report 1 1 "},
        {"spot_analysis 2 1 0 0 0 0 1 3", "Z2", "zernike_fit 13 1 "},
    };
    for (const Case& c : cases) {
        t.lines.clear();
        ASSERT_EQ(t.run(c.line), 0) << c.line << t.shown_text();
        const std::string out = t.take_output();
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.line << "\n" << out;
        EXPECT_EQ(std::string(history_slot()).rfind(c.recorded, 0), 0u) << c.line << ": " << history_slot();
    }
    history_commit = 0;
}

}  // namespace
}  // namespace vr
