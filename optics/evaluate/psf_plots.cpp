// The point-spread grid pictures and the patch routines behind the multi-point picture.
#include "optics/evaluate/psf_plots.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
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
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/diffraction_commands.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/psf_measures.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr int kMsgLetter = -2245;     // values: text

// The one record behind psf_plot_trace, overwritten by each picture that gets as far as its
// drawing. Only the multi plot writes patch_points.
PsfPlotTrace trace_kept;

// Puts a real into scalar cell i (nothing when the command has no such cell).
void write_real(int i, double v)
{
    // An array cell, which has a length, is left alone too; write_array serves those.
    if (!arg_vector || i < 0 || i >= arg_count || !arg_vector[i] || arg_vector[i]->length != 0) return;
    ArgumentCell& c = *arg_vector[i];
    // The cell becomes a real whatever it held, because type and value must change together.
    c.type = 2;
    c.value.r = v;
}

// The 0-based wavelength of a 1-based number: 0, or a number beyond the table, is the reference
// ray's.
int wavelength_of_number(int number)
{
    // Number 2 gives index 1.
    return number >= 1 && number <= lens.wavelength_count ? number - 1 : reference_ray.wavelength;
}

// The Airy radius of wavelength w of the ray set, 0 when it has none.
double airy_radius(int w)
{
    // An index that stands for the sum over all wavelengths can lie past this table, which is why
    // callers pass ray_set_wavelength in that case.
    return w >= 0 && w < int(wavelength_airy_radius.size()) ? wavelength_airy_radius[std::size_t(w)] : 0;
}

// Keeps only the ratio at (x, y) with focus shift dz; the norm and phase that strehl_ratio also
// returns are dropped.
double summed_intensity(int w, double x, double y, double dz)
{
    double norm = 0, phase = 0;
    return strehl_ratio(w, false, x, y, dz, norm, phase);
}

// Samples the summed intensity on an n x n grid of cells [j][i] at x = x0 + h u_i, y = y0 + h v_j,
// u and v from -1 in steps of 2/n: row 0 is the lowest. 0 or -9999 (Escape, between rows).
int sample_intensity_grid(std::vector<double>& grid, int n, int w, double x0, double y0, double h, double dz)
{
    // The step leaves out u = 1: n = 4 gives -1, -0.5, 0, 0.5. With an even n, sample n / 2 thus
    // falls on the centre (x0, y0), the point from which the measures count. Callers make n even
    // for this.
    const double s = 2.0 / n;
    double v = -1;
    for (int j = 0; j < n; ++j, v += s) {
        if (poll_escape() != 0) return kMsgEscape;
        double u = -1;
        for (int i = 0; i < n; ++i, u += s)
            grid[std::size_t(j) * std::size_t(n) + std::size_t(i)] = summed_intensity(w, x0 + h * u, y0 + h * v, dz);
    }
    return 0;
}

// The grid picture's own result of a plot routine: its message into the buffer.
int plot_failure(int e)
{
    // kShownMessage means that the text is already in the buffer, and formatting again would
    // replace it. Other failures get their text here and then return as kShownMessage, so a caller
    // can pass the result straight on.
    if (e == 0 || e == kShownMessage) return e;
    format_message_string(e);
    return kShownMessage;
}

// A level map (forms 0, 1) or the perspective (form 2) of an n x n grid, rows from offset.
int draw_grid(int form, bool orientation, int n, int offset, const double* const* rows, double scale)
{
    // The form doubles as the palette of the level map. Values run from 0 to scale in all forms,
    // and the perspective takes a third of scale as its height scale. Another form draws nothing
    // and returns 0.
    if (form == 0 || form == 1) {
        fit_world_window(-1.2, 1.2, -1.1, 1.4, 1);
        return plot_failure(plot_level_map(orientation ? 1 : 0, form, n, offset, rows, 0, scale, 0, 0, 0, 1));
    }
    if (form == 2) {
        fit_world_window(-1500, 32220, -2500, 24000, 0);
        return plot_failure(plot_perspective_grid(orientation ? 1 : 0, n, offset, rows, 0, scale, scale / 3, 1, 1));
    }
    return 0;
}

void keep_trace(int n, const double* const* rows, int offset, double scale)
{
    // The rows are copied into one compact n x n block, so the trace outlives the grid that the
    // picture was drawn from.
    trace_kept.n = n;
    trace_kept.scale = scale;
    trace_kept.grid.assign(std::size_t(n) * std::size_t(n), 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) trace_kept.grid[std::size_t(j) * std::size_t(n) + std::size_t(i)] = rows[offset + j][i];
}

