/*
 * Turns button, move and scroll messages on the drawing surfaces into clicks, double clicks, menus
 * and zooms. A press enters at drawing_surface_mouse, which captures the mouse, hands the message
 * to graphics_mouse_button and, for the left button, starts the rubber band. The release erases
 * the band, zooms to it if it is large enough, then lets graphics_mouse_button finish the click at
 * once or arm a timer; a matching press before that timer expires is the double click. Typed
 * directions send the same messages. click_state, rubber_band and graphics_cursor are
 * program-wide, so one gesture is followed at a time.
 */
#include "framework/windows/mouse_input.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <strings.h>

#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_records.h"
#include "framework/windows/window_table.h"
#include "platform/clock.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace vr {

ClickState click_state;
int graphics_cursor = 0;
RubberBand rubber_band;
MouseHooks mouse_hooks;

namespace {

constexpr int kMessageLocked = -220;
// Raised by a left release in graphics_mouse_button while click_state.capturing is set; the loop
// in wait_for_graphics_click clears it beforehand and polls it.
bool left_release_seen = false;

bool valid_window(int n) { return n >= 1 && n <= kGraphicsWindows; }

// The point of a mouse message: two signed 16-bit coordinates, as a presenter packs them.
pf::Point point_of(pf::LParam lp)
{
    // The cast to 16 bits restores the sign: 0xFFFB becomes -5. A captured mouse reports such
    // points when it is dragged past the left or top edge.
    return pf::Point{static_cast<std::int16_t>(lp & 0xFFFF), static_cast<std::int16_t>((lp >> 16) & 0xFFFF)};
}

// The inverse of point_of: x = -5, y = 10 packs to 0x000AFFFB. Values beyond 16 bits would lose
// their upper part, so graphics_mouse_direction checks the range first.
pf::LParam pack_point(int x, int y) { return static_cast<pf::LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

// An empty hook counts as no dialog being open.
bool file_dialog() { return mouse_hooks.file_dialog_open && mouse_hooks.file_dialog_open(); }

int button_of(unsigned message)
{
    switch (message) {
    case pf::kWmLButtonDown: case pf::kWmLButtonUp: case pf::kWmLButtonDblClk: return 1;
    case pf::kWmRButtonDown: case pf::kWmRButtonUp: case pf::kWmRButtonDblClk: return 3;
    case pf::kWmMButtonDown: case pf::kWmMButtonUp: case pf::kWmMButtonDblClk: return 2;
    default: return 0;
    }
}

bool is_press(unsigned m)
{
    // A double-click message stands in for the second button-down message, so it has to count as a
    // press too.
    return m == pf::kWmLButtonDown || m == pf::kWmRButtonDown || m == pf::kWmMButtonDown || m == pf::kWmLButtonDblClk ||
           m == pf::kWmRButtonDblClk || m == pf::kWmMButtonDblClk;
}

bool is_release(unsigned m) { return m == pf::kWmLButtonUp || m == pf::kWmRButtonUp || m == pf::kWmMButtonUp; }

// The range test relies on the button messages being numbered consecutively from left down to
// middle double click, as Windows numbers them.
bool is_mouse_button(unsigned m) { return m >= pf::kWmLButtonDown && m <= pf::kWmMButtonDblClk; }

void clear_click_state()
{
    // The hold timer is left alone here; the release handling stops that one itself.
    if (click_state.click_timer)
        pf::kill_timer(kSingleClickTimer);
    click_state.click_timer = 0;
    click_state.pending_button = 0;
    click_pending = 0;
}

// The double click's redraw or zoom.
void second_click(int n, int button, int key_flags)
{
    // Clearing comes first so that the release following this press finds no pending button and is
    // ignored, and so that the single click can no longer fire during the redraw.
    clear_click_state();
    if (button == 1) {
        GraphicsContext& c = graphics_context(n);
        if (!c.recorded_command.empty()) {
            if (c.locked) {
                report_error(kMessageLocked);
                return;
            }
            int rc = redraw_by_recorded_command(n);
            if (rc)
                report_error(rc);
            return;
        }
        zoom_graphics(0, -1, -1);
        return;
    }
    zoom_graphics((key_flags & (kMkShift | kMkControl)) ? 0.5 : 2, -1, -1);
}

// The band is drawn by inverting the pixels of its outline, so that drawing it twice erases it.
void invert_band(int entry)
{
    // Window table entries of graphics windows are their number plus 6. With no surface there is
    // nothing to draw on, and the matching erase is skipped in the same way.
    pf::Raster* r = graphics_surface(entry - 6);
    if (!r || r->width <= 0 || r->height <= 0)
        return;
    // The corner may lie on any side of the anchor, so the bounds are sorted first.
    int x0 = std::min(rubber_band.anchor.x, rubber_band.corner.x), x1 = std::max(rubber_band.anchor.x, rubber_band.corner.x);
    int y0 = std::min(rubber_band.anchor.y, rubber_band.corner.y), y1 = std::max(rubber_band.anchor.y, rubber_band.corner.y);
    // Captured moves can carry the corner outside the surface; the test clips the outline pixel by
    // pixel.
    auto flip = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < r->width && y < r->height)
            r->pixels[static_cast<std::size_t>(y) * r->width + x] ^= 0xFFFFFF;
    };
    // Each outline pixel must be flipped exactly once, because a second flip would restore it. A
    // band one pixel high therefore draws a single row: from (2,3) to (5,3) only the pixels x = 2
    // to 5 are inverted.
    for (int x = x0; x <= x1; ++x) {
        flip(x, y0);
        if (y1 != y0)
            flip(x, y1);
    }
    // Starts and ends one pixel inside, since the rows above have already flipped the four
    // corners.
    for (int y = y0 + 1; y < y1; ++y) {
        flip(x0, y);
        if (x1 != x0)
            flip(x1, y);
    }
}

}  // namespace

