/*
 * Runs a stack of spreadsheet levels whose callbacks print their rows into text view 3 and answer
 * events about the cells. Requests to open, close or activate set main_state, and
 * serve_sheet_state turns that state into pushes, pops and events. Events reach the callback
 * through deliver_sheet_event, which first puts the level's own command arguments in place. What
 * the callback prints becomes visible when refresh_output calls redraw_sheet, which uses
 * sheet_phase to decide where the cursor goes. The cursor, the edit mode and the command line text
 * are shared by these steps, so their order matters.
 */
#include "framework/windows/spreadsheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/compiler.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_line.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/prompting.h"
#include "framework/command/running_command.h"
#include "framework/windows/sheet_arguments.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_records.h"
#include "platform/clock.h"
#include "platform/ui_headless.h"

namespace vr {

// Entries below sheet_level_count are open. The entry at sheet_level_count is the one being
// prepared: open_spreadsheet fills it and push_spreadsheet_level later counts it in. Being a fixed
// array, it keeps references to a level valid while the count changes.
SheetLevel sheet_levels[kSheetLevelLimit];
int sheet_level_count = 0;
CellCursor current_cell;
// -1: the cell's text is edited in the command line; 0: no edit; 1: digits are changed in place;
// 2: the up and down keys are step events answered by the callback.
int cell_edit_mode = 0;
SpreadsheetHooks spreadsheet_hooks;

// A null s writes an empty text, and a longer one is cut to text_size - 1 characters. Without a
// buffer the call does nothing, so callbacks may use it for events that carry no text.
void SheetEvent::set_text(const char* s)
{
    if (!text || text_size <= 0)
        return;
    std::snprintf(text, static_cast<std::size_t>(text_size), "%s", s ? s : "");
}

namespace {

constexpr int kBitSheetShown = 2;
constexpr int kBitRangeSelection = 3;
constexpr int kBitWideSheet = 17;
constexpr int kTimerFieldSelected = 1001;
constexpr int kFieldSelectedDelay = 200;

// Phases of the top level.
enum { kPhaseIdle = 0, kPhaseFirstDrawing, kPhaseRefresh, kPhaseCursorSet };
// Tells redraw_sheet what kind of drawing is being finished. It is set before the callback prints,
// and refresh_output redraws the sheet only while it is not idle.
int sheet_phase = kPhaseIdle;
// Guards against events inside events: while it is true dispatch_sheet_mode returns at once,
// cursor moves are put off and a newly selected field is announced later.
bool in_callback = false;
// Holds one key, so of several moves asked for during a callback the last one is carried out.
int deferred_move_key = 0;
// The text the field-selected event put into the command line.
std::string cell_line_text;
// The command line's text before an in-place edit started (restored when it ends).
std::string saved_command_line;
// A pending edit command and the range of rows it acts on.
int pending_edit_code = 0;
int pending_edit_argument = 0;
int range_other_end = 0;  // row offset of the range's other end from the cursor
// The line parked by the cell cases of run_command_line, for state 107.
std::string parked_line;
// Timer 1001: due time of the deferred field-selected event, 0 when not running.
std::uint32_t field_selected_due = 0;
// This flag, not the due time, decides whether the timer runs: stop_timers clears the flag and
// leaves the due time as it was.
bool field_selected_running = false;
std::string shown_title;

// One field of a line, unpacked from its descriptor record. start and end are zero-based character
// positions, end being one past the last character.
struct Field {
    int kind = 0, ident = 0, start = 0, end = 0;
};

void scroll_sheet(int lines);

TextView& body() { return text_views[3]; }

bool line_in_header(int line) { return line < sheet_header_view.count; }

// The result points into the view's own storage, so writing through it changes the sheet. A line
// takes characters_per_line + 1 bytes there, the extra one for the terminator; a line outside the
// sheet gives null.
char* line_chars(int line)
{
    if (line < 0 || line >= sheet_line_count())
        return nullptr;
    TextView& v = line_in_header(line) ? sheet_header_view : body();
    int n = line_in_header(line) ? line : line - sheet_header_view.count;
    return &v.texts[static_cast<std::size_t>(n) * (v.characters_per_line + 1)];
}

std::uint8_t* line_descriptor(int line)
{
    if (line < 0 || line >= sheet_line_count())
        return nullptr;
    TextView& v = line_in_header(line) ? sheet_header_view : body();
    int n = line_in_header(line) ? line : line - sheet_header_view.count;
    return &v.descriptors[static_cast<std::size_t>(n) * v.descriptor_size];
}

// A descriptor starts with the byte length of its records, followed by records of six bytes: kind
// and ident, high byte first, then start and end. A length of 12 gives two fields; an incomplete
// record at the end is skipped.
std::vector<Field> line_fields(int line)
{
    std::vector<Field> out;
    const std::uint8_t* d = line_descriptor(line);
    if (!d)
        return out;
    int length = d[0];
    const char* text = line_chars(line);
    int text_length = static_cast<int>(std::strlen(text));
    for (int k = 0; k + 6 <= length; k += 6) {
        const std::uint8_t* r = d + 1 + k;
        Field f;
        f.kind = (r[0] << 8) | r[1];
        f.ident = (r[2] << 8) | r[3];
        // Both ends are held to the text's length, so that code cutting out start to end stays
        // inside the line. For a text of 10 characters a record of 8 to 14 becomes 8 to 10, and an
        // end before its start becomes an empty field.
        f.start = std::min<int>(r[4], text_length);
        f.end = std::min<int>(std::max<int>(r[5], r[4]), text_length);
        out.push_back(f);
    }
    return out;
}

bool selectable(const Field& f) { return (f.kind & kCellGreyed) == 0; }

SheetLevel* top_level() { return sheet_level_count > 0 ? &sheet_levels[sheet_level_count - 1] : nullptr; }
// The slot above the top level, or null when the stack is full. Settings made between
// open_spreadsheet and the push belong there.
SheetLevel* opening_level()
{
    return sheet_level_count < kSheetLevelLimit ? &sheet_levels[sheet_level_count] : nullptr;
}

void print_tagged(const char* tag, const char* text)
{
    if (spreadsheet_hooks.print_tagged)
        spreadsheet_hooks.print_tagged(tag, text);
}

// The cell of a command-argument table: its table code is the level's command row and its
// column one of that command's arguments.
int argument_of_cell(int kind, int ident)
{
    SheetLevel* L = top_level();
    if (!L || !is_cell_code(ident))
        return -1;
    int element = cell_code_column(ident);
    // The kind carries more than the table code, so just the low 11 bits are compared with the
    // command row. Elements beyond the kept arguments are refused, because they index L->cells
    // later.
    if ((kind & 0x7ff) != (L->command_row & 0x7ff) || L->command_row < 0 || element < 0 ||
        element >= L->argument_count)
        return -1;
    return element;
}

// The command's argument record decides when there is one; otherwise the type and length of the
// kept argument do. make_current passes the answer on to the parsing of the cell's text.
bool cell_shows_text_argument(int kind, int ident)
{
    int element = argument_of_cell(kind, ident);
    if (element < 0)
        return false;
    int record = argument_record_of_command(top_level()->command_row, element);
    const ArgumentDescriptor* d = argument_record(record);
    if (d)
        return (d->value_type & 0x0f) == kTypeChar && (d->value_type & kShapeOneDim);
    const ArgumentCell& c = top_level()->cells[element];
    return c.type == kTypeChar && c.length > 0;
}

void print_cell_line()
{
    if (current_cell.kind == 0)
        return;
    const char* text = line_chars(current_cell.line);
    std::string chars = text ? std::string(text + current_cell.start, text + current_cell.end) : "";
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%d %d 0x%04x %d '%s'", current_cell.line + 1, current_cell.start + 1,
                  current_cell.kind, current_cell.ident, chars.c_str());
    print_tagged("cell", buffer);
}

std::string current_chars()
{
    const char* text = line_chars(current_cell.line);
    if (!text || current_cell.kind == 0)
        return {};
    return std::string(text + current_cell.start, text + current_cell.end);
}

// Replaces exactly the characters of the field, so the rest of the line and the other fields'
// positions stay put. In a field 6 wide, "42" is followed by four blanks, and a longer text is cut
// at 6.
void write_current_chars(const std::string& chars)
{
    char* text = line_chars(current_cell.line);
    if (!text || current_cell.kind == 0)
        return;
    int width = current_cell.end - current_cell.start;
    for (int i = 0; i < width; ++i)
        text[current_cell.start + i] = i < static_cast<int>(chars.size()) ? chars[static_cast<std::size_t>(i)] : ' ';
    body().painted = false;
}

void stop_timers()
{
    field_selected_running = false;
}

// Scrolls the view so that a line of the scrolling rows is visible.
void scroll_line_into_view(int line)
{
    if (line_in_header(line))
        return;
    TextView& v = body();
    int row = line - sheet_header_view.count;
    // The view moves just far enough. With 10 visible lines and top 0, row 12 sets top to 3, so
    // that rows 3 to 12 show; a row above the top becomes the top itself.
    if (row < v.top)
        v.top = row;
    else if (row >= v.top + v.visible_lines)
        v.top = row - v.visible_lines + 1;
    v.top = std::max(0, std::min(v.top, std::max(0, v.count - 1)));
    v.painted = false;
}

// A field made current while a callback runs (the first drawing happens inside the open event)
// is announced when the callback has returned.
bool field_selected_after_callback = false;

void field_selected_now()
{
    if (in_callback) {
        field_selected_after_callback = true;
        return;
    }
    dispatch_sheet_mode(kSheetEventSelected);
}

// Makes a field the current cell and announces it. The old timer is stopped first, so that a
// delayed event for the previous field does not arrive for this one, and the command line is
// emptied before the selected event, which may fill it again.
void make_current(int line, const Field& f, bool at_once)
{
    stop_timers();
    current_cell = CellCursor{};
    current_cell.kind = f.kind;
    current_cell.ident = f.ident;
    current_cell.line = line;
    current_cell.start = f.start;
    current_cell.end = f.end;
    current_cell.width = f.end - f.start;
    current_cell.in_header = line_in_header(line) ? 1 : 0;
    std::string chars = current_chars();
    current_cell.value = parse_cell_text(chars, f.kind, cell_shows_text_argument(f.kind, f.ident));
    // The value and the characters as first shown are kept apart from the working copy.
    // cancel_cell_edit puts them back, and deliver_to_cell shows the characters again when a value
    // is refused.
    current_cell.saved = current_cell.value;
    current_cell.saved_chars = chars;
    current_cell.caret = first_cell_caret(chars);
    cell_edit_mode = 0;
    cell_line_text.clear();
    clear_command_line();
    scroll_line_into_view(line);
    body().painted = false;
    print_cell_line();
    // While a message box is up the field-selected event waits (timer 1001) until it is gone.
    if (at_once && !message_box_asking) {
        field_selected_now();
    } else {
        field_selected_due = pf::tick_ms() + kFieldSelectedDelay;
        field_selected_running = true;
    }
}

void forget_current_cell()
{
    stop_timers();
    current_cell = CellCursor{};
    cell_edit_mode = 0;
    cell_line_text.clear();
}

// A label and the same label marked (a chosen entry) are one field.
bool same_field_kind(int a, int b)
{
    auto label = [](int k) { return cell_class(k) == kClassLabel || cell_class(k) == kClassMarkedLabel; };
    if (label(a) && label(b))
        return (a & ~kCellClassMask) == (b & ~kCellClassMask);
    return a == b;
}

bool find_field(int kind, int ident, int near_line, int* line_out, Field* out)
{
    int best = -1;
    Field found;
    int count = sheet_line_count();
    for (int line = 0; line < count; ++line) {
        for (const Field& f : line_fields(line)) {
            if (same_field_kind(f.kind, kind) && f.ident == ident && selectable(f)) {
                if (best < 0 || std::abs(line - near_line) < std::abs(best - near_line)) {
                    best = line;
                    found = f;
                }
            }
        }
    }
    if (best < 0)
        return false;
    *line_out = best;
    *out = found;
    return true;
}

// The first selectable field at or after (line, column), searching on through later lines.
bool field_at_or_after(int line, int column, int* line_out, Field* out)
{
    int count = sheet_line_count();
    for (int l = std::max(0, line); l < count; ++l) {
        for (const Field& f : line_fields(l)) {
            // The column limits the search on the starting line alone; on later lines the first
            // selectable field will do.
            if (selectable(f) && (l > line || f.start >= column)) {
                *line_out = l;
                *out = f;
                return true;
            }
        }
    }
    return false;
}

void report_sheet_result(int r)
{
    if (r != 0 && r != kShownMessage && r != kCancelled)
        report_error(r);
}

// Describes the current cell to the callback. An ident that is a cell code is split into row and
// column; another ident is taken as the row itself, with element -1.
void fill_event_from_cell(SheetEvent& e)
{
    e.field = current_cell.kind & ~kCellClassMask;
    if (is_cell_code(current_cell.ident)) {
        e.first_row = cell_code_row(current_cell.ident);
        e.element = cell_code_column(current_cell.ident);
    } else {
        e.first_row = current_cell.ident;
        e.element = -1;
    }
    e.last_row = e.first_row;
    e.range = 0;
    // The event's rows are put in ascending order whichever way the range was extended. From row
    // 10, an other end of -3 gives rows 7 to 10 and +3 gives rows 10 to 13; range is 3 in both
    // cases.
    if (range_other_end != 0) {
        e.range = std::abs(range_other_end);
        if (range_other_end < 0)
            e.first_row += range_other_end;
        else
            e.last_row += range_other_end;
    }
    int t = current_cell.value.type;
    // A cell without a value is reported as 3, the same as a text cell.
    e.value_type = t == kCellInt ? 1 : t == kCellReal ? 2 : 3;
    e.int_value = current_cell.value.int_value;
    e.real_value = current_cell.value.real_value;
}

// A char argument of length 0 is a single byte and is written as its number, while one with a
// length is written as text. A null text pointer gives an empty text.
std::string argument_value_text(int element)
{
    SheetLevel* L = top_level();
    if (!L || element < 0 || element >= L->argument_count)
        return {};
    const ArgumentCell& c = L->cells[element];
    char buffer[kCaptureTextSize + 8];
    if (c.type == kTypeReal)
        std::snprintf(buffer, sizeof buffer, "%.10g", c.value.r);
    else if (c.type == kTypeChar && c.length > 0)
        std::snprintf(buffer, sizeof buffer, "%s", c.value.p ? static_cast<const char*>(c.value.p) : "");
    else if (c.type == kTypeChar)
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<unsigned char>(c.value.c));
    else
        std::snprintf(buffer, sizeof buffer, "%d", c.value.i);
    return buffer;
}

