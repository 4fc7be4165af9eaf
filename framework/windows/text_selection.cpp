/*
 * Mouse messages and keys on text windows 1 and 2 become a line selection, a click on a printed
 * number becomes a message with its value, and selected lines can be copied or coloured. A view
 * stores its selection as two ring slots, anchor and end, both -1 when there is none; they are
 * turned into line positions (0 = oldest stored) for comparing and clamping, then back into slots
 * for storing. Press, move and release share one mouse record with the two timers, so a drag needs
 * a press first. Selection changes mark the view unpainted and keep the selection flag in step
 * with the last activated window.
 */
#include "framework/windows/text_selection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <strings.h>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/message_line.h"
#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"
#include "framework/windows/context_menus.h"
#include "framework/windows/dialog_windows.h"
#include "framework/windows/mouse_input.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "platform/clock.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"

namespace vr {

// The newest choice comes first. The length 16 is built into the rotation in colour_selection, the
// swatch loop in colour_extras and the reset for tests, so they must change together.
unsigned custom_background_colours[16] = {0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff,
                                          0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff,
                                          0xffffff, 0xffffff, 0xffffff, 0xffffff};
unsigned custom_text_colours[16] = {};

namespace {

constexpr int kMessageClipboardFailed = -159, kMessageLinesCopied = -160;
// The flag describes the last activated text window alone. text_views.cpp has its own constant
// with the same name and number, and the two must stay equal.
constexpr int kBitTextSelection = 22;
constexpr unsigned kWindowColour = 0xffffff, kWindowTextColour = 0x000000;

// One printed number on a line, in columns of the stored text: start is its first column, end the
// column after its last. Kind 0 means no field, which number_timer tests before it reads the
// history.
struct NumberField {
    int kind = 0, ident = 0, start = 0, end = 0;
};

// The mouse state of the text windows.
struct TextMouse {
    // 0 until the first press; valid() refuses it, so a timer that runs before then changes no
    // view.
    int window = 0;
    // A line position, not a ring slot. -1 after a press that missed the stored lines, and moves
    // then select nothing.
    int pressed_line = -1;
    pf::Point press;
    bool button_down = false;
    // Set once the pointer has left the press point by more than 2 pixels and kept until release,
    // so a drag can come back to its first line and still shrink the selection.
    bool selecting = false;
    // Taken from the Ctrl key at the press, because number_timer runs later and gets no key flags.
    bool copy_value = false;
    NumberField number;
    // scroll_timer is given no pointer position, so it works from the last one a move stored here.
    pf::Point last_move;
} mouse;

bool valid(int w) { return w == 1 || w == 2; }

int resolve(int window) { return window == 0 ? last_activated_text_window : window; }

// The capacity is added before the remainder because a slot that has wrapped is smaller than head.
// With capacity 1999 and head 1990, slot 5 is position (5 - 1990 + 1999) % 1999 = 14.
int position_of(const TextView& v, int slot) { return (slot - v.head + v.capacity) % v.capacity; }
// The inverse of position_of: with head 1990 and capacity 1999, position 14 gives 2004 % 1999 =
// slot 5.
int slot_of(const TextView& v, int n) { return (v.head + n) % v.capacity; }
int shown_from(const TextView& v) { return position_of(v, v.top); }

// Decodes a line's descriptor: a length byte, then six bytes a field, with kind and ident as two
// bytes each, high byte first, then start and end. The bytes 6, 0, 3, 0, 1, 10, 18 give one field
// of kind 3, ident 1, columns 10 to 17, whose value is h.values[2][1].
std::vector<NumberField> number_fields(const TextView& v, int n)
{
    std::vector<NumberField> out;
    const std::uint8_t* d = text_view_descriptor(v, n);
    // Needs all six bytes of a field inside the stated length, so a partial field at the end is
    // not read.
    for (int k = 0; k + 6 <= d[0]; k += 6) {
        const std::uint8_t* r = d + 1 + k;
        // An end before the start is raised to the start, which makes the field empty: no click
        // hits it and full_precision_line skips it.
        NumberField f{(r[0] << 8) | r[1], (r[2] << 8) | r[3], r[4], std::max<int>(r[4], r[5])};
        // A printed number's field: its kind is the history row + 1 and its ident the column.
        if (f.kind >= 1 && f.kind <= kHistoryRows && f.ident < kHistoryColumns)
            out.push_back(f);
    }
    // full_precision_line copies from left to right and drops a field that starts before its
    // current place, so the order matters.
    std::sort(out.begin(), out.end(), [](const NumberField& a, const NumberField& b) { return a.start < b.start; });
    return out;
}

// Rebuilds the line from the text between the fields and the values formatted afresh from the
// history. For "x 1.23 y" with a field from 2 to 6 it takes "x ", the formatted value, then " y".
// The result can be longer than the stored line.
std::string full_precision_line(const TextView& v, int n, int window)
{
    std::string text = text_view_line(v, n);
    const OutputHistory& h = history_of_window(window);
    std::string out;
    int at = 0;
    for (const NumberField& f : number_fields(v, n)) {
        // The stored text may have been cut to the view's width while its descriptor still names
        // later columns, so both ends are limited to the text.
        int start = std::min<int>(f.start, static_cast<int>(text.size()));
        int end = std::min<int>(f.end, static_cast<int>(text.size()));
        // An empty field or one that overlaps the field before it keeps its printed characters,
        // since at is not moved.
        if (start < at || end <= start)
            continue;
        out += text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(start - at));
        out += format_real(h.values[f.kind - 1][f.ident], 2, 0);
        at = end;
    }
    out += text.substr(static_cast<std::size_t>(std::min<int>(at, static_cast<int>(text.size()))));
    return out;
}

bool has_selection(const TextView& v) { return v.selection_anchor >= 0 && v.selection_end >= 0; }

// Takes line positions and clamps them into the stored lines, so callers may pass one beyond
// either end. An empty view is left unchanged because the clamp needs at least one line.
void set_selection(int w, int anchor_line, int end_line)
{
    TextView& v = text_views[w];
    if (v.count == 0)
        return;
    anchor_line = std::clamp(anchor_line, 0, v.count - 1);
    end_line = std::clamp(end_line, 0, v.count - 1);
    v.selection_anchor = slot_of(v, anchor_line);
    v.selection_end = slot_of(v, end_line);
    v.painted = false;
    // The other window may have a selection of its own; its flag is worked out when
    // activate_text_window switches to it.
    if (w == last_activated_text_window)
        flag_set(kBitTextSelection);
}

void remove_selection(int w)
{
    TextView& v = text_views[w];
    if (!has_selection(v))
        return;
    v.selection_anchor = v.selection_end = -1;
    v.painted = false;
    if (w == last_activated_text_window)
        flag_clear(kBitTextSelection);
}

// The shown line under the end of a selection, scrolled into view.
void keep_in_view(int w, int line)
{
    TextView& v = text_views[w];
    int first = shown_from(v);
    if (line < first)
        scroll_view_up(w, first - line);
    else if (line >= first + v.visible_lines)
        scroll_view_down(w, line - first - v.visible_lines + 1);
}

void number_timer(unsigned)
{
    // The timer is stopped first, so one click gives one answer.
    pf::kill_timer(kNumberClickTimer);
    int w = mouse.window;
    if (valid(w) && mouse.number.kind >= 1) {
        const OutputHistory& h = history_of_window(w);
        double value = h.values[mouse.number.kind - 1][mouse.number.ident];
        // The row shown is counted from the history's start, not from its first array row. The
        // remainder is taken twice because the difference can be negative: kind 2 with start 4
        // gives -3, which becomes kHistoryRows - 3, and so row kHistoryRows - 2.
        int row = ((mouse.number.kind - 1 - h.start) % kHistoryRows + kHistoryRows) % kHistoryRows + 1;
        std::string text = format_real(value, 2, 0);
        // Blanks of the fixed-width form are left out of the line.
        std::size_t b = text.find_first_not_of(' ');
        // The trimmed text serves both the message and the clipboard; a text of blanks alone
        // becomes empty.
        text = b == std::string::npos ? std::string() : text.substr(b);
        char line[96];
        // The column is shown as a letter and the row as a number, so ident 1 in row 7 begins "b7
        // = ".
        std::snprintf(line, sizeof line, "%c%d = %s", 'a' + mouse.number.ident, row, text.c_str());
        show_message_line(1, line);
        if (mouse.copy_value) {
            if (pf::clipboard_available())
                pf::clipboard_set_text(text);
            else
                show_message(kMessageClipboardFailed);
        }
    }
    mouse.number = NumberField{};
    // While this was above 0, write_text_to_view dropped lines for the output text window, so it
    // must be cleared even when no value was shown.
    click_pending = 0;
}

// Held above or below the text, the selection scrolls one line each time the timer runs.
void scroll_timer(unsigned)
{
    int w = mouse.window;
    // The timer ends itself when the drag is over or its window is not valid.
    if (!valid(w) || !mouse.selecting || !mouse.button_down) {
        pf::kill_timer(kTextScrollTimer);
        return;
    }
    TextView& v = text_views[w];
    int first = shown_from(v);
    int row = (mouse.last_move.y - v.top_margin) / std::max(1, v.line_height);
    if (mouse.last_move.y < v.top_margin) {
        scroll_view_up(w, 1);
        // The view scrolls first, so the new end is the line that has just come into sight. The
        // anchor goes to a position and back to the same slot.
        set_selection(w, position_of(v, v.selection_anchor), shown_from(v));
    } else if (row >= v.visible_lines) {
        scroll_view_down(w, 1);
        // With fewer stored lines than rows, the end stops at the last stored line.
        set_selection(w, position_of(v, v.selection_anchor), std::min(v.count - 1, shown_from(v) + v.visible_lines - 1));
    } else {
        (void)first;
        // The pointer is level with the rows again, so there is nothing to scroll for.
        pf::kill_timer(kTextScrollTimer);
    }
}

}  // namespace

