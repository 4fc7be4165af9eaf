/*
 * Turns glass records into refractive indices and transmittances at the wavelengths of the global
 * lens. compute_glass_indices takes an index from a dispersion formula or from a table and passes
 * it through correct_index, which moves it to the lens temperature and pressure. A model glass has
 * to go through convert_model_glass before its table values can be interpolated. The fitted
 * model-glass line is kept in file-level arrays between calls, and recompute_catalog_nd_vd briefly
 * writes into the lens wavelength table, so these functions depend on shared state.
 */
#include "optics/lens/glass_index.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_services.h"

namespace vr {

// The order is middle, short, long: the first index gives nd, and the second minus the third gives
// a positive dispersion.
double catalog_nd_vd_wavelengths[3] = {0.58756, 0.48613, 0.65627};
// These wavelengths are the key to model_line_coefficients: the coefficients hold only for them,
// so the two arrays must change together.
double model_line_wavelengths[3] = {0.58756, 0.48613, 0.65627};
// Entries 0 and 1 are intercept and slope of the partial dispersion against V, 2 and 3 the index
// and dispersion of glass C, 4 and 5 the dispersion slopes above and below that index.
double model_line_coefficients[6] = {0.724006757580147, -0.000478971605446, 1.48749006855839,
                                     0.006924105143404, 0.079208499674583, 0.025283911063413};
// Rows 0 and 1 give the partial-dispersion line, row 2 is the anchor glass C, and rows 3 and 4
// give the two dispersion slopes from that anchor.
const double kModelReferenceGlasses[5][6] = {
    {1.1273555, 0.124412303, 0.827100531, 0.00720341707, 0.0269835916, 100.384588},
    {1.34533359, 0.209073176, 0.937357162, 0.00997743871, 0.0470450767, 111.886764},
    {0.844309338, 0.344147824, 0.910790213, 0.00475111955, 0.0149814849, 97.8600293},
    {1.73848403, 0.311168974, 1.17490871, 0.0136068604, 0.0615960463, 121.922711},
    {1.34317774, 0.241144399, 0.994317969, 0.00704687339, 0.0229005, 92.7508526},
};

namespace {

// The table interpolation variable divides by the distance to this wavelength, so tabulated and
// lens wavelengths must lie above it.
constexpr double kTablePole = 0.143;

// Neville's polynomial through n points at x; -1 with fewer than two points or equal
// abscissae.
int neville(const double* xs, const double* ys, int n, double x, double* y)
{
    if (n < 2) return -1;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (xs[i] == xs[j]) return -1;
    // After pass m, p[i] is the value at x of the polynomial through points i to i+m. Ascending i
    // reads p[i+1] before it is overwritten. Points (0,1) and (1,3) at x = 0.5 give (-0.5 - 1.5) /
    // -1 = 2.
    std::vector<double> p(ys, ys + n);
    for (int m = 1; m < n; ++m)
        for (int i = 0; i < n - m; ++i)
            p[std::size_t(i)] = ((x - xs[i + m]) * p[std::size_t(i)] + (xs[i] - x) * p[std::size_t(i + 1)]) /
                                (xs[i] - xs[i + m]);
    *y = p[0];
    return 0;
}

// Gives n squared minus 1. The last three coefficients are squared wavelengths already, as they
// are subtracted from lambda squared directly.
double sellmeier_sum(const double* c, double lambda)
{
    const double l2 = lambda * lambda;
    return c[0] * l2 / (l2 - c[3]) + c[1] * l2 / (l2 - c[4]) + c[2] * l2 / (l2 - c[5]);
}

// Gives 0.0 when the lens has no wavelength table. The position k is not checked here, so callers
// must keep it inside the table.
double lens_wavelength(int k)
{
    return lens.wavelength_table ? lens.wavelength_table[k].wavelength : 0.0;
}

// The table of a kind-5 glass at the first count lens wavelengths into out; false when a
// wavelength fails (out untouched).
bool table_indices(const GlassCacheEntry& g, int count, double* out)
{
    if (!g.table_wavelengths || !g.table_values) return false;
    bool interpolate = true;
    // One wavelength this close to the pole, or a missing wavelength table, switches interpolation
    // off for the whole call.
    for (int k = 0; k < count; ++k)
        if (lens_wavelength(k) < 0.144) interpolate = false;
    std::vector<double> result(std::size_t(std::max(count, 0)));
    if (interpolate) {
        double K = 1.0;
        const double l0 = table_wavelength_scale(&K);
        auto x_of = [&](double l) { return (l - l0) / ((l - kTablePole) * K); };
        // The first tabulated wavelength at or below the pole ends the table, so unused zero
        // entries are left out.
        int points = 0;
        while (points < max_wavelengths && g.table_wavelengths[points] > kTablePole) ++points;
        std::vector<double> xs, ys;
        for (int i = 0; i < points; ++i) {
            bool later_equal = false;
            // Of points with equal wavelengths only the last is kept, because neville refuses
            // equal abscissae.
            for (int j = i + 1; j < points; ++j)
                if (std::fabs(g.table_wavelengths[i] - g.table_wavelengths[j]) <= 1e-40) later_equal = true;
            if (later_equal) continue;
            xs.push_back(x_of(g.table_wavelengths[i]));
            ys.push_back(g.table_values[i]);
        }
        // A second point with the same value makes a one-point table a constant, as neville needs
        // two points.
        if (xs.size() == 1) {
            xs.push_back(xs[0] + 0.1);
            ys.push_back(ys[0]);
        }
        for (int k = 0; k < count; ++k) {
            double y = 0.0;
            if (neville(xs.data(), ys.data(), int(xs.size()), x_of(lens_wavelength(k)), &y) != 0 || y < 1e-20)
                return false;
            result[std::size_t(k)] = y;
        }
    } else {
        for (int k = 0; k < count; ++k) {
            // Without interpolation the values are taken by position, value k for wavelength k,
            // and a missing one falls back to the first value.
            const double v = k < max_wavelengths ? g.table_values[k] : 0.0;
            result[std::size_t(k)] = v < 1e-20 ? g.table_values[0] : v;
        }
    }
    std::copy(result.begin(), result.end(), out);
    return true;
}

}  // namespace

int formula_index(const GlassCacheEntry& g, double lambda, double* n)
{
    const double* a = g.coefficients;
    switch (g.dispersion_kind) {
    case kDispersionNone:
        *n = 1.0;
        return 0;
    case kDispersionSchott: {
        const double x = 1.0 / (lambda * lambda);
        // Horner form of n² = a0 + a1·λ² + a2·x + a3·x² + a4·x³ + a5·x⁴ with x = 1/λ²; the final
        // division by x produces the λ² term.
        const double n2 = (((((a[5] * x + a[4]) * x + a[3]) * x + a[2]) * x + a[0]) * x + a[1]) / x;
        // Written as a negated comparison so that a NaN also lands in the out-of-range branch.
        if (!(n2 >= 1.0)) {
            *n = 1e20;
            return 1;
        }
        *n = std::sqrt(n2);
        return 0;
    }
    case kDispersionSellmeier: {
        const double s = sellmeier_sum(a, lambda);
        if (!(s >= 0.0)) {
            *n = 1e20;
            return 1;
        }
        *n = std::sqrt(1.0 + s);
        return 0;
    }
    case kDispersionConrady: {
        // The square root of x to the seventh is λ to the power -3.5. This kind has no range
        // check.
        const double x = 1.0 / lambda;
        *n = a[0] + a[1] * x + a[2] * std::sqrt(std::pow(x, 7));
        return 0;
    }
    default:
        return 0;
    }
}

double catalog_formula_index(const GlassCacheEntry& g, double lambda)
{
    // Starting at 1.0 also covers the kinds for which formula_index leaves the value alone.
    double n = 1.0;
    return formula_index(g, lambda, &n) != 0 ? 1.0 : n;
}

double standard_air_index(double lambda)
{
    const double l2 = lambda * lambda;
    // As the wavelength goes to zero both fractions vanish, which leaves 1 + 6432.8e-8; returning
    // that limit avoids dividing by zero.
    if (l2 < 1e-40) return 1.000064328;
    const double s = 1.0 / l2;
    return 1.0 + 1e-8 * (6432.8 + 2949810.0 / (146.0 - s) + 25540.0 / (41.0 - s));
}

// The factor equals what air_index_at gives at T = 20 and P = 1, so the two functions must be
// changed together or the correction will jump near catalog conditions.
double air_index_20(double ns)
{
    return 1.0 + 0.9828847124 * (ns - 1.0);
}

double air_index_at(double ns, double T, double P)
{
    return 1.0 + (ns - 1.0) * 1.05426262 * P * (1.0 + P * (0.00079724 - 1.1932e-5 * T)) /
                     (1.0 + 0.003661 * T);
}

double correct_index(const GlassCacheEntry& g, double lambda, double n, double T, double P)
{
    if (T == 20.0 && P == 1.0) return n;
    const double dT = T - 20.0;
    const double ns = standard_air_index(lambda);
    const double n20 = air_index_20(ns);
    const double ntp = air_index_at(ns, T, P);
    // The thermal formula works on the absolute index: multiply by the air index at catalog
    // conditions, add the change, then divide by the air index at the lens conditions.
    if (g.thermal_kind == 1) {
        const double* d = g.thermal;
        const double nabs = n * n20;
        const double dn = (nabs * nabs - 1.0) / (2.0 * nabs) *
                          (d[0] * dT + d[1] * dT * dT + d[2] * dT * dT * dT +
                           (d[3] * dT + d[4] * dT * dT) / (lambda * lambda - d[5] * d[5]));
        return (nabs + dn) / ntp;
    }
    // The single coefficient is in millionths per degree and acts on the relative index: 3 at 30
    // degrees adds 10 * 3e-6 = 3e-5.
    if (g.thermal_kind == 2) n += dT * g.thermal[0] * 1e-6;
    if (P != 1.0) n = n * n20 / ntp;
    return n;
}

int compute_glass_indices(const GlassCacheEntry& g, int count, double* out)
{
    // Keeps the loop within max_wavelengths whatever the caller asks for; out must hold that many
    // values.
    count = std::clamp(count, 0, max_wavelengths);
    if (g.dispersion_kind == kDispersionTable) {
        // A blank entry or a table that does not interpolate leaves the output as it is.
        if (g.name[0] == ' ' || g.name[0] == '\0' || !table_indices(g, count, out)) return 0;
    }
    int result = 0;
    for (int k = 0; k < count; ++k) {
        const double lambda = lens_wavelength(k);
        if (g.dispersion_kind >= kDispersionNone && g.dispersion_kind <= kDispersionConrady) {
            if (formula_index(g, lambda, &out[k]) != 0) {
                result = 1;
                continue;
            }
        } else if (g.dispersion_kind != kDispersionTable) {
            continue;
        }
        // Table indices are corrected as well, so tabulated values count as catalog-condition
        // values.
        out[k] = correct_index(g, lambda, out[k], lens.temperature, lens.pressure);
    }
    return result;
}

double table_wavelength_scale(double* K)
{
    const int n = lens.wavelength_count;
    *K = 1.0;
    if (n < 1 || !lens.wavelength_table) return 0.0;
    double lo = lens_wavelength(0), hi = lo;
    bool close_pair = false;
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, lens_wavelength(i));
        hi = std::max(hi, lens_wavelength(i));
        for (int j = i + 1; j < n; ++j)
            if (std::fabs(lens_wavelength(i) - lens_wavelength(j)) < 1e-10) close_pair = true;
    }
    // With one wavelength or coinciding ones the scale would collapse to zero, so K stays 1 and
    // the first wavelength becomes the origin.
    if (n < 2 || close_pair || hi - lo < 1e-10) return lens_wavelength(0);
    const double u = 1.0 / (lo - kTablePole);
    const double v = 1.0 / (hi - kTablePole);
    // Places the origin so that the variable runs from -1 at the shortest lens wavelength to +1 at
    // the longest. For 0.48613 and 0.65627, l0 is about 0.5543 and K about 0.1987.
    const double l0 = (lo * u + hi * v) / (u + v);
    *K = (hi - l0) / (hi - kTablePole);
    return l0;
}

