// The windows of the entries other than the main frame and the preview window: text windows,
// the command window, the pick list, the editor, the sliders window with its rows and the
// frames of the graphics windows; the choice list of the pick list, the sizing of the command
// window around a spreadsheet, the two question boxes, the pen colours and the zoom keys.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/command/checked_format.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/program_entry.h"
#include "framework/command/preferences.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/sliders.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/editor_commands.h"
#include "framework/windows/window_table.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace vr {

namespace {
// Graphics_white_bkgnd.
constexpr int kPrefWhiteBackground = 51;
}  // namespace

namespace {

// These two styles are used here only by frame_from_client, to turn a wanted client size into an
// outer window size. A change to them changes the computed sizes, not the look of a window.
constexpr unsigned kChildStyle = pf::kWsChild | pf::kWsClipChildren | pf::kWsCaption | pf::kWsSysMenu |
                                 pf::kWsThickFrame | pf::kWsMinimizeBox | pf::kWsMaximizeBox;
constexpr unsigned kChildExStyle = pf::kWsExMdiChild | pf::kWsExClientEdge;
// kMessageGoOn is the text ask_yes_no_cancel falls back on when its caller passes message 0.
constexpr int kMessagePickListTitle = -96, kMessageSlidersTitle = -172, kMessageQuestionTitle = -125,
              kMessageGoOn = -88;
constexpr int kPenDefinitionsList = 8188;

// S and H are the largest width and height a window may be dragged to. H adds one caption height
// to the full-screen client height.
int S() { return pf::metric(pf::kFullScreenWidth); }
int H() { return pf::metric(pf::kFullScreenHeight) + pf::metric(pf::kCaptionHeight); }

// The pick made in the list window, counted from 1; 0 means nothing is picked. select_list_item
// sets it and hiding the list clears it.
int selected_choice = 0;
// Colours are packed as 0xRRGGBB. Index 0 is the background, index 1 its opposite, and the pen
// definitions list may fill 2 to 255.
pf::Colour pen_colours[256];
// The highest pen number in use, not the number of pens: with pens 0 and 1 alone it is 1, so the
// palette has one entry more than this.
int pen_count_defined = 1;

// The text of a list entry after its brace prefix, and the text inside the braces.
std::string after_braces(const char* text)
{
    std::string t = text ? text : "";
    if (!t.empty() && t[0] == '{') {
        // An opening brace without a closing one is not a prefix, so such a text comes back whole.
        // "{PLOT}Draw it" gives "Draw it" here and "PLOT" from inside_braces; a text without
        // braces gives itself from both.
        std::size_t close = t.find('}');
        if (close != std::string::npos)
            return t.substr(close + 1);
    }
    return t;
}
std::string inside_braces(const char* text)
{
    std::string t = text ? text : "";
    if (!t.empty() && t[0] == '{') {
        std::size_t close = t.find('}');
        if (close != std::string::npos)
            return t.substr(1, close - 1);
    }
    return t;
}

// The current list's entries the pick list shows: a first "@" title entry of several is
// skipped, entries whose value begins with "$" are not shown.
std::vector<int> shown_entries()
{
    // Holds indexes into current_list, not entries. Row r of the list box, counted from 0, is
    // current_list[out[r]], and select_list_item relies on that to get from a row back to its
    // entry.
    std::vector<int> out;
    for (int i = 0; i < current_list_count; ++i) {
        const ListEntry& e = current_list[i];
        // A lone "@" entry stays, so a list of one entry is not emptied by this test.
        if (i == 0 && current_list_count > 1 && e.name && e.name[0] == '@')
            continue;
        if (e.value && e.value[0] == '$')
            continue;
        out.push_back(i);
    }
    return out;
}

}  // namespace

int selected_list_entry() { return selected_choice; }

void set_text_title_suffix(const char* text)
{
    // Every value of output_text_window other than 2 means text window 1.
    const int n = output_text_window == 2 ? 2 : 1;
    // The text goes through "%s", so percent signs in it are kept as they are. A text longer than
    // the field is cut and a null pointer clears the suffix.
    std::snprintf(window_table[n].title_suffix, kTitleSuffixSize, "%s", text ? text : "");
    update_window_title(n, 1);
}