// The zoom is kept in thousandths and its centre in ten-thousandths of the picture. The offsets ox
// and oy are the hidden part to the left and above, measured in client sizes. At zoom 2000 with
// centre 7500, ox is 2 * 0.75 - 0.5 = 1, so the middle of the window gives (1 + 0.5) / 2 = 0.75.
// The fractions run downwards in y, and on failure fx and fy keep their old values.
int device_to_fraction(int n, int x, int y, double& fx, double& fy)
{
    if (!valid_window(n) && n != kPreviewPane)
        return -1;
    const GraphicsContext& c = graphics_context(n);
    if (c.client_width <= 0 || c.client_height <= 0)
        return -1;
    double px = double(x) / c.client_width, py = double(y) / c.client_height;
    // Both ends are accepted, so x equal to the client width still yields a point on the right
    // edge.
    if (px < 0 || px > 1 || py < 0 || py > 1)
        return -1;
    double z = c.zoom_factor * 0.001;
    // The clamp keeps the visible part inside the picture. The inner max keeps its upper limit
    // from falling below zero at zooms under 1000, as std::clamp requires ordered bounds.
    double ox = std::clamp(z * c.zoom_centre_x * 0.0001 - 0.5, 0.0, std::max(0.0, z - 1));
    double oy = std::clamp(z * c.zoom_centre_y * 0.0001 - 0.5, 0.0, std::max(0.0, z - 1));
    fx = (ox + px) / z;
    fy = (oy + py) / z;
    return 0;
}