int interpolate_table_glass(int entry)
{
    GlassCacheEntry& g = glass_cache[entry];
    if (!g.indices) return kOutOfMemory;
    // On failure the entry's earlier indices stay in place. The complement returned then is
    // negative even for entry 0 (~0 is -1).
    if (!table_indices(g, lens.wavelength_count, g.indices)) {
        show_offered_message(kMsgTableInterpolationFailed, 0, trimmed_glass_name(g.name).c_str());
        return ~entry;
    }
    return entry;
}

void sellmeier_reference_indices(double b1, double b2, double b3, double c1, double c2, double c3,
                                 double out[3])
{
    const double c[6] = {b1, b2, b3, c1, c2, c3};
    for (int k = 0; k < 3; ++k) {
        // A position beyond the lens's count uses wavelength 0, where the sum is zero and the
        // index comes out as 1.
        const double s = sellmeier_sum(c, k < lens.wavelength_count ? lens_wavelength(k) : 0.0);
        out[k] = s < 0.0 ? 1.0 : std::sqrt(1.0 + s);
    }
}

void model_glass_coefficients(double c[6])
{
    bool differs = false;
    for (int k = 0; k < 3; ++k)
        if (lens.wavelength_count > k && lens_wavelength(k) != model_line_wavelengths[k]) differs = true;
    // The line is refitted only for three or more wavelengths that differ from the stored key;
    // otherwise the last fit is handed out again.
    if (lens.wavelength_count > 2 && differs) {
        double idx[5][3];
        for (int g = 0; g < 5; ++g) {
            const double* r = kModelReferenceGlasses[g];
            sellmeier_reference_indices(r[0], r[1], r[2], r[3], r[4], r[5], idx[g]);
        }
        double* m = model_line_coefficients;
        // Equal second and third wavelengths would make these divisors zero, so the first two
        // coefficients then keep their earlier values.
        if (lens_wavelength(1) != lens_wavelength(2)) {
            const double* a = idx[0];
            const double* b = idx[1];
            const double va = (a[0] - 1.0) / (a[1] - a[2]);
            const double pa = (a[1] - a[0]) / (a[1] - a[2]);
            const double pb = (b[1] - b[0]) / (b[1] - b[2]);
            const double vb = (b[1] - 1.0) / (b[1] - b[2]);
            m[1] = (pa - pb) / (va - vb);
            m[0] = pa - m[1] * va;
        }
        m[2] = idx[2][0];
        m[3] = idx[2][1] - idx[2][2];
        m[4] = ((idx[3][1] - idx[3][2]) - m[3]) / (idx[3][0] - m[2]);
        m[5] = ((idx[4][1] - idx[4][2]) - m[3]) / (idx[4][0] - m[2]);
        for (int k = 0; k < 3; ++k) model_line_wavelengths[k] = lens_wavelength(k);
    }
    std::copy(model_line_coefficients, model_line_coefficients + 6, c);
}