void arrow(double x0, double y0, double x1, double y1, double hx1, double hy1, double hx2, double hy2)
{
    // The head is two strokes from the tip, given as offsets. The first stroke moves the current
    // point away, so the pen returns to the tip before the second.
    move_to(x0, y0);
    draw_to(x1, y1);
    draw_relative(hx1, hy1);
    move_to(x1, y1);
    draw_relative(hx2, hy2);
}

void letter_at(double x, double y, int alignment, const char* letter)
{
    plot_message_at(x, y, alignment, kMsgLetter, {fmt_text(letter)});
}

// The height bar of a perspective: a quarter of the scale over 5000 world units.
void perspective_scale_bar(double scale) { draw_height_bar(-150, 5000, format_real(scale * 0.25, 5, 0)); }

// Reads entry e of an int, real or byte array cell as a real.
double array_entry(const ArgumentCell* c, int e)
{
    // A missing cell, an entry out of range or an unknown type reads as 0. Callers for whom 0 is a
    // valid value must run check_array first.
    if (!c || !c->value.p || e < 0 || e >= c->length) return 0;
    if (c->type == 1) return static_cast<const std::int32_t*>(c->value.p)[e];
    if (c->type == 2) return static_cast<const double*>(c->value.p)[e];
    if (c->type == 3) return static_cast<const unsigned char*>(c->value.p)[e];
    return 0;
}

const ArgumentCell* cell_at(int i)
{
    return arg_vector && i >= 0 && i < arg_count ? arg_vector[i] : nullptr;
}

// An array argument with at least k entries (real ones when it receives results): 0 or the
// refusal naming it.
int check_array(int i, const char* name, int k, bool results)
{
    const ArgumentCell* c = cell_at(i);
    // Inputs may be int, real or byte, the types array_entry can read. Results must be real, since
    // write_array skips other types without a message.
    const bool good = c && c->value.p && c->length >= k && c->second_dimension == 0 &&
                      (results ? c->type == 2 : c->type >= 1 && c->type <= 3);
    if (good) return 0;
    format_message_string(kMsgPsfArrayShort, {fmt_text(name), fmt_int(k)});
    return kShownMessage;
}

void write_array(int i, int e, double v)
{
    const ArgumentCell* c = cell_at(i);
    // The cell itself stays as it is; only the array it points to changes.
    if (c && c->type == 2 && c->value.p && e >= 0 && e < c->length) static_cast<double*>(c->value.p)[e] = v;
}

int check_reals(std::initializer_list<std::pair<int, const char*>> cells)
{
    // Stops at the first value refused, so one message is reported.
    for (const auto& [k, name] : cells)
        if (const int e = check_finite(k, name)) return e;
    return 0;
}

}  // namespace

// The reference is to the live record: the next picture changes what the caller sees through it.
PsfPlotTrace& psf_plot_trace() { return trace_kept; }

// The pointers lead into grid itself. They stay valid only while grid lives and is not resized.
std::vector<double*> grid_rows(std::vector<double>& grid, int rows, int columns)
{
    std::vector<double*> out(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) out[std::size_t(r)] = grid.data() + std::size_t(r) * std::size_t(columns);
    return out;
}

int window_for_width(int window, double width, double spacing)
{
    if (width > kTiny && std::fabs(spacing) > kTiny) {
        // A width spans one interval less than its points, hence the + 1. With spacing 2, width 8
        // gives 5 points, and width 10 gives 6, cut to 5 so that a centre sample remains. A width
        // needing more points than the window has leaves the window's size; a width of 0 asks for
        // no cut.
        const double k = std::floor(std::fabs(width / spacing) + 0.5) + 1;
        if (k <= window) window = int(k);
        if (window % 2 == 0) --window;
    }
    return window;
}

int open_psf_plot_window()
{
    // A window is opened only when none is current, and the lock is tested afterwards, so it
    // covers a new window as well as an existing one.
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    return 0;
}

