// Fringe Zernike fit of the ray set's wavefront: the wavefront of each ray against a reference
// point, regressed on the terms with an intercept through an LDL' elimination of the covariance
// matrix of the samples.
#include "optics/evaluate/zernike_fit.h"

#include <cmath>
#include <new>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

// Magnitudes below this count as zero, so a flat sphere, a vanishing direction cosine or a
// collapsed scale is tested before it becomes a divisor.
constexpr double kTiny = 1e-40;
constexpr int kPrefEntrancePupilWavefront = 74;
constexpr int kMsgTitle = -2531;
constexpr int kMsgWavelength = -416;  // values: int
constexpr int kMsgAllWavelengths = -2565;
constexpr int kMsgTermsYX = -2623;
constexpr int kMsgTermsXY = -2624;
constexpr int kMsgFirstTerm = -2468;  // -2468 - i labels coefficient i
constexpr int kMsgTermRms = -2505;
constexpr int kMsgResidual = -2506;
constexpr int kVars = kMaxZernikeTerms + 2;  // piston, 36 terms, the wavefront

// Indexed by kind - 10, which is why begin_fit must reject other kinds before a heading is
// printed.
const char* const kReferenceWords[] = {"add", "tfc", "ref", "tlt"};

}  // namespace

// Writes all 37 entries whatever the number of terms fitted, so z needs at least that room.
// Products of r^n cos nt and r^n sin nt replace angles, so the pupil centre needs no special case.
// At (1, 0) the piston, symmetric and cosine terms are all 1 and the sine terms 0.
void fringe_zernike_terms(double u, double v, double* z)
{
    const double r2 = u * u + v * v, r4 = r2 * r2, r6 = r4 * r2, r8 = r4 * r4, r10 = r8 * r2, r12 = r6 * r6;
    const double c2 = u * u - v * v, s2 = 2 * u * v;         // cos 2t, sin 2t times r^2
    const double c3 = u * u * u - 3 * u * v * v, s3 = 3 * u * u * v - v * v * v;
    // Angle-sum identities: cos 4t comes from doubling 2t, and cos 5t from adding 2t and 3t, with
    // the powers of r multiplying along.
    const double c4 = c2 * c2 - s2 * s2, s4 = 2 * c2 * s2;
    const double c5 = c2 * c3 - s2 * s3, s5 = s2 * c3 + c2 * s3;
    z[0] = 1;
    z[1] = u;
    z[2] = v;
    z[3] = 2 * r2 - 1;
    z[4] = c2;
    z[5] = s2;
    z[6] = u * (3 * r2 - 2);
    z[7] = v * (3 * r2 - 2);
    z[8] = 6 * r4 - 6 * r2 + 1;
    z[9] = c3;
    z[10] = s3;
    z[11] = c2 * (4 * r2 - 3);
    z[12] = s2 * (4 * r2 - 3);
    z[13] = u * (10 * r4 - 12 * r2 + 3);
    z[14] = v * (10 * r4 - 12 * r2 + 3);
    z[15] = 20 * r6 - 30 * r4 + 12 * r2 - 1;
    z[16] = c4;
    z[17] = s4;
    z[18] = c3 * (5 * r2 - 4);
    z[19] = s3 * (5 * r2 - 4);
    z[20] = c2 * (15 * r4 - 20 * r2 + 6);
    z[21] = s2 * (15 * r4 - 20 * r2 + 6);
    z[22] = u * (35 * r6 - 60 * r4 + 30 * r2 - 4);
    z[23] = v * (35 * r6 - 60 * r4 + 30 * r2 - 4);
    z[24] = 70 * r8 - 140 * r6 + 90 * r4 - 20 * r2 + 1;
    z[25] = c5;
    z[26] = s5;
    z[27] = c4 * (6 * r2 - 5);
    z[28] = s4 * (6 * r2 - 5);
    z[29] = c3 * (21 * r4 - 30 * r2 + 10);
    z[30] = s3 * (21 * r4 - 30 * r2 + 10);
    z[31] = c2 * (56 * r6 - 105 * r4 + 60 * r2 - 10);
    z[32] = s2 * (56 * r6 - 105 * r4 + 60 * r2 - 10);
    z[33] = u * (126 * r8 - 280 * r6 + 210 * r4 - 60 * r2 + 5);
    z[34] = v * (126 * r8 - 280 * r6 + 210 * r4 - 60 * r2 + 5);
    z[35] = 252 * r10 - 630 * r8 + 560 * r6 - 210 * r4 + 30 * r2 - 1;
    z[36] = 924 * r12 - 2772 * r10 + 3150 * r8 - 1680 * r6 + 420 * r4 - 42 * r2 + 1;
}