void convert_model_glass(GlassCacheEntry& g)
{
    if (!g.table_wavelengths || !g.table_values) return;
    // A zero third value marks an unconverted model glass. Conversion normally fills it, so a
    // second call changes nothing.
    if (g.table_values[2] != 0.0) return;
    double c[6];
    model_glass_coefficients(c);
    const double nd = g.table_values[0];
    const double V = g.table_values[1];
    double D;
    // A second value above 2 is read as V, a smaller one as an index.
    if (V > 2.0) {
        D = (nd - 1.0) / V;
    } else {
        // A two-wavelength model glass holds an index as its second value: take the glass's
        // dispersion from the reference lines through glass C and glasses D and E, whichever
        // lies on the same side of glass C's index.
        const double slope = nd >= c[2] ? c[4] : c[5];
        D = c[3] + slope * (nd - c[2]);
    }
    // With the initial coefficients, nd 1.5168 and V 64.17 give D = 0.008054 and a partial
    // dispersion of 0.6933, so the second index is 1.52238 and the third 1.51433. The third is
    // derived from the new second value, so the order matters.
    if (g.table_wavelengths[1] > 0.0) g.table_values[1] = nd + D * (c[0] + c[1] * (V > 2.0 ? V : (nd - 1.0) / D));
    if (g.table_wavelengths[2] > 0.0) g.table_values[2] = g.table_values[1] - D;
}