// Whether a press is a first or a second one depends only on the click timer: while it runs, a
// finished click is still waiting to become single or double.
void graphics_mouse_button(int n, unsigned message, int key_flags, pf::LParam lp)
{
    int button = button_of(message);
    if (!button || !valid_window(n))
        return;
    pf::Point p = point_of(lp);
    std::uint32_t now = pf::tick_ms();
    int double_click_ms = pf::metric(pf::kDoubleClickMs);
    if (is_press(message)) {
        if (!click_state.click_timer) {
            // Only the window of the running command accepts a first press. On other windows the
            // recorded press stays as it was.
            if (n != graphics_window_of_command)
                return;
            click_state.down_time = now;
            click_state.down_point = p;
            click_state.down_window = n;
            // During the wait any button marks the left one as pending. A release must match the
            // pending button, so only the left button can complete the click.
            if (click_state.capturing) {
                click_state.pending_button = 1;
            } else if (button == 3) {
                click_state.pending_button = 3;
            } else if (button == 1 && !file_dialog()) {
                click_state.pending_button = 1;
                // The hold timer runs for the double-click time. If it fires before the release,
                // it is too late for a double click and the cursor changes to show it.
                click_state.hold_timer = pf::set_timer(kHoldTimer, static_cast<unsigned>(double_click_ms), hold_timer);
            } else {
                click_state.pending_button = 0;
            }
            // A press that starts no gesture, such as the middle button outside a wait or the left
            // one under an open file dialog, does not bring the window forward.
            if (click_state.pending_button)
                activate_window(n + 6);
            if (button == 3 && !click_state.capturing && !file_dialog() && mouse_hooks.open_graphics_menu)
                mouse_hooks.open_graphics_menu(n, p.x, p.y);
            return;
        }
        // The second press must use the same button on the same window. Otherwise it is dropped
        // and the timer keeps running for the first click.
        if (button == click_state.pending_button && n == click_state.down_window)
            second_click(n, button, key_flags);
        return;
    }
    // Stray releases end here, among them the one that follows a double click, because
    // second_click has already cleared the pending button.
    if (!is_release(message) || button != click_state.pending_button || click_state.pending_button == 0)
        return;
    if (click_state.hold_timer)
        pf::kill_timer(kHoldTimer);
    click_state.hold_timer = 0;
    click_state.up_point = p;
    // A direct click makes single_click_timer move the centre of the zoom instead of calling the
    // window's region callback.
    click_state.direct_click = click_state.capturing || click_state.pending_button == 3;
    graphics_cursor = click_state.capturing ? 2 : 0;
    if (click_state.capturing && button == 1)
        left_release_seen = true;
    if (button == 3) {
        // The context menu did its work at the press.
        clear_click_state();
        return;
    }
    // What is left of the double-click time, counted from the press. With 500 ms, a press at 1000
    // and a release at 1120 leave 380. The unsigned sum survives a wrap of the tick counter, and
    // the signed cast makes an overdue release negative.
    int rest = static_cast<int>(static_cast<std::int32_t>(double_click_ms + click_state.down_time - now));
    // Within a wait, or with under 10 ms to go, no second press is awaited and the click is
    // delivered straight away.
    if (click_state.capturing || rest < 10) {
        single_click_timer(0);
        return;
    }
    // Stays at -1 while the click is undecided; single_click_timer and clear_click_state both put
    // it back to 0.
    click_pending = -1;
    click_state.click_timer = pf::set_timer(kSingleClickTimer, static_cast<unsigned>(rest), single_click_timer);
}

