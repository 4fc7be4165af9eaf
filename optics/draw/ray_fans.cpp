// Ray fans in the lens drawing. Each fan is traced with the ray-trace engine and drawn through
// the same pen stream as the lens, so the window and the DXF file get the same rays. Every
// point leaves in global coordinates: a ray inside a coordinate break is carried through its
// break's frame, so folded and decentered systems draw where the light goes.
#include "optics/draw/ray_fans.h"

#include <cmath>
#include <cstdlib>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/windows/display_list.h"
#include "framework/windows/gl_scenes.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/drawing_points.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

using drawdetail::conditions;
using drawdetail::primary_index;

namespace {

// Both command handlers end in draw_fan_on_device, which sets up pen, scene or viewport and calls
// draw_ray_fan. That one points object_point at the fan's field, finds where rays start and end,
// and hands ray after ray to draw_one_ray. Points arrive in a surface's local frame, become global
// in fan_current, and leave through pen_draw_current as pen strokes or solid-view segments. The
// range and lengths come from the shared drawing state, so a lens drawing has to be set up first.
// The object point is shared with the rest of the program, so it is saved and put back around a
// fan.
constexpr int kBitDrawingPresent = 47;

// Both points are global. A drawing step fills fan_current and then calls pen_draw_current, which
// moves it into fan_previous. They outlive a ray, so a new ray has to begin with move_point or it
// would be joined to the end of the last one.
double fan_previous[3], fan_current[3];

// An export goes to the pen even when the style is hidden-line or shaded, because the device is
// tested as well.
bool solid_window() { return drawing.device == kDeviceWindow && drawing.style >= kStyleHiddenLine; }

// Solid views take a segment by its two ends, so there a move just remembers the start and sends
// nothing.
void move_point(const double p[3])
{
    for (int i = 0; i < 3; ++i) fan_previous[i] = p[i];
    if (!solid_window()) pen_move(p);
}

// The solid views draw view-space segments; every other style sends the point to the pen.
void pen_draw_current()
{
    if (solid_window()) {
        // draw_view_segment takes no arguments: it works on this shared pair, so both ends are
        // copied before the call.
        for (int i = 0; i < 3; ++i) solid_previous[i] = fan_previous[i], solid_current[i] = fan_current[i];
        draw_view_segment();
    } else {
        pen_draw(fan_current);
    }
    for (int i = 0; i < 3; ++i) fan_previous[i] = fan_current[i];
}

void draw_local(const RayRecord& ray, double x, double y, double z, int surface)
{
    const double p[3] = {x, y, z};
    drawn_ray_point_to_global(ray, p, surface, fan_current);
    pen_draw_current();
}

// Uses a point of its own, so fan_current stays as it was; the next draw has to fill it again.
void move_local(const RayRecord& ray, double x, double y, double z, int surface)
{
    const double p[3] = {x, y, z};
    double g[3];
    drawn_ray_point_to_global(ray, p, surface, g);
    move_point(g);
}

// Sets the point without drawing; pen_draw_current has to follow for a line to appear.
void set_current_local(const RayRecord& ray, int surface)
{
    const double p[3] = {ray.x, ray.y, ray.z};
    drawn_ray_point_to_global(ray, p, surface, fan_current);
}

// The ray's direction at its present surface, expressed in the frame of surface s0.
void direction_in_frame_of(const RayRecord& ray, int s0, double out[3])
{
    double g[3];
    // A negative surface number is read as surface 0 to keep the table index in range.
    const int s = ray.surface < 0 ? 0 : ray.surface;
    ray_point_to_global(ray.dir_k, ray.dir_l, ray.dir_m, surface_table[s], g, s, ray, 0);
    const SurfaceFrame& f = surface_table[s0].global_frame;
    // The frame's rows turn local into global, so summing down the columns applies the transpose,
    // which is the inverse of a rotation, and gives the direction in the frame of s0.
    for (int j = 0; j < 3; ++j) out[j] = f.row[0][j] * g[0] + f.row[1][j] * g[1] + f.row[2][j] * g[2];
}

// A surface the rays cross unchanged: nothing is drawn at it, the next segment goes straight on.
bool dummy_for_rays(int s)
{
    const SurfaceRecord& r = surface_table[s];
    if (r.group_kind == 1 || r.medium_kind == kMediumMirror) return false;
    if (r.hologram || r.diffractive || r.perfect_lens || r.grin || r.boundary) return false;
    if (r.diffraction_order != 0 || r.grating_spacing != 0) return false;
    if (r.special_aperture_count > 0 || r.aperture_checked || r.drawing_mode == 3) return false;
    // The medium in front of s is that of the nearest earlier surface not flagged for total
    // internal reflection. With no such surface, as for s = 0, index 1 stands.
    double before = 1.0;
    for (int k = s - 1; k >= 0; --k)
        if (!surface_table[k].total_internal_reflection) {
            before = primary_index(k);
            break;
        }
    // The tolerance amounts to equality: 1.5 against 1.5 is a dummy, while a difference of 1e-12
    // already gets its own point.
    return std::fabs(primary_index(s) - before) <= 1e-40;
}

bool in_window() { return drawing.device == kDeviceWindow; }

int start_surface()
{
    // next_drawn_surface uses drawing.current as its cursor, so the caller's position is saved
    // here and restored before returning. The result stays -1 when no surface qualifies, and
    // draw_ray_fan then draws no rays.
    const int saved = drawing.current;
    int s0 = -1;
    drawing.current = -1;
    const int stop = lens.aperture_stop_surface;
    while (next_drawn_surface()) {
        const int s = drawing.current;
        if (s < drawing.first_surface) continue;
        const SurfaceRecord& r = surface_table[s];
        // A marked stop can start the rays though it is not drawn itself, except when it is the
        // first surface and its thickness is negative.
        const bool stop_mark = drawing.mark_stop && s == stop &&
                               !(s == drawing.first_surface && surface_table[stop].thickness < 0);
        if (!surface_not_drawn(false) || r.boundary || r.group_kind == 1 || stop_mark ||
            (s == 0 && drawing.first_surface == 0)) {
            s0 = s;
            break;
        }
    }
    drawing.current = saved;
    return s0;
}

// Draws the stored curved path of the ray through the gradient-index medium before s.
void draw_curved_path(RayRecord& ray, int s)
{
    // res_u carries the number of stored points as a real, so it is rounded: 11.9999 gives 12.
    const int m = int(std::floor(ray.res_u + 0.5));
    // Points are read at indices 1 to m, so m may be at most point_capacity - 1. A longer path is
    // reported and none of its points are drawn.
    if (m > point_capacity - 1 || (m > 0 && !drawing_points)) {
        show_message(kMsgCurvedPathTooLong);
        set_current_local(ray, s);
        return;
    }
    // The stored points are in the frame of the surface numbered in res_w, not in that of s.
    const int medium = int(ray.res_w);
    for (int k = 1; k <= m; ++k) {
        drawn_ray_point_to_global(ray, drawing_points[k], medium, fan_current);
        pen_draw_current();
    }
    // A ray that failed in the medium ends at its last stored point; otherwise the landing point
    // on s closes the curve.
    if (ray.error == 0) {
        set_current_local(ray, s);
        pen_draw_current();
    }
}

// length is a z position in the last surface's frame, or a distance along the ray when equal_path
// is set. base_path is the optical path of the central ray and has a meaning just in that second
// case.
struct FanEnd {
    bool equal_path = false, to_image = false;
    double length = 0, base_path = 0;
};

// The segment after the last traced surface.
void draw_ray_end(RayRecord& ray, int s, const FanEnd& end)
{
    const int image = lens.image_surface;
    if (end.to_image) {
        // This moves the ray itself past the last drawn surface, which also ends the loop in
        // draw_one_ray. A miss leaves the ray without an end segment.
        trace_to_next_surface(ray);
        if (ray.error != kRayMissed) draw_local(ray, ray.x, ray.y, ray.z, ray.surface);
        return;
    }
    if (conditions().ray_end_mode == 2) return;
    double t;
    if (end.equal_path) {
        // Ends the rays of a fan at equal optical path. With base_path 100 and length 20, a ray
        // that has already covered 103 goes on for 17.
        t = end.base_path + end.length - ray.optical_path;
    } else {
        // Ends the ray on the plane z = length: length 10, z 0.5 and dir_m 0.95 give t = 10. A ray
        // almost parallel to that plane gets t = 0 instead of a huge length.
        t = std::fabs(ray.dir_m) <= 1e-10 ? 0 : (end.length - ray.z) / ray.dir_m;
        if (s < image) {
            // A trial step on a copy shows the sign of the ray's travel, and t is flipped when it
            // points the other way. The original has to stay at s, because the end point is
            // computed from it.
            RayRecord copy = ray;
            trace_to_next_surface(copy);
            if (copy.error != kRayMissed && t * copy.step_length < 0) t = -t;
        }
    }
    draw_local(ray, ray.x + t * ray.dir_k, ray.y + t * ray.dir_l, ray.z + t * ray.dir_m, s);
}

// Follows one ray up to last_traced and starts drawing at s0. Until then it just notes the
// direction, from which the lead-in line before s0 is built. The flag first marks that no move has
// been made yet. A ray that fails at the start leaves nothing in the picture.
void draw_one_ray(RayRecord& ray, int s0, const FanEnd& end)
{
    const int last = drawing.last_traced;
    const bool wide = lens.wide_angle_flag != 0;
    const bool extended = lens.extended_aperture_flag != 0;
    start_ray(ray, nullptr);
    if (ray.error == kRayObjectOffSurface || ray.error == kRayMissed) return;
    // The start records the ray's point on the object surface (drawn rays trace in point mode).
    double object_global[3];
    {
        // These fields have to be read before the next trace step, since on later surfaces they
        // hold other points.
        const double p[3] = {ray.res_x, ray.res_y, ray.res_z};
        drawn_ray_point_to_global(ray, p, 0, object_global);
    }
    bool first = true;
    double dir[3] = {0, 0, 1};
    while (ray.error == 0 && ray.surface < last) {
        // Refreshed before the step, so on reaching s0 it holds the direction of arrival and not
        // the one after refraction there.
        if (ray.surface < s0) direction_in_frame_of(ray, s0, dir);
        trace_to_next_surface(ray);
        // Inside a group the sub-surface counts on from the group's surface: surface 4 with
        // sub-surface 2 is treated as 6.
        const int s = ray.surface + (ray.sub_surface > 0 ? ray.sub_surface : 0);
        if (s < s0 || s > last || ray.error == kRayObjectOffSurface || ray.error == kRayMissed) continue;
        const SurfaceRecord& r = surface_table[s];
        const bool perfect = r.perfect_lens != nullptr;
        const bool dummy = dummy_for_rays(s);
        if (first && s0 == 0) {
            first = false;
            move_point(object_global);
            if (!dummy) {
                if (perfect) draw_local(ray, ray.res_x, ray.res_y, ray.res_z, s);
                draw_local(ray, ray.x, ray.y, ray.z, s);
            }
        } else if (first && s == s0) {
            first = false;
            // With an extended aperture and a near object the line begins at the object point
            // itself, not at the lead-in distance.
            if (extended && s0 == 1 && std::fabs(object_global[2]) < 10000) {
                move_point(object_global);
            } else {
                const double bx = perfect ? ray.res_x : ray.x, by = perfect ? ray.res_y : ray.y;
                const double bz = perfect ? ray.res_z : ray.z;
                double t;
                // Normally the lead-in starts on the plane z = -ray_start: ray_start 5, bz 1 and
                // direction 0.8 give t = -7.5, hence z = -5. A positive t is cut to 0 so the line
                // cannot start behind the surface. For steep rays ray_start is measured along the
                // ray, as the division would stretch the line.
                if (wide || std::fabs(dir[2]) < 0.5) t = -drawing.ray_start;
                else t = std::fmin(0.0, -(drawing.ray_start + bz) / dir[2]);
                move_local(ray, bx + t * dir[0], by + t * dir[1], bz + t * dir[2], s);
                if (perfect) draw_local(ray, bx, by, bz, s);
            }
            draw_local(ray, ray.x, ray.y, ray.z, s);
        } else if (first) {
            // A jump carried the ray past the start surface: its drawing starts where it lands
            // instead of going on from the last ray's end.
            first = false;
            move_local(ray, ray.x, ray.y, ray.z, s);
        }
        // The path is curved when the medium before s has a gradient index, or when the ray itself
        // brings stored points. The medium test leaves out s0, which has no drawn surface before
        // it, and the later members of a group.
        const bool curved = (s > 0 && surface_table[s - 1].grin && s != s0 &&
                             (r.group_kind != 1 || r.group_position == 1)) ||
                            (ray.res_u >= 1 && ray.grin_state != 0);
        if (curved) {
            draw_curved_path(ray, s);
        } else if (!dummy) {
            // At a perfect lens the ray arrives at the res point and goes on from x, y, z, so both
            // are drawn.
            if (perfect) draw_local(ray, ray.res_x, ray.res_y, ray.res_z, s);
            draw_local(ray, ray.x, ray.y, ray.z, s);
        }
        if (s == last && ray.sub_surface <= 0 && ray.error == 0) draw_ray_end(ray, s, end);
    }
}

void end_fan_curve()
{
    if (drawing.device == kDeviceDxf) dxf_section(12);
    else if (drawing.device == kDeviceIges) iges_section(12);
    else if (in_window()) end_picture(0);
}

// One fan in the device of the drawing: in a window with the next pen and the drawing's window.
void draw_fan_on_device(double yf, double xf, int n, double from, double to, double offset, int w, int x_fan)
{
    if (!in_window()) {
        draw_ray_fan(yf, xf, n, from, to, offset, w, x_fan);
        return;
    }
    set_pen(-1);
    if (drawing.style == kStyleShaded) {
        // The fan goes into the window's OpenGL scene as line pairs in the pen's colour.
        const double none[6] = {0, 0, 0, 0, 0, 0};
        const pf::Colour c = pen_colour(gfx.ctx ? gfx.ctx->pen : 1);
        // The begin and end calls on the scene list enclose the lines. When the list is not
        // compiling, the fan is not traced, but the scene is still closed below.
        solid_gl.scene_list(kSceneBegin, gfx.current, none);
        if (solid_gl.compiling()) {
            solid_gl.line_width(1.25f);
            solid_gl.color3ub(std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c));
            solid_gl.begin(kGlLines);
            draw_ray_fan(yf, xf, n, from, to, offset, w, x_fan);
            solid_gl.end();
        }
        solid_gl.scene_list(kScene3d, gfx.current, solid_scene_extents());
        return;
    }
    // The factor is applied here and its reciprocal after the fan, so no return may come between
    // the two: 0.8 is undone by 1.25.
    drawdetail::scale_viewport_height(drawing.viewport_factor);
    set_drawing_window();
    draw_ray_fan(yf, xf, n, from, to, offset, w, x_fan);
    drawdetail::scale_viewport_height(1.0 / drawing.viewport_factor);
}