int glass_transmission(GlassCacheEntry& g)
{
    if (g.transmission_kind != 1) return 0;
    // The array is allocated once at full size and stays with the entry, so later calls reuse it.
    if (!g.transmittances) {
        g.transmittances = static_cast<double*>(alloc_array(std::size_t(max_wavelengths), sizeof(double)));
        if (!g.transmittances) return kOutOfMemory;
        std::fill(g.transmittances, g.transmittances + max_wavelengths, 1.0);
    }
    const int m = std::clamp<int>(g.transmission_count, 0, kMaxTransmissionPairs);
    const double* w = g.trans_wavelengths;
    const double* t = g.trans_values;
    for (int k = 0; k < lens.wavelength_count && k < max_wavelengths; ++k) {
        const double l = lens_wavelength(k);
        if (m == 0) {
            g.transmittances[k] = 1.0;
            continue;
        }
        // Outside the tabulated range the end value is held. A one-pair table is settled by these
        // two tests, so the code below can count on two pairs.
        if (l <= w[0]) {
            g.transmittances[k] = t[0];
            continue;
        }
        if (l >= w[m - 1]) {
            g.transmittances[k] = t[m - 1];
            continue;
        }
        int i = 0;
        while (i + 1 < m - 1 && !(w[i] <= l && l <= w[i + 1])) ++i;
        auto linear = [&](int a) {
            const double span = w[a + 1] - w[a];
            const double slope = std::fabs(span) < 1e-40 ? 0.0 : (t[a + 1] - t[a]) / span;
            return t[a] + slope * (l - w[a]);
        };
        double v;
        if (m == 2) {
            v = linear(i);
        } else {
            // The parabola uses the bracketing pair plus the nearer outer neighbour. With 0.4,
            // 0.5, 0.6, 0.8 and l = 0.52, the left point is 0.12 away and the right 0.28, so a =
            // 0. The tests on i come first and keep w[i - 1] and w[i + 2] inside the table.
            int a = i - 1;
            if (i == 0 || (i + 1 != m - 1 && w[i + 2] - l <= l - w[i - 1])) a = i;
            const double* x = w + a;
            const double* y = t + a;
            // Equal abscissae would divide by zero in the parabola; linear treats a zero span as
            // flat.
            if (x[0] == x[1] || x[1] == x[2] || x[0] == x[2]) {
                v = linear(i);
            } else {
                v = y[0] * (l - x[1]) * (l - x[2]) / ((x[0] - x[1]) * (x[0] - x[2])) +
                    y[1] * (l - x[0]) * (l - x[2]) / ((x[1] - x[0]) * (x[1] - x[2])) +
                    y[2] * (l - x[0]) * (l - x[1]) / ((x[2] - x[0]) * (x[2] - x[1]));
            }
        }
        // A parabola can dip below zero between small values, hence the floor before rounding to
        // three significant digits.
        g.transmittances[k] = round_significant(std::max(v, 0.0), 3);
    }
    return 0;
}