// Delivers the click. Besides the timer, a release without waiting time and a move of an active
// rubber band call it directly, so it must not depend on its argument.
void single_click_timer(unsigned)
{
    // The timer would repeat, so it is stopped first. The state is also reset before any callback
    // runs, which leaves a callback free to start a new gesture.
    pf::kill_timer(kSingleClickTimer);
    click_state.click_timer = 0;
    click_state.pending_button = 0;
    click_pending = 0;
    int n = click_state.down_window;
    // The window may have been closed between the release and the expiry of the timer.
    if (!valid_window(n) || !graphics_window_open(n))
        return;
    double fx = 0, fy = 0;
    if (device_to_fraction(n, click_state.up_point.x, click_state.up_point.y, fx, fy) < 0)
        return;
    if (click_state.direct_click) {
        // Fractions from device_to_fraction count from the top while zoom_graphics counts from the
        // bottom, hence 1 - fy.
        zoom_graphics(1, fx, 1 - fy);
        return;
    }
    GraphicsContext& c = graphics_context(n);
    if (!c.region_callback || c.dl_end == 0)
        return;
    // The callback receives a region from the press point to the release point. A click without
    // movement gives two equal corners.
    double gx = 0, gy = 0;
    if (device_to_fraction(n, click_state.down_point.x, click_state.down_point.y, gx, gy) < 0)
        return;
    // The world coordinates are those of the window's own transform.
    int previous = gfx.current;
    if (previous != n)
        select_graphics_window(n);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The fractions no longer contain the zoom, so multiplying by the client size gives pixels of
    // the whole, unzoomed picture.
    pixel_to_world(gx * c.client_width, gy * c.client_height, x0, y0);
    pixel_to_world(fx * c.client_width, fy * c.client_height, x1, y1);
    // The earlier selection is restored before the callback, which therefore does not find the
    // clicked window selected on its account.
    if (previous != n)
        select_graphics_window(previous);
    c.region_callback(x0, y0, x1, y1);
}

// Changes only the cursor. The pending press survives, and its release sets the cursor back.
void hold_timer(unsigned)
{
    pf::kill_timer(kHoldTimer);
    click_state.hold_timer = 0;
    graphics_cursor = 1;
}

int wait_for_graphics_click()
{
    const int n = graphics_window_of_command;
    // Without an open window to click in, the wait ends at once with 0, the same result as a
    // click.
    if (!valid_window(n) || !graphics_window_open(n) || !window_table[n + 6].pane)
        return 0;
    const pf::Win surface = window_table[n + 6].pane;
    pf::set_capture(surface);
    graphics_cursor = 2;
    click_state.capturing = true;
    // Must be cleared before the loop, or the release of an earlier wait would end this one
    // immediately.
    left_release_seen = false;
    int result = 0;
    while (!left_release_seen) {
        // This loop runs in place of the main one, so it has to serve the timers itself.
        pf::run_due_timers();
        // Messages a presenter posted: only left-button messages of the surface go on.
        pf::Message m;
        if (pf::get_message(m)) {
            bool key = m.id == pf::kWmKeyDown || m.id == pf::kWmKeyUp || m.id == pf::kWmChar;
            bool mouse = is_mouse_button(m.id) || m.id == pf::kWmMouseMove;
            bool left = button_of(m.id) == 1 && m.window == surface;
            // Keys, moves and other buttons are swallowed. Everything that is neither key nor
            // mouse still goes on, so windows keep being served during the wait.
            if ((!key && !mouse) || left)
                pf::dispatch_message(m);
            // The close message is dispatched above before it cancels the wait.
            if (m.id == pf::kWmClose) {
                result = -9999;
                break;
            }
        } else {
            pf::UiEvent ev = pf::ui_wait_event();
            if (ev.kind == pf::kUiQuit) {
                // The end of the input cancels the wait, so that a script never hangs here.
                result = -9999;
                break;
            }
            if (ev.kind == pf::kUiKeyDown || ev.kind == pf::kUiKeyUp || ev.kind == pf::kUiChar ||
                ev.kind == pf::kUiSheetClick || ev.kind == pf::kUiMiddleUp)
                continue;
            // rfind with position 0 is a test for a prefix. Window events other than mouse
            // directions take the normal route.
            if (ev.kind == pf::kUiWindow && ev.text.rfind("drag ", 0) != 0 && ev.text.rfind("click ", 0) != 0 &&
                ev.text.rfind("dblclick ", 0) != 0 && ev.text.rfind("rclick ", 0) != 0) {
                dispatch_input_message(ev);
            } else if (ev.kind == pf::kUiWindow) {
                // Mouse directions: left buttons on the waiting window only.
                std::istringstream in(ev.text);
                std::string word, where, button;
                long window = 0, a = 0, b = 0;
                in >> word >> where >> window >> a >> b >> button;
                // A missing button word means left, and so does a modifier in its place: "click
                // gfx 1 10 20 shift" passes. For a drag the sixth word is a coordinate and is not
                // examined.
                bool left = word != "rclick" && (word == "drag" || button.empty() || strcasecmp(button.c_str(), "left") == 0 ||
                                                 strcasecmp(button.c_str(), "shift") == 0 || strcasecmp(button.c_str(), "ctrl") == 0);
                if (where == "gfx" && window == n && left) {
                    std::string failure = graphics_mouse_direction(ev.text);
                    if (!failure.empty())
                        pf::ui_print_tagged("msg", failure.c_str());
                }
            } else {
                dispatch_input_message(ev);
            }
        }
        // Tested after each round because handling a message or event may have closed the window.
        // The window is checked by number, so no stale handle is used for it.
        if (!graphics_window_open(n) || main_state == 104) {
            result = -9999;
            break;
        }
    }
    // The left release normally drops the capture already in drawing_surface_mouse; it is released
    // here only if this surface still holds it.
    if (pf::get_capture() == surface)
        pf::release_capture();
    // Each way out of the loop passes through here. Left set, the flag would turn later presses
    // into answers to a wait.
    click_state.capturing = false;
    graphics_cursor = 0;
    return result;
}

