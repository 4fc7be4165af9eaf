/*
 * Shows pop-up menus for graphics, text and spreadsheet windows and carries out the entry picked.
 * An open function asks the menu's record for a value through ask_context_menu and passes it to
 * the matching choice function. The entries live in the shared current_list: a states function
 * loads the fixed list, then greys, marks or removes entries by position, and
 * track_definition_menu turns a list into rows and gets an answer. The choice functions switch on
 * the same positions as the states functions, so moving an entry means changing both.
 */
#include "framework/windows/context_menus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/checked_format.h"
#include "framework/command/conditions.h"
#include "framework/command/definitions.h"
#include "framework/command/output_layer.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "framework/command/prompting.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_printing.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/menus.h"
#include "framework/windows/mouse_input.h"
#include "framework/windows/output_devices.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_printing.h"
#include "framework/windows/text_selection.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_records.h"
#include "framework/windows/window_table.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace vr {

// Doubles as a marker: disable() stores it as an entry's value, and parse_entry greys an entry
// whose value has this text.
const char kDisabledItemText[] = "This item is disabled";
// When set, this callback shows the menu and returns the id picked; when null,
// track_definition_menu writes the entries as a line of text and takes the answer as text.
int (*popup_menu_tracker)(const std::vector<PopupEntry>&, int, int, int) = nullptr;
OpenPopup open_popup;
pf::Win context_menu_window = 0;
// A pointer, so that another function can take the place of sheet_range_extent;
// spreadsheet_menu_states calls it and the test reset puts it back.
int (*selected_range_extent)() = sheet_range_extent;

namespace {


// State bits the entry tables read.
constexpr int kBitTextOutput = 4, kBitGraphicsPicture = 5, kBitArgumentDialog = 23;
constexpr int kBitCellEdit = 3, kBitRowsSelectable = 12, kBitSheetFixedRows = 13, kBitGroupRows = 14,
              kBitGroupStart = 15, kBitPasteAvailable = 16;

// The text of a list entry's name after its brace prefix.
const char* after_brace_prefix(const char* name)
{
    if (!name)
        return "";
    if (name[0] == '{') {
        const char* close = std::strchr(name, '}');
        if (close)
            return close + 1;
    }
    return name;
}

bool first_is_title() { return current_list_count > 1 && current_list[0].name && current_list[0].name[0] == '@'; }

// Reads the leading marks of an entry's text: "!" greyed, "~" plain, "*" checked, then an
// optional "-" that adds a separator when a letter (anything above '9') follows it.
PopupEntry parse_entry(int index, int depth)
{
    PopupEntry e;
    // Ids start at 1 and follow the place in current_list, which leaves 0 free to mean that
    // nothing was picked.
    e.id = index + 1;
    e.depth = depth;
    const char* t = after_brace_prefix(current_list[index].name);
    if (*t == '!' || *t == '~' || *t == '*') {
        e.greyed = *t == '!';
        e.checked = *t == '*';
        ++t;
    }
    // "-Paste" becomes a separator and "Paste", while "-5" keeps its minus sign. The cast makes
    // bytes above 127 count as letters even where char is signed.
    if (t[0] == '-' && static_cast<unsigned char>(t[1]) > '9') {
        e.separator_before = true;
        ++t;
    }
    e.text = t;
    const char* value = current_list[index].value;
    if (value && std::strcmp(value, kDisabledItemText) == 0)
        e.greyed = true;
    return e;
}

// Entries of the current list are "removed" by a builder through a null value; the rest keep
// their order.
void drop_removed_entries()
{
    // Packs the list in place; k never passes i, so no entry is overwritten before it is read.
    // Positions shift here, so the builders call this last.
    int k = 0;
    for (int i = 0; i < current_list_count; ++i)
        if (current_list[i].value)
            current_list[k++] = current_list[i];
    current_list_count = k;
}

// Overwriting the value also ends an entry's role as the head of a submenu, since its "$" count is
// lost. Disabling an entry after removing it would bring it back, because its value is no longer
// null.
void disable(int i)
{
    if (i >= 0 && i < current_list_count)
        current_list[i].value = kDisabledItemText;
}

void remove(int i)
{
    if (i >= 0 && i < current_list_count)
        current_list[i].value = nullptr;
}

void set_mark(int i, char mark) { mark_current_entry(i, mark); }

bool shows_button_bar(int entry)
{
    if (entry < 0 || entry >= kWindowEntries)
        return false;
    for (std::int8_t b : window_table[entry].bar_set)
        if (b != 0)
            return true;
    return false;
}

int load_static(int record)
{
    int e = load_argument_list(record);
    current_list_number = -1;
    return e;
}

// Asks a context menu's record with its context flag and the click point set.
int ask_context_menu(int flag, int record, pf::Win window, int x, int y, int* value)
{
    context_menu_window = window;
    context_flags[flag] = true;
    context_point_x = x;
    context_point_y = y;
    ArgumentCell cell;
    int e = ask_argument(record, cell);
    // Cleared before the result is looked at, so that a failed question leaves no flag or point
    // behind. The choice functions run after this and cannot read the click from context_point_x
    // and context_point_y.
    context_flags[flag] = false;
    context_point_x = context_point_y = 0;
    context_menu_window = 0;
    if (e)
        return e;
    *value = cell.type == kTypeReal ? static_cast<int>(cell.value.r) : cell.value.i;
    return 0;
}

// Zero and -9999 stay silent; other codes are reported.
void show_result(int e)
{
    if (e && e != -9999 && e != -9998)
        report_error(e);
    else if (e == -9998)
        report_error(e);
}

}  // namespace

