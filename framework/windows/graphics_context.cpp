/*
 * Holds the state of each graphics window and maps world coordinates to device units and device
 * units to pixels. The contexts array keeps what belongs to a window, while gfx holds the working
 * values of the selected one; select_graphics_window rebuilds these from the context. The order
 * matters: set_device_aspect fixes the device extents, compute_transform derives the world scales
 * from them, and compute_clip_and_mapping then sets the pixel scales and clip edges. Viewport and
 * world changes go through window_viewport, which repeats the last two steps. Most functions do
 * nothing when no context is selected.
 */
#include "framework/windows/graphics_context.h"
#include "framework/windows/gl_scenes.h"

#include <algorithm>
#include <cmath>

#include "framework/windows/display_list.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"

namespace vr {

GraphicsSettings graphics_settings;
GraphicsHooks graphics_hooks;
GraphicsState gfx;

namespace {

// Windows use slots 1 to kPreviewPane. Slot 0 is no window, as gfx.current is 0 when none is
// selected.
GraphicsContext contexts[kPreviewPane + 1];
bool device_initialised = false;

// Background black, pen 1 white, then the usual bright colours.
std::vector<pf::Colour> palette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                                   0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};

double trunc_d(double v) { return std::trunc(v); }

// A double as an int without undefined behaviour for huge or missing values.
std::int64_t to_int(double v)
{
    // Only NaN differs from itself, and it becomes 0.
    if (!(v == v))
        return 0;
    // The limit lies below the 64-bit maximum of about 9.2e18, so the cast is always defined.
    v = std::clamp(v, -4.0e18, 4.0e18);
    return std::int64_t(v);
}

void widen(double& lo, double& hi, double factor)
{
    // Scales about the centre: 0 to 10 with factor 2 becomes -5 to 15. Reversed bounds stay
    // reversed, because h is then negative.
    double c = (lo + hi) / 2, h = (hi - lo) / 2 * factor;
    lo = c - h;
    hi = c + h;
}

// Widens the world window so that a world unit has one physical length on both axes.
void apply_equal_scale(GraphicsContext& c)
{
    // For the world window, extra is the equal-scale switch.
    if (!c.world.extra)
        return;
    double wy = c.world.y_max - c.world.y_min, wx = c.world.x_max - c.world.x_min;
    double vh = (c.viewport.y_max - c.viewport.y_min) * c.aspect;
    // A world window flat on an axis has no shape to keep.
    if (wy == 0 || wx == 0 || vh == 0)
        return;
    // The sign is dropped so that a reversed world axis compares by its size alone.
    double e = std::fabs(wx / wy);
    // f is the viewport's physical width over its height. A full viewport at aspect 0.625 gives
    // 1.6, so a world of 0 to 10 on both axes (e = 1) gets x from -3 to 13. Both branches use a
    // factor above 1, so the requested area always stays visible.
    double f = (c.viewport.x_max - c.viewport.x_min) / vh;
    if (e < f)
        widen(c.world.x_min, c.world.x_max, f / e);
    else if (e > f)
        widen(c.world.y_min, c.world.y_max, e / f);
}

}  // namespace

void gfx_report(int message, int value, const char* text)
{
    if (graphics_hooks.report_message)
        graphics_hooks.report_message(message, value, text);
}

void gfx_state_bit(int bit, bool on)
{
    if (graphics_hooks.set_state_bit)
        graphics_hooks.set_state_bit(bit, on);
}

void set_pen_palette(const std::vector<pf::Colour>& colours)
{
    palette = colours;
    // Entry 0 is the background and has to exist even for an empty list. pen_count leaves it out,
    // so nine colours make 8 pens.
    if (palette.empty())
        palette.push_back(0);
}

const std::vector<pf::Colour>& pen_palette() { return palette; }

// No pen colours at all would make every pen formula divide by zero: one pen is always there.
int pen_count() { return std::max(1, int(palette.size()) - 1); }

GraphicsContext& graphics_context(int n)
{
    // A number out of range gives the nearest slot instead of failing.
    return contexts[std::clamp(n, 0, kPreviewPane)];
}