void zoom_scroll(int n, pf::Win, unsigned message, pf::WParam wp)
{
    if (!valid_window(n) || !graphics_window_open(n))
        return;
    const GraphicsContext& c = graphics_context(n);
    int z = std::max<int>(c.zoom_factor, 1000);
    // The bar's range and page; it keeps its position between the low end and the last place
    // where a whole page still fits.
    int low = 500000 / z, page = 1000000 / z, high = page + 999 - low, last = std::max(low, high - page + 1);
    bool vertical = message == pf::kWmVScroll;
    // The centre is stored in ten-thousandths and the bar counts thousandths.
    int pos = std::clamp((vertical ? c.zoom_centre_y : c.zoom_centre_x) / 10, low, last);
    int code = pf::low_word(wp), hi = pf::high_word(wp);
    // A high word of 2 or more makes a line step about three times as long: with a page of 500 it
    // is 25 instead of 8.
    int step = hi >= 2 ? page / 20 : page / 60;
    int p = pos;
    switch (code) {
    case pf::kSbLineUp: p -= step; break;
    case pf::kSbLineDown: p += step; break;
    case pf::kSbPageUp: p -= page; break;
    case pf::kSbPageDown: p += page; break;
    case pf::kSbThumbTrack: p = hi; break;
    case pf::kSbTop: p = low; break;
    // This overshoots the last valid position on purpose of the range alone; the clamp below
    // brings it back to last.
    case pf::kSbBottom: p = high; break;
    default: return;
    }
    p = std::clamp(p, low, last);
    if (p == pos)
        return;
    int previous = gfx.current;
    if (previous != n)
        select_graphics_window(n);
    // The picture is 1000 units on each side; the vertical bar runs from the top. The centre is
    // handed over half a ten-thousandth past its unit, so that the zoom's truncation to
    // ten-thousandths lands on it whatever the rounding of the division.
    double centre = (std::clamp(p, low, 1000 - low) * 10 + 0.5) / 10000.0;
    if (vertical)
        zoom_graphics(1, -1, 1 - centre);
    else
        zoom_graphics(1, centre, -1);
    // Zooming acts on the selected window, so the selection is switched and put back. A previous
    // value of 0 means there was none to restore.
    if (previous != n && previous)
        select_graphics_window(previous);
}