// ---- Pop-up menus ----

std::vector<PopupEntry> popup_entries()
{
    // Flattens the list into rows of depth 0 and 1, a submenu's entries directly after their head.
    // Ids keep the list position, so a skipped title or nameless entry leaves a gap in the
    // numbers.
    std::vector<PopupEntry> out;
    int i = first_is_title() ? 1 : 0;
    while (i < current_list_count) {
        if (!current_list[i].name) {
            ++i;
            continue;
        }
        PopupEntry e = parse_entry(i, 0);
        const char* value = current_list[i].value;
        long k = 0;
        // A value "$k" makes the next k list entries a submenu: with "$3" at index 2, entries 3, 4
        // and 5 belong to it and the loop goes on at 6. The count is cut at the end of the list,
        // and a nameless entry uses up a place without becoming a row.
        if (value && value[0] == '$' && (k = std::strtol(value + 1, nullptr, 10)) > 0) {
            int first = i + 1, last = std::min<int>(current_list_count, i + 1 + static_cast<int>(k));
            std::vector<PopupEntry> subs;
            for (int j = first; j < last; ++j)
                if (current_list[j].name)
                    subs.push_back(parse_entry(j, 1));
            e.submenu_entries = static_cast<int>(subs.size());
            for (std::size_t s = 0; s < subs.size(); ++s) {
                if (s == 0)
                    subs[s].separator_before = false;
                e.checked = e.checked || subs[s].checked;
            }
            if (out.empty())
                e.separator_before = false;
            out.push_back(e);
            out.insert(out.end(), subs.begin(), subs.end());
            i = last;
            continue;
        }
        // The pick list hides a "$" value; a pop-up does too unless it names a submenu.
        if (value && value[0] == '$') {
            ++i;
            continue;
        }
        if (out.empty())
            e.separator_before = false;
        out.push_back(e);
        ++i;
    }
    return out;
}

int track_definition_menu(pf::Win, int x, int y, int button)
{
    std::vector<PopupEntry> entries = popup_entries();
    if (entries.empty())
        return 0;
    if (popup_menu_tracker) {
        open_popup.entries = entries;
        open_popup.x = x;
        open_popup.y = y;
        int id = popup_menu_tracker(entries, x, y, button);
        open_popup = OpenPopup{};
        return id;
    }
    // Without a tracker the menu is one line, such as "1 Copy | 2 (Paste) -> 1": brackets mean
    // greyed, a star checked, ">" a submenu head and "|" a separator.
    std::string line;
    for (const PopupEntry& e : entries) {
        if (!line.empty())
            line += ' ';
        if (e.separator_before)
            line += "| ";
        line += std::to_string(e.id) + ' ';
        std::string text = menu_label(e.text);
        if (e.greyed)
            text = "(" + text + ")";
        if (e.checked)
            text = "*" + text;
        if (e.submenu_entries > 0)
            text += " >";
        line += text;
    }
    std::string answer;
    int chosen = 0;
    if (pf::ui_take_text_answer(answer)) {
        char* end = nullptr;
        long n = std::strtol(answer.c_str(), &end, 10);
        // The whole answer must be a number and name an entry that can be picked: greyed entries
        // and submenu heads are refused, and "2x" counts as Escape. An empty answer reads as 0,
        // which is no entry's id.
        for (const PopupEntry& e : entries)
            if (e.id == n && end && *end == '\0' && !e.greyed && e.submenu_entries == 0)
                chosen = e.id;
    }
    line += chosen ? " -> " + std::to_string(chosen) : std::string(" -> Escape");
    pf::ui_print_tagged("menu", line.c_str());
    return chosen;
}

