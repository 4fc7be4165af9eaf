// The lens drawing command and its set-up: which surfaces are drawn, the ray lengths before the
// first and after the last drawn surface, the view rotation, the bounds and window of the
// picture, and the regenerate record of a full-window drawing.
#include "optics/draw/lens_drawing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/window_records.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/drawing_marks.h"
#include "optics/draw/ray_fans.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"
#include "optics/trace/surface_sag.h"

namespace vr {

// Shared by every step of a lens drawing. prepare_drawing settles range, style and ray lengths,
// set_view_rotation derives the view matrix from that style, drawing_bounds_2d measures the
// rotated surfaces, and set_drawing_window turns extents and scale into the world window. The
// steps must run in that order, because each reads members the one before has set. The values
// outlive the command, which lets a type 6 drawing continue with the range, style and scale
// already here.
DrawingState drawing;

LensDrawingHooks lens_drawing_hooks;

namespace {

constexpr int kBitDrawingPresent = 47;
// Set by draw_lens_view_command around its inner call, so that draw_lens_command makes no
// regenerate record of its own there.
constexpr int kBitNoWindowRecord = 87;
constexpr int kBitWindowRecordOff = 7;
constexpr int kPrefGraphicsScale = 0;
constexpr int kPrefCurrentScale = 1;
constexpr int kPrefAutoclear = 45;
constexpr int kPrefLabels = 42;
constexpr int kPrefAxes = 41;

// prepare_drawing sets these three before it calls surface_one_must_be_drawn, which reads the
// option and the flag from here.
int drawing_type = 1;
int drawing_option = 0;
int all_flag = 0;

}  // namespace

namespace drawdetail {

DrawConditions& conditions()
{
    // Static, so the returned reference stays valid when no conditions can be created.
    // lens.draw_conditions stays null in that case and the next call tries again.
    static DrawConditions none{};
    if (!lens.draw_conditions) {
        void* p = nullptr;
        if (default_draw_conditions(&p) != 0) return none;
        lens.draw_conditions = static_cast<DrawConditions*>(p);
    }
    return *lens.draw_conditions;
}

double primary_index(int s)
{
    // A surface without an index table counts as index 1.0, and a current wavelength outside the
    // table range falls back to entry 0.
    const double* t = surface_table[s].index_table;
    if (!t) return 1.0;
    const int w = lens.current_wavelength >= 0 && lens.current_wavelength < max_wavelengths ? lens.current_wavelength : 0;
    return t[w];
}

double sag_at(const SurfaceRecord& s, double x, double y)
{
    // Starts zeroed, so the height is 0 if surface_sag_normal leaves it unwritten.
    SagPoint p{};
    surface_sag_normal(s, x, y, p);
    return p.z;
}

// The pending history line becomes the running command with the values it was rewritten to,
// so that repeating the line repeats what ran.
void record_rewritten_command()
{
    if (history_commit == 0) return;
    std::string text;
    format_current_command(&text, 0);
    // An empty text keeps the line as it was. The "%s" format keeps percent signs in the command
    // literal, and the size cuts an overlong line.
    if (!text.empty()) std::snprintf(history_slot(), kCommandLineLength + 1, "%s", text.c_str());
}

// The viewport's height times factor from its bottom; the world window loses its equal scale.
void scale_viewport_height(double factor)
{
    ViewportRect w;
    w.extra = 0;
    // The first argument of window_viewport is 1 to set and 2 to read; the second is 1 for the
    // viewport and 2 for the world window.
    window_viewport(1, 2, w);
    ViewportRect v;
    window_viewport(2, 1, v);
    // The bottom edge stays put, so a later call with the reciprocal restores the height: 0 to 1
    // becomes 0 to 0.88 with factor 0.88, and 0 to 1 again with 1/0.88.
    v.y_max = v.y_min + factor * (v.y_max - v.y_min);
    window_viewport(1, 1, v);
}

}  // namespace drawdetail

namespace {

using drawdetail::conditions;
using drawdetail::record_rewritten_command;
using drawdetail::scale_viewport_height;
using drawdetail::primary_index;
using drawdetail::sag_at;

bool carries_special_data(const SurfaceRecord& s)
{
    // A grating counts when both its order and its spacing are nonzero; either one alone does not
    // make the surface special.
    return s.hologram || s.diffractive || s.grin || s.perfect_lens || s.special_aperture_count > 0 ||
           (s.diffraction_order != 0 && s.grating_spacing != 0) || s.boundary;
}

// Surface 1 is drawn from set-up on when it is not a dummy surface in front of the lens.
bool surface_one_must_be_drawn()
{
    if (lens.image_surface < 1) return false;
    const SurfaceRecord& s = surface_table[1];
    if (s.drawing_mode == 3) return true;
    if (drawing_option == 1 || all_flag == 1) return true;
    if (s.medium_kind == kMediumMirror) return true;
    const double n0 = primary_index(0), n1 = primary_index(1);
    // The tolerance is so small that practically any index difference counts. Indices 1.0 and 1.5
    // give 0.5 and the surface is drawn; a zero index in front skips the test and avoids the
    // division.
    if (n0 != 0 && std::fabs(n1 / n0 - 1) > 1e-40) return true;
    if (carries_special_data(s)) return true;
    if (s.group_kind == 1) return true;
    if (conditions().mark_aperture_stop && lens.aperture_stop_surface == 1) return true;
    // With image surface 2 the last drawable surface is 1, so starting at 2 would leave an empty
    // range.
    return lens.image_surface < 3;
}


// Spans the entries with action 4 along the first coordinate, which fills values[0] and values[1]
// for types 1 and 2. Higher types hold one value per corner, three of them, or four for type 4.
// Without such an entry lo stays above hi and the result is 0.
double special_aperture_extent(const SurfaceRecord& s)
{
    double lo = 1e10, hi = -1e10;
    for (int k = 0; k < s.special_aperture_count; ++k) {
        const SpecialApertureEntry& a = s.special_apertures[k];
        if (a.action != 4) continue;
        lo = std::fmin(lo, a.values[0]);
        hi = std::fmax(hi, a.values[1]);
        if (a.type > 2) {
            for (int i : {0, 1, 2}) lo = std::fmin(lo, a.values[i]), hi = std::fmax(hi, a.values[i]);
            if (a.type == 4) lo = std::fmin(lo, a.values[3]), hi = std::fmax(hi, a.values[3]);
        }
    }
    return hi > lo ? hi - lo : 0;
}

// Half the aperture radius, or a quarter of the special aperture extent when there is no radius. A
// radius of 10 gives 5.
double computed_ray_length(int s, bool at_end)
{
    const SurfaceRecord& r = surface_table[s];
    double len = r.aperture_radius / 2;
    if (len < 1e-40) len = special_aperture_extent(r) / 4;
    if (!at_end) {
        const double z = sag_at(r, 0, r.aperture_radius);
        // An edge that bends back towards the incoming rays must not stick out beyond their start.
        // With length 5, an edge sag of -2 changes nothing, while -6 gives 11.
        if (z < 0 && -z > len) len += -z;
    }
    return len;
}

void store_cell(ArgumentCell* c, int type, double v)
{
    c->type = std::int16_t(type);
    c->mark = 0;
    c->length = 0;
    c->second_dimension = 0;
    // Type 1 cells hold integers, so a fraction in v is cut off: 2.7 is stored as 2.
    if (type == 1) c->value.i = std::int32_t(v);
    else c->value.r = v;
}

}  // namespace

// Angles are whole degrees. For a = 0 and b = -90 the rows are {0,0,1}, {0,1,0} and {-1,0,0}; for
// a = 90 and b = -90 they are {0,0,1}, {1,0,0} and {0,1,0}.
void view_rotation_matrix(int a_deg, int b_deg, double m[3][3])
{
    const double k = 0.017453292519943295;
    const double a = (a_deg % 360) * k, b = (b_deg % 360) * k;
    // The cosine of 90 degrees comes out near 6e-17 rather than 0. Clearing such remains keeps
    // axis-aligned views exact, so flat extents do not pick up tiny false widths.
    auto tidy = [](double v) { return std::fabs(v) < 1e-10 ? 0.0 : v; };
    const double sa = tidy(std::sin(a)), ca = tidy(std::cos(a)), sb = tidy(std::sin(b)), cb = tidy(std::cos(b));
    const double r[3][3] = {{cb, 0, -sb}, {-sa * sb, ca, -sa * cb}, {ca * sb, sa, ca * cb}};
    std::memcpy(m, r, sizeof r);
}

void set_view_rotation()
{
    // The elevation view is the default. Styles from wireframe upwards take their angles from the
    // drawing conditions, which relies on the numeric order of the style constants.
    int a = 0, b = -90;
    if (drawing.style == kStylePlan) a = 90, b = -90;
    else if (drawing.style == kStyleAxial) a = 0, b = -180;
    else if (drawing.style >= kStyleWireframe) a = conditions().view_angle_a, b = conditions().view_angle_b;
    drawing.angle_a = a;
    drawing.angle_b = b;
    view_rotation_matrix(a, b, drawing.view);
}

// Reads the arguments, fills their gaps from the drawing conditions and stores the result in
// drawing. An invalid range sets drawing.failed and returns early, so callers must test that flag
// before going on.
void prepare_drawing()
{
    DrawConditions& dc = conditions();
    int first, last;
    double start_arg = 0, end_arg = 0, xs = 0, ys = 0;
    bool start_given = false, end_given = false, xs_given = false, ys_given = false;
    drawing_type = argument_int_or(0, 1);
    drawing_option = argument_int_or(1, 0);
    // The same arguments sit in different slots for each device: the surface range starts at slot
    // 2 for IGES, 3 for DXF and 5 otherwise. IGES takes no all-surfaces flag, and only the last
    // layout carries ray lengths and shifts.
    if (drawing.device == kDeviceIges) {
        all_flag = 0;
        first = argument_int_or(2, 0);
        last = argument_int_or(3, 0);
    } else if (drawing.device == kDeviceDxf) {
        all_flag = argument_int_or(2, 0);
        first = argument_int_or(3, 0);
        last = argument_int_or(4, 0);
    } else {
        all_flag = argument_int_or(2, 0);
        start_given = argument_given(3), start_arg = argument_real_or(3, 0);
        end_given = argument_given(4), end_arg = argument_real_or(4, 0);
        first = argument_int_or(5, 0);
        last = argument_int_or(6, 0);
        xs_given = argument_given(7), xs = argument_real_or(7, 0);
        ys_given = argument_given(8), ys = argument_real_or(8, 0);
    }
    // Zero means no surface was named, so an explicit 0 cannot select surface 0. That surface
    // comes in through its drawing mode 3 below.
    if (first == 0 && dc.first_surface != 0) first = dc.first_surface;
    if (last == 0 && dc.last_surface != 0) last = dc.last_surface;
    drawing.failed = false;
    const int image = lens.image_surface;
    // A continued drawing keeps the earlier range, ray lengths, shifts and style. The range is
    // just clipped, since the lens may have fewer surfaces by now. Type 6 with no earlier style
    // goes through the full set-up and ends as an elevation.
    if (drawing_type == 6 && drawing.style > 0) {
        drawing.continue_drawing = true;
        if (drawing.last_surface > image - 1) drawing.last_surface = image - 1;
        if (drawing.last_traced > drawing.last_surface) drawing.last_traced = drawing.last_surface;
    } else {
        drawing.continue_drawing = drawing.mark_stop = drawing.hatch_mirrors = drawing.scale_fixed = false;
        if (first < 1) first = surface_table[0].drawing_mode == 3 ? 0 : surface_one_must_be_drawn() ? 1 : 2;
        // The image surface is left out of the normal range: with image surface 9, a last surface
        // of 0 or 12 becomes 8.
        last = (last > 0 && last < image - 1) ? last : image - 1;
        if (last < first) {
            show_message(last < 1 ? kMsgEmptyRange : kMsgLastBeforeFirst);
            drawing.failed = true;
            return;
        }
        drawing.x_shift = xs_given ? xs : dc.x_shift;
        drawing.y_shift = ys_given ? ys : dc.y_shift;
        drawing.first_surface = drawing.first_requested = first;
        drawing.last_surface = drawing.last_traced = last;
        // The axial ray tells which way the light leaves the last drawn surface.
        RayRecord ray{};
        start_ray(ray, nullptr);
        while (ray.error == 0 && ray.surface <= last && ray.surface < image) trace_to_next_surface(ray);
        const bool ray_good = ray.error == 0;
        // A condition applies when the argument was omitted and the condition is nonzero. A
        // nonzero argument wins over it, and an explicit 0 also overrides it but asks for a
        // computed length, as does having neither.
        auto pick = [](bool given, double arg, double cond, bool& computed) {
            computed = false;
            if (!given && std::fabs(cond) >= 1e-40) return cond;
            if (given && arg != 0) return arg;
            computed = true;
            return 0.0;
        };
        bool computed;
        double start = pick(start_given, start_arg, dc.ray_start_distance, computed);
        if (computed) {
            start = computed_ray_length(first, false);
            // With an extended aperture and an object nearer than 10000, the rays start at the
            // object itself instead of at a length taken from the aperture.
            if (first == 1 && lens.extended_aperture_flag && std::fabs(surface_table[0].thickness) < 10000)
                start = surface_table[0].thickness;
        }
        if (first == 0) start = 0;
        double end = pick(end_given, end_arg, dc.ray_end_distance, computed);
        if (computed) {
            end = computed_ray_length(last, true);
            if (last == image - 1) {
                // A computed end length must not run past the image: 5 is cut to 3.1 when the two
                // thicknesses add up to 3.1. The absolute value is used because thicknesses can be
                // negative; the sign is put back from the ray below.
                const double t = std::fabs(surface_table[last].thickness + surface_table[image].thickness);
                if (end > t) end = t;
                // Mode 3 carries the rays exactly to the image, unless the conditions name a last
                // surface inside the lens. next_drawn_surface repeats this test to decide whether
                // the image surface itself is visited.
                if (dc.ray_end_mode == 3 && !(dc.last_surface >= 1 && dc.last_surface <= image - 1))
                    end = surface_table[last].thickness + surface_table[image].thickness;
            }
        }
        // Light travelling backwards, for example after one mirror, needs a negative length. A
        // length that is already negative stays as it is, and a failed axial ray gives no
        // direction to go by.
        if (ray_good && ray.dir_m < 0 && end > 0) end = -end;
        drawing.ray_start = start;
        drawing.ray_end = end;
    }
    drawing.first_sector = 0;
    drawing.last_sector = 27;
    // A continued drawing keeps its style and portion, but its sectors were just reset and are
    // worked out again from that portion.
    if (!drawing.continue_drawing) {
        switch (drawing_type) {
        case 4: drawing.style = kStyleHiddenLine; drawing.portion = dc.portion; break;
        case 12: drawing.style = kStyleShaded; drawing.portion = dc.portion; break;
        case 5: drawing.style = kStyleWireframe; drawing.portion = dc.portion; break;
        case 3: drawing.style = kStyleAxial; drawing.portion = dc.portion; break;
        default:
            drawing.style = drawing_type == 2 ? kStylePlan : kStyleElevation;
            drawing.mark_stop = dc.mark_aperture_stop == 1;
            drawing.hatch_mirrors = dc.hatch_reflectors == 1;
            drawing.portion = 4;
            drawing.last_sector = 0;
        }
    }
    // Each portion changes one end of the default range 0 to 27: portion 1 gives 0 to 18, portion
    // 2 gives 9 to 27, portion 3 gives 0 to 36 and portion 4 gives 0 to 0. Other values keep the
    // default.
    switch (drawing.portion) {
    case 1: drawing.last_sector = 18; break;
    case 2: drawing.first_sector = 9; break;
    case 3: drawing.last_sector = 36; break;
    case 4: drawing.last_sector = 0; break;
    default: break;
    }
    // Returning here leaves the option flags of the earlier drawing in force for the continuation.
    if (drawing.continue_drawing) return;
    drawing.all_surfaces = drawing_option == 1 || all_flag == 1;
    drawing.both_sections = drawing_option == 2;
    drawing.draw_rims = drawing_option != 3;
    drawing.full_hole = drawing_option == 4;
}

// Moves drawing.current forward and returns 0 at the end. Set it to -1 before the first call.
// Surfaces in front of the first drawn one are visited too, so callers filter with
// surface_not_drawn.
int next_drawn_surface()
{
    const int c = drawing.current, l = drawing.last_surface, image = lens.image_surface;
    const DrawConditions& dc = conditions();
    if (c >= l) {
        // One extra step reaches the image surface when the rays run up to it and it is marked to
        // be drawn.
        if (c == l && image == l + 1 && dc.ray_end_mode == 3 && surface_table[image].drawing_mode == 3 &&
            !(dc.last_surface >= 1 && dc.last_surface <= image - 1)) {
            drawing.current = image;
            return 1;
        }
        return 0;
    }
    int s = c + 1;
    // Follows chained jumps: after surface 2, a surface 3 that skips to 6 makes 6 the next one. A
    // jump beyond the last surface ends the walk without moving drawing.current.
    for (int guard = 0; guard <= max_surfaces && surface_table[s].skip_to_surface > s; ++guard) {
        s = surface_table[s].skip_to_surface;
        if (s > l) return 0;
    }
    drawing.current = s;
    return 1;
}

// The order of the tests is the rule here, as the first that applies decides. Without check_modes,
// drawing modes 1 and 2 are ignored, but mode 3 still forces an in-range lens surface to be drawn
// once the group test is passed.
bool surface_not_drawn(bool check_modes)
{
    const int s = drawing.current, image = lens.image_surface;
    const SurfaceRecord& r = surface_table[s];
    if (check_modes) {
        // These two exemptions come before the range test because the image, and often surface 0,
        // lie outside the range.
        if (s == image && r.drawing_mode == 3) return false;
        if (s == 0 && r.drawing_mode == 3 && conditions().first_surface < 1) return false;
    }
    if (s < drawing.first_surface || s > drawing.last_surface) return true;
    if (check_modes) {
        if (r.drawing_mode == 1) return true;
        if (r.drawing_mode == 2 && drawing.style >= kStyleHiddenLine) return true;
    }
    if (s == 0) return !drawing.all_surfaces;
    // Later members of such a group are drawn just when they have an aperture of their own; their
    // index and special data are not looked at.
    if (r.group_kind == 1 && r.group_position != 1)
        return !(r.special_aperture_count > 0 || r.aperture_radius != 0);
    if (s == image) return !drawing.all_surfaces;
    if (r.drawing_mode == 3) return false;
    if (drawing.all_surfaces || r.medium_kind == kMediumMirror) return false;
    double before = 1.0;
    // Surfaces flagged for total internal reflection are stepped over to find the medium in front.
    // If surface 3 is flagged, surface 4 is compared with the index of surface 2.
    for (int k = s - 1; k >= 0; --k)
        if (!surface_table[k].total_internal_reflection) {
            before = primary_index(k);
            break;
        }
    if (before != 0 && std::fabs(primary_index(s) / before - 1) > 1e-40) return false;
    if (carries_special_data(r)) return false;
    // The surface behind a gradient medium is its exit face and is drawn even when the primary
    // indices match.
    if (s > 0 && surface_table[s - 1].grin) return false;
    return true;
}

// ---- Bounds, scale and window ----------------------------------------------------------------

namespace {

// Takes a point in the local frame of drawing.current, so that must be the surface the point
// belongs to. With the sag flag, z is measured from the surface instead of the vertex plane.
void widen(double x, double y, double z, bool with_sag, double& x0, double& x1, double& y0, double& y1)
{
    const SurfaceRecord& s = surface_table[drawing.current];
    if (with_sag) z += sag_at(s, x, y);
    double g[3], v[3];
    surface_xyz_to_global(x, y, z, s, g);
    matrix_times_vector(g, drawing.view, v);
    x0 = std::fmin(x0, v[0]), x1 = std::fmax(x1, v[0]);
    y0 = std::fmin(y0, v[1]), y1 = std::fmax(y1, v[1]);
}

}  // namespace

void drawing_bounds_2d()
{
    // The limits start inside out, so the first point sets all four, and an untouched pair can be
    // recognised afterwards.
    double x0 = 1e20, x1 = -1e20, y0 = 1e20, y1 = -1e20;
    drawing.current = -1;
    bool placed = false;
    double prev_r = -1, prev_n = -1;
    const int image = lens.image_surface;
    while (next_drawn_surface()) {
        const int s = drawing.current;
        // The first and last surfaces count even when they are not drawn themselves, because the
        // ray lengths are measured from them.
        if (surface_not_drawn(true) && s != drawing.first_surface && s != drawing.last_surface) continue;
        const SurfaceRecord& r = surface_table[s];
        const bool last = s == drawing.last_surface;
        const bool single = drawing.first_surface == drawing.last_surface;
        const SpecialApertureEntry* outer = nullptr;
        int outer_count = 0;
        for (int k = 0; k < r.special_aperture_count; ++k) {
            const SpecialApertureEntry& a = r.special_apertures[k];
            if (a.action == 4) {
                ++outer_count;
                if (a.type == 1 || a.type == 2) outer = &a;
            }
        }
        // A single outer aperture of type 1 or 2 replaces the circular one. Several outer entries
        // or other shapes fall back to the aperture radius.
        if (outer && outer_count == 1) {
            const double ay1 = outer->values[0], ay2 = outer->values[1], ax1 = outer->values[4], ax2 = outer->values[5];
            const double cx = (ax1 + ax2) / 2, cy = (ay1 + ay2) / 2;
            // Type 2 reaches its corners, while type 1 touches its limits only at the middle of
            // each side. For x from -3 to 3 and y from -2 to 4, that is (-3,1), (3,1), (0,-2) and
            // (0,4).
            if (outer->type == 2) {
                for (double x : {ax1, ax2})
                    for (double y : {ay1, ay2}) widen(x, y, 0, true, x0, x1, y0, y1);
            } else {
                widen(ax1, cy, 0, true, x0, x1, y0, y1);
                widen(ax2, cy, 0, true, x0, x1, y0, y1);
                widen(cx, ay1, 0, true, x0, x1, y0, y1);
                widen(cx, ay2, 0, true, x0, x1, y0, y1);
            }
            const double zc = sag_at(r, cx, cy);
            if (!placed) {
                double z = zc + drawing.ray_start;
                if (std::fabs(z) < 1e-10) z = (ay2 - ay1) / 4 + drawing.ray_start;
                widen(cx, cy, -z, false, x0, x1, y0, y1);
            } else {
                widen(cx, cy, zc, false, x0, x1, y0, y1);
            }
            if (last) widen(cx, cy, drawing.ray_end + zc, false, x0, x1, y0, y1);
            if (single) widen(cx, cy, zc, false, x0, x1, y0, y1);
            // Clears the remembered radius, so the next surface does not widen itself to match
            // this one.
            prev_r = prev_n = -1;
        } else {
            double rad = r.aperture_radius;
            const double n = primary_index(s);
            // In the three-dimensional styles both faces of an element share the larger radius.
            // With radii 10 and 12, the front face looks ahead and takes 12; with 12 and 10, the
            // back face takes 12 from prev_r.
            if (drawing.style >= kStyleWireframe && s < image) {
                if (n > 1.0) rad = std::fmax(rad, surface_table[s + 1].aperture_radius);
                else if (n < 1.0001 && prev_r > 0 && prev_n > 1.0001) rad = std::fmax(rad, prev_r);
            }
            widen(-rad, 0, 0, true, x0, x1, y0, y1);
            widen(rad, 0, 0, true, x0, x1, y0, y1);
            widen(0, -rad, 0, true, x0, x1, y0, y1);
            widen(0, rad, 0, true, x0, x1, y0, y1);
            widen(0, 0, placed ? 0 : -drawing.ray_start, false, x0, x1, y0, y1);
            if (last) widen(0, 0, drawing.ray_end, false, x0, x1, y0, y1);
            if (single) widen(0, 0, 0, false, x0, x1, y0, y1);
            prev_r = r.aperture_radius;
            prev_n = n;
        }
        placed = true;
    }
    for (int s = drawing.first_surface; s <= drawing.last_surface; ++s) {
        const BoundaryRecord* b = surface_table[s].boundary;
        if (!b || !b->vertices) continue;
        for (int v = 0; v < b->vertex_count; ++v) {
            const BoundaryVertex& p = b->vertices[v];
            const int on = s + p.surface_offset;
            if (p.surface_offset < 0 || on > image) continue;
            // A boundary vertex may lie on a later surface than its owner: offset 1 on surface 3
            // is measured in the frame of surface 4, which widen reads from drawing.current.
            drawing.current = on;
            widen(p.x, p.y, p.z, false, x0, x1, y0, y1);
        }
    }
    if (x0 > x1) x0 = x1 = 0;
    if (y0 > y1) y0 = y1 = 0;
    // A picture without width or height could not be scaled, so it is opened by half the ray
    // lengths across, or half the beam radius both ways in height.
    if (x1 - x0 < 1e-10) x0 -= std::fabs(drawing.ray_start) / 2, x1 += std::fabs(drawing.ray_end) / 2;
    if (y1 - y0 < 1e-10) y0 -= std::fabs(lens.entrance_beam_radius) / 2, y1 += std::fabs(lens.entrance_beam_radius) / 2;
    drawing.x_min = x0, drawing.x_max = x1, drawing.y_min = y0, drawing.y_max = y1;
    const double ex = x1 - x0, ey = y1 - y0;
    // The extreme values stand in for an infinite or zero ratio and keep later comparisons
    // meaningful.
    drawing.aspect = ex == 0 ? 1e40 : ey / ex;
    if (drawing.aspect == 0) drawing.aspect = 1e-40;
}

namespace {

// Measures the bounds itself, then returns the scale at which they just fill the viewport and
// stores it in drawing.fit_scale. The caller uses the two outputs to turn a requested scale into a
// width.
double fit_drawing_scale(int& limited_by_height, double& width_factor)
{
    drawing_bounds_2d();
    int w = 0, h = 0;
    get_graphics_client_size(w, h);
    double aspect, width_mm, height_mm, target;
    if (w < 1 || h < 1) {
        aspect = 0.625, width_mm = height_mm = 1.0, target = -1;
    } else {
        ViewportRect v;
        window_viewport(2, 1, v);
        const double wpx = (v.x_max - v.x_min) * w, hpx = (v.y_max - v.y_min) * h;
        int px, mm;
        get_horizontal_resolution(px, mm);
        // Millimetres per pixel: 480 mm over 1920 pixels gives 0.25. Sizes outside 0.1 to 0.4 are
        // taken as unreliable and replaced by 0.375.
        double mx = px >= 1 && mm >= 1 ? double(mm) / px : 0.375;
        if (mx < 0.1 || mx > 0.4) mx = 0.375;
        get_vertical_resolution(px, mm);
        double my = px >= 1 && mm >= 1 ? double(mm) / px : 0.375;
        if (my < 0.1 || my > 0.4) my = 0.375;
        width_mm = wpx * mx;
        height_mm = hpx * my;
        aspect = height_mm / width_mm;
        target = 1.6 * (v.x_max - v.x_min) / (v.y_max - v.y_min);
    }
    const double ex = drawing.x_max - drawing.x_min, ey = drawing.y_max - drawing.y_min;
    const double units = lens.lens_units > 0 ? lens.lens_units : 1;
    const double r = ey != 0 ? std::fabs(ex / ey) : 1e40;
    // A picture relatively taller than the viewport is governed by height, otherwise by width. A
    // height of 200 mm for an extent of 50 with units of 1 gives a scale of 4.
    if (aspect <= drawing.aspect) {
        drawing.fit_scale = ey == 0 ? 1e40 : height_mm / (ey * units);
        if (target <= 0 || !(target > r)) limited_by_height = 1, width_factor = 1.0;
        else limited_by_height = 0, width_factor = target / r;
    } else {
        drawing.fit_scale = ex == 0 ? 1e40 : width_mm / (ex * units);
        if (target > 0 && target < r) limited_by_height = 1, width_factor = 1.0;
        else limited_by_height = 0, width_factor = target / r;
    }
    return drawing.fit_scale;
}

void drawing_set_world_window(double x0, double x1, double y0, double y1)
{
    ViewportRect w;
    w.x_min = x0, w.x_max = x1, w.y_min = y0, w.y_max = y1, w.extra = 1;
    window_viewport(1, 2, w);
}

bool viewport_is_full()
{
    ViewportRect v;
    window_viewport(2, 1, v);
    return std::fabs(v.x_min) < 1e-40 && std::fabs(v.x_max - 1) < 1e-40 && std::fabs(v.y_min) < 1e-40 &&
           std::fabs(v.y_max - 1) < 1e-40;
}

}  // namespace

void set_drawing_window()
{
    // Widens the window in proportion as the drawing scale falls below the fitted one. At 0.9 of
    // the fit, an extent of 90 gets a window of 100, which leaves a margin all round.
    const double f = drawing.drawing_scale == 0 ? drawing.fit_scale : drawing.fit_scale / drawing.drawing_scale;
    // The shift is subtracted from the window centre, so a positive shift moves the picture right,
    // and likewise up for y.
    const double cx = (drawing.x_min + drawing.x_max) / 2 - drawing.x_shift;
    const double cy = (drawing.y_min + drawing.y_max) / 2 - drawing.y_shift;
    const double hw = (drawing.x_max - drawing.x_min) * f / 2, hh = (drawing.y_max - drawing.y_min) * f / 2;
    drawing_set_world_window(cx - hw, cx + hw, cy - hh, cy + hh);
}

// ---- The command -----------------------------------------------------------------------------

int draw_lens_command()
{
    const bool window = drawing.device == kDeviceWindow;
    if (window) {
        if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) != 0) return kMsgWindowLocked;
        if (graphics_window_locked()) return kMsgWindowLocked;
    }
    // The annotation's first argument is its kind, not a drawing type.
    const bool annotate = current_command == kRowAnnotate;
    if (!annotate && drawing.device != kDeviceIges) {
        const int type = argument_int_or(0, 1);
        const bool continues = type == 6 && drawing.style >= kStyleHiddenLine;
        // Solid buffers are needed before anything is cleared or drawn, so failure here leaves the
        // present picture alone. A continued drawing needs them if the earlier one was hidden-line
        // or shaded.
        if (type == 4 || type == 12 || continues) {
            const bool opengl = type == 12 || (continues && drawing.style == kStyleShaded);
            if (!prepare_solid_buffers(opengl)) return 0;
        }
    }
    if (annotate) {
        if (flag_test(kBitDrawingPresent)) return draw_annotation();
        show_message(kMsgNoDrawing);
        return 0;
    }
    std::string regen;
    // Recording is limited to drawings that clear the window and fill its viewport. The test must
    // come before the viewport is shrunk for the title block below.
    const bool record = window && !flag_test(kBitWindowRecordOff) && !flag_test(kBitNoWindowRecord) &&
                        pref_flag(kPrefAutoclear) && viewport_is_full();
    const int arg_first = argument_int_or(5, 0), arg_last = argument_int_or(6, 0);
    if (record) {
        // Command texts the program builds read the same in every locale.
        const double gs = pref_real(kPrefGraphicsScale);
        // The scale preference is captured now because the drawing sets it back to 0 once used;
        // replaying the record must set it again first.
        if (gs != 0) regen = std::string("stp gsca ") + format_real(gs, 2, 0) + ";";
        std::string cmd;
        format_current_command(&cmd, 0);
        regen += cmd + ";draw_default_rays;";
    }
    const double scale_arg = arg_count >= 10 ? argument_real_or(9, 0) : 0;
    // The style chosen here decides the view rotation, so this call comes first.
    prepare_drawing();
    if (drawing.failed) return 0;
    set_view_rotation();
    compute_global_coordinates(0);
    if (!window) {
        if (drawing.style == kStyleHiddenLine) build_solid_model();
        else draw_lens_wireframe();
        if (drawing.device == kDeviceIges) iges_next_d = facet_model.face_count, iges_next_p = facet_model.vertex_count;
    } else if (drawing.style == kStyleShaded) {
        if (pref_flag(kPrefAutoclear)) clear_graphics(1);
        drawing.viewport_factor = pref_flag(kPrefLabels) ? 0.88 : 1.0;
        scale_viewport_height(drawing.viewport_factor);
        if (pref_flag(kPrefLabels)) draw_title_block();
        if (std::fabs(scale_arg) > 1e-40) set_pref_real(kPrefGraphicsScale, scale_arg);
        build_solid_model();
        scale_viewport_height(1.0 / drawing.viewport_factor);
    } else {
        if (pref_flag(kPrefAutoclear)) clear_graphics(1);
        // With labels on, the top 12 percent of the viewport is kept free of the drawing. The
        // reciprocal call at the end gives the height back.
        drawing.viewport_factor = pref_flag(kPrefLabels) ? 0.88 : 1.0;
        scale_viewport_height(drawing.viewport_factor);
        int limited = 1;
        double width_factor = 1.0;
        const double s = fit_drawing_scale(limited, width_factor);
        if (std::fabs(scale_arg) > 1e-40) set_pref_real(kPrefGraphicsScale, scale_arg);
        bool user_scale = false;
        const double gs = pref_real(kPrefGraphicsScale);
        if (gs != 0 && !drawing.continue_drawing) {
            set_pref_real(kPrefCurrentScale, gs);
            double e = drawing.x_max - drawing.x_min;
            if (!limited) e *= width_factor;
            // Makes the world window 10 times the requested scale wide when height is the limit.
            // With fit 2, extent 100 and request 5 the drawing scale is 4, and set_drawing_window
            // then gives 100 * 2 / 4 = 50.
            drawing.drawing_scale = std::fabs(drawing.fit_scale * e) / (10 * gs);
            // The request holds for one drawing. scale_fixed lets a continued drawing keep the
            // resulting scale after the preference is cleared.
            set_pref_real(kPrefGraphicsScale, 0);
            drawing.scale_fixed = true;
            user_scale = true;
        } else if (!drawing.scale_fixed || !drawing.continue_drawing) {
            drawing.drawing_scale = 0.9 * s;
        }
        if (pref_flag(kPrefLabels)) draw_title_block();
        set_drawing_window();
        if (pref_flag(kPrefAxes)) draw_scale_bar();
        if (!user_scale) {
            ViewportRect w;
            window_viewport(2, 2, w);
            // The inverse of the rule for a requested scale: a window 50 wide is reported as scale
            // 5.
            set_pref_real(kPrefCurrentScale, (w.x_max - w.x_min) / 10);
        }
        if (drawing.style == kStyleHiddenLine) build_solid_model();
        else draw_lens_wireframe();
        if (drawing.mark_stop) {
            const int pen = gfx.ctx ? gfx.ctx->pen : 1;
            set_pen(1);
            draw_stop_marks();
            set_pen(pen);
        }
        scale_viewport_height(1.0 / drawing.viewport_factor);
    }
    flag_set(kBitDrawingPresent);
    if (record) {
        LensViewCells cells{};
        switch (drawing.style) {
        case kStylePlan: cells.view_kind = 0, cells.view_2d = 0; break;
        case kStyleElevation: cells.view_kind = 0, cells.view_2d = 1; break;
        case kStyleAxial: cells.view_kind = 0, cells.view_2d = 2; break;
        case kStyleWireframe: cells.view_kind = 1; break;
        case kStyleHiddenLine: cells.view_kind = 2; break;
        default: cells.view_kind = 3; break;
        }
        // A range that was not fully given, or runs backwards, is left out of the record, whose
        // cells then keep their defaults.
        if (arg_first > 0 && arg_first <= arg_last) cells.first = arg_first, cells.last = arg_last;
        cells.scale = scale_arg;
        if (lens_drawing_hooks.record_regenerate) lens_drawing_hooks.record_regenerate(regen, kRowLensView, cells);
        set_graphics_title_suffix("Lens Drawing");
    }
    return 0;
}