// Leaves line and column untouched when it returns false. A point left of the margin counts as the
// first shown column, and the column may lie past the end of the line's text.
bool text_point_to_line(int window, int x, int y, int* line, int* column)
{
    if (!valid(window))
        return false;
    const TextView& v = text_views[window];
    if (v.count == 0 || v.line_height <= 0 || v.char_width <= 0)
        return false;
    // A point above the margin is given row -1 explicitly, because integer division rounds towards
    // zero and would make a small negative distance row 0.
    int row = y < v.top_margin ? -1 : (y - v.top_margin) / v.line_height;
    int n = shown_from(v) + row;
    if (row < 0 || n >= v.count)
        return false;
    *line = n;
    *column = std::max(0, (x - v.left_margin) / v.char_width) + v.horizontal_offset;
    return true;
}

std::string text_window_copy(int window, int mode, int full_precision, int* lines)
{
    int w = resolve(window);
    *lines = 0;
    if (!valid(w) || !text_window_open[w])
        return "";
    const TextView& v = text_views[w];
    if (v.count == 0)
        return "";
    // Modes 1 and 2 depend on what the user sees and selected in the active window; the other
    // window is copied whole.
    if (w != last_activated_text_window)
        mode = 0;
    int first = 0, last = v.count - 1;
    if (mode == 1) {
        first = shown_from(v);
    } else if (mode == 2 && has_selection(v)) {
        // A selection dragged upwards has its anchor below its end, so the two are put in order.
        int a = position_of(v, v.selection_anchor), b = position_of(v, v.selection_end);
        first = std::min(a, b);
        last = std::max(a, b);
    }
    std::string out;
    for (int n = first; n <= last; ++n) {
        out += full_precision ? full_precision_line(v, n, w) : std::string(text_view_line(v, n));
        out += "\r\n";
        ++*lines;
    }
    return out;
}

