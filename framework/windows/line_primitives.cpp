/*
 * Moves, draws, points and pen changes become device coordinates that are recorded in the
 * context's display list and, in immediate mode, drawn at once on a surface or as HP-GL. Lines
 * gather in the pending buffer; flush_polyline clips them into runs, which emit_run records and
 * draws. Under equal scale the unclipped points are recorded instead, and the clipping serves the
 * drawing alone. Changes of pen, style and fill flush first, so that earlier lines keep their old
 * attributes. The buffers are shared by the functions here, and recording needs a current context
 * in gfx.ctx.
 */
#include "framework/windows/line_primitives.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/output_devices.h"

namespace vr {

namespace {

// The pending polyline in device units, and the output runs of its clipping.
int pend[kPolylinePoints * 2];
// Points held in pend. add_device_point flushes as soon as this reaches kPolylinePoints, which
// keeps the next write inside the array.
int pend_count = 0;
int run_buf[kPolylinePoints * 2 + 4];
int run_count = 0;

int sequence[256];
int sequence_length = 0;
// Index in sequence of the entry the next negative pen number takes; at or past the end it wraps
// to the first entry.
int sequence_position = 1;
int pen_width = 100;

// Pixel copy of one polyline. It needs spare places because draw_pixels may write px[n], one past
// the last point.
pf::Point pixel_buf[kPolylinePoints + 8];

// A null dc stands for the current window's surface. The result is null when there is no surface,
// which the plotter path accepts because it draws without a device context.
DeviceContext* target(DeviceContext* dc)
{
    if (dc)
        return dc;
    GraphicsContext* c = gfx.ctx;
    return c && c->surface ? &c->surface_dc : nullptr;
}

// Recorded coordinates are 16-bit offsets from gfx.X and gfx.Y. An offset of -3 is stored as 65533
// and read back as a signed word; offsets outside -32768 to 32767 do not survive.
std::uint16_t rel_x(int x) { return std::uint16_t(std::int16_t(x - gfx.X)); }
std::uint16_t rel_y(int y) { return std::uint16_t(std::int16_t(y - gfx.Y)); }

// Records n device points as one record of op (9 polyline, 6 points); false when the list is
// full.
bool record_points(int op, const int* xy, int n)
{
    // One word for the record's head and two for each point. Nothing has been written yet when
    // this fails.
    if (grow_display_list(1 + 2 * n) < 0)
        return false;
    GraphicsContext& c = *gfx.ctx;
    // The pointer is taken after the list has grown, so that it refers to the storage as it is
    // then.
    std::uint16_t* w = &c.dl[std::size_t(c.dl_end)];
    *w++ = dl_word(op, n);
    for (int i = 0; i < n; ++i) {
        *w++ = rel_x(xy[2 * i]);
        *w++ = rel_y(xy[2 * i + 1]);
    }
    c.dl_end += 1 + 2 * n;
    // A zero word follows the last record. It is not counted in dl_end, so the next record
    // overwrites it.
    c.dl[std::size_t(c.dl_end)] = 0;
    return true;
}

void record_word(int op, int arg)
{
    std::uint16_t w = dl_word(op, arg);
    dl_append(&w, 1);
}

// Equal scale decides when clipping happens: with it points are recorded whole and clipped when
// drawn, without it they are clipped before recording.
bool equal_scale() { return gfx.ctx && gfx.ctx->world.extra != 0; }

// Moves (x0, y0) onto the edge on the way to (x1, y1): x becomes the edge, y follows with a
// 15-bit fixed-point ratio (divisions truncate towards zero).
void onto_x_edge(int& x0, int& y0, int x1, int y1, int edge)
{
    // From (0, 0) towards (100, 50) with the edge at 25 the ratio is 25 * 32768 / 100 = 8192, and
    // y becomes 8192 * 50 / 32768 = 12. The callers make sure that the two ends lie on different
    // sides of the edge, so the divisor is not zero.
    std::int64_t ratio = (std::int64_t(edge) - x0) * 32768 / (std::int64_t(x1) - x0);
    y0 = int(y0 + ratio * (std::int64_t(y1) - y0) / 32768);
    x0 = edge;
}
void onto_y_edge(int& x0, int& y0, int x1, int y1, int edge)
{
    std::int64_t ratio = (std::int64_t(edge) - y0) * 32768 / (std::int64_t(y1) - y0);
    x0 = int(x0 + ratio * (std::int64_t(x1) - x0) / 32768);
    y0 = edge;
}

// Moves a start point towards the other end until it is inside; false when the segment is
// invisible.
bool move_inside(int& x, int& y, int ox, int oy)
{
    int other = outcode(ox, oy);
    // Moving onto one edge can leave the point outside another, so the code is taken again after
    // each move. The count bounds the loop whatever the rounding does.
    for (int guard = 0; guard < 8; ++guard) {
        int c = outcode(x, y);
        if (c == 0)
            return true;
        // Both ends lie beyond the same edge, so no part of the segment can be visible.
        if (c & other)
            return false;
        if (c & 1)
            onto_x_edge(x, y, ox, oy, gfx.left_i);
        else if (c & 2)
            onto_x_edge(x, y, ox, oy, gfx.right_i);
        else if (c & 4)
            onto_y_edge(x, y, ox, oy, gfx.top_i);
        else
            onto_y_edge(x, y, ox, oy, gfx.bottom_i);
    }
    return outcode(x, y) == 0;
}

// The point where a segment from an inside start leaves the rectangle: the y edge first.
void exit_point(int& x, int& y, int sx, int sy)
{
    int c = outcode(x, y);
    if (c & 4)
        onto_y_edge(x, y, sx, sy, gfx.top_i);
    else if (c & 8)
        onto_y_edge(x, y, sx, sy, gfx.bottom_i);
    // The move onto a y edge has changed x as well, so the old code no longer tells whether an x
    // edge is crossed.
    c = outcode(x, y);
    if (c & 1)
        onto_x_edge(x, y, sx, sy, gfx.left_i);
    else if (c & 2)
        onto_x_edge(x, y, sx, sy, gfx.right_i);
}

void run_add(int x, int y)
{
    // A point equal to the last one is dropped. A line drawn to its own start therefore leaves a
    // run of one point, which emit_run discards.
    if (run_count > 0 && run_buf[2 * run_count - 2] == x && run_buf[2 * run_count - 1] == y)
        return;
    run_buf[2 * run_count] = x;
    run_buf[2 * run_count + 1] = y;
    ++run_count;
}

void emit_run(DeviceContext* dc)
{
    if (run_count >= 2) {
        // Under equal scale flush_polyline has already recorded the whole polyline, and during
        // playback the points come from a record; recording here would store them twice.
        if (!gfx.playing && !equal_scale())
            record_points(kOpPolyline, run_buf, run_count);
        if (gfx.immediate)
            draw_device_polyline(dc, run_buf, run_count);
        run_count = 0;
        update_graphics_commands();
    }
    run_count = 0;
}

void add_point()
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    // World coordinates are converted as the point is added, so a later change of scale does not
    // move points that are already pending.
    DevicePoint d = world_to_device(c->cur_x, c->cur_y);
    add_device_point(d.x, d.y);
}

// Positive numbers wrap into 1..P: with 8 pens, 9 gives 1. Zero takes the first entry of the
// sequence and a negative number the next one. With the sequence 3, 5, 2, the calls 0, -1, -1, -1
// give 3, 5, 2, 3.
int resolve_pen(int n)
{
    int P = pen_count();
    if (graphics_settings.black_and_white)
        return 1;
    if (n > 0) {
        // An explicit pen also sets the place in the sequence, so a following negative number
        // continues after it.
        sequence_position = sequence_length > 0 ? (n - 1) % sequence_length + 1 : 0;
        return (n - 1) % P + 1;
    }
    // Without a sequence, zero and negative numbers step to the pen after the current one, and the
    // last pen is followed by pen 1.
    if (sequence_length == 0) {
        int cur = gfx.ctx ? gfx.ctx->pen : 1;
        return (cur < 1 ? 0 : cur) % P + 1;
    }
    int i = (n == 0 || sequence_position >= sequence_length) ? 0 : sequence_position;
    int s = sequence[i];
    sequence_position = i + 1;
    s = std::clamp(s, 1, P);
    return (s - 1) % P + 1;
}

char hp_text[64];

void hp_point(int mode, const char* prefix, int x, int y)
{
    std::snprintf(hp_text, sizeof hp_text, "%s%d,%d", prefix, x, y);
    hpgl_emit(hp_text, mode);
}

// Needs at least two points, since the first pen-down command reads the second one directly.
void hpgl_polyline(const int* xy, int n, bool glyph_fill)
{
    // The player keeps the recorded fill colour as the plotter's.
    int fill_colour = hpgl_plotter_fill();
    hp_point(1, "PU", device_to_plotter_x(xy[0]), device_to_plotter_y(xy[1]));
    hpgl_emit("", 3);
    bool fill = graphics_settings.hpgl2 && (fill_colour != 0 || glyph_fill);
    if (fill) {
        static const char* types[6] = {"FT1", "FT10,80", "FT10,55", "FT10,35", "FT10,20", "FT10,10"};
        // A glyph fill without a fill colour takes its pattern from the plotter's pen. The six
        // patterns repeat: colour 8 gives index 7 % 6 = 1, which is FT10,80.
        int f = fill_colour != 0 ? fill_colour : hpgl_plotter_pen();
        f = f < 1 ? 1 : f;
        hpgl_emit(types[(f - 1) % 6], 1);
        hpgl_emit("", 3);
        // Polygon mode starts after the pen-up move because the pen's position at PM0 is the
        // polygon's first vertex. PM2 closes the polygon, FP fills it and EP draws its edge.
        hpgl_emit("PM0", 1);
        hpgl_emit("", 3);
    }
    hp_point(1, "PD", device_to_plotter_x(xy[2]), device_to_plotter_y(xy[3]));
    // These points have no command name of their own: they continue the parameter list of the PD
    // before them.
    for (int i = 2; i < n; ++i)
        hp_point(2, "", device_to_plotter_x(xy[2 * i]), device_to_plotter_y(xy[2 * i + 1]));
    hpgl_emit("", 3);
    if (fill) {
        hpgl_emit("PM2;FP;EP", 1);
        hpgl_emit("", 3);
    }
}

void select_current(DeviceContext& dc)
{
    GraphicsContext& c = *gfx.ctx;
    // Selecting a pen also applies the line style, so the style needs its own selection only when
    // the pen is unchanged. The fill is compared last because selecting a pen in the preview pane
    // changes sel_fill.
    if (dc.sel_pen != c.pen)
        select_gdi_pen(dc, c.pen);
    else if (dc.sel_style != c.line_style)
        select_gdi_style(dc, c.line_style);
    if (dc.sel_fill != c.fill_colour)
        select_gdi_brush(dc, c.fill_colour);
}

// The polyline of pixel points on dc with the context's pen, style and fill.
void draw_pixels(DeviceContext& dc, pf::Point* px, int n, bool glyph_fill)
{
    GraphicsContext& c = *gfx.ctx;
    select_current(dc);
    // Only a closed outline is filled as a glyph: more than three points, the last equal to the
    // first. The brush is borrowed for the one polygon and put back, so sel_fill stays true.
    if (glyph_fill && n > 3 && px[0].x == px[n - 1].x && px[0].y == px[n - 1].y) {
        bool keep_has = dc.has_brush;
        pf::Colour keep = dc.brush;
        dc_select_brush(dc, true, dc.pen.colour);
        dc_polygon(dc, px, n);
        dc_select_brush(dc, keep_has, keep);
        return;
    }
    if (c.fill_colour == 0) {
        if (gfx.output && !gfx.plain_lines) {
            // The end point is repeated for output, which is why the caller's array must have room
            // for n + 1 points.
            px[n] = px[n - 1];
            dc_polyline(dc, px, n + 1);
        } else {
            dc_polyline(dc, px, n);
            // A GDI polyline leaves out its end pixel, so that pixel is set separately.
            if (!gfx.plain_lines && !dc.pen.null)
                dc_pixel(dc, px[n - 1].x, px[n - 1].y, dc.pen.colour);
        }
        return;
    }
    int fill = (c.fill_colour - 1) % pen_count() + 1;
    // When the fill has the pen's own colour number the polygon is drawn without an outline. The
    // pen is put back afterwards, so sel_pen still describes it.
    if (fill == dc.sel_pen) {
        pf::Pen keep = dc.pen;
        pf::Pen none = keep;
        none.null = true;
        dc_select_pen(dc, none);
        dc_polygon(dc, px, n);
        dc_select_pen(dc, keep);
    } else {
        dc_polygon(dc, px, n);
    }
}

}  // namespace