// Makes the frame first, then sizes the pane to the frame's client area. Returns -1 when either
// window cannot be made. Only the command entry gets a bar of its own; the others share the main
// frame's message line.
int create_text_window(int n, int lines, int view_parameter, int columns)
{
    (void)lines, (void)view_parameter;
    if (create_window_entry(n, " ") < 0)
        return -1;
    WindowRecord& e = window_table[n];
    int cw = fixed_cell.average_width;
    if (columns > 0) {
        // Equal minimum and maximum fix the width, so the user can change only the height. With 80
        // columns, a cell 8 wide and a scroll bar of 17 this is 17 + 78 * 8 + 2 = 643.
        e.min_track_width = e.max_track_width = pf::metric(pf::kVScrollWidth) + (columns - 2) * cw + 2;
    } else {
        e.min_track_width = 0;
        e.max_track_width = S();
    }
    e.min_track_height = 0;
    e.max_track_height = H();
    pf::Rect c = pf::client_rect(e.window);
    if (n == kEntryCommand) {
        // Created without the visible style, unlike the pane of the other text windows:
        // size_spreadsheet_window_frame shows it and hide_spreadsheet_window_frame hides it again.
        e.pane = pf::create_window(0, "Tevo_tarea", "", pf::kWsChild | pf::kWsVScroll, 0, 0, c.right, c.bottom, e.window, 0, 0);
        e.bar = create_bar_window(e.window, n);
    } else {
        e.pane = pf::create_window(0, "Tevo_tarea", "", pf::kWsChild | pf::kWsVisible | pf::kWsVScroll | pf::kWsHScroll, 0,
                                   0, c.right, c.bottom, e.window, 0, 0);
        e.message_line = window_table[0].message_line;
    }
    // The text views were set up with their standard sizes when the program started.
    return e.pane ? 0 : -1;
}

int create_graphics_frame(int n)
{
    // The range test stands first so that a wrong entry number creates no window. It also keeps n
    // - 6 below, the number of the graphics context, within the range that belongs to graphics
    // entries.
    if (n < kEntryFirstGraphics || n > kEntryAutodraw || create_window_entry(n, " ") < 0)
        return -1;
    WindowRecord& e = window_table[n];
    GraphicsContext& g = graphics_context(n - 6);
    // A context without a size yet gets the default one. The clamp keeps the result between 1
    // pixel and the screen size, so the frame computed from it is never empty.
    int cw = std::clamp(g.client_width > 0 ? g.client_width : kDefaultClientWidth, 1, pf::metric(pf::kScreenWidth));
    int ch = std::clamp(g.client_height > 0 ? g.client_height : kDefaultClientHeight, 1, pf::metric(pf::kScreenHeight));
    pf::Rect f = pf::frame_from_client(kChildStyle, kChildExStyle, pf::Rect{0, 0, cw, ch});
    // A first size, so that the client area read below matches the context when the pane is
    // created in it. The final place and size are set further down from the window record.
    pf::move_window(e.window, 0, 0, f.width(), f.height());
    e.min_track_width = 0;
    e.max_track_width = pf::metric(pf::kScreenWidth);
    e.min_track_height = 0;
    e.max_track_height = pf::metric(pf::kScreenHeight);
    if (n == kEntryAutodraw) {
        pf::set_window_text(e.window, "Autodraw");
        std::snprintf(e.title_suffix, sizeof e.title_suffix, "@Autodraw");
    }
    pf::Rect c = pf::client_rect(e.window);
    unsigned st = pf::kWsChild | pf::kWsVisible | pf::kWsClipSiblings | pf::kWsClipChildren;
    if (n <= 38)
        st |= pf::kWsVScroll | pf::kWsHScroll;
    e.pane = pf::create_window(0, "Tevo_draw", "", st, 0, e.bar_height, c.right, c.bottom - e.bar_height, e.window, 0, 0);
    // A record that already has a size keeps its place and size when its window is made again;
    // only a zero width or height brings in the defaults.
    if (e.width == 0 || e.height == 0) {
        if (n == kEntryAutodraw) {
            e.x = window_table[kEntryCommand].max_track_width;
            e.y = pf::metric(pf::kCaptionHeight) + command_bar_height + 4;
            e.width = 300;
            e.height = 200;
        } else {
            pf::Rect d = pf::frame_from_client(kChildStyle, kChildExStyle, pf::Rect{0, 0, 400, 250 + e.bar_height});
            e.width = d.width();
            e.height = d.height();
            // Steps each window 10 to the left and 10 down from the one before. Entry 7 ends 5
            // short of the client area's right edge at y = 15, entry 8 ends 15 short at y = 25.
            e.x = pf::client_rect(get_mdi_client()).right - 10 * n - e.width + 65;
            e.y = 10 * n - 55;
        }
    }
    pf::move_window(e.window, e.x, e.y, e.width, e.height);
    if (n <= 38) {
        pf::show_scroll_bar(e.pane, pf::kBarHorizontal, false);
        pf::show_scroll_bar(e.pane, pf::kBarVertical, false);
    }
    return e.pane ? 0 : -1;
}