int primary_wavelength()
{
    const int w = lens.current_wavelength;
    return w >= 0 && w < lens.wavelength_count ? w : 0;
}

}  // namespace

void drawn_ray_point_to_global(const RayRecord& ray, const double p[3], int surface, double out[3])
{
    // Clamped to 0 and the image surface, so a ray that has not started or has gone past the end
    // still finds a valid frame.
    if (surface < 0) surface = 0;
    if (surface > lens.image_surface) surface = lens.image_surface;
    ray_point_to_global(p[0], p[1], p[2], surface_table[surface], out, surface, ray, 1);
}

void draw_ray_fan(double yf, double xf, int n, double from, double to, double offset, int w, int x_fan)
{
    const int image = lens.image_surface;
    const int last = drawing.last_traced;
    const DrawConditions& dc = conditions();
    const int s0 = start_surface();
    if (s0 < 0) n = 0;

    const ObjectPoint saved_point = object_point;
    object_point.fby = yf;
    object_point.fbx = xf;
    object_point.fbz = object_point.fxrf = object_point.fyrf = 0;
    object_point.own_wavelength = 0;
    // The reference ray depends on the object point, so it is traced again after the change here
    // and once more after the restore at the end.
    retrace_reference_ray();

    FanEnd end;
    end.equal_path = dc.ray_end_mode == 1;
    // Rays run on to the image when the drawing stops just before it and the conditions do not
    // themselves set an earlier last surface.
    end.to_image = dc.ray_end_mode == 3 && last == image - 1 && !(dc.last_surface >= 1 && dc.last_surface <= image - 1);
    // The pupil value grows from ray to ray and is capped at to, so the limits have to ascend.
    if (to < from) std::swap(from, to);
    // Five rays from -1 to 1 give 0.5 and pupil values -1, -0.5, 0, 0.5, 1. A single ray has step
    // 0 and is traced at from.
    const double step = n >= 2 ? (to - from) / (n - 1) : 0;

    const bool raim = lens.ray_aiming_mode != 0;
    // The pupil coordinate that stays constant over the fan. With ray aiming on, it is counted
    // from the reference ray's own coordinate.
    const double fixed = offset + (raim ? (x_fan ? reference_ray.fyrf : reference_ray.fxrf) : 0);
    RayRecord fan{};
    fan.fby = yf;
    fan.fbx = xf;
    fan.fbz = 0;
    if (!x_fan) fan.fxrf = fixed, fan.fyrf = (from + to) / 2;
    else fan.fxrf = (from + to) / 2, fan.fyrf = fixed;
    fan.wavelength = w >= 0 && w < lens.wavelength_count ? w : 0;
    fan.trace_mode = kModeScratch;

    if (n > 0) {
        RayRecord central = fan;
        start_ray(central, nullptr);
        while (central.error == 0 && central.surface < last) trace_to_next_surface(central);
        end.length = drawing.ray_end;
        if (end.equal_path && central.error == 0 && std::fabs(central.dir_m) > 1e-10) {
            // Makes the central ray end ray_end further along z: 10 with dir_m 0.8 is 12.5 along
            // the ray. If the central ray fails or runs across the axis, the fan falls back to
            // ending on a plane.
            end.length = drawing.ray_end / central.dir_m;
            end.base_path = central.optical_path;
        } else {
            end.equal_path = false;
        }
    }
    if (drawing.device == kDeviceDxf) {
        dxf_comment("DRR ray command: ");
        // Gives successive fans different layers, cycling through 0 to 7.
        drawing.cad_layer = (drawing.cad_layer + 1) % 8;
    }
    double pupil = from;
    for (int i = 1; i <= n; ++i) {
        RayRecord ray{};
        ray.fby = fan.fby, ray.fbx = fan.fbx, ray.fbz = fan.fbz;
        ray.fxrf = x_fan ? pupil : fixed;
        ray.fyrf = x_fan ? fixed : pupil;
        ray.wavelength = fan.wavelength;
        ray.trace_mode = kModePoints;
        draw_one_ray(ray, s0, end);
        // The cap keeps rounding in the sum from carrying the last ray past the pupil limit.
        pupil = std::fmin(pupil + step, to);
    }
    end_fan_curve();

    object_point = saved_point;
    retrace_reference_ray();
}