// Dividing a squared coefficient by this gives the term's mean square over a uniformly filled unit
// disc. An index outside 0 to 36 gives 1.
int zernike_rms_divisor(int k)
{
    // 2(n + 1) for the terms with an azimuthal part, n + 1 for the rotationally symmetric ones.
    static const int D[kMaxZernikeTerms + 1] = {1,  4,  4,  3,  6,  6,  8,  8,  5,  8,  8,  10, 10,
                                                12, 12, 7,  10, 10, 12, 12, 14, 14, 16, 16, 9,  12,
                                                12, 14, 14, 16, 16, 18, 18, 20, 20, 11, 13};
    return k >= 0 && k <= kMaxZernikeTerms ? D[k] : 1;
}

// Rounds a request up to a complete set: 10 gives c = 11, then 16, so 15 terms are fitted;
// anything above 24 gives 36. A request for 3 is the exception and goes down to 2, the two tilts.
int zernike_term_count(int N)
{
    int c = N == 0 ? 37 : N + 1;
    if (c > 25) c = 37;
    else if (c > 16) c = 25;
    else if (c > 9) c = 16;
    else if (c > 4) c = 9;
    else if (c == 4) c = 3;
    return c - 1;
}

// Kind 10 adds the given a and b to the fitted point, 11 takes all three values from the fit, 12
// takes the given ones unchanged, and 13 takes a and b from the fit. All but 11 keep the given
// focus c.
ZernikeReference zernike_reference(int kind, int w, double a, double b, double c)
{
    ZernikeReference r;
    if (kind == 10) {
        double fa = 0, fb = 0, fc = c;
        spot_reference(10, w, fa, fb, fc);
        r.a = fa + a, r.b = fb + b, r.c = c;
    } else if (kind == 11) {
        double fa = 0, fb = 0, fc = 0;
        spot_reference(11, w, fa, fb, fc);
        r.a = fa, r.b = fb, r.c = fc;
    } else if (kind == 12) {
        r.a = a, r.b = b, r.c = c;
    } else {
        double fa = 0, fb = 0, fc = c;
        spot_reference(13, w, fa, fb, fc);
        r.a = fa, r.b = fb, r.c = c;
    }
    // The focus is the caller's own number for these kinds and is scaled here; kind 11 gets its
    // focus from spot_reference and must not be scaled again.
    if (kind != 11) r.c *= frame_focus_scale();
    const RayRecord& ref = reference_ray;
    if (lens.wrsp && !lens.afocal) {
        r.sphere = true;
        const double R = ref.ref_sphere_radius;
        if (std::fabs(ref.dir_m) >= kTiny) {
            // Moves the lateral shifts back along the reference ray by the focus shift, so a and b
            // are measured from that ray. The sphere's radius grows by the same path: R = 100, c =
            // 0.5 and dir_m = 1 give k = 1 / 100.5.
            r.b -= ref.dir_k / ref.dir_m * r.c;
            r.a -= ref.dir_l / ref.dir_m * r.c;
            const double d = R + r.c / ref.dir_m;
            r.k = std::fabs(d) < kTiny ? 0 : 1 / d;
        } else {
            r.k = std::fabs(R) < kTiny ? 0 : 1 / R;
        }
    }
    return r;
}