// The level's own copy of the running command's arguments.
void keep_running_command(SheetLevel& L)
{
    L.command_row = current_command;
    L.argument_count = std::max(0, std::min(arg_count, kCaptureCells));
    for (int i = 0; i < kCaptureCells; ++i) {
        L.cells[i] = ArgumentCell{};
        L.texts[i][0] = 0;
        // The vector points at this level's own cells, so a level must stay where it is: a copy of
        // the struct would still refer to the cells of the original.
        L.vector[i] = &L.cells[i];
    }
    for (int i = 0; i < L.argument_count; ++i) {
        if (!arg_vector || !arg_vector[i])
            continue;
        const ArgumentCell& from = *arg_vector[i];
        ArgumentCell& to = L.cells[i];
        to = from;
        if (from.type == kTypeChar && from.length > 0) {
            const char* t = from.value.p ? static_cast<const char*>(from.value.p) : "";
            std::snprintf(L.texts[i], kCaptureTextSize, "%s", t);
            // The copied cell still points at the running command's text, so it is turned to the
            // level's copy, which remains when that command has ended. The length counts the
            // terminator: "abc" gives 4.
            to.value.p = L.texts[i];
            to.length = static_cast<std::int16_t>(std::strlen(L.texts[i]) + 1);
        } else if (from.length > 0) {
            // Arrays are not kept: the sheet shows scalars and texts.
            to = ArgumentCell{};
        }
    }
}

// The level must already be counted in sheet_level_count, because set_spreadsheet_header_rows
// stores the number in the top level. The window is sized after the header rows, so its count of
// visible lines is the one that stays.
void show_level(SheetLevel& L)
{
    forget_current_cell();
    set_spreadsheet_header_rows(L.header_rows);
    size_spreadsheet_window(L.rows, L.width_mode);
    clear_text_view(3, 0);
}

void paint_now() { body().painted = false; }

