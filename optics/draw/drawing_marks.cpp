// What the lens drawing adds around the lens in a graphics window: the title block with the
// paraxial line of a simple lens, the scale bar, the marks at the aperture stop, and the
// annotation a user places at points given on any surface.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/drawing_marks.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/surface_frames.h"

namespace vr {

namespace {

// Graphics texts are drawn from message texts; a value the user typed or a lens carries is only
// ever one of their "%s" arguments.
void draw_message_text(int n, std::initializer_list<FormatArg> args)
{
    char text[512];
    format_message_into(text, sizeof text, n, args);
    draw_graphics_text(text);
}

// A surface without an index table counts as index 1.
double first_index(int s)
{
    const double* t = surface_table[s].index_table;
    return t ? t[0] : 1.0;
}

// The gradient kinds that lens_is_simple lets pass; with any other kind the lens is not simple.
bool grin_kind_is_plain(int kind)
{
    for (int k : {1, 2, 3, 8, 9, 10, 11, 13})
        if (kind == k) return true;
    return false;
}

// After this, positions in the title block are fractions of the window from 0 to 1.
void set_world_unit_square()
{
    ViewportRect w;
    w.x_min = 0, w.x_max = 1, w.y_min = 0, w.y_max = 1, w.extra = 0;
    window_viewport(1, 2, w);
}

void move_xy(double x, double y) { move_to(x, y); }

// Both ends are given in the frame of surface s and turned into global points, so the line follows
// the surface's tilt and shift.
void local_line(int s, const double a[3], const double b[3])
{
    double g[3];
    surface_point_to_global(a, surface_table[s], g);
    pen_move(g);
    surface_point_to_global(b, surface_table[s], g);
    pen_draw(g);
}

}  // namespace

// Decides whether the title block shows its paraxial values. One special feature on a surface
// between object and image is enough to say no, and so is a drawn range that leaves out part of
// the lens.
bool lens_is_simple()
{
    const int image = lens.image_surface;
    for (int j = 1; j <= image - 1; ++j) {
        const SurfaceRecord& r = surface_table[j];
        if (r.toric_kind != 0 || r.grating_spacing != 0 || r.fresnel || r.alternate_intersection) return false;
        if (r.asphere && r.asphere->kind != 0 && r.asphere->kind != 1) return false;
        if (r.diffractive && r.diffractive->kind != 0 && r.diffractive->kind != 4) return false;
        if (r.coordinates || r.return_link || r.global_link) return false;
        if (r.grin && !grin_kind_is_plain(r.grin->kind)) return false;
        // A hologram passes only when both of its points have x and y of 0, that is, lie on the
        // axis.
        if (r.hologram && (r.hologram->point1_x != 0 || r.hologram->point1_y != 0 || r.hologram->point2_x != 0 ||
                           r.hologram->point2_y != 0))
            return false;
        if (r.group_kind == 1 || r.spline) return false;
    }
    // A drawing that starts after surface 1 still counts when the index does not change there: 1.0
    // to 1.0 passes and 1.0 to 1.5 does not. An index of 0 skips the test, which would divide by
    // it.
    if (drawing.first_surface > 1) {
        const double n0 = drawdetail::primary_index(0), n1 = drawdetail::primary_index(1);
        if (n0 != 0 && std::fabs(n1 / n0 - 1) > 1e-40) return false;
    }
    // With the image at surface 8 the drawing must reach at least surface 7.
    return drawing.last_surface >= image - 1;
}

TitleValues title_block_values()
{
    TitleValues v;
    v.simple = lens_is_simple();
    v.afocal = lens.afocal != 0;
    const int image = lens.image_surface;
    int parity = 1;
    // Counts reflections along the surfaces, following skip links forward and no further than the
    // image. A link from 3 to 6 leaves 3, 4 and 5 uncounted; one that lands on the image ends the
    // loop at the break below.
    for (int j = 1, guard = 0; j <= image - 1 && guard <= max_surfaces; ++j, ++guard) {
        while (surface_table[j].skip_to_surface > j && surface_table[j].skip_to_surface <= image && guard++ <= max_surfaces)
            j = surface_table[j].skip_to_surface;
        if (j > image - 1) break;
        // Two reflections give 1 again, three give -1.
        if (surface_table[j].medium_kind == kMediumMirror || surface_table[j].total_internal_reflection) parity = -parity;
    }
    v.parity = parity;
    const double h = lens.object_height, n = first_index(0), n_after = first_index(image > 0 ? image - 1 : 0);
    const double c = setup_axial_slope, d = setup_chief_slope, p = setup_entrance_pupil_radius();
    if (!v.afocal) {
        const double den = c * h + p * d;
        // With p 10, h 5, c -0.1 and d 0, den is -0.5 and a is 100. A den of practically 0 is
        // replaced by a factor of 1e40, which gives a huge number instead of a division by zero.
        v.a = std::fabs(den) < 1e-40 ? -p * h * 1e40 : -(p * h) / den;
        // An object farther than 9.9e7 counts as infinitely distant and gives s = 0. Then t is 1
        // and b is just |n_after * c|, for example 0.1 for index 1 and slope -0.1.
        const double s = std::fabs(surface_table[0].thickness) <= 9.9e7 && n != 0 ? lens.na_object / n : 0;
        const double t = 1 - s * s;
        // An s above 1 makes t negative, which has no real root, so b becomes 0.
        v.b = t >= 0 ? std::fabs(std::sqrt(t) * n_after * c) : 0;
    } else {
        const double e = lens.entrance_pupil_distance + surface_table[0].thickness;
        const double w = std::fabs(e) < 1e-40 ? h * -1e40 * n : -(h / e) * n;
        // With h -10, e 100 and n 1, w is 0.1; a d of 0.5 then gives b = 5, or -5 after an odd
        // number of reflections. Both divisions have the same 1e40 substitute for a divisor near
        // 0.
        v.b = std::fabs(w) < 1e-40 ? parity * d * 1e40 : parity * d / w;
    }
    return v;
}

// Takes the millimetres in one lens unit. The tolerance is so small that the number must match
// practically exactly: 25.4 gives IN, 25.41 gives UNK.
const char* lens_unit_code(double units)
{
    struct Unit { double mm; const char* code; };
    for (const Unit u : {Unit{1, "MM"}, Unit{10, "CM"}, Unit{25.4, "IN"}, Unit{1000, "M"}, Unit{0.001, "UM"}})
        if (std::fabs(units - u.mm) <= 1e-40) return u.code;
    return "UNK";
}

std::string title_block_title(bool simple)
{
    // snprintf cuts a long title to the 95 characters that fit. The plan-view suffix is appended
    // to the string afterwards and so is not cut.
    char text[96];
    if (lens.current_configuration >= 2)
        std::snprintf(text, sizeof text, "%s - CFG %d", lens.title, lens.current_configuration);
    else
        std::snprintf(text, sizeof text, "%s", lens.title);
    std::string title = text;
    if (simple && drawing.style == kStylePlan) title += " - PLAN VIEW";
    return title;
}

// Changes the viewport height and the text attributes for the block and puts both back at the end.
// A return added in between would leave the next drawing with the wrong size.
void draw_title_block()
{
    const TitleValues v = title_block_values();
    const TextAttributes saved = text_attributes();
    const double f = drawing.viewport_factor;
    drawdetail::scale_viewport_height(1.0 / f);
    set_world_unit_square();
    draw_frame();
    // The block is the strip from f to 1, divided at x = 0.75. The texts stand at 0.375 and 0.875,
    // the middles of the two parts.
    move_xy(0, f);
    draw_to(1, f);
    move_xy(0.75, 1.0);
    draw_to(0.75, f);
    move_xy(0.375, 0.95);
    const std::string title = title_block_title(v.simple);
    // The plan-view suffix takes 12 characters, so the smaller text begins with a lens title of
    // more than 35.
    if (v.simple && drawing.style == kStylePlan && title.size() > 47) set_text_size(0.9, 0, 0);
    set_text_alignment(4, text_attributes().angle);
    if (v.simple && !v.afocal) {
        std::string a = format_real(v.a, 10, 0);
        std::string b = format_real(v.b, 10, 0);
        draw_message_text(kMsgTitleFocal, {fmt_text(title.c_str()), fmt_text(a.c_str()), fmt_text(b.c_str())});
    } else if (v.simple) {
        std::string b = format_real(v.b, 10, 0);
        draw_message_text(kMsgTitleAfocal, {fmt_text(title.c_str()), fmt_text(b.c_str())});
    } else {
        draw_message_text(drawing.style == kStylePlan ? kMsgTitlePlan : kMsgTitleOther, {fmt_text(title.c_str())});
    }
    move_xy(0.875, 0.95);
    set_text_alignment(4, text_attributes().angle);
    draw_message_text(kMsgTitleUnits, {fmt_text(lens_unit_code(lens.lens_units)), fmt_text(lens.designer)});
    end_picture(0);
    set_text_attributes(saved);
    drawdetail::scale_viewport_height(f);
}

void draw_scale_bar()
{
    ViewportRect w;
    // Fills w with the present window limits, from which the positions and lengths below are
    // taken.
    window_viewport(2, 2, w);
    const double W = w.x_max - w.x_min, H = w.y_max - w.y_min;
    const TextAttributes saved = text_attributes();
    // The bar is a tenth of the window width and the label gives that length: a window 50 wide
    // gets a bar of 5. It runs from 0.02 to 0.12 of the width, with its label over the middle at
    // 0.07.
    const double x = w.x_min + 0.02 * W, y = w.y_max - 0.075 * H, len = 0.1 * W;
    move_xy(x, y);
    draw_to(x + len, y);
    move_xy(x + len, y - 0.01 * W);
    draw_to(x + len, y + 0.01 * W);
    move_xy(x, y - 0.01 * W);
    draw_to(x, y + 0.01 * W);
    move_xy(w.x_min + 0.07 * W, w.y_max - 0.05 * H);
    set_text_alignment(4, text_attributes().angle);
    set_text_size(1.2, 0, 0);
    std::string label = format_real(len, 9, 0);
    draw_message_text(kMsgScaleBar, {fmt_text(label.c_str())});
    end_picture(0);
    set_text_attributes(saved);
}

// True when the global frame is turned by 90 degrees about z, either way, within 1e-10 per
// element. An unturned or half-turned surface fails, because its first diagonal element is 1 or
// -1.
bool surface_is_quarter_turn(int s)
{
    if (s < 0 || s > lens.image_surface) return false;
    const auto& m = surface_table[s].global_frame.row;
    auto near = [](double v, double want) { return std::fabs(v - want) <= 1e-10; };
    // The third row and column must be those of an unturned z axis, which rules out any tilt.
    if (!near(m[2][2], 1) || !near(m[0][2], 0) || !near(m[1][2], 0) || !near(m[2][0], 0) || !near(m[2][1], 0)) return false;
    if (!near(m[0][0], 0) || !near(m[1][1], 0)) return false;
    // x goes to +y and y to -x, or x to -y and y to +x.
    return (near(m[1][0], 1) && near(m[0][1], -1)) || (near(m[1][0], -1) && near(m[0][1], 1));
}

void draw_stop_marks()
{
    const int s = lens.aperture_stop_surface;
    if (s < 0 || s > lens.image_surface) return;
    const double r = surface_table[s].aperture_radius, d = 0.05 * r;
    // Written as a negation so that a NaN radius also ends up here. Without a radius there is
    // nothing to scale the marks by, and only the vertex is marked, with a visible marker in a
    // window alone.
    if (!(r > 0)) {
        const double o[3] = {0, 0, 0};
        double g[3];
        surface_point_to_global(o, surface_table[s], g);
        pen_move(g);
        if (drawing.device == kDeviceWindow) draw_marker_at_current(1, 1.0);
        end_curve();
        return;
    }
    // A quarter turn swaps the surface's x and y in the global frame, so the plan and elevation
    // choices below no longer fit its local axes and both sets of marks are drawn.
    const bool q = surface_is_quarter_turn(s);
    const bool plan = drawing.style == kStylePlan, elevation = drawing.style == kStyleElevation;
    auto line = [&](double ax, double ay, double az, double bx, double by, double bz) {
        const double a[3] = {ax, ay, az}, b[3] = {bx, by, bz};
        local_line(s, a, b);
    };
    if ((plan && !q) || q) line(d, 0, 0, -d, 0, 0);
    if ((elevation && !q) || q) line(0, d, 0, 0, -d, 0);
    line(0, 0, -d, 0, 0, d);
    if (!(plan && !q)) {
        // With a radius of 10, the outer line runs from 11.5 in to 10 and the short line across it
        // goes from -0.5 to 0.5 in z, once on each side.
        for (double sign : {1.0, -1.0}) {
            line(0, sign * 1.15 * r, 0, 0, sign * r, 0);
            line(0, sign * r, -d, 0, sign * r, d);
        }
    }
    if (!(elevation && !q)) {
        for (double sign : {1.0, -1.0}) {
            line(sign * 1.15 * r, 0, 0, sign * r, 0, 0);
            line(sign * r, 0, -d, sign * r, 0, d);
        }
    }
    end_curve();
}

// Kind 9 moves to a point, 8 writes a text and 10 sets a marker, the last two at the current
// position; other kinds draw a line to the point. A text or marker therefore needs an earlier call
// that placed the position.
int draw_annotation()
{
    if (drawing.device != kDeviceWindow) {
        show_message(kMsgAnnotationWindowOnly);
        return 0;
    }
    const int surface = argument_int_or(4, 0);
    // The surface picks the frame the point is read in: one outside the lens has none.
    if (surface < 0 || surface > lens.image_surface)
        return refuse(kMsgDrawValueLimit, {fmt_text("The surface"), fmt_int(0), fmt_int(lens.image_surface)});
    // The refusals all come before the viewport is scaled, so an early return has nothing to undo.
    if (const int e = refuse_non_finite_reals(1)) return e;
    const int kind = argument_int_or(0, 0);
    drawdetail::scale_viewport_height(drawing.viewport_factor);
    // Without a fixed scale the drawing uses nine tenths of the fitted one: a fit of 2 gives 1.8.
    if (!drawing.scale_fixed) drawing.drawing_scale = 0.9 * drawing.fit_scale;
    set_drawing_window();
    if (kind == 10) {
        draw_marker_at_current(argument_int_or(6, 1), argument_real_or(8, 1.0));
    } else if (kind == 8) {
        set_pen(-1);
        const double size = argument_real_or(7, 0);
        // A size that is absent or 0 keeps the text size in force.
        if (size > 1e-40) set_text_size(size, 0, 0);
        const char* text = argument_text(5);
        draw_message_text(kMsgAnnotationText, {fmt_text(text ? text : "")});
    } else {
        double g[3];
        surface_xyz_to_global(argument_real_or(1, 0), argument_real_or(2, 0), argument_real_or(3, 0),
                              surface_table[surface], g);
        if (drawing.style == kStyleHiddenLine) {
            // The hidden-line view takes view-space points, clipped by the solid in front.
            if (kind != 9) {
                for (int i = 0; i < 3; ++i) solid_current[i] = g[i];
                draw_view_segment();
            }
            // This point becomes the start of the next segment, so successive calls join into one
            // line. It must follow the drawing above, which still needs the old start.
            for (int i = 0; i < 3; ++i) solid_previous[i] = g[i];
            move_view_point();
        } else if (kind == 9) {
            pen_move(g);
        } else {
            pen_draw(g);
        }
    }
    end_picture(0);
    // Undoes the scaling made before the drawing, by the inverse factor.
    drawdetail::scale_viewport_height(1.0 / drawing.viewport_factor);
    return 0;
}

}  // namespace vr