// Either output pointer may be null; entry and catalog must be valid, as neither is checked.
int catalog_glass_nd_vd(int entry, int catalog, double* nd, double* vd)
{
    const CatalogGlassEntry& e = glass_catalogs[catalog].entries[entry];
    if (nd) *nd = e.nd;
    if (vd) *vd = e.vd;
    return 0;
}

int recompute_catalog_nd_vd()
{
    GlassCacheEntry work{};
    double n[3];
    // The three figures need three wavelengths; a lens with fewer keeps the missing ones at
    // the catalog lines rather than whatever lies beyond the count in the table.
    double saved[3];
    const int had = lens.wavelength_count;
    static const double lines[3] = {0.58756, 0.48613, 0.65627};
    for (int k = 0; k < 3; ++k) {
        saved[k] = lens_wavelength(k);
        if (k >= had && k < max_wavelengths) lens.wavelength_table[k].wavelength = lines[k];
    }
    for (int c = 0; c < kCatalogSlots; ++c) {
        for (int i = 0; i < glass_catalogs[c].count; ++i) {
            CatalogGlassEntry& e = glass_catalogs[c].entries[i];
            read_glass_record(e.file_offset, c, &work);
            // The figures are taken at the lens temperature and pressure as well as its
            // wavelengths. An index out of range at any of the three sets both to zero.
            if (compute_glass_indices(work, 3, n) != 0) {
                e.nd = e.vd = 0.0;
                continue;
            }
            e.nd = n[0];
            e.vd = std::fabs(n[1] - n[2]) <= 1e-40 ? 0.0 : (n[0] - 1.0) / (n[1] - n[2]);
        }
    }
    // Undoes the temporary lines written above. Leaving the function before this loop would leave
    // foreign wavelengths in the lens table.
    for (int k = 0; k < 3 && k < max_wavelengths; ++k) {
        if (k < had) catalog_nd_vd_wavelengths[k] = saved[k];
        else lens.wavelength_table[k].wavelength = saved[k];
    }
    return 0;
}

}  // namespace vr