void add_device_point(int x, int y, DeviceContext* dc)
{
    pend[2 * pend_count] = x;
    pend[2 * pend_count + 1] = y;
    ++pend_count;
    gfx_state_bit(5, true);
    // The last point of the full buffer starts the next one, so a long line has no gap where it is
    // split.
    if (pend_count >= kPolylinePoints) {
        flush_polyline(dc);
        pend[0] = x;
        pend[1] = y;
        pend_count = 1;
    }
}

void discard_polyline() { pend_count = 0; }

// Fewer than two points are thrown away, which is how a move without a draw leaves no trace.
void flush_polyline(DeviceContext* dc)
{
    int n = pend_count;
    pend_count = 0;
    if (n < 2 || !gfx.ctx)
        return;
    dc = target(dc);
    // Recorded before clipping, so that a replay can clip the same points afresh. If nothing is to
    // be drawn now, the work ends here.
    if (!gfx.playing && equal_scale()) {
        record_points(kOpPolyline, pend, n);
        if (!gfx.immediate) {
            update_graphics_commands();
            return;
        }
    }
    run_count = 0;
    // True while run_buf holds a run that ends at the start of the next segment. With x clipped to
    // 0..100, the points (50,50), (150,50), (150,80), (50,80) give the run (50,50)-(100,50),
    // nothing for the middle segment, and the run (100,80)-(50,80).
    bool open = false;
    int sx = pend[0], sy = pend[1];
    for (int i = 1; i < n; ++i) {
        int nx = pend[2 * i], ny = pend[2 * i + 1];
        int c = outcode(nx, ny);
        int cs = outcode(sx, sy);
        if (c != 0) {
            int ax = sx, ay = sy;
            if (cs != 0 && !move_inside(ax, ay, nx, ny)) {
                sx = nx, sy = ny;
                continue;
            }
            // An open run already contains the start point; otherwise the run starts at the
            // visible start, which may have been moved onto an edge.
            if (!open) {
                run_count = 0;
                run_add(ax, ay);
            }
            int ex = nx, ey = ny;
            exit_point(ex, ey, ax, ay);
            run_add(ex, ey);
            emit_run(dc);
            open = false;
        } else if (cs != 0) {
            int ax = sx, ay = sy;
            // The result can be ignored here: the other end is inside, so the segment is visible.
            move_inside(ax, ay, nx, ny);
            run_count = 0;
            run_add(ax, ay);
            run_add(nx, ny);
            open = true;
        } else {
            if (!open) {
                run_count = 0;
                run_add(sx, sy);
                open = true;
            }
            run_add(nx, ny);
        }
        sx = nx, sy = ny;
    }
    // A run that ends inside the rectangle has not been emitted by the loop.
    if (open)
        emit_run(dc);
    run_count = 0;
}