// Lays out the top level only, so rows has one item per entry of depth 0. The widest label gets 18
// pixels on each side, where the tick and the arrow go, and 2 more for the border: a label of 60
// gives a width of 98.
PopupLayout popup_layout(const OpenPopup& popup)
{
    PopupLayout lay;
    pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    int width = 0;
    for (const PopupEntry& e : popup.entries)
        if (e.depth == 0)
            width = std::max(width, pf::text_extent(pf::kFontVariable, menu_label(e.text)));
    width += 2 * 18 + 2;
    int y = popup.y + 1;
    for (const PopupEntry& e : popup.entries) {
        if (e.depth != 0)
            continue;
        if (e.separator_before)
            y += 7;
        lay.rows.push_back(pf::Rect{popup.x + 1, y, popup.x + width - 1, y + m.line_height + 4});
        y += m.line_height + 4;
    }
    lay.frame = pf::Rect{popup.x, popup.y, popup.x + width, y + 1};
    return lay;
}

void paint_popup_menu(pf::Raster& r, const OpenPopup& popup)
{
    if (popup.entries.empty())
        return;
    PopupLayout lay = popup_layout(popup);
    const pf::Colour face = pf::sys_colour(pf::kColourButtonFace), text = pf::sys_colour(pf::kColourButtonText),
                     shadow = pf::sys_colour(pf::kColourButtonShadow), light = pf::sys_colour(pf::kColourButtonHighlight),
                     frame = pf::sys_colour(pf::kColourWindowFrame);
    const pf::Rect& f = lay.frame;
    pf::fill_rect(r, f.left, f.top, f.right - 1, f.bottom - 1, face);
    pf::fill_rect(r, f.left, f.top, f.right - 1, f.top, light);
    pf::fill_rect(r, f.left, f.top, f.left, f.bottom - 1, light);
    pf::fill_rect(r, f.left, f.bottom - 1, f.right - 1, f.bottom - 1, frame);
    pf::fill_rect(r, f.right - 1, f.top, f.right - 1, f.bottom - 1, frame);
    pf::TextMetrics m = pf::text_metrics(pf::kFontVariable);
    // Two counters are needed: i runs over all entries, which is how highlight counts, and row
    // over those of depth 0, for which popup_layout made rectangles.
    std::size_t row = 0;
    for (std::size_t i = 0; i < popup.entries.size(); ++i) {
        const PopupEntry& e = popup.entries[i];
        if (e.depth != 0)
            continue;
        const pf::Rect& rr = lay.rows[row++];
        // The two lines lie in the middle of the 7-pixel gap that popup_layout left above the row.
        if (e.separator_before) {
            pf::fill_rect(r, rr.left + 1, rr.top - 4, rr.right - 2, rr.top - 4, shadow);
            pf::fill_rect(r, rr.left + 1, rr.top - 3, rr.right - 2, rr.top - 3, light);
        }
        const bool hot = static_cast<int>(i) == popup.highlight;
        if (hot)
            pf::fill_rect(r, rr.left, rr.top, rr.right - 1, rr.bottom - 1, pf::sys_colour(pf::kColourHighlight));
        int baseline = rr.top + 2 + m.ascent;
        // The light copy, one pixel down and right, goes first so that the shadow-coloured text
        // lies on top and looks engraved; a highlighted row does without it.
        if (e.greyed && !hot)
            draw_menu_label(r, rr.left + 19, baseline + 1, e.text, light);
        pf::Colour c = e.greyed ? shadow : hot ? pf::sys_colour(pf::kColourHighlightText) : text;
        draw_menu_label(r, rr.left + 18, baseline, e.text, c);
        if (e.checked)
            for (int k = 0; k < 4; ++k) {
                pf::set_pixel(r, rr.left + 5 + k, baseline - 4 + k, c);
                pf::set_pixel(r, rr.left + 9 + k, baseline - k, c);
            }
        // Four columns of height 7, 5, 3 and 1 form an arrow pointing right.
        if (e.submenu_entries > 0)
            for (int k = 0; k < 4; ++k)
                pf::fill_rect(r, rr.right - 10 + k, baseline - 7 + k, rr.right - 10 + k, baseline - 1 - k, c);
    }
}