void draw_grid_axis_indicator(int form, bool orientation, double scale)
{
    // The two orientations swap the letters to match how the grid was drawn. Level maps point Y
    // right and X down, or X right and Y up when orientation is set; the perspective has a single
    // arrow and its height bar.
    set_pen(1);
    // In the picture's own world window: the perspective leaves one of its own behind.
    if (form == 2) fit_world_window(-1500, 32220, -2500, 24000, 0);
    else fit_world_window(-1.2, 1.2, -1.1, 1.4, 1);
    if (form == 2) {
        perspective_scale_bar(scale);
        arrow(12000, -1000, 14000, -1000, -500, 200, -500, -200);
        letter_at(14000, -1000, 32, orientation ? "X" : "Y");
        return;
    }
    if (!orientation) {
        // The arrows stand at x = -1.65, outside the -1.2 .. 1.2 asked for. There is room for them
        // only because fit_world_window widens the box to make the units equal.
        arrow(-1.65, 0.15, -1.35, 0.15, -0.05, -0.03, -0.05, 0.03);
        letter_at(-1.5, 0.15, 24, "Y");
        arrow(-1.65, 0.15, -1.65, -0.15, -0.03, 0.05, 0.03, 0.05);
        letter_at(-1.65, 0, 28, "X");
    } else {
        arrow(-1.65, -0.15, -1.35, -0.15, -0.05, -0.03, -0.05, 0.03);
        letter_at(-1.5, -0.15, 26, "X");
        arrow(-1.65, -0.15, -1.65, 0.15, -0.03, -0.05, 0.03, -0.05);
        letter_at(-1.65, 0, 28, "Y");
    }
}

// ---- Patches ---------------------------------------------------------------------------------

int diffraction_psf_patch(int offset, double* const* source, double* const* destination, int all_wavelengths,
                          int wavelength, double& size, int grid_request, int pupil_samples, int& points,
                          PatchResult& out)
{
    // Computes the whole N x N function, measures it, then copies it to source and its central
    // part to destination, both from row offset on. source needs N rows of N, destination as many
    // rows and columns as the window has points. size and points are requests on entry and hold
    // the values used on return.
    if (const int e = open_psf_plot_window()) return e;
    if (!flag_test(kBitObjectPointSet))
        if (const int e = retrace_reference_ray()) return e;
    bool poly = all_wavelengths == 1;
    int w;
    if (poly) {
        w = reference_ray.wavelength;
        // With one wavelength the sum is that wavelength alone, so the single computation is used.
        if (lens.wavelength_count < 2) poly = false;
    } else {
        w = wavelength >= 0 && wavelength < lens.wavelength_count ? wavelength : reference_ray.wavelength;
    }
    const int N = fft_grid_size(grid_request);
    if (pupil_samples < 1 || pupil_samples >= N) pupil_samples = N / 2;
    pupil_samples = psf_pupil_samples(pupil_samples, N);
    int m = points;
    // The same window rule as psf_window: out of range means N - 1, and an even count loses one so
    // that the window has a centre sample.
    if (m < 1 || m >= N) m = N - 1;
    if (m % 2 == 0) --m;
    points = m;

    std::vector<double> grid;
    double d = 0, unit = 1;
    if (const int e = diffraction_psf(grid, d, unit, poly, w, N, pupil_samples)) return e;
    double cx = 0, cy = 0, fx, fy, wx, wy, px = 0, py = 0, refined = 0;
    // Measured before the window is cut to size, so the centroid and the peak position do not
    // depend on the width that is shown.
    psf_centroid(grid, cx, cy, N, m);
    psf_peak_and_widths(grid, d, N, m, fx, fy, wx, wy, px, py, refined);
    m = window_for_width(m, size, d);
    for (int r = 0; r < N; ++r)
        std::copy_n(grid.data() + std::size_t(r) * std::size_t(N), N, source[offset + r]);
    // The grid has row 0 at the top and the patch has it at the bottom, so rows are copied in
    // reverse. With N = 8 and m = 5, rows 6, 5, 4, 3, 2 become 0 .. 4, and columns 2 .. 6 are
    // taken.
    const int c = N / 2, half = (m - 1) / 2;
    for (int t = 0; t < m; ++t)
        std::copy_n(grid.data() + std::size_t(c + half - t) * std::size_t(N) + std::size_t(c - half), m,
                    destination[offset + t]);
    // The largest sample of the whole grid is reported here, not the refined peak, while peak_x
    // and peak_y are the refined position.
    double peak = 0;
    for (double v : grid)
        if (v > peak) peak = v;
    out.peak = peak;
    out.peak_x = px;
    out.peak_y = py;
    // In lens units, as the ray-set patch gives it, so that a multi plot's results have one unit.
    out.centroid_x = cx * d;
    out.centroid_y = cy * d;
    // The width really covered, which can be smaller than the one asked for. The multi plot hands
    // it on to the next point.
    size = (m - 1) * d;
    points = m;
    return 0;
}

