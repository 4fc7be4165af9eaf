// The window procedures: each finds its window-table entry from the window's user data, keeps
// sizes and tracking limits, and passes painting, scrolling and closing on to the text views,
// the spreadsheet, the graphics windows and the command line.
#include "framework/windows/window_procedures.h"
#include "framework/windows/preview_window.h"

#include <algorithm>
#include <cstring>

#include "framework/command/command_line.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/command/prompting.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/menus.h"
#include "framework/windows/mouse_input.h"
#include "platform/edit_keys.h"
#include "platform/presenter.h"
#include "framework/windows/presented_menus.h"
#include "framework/windows/text_selection.h"
#include "framework/windows/sliders.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace vr {

// Lines that one notch of the wheel scrolls. mouse_wheel takes zero or less as no scrolling of
// text, wheel_step_acts as one.
int wheel_line_count = 3;

namespace {

// Wheel-marked scroll messages seen so far, modulo wheel_line_count; one counter serves all the
// windows that call wheel_step_acts.
int wheel_counter = 0;

// The user data of a window, stored on kWmCreate: the entry + 1 (or the class's fixed value).
void store_entry(pf::Win w, std::intptr_t fixed = 0) { pf::set_user_data(w, fixed ? fixed : creating_entry + 1); }

int entry_of(pf::Win w) { return window_entry_of(w); }

// Writes the entry's tracking limits into the structure that lp points to. An entry with a minimum
// width of 0 has no limits, and the values already there stand. The command window is also held to
// a greatest width, while its greatest height is left alone.
void answer_limits(int n, pf::LParam lp, bool command_window)
{
    const WindowRecord& e = window_table[n];
    auto* mm = reinterpret_cast<pf::MinMaxInfo*>(lp);
    if (!mm || e.min_track_width == 0)
        return;
    mm->min_track = {e.min_track_width, e.min_track_height};
    if (command_window) {
        mm->max_track.x = e.max_track_width;
        mm->max_size.x = e.max_track_width;
    }
}

// Copies the part the two rasters share, row by row, because their widths may differ. Where the
// source is smaller, the rest of the target keeps its old pixels.
void blit(pf::Raster& to, const pf::Raster& from)
{
    for (int y = 0; y < std::min(to.height, from.height); ++y)
        std::copy_n(from.pixels.begin() + static_cast<std::ptrdiff_t>(y) * from.width, std::min(to.width, from.width),
                    to.pixels.begin() + static_cast<std::ptrdiff_t>(y) * to.width);
}

// Bar across the top, pane (and list box) filling the client area below it.
void lay_out_frame(int n, int width, int height)
{
    WindowRecord& e = window_table[n];
    int top = 0;
    if (e.bar) {
        // The command window's bar has its height in a variable of its own. With a bar of 26 in a
        // client height of 300 the pane starts at 26 and is 274 high; a bar taller than the client
        // leaves the pane a height of 0, not a negative one.
        int bh = n == kEntryCommand ? command_bar_height : e.bar_height;
        pf::move_window(e.bar, 0, 0, width, bh);
        top = bh;
    }
    if (e.pane)
        pf::move_window(e.pane, 0, top, width, std::max(0, height - top));
}

// Turns a scroll bar code into a move of the text view. A page is one line less than the lines
// shown, so with 25 lines it moves 24 and one line stays in sight; the lower bound of 1 keeps a
// very small view moving.
void scroll_view(int view, int code)
{
    const TextView& v = text_views[view];
    switch (code) {
    case pf::kSbLineUp: scroll_view_up(view, 1); break;
    case pf::kSbLineDown: scroll_view_down(view, 1); break;
    case pf::kSbPageUp: scroll_view_up(view, std::max(1, v.visible_lines - 1)); break;
    case pf::kSbPageDown: scroll_view_down(view, std::max(1, v.visible_lines - 1)); break;
    default: break;
    }
}

// Keys on a text view: without Shift, Page Up and Page Down scroll by the shown lines, Up and
// Down by one line. (Shift starts or extends a selection, which the selection code does.)
bool text_view_key(int view, int key)
{
    if (view < 0 || view >= kTextViewCount || shift_down)
        return false;
    // A whole page here, without the line of overlap that scroll_view keeps: 25 shown lines move
    // by 25.
    const int page = std::max(1, text_views[view].visible_lines);
    switch (key) {
    case pf::kKeyPageUp: scroll_view_up(view, page); return true;
    case pf::kKeyPageDown: scroll_view_down(view, page); return true;
    case pf::kKeyUp: scroll_view_up(view, 1); return true;
    case pf::kKeyDown: scroll_view_down(view, 1); return true;
    case pf::kKeyLeft: scroll_view_columns(view, -1); return true;
    case pf::kKeyRight: scroll_view_columns(view, 1); return true;
    default: return false;
    }
}

void repaint_pane(int n)
{
    if (n >= 0 && n < kWindowEntries && window_table[n].pane)
        pf::invalidate(window_table[n].pane);
}

// A zoomed picture moved by its scroll bars: line steps of a sixtieth of a page (a twentieth
// with a high word of 2 or more), page steps of a page; the new position becomes the centre.
void scroll_zoomed_picture(int n, bool vertical, int code, int high)
{
    // The zoom factor is in thousandths and the bar's positions run on a scale of 1000. At a
    // factor of 2000 low is 250, the page 500 and top 750, so the centre can move from 250 to 750
    // and the shown half never leaves the picture.
    GraphicsContext& c = graphics_context(n);
    const int z = std::max<int>(c.zoom_factor, 1000);
    // The bar's range ends at page + 999 - low, so its position goes up to 1000 - low.
    const int low = 500000 / z, page = 1000000 / z, top = 1000 - low;
    // The stored centre has ten times the bar's scale: 5000 is position 500.
    const int pos = std::clamp((vertical ? c.zoom_centre_y : c.zoom_centre_x) / 10, low, top);
    // With a page of 500 a line step is 8, or 25 for the coarser kind. At high zooms the division
    // reaches 0, and the lower bound of 1 keeps the bar moving.
    const int line = std::max(1, page / (high >= 2 ? 20 : 60));
    int moved = pos;
    switch (code) {
    case pf::kSbLineUp: moved -= line; break;
    case pf::kSbLineDown: moved += line; break;
    case pf::kSbPageUp: moved -= page; break;
    case pf::kSbPageDown: moved += page; break;
    default: return;
    }
    moved = std::clamp(moved, low, top);
    // At the end of the range nothing changes, so the picture is not drawn again for nothing.
    if (moved == pos)
        return;
    // The vertical position is turned over before it is passed on: at a factor of 2000 a line down
    // from 500 gives 508, which goes out as 0.492, while the same step sideways goes out as 0.508.
    // The -1 stands in the place of the direction that is not scrolled.
    const int centre = std::clamp(vertical ? 1000 - moved : moved, low, 1000 - low);
    if (vertical)
        zoom_graphics(1, -1, centre * 0.001);
    else
        zoom_graphics(1, centre * 0.001, -1);
}

// The keys of a graphics window: an unzoomed picture passes them to the output text window, a
// zoomed one is scrolled by them.
void graphics_window_key(int n, int key)
{
    // Callers pass the table entry less 6, so an entry that is no graphics window falls outside
    // this range and its key is dropped.
    if (n < 1 || n > kGraphicsWindows)
        return;
    if (graphics_context(n).zoom_factor <= 1000) {
        if (text_view_key(output_text_window, key))
            repaint_pane(output_text_window);
        return;
    }
    // zoom_graphics is given no window number, so a key for a window that is not the current one
    // must not reach it.
    if (gfx.current != n)
        return;
    switch (key) {
    case pf::kKeyPageUp: scroll_zoomed_picture(n, true, pf::kSbPageUp, 0); break;
    case pf::kKeyPageDown: scroll_zoomed_picture(n, true, pf::kSbPageDown, 0); break;
    case pf::kKeyUp: scroll_zoomed_picture(n, true, pf::kSbLineUp, 0); break;
    case pf::kKeyDown: scroll_zoomed_picture(n, true, pf::kSbLineDown, 0); break;
    case pf::kKeyLeft: scroll_zoomed_picture(n, false, pf::kSbLineUp, 0); break;
    case pf::kKeyRight: scroll_zoomed_picture(n, false, pf::kSbLineDown, 0); break;
    default: break;
    }
}

}  // namespace

