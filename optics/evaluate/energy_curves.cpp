// The energy and transfer-function curves: a frame with an information block and a ticked unit
// box, then the curves drawn through the plot kit from the same computations the text reports
// use, so that a curve and its report agree sample for sample.
#include "optics/evaluate/energy_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/energy.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

// Draws energy and transfer-function curves in a graphics window. energy_mtf_plot hands the
// running row to transfer_row or energy_rows, which check the arguments, settle them in a
// CurvePlot, get an unlocked window and a valid ray set, fix the full scale, draw the frame and
// then the curves, and end the picture. The scale comes before the frame because the tick labels
// read it from a preference. Curves lie in a unit box, and copies of their samples go to
// analysis_plot_trace. The global summation_flag is on while a limit curve is computed and must be
// off again for the real curves.
constexpr double kTiny = 1e-40;
constexpr int kRowEnergyRecord = 905;
constexpr int kRowTransferRecord = 878;
constexpr int kLimitMarker = 7;

// Row 866's argument positions: the spot page runs "plot_rad_energy_dist geo smo 0.0 20 %s 5",
// so the words and the numbers it gives come first.
enum : int {
    kRadForm = 0, kRadEnergyForm, kRadFocus, kRadCount, kRadScale, kRadMarker, kRadCentre, kRadPoly,
    kRadWavelength, kRadSamples
};
// Row 867.
enum : int { kSqEnergyForm = 0, kSqFocus, kSqCount, kSqScale };
// Row 868.
enum : int {
    kTfThroughFocus = 0, kTfPoly, kTfWavelength, kTfFocus, kTfFrequency, kTfHighest, kTfRange, kTfMarker,
    kTfFrequencies, kTfFocusCount, kTfLimit
};

// What one run of the command settles before it draws.
struct CurvePlot {
    // The number of the running command; it picks the title, the axis names and the layout of the
    // information block.
    int row = 0;
    bool through_focus = false;
    bool diffraction_energy = false;  // row 866 form 1
    bool poly = false;
    int wavelength = 0;               // the number given (0: the ray set's)
    double dz = 0;                    // focus shift (through focus: 0)
    double frequency = 0;             // through focus
    // The y curve takes this marker and the x curve the next one.
    int marker = 1;
    bool y_curve = true;
    // Asks for the axis titles even when the label preference is off.
    bool titles = false;
};

// The focus-shift factor of a curved image's frame where it is in effect, else 1: a focus shift
// given to these rows is along the frame's axis and is printed as given.
double frame_focus_scale()
{
    const ImageSpaceFrame* f = image_space_frame;
    // Shifts are multiplied by this factor when read and divided by it again for the printed
    // value, so one near zero is replaced by 1.
    return f && f->in_use && f->rotated && std::fabs(f->focus_scale) > kTiny ? f->focus_scale : 1;
}

int refuse_range(const char* what, int lo, int hi)
{
    format_message_string(kMsgOutOfRange, {fmt_text(what), fmt_int(lo), fmt_int(hi)});
    return kShownMessage;
}

// Counts of samples: fewer than the floor take the default; more than the limit are refused.
int sample_count(int k, int fallback, int floor_count, const char* what, int& n)
{
    // The limit is tested on the real, before the conversion, so a huge value cannot overflow the
    // int. With a default of 21 and a floor of 2, arguments 0 and 1 give 21, while 2.9 gives 2.
    const double v = arg_real(k);
    if (v > kMaxCurvePoints) return refuse_range(what, 0, kMaxCurvePoints);
    n = v < floor_count ? fallback : int(v);
    return 0;
}

// Reals of the running row that must be finite, by position.
int check_reals(std::initializer_list<std::pair<int, const char*>> reals)
{
    // Has to run before sample_count and the other conversions: a NaN would pass both comparisons
    // there and reach the conversion to int. The first refusal ends the loop.
    for (const auto& [k, name] : reals)
        if (int r = check_finite(k, name)) return r;
    return 0;
}


}  // namespace