void set_device_aspect(double a)
{
    // NaN would pass through the clamp, so it is replaced first.
    if (!(a == a))
        a = 0.625;
    a = std::clamp(a, 0.25, 4.0);
    // The longer axis gets half-extent 10240 and the other follows the aspect: 0.625 gives X =
    // 10240 and Y = 6400, while 2 gives X = 5120 and Y = 10240.
    if (a <= 1) {
        gfx.X = 10240;
        gfx.Y = int(a * 10240);
    } else {
        gfx.X = int(10240 / a);
        gfx.Y = 10240;
    }
    gfx.X2 = 2.0 * gfx.X;
    gfx.Y2 = 2.0 * gfx.Y;
    // Device coordinates may reach 32750 units to either side of the picture's centre, which is at
    // X, Y; world_to_device clamps to this range.
    gfx.lo_x = gfx.X - 32750, gfx.hi_x = gfx.X + 32750;
    gfx.lo_y = gfx.Y - 32750, gfx.hi_y = gfx.Y + 32750;
    if (gfx.ctx)
        gfx.ctx->aspect = a;
}

void compute_transform()
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    const ViewportRect& v = c->viewport;
    const ViewportRect& w = c->world;
    double wx = w.x_max - w.x_min, wy = w.y_max - w.y_min;
    // A world window with equal bounds on an axis maps that axis onto the viewport's centre
    // instead of dividing by zero.
    if (wx != 0) {
        // With a viewport of 0 to 1, a world of 0 to 10 and X2 = 20480, the scale is 2047.9 and
        // the offset 0.5, so x = 10 falls on 20479.5, the last unit 20479. The 0.5 turns the later
        // truncation into rounding.
        c->scale_x = (v.x_max - v.x_min) * (gfx.X2 - 1) / wx;
        c->offset_x = (gfx.X2 - 1) * v.x_min + 0.5 - w.x_min * c->scale_x;
    } else {
        c->scale_x = 0;
        c->offset_x = (gfx.X2 - 1) * (v.x_min + v.x_max) / 2 + 0.5;
    }
    if (wy != 0) {
        // Device y counts downwards, hence the swapped viewport bounds and a negative scale for an
        // upright world.
        c->scale_y = (v.y_min - v.y_max) * (gfx.Y2 - 1) / wy;
        c->offset_y = (1 - v.y_min) * (gfx.Y2 - 1) + 0.5 - w.y_min * c->scale_y;
    } else {
        c->scale_y = 0;
        c->offset_y = (1 - (v.y_min + v.y_max) / 2) * (gfx.Y2 - 1) + 0.5;
    }
}

DevicePoint world_to_device(double x, double y)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return {0, 0};
    double dx = x * c->scale_x + c->offset_x;
    double dy = y * c->scale_y + c->offset_y;
    // Truncation rounds towards zero, so negative values are lowered by 1 first: -0.3 becomes -1.3
    // and then -1. Otherwise the fractions on both sides of zero would share unit 0.
    if (dx < 0)
        dx -= 1;
    if (dy < 0)
        dy -= 1;
    std::int64_t ix = std::clamp<std::int64_t>(to_int(dx), gfx.lo_x, gfx.hi_x);
    std::int64_t iy = std::clamp<std::int64_t>(to_int(dy), gfx.lo_y, gfx.hi_y);
    return {int(ix), int(iy)};
}