void redraw_sheet()
{
    bool plain_refresh = sheet_phase == kPhaseRefresh;
    bool first = sheet_phase == kPhaseFirstDrawing;
    // The phase is read and cleared before a field is made current. The selected event sent from
    // there may ask for a new refresh, and clearing later would lose that request.
    sheet_phase = kPhaseIdle;
    for (int line = 0; line < sheet_line_count(); ++line)
        print_tagged("sheet", line_chars(line));
    std::string title = spreadsheet_window_title();
    if (title != shown_title) {
        shown_title = title;
        print_tagged("sheet-title", title.c_str());
    }
    paint_now();
    SheetLevel* L = top_level();
    // A plain refresh stops here and leaves the cursor to whoever sent the event, as
    // deliver_to_cell does with restore_cursor. A cursor set by the callback is looked up below,
    // and a first drawing falls back on the first selectable field.
    if (!L || plain_refresh)
        return;
    int line = 0;
    Field f;
    if (L->cursor_field != 0 && find_field(L->cursor_field, L->cursor_row, 0, &line, &f)) {
        make_current(line, f, true);
        if (first && L->cursor_enter && cell_class(f.kind) == kClassStepNumber)
            switch_cell_edit(1);
    } else if (first) {
        if (field_at_or_after(0, 0, &line, &f))
            make_current(line, f, true);
    }
}

// Restores the cursor after an event: to the same cell, or the next field after where it was.
void restore_cursor(int kind, int ident, int line, int start)
{
    // With a level about to open or close, or none left, selecting a field now would send an event
    // for a sheet that is going away.
    if (main_state == 108 || main_state == 109 || main_state == 110 || sheet_level_count == 0)
        return;
    int l = 0;
    Field f;
    if (find_field(kind, ident, line, &l, &f)) {
        if (cell_class(f.kind) == kClassLabel) {
            // A label the cursor was on becomes a marked label.
            std::uint8_t* d = line_descriptor(l);
            for (int k = 0; d && k + 6 <= d[0]; k += 6) {
                std::uint8_t* r = d + 1 + k;
                // The class bits are changed in the line's descriptor itself, high byte first, so
                // later searches find the marked kind. f.kind follows, so that the current cell is
                // recorded with the same kind.
                if (((r[0] << 8) | r[1]) == f.kind && ((r[2] << 8) | r[3]) == f.ident) {
                    int marked = (f.kind & ~kCellClassMask) | kClassMarkedLabel;
                    r[0] = static_cast<std::uint8_t>(marked >> 8);
                    r[1] = static_cast<std::uint8_t>(marked & 0xff);
                    f.kind = marked;
                }
            }
        }
        make_current(l, f, true);
    } else if (field_at_or_after(line, start + 1, &l, &f)) {
        // The field is gone, so the search goes on behind its old place: start + 1 keeps it from
        // settling on another field that begins at the same column.
        make_current(l, f, true);
    }
}

// Sends an event about the current cell and brings the cursor back afterwards. The cell's place is
// copied first and the cell forgotten, so no stale cursor exists while the callback changes or
// redraws the sheet.
int deliver_to_cell(SheetEvent& e)
{
    int kind = current_cell.kind, ident = current_cell.ident, line = current_cell.line, start = current_cell.start;
    std::string shown = current_cell.saved_chars;
    bool value_event = e.code == kSheetEventValue;
    forget_current_cell();
    int r = deliver_sheet_event(e);
    report_sheet_result(r);
    // Skipped when the callback has asked for a redraw, since the rows are then written anew.
    // Otherwise the cursor is filled in just far enough for write_current_chars and its kind is
    // cleared again.
    if (r != 0 && value_event && sheet_phase == kPhaseIdle) {
        // The value was refused: the cell shows what it showed before.
        int l = 0;
        Field f;
        if (find_field(kind, ident, line, &l, &f)) {
            current_cell.line = l;
            current_cell.start = f.start;
            current_cell.end = f.end;
            current_cell.kind = f.kind;
            write_current_chars(shown);
            current_cell.kind = 0;
        }
    }
    restore_cursor(kind, ident, line, start);
    return r;
}

// The argument of the level's command that a value event for one of its cells changes.
int store_cell_argument(SheetLevel& L, const SheetEvent& e)
{
    // An event that is no value event, or whose cell belongs to another table, returns 0: there is
    // nothing to store and the callback deals with it alone.
    if (e.code != kSheetEventValue || e.element < 0 || e.element >= L.argument_count ||
        (e.field & 0x7ff) != (L.command_row & 0x7ff))
        return 0;
    return set_argument_from_value(e, *L.vector[e.element], L.texts[e.element]);
}

}  // namespace

// ---- The stack ----

int sheet_level_count_now() { return sheet_level_count; }

// Prepares the slot above the top level and leaves the opening itself to state 108. The slot is
// cleared here, so columns, cell frames, cursor and title for the new level have to be set after
// this call and before the state is served.
void open_spreadsheet(SheetCallback callback, int rows, int width_mode)
{
    SheetLevel* L = opening_level();
    if (!L)
        return;  // a 17th level is ignored
    *L = SheetLevel{};
    L->callback = callback;
    L->rows = rows;
    L->width_mode = width_mode;
    keep_running_command(*L);
    if (menu_mode == -1) {
        // A command captured from a menu: its arguments are edited in the argument dialog.
        L->captured = true;
        menu_mode = -2;
        // A captured level is counted without being pushed and shows no sheet. The close event
        // sent after the dialog takes it off again, with mode 0 when the dialog returned 0 and -1
        // otherwise; without a dialog hook the arguments count as accepted.
        ++sheet_level_count;
        int r = spreadsheet_hooks.show_argument_dialog ? spreadsheet_hooks.show_argument_dialog(callback) : 0;
        if (r == 0) {
            SheetEvent e;
            e.code = kSheetEventClose;
            e.mode = 0;
            report_sheet_result(deliver_sheet_event(e));
        } else {
            SheetEvent e;
            e.code = kSheetEventClose;
            e.mode = -1;
            report_sheet_result(deliver_sheet_event(e));
        }
        return;
    }
    main_state = 108;
}

void set_spreadsheet_rows(int n)
{
    if (SheetLevel* L = top_level()) {
        L->rows = n;
        size_spreadsheet_window(n, L->width_mode);
    }
}

void set_spreadsheet_header_rows(int n)
{
    n = std::max(0, std::min(n, kSheetHeaderRowLimit));
    if (SheetLevel* L = top_level())
        L->header_rows = n;
    sheet_header_rows = n;
    TextView& v = body();
    int header_height = v.line_height * n + 2;
    int rows = (v.pixel_height - header_height + 4) / std::max(1, v.line_height) + 1;
    v.visible_lines = std::max(1, std::min(rows, v.capacity));
}

void set_spreadsheet_columns(int n, std::initializer_list<int> title_code_pairs)
{
    SheetLevel* L = opening_level();
    if (!L)
        return;
    n = std::max(0, std::min(n, kSheetColumnLimit));
    std::vector<int> v(title_code_pairs);
    // The list is read as pairs of title and code, and a single number at the end is dropped. With
    // n = 3 and four numbers just two columns are set, so the loop stays inside the list.
    int given = static_cast<int>(v.size()) / 2;
    L->column_count = std::min(n, given);
    for (int i = 0; i < L->column_count; ++i) {
        L->column_titles[i] = v[static_cast<std::size_t>(2 * i)];
        L->column_codes[i] = v[static_cast<std::size_t>(2 * i + 1)];
    }
}

void enable_cell_frames()
{
    if (SheetLevel* L = opening_level())
        L->cell_frames = 1;
}

void set_spreadsheet_cursor(int field, int row, int enter)
{
    // During a refresh the call moves the cursor of the level being redrawn, and the changed phase
    // tells redraw_sheet to go there. During a first drawing it also means the top level; at other
    // times it means the level being prepared.
    if (sheet_phase == kPhaseRefresh || sheet_phase == kPhaseCursorSet) {
        if (SheetLevel* L = top_level()) {
            L->cursor_field = field;
            L->cursor_row = row;
            L->cursor_enter = enter != 0;
            sheet_phase = kPhaseCursorSet;
        }
        return;
    }
    SheetLevel* L = sheet_phase == kPhaseFirstDrawing ? top_level() : opening_level();
    if (!L)
        return;
    L->cursor_field = field;
    L->cursor_row = row;
    L->cursor_enter = enter != 0;
}