// Sends a key to the active child window as if Shift were held or not. The key handlers read the
// global shift_down rather than the message, so it is replaced for the length of the call and then
// put back.
void key_to_active_child(int key, bool shift)
{
    pf::Win child = pf::mdi_active();
    if (!child)
        return;
    const bool held = shift_down;
    shift_down = shift;
    pf::send_message(child, pf::kWmKeyDown, static_cast<pf::WParam>(key), 0);
    shift_down = held;
}

namespace {
bool tab_char_pending = false;  // the Tab character of a Shift+Tab that moved the keyboard
}  // namespace

// Offers an event to the edit control that holds the keyboard. True means the event is used up,
// false that the caller should handle it as usual. The command line is not served here, and while
// a prompt is pending no control is. Shift+Tab is looked at first, since it must work from either
// side.
bool focused_edit_key(const pf::UiEvent& ev)
{
    if (prompt_pending)
        return false;
    const pf::Win line = command_line_window(), editor = window_table[kEntryEditor].pane;
    if (ev.kind == pf::kUiKeyDown) {
        // Any new key-down ends the wait for the Tab character, so a character that never came
        // cannot swallow a later Tab.
        tab_char_pending = false;
    } else if (ev.kind == pf::kUiChar && tab_char_pending) {
        tab_char_pending = false;
        if (ev.code == pf::kKeyTab)
            return true;
    }
    // Shift+Tab moves the keyboard between the editor and the command line: from the editor to the
    // line, from anywhere else to the editor. It needs a shown editor; without one the key falls
    // through to the tests below.
    if (ev.kind == pf::kUiKeyDown && ev.code == pf::kKeyTab && ev.shift && !ev.ctrl && !ev.alt && editor &&
        window_table[kEntryEditor].shown) {
        pf::Win to = input_focus_window == editor ? line : editor;
        if (to) {
            input_focus_window = to;
            pf::set_focus(to);
        }
        // The key-down and its character come as two events; without this mark the character would
        // be typed into the control that has just received the keyboard.
        tab_char_pending = true;
        return true;
    }
    pf::Win w = input_focus_window;
    // The remembered window may have been destroyed or hidden since, so it is tested before each
    // use.
    if (!w || w == line || !pf::is_window(w) || pf::window_class(w) != "Edit" || !pf::is_shown(w))
        return false;
    switch (ev.kind) {
    case pf::kUiKeyUp:
        return true;
    case pf::kUiKeyDown:
        if (ev.alt || (ev.code == pf::kKeySpace && ev.ctrl))
            return false;  // the system keys and the context menus' keys
        if (ev.code == pf::kKeyEscape)
            return !ev.shift;  // Shift+Escape still cancels the input
        if (ev.code == pf::kKeyEnter)
            return !ev.shift && !ev.ctrl;  // with Shift or Ctrl it accepts or closes the level
        // The keys whose characters do the work are taken with their key-down.
        if (ev.code != pf::kKeyTab && ev.code != pf::kKeyBack)
            pf::edit_key(w, ev);
        return true;
    case pf::kUiChar:
        // Enter in a multi-line control indents the new line like the old one. With four blanks
        // before "abc" and the caret after the "a", the new line gets four blanks; with the caret
        // after the second blank it gets two.
        if (ev.code == pf::kKeyEnter && (pf::style_of(w) & pf::kEsMultiLine)) {
            // The new line starts with the blanks that lead the caret's line, up to the caret.
            const std::string& t = pf::edit_text(w);
            int start = 0, end = 0;
            pf::edit_selection(w, start, end);
            // Walks back from the start of the selection to just behind the previous line feed, or
            // to the start of the text.
            int from = start;
            while (from > 0 && t[static_cast<std::size_t>(from - 1)] != '\n')
                --from;
            int to = from;
            while (to < start && (t[static_cast<std::size_t>(to)] == ' ' || t[static_cast<std::size_t>(to)] == '\t'))
                ++to;
            // A selection is replaced as a whole, and the copied blanks are those before its
            // start.
            pf::edit_replace_selection(w, "\r\n" + t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)), true);
            return true;
        }
        pf::edit_key(w, ev);
        return true;
    default:
        return false;
    }
}