void compute_clip_and_mapping(const ViewportRect& viewport, int equal_scale)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    ViewportRect v = viewport;
    int cw = c->client_width, ch = c->client_height;
    // 1. The screen mapping with zoom, and the unzoomed one.
    double z = c->zoom_factor / 1000.0;
    double zx = std::clamp(z * c->zoom_centre_x / 10000.0 - 0.5, 0.0, std::max(0.0, z - 1));
    double zy = std::clamp(z * c->zoom_centre_y / 10000.0 - 0.5, 0.0, std::max(0.0, z - 1));
    int shift = std::clamp<int>(c->zoom_shift, 14, 18);
    // The pixel scales are fixed-point numbers with shift fraction bits. 262144 is 2 to the 18th,
    // so a smaller shift divides the scale by the matching power of two.
    double m = z / double(1 << (18 - shift));
    gfx.shift = shift;
    // A client width of 800 with X2 = 20480, no zoom and shift 18 gives 10240; device 20479 times
    // that, over 262144, lies just below pixel 800.
    gfx.scale_px_x = to_int(cw * 262144.0 / gfx.X2 * m);
    gfx.scale_px_y = to_int(ch * 262144.0 / gfx.Y2 * m);
    gfx.origin_px_x = to_int(-cw * zx);
    gfx.origin_px_y = to_int(-ch * zy);
    gfx.extra_px_x = gfx.extra_px_y = 0;
    int pw = cw, ph = ch;
    // The hp_ scales leave the zoom out. For a plot, pw and ph also change the shape that the
    // equal-scale step compares.
    if (gfx.hpgl) {
        // Plotter units: shift 15, the plot's extents.
        pw = gfx.plot_width, ph = gfx.plot_height;
        gfx.hp_scale_x = to_int(pw * 32768.0 / gfx.X2);
        gfx.hp_scale_y = to_int(ph * 32768.0 / gfx.Y2);
    } else {
        gfx.hp_scale_x = to_int(cw * 262144.0 / gfx.X2);
        gfx.hp_scale_y = to_int(ch * 262144.0 / gfx.Y2);
    }
    gfx.hp_extra_x = gfx.hp_extra_y = 0;
    // Kept before the equal-scale step below changes the scales.
    gfx.base_scale_px_x = gfx.scale_px_x, gfx.base_scale_px_y = gfx.scale_px_y;
    gfx.base_hp_scale_x = gfx.hp_scale_x, gfx.base_hp_scale_y = gfx.hp_scale_y;
    // 4. Keeping the shape: the longer axis takes the other's scale about the viewport's centre.
    // A window without height has no shape to keep.
    if (equal_scale && ph > 0 && pw > 0) {
        // f compares the window's shape with the picture's: 800 by 400 at aspect 0.625 gives 1.25,
        // a window too wide for the picture.
        double f = pw * c->aspect / ph;
        if (f > 1) {
            std::int64_t cx = to_int((gfx.X2 - 1) * (v.x_min + v.x_max) / 2 + 0.5);
            // Makes the viewport's centre stay on its pixel: cx times the new scale plus this term
            // equals cx times the old scale. It needs the old x scale, so it must come before the
            // assignment below.
            gfx.extra_px_x = cx * (gfx.scale_px_x - gfx.scale_px_y);
            gfx.scale_px_x = gfx.scale_px_y;
            gfx.hp_extra_x = cx * (gfx.hp_scale_x - gfx.hp_scale_y);
            gfx.hp_scale_x = gfx.hp_scale_y;
            // The smaller scale leaves room at the sides, so the clip area grows to use it: 0 to 1
            // becomes -0.125 to 1.125 for f = 1.25. Only the local copy changes, not the stored
            // viewport.
            widen(v.x_min, v.x_max, f);
        } else if (f < 1) {
            std::int64_t cy = to_int((gfx.Y2 - 1) * (1 - (v.y_min + v.y_max) / 2) + 0.5);
            gfx.extra_px_y = cy * (gfx.scale_px_y - gfx.scale_px_x);
            gfx.scale_px_y = gfx.scale_px_x;
            gfx.hp_extra_y = cy * (gfx.hp_scale_y - gfx.hp_scale_x);
            gfx.hp_scale_y = gfx.hp_scale_x;
            widen(v.y_min, v.y_max, 1 / f);
        }
    }
    // 3. The viewport's edges in device units.
    auto edge = [](double e) { return e < 0 ? e - 1 : e; };
    double left = edge((gfx.X2 - 1) * v.x_min + 0.5);
    double right = edge((gfx.X2 - 1) * v.x_max + 0.5);
    // y_max gives the top edge because device y counts downwards. The edges are lowered below zero
    // the way world_to_device lowers points, so both round alike.
    double top = edge((gfx.Y2 - 1) * (1 - v.y_max) + 0.5);
    double bottom = edge((gfx.Y2 - 1) * (1 - v.y_min) + 0.5);
    // 5.
    if (left > 0 && left <= 0.5)
        left = 0;
    // The limit lies 10 units inside the range world_to_device clamps to, so a point held at that
    // range's end still counts as outside the clip area.
    left = std::clamp(left, double(gfx.X - 32740), double(gfx.X + 32740));
    right = std::clamp(right, double(gfx.X - 32740), double(gfx.X + 32740));
    top = std::clamp(top, double(gfx.Y - 32740), double(gfx.Y + 32740));
    bottom = std::clamp(bottom, double(gfx.Y - 32740), double(gfx.Y + 32740));
    gfx.clip_left = left, gfx.clip_right = right, gfx.clip_top = top, gfx.clip_bottom = bottom;
    // 6.
    gfx.left_i = int(trunc_d(left)) + 1;
    // The integer bounds lie one unit inside the edges, and outcode counts the bounds themselves
    // as inside. For a full viewport with X2 = 20480, x runs from 1 to 20478.
    gfx.top_i = int(trunc_d(top)) + 1;
    gfx.right_i = int(trunc_d(right)) - 1;
    gfx.bottom_i = int(trunc_d(bottom)) - 1;
    // 7.
    gfx.default_char_size = viewport.extra ? viewport.extra : 10;
}