void set_level_title(const char* text)
{
    // Inside a callback or a drawing the title belongs to the level on show; otherwise a sheet is
    // being prepared and the slot above gets it. pending_level_title follows in the first case
    // alone.
    SheetLevel* L = in_callback || sheet_phase != kPhaseIdle ? top_level() : opening_level();
    if (!L)
        return;
    std::snprintf(L->title, sizeof L->title, "%s", text ? text : "");
    if (L == top_level())
        pending_level_title = L->title;
}

void set_sheet_title_message(int n)
{
    if (n == 0)
        n = -1;
    char text[kSheetTitleSize];
    format_message_into(text, sizeof text, n, {});
    set_level_title(text);
    if (output_prefs.output_echo && n != -1)
        echo_lines(text, 0);
}

namespace {
int help_topic = 0;
}

void set_sheet_title_and_help(int help, int)
{
    SheetLevel* L = top_level();
    // The first call after a level is shown decides; later ones are ignored until a push or pop
    // clears help_set.
    if (!L || L->help_set)
        return;
    L->help_set = true;
    // A positive number gives topic 0, 0 gives 8191, and a negative one gives its positive value,
    // so -12 becomes 12.
    help_topic = help > 0 ? 0 : help == 0 ? 8191 : -help;
    pending_level_title = L->title;
}

int sheet_help_topic() { return help_topic; }

std::string spreadsheet_window_title()
{
    std::string t;
    // Titles run from the top level down: with "Files" below and "Details" on top the result is
    // "Details < Files". The index test keeps the separator even when the top title is empty.
    for (int i = sheet_level_count - 1; i >= 0; --i) {
        if (!t.empty() || i != sheet_level_count - 1)
            t += " < ";
        t += sheet_levels[i].title;
    }
    return t;
}

// Just leaves the request in main_state, so a callback can close its own sheet: the pop happens
// when the state is served.
void request_close_spreadsheet() { main_state = 109; }

// The count is held to the open levels before it is coded into the state: asking for 5 with 3 open
// gives 119.
void close_spreadsheet_levels(int n) { main_state = 116 + std::max(0, std::min(n, sheet_level_count)); }

int confirm_command() { return show_message_box(kConfirmMessage); }

void refresh_spreadsheet()
{
    if (sheet_level_count == 0)
        return;
    // A first drawing keeps its phase, because as a plain refresh it would end without a cursor.
    if (sheet_phase != kPhaseFirstDrawing)
        sheet_phase = kPhaseRefresh;
    clear_text_view(3, 1);
}

int refresh_output()
{
    if (sheet_level_count > 0 && sheet_phase != kPhaseIdle && output_window == sheet_view_number) {
        // A line that has not been ended yet is written out first; otherwise the last row would be
        // absent from the redrawn sheet and its fields could not be found.
        if (output_line_state.length > 0 || output_line_state.descriptor_length > 0)
            output_flush_line();
        redraw_sheet();
    } else if (output_line_state.length > 0 && output_window == sheet_view_number) {
        output_flush_line();
    }
    output_window = output_text_window;
    // The overflow mark is cleared as it is reported, so one overfull sheet gives one message.
    if (view_overflow) {
        view_overflow = false;
        return kSheetFullMessage;
    }
    return 0;
}

// Runs the top level's callback for one event. The callback sees the level's command and kept
// arguments as the current ones, including a value just typed into a cell. The result is the
// callback's, or the failure of storing that value.
int deliver_sheet_event(SheetEvent& e)
{
    if (sheet_level_count <= 0)
        return 0;
    SheetLevel& L = sheet_levels[sheet_level_count - 1];
    reset_run_state();
    current_command = L.command_row;
    arg_vector = L.vector;
    arg_count = L.argument_count;
    int r = store_cell_argument(L, e);
    // A value the argument does not accept ends the event here, and the callback does not hear of
    // it.
    if (r != 0)
        return r;
    if (e.code == kSheetEventClose && (e.mode == 0 || e.mode == -1)) {
        // The level is taken off before its callback runs, so a callback that asks for the top
        // level then gets the one below. L stays usable, since the array entry is not cleared. A
        // close event with mode 1 does not come here and leaves the level open.
        --sheet_level_count;
        // A captured level above another captured one is part of the same command. When the lowest
        // of them closes with mode 0, the callback is first asked for a record text and the
        // command is set to run with the edited arguments; with mode -1 just the menu mode is
        // reset.
        bool outermost_capture = L.captured && (sheet_level_count == 0 || !sheet_levels[sheet_level_count - 1].captured);
        if (outermost_capture) {
            if (e.mode == 0) {
                char record[kSheetValueTextSize] = "";
                SheetEvent q = e;
                q.code = kSheetEventRecord;
                q.text = record;
                q.text_size = sizeof record;
                if (const char* t = ctable_find_text_of(L.command_row, 94, 92))
                    q.set_text(t);
                in_callback = true;
                int rr = L.callback ? L.callback(q) : 0;
                in_callback = false;
                report_sheet_result(rr);
                set_level_command(q.text ? q.text : nullptr);
            }
            menu_mode = 0;
        }
    }
    in_callback = true;
    r = L.callback ? L.callback(e) : 0;
    in_callback = false;
    if (field_selected_after_callback) {
        field_selected_after_callback = false;
        // The cell is tested again, because the callback may have closed the sheet or dropped the
        // cursor since the field was selected.
        if (current_cell.kind != 0)
            dispatch_sheet_mode(kSheetEventSelected);
    }
    if (deferred_move_key) {
        int key = deferred_move_key;
        // Cleared before the move, because the move selects a field and so comes back into this
        // function, where the same key would be carried out again.
        deferred_move_key = 0;
        move_cell_cursor(key);
    }
    return r;
}