// Sends one wheel event to the first place that claims it: a visible sliders window under the
// pointer, the editor's text under the pointer, then the active child window. Without a pointer
// position the first two are passed over. A child that is not the current graphics window gets
// arrow keys; the current graphics window is zoomed, panned or scrolled.
void mouse_wheel(int delta, bool shift, bool ctrl, const pf::Point* at)
{
    // One line a notch while the slow-wheel switch is on.
    const int lines = effect_switch[23] ? 1 : std::max(0, wheel_line_count);
    if (pf::Win sliders_window = window_table[kEntrySliders].window;
        at && delta != 0 && sliders_window && pf::is_visible(sliders_window)) {
        // Over a row of the sliders window the wheel moves that row's slider: a step, or a page
        // while the slow-wheel switch is off.
        const pf::Point o = pf::client_to_screen(sliders_window, pf::Point{0, 0});
        // The pointer comes in screen coordinates, while the rows' rectangles are compared in
        // those of the sliders window.
        const pf::Point c{at->x - o.x, at->y - o.y};
        const pf::Rect cl = pf::client_rect(sliders_window);
        if (c.x >= 0 && c.y >= 0 && c.x < cl.right && c.y < cl.bottom) {
            // The index of a child window is used as the number of its slider, so the rows must
            // stay in slider order among the children.
            std::vector<pf::Win> rows = pf::children_of(sliders_window);
            for (int i = 0; i < kSliderRows && i < static_cast<int>(rows.size()); ++i) {
                const pf::Win row = rows[static_cast<std::size_t>(i)];
                const pf::Rect r = pf::window_rect(row);
                if (pf::is_visible(row) && c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom) {
                    // The direction is 1 for up and 0 for down, and 2 is added for a page: up with
                    // the switch off gives 3, down with the switch on gives 0.
                    slider_scroll(i, (delta > 0 ? 1 : 0) + (effect_switch[23] ? 0 : 2), 0, 0);
                    return;
                }
            }
            // Inside the window but on no visible row the wheel does nothing, rather than
            // scrolling what lies behind.
            return;
        }
    }
    if (pf::Win editor = window_table[kEntryEditor].pane; at && editor && pf::is_shown(editor)) {
        // Over the editor's text (not over a window in front of it) the wheel scrolls it, the
        // caret staying where it is.
        pf::Win top = editor;
        // The hit test starts from the outermost window and wants a point in that window's client
        // coordinates, so the chain of parents is climbed first.
        while (pf::parent_of(top))
            top = pf::parent_of(top);
        const pf::Point o = pf::client_to_screen(top, pf::Point{0, 0});
        if (pf::window_at(top, pf::Point{at->x - o.x, at->y - o.y}, nullptr) == editor) {
            // A notch is 120 units. Three lines make 40 units a line, so a delta of 120 sends
            // three line messages and one of -80 sends two. What is left below one step is
            // dropped. With no lines, or more than 120, steps is 0 and neither loop runs.
            const int steps = lines ? 120 / lines : 0;
            for (; steps > 0 && delta >= steps; delta -= steps)
                pf::send_message(editor, pf::kWmVScroll, pf::make_wparam(pf::kSbLineUp, kWheelMarker));
            for (; steps > 0 && -steps >= delta; delta += steps)
                pf::send_message(editor, pf::kWmVScroll, pf::make_wparam(pf::kSbLineDown, kWheelMarker));
            return;
        }
    }
    pf::Win child = pf::mdi_active();
    // A number outside the range becomes 0, which keeps the table lookup below within the graphics
    // entries; graphics window 1 is entry 7.
    const int current = gfx.current >= 1 && gfx.current <= kGraphicsWindows ? gfx.current : 0;
    const bool on_picture = current && child && child == window_table[current + 6].window;
    if (!on_picture) {
        // Outside the current picture the wheel acts as repeated Up or Down keys carrying the
        // Shift and Ctrl given, so it follows whatever the keys do at that moment. At three lines
        // a delta of -120 becomes three Down keys.
        const int steps = lines ? 120 / lines : 0;
        if (steps <= 0)
            return;
        pf::UiEvent key;
        key.kind = pf::kUiKeyDown;
        key.shift = shift;
        key.ctrl = ctrl;
        for (key.code = pf::kKeyUp; delta >= steps; delta -= steps)
            dispatch_input_message(key);
        for (key.code = pf::kKeyDown; -steps >= delta; delta += steps)
            dispatch_input_message(key);
        return;
    }
    const double in = 1 + 0.05 * lines, out = 1 - 0.05 * lines, step = 0.02 * lines;
    // Shift and Ctrl together turn the wheel from the up and down keys to right and left.
    int key = delta > 0 ? (shift && ctrl ? pf::kKeyRight : pf::kKeyUp) : (shift && ctrl ? pf::kKeyLeft : pf::kKeyDown);
    int mode = 0;
    if (at && graphics_context(current).zoom_factor > 1000)
        if (pf::Win surface = window_table[current + 6].pane; surface && pf::is_window(surface)) {
            // Over a zoomed picture's scroll bars the wheel scrolls it: the vertical bar within
            // its width of the right edge, the horizontal one within its height of the bottom.
            pf::Rect r = pf::window_rect(surface);
            // The pane's rectangle is relative to its parent, so its corner goes through the
            // parent to the screen before the pointer is compared with it.
            pf::Point o = pf::client_to_screen(pf::parent_of(surface), pf::Point{r.left, r.top});
            const int x = at->x - o.x, y = at->y - o.y;
            if (x >= 0 && y >= 0 && x < r.width() && y < r.height()) {
                // In a surface 600 wide with a bar of 17, x from 583 on counts as the vertical
                // bar. It is tested first, so the corner where both bars meet scrolls vertically.
                if (x >= r.width() - pf::metric(pf::kVScrollWidth)) {
                    key = delta > 0 ? pf::kKeyUp : pf::kKeyDown;
                    mode = 1;
                } else if (y >= r.height() - pf::metric(pf::kHScrollHeight)) {
                    key = delta > 0 ? pf::kKeyRight : pf::kKeyLeft;
                    mode = 1;
                }
            }
        }
    // One call an event, however large the delta; its sign alone has chosen the key.
    if (delta != 0)
        zoom_or_pan_graphics(key, in, out, step, mode);
}