void set_pen(int n)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    // Resolved before the comparison, so a sequence advances even when it yields the pen already
    // in use.
    int pen = resolve_pen(n);
    if (pen == c->pen)
        return;
    // The pending points belong to the old pen, and their record has to come before the pen
    // record.
    flush_polyline(nullptr);
    c->pen = pen;
    gfx.pen_mirror = pen;
    record_word(kOpPen, pen);
}

void set_pen_sequence(const std::vector<int>& seq)
{
    sequence_length = 0;
    for (int p : seq) {
        // A zero ends the sequence early, and entries after the 256th are ignored.
        if (p == 0 || sequence_length == 256)
            break;
        sequence[sequence_length++] = p;
    }
    sequence_position = 0;
}

void reset_pen_sequence_position() { sequence_position = 1; }
void set_pen_width(int w) { pen_width = w; }
int pen_width_setting() { return pen_width; }

void set_line_style(int n)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    // Wraps into 0..4 for negative numbers too: 7 gives 2 and -1 gives 4.
    int style = ((n % 5) + 5) % 5;
    if (style == c->line_style)
        return;
    flush_polyline(nullptr);
    c->line_style = style;
    gfx.style_mirror = style;
    record_word(kOpLineStyle, style);
}

void set_fill_colour(int n)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    int P = pen_count();
    // Zero means no fill; other numbers wrap into 1..P. With 8 pens, 9 gives 1 and -1 gives 7.
    int fill = n != 0 ? (((n - 1) % P) + P) % P + 1 : 0;
    if (fill == c->fill_colour)
        return;
    flush_polyline(nullptr);
    c->fill_colour = fill;
    record_word(kOpFill, fill);
}