// Translates a state or event code into an event for the top level. Open and close need no cell;
// the other codes need a current cell, a range selection or a pending edit.
void dispatch_sheet_mode(int code)
{
    if (in_callback)
        return;
    if (code == kSheetEventOpen || (code & 0xf000) == 0x1000) {
        stop_timers();
        SheetEvent e;
        if (code == kSheetEventOpen) {
            e.code = kSheetEventOpen;
            e.mode = 0;
        } else {
            e.code = kSheetEventClose;
            // The close mode is packed as mode + 1, which makes room for -1: 0x1000 is mode -1,
            // 0x1001 is mode 0 and 0x1002 is mode 1.
            e.mode = (code - 0x1000) - 1;
        }
        report_sheet_result(deliver_sheet_event(e));
        return;
    }
    // Selecting a field follows directly on other events, so it leaves the message line alone; a
    // message those events have just shown would vanish otherwise. The step codes 9 to 11 leave it
    // too.
    if (code != kSheetEventSelected && (code < 9 || code > 11))
        clear_message_line(0);
    if (current_cell.kind == 0 && !flag_test(kBitRangeSelection) && pending_edit_code == 0)
        return;
    SheetEvent e;
    fill_event_from_cell(e);
    int cls = cell_class(current_cell.kind);
    if (code == kSheetEventSelected) {
        char buffer[kSheetLineTextSize] = "";
        e.code = kSheetEventSelected;
        e.text = buffer;
        e.text_size = sizeof buffer;
        int element = argument_of_cell(current_cell.kind, current_cell.ident);
        // For a value cell that stands for a command argument the text comes from the kept
        // argument, and the callback is not asked. This gives the full value even where the field
        // is too narrow to show it.
        if (element >= 0 && (cls == kClassNumber || cls == kClassPickNumber || cls == kClassPickText)) {
            e.set_text(argument_value_text(element).c_str());
        } else {
            int r = deliver_sheet_event(e);
            report_sheet_result(r);
        }
        if (buffer[0])
            set_command_line_text(buffer);
        // A value cell is edited in the command line, even while it shows an empty text.
        if (buffer[0] || current_cell.value.type != kCellNoValue) {
            // The text is remembered as it was put into the command line. Comparing the two later
            // tells whether the user has changed it.
            cell_line_text = buffer;
            cell_edit_mode = -1;
        }
        return;
    }
    if (code >= 9 && code <= 11) {
        e.code = code;
        int r = deliver_sheet_event(e);
        // A step that succeeds takes the new value from the event, where the callback left it.
        // Entry state 2 marks the value as stepped rather than typed, which the later value event
        // passes on as mode 1.
        if (r == 0 && code != kSheetEventStepStart) {
            if (current_cell.value.type == kCellInt)
                current_cell.value.int_value = e.int_value;
            else
                current_cell.value.real_value = e.real_value;
            current_cell.entry_state = 2;
            format_cell_value();
        }
        report_sheet_result(r);
        return;
    }
    if (code == 107) {
        std::string line = parked_line;
        parked_line.clear();
        // A line that differs from what the cell put there is sent as typed text. An unchanged
        // line means no more than accepting the cell, and goes on as state 106.
        if (line != cell_line_text) {
            char buffer[kSheetValueTextSize];
            std::snprintf(buffer, sizeof buffer, "%s", line.c_str());
            e.code = kSheetEventTyped;
            e.text = buffer;
            e.text_size = sizeof buffer;
            deliver_to_cell(e);
            return;
        }
        code = 106;
    }
    // The activation of the current field.
    char buffer[kSheetValueTextSize] = "";
    e.text = buffer;
    e.text_size = kSheetPickTextSize;
    // The order of the cases matters: a pending edit command comes before a changed value, and
    // that before the plain meaning of the field. The pending code is cleared before it is
    // delivered, so it acts once.
    if (pending_edit_code != 0) {
        e.code = pending_edit_code;
        e.mode = pending_edit_argument;
        pending_edit_code = 0;
    } else if (current_cell.entry_state != 0) {
        e.code = kSheetEventValue;
        e.mode = current_cell.entry_state == 2 ? 1 : 0;
        e.text_size = sizeof buffer;
        if (current_cell.value.type == kCellText) {
            std::string t = current_chars();
            // write_current_chars fills the field with blanks, so they are removed again before
            // the text is sent: "ab" in a field 5 wide arrives as "ab".
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            e.set_text(t.c_str());
        }
        cell_edit_mode = 0;
    } else if (current_cell.value.type != kCellNoValue) {
        // The value was not changed, so there is nothing to store. A pick cell offers its choices;
        // another value cell just ends its edit without an event.
        if ((cls == kClassPickNumber || cls == kClassPickText) && cell_edit_mode <= 0) {
            e.code = kSheetEventPick;
            e.set_text(current_chars().c_str());
        } else {
            switch_cell_edit(0);
            return;
        }
    } else if (cls == kClassRowField || (cls == kClassAction && e.element == 0)) {
        // Rows are chosen in two steps. Activation without accept starts a range at this row and
        // reports it as selected; activation with accept sends the rows event for the range
        // reached by then.
        if (!current_cell.accept) {
            flag_set(kBitRangeSelection);
            range_other_end = 0;
            e.code = kSheetEventSelected;
            report_sheet_result(deliver_sheet_event(e));
            return;
        }
        e.code = kSheetEventRows;
    } else {
        e.code = kSheetEventPick;
        e.set_text(current_chars().c_str());
    }
    // The code is kept aside because the callback receives the event by reference and may change
    // it.
    int event_code = e.code;
    deliver_to_cell(e);
    if ((event_code == 1 || event_code == 15) && current_cell.kind != 0 && !current_cell.in_header) {
        TextView& v = body();
        int row = current_cell.line - sheet_header_view.count;
        // Scrolls one line ahead of the cursor near the lower edge. With top 0, 10 visible lines
        // and 30 rows, a cursor on row 8 or 9 moves top to 1, so that a further row comes into
        // view.
        if (row >= v.top + v.visible_lines - 2 && v.top + v.visible_lines < v.count)
            ++v.top;
    }
}

// Counts the prepared level in, shows it and sends its open event. The phase and main_state are
// set before that event, because the callback's output is drawn by the phase and the callback may
// request another state, which must not be overwritten.
void push_spreadsheet_level()
{
    if (sheet_level_count >= kSheetLevelLimit) {
        main_state = 0;
        return;
    }
    SheetLevel& L = sheet_levels[sheet_level_count];
    ++sheet_level_count;
    show_level(L);
    sheet_phase = kPhaseFirstDrawing;
    main_state = 0;
    if (sheet_level_count < kSheetLevelLimit)
        std::snprintf(sheet_levels[sheet_level_count].title, kSheetTitleSize, " ");
    L.help_set = false;
    pending_level_title = L.title;
    bar_label_state = 0;
    dispatch_sheet_mode(kSheetEventOpen);
}

// Closes the top level with mode 0 or -1. The close event lowers the count, so afterwards either
// the window is hidden or the level below is shown afresh: it gets an open event, prints its rows
// again and has its cursor placed as in a first drawing.
void pop_spreadsheet_level(int mode)
{
    if (sheet_level_count <= 0)
        return;
    flag_clear(kBitRangeSelection);
    range_other_end = 0;
    clear_command_line();
    forget_current_cell();
    dispatch_sheet_mode(0x1000 + mode + 1);
    if (sheet_level_count == 0) {
        pending_level_title.clear();
        bar_label_state = 0;
        hide_spreadsheet_window();
        output_window = output_text_window;
        shown_title.clear();
        sheet_phase = kPhaseIdle;
        return;
    }
    SheetLevel& L = sheet_levels[sheet_level_count - 1];
    show_level(L);
    sheet_phase = kPhaseFirstDrawing;
    L.help_set = false;
    pending_level_title = L.title;
    bar_label_state = 0;
    dispatch_sheet_mode(kSheetEventOpen);
}

// Builds the command line from the current command and arguments, so these must still be those of
// the closed level, as deliver_sheet_event leaves them. The line becomes the pending command and
// is also recorded along with text.
void set_level_command(const char* text)
{
    std::string command;
    format_current_command(&command, 0);
    static char line[kCommandLineLength + 1];
    std::snprintf(line, sizeof line, "%s", command.c_str());
    set_pending_command(line);
    clear_command_line();
    // The window that the command draws in keeps the text that redraws it, with the values.
    record_level_command(text, command, line);
}

int serve_sheet_state(int state)
{
    switch (state) {
    case 106:
    case 107:
        dispatch_sheet_mode(state);
        return 0;
    case 108:
        if (sheet_level_count >= kSheetLevelLimit) {
            main_state = 0;  // a 17th level is ignored
            return 0;
        }
        // The level about to be covered hears a close event with mode 1, which leaves it on the
        // stack.
        if (sheet_level_count > 0)
            dispatch_sheet_mode(0x1002);
        push_spreadsheet_level();
        // The open event just sent may have asked for a further sheet, which is opened at once in
        // the same way. A request made by that second sheet stays in main_state.
        if (main_state == 108) {
            if (sheet_level_count > 0)
                dispatch_sheet_mode(0x1002);
            push_spreadsheet_level();
        }
        return 0;
    case 109:
        pop_spreadsheet_level(0);
        return 0;
    case 110: {
        if (sheet_level_count == 0)
            return 0;
        SheetEvent e;
        e.code = kSheetEventEscape;
        int r = deliver_sheet_event(e);
        // The callback's answer to escape decides: 0 closes the level with mode -1, 1 closes it
        // with mode 0, and another result leaves it open and is passed back.
        if (r == 0) {
            pop_spreadsheet_level(-1);
        } else if (r == 1) {
            main_state = 109;
            pop_spreadsheet_level(0);
        }
        return r;
    }
    case 112:
        request_cell_edit(0, 0);
        return 0;
    default:
        return 0;
    }
}

// ---- Cells ----

int sheet_line_count() { return sheet_header_view.count + body().count; }

const char* sheet_line_text(int line)
{
    const char* t = line_chars(line);
    return t ? t : "";
}

void move_cell_cursor_to(int line, int field_index)
{
    std::vector<Field> fields = line_fields(line);
    if (field_index < 0 || field_index >= static_cast<int>(fields.size()))
        return;
    make_current(line, fields[static_cast<std::size_t>(field_index)], true);
}