// The image-space slope per unit pupil of the reference ray's differential rays (the mean of
// their y and x slopes), which sets the through-focus range; the paraxial marginal slope when
// that is degenerate, else 1. The differential rays of the last derivative trace may be another
// ray's, so the reference ray is traced again (a copy) for them.
double through_focus_slope()
{
    RayRecord r = reference_ray;
    r.trace_mode = kModeReference;
    r.error = 0;
    // Saved and put back, so that this extra trace leaves the aiming flag as it found it.
    const std::uint8_t aimed = aiming_valid;
    trace_ray(r);
    aiming_valid = aimed;
    double K = 0;
    if (r.error == 0 && std::fabs(r.dir_m) > kTiny) {
        const double* d0 = differential_rays[0];  // by the pupil's y
        const double* d1 = differential_rays[1];  // by the pupil's x
        const double M = r.dir_m;
        // Quotient rule for the slope dir_l / dir_m: with dir_l = 0, dir_m = 1 and dir_l changing
        // by 0.1 per unit pupil it gives 0.1. The next line does the same for dir_k. Slopes of
        // opposite sign can cancel in the mean, and the test below then takes the paraxial slope.
        const double sy = (d0[4] * M - r.dir_l * d0[5]) / (M * M);
        const double sx = (d1[3] * M - r.dir_k * d1[5]) / (M * M);
        K = std::fabs((sy + sx) / 2);
    }
    // NaN fails these comparisons just as zero and huge values do. The result is therefore always
    // positive and finite, which the division in transfer_row relies on.
    if (K > kTiny && K < 1e40) return K;
    const double a = std::fabs(setup_axial_slope);
    return a > kTiny && a < 1e40 ? a : 1.0;
}

namespace {

// The highest frequency worth drawing in one direction: where a Gaussian spot of the ray set's
// moments has fallen off, within the pupil's cutoff and not below 10.
double frequency_extent(int direction, double dz)
{
    // V is the squared spot size: 0.0001 gives 2 * 0.2251 / 0.01, about 45. A spot without size
    // has no fall-off and takes the pupil's cutoff as it is. Otherwise the floor of 10 is applied
    // last and wins over a lower cutoff.
    const double V = ray_set_squared_spot_size(direction, dz);
    const double cutoff = ray_set_pupil_span(direction, ray_set_wavelength);
    if (V <= kTiny) return cutoff;
    double f = 2 * 0.22507907903927654 / std::sqrt(V);
    if (f > cutoff) f = cutoff;
    if (f < 10) f = 10;
    return f;
}

// The largest offset from the energy centroid at the focus shift: the radius (radial) or twice
// the larger component (square).
double energy_extent(bool radial, double dz)
{
    // The square case measures a full width because energy_distribution also returns doubled
    // half-widths, and the scale made from this is applied to those.
    double m = 0;
    for (int i = 0; i < ray_set_count; ++i) {
        double x = 0, y = 0;
        ray_position_at_focus(0, i, x, y, dz);
        m = std::max(m, radial ? std::hypot(x, y) : 2 * std::max(std::fabs(x), std::fabs(y)));
    }
    return m;
}

// Picks the title by row, curve kind, way of computing and wavelength choice. The wavelength shown
// is the number given, or else the ray set's 0-based index plus 1.
void frame_title(const CurvePlot& p, bool diffraction)
{
    const std::string title = plot_lens_title();
    const FormatArg t = fmt_text(title.c_str());
    const int wv = p.wavelength != 0 ? p.wavelength : ray_set_wavelength + 1;
    const std::string f6 = format_real(p.frequency, 6, 0), f7 = format_real(p.frequency, 7, 0);
    int n = 0;
    std::initializer_list<FormatArg> none = {t};
    // A long title is set smaller to take less of its cell; the size goes back to 1 at the end,
    // since later text would otherwise keep it.
    if (title.size() > 36) set_text_size(0.9, 0, 0);
    auto draw = [&](int message, std::initializer_list<FormatArg> args) { plot_message_at(0.3, 0.95, 4, message, args); };
    if (p.row == kRowSquareEnergyPlot) {
        draw(-2366, none);
    } else if (p.row == kRowRadialEnergyPlot) {
        if (!p.diffraction_energy) draw(-2236, none);
        else if (p.poly) draw(-2332, none);
        else draw(-2263, {t, fmt_int(wv)});
    } else if (p.through_focus) {
        if (diffraction)
            p.poly ? draw(-2325, {t, fmt_text(f6.c_str())}) : draw(-2324, {t, fmt_text(f7.c_str()), fmt_int(wv)});
        else
            p.poly ? draw(-2327, {t, fmt_text(f7.c_str())}) : draw(-2326, {t, fmt_text(f7.c_str()), fmt_int(wv)});
    } else {
        if (diffraction) p.poly ? draw(-2262, none) : draw(-2235, {t, fmt_int(wv)});
        else p.poly ? draw(-2286, none) : draw(-2234, {t, fmt_int(wv)});
    }
    (void)n;
    set_text_size(1, 0, 0);
}

}  // namespace