void zoom_to_rubber_band(int n, pf::Point a, pf::Point b)
{
    // A drag within the system's drag threshold in either direction is taken as a click and does
    // not zoom.
    if (std::abs(b.x - a.x) <= pf::metric(pf::kDragWidth) || std::abs(b.y - a.y) <= pf::metric(pf::kDragHeight))
        return;
    double ax = 0, ay = 0, bx = 0, by = 0;
    if (device_to_fraction(n, a.x, a.y, ax, ay) < 0 || device_to_fraction(n, b.x, b.y, bx, by) < 0)
        return;
    double x1 = ax, x2 = bx, y1 = 1 - ay, y2 = 1 - by;
    double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    double dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    // The longer side sets the zoom, so the whole rectangle fits. A band 0.4 wide and 0.2 high
    // needs a zoom of 2.5; at a present zoom of 2000 the relative factor is 2.5 / 2 = 1.25.
    double extent = std::max(dx, dy);
    // Rejects degenerate bands before the division by the extent.
    if (dx <= 0.0001 || dy <= 0.0001)
        return;
    const GraphicsContext& c = graphics_context(n);
    int previous = gfx.current;
    if (previous != n)
        select_graphics_window(n);
    zoom_graphics(1 / extent / (c.zoom_factor * 0.001), cx, cy);
    if (previous != n && previous)
        select_graphics_window(previous);
}

void drawing_surface_mouse(pf::Win w, int entry, unsigned message, pf::WParam wp, pf::LParam lp)
{
    if (entry < kEntryFirstGraphics || entry > kEntryAutodraw)
        return;
    const int n = entry - 6;
    const int flags = static_cast<int>(wp & 0xFFFF);
    if (message == pf::kWmMouseMove) {
        if (!rubber_band.active || rubber_band.entry != entry)
            return;
        // A move with the band up belongs to a new drag, so a click still waiting from before is
        // delivered now.
        if (click_state.click_timer)
            single_click_timer(kSingleClickTimer);
        // The old outline must be erased with the old corner before the corner moves; the second
        // call then draws the new one.
        invert_band(entry);
        rubber_band.corner = point_of(lp);
        invert_band(entry);
        pf::invalidate(w);
        return;
    }
    if (!is_mouse_button(message))
        return;
    if (message == pf::kWmLButtonDown || message == pf::kWmRButtonDown || message == pf::kWmMButtonDown) {
        if (rubber_band.active)
            return;
        // With the capture set, moves and the release still arrive here after the pointer has left
        // the surface.
        pf::set_capture(w);
        graphics_mouse_button(n, message, flags, lp);
        if (message == pf::kWmLButtonDown) {
            rubber_band.active = true;
            rubber_band.entry = entry;
            // The anchor is taken after graphics_mouse_button has run, since that call records the
            // press point and its window.
            rubber_band.anchor = click_state.down_window == n ? click_state.down_point : point_of(lp);
            rubber_band.corner = rubber_band.anchor;
            invert_band(entry);
        }
        return;
    }
    if (is_release(message)) {
        if (rubber_band.active) {
            // Other buttons cannot end a left drag.
            if (message != pf::kWmLButtonUp)
                return;
            pf::release_capture();
            // The band is erased before zooming. If the picture were redrawn first, the inversion
            // would leave an outline on it.
            invert_band(rubber_band.entry);
            rubber_band.active = false;
            pf::invalidate(w);
            zoom_to_rubber_band(rubber_band.entry - 6, rubber_band.anchor, rubber_band.corner);
            // The click state needs this release even after a zoom, to stop the hold timer and
            // settle the pending button.
            graphics_mouse_button(n, message, flags, lp);
            return;
        }
        pf::release_capture();
        graphics_mouse_button(n, message, flags, lp);
        return;
    }
    // A double click.
    if (rubber_band.active)
        return;
    // A double click starts no band. Its own release drops this capture again.
    pf::set_capture(w);
    graphics_mouse_button(n, message, flags, lp);
}

// ---- Terminal directions ----

std::string mouse_direction_target(const std::string& line)
{
    std::istringstream in(line);
    std::string word, where;
    in >> word >> where;
    bool mouse = word == "click" || word == "rclick" || word == "dblclick" || word == "drag";
    // Only the first two words are examined; the numbers are left to graphics_mouse_direction.
    return mouse && (where == "gfx" || where == "text") ? where : std::string();
}

