#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/glass_index.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

GlassCacheEntry sellmeier_bk7()
{
    GlassCacheEntry g{};
    g.dispersion_kind = kDispersionSellmeier;
    const double c[6] = {1.03961212, 0.231792344, 1.01046945, 0.00600069867, 0.0200179144, 103.560653};
    std::memcpy(g.coefficients, c, sizeof c);
    const double t[6] = {1.86e-06, 1.31e-08, -1.37e-11, 4.34e-07, 6.27e-10, 0.17};
    std::memcpy(g.thermal, t, sizeof t);
    g.thermal_kind = 1;
    return g;
}

using GlassIndex = LensFixture;

TEST_F(GlassIndex, FormulasAgainstPublishedIndices)
{
    // Published figures for N-BK7 at the d, F and C lines, 20 degrees C, 1 atm, relative to
    // air.
    lens.wavelength_table[0].wavelength = 0.5875618;
    lens.wavelength_table[1].wavelength = 0.4861327;
    lens.wavelength_table[2].wavelength = 0.6562725;
    const GlassCacheEntry bk7 = sellmeier_bk7();
    double n[3];
    ASSERT_EQ(compute_glass_indices(bk7, 3, n), 0);
    EXPECT_NEAR(n[0], 1.5168000345, 1e-9);
    EXPECT_NEAR(n[1], 1.5223762897, 1e-9);
    EXPECT_NEAR(n[2], 1.5143223473, 1e-9);

    // The Schott series in its Horner form against the plain sum of powers.
    GlassCacheEntry schott{};
    schott.dispersion_kind = kDispersionSchott;
    const double a[6] = {2.2718929, -0.010108077, 0.010592509, 0.00020816965, -7.6472538e-06, 4.9240991e-07};
    std::memcpy(schott.coefficients, a, sizeof a);
    for (double l : {0.4, 0.58756, 1.06}) {
        const double n2 = a[0] + a[1] * l * l + a[2] / (l * l) + a[3] / std::pow(l, 4) + a[4] / std::pow(l, 6) + a[5] / std::pow(l, 8);
        double got = 0;
        ASSERT_EQ(formula_index(schott, l, &got), 0);
        EXPECT_NEAR(got, std::sqrt(n2), 1e-13) << l;
    }

    GlassCacheEntry conrady{};
    conrady.dispersion_kind = kDispersionConrady;
    conrady.coefficients[0] = 1.5;
    conrady.coefficients[1] = 0.01;
    conrady.coefficients[2] = 0.0003;
    double got = 0;
    formula_index(conrady, 0.5, &got);
    EXPECT_NEAR(got, 1.5 + 0.01 / 0.5 + 0.0003 / std::pow(0.5, 3.5), 1e-14);

    // Sums out of range: 1e20 and result 1; the catalog figures use 1.0 instead.
    GlassCacheEntry bad{};
    bad.dispersion_kind = kDispersionSellmeier;
    bad.coefficients[0] = -5;
    bad.coefficients[3] = 0.01;
    EXPECT_EQ(formula_index(bad, 0.5, &got), 1);
    EXPECT_EQ(got, 1e20);
    EXPECT_EQ(compute_glass_indices(bad, 3, n), 1);
    EXPECT_EQ(n[0], 1e20);
    EXPECT_EQ(catalog_formula_index(bad, 0.5), 1.0);
    GlassCacheEntry none{};
    n[0] = 7;
    compute_glass_indices(none, 1, n);
    EXPECT_EQ(n[0], 1.0);
    GlassCacheEntry leave{};
    leave.dispersion_kind = kDispersionLeave;
    compute_glass_indices(leave, 1, n);
    EXPECT_EQ(n[0], 1.0);  // left as it was
}

TEST_F(GlassIndex, AirIndices)
{
    const double ns = standard_air_index(0.58756);
    EXPECT_NEAR(ns, 1.000277162260, 1e-12);
    EXPECT_NEAR(air_index_20(ns), 1.000272418549, 1e-12);
    EXPECT_NEAR(air_index_at(ns, 20.0, 1.0), 1.000272418549, 1e-12);
    EXPECT_NEAR(air_index_20(ns) / air_index_at(ns, 20.0, 0.5), 1.000136228746, 1e-12);
    EXPECT_EQ(standard_air_index(0.0), 1.000064328);
}

// The lens-condition correction evaluated again here, term by term.
double expected_hot_index(const GlassCacheEntry& g, double l, double T, double P)
{
    double n = 0;
    formula_index(g, l, &n);
    const double s = 1 / (l * l);
    const double ns = 1 + 1e-8 * (6432.8 + 2949810 / (146 - s) + 25540 / (41 - s));
    const double n20 = 1 + 0.9828847124 * (ns - 1);
    const double ntp = 1 + (ns - 1) * 1.05426262 * P * (1 + P * (0.00079724 - 1.1932e-5 * T)) / (1 + 0.003661 * T);
    const double dT = T - 20;
    const double* d = g.thermal;
    const double nabs = n * n20;
    const double dn = (nabs * nabs - 1) / (2 * nabs) *
                      (d[0] * dT + d[1] * dT * dT + d[2] * dT * dT * dT + (d[3] * dT + d[4] * dT * dT) / (l * l - d[5] * d[5]));
    return (nabs + dn) / ntp;
}