// The box is made in two halves. The first world window is the second one moved by one unit both
// ways, with the same spans of 1.35 and 1.5, so its origin falls on the box corner (1, 1). The
// first axes call thus gives the right and top sides, the second the left and bottom ones.
void draw_curve_axes(bool through_focus)
{
    const double spacing = through_focus ? 0.25 : 0.2;
    set_plot_world(-1.2, 0.15, -1.2, 0.3, 0);
    draw_axes_with_ticks(-1, 0, -1, 0, spacing, 0.01);
    set_plot_world(-0.2, 1.15, -0.2, 1.3, 0);
    draw_axes_with_ticks(0, 1, 0, 1, spacing, 0.01);
    const double scale = pref_real(kPrefGraphicsCurrentScale);
    const int steps = through_focus ? 4 : 5;
    for (int i = 0; i <= steps; ++i) {
        const double at = i * spacing;
        // Through focus the scale is half the range and zero lies in the middle: a scale of 0.1
        // gives -0.1, -0.05, 0, 0.05 and 0.1. Against frequency or radius the labels run from 0 to
        // the scale in fifths.
        const double value = through_focus ? (i - 2) * scale * 0.5 : at * scale;
        const std::string xs = format_real(value, 3, 0), ys = format_real(at, 3, 0);
        plot_message_at(at, 0, 26, -2223, {fmt_text(xs.c_str())});
        plot_message_at(0, at, 38, -2223, {fmt_text(ys.c_str())});
    }
}

// The y title is written turned by -90, and the alignment is put back afterwards so that later
// text is not turned as well.
void draw_curve_titles(int x_title, int y_title)
{
    set_plot_world(-0.2, 1.15, -0.2, 1.3, 0);
    plot_message_at(0.5, 0, 86, x_title);
    move_to(0, 0.5);
    set_text_alignment(164, -90);
    plot_message(y_title);
    set_text_alignment(4, 0);
}