int ray_set_psf_patch(int offset, double* const* destination, int all_wavelengths, int wavelength, double& size,
                      int n, PatchResult& out)
{
    // Samples the intensity of the current ray set on a square about the fitted reference point
    // and measures it. size is the full width, where 0 lets the Airy radius choose; on return it
    // holds the width used.
    if (const int e = require_ray_set()) return e;
    int w;
    // An index past the single wavelengths stands for the sum over all of them.
    if (all_wavelengths == 1 && lens.wavelength_count >= 2) w = std::max(rs::slots(), lens.wavelength_count);
    else if (all_wavelengths == 1) w = reference_ray.wavelength;
    else w = wavelength >= 0 && wavelength < lens.wavelength_count ? wavelength : reference_ray.wavelength;
    // An odd count goes up by one, 33 to 34, so destination must have room for np rows of np. The
    // multi plot rounds its patch size in the same way.
    const int np = n % 2 != 0 ? n + 1 : n;
    std::vector<double> work;
    try {
        work.assign(std::size_t(np) * std::size_t(np), 0.0);
    } catch (const std::bad_alloc&) {
        format_message_string(kMsgNoMemory);
        return kMsgNoMemory;
    }
    double a = 0, b = 0;
    // The fit gives the centre of the square: b goes in below as its x and a as its y.
    fit_reference_tilt(w, a, b, 0);
    double h;
    if (size != 0) {
        h = size / 2;
    } else {
        // For the sum, w names no single wavelength with an Airy radius of its own, so the ray
        // set's wavelength sets the width.
        const int ref = all_wavelengths == 1 ? ray_set_wavelength : w;
        h = plot_scale_nice(5 * airy_radius(ref), 2);
    }
    // plot_scale_nice stores its result, which is the half-width here; the preference is to hold
    // the full width.
    set_pref_real(kPrefGraphicsCurrentScale, 2 * h);
    if (const int e = sample_intensity_grid(work, np, w, b, a, h, 0)) return e;
    double cx = 0, cy = 0, fx, fy, wx, wy, px = 0, py = 0, peak = 0;
    // An even window of np leaves out row 0 and column 0, the samples at -1 that have no partner
    // at +1, so the measures stay symmetric about the centre.
    psf_centroid(work, cx, cy, np, np);
    psf_peak_and_widths(work, 2 * h / np, np, np, fx, fy, wx, wy, px, py, peak);
    for (int j = 0; j < np; ++j)
        std::copy_n(work.data() + std::size_t(j) * std::size_t(np), np, destination[offset + j]);
    size = 2 * h;
    out.peak = peak;
    out.peak_x = px;
    out.peak_y = -py;  // the measures count rows downward, this grid's rows run upward
    out.centroid_x = cx * 2 * h / np;
    out.centroid_y = -cy * 2 * h / np;
    return 0;
}

// ---- The summed point-spread grid ------------------------------------------------------------

