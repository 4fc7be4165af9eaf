// The diffraction energy report, the geometric and diffraction line-spread reports and the fiber
// coupling command.
#include "framework/command/conditions.h"
#include "optics/evaluate/diffraction_commands.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/running_command.h"
#include "framework/command/runtime_basics.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/fiber_coupling.h"
#include "optics/evaluate/line_spread.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/psf_measures.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"

namespace vr {

namespace {

// Runs the reports built on the diffraction PSF, plus a geometric line spread taken from the
// traced ray set. The reports read numbered argument cells of the running command, check them
// before the costly computation, compute into local arrays and then print; a nonzero return is the
// message code of a refusal or failure. The PSF reports share read_psf_request, which settles
// grid, samples, window and wavelength before diffraction_psf is called. Moments and energy tables
// come back in grid steps and are scaled by the spacing when printed. The alternate fiber command
// rearranges its arguments and runs the first form.
constexpr int kMsgPolyWavelengths = -2565;
constexpr int kMsgWavelength = -2571;
constexpr int kMsgEncircledTitle = -2577, kMsgEnsquaredTitle = -2578;
constexpr int kMsgFraction = -2579, kMsgRadius = -2580, kMsgFullWidth = -2581;
constexpr int kMsgMoments = -2582, kMsgCentroid = -2583, kMsgMeanDeviation = -2627;
constexpr int kMsgVariance = -2584, kMsgRms = -2616, kMsgThird = -2585, kMsgSkewness = -2617;
constexpr int kMsgFourth = -2586, kMsgKurtosis = -2618;
constexpr int kMsgPeakPosition = -2628, kMsgPeakValue = -2629, kMsgWidthE2 = -2626, kMsgFwhm = -2625;
constexpr int kMsgGeoLsf = -2589, kMsgDiffLsf = -2592, kMsgLsfColumns = -2591, kMsgLsfColumnsAfocal = -2590;
constexpr int kMsgFocusShift = -2434;
constexpr int kMsgFiber = -2593, kMsgGaussianMode = -2595, kMsgStepIndex = -2599, kMsgCoreIndex = -2600;
constexpr int kMsgCladdingIndex = -2601, kMsgCoreRadius = -2602, kMsgOffsetY = -2603, kMsgOffsetX = -2604;
constexpr int kMsgTiltAlpha = -2605, kMsgTiltBeta = -2606, kMsgEfficiency = -2596, kMsgDecibels = -2607;
constexpr int kMsgDb = -2608, kMsgCoefficientRe = -2597, kMsgCoefficientIm = -2598;

void put(double v) { put_real(v); }
void blanks(int n) { output_spaces(n); }

// What a diffraction report computes its PSF from.
struct PsfRequest {
    // When set, diffraction_psf sums the wavelengths of positive weight and does not read the
    // wavelength field.
    bool polychromatic;
    int wavelength;  // 0-based
    // The grid is n by n; samples counts the points across the wider side of the pupil and is kept
    // to at most n / 2.
    int n, samples, window;
};

// The wavelength index of a 1-based number: 0 or a number beyond the table means the
// reference ray's.
int wavelength_index(int number)
{
    // With three wavelengths, 3 gives index 2, while 0 and 4 both fall back to the reference ray,
    // so that ray must be valid before this is called.
    return number >= 1 && number <= lens.wavelength_count ? number - 1 : reference_ray.wavelength;
}

// Grid size and pupil samples from their cells, with the notes of the limits: 0 or a refusal.
int read_grid(int grid_cell, int samples_cell, int& n, int& samples)
{
    // The request is rounded down to a power of two, so 100 becomes 64. That happens without a
    // note; only a request of at least twice the largest grid is reported as limited.
    const int request = argument_int(grid_cell);
    n = fft_grid_size(request);
    const int s = argument_int(samples_cell);
    // Fewer than 2 samples is refused, but too many is not: with n = 64 a request of 50 is lowered
    // to 32 and the note tells the user so.
    if (s < 2) {
        format_message_string(kMsgOutOfRange, {fmt_text("number of pupil samples"), fmt_int(2), fmt_int(n / 2)});
        return kShownMessage;
    }
    if (request >= 2 * kMaxFftGrid) print_message(kMsgGridLimited, {fmt_int(kMaxFftGrid), fmt_int(n)});
    samples = psf_pupil_samples(s, n);
    if (samples != s) print_message(kMsgSamplesLimited, {fmt_int(samples)});
    return 0;
}

// Retraces the reference ray only when the object-point flag is clear, so repeated reports reuse
// the ray already there. The wavelength fallback and the PSF both read reference_ray, hence the
// call before either.
int ensure_reference_ray()
{
    if (flag_test(kBitObjectPointSet)) return 0;
    return retrace_reference_ray();
}

// The grid and samples are checked first, then the reference ray is made valid, whose wavelength
// the request may take.
int read_psf_request(int poly_cell, int wavelength_cell, int grid_cell, int samples_cell, int window_cell,
                     PsfRequest& q)
{
    // The grid must be known before the window, because psf_window takes the final n and not the
    // requested one.
    if (const int e = read_grid(grid_cell, samples_cell, q.n, q.samples)) return e;
    q.window = psf_window(argument_int(window_cell), q.n);
    if (const int e = ensure_reference_ray()) return e;
    const int poly = argument_int(poly_cell);
    // A polychromatic request on a lens with one wavelength becomes a monochromatic one at the
    // reference ray's wavelength, and the wavelength cell is then ignored.
    q.polychromatic = poly == 1 && lens.wavelength_count >= 2;
    q.wavelength = poly == 1 ? reference_ray.wavelength : wavelength_index(argument_int(wavelength_cell));
    return 0;
}

// Prints the wavelength as the user counts it, from 1, so index 0 is shown as 1.
void wavelength_note(const PsfRequest& q)
{
    if (q.polychromatic) print_message(kMsgPolyWavelengths);
    else print_message(kMsgWavelength, {fmt_int(q.wavelength + 1)});
    note_current_configuration();
}

// Refuses a row count outside lo .. kMaxReportRows.
int check_rows(int cell, int lo)
{
    return check_int_range(cell, "number of rows", lo, kMaxReportRows);
}

// Positions below 1e-12 in size are rounding residue of the stepping and print as 0. The ked
// column may be shorter than the positions, and its missing entries also print as 0.
void print_spread_rows(const LineSpread& s)
{
    for (std::size_t i = 0; i < s.positions.size(); ++i) {
        const double p = s.positions[i];
        blanks(2);
        output_real(std::fabs(p) < 1e-12 ? 0 : p);
        blanks(3);
        output_real(s.lsf[i]);
        blanks(3);
        output_real(i < s.ked.size() ? s.ked[i] : 0);
        output_newline();
    }
}

// Prints a y, x couple. The y value comes first, although the moment arrays and the centroid
// arguments are passed x first.
void pair(double y, double x)
{
    output_real(y);
    blanks(2);
    output_real(x);
}

}  // namespace

// ---- Energy report ---------------------------------------------------------------------------

int psf_energy_report()
{
    if (const int e = refuse_non_finite_reals(0)) return e;
    // At least two rows are needed because the default step below divides by count - 1.
    if (const int e = check_rows(8, 2)) return e;
    PsfRequest q{};
    if (const int e = read_psf_request(0, 1, 2, 3, 4, q)) return e;
    const bool encircled = current_command == kRowEncircledEnergy;
    const bool sizes_at_fractions = argument_int(5) == 0;
    const double energy_step = argument_real(6), size_step = argument_real(7);
    const int count = argument_int(8);

    std::vector<double> grid, table;
    double spacing = 0, unit = 1;
    if (const int e = diffraction_psf(grid, spacing, unit, q.polychromatic, q.wavelength, q.n, q.samples)) return e;
    double xr[5], yr[5];
    // The moments are needed before the energy table, since their first entries, the centroid, are
    // the centre about which the energy is gathered. The entries are centroid, variance, third
    // moment, fourth moment and mean deviation, in grid steps.
    psf_moments(grid, xr, yr, q.n, q.window);
    double step;
    // The step is an energy fraction in the first case and a size in grid steps in the other two.
    // Without a usable size step the rows are spread over the window: a window of 65 and 33 rows
    // give 64 / 32 = 2 steps of full width, or 1 step of radius, so that the last row reaches the
    // window's edge either way.
    if (sizes_at_fractions) step = energy_step;
    else if (size_step >= 1e-40) step = size_step / spacing;
    else step = double(q.window - 1) / (count - 1) / (encircled ? 2 : 1);
    const int e = encircled
                      ? psf_grid_encircled_energy(grid, table, step, xr[0], yr[0], count, q.n, q.window, sizes_at_fractions)
                      : psf_grid_ensquared_energy(grid, table, step, xr[0], yr[0], count, q.n, q.window, sizes_at_fractions);
    if (e) return e;

    print_message(encircled ? kMsgEncircledTitle : kMsgEnsquaredTitle);
    wavelength_note(q);
    // The heading order follows the independent column: fraction then size when sizes are looked
    // up, size then fraction otherwise.
    if (sizes_at_fractions) {
        blanks(1);
        print_message(kMsgFraction);
        if (encircled) blanks(6), print_message(kMsgRadius);
        else blanks(2), print_message(kMsgFullWidth);
    } else {
        if (encircled) blanks(7), print_message(kMsgRadius), blanks(5);
        else blanks(2), print_message(kMsgFullWidth), blanks(2);
        print_message(kMsgFraction);
    }
    output_newline();
    for (int i = 0; i < count; ++i) {
        const double v = table[std::size_t(i)];
        blanks(3);
        // Only the size column carries the spacing. In the first mode the table holds sizes in
        // grid steps; in the second it holds energy fractions, which are capped at 1 for printing.
        output_real(sizes_at_fractions ? i * step : i * step * spacing);
        blanks(6);
        output_real(sizes_at_fractions ? v * spacing : std::min(v, 1.0));
        output_newline();
    }
    // A moment of order k scales with the k-th power of the spacing, so the variance takes s2, the
    // third moment s2 * spacing and the fourth s2 * s2.
    const double s2 = spacing * spacing;
    // Divides a moment by a power of the variance to make it dimensionless, which is why no
    // spacing appears. A spread of zero variance gives 0 instead of a division by zero.
    auto shape = [](double m, double var, double power) {
        return var > 0 ? m / std::pow(var, power) : 0.0;
    };
    print_message(kMsgMoments);
    print_message(kMsgCentroid);
    pair(yr[0] * spacing, xr[0] * spacing);
    print_message(kMsgMeanDeviation);
    pair(yr[4] * spacing, xr[4] * spacing);
    output_newline();
    print_message(kMsgVariance);
    pair(yr[1] * s2, xr[1] * s2);
    print_message(kMsgRms);
    pair(yr[1] > 0 ? std::sqrt(yr[1]) * spacing : 0, xr[1] > 0 ? std::sqrt(xr[1]) * spacing : 0);
    output_newline();
    print_message(kMsgThird);
    pair(yr[2] * s2 * spacing, xr[2] * s2 * spacing);
    print_message(kMsgSkewness);
    pair(shape(yr[2], yr[1], 1.5), shape(xr[2], xr[1], 1.5));
    output_newline();
    print_message(kMsgFourth);
    pair(yr[3] * s2 * s2, xr[3] * s2 * s2);
    print_message(kMsgKurtosis);
    // Subtracting 3 makes the value 0 for a Gaussian profile: a variance of 2 and a fourth moment
    // of 12 give 12 / 4 - 3 = 0.
    pair(yr[1] > 0 ? yr[3] / (yr[1] * yr[1]) - 3 : 0, xr[1] > 0 ? xr[3] / (xr[1] * xr[1]) - 3 : 0);
    output_newline();
    double fx, fy, wx, wy, px, py, peak;
    psf_peak_and_widths(grid, spacing, q.n, q.window, fx, fy, wx, wy, px, py, peak);
    output_newline();
    print_message(kMsgPeakPosition);
    pair(py, px);
    print_message(kMsgPeakValue);
    output_real(peak);
    output_newline();
    print_message(kMsgWidthE2);
    pair(wy, wx);
    print_message(kMsgFwhm);
    pair(fy, fx);
    output_newline();
    return 0;
}

// ---- Line-spread reports -------------------------------------------------------------------

int geo_lsf_report()
{
    if (const int e = refuse_non_finite_reals(0)) return e;
    if (const int e = check_rows(3, 1)) return e;
    // Only the upper limit is enforced here; the lower bound is the smallest int, so zero and
    // negative counts pass on to geo_line_spread.
    if (const int e = check_int_range(6, "number of bins", std::numeric_limits<int>::min(), kMaxLineSpreadBins))
        return e;
    if (const int e = require_ray_set()) return e;
    const int direction = argument_int(0) == 0 ? 0 : 1;
    const double shift = argument_real(5);
    LineSpread s;
    const int e = geo_line_spread(s, shift, argument_real(1), argument_real(2), argument_real(4), argument_int(3),
                                  direction, argument_int(6), true);
    // Running out of memory ends the report at once. Other codes are kept: the heading and the
    // rows that s holds are still printed, and the code is returned at the end.
    if (e == kMsgNoMemory) return e;
    print_message(kMsgGeoLsf);
    output_text(direction ? "X\n" : "Y\n");
    note_current_configuration();
    print_message(lens.afocal ? kMsgLsfColumnsAfocal : kMsgLsfColumns);
    print_spread_rows(s);
    // The focus shift is mentioned only when it is not zero and the lens is focal.
    if (std::fabs(shift) > 1e-40 && !lens.afocal) {
        print_message(kMsgFocusShift);
        put(shift);
        output_newline();
    }
    return e;
}

// Computes the PSF, finds its centroid and then derives the line spread about it. Both refusals
// and computation errors return before the heading is printed, unlike the geometric report, which
// can print before returning a code.
int diff_lsf_report()
{
    if (const int e = refuse_non_finite_reals(0)) return e;
    if (const int e = check_rows(5, 1)) return e;
    PsfRequest q{};
    if (const int e = read_psf_request(1, 2, 6, 7, 8, q)) return e;
    const int direction = argument_int(0) == 0 ? 0 : 1;
    std::vector<double> grid;
    double spacing = 0, unit = 1;
    if (const int e = diffraction_psf(grid, spacing, unit, q.polychromatic, q.wavelength, q.n, q.samples)) return e;
    double lo = argument_real(3), hi = argument_real(4);
    // Two zero limits ask for the whole window. The half window is an integer division, so a
    // window of 64 and a spacing of 0.5 give -16 to 16.
    if (std::fabs(lo) < 1e-40 && std::fabs(hi) < 1e-40) {
        lo = -(q.window / 2) * spacing;
        hi = (q.window / 2) * spacing;
    }
    // Limits given in reverse are exchanged, so diff_line_spread receives lo no greater than hi.
    if (lo > hi) std::swap(lo, hi);
    double cx, cy;
    psf_centroid(grid, cx, cy, q.n, q.window);
    LineSpread s;
    if (const int e = diff_line_spread(grid, s, spacing, cx, cy, lo, hi, argument_int(5), q.n, q.window, direction, true))
        return e;
    print_message(kMsgDiffLsf);
    output_text(direction ? "X -" : "Y -");
    output_text(" ");
    wavelength_note(q);
    print_message(lens.afocal ? kMsgLsfColumnsAfocal : kMsgLsfColumns);
    print_spread_rows(s);
    return 0;
}

// ---- Fiber coupling --------------------------------------------------------------------------

int fiber_coupling_report()
{
    if (lens.afocal) return kMsgAfocalFiber;
    static const char* const names[] = {"mode radius", "core index", "cladding index", "core radius"};
    if (const int e = check_finite_range(2, 5, names)) return e;
    static const char* const placement[] = {"y offset", "x offset", "tilt alpha", "tilt beta"};
    if (const int e = check_finite_range(9, 12, placement)) return e;
    if (const int e = check_int_range(1, "fiber kind", 0, 1)) return e;
    const int kind = argument_int(1);
    double radius = argument_real(2), core = argument_real(3), cladding = argument_real(4);
    double core_radius = argument_real(5);
    // Unusable fiber values are replaced, not refused, and the report prints the replaced ones.
    // The core index must be settled before the cladding is compared with it: a core of 0 and a
    // cladding of 1.5 become 1.5 and 1.485.
    if (radius < 1e-40) radius = 0.01;
    if (core < 1) core = 1.5;
    if (cladding >= core) cladding = 0.99 * core;
    if (core_radius < 1e-40) core_radius = 0.01;
    const FiberPlacement at{argument_real(9), argument_real(10), argument_real(11), argument_real(12)};
    int n = 0, samples = 0;
    if (const int e = read_grid(7, 8, n, samples)) return e;
    if (const int e = ensure_reference_ray()) return e;
    const int w = wavelength_index(argument_int(0));

    std::vector<double> field, mode;
    try {
        // Complex values are stored as re, im pairs, hence two doubles a point. The casts come
        // before the products so that the size is not computed in int.
        field.assign(2 * std::size_t(n) * std::size_t(n), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    double spacing = 0, amplitude_sum = 0;
    if (const int e = fiber_image_field(field, spacing, w, n, samples, amplitude_sum)) return e;
    try {
        // The mode uses the same layout, size and spacing as the image field, because
        // fiber_overlap combines the two point by point on one grid.
        mode.assign(field.size(), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    if (kind == 0) gaussian_fiber_mode(mode, spacing, radius, at, w, n);
    else step_index_fiber_mode(mode, spacing, core, cladding, core_radius, at, w, n);
    const Complex eta = fiber_overlap(field, mode, n);

    print_message(kMsgFiber);
    print_message(kMsgWavelength, {fmt_int(w + 1)});
    note_current_configuration();
    if (kind == 0) {
        print_message(kMsgGaussianMode);
        output_real(radius);
    } else {
        print_message(kMsgStepIndex);
        print_message(kMsgCoreIndex);
        output_real(core);
        print_message(kMsgCladdingIndex);
        output_real(cladding);
        print_message(kMsgCoreRadius);
        output_real(core_radius);
    }
    output_newline();
    print_message(kMsgOffsetY);
    output_real(at.y_offset);
    print_message(kMsgOffsetX);
    output_real(at.x_offset);
    output_newline();
    print_message(kMsgTiltAlpha);
    output_real(at.alpha);
    print_message(kMsgTiltBeta);
    output_real(at.beta);
    output_newline();

    // The trimming preference belongs to the user and is forced on only for the results below.
    // There is no return between here and its restoration; an added one would leave the preference
    // changed.
    const std::uint8_t trim = output_prefs.trim_numeric_output;
    output_prefs.trim_numeric_output = 1;
    // The unrounded value goes to the output history, while the printed text is rounded to four
    // significant digits.
    auto value = [](double v) {
        output_history_add_value(v);
        output_real_formatted(round_significant(v, 4), 0, 0, 0);
    };
    // The efficiency is the squared magnitude of the complex coefficient: 0.6 and 0.8 i give 0.36
    // + 0.64 = 1.
    const double E = eta.re * eta.re + eta.im * eta.im;
    print_message(kMsgEfficiency);
    value(E);
    print_message(kMsgDecibels);
    // An efficiency of 0.5 prints as about -3.01. Below 1e-40 the logarithm is not taken and 0 is
    // printed.
    value(E < 1e-40 ? 0 : 10 * std::log10(E));
    print_message(kMsgDb);
    output_newline();
    print_message(kMsgCoefficientRe);
    value(eta.re);
    print_message(kMsgCoefficientIm);
    value(eta.im);
    output_newline();
    output_prefs.trim_numeric_output = trim;
    return 0;
}

// Builds a 13-cell argument vector on the stack, makes it current for one call of
// fiber_coupling_report and then puts the caller's vector, count and row back.
int fiber_coupling_alt_command()
{
    // The second form has no text before the grid size: its cells are moved up by one and the
    // text marked absent, so that the command runs, and is recorded, as the first form.
    ArgumentCell cells[13] = {};
    ArgumentCell* vector[13];
    for (int k = 0; k < 13; ++k) vector[k] = &cells[k];
    // Reads the global vector at the time of the call, so the copying must be finished before
    // arg_vector is redirected to the new cells. A cell the caller did not give stays zeroed.
    auto source = [&](int k) { return argument_at(arg_vector, arg_count, k); };
    for (int k = 0; k < 6; ++k)
        if (const ArgumentCell* c = source(k)) cells[k] = *c;
    static char no_text[1] = "";
    cells[6].type = 3;
    cells[6].length = 1;
    cells[6].value.p = no_text;
    cells[6].mark = -1;
    // Cells 6 to 11 land in 7 to 12, so the grid size given in cell 6 arrives in cell 7, where the
    // report reads it.
    for (int k = 6; k < 12; ++k)
        if (const ArgumentCell* c = source(k)) cells[k + 1] = *c;
    cells[12].mark = 0;
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count, saved_row = current_command;
    arg_vector = vector;
    arg_count = 13;
    current_command = kRowFiberCoupling;
    // The history line is rewritten after the switch, so it shows the first form with the moved
    // arguments. The slot is left alone when nothing is being committed or the text is empty, and
    // longer text is cut to the line length.
    if (history_commit != 0) {
        std::string text;
        format_current_command(&text, 0);
        if (!text.empty()) std::snprintf(history_slot(), kCommandLineLength + 1, "%s", text.c_str());
    }
    const int e = fiber_coupling_report();
    // The new cells live only in this function, so the globals must stop pointing at them before
    // it returns, whether or not the report failed.
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    return e;
}

}  // namespace vr