void move_to(double x, double y)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    flush_polyline(nullptr);
    c->cur_x = x;
    c->cur_y = y;
    add_point();
}

void move_relative(double dx, double dy)
{
    if (gfx.ctx)
        move_to(gfx.ctx->cur_x + dx, gfx.ctx->cur_y + dy);
}

void draw_to(double x, double y)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    // A flush, for example by a pen change, empties the buffer. The current position is then added
    // again so that the new line starts where the last one ended.
    if (pend_count == 0)
        add_point();
    c->cur_x = x;
    c->cur_y = y;
    add_point();
}

void draw_relative(double dx, double dy)
{
    if (gfx.ctx)
        draw_to(gfx.ctx->cur_x + dx, gfx.ctx->cur_y + dy);
}

// Draws with the given fill and leaves the fill switched off. The fill applies to each run that
// comes out of the flushing and clipping.
void draw_polyline(const double* x, const double* y, int n, int fill)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || n < 1)
        return;
    set_fill_colour(fill);
    move_to(x[0], y[0]);
    for (int i = 1; i < n; ++i) {
        c->cur_x = x[i];
        c->cur_y = y[i];
        add_point();
    }
    flush_polyline(nullptr);
    set_fill_colour(0);
}

// The offsets add up from the current position. If the fill is unchanged, the points extend a
// polyline that is already pending.
void draw_polyline_relative(const double* dx, const double* dy, int n, int fill)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    set_fill_colour(fill);
    if (pend_count == 0)
        add_point();
    for (int i = 0; i < n; ++i) {
        c->cur_x += dx[i];
        c->cur_y += dy[i];
        add_point();
    }
    flush_polyline(nullptr);
    set_fill_colour(0);
}