// Returns 0 for a point inside, else a bit for each edge crossed: 1 left, 2 right, 4 top, 8
// bottom. A point beyond the top left corner gives 5. Two ends that share a bit lie beyond the
// same edge, so nothing between them can be visible.
int outcode(int x, int y)
{
    int c = 0;
    if (x < gfx.left_i)
        c = 1;
    else if (x > gfx.right_i)
        c = 2;
    if (y < gfx.top_i)
        c |= 4;
    else if (y > gfx.bottom_i)
        c |= 8;
    return c;
}

void init_graphics_context(int n, int width, int height, pf::Raster* surface)
{
    if (n < 1 || n > kPreviewPane)
        return;
    GraphicsContext& c = contexts[n];
    // The context is selected first, because the reset and both compute functions below work on
    // gfx.ctx.
    gfx.ctx = &c;
    gfx.current = n;
    gfx.surface = surface;
    gfx.window_index = n + 6;
    c.client_width = width;
    c.client_height = height;
    c.surface = surface;
    c.surface_dc = raster_dc(surface);
    c.dl.clear();
    c.dl_end = 0;
    c.dl_capacity = 0;
    c.overlay_mark = -1;
    reset_graphics_context(1);
    if (!device_initialised) {
        device_initialised = true;
        set_device_aspect(0.625);
    }
    compute_transform();
    compute_clip_and_mapping(c.viewport, c.world.extra);
}

void reset_graphics_context(int full)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    // Empties the display list by its end mark and first word, keeping the storage.
    c->dl_end = 0;
    if (!c->dl.empty())
        c->dl[0] = 0;
    c->overlay_mark = -1;
    c->viewport = ViewportRect{};
    c->world = ViewportRect{};
    c->pen = 1;
    // The mirrors in gfx must follow the context's pen and line style, here as in
    // select_graphics_window.
    gfx.pen_mirror = 1;
    reset_pen_sequence_position();
    c->line_style = 0;
    gfx.style_mirror = 0;
    c->fill_colour = 0;
    c->aspect = 0.625;
    // Without full the zoom stays as it is.
    if (full) {
        c->zoom_shift = 18;
        c->zoom_factor = 1000;
        c->zoom_centre_x = 5000;
        c->zoom_centre_y = 5000;
    }
    // Scroll bars belong to the window manager's surface; a headless surface has none.
    // The picture's OpenGL scene and glyph lists go with it.
    delete_gl_scene_lists(int(c - &graphics_context(0)));
}

// Makes window n current; a number outside 1 to kPreviewPane selects none. Null can also mean that
// the window is selected but has no surface.
DeviceContext* select_graphics_window(int n)
{
    // A negative n drops the collected polyline, whereas 0 still lets it be drawn.
    if (n < 0)
        discard_polyline();
    // Selecting the current window again only refreshes the surface and keeps the pending polyline
    // and drawing state.
    if (n >= 1 && n <= kPreviewPane && n == gfx.current) {
        gfx.surface = gfx.ctx->surface;
        return gfx.surface ? &gfx.ctx->surface_dc : nullptr;
    }
    // Must happen while the old context is still selected, as the collected points belong to that
    // window and its mapping.
    if (gfx.current >= 1)
        flush_polyline(nullptr);
    if (n < 1 || n > kPreviewPane) {
        gfx.ctx = nullptr;
        gfx.current = 0;
        gfx.surface = nullptr;
        gfx.window_index = 0;
        gfx_state_bit(0, false);
        return nullptr;
    }
    GraphicsContext& c = contexts[n];
    gfx.ctx = &c;
    gfx.current = n;
    gfx.surface = c.surface;
    gfx.window_index = n + 6;
    gfx.out_of_memory = false;
    gfx.suspended = false;
    gfx.immediate = true;
    gfx.pen_mirror = c.pen;
    gfx.style_mirror = c.line_style;
    set_device_aspect(c.aspect);
    compute_transform();
    compute_clip_and_mapping(c.viewport, c.world.extra);
    reset_text_attributes();
    gfx_state_bit(0, true);
    // In deferred mode a window without an overlay mark is not drawn at once but noted for replay.
    // The test on n keeps the preview pane out of replay_needed.
    if (gfx.deferred && c.overlay_mark < 0) {
        gfx.immediate = false;
        if (n <= kGraphicsWindows)
            gfx.replay_needed[n] = true;
    }
    return c.surface ? &c.surface_dc : nullptr;
}