int summed_psf_plot()
{
    // Refusals come before a window is opened or a ray traced. Results go back into the cells only
    // after the picture is complete, so an early return leaves the caller's arguments as they
    // were.
    if (const int e = check_reals({{4, "grid width"}, {6, "focus shift"}, {8, "vertical scale"}})) return e;
    if (const int e = check_int_range(5, "grid size", 1, kMaxPsfPlotGrid)) return e;
    if (arg_real(4) < 0) {
        format_message_string(kMsgOutOfRange, {fmt_text("grid width"), fmt_int(0), fmt_int(INT_MAX)});
        return kShownMessage;
    }
    const int form = arg_int(0);
    const bool orientation = arg_int(1) == 1;
    if (const int e = open_psf_plot_window()) return e;
    if (const int e = require_ray_set()) return e;
    const bool all = arg_int(2) == 1 && lens.wavelength_count >= 2;
    int w;
    // As in ray_set_psf_patch, this index stands for the sum; single wavelengths keep their own
    // 0-based one.
    if (all) w = std::max(rs::slots(), lens.wavelength_count);
    else if (arg_int(2) == 1) w = reference_ray.wavelength;
    else w = wavelength_of_number(arg_int(3));
    int n = arg_int(5);
    // An even count puts a sample exactly on the centre, as sample_intensity_grid explains with
    // its step.
    if (n % 2 != 0) ++n;
    std::vector<double> grid;
    try {
        grid.assign(std::size_t(n) * std::size_t(n), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    const double dz = arg_real(6);
    double a = 0, b = 0;
    // The tilt is fitted at the same focus shift as the grid is sampled at, so the square is
    // centred on the shifted image.
    fit_reference_tilt(w, a, b, dz);
    const double width = arg_real(4);
    const double h = width == 0 ? plot_scale_nice(5 * airy_radius(all ? ray_set_wavelength : w), 2) : width / 2;
    set_pref_real(kPrefGraphicsCurrentScale, 2 * h);
    if (const int e = sample_intensity_grid(grid, n, w, b, a, h, dz)) return e;

    const double cell = 2 * h / n;
    double cx = 0, cy = 0, fx, fy, wx, wy, px = 0, py = 0, peak = 0;
    psf_centroid(grid, cx, cy, n, n);
    psf_peak_and_widths(grid, cell, n, n, fx, fy, wx, wy, px, py, peak);
    // Modes beyond the three the command knows take the peak, as mode 0 does.
    const int mode = arg_int(7);
    // The peak here is the refined one, so the highest sample can lie slightly below full scale. A
    // given scale of 0 becomes 1 to avoid a division by nothing.
    double v = peak;
    if (mode == 1) v = 1;
    else if (mode == 2) v = std::fabs(arg_real(8)) < kTiny ? 1 : arg_real(8);

    std::vector<double*> rows = grid_rows(grid, n, n);
    if (const int e = draw_grid(form, orientation, n, 0, rows.data(), v)) return e;
    keep_trace(n, rows.data(), 0, v);
    // draw_grid draws nothing for other forms, so they get no arrows either.
    if (pref_flag(kPrefGraphicsAxes) && form >= 0 && form <= 2) draw_grid_axis_indicator(form, orientation, v);
    end_picture(0);
    // Cells 4 and 8 were requests and now receive the width and the scale used. The y results
    // change sign because the measures take row 0 as the top, while this grid has it at the
    // bottom.
    write_real(4, 2 * h);
    write_real(8, v);
    write_real(9, peak);
    write_real(10, px);
    write_real(11, -py);
    write_real(12, cx * cell);
    write_real(13, -cy * cell);
    return 0;
}

// ---- Patches of many object points -----------------------------------------------------------

namespace {

// The preferences and lens state the multi plot switches for its run, given back on every path.
struct MultiPlotState {
    // Values as they stood before the run, taken in the initialiser list ahead of the changes made
    // in the constructor body.
    bool labels, autoclear, axes, text, opdw;
    ObjectPoint point;
    double aim_x, aim_y;
    ViewportRect viewport;
    MultiPlotState()
        : labels(pref_flag(kPrefGraphicsLabels) != 0), autoclear(pref_flag(kPrefGraphicsAutoclear) != 0),
          axes(pref_flag(kPrefGraphicsAxes) != 0), text(text_output_enabled()), opdw(lens.opd_wavefront != 0),
          point(object_point), aim_x(reference_ray.aim_fxrf), aim_y(reference_ray.aim_fyrf)
    {
        window_viewport(2, 1, viewport);
        // With autoclear on, a later patch could wipe out the ones before it. A fixed
        // Graphics_scale would be taken as the width of the first patch, so it is set to 0.
        set_pref_flag(kPrefGraphicsAutoclear, 0);
        set_pref_flag(kPrefGraphicsLabels, 0);
        set_text_output_enabled(false);
        set_pref_real(kPrefGraphicsScale, 0);
    }
    // The object point goes back before the retrace, which works from it. The aims follow the
    // retrace, so the saved values stand whatever it left there.
    ~MultiPlotState()
    {
        object_point = point;
        retrace_reference_ray();
        reference_ray.aim_fxrf = aim_x;
        reference_ray.aim_fyrf = aim_y;
        window_viewport(1, 1, viewport);
        set_pref_flag(kPrefGraphicsLabels, labels ? 1 : 0);
        lens.opd_wavefront = opdw ? 1 : 0;
        set_text_output_enabled(true);
        if (!text) set_text_output_enabled(false);
        set_pref_flag(kPrefGraphicsAutoclear, autoclear ? 1 : 0);
        set_pref_flag(kPrefGraphicsAxes, axes ? 1 : 0);
        flag_clear(kBitSuppressRecord);
    }
    // A copy would put the saved state back a second time, at a moment nobody chose.
    MultiPlotState(const MultiPlotState&) = delete;
    MultiPlotState& operator=(const MultiPlotState&) = delete;
    static constexpr int kBitSuppressRecord = 87;
};

}  // namespace

int psf_multi_plot()
{
    // Works in three stages: check all arguments, compute the patch of every point, then draw
    // them. Drawing has to wait because the common vertical scale is the largest peak of all
    // points.
    if (const int e = check_int_range(2, "number of points", 1, kMaxPsfPoints)) return e;
    if (const int e = check_int_range(13, "method", 0, 1)) return e;
    if (const int e = check_reals({{11, "vertical scale"}, {12, "patch size"}})) return e;
    const int k = arg_int(2);
    // The order of the names must follow cells 3 .. 9, as i - 3 picks the name for a refusal; the
    // result names follow cells 19 .. 23 likewise.
    static const char* const inputs[] = {"x coordinates", "y coordinates", "display forms", "viewport x0",
                                         "viewport x1",   "viewport y0",   "viewport y1"};
    for (int i = 3; i <= 9; ++i)
        if (const int e = check_array(i, inputs[i - 3], k, false)) return e;
    static const char* const results[] = {"peaks", "peak x", "peak y", "centroid x", "centroid y"};
    for (int i = 19; i <= 23; ++i)
        if (const int e = check_array(i, results[i - 19], k, true)) return e;
    for (int i = 3; i <= 9; ++i)
        for (int e = 0; e < k; ++e)
            if (!std::isfinite(array_entry(cell_at(i), e))) {
                format_message_string(kMsgNotFinite, {fmt_text(inputs[i - 3])});
                return kShownMessage;
            }
    const bool diffraction = arg_int(13) == 1;
    int S = 0, N = 0;
    if (diffraction) {
        // Only the upper end is limited; fft_grid_size turns low requests into a usable size.
        if (const int e = check_int_range(14, "grid size", INT_MIN, kMaxPsfPlotGrid)) return e;
        N = fft_grid_size(arg_int(14));
        S = N;
    } else {
        if (const int e = check_int_range(17, "patch grid size", 1, kMaxPsfPlotGrid)) return e;
        // Must round as ray_set_psf_patch does, since that routine writes this many rows and
        // columns.
        S = arg_int(17) % 2 != 0 ? arg_int(17) + 1 : arg_int(17);
    }
    if (const int e = open_psf_plot_window()) return e;

    // The patches, k x S rows of S; the whole diffraction functions are a scratch area that every
    // point overwrites, so its k blocks of row pointers share one N x N grid.
    std::vector<double> patches, whole;
    std::vector<double*> patch_rows, whole_rows;
    try {
        patches.assign(std::size_t(k) * std::size_t(S) * std::size_t(S), 0.0);
        // Point i owns rows i * S up to (i + 1) * S - 1: with S = 64, point 2 has rows 128 .. 191.
        // patches must not be resized from here on, as these pointers lead into it.
        patch_rows = grid_rows(patches, k * S, S);
        if (diffraction) {
            whole.assign(std::size_t(N) * std::size_t(N), 1e20);
            whole_rows.resize(std::size_t(k) * std::size_t(N));
            // The patch routine uses one offset, i * S, for source and destination. S equals N
            // here, so r % N brings each block of N pointers back to the first row of the shared
            // grid.
            for (int r = 0; r < k * N; ++r) whole_rows[std::size_t(r)] = whole.data() + std::size_t(r % N) * std::size_t(N);
        }
    } catch (const std::bad_alloc&) {
        format_message_string(kMsgNoMemory);
        return kMsgNoMemory;
    }
    const bool all = arg_int(0) == 1;
    // Number 0 means the ray set's wavelength. A number beyond the table is replaced by the
    // reference ray's in the patch routines.
    const int wavelength = arg_int(1) == 0 ? ray_set_wavelength : arg_int(1) - 1;
    std::vector<PatchResult> result(static_cast<std::size_t>(k));
    std::vector<int> points(std::size_t(k), S);
    std::vector<bool> failed(std::size_t(k), false);
    // size is passed by reference from point to point. When it starts at 0, the first ray-set
    // patch chooses a width and the later ones keep it, so the patches share one width.
    double largest = 0, size = arg_real(12);
    int status = 0;
    {
        // Lives in a block of its own, so that preferences, viewport and object point are back
        // before the routine reports its status.
        MultiPlotState state;
        for (int i = 0; i < k && status == 0; ++i) {
            // Points are worked from the last input entry to the first: with k = 3, i = 0 takes
            // entry 2. Patch, failure mark and viewport of step i all belong to entry e.
            const int e = k - 1 - i;
            object_point.fby = array_entry(cell_at(4), e);
            object_point.fbx = array_entry(cell_at(3), e);
            object_point.fbz = 0;
            // The remaining coordinates and the aim are cleared, so nothing of the previous point
            // enters the retrace.
            object_point.fyrf = object_point.fxrf = 0;
            reference_ray.aim_fxrf = reference_ray.aim_fyrf = 0;
            // A point whose reference ray fails is only marked. It gets a notice in its viewport
            // later, while the others go on.
            if (retrace_reference_ray() != 0) {
                failed[std::size_t(i)] = true;
                continue;
            }
            PatchResult& r = result[std::size_t(i)];
            if (diffraction) {
                // A fresh copy of the request for each point, since the patch routine replaces it
                // with the count it used.
                int m = arg_int(16);
                status = diffraction_psf_patch(i * S, whole_rows.data(), patch_rows.data(), all ? 1 : 0, wavelength,
                                               size, arg_int(14), arg_int(15), m, r);
                points[std::size_t(i)] = m;
            } else {
                status = ray_set_psf_patch(i * S, patch_rows.data(), all ? 1 : 0, wavelength, size, arg_int(17), r);
                points[std::size_t(i)] = S;
            }
            if (status == 0) largest = std::max(largest, r.peak);
        }
        if (status == 0) {
            const int mode = arg_int(10);
            // One scale for all patches, so that their heights can be compared.
            double v = mode == 0 ? largest : mode == 1 ? 1 : arg_real(11);
            if (std::fabs(v) < kTiny) v = 1;  // a flat picture has no height to scale
            trace_kept.scale = v;
            // Each patch occupies S x S in the grid, but a diffraction patch fills only its first
            // patch_points rows and columns; the rest stays 0.
            trace_kept.patch_points = points;
            trace_kept.n = S;
            trace_kept.grid = patches;
            for (int i = 0; i < k; ++i) {
                const int e = k - 1 - i;
                ViewportRect vp;
                const double x0 = array_entry(cell_at(6), e), x1 = array_entry(cell_at(7), e);
                const double y0 = array_entry(cell_at(8), e), y1 = array_entry(cell_at(9), e);
                // A pair of zeros in either direction means that no viewport was given, and the
                // point gets a strip in the upper half. With k = 3 the strips run from 0.05 to
                // 0.35, 0.65 and 0.95.
                if ((x0 == 0 && x1 == 0) || (y0 == 0 && y1 == 0)) {
                    vp.x_min = 0.05 + 0.9 * i / k;
                    vp.x_max = 0.05 + 0.9 * (i + 1) / k;
                    vp.y_min = 0.55;
                    vp.y_max = 1.0;
                } else {
                    vp.x_min = x0, vp.x_max = x1, vp.y_min = y0, vp.y_max = y1;
                }
                window_viewport(1, 1, vp);
                const int form = int(array_entry(cell_at(5), e));
                // The notice takes the patch's place in a plain world window. The text size goes
                // back to 1 so that later text is not enlarged.
                if (failed[std::size_t(i)] || form < 0 || form > 2) {
                    set_plot_world(-1, 1, -1, 1, 0);
                    set_text_size(2, 0, 0);
                    plot_message_at(0, 0, 32, kMsgPsfNotAvailable);
                    set_text_size(1, 0, 0);
                    continue;
                }
                const int m = points[std::size_t(i)];
                // Level maps take the patch transposed, the perspective its rows as rows.
                status = draw_grid(form, true, m, i * S, patch_rows.data(), v);
                if (status != 0) break;
                // The bar is drawn with the first patch alone, as all patches share v. The world
                // window is set again because the perspective leaves its own.
                if (form == 2 && i == 0 && state.axes) {
                    fit_world_window(-1500, 32220, -2500, 24000, 0);
                    set_pen(1);
                    perspective_scale_bar(v);
                }
                set_pen(1);
            }
            // Also reached when a patch failed to draw, so the picture is closed in either case.
            // The result cells change only on success.
            end_picture(0);
            if (status == 0) {
                // Here the preference ends as the vertical scale, replacing the widths that
                // ray-set patches stored in it.
                set_pref_real(kPrefGraphicsCurrentScale, v);
                write_real(11, v);
                write_real(12, size);
                write_real(18, largest);
                for (int i = 0; i < k; ++i) {
                    const PatchResult& r = result[std::size_t(i)];
                    write_array(19, i, r.peak);
                    write_array(20, i, r.peak_x);
                    write_array(21, i, r.peak_y);
                    write_array(22, i, r.centroid_x);
                    write_array(23, i, r.centroid_y);
                }
            }
        }
    }
    // Escape comes back from sampling without a text of its own, so the message is prepared here.
    if (status == kMsgEscape) format_message_string(kMsgEscape);
    return status;
}

// ---- The FFT point-spread function -----------------------------------------------------------

int read_diffraction_request(int poly_cell, int wavelength_cell, int grid_cell, int samples_cell, int window_cell,
                             DiffractionRequest& q)
{
    // The full int range sets no limit on the sizes; the calls below turn any request into a
    // usable one. A negative window_cell means that the command has no such cell, and the window
    // is then the largest, n - 1.
    if (const int e = check_int_range(grid_cell, "grid size", INT_MIN, INT_MAX)) return e;
    if (const int e = check_int_range(samples_cell, "number of pupil samples", INT_MIN, INT_MAX)) return e;
    if (window_cell >= 0)
        if (const int e = check_int_range(window_cell, "window", INT_MIN, INT_MAX)) return e;
    // The reference ray is retraced before its wavelength is read below.
    if (!flag_test(kBitObjectPointSet))
        if (const int e = retrace_reference_ray()) return e;
    q.poly = arg_int(poly_cell) == 1 && lens.wavelength_count >= 2;
    q.wavelength = arg_int(poly_cell) == 1 ? reference_ray.wavelength : wavelength_of_number(arg_int(wavelength_cell));
    const int request = arg_int(grid_cell);
    q.n = fft_grid_size(request);
    // The note appears only from twice the largest grid on; smaller requests are adjusted without
    // a word.
    if (request >= 2 * kMaxFftGrid) print_message(kMsgGridLimited, {fmt_int(kMaxFftGrid), fmt_int(q.n)});
    int samples = arg_int(samples_cell);
    // Out of range means that the pupil takes half the grid; psf_pupil_samples has the last word
    // on the count.
    if (samples < 1 || samples >= q.n) samples = q.n / 2;
    q.samples = psf_pupil_samples(samples, q.n);
    q.window = psf_window(window_cell >= 0 ? arg_int(window_cell) : 0, q.n);
    return 0;
}

int diff_psf_plot()
{
    // Computes the function, measures it on the full window, crops it to the plot width, then
    // draws the frame and the grid. The width in cell 9 affects the picture but not the centroid
    // or the peak.
    if (const int e = check_reals({{7, "scale"}, {9, "plot width"}})) return e;
    if (const int e = open_psf_plot_window()) return e;
    DiffractionRequest q;
    if (const int e = read_diffraction_request(2, 3, 4, 5, 8, q)) return e;
    const int form = arg_int(0);
    const bool orientation = arg_int(1) == 1;
    const bool poly = q.poly;
    const int w = q.wavelength, N = q.n, samples = q.samples;
    int m = q.window;

    std::vector<double> grid;
    double d = 0, unit = 1;
    if (const int e = diffraction_psf(grid, d, unit, poly, w, N, samples)) return e;
    double cx = 0, cy = 0, fx, fy, wx, wy, px = 0, py = 0, peak = 0;
    psf_centroid(grid, cx, cy, N, m);
    psf_peak_and_widths(grid, d, N, m, fx, fy, wx, wy, px, py, peak);
    // With spacing 2, a requested width of 10 leaves 5 points and a plotted width of 8, which cell
    // 9 then receives.
    m = window_for_width(m, arg_real(9), d);
    std::vector<double> crop;
    try {
        crop.assign(std::size_t(m) * std::size_t(m), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    // Rows are taken from the bottom up, as in diffraction_psf_patch, so that row 0 of the crop is
    // the lowest, the order draw_grid gets from the ray-set pictures too.
    const int c = N / 2, half = (m - 1) / 2;
    for (int t = 0; t < m; ++t)
        std::copy_n(grid.data() + std::size_t(c + half - t) * std::size_t(N) + std::size_t(c - half), m,
                    crop.data() + std::size_t(t) * std::size_t(m));
    const int mode = arg_int(6);
    // The automatic scale is the largest sample of the whole grid, also outside the crop. The peak
    // in cell 10 is the refined one and can be slightly higher.
    double scale = 0;
    if (mode == 1) scale = 1;
    else if (mode == 2) scale = std::fabs(arg_real(7)) < kTiny ? 1 : arg_real(7);
    else
        for (double v : grid) scale = std::max(scale, v);
    if (std::fabs(scale) < kTiny) scale = 1;

    // The frame first: with Graphics_autoclear on it clears the window, which would take the
    // grid with it if the grid came first.
    const double width = (m - 1) * d;
    set_pref_real(kPrefGraphicsCurrentScale, width);
    const int max_w = std::max(1, pref_int(kPrefMaxWavelengths));
    // Adding max_w moves the index past the single wavelengths, which tells the frame that the
    // picture is the sum, with w as its reference.
    analysis_plot_frame(0, 0, 0, width, poly ? max_w + w : w);
    std::vector<double*> rows = grid_rows(crop, m, m);
    if (const int e = draw_grid(form, orientation, m, 0, rows.data(), scale)) return e;
    keep_trace(m, rows.data(), 0, scale);
    // The indicator only tells the perspective from the rest, so other forms go in as 0.
    if (pref_flag(kPrefGraphicsAxes)) draw_grid_axis_indicator(form == 2 ? 2 : 0, orientation, scale);
    end_picture(0);
    // Unlike in summed_psf_plot the y results keep their sign: they were measured on the uncropped
    // grid, whose row 0 is at the top as the measures expect.
    write_real(7, scale);
    write_real(9, width);
    write_real(10, peak);
    write_real(11, px);
    write_real(12, py);
    write_real(13, cx * d);
    write_real(14, cy * d);
    return 0;
}

}  // namespace vr