TEST_F(GlassIndex, TemperatureAndPressure)
{
    const GlassCacheEntry bk7 = sellmeier_bk7();
    double cold[3], hot[3];
    compute_glass_indices(bk7, 3, cold);
    lens.temperature = 100.0;
    lens.pressure = 0.6;
    compute_glass_indices(bk7, 3, hot);
    for (int k = 0; k < 3; ++k) {
        const double l = lens.wavelength_table[k].wavelength;
        EXPECT_NEAR(hot[k], expected_hot_index(bk7, l, 100.0, 0.6), 1e-13) << l;
        // The glass gets denser optically when heated (dn/dT > 0 for this glass).
        EXPECT_GT(hot[k] - cold[k], 1e-4);
    }

    // Exactly 20 degrees and 1 atm leave the catalog index; a lower pressure scales by the
    // air ratio.
    lens.temperature = 20.0;
    lens.pressure = 0.5;
    GlassCacheEntry plain = bk7;
    plain.thermal_kind = 0;
    compute_glass_indices(plain, 3, hot);
    for (int k = 0; k < 3; ++k) {
        const double l = lens.wavelength_table[k].wavelength;
        const double ns = standard_air_index(l);
        EXPECT_NEAR(hot[k], cold[k] * air_index_20(ns) / air_index_at(ns, 20.0, 0.5), 1e-14);
    }

    // A constant dn/dT at 1 atm: exactly n + dT D 1e-6, no air term.
    GlassCacheEntry constant = plain;
    constant.thermal_kind = 2;
    constant.thermal[0] = 2.5;
    lens.temperature = 30.0;
    lens.pressure = 1.0;
    compute_glass_indices(constant, 3, hot);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(hot[k], cold[k] + 10.0 * 2.5 * 1e-6);
}

TEST_F(GlassIndex, TableGlassInterpolation)
{
    double K = 0;
    const double l0 = table_wavelength_scale(&K);
    EXPECT_NEAR(l0, 0.554299241242, 1e-12);
    EXPECT_NEAR(K, 0.198668846333, 1e-12);
    auto x = [&](double l) { return (l - l0) / ((l - 0.143) * K); };
    EXPECT_NEAR(x(0.48613), -1.0, 1e-12);
    EXPECT_NEAR(x(0.65627), 1.0, 1e-12);
    EXPECT_NEAR(x(0.58756), 0.376592787944, 1e-12);

    // Through three points the interpolation reproduces them; a quadratic in x in between.
    const double w[3] = {0.48613, 0.58756, 0.65627};
    const double v[3] = {1.52, 1.51, 1.505};
    int e = add_table_glass("TAB", w, v, 3);
    ASSERT_GT(e, 0);
    ASSERT_EQ(interpolate_table_glass(e), e);
    EXPECT_NEAR(glass_cache[e].indices[0], 1.51, 1e-13);
    EXPECT_NEAR(glass_cache[e].indices[1], 1.52, 1e-13);
    EXPECT_NEAR(glass_cache[e].indices[2], 1.505, 1e-13);

    // One point: constant.
    const double one_w[1] = {0.5};
    const double one_v[1] = {1.6};
    e = add_table_glass("ONE", one_w, one_v, 1);
    ASSERT_EQ(interpolate_table_glass(e), e);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(glass_cache[e].indices[k], 1.6, 1e-14);

    // A repeated wavelength counts once (the last value), leaving one point: constant 1.7.
    const double rep_w[2] = {0.5, 0.5};
    const double rep_v[2] = {1.6, 1.7};
    e = add_table_glass("REP", rep_w, rep_v, 2);
    ASSERT_EQ(interpolate_table_glass(e), e);
    EXPECT_NEAR(glass_cache[e].indices[2], 1.7, 1e-14);

    // A lens wavelength below 0.144 takes the values by position.
    lens.wavelength_table[1].wavelength = 0.12;
    const double pos_w[3] = {0.5, 0.6, 0.0};
    const double pos_v[3] = {1.61, 1.62, 0.0};
    e = add_table_glass("POS", pos_w, pos_v, 3);
    ASSERT_EQ(interpolate_table_glass(e), e);
    EXPECT_EQ(glass_cache[e].indices[0], 1.61);
    EXPECT_EQ(glass_cache[e].indices[1], 1.62);
    EXPECT_EQ(glass_cache[e].indices[2], 1.61);  // value 0 -> the first value
    lens.wavelength_table[1].wavelength = 0.48613;

    // No kept point: the interpolation fails, -1392, indices unchanged.
    const double none_w[1] = {0.1};
    const double none_v[1] = {1.6};
    e = add_table_glass("NONE", none_w, none_v, 1);
    glass_cache[e].indices[0] = 9.0;
    clear_shown();
    EXPECT_EQ(interpolate_table_glass(e), ~e);
    EXPECT_EQ(glass_cache[e].indices[0], 9.0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message_with(kMsgTableInterpolationFailed, 0, "NONE"));
}