int zernike_fit_wavelength(int w, int T, const ZernikeReference& ref, double* coefficients)
{
    // The caller's array must hold T + 2 values. Clearing them first means a wavelength without
    // rays returns 0 with a fit of zeros.
    for (int i = 0; i <= T + 1; ++i) coefficients[i] = 0;
    const int first = rs::first_ray(w), count = rs::rays(w);
    if (count <= 0 || T < 1 || T > kMaxZernikeTerms) return 0;
    const double n = image_space_index(w);
    // Turns lengths into waves when the wavefront is wanted that way: lens_units 1 and lambda 0.5
    // give a factor of 2000.
    const double s = lens.opd_wavefront ? lens.lens_units / (rs::lambda(w) * 0.001) : 1;
    const double R = reference_ray.ref_sphere_radius;
    // Half the curvature difference between the original and the shifted sphere, times the index.
    // Multiplied by a squared pupil distance it gives the path change from refocusing; without a
    // focus shift it is 0 and the term is dropped.
    const double q = ref.sphere ? ((std::fabs(R) < kTiny ? 0 : 1 / R) - ref.k) * n / 2 : 0;
    const bool defocus_term = ref.sphere && std::fabs(q) > kTiny;

    // Pupil normalisation: the outermost rays at their place on the unit pupil grid.
    double X = 0, Y = 0;
    for (int i = first; i < first + count; ++i) {
        X = std::max(X, std::fabs(ray_set[std::size_t(i)].pupil_point[0]));
        Y = std::max(Y, std::fabs(ray_set[std::size_t(i)].pupil_point[1]));
    }
    const double hx = pupil_half_width_x[std::size_t(w)], hy = pupil_half_width_y[std::size_t(w)];
    double C = 0;
    // C is set inside the condition, after the tests that keep its divisors positive. With X = 9
    // and hx = 0.9 the ratio is 10, so the outermost ray lands at 0.9. If a test fails, the launch
    // grid supplies the coordinates and C is never used as a divisor.
    const bool from_sphere = !pref_flag(kPrefEntrancePupilWavefront) && X > 0 && Y > 0 && hx > 0 && hy > 0 &&
                             std::fabs(C = std::max(X / hx, Y / hy)) > kTiny;

    const int V = T + 1;  // variables 1..T terms, T + 1 the wavefront
    std::vector<double> sums, cross;
    try {
        sums.assign(std::size_t(V) + 1, 0.0);
        cross.assign(std::size_t(V + 1) * std::size_t(V + 1), 0.0);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    auto at = [&](int i, int j) -> double& { return cross[std::size_t(i) * std::size_t(V + 1) + std::size_t(j)]; };
    double z[kVars];
    double samples = 0;
    const bool swap_axes = lens.zrxr != 0;
    for (int i = first; i < first + count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        const double* p = r.pupil_point;
        const double* d = r.aberration_dir;
        double x, y;
        if (from_sphere) x = p[0] / C, y = p[1] / C;
        else x = r.grid_x * grid_unit, y = r.grid_y * grid_unit;
        // A mirrored ray set holds one half of the pupil, so each ray is also sampled with x
        // negated. Only the x shift b changes sign with it; the ray's own opd is shared.
        for (int sigma = 1; sigma >= (ray_set_mirror ? -1 : 1); sigma -= 2) {
            const double xs = sigma * x;
            // The first argument is the axis from which the azimuth is counted: y normally, x when
            // zrxr is set. The printed heading follows the same switch.
            if (swap_axes) fringe_zernike_terms(xs, y, z);
            else fringe_zernike_terms(y, xs, z);
            double W;
            if (lens.afocal) {
                W = r.opd + n * ref.a * p[1] + sigma * n * ref.b * p[0];
            } else if (ref.sphere) {
                W = r.opd + n * ref.a * ref.k * p[1] + sigma * n * ref.b * ref.k * p[0];
                if (defocus_term) W += q * (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            } else {
                W = r.opd + n * (ref.c * d[2] + ref.a * d[1]) + sigma * n * ref.b * d[0];
            }
            // Must follow the call that fills z, because it replaces the entry after the last
            // fitted term: with T = 24 the wavefront overwrites term 25. With T = 36 it takes the
            // last of the kVars slots.
            z[V] = W * s;
            samples += 1;
            for (int a = 1; a <= V; ++a) {
                sums[std::size_t(a)] += z[a];
                const double za = z[a];
                double* row = &at(a, 0);
                // Only the lower triangle is summed; the covariance step below copies it to the
                // other half.
                for (int b = 1; b <= a; ++b) row[b] += za * z[b];
            }
        }
    }
    std::vector<double> mean(std::size_t(V) + 1), cov(std::size_t(V + 1) * std::size_t(V + 1));
    auto C_ = [&](int i, int j) -> double& { return cov[std::size_t(i) * std::size_t(V + 1) + std::size_t(j)]; };
    for (int a = 1; a <= V; ++a) mean[std::size_t(a)] = sums[std::size_t(a)] / samples;
    for (int a = 1; a <= V; ++a)
        for (int b = 1; b <= a; ++b) C_(a, b) = C_(b, a) = at(a, b) / samples - mean[std::size_t(a)] * mean[std::size_t(b)];

    // LDL' of the terms' covariance: L(r, j) holds l_rj d_j. A pivot that vanishes against its
    // own diagonal (a term that the others already explain) or against the largest one (a term
    // that does not vary over the samples) is skipped and its coefficient reported as 0.
    std::vector<double> L(std::size_t(T + 1) * std::size_t(T + 1), 0.0), piv(std::size_t(T) + 1, 0.0);
    auto Lr = [&](int i, int j) -> double& { return L[std::size_t(i) * std::size_t(T + 1) + std::size_t(j)]; };
    std::vector<bool> used(std::size_t(T) + 1, false);
    double scale = 0;
    for (int r = 1; r <= T; ++r) scale = std::max(scale, C_(r, r));
    for (int r = 1; r <= T; ++r) {
        for (int j = 1; j < r; ++j) {
            double v = C_(r, j);
            for (int k = 1; k < j; ++k)
                if (used[std::size_t(k)]) v -= Lr(r, k) * Lr(j, k) / piv[std::size_t(k)];
            // Stored still multiplied by the pivot d_j, hence the single division by piv wherever
            // two of these entries are multiplied.
            Lr(r, j) = v;
        }
        double dr = C_(r, r);
        for (int j = 1; j < r; ++j)
            if (used[std::size_t(j)]) dr -= Lr(r, j) * Lr(r, j) / piv[std::size_t(j)];
        piv[std::size_t(r)] = dr;
        // Both comparisons are strict, so when nothing varies over the samples every pivot is
        // rejected instead of dividing by zero.
        used[std::size_t(r)] = dr > 1e-12 * C_(r, r) && dr > 1e-14 * scale;
    }
    std::vector<double> y(std::size_t(T) + 1, 0.0), c(std::size_t(T) + 2, 0.0);
    // Forward substitution with the unit lower factor; y is not yet divided by the pivots.
    for (int r = 1; r <= T; ++r) {
        double v = C_(r, V);
        for (int j = 1; j < r; ++j)
            if (used[std::size_t(j)]) v -= Lr(r, j) / piv[std::size_t(j)] * y[std::size_t(j)];
        y[std::size_t(r)] = v;
    }
    // Back substitution runs from the last term down, since each coefficient needs those above it.
    // Skipped terms keep the 0 set at allocation.
    for (int r = T; r >= 1; --r) {
        if (!used[std::size_t(r)]) continue;
        double v = y[std::size_t(r)] / piv[std::size_t(r)];
        for (int j = r + 1; j <= T; ++j)
            if (used[std::size_t(j)]) v -= Lr(j, r) / piv[std::size_t(r)] * c[std::size_t(j)];
        c[std::size_t(r)] = v;
    }
    double piston = mean[std::size_t(V)], explained = 0;
    for (int k = 1; k <= T; ++k) {
        piston -= c[std::size_t(k)] * mean[std::size_t(k)];
        // For a least-squares solution the explained variance is the sum of each coefficient times
        // its covariance with the wavefront.
        explained += c[std::size_t(k)] * C_(k, V);
        coefficients[k] = c[std::size_t(k)];
    }
    coefficients[0] = piston;
    const double res = C_(V, V) - explained;
    // Rounding can push the residual variance of a near-perfect fit slightly below zero, so it is
    // clamped before the root.
    coefficients[T + 1] = res > 0 ? std::sqrt(res) : 0;
    return 0;
}

namespace {

// Returns the mean square, not its root, so that the polychromatic command can weight it before
// taking the root. Piston is left out. A lone coefficient 3 of 0.3 gives 0.09 / 3 = 0.03.
double term_rms(const double* c, int T)
{
    double s = 0;
    for (int k = 1; k <= T; ++k) s += c[k] * c[k] / zernike_rms_divisor(k);
    return s;
}

void print_coefficients(const double* c, int T, double rms, double residual)
{
    // Smaller coefficients print as 0; the threshold is larger in waves because the numbers are.
    const double zero = lens.opd_wavefront ? 1e-6 : 1e-10;
    for (int i = 0; i <= T; ++i) {
        output_spaces(1);
        output_real(std::fabs(c[i]) <= zero ? 0 : c[i]);
        // The labels run downwards, from -2468 for the piston to -2504 for term 36, just short of
        // kMsgTermRms.
        print_message(kMsgFirstTerm - i);
    }
    print_message(kMsgTermRms);
    output_spaces(1);
    output_real(rms);
    print_message(kMsgResidual);
    output_spaces(1);
    output_real(residual);
    output_newline();
}

// The checks and the heading shared by both commands; T receives the term count.
int begin_fit(int kind, int count_arg, int& T)
{
    if (kind < 10 || kind > 13) {
        format_message_string(kMsgOutOfRange, {fmt_text("reference kind"), fmt_int(10), fmt_int(13)});
        return kShownMessage;
    }
    if (count_arg < 0) {
        format_message_string(kMsgOutOfRange, {fmt_text("number of Zernike terms"), fmt_int(0), fmt_int(40)});
        return kShownMessage;
    }
    T = zernike_term_count(count_arg);
    return require_ray_set();
}

void print_heading(int kind)
{
    print_message(kMsgTitle);
    if (kind > 10) print_format("%s", kReferenceWords[kind - 10]);
    output_newline();
}

}  // namespace

int zernike_fit_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int kind = argument_int_or(0, 13), number = argument_int_or(1, 0);
    int T = 0;
    // The checks come before the heading, so a refused command prints no part of a table.
    if (const int e = begin_fit(kind, argument_int_or(5, 0), T)) return e;
    const int w = rs::wavelength_with_rays(number);
    if (w < 0) return kShownMessage;
    print_heading(kind);
    print_message(kMsgWavelength, {fmt_int(w + 1)});
    print_message(lens.zrxr ? kMsgTermsXY : kMsgTermsYX);
    const ZernikeReference ref =
        zernike_reference(kind, w, argument_real_or(2, 0), argument_real_or(3, 0), argument_real_or(4, 0));
    double c[kVars];
    if (const int e = zernike_fit_wavelength(w, T, ref, c)) return e;
    print_coefficients(c, T, std::sqrt(term_rms(c, T)), c[T + 1]);
    return 0;
}

int zernike_fit_poly_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int kind = argument_int_or(0, 13);
    int T = 0;
    if (const int e = begin_fit(kind, argument_int_or(4, 0), T)) return e;
    print_heading(kind);
    if (lens.wavelength_count > 1) print_message(kMsgAllWavelengths);
    else print_message(kMsgWavelength, {fmt_int(1)});
    print_message(lens.zrxr ? kMsgTermsXY : kMsgTermsYX);
    // One reference point serves all wavelengths; a separate one for each would hide the shifts
    // between their wavefronts from the averaged coefficients.
    const ZernikeReference ref = zernike_reference(kind, rs::slots() + 1, argument_real_or(1, 0),
                                                   argument_real_or(2, 0), argument_real_or(3, 0));
    double acc[kVars] = {}, c[kVars];
    double sq = 0, gsum = 0;
    for (int w = 0; w < lens.wavelength_count && w < rs::slots(); ++w) {
        // A wavelength without rays in the set (a monochromatic set, a weight of 0) has no
        // wavefront to fit and stays out of the weighted sums.
        if (rs::rays(w) <= 0) continue;
        if (const int e = zernike_fit_wavelength(w, T, ref, c)) return e;
        const double g = rs::weight(w);
        for (int i = 0; i <= T + 1; ++i) acc[i] += g * c[i];
        // Squares are averaged, not derived from the averaged coefficients. Two equal weights with
        // term 3 at 0.2 and -0.2 average to 0, yet the RMS is sqrt(0.04 / 3), about 0.115.
        sq += g * term_rms(c, T);
        gsum += g;
    }
    // A vanishing weight sum leaves the totals undivided, so a set with no usable wavelength
    // prints zeros.
    const double H = std::fabs(gsum) < 1e-40 ? 1 : 1 / gsum;
    for (int i = 0; i <= T + 1; ++i) acc[i] *= H;
    print_coefficients(acc, T, H * sq > 0 ? std::sqrt(H * sq) : 0, acc[T + 1]);
    return 0;
}

}  // namespace vr