// Lets one in every wheel_line_count marked scroll messages through. With three lines the counter
// runs 1, 2, 0 and the third message acts; with one line each message does.
bool wheel_step_acts()
{
    int n = std::max(1, wheel_line_count);
    wheel_counter = (wheel_counter + 1) % n;
    return wheel_counter == 0;
}

// Works out the right edges and texts of the status bar's parts. The two lists keep the same
// length, since the caller pairs them by index. Empty texts take no part and no room. A part that
// would pass the client width gets the edge -1, which runs it to the right end of the bar, and the
// texts after it are left out.
StatusPanes status_panes(const char (*texts)[128], int client_width)
{
    StatusPanes p;
    int edge = 0;
    for (int i = 0; i < 16 && texts; ++i) {
        // Reads at most the 128 characters of the slot, even when no zero ends the text.
        std::string t(texts[i], strnlen(texts[i], 128));
        if (t.empty())
            continue;
        if (!p.edges.empty())
            edge += kStatusPaneGap;
        edge += pf::text_extent(pf::kFontVariable, t) + kStatusPanePadding;
        p.texts.push_back(t);
        if (edge > client_width) {
            p.edges.push_back(-1);
            return p;
        }
        p.edges.push_back(edge);
    }
    // With no text at all the bar still gets one empty part over its full width, so an old text
    // does not stay on show.
    if (p.edges.empty()) {
        p.edges.push_back(-1);
        p.texts.push_back("");
    }
    return p;
}