void open_graphics_entry(int entry)
{
    if (entry < kEntryFirstGraphics || entry > kEntryAutodraw || !get_mdi_client())
        return;
    // An entry whose window exists is only redrawn, retitled and shown, so calling this again for
    // an open window makes no second one.
    if (!window_table[entry].window && create_graphics_frame(entry) < 0)
        return;
    pf::invalidate(window_table[entry].pane);
    update_window_title(entry, entry - 6 == gfx.current);
    show_window_entry(1, entry);
    pf::show_window(window_table[entry].window, pf::kShowNoActivate);
}

int create_list_window()
{
    if (create_window_entry(kEntryPickList, message_text(kMessagePickListTitle)) < 0)
        return -1;
    WindowRecord& e = window_table[kEntryPickList];
    pf::Rect c = pf::client_rect(e.window);
    // The box starts empty; fill_list_window puts in the entries and sizes the window to them.
    e.list_box = pf::create_window(0, "ListBox", "", pf::kWsChild | pf::kWsVisible | pf::kWsVScroll, 0, 0, c.right,
                                   c.bottom, e.window, 0, 0);
    return e.list_box ? 0 : -1;
}

int create_editor_window()
{
    if (create_window_entry(kEntryEditor, " ") < 0)
        return -1;
    WindowRecord& e = window_table[kEntryEditor];
    pf::Rect c = pf::client_rect(e.window);
    e.pane = pf::create_window(0, "Edit", "", pf::kWsChild | pf::kWsVisible | pf::kWsVScroll | pf::kWsHScroll | pf::kEsMultiLine, 0, 0,
                               c.right, c.bottom, e.window, 0, 0);
    pf::edit_set_limit(e.pane, 65535);
    reset_edit_search();  // a new editor starts with no find and replace texts
    e.min_track_width = 200;
    e.max_track_width = pf::metric(pf::kScreenWidth);
    e.min_track_height = 100;
    e.max_track_height = pf::metric(pf::kScreenHeight);
    e.message_line = window_table[0].message_line;
    return e.pane ? 0 : -1;
}

namespace {

void create_slider_row(pf::Win window, int row)
{
    int x_width = fixed_cell.char_width;
    int height = pf::metric(pf::kHScrollHeight) + 6;
    pf::Win r = pf::create_window(0, "Tevo_stat", "", pf::kWsChild, 0, 0, 300, height, window, 0, 0);
    int x = 0, y = 3, inner = height - 6;
    // The five children must be made in this order, from left to right, because show_slider_rows
    // finds them by position: label, step text, scroll bar, value, step arrows. It leaves a row
    // with any other number of parts unfilled.
    pf::create_window(0, "Static", "", pf::kWsChild | pf::kWsVisible, x, y, 12 * x_width, inner, r, 0, 0);
    x += 12 * x_width;
    pf::create_window(0, "Static", "", pf::kWsChild | pf::kWsVisible, x, y, 12 * x_width, inner, r, 0, 0);
    x += 12 * x_width;
    // The scroll bar takes what the fixed parts leave of the row's 300, but at least 16. With
    // characters 8 wide and a scroll bar of 17 that is 300 - 192 - 64 - 17 = 27.
    int bar_width = std::max(16, 300 - x - 8 * x_width - pf::metric(pf::kVScrollWidth));
    pf::Win bar = pf::create_window(0, "ScrollBar", "", pf::kWsChild | pf::kWsVisible, x, y, bar_width, inner, r, 0, row + 1029);
    // The scroll bar and the arrows of a row carry the same number, 1029 plus the row: row 0 has
    // 1029, row 1 has 1030. It names the row but does not tell the two controls apart.
    pf::set_user_data(bar, row + 1029);
    x += bar_width;
    pf::create_window(0, "Static", "", pf::kWsChild | pf::kWsVisible, x, y, 8 * x_width, inner, r, 0, 0);
    x += 8 * x_width;
    pf::Win arrows = pf::create_window(0, "ScrollBar", "", pf::kWsChild | pf::kWsVisible, x, y, pf::metric(pf::kVScrollWidth),
                                       inner, r, 0, row + 1029);
    pf::set_user_data(arrows, row + 1029);
}

}  // namespace