// Returns 1 when a field was made current and 0 when there was none to go to, which
// cell_typed_char uses to scroll instead. During a callback the key is kept and carried out after
// it.
int move_cell_cursor(int key)
{
    if (in_callback) {
        deferred_move_key = key;
        return 0;
    }
    int count = sheet_line_count();
    if (count == 0)
        return 0;
    if (current_cell.kind == 0) {
        int line = 0;
        Field f;
        if (key == pf::kKeyRight || key == pf::kKeyDown) {
            int first = sheet_header_view.count + body().top;
            // Without a cursor, right and down start at the first field in view and fall back on
            // the top of the sheet. The other keys search backwards from the last visible line.
            if (!field_at_or_after(first, 0, &line, &f) && !field_at_or_after(0, 0, &line, &f))
                return 0;
            make_current(line, f, true);
            return 1;
        }
        int last = std::min(count - 1, sheet_header_view.count + body().top + body().visible_lines - 1);
        for (int l = last; l >= 0; --l) {
            std::vector<Field> fs = line_fields(l);
            for (auto it = fs.rbegin(); it != fs.rend(); ++it)
                if (selectable(*it)) {
                    make_current(l, *it, true);
                    return 1;
                }
        }
        return 0;
    }
    int line = current_cell.line;
    if (key == pf::kKeyRight || key == pf::kKeyLeft) {
        bool right = key == pf::kKeyRight;
        for (int l = line; l >= 0 && l < count; l += right ? 1 : -1) {
            std::vector<Field> fs = line_fields(l);
            // Going left the fields are taken from right to left, so the first one that qualifies
            // is the nearest. On the current line a field must lie beyond the cursor; on the lines
            // after it the first selectable one will do.
            if (!right)
                std::reverse(fs.begin(), fs.end());
            for (const Field& f : fs) {
                if (!selectable(f))
                    continue;
                bool beyond = l != line || (right ? f.start > current_cell.start : f.start < current_cell.start);
                if (beyond) {
                    make_current(l, f, true);
                    return 1;
                }
            }
        }
        return 0;
    }
    if (key == pf::kKeyUp || key == pf::kKeyDown) {
        int step = key == pf::kKeyDown ? 1 : -1;
        // Up and down aim at the middle of the current field: one from 10 to 16 looks for a field
        // covering column 13. Lines without a selectable field are passed over.
        int middle = (current_cell.start + current_cell.end) / 2;
        for (int l = line + step; l >= 0 && l < count; l += step) {
            std::vector<Field> fs = line_fields(l);
            const Field* under = nullptr;
            const Field* nearest = nullptr;
            int distance = 1 << 30;
            for (const Field& f : fs) {
                if (!selectable(f))
                    continue;
                // An empty field is treated as one column wide, since otherwise no column could
                // lie inside it.
                if (f.start <= middle && middle < std::max(f.end, f.start + 1))
                    under = &f;
                int d = std::abs((f.start + f.end) / 2 - middle);
                if (d < distance) {
                    distance = d;
                    nearest = &f;
                }
            }
            if (under) {
                make_current(l, *under, true);
                return 1;
            }
            // The line beyond is tried first; only then the nearest field of the next line.
            if (nearest) {
                int l2 = l + step;
                if (l2 >= 0 && l2 < count) {
                    for (const Field& f : line_fields(l2))
                        if (selectable(f) && f.start <= middle && middle < std::max(f.end, f.start + 1)) {
                            make_current(l2, f, true);
                            return 1;
                        }
                }
                make_current(l, *nearest, true);
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

void format_cell_value()
{
    if (current_cell.kind == 0)
        return;
    std::string chars = format_cell_text(current_cell.value, current_cell.width, current_chars());
    write_current_chars(chars);
}

// Handles a cursor key according to the edit mode: in mode 1 it moves the caret or changes the
// digit there, in mode 2 up and down go to the callback as steps. With shift and a range selection
// up and down extend the range; otherwise the edit ends and the cursor moves.
void cell_typed_char(int key)
{
    if (cell_edit_mode == 1 && current_cell.kind != 0) {
        std::string chars = current_chars();
        if (key == pf::kKeyLeft || key == pf::kKeyRight) {
            current_cell.caret = move_cell_caret(chars, current_cell.caret, key == pf::kKeyLeft ? -1 : 1);
            body().painted = false;
            return;
        }
        if (key == pf::kKeyUp || key == pf::kKeyDown) {
            if (step_cell_value(current_cell.value, chars, current_cell.caret, key == pf::kKeyUp)) {
                write_current_chars(chars);
                current_cell.entry_state = 1;
                print_cell_line();
            }
            return;
        }
    }
    if (cell_edit_mode == 2 && current_cell.kind != 0 && (key == pf::kKeyUp || key == pf::kKeyDown)) {
        dispatch_sheet_mode(key == pf::kKeyUp ? kSheetEventStepUp : kSheetEventStepDown);
        print_cell_line();
        return;
    }
    if ((key == pf::kKeyUp || key == pf::kKeyDown) && shift_down && flag_test(kBitRangeSelection) &&
        current_cell.kind != 0) {
        // The range grows or shrinks by a row of the same table; the callback hears of it.
        int offset = range_other_end + (key == pf::kKeyDown ? 1 : -1);
        std::vector<Field> fs = line_fields(current_cell.line + offset);
        // The first field of the line reached must belong to the same table as the current cell,
        // so a range cannot run into a heading or another table. A line outside the sheet has no
        // fields and stops it too.
        if (!fs.empty() && (fs[0].kind & 0x7ff) == (current_cell.kind & 0x7ff)) {
            range_other_end = offset;
            SheetEvent e;
            fill_event_from_cell(e);
            char buffer[kSheetLineTextSize] = "";
            e.code = kSheetEventSelected;
            e.text = buffer;
            e.text_size = sizeof buffer;
            report_sheet_result(deliver_sheet_event(e));
            body().painted = false;
        }
        return;
    }
    if (key == pf::kKeyUp || key == pf::kKeyDown || key == pf::kKeyLeft || key == pf::kKeyRight) {
        if (cell_edit_mode > 0)
            switch_cell_edit(0);
        if (!move_cell_cursor(key)) {
            if (key == pf::kKeyDown)
                scroll_sheet(1);
            else if (key == pf::kKeyUp)
                scroll_sheet(-1);
        }
    }
}

namespace {

// Scrolls the sheet by lines (down when positive). A current field of the scrolling rows
// travels with the scroll: when it would leave the window the cursor moves to the first field
// in view in the scroll direction; without one the scroll is shortened so that it stays visible.
// An edited or changed cell holds the view where it is.
void scroll_sheet(int lines)
{
    TextView& v = body();
    // A waiting prompt or a range selection holds the view still. The range is counted in rows
    // from the cursor, which scrolling could move to another field.
    if (prompt_pending || flag_test(kBitRangeSelection) || lines == 0)
        return;
    int before = v.top;
    if (lines > 0)
        scroll_view_down(3, lines);
    else
        scroll_view_up(3, -lines);
    if (current_cell.kind == 0 || current_cell.in_header)
        return;
    int row = current_cell.line - sheet_header_view.count;
    if (row >= v.top && row < v.top + v.visible_lines)
        return;
    if (cell_edit_mode > 0 || current_cell.entry_state != 0) {
        v.top = before;
        return;
    }
    int first = sheet_header_view.count + v.top;
    int last = first + v.visible_lines - 1;
    int line = 0;
    Field f;
    if (lines > 0 && field_at_or_after(first, 0, &line, &f) && line <= last) {
        make_current(line, f, true);
        return;
    }
    if (lines < 0) {
        for (int l = std::min(last, sheet_line_count() - 1); l >= first; --l) {
            std::vector<Field> fs = line_fields(l);
            for (auto it = fs.rbegin(); it != fs.rend(); ++it)
                if (selectable(*it)) {
                    make_current(l, *it, true);
                    return;
                }
        }
    }
    // No field in view: scroll only as far as keeps the current one visible.
    v.top = lines > 0 ? std::max(before, row - v.visible_lines + 1) : std::min(before, row);
    v.painted = false;
}

}  // namespace

void view_navigation_key(int key, int view)
{
    if (view != 3)
        return;
    TextView& v = body();
    if (key == pf::kKeyPageDown)
        scroll_sheet(v.visible_lines);
    else if (key == pf::kKeyPageUp)
        scroll_sheet(-v.visible_lines);
    else
        cell_typed_char(key);
}

// Records how the cell was activated and leaves the event to state 106. accept matters for row
// fields: 0 starts a range and another value reports the chosen rows.
void edit_or_accept_cell(int accept)
{
    if (current_cell.kind == 0 && !flag_test(kBitRangeSelection))
        return;
    current_cell.accept = accept;
    main_state = 106;
}

// A positive request goes on to the next way of editing, 0 ends the edit and a negative one
// cancels it. From no edit or a command line edit it goes to mode 1; a step number then goes on to
// mode 2, other numbers back to 0. Text cells ignore a positive request.
void switch_cell_edit(int request)
{
    if (current_cell.kind == 0) {
        if (request == 0) {
            flag_clear(kBitRangeSelection);
            range_other_end = 0;
        }
        return;
    }
    bool numeric = current_cell.value.type == kCellInt || current_cell.value.type == kCellReal;
    if (request > 0) {
        if (!numeric)
            return;
        int from = cell_edit_mode;
        if (from <= 0) {
            // The command line is emptied for the edit in place, so its text is kept here and put
            // back wherever this kind of edit ends or is cancelled.
            saved_command_line = pf::ui_command_line.text;
            clear_command_line();
            cell_edit_mode = 1;
            current_cell.caret = first_cell_caret(current_chars());
        } else if (from == 1 && cell_class(current_cell.kind) == kClassStepNumber) {
            cell_edit_mode = 2;
            dispatch_sheet_mode(kSheetEventStepStart);
        } else {
            cell_edit_mode = 0;
            set_command_line_text(saved_command_line.c_str());
        }
        body().painted = false;
        return;
    }
    if (request < 0) {
        cancel_cell_edit();
        return;
    }
    if (cell_edit_mode > 0)
        set_command_line_text(saved_command_line.c_str());
    cell_edit_mode = 0;
    flag_clear(kBitRangeSelection);
    range_other_end = 0;
    body().painted = false;
}

void cancel_cell_edit()
{
    if (current_cell.kind == 0)
        return;
    // A changed value is undone even when no edit is open any more, because a value that was set
    // stays in the cell until it is activated.
    if (current_cell.entry_state != 0 || cell_edit_mode != 0) {
        current_cell.value = current_cell.saved;
        write_current_chars(current_cell.saved_chars);
        current_cell.entry_state = 0;
    }
    if (cell_edit_mode < 0) {
        // The command line shows the cell's own text again and the cell what it showed; the
        // edit there goes on.
        write_current_chars(current_cell.saved_chars);
        set_command_line_text(cell_line_text.c_str());
        body().painted = false;
        return;
    }
    if (cell_edit_mode > 0)
        set_command_line_text(saved_command_line.c_str());
    cell_edit_mode = 0;
    body().painted = false;
}

// Works in two calls. With a code it stores the request and sets state 112; serving that state
// calls it again with 0, and the activation then finds the pending code and sends it as the event.
void request_cell_edit(int code, int argument)
{
    if (code != 0) {
        pending_edit_code = code;
        pending_edit_argument = argument;
        main_state = 112;
        return;
    }
    if (pending_edit_code != 0)
        dispatch_sheet_mode(106);
}

void repaint_edited_cell()
{
    if (cell_edit_mode >= 0 || current_cell.kind == 0)
        return;
    // The cell mirrors the command line around its caret; "_" marks the caret.
    const pf::UiCommandLine& c = pf::ui_command_line;
    std::string t = c.text;
    std::size_t caret = static_cast<std::size_t>(std::max(0, std::min<int>(c.sel_end, static_cast<int>(t.size()))));
    t.insert(caret, "_");
    int width = current_cell.width;
    if (static_cast<int>(t.size()) > width) {
        // When the text is too long for the cell the window ends at the caret mark. In a cell 8
        // wide, "1234567890" with the caret at its end shows "4567890_"; with the caret after "12"
        // it shows "12_34567".
        std::size_t from = caret + 1 > static_cast<std::size_t>(width) ? caret + 1 - static_cast<std::size_t>(width) : 0;
        t = t.substr(from, static_cast<std::size_t>(width));
    }
    write_current_chars(t);
}

void refresh_current_cell(int clear_message)
{
    if (clear_message)
        clear_message_line(0);
    body().painted = false;
}

int sheet_range_extent() { return std::abs(range_other_end); }

bool cell_context_open()
{
    return sheet_level_count > 0 && prompt_pending == 0 &&
           ((current_cell.kind != 0 && cell_edit_mode != 0) || flag_test(kBitRangeSelection));
}

bool cell_edit_marked()
{
    if (sheet_level_count == 0 || current_cell.kind == 0)
        return false;
    if (cell_edit_mode > 0 || current_cell.entry_state != 0)
        return true;
    // In a command line edit nothing marks the cell itself as changed, so the line is compared
    // with the text the cell put there.
    return cell_edit_mode < 0 && pf::ui_command_line.text != cell_line_text;
}

int current_cell_edit_mode() { return cell_edit_mode; }

// Called to accept what is in the command line. With no line and no edit the key just acts on the
// cell. A changed line is handed on as the pending command under state 106, for which
// run_cell_line decides its meaning; an unchanged one ends the edit and the key moves on.
void accept_cell_entry(int key)
{
    std::string typed = pf::ui_command_line.text;
    if (cell_edit_mode == 0 && typed.empty()) {
        if (key)
            cell_typed_char(key);
        return;
    }
    if (cell_edit_mode >= 0) {
        set_pending_command(typed.c_str());
        clear_command_line();
        main_state = 106;
        return;
    }
    if (typed != cell_line_text) {
        set_pending_command(typed.c_str());
        clear_command_line();
        // Until now the cell mirrored the command line with its caret mark, so its own characters
        // are put back before the line is judged.
        write_current_chars(current_cell.saved_chars);
        main_state = 106;
        return;
    }
    cell_edit_mode = 0;
    if (key)
        cell_typed_char(key);
}

// Refuses a number outside the limits for the cell's width, and then changes nothing. Entry state
// 1 makes the next activation send a value event.
bool set_current_cell_int(int value)
{
    if (current_cell.kind == 0 || value < cell_int_min(current_cell.width) || value > cell_int_max(current_cell.width))
        return false;
    current_cell.value.type = kCellInt;
    current_cell.value.int_value = value;
    current_cell.value.real_value = value;
    current_cell.entry_state = 1;
    format_cell_value();
    return true;
}

bool set_current_cell_real(double value)
{
    if (current_cell.kind == 0 || !std::isfinite(value))
        return false;
    // A whole-number cell takes a real value when it has no fraction: 3.0 is stored as 3 and 3.5
    // is refused. The limit of 2e9 keeps the conversion to int within its range.
    if (current_cell.value.type == kCellInt) {
        if (value != std::floor(value) || std::fabs(value) > 2e9)
            return false;
        return set_current_cell_int(static_cast<int>(value));
    }
    current_cell.value.type = kCellReal;
    current_cell.value.real_value = value;
    // A fixed number beyond 999.999999 in size changes the cell to exponent form, which stays in
    // force for its later values.
    if (current_cell.value.real_format == kRealFixed && std::fabs(value) > 999.999999)
        current_cell.value.real_format = kRealExponent;
    current_cell.entry_state = 1;
    format_cell_value();
    return true;
}

bool set_current_cell_text(const char* text)
{
    if (current_cell.kind == 0)
        return false;
    std::string t = text ? text : "";
    // A text wider than the cell is cut and reported, but the cut text is still stored and the
    // result is true.
    if (static_cast<int>(t.size()) > current_cell.width) {
        t.resize(static_cast<std::size_t>(current_cell.width));
        report_error(-115);
    }
    current_cell.value.type = kCellText;
    current_cell.entry_state = 1;
    write_current_chars(t);
    return true;
}

// Decides what a line entered on a sheet means: the cell's new value, or a line for the callback.
// 1 means the line has been dealt with, and main_state says what follows; 0 means it is no matter
// for the sheet and state and cell are untouched.
int run_cell_line(const char* text)
{
    if (sheet_level_count == 0 || main_state != 106 || !text)
        return 0;
    std::string line = text;
    bool empty = line.find_first_not_of(' ') == std::string::npos;
    auto park = [&] {
        // A blank line is dropped. Another one waits in parked_line for state 107, where it is
        // sent to the callback as typed text if it differs from the cell's own.
        if (empty) {
            main_state = 0;
            return 1;
        }
        parked_line = line;
        main_state = 107;
        menu_mode = 0;
        return 1;
    };
    if (menu_mode > 0 || flag_test(kBitRangeSelection) || current_cell.kind == 0)
        return park();
    if (current_cell.value.type == kCellText || current_cell.value.type == kCellNoValue) {
        std::size_t b = line.find_first_not_of(' ');
        std::string t = b == std::string::npos ? "" : line.substr(b);
        // One pair of surrounding quotes is taken off, so "abc" in quotes stores abc. The quotes
        // remain in line, which is how the test below still recognises a quoted text.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
            t = t.substr(1, t.size() - 2);
        if (current_cell.value.type == kCellNoValue)
            return park();
        // In a cell that shows a text argument, a line that compiles as statements is a command;
        // text cells and quoted lines are always the cell's text.
        int cls = cell_class(current_cell.kind);
        bool text_format = cls == kClassText || cls == kClassStepText || cls == kClassPickText;
        if (!empty && !text_format && line[line.find_first_not_of(' ')] != '"') {
            std::vector<std::uint8_t> scratch(kCommandLineLength * 8 + 64);
            compiler_reset(scratch.data(), static_cast<int>(scratch.size()));
            if (compile_text(line.c_str(), COMPILE_STATEMENTS, false, 1) == 0)
                return park();
        }
        char buffer[kAnswerSize];
        std::snprintf(buffer, sizeof buffer, "%s", t.c_str());
        if (std::strncmp(buffer, "str_pref(", 9) == 0 && string_preference(buffer) != 0) {
            report_error(kShownMessage);
            main_state = 0;
            return 1;
        }
        set_current_cell_text(buffer);
        // The cell now holds the value with its entry state set, so serving state 106 sends the
        // value event.
        main_state = 106;
        return 1;
    }
    if (empty) {
        main_state = 0;
        return 1;
    }
    // A numeric cell: the line is one expression whose value becomes the cell's. A line that is
    // no expression is a command: it is checked first, so that its compile error is not shown.
    {
        std::vector<std::uint8_t> scratch(kCommandLineLength * 8 + 64);
        compiler_reset(scratch.data(), static_cast<int>(scratch.size()));
        if (compile_text(line.c_str(), COMPILE_EXPRESSION, false, 1) != 0)
            return park();
    }
    reset_run_state();
    ExpressionValue v;
    int e = run_nested_command(2, line.c_str(), &v, 0);
    if (e != 0)
        return park();
    bool stored;
    // Whole results go through the real version as well: it passes them on to the int version for
    // an int cell and stores them as real in a real cell.
    if (v.type == kTypeReal)
        stored = set_current_cell_real(v.r);
    else if (v.type == kTypeInt || v.type == kTypeChar)
        stored = set_current_cell_real(v.i);
    else
        return park();
    if (!stored) {
        // The value does not fit the cell: say so and keep what it showed.
        char message[160];
        std::snprintf(message, sizeof message, "%s", message_text(kCellRefusedMessage));
        show_message_line(2, message);
        main_state = 0;
        return 1;
    }
    main_state = 106;
    return 1;
}

// ---- Timers and the window ----

void sheet_timers_tick()
{
    // The difference is taken as a signed number, so the test holds when the tick count wraps
    // round. With a due time of 100 just after the wrap and a tick of 0xFFFFFFF0 it is -116, which
    // is not yet due.
    if (field_selected_running && !message_box_asking &&
        static_cast<std::int32_t>(pf::tick_ms() - field_selected_due) >= 0) {
        field_selected_running = false;
        field_selected_now();
    }
}

void size_spreadsheet_window(int rows, int width_mode)
{
    flag_set(kBitSheetShown);
    if (width_mode == 1)
        flag_set(kBitWideSheet);
    else
        flag_clear(kBitWideSheet);
    TextView& v = body();
    // A row count of 0 or less gives two lines. The view is held to its capacity when it has one,
    // whereas the hook gets the count as it was asked for.
    int n = rows <= 0 ? 2 : rows;
    v.visible_lines = std::max(1, std::min(n, v.capacity > 0 ? v.capacity : n));
    v.pixel_height = v.visible_lines * v.line_height;
    if (spreadsheet_hooks.size_window)
        spreadsheet_hooks.size_window(rows, width_mode);
}

void resize_sheet_view(int width, int height)
{
    TextView& v = body();
    if (v.capacity == 0 || width <= 0 || height <= 0)
        return;
    // The rows are counted as the sheet sizes its window: a surface of n rows' height shows n
    // rows, the header rows among them.
    v.visible_columns = width / std::max(1, v.char_width) + 1;
    // A height of 330 with lines of 16 pixels gives 20 rows, the part of a row left over not being
    // counted.
    v.visible_lines = std::clamp(height / std::max(1, v.line_height), 1, v.capacity);
    v.pixel_width = width;
    v.pixel_height = height;
    // A current cell below the new last row is scrolled into view.
    if (current_cell.kind != 0 && !current_cell.in_header) {
        const int shown = std::max(1, v.visible_lines - sheet_header_view.count);
        const int row = current_cell.line - sheet_header_view.count;
        if (row >= v.top + shown)
            v.top = row - shown + 1;
    }
    v.painted = false;
}

void hide_spreadsheet_window()
{
    flag_clear(kBitSheetShown);
    flag_clear(kBitWideSheet);
    clear_text_view(3, 0);
    if (spreadsheet_hooks.hide_window)
        spreadsheet_hooks.hide_window();
    output_window = output_text_window;
}

// Line and column count from 1 here. The fields are a copy of the line's descriptors, so hit stays
// valid even when making it current runs a callback that redraws the sheet.
void sheet_click(int line, int column, int button, bool shift, bool ctrl)
{
    if (sheet_level_count == 0)
        return;
    int l = line - 1, c = column - 1;
    if (l < 0 || l >= sheet_line_count())
        return;
    std::vector<Field> fs = line_fields(l);
    const Field* hit = nullptr;
    for (const Field& f : fs)
        if (selectable(f) && f.start <= c && c < f.end) {
            hit = &f;
            break;
        }
    if (!hit && !top_level()->cell_frames) {
        // Between fields: the next value field of the line, unless a rule lies between.
        const char* text = line_chars(l);
        for (const Field& f : fs) {
            int cls = cell_class(f.kind);
            bool value_field = cls <= kClassStepText || cls == kClassPickNumber || cls == kClassPickText;
            // A value field to the right of the click is taken because its label usually stands
            // before it. The search ends at the first such field: a rule in between means the
            // click belongs to another column and nothing is hit.
            if (!selectable(f) || !value_field || f.start < c)
                continue;
            bool rule = false;
            for (int k = c; k < f.start; ++k)
                if (text[k] == '|')
                    rule = true;
            if (!rule)
                hit = &f;
            break;
        }
    }
    // Button 2 does not activate a cell. A hit outside these two cases, or none, just ends a range
    // selection.
    if (button == 2) {
        if (hit && (cell_class(hit->kind) == kClassHeading || cell_class(hit->kind) == kClassHatched))
            make_current(l, *hit, true);
        else if (hit && top_level()->width_mode == 1 && cell_class(hit->kind) != kClassRowField) {
            make_current(l, *hit, true);
            if (spreadsheet_hooks.open_context_menu) {
                const TextView& v = body();
                spreadsheet_hooks.open_context_menu(v.left_margin + c * v.char_width, v.top_margin + l * v.line_height);
            }
        } else
            flag_clear(kBitRangeSelection);
        return;
    }
    if (!hit)
        return;
    bool same = current_cell.kind == hit->kind && current_cell.ident == hit->ident && current_cell.line == l;
    // A click on the cell that is already current activates it, or with shift or control goes on
    // to the next way of editing. The first click on a value cell therefore just selects it.
    if (same) {
        if (shift || ctrl)
            switch_cell_edit(1);
        else
            edit_or_accept_cell(0);
        return;
    }
    if (cell_edit_mode < 0 && pf::ui_command_line.text != cell_line_text && !pf::ui_command_line.text.empty()) {
        // A changed command-line edit of the current cell is committed first.
        accept_cell_entry(0);
        // This click is used up by the commit, and the cursor stays where it is; the clicked field
        // has to be clicked again.
        return;
    }
    make_current(l, *hit, true);
    CellValue v = current_cell.value;
    int cls = cell_class(hit->kind);
    // A cell without a value has nothing to edit, so one click is enough to activate it. Headings
    // and hatched cells are merely selected.
    bool valueless = v.type == kCellNoValue && cls != kClassHeading && cls != kClassHatched;
    if (valueless)
        edit_or_accept_cell(shift || ctrl ? 1 : 0);
}

// Puts the stack, the cursor and the pending requests back to their starting state without sending
// close events. The hooks and the text views are left as they are.
void spreadsheet_reset()
{
    for (SheetLevel& L : sheet_levels)
        L = SheetLevel{};
    sheet_level_count = 0;
    current_cell = CellCursor{};
    cell_edit_mode = 0;
    sheet_phase = kPhaseIdle;
    in_callback = false;
    deferred_move_key = 0;
    cell_line_text.clear();
    saved_command_line.clear();
    pending_edit_code = pending_edit_argument = 0;
    range_other_end = 0;
    parked_line.clear();
    field_selected_running = false;
    field_selected_after_callback = false;
    shown_title.clear();
    help_topic = 0;
}

}  // namespace vr