// The procedure of the main frame. It creates the status bar and the MDI client, stacks the bar,
// the client and the status bar on each change of size, and decides which window gets the typed
// keys when the program is activated.
std::intptr_t main_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    case pf::kWmCreate: {
        pf::Win status = pf::create_window(0, "StatusBar", "", pf::kWsChild, 0, 0, 0, 0, w, 0, 11000);
        pf::Win client = pf::create_mdi_client(w, 10000);
        pf::show_window(client, pf::kShowNoActivate);
        // The status-bar preference decides whether the bar is shown.
        if (status && pref_flag(86))
            pf::show_window(status, pf::kShowNoActivate);
        set_main_frame_handles(w, client, status);
        return 0;
    }
    case pf::kWmSize: {
        // A minimized frame has no useful client size, so the children keep their places for the
        // return.
        if (wp == pf::kSizeMinimized)
            return 0;
        int width = pf::low_word(lp), height = pf::high_word(lp);
        pf::Win status = get_status_bar();
        // A hidden status bar counts as height 0, and the MDI client takes its room.
        int sh = status && pf::is_visible(status) ? variable_font_height + 9 : 0;
        // Under a presenter that shows the menu bar, the bar and the MDI client lie below it.
        int strip = presented_menu_strip();
        int top = window_table[0].bar_height;
        if (window_table[0].bar)
            pf::move_window(window_table[0].bar, 0, strip, width, top);
        // In a height of 600, a strip of 20, a bar of 30 and a status bar of 25 put the client at
        // 50 with a height of 525. The lower bound keeps a very low frame from asking for a
        // negative height.
        pf::move_window(get_mdi_client(), 0, strip + top, width, std::max(0, height - strip - top - sh));
        if (status) {
            pf::move_window(status, 0, height - sh, width, sh);
            // The parts depend on the width, so they are computed anew here; the edges are set
            // before the texts, which are addressed by part number.
            StatusPanes panes = status_panes(status_texts, width);
            pf::status_set_parts(status, panes.edges);
            for (std::size_t i = 0; i < panes.texts.size(); ++i)
                pf::status_set_text(status, static_cast<int>(i), panes.texts[i]);
        }
        return 0;
    }
    case pf::kWmActivate:
        if (wp) {
            // Activation gives the typed keys to the command line if its window is shown. If one
            // of the text windows 1 and 2 is the active child, the focus is cleared again, as
            // text_frame_proc does when such a window is activated.
            input_focus_window = window_table[kEntryCommand].shown ? command_line_window() : 0;
            pf::Win a = pf::mdi_active();
            if (a && (a == window_table[1].window || a == window_table[2].window))
                input_focus_window = 0;
        } else {
            input_focus_window = 0;
        }
        return 0;
    case pf::kWmClose:
        // Only the quit request: the quit command and the exit routine decide.
        main_state = 104;
        return 0;
    case pf::kWmQueryEndSession:
        // An exit routine that answers anything but 0 holds up the end of the session; without a
        // routine it may end.
        if (application_hooks.exit_routine && application_hooks.exit_routine() != 0)
            return 0;
        return 1;
    case pf::kWmWinIniChange:
        // The largest size follows the screen metrics, which may have changed with the settings.
        window_table[0].max_track_width = pf::metric(pf::kFullScreenWidth);
        window_table[0].max_track_height = pf::metric(pf::kFullScreenHeight) + pf::metric(pf::kCaptionHeight);
        return 0;
    case pf::kWmGetMinMaxInfo:
        answer_limits(0, lp, false);
        return 0;
    case pf::kWmCommand:
        // Menu items and shortcuts; any other identifier is the default procedure's.
        if (run_menu_identifier(wp, false))
            return 0;
        return pf::def_window_proc(w, msg, wp, lp);
    case pf::kWmNotify:
        if (wp == -3 && get_status_bar() && pf::is_visible(get_status_bar())) {
            if (application_hooks.status_texts)
                application_hooks.status_texts(nullptr);
            return 1;
        }
        return 0;
    default:
        // The number of this message is a variable, so it cannot be a case label. While it is 0
        // none is set, and the test for that keeps message 0 from matching.
        if (printf_message && msg == printf_message) {
            // The record's text is printed as it stands: a '%' in it is no conversion.
            const char* const* record = reinterpret_cast<const char* const*>(lp);
            if (record && record[0])
                output_text(record[0]);
            return 0;
        }
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// Draws the splash window on a paint message and leaves all others to the default procedure.
std::intptr_t splash_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    if (msg != pf::kWmPaint)
        return pf::def_window_proc(w, msg, wp, lp);
    // The splash picture: the product name in the heading font and the version under it, on
    // the window colour inside a line in the active caption's colour.
    pf::Raster& r = pf::window_raster(w);
    // A smaller raster has no room for both lines at their fixed distances from the edges.
    if (r.width < 8 || r.height < 8)
        return 0;
    pf::Colour line = pf::sys_colour(pf::kColourActiveCaption);
    pf::fill_rect(r, 3, 3, r.width - 4, 4, line);
    pf::fill_rect(r, 3, r.height - 5, r.width - 4, r.height - 4, line);
    std::string name = application_hooks.product_name ? application_hooks.product_name : "";
    std::string version = application_hooks.version_text ? application_hooks.version_text : "";
    int y = r.height / 2;
    // Centred by its measured width: a name 100 wide in a window of 400 starts at 150.
    pf::draw_text(r, pf::kFontHeading, (r.width - pf::text_extent(pf::kFontHeading, name)) / 2, y, name, line);
    pf::draw_text(r, pf::kFontVariable, (r.width - pf::text_extent(pf::kFontVariable, version)) / 2, y + 24, version,
                  pf::sys_colour(pf::kColourWindowText));
    return 0;
}