int create_slider_window()
{
    if (create_window_entry(kEntrySliders, message_text(kMessageSlidersTitle)) < 0)
        return -1;
    WindowRecord& e = window_table[kEntrySliders];
    // Rows are made in index order because show_slider_rows pairs the i-th child of the window
    // with sliders[i]. They start hidden until that method shows those in use.
    for (int row = 0; row < kSliderRows; ++row)
        create_slider_row(e.window, row);
    e.min_track_width = 315;
    e.max_track_width = S();
    e.min_track_height = 150;
    e.max_track_height = H();
    pf::move_window(e.window, S() / 2, 10, S() / 2 - 10, H() / 2 - 20);
    return 0;
}

void show_slider_rows(bool shown)
{
    WindowRecord& e = window_table[kEntrySliders];
    if (!e.window)
        return;
    std::vector<pf::Win> rows = pf::children_of(e.window);
    if (!shown) {
        for (pf::Win r : rows)
            pf::show_window(r, pf::kShowHide);
        show_window_entry(0, kEntrySliders);
        return;
    }
    // Sums the heights of the rows in use. A row whose key is 0 is hidden and adds nothing, so the
    // window shrinks and grows with the number of sliders.
    int total = 0;
    for (int i = 0; i < kSliderRows && i < static_cast<int>(rows.size()); ++i) {
        const SliderRecord& s = sliders[i];
        if (s.key == 0) {
            pf::show_window(rows[static_cast<std::size_t>(i)], pf::kShowHide);
            continue;
        }
        // The row's children from the left: label, step text, scroll bar, value, step arrows.
        std::vector<pf::Win> parts = pf::children_of(rows[static_cast<std::size_t>(i)]);
        if (parts.size() == 5) {
            pf::set_window_text(parts[0], s.label);
            pf::set_window_text(parts[1], s.step_text);
            pf::set_scroll_state(parts[2], pf::kBarHorizontal, pf::ScrollState{s.bar_min, s.bar_max, s.page, s.bar_pos, true});
            pf::set_window_text(parts[3], s.value_text);
            pf::show_window(parts[4], s.step_control ? pf::kShowNoActivate : pf::kShowHide);
        }
        pf::show_window(rows[static_cast<std::size_t>(i)], pf::kShowNoActivate);
        total += pf::window_rect(rows[static_cast<std::size_t>(i)]).height();
    }
    pf::Rect r = pf::window_rect(e.window);
    // The client width is kept and only the height follows the rows. The record's height is
    // updated along with the window so that both agree.
    pf::Rect f = pf::frame_from_client(pf::kWsPopup | pf::kWsOverlappedWindow, 0, pf::Rect{0, 0, pf::client_rect(e.window).right, total});
    e.height = f.height();
    pf::move_window(e.window, r.left, r.top, r.width(), f.height());
    show_window_entry(1, kEntrySliders);
    pf::show_window(e.window, pf::kShowNoActivate);
}