void draw_device_points(DeviceContext* dc, const int* xy, int n)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || n < 1)
        return;
    // Points recorded under equal scale were not clipped beforehand, so they are tested here.
    // During playback play_equal decides this, not the context's present scale.
    bool clip = gfx.playing ? gfx.play_equal != 0 : c->world.extra != 0;
    if (gfx.hpgl) {
        for (int i = 0; i < n; ++i) {
            if (clip && outcode(xy[2 * i], xy[2 * i + 1]))
                continue;
            int px = device_to_plotter_x(xy[2 * i]), py = device_to_plotter_y(xy[2 * i + 1]);
            hp_point(1, "PU", px, py);
            hpgl_emit("", 3);
            hp_point(1, "PD", px, py);
            hpgl_emit("", 3);
        }
        return;
    }
    if (!dc)
        return;
    select_current(*dc);
    for (int i = 0; i < n; ++i) {
        if (clip && outcode(xy[2 * i], xy[2 * i + 1]))
            continue;
        int px = device_to_pixel_x(xy[2 * i]), py = device_to_pixel_y(xy[2 * i + 1]);
        // One point is drawn as a line one pixel long.
        pf::Point seg[2] = {{px, py}, {px + 1, py}};
        dc_polyline(*dc, seg, 2);
    }
}