// ---- The list builders ----

int graphics_menu_states()
{
    if (int e = load_static(kGraphicsMenuListRecord))
        return e;
    // A window number out of range leaves c null. Entries 0 and 1 are then greyed for want of a
    // context, and 3 and 4 because the zoom counts as 1000.
    const int n = graphics_window_of_command;
    const bool valid = n >= 1 && n <= kGraphicsWindows;
    const GraphicsContext* c = valid ? &graphics_context(n) : nullptr;
    const bool locked = c && c->locked;
    const bool dialog = flag_test(kBitArgumentDialog) != 0;
    const int z = c ? c->zoom_factor : 1000;
    if (!c || c->recorded_command.empty() || locked || dialog)
        disable(0);
    if (!c || c->recorded_row < 1 || locked || dialog)
        disable(1);
    // Doubling the zoom (entry 2) is greyed from a factor of 16000 on, halving it (entry 3) at
    // 1000 or less.
    if (z > 15999)
        disable(2);
    if (z <= 1000) {
        disable(3);
        disable(4);
    }
    if (!flag_test(kBitGraphicsPicture))
        for (int i : {6, 7, 8})
            disable(i);
    // Of each pair only the entry that applies stays: unlock or lock, hide or show the bar.
    remove(locked ? 9 : 10);
    remove(shows_button_bar(n + 6) ? 12 : 11);
    drop_removed_entries();
    return 0;
}

int text_menu_states()
{
    if (int e = load_static(kTextMenuListRecord))
        return e;
    const TextView& v = text_views[last_activated_text_window == 2 ? 2 : 1];
    const bool selection = v.selection_anchor >= 0 && v.selection_end >= 0;
    // The marks come first: they address entries by their place in the static list.
    for (int i = 21; i <= 23; ++i)
        set_mark(i, i - 20 < option_item_count && option_items[i - 20].state ? '*' : '~');
    const bool text_on = option_item_count > 0 && option_items[0].state;
    if (!text_on)
        set_mark(26, '~');
    // Greying 9, 15 or 18 goes with removing the entries that follow them: a greyed entry holds no
    // submenu, so they would show at the top level. Without text output the same is done for 3 and
    // 6.
    if (flag_test(kBitTextOutput)) {
        if (!selection) {
            for (int i : {2, 9, 14, 15, 18})
                disable(i);
            for (int i : {10, 11, 16, 17, 19, 20})
                remove(i);
        }
    } else {
        for (int i : {0, 1, 2, 3, 6, 9, 12, 13, 14, 15, 18})
            disable(i);
        for (int i : {4, 5, 7, 8, 10, 11, 16, 17, 19, 20})
            remove(i);
    }
    remove(shows_button_bar(last_activated_text_window) ? 25 : 24);
    if (text_on)
        remove(27);
    drop_removed_entries();
    return 0;
}

int spreadsheet_menu_states()
{
    if (int e = load_static(kSpreadsheetMenuListRecord))
        return e;
    const bool edit = flag_test(kBitCellEdit) != 0, fixed = flag_test(kBitSheetFixedRows) != 0;
    const bool rows = flag_test(kBitRowsSelectable) != 0, group = flag_test(kBitGroupRows) != 0;
    if (!edit) {
        disable(0);
        disable(1);
        disable(2);
        if (fixed) {
            for (int i = 3; i <= 6; ++i)
                remove(i);
        } else {
            disable(5);
            disable(6);
        }
    } else {
        if (!flag_test(kBitPasteAvailable))
            disable(2);
        if (fixed)
            for (int i = 3; i <= 6; ++i)
                remove(i);
    }
    // Entries 7 to 16 stay only when rows can be selected. Entry 9 is shown only with
    // kBitGroupRows set, and even then greyed while no cell edit is on or selected_range_extent()
    // is 0.
    if (!rows) {
        for (int i = 7; i <= 16; ++i)
            remove(i);
    } else if (!edit) {
        for (int i : {7, 8, 10, 13})
            disable(i);
        if (group)
            disable(9);
        else
            remove(9);
    } else {
        if (selected_range_extent() == 0) {
            disable(8);
            if (group)
                disable(9);
            else
                remove(9);
        } else if (!group) {
            remove(9);
        }
        if (!flag_test(kBitGroupStart))
            disable(10);
    }
    drop_removed_entries();
    return 0;
}