// The drawing surface inside the text windows, the command window and the preview. Its user data
// is copied from the parent on creation, so surface and frame share one table entry, and from that
// entry it finds the text view to paint and scroll.
std::intptr_t text_surface_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    int n = entry_of(w);
    // The entry's number is the view's number only if this window is the entry's pane. Another
    // window under the same entry, such as a list inside the frame, shows view 0.
    int view = n >= 0 && n < kWindowEntries && window_table[n].pane == w ? n : 0;
    if (n == kEntryPreview && window_table[n].pane != w)
        view = 0;
    // The preview's pane has an entry number beyond the text views and is mapped to view 4 by
    // hand.
    if (n == kEntryPreview && window_table[n].pane == w)
        view = 4;
    // The mouse in the text windows: selections, clicked numbers, the context menu.
    if ((view == 1 || view == 2) && (msg == pf::kWmMouseMove || (msg >= pf::kWmLButtonDown && msg <= pf::kWmRButtonDblClk))) {
        text_window_mouse(view, static_cast<int>(wp & 0xFFFF), lp, msg);
        pf::invalidate(w);
        return 0;
    }
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w, pf::user_data(pf::parent_of(w)));
        return 0;
    case pf::kWmPaint:
        // Copies the finished picture of the view; nothing is laid out during painting.
        if (view >= 0 && view < kTextViewCount)
            blit(pf::window_raster(w), text_view_picture(view));
        return 0;
    case pf::kWmSize:
        // The command window's surface is the spreadsheet's view.
        if (view == 3) {
            if (wp != pf::kSizeMinimized)
                resize_sheet_view(pf::low_word(lp), pf::high_word(lp));
            return 0;
        }
        return pf::def_window_proc(w, msg, wp, lp);
    case pf::kWmVScroll:
        // Wheel messages arrive once a line and are thinned out here; those of the scroll bar
        // itself carry no marker and all act.
        if (pf::high_word(wp) == kWheelMarker && !wheel_step_acts())
            return 0;
        if (view >= 0 && view < kTextViewCount) {
            scroll_view(view, pf::low_word(wp));
            pf::invalidate(w);
        }
        return 0;
    case pf::kWmLButtonUp:
    case pf::kWmLButtonDblClk:
        // A line of the preview list: a click picks it, a double click on it takes it.
        if (view == 0) {
            const TextView& v = text_views[0];
            // With a top margin of 4 and lines of 16, a click at y 50 gives 46 / 16 = 2, the third
            // line shown; the view's first line is added to reach the line in the list. The lower
            // bound guards the division before a line height is set.
            const int row = (pf::high_word(lp) - v.top_margin) / std::max(1, v.line_height);
            const int line = v.top + row;
            // A click below the last line picks nothing.
            if (row >= 0 && line < v.count)
                preview_list_event(msg == pf::kWmLButtonUp ? 3 : 4, line);
        }
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The frame of the two text windows and the command window, entries 1 to 3. It lays out bar and
// pane, scrolls or selects by keys, and hands the keyboard on when it becomes the active child.
std::intptr_t text_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    int n = entry_of(w);
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w);
        return 0;
    case pf::kWmSize:
        if (wp != pf::kSizeMinimized && n >= 1 && n <= 3) {
            lay_out_frame(n, pf::low_word(lp), pf::high_word(lp));
            // The pane has to be moved first, because the text view is sized from the pane's new
            // client area. The command window is left out: its surface sizes the spreadsheet view
            // on its own size message.
            if (n <= 2 && window_table[n].pane) {
                pf::Rect pane = pf::client_rect(window_table[n].pane);
                resize_text_view(n, pane.width(), pane.height());
            }
        }
        return 0;
    case pf::kWmClose:
        // Closing the command window cancels the input and leaves the window in place. A text
        // window is hidden only after close_text_window has answered 0.
        if (n == kEntryCommand)
            cancel_input();
        else if (close_text_window(n) == 0)
            show_window_entry(0, n);
        return 0;
    case pf::kWmGetMinMaxInfo:
        answer_limits(n, lp, n == kEntryCommand);
        return 0;
    case pf::kWmMenuChar:
        return 0;
    case pf::kWmKeyDown:
        // The two-argument form scrolls and refuses while Shift is held; the three-argument form
        // in the next branch then does the selecting.
        if ((n == 1 || n == 2) && text_view_key(n, static_cast<int>(wp))) {
            repaint_pane(n);
        } else if ((n == 1 || n == 2) && shift_down) {
            // With Shift the arrows and page keys start or extend the selection.
            text_view_key(n, static_cast<int>(wp), true);
            repaint_pane(n);
        }
        return pf::def_window_proc(w, msg, wp, lp);
    case pf::kWmMdiActivate:
        // lp names the window being activated. The same message goes to the one losing the
        // activation, which must not take the keyboard.
        if (static_cast<pf::Win>(lp) == w && n >= 1 && n <= 3 && window_table[n].shown) {
            pick_list_active = preview_active = false;
            pf::set_focus(command_line_window());
            if (n == kEntryCommand) {
                input_focus_window = command_line_window();
            } else {
                // The system focus stays on the command line, but no edit control counts as
                // focused while a text window is active.
                input_focus_window = 0;
                activate_text_window(n, 0, 0);
            }
            if (pf::is_minimized(w))
                pf::show_window(w, pf::kShowRestore);
        }
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The frame of the editor. Its one child fills the client area, and closing it hides the window,
// so the text is still there when it is shown again.
std::intptr_t editor_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w, 6);
        return 0;
    case pf::kWmSize:
        if (window_table[kEntryEditor].pane)
            pf::move_window(window_table[kEntryEditor].pane, 0, 0, pf::low_word(lp), pf::high_word(lp));
        return 0;
    case pf::kWmActivate:
        pick_list_active = preview_active = false;
        // Only activation sets the focus; on leaving, input_focus_window is for the next window to
        // set.
        if (wp) {
            pf::set_focus(window_table[kEntryEditor].pane);
            input_focus_window = window_table[kEntryEditor].pane;
        }
        return 0;
    case pf::kWmClose:
        show_window_entry(0, kEntryEditor);
        return 0;
    case pf::kWmGetMinMaxInfo:
        answer_limits(kEntryEditor, lp, false);
        return 0;
    case pf::kWmCommand:
        if (run_menu_identifier(wp, true))
            return 0;
        // A press in the text: the keyboard is the editor's.
        if (pf::high_word(wp) == pf::kEnSetFocus && static_cast<pf::Win>(lp) == window_table[kEntryEditor].pane)
            input_focus_window = window_table[kEntryEditor].pane;
        return pf::def_window_proc(w, msg, wp, lp);
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The frame of a graphics window: entry n belongs to graphics window n - 6, so entries 7 to 39
// stand for 1 to 33.
std::intptr_t graphics_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    int n = entry_of(w);
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w);
        return 0;
    case pf::kWmSize:
        if (wp != pf::kSizeMinimized && n >= 7 && n <= 39)
            lay_out_frame(n, pf::low_word(lp), pf::high_word(lp));
        return 0;
    case pf::kWmClose:
        // The close may leave the window open, so the frame is hidden only once
        // graphics_window_open says it is gone.
        close_graphics_window(n - 6);
        if (!graphics_window_open(n - 6))
            show_window_entry(0, n);
        return 0;
    case pf::kWmGetMinMaxInfo:
        answer_limits(n, lp, false);
        return 0;
    case pf::kWmKeyDown:
        graphics_window_key(n - 6, static_cast<int>(wp));
        return 0;
    case pf::kWmMdiActivate:
        if (static_cast<pf::Win>(lp) == w && n >= 7 && n <= 39 && window_table[n].shown) {
            pf::set_focus(command_line_window());
            input_focus_window = window_table[kEntryCommand].shown ? command_line_window() : 0;
            pick_list_active = preview_active = false;
            // Activating an open graphics window makes it the current one. Entry 39 is left out,
            // and a window that is already current is not opened again.
            if (n <= 38 && graphics_window_open(n - 6) && gfx.current != n - 6)
                open_graphics_window(n - 6, 0, 0, 0, 0);
            if (pf::is_minimized(w))
                pf::show_window(w, pf::kShowRestore);
        }
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The surface inside a graphics frame. Mouse and scroll bar messages are sorted out before the
// switch; the rest is sizing and painting from the stored raster.
std::intptr_t drawing_surface_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    int n = entry_of(w);
    // Mouse buttons, moves and the zoomed picture's scroll bars.
    if (msg == pf::kWmMouseMove || (msg >= pf::kWmLButtonDown && msg <= pf::kWmMButtonDblClk)) {
        drawing_surface_mouse(w, n, msg, wp, lp);
        return 0;
    }
    // Scroll messages with the wheel marker are not treated as moves of the bar and go on to the
    // default procedure.
    if ((msg == pf::kWmHScroll || msg == pf::kWmVScroll) && pf::high_word(wp) != kWheelMarker) {
        zoom_scroll(n - 6, w, msg, wp);
        return 0;
    }
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w, pf::user_data(pf::parent_of(w)));
        return 0;
    case pf::kWmSize:
        // Sizes of zero and windows without a surface are passed over, since there is nothing to
        // make anew.
        if (n >= 7 && n <= 39 && pf::low_word(lp) > 0 && pf::high_word(lp) > 0 && graphics_surface(n - 6)) {
            // The surface is made anew at its new size: the picture is drawn again into it.
            graphics_window_sized(n, static_cast<unsigned>(lp & 0xFFFFFFFF));
        }
        return 0;
    case pf::kWmPaint:
        if (n >= 7 && n <= 39)
            if (const pf::Raster* r = graphics_surface(n - 6))
                blit(pf::window_raster(w), *r);
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The picture part of the preview window: paints the preview's surface and passes clicks on with
// their position in the pane.
std::intptr_t preview_pane_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w, 41);
        return 0;
    case pf::kWmPaint:
        if (const pf::Raster* r = graphics_surface(kPreviewPane))
            blit(pf::window_raster(w), *r);
        return 0;
    case pf::kWmLButtonDown:
        preview_click(pf::low_word(lp), pf::high_word(lp));
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The window around the pick list. The list box fills it and takes the focus on activation, and
// pick_list_active follows the activation both ways.
std::intptr_t pick_list_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w, 5);
        return 0;
    case pf::kWmActivate:
        if (wp) {
            pf::set_focus(window_table[kEntryPickList].list_box);
            input_focus_window = 0;
            pick_list_active = true;
        } else {
            pick_list_active = false;
        }
        return 0;
    case pf::kWmSize:
        if (window_table[kEntryPickList].list_box)
            pf::move_window(window_table[kEntryPickList].list_box, 0, 0, pf::low_word(lp), pf::high_word(lp));
        return 0;
    case pf::kWmGetMinMaxInfo: {
        const WindowRecord& e = window_table[kEntryPickList];
        auto* mm = reinterpret_cast<pf::MinMaxInfo*>(lp);
        // Least and greatest size are set alike, so the window cannot be resized; a width of 0
        // means none is known yet.
        if (mm && e.min_track_width) {
            mm->max_size = mm->max_track = mm->min_track = {e.min_track_width, e.min_track_height};
        }
        return 0;
    }
    case pf::kWmCommand:
        // One is added to the list box's selection, so row 0 is passed on as item 1.
        if (pf::high_word(wp) == 1 || pf::high_word(wp) == 2)
            select_list_item(pf::list_selection(window_table[kEntryPickList].list_box) + 1, 0, 1);
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The frame of the preview. Closing it cancels the input that the preview belongs to and does not
// hide the window here.
std::intptr_t preview_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w, 41);
        return 0;
    case pf::kWmActivate:
        input_focus_window = 0;
        preview_active = wp != 0;
        return 0;
    case pf::kWmClose:
        cancel_input();
        return 0;
    case pf::kWmGetMinMaxInfo: {
        const WindowRecord& e = window_table[kEntryPreview];
        auto* mm = reinterpret_cast<pf::MinMaxInfo*>(lp);
        if (mm && e.width)
            mm->max_size = mm->max_track = mm->min_track = {e.width, e.height};
        return 0;
    }
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The frame of the sliders: stacks its rows, and on closing hides the window before the sliders
// are cleared.
std::intptr_t sliders_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    case pf::kWmCreate:
        store_entry(w, 7);
        return 0;
    case pf::kWmActivate:
        pick_list_active = preview_active = false;
        if (wp)
            input_focus_window = 0;
        return 0;
    case pf::kWmSize: {
        // The rows in use, stacked from the top across the client width.
        int y = 0;
        // Hidden rows take no room: three visible rows of 20 land at 0, 20 and 40, wherever hidden
        // ones lie between them. Each keeps its height and gets the full width.
        for (pf::Win row : pf::children_of(w)) {
            if (!pf::is_visible(row))
                continue;
            int h = pf::window_rect(row).height();
            pf::move_window(row, 0, y, pf::low_word(lp), h);
            y += h;
        }
        return 0;
    }
    case pf::kWmClose:
        show_window_entry(0, kEntrySliders);
        clear_sliders();
        return 0;
    case pf::kWmGetMinMaxInfo:
        answer_limits(kEntrySliders, lp, false);
        return 0;
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

