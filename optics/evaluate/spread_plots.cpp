// Sections, profiles, energy and line-spread curves of the point-spread function.
#include "optics/evaluate/spread_plots.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/energy_curves.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/line_spread.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/psf_measures.h"
#include "optics/evaluate/psf_plots.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"

namespace vr {

namespace {

// Turns intensity samples into pictures, taking them either from the ray set, point by point
// through summed_intensity, or from a diffraction grid. The plot commands check their arguments,
// open the window, compute samples, draw a frame and curves, and record themselves in the long
// argument form of a front-end or plot row. Stacked sections share a horizon that hides what lies
// behind, so they must be drawn front to back. Curve plots leave their samples in the analysis
// plot trace, and stacks leave their horizon in horizon_kept. Arguments travel through the global
// vector, which some helpers also rewrite.
constexpr double kTiny = 1e-40;
// This is exp(-2), the fraction of the peak at which a Gaussian beam's width is commonly measured.
constexpr double kInverseESquared = 0.1353352832366127;
constexpr int kMsgLetter = -2245;    // values: text
constexpr int kMsgValue = -2259;     // values: text
constexpr int kMsgPointFocus = -2334;  // values: text, text, text, text
constexpr int kMsgFocus = -2333;       // values: text
constexpr int kMsgPoint = -2226;       // values: text, text, text
constexpr int kMaxSections = 512;
// Forty-one points make 40 equal steps, which is why the callers use 0.025 or 1/40 of the unit
// axis.
constexpr int kCurvePoints = 41;

std::vector<short> horizon_kept;

std::string typed(double v, int places) { return format_real(v, places, 0); }

// Guards later divisions by the scale. The sign is kept: -2 stays -2, and only a magnitude below
// kTiny becomes 1.
double scale_or_one(double v) { return std::fabs(v) < kTiny ? 1 : v; }

int refuse(const char* name, int lo, int hi)
{
    format_message_string(kMsgOutOfRange, {fmt_text(name), fmt_int(lo), fmt_int(hi)});
    return kShownMessage;
}

// Stops at the first cell that fails, so one message is given even when several cells are bad.
int check_reals(std::initializer_list<std::pair<int, const char*>> cells)
{
    for (const auto& [k, name] : cells)
        if (const int e = check_finite(k, name)) return e;
    return 0;
}

// Writes only into an existing cell whose length is 0; anything else is left as it was without an
// error.
void write_int(int i, int v)
{
    if (!arg_vector || i < 0 || i >= arg_count || !arg_vector[i] || arg_vector[i]->length != 0) return;
    arg_vector[i]->type = 1;
    arg_vector[i]->value.i = v;
}

// Sets the mark to -1 but leaves the cell's value, so code that reads the value still gets the old
// number.
void mark_not_given(int i)
{
    if (arg_vector && i >= 0 && i < arg_count && arg_vector[i]) arg_vector[i]->mark = -1;
}

int cell_mark(int i)
{
    return arg_vector && i >= 0 && i < arg_count && arg_vector[i] ? arg_vector[i]->mark : 0;
}

// Takes only the ratio from strehl_ratio and drops its other two results. Passing a w beyond the
// wavelength slots sums over all of them.
double summed_intensity(int w, double x, double y, double dz)
{
    double norm = 0, phase = 0;
    return strehl_ratio(w, false, x, y, dz, norm, phase);
}

// Gives 0 for an index outside the table, so callers need no bounds check of their own.
double airy_radius(int w)
{
    return w >= 0 && w < int(wavelength_airy_radius.size()) ? wavelength_airy_radius[std::size_t(w)] : 0;
}

// Turns a message number into a shown message. 0 and kShownMessage pass through, so a message that
// is already out is not printed twice.
int curve_result(int e)
{
    if (e == 0 || e == kShownMessage) return e;
    format_message_string(e);
    return kShownMessage;
}

// The common start of the ray-set spread pictures: the ray set, the wavelength (all of them, the
// given one, or the set's own; a wavelength without rays is refused), the reference point at the
// focus shift and the half-width of the picture.
struct RaySetSpread {
    bool all = false;
    int w = 0;         // strehl_ratio's wavelength: at or beyond the slots for all
    int number = 0;    // the wavelength number as given (0: the set's)
    // The y shift stands before the x shift here and in the fit_reference_tilt call, while
    // summed_intensity takes x first. The picture spans h to each side of the point (dx, dy).
    double dy = 0, dx = 0, h = 0;
};

// The cell positions are parameters because the two callers lay out their arguments differently.
// The focus shift must already be checked, as it is used for the fit.
int ray_set_spread_start(int all_cell, int number_cell, int width_cell, double dz, RaySetSpread& s)
{
    if (const int e = require_ray_set()) return e;
    s.all = arg_int(all_cell) == 1;
    // With a single wavelength there is nothing to sum. The request becomes an ordinary one, and
    // the cells are rewritten so that the argument vector agrees with what is drawn.
    if (s.all && lens.wavelength_count < 2) {
        s.all = false;
        write_int(all_cell, 0);
        write_int(number_cell, 0);
    }
    s.number = s.all ? 0 : arg_int(number_cell);
    if (s.all) {
        // Taking the larger of the two counts keeps the number beyond every slot, which is how all
        // wavelengths are requested.
        s.w = std::max(rs::slots(), lens.wavelength_count);
    } else {
        s.w = rs::wavelength_with_rays(s.number);
        if (s.w < 0) return kShownMessage;
    }
    // Needs s.w settled first, because the reference point depends on the wavelength or on the sum
    // over them.
    fit_reference_tilt(s.w, s.dy, s.dx, dz);
    const double width = arg_real(width_cell);
    const double airy = airy_radius(s.all ? ray_set_wavelength : s.w);
    // A width of 0 means automatic: an Airy radius of 0.002 asks for a half-width of 0.01. A given
    // full width of 0.03 asks for 0.015. Either is then passed through plot_scale_nice.
    s.h = plot_scale_nice(width == 0 ? 5 * airy : width / 2, 2);
    set_pref_real(kPrefGraphicsCurrentScale, 2 * s.h);
    return 0;
}

// One section of an oblique stack: count values (already divided by the full scale) at screen
// columns first .. first + count - 1 spaced step, raised by base. A point shows above the
// horizon; where a section passes behind the horizon or comes out from it the crossing is
// interpolated, and the horizon keeps the highest point drawn at each column.
void horizon_section(std::vector<short>& horizon, int first, double step, const double* v, int count, double base,
                     bool start_at_base)
{
    // These hold the previous point and the horizon as it stood at that column before the section
    // raised it. The crossing needs both ends of the interval.
    double px = 0, py = 0, ph = 0;
    bool seen = false;
    for (int k = 0; k < count; ++k) {
        const int col = first + k;
        // Ends the section at the first column outside the horizon, so a stack that runs wide
        // cannot write past it.
        if (col < 0 || col >= int(horizon.size())) break;
        // A value of 0.25 on a base of 500 gives Y = 3000. H is read before this point can raise
        // it, so the section is compared only with those drawn earlier.
        const double x = col * step, Y = 10000 * v[k] + base, H = horizon[std::size_t(col)];
        const bool visible = Y > H;
        if (k == 0) {
            // With start_at_base the outline rises from the base line; otherwise the pen is merely
            // placed at the first visible point.
            if (start_at_base) {
                move_to(x, base);
                if (visible) draw_to(x, Y);
            } else if (visible) {
                move_to(x, Y);
            }
        } else if (visible && seen) {
            draw_to(x, Y);
        } else if (visible != seen) {
            // Height above the horizon is taken as linear between columns, and t is where it
            // reaches zero. With py = 100, ph = 200, Y = 400 and H = 200 the denominator is 300
            // and t is 1/3, so the crossing lies at height 200.
            const double denominator = (Y - py) - (H - ph);
            const double t = std::fabs(denominator) < kTiny ? 0 : (ph - py) / denominator;
            const double cx = px + t * (x - px), cy = py + t * (Y - py);
            // When the section emerges, the pen jumps to the crossing and draws on from there.
            // When it disappears, the line stops at the crossing.
            if (visible) {
                move_to(cx, cy);
                draw_to(x, Y);
            } else {
                draw_to(cx, cy);
            }
        }
        // The horizon is stored as short, so a height above 32767 is not written to it.
        if (Y > H && Y <= 32767) horizon[std::size_t(col)] = short(std::lround(Y));
        px = x, py = Y, ph = H, seen = visible;
    }
    if (count > 0) draw_to((first + count - 1) * step, base);
}

void arrow_with_letter(double x0, double y0, double x1, double y1, const char* letter)
{
    move_to(x0, y0);
    draw_to(x1, y1);
    // Both strokes of the head start from the tip and go back by 500, so the head suits an arrow
    // pointing towards larger x.
    draw_relative(-500, 200);
    move_to(x1, y1);
    draw_relative(-500, -200);
    plot_message_at(x1, y1, 32, kMsgLetter, {fmt_text(letter)});
}

// The height bar of a section stack: a quarter of the scale over 4166.6667 units at column c.
void stack_scale_bar(double c, double scale) { draw_height_bar(c - 100, 4166.6667, typed(scale * 0.25, 5)); }

// Callers pass this count, or more, as the wavelength to analysis_plot_frame to stand for a
// polychromatic picture. It is kept at 1 or above so that it cannot be mistaken for wavelength 0.
int table_wavelengths() { return std::max(1, pref_int(kPrefMaxWavelengths)); }

void keep_curves(int row, double scale, std::vector<double> abscissa, std::vector<double> first,
                 std::vector<double> second, std::vector<double> first_cross = {},
                 std::vector<double> second_cross = {})
{
    // The trace is one shared object. It is reset in full before filling, so no curves or settings
    // of an earlier plot remain in it.
    AnalysisPlotTrace& t = analysis_plot_trace();
    t = AnalysisPlotTrace{};
    t.row = row;
    t.scale = scale;
    PlotCurveSamples c;
    c.abscissa = std::move(abscissa);
    c.first = std::move(first);
    c.second = std::move(second);
    c.first_cross = std::move(first_cross);
    c.second_cross = std::move(second_cross);
    t.curves.push_back(std::move(c));
}

// The frame of the information block above a curve, with its two dividing lines.
void information_box()
{
    // Leaves the unit square as the plot world. The title and point messages that follow give
    // their positions in it.
    set_plot_world(0, 1, 0, 1, 0);
    draw_frame();
    move_to(0, 0.88);
    draw_to(1, 0.88);
    move_to(0.6, 1);
    draw_to(0.6, 0.88);
}

// The reference ray's object point and a focus shift, as the information blocks print them.
void point_and_focus_at(double x, double y, double dz)
{
    // The strings are held in named variables so that the character pointers taken from them stay
    // valid through the message call.
    const std::string fy = typed(reference_ray.fby, 5), fx = typed(reference_ray.fbx, 5),
                      fz = typed(reference_ray.fbz, 5), f = typed(dz, 5);
    plot_message_at(x, y, 4, kMsgPointFocus,
                    {fmt_text(fy.c_str()), fmt_text(fx.c_str()), fmt_text(fz.c_str()), fmt_text(f.c_str())});
}

// The title through message n, smaller when the lens title is long.
void lens_title_message(int n, int wavelength_number, bool with_number)
{
    const std::string title = plot_lens_title();
    // A title longer than 36 characters is written at 0.9 of the size, and the normal size is put
    // back at the end for whatever is written next.
    if (title.size() > 36) set_text_size(0.9, 0, 0);
    if (with_number)
        plot_message_at(0.3, 0.95, 4, n, {fmt_text(title.c_str()), fmt_int(wavelength_number)});
    else
        plot_message_at(0.3, 0.95, 4, n, {fmt_text(title.c_str())});
    set_text_size(1, 0, 0);
}

}  // namespace

// Returns a reference to the stored horizon, so its contents change when another stack is drawn;
// copy it to keep it. It is empty until the first stack.
const std::vector<short>& last_spread_horizon() { return horizon_kept; }

// ---- Widths and frames -----------------------------------------------------------------------

double profile_e2_width(int count, double step, const double* v)
{
    // A width needs at least one interval, so fewer than two samples give 0.
    if (count < 2 || !v) return 0;
    int p = 0;
    for (int i = 1; i < count; ++i)
        if (v[i] > v[p]) p = i;
    // The search starts at the highest sample, the first one if several are equal, and looks for
    // this level on each side.
    const double L = v[p] * kInverseESquared;
    // Two equal samples around the level would divide by zero; the crossing is then put at the
    // sample itself.
    auto fraction = [](double num, double den) { return std::fabs(den) < kTiny ? 0.0 : num / den; };
    double left = -1, right = -1;
    // Walks outward to the nearest interval that brackets the level and interpolates in it. For
    // samples 0, 1, 0 the crossing lies 0.8647 of a step from the peak on each side, so the width
    // is about 1.729 steps.
    for (int i = p; i >= 1; --i)
        if (v[i] >= L && L >= v[i - 1]) {
            left = ((p - i) + fraction(v[i] - L, v[i] - v[i - 1])) * step;
            break;
        }
    for (int i = p; i + 1 < count; ++i)
        if (v[i] >= L && L >= v[i + 1]) {
            right = ((i - p) + fraction(L - v[i], v[i + 1] - v[i])) * step;
            break;
        }
    // A profile that never falls to the level on one side has no measurable width and gives 0, not
    // half a width.
    return left < 0 || right < 0 ? 0 : left + right;
}

// Here a is the half-range of the horizontal axis and b the value at its full height. Curves drawn
// afterwards use unit coordinates, so these two only set the printed numbers.
void spread_plot_frame(double a, double b, double focus_shift, int row, bool poly, int wavelength, int curve_set)
{
    if (pref_flag(kPrefGraphicsAutoclear)) clear_graphics(1);
    const bool labels = pref_flag(kPrefGraphicsLabels) != 0;
    if (labels) {
        information_box();
        if (row == kRowSummedProfile) {
            plot_message_at(0.8, 0.95, 4, -2345, {fmt_int(1), fmt_int(2)});
        } else if (curve_set == 0) {
            plot_message_at(0.8, 0.95, 4, -2371, {fmt_int(1), fmt_int(2)});
        } else if (curve_set == 1) {
            plot_message_at(0.8, 0.95, 4, -2372, {fmt_int(3), fmt_int(4)});
        } else {
            plot_message_at(0.8, 0.95, 4, -2373, {fmt_int(1), fmt_int(2), fmt_int(3), fmt_int(4)});
        }
        // The point and focus message runs over two lines: it takes the lower place.
        point_and_focus_at(0.8, 0.9, focus_shift);
        // The set is subtracted from a base message number below, so it is clamped to 0 to 2 to
        // stay within the three titles.
        const int set = std::clamp(curve_set, 0, 2);
        if (row == kRowSummedProfile) {
            // The ray-set title is printed only while the ray set is valid.
            if (flag_test(kBitRaySetValid)) {
                if (poly) lens_title_message(-2346, 0, false);
                else lens_title_message(-2251, wavelength + 1, true);
            }
        } else if (row == kRowGeoLsfKed) {
            lens_title_message(-2368 - set, 0, false);
        } else if (poly) {
            lens_title_message(-2374 - set, 0, false);
        } else {
            lens_title_message(-2377 - set, wavelength + 1, true);
        }
    }
    set_plot_world(-0.2, 1.15, -0.2, 1.3, 0);
    if (pref_flag(kPrefGraphicsAxes)) {
        // This world is the next one moved by exactly 1, so its origin falls on the point (1, 1)
        // of the plot. Drawing axes from -1 to 0 in it therefore puts ticks on the right and top
        // sides.
        set_plot_world(-1.2, 0.15, -1.2, 0.3, 0);
        draw_axes_with_ticks(-1, 0, -1, 0, 0.125, 0.01);
        set_plot_world(-0.2, 1.15, -0.2, 1.3, 0);
        draw_axes_with_ticks(0, 1, 0, 1, 0.125, 0.01);
        // Five labels stand at quarter steps: a = 0.02 prints -0.02, -0.01, 0, 0.01 and 0.02.
        const double xs[5] = {-a, -a / 2, 0, a / 2, a};
        for (int i = 0; i < 5; ++i) plot_message_at(0.25 * i, 0, 26, kMsgValue, {fmt_text(typed(xs[i], 6).c_str())});
        if (labels) plot_message_at(0.5, 0, 86, -2280);
        for (int i = 0; i < 5; ++i) plot_message_at(0, 0.25 * i, 38, kMsgValue, {fmt_text(typed(b * i / 4, 6).c_str())});
        if (labels) {
            // The title of the vertical axis is turned by -90, and the angle is set back to 0 so
            // that later text is level.
            move_to(0, 0.5);
            set_text_alignment(164, -90);
            plot_message(row == kRowSummedProfile ? -2281 : -2367);
            set_text_alignment(164, 0);
        }
    }
}

int draw_spread_function(const std::vector<double>& grid, double spacing, double scale, bool poly, int wavelength,
                         int n, int window, bool along_x)
{
    // Fewer than three profiles leave no step between resampled points.
    window = std::clamp(window, 3, std::max(3, n - 1));
    // The window is at least 3 after clamping, so a grid with n below 4 ends here with success and
    // nothing drawn.
    if (window > n - 1) return 0;
    std::vector<short> horizon;
    std::vector<double> resampled, profile;
    try {
        // The last section starts at column 2 * (window - 1) and runs 8 * (window - 1) further, so
        // a window of 65 reaches column 640 of 642. The start value of -10000 lies below every
        // base line, which leaves the front section unhidden.
        horizon.assign(std::size_t(10 * window - 8), short(-10000));
        resampled.assign(std::size_t(8 * window - 5), 0.0);
        profile.assign(std::size_t(n) + 1, 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    // Each step between grid points becomes 8 columns, and the whole section spans 20480 units.
    // With a window of 65 that makes 512 columns of 40 units.
    const double sx = 20480.0 / (8 * window - 8);
    // The width covers the intervals, not the points: 65 points spaced 0.001 apart span 0.064.
    const double width = (window - 1) * spacing;
    set_pref_real(kPrefGraphicsCurrentScale, width);
    analysis_plot_frame(0, 0, 0, width, poly ? table_wavelengths() + wavelength : wavelength);
    set_plot_world(-2800, 28920, -3000, 27000, 0);
    set_pen(-1);
    if (pref_flag(kPrefGraphicsAxes)) {
        arrow_with_letter(9500, -1500, 11500, -1500, along_x ? "X" : "Y");
        stack_scale_bar(sx, scale);
    }
    const int c = n / 2, half = (window - 1) / 2;
    // The grid is stored row by row with n values in each row; the row index is y and the column
    // index x.
    auto value = [&](int r, int col) { return grid[std::size_t(r) * std::size_t(n) + std::size_t(col)]; };
    int failure = 0;
    // The nearest section is drawn first, because the horizon can hide only what comes after it.
    for (int k = 0; k < window && failure == 0; ++k) {
        for (int i = 0; i < window; ++i)
            profile[std::size_t(i)] = along_x ? value(c + half - k, c - half + i) : value(c + half - i, c + half - k);
        // Dividing by 0.6 of the scale makes a value equal to the scale 1.6667, or 16666.7 units
        // after horizon_section's factor of 10000. A quarter of that is the 4166.6667 units of the
        // scale bar, so the two must change together.
        failure = plot_curve(window, -1, 2.0 / window, 8, 0.6 * scale, 2, 0, profile.data(), resampled.data());
        if (failure) break;
        const double base = 10000.0 * k / window;
        // Moves each section about two columns to the right of the one before, for the oblique
        // look: with a window of 65 the first starts at column 1 and the last at 128.
        const int o = int(std::floor(2.0 * (window - 1) * (k + 1) / window));
        horizon_section(horizon, o, sx, resampled.data(), 8 * (window - 1) + 1, base, true);
    }
    horizon_kept = horizon;
    end_picture(0);
    return curve_result(failure);
}

// ---- Sections and profiles from the ray set --------------------------------------------------

int summed_spread_plot()
{
    // The arguments are checked before the window is opened, so a refused call leaves the screen
    // as it was.
    if (const int e = check_reals({{3, "full width"}, {5, "focus shift"}, {6, "vertical scale"}})) return e;
    if (const int e = check_int_range(4, "number of sections", 1, kMaxSections)) return e;
    if (arg_real(3) < 0) return refuse("full width", 0, INT_MAX);
    if (const int e = open_psf_plot_window()) return e;
    const double dz = arg_real(5);
    RaySetSpread s;
    if (const int e = ray_set_spread_start(1, 2, 3, dz, s)) return e;
    const int given = arg_int(4);
    // An even n puts a section exactly through the reference point: 31 becomes 32, which gives 33
    // sections with t = 0 in the middle one.
    const int n = given % 2 != 0 ? given + 1 : given;
    std::vector<double> section, resampled;
    std::vector<short> horizon;
    try {
        section.assign(std::size_t(n) + 5, 0.0);
        // The last section starts at column n + 1 and runs 4n columns further, so 5n + 1 is the
        // highest column and 6 * (n + 5) holds it. The resampled buffer needs 4n + 1 places.
        horizon.assign(6 * (std::size_t(n) + 5), short(-10000));
        resampled.assign(4 * (std::size_t(n) + 5), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    if (s.all) mark_not_given(2);
    AnalysisRecord record;
    record.begin();
    const double v = scale_or_one(arg_real(6));
    analysis_plot_frame(dz, s.dy, s.dx, 2 * s.h, s.all ? table_wavelengths() : s.w);
    set_plot_world(-2800, 28920, -3000, 27000, 0);
    set_pen(-1);
    const bool along_x = arg_int(0) != 0;
    // The 4n columns of a section cover 20480 units, which is 160 units each for n = 32.
    const double c = 5120.0 / n;
    if (pref_flag(kPrefGraphicsAxes)) {
        arrow_with_letter(9500, -1500, 11500, -1500, along_x ? "X" : "Y");
        stack_scale_bar(c, v);
    }
    int failure = 0;
    const int samples = n / 2 + 1;
    for (int r = 1; r <= n + 1 && failure == 0; ++r) {
        // Every sample may sum over the whole ray set, so escape is tested once per section.
        if (poll_escape() != 0) {
            failure = kMsgEscape;
            break;
        }
        // Here t runs from 1 to -1 across the sections, and u below runs from -1 to 1 along each
        // one, reaching 1 at q = n/2.
        const double t = 1 - 2.0 * (r - 1) / n;
        for (int q = 0; q < samples; ++q) {
            const double u = -1 + 4.0 * q / n;
            // The offset across the stack changes sign with the direction: sections along x start
            // at the lowest y, and sections along y at the highest x.
            section[std::size_t(q)] = along_x ? summed_intensity(s.w, s.dx + s.h * u, s.dy - s.h * t, dz)
                                              : summed_intensity(s.w, s.dx + s.h * t, s.dy + s.h * u, dz);
        }
        failure = plot_curve(samples, -1, 4.0 / n, 8, 0.6 * v, 2, 0, section.data(), resampled.data());
        if (failure) break;
        // The base climbs from 0 to 10000 as t falls, and r shifts the section one column further
        // right each time.
        horizon_section(horizon, r, c, resampled.data(), 4 * n + 1, (1 - t) * 5000, false);
    }
    horizon_kept = horizon;
    end_picture(0);
    // The picture is closed before the message is given, and an interrupted or failed plot returns
    // without finishing its record.
    if (failure == kMsgEscape) {
        format_message_string(kMsgEscape);
        return kShownMessage;
    }
    if (failure) return curve_result(failure);
    // The section count is recorded as given, before it was made even, so a repeat goes through
    // the same rounding.
    if (s.all)
        record.finish(kRowSpreadFront, 13, {{0, 1}, {1, 0}, {3, 1}, {8, arg_int(0)}, {10, given}},
                      {{7, dz}, {9, arg_real(3)}, {12, std::fabs(arg_real(6))}}, "Spread Function");
    else
        record.finish(kRowSpreadFront, 13,
                      {{0, 1}, {1, 0}, {3, 0}, {4, s.number}, {8, arg_int(0)}, {10, given}},
                      {{7, dz}, {9, arg_real(3)}, {12, std::fabs(arg_real(6))}}, "Spread Function");
    return 0;
}

int summed_psf_profile_plot()
{
    if (const int e = check_reals({{2, "full width"}, {4, "focus shift"}, {5, "vertical scale"}})) return e;
    // Only the upper limit matters here, since small and negative counts are raised below. One
    // place is held back because an even count grows by one.
    if (const int e = check_int_range(3, "number of points", INT_MIN, kMaxPsfProfilePoints - 1)) return e;
    if (arg_real(2) < 0) return refuse("full width", 0, INT_MAX);
    if (const int e = open_psf_plot_window()) return e;
    const double dz = arg_real(4);
    RaySetSpread s;
    if (const int e = ray_set_spread_start(0, 1, 2, dz, s)) return e;
    const int given = arg_int(3);
    // Five points at least: the markers fall on every n/4-th sample.
    int n = std::max(given, 5);
    // An odd count puts the middle sample on the reference point: 20 becomes 21, and sample 10 is
    // the centre.
    if (n % 2 == 0) ++n;
    const double d = 2 * s.h / (n - 1);
    std::vector<double> y_profile, x_profile, resampled;
    try {
        y_profile.assign(std::size_t(n), 0.0);
        x_profile.assign(std::size_t(n), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    // Whether recording starts depends on the mark of the scale cell; with any mark but 1, begin
    // is not called.
    const bool record_scale_default = cell_mark(5) == 1;
    if (s.all) mark_not_given(1);
    AnalysisRecord record;
    if (record_scale_default) record.begin();
    const double v = scale_or_one(arg_real(5));
    spread_plot_frame(s.h, v, dz, kRowSummedProfile, s.all, s.all ? 0 : s.w, 0);
    // Escape is polled every 64 samples. An interrupted profile closes the picture but keeps no
    // curves and finishes no record.
    for (int i = 0; i < n; ++i) {
        if (i % 64 == 0 && poll_escape() != 0) {
            end_picture(0);
            format_message_string(kMsgEscape);
            return kShownMessage;
        }
        y_profile[std::size_t(i)] = summed_intensity(s.w, s.dx, s.dy - s.h + i * d, dz);
        x_profile[std::size_t(i)] = summed_intensity(s.w, s.dx - s.h + i * d, s.dy, dz);
    }
    std::vector<double> abscissa(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) abscissa[std::size_t(i)] = -s.h + i * d;
    // The samples are kept unscaled, together with the scale v, before any drawing can fail.
    keep_curves(kRowSummedProfile, v, abscissa, y_profile, x_profile);
    const bool apodized = ray_set_apodized;
    double widths[2] = {0, 0};
    // Widths are worked out only for an apodized ray set.
    bool widths_known = apodized;
    if (apodized) {
        try {
            resampled.assign(4 * std::size_t(n) - 3, 0.0);
        } catch (const std::bad_alloc&) {
            widths_known = false;  // the widths are left out rather than shown wrong
        }
    }
    // Since n is at least 5, this is never 0 and the remainders below are defined.
    const int quarter = n / 4;
    for (int which = 0; which < 2; ++which) {
        const std::vector<double>& p = which == 0 ? y_profile : x_profile;
        set_pen(-1);
        if (const int e = plot_curve(n, 0, 1.0 / (n - 1), 8, v, 0, 0, p.data(), nullptr)) {
            end_picture(0);
            return curve_result(e);
        }
        for (int i = 0; i < n; ++i) {
            // The second curve's markers are shifted by n/8 so that the two sets do not coincide.
            // With n = 41 they fall on 0, 10, 20, 30, 40 and on 5, 15, 25, 35.
            const bool mark = which == 0 ? i % quarter == 0 : (i - n / 8) % quarter == 0;
            if (!mark) continue;
            move_to(double(i) / (n - 1), p[std::size_t(i)] / v);
            draw_marker_at_current(which == 0 ? 1 : 2, 1.25);
        }
        if (widths_known) {
            // Resamples at four points per step with a scale of 1, giving 4n - 3 true intensities;
            // the width is then measured with a step of d/4.
            if (const int e = plot_curve(n, 0, 1.0 / (n - 1), 4, 1, 2, 0, p.data(), resampled.data())) {
                end_picture(0);
                return curve_result(e);
            }
            widths[which] = profile_e2_width(4 * n - 3, d / 4, resampled.data());
        }
    }
    if (pref_flag(kPrefGraphicsLabels) && widths_known) {
        set_pen(1);
        set_text_size(0.9, 0, 0);
        // The printed figures are half the measured widths, that is, distances from the peak when
        // the profile is symmetric.
        plot_text_at(0, 1, 23,
                     message_string(-2347) + message_string(-2348, {fmt_text(typed(widths[0] / 2, 7).c_str())}) +
                         message_string(-2349, {fmt_text(typed(widths[1] / 2, 7).c_str())}));
        set_text_size(1, 0, 0);
    }
    end_picture(0);
    if (s.all)
        record.finish(kRowSummedProfile, 6, {{0, 1}, {3, given}},
                      {{2, arg_real(2)}, {4, dz}, {5, std::fabs(arg_real(5))}}, "Spread Function");
    else
        record.finish(kRowSummedProfile, 6, {{0, 0}, {1, s.number}, {3, given}},
                      {{2, arg_real(2)}, {4, dz}, {5, std::fabs(arg_real(5))}}, "Spread Function");
    return 0;
}

// ---- Diffraction sections ----------------------------------------------------------------------

int diff_spread_plot()
{
    if (const int e = check_reals({{6, "scale"}, {8, "plot width"}})) return e;
    if (const int e = open_psf_plot_window()) return e;
    DiffractionRequest q;
    if (const int e = read_diffraction_request(1, 2, 3, 4, 7, q)) return e;
    if (q.poly) mark_not_given(2);
    AnalysisRecord record;
    record.begin();
    std::vector<double> grid;
    double d = 0, unit = 1;
    // Fills the grid and its point spacing d. An error skips the drawing, but the record is still
    // finished and the code returned at the end.
    int result = diffraction_psf(grid, d, unit, q.poly, q.wavelength, q.n, q.samples);
    const int mode = arg_int(5);
    const bool along_x = arg_int(0) == 1;
    if (result == 0) {
        int m = q.window;
        double scale = 1;
        // Mode 1 scales to the highest value inside the window and mode 2 to the given number; any
        // other mode keeps 1.
        if (mode == 1) {
            scale = 0;
            const int c = q.n / 2, half = (m - 1) / 2;
            for (int r = c - half; r <= c + half; ++r)
                for (int col = c - half; col <= c + half; ++col)
                    scale = std::max(scale, grid[std::size_t(r) * std::size_t(q.n) + std::size_t(col)]);
            scale = scale_or_one(scale);
        } else if (mode == 2) {
            scale = scale_or_one(arg_real(6));
        }
        // The plot width narrows the window only now, so the peak for mode 1 was searched over the
        // whole requested window, which can be larger than what is drawn.
        m = window_for_width(m, arg_real(8), d);
        result = draw_spread_function(grid, d, scale, q.poly, q.wavelength, q.n, m, along_x);
    }
    // The vertical scale is recorded only for mode 2, as the other modes do not use it.
    if (q.poly)
        record.finish(kRowSpreadFront, 16,
                      {{0, 1}, {1, 1}, {3, 1}, {8, along_x ? 1 : 0}, {11, mode}, {13, q.n}, {14, q.samples},
                       {15, arg_int(7)}},
                      mode == 2 ? std::initializer_list<std::pair<int, double>>{{9, arg_real(8)}, {12, arg_real(6)}}
                                : std::initializer_list<std::pair<int, double>>{{9, arg_real(8)}},
                      "Spread Function");
    else
        record.finish(kRowSpreadFront, 16,
                      {{0, 1}, {1, 1}, {3, 0}, {4, arg_int(2)}, {8, along_x ? 1 : 0}, {11, mode}, {13, q.n},
                       {14, q.samples}, {15, arg_int(7)}},
                      mode == 2 ? std::initializer_list<std::pair<int, double>>{{9, arg_real(8)}, {12, arg_real(6)}}
                                : std::initializer_list<std::pair<int, double>>{{9, arg_real(8)}},
                      "Spread Function");
    return result;
}

// ---- Diffraction energy ----------------------------------------------------------------------

namespace {

// The information block, the unit box with ticks on four sides and the axis titles of the
// diffraction energy curves: the geometric energy curves' axes and titles.
void energy_plot_frame(int row, bool poly, int wavelength)
{
    if (pref_flag(kPrefGraphicsAutoclear)) clear_graphics(1);
    const bool labels = pref_flag(kPrefGraphicsLabels) != 0;
    if (labels) {
        information_box();
        const std::string fy = typed(object_point.fby, 5), fx = typed(object_point.fbx, 5),
                          fz = typed(object_point.fbz, 5), shift = typed(0, 6);
        plot_message_at(0.8, 0.95, 4, kMsgFocus, {fmt_text(shift.c_str())});
        plot_message_at(0.8, 0.9, 4, kMsgPoint, {fmt_text(fy.c_str()), fmt_text(fx.c_str()), fmt_text(fz.c_str())});
        const bool encircled = row == kRowDiffEncircled;
        if (poly) lens_title_message(encircled ? -2362 : -2360, 0, false);
        else lens_title_message(encircled ? -2363 : -2361, wavelength + 1, true);
    }
    if (pref_flag(kPrefGraphicsAxes)) draw_curve_axes(false);
    if (labels) {
        const bool encircled = row == kRowDiffEncircled;
        draw_curve_titles(encircled ? (lens.afocal ? -2239 : -2240) : (lens.afocal ? -2364 : -2365), -2242);
    }
    // Set last because the curve is drawn in this world: the unit box with a margin for labels
    // around it.
    set_plot_world(-0.2, 1.15, -0.2, 1.3, 0);
}

// Runs the FFT point-spread function for the request with the running command's row, count and
// argument vector kept as they were whatever the trace does with them.
int psf_with_command_kept(const DiffractionRequest& q, std::vector<double>& grid, double& d)
{
    const int row = current_command, count = arg_count;
    ArgumentCell** vector = arg_vector;
    double unit = 1;
    const int e = diffraction_psf(grid, d, unit, q.poly, q.wavelength, q.n, q.samples);
    current_command = row;
    arg_count = count;
    arg_vector = vector;
    return e;
}

}  // namespace

int diff_energy_plot()
{
    if (const int e = check_finite(5, "plot size")) return e;
    if (const int e = open_psf_plot_window()) return e;
    // Read before anything else runs, since calls further down may change current_command, and
    // this row decides between encircled and ensquared energy.
    const int row = current_command;
    const bool encircled = row == kRowDiffEncircled;
    if (arg_int(0) == 1) mark_not_given(1);
    AnalysisRecord record;
    record.begin();
    DiffractionRequest q;
    {
        // Reading the request may disturb the running command's globals, so they are put back
        // before the error is tested and hold on both paths.
        const int saved_row = current_command, saved_count = arg_count;
        ArgumentCell** saved_vector = arg_vector;
        const int e = read_diffraction_request(0, 1, 2, 3, 4, q);
        current_command = saved_row, arg_count = saved_count, arg_vector = saved_vector;
        if (e) return e;
    }
    std::vector<double> grid, table;
    double d = 0;
    if (const int e = psf_with_command_kept(q, grid, d)) return e;
    const double size_arg = arg_real(5);
    double size;
    // A given size is used as it stands. Otherwise the window sets it: 65 points at 0.001 ask for
    // 0.064 across for ensquared energy, and for half of that, 0.032, for encircled energy.
    if (size_arg >= kTiny) {
        size = size_arg;
        set_pref_real(kPrefGraphicsCurrentScale, size);
    } else {
        size = plot_scale_nice((q.window - 1) * d / (encircled ? 2 : 1), 2);
    }
    double cx = 0, cy = 0;
    psf_centroid(grid, cx, cy, q.n, q.window);
    // The step is in grid cells, one fortieth of the size: 0.04 over a spacing of 0.001 makes
    // steps of one cell.
    const double step = size * 0.025 / d;
    const int e = encircled ? psf_grid_encircled_energy(grid, table, step, cx, cy, kCurvePoints, q.n, q.window, false)
                            : psf_grid_ensquared_energy(grid, table, step, cx, cy, kCurvePoints, q.n, q.window, false);
    // An energy error returns before the frame is drawn, so the old picture is not cleared for
    // nothing.
    if (e) return curve_result(e);
    energy_plot_frame(row, q.poly, q.wavelength);
    set_pen(-1);
    // The result is held back so that the picture is closed, the samples kept and the record
    // finished before a drawing error is reported.
    const int drawn = plot_curve(kCurvePoints, 0, 0.025, 5, 1, 0, 1, table.data(), nullptr);
    end_picture(0);
    std::vector<double> sizes(kCurvePoints);
    // Multiplying by d turns grid cells back into lengths, so the last entry equals the plotted
    // size.
    for (int i = 0; i < kCurvePoints; ++i) sizes[std::size_t(i)] = i * step * d;
    keep_curves(row, size, sizes, std::vector<double>(table.begin(), table.begin() + kCurvePoints), {});
    const int last = encircled ? 6 : 7, count = encircled ? 7 : 8;
    if (q.poly)
        record.finish(906, count, {{0, encircled ? 2 : 3}, {1, 1}, {3, q.n}, {4, q.samples}, {5, arg_int(4)}},
                      {{last, size_arg}}, "Diffraction Energy Distribution");
    else
        record.finish(906, count,
                      {{0, encircled ? 2 : 3}, {1, 0}, {2, arg_int(1)}, {3, q.n}, {4, q.samples}, {5, arg_int(4)}},
                      {{last, size_arg}}, "Diffraction Energy Distribution");
    return curve_result(drawn);
}

// ---- Line spread and knife edge --------------------------------------------------------------

int lsf_ked_plot()
{
    // One handler serves two rows. The geometric one takes its curves from the ray set, the other
    // from a diffraction grid, and their argument cells differ accordingly.
    const int row = current_command;
    const bool geometric = row == kRowGeoLsfKed;
    if (const int e = check_int_range(0, "curve set", 0, 2)) return e;
    if (geometric) {
        if (const int e = check_reals({{1, "range"}, {2, "smoothing width"}, {3, "focus shift"}})) return e;
        if (const int e = check_int_range(4, "number of bins", INT_MIN, kMaxLineSpreadBins)) return e;
    } else {
        if (const int e = check_finite(3, "range")) return e;
    }
    if (const int e = open_psf_plot_window()) return e;
    const int set = arg_int(0);
    AnalysisRecord record;
    record.begin();
    LineSpread ys, xs;
    // From here on errors are carried in this variable instead of returned, so every path reaches
    // the closing of the picture and the record.
    int failure = 0;
    double range = 0, focus = 0;
    bool poly = false;
    int wavelength = 0;
    DiffractionRequest q;
    if (geometric) {
        failure = require_ray_set();
        range = std::fabs(arg_real(1));
        double width = arg_real(2);
        focus = arg_real(3);
        int bins = arg_int(4);
        // The bin count the line spread itself will use, so that the automatic width is a
        // whole number of its bins (and no count gives a zero or negative step).
        if (bins < 10) bins = 201;
        if (bins % 2 == 0) ++bins;
        // The rays are scanned only when the range or the smoothing width has to be chosen
        // automatically.
        if (failure == 0 && (range < kTiny || std::fabs(width) < kTiny)) {
            double R = 0;
            for (int i = 0; i < ray_set_count; ++i) {
                double x = 0, y = 0;
                ray_position_at_focus(0, i, x, y, focus);
                R = std::max({R, std::fabs(x), std::fabs(y)});
            }
            // With R = 0.05 and 201 bins the automatic width is 0.001. A negative width is not
            // replaced and goes on to geo_line_spread as given.
            if (width >= 0 && width < kTiny) width = 4 * R / (bins - 1);
            if (range < kTiny) range = plot_scale_nice(R, 2);
        }
        set_pref_real(kPrefGraphicsCurrentScale, range);
        if (failure == 0) {
            spread_plot_frame(range, 1.0, focus, row, false, reference_ray.wavelength, set);
            // The argument 0 or 1 selects the y or the x spread, and the last one asks for the
            // knife-edge curve, which set 0 does not draw.
            failure = geo_line_spread(ys, focus, -range, range, width, kCurvePoints, 0, bins, set != 0);
            if (failure == 0) failure = geo_line_spread(xs, focus, -range, range, width, kCurvePoints, 1, bins, set != 0);
        }
    } else {
        failure = read_diffraction_request(1, 2, 4, 5, 6, q);
        poly = q.poly;
        wavelength = q.wavelength;
        std::vector<double> grid;
        double d = 0, unit = 1;
        if (failure == 0) failure = diffraction_psf(grid, d, unit, q.poly, q.wavelength, q.n, q.samples);
        if (failure == 0) {
            range = std::fabs(arg_real(3));
            // The automatic range is half the window, with the division done in integers: a window
            // of 65 at 0.001 gives 32 steps, or 0.032, before rounding.
            if (range < kTiny) range = plot_scale_nice((q.window / 2) * d, 2);
            else set_pref_real(kPrefGraphicsCurrentScale, range);
            double cx = 0, cy = 0;
            psf_centroid(grid, cx, cy, q.n, q.window);
            spread_plot_frame(range, 1.0, 0, row, poly, wavelength, set);
            failure = diff_line_spread(grid, ys, d, cx, cy, -range, range, kCurvePoints, q.n, q.window, 0, set != 0);
            if (failure == 0)
                failure = diff_line_spread(grid, xs, d, cx, cy, -range, range, kCurvePoints, q.n, q.window, 1, set != 0);
        }
    }
    if (failure == 0) {
        // Skipped for the knife-edge set, which draws no line spread, and when a peak vanishes, as
        // the ratio would then be undefined.
        if (set != 1 && ys.peak > kTiny && xs.peak > kTiny) {
            // Both curves keep their heights relative to each other: the lower peak is drawn lower.
            LineSpread& low = ys.peak < xs.peak ? ys : xs;
            // Peaks of 0.5 and 0.8 give 0.625, and the curve with the 0.5 peak is multiplied by
            // it. Equal peaks give 1 and change nothing.
            const double f = std::min(ys.peak, xs.peak) / std::max(ys.peak, xs.peak);
            for (double& v : low.lsf) v *= f;
        }
        struct Curve {
            const std::vector<double>* values;
            int marker;
            bool knife;
        } curves[4] = {{&ys.lsf, 1, false}, {&xs.lsf, 2, false}, {&ys.ked, 3, true}, {&xs.ked, 4, true}};
        for (const Curve& c : curves) {
            // Set 0 draws the two line spreads, set 1 the two knife edges and set 2 all four.
            if ((c.knife && set == 0) || (!c.knife && set == 1)) continue;
            // plot_curve is told to read kCurvePoints values, so a shorter curve is passed over.
            if (int(c.values->size()) < kCurvePoints) continue;
            set_pen(-1);
            // Knife edges get their own line style only when they share the picture with line
            // spreads; the style is set back to 0 after the loop.
            set_line_style(c.knife && set == 2 ? 1 : 0);
            failure = plot_curve(kCurvePoints, 0, 1.0 / 40, 8, 1, 0, c.marker, c.values->data(), nullptr);
            if (failure) break;
        }
        set_line_style(0);
        // Curves outside the chosen set are stored as empty vectors, so a reader of the trace can
        // tell that they were not drawn.
        keep_curves(row, range, ys.positions, set != 1 ? ys.lsf : std::vector<double>{},
                    set != 1 ? xs.lsf : std::vector<double>{}, set != 0 ? ys.ked : std::vector<double>{},
                    set != 0 ? xs.ked : std::vector<double>{});
    }
    end_picture(0);
    // The range and width are recorded as given, not as worked out, so a zero stays automatic when
    // the command is repeated.
    if (geometric) {
        record.finish(903, 9, {{0, 1}, {1, set}, {8, arg_int(4)}},
                      {{4, std::fabs(arg_real(1))}, {6, arg_real(2)}, {7, arg_real(3)}}, "Geometrical LSF/KED");
    } else if (poly) {
        record.finish(904, 11, {{0, 1}, {1, set}, {3, 1}, {8, q.n}, {9, q.samples}, {10, arg_int(6)}},
                      {{6, std::fabs(arg_real(3))}}, "Diffraction LSF/KED");
    } else {
        record.finish(904, 11, {{0, 1}, {1, set}, {3, 0}, {4, arg_int(2)}, {8, q.n}, {9, q.samples}, {10, arg_int(6)}},
                      {{6, std::fabs(arg_real(3))}}, "Diffraction LSF/KED");
    }
    return curve_result(failure);
}

}  // namespace vr