namespace {

// The information block, the unit box with ticks on all four sides, the tick labels and the
// axis titles.
void curve_plot_frame(const CurvePlot& p, bool diffraction)
{
    if (pref_flag(kPrefGraphicsAutoclear)) clear_graphics(1);
    if (pref_flag(kPrefGraphicsLabels)) {
        set_plot_world(0, 1, 0, 1, 0);
        draw_frame();
        // The block ends at 0.88 and is divided at 0.6, so the texts placed at 0.3 and 0.8 sit at
        // the middle of the left and right cells.
        move_to(0, 0.88);
        draw_to(1, 0.88);
        move_to(0.6, 1);
        draw_to(0.6, 0.88);
        const std::string fy = format_real(object_point.fby, 5, 0), fx = format_real(object_point.fbx, 5, 0),
                          fz = format_real(object_point.fbz, 5, 0),
                          shift = format_real(p.dz / frame_focus_scale(), 6, 0);
        const FormatArg point[] = {fmt_text(fy.c_str()), fmt_text(fx.c_str()), fmt_text(fz.c_str())};
        if (p.row != kRowTransferPlot) {
            plot_message_at(0.8, 0.95, 4, -2333, {fmt_text(shift.c_str())});
            plot_message_at(0.8, 0.9, 4, -2226, {point[0], point[1], point[2]});
        } else {
            const int m = p.marker;
            // From 9 up the markers are named by letters, 9 as i and the x curve's 10 as j. Below
            // that the two numbers are shown together with the limit curve's marker.
            if (m >= 9)
                plot_message_at(0.8, 0.95, 4, -2399, {fmt_char(char(96 + m)), fmt_char(char(97 + m))});
            else
                plot_message_at(0.8, 0.95, 4, -2246, {fmt_int(m), fmt_int(m + 1), fmt_int(kLimitMarker)});
            if (p.through_focus)
                plot_message_at(0.8, 0.9, 4, -2226, {point[0], point[1], point[2]});
            else
                plot_message_at(0.8, 0.9, 4, -2334, {point[0], point[1], point[2], fmt_text(shift.c_str())});
        }
        frame_title(p, diffraction);
    }
    if (pref_flag(kPrefGraphicsAxes)) draw_curve_axes(p.through_focus);
    if (pref_flag(kPrefGraphicsLabels) || p.titles) {
        int x_title;
        if (p.row == kRowSquareEnergyPlot) x_title = lens.afocal ? -2364 : -2365;
        else if (p.row == kRowRadialEnergyPlot) x_title = lens.afocal ? -2239 : -2240;
        else if (p.through_focus) x_title = -2322;
        else x_title = lens.afocal ? -2237 : -2238;
        draw_curve_titles(x_title, p.row == kRowTransferPlot ? -2241 : -2242);
    }
    // The curves that follow use unit-box coordinates, so this window has to be the last one set,
    // even when axes and labels are both off.
    set_plot_world(-0.2, 1.15, -0.2, 1.3, 0);
}

// Appends a curve's samples to analysis_plot_trace, which the row functions empty before they
// draw. w is -1 for a limit curve and at or past the slot count for all wavelengths; the geometric
// energy curves pass 0.
void keep_curve(int w, std::vector<double> abscissa, std::vector<double> first, std::vector<double> second)
{
    PlotCurveSamples c;
    c.wavelength = w;
    c.abscissa = std::move(abscissa);
    c.first = std::move(first);
    c.second = std::move(second);
    analysis_plot_trace().curves.push_back(std::move(c));
}

// Rows 866 (form 0) and 867: the radii (or full widths) at n + 1 equal energy fractions, or
// the exact cumulative curve through every ray.
int energy_curve(bool radial, int n, double dz, double scale, bool exact, int marker)
{
    // energy_distribution writes ray_set_count + 2 values to radii and to energies, and out[1] to
    // out[n], so the arrays must not be made smaller than that.
    std::vector<double> radii, energies, out;
    try {
        radii.assign(std::size_t(ray_set_count) + 2, 0.0);
        energies.assign(std::size_t(ray_set_count) + 2, 0.0);
        out.assign(std::size_t(n) + 5, 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgPlotNoMemory;
    }
    if (const int e = energy_distribution(false, n, radial, dz, out.data(), radii.data(), energies.data())) return e;
    set_pen(-1);
    std::vector<double> fractions;
    if (!exact) {
        // energy_distribution does not write entry 0; it is the start of the curve, no energy
        // within radius 0. The samples are equally spaced in energy, so the fraction is the
        // running variable and the radius the value.
        out[0] = 0;
        std::vector<double> curve(out.begin(), out.begin() + n + 1);
        for (int j = 0; j <= n; ++j) fractions.push_back(double(j) / n);
        const int e = plot_curve(n + 1, 0, 1.0 / n, 5, scale, 1, marker, curve.data(), nullptr);
        keep_curve(0, fractions, curve, {});
        return e == 0 ? 0 : e;
    }
    // The origin and one point for each ray; the spare last entry that energy_distribution adds is
    // left out.
    const int count = ray_set_count + 1;
    double total = energies[std::size_t(ray_set_count)];
    // A ray set without energy gives a line at 0 instead of a division by zero.
    if (std::fabs(total) < kTiny) total = 1;
    std::vector<double> x(std::size_t(count), 0.0), y(std::size_t(count), 0.0);
    for (int i = 0; i < count; ++i) {
        // Divided by the full scale here because draw_polyline gets unit-box coordinates directly,
        // while plot_curve above is handed the scale.
        x[std::size_t(i)] = radii[std::size_t(i)] / scale;
        y[std::size_t(i)] = energies[std::size_t(i)] / total;
        fractions.push_back(y[std::size_t(i)]);
    }
    draw_polyline(x.data(), y.data(), count, 0);
    keep_curve(0, fractions, std::vector<double>(radii.begin(), radii.begin() + count), {});
    return 0;
}

// The wavelength of the running command (w past the slots: all), or the refusal.
int curve_wavelength(const CurvePlot& p, int& w)
{
    if (p.poly) {
        // A sum over wavelengths needs a ray set that holds them, so a ray set of a single
        // wavelength is refused.
        if (!ray_set_polychromatic) return kMsgPolyNotInRaySet;
        w = rs::slots() + 1;
        return 0;
    }
    w = rs::wavelength_with_rays(p.wavelength);
    return w < 0 ? kShownMessage : 0;
}

// Turns a computation's code into the command's result. Success, a message already shown and
// Escape (-9999) pass through; other codes are printed here and come back as kShownMessage, so the
// caller does not report them again.
int curve_failure(int e)
{
    if (e == 0 || e == kShownMessage || e == -9999) return e;
    format_message_string(e);
    return kShownMessage;
}

// Row 868 against frequency: n samples from 0 to the full scale in each azimuth.
int frequency_curves(const CurvePlot& p, int w, int n, double scale, bool diffraction, bool limit_curve)
{
    // n is at least 2, because sample_count replaces smaller counts with the default; otherwise
    // this would divide by zero.
    const double step = scale / (n - 1);
    // The subdivisions between samples: about 100 over the whole curve when there are few, such as
    // 10 for n = 11 or 50 for n = 3, and a fixed 5 from 21 samples up.
    const int sub = n < 21 ? int(std::floor(100.0 / (n - 1) + 0.5)) : 5;
    std::vector<double> freq(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) freq[std::size_t(i)] = i * step;
    std::vector<double> y(std::size_t(n) + 1, 0.0), x(std::size_t(n) + 1, 0.0), ys(std::size_t(n) + 1, 0.0),
        xs(std::size_t(n) + 1, 0.0);
    const bool all = p.poly;
    // In this case azimuth 0 alone serves for the limit curve; otherwise both azimuths are
    // computed and one of them is drawn.
    const bool mirror_only = ray_set_mirror && !lens_has_special_surfaces();
    auto sum = [&](int azimuth, double dy, double dx, double* v, double* slope) {
        double fc = 0;
        return all ? transfer_function_sum_poly(TF_MODULUS, azimuth, scale, step, dy, dx, p.dz, v, slope, &fc)
                   : transfer_function_sum(TF_MODULUS, azimuth, w, scale, step, dy, dx, p.dz, v, slope, &fc);
    };
    if (limit_curve) {
        // With the flag on, the sums give the aberration-free curve. It is cleared before the
        // error return below, so a failed sum cannot leave it on for later computations.
        summation_flag = true;
        int e = sum(0, 0, 0, x.data(), xs.data());
        bool use_y = false;
        if (e == 0 && !mirror_only) {
            e = sum(1, 0, 0, y.data(), ys.data());
            // The azimuths are compared at sample 3, since at zero frequency they do not differ.
            // With three samples or fewer that entry does not exist and x is kept.
            use_y = e == 0 && n > 3 && y[3] > x[3];
        }
        summation_flag = false;
        if (e) return curve_failure(e);
        // The slope is per unit of frequency, but the box runs over frequency divided by scale, so
        // it is multiplied by the scale: -0.01 at a full scale of 100 becomes -1.
        double start = (use_y ? ys[0] : xs[0]) * scale;
        set_pen(-1);
        plot_curve(n, 0, 1.0 / (n - 1), sub, 1, 0, kLimitMarker, use_y ? y.data() : x.data(), &start);
        keep_curve(-1, freq, std::vector<double>(use_y ? y.begin() : x.begin(), (use_y ? y.begin() : x.begin()) + n), {});
    }
    double a = 0, b = 0;
    // The real diffraction curves are taken about the fitted image point, a being its y offset and
    // b its x offset; the limit curve above uses zero offsets.
    fit_reference_tilt(w, a, b, p.dz);
    int e = 0;
    if (diffraction) {
        e = sum(1, a, b, y.data(), ys.data());
        if (e == 0) e = sum(0, a, b, x.data(), xs.data());
        summation_flag = false;
    } else {
        // geometric_mtf is given -1 for all wavelengths, not an index past the slots as the
        // diffraction sums are.
        const int gw = all ? -1 : w;
        e = geometric_mtf(0, 1, gw, scale, step, p.dz, y.data(), nullptr);
        if (e == 0) e = geometric_mtf(0, 0, gw, scale, step, p.dz, x.data(), nullptr);
        // No slopes are asked of geometric_mtf, and the arrays may still hold those of the limit
        // curve, so the start is set flat explicitly.
        ys[0] = xs[0] = 0;
    }
    if (e) return curve_failure(e);
    set_pen(-1);
    double y_start = ys[0] * scale, x_start = xs[0] * scale;
    if (p.y_curve) plot_curve(n, 0, 1.0 / (n - 1), sub, 1, 0, p.marker, y.data(), &y_start);
    plot_curve(n, 0, 1.0 / (n - 1), sub, 1, 0, p.marker + 1, x.data(), &x_start);
    // Both azimuths are kept, even when the y curve was not drawn.
    keep_curve(all ? rs::slots() : w, freq, std::vector<double>(y.begin(), y.begin() + n),
               std::vector<double>(x.begin(), x.begin() + n));
    return 0;
}

// Row 868 through focus: n focus positions from -range to +range at one frequency.
int focus_curves(const CurvePlot& p, int w, int n, double range, bool diffraction, bool limit_curve)
{
    // range is half the span: 0.3 with 7 positions gives steps of 0.1 from -0.3 to 0.3. As for the
    // frequencies, n must be at least 2.
    const double step = 2 * range / (n - 1);
    const int sub = n < 21 ? int(std::floor(100.0 / (n - 1) + 0.5)) : 5;
    std::vector<double> z(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) z[std::size_t(i)] = -range + i * step;
    std::vector<double> y(std::size_t(n) + 1, 0.0), x(std::size_t(n) + 1, 0.0);
    const bool all = p.poly;
    if (limit_curve) {
        summation_flag = true;
        // The aberration-free curve's azimuth: the one with the larger value at the frequency.
        double v[2][2] = {{0, 0}, {0, 0}}, fc = 0;
        int direction = 0;
        const bool try_y = !ray_set_mirror || (all && lens_has_special_surfaces());
        // The highest frequency and the step are equal, so two samples come back: entry 0 at zero
        // frequency and entry 1 at the wanted one, which is compared below. The choice is made at
        // zero shift and holds for the whole curve.
        int e = all ? transfer_function_sum_poly(TF_MODULUS, 0, p.frequency, p.frequency, 0, 0, 0, v[0], nullptr, &fc)
                    : transfer_function_sum(TF_MODULUS, 0, w, p.frequency, p.frequency, 0, 0, 0, v[0], nullptr, &fc);
        if (e == 0 && try_y) {
            e = all ? transfer_function_sum_poly(TF_MODULUS, 1, p.frequency, p.frequency, 0, 0, 0, v[1], nullptr, &fc)
                    : transfer_function_sum(TF_MODULUS, 1, w, p.frequency, p.frequency, 0, 0, 0, v[1], nullptr, &fc);
            if (e == 0 && v[1][1] > v[0][1]) direction = 1;
        }
        // The flag has to stay on through this call, which computes the limit curve itself, and is
        // cleared before the error is looked at.
        if (e == 0) e = through_focus_mtf(false, all, true, direction, w, p.frequency, range, step, x.data());
        summation_flag = false;
        if (e) return curve_failure(e);
        set_pen(-1);
        plot_curve(n, 0, 1.0 / (n - 1), sub, 1, 0, kLimitMarker, x.data(), nullptr);
        keep_curve(-1, z, std::vector<double>(x.begin(), x.begin() + n), {});
    }
    // Azimuth 1 is y and 0 is x, as in frequency_curves. No start slope is passed on to the plot,
    // as these curves do not begin at zero frequency.
    int e = through_focus_mtf(false, all, diffraction, 1, w, p.frequency, range, step, y.data());
    if (e == 0) e = through_focus_mtf(false, all, diffraction, 0, w, p.frequency, range, step, x.data());
    summation_flag = false;
    if (e) return curve_failure(e);
    set_pen(-1);
    if (p.y_curve) plot_curve(n, 0, 1.0 / (n - 1), sub, 1, 0, p.marker, y.data(), nullptr);
    plot_curve(n, 0, 1.0 / (n - 1), sub, 1, 0, p.marker + 1, x.data(), nullptr);
    keep_curve(all ? rs::slots() : w, z, std::vector<double>(y.begin(), y.begin() + n),
               std::vector<double>(x.begin(), x.begin() + n));
    return 0;
}

// Serves the radial and the square row. Ranges and finiteness are checked before a window is
// opened or the ray set made valid, so a command refused for those reasons touches neither.
int energy_rows(int row)
{
    const bool radial = row == kRowRadialEnergyPlot;
    CurvePlot p;
    p.row = row;
    if (radial) {
        if (int r = check_int_range(kRadForm, "energy curve form", 0, 1)) return r;
        if (int r = check_int_range(kRadCentre, "centre mode", 0, 2)) return r;
        if (int r = check_reals({{kRadFocus, "focus shift"}, {kRadScale, "full scale"}, {kRadCount, "number of radii"},
                                 {kRadSamples, "number of samples"}, {kRadMarker, "marker"}, {kRadWavelength, "wavelength"}}))
            return r;
        p.diffraction_energy = arg_int(kRadForm) == 1;
        // With fewer than two wavelengths in the lens both the all-wavelengths choice and the
        // number are ignored, and 0 then selects the ray set's wavelength.
        p.poly = arg_int(kRadPoly) != 0 && lens.wavelength_count >= 2;
        p.wavelength = p.poly || lens.wavelength_count < 2 ? 0 : arg_int(kRadWavelength);
        if (!p.poly && (p.wavelength < 0 || p.wavelength > lens.wavelength_count))
            return refuse_range("wavelength", 0, lens.wavelength_count);
        p.dz = arg_real(kRadFocus) * frame_focus_scale();
    } else {
        if (int r = check_reals({{kSqFocus, "focus shift"}, {kSqScale, "full scale"}, {kSqCount, "number of half-widths"}}))
            return r;
        p.dz = arg_real(kSqFocus) * frame_focus_scale();
    }
    const int a_count = radial ? int(kRadCount) : int(kSqCount);
    int n = 0;
    if (int r = sample_count(a_count, 10, 1, radial ? "number of radii" : "number of half-widths", n)) return r;
    int samples = 24;
    if (p.diffraction_energy) {
        if (arg_real(kRadSamples) > kMaxPsfSamples) return refuse_range("number of samples", 0, kMaxPsfSamples);
        // Fewer than 4 samples take 24, and odd counts go up by one, so 511 becomes 512. The limit
        // is even, so rounding cannot pass it.
        samples = arg_real(kRadSamples) < 4 ? 24 : arg_int(kRadSamples);
        samples += samples % 2;
    }
    const double scale_arg = arg_real(radial ? int(kRadScale) : int(kSqScale));
    const bool exact = arg_int(radial ? int(kRadEnergyForm) : int(kSqEnergyForm)) != 0;
    const int marker = radial && arg_int(kRadMarker) != 0 ? arg_int(kRadMarker) : 1;

    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    if (const int e = require_ray_set()) return e;
    AnalysisRecord record;
    record.begin();
    int w = 0;
    if (p.diffraction_energy)
        if (const int e = curve_wavelength(p, w)) return e;

    double scale;
    if (!p.diffraction_energy) {
        if (scale_arg >= kTiny) {
            scale = scale_arg;
            // The tick labels read this preference, so a scale given by the user has to be stored
            // before the frame is drawn.
            set_pref_real(kPrefGraphicsCurrentScale, scale);
        } else {
            scale = plot_scale_nice(energy_extent(radial, p.dz), 1);
        }
    } else {
        // Keeps the index inside the table of Airy radii; with an empty table it is 0, and the
        // next statement then reads no entry.
        const int ref = std::clamp(ray_set_wavelength, 0, std::max(0, int(wavelength_airy_radius.size()) - 1));
        // For this form the scale argument is the full width of the sampled square, five Airy
        // radii by default, while the axis shows radii, so half of it goes into the scale.
        const double full = scale_arg > 0 ? scale_arg
                                          : 5 * (wavelength_airy_radius.empty() ? 0 : wavelength_airy_radius[std::size_t(ref)]);
        scale = plot_scale_nice(full / 2, 1);
    }
    // Emptied for this picture because keep_curve appends.
    analysis_plot_trace() = AnalysisPlotTrace{};
    analysis_plot_trace().row = row;
    analysis_plot_trace().scale = scale;
    curve_plot_frame(p, false);
    int result = 0;
    if (!p.diffraction_energy) {
        result = energy_curve(radial, n, p.dz, scale, exact, marker);
    } else {
        double x0 = 0, y0 = 0;
        const int mode = arg_int(kRadCentre);
        // Mode 1 leaves the centre at (0, 0). The call below can pass it as mode 0, because the
        // two differ just in this starting point.
        if (mode == 0) fit_reference_tilt(w, y0, x0, p.dz);
        std::vector<double> radii(std::size_t(samples / 2 + 1), 0.0), fractions(std::size_t(samples / 2 + 1), 0.0);
        // A width of 2 * scale puts the last radius, samples / 2 steps out, at the full scale, so
        // the curve spans the box: 24 samples give 13 points 1/12 apart.
        result = psf_encircled_energy(false, mode == 2 ? 2 : 0, 2 * scale, samples, w, x0, y0, p.dz, radii.data(),
                                      fractions.data());
        if (result == 0) {
            set_pen(-1);
            result = plot_curve(samples / 2 + 1, 0, 2.0 / samples, 5, 1, 0, 1, fractions.data(), nullptr);
            // Here the radii are the abscissa and the fractions the values, the reverse of what
            // energy_curve keeps.
            keep_curve(w, radii, fractions, {});
        }
        result = curve_failure(result);
    }
    end_picture(0);
    // The record takes the shift and the scale as they were given, before the frame factor and
    // without an automatic scale.
    if (!p.diffraction_energy)
        record.finish(kRowEnergyRecord, 6,
                      {{0, radial ? 2 : 3}, {2, exact ? 1 : 0}, {3, arg_int(a_count)}}, {{4, arg_real(radial ? int(kRadFocus) : int(kSqFocus))}, {5, scale_arg}},
                      "Geometrical Energy Distribution");
    return result;
}

// Draws the modulus in y and x, either against frequency at one focus shift or through focus at
// one frequency. The two kinds share the checks, the window and the record; n and scale change
// their meaning, from frequencies and the highest frequency to focus positions and half the focus
// range.
int transfer_row()
{
    CurvePlot p;
    p.row = kRowTransferPlot;
    if (int r = check_int_range(kTfThroughFocus, "curve kind", 0, 1)) return r;
    if (int r = check_reals({{kTfFocus, "focus shift"}, {kTfFrequency, "through-focus frequency"},
                             {kTfHighest, "highest frequency"}, {kTfRange, "focus range"}, {kTfMarker, "marker"},
                             {kTfFrequencies, "number of frequencies"}, {kTfFocusCount, "number of focus positions"},
                             {kTfWavelength, "wavelength"}}))
        return r;
    p.through_focus = arg_int(kTfThroughFocus) == 1;
    p.poly = arg_int(kTfPoly) != 0 && lens.wavelength_count >= 2;
    p.wavelength = p.poly || lens.wavelength_count < 2 ? 0 : arg_int(kTfWavelength);
    if (!p.poly && (p.wavelength < 0 || p.wavelength > lens.wavelength_count))
        return refuse_range("wavelength", 0, lens.wavelength_count);
    p.dz = p.through_focus ? 0 : arg_real(kTfFocus) * frame_focus_scale();
    int n = 0;
    if (p.through_focus) {
        if (int r = sample_count(kTfFocusCount, 7, 2, "number of focus positions", n)) return r;
    } else {
        if (int r = sample_count(kTfFrequencies, 21, 2, "number of frequencies", n)) return r;
    }
    const double m_arg = arg_real(kTfMarker);
    // A negative marker asks for the x curve alone, which then gets marker 1 because x uses marker
    // + 1, and for axis titles in any case. Large values are capped while still real, before the
    // conversion to int.
    if (m_arg < 0) {
        p.marker = 0;
        p.y_curve = false;
        p.titles = true;
    } else {
        p.marker = m_arg == 0 ? 1 : int(std::min(m_arg, 100.0));
    }
    const bool limit_curve = arg_int(kTfLimit) != 0;
    if (p.through_focus && lens.afocal) return kMsgThroughFocusAfocal;

    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    if (const int e = require_ray_set()) return e;
    // What this form does not read is marked as taken silently before the command is recorded,
    // so that the recorded command does not offer those arguments again.
    if (!flag_test(kBitWindowRedraw) && !flag_test(kBitSuppressWindowRecord) && window_is_full_default() == 1) {
        auto unused = [](int k) {
            if (arg_vector && k < arg_count && arg_vector[k]) arg_vector[k]->mark = -1;
        };
        if (p.poly) unused(kTfWavelength);
        static const int against_frequency[] = {kTfFrequency, kTfRange, kTfFocusCount};
        static const int through_focus[] = {kTfFocus, kTfHighest, kTfFrequencies};
        // Each list holds the arguments that only the other kind of curve reads.
        for (int k : p.through_focus ? through_focus : against_frequency) unused(k);
    }
    AnalysisRecord record;
    record.begin();
    int w = 0;
    if (const int e = curve_wavelength(p, w)) return e;

    double scale;
    if (!p.through_focus) {
        // The larger of the two extents, so that the automatic scale does not cut off the azimuth
        // that reaches further.
        const double f = std::max(frequency_extent(1, p.dz), frequency_extent(0, p.dz));
        if (arg_real(kTfHighest) > kTiny) {
            scale = arg_real(kTfHighest);
            set_pref_real(kPrefGraphicsCurrentScale, scale);
        } else {
            scale = plot_scale_nice(f, 2);
        }
    } else {
        const RaySetConditions& c = current_spot_conditions();
        double nu = arg_real(kTfFrequency);
        // The frequency comes from the argument, else from the spot conditions, else from a tenth
        // of the scale made from the smaller pupil cutoff, as one frequency serves both azimuths.
        if (nu < kTiny) nu = c.through_focus_frequency;
        if (nu < kTiny) nu = 0.1 * plot_scale_nice(std::min(ray_set_pupil_span(0, ray_set_wavelength), ray_set_pupil_span(1, ray_set_wavelength)), 10);
        if (!(nu > 0)) return refuse_range("through-focus frequency", 0, 1000000);
        p.frequency = nu;
        const double K = through_focus_slope();
        // The range shrinks as frequency and slope grow: with lens_units 1, a frequency of 50 and
        // a slope of 0.1 it is 0.2. The test on nu above keeps the divisor from being zero through
        // the frequency.
        const double range = 1 / (lens.lens_units * nu * K);
        if (arg_real(kTfRange) > kTiny) {
            scale = arg_real(kTfRange);
            set_pref_real(kPrefGraphicsCurrentScale, scale);
        } else {
            scale = plot_scale_nice(range, 3);
        }
    }
    // A wavefront within the limit is computed by diffraction, a larger one geometrically. The
    // same flag goes to the frame and to the curves, so the title names the computation that was
    // used.
    const bool diffraction = std::fabs(wavefront_pv) <= current_spot_conditions().mtf_wavefront_limit;
    analysis_plot_trace() = AnalysisPlotTrace{};
    analysis_plot_trace().row = kRowTransferPlot;
    analysis_plot_trace().scale = scale;
    curve_plot_frame(p, diffraction);
    const int result = p.through_focus ? focus_curves(p, w, n, scale, diffraction, limit_curve)
                                       : frequency_curves(p, w, n, scale, diffraction, limit_curve);
    end_picture(0);
    const int t = p.through_focus ? 1 : 0;
    // Each kind records the count, scale and focus or frequency arguments it reads, as given, so
    // an automatic scale is not written down as if it had been chosen.
    if (p.through_focus)
        record.finish(kRowTransferRecord, 14,
                      {{0, t}, {1, p.poly ? 1 : 0}, {2, p.wavelength}, {3, 1}, {12, arg_int(kTfFocusCount)},
                       {13, limit_curve ? 1 : 0}},
                      {{8, arg_real(kTfFrequency)}, {9, arg_real(kTfRange)}}, "Transfer Function");
    else
        record.finish(kRowTransferRecord, 14,
                      {{0, t}, {1, p.poly ? 1 : 0}, {2, p.wavelength}, {3, 1}, {11, arg_int(kTfFrequencies)},
                       {13, limit_curve ? 1 : 0}},
                      {{5, arg_real(kTfFocus)}, {6, arg_real(kTfHighest)}}, "Transfer Function");
    return result;
}

}  // namespace

int energy_mtf_plot()
{
    // Rows other than the transfer row go to energy_rows, which treats whatever is not the radial
    // row as the square one.
    if (current_command == kRowTransferPlot) return transfer_row();
    return energy_rows(current_command);
}

}  // namespace vr