// Translates the view settings into the ten arguments of the drawing command and runs it in place.
// Its own arguments must all be read before the argument vector is swapped.
int draw_lens_view_command()
{
    const DrawConditions& dc = conditions();
    const int kind = argument_int_or(0, 0), view2d = argument_int_or(1, 1);
    int type = 1;
    if (kind == 0) type = view2d == 0 ? 2 : view2d == 1 ? 1 : view2d == 2 ? 3 : 1;
    else if (kind == 1) type = 5;
    else if (kind == 2) type = 4;
    else if (kind == 3) type = 12;
    const bool use_conditions = argument_int_or(2, 0) != 0;
    int first = argument_int_or(3, 0), last = argument_int_or(4, 0);
    const bool ray_sets = argument_int_or(5, 0) != 0;
    const double scale = argument_real_or(6, 0);
    // Zeros from the conditions may pass through here; prepare_drawing then chooses the range
    // itself.
    if (use_conditions) first = dc.first_surface, last = dc.last_surface;
    else {
        if (first == 0) first = 1;
        if (last == 0) last = lens.image_surface - 1;
    }
    ArgumentCell** cells = reset_value_slots();
    store_cell(cells[0], 1, type);
    store_cell(cells[1], 1, 0);
    store_cell(cells[2], 1, 0);
    // A zero distance counts as given, which makes prepare_drawing compute the length.
    store_cell(cells[3], 2, dc.ray_start_distance);
    store_cell(cells[4], 2, dc.ray_end_distance);
    store_cell(cells[5], 1, first);
    store_cell(cells[6], 1, last);
    store_cell(cells[7], 2, dc.x_shift);
    store_cell(cells[8], 2, dc.y_shift);
    store_cell(cells[9], 2, scale);
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count, saved_row = current_command;
    arg_vector = cells;
    arg_count = 10;
    current_command = kRowDrawLens;
    // Must follow the swap, since the history text is formatted from the current command and
    // arguments.
    record_rewritten_command();
    flag_set(kBitNoWindowRecord);
    const int result = draw_lens_command();
    flag_clear(kBitNoWindowRecord);
    // The caller's arguments and row are put back whether or not the drawing succeeded.
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    // draw_lens_command also returns 0 for an invalid range, so the failed flag is checked before
    // rays are added.
    if (result == 0 && ray_sets && !drawing.failed) return draw_ray_sets();
    return result;
}

void record_lens_regenerate(const std::string& text, int row, const LensViewCells& v)
{
    ArgumentCell cells[7] = {};
    ArgumentCell* given[7];
    // The order matches the slots draw_lens_view_command reads, so the recorded row can be run
    // again as that command.
    const double values[7] = {double(v.view_kind), double(v.view_2d), double(v.use_conditions), double(v.first),
                              double(v.last), double(v.ray_sets), v.scale};
    for (int k = 0; k < 7; ++k) {
        store_cell(&cells[k], k == 6 ? 2 : 1, values[k]);
        cells[k].mark = 1;
        // These pointers refer to local cells and are valid only until this function returns.
        given[k] = &cells[k];
    }
    record_window_command(text.c_str(), row, 7, given);
}

int lensdraw_init()
{
    drawing = DrawingState{};
    return 0;
}

void reset_drawing_for_tests()
{
    // The file must be closed before the state is reset, or its handle would be lost.
    if (drawing.export_file) std::fclose(drawing.export_file);
    drawing = DrawingState{};
}

}  // namespace vr
