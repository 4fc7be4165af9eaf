// The transfer-function command and its reports: the choice between the geometric transfer
// function of the spot (large wavefront errors) and the wavefront-based one by direct summation
// (small errors), the automatic frequency range, and the through-focus transfer function at one
// frequency.
#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"

namespace vr {

namespace {

// A frequency, step or focus range smaller than this in magnitude counts as not given and is
// replaced by an automatic value; a squared spot size this small counts as a perfect point.
constexpr double kTiny = 1e-40;

constexpr int kMsgWavelength = -416;        // values: int
constexpr int kMsgGeoX = -2456;
constexpr int kMsgGeoY = -2457;
constexpr int kMsgGeoAllX = -2458;
constexpr int kMsgGeoAllY = -2536;
constexpr int kMsgMtfColumns = -2459;
constexpr int kMsgWavefrontMtf = -2534;
constexpr int kMsgPolyMtf = -2535;
constexpr int kMsgAllWavelengths = -2565;
constexpr int kMsgTfWavefrontAll = -2558;
constexpr int kMsgTfWavefront = -2559;
constexpr int kMsgTfGeoAll = -2560;
constexpr int kMsgTfGeo = -2561;
constexpr int kMsgTfColumns = -2562;
constexpr int kMsgTfFrequency = -2563;

const char* direction_name(int direction) { return direction == 1 ? "Y" : "X"; }

// 1, 2 or 5 times a power of ten nearest to v (positive).
double nice_value(double v)
{
    // Zero, negative, infinite and NaN values come back unchanged, because the logarithm below has
    // no usable result for them. A pupil span of 0 therefore stays 0 and is caught by the later
    // range checks.
    if (!(v > 0) || !std::isfinite(v)) return v;
    const double e = std::floor(std::log10(v));
    const double p = std::pow(10.0, e), m = v / p;
    // The limits 1.5, 3.5 and 7.5 lie midway between the candidates, and 10 carries into the next
    // decade. For 340, p is 100 and m is 3.4, giving 200; for 80, m is 8, giving 100.
    const double n = m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10;
    return n * p;
}

}  // namespace

// Squared RMS spot size in the direction at focus shift dz, square millimetres.
double ray_set_squared_spot_size(int direction, double dz)
{
    const double* T = ray_set_totals;
    const double pp = direction == 1 ? T[kYY] : T[kXX];
    const double ps = direction == 1 ? T[kYYSlope] : T[kXXSlope];
    const double ss = direction == 1 ? T[kYSlopeYSlope] : T[kXSlopeXSlope];
    // For an afocal lens the slope term alone is the result: dz has no effect and no length
    // scaling is applied.
    if (lens.afocal) return ss;
    const double lu = lens.lens_units;
    // This is the square of position plus dz times slope, expanded, so a new focus needs the
    // stored totals and no pass over the rays. With pp 4, ps -1, ss 0.5 and dz 2 the bracket gives
    // 2 * (1 - 2) + 4 = 2. The factor lu enters squared because the result is an area.
    return lu * lu * (dz * (dz * ss + 2 * ps) + pp);
}

// An index outside the ray set's slots gives 0. If neither frequency nor step was given, the
// automatic values then become 0 too, and check_frequency_count refuses them.
double ray_set_pupil_span(int direction, int w)
{
    if (w < 0 || w >= rs::slots()) return 0;
    return direction == 1 ? pupil_span_y[std::size_t(w)] : pupil_span_x[std::size_t(w)];
}

namespace {

// Shows the allowed range and returns kShownMessage, which tells callers that the user has already
// been informed and no second message is due.
int refuse_count(const char* what, int limit)
{
    format_message_string(kMsgOutOfRange, {fmt_text(what), fmt_int(0), fmt_int(limit)});
    return kShownMessage;
}

}  // namespace

int check_frequency_count(double fmax, double fstep, int& count)
{
    // Frequencies count up from 0: a negative highest frequency or step (whose quotient may
    // still be a small count) would shear the pupil backwards without end.
    if (fmax < 0 || fstep < 0) {
        format_message_string(kMsgOutOfRange, {fmt_text(fmax < 0 ? "highest frequency" : "frequency step"), fmt_int(0), fmt_int(1000000000)});
        return kShownMessage;
    }
    // Rounds to the nearest whole number of steps, so the last row may miss fmax: 100 in steps of
    // 30 gives 3 steps and ends at 90. A zero step becomes -1 and is refused below.
    const double k = fstep != 0 ? std::floor(fmax / fstep + 0.5) : -1;
    // Written as a negated range test so that a NaN quotient is refused as well. The conversion to
    // int comes after it, when the value is known to fit, and count stays untouched on refusal.
    if (!(k >= 0 && k <= kMaxTableRows)) return refuse_count("number of frequency steps", kMaxTableRows);
    count = int(k);
    return 0;
}

// Fills in whichever of fmax and fstep is practically zero and leaves given values alone. It must
// run before check_frequency_count, which refuses a zero step.
void automatic_frequency_range(int direction, int w, double dz, double& fmax, double& fstep)
{
    if (std::fabs(fmax) < kTiny) {
        const double c = ray_set_squared_spot_size(direction, dz);
        // With all wavelengths, y takes the first wavelength's span and x the ray set's.
        const int sw = w >= 0 ? w : (direction == 1 ? 0 : ray_set_wavelength);
        const double b = ray_set_pupil_span(direction, sw);
        double f;
        bool round = true;
        // With no measurable blur the spot sets no limit, so the pupil span alone decides; this
        // also avoids dividing by zero below.
        if (c <= kTiny) {
            f = b;
        } else {
            // The frequency falls as the RMS spot grows. A squared size of 0.0001 gives 2 / (0.01
            // * 4.4429), about 45, and 0.01 gives about 4.5, which is raised to 10 unless the
            // pupil span is smaller than 4.5.
            const double d = 2 / (std::sqrt(c) * 4.442882938158366);
            if (b < d) f = b;
            else if (d < 10) f = 10, round = false;
            else f = d;
        }
        // Values up to 1 keep their fraction, since rounding could turn a small range into 0.
        if (round && f > 1) f = std::floor(f + 0.5);
        fmax = f;
    }
    // Uses fmax as it now stands, so an automatic step divides a given or an automatic range into
    // ten parts.
    if (std::fabs(fstep) < kTiny) fstep = 0.1 * fmax;
}

// ---- Geometric transfer function ---------------------------------------------------------------

int geometric_mtf(int mode, int direction, int w, double fmax, double fstep, double dz,
                  double* mtf, double* phase)
{
    // The count is tested here too because through_focus_mtf calls this function without
    // check_frequency_count. A bad count returns -10 without a message, leaving the report to the
    // caller.
    const double steps = fstep > 0 ? std::floor(fmax / fstep + 0.5) : -1;
    if (!(steps >= 0 && steps <= kMaxTableRows)) return -10;
    const int K = int(steps);
    // A negative w takes the whole ray set; otherwise the rays of one wavelength form a contiguous
    // run starting at first.
    const int first = w < 0 ? 0 : rs::first_ray(w), n = w < 0 ? ray_set_count : rs::rays(w);
    try {
        std::vector<double> X(std::size_t(K) + 1, 0.0), Y(std::size_t(K) + 1, 0.0), limited;
        double fc = 0;
        if (mode == 1) {
            // The printed table has an extra column, filled by the wavefront summation with zero
            // tilt terms before any row is printed.
            limited.assign(std::size_t(K) + 1, 0.0);
            double slope = 0;
            summation_flag = true;
            const int e = w < 0 ? transfer_function_sum_poly(TF_MODULUS, direction, fmax, fstep, 0, 0, dz,
                                                              limited.data(), &slope, &fc)
                                : transfer_function_sum(TF_MODULUS, direction, w, fmax, fstep, 0, 0, dz,
                                                        limited.data(), &slope, &fc);
            // Cleared before the result is examined, so that the early returns below do not leave
            // the flag set.
            summation_flag = false;
            // A message already shown and an Escape keep their codes so that callers stay quiet
            // about them; other failures become -10.
            if (e == kShownMessage || e == -9999) return e;
            if (e) return -10;
        }
        // For x with a mirrored ray set the positions are folded to one sign below. The cosine is
        // even, so the real sum is unaffected, but the sine sum of folded positions would be
        // spurious and is left out.
        const bool with_sine = direction == 1 || !ray_set_mirror;
        // The phase in radians per unit of ray position for one frequency step; lens_units brings
        // the position to the length unit of the frequency.
        const double scale = fstep * 2 * M_PI * lens.lens_units;
        double E = 0;
        for (int i = first; i < first + n; ++i) {
            double x = 0, y = 0;
            ray_position_at_focus(0, i, x, y, dz);
            double p = direction == 1 ? y : x;
            if (direction != 1 && ray_set_mirror) p = -std::fabs(p);
            const RaySetRay& r = ray_set[std::size_t(i)];
            // The energy of a ray is its weight squared. The sum E normalises the modulus, so rays
            // landing on one point give 1 at any frequency.
            const double e = r.weight * r.weight;
            E += e;
            // The phase at frequency k is k times the phase at the first step: one rotation per
            // step instead of a sine and a cosine per frequency.
            const std::complex<double> step = std::polar(1.0, p * scale);
            std::complex<double> z = step;
            // Frequency 0 is skipped because its modulus is 1 and its phase 0 by definition. z
            // holds the factor for step k: with 0.1 radian per step it stands at 0.3 radian when k
            // is 3.
            for (int k = 1; k <= K; ++k) {
                X[std::size_t(k)] += e * z.real();
                Y[std::size_t(k)] += e * z.imag();
                z *= step;
            }
        }
        for (int k = 0; k <= K; ++k) {
            double m = 1, ph = 0;
            if (k > 0) {
                const double xs = X[std::size_t(k)], ys = with_sine ? Y[std::size_t(k)] : 0;
                // Without any energy the modulus is 0 rather than a division by zero.
                m = E > 0 ? std::sqrt(xs * xs + ys * ys) / E : 0;
                ph = phase_in_degrees(xs, ys);  // a symmetric spot's rounding prints as 0
            }
            if (mode == 1) {
                print_transfer_row(k, k * fstep, m, ph, k == 0 ? 1.0 : limited[std::size_t(k)]);
            } else {
                // mtf needs room for K + 1 values. phase is written in mode 3 alone, and mode 1
                // touches neither, so its caller may pass null for both.
                mtf[k] = m;
                if (mode == 3) phase[k] = ph;
            }
        }
        if (mode == 1) print_cutoff_and_shift(fc, dz, dz);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    return 0;
}

// ---- Reports ---------------------------------------------------------------------------------

int geo_mtf_report(int direction, int wavelength, double fmax, double fstep, double dz)
{
    const bool all = wavelength < 0;
    int w = -1;
    // For all wavelengths w stays -1, the value by which the range and summation functions
    // recognise that case.
    if (!all && (w = rs::wavelength_with_rays(wavelength)) < 0) return kShownMessage;
    automatic_frequency_range(direction, w, dz, fmax, fstep);
    int count = 0;
    // Checked before the headings, so a refused range leaves no half-printed report.
    if (const int e = check_frequency_count(fmax, fstep, count)) return e;
    print_message(all ? (direction == 1 ? kMsgGeoAllY : kMsgGeoAllX) : (direction == 1 ? kMsgGeoY : kMsgGeoX));
    if (!all) print_message(kMsgWavelength, {fmt_int(w + 1)});
    rs::configuration_note();
    print_message(kMsgMtfColumns);
    const int e = geometric_mtf(1, direction, w, fmax, fstep, dz, nullptr, nullptr);
    if (e == kShownMessage || e == -9999) return e;
    if (e) {
        format_message_string(e);
        return kShownMessage;
    }
    return 0;
}

int wavefront_mtf_report(int direction, int wavelength, double fmax, double fstep, double dz)
{
    const int w = rs::wavelength_with_rays(wavelength);
    if (w < 0) return kShownMessage;
    automatic_frequency_range(direction, w, dz, fmax, fstep);
    int count = 0;
    if (const int e = check_frequency_count(fmax, fstep, count)) return e;
    print_message(kMsgWavefrontMtf);
    print_format("%s\n", direction_name(direction));
    double a = 0, b = 0;
    // The tilt is fitted at the same focus shift as the summation that receives a and b; the two
    // calls must use the same dz.
    fit_reference_tilt(w, a, b, dz);
    print_message(kMsgWavelength, {fmt_int(w + 1)});
    rs::configuration_note();
    print_message(kMsgMtfColumns);
    double fc = 0;
    // TF_PRINT makes the summation print its own rows, which is why no result arrays are passed.
    const int e = transfer_function_sum(TF_PRINT, direction == 1 ? 1 : 0, w, fmax, fstep, a, b, dz,
                                        nullptr, nullptr, &fc);
    summation_flag = false;
    if (e == -9999) return e;  // Escape
    if (e) {
        format_message_string(e);
        return kShownMessage;
    }
    return 0;
}

int transfer_function_poly_report(int azimuth, double fmax, double fstep, double dz)
{
    if (std::fabs(fmax) < kTiny) {
        // The range is chosen here rather than by automatic_frequency_range: both directions take
        // the span of the first wavelength, where that function uses the ray set's wavelength for
        // x.
        const double V = lens.afocal ? (azimuth == 1 ? ray_set_totals[kYSlopeYSlope] : ray_set_totals[kXSlopeXSlope])
                                     : ray_set_squared_spot_size(azimuth == 1 ? 1 : 0, dz);
        const double first_span = ray_set_pupil_span(azimuth == 1 ? 1 : 0, 0);
        double f;
        if (V > kTiny) {
            f = 2 / (std::sqrt(V) * 4.442882938158366);
            // The span limit is tested before the minimum of 10. With a span of 200, a squared
            // size of 1e-6 gives about 450 and is cut to 200, while 0.01 gives about 4.5 and is
            // raised to 10.
            if (f > first_span) f = first_span;
            else if (f < 10) f = 10;
        } else {
            f = first_span;
        }
        if (f > 1) f = std::floor(f + 0.5);
        fmax = f;
    }
    if (std::fabs(fstep) < kTiny) fstep = fmax / 10;
    int count = 0;
    if (const int e = check_frequency_count(fmax, fstep, count)) return e;
    print_message(kMsgPolyMtf);
    print_format("%s\n", direction_name(azimuth == 1 ? 1 : 0));
    rs::configuration_note();
    print_message(kMsgMtfColumns);
    double a = 0, b = 0;
    // The index slots() + 1 requests the fit over all wavelengths, as in through_focus_mtf.
    fit_reference_tilt(rs::slots() + 1, a, b, dz);
    double fc = 0;
    return transfer_function_sum_poly(TF_PRINT, azimuth == 1 ? 1 : 0, fmax, fstep, a, b, dz, nullptr,
                                      nullptr, &fc);
}

int through_focus_mtf(bool print, bool all, bool wavefront, int direction, int w,
                      double frequency, double range, double step, double* out)
{
    // Focus runs from -range to +range inclusive, hence one more position than steps: range 0.1
    // and step 0.02 give 10 steps and 11 positions. When out is used it must hold that many
    // values.
    const double k = step != 0 ? std::floor(2 * range / step + 0.5) : -1;
    if (!(k >= 0 && k < kMaxTableRows)) return refuse_count("number of focus steps", kMaxTableRows - 1);
    const int n = int(k) + 1;
    const int az = direction == 1 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        // Escape ends a printed table early, and the rows so far stand as a normal result of 0.
        if (print && poll_escape() != 0) break;
        const double z = -range + i * step;
        // Passing the frequency as both maximum and step yields exactly two entries, zero
        // frequency at index 0 and the wanted one at index 1.
        double mtf[2] = {0, 0}, phase[2] = {0, 0};
        int e = 0;
        if (wavefront) {
            double a = 0, b = 0, fc = 0;
            // The tilt is fitted again at each focus position because the fit depends on z.
            fit_reference_tilt(all ? rs::slots() + 1 : w, a, b, z);
            e = all ? transfer_function_sum_poly(TF_MODULUS_PHASE, az, frequency, frequency, a, b, z, mtf, phase, &fc)
                    : transfer_function_sum(TF_MODULUS_PHASE, az, w, frequency, frequency, a, b, z, mtf, phase, &fc);
            if (e && e != kShownMessage && e != -9999) {
                format_message_string(e);
                e = kShownMessage;
            }
        } else {
            e = geometric_mtf(3, direction, all ? -1 : w, frequency, frequency, z, mtf, phase);
            // In mode 3 the geometric function reports failure as -10 without a message, so no
            // already shown code needs filtering here.
            if (e) {
                format_message_string(e);
                e = kShownMessage;
            }
        }
        if (e) return e;
        if (print) {
            output_int(i + 1);
            output_spaces(1);
            output_real(z);
            output_real(mtf[1]);
            output_real(phase[1]);
            output_newline();
        } else if (out) {
            out[i] = mtf[1];
        }
    }
    return 0;
}

int through_focus_mtf_report(bool all, int wavelength, int direction, double frequency,
                             double range, double step)
{
    // With all wavelengths, w serves just to look up a pupil span for the default frequency.
    int w = ray_set_wavelength;
    if (!all && (w = rs::wavelength_with_rays(wavelength)) < 0) return kShownMessage;
    const bool geometric = std::fabs(wavefront_pv) > current_spot_conditions().mtf_wavefront_limit;
    if (std::fabs(frequency) < kTiny) frequency = current_spot_conditions().through_focus_frequency;
    // The last resort after the command argument and the spot conditions: a span of 340 becomes
    // 200 and gives a frequency of 20.
    if (std::fabs(frequency) < kTiny) frequency = 0.1 * nice_value(ray_set_pupil_span(direction, w));
    if (std::fabs(range) < kTiny) {
        const double a = std::fabs(setup_axial_slope);
        // A vanishing or enormous axial slope would make the range useless, so 1 stands in for it.
        const double slope = a > kTiny && a < 1e40 ? a : 1.0;
        // The range shrinks as slope or frequency grows. Slope 0.1, lens_units 1 and frequency 20
        // give 0.5, and the default step of 0.1 then yields 11 positions.
        range = frequency > 0 ? nice_value(1 / (slope * lens.lens_units * frequency)) : 0;
    }
    if (std::fabs(step) < kTiny) step = 0.2 * range;
    // The same test as in through_focus_mtf, repeated so that a refusal comes before the headings.
    const double k = step != 0 ? std::floor(2 * range / step + 0.5) : -1;
    if (!(k >= 0 && k < kMaxTableRows)) return refuse_count("number of focus steps", kMaxTableRows - 1);
    if (!(frequency > 0) || !std::isfinite(frequency)) {
        format_message_string(kMsgOutOfRange, {fmt_text("through-focus frequency"), fmt_int(0), fmt_int(1000000)});
        return kShownMessage;
    }
    print_message(geometric ? (all ? kMsgTfGeoAll : kMsgTfGeo) : (all ? kMsgTfWavefrontAll : kMsgTfWavefront));
    print_format("%s\n", direction_name(direction));
    print_message(kMsgTfFrequency);
    output_spaces(1);
    output_real_formatted(frequency, 6, 0, 0);
    output_newline();
    if (!all) print_message(kMsgWavelength, {fmt_int(w + 1)});
    rs::configuration_note();
    print_message(kMsgTfColumns);
    const int e = through_focus_mtf(true, all, !geometric, direction, w, frequency, range, step, nullptr);
    // Cleared here because through_focus_mtf leaves its summations without resetting the flag.
    summation_flag = false;
    return e;
}

// ---- The command -----------------------------------------------------------------------------

int transfer_function_command()
{
    if (refuse_non_finite_reals(0)) return kShownMessage;
    const int mode = argument_int_or(0, 0);
    bool all = argument_int_or(1, 0) != 0;
    int wavelength = argument_int_or(2, 0);
    const int direction = argument_int_or(3, 0) == 1 ? 1 : 0;
    if (wavelength < 0 || wavelength > lens.wavelength_count) {
        format_message_string(kMsgNoRaysAtWavelength, {fmt_int(wavelength)});
        return kShownMessage;
    }
    if (const int e = require_ray_set()) return e;
    // With a single wavelength the request for all is answered by the single-wavelength reports,
    // which have simpler headings and sums.
    if (all && lens.wavelength_count < 2) all = false, wavelength = 0;
    const double fmax = argument_real_or(4, 0), fstep = argument_real_or(5, 0), dz = argument_real_or(6, 0);
    if (mode == 0) {
        // The size of the wavefront error, whatever its sign, selects the method;
        // through_focus_mtf_report applies the same test.
        const bool geometric = std::fabs(wavefront_pv) > current_spot_conditions().mtf_wavefront_limit;
        if (all) {
            return geometric ? geo_mtf_report(direction, -1, fmax, fstep, dz)
                             : transfer_function_poly_report(direction, fmax, fstep, dz);
        }
        return geometric ? geo_mtf_report(direction, wavelength, fmax, fstep, dz)
                         : wavefront_mtf_report(direction, wavelength, fmax, fstep, dz);
    }
    if (mode == 1)
        return through_focus_mtf_report(all, wavelength, direction, argument_real_or(7, 0),
                                        argument_real_or(8, 0), argument_real_or(9, 0));
    // Modes other than 0 and 1 end quietly with 0, though the argument and ray set checks above
    // have still been applied.
    return 0;
}

}  // namespace vr