void draw_points(const double* x, const double* y, int n)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    flush_polyline(nullptr);
    int buf[kPolylinePoints * 2];
    int count = 0;
    // Writes the gathered points as one record and empties the buffer, so that more than
    // kPolylinePoints points become several records.
    auto flush = [&]() {
        if (count == 0)
            return;
        record_points(kOpPoints, buf, count);
        if (gfx.immediate)
            draw_device_points(target(nullptr), buf, count);
        count = 0;
    };
    for (int i = 0; i < n; ++i) {
        DevicePoint d = world_to_device(x[i], y[i]);
        if (c->world.extra == 0 && outcode(d.x, d.y) != 0)
            continue;
        buf[2 * count] = d.x;
        buf[2 * count + 1] = d.y;
        if (++count == kPolylinePoints)
            flush();
    }
    flush();
    update_graphics_commands();
}

void draw_viewport_frame(DeviceContext* dc, const ViewportRect& v)
{
    flush_polyline(dc);
    // Makes the cast to int round down for negative fractions as well: 250.5 gives 250 and -0.3
    // gives -1.
    auto edge = [](double e) { return int(e < 0 ? e - 1 : e); };
    int left = edge((gfx.X2 - 1) * v.x_min + 0.5), right = edge((gfx.X2 - 1) * v.x_max + 0.5);
    // Viewport y runs upwards and device y downwards, so the top edge comes from y_max.
    int top = edge((gfx.Y2 - 1) * (1 - v.y_max) + 0.5), bottom = edge((gfx.Y2 - 1) * (1 - v.y_min) + 0.5);
    int dx[5] = {left, right, right, left, left}, dy[5] = {bottom, bottom, top, top, bottom};
    if (gfx.hpgl) {
        // Plotter units from the plain scale, without the equal-scale adjustment.
        int xy[10];
        for (int i = 0; i < 5; ++i) {
            xy[2 * i] = dx[i];
            xy[2 * i + 1] = dy[i];
        }
        // hpgl_polyline converts through these shared fields, so they are exchanged for its call
        // and put back straight afterwards.
        std::int64_t sx = gfx.hp_scale_x, sy = gfx.hp_scale_y, ex = gfx.hp_extra_x, ey = gfx.hp_extra_y;
        gfx.hp_scale_x = gfx.base_hp_scale_x, gfx.hp_scale_y = gfx.base_hp_scale_y;
        gfx.hp_extra_x = gfx.hp_extra_y = 0;
        hpgl_polyline(xy, 5, false);
        gfx.hp_scale_x = sx, gfx.hp_scale_y = sy, gfx.hp_extra_x = ex, gfx.hp_extra_y = ey;
        return;
    }
    dc = target(dc);
    if (!dc || !gfx.ctx)
        return;
    for (int i = 0; i < 5; ++i) {
        // Uses the base scale, not device_to_pixel_x and device_to_pixel_y. The 64-bit product
        // keeps the fixed-point multiplication from overflowing before the shift.
        pixel_buf[i].x = int(gfx.origin_px_x + ((std::int64_t(dx[i]) * gfx.base_scale_px_x) >> gfx.shift));
        pixel_buf[i].y = int(gfx.origin_px_y + ((std::int64_t(dy[i]) * gfx.base_scale_px_y) >> gfx.shift));
    }
    draw_pixels(*dc, pixel_buf, 5, false);
}

void draw_frame()
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    flush_polyline(nullptr);
    // The record carries no coordinates, so the viewport has to be known from elsewhere when it is
    // replayed.
    record_word(kOpFrame, 0);
    if (gfx.immediate)
        draw_viewport_frame(nullptr, c->viewport);
    update_graphics_commands();
}

void record_hpgl_text(const std::string& text)
{
    if (!gfx.ctx || text.empty())
        return;
    flush_polyline(nullptr);
    // Two characters to a word plus one, which leaves at least one zero byte after the text: 3
    // characters take 2 words. Text of 4094 characters or more is not recorded.
    int n = int(text.size() / 2 + 1);
    if (n > 2047)
        return;
    std::vector<std::uint16_t> w(std::size_t(n) + 1, 0);
    w[0] = dl_word(kOpPlotterText, n);
    std::memcpy(&w[1], text.data(), text.size());
    dl_append(w.data(), n + 1);
    update_graphics_commands();
}

pf::Colour pen_colour(int index)
{
    const std::vector<pf::Colour>& pal = pen_palette();
    if (index < 0)
        index = 0;
    return pal[std::size_t(index) % pal.size()];
}