bool text_window_has_selection(int window)
{
    const int w = resolve(window);
    return valid(w) && has_selection(text_views[w]);
}

int copy_text_to_clipboard(int window, int mode, int full_precision)
{
    int lines = 0;
    std::string text = text_window_copy(window, mode, full_precision, &lines);
    // With nothing to copy, the clipboard keeps what it had and no message appears.
    if (lines == 0)
        return 0;
    if (!pf::clipboard_available()) {
        show_message(kMessageClipboardFailed);
        return 0;
    }
    pf::clipboard_set_text(text);
    show_message(kMessageLinesCopied, {fmt_int(lines)});
    return 0;
}

void clear_output_selection()
{
    // Output may be going to another view, such as a sheet, and then the text window's selection
    // stays.
    if (output_window != output_text_window || !valid(output_text_window))
        return;
    // Activation makes this the last activated window, so remove_selection clears the flag as well
    // as the slots.
    activate_text_window(output_text_window, 0, 0);
    remove_selection(output_text_window);
}

namespace {

// The colour chooser's window: the colour as "#RRGGBB" in a field, a swatch of the starting
// colour, the custom colours of its kind, OK and Cancel.
constexpr int kColourField = 1, kColourSwatch = 710, kCustomLabel = 711, kCustomFirst = 720;

std::vector<DialogControl> colour_extras(unsigned start, const unsigned* custom)
{
    const pf::TextMetrics t = pf::text_metrics(pf::kFontVariable);
    const int cw = t.average_width, h = t.height, u = h / 4;
    std::vector<DialogControl> out;
    out.push_back(dialog_control(kColourSwatch - 1, kControlLabel, 2 * cw, 0, 8 * cw, h, "Colour:"));
    DialogControl swatch = dialog_control(kColourSwatch, kControlLabel, 11 * cw, 0, 6 * cw, h, "");
    swatch.swatch = static_cast<int>(start & 0xffffff);
    out.push_back(swatch);
    out.push_back(dialog_control(kCustomLabel, kControlLabel, 2 * cw, h + 2 * u, 20 * cw, h, "Custom colours:"));
    const int side = h;
    // Two rows of eight squares. With h = 16 and u = 4, square 9 is column 1 of row 1, at x = 2 *
    // cw + 20 and y = 44 + 20 = 64.
    for (int k = 0; k < 16; ++k) {
        DialogControl c = dialog_control(kCustomFirst + k, kControlLabel, 2 * cw + (k % 8) * (side + u),
                                         2 * h + 3 * u + (k / 8) * (side + u), side, side, "");
        c.swatch = static_cast<int>(custom[k] & 0xffffff);
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Returns true with the new colour for a well-formed answer, true with the starting colour when
// the terminal has no answer queued, and false with the starting colour for any other answer.
// chosen is written in each case.
bool choose_colour(unsigned start, unsigned* chosen, const unsigned* custom)
{
    std::string answer;
    char shown[16];
    std::snprintf(shown, sizeof shown, "#%06X", start & 0xffffff);
    std::vector<LabelledField> fields = {{kColourField, "Colour (#RRGGBB):", shown}};
    const std::vector<std::string> buttons = {"OK", "Cancel"};
    const std::vector<DialogControl> extras = colour_extras(start, custom ? custom : custom_background_colours);
    const pf::Win w = show_field_dialog("Colour", fields, buttons, extras);
    bool given = false;
    if (w && dialogs_wait_for_user()) {
        // The user's keys and clicks make the answer the script would give: the field's colour
        // with OK, "cancel" otherwise.
        const std::vector<std::string> typed = field_dialog_answers(w, fields, buttons, extras);
        given = true;
        answer = !typed.empty() && typed.back() == "OK" ? fields[0].value : "cancel";
    } else {
        given = pf::ui_take_text_answer(answer);
    }
    hide_dialog_window(w);
    unsigned value = start;
    bool ok = !given;
    // The length and the check that strtoul stopped at the end go together: "#FF8000" gives
    // 0xFF8000, while "#12345G" stops at the G and counts as Cancel.
    if (given && answer.size() == 7 && answer[0] == '#') {
        char* end = nullptr;
        unsigned long v = std::strtoul(answer.c_str() + 1, &end, 16);
        if (end && *end == '\0') {
            value = static_cast<unsigned>(v);
            ok = true;
        }
    }
    char result[16];
    std::snprintf(result, sizeof result, "#%06X", value & 0xffffff);
    std::string line = std::string(shown) + " -> " + (ok ? result : "Cancel");
    pf::ui_print_tagged("dialog Colour", line.c_str());
    *chosen = value;
    return ok;
}

namespace {

int colour_selection(int window, int choice, bool background)
{
    int w = resolve(window);
    if (!valid(w))
        return 0;
    TextView& v = text_views[w];
    if (!has_selection(v))
        return 0;
    // The colour any choice but 0x11 applies, so such a choice restores the selected lines.
    unsigned colour = background ? kWindowColour : kWindowTextColour;
    if (choice == 0x11) {
        // The chooser opens with the colour of the anchor line, even when the selected lines
        // differ in colour.
        unsigned start = background ? v.line_background[static_cast<std::size_t>(v.selection_anchor)]
                                    : v.line_text[static_cast<std::size_t>(v.selection_anchor)];
        unsigned* custom = background ? custom_background_colours : custom_text_colours;
        if (!choose_colour(start, &colour, custom))
            return 0;
        // The last entry moves to the front and is overwritten there, so the others shift by one
        // and the oldest is lost.
        std::rotate(custom, custom + 15, custom + 16);
        custom[0] = colour;
    }
    int a = position_of(v, v.selection_anchor), b = position_of(v, v.selection_end);
    // The loop counts positions and converts each to a slot, because the selected slots may wrap
    // past the end of the ring.
    for (int n = std::min(a, b); n <= std::max(a, b); ++n) {
        std::size_t slot = static_cast<std::size_t>(slot_of(v, n));
        (background ? v.line_background : v.line_text)[slot] = colour;
    }
    // Besides ending the swapped display of the lines, this marks the view unpainted, which
    // writing the colours does not.
    remove_selection(w);
    return 0;
}

}  // namespace

int colour_selected_lines(int window, int choice) { return colour_selection(window, choice, true); }
int colour_selected_text(int window, int choice) { return colour_selection(window, choice, false); }

void text_window_mouse(int window, int key_flags, pf::LParam lp, unsigned message)
{
    if (!valid(window) || !text_window_open[window])
        return;
    // The halves are read as signed 16-bit numbers, so a point above or left of the window stays
    // negative: 0xFFFE is -2.
    pf::Point p{static_cast<std::int16_t>(lp & 0xFFFF), static_cast<std::int16_t>((lp >> 16) & 0xFFFF)};
    TextView& v = text_views[window];
    int line = -1, column = 0;
    bool on_line = text_point_to_line(window, p.x, p.y, &line, &column);
    switch (message) {
    case pf::kWmLButtonDown:
    case pf::kWmLButtonDblClk: {
        activate_text_window(window, 0, 0);
        // With Shift the old selection stays, so the release can extend it from its anchor.
        if (!(key_flags & kMkShift))
            remove_selection(window);
        mouse.window = window;
        mouse.pressed_line = on_line ? line : -1;
        mouse.press = p;
        mouse.button_down = true;
        mouse.selecting = false;
        // A second press while a number waits for its timer, as in a double click, does not start
        // another.
        if (!on_line || click_pending > 0)
            return;
        for (const NumberField& f : number_fields(v, line))
            if (column >= f.start && column < f.end) {
                // Holds back new output lines until number_timer has run.
                click_pending = 1;
                mouse.number = f;
                mouse.copy_value = (key_flags & kMkControl) != 0;
                pf::set_timer(kNumberClickTimer, 200, number_timer);
                break;
            }
        return;
    }
    case pf::kWmMouseMove: {
        if (!mouse.button_down || mouse.window != window || mouse.pressed_line < 0)
            return;
        mouse.last_move = p;
        // A press at x = 100 that moves to 102 is still a click; at 103 it starts a selection.
        if (!mouse.selecting && std::abs(p.x - mouse.press.x) <= 2 && std::abs(p.y - mouse.press.y) <= 2)
            return;
        mouse.selecting = true;
        if (on_line) {
            set_selection(window, mouse.pressed_line, line);
            pf::kill_timer(kTextScrollTimer);
        } else {
            pf::set_timer(kTextScrollTimer, 100, scroll_timer);
        }
        return;
    }
    case pf::kWmLButtonUp: {
        mouse.button_down = false;
        pf::kill_timer(kTextScrollTimer);
        // A Shift click keeps the old anchor and moves the end to this line. Without a selection
        // the pressed line is the anchor, so a plain Shift click selects that one line.
        if ((key_flags & kMkShift) && on_line) {
            int from = has_selection(v) ? position_of(v, v.selection_anchor) : mouse.pressed_line;
            if (from >= 0)
                set_selection(window, from, line);
        }
        mouse.selecting = false;
        return;
    }
    case pf::kWmRButtonDown:
        if (window == last_activated_text_window)
            open_text_menu(window, p.x, p.y);
        return;
    default:
        return;
    }
}

void text_view_key(int window, int key, bool shift)
{
    if (!valid(window))
        return;
    TextView& v = text_views[window];
    // A page is one line less than the window, so 20 visible lines move by 19 and one line stays
    // in sight.
    int step = key == pf::kKeyPageUp || key == pf::kKeyPageDown ? std::max(1, v.visible_lines - 1) : 1;
    bool up = key == pf::kKeyPageUp || key == pf::kKeyUp;
    if (key != pf::kKeyPageUp && key != pf::kKeyPageDown && key != pf::kKeyUp && key != pf::kKeyDown)
        return;
    if (!shift) {
        if (up)
            scroll_view_up(window, step);
        else
            scroll_view_down(window, step);
        return;
    }
    if (v.count == 0)
        return;
    int anchor, end;
    if (has_selection(v)) {
        anchor = position_of(v, v.selection_anchor);
        end = position_of(v, v.selection_end) + (up ? -step : step);
    } else {
        // With no selection yet, it is anchored at the first shown line, and the key's step
        // already moves the end.
        anchor = shown_from(v);
        end = anchor + (up ? -step : step);
    }
    // Clamped here as well as in set_selection, because keep_in_view needs the line that was
    // really selected.
    end = std::clamp(end, 0, v.count - 1);
    set_selection(window, anchor, end);
    keep_in_view(window, end);
}

std::string text_mouse_direction(const std::string& line)
{
    std::istringstream in(line);
    std::string word, where;
    long n = 0, row = 0, col = 0;
    in >> word >> where >> n >> row >> col;
    // Tested before the numbers, so a drag gets this answer whatever follows the word.
    if (word == "drag")
        return "drag is a direction for graphics windows";
    if (!in || !valid(static_cast<int>(n)))
        return "a text click needs window 1 or 2, a line and a column";
    const int w = static_cast<int>(n);
    if (!text_window_open[w] || !window_table[w].pane)
        return "text window " + std::to_string(n) + " is not open";
    const TextView& v = text_views[w];
    if (row < 1 || row > v.visible_lines || col < 1 || col > v.characters_per_line)
        return "the line and column lie outside text window " + std::to_string(n);
    int flags = 0;
    std::string part;
    while (in >> part) {
        if (strcasecmp(part.c_str(), "shift") == 0)
            flags |= kMkShift;
        else if (strcasecmp(part.c_str(), "ctrl") == 0)
            flags |= kMkControl;
        else
            return "unknown word \"" + part + "\" in a text click";
    }
    // Aims at the middle of the cell. With margin 2 and width 8, column 3 gives 2 + 16 + 4 = 22,
    // and text_point_to_line turns that back into (22 - 2) / 8 = 2, counted from 0.
    int x = v.left_margin + static_cast<int>(col - 1 - v.horizontal_offset) * v.char_width + v.char_width / 2;
    int y = v.top_margin + static_cast<int>(row - 1) * v.line_height + v.line_height / 2;
    // Each half is masked to 16 bits so that a negative x cannot spill into y.
    pf::LParam p = static_cast<pf::LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
    activate_window(w);
    pf::Win surface = window_table[w].pane;
    if (word == "rclick") {
        pf::send_message(surface, pf::kWmRButtonDown, flags | kMkRButton, p);
        pf::send_message(surface, pf::kWmRButtonUp, flags, p);
        return "";
    }
    pf::send_message(surface, pf::kWmLButtonDown, flags | kMkLButton, p);
    pf::send_message(surface, pf::kWmLButtonUp, flags, p);
    // A double click is a full click followed by a second press and release, so the handler sees
    // both presses.
    if (word == "dblclick") {
        pf::send_message(surface, pf::kWmLButtonDblClk, flags | kMkLButton, p);
        pf::send_message(surface, pf::kWmLButtonUp, flags, p);
    }
    return "";
}

void reset_text_selection_for_tests()
{
    // The timers work on the mouse record, so they are stopped before it is cleared.
    pf::kill_timer(kNumberClickTimer);
    pf::kill_timer(kTextScrollTimer);
    mouse = TextMouse{};
    std::fill(custom_background_colours, custom_background_colours + 16, 0xffffffu);
    std::fill(custom_text_colours, custom_text_colours + 16, 0u);
}

}  // namespace vr