void fill_list_window(int show)
{
    WindowRecord& e = window_table[kEntryPickList];
    if (!e.window)
        return;
    // Any value but 1 hides the list and forgets the pick, so the next use starts without a
    // choice.
    if (show != 1) {
        selected_choice = 0;
        show_window_entry(0, kEntryPickList);
        return;
    }
    std::vector<int> shown = shown_entries();
    // With nothing to show the method leaves before the reset, so the window and its old contents
    // stay as they were.
    if (shown.empty())
        return;
    pf::list_reset(e.list_box);
    std::size_t longest = 0;
    for (int i : shown) {
        std::string t = after_braces(current_list[i].name);
        longest = std::max(longest, t.size());
        pf::list_add(e.list_box, t);
    }
    int n = static_cast<int>(shown.size());
    // Measured on the texts without their brace prefix, plus one spare character. For 40 entries,
    // a longest text of 19, characters 8 wide and a scroll bar of 17 the width is 20 * 8 + 17 =
    // 177. At most 30 rows are shown before the list scrolls.
    int width = (static_cast<int>(longest) + 1) * fixed_cell.char_width + (n > 30 ? pf::metric(pf::kVScrollWidth) : 0);
    width = std::max(width, 100);
    int height = std::min(n, 30) * fixed_cell.height + 2;
    pf::Rect f = pf::frame_from_client(pf::kWsPopup | pf::kWsBorder | pf::kWsThickFrame, 0, pf::Rect{0, 0, width, height});
    pf::Rect r = pf::window_rect(e.window);
    pf::move_window(e.window, r.left, r.top, f.width(), f.height());
    pf::show_scroll_bar(e.list_box, pf::kBarVertical, n > 30);
    pf::set_scroll_state(e.list_box, pf::kBarVertical, pf::ScrollState{0, n - 1, std::min(n, 30), 0, true});
    e.min_track_width = f.width();
    e.min_track_height = f.height();
    pf::list_set_selection(e.list_box, 0);
    show_window_entry(1, kEntryPickList);
    pf::show_window(e.window, pf::kShowNoActivate);
}

// Puts the text of an entry on the command line and, with accept, enters it. By identifier, n
// counts all entries of current_list from 1 and an n outside it is returned unchanged; otherwise n
// counts the shown rows from 1 and a wrong one gives 0.
int select_list_item(int n, int by_identifier, int accept)
{
    const ListEntry* entry = nullptr;
    if (by_identifier) {
        if (n < 1 || n > current_list_count)
            return n;
        entry = &current_list[n - 1];
    } else {
        // The rows are worked out again from current_list, so they match the list box only while
        // that list is the one fill_list_window last showed.
        std::vector<int> shown = shown_entries();
        if (n < 1 || n > static_cast<int>(shown.size()))
            return 0;
        entry = &current_list[shown[static_cast<std::size_t>(n - 1)]];
    }
    std::string text = inside_braces(entry->name);
    // A final '_' inside the braces marks a text the user has yet to complete. It is removed, the
    // caret goes to the end of the command line, and the line is not entered even with accept:
    // "{SIZE_}Set size" leaves "SIZE" waiting.
    bool trailing = !text.empty() && text.back() == '_';
    if (trailing)
        text.pop_back();
    if (!(by_identifier && accept))
        set_command_line_text(text.c_str());
    if (trailing) {
        int end = static_cast<int>(pf::ui_command_line.text.size());
        pf::ui_command_line.sel_start = pf::ui_command_line.sel_end = end;
    }
    selected_choice = n;
    if (accept && !trailing) {
        set_command_line_text(text.c_str());
        enter_command_line();
        return 0;
    }
    return 0;
}

void list_window_key(int key)
{
    WindowRecord& e = window_table[kEntryPickList];
    if (!e.shown || !e.list_box)
        return;
    int count = pf::list_count(e.list_box);
    if (count == 0)
        return;
    int visible = std::min(count, 36);
    int choice = selected_choice;
    if (choice <= 0) {
        // With no pick yet there is nothing to move from, so the choice starts in the middle: 10
        // entries give (10 + 1) / 2 = 5.
        choice = (visible + 1) / 2;
    } else {
        switch (key) {
        case pf::kKeyPageUp: choice -= visible - 1; break;
        case pf::kKeyPageDown: choice += visible - 1; break;
        case pf::kKeyUp: choice -= 1; break;
        case pf::kKeyDown: choice += 1; break;
        default: return;
        }
        // Moves stop at the first and last entry and do not wrap round.
        choice = std::clamp(choice, 1, count);
    }
    // top counts from 0 and choice from 1. The list scrolls just far enough to show the choice:
    // with 40 entries and top 0, choice 31 sets top to 1, which makes it the last of 30 visible
    // rows.
    int top = pf::list_top(e.list_box);
    if (choice - 1 < top)
        top = choice - 1;
    else if (choice - 1 >= top + std::min(count, 30))
        top = choice - std::min(count, 30);
    pf::list_set_top(e.list_box, top);
    pf::list_set_selection(e.list_box, choice - 1);
    // Without accept the key only puts the entry's text on the command line; nothing is entered.
    select_list_item(choice, 0, 0);
}