// ---- Opening the menus ----

void open_graphics_menu(int n, int x, int y)
{
    // Graphics window n has table entry n + 6. A number out of range asks without a pane, and
    // graphics_menu_choice then does nothing.
    int value = 0;
    if (ask_context_menu(0, kGraphicsMenuRecord, n >= 1 && n <= kGraphicsWindows ? window_table[n + 6].pane : 0, x, y, &value) == 0)
        graphics_menu_choice(n, value);
}

void open_graphics_menu_at_centre()
{
    const int n = graphics_window_of_command;
    if (n < 1 || n > kGraphicsWindows || !graphics_window_open(n))
        return;
    const GraphicsContext& c = graphics_context(n);
    open_graphics_menu(n, c.client_width / 2, c.client_height / 2);
}

void open_text_menu(int window, int x, int y)
{
    int value = 0;
    if (ask_context_menu(1, kTextMenuRecord, window >= 1 && window <= 2 ? window_table[window].pane : 0, x, y, &value) == 0)
        text_menu_choice(window, value);
}

void open_text_menu_at_centre()
{
    const int w = output_text_window == 2 ? 2 : 1;
    const TextView& v = text_views[w];
    open_text_menu(w, v.pixel_width / 2, v.pixel_height / 2);
}

void open_spreadsheet_menu(int x, int y)
{
    int value = 0;
    int e = ask_context_menu(2, kSpreadsheetMenuRecord, window_table[sheet_view_number == 4 ? kEntryPreview : kEntryCommand].pane, x, y, &value);
    // A failed question never reaches spreadsheet_menu_choice, so the current cell is refreshed
    // here unless a cell edit is on.
    if (e == 0)
        spreadsheet_menu_choice(value);
    else if (!flag_test(kBitCellEdit))
        refresh_current_cell(0);
}

void open_spreadsheet_menu_at_centre()
{
    // The inner size is worked out from the whole window: a width of 400 with frame 4, border 1
    // and scroll bar 16 leaves 374, so x is 187. A window smaller than its own trim gives 0 rather
    // than a negative point.
    const WindowRecord& e = window_table[kEntryCommand];
    int w = e.width - 2 * pf::metric(pf::kFrameWidth) - 2 * pf::metric(pf::kBorderWidth) - pf::metric(pf::kVScrollWidth);
    int h = e.height - 2 * pf::metric(pf::kFrameHeight) - pf::metric(pf::kCaptionHeight) - pf::metric(pf::kHScrollHeight);
    open_spreadsheet_menu(std::max(0, w) / 2, std::max(0, h) / 2);
}

// ---- The choices ----

int set_entry_button_bar(int entry, int bar)
{
    if (entry < 0 || entry >= kWindowEntries)
        return 0;
    // The slots are cleared and the first takes the new number, 0 meaning no bar, which is what
    // shows_button_bar tests. The record stays changed even when building the bars fails.
    WindowRecord& e = window_table[entry];
    for (std::int8_t& b : e.bar_set)
        b = 0;
    e.bar_set[0] = static_cast<std::int8_t>(bar);
    if (build_button_bars(entry) < 0)
        return -10;
    // The frame lays its bar and pane out again.
    if (e.window) {
        pf::Rect r = pf::client_rect(e.window);
        pf::send_message(e.window, pf::kWmSize, pf::kSizeRestored, pf::make_size(r.width(), r.height()));
    }
    return 0;
}

