/*
 * Opens, closes, resizes, zooms and repaints numbered graphics windows whose pictures are kept as
 * display lists and replayed into a raster. A window's state is split between its window-table
 * entry, offset by 6, and its graphics context, while gfx names the one selected for drawing.
 * Opening gives a window its surface and list, selects it and recomputes the mapping; closing
 * frees the list and reopens a remaining window. Repainting selects a window for a moment, clears
 * it, replays its list and restores the selection, so the mapping must be current before a replay.
 */
#include "framework/windows/graphics_windows.h"

#include <algorithm>
#include <memory>

#include "framework/windows/display_list.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/output_devices.h"
#include "framework/windows/player.h"
#include "framework/windows/window_records.h"
#include "framework/windows/window_table.h"
#include "platform/event_log.h"

namespace vr {

// Set to the last window opened, and 0 when none is left. Painting another window switches
// gfx.current for a while but leaves this alone.
int graphics_window_of_command = 0;

namespace {

// The open flag and the raster of graphics window n are its window-table entry's (n + 6); the
// scroll bars of a zoomed picture are kept here.
struct WindowSlot {
    ScrollBars bars;
};
WindowSlot slots[kPreviewPane + 1];
// Nonzero only while close_graphics_window takes a window apart; paint refuses that window
// meanwhile.
int closing = 0;

bool valid(int n) { return n >= 1 && n <= kPreviewPane; }
// No bounds check here: test valid(n) first when n comes from outside.
WindowRecord& entry(int n) { return window_table[n + 6]; }
bool is_open(int n) { return entry(n).graphics_open; }

// The surface at its new size, filled with the background unless the caller fills it.
void resize_surface(int n, int w, int h, bool filled = true)
{
    GraphicsContext& c = graphics_context(n);
    if (filled)
        pf::raster_init(entry(n).surface, w, h, background_colour());
    else
        pf::raster_resize_unfilled(entry(n).surface, w, h);
    // Only the size is stored; the clip and mapping still have to be recomputed by the caller.
    c.client_width = w;
    c.client_height = h;
}

// Paints window n's picture into its surface; true when the surface was cleared first, as it
// is wherever a picture is drawn.
bool paint(int n)
{
    // A window has an empty list before its first opening and after its closing, so there is
    // nothing to replay.
    if (!valid(n) || n == closing || graphics_context(n).dl.empty())
        return false;
    int previous = gfx.current;
    DeviceContext* dc = select_graphics_window(n);
    bool cleared = false;
    if (!gfx.suspended) {
        // While the print counter runs, a paint request is only counted. Nothing is cleared, so
        // the result stays false and graphics_window_sized fills the surface itself.
        if (print_counter > 0) {
            ++print_counter;
        } else if (dc) {
            erase_surface(dc);
            replay_window(dc);
            cleared = true;
        }
    }
    select_graphics_window(previous);
    return cleared;
}

}  // namespace

bool graphics_window_open(int n) { return valid(n) && is_open(n); }
// Closing leaves has_surface set, so a closed window can still return its raster here.
pf::Raster* graphics_surface(int n) { return valid(n) && entry(n).has_surface ? &entry(n).surface : nullptr; }

void update_graphics_title(int n)
{
    if (valid(n) && graphics_hooks.update_window_title)
        graphics_hooks.update_window_title(n + 6);
}

void clear_recorded_command(GraphicsContext& c)
{
    c.recorded_command.clear();
    c.recorded_row = 0;
    c.recorded_arg_count = 0;
}

// A negative n means the lowest open window, 0 the lowest closed one, or the current one if all
// are open. Returns 0 for a window newly opened or when a negative n finds none, n + 6 for one
// already open, and -10 when its display list cannot be allocated.
int open_graphics_window(int n, int x, int y, int cx, int cy)
{
    (void)x, (void)y;   // the window manager places windows; a headless surface has no place
    if (n < 0) {
        n = 0;
        for (int i = 1; i <= kGraphicsWindows && !n; ++i)
            if (is_open(i))
                n = i;
        if (!n) {
            select_graphics_window(0);
            graphics_window_of_command = 0;
            return 0;
        }
    } else if (n == 0) {
        for (int i = 1; i <= 32 && !n; ++i)
            if (!is_open(i))
                n = i;
        if (!n)
            n = gfx.current >= 1 ? gfx.current : 1;
    }
    n = std::min(n, kPreviewPane);
    int previous = gfx.current;
    if (n != previous) {
        GraphicsContext& c = graphics_context(n);
        if (!entry(n).has_surface) {
            // Pending line points belong to the previous window, so they go out before the new
            // context is set up.
            flush_polyline(nullptr);
            entry(n).has_surface = true;
            pf::raster_init(entry(n).surface, kDefaultClientWidth, kDefaultClientHeight, 0);
            init_graphics_context(n, kDefaultClientWidth, kDefaultClientHeight, &entry(n).surface);
            // Back to the previous window, so that the selection below is a full one.
            gfx.ctx = previous ? &graphics_context(previous) : nullptr;
            gfx.current = previous;
            gfx.surface = gfx.ctx ? gfx.ctx->surface : nullptr;
        }
        // Closing frees the list but keeps the surface, so a reopened window passes the block
        // above and gets only a new list here.
        if (c.dl.empty() && allocate_display_list(c, n == kPreviewPane ? kPreviewListWords : kDisplayListWords) < 0)
            return -10;
        if (previous >= 1 && previous <= kGraphicsWindows && n < kGraphicsWindows)
            update_graphics_title(previous);
        update_graphics_title(n);
    }
    GraphicsContext& c = graphics_context(n);
    if (cx > 0)
        cx = std::min(cx, kScreenFullWidth);
    // A size of 0 or less keeps that dimension: cx 800 with cy 0 gives 800 by the present client
    // height.
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    if (cx > 0 || cy > 0) {
        int w = cx > 0 ? cx : c.client_width, h = cy > 0 ? cy : c.client_height;
        if (w != c.client_width || h != c.client_height)
            resize_surface(n, w, h);
    }
    int result = n + 6;
    if (!is_open(n)) {
        entry(n).graphics_open = true;
        result = 0;
    }
    select_graphics_window(n);
    compute_clip_and_mapping(c.viewport, c.world.extra);
    graphics_window_of_command = n;
    return result;
}

// The last open window stays open, and the preview pane cannot be closed here. With n 0 the
// current window is meant.
void close_graphics_window(int n)
{
    if (n == 0)
        n = gfx.current;
    if (n < 1 || n >= kPreviewPane || !is_open(n))
        return;
    bool other = false;
    for (int i = 1; i <= 32; ++i)
        other |= i != n && is_open(i);
    if (!other)
        return;
    closing = n;
    entry(n).graphics_open = false;
    int next = gfx.current;
    if (gfx.current == n) {
        // The pending line is dropped, not flushed, because the list it would go to is about to be
        // freed.
        discard_polyline();
        next = 0;
        for (int i = 1; i <= kGraphicsWindows && !next; ++i)
            if (is_open(i))
                next = i;
        // Deselected before the list is freed, so that gfx does not stay on a window without one.
        select_graphics_window(0);
        if (!next)
            graphics_window_of_command = 0;
    }
    GraphicsContext& c = graphics_context(n);
    free_display_list(c);
    c.viewport = ViewportRect{};
    c.world = ViewportRect{};
    c.pen = 1;
    clear_recorded_command(c);
    free_window_arguments(n);
    c.title_suffix.clear();
    c.locked = false;
    closing = 0;
    // Zero sizes keep the window's size. This also makes it the command's window, even when the
    // closed window was not the current one.
    if (next)
        open_graphics_window(next, 0, 0, 0, 0);
}

int graphics_window_closing()
{
    return closing;
}

void set_graphics_window_lock(int locked, int n)
{
    if (n == 0)
        n = gfx.current;
    if (n < 1 || n >= kPreviewPane)
        return;
    graphics_context(n).locked = locked != 0;
    update_graphics_title(n);
}

// Goes by the command's window, not gfx.current; 0 when there is none.
int graphics_window_locked()
{
    int n = graphics_window_of_command;
    return valid(n) && graphics_context(n).locked ? 1 : 0;
}

void toggle_inverted_colours(int n)
{
    if (n == 0)
        n = gfx.current;
    if (n < 1 || n >= kPreviewPane)
        return;
    GraphicsContext& c = graphics_context(n);
    c.inverted = !c.inverted;
    if (is_open(n))
        paint_graphics_window(n + 6);
}

void set_graphics_title_suffix(const char* text)
{
    if (!text || !gfx.ctx)
        return;
    gfx.ctx->title_suffix = std::string(text).substr(0, 47);
    update_graphics_title(gfx.current);
}

void set_window_region_callback(void (*fn)(double, double, double, double))
{
    if (valid(graphics_window_of_command))
        graphics_context(graphics_window_of_command).region_callback = fn;
}

void graphics_window_resized(int window_index, unsigned packed)
{
    int n = window_index - 6;
    if (!valid(n) || !entry(n).has_surface)
        return;
    // Width is in the low 16 bits, height in the high: 0x02580320 is 800 by 600.
    int w = int(packed & 0xFFFF), h = int(packed >> 16);
    resize_surface(n, w, h);
    if (gfx.ctx)
        compute_clip_and_mapping(gfx.ctx->viewport, gfx.ctx->world.extra);
}

void paint_graphics_window(int window_index)
{
    paint(window_index - 6);
}

void graphics_window_sized(int window_index, unsigned packed)
{
    const int n = window_index - 6;
    if (!valid(n) || !entry(n).has_surface) {
        paint(n);
        return;
    }
    // The paint clears the new surface wherever it draws, so it is not filled beforehand as
    // well; where nothing is drawn it is filled after, as a resize alone leaves it. Each pixel
    // is so written once (the first windows' surfaces were filled twice at start-up).
    const int w = int(packed & 0xFFFF), h = int(packed >> 16);
    resize_surface(n, w, h, false);
    if (gfx.ctx)
        compute_clip_and_mapping(gfx.ctx->viewport, gfx.ctx->world.extra);
    if (!paint(n))
        pf::raster_init(entry(n).surface, w, h, background_colour());
}

// The factor multiplies the present zoom, held in thousandths: 1000 times 2 gives 2000. A negative
// centre leaves that axis as it was.
void zoom_graphics(double factor, double cx, double cy)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || (c->dl_end == 0 && c->gl_list_count == 0))
        return;
    int before = c->zoom_factor;
    double zd = std::clamp(before * factor, 1000.0, 16000.0);
    // NaN is unequal to itself and passes through the clamp, so it is turned into 1000 before the
    // integer conversion.
    int z = int(zd == zd ? zd : 1000.0);
    bool changed = false;
    if (z != before) {
        c->zoom_factor = std::int16_t(z);
        // The shift drops by one for each doubling of the zoom: 2000 gives 17, 2500 gives 16,
        // 16000 gives 14.
        c->zoom_shift = z >= 8001 ? 14 : (z > 4000 ? 15 : (z > 2000 ? 16 : (z > 1000 ? 17 : 18)));
        changed = true;
    }
    if (cx >= 0) {
        int v = int(std::min(cx, 1.0) * 10000);
        // At zoom 1000 a new centre is stored but causes no repaint by itself.
        if (v != c->zoom_centre_x && z > 1000)
            changed = true;
        c->zoom_centre_x = std::int16_t(v);
    }
    if (cy >= 0) {
        // The stored vertical centre runs opposite to cy: 0.25 becomes 7500.
        int v = int((1 - std::min(cy, 1.0)) * 10000);
        if (v != c->zoom_centre_y && z > 1000)
            changed = true;
        c->zoom_centre_y = std::int16_t(v);
    }
    if (!changed)
        return;
    // The test hooks' log shows every new zoom (tests of a front end cannot read the model).
    pf::event_log("zoom", "window " + std::to_string(gfx.current) + " factor " + std::to_string(z) + " centre " +
                              std::to_string(c->zoom_centre_x) + " " + std::to_string(c->zoom_centre_y));
    ScrollBars& bars = slots[gfx.current].bars;
    if (z <= 1000) {
        bars.horizontal.shown = bars.vertical.shown = false;
    } else {
        bars.horizontal.shown = bars.vertical.shown = true;
        update_scroll_bars();
    }
    // The replay draws through this mapping, so it comes after the new zoom and centre are stored.
    compute_clip_and_mapping(c->viewport, c->world.extra);
    DeviceContext* dc = c->surface ? &c->surface_dc : nullptr;
    erase_surface(dc);
    replay_window(dc);
}