int size_spreadsheet_window_frame(int rows, int width_mode)
{
    (void)width_mode;
    WindowRecord& e = window_table[kEntryCommand];
    if (!e.window)
        return 0;
    // Zero or fewer rows asks for the smallest sheet, two rows.
    int n = rows <= 0 ? 2 : rows;
    int row_height = text_views[3].line_height;
    int client_height = command_bar_height + n * row_height;
    pf::Rect f = pf::frame_from_client(kChildStyle & ~pf::kWsMaximizeBox, kChildExStyle, pf::Rect{0, 0, e.max_track_width, client_height});
    // Leaves at least one row's height of the main client area free below a sheet with many rows.
    // The height returned is this outer height after the cut, not the one asked for.
    int height = std::min(f.height(), pf::client_rect(get_mdi_client()).bottom - row_height);
    pf::Rect r = pf::window_rect(e.window);
    pf::set_window_pos(e.window, r.left, r.top, e.max_track_width, height, pf::kSwpNoActivate);
    if (e.pane)
        pf::show_window(e.pane, pf::kShowNoActivate);
    e.shown = 1;
    pf::show_window(e.window, pf::kShowNoActivate);
    activate_window(kEntryCommand);
    return height;
}

void hide_spreadsheet_window_frame()
{
    WindowRecord& e = window_table[kEntryCommand];
    if (!e.window)
        return;
    if (e.pane)
        pf::show_window(e.pane, pf::kShowHide);
    show_window_entry(0, kEntryCommand);
}

namespace {
bool box_open = false;

// The printf-style arguments of the two boxes are read through the checked formatter: the
// conversions of the text decide what is taken, and %n or a mismatch is refused.
std::string format_varargs(const char* format, va_list ap)
{
    std::vector<FormatType> types;
    if (!format)
        return "";
    // When the layout cannot be read, no argument is taken from ap and the text is shown as it
    // stands, conversions included.
    if (!format_value_types(format, types))
        return format;
    std::vector<FormatArg> args;
    std::vector<std::string> texts;
    // Needed for correctness, not speed: args keeps pointers into these strings. Without the
    // reserve, a growing vector would move them, and the pointers to earlier texts would dangle.
    texts.reserve(types.size());
    for (FormatType t : types) {
        switch (t) {
        case FormatType::Int: args.push_back(fmt_int(va_arg(ap, int))); break;
        case FormatType::Real: args.push_back(fmt_real(va_arg(ap, double))); break;
        // A char passed through "..." arrives as an int, so it must be read as one.
        case FormatType::Char: args.push_back(fmt_char(va_arg(ap, int))); break;
        case FormatType::Text: {
            const char* s = va_arg(ap, const char*);
            texts.emplace_back(s ? s : "");
            args.push_back(fmt_text(texts.back().c_str()));
            break;
        }
        }
    }
    std::string out;
    if (checked_format(out, format, std::span<const FormatArg>(args.data(), args.size())) == kFormatRefused)
        return format;
    if (out.size() > 4095)
        out.resize(4095);
    return out;
}
}  // namespace

// Returns 0 for yes, 1 for no and -9999 for any other answer. The arguments after message must
// match the conversions in the message's text, since that text alone decides what is read from
// them.
int ask_yes_no_cancel(int message, ...)
{
    va_list ap;
    va_start(ap, message);
    std::string text = format_varargs(message_text(message ? message : kMessageGoOn), ap);
    va_end(ap);
    close_splash();
    box_open = true;
    int a = pf::ui_message_box(message_text(kMessageQuestionTitle), text.c_str(), pf::kBoxYesNoCancel, pf::kAnswerCancel);
    box_open = false;
    return a == pf::kAnswerYes ? 0 : a == pf::kAnswerNo ? 1 : -9999;
}

// Returns 0 for OK and -9999 for anything else. Takes the layout itself, where ask_yes_no_cancel
// takes a message number.
int ask_ok_cancel(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = format_varargs(format, ap);
    va_end(ap);
    close_splash();
    const char* product = application_hooks.product_name ? application_hooks.product_name : "";
    int a = pf::ui_message_box(product, text.c_str(), pf::kBoxOkCancel, pf::kAnswerOk);
    return a == pf::kAnswerOk ? 0 : -9999;
}