// op 1 sets and op 2 reads into rect; which is 1 for the viewport and 2 for the world window. The
// result is which in every case, so it does not show whether anything was changed.
int window_viewport(int op, int which, ViewportRect& rect)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return which;
    ViewportRect& target = which == 1 ? c->viewport : c->world;
    if (op == 2) {
        rect = target;
        return which;
    }
    if (op != 1 || (which != 1 && which != 2))
        return which;
    // Points collected so far were meant for the old mapping and must go out before it changes.
    flush_polyline(nullptr);
    if (which == 1) {
        ViewportRect v = rect;
        if (v.x_min > v.x_max)
            std::swap(v.x_min, v.x_max);
        if (v.y_min > v.y_max)
            std::swap(v.y_min, v.y_max);
        // The negated comparison also catches NaN. A viewport from 0.4 to 0.42 becomes 0.4 to
        // 0.45.
        if (!(v.x_max - v.x_min >= 0.05))
            v.x_max = v.x_min + 0.05;
        if (!(v.y_max - v.y_min >= 0.05))
            v.y_max = v.y_min + 0.05;
        c->viewport = v;
        record_viewport(v);
    } else {
        // Compared before the world window is overwritten, so that only a real change of the
        // switch is recorded.
        if (rect.extra != c->world.extra)
            record_equal_scale(rect.extra);
        c->world = rect;
    }
    // The equal scale may widen the world window, so it has to come before compute_transform reads
    // the bounds.
    apply_equal_scale(*c);
    compute_transform();
    compute_clip_and_mapping(c->viewport, c->world.extra);
    if (which == 1)
        reset_text_attributes();
    return which;
}

void get_graphics_client_size(int& width, int& height)
{
    if (!gfx.ctx) {
        width = height = 0;
        return;
    }
    width = gfx.ctx->client_width;
    height = gfx.ctx->client_height;
}

void get_current_point(double& x, double& y)
{
    x = gfx.ctx ? gfx.ctx->cur_x : 0;
    y = gfx.ctx ? gfx.ctx->cur_y : 0;
}

void pixel_to_world(double px, double py, double& x, double& y)
{
    GraphicsContext* c = gfx.ctx;
    x = y = 0;
    // A zero scale, as in a window without width or height, leaves the result at 0, 0.
    if (!c || gfx.hp_scale_x == 0 || gfx.hp_scale_y == 0)
        return;
    // Undoes the unzoomed mapping, then the world transform. In an 800 pixel wide window with X2 =
    // 20480, pixel 400 is device 10240, which a full viewport showing 0 to 10 turns into x = 5.
    double dx = (px * 262144.0 - double(gfx.hp_extra_x)) / double(gfx.hp_scale_x);
    double dy = (py * 262144.0 - double(gfx.hp_extra_y)) / double(gfx.hp_scale_y);
    // An axis with equal world bounds has scale 0 and cannot be inverted, so its single value is
    // returned.
    x = c->scale_x != 0 ? (dx - c->offset_x) / c->scale_x : c->world.x_min;
    y = c->scale_y != 0 ? (dy - c->offset_y) / c->scale_y : c->world.y_min;
}

void reset_graphics_for_tests()
{
    for (GraphicsContext& c : contexts)
        c = GraphicsContext{};
    gfx = GraphicsState{};
    graphics_settings = GraphicsSettings{};
    graphics_hooks = GraphicsHooks{};
    device_initialised = false;
    // The collected polyline, pen sequence and text attributes are not part of the structures
    // reset above and need their own calls.
    discard_polyline();
    set_pen_sequence({});
    reset_text_attributes();
    // Keep this list the same as the palette's initial value at the top, or tests will start from
    // other colours than the program.
    set_pen_palette({0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
                     0xFF00FF, 0x808080});
}

}  // namespace vr