void update_scroll_bars()
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return;
    // The floor of 1000 keeps d at most 500 and so not above f, as the clamp below needs.
    int z = std::max<int>(c->zoom_factor, 1000);
    int d = 500000 / z, f = 1000 - d;
    ScrollBars& bars = slots[gfx.current].bars;
    for (ScrollBar* b : {&bars.horizontal, &bars.vertical}) {
        b->min = d;
        // The highest position a scroll bar reaches is max - page + 1, which is f. Zoom 2000 gives
        // d 250, f 750, page 500 and max 1249, and 1249 - 500 + 1 is 750. A stored centre of 9000
        // is then shown at 750.
        b->max = 1000000 / z + f - 1;
        b->page = 1000000 / z;
    }
    bars.vertical.pos = std::clamp(c->zoom_centre_y / 10, d, f);
    bars.horizontal.pos = std::min(std::max(c->zoom_centre_x / 10, d), f);
}

void get_horizontal_resolution(int& pixels, int& millimetres)
{
    // The figures are fixed screen constants, the same for every window, and 0 when none is
    // selected.
    bool any = gfx.ctx != nullptr;
    pixels = any ? kScreenHorzRes : 0;
    millimetres = any ? kScreenHorzSize : 0;
}

void get_vertical_resolution(int& pixels, int& millimetres)
{
    bool any = gfx.ctx != nullptr;
    pixels = any ? kScreenVertRes : 0;
    millimetres = any ? kScreenVertSize : 0;
}

ScrollBars graphics_scroll_bars(int n) { return valid(n) ? slots[n].bars : ScrollBars{}; }

void reset_graphics_windows_for_tests()
{
    for (WindowSlot& s : slots)
        s = WindowSlot{};
    for (int n = 1; n <= kPreviewPane; ++n) {
        entry(n).graphics_open = entry(n).has_surface = false;
        entry(n).surface = pf::Raster{};
    }
    graphics_window_of_command = 0;
    closing = 0;
}

}  // namespace vr