void build_pen_palette()
{
    // The background is white unless the white-background preference is off; pen 1 is its
    // opposite.
    const bool white = pref_flag(kPrefWhiteBackground) != 0;
    graphics_settings.white_background = white;
    // Cleared first so that pens dropped from the list do not keep their old colours. Numbers left
    // out between defined pens stay 0, which is black.
    std::fill(std::begin(pen_colours), std::end(pen_colours), 0);
    pen_colours[0] = white ? 0xFFFFFF : 0x000000;
    pen_colours[1] = white ? 0x000000 : 0xFFFFFF;
    pen_count_defined = 1;
    // Without this list the palette is just the background and pen 1.
    if (find_list("pen_definitions", 0) == kPenDefinitionsList) {
        load_list(kPenDefinitionsList);
        for (int i = 0; i < current_list_count; ++i) {
            int n = current_list[i].value ? std::atoi(current_list[i].value) : 0;
            int r = 0, g = 0, b = 0;
            std::string t = after_braces(current_list[i].name);
            // The entry's value is the pen number and its name holds red, green and blue. Pens 0
            // and 1 cannot be redefined here, and an entry without three numbers is skipped. Value
            // "5" with name "255 128 0" sets pen 5 to 0xFF8000; a part such as 300 is cut to 255.
            if (n < 2 || n > 255 || std::sscanf(t.c_str(), "%d %d %d", &r, &g, &b) != 3)
                continue;
            pen_colours[n] = static_cast<pf::Colour>((std::clamp(r, 0, 255) << 16) | (std::clamp(g, 0, 255) << 8) |
                                                     std::clamp(b, 0, 255));
            pen_count_defined = std::max(pen_count_defined, n);
        }
    }
    pf::set_class_background("Tevo_gfx", pen_colours[0]);
    pf::set_class_background("Tevo_draw", pen_colours[0]);
    // The graphics draw with these pens from now on; shown pictures are drawn again in them.
    set_pen_palette(std::vector<pf::Colour>(std::begin(pen_colours), std::begin(pen_colours) + pen_count_defined + 1));
    for (int n = 1; n <= kGraphicsWindows; ++n)
        if (graphics_window_open(n))
            paint_graphics_window(n + 6);
}

void get_pen_colour(int pen, int& red, int& green, int& blue)
{
    // A pen number outside 0 to 255 gives the background colour.
    pf::Colour c = pen >= 0 && pen <= 255 ? pen_colours[pen] : pen_colours[0];
    red = static_cast<int>((c >> 16) & 0xFF);
    green = static_cast<int>((c >> 8) & 0xFF);
    blue = static_cast<int>(c & 0xFF);
}

// Without pan, up and right zoom in while left and down zoom out; with pan, the arrows move the
// centre by step. The zoom factor counts in thousandths, so 1000 shows the whole picture, where
// zooming out and panning do nothing. Zooming in stops once the factor reaches 16000.
int zoom_or_pan_graphics(int key, double zoom_in, double zoom_out, double step, int pan)
{
    if (!gfx.ctx)
        return 0;
    GraphicsContext& c = *gfx.ctx;
    double zoom = c.zoom_factor;
    // The centre is stored in ten-thousandths with y counted the other way, so y is turned over to
    // make "up" an increase: a stored y of 2500 becomes 0.75.
    double cx = c.zoom_centre_x / 10000.0, cy = 1 - c.zoom_centre_y / 10000.0;
    bool left_down = key == pf::kKeyLeft || key == pf::kKeyDown;
    if (!pan) {
        if (left_down && zoom > 1000)
            zoom_graphics(zoom_out, cx, cy);
        else if (!left_down && (key == pf::kKeyUp || key == pf::kKeyRight) && zoom < 16000)
            zoom_graphics(zoom_in, cx, cy);
        return 0;
    }
    if (zoom <= 1000)
        return 0;
    // Half of the visible part as a fraction of the picture. At zoom 2000 it is 0.25, so the
    // centre may move between 0.25 and 0.75 and the view stays inside the picture. Zoom is above
    // 1000 here, so half is below 0.5 and the lower bound of the clamp stays under the upper one.
    double half = 500.0 / zoom;
    double x = cx, y = cy;
    switch (key) {
    case pf::kKeyLeft: x -= step; break;
    case pf::kKeyRight: x += step; break;
    case pf::kKeyUp: y += step; break;
    case pf::kKeyDown: y -= step; break;
    default: return 0;
    }
    x = std::clamp(x, half, 1 - half);
    y = std::clamp(y, half, 1 - half);
    // A factor of 1 keeps the zoom and moves only the centre.
    zoom_graphics(1, x, y);
    return 0;
}

}  // namespace vr