int draw_ray_sets()
{
    if (!flag_test(kBitDrawingPresent)) return kMsgNoDrawing;
    if (in_window() && graphics_window_locked()) return kMsgWindowLocked;
    const DrawConditions& dc = conditions();
    if (!dc.rows) return 0;
    const int rows = dc.row_count < dc.row_capacity ? dc.row_count : dc.row_capacity;
    for (int k = 0; k < rows; ++k) {
        const RaySetRow& r = dc.rows[k];
        if (r.ray_count <= 0) continue;
        const int n = r.ray_count > kMaxDrawFanRays ? kMaxDrawFanRays : r.ray_count;
        // Rows count wavelengths from 1, the tracer from 0. A number outside the lens's list
        // selects the current wavelength.
        const int w = r.wavelength >= 1 && r.wavelength <= lens.wavelength_count ? r.wavelength - 1 : primary_wavelength();
        draw_fan_on_device(r.field_fraction, r.x_field_fraction, n, r.pupil_min, r.pupil_max, r.pupil_offset, w,
                           r.y_fan == 0);
    }
    return 0;
}

int draw_rays_command()
{
    const int mode = argument_int_or(0, 3);
    if (mode == 1) {
        print_message(kMsgDrawnSurfacesHead);
        output_newline();
        print_message(kMsgDrawnSurfacesColumns);
        output_newline();
        for (int v : {drawing.first_surface, drawing.last_surface, drawing.first_requested, drawing.last_traced})
            output_real(v);
        output_newline();
        print_message(kMsgDrawnViewHead);
        output_newline();
        print_message(kMsgDrawnViewColumns);
        output_newline();
        for (double v : {double(drawing.angle_a), double(drawing.angle_b), drawing.ray_start, drawing.ray_end})
            output_real(v);
        output_newline();
        return 0;
    }
    if (const int e = refuse_non_finite_reals(2)) return e;
    if (mode == 2) {
        drawing.ray_start = argument_real_or(8, 0);
        drawing.ray_end = argument_real_or(9, 0);
        RayRecord ray{};
        start_ray(ray, nullptr);
        while (ray.error == 0 && ray.surface < drawing.last_traced) trace_to_next_surface(ray);
        // After a reflection the light may leave towards negative z, so the end length changes
        // sign to lie ahead of the ray.
        if (ray.dir_m < 0) drawing.ray_end = -drawing.ray_end;
        return 0;
    }
    if (in_window() && graphics_window_locked()) return kMsgWindowLocked;
    if (!flag_test(kBitDrawingPresent)) {
        show_message(kMsgNoDrawing);
        return 0;
    }
    // The count sizes a loop of traces: beyond the limit it would run for minutes.
    const double count = std::floor(argument_real_or(4, 0) + 0.5);
    // Written as a negated range so that a value that is not a number is refused too, before the
    // conversion to int.
    if (!(count >= 0 && count <= kMaxDrawFanRays))
        return refuse(kMsgDrawValueLimit, {fmt_text("The number of rays"), fmt_int(0), fmt_int(kMaxDrawFanRays)});
    const double y = mode == 4 ? 0 : argument_real_or(2, 0);
    const double x = mode == 4 || mode == 5 ? argument_real_or(3, 0) : 0;
    // An omitted wavelength becomes -1 here and so falls back to the current one.
    int w = argument_int_or(10, 0) - 1;
    if (w < 0 || w >= lens.wavelength_count) w = primary_wavelength();
    draw_fan_on_device(y, x, int(count), argument_real_or(5, -1), argument_real_or(6, 1), argument_real_or(7, 0), w,
                       argument_int_or(1, 0));
    return 0;
}

}  // namespace vr