TEST_F(GlassIndex, ModelGlass)
{
    const double w[3] = {0.58756, 0.48613, 0.65627};
    const double v[3] = {1.6, 40.0, 0.0};
    const int e = add_table_glass("MODEL", w, v, 3);
    char name[11];
    pad_glass_name("MODEL", name);
    ASSERT_EQ(find_model_glass(name), e);
    const double n2 = 1.6 + 0.015 * (0.724006757580147 - 0.000478971605446 * 40);
    EXPECT_NEAR(glass_cache[e].table_values[1], n2, 1e-14);
    EXPECT_NEAR(n2, 1.6105727184, 1e-10);
    EXPECT_NEAR(glass_cache[e].table_values[2], n2 - 0.015, 1e-14);
    EXPECT_NEAR(glass_cache[e].indices[0], 1.6, 1e-12);
    EXPECT_NEAR(glass_cache[e].indices[1] - glass_cache[e].indices[2], 0.015, 1e-12);
    // Converted once: a second lookup leaves the table alone.
    ASSERT_EQ(find_model_glass(name), e);
    EXPECT_NEAR(glass_cache[e].table_values[1], n2, 1e-14);
}

TEST_F(GlassIndex, ReferenceGlassesGiveTheModelLine)
{
    const double stored[6] = {model_line_coefficients[0], model_line_coefficients[1], model_line_coefficients[2],
                              model_line_coefficients[3], model_line_coefficients[4], model_line_coefficients[5]};
    // Make the stored constants stale, then recompute them at the catalog lines.
    model_line_wavelengths[0] = 0.5;
    double c[6];
    model_glass_coefficients(c);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(c[k], stored[k], 1e-12 * std::max(1.0, std::fabs(stored[k]))) << k;
    EXPECT_EQ(model_line_wavelengths[0], 0.58756);

    // Other wavelengths give other constants, and they are remembered with their wavelengths.
    lens.wavelength_table[0].wavelength = 0.5461;
    model_glass_coefficients(c);
    EXPECT_GT(std::fabs(c[2] - stored[2]), 1e-4);
    EXPECT_EQ(model_line_wavelengths[0], 0.5461);
    for (int k = 0; k < 6; ++k) model_line_coefficients[k] = stored[k];
    for (int k = 0; k < 3; ++k) model_line_wavelengths[k] = lens.wavelength_table[k].wavelength;
    model_line_wavelengths[0] = 0.58756;
}

TEST_F(GlassIndex, Transmittance)
{
    GlassCacheEntry g{};
    g.transmission_kind = 1;
    g.transmission_count = 2;
    g.trans_wavelengths[0] = 0.5;
    g.trans_values[0] = 0.9;
    g.trans_wavelengths[1] = 0.6;
    g.trans_values[1] = 0.95;
    ASSERT_EQ(glass_transmission(g), 0);
    // 0.58756 lies 87.56 % into the interval: 0.94378 rounded to three digits.
    EXPECT_EQ(g.transmittances[0], round_significant(0.9 + 0.05 * 0.8756, 3));
    EXPECT_EQ(g.transmittances[1], 0.9);   // below the table: the end value
    EXPECT_EQ(g.transmittances[2], 0.95);  // above

    // Three pairs: the quadratic through them, rounded.
    g.transmission_count = 3;
    g.trans_wavelengths[2] = 0.7;
    g.trans_values[2] = 0.97123;
    ASSERT_EQ(glass_transmission(g), 0);
    auto lagrange = [&](double l) {
        const double* x = g.trans_wavelengths;
        const double* y = g.trans_values;
        return y[0] * (l - x[1]) * (l - x[2]) / ((x[0] - x[1]) * (x[0] - x[2])) +
               y[1] * (l - x[0]) * (l - x[2]) / ((x[1] - x[0]) * (x[1] - x[2])) +
               y[2] * (l - x[0]) * (l - x[1]) / ((x[2] - x[0]) * (x[2] - x[1]));
    };
    EXPECT_EQ(g.transmittances[0], round_significant(lagrange(0.58756), 3));
    EXPECT_EQ(g.transmittances[2], round_significant(lagrange(0.65627), 3));
    lens.wavelength_table[2].wavelength = 0.75;
    ASSERT_EQ(glass_transmission(g), 0);
    EXPECT_EQ(g.transmittances[2], 0.97123);  // beyond the table: end value, unrounded
    free_memory(g.transmittances);
}

}  // namespace
}  // namespace vr