void graphics_menu_choice(int n, int value)
{
    if (n < 1 || n > kGraphicsWindows || !graphics_window_open(n))
        return;
    // Calls below such as zoom_graphics are not given n, so the window has to be the current one
    // first.
    if (gfx.current != n)
        select_graphics_window(n);
    int e = 0;
    switch (value) {
    case 0: e = redraw_by_recorded_command(n); break;
    case 1: e = rerun_window_command(); break;
    case 2: zoom_graphics(2, -1, -1); break;
    case 3: zoom_graphics(0.5, -1, -1); break;
    case 4: zoom_graphics(0, -1, -1); break;
    case 5: {
        double fx = 0, fy = 0;
        // The place comes from click_state because ask_context_menu has already set the context
        // point back to 0. The y fraction is reversed, 0.25 becoming 0.75, and the zoom is left
        // out when the point cannot be converted.
        if (device_to_fraction(n, click_state.down_point.x, click_state.down_point.y, fx, fy) == 0)
            zoom_graphics(1, fx, 1 - fy);
        break;
    }
    case 6: e = print_graphics(0, 0, nullptr); break;
    case 7: e = copy_graphics(nullptr, 2); break;
    case 8: e = print_graphics(1, 1, nullptr); break;
    case 9: set_graphics_window_lock(1, n); break;
    case 10: set_graphics_window_lock(0, n); break;
    case 11: e = set_entry_button_bar(n + 6, 0); break;
    case 12: e = set_entry_button_bar(n + 6, 6); break;
    case 13: clear_graphics(1); break;
    default: break;
    }
    show_result(e);
    activate_window(n + 6);
}

void text_menu_choice(int window, int value)
{
    const int w = window == 2 ? 2 : 1;
    int e = 0;
    // Subtracting the first position of a group gives its option: 8 is option 1 of the second copy
    // group. Positions 3, 6, 9, 15 and 18 have no case and only activate the window.
    switch (value) {
    case 0: case 1: case 2: e = print_text_window(w, 0, 0, value, nullptr); break;
    case 4: case 5: e = copy_text_to_clipboard(w, 0, value - 4); break;
    case 7: case 8: e = copy_text_to_clipboard(w, 1, value - 7); break;
    case 10: case 11: e = copy_text_to_clipboard(w, 2, value - 10); break;
    case 12: case 13: case 14: e = print_text_window(w, 1, 1, value - 12, nullptr); break;
    case 16: case 17: e = colour_selected_lines(w, value); break;
    // The text colours ask as the line colours do: the second entry opens the colour chooser.
    case 19: case 20: e = colour_selected_text(w, value - 3); break;
    // Positions 21 to 23 toggle preferences 1 to 3, the same numbers under which text_menu_states
    // looks up their marks in option_items.
    case 21: case 22: case 23: toggle_preference(value - 20); break;
    case 24: e = set_entry_button_bar(w, 0); break;
    case 25: e = set_entry_button_bar(w, 2); break;
    case 26: clear_text_window(); break;
    case 27: toggle_preference(0); break;
    default: break;
    }
    show_result(e);
    activate_window(w);
}

void spreadsheet_menu_choice(int value)
{
    // Read before an event is delivered, so that the refresh further down depends on the state in
    // which the choice was made.
    const bool edit = flag_test(kBitCellEdit) != 0;
    // Indexed by menu position. Positions 3 and 4 share request 1, and 8 and 9 share request 20;
    // the second argument, 1 for positions 4 and 9, tells them apart.
    static const int requests[] = {13, 14, 15, 1, 1, 2, 12, 16, 20, 20, 21, 17, 18, 23};
    if (value >= 0 && value <= 13) {
        // The engine carries every request out through the main loop, after the question.
        request_cell_edit(requests[value], value == 4 || value == 9 ? 1 : 0);
        return;
    }
    if (value >= 14 && value <= 16) {
        // Positions 14 to 16 are delivered at once, as modes 1 to 3 of one event, and their result
        // is reported here, unlike the requests above.
        SheetEvent ev;
        ev.code = 23;
        ev.mode = value - 13;
        int r = deliver_sheet_event(ev);
        show_result(r);
        if (!edit)
            refresh_current_cell(0);
        return;
    }
    if (!edit)
        refresh_current_cell(0);
}

void reset_context_menus_for_tests()
{
    open_popup = OpenPopup{};
    popup_menu_tracker = nullptr;
    context_menu_window = 0;
    selected_range_extent = sheet_range_extent;
}

}  // namespace vr