// The button bar on top of a frame. It takes over its parent's user data, so the handlers it
// passes commands, notifications and drawing to can find the table entry from the bar's own
// window.
std::intptr_t bar_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    switch (msg) {
    case pf::kWmCreate:
        pf::set_user_data(w, pf::user_data(pf::parent_of(w)));
        return 0;
    case pf::kWmPaint: {
        pf::Raster& r = pf::window_raster(w);
        // The light top row and the dark bottom row need two different rows, so a bar one pixel
        // high is not painted.
        if (r.width > 0 && r.height > 1) {
            pf::fill_rect(r, 0, 0, r.width - 1, 0, pf::sys_colour(pf::kColourButtonHighlight));
            pf::fill_rect(r, 0, r.height - 1, r.width - 1, r.height - 1, pf::sys_colour(pf::kColourButtonShadow));
        }
        return 0;
    }
    case pf::kWmCommand:
        return bar_command(w, wp);
    case pf::kWmNotify:
        return bar_notify(w, lp);
    case pf::kWmHScroll:
        // Control 19 is the scroll bar that moves the prompt; any other horizontal scrolling goes
        // to the default procedure.
        if (pf::control_id(static_cast<pf::Win>(lp)) == 19) {
            scroll_prompt(pf::low_word(wp));
            return 0;
        }
        return pf::def_window_proc(w, msg, wp, lp);
    case pf::kWmDrawItem:
        return bar_draw_item(w, lp);
    default:
        return pf::def_window_proc(w, msg, wp, lp);
    }
}

std::intptr_t dialog_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp)
{
    // Closing only hides the dialog; its window and controls live on and can be shown again.
    if (msg == pf::kWmClose) {
        pf::show_window(w, pf::kShowHide);
        return 0;
    }
    // Its controls' notifications reach the dialog's loop.
    return pf::def_dialog_proc(w, msg, wp, lp);
}

}  // namespace vr
