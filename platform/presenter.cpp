/*
 * Turns pointer, wheel and system-key input into window messages, and passes cursor changes and
 * beeps to the current presenter. The routing functions take a point in a top window's client
 * area, find the window meant for it and send the message during the call; the returned Routed
 * describes what was sent or merely which window was hit. A press on a scroll thumb leaves a hold
 * that later motions and the next button event consume before anything else sees them. Message
 * handlers may destroy windows, so handles are tested again after a send.
 */
#include "platform/presenter.h"

#include <algorithm>
#include <cstdlib>

#include "platform/painter.h"
#include "platform/ui_metrics.h"

namespace pf {

// The pointer hooks run after a held thumb but before capture and hit testing; one that returns
// true ends the routing with an empty Routed.
PresenterHooks presenter_hooks;

namespace {
const Presenter* current = nullptr;

// Right and bottom edges are outside, so adjoining rectangles never both claim a point.
bool inside(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The frame width of a window's style, as the painter draws it.
int frame_edge(Win w)
{
    unsigned st = style_of(w), ex = ex_style_of(w);
    // The first match wins: a thick frame outranks a dialog frame, which outranks a plain border.
    if (st & kWsThickFrame)
        return metric(kFrameWidth);
    if ((st & kWsDialogFrame) || (ex & kWsExDialogModalFrame))
        return metric(kDialogFrameWidth);
    if (st & (kWsBorder | kWsCaption))
        return metric(kBorderWidth);
    return 0;
}

// The search starts with w itself, so a child frame finds itself; 0 means that no window up the
// parent chain is an MDI child.
Win mdi_child_holding(Win w)
{
    for (; w; w = parent_of(w))
        if (ex_style_of(w) & kWsExMdiChild)
            return w;
    return 0;
}

// A scroll bar's thumb held by the mouse: the window, its bar and how far into the thumb the press
// was (window 0 while none is held).
struct ThumbHold {
    Win window = 0;
    int bar = 0;
    int grab = 0;
    int pos = 0;  // the last position sent
};
// There is one hold for the whole process. press_on_frame sets it, route_motion moves it and
// route_button clears it.
ThumbHold thumb_hold;

// The bar's position for the pointer along it (pixels from its start), the thumb held where the
// press took it.
int thumb_position(Win w, int bar, int along)
{
    const Rect cl = client_rect(w);
    const bool vertical = bar == kBarVertical;
    const int len = vertical ? cl.bottom : cl.right;
    const ScrollState s = scroll_state(w, bar);
    int off = 0, thumb = 0;
    if (!scroll_thumb(len, vertical, s, off, thumb))
        return s.pos;
    // The pixels the thumb can travel: the bar less both arrows and the thumb itself.
    const int free = len - 2 * metric(kScrollArrowWidth) - thumb;
    // The positions it can reach above min. With min 0, max 99 and page 10 the span is 90, so the
    // far end shows 90 to 99.
    const int span = s.max - s.min + 1 - std::max(s.page, 1);
    const int moved = std::clamp(along - metric(kScrollArrowWidth) - thumb_hold.grab, 0, std::max(0, free));
    // Adding half of free rounds to the nearest position: with free 100 and span 90, 33 pixels
    // give (2970 + 50) / 100 = 30. A thumb with no room to move stays at min, which also avoids
    // dividing by zero.
    return s.min + (free > 0 ? (moved * span + free / 2) / free : 0);
}

// A press on a window's frame: its caption boxes and scroll bars, as the painter lays them out.
Routed press_on_frame(Win w, Point p)
{
    Routed r;
    r.window = w;
    Rect outer = window_rect(w);
    int W = outer.width(), edge = frame_edge(w);
    unsigned st = style_of(w);
    // The boxes occupy 14 rows of the caption. p counts from the window's outer corner, frame
    // included.
    if ((st & kWsCaption) && (st & kWsSysMenu) && p.y >= edge + 2 && p.y < edge + 16) {
        // Boxes are measured from here leftwards. For a window 200 wide with an edge of 4, right
        // is 194: close covers 178 to 193, maximize 160 to 175 and minimize 144 to 159.
        int right = W - edge - 2;
        bool mdi = (ex_style_of(w) & kWsExMdiChild) != 0;
        if (p.x >= right - 16 && p.x < right) {
            if (close_enabled(w)) {
                r.message = kWmClose;
                send_message(w, kWmClose);
            }
            return r;
        }
        // Only MDI children answer to these two boxes; on other windows the press is reported
        // without a message.
        if ((st & (kWsMaximizeBox | kWsMinimizeBox)) && mdi) {
            if (p.x >= right - 34 && p.x < right - 18 && (st & kWsMaximizeBox)) {
                r.message = kWmSize;
                if (is_maximized(w))
                    mdi_restore(w);
                else
                    mdi_maximize(w);
                return r;
            }
            if (p.x >= right - 50 && p.x < right - 34 && (st & kWsMinimizeBox)) {
                r.message = kWmSize;
                show_window(w, kShowMinimized);
                return r;
            }
        }
        // A press elsewhere in this strip ends here and is not tried against the scroll bars.
        return r;
    }
    Point off = client_offset(w);
    Rect cl = client_rect(w);
    // A scroll bar's arrows scroll a line, its track a page towards the press.
    auto scroll = [&](int bar, unsigned msg, int along, int len) {
        int a = metric(kScrollArrowWidth);
        int code = kSbLineDown;
        int off = 0, thumb = 0;
        // Tested before the arrows and track, since the thumb lies within the track. Taking it
        // sends nothing; the current position is stored as the last one sent, so motion sends only
        // once the position differs.
        if (scroll_thumb(len, bar == kBarVertical, scroll_state(w, bar), off, thumb) && along >= a + off && along < a + off + thumb) {
            // On the thumb: it follows the pointer until the button is released.
            thumb_hold = ThumbHold{w, bar, along - a - off, scroll_state(w, bar).pos};
            r.message = msg;
            return;
        }
        if (along < a) {
            code = kSbLineUp;
        } else if (along < len - a) {
            ScrollState s = scroll_state(w, bar);
            int range = std::max(1, s.max - s.min + 1 - std::max(s.page, 1));
            // Splits the track at the current position. With arrows of 16, a length of 132 and
            // position 25 in a range of 50, the split is at 16 + 100 * 25 / 50 = 66: a press at 60
            // pages up, one at 70 pages down.
            code = along < a + (len - 2 * a) * (s.pos - s.min) / range ? kSbPageUp : kSbPageDown;
        }
        r.message = msg;
        r.wparam = make_wparam(code, 0);
        send_message(w, msg, r.wparam, 0);
    };
    // The bars lie just outside the client rectangle, so the corner where both would meet belongs
    // to neither.
    if ((st & kWsVScroll) && scroll_state(w, kBarVertical).shown && p.x >= off.x + cl.right &&
        p.x < off.x + cl.right + metric(kVScrollWidth) && p.y >= off.y && p.y < off.y + cl.bottom)
        scroll(kBarVertical, kWmVScroll, p.y - off.y, cl.bottom);
    else if ((st & kWsHScroll) && scroll_state(w, kBarHorizontal).shown && p.y >= off.y + cl.bottom &&
             p.y < off.y + cl.bottom + metric(kHScrollHeight) && p.x >= off.x && p.x < off.x + cl.right)
        scroll(kBarHorizontal, kWmHScroll, p.x - off.x, cl.right);
    return r;
}

}  // namespace

namespace {
int shape_now = kCursorArrow;
}  // namespace

// Shapes out of range or already in force are ignored, so the presenter hears only of real
// changes. The new shape is stored first, so the callback can read it through cursor_shape.
void set_cursor_shape(int shape)
{
    if (shape < kCursorArrow || shape > kCursorHold || shape == shape_now)
        return;
    shape_now = shape;
    if (current && current->cursor_changed)
        current->cursor_changed();
}

int cursor_shape() { return shape_now; }

// Only the pointer is kept, so the presenter must outlive its use here; null detaches it.
void set_presenter(const Presenter* p) { current = p; }
const Presenter* active_presenter() { return current; }

void ui_beep()
{
    if (current && current->beep)
        current->beep();
}


// Takes Ctrl with one of two key codes, without Shift or Alt. True means the key was recognised,
// even when there was no other child to go to or closing is disabled; false leaves it to the
// caller.
bool mdi_system_key(const UiEvent& e)
{
    if (e.kind != kUiKeyDown || !e.ctrl || e.shift || e.alt || (e.code != 115 && e.code != 117))
        return false;
    Win child = mdi_active();
    if (!child)
        return false;
    if (e.code == 117) {
        // With no other child shown the key changes nothing.
        for (Win k : children_of(mdi_client()))
            if (k != child && is_visible(k)) {
                // One step is enough, and leaving the loop here avoids stepping again for each
                // further visible child.
                mdi_next();
                break;
            }
    }
    else if (close_enabled(child))
        send_message(child, kWmClose);
    return true;
}

// Descends from top to the deepest visible child under the point, converting it to each child's
// client coordinates on the way. in_window, which may be null, is relative to the found window's
// outer corner, frame included, on both ways out.
Win window_at(Win top, Point client, Point* in_window)
{
    Win w = top;
    Point p = client;  // in w's client coordinates
    for (;;) {
        Win hit = 0;
        std::vector<Win> kids = children_of(w);
        // Walked backwards because later children lie on top, so the uppermost one wins an
        // overlap.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (is_visible(*it) && inside(window_rect(*it), p)) {
                hit = *it;
                break;
            }
        if (!hit)
            break;
        Rect kr = window_rect(hit);
        Point q{p.x - kr.left, p.y - kr.top};
        Point off = client_offset(hit);
        Rect cl = client_rect(hit);
        w = hit;
        // A point on the frame, or on a minimized window, stops the descent: children live in the
        // client area only.
        if (is_minimized(hit) || !inside(cl, Point{q.x - off.x, q.y - off.y})) {
            if (in_window)
                *in_window = q;
            return w;
        }
        p = Point{q.x - off.x, q.y - off.y};
    }
    if (in_window) {
        Point off = client_offset(w);
        *in_window = Point{p.x + off.x, p.y + off.y};
    }
    return w;
}

// Decides between a press and a double click and updates the caller's ClickState. A pair needs the
// same button and window, closeness in time and little movement.
unsigned press_message(ClickState& s, int button, std::uint32_t time, Point screen, Win window, bool takes_double_clicks)
{
    unsigned down = button == 1 ? kWmLButtonDown : button == 3 ? kWmRButtonDown : kWmMButtonDown;
    // The unsigned difference survives the clock wrapping round: a press at 5 after one at
    // 0xFFFFFFFB counts as 10 ms.
    bool twice = s.button == button && s.window == window && time - s.time <= static_cast<std::uint32_t>(metric(kDoubleClickMs)) &&
                 std::abs(screen.x - s.at.x) <= metric(kDragWidth) / 2 && std::abs(screen.y - s.at.y) <= metric(kDragHeight) / 2;
    if (twice && takes_double_clicks) {
        // Forgetting the pair makes a third quick press a plain one instead of another double
        // click.
        s = ClickState{};
        // Relies on each double-click message being numbered two above its button-down message.
        return down + 2;
    }
    s = ClickState{button, time, screen, window};
    return down;
}

unsigned release_message(int button)
{
    return button == 1 ? kWmLButtonUp : button == 3 ? kWmRButtonUp : kWmMButtonUp;
}

namespace {

// The capture window, when one is set, and the screen point in its client coordinates.
Win capture_target(Point screen, Point* local)
{
    Win target = get_capture();
    // With no living capture window local stays unset, and the callers fall back to hit testing.
    if (!target || !is_window(target))
        return 0;
    Point origin = client_to_screen(target, Point{0, 0});
    *local = Point{screen.x - origin.x, screen.y - origin.y};
    return target;
}

Routed send_pointer(Win target, unsigned message, unsigned keys, Point local)
{
    // Filled before sending, so the result stays valid even if the handler destroys the target.
    Routed r{target, message, static_cast<WParam>(keys), make_size(local.x, local.y)};
    send_message(target, message, r.wparam, r.lparam);
    return r;
}

}  // namespace

Routed route_button(ClickState& s, Win top, Point client, int button, bool down, unsigned keys, std::uint32_t time)
{
    Point screen = client_to_screen(top, client);
    if (thumb_hold.window) {
        // The release of the press that took a thumb puts it where it is and ends the scroll.
        const ThumbHold held = thumb_hold;
        // Cleared before any message goes out, so a handler that routes input again finds no hold.
        thumb_hold = ThumbHold{};
        // A new press drops the hold without sending anything.
        if (down || !is_window(held.window))
            return Routed{};
        const unsigned msg = held.bar == kBarVertical ? kWmVScroll : kWmHScroll;
        // The final position is the last one tracked; the point of release is not used.
        send_message(held.window, msg, make_wparam(kSbThumbPosition, held.pos), 0);
        if (is_window(held.window))
            send_message(held.window, msg, make_wparam(kSbEndScroll, 0), 0);
        return Routed{held.window, msg, make_wparam(kSbThumbPosition, held.pos), 0};
    }
    if (presenter_hooks.pointer_button && presenter_hooks.pointer_button(top, screen, button, down))
        return Routed{};
    Point local;
    Win target = capture_target(screen, &local);
    if (!target) {
        Point in_window;
        target = window_at(top, client, &in_window);
        if (!target)
            return Routed{};
        if (down) {
            // The MDI child is activated before the press reaches it. Activation runs handlers,
            // hence the test of target that follows.
            if (Win child = mdi_child_holding(target); child && mdi_active() != child)
                mdi_activate(child);
            if (!is_window(target))
                return Routed{};
        }
        Point off = client_offset(target);
        local = Point{in_window.x - off.x, in_window.y - off.y};
        // Outside the client area only presses count. A captured pointer skips this test, so its
        // coordinates may lie outside the window, even below zero.
        if (!inside(client_rect(target), local))
            return down ? press_on_frame(target, in_window) : Routed{};
    }
    unsigned message = down ? press_message(s, button, time, screen, target, (class_style(window_class(target)) & kCsDoubleClicks) != 0)
                            : release_message(button);
    return send_pointer(target, message, keys, local);
}

Routed route_motion(Win top, Point client, unsigned keys)
{
    if (thumb_hold.window && is_window(thumb_hold.window)) {
        // A held thumb follows the pointer along its bar.
        const Point origin = client_to_screen(thumb_hold.window, Point{0, 0}), screen = client_to_screen(top, client);
        const int along = thumb_hold.bar == kBarVertical ? screen.y - origin.y : screen.x - origin.x;
        const int pos = thumb_position(thumb_hold.window, thumb_hold.bar, along);
        const unsigned msg = thumb_hold.bar == kBarVertical ? kWmVScroll : kWmHScroll;
        // Small movements that give the same position send nothing, though the result still names
        // the bar's window and message.
        if (pos == thumb_hold.pos)
            return Routed{thumb_hold.window, msg, 0, 0};
        thumb_hold.pos = pos;
        send_message(thumb_hold.window, msg, make_wparam(kSbThumbTrack, pos), 0);
        return Routed{thumb_hold.window, msg, make_wparam(kSbThumbTrack, pos), 0};
    }
    // Reached with no hold or with one whose window is gone; the latter is dropped here.
    thumb_hold.window = 0;
    if (presenter_hooks.pointer_motion && presenter_hooks.pointer_motion(top, client_to_screen(top, client)))
        return Routed{};
    Point local;
    Win target = capture_target(client_to_screen(top, client), &local);
    if (!target) {
        Point in_window;
        target = window_at(top, client, &in_window);
        Point off = client_offset(target);
        local = Point{in_window.x - off.x, in_window.y - off.y};
        if (!target || !inside(client_rect(target), local))
            return Routed{};
    }
    return send_pointer(target, kWmMouseMove, keys, local);
}

Routed route_wheel(Win top, Point client, int up)
{
    Routed r;
    Win w = window_at(top, client, nullptr);
    // Climbs to the nearest window with the vertical scroll style, so the wheel over a plain child
    // scrolls its container.
    while (w && !(style_of(w) & kWsVScroll))
        w = parent_of(w);
    if (!w)
        return r;
    r.window = w;
    r.message = kWmVScroll;
    r.wparam = make_wparam(up > 0 ? kSbLineUp : kSbLineDown, kWheelScrollMarker);
    // One line message per step, stopping if a handler destroys the window. The returned Routed
    // describes a single step.
    for (int i = 0; i < kWheelLines && is_window(w); ++i)
        send_message(w, kWmVScroll, r.wparam, 0);
    return r;
}

}  // namespace pf