pf::Colour background_colour()
{
    GraphicsContext* c = gfx.ctx;
    // Inversion flips the white-background setting: an inverted window is black when the setting
    // is white, and white when it is not.
    bool white = gfx.current == kPreviewPane || (c && c->inverted != graphics_settings.white_background);
    return white ? 0xFFFFFF : 0x000000;
}

namespace {

// Inverted windows exchange colours 0 and 1; other indexes keep their colour.
int swapped(int index)
{
    GraphicsContext* c = gfx.ctx;
    if (c && c->inverted && (index == 0 || index == 1))
        return 1 - index;
    return index;
}

pf::Pen make_pen(int index, int style)
{
    pf::Pen pen;
    pen.style = style;
    pen.width = gfx.output ? std::max(1, gfx.output_pen_width) : 1;
    // The preview pane is drawn in black alone, and index 0 becomes a pen that draws nothing.
    if (gfx.current == kPreviewPane) {
        pen.colour = 0x000000;
        pen.null = index == 0;
        return pen;
    }
    pen.colour = pen_colour(swapped(index));
    return pen;
}

}  // namespace

void select_gdi_pen(DeviceContext& dc, int index)
{
    int style = gfx.ctx ? gfx.ctx->line_style : 0;
    dc_select_pen(dc, make_pen(index, style));
    dc.sel_pen = index;
    dc.sel_style = style;
    // In the preview pane the brush follows the pen. sel_fill is set to match, so select_current
    // can tell whether the context wants another fill.
    if (gfx.current == kPreviewPane) {
        dc_select_brush(dc, index != 0, 0x000000);
        dc.sel_fill = index != 0 ? 1 : 0;
    }
}

void select_gdi_style(DeviceContext& dc, int style)
{
    // A negative sel_pen means that no pen has been selected yet; pen 1 is then used.
    int index = dc.sel_pen < 0 ? 1 : dc.sel_pen;
    dc_select_pen(dc, make_pen(index, style));
    dc.sel_style = style;
}

void select_gdi_brush(DeviceContext& dc, int fill)
{
    int index = fill != 0 ? (fill - 1) % pen_count() + 1 : 0;
    GraphicsContext* c = gfx.ctx;
    bool inverted = c && c->inverted;
    index = swapped(index);
    // An inverted window on screen gets a brush even without a fill, in the colour that index 0 is
    // exchanged for.
    if (fill != 0 || (inverted && !gfx.output))
        dc_select_brush(dc, true, pen_colour(index));
    else
        dc_select_brush(dc, false, 0);
    // The number as given is kept, not the wrapped or exchanged index, because select_current
    // compares it with the context's fill_colour.
    dc.sel_fill = fill;
}

void draw_device_polyline(DeviceContext* dc, const int* xy, int n, bool glyph_fill)
{
    if (n < 2 || !gfx.ctx)
        return;
    if (gfx.hpgl) {
        hpgl_polyline(xy, n, glyph_fill);
        return;
    }
    if (!dc)
        return;
    for (int i = 0; i < n; ++i) {
        pixel_buf[i].x = device_to_pixel_x(xy[2 * i]);
        pixel_buf[i].y = device_to_pixel_y(xy[2 * i + 1]);
    }
    draw_pixels(*dc, pixel_buf, n, glyph_fill);
}

void draw_recorded_polyline(DeviceContext* dc, const std::uint16_t* words, int n)
{
    int xy[kPolylinePoints * 2];
    while (n >= 2) {
        int m = std::min(n, kPolylinePoints);
        for (int i = 0; i < m; ++i) {
            // The cast restores the sign of the 16-bit offset before the origin is added.
            xy[2 * i] = std::int16_t(words[2 * i]) + gfx.X;
            xy[2 * i + 1] = std::int16_t(words[2 * i + 1]) + gfx.Y;
        }
        draw_device_polyline(dc, xy, m, false);
        if (m == n)
            break;
        // Longer records (from outside) continue from their last drawn point.
        words += 2 * (m - 1);
        // The last drawn point is counted again: 250 points are drawn as 200 and then 51.
        n -= m - 1;
    }
}

}  // namespace vr