std::string graphics_mouse_direction(const std::string& line)
{
    std::istringstream in(line);
    std::string word, where;
    long n = 0;
    in >> word >> where >> n;
    if (!in || n < 1 || n > kGraphicsWindows)
        return "a mouse direction needs a graphics window number from 1 to 33";
    const int entry = static_cast<int>(n) + 6;
    if (!graphics_window_open(static_cast<int>(n)) || !window_table[entry].pane || !window_table[entry].shown)
        return "graphics window " + std::to_string(n) + " is not open";
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    in >> x0 >> y0;
    if (!in)
        return word + " needs a point in client pixels";
    // A coordinate travels in 16 bits: 40000 would arrive as -25536.
    auto fits = [](long v) { return v >= -32768 && v <= 32767; };
    int flags = 0;
    unsigned down = pf::kWmLButtonDown, up = pf::kWmLButtonUp, dbl = pf::kWmLButtonDblClk;
    if (word == "rclick")
        down = pf::kWmRButtonDown, up = pf::kWmRButtonUp, dbl = pf::kWmRButtonDblClk;
    if (word == "drag") {
        in >> x1 >> y1;
        if (!in)
            return "drag needs two points in client pixels";
    } else {
        std::string part;
        // Buttons and modifiers may come in any order and case. Naming right or middle replaces
        // the button chosen so far, while left leaves it unchanged.
        while (in >> part) {
            if (strcasecmp(part.c_str(), "left") == 0) {
            } else if (strcasecmp(part.c_str(), "right") == 0) {
                down = pf::kWmRButtonDown, up = pf::kWmRButtonUp, dbl = pf::kWmRButtonDblClk;
            } else if (strcasecmp(part.c_str(), "middle") == 0) {
                down = pf::kWmMButtonDown, up = pf::kWmMButtonUp, dbl = pf::kWmMButtonDblClk;
            } else if (strcasecmp(part.c_str(), "shift") == 0) {
                flags |= kMkShift;
            } else if (strcasecmp(part.c_str(), "ctrl") == 0) {
                flags |= kMkControl;
            } else {
                return "unknown word \"" + part + "\" in a mouse direction";
            }
        }
    }
    // The second point stays at 0,0 unless the word is drag, so the check also holds for plain
    // clicks.
    if (!fits(x0) || !fits(y0) || !fits(x1) || !fits(y1))
        return "a point of a mouse direction lies too far off the window";
    const pf::Win surface = window_table[entry].pane;
    // A real click first brings the window to the front, which makes it the current one.
    activate_window(entry);
    // The flag of the held button goes with the press and the move but not with the release, where
    // Windows no longer reports that button as down.
    int held = down == pf::kWmLButtonDown ? kMkLButton : down == pf::kWmRButtonDown ? kMkRButton : kMkMButton;
    pf::LParam p0 = pack_point(static_cast<int>(x0), static_cast<int>(y0));
    pf::send_message(surface, down, flags | held, p0);
    if (word == "drag") {
        pf::LParam p1 = pack_point(static_cast<int>(x1), static_cast<int>(y1));
        // The band's corner follows only moves, so without this message the drag would end as a
        // band of one point.
        pf::send_message(surface, pf::kWmMouseMove, flags | held, p1);
        pf::send_message(surface, up, flags, p1);
        return "";
    }
    pf::send_message(surface, up, flags, p0);
    // The first release has armed the click timer by now if the click was accepted, so this press
    // counts as the second one.
    if (word == "dblclick") {
        pf::send_message(surface, dbl, flags | held, p0);
        pf::send_message(surface, up, flags, p0);
    }
    return "";
}

// The hooks keep their values; timers, click state, band and cursor go back to their starting
// point.
void reset_mouse_input_for_tests()
{
    pf::kill_timer(kSingleClickTimer);
    pf::kill_timer(kHoldTimer);
    click_state = ClickState{};
    rubber_band = RubberBand{};
    graphics_cursor = 0;
    click_pending = 0;
    left_release_seen = false;
}

}  // namespace vr
