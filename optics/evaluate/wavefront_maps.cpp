// The wavefront maps of one or of several field points: the ray set's path differences sorted
// into a square grid (build_wavefront_grid) and drawn as a filled level map, as a level map of
// fringes, or as a perspective with hidden lines.
#include "optics/evaluate/wavefront_maps.h"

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
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/wavefront_plot.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"

namespace vr {

namespace {

// Magnitudes below this count as zero: a scale argument under it selects the automatic scale, and
// a focus scale under it is never used as a divisor.
constexpr double kTiny = 1e-40;
// Marks a cell that no value has been put into. In the multi map it also starts the search for the
// overall extremes and is what a failed point returns as its P-V and RMS.
constexpr double kNoValue = 1e20;

using Grid = std::vector<std::vector<double>>;

// Gives null for a missing argument vector or an index outside it, so callers test the result
// before reading type, length or value.
const ArgumentCell* cell(int k)
{
    return arg_vector && k >= 0 && k < arg_count ? arg_vector[k] : nullptr;
}

// Writes v into the scalar variable of argument k in its own type; anything else is left.
void put_cell(int k, double v)
{
    ArgumentCell* c = arg_vector && k >= 0 && k < arg_count ? arg_vector[k] : nullptr;
    // A nonzero length means an array, which must not be overwritten as if it were a scalar.
    if (!c || c->length != 0) return;
    if (c->type == 2) c->value.r = v;
    // The conversion drops the fraction (2.9 becomes 2). Values too large for 32 bits, and NaN,
    // which fails the comparison, become 0 because casting them would be undefined.
    if (c->type == 1) c->value.i = std::fabs(v) <= 2147483647.0 ? std::int32_t(v) : 0;
}

// The real array of argument k when it holds at least m elements, else null.
double* real_array(int k, int m)
{
    const ArgumentCell* c = cell(k);
    // The length test lets the caller index 0 to m - 1 without further checks. The pointer is to
    // the argument's own storage, so writing through it changes the caller's array.
    if (!c || c->type != 2 || c->length < m || !c->value.p) return nullptr;
    return static_cast<double*>(c->value.p);
}

// The grid size argument raised to even, or the refusal.
int grid_size(int k, int& n)
{
    // The range is checked on the number as given, before it is raised: 7 passes and becomes 8, 1
    // becomes 2, and 64 stays. On a refusal n is left alone.
    if (const int r = check_int_range(k, "grid size", 1, kMaxPerspectiveGrid)) return r;
    n = arg_int(k);
    if (n % 2) ++n;
    return 0;
}

// Holds the conditions' aperture divisions at the grid size for as long as it lives, so that a
// ray of the set falls into exactly one cell; the set is made again when the divisions change.
class DivisionsAtGrid {
public:
    // Must be constructed before require_ray_set, so that the rays are traced with n divisions. If
    // the divisions already equal n, nothing is invalidated and an existing ray set can be reused.
    explicit DivisionsAtGrid(int n) : saved_(current_spot_conditions().aperture_divisions)
    {
        if (saved_ != double(n)) {
            current_spot_conditions().aperture_divisions = n;
            invalidate_ray_set();
        }
    }
    ~DivisionsAtGrid()
    {
        RaySetConditions& c = current_spot_conditions();
        // Only a real change throws the ray set away: it was traced with the temporary divisions
        // and no longer fits the restored conditions.
        if (c.aperture_divisions != saved_) {
            c.aperture_divisions = saved_;
            invalidate_ray_set();
        }
    }
    // A copy would restore the divisions a second time, perhaps over a later change, so copying is
    // ruled out.
    DivisionsAtGrid(const DivisionsAtGrid&) = delete;
    DivisionsAtGrid& operator=(const DivisionsAtGrid&) = delete;

private:
    double saved_;
};

// Every cell starts at kNoValue, so cells that no ray reaches can be told from real path
// differences. Running out of memory comes back as false, and the caller chooses the message.
bool allocate_grid(Grid& grid, int rows, int n)
{
    try {
        grid.assign(std::size_t(rows), std::vector<double>(std::size_t(n), kNoValue));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The pointers refer to the grid's own rows and own nothing. They hold only while the grid is
// neither resized nor destroyed.
std::vector<const double*> row_pointers(const Grid& grid)
{
    std::vector<const double*> p(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) p[i] = grid[i].data();
    return p;
}

// Short arrows from the lower left corner of a level map's square along its two axes.
void draw_level_map_axes(bool exchanged)
{
    // The corner lies just inside the world window of -1.2 to 1.2 by -1.1 to 1.4 that both callers
    // of level maps set up. The horizontal arrow runs from x = -1.15 to -0.85, and each barb goes
    // back 0.05 and sideways 0.02.
    const double x0 = -1.15, y0 = -1.05, len = 0.3, head = 0.05;
    set_pen(1);
    move_to(x0, y0);
    draw_to(x0 + len, y0);
    draw_relative(-head, head * 0.4);
    // The first barb leaves the pen at its far end, so the pen returns to the tip before the
    // second one.
    move_to(x0 + len, y0);
    draw_relative(-head, -head * 0.4);
    move_to(x0, y0);
    draw_to(x0, y0 + len);
    draw_relative(head * 0.4, -head);
    move_to(x0, y0 + len);
    draw_relative(-head * 0.4, -head);
    plot_text_at(x0 + len + 0.03, y0, 4, exchanged ? "Y" : "X");
    plot_text_at(x0, y0 + len + 0.03, 2, exchanged ? "X" : "Y");
}

// The 0-based wavelength of a wavelength-number argument (0: the ray set's) with rays, or -1
// with -2442 formatted.
int wavelength_of(int number)
{
    return rs::wavelength_with_rays(number);
}

}  // namespace

// ---- One field point -------------------------------------------------------------------------

int wavefront_map_plot()
{
    // All arguments are checked before a window is opened or the ray set is touched, so a refused
    // call leaves both as they were. The order after that is fixed: divisions, ray set, grid,
    // scale, frame, map, results, record.
    if (int r = check_int_range(0, "form", 0, 2)) return r;
    if (int r = check_int_range(1, "reference", 0, 2)) return r;
    if (int r = check_int_range(3, "wavelength", 0, std::max(0, lens.wavelength_count))) return r;
    int n = 0;
    if (int r = grid_size(4, n)) return r;
    static const char* const reals[] = {"scale", "fringe period", "y tilt", "x tilt"};
    if (int r = check_finite_range(5, 8, reals)) return r;
    static const char* const shifts[] = {"y shift", "x shift", "focus shift"};
    if (int r = check_finite_range(12, 14, shifts)) return r;
    const int form = arg_int(0), reference = arg_int(1), orientation = arg_int(2) != 0 ? 1 : 0;
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    if (lens.afocal && reference == 1) {
        format_message_string(kMsgAfocalFocusFit, {});
        return kShownMessage;
    }
    // The focus shift is taken for every reference, the lateral shifts only for reference 2. Here
    // a is the y shift and b the x shift, and build_wavefront_grid takes b before a.
    double a = 0, b = 0, c = arg_real(14);
    if (reference == 2) a = arg_real(12), b = arg_real(13);

    AnalysisRecord record;
    record.begin();
    // From here every return, including the failures below, puts the aperture divisions back
    // through the destructor.
    DivisionsAtGrid divisions(n);
    if (const int e = require_ray_set()) return e;
    const int k = wavelength_of(arg_int(3));
    if (k < 0) return kShownMessage;
    Grid grid;
    if (!allocate_grid(grid, n, n)) {
        format_message_string(kMsgPlotNoMemory, {});
        return kShownMessage;
    }
    // q turns the grid's values into the units shown. Form 2 needs the factor to waves even with
    // OPDW off, because its fringe period is divided by q: at 2000 waves per unit, a period of 1
    // becomes 0.0005 in grid units.
    const double q = lens.opd_wavefront || form == 2 ? wavefront_waves_per_unit(k) : 1;
    double lo = 0, hi = 0, pv = 0, ratio = 1, rms = 0;
    build_wavefront_grid(k, n, reference, 0, grid, lo, hi, b, a, c, pv, ratio, rms);
    double scale = arg_real(5);
    // A scale of 0 asks for the automatic one, the peak-to-valley value just found. It is settled
    // before the frame is drawn, since the frame receives it.
    if (std::fabs(scale) < kTiny) scale = pv;
    set_pref_real(kPrefGraphicsCurrentScale, scale);

    // The frame first: with Graphics_autoclear on it starts the picture, and would wipe a map
    // drawn before it.
    set_pen(1);
    // The last argument carries the 0-based wavelength, with 200 added for both level map forms:
    // slot 2 goes in as 2 for the perspective and as 202 for a level map.
    analysis_plot_frame(c, a, b, scale, form == 1 ? k : k + 200);
    const std::vector<const double*> rows = row_pointers(grid);
    int result = 0;
    const bool axes = pref_flag(kPrefGraphicsAxes) != 0;
    if (form == 1) {
        set_plot_world(-1500, 32220, -2500, 24000, 0);
        result = plot_perspective_grid(orientation, n, 0, rows.data(), lo, hi, scale / q, ratio, 0);
        if (axes) {
            // Sets the world window again so that the scale bar is placed in the perspective's
            // coordinates, whatever the grid drawing left in force.
            set_plot_world(-1500, 32220, -2500, 24000, 0);
            draw_wavefront_scale_bar(format_real(scale, 5, 0), orientation != 0);
        }
    } else {
        fit_world_window(-1.2, 1.2, -1.1, 1.4, 1);
        if (form == 0)
            result = plot_level_map(orientation, 0, n, 0, rows.data(), lo, hi, 0, 0, 0, ratio);
        else
            result = plot_level_map(orientation, 2, n, 0, rows.data(), lo, hi, arg_real(6) / q, arg_real(8),
                                    arg_real(7), ratio);
        if (axes) draw_level_map_axes(orientation != 0);
    }
    end_picture(0);

    // The results are written before the drawing result is examined, so the caller gets them even
    // when the drawing failed. Arguments 12 to 14 are inputs as well, and scalar variables there
    // receive the shifts in use after the grid was built.
    put_cell(9, q * lo);
    put_cell(10, q * hi);
    put_cell(11, rms);
    put_cell(12, a);
    put_cell(13, b);
    put_cell(14, c);
    // kShownMessage means that the text is already formatted. Any other nonzero code is itself a
    // message number and is formatted here, so callers see one failure code.
    if (result != 0 && result != kShownMessage) {
        format_message_string(result, {});
        return kShownMessage;
    }
    if (result == 0) {
        // Only a map drawn without a failure is recorded.
        record.finish(kRowWavefrontMap, 17,
                      {{0, form}, {1, reference}, {2, orientation}, {3, arg_int(3)}, {4, n}, {15, arg_int(15)}},
                      {{5, arg_real(5)}, {6, arg_real(6)}, {7, arg_real(7)}, {8, arg_real(8)}, {12, arg_real(12)},
                       {13, arg_real(13)}, {14, arg_real(14)}},
                      "Wavefront Map");
    }
    return result;
}

// ---- Several field points --------------------------------------------------------------------

namespace {

// The preferences, the OPDW flag, the object point and the divisions the multi map changes,
// given back on every way out.
class MultiMapState {
public:
    // Each setting is saved in the initialiser list, before the body changes it.
    MultiMapState()
        : labels_(pref_flag(kPrefGraphicsLabels)),
          autoclear_(pref_flag(kPrefGraphicsAutoclear)),
          axes_(pref_flag(kPrefGraphicsAxes)),
          opdw_(lens.opd_wavefront),
          point_(object_point),
          row_(current_command)
    {
        // Each level map patch draws its own frame, and with autoclear on each frame would wipe
        // the patches drawn before it.
        set_pref_flag(kPrefGraphicsAutoclear, 0);
        set_pref_flag(kPrefGraphicsLabels, 0);
        set_text_output_enabled(false);
        set_pref_real(kPrefGraphicsScale, 0);
    }
    ~MultiMapState()
    {
        current_command = row_;
        // The point goes back first, because the reference ray is traced from it. The ray set is
        // then dropped, since it belongs to the last field point of the list.
        if (moved_) {
            object_point = point_;
            retrace_reference_ray();
            invalidate_ray_set();
        }
        if (labels_) set_pref_flag(kPrefGraphicsLabels, 1);
        if (!opdw_) lens.opd_wavefront = 0;
        set_pref_flag(kPrefGraphicsAutoclear, autoclear_);
        set_pref_flag(kPrefGraphicsAxes, axes_);
        set_text_output_enabled(true);
        flag_clear(kBitSuppressWindowRecord);
    }
    MultiMapState(const MultiMapState&) = delete;
    MultiMapState& operator=(const MultiMapState&) = delete;
    // Returns the saved setting, as the preference itself is already 0 while this object lives.
    bool autoclear() const { return autoclear_ != 0; }
    void moved() { moved_ = true; }

private:
    int labels_, autoclear_, axes_;
    std::uint8_t opdw_;
    ObjectPoint point_;
    int row_;
    bool moved_ = false;
};

// A point counts as failed until its grid has been built, so each early continue in the tracing
// loop leaves the right mark without further code.
struct PointResult {
    bool failed = true;
    double lo = 0, hi = 0, pv = 0, ratio = 1, rms = 0, a = 0, b = 0, c = 0;
};

// The form flag of point i: the flags are read from the end of the array.
bool perspective_flag(const ArgumentCell* flags, int m, int i)
{
    // With m = 3, point 0 reads element 2 and point 2 reads element 0. The caller has already
    // checked that the array holds m elements and is of type 3 (one byte each) or 1 (32-bit
    // integers).
    const int j = m - 1 - i;
    if (flags->type == 3) return static_cast<const char*>(flags->value.p)[j] != 0;
    return static_cast<const std::int32_t*>(flags->value.p)[j] != 0;
}

}  // namespace

// Works in two passes over the field points. The first traces each point and fills its patch of
// the shared grid; the second draws. They cannot be merged, because the perspectives share the
// overall extremes and the automatic scale comes from the largest P-V, both known only after the
// last point.
int wavefront_multi_plot()
{
    if (int r = check_int_range(0, "wavelength", 0, std::max(0, lens.wavelength_count))) return r;
    if (int r = check_int_range(1, "number of field points", 1, kMaxWavefrontMapPoints)) return r;
    const int m = arg_int(1);
    int n = 0;
    if (int r = grid_size(9, n)) return r;
    // All the patches together stay within the cells of one grid of the largest size times 16.
    const int n_limit = std::max(2, int(std::sqrt(double(kMaxWavefrontMapCells) / m)) / 2 * 2);
    // The limit is rounded down to even, as the grid size is even. For 100 points the root of
    // 41943.04 is 204.8, so the limit is 204; for 16 points it is 512.
    if (n > n_limit) {
        format_message_string(kMsgOutOfRange, {fmt_text("grid size"), fmt_int(1), fmt_int(n_limit)});
        return kShownMessage;
    }
    if (int r = check_finite(10, "scale")) return r;
    // Every array holds m values before a ray is traced: a short one would be read past its end.
    static const char* const array_names[] = {"fractional y", "fractional x", "form flags", "viewport x0",
                                              "viewport x1", "viewport y0",  "viewport y1", "P-V", "RMS"};
    static const int array_args[] = {2, 3, 4, 5, 6, 7, 8, 13, 14};
    // Indexed like array_names, not by argument number. Slot 2 stays null because the form flags
    // are not reals; they are read through cell(4).
    double* arrays[9] = {};
    for (int i = 0; i < 9; ++i) {
        const int k = array_args[i];
        bool good;
        if (k == 4) {
            const ArgumentCell* f = cell(4);
            good = f && (f->type == 3 || f->type == 1) && f->length >= m && f->value.p;
        } else {
            arrays[i] = real_array(k, m);
            good = arrays[i] != nullptr;
        }
        if (!good) {
            format_message_string(kMsgShortArray, {fmt_text(array_names[i]), fmt_int(m)});
            return kShownMessage;
        }
    }
    const double* fy = arrays[0];
    const double* fx = arrays[1];
    // Index 2 is left out because its pointer is null, and 7 and 8 because they only receive
    // results.
    for (int i = 0; i < m; ++i)
        for (int j : {0, 1, 3, 4, 5, 6})
            if (!std::isfinite(arrays[j][i])) {
                format_message_string(kMsgNotFinite, {fmt_text(array_names[j])});
                return kShownMessage;
            }
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    const int number = arg_int(0);

    Grid grid;
    std::vector<PointResult> points;
    try {
        points.resize(std::size_t(m));
    } catch (const std::bad_alloc&) {
        show_message(kMsgPlotNoMemory);
        return kShownMessage;
    }
    // The patches are stacked: point i owns rows n * i to n * i + n - 1. With n = 64, point 2 has
    // rows 128 to 191.
    if (!allocate_grid(grid, m * n, n)) {
        show_message(kMsgPlotNoMemory);
        return kShownMessage;
    }
    AnalysisRecord record;
    record.begin();
    int result = 0;
    double scale = arg_real(10), q = 1;
    // The extremes start the wrong way round, so the first good point replaces both. If they are
    // still unchanged afterwards, no point succeeded.
    double overall_lo = kNoValue, overall_hi = -kNoValue;
    {
        // The block ends this object's life before the results are written. The divisions are
        // declared later and so restored first; the object point and its reference ray follow.
        MultiMapState state;
        // Clears once for the whole picture, in place of the clearing that is switched off for the
        // single patches.
        if (state.autoclear()) clear_graphics(1);
        DivisionsAtGrid divisions(n);
        double largest_pv = 0;
        for (int i = 0; i < m; ++i) {
            PointResult& p = points[std::size_t(i)];
            // Noted before the first change to the object point, so that the destructor is sure to
            // restore it.
            state.moved();
            object_point.fby = fy[i];
            object_point.fbx = fx[i];
            object_point.fbz = 0;
            object_point.fyrf = object_point.fxrf = 0;
            // The rays at hand belong to the previous point. Without this, require_ray_set could
            // accept them for the new one.
            invalidate_ray_set();
            // A point that cannot be traced is skipped, not fatal: the others are still drawn and
            // this one keeps its failed mark.
            if (retrace_reference_ray() != 0 || reference_ray.error != 0) continue;
            if (require_ray_set() != 0) continue;
            // Number 0 takes the ray set's own wavelength, others are 1-based: 3 means slot 2. The
            // slot must exist and hold at least one ray.
            const int k = number == 0 ? ray_set_wavelength : number - 1;
            if (k < 0 || k >= rs::slots() || rs::rays(k) < 1) continue;
            q = lens.opd_wavefront ? wavefront_waves_per_unit(k) : 1;
            p.c = 0;
            build_wavefront_grid(k, n, 0, n * i, grid, p.lo, p.hi, p.b, p.a, p.c, p.pv, p.ratio, p.rms);
            p.failed = false;
            overall_lo = std::min(overall_lo, p.lo);
            overall_hi = std::max(overall_hi, p.hi);
            largest_pv = std::max(largest_pv, p.pv);
        }
        // The automatic scale is half the largest P-V of the good points: 0.8 gives 0.4. If all
        // points failed it stays 0.
        if (std::fabs(scale) < kTiny) scale = largest_pv * 0.5;

        const std::vector<const double*> rows = row_pointers(grid);
        const bool axes = pref_flag(kPrefGraphicsAxes) != 0;
        bool first_perspective = true;
        ViewportRect saved_viewport;
        window_viewport(2, 1, saved_viewport);
        const ArgumentCell* flags = cell(4);
        for (int i = 0; i < m; ++i) {
            const PointResult& p = points[std::size_t(i)];
            ViewportRect v;
            const double x0 = arrays[3][i], x1 = arrays[4][i], y0 = arrays[5][i], y1 = arrays[6][i];
            // Four zeros ask for an automatic place in a row of equal strips. With m = 3, point 1
            // spans x from 0.35 to 0.65 and y from 0.55 to 1.
            if (x0 == 0 && x1 == 0 && y0 == 0 && y1 == 0) {
                v.x_min = 0.05 + 0.9 * i / m;
                v.x_max = 0.05 + 0.9 * (i + 1) / m;
                v.y_min = 0.55;
                v.y_max = 1.0;
            } else {
                v.x_min = x0, v.x_max = x1, v.y_min = y0, v.y_max = y1;
            }
            v.extra = saved_viewport.extra;
            window_viewport(1, 1, v);
            // A failed point still takes up its viewport, with a text in the middle, so the other
            // patches keep their places.
            if (p.failed) {
                set_plot_world(0, 1, 0, 1, 0);
                set_pen(1);
                plot_message_at(0.5, 0.5, 5, kMsgPointFailed);
                continue;
            }
            if (perspective_flag(flags, m, i)) {
                set_plot_world(-1500, 32220, -2500, 24000, 0);
                const int e = plot_perspective_grid(0, n, n * i, rows.data(), overall_lo, overall_hi, scale / q,
                                                    p.ratio, 0);
                // A drawing failure does not stop the loop. The last failure code is the one
                // reported.
                if (e != 0) result = e;
                // All perspectives share one scale, so a single bar beside the first one drawn
                // serves them all.
                if (first_perspective && axes) {
                    set_plot_world(-1500, 32220, -2500, 24000, 0);
                    draw_wavefront_scale_bar(format_real(scale, 5, 0), false);
                }
                first_perspective = false;
            } else {
                // The level map's frame is the wavefront map's (no labels: the square and plot area).
                current_command = kRowWavefrontMap;
                const ImageSpaceFrame* f = image_space_frame;
                // The focus shift is divided by focus_scale only in a rotated frame that is in
                // use, and the size test keeps that division away from zero.
                const bool rotated = f && f->in_use && f->rotated && std::fabs(f->focus_scale) > kTiny;
                analysis_plot_frame(rotated ? p.c / f->focus_scale : p.c, p.a, p.b, scale, 200);
                fit_world_window(-1.2, 1.2, -1.1, 1.4, 1);
                // Unlike the perspectives, each level map is drawn between its own extremes.
                const int e = plot_level_map(0, 0, n, n * i, rows.data(), p.lo, p.hi, 0, 0, 0, p.ratio);
                if (e != 0) result = e;
            }
        }
        // The caller's viewport returns before the picture is closed, so later drawing is not
        // confined to the last patch.
        window_viewport(1, 1, saved_viewport);
        end_picture(0);
    }
    set_pref_real(kPrefGraphicsCurrentScale, scale);
    // The scale is in the units of the P-V it came from (waves with OPDW on): it goes back as it
    // is, not converted a second time.
    put_cell(10, scale);
    // With no good point the extremes still hold their start values, and 0 is written instead of a
    // huge number.
    put_cell(11, overall_lo < kNoValue ? q * overall_lo : 0);
    put_cell(12, overall_hi > -kNoValue ? q * overall_hi : 0);
    for (int i = 0; i < m; ++i) {
        const PointResult& p = points[std::size_t(i)];
        // These loops write m elements into the caller's arrays, whose lengths were checked at the
        // start. The P-V is formed from the extremes and scaled by q, in the same way as the
        // overall ones.
        arrays[7][i] = p.failed ? kNoValue : q * (p.hi - p.lo);
        arrays[8][i] = p.failed ? kNoValue : p.rms;
    }
    // Failed field points do not set result, so a map with some of them still counts as a success
    // and is recorded.
    if (result != 0 && result != kShownMessage) {
        format_message_string(result, {});
        return kShownMessage;
    }
    if (result == 0)
        record.finish(kRowWavefrontMulti, 15, {{0, number}, {1, m}, {9, n}}, {{10, arg_real(10)}}, "Wavefront Maps");
    return result;
}

}  // namespace vr
