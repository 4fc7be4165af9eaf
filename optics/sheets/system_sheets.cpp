// The wavelength, notes and general-data sheets. Each sheet writes its rows as tagged output and
// answers the engine's events; every accepted change runs lens setup and writes the rows again.
// A revert copy of the lens is written when a sheet first opens (not when it shows again after a
// level above it closed), and Escape offers to read it back.
#include "optics/sheets/system_sheets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/thermal_expand.h"
#include "optics/lens/wavelength_glass_commands.h"
#include "optics/optimize/optimization_sheets.h"
#include "optics/sheets/sheet_support.h"

namespace vr {

namespace {

// The tolerance is far below the spacing of doubles near ordinary wavelengths, so a comparison
// against it is in effect a test for equality there.
constexpr double kTiny = 1e-40;
// Stands in when the lens services give no default wavelength or one outside the range that
// default_insert_wavelength accepts.
constexpr double kFallbackWavelength = 0.58756;
constexpr int kStandardWavelengthRecord = 1437;
constexpr int kUnitRecord = 737;
constexpr int kAfocalOutputRecord = 246;
constexpr int kApertureCheckRecord = 270;
constexpr int kRayAimingRecord = 870;
constexpr int kWrspRecord = 1431;

// One of these per sheet outlives the sheet's closing, so the next Open event can tell a first
// opening from a return.
struct SheetFlags {
    bool covered = false;  // last closed by a level pushed over it: the revert copy stays valid
};
SheetFlags wavelength_flags, notes_flags, general_flags;
// Rows held by a copy or cut. The Open and Close events of the wavelength sheet both empty it, so
// rows do not carry over from one opening to the next.
std::vector<WavelengthEntry> wavelength_clipboard;
// Worked out at the Open event from the surface table. While it is set the wavelength rows are
// treated as fixed, because a table glass holds one index per present wavelength.
bool table_glass_flag = false;

const char* text_of(int n) { return sheet_message_text(n); }
void put(const char* text) { sheet_put_text(text); }

// The tag has to go out before the number it belongs to. Callers may OR flag bits into code, so it
// is not necessarily a bare field number.
void value_cell(int code, int row, double v)
{
    output_field_tag(code, row);
    output_real(v);
}

// The row is fixed at 0, so this suits fields that have a single cell. Fields with a cell per row
// or per choice write their own tags.
void button(int code, int message)
{
    output_field_tag(0x6000 | code, 0);
    put(text_of(message));
}

// Common close: the accept flag, and the revert copy kept, read back or deleted.
void close_with_copy(SheetFlags& f, int revert, int mode)
{
    // The covered flag goes in by address, so that the close can leave word for open_copy at the
    // next opening.
    sheet_close_copy(revert, mode, &f.covered);
}

void open_copy(SheetFlags& f, int revert)
{
    // Saving again on a return would overwrite the copy with the lens as already edited, and
    // Escape could then go back no further than that. The flag is cleared afterwards, so it
    // excuses one reopening.
    if (!f.covered) save_revert_copy(revert);
    f.covered = false;
}

// Call this after the table has changed and before after_change, so that the flags are already set
// when lens setup runs.
void mark_wavelengths_changed()
{
    glass_indices_stale = 1;
    lens.special_data_changed = 1;
}

void warn_if_outside(double w)
{
    // This is a warning and not a refusal: both callers have stored the value by now. The limits
    // 0.24 and 2.4 themselves give no message.
    if (w < 0.24 || w > 2.4) show_message(kMsgWavelengthOutside);
}

// The sheet is written again even when lens setup fails, so it shows the present lens. The setup's
// error is returned ahead of one from the output, which is reported if setup went well.
int after_change(void (*writer)())
{
    const int e = sheet_lens_setup();
    refresh_spreadsheet();
    writer();
    const int r = refresh_output();
    return e ? e : r;
}

// For changes that lens setup need not follow, and for showing the table again after a refusal.
int redraw_only(void (*writer)())
{
    refresh_spreadsheet();
    writer();
    return refresh_output();
}

double default_insert_wavelength()
{
    const double w = std::fabs(lens_services.wavelength_default ? lens_services.wavelength_default(0) : kFallbackWavelength);
    // The sign is dropped first, so -0.55 becomes 0.55. A result of 0, one above 100 or a NaN
    // fails the test and gives the fallback.
    return w > 0 && w <= 100 ? w : kFallbackWavelength;
}

double default_insert_weight()
{
    const double w = std::fabs(lens_services.weight_default ? lens_services.weight_default(0) : 1.0);
    // A default weight of 0 is replaced by 1, although the user may type 0 as a weight later.
    return w > 0 ? w : 1.0;
}

// Moves the entries from `at` on up by n (room is checked by the caller).
void open_gap(int at, int n)
{
    WavelengthEntry* t = lens.wavelength_table;
    // Runs from the top down so that no entry is overwritten before it has moved. With 3 rows, at
    // 1 and n 1, row 2 goes to 3 and then row 1 to 2. Row 1 keeps its old contents until the
    // caller fills it, and with at equal to the count nothing moves.
    for (int i = lens.wavelength_count - 1; i >= at; --i) t[i + n] = t[i];
    lens.wavelength_count += n;
    // The primary follows its wavelength.
    if (lens.current_wavelength >= at) lens.current_wavelength += n;
}

// Closes the gap, blanks the slot that falls free and keeps the primary on its wavelength. With
// the primary at 2, removing row 1 moves it to 1, while removing row 2 itself makes row 0 the
// primary. Callers make sure that at least one row remains.
void remove_row(int row)
{
    WavelengthEntry* t = lens.wavelength_table;
    for (int i = row; i + 1 < lens.wavelength_count; ++i) t[i] = t[i + 1];
    --lens.wavelength_count;
    t[lens.wavelength_count] = WavelengthEntry{0.0, 0.0};
    if (lens.current_wavelength == row) lens.current_wavelength = 0;
    else if (lens.current_wavelength > row) --lens.current_wavelength;
}

// The rows an event names, inside the table.
bool event_rows(const SheetEvent& e, int* first, int* last)
{
    *first = std::min(e.first_row, e.last_row);
    *last = std::max(e.first_row, e.last_row);
    // Only the lower end of first and the upper end of last are clipped, so a range beyond the
    // table comes out reversed and gives false. In a table of 3 rows, an event for row 5 yields
    // first 5 and last 2.
    if (*first < 0) *first = 0;
    if (*last >= lens.wavelength_count) *last = lens.wavelength_count - 1;
    return *first <= *last;
}

}  // namespace

bool wavelength_table_glass_in_use()
{
    // A resolved table glass keeps its kind as "resolved" after lens setup; both forms hold one
    // index per present wavelength.
    for (int s = 1; s <= lens.image_surface && s <= max_surfaces; ++s) {
        // Surface 0 is passed over. The null test has to stand before the read of the first index,
        // and a table whose first index is 1 or -1 does not count as a glass in use.
        const SurfaceRecord& r = surface_table[s];
        if ((r.medium_kind == kMediumTableGlass || r.medium_kind == kMediumTableResolved) && r.index_table &&
            std::fabs(r.index_table[0]) != 1.0)
            return true;
    }
    return false;
}

int wavelength_rows_insert(int first, int last, bool after)
{
    if (table_glass_flag) return kMsgWavelengthRowsFixed;
    // open_gap does not check for room itself, so this test must come before it.
    if (lens.wavelength_count >= max_wavelengths) return kMsgTooManyWavelengthRows;
    // One row is added however many are selected. Rows 0 to 1 selected in a table of 3 give
    // position 2 for an insertion after them and 0 for one before. The clamp turns a position
    // beyond the table into an append.
    const int at = std::clamp(after ? last + 1 : first, 0, lens.wavelength_count);
    open_gap(at, 1);
    lens.wavelength_table[at] = WavelengthEntry{default_insert_wavelength(), default_insert_weight()};
    return 0;
}

int wavelength_rows_delete(int first, int last)
{
    if (table_glass_flag) return kMsgWavelengthRowsFixed;
    // The range removes last - first + 1 rows and one must remain. Of 3 rows, deleting 0 to 2
    // gives 3 - 2 = 1 and is refused, while deleting 0 to 1 gives 2 and leaves one row.
    if (lens.wavelength_count - (last - first) < 2) return kMsgLastWavelength;
    // Deleting from the last row down keeps the numbers of the rows still to go valid. A primary
    // inside the range ends up as row 0.
    for (int row = last; row >= first; --row) remove_row(row);
    return 0;
}

int wavelength_rows_reverse(int first, int last)
{
    if (table_glass_flag) return kMsgWavelengthRowsFixed;
    const int primary = lens.current_wavelength;
    std::reverse(lens.wavelength_table + first, lens.wavelength_table + last + 1);
    // The primary stays with its wavelength and not with its row number: when rows 1 to 3 are
    // reversed, a primary at 1 moves to 1 + 3 - 1 = 3. One outside the range stays where it is.
    if (primary >= first && primary <= last) lens.current_wavelength = first + last - primary;
    return 0;
}

int wavelength_rows_copy(int first, int last, bool cut)
{
    // A cut must leave a row behind, as a delete must; a plain copy may take the whole table.
    if (cut && lens.wavelength_count - (last - first) < 2) return kMsgLastWavelength;
    try {
        // The rows are held before a cut removes any, so running out of memory leaves the table
        // untouched and the clipboard empty.
        wavelength_clipboard.assign(lens.wavelength_table + first, lens.wavelength_table + last + 1);
    } catch (const std::bad_alloc&) {
        wavelength_clipboard.clear();
        return -10;
    }
    if (cut)
        for (int row = last; row >= first; --row) remove_row(row);
    flag_set(kBitWavelengthRowsHeld);
    return 0;
}

int wavelength_rows_paste(int first)
{
    const int n = int(wavelength_clipboard.size());
    if (n == 0) return kMsgNothingToPaste;
    // The held rows go in together or not at all. They stay on the clipboard afterwards, so the
    // same rows can be pasted again.
    if (lens.wavelength_count + n > max_wavelengths) return kMsgTooManyWavelengthRows;
    const int at = std::clamp(first, 0, lens.wavelength_count);
    // The gap is made first, which also moves a primary at or above it. Pasting 2 rows at row 1
    // takes a primary at 1 to 3.
    open_gap(at, n);
    std::copy(wavelength_clipboard.begin(), wavelength_clipboard.end(), lens.wavelength_table + at);
    return 0;
}

// With the covered flags cleared, the next opening of each sheet saves a fresh revert copy.
void system_sheets_reset()
{
    wavelength_flags = notes_flags = general_flags = SheetFlags{};
    wavelength_clipboard.clear();
    table_glass_flag = false;
}

// ---- Opening ----

int open_system_sheet() { return open_system_sheet_choice(argument_present(0) ? argument_int(0) : -1); }

// A choice without a case opens nothing and returns 0. That includes the -1 which
// open_system_sheet passes when the command has no argument.
int open_system_sheet_choice(int choice)
{
    switch (choice) {
    case 0:
        // The hook may be unset. The message is then formatted here, and kSheetFormatted is
        // returned in place of a message number.
        if (spreadsheet_hooks.open_drawing_conditions) return spreadsheet_hooks.open_drawing_conditions(9);
        format_message_string(kNotBuiltMessage, {fmt_text("the drawing conditions sheet")});
        return kSheetFormatted;
    case 3: return opt_open_conditions_sheet();
    case 4:
        if (spreadsheet_hooks.open_ray_set_conditions) return spreadsheet_hooks.open_ray_set_conditions();
        format_message_string(kNotBuiltMessage, {fmt_text("the ray-set conditions sheet")});
        return kSheetFormatted;
    case 6:
        open_spreadsheet(general_sheet_callback, 10, 0);
        enable_cell_frames();
        set_sheet_title_message(-850);
        return 0;
    case 7:
        open_spreadsheet(notes_sheet_callback, 6, 0);
        set_sheet_title_message(-742);
        return 0;
    default: return 0;
    }
}

int open_wavelength_sheet()
{
    // The Typed and row events set the row count with the same sum, count + 3, so a change to the
    // sheet's layout has to be made in all of these places.
    open_spreadsheet(wavelength_sheet_callback, lens.wavelength_count + 3, 1);
    set_sheet_title_message(-513);
    return 0;
}

// ---- The wavelength sheet ----

void write_wavelength_sheet()
{
    set_sheet_title_and_help(1039, -849);
    put(text_of(-534));
    output_newline();
    put(text_of(kMsgWavelengthHeads));
    output_newline();
    for (int i = 0; i < lens.wavelength_count && i < max_wavelengths; ++i) {
        // This leading cell is written in configuration 1 alone; in other configurations the row
        // begins with its number.
        if (lens.current_configuration == 1) {
            output_field_tag(0x6800, i);
            put(" ");
        }
        char number[16];
        // The user sees rows counted from 1, while the tags and the events count them from 0.
        std::snprintf(number, sizeof number, "%3d ", i + 1);
        put(number);
        value_cell(0x4000 | kSysFieldWavelength, i, lens.wavelength_table[i].wavelength);
        put(" ");
        value_cell(kSysFieldWeight, i, lens.wavelength_table[i].weight);
        put(" ");
        // Each row gets this cell, filled with blanks when the row is not the primary, so that a
        // pick on it can make that row the primary.
        output_label_text(kSysFieldPrimary, i, -16, i == lens.current_wavelength ? 1 : 0,
                          i == lens.current_wavelength ? text_of(kMsgPrimaryLabel) : "       ");
        output_newline();
    }
}

namespace {

// Offers the standard list with the row's present wavelength as the default when it is listed, and
// otherwise 0.54607. An answer that is not a positive finite number leaves the row as it was and
// still returns 0.
int pick_standard_wavelength(int row)
{
    if (row < 0 || row >= lens.wavelength_count) return 0;
    if (int e = load_argument_list(kStandardWavelengthRecord)) return e;
    const double present = lens.wavelength_table[row].wavelength;
    ArgumentCell cell;
    cell.type = kTypeReal;
    cell.value.r = 0.54607;
    for (int i = 0; i < current_list_count; ++i) {
        const char* v = current_list[i].value ? current_list[i].value : "";
        if (std::fabs(std::atof(v) - present) <= kTiny) {
            cell.value.r = std::atof(v);
            break;
        }
    }
    // The default belongs to the loaded list, so it is set between loading the list and asking.
    set_list_argument_default(kStandardWavelengthRecord, cell);
    ArgumentCell answer;
    if (int e = ask_argument(kStandardWavelengthRecord, answer)) return e;
    const double w = answer.type == kTypeReal ? answer.value.r : answer.type == kTypeInt ? answer.value.i : 0.0;
    if (std::isfinite(w) && w > 0) {
        lens.wavelength_table[row].wavelength = std::fabs(w);
        warn_if_outside(std::fabs(w));
    }
    return 0;
}

int wavelength_value(const SheetEvent& e)
{
    const int row = e.first_row;
    if (row < 0 || row >= lens.wavelength_count) return 0;
    double v = 0;
    int rc = 0;
    if (e.field == kSysFieldWavelength) {
        if (table_glass_flag) return kMsgWavelengthRowsFixed;
        if (!sheet_value_real(e, "wavelength", &v, &rc)) return rc;
        // Written as a negated comparison so that a NaN is refused as well as zero and negative
        // values.
        if (!(v > 0)) return kMsgWavelengthNotPositive;
        lens.wavelength_table[row].wavelength = v;
        warn_if_outside(v);
        return 0;
    }
    if (e.field == kSysFieldWeight) {
        if (!sheet_value_real(e, "weight", &v, &rc)) return rc;
        // Zero is accepted as a weight; only a negative one is refused.
        if (v < 0) return kMsgWeightNegative;
        lens.wavelength_table[row].weight = v;
    }
    return 0;
}

int wavelength_events(SheetEvent& e)
{
    int first = 0, last = 0;
    switch (e.code) {
    case kSheetEventOpen:
        // The revert copy comes before anything else here, so that it holds the lens as the user
        // found it.
        open_copy(wavelength_flags, kMsgWavelengthSheetRevert);
        flag_clear(kBitWavelengthRowsHeld);
        wavelength_clipboard.clear();
        flag_set(kBitWavelengthSheetOpen);
        set_spreadsheet_header_rows(2);
        table_glass_flag = wavelength_table_glass_in_use();
        write_wavelength_sheet();
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgWavelengthSheetRevert);
    case kSheetEventClose:
        wavelength_clipboard.clear();
        // The gradient-index surfaces before the image get their wavelength values filled again at
        // each close, since the table may have changed while the sheet was open.
        for (int s = 1; s < lens.image_surface && s <= max_surfaces; ++s)
            if (surface_table[s].grin) fill_grin_wavelength_values(s);
        // A close with mode 1 leaves the open bit set; any other mode clears it.
        if (e.mode != 1) flag_clear(kBitWavelengthSheetOpen);
        close_with_copy(wavelength_flags, kMsgWavelengthSheetRevert, e.mode);
        return 0;
    case kSheetEventSelected:
        if ((e.field == kSysFieldWavelength || e.field == kSysFieldWeight) && e.first_row >= 0 &&
            e.first_row < lens.wavelength_count) {
            const WavelengthEntry& w = lens.wavelength_table[e.first_row];
            sheet_put_real(e, e.field == kSysFieldWavelength ? w.wavelength : w.weight);
        }
        return 0;
    case kSheetEventPick:
        if (e.field == kSysFieldWavelength) {
            const int r = pick_standard_wavelength(e.first_row);
            if (r) return r;
            mark_wavelengths_changed();
        } else if (e.field == kSysFieldPrimary) {
            // The wavelengths themselves stay the same here, so they are not marked as changed.
            // Lens setup still runs for the new primary.
            if (e.first_row >= 0 && e.first_row < lens.wavelength_count) lens.current_wavelength = e.first_row;
        } else {
            return 0;
        }
        return after_change(write_wavelength_sheet);
    case kSheetEventValue: {
        const int r = wavelength_value(e);
        if (r) return r;
        mark_wavelengths_changed();
        return after_change(write_wavelength_sheet);
    }
    case kSheetEventTyped: {
        bool changed = false;
        const int r = sheet_run_typed(e, 1, &changed);
        if (r || !changed) return r;
        // A typed command may have added or removed wavelengths, so the row count is set before
        // the rows are written.
        set_spreadsheet_rows(lens.wavelength_count + 3);
        return after_change(write_wavelength_sheet);
    }
    case kSheetEventRows:
    case 2:
    case 12:
    case 13:
    case 14:
    case 15: {
        int r = 0;
        // An insert or a paste still works when the event names no row of the table: the insert
        // clamps its position and the paste appends. Delete, reverse, cut and copy have nothing to
        // act on then and return 0.
        const bool rows = event_rows(e, &first, &last);
        if (e.code == kSheetEventRows) r = wavelength_rows_insert(first, last, e.mode != 0);
        else if (e.code == 15) r = wavelength_rows_paste(rows ? first : lens.wavelength_count);
        else if (!rows) return 0;
        else if (e.code == 2) r = wavelength_rows_delete(first, last);
        else if (e.code == 12) r = wavelength_rows_reverse(first, last);
        else r = wavelength_rows_copy(first, last, e.code == 13);
        if (r) {
            // A refusal leaves the table as it was and still redraws.
            redraw_only(write_wavelength_sheet);
            return r;
        }
        mark_wavelengths_changed();
        set_spreadsheet_rows(lens.wavelength_count + 3);
        return after_change(write_wavelength_sheet);
    }
    default: return 0;
    }
}

// ---- The notes sheet ----

int notes_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        open_copy(notes_flags, kMsgNotesSheetRevert);
        write_notes_sheet();
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgNotesSheetRevert);
    case kSheetEventClose: close_with_copy(notes_flags, kMsgNotesSheetRevert, e.mode); return 0;
    case kSheetEventSelected:
        if (e.field == kSysFieldNote && e.first_row >= 0 && e.first_row < 5) {
            std::string line(lens.notes[e.first_row]);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            e.set_text(line.c_str());
        }
        return 0;
    case kSheetEventValue: {
        if (e.field != kSysFieldNote || e.first_row < 0 || e.first_row >= 5 || e.value_type != kCellText) return 0;
        char* note = lens.notes[e.first_row];
        // The field is blanked over its 81 bytes, then takes at most 80 characters and a
        // terminator right after them. A note of 80 characters puts the terminator in the last
        // byte, index 80.
        std::memset(note, ' ', 81);
        const std::size_t n = std::min<std::size_t>(std::strlen(e.text_or_empty()), 80);
        std::memcpy(note, e.text_or_empty(), n);
        note[n] = 0;
        return after_change(write_notes_sheet);
    }
    case kSheetEventTyped: {
        bool changed = false;
        const int r = sheet_run_typed(e, 1, &changed);
        if (r || !changed) return r;
        return after_change(write_notes_sheet);
    }
    default: return 0;
    }
}

}  // namespace

void write_notes_sheet()
{
    set_sheet_title_and_help(1040, -983);
    put(text_of(-743));
    output_newline();
    for (int i = 0; i < 5; ++i) {
        char line[81];
        // Padding and cutting to exactly 80 characters gives each note a cell of the same width,
        // even when the note is empty.
        std::snprintf(line, sizeof line, "%-80.80s", lens.notes[i]);
        output_field_tag(0x0800 | kSysFieldNote, i);
        put(line);
        output_newline();
    }
}

// ---- The general data sheet ----

namespace {

// The argument is the unit's length in millimetres. The names are padded to four characters to
// keep the line's width, and a null tells the caller to show the number instead.
const char* unit_name(double u)
{
    if (u == 1) return " mm ";
    if (u == 10) return " cm ";
    if (u == 25.4) return " in ";
    if (u == 0.001) return " mu ";
    if (u == 1000) return "  m ";
    return nullptr;
}

// Mode 1 has no case of its own and shares the default text with any value not listed.
int aiming_message(int mode)
{
    switch (mode) {
    case 0: return -1145;
    case 2: return -1147;
    case 3: return -1148;
    case 4: return -1149;
    case 5: return -1150;
    default: return -1146;
    }
}

// Both cells share one field code and differ by row, 0 for off and 1 for on. general_pick reads
// the choice back from the event's first row, so the order must stay the same.
void two_labels(int code, int off_message, int on_message, bool on)
{
    output_label_message(code, 0, on ? 0 : 1, off_message);
    output_label_message(code, 1, on ? 1 : 0, on_message);
}

bool image_plane()
{
    const SurfaceRecord& r = surface_table[lens.image_surface];
    return std::fabs(r.curvature) <= kTiny;
}

// Asks for a whole-number choice with the present one as the default. A real answer is clamped
// before the cast, since converting a double outside the range of int is undefined, and then loses
// its fraction: 1.9 gives 1. An answer of another type counts as 0.
int ask_choice(int record, int present, int* answer)
{
    if (int e = load_argument_list(record)) return e;
    ArgumentCell cell;
    cell.type = kTypeInt;
    cell.value.i = present;
    set_list_argument_default(record, cell);
    ArgumentCell a;
    if (int e = ask_argument(record, a)) return e;
    *answer = a.type == kTypeInt ? a.value.i : a.type == kTypeReal ? int(std::clamp(a.value.r, -1e9, 1e9)) : 0;
    return 0;
}

// The caller passes setup as true; a branch clears it when its change needs a redraw and no lens
// setup.
int general_pick(const SheetEvent& e, bool* setup)
{
    int a = 0;
    switch (e.field) {
    case kSysFieldLensUnit: {
        if (int r = load_argument_list(kUnitRecord)) return r;
        ArgumentCell cell;
        cell.type = kTypeReal;
        // A unit without a name is offered as 1.0, millimetres, because the present value would
        // match none of the named ones.
        cell.value.r = unit_name(lens.lens_units) ? lens.lens_units : 1.0;
        set_list_argument_default(kUnitRecord, cell);
        ArgumentCell answer;
        if (int r = ask_argument(kUnitRecord, answer)) return r;
        const double u = answer.type == kTypeInt ? answer.value.i : answer.value.r;
        // The unit alone is stored; no length of the lens is scaled here.
        if (std::isfinite(u) && u > 0) lens.lens_units = u;
        return 0;
    }
    case kSysFieldAfocalOutput:
        if (int r = ask_choice(kAfocalOutputRecord, lens.afocal_output_mode, &a)) return r;
        lens.afocal_output_mode = std::uint8_t(std::clamp(a, 0, 2));
        *setup = false;
        return 0;
    case kSysFieldAfocal:
        lens.afocal = lens.afocal ? 0 : 1;
        // Keeps the output mode in step with the switch. Turning afocal off takes mode 1 to 0 and
        // turning it on takes 0 to 1, while mode 2 is kept both ways.
        if (!lens.afocal && lens.afocal_output_mode == 1) lens.afocal_output_mode = 0;
        else if (lens.afocal && lens.afocal_output_mode == 0) lens.afocal_output_mode = 1;
        return 0;
    case kSysFieldWrsp:
        if (int r = ask_choice(kWrspRecord, lens.wrsp, &a)) return r;
        lens.wrsp = std::uint8_t(a == 0 ? 0 : a == 2 ? 2 : 1);
        return 0;
    case kSysFieldRayAiming:
        if (int r = ask_choice(kRayAimingRecord, lens.ray_aiming_mode, &a)) return r;
        lens.ray_aiming_mode = std::clamp(a, 0, 5);
        // Picking a mode also clears these three flags, even when the mode picked is the one
        // already set.
        lens.wide_angle_flag = 0;
        lens.extended_aperture_flag = 0;
        lens.telecentric_flag = 0;
        return 0;
    case kSysFieldOpdWavefront: lens.opd_wavefront = e.first_row == 1 ? 1 : 0; return 0;
    case kSysFieldEpxy: lens.epxy = e.first_row == 1 ? 1 : 0; return 0;
    case kSysFieldZrxr: lens.zrxr = e.first_row == 1 ? 1 : 0; return 0;
    case kSysFieldApertureCheck:
        // Two fields travel as one choice: 0 is no check, 1 the check alone and 2 the check with
        // grck. An answer of 2 sets both fields to 1, and 0 clears both.
        if (int r = ask_choice(kApertureCheckRecord, lens.aperture_check ? (lens.grck ? 2 : 1) : 0, &a)) return r;
        lens.aperture_check = a == 0 ? 0 : 1;
        lens.grck = a == 2 ? 1 : 0;
        return 0;
    case kSysFieldEvza: lens.evza = lens.evza ? 0 : 1; return 0;
    default: *setup = false; return 0;
    }
}

int general_value(const SheetEvent& e, bool* setup)
{
    double v = 0;
    int n = 0, rc = 0;
    switch (e.field) {
    case kSysFieldLensUnit:
        if (!sheet_value_real(e, "lens unit", &v, &rc)) return rc;
        if (!(v > 0)) {
            *setup = false;
            return refuse_out_of_range("lens unit (above 0 mm)", v);
        }
        lens.lens_units = v;
        return 0;
    case kSysFieldTemperature:
        if (!sheet_value_real(e, "temperature", &v, &rc)) return rc;
        // The old temperature has to be kept before the new one replaces it. Going from 20 to 50
        // leaves 20 in glass_temperature and 50 in the lens when setup runs.
        glass_temperature = lens.temperature;
        lens.temperature = v;
        glass_resolve_needed = 1;
        temperature_changed = 1;
        return 0;
    case kSysFieldPressure:
        if (!sheet_value_real(e, "pressure", &v, &rc)) return rc;
        // A negative pressure is dropped without a message, and the redraw puts the old value back
        // on the sheet.
        if (v < 0) {
            *setup = false;
            return 0;
        }
        lens.pressure = v;
        glass_resolve_needed = 1;
        return 0;
    case kSysFieldGlobalSurface:
        *setup = false;
        if (!sheet_value_int(e, "global coordinate surface", &n, &rc)) return rc;
        // A number outside 1 to the image surface leaves the old surface in place, and the redraw
        // shows it again.
        if (n >= 1 && n <= lens.image_surface) lens.global_coordinate_surface = n;
        return 0;
    case kSysFieldDesigner: {
        *setup = false;
        char text[11];
        // The name is cut to ten characters so that it fits the buffer with its terminator.
        std::snprintf(text, sizeof text, "%s", e.text_or_empty());
        std::memcpy(lens.designer, text, sizeof text);
        std::memcpy(lens.designer_saved, text, sizeof text);
        return 0;
    }
    case kSysFieldSasd:
        if (!sheet_value_real(e, "SASD", &v, &rc)) return rc;
        lens.sasd = v;
        return 0;
    case kSysFieldXaba:
        if (!sheet_value_real(e, "extended-aperture angle", &v, &rc)) return rc;
        if (v < 1 || v > 180) {
            *setup = false;
            return 0;
        }
        lens.xaba = v;
        return 0;
    default: *setup = false; return 0;
    }
}

int general_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        open_copy(general_flags, kMsgGeneralSheetRevert);
        flag_set(kBitGeneralSheetOpen);
        write_general_sheet();
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgGeneralSheetRevert);
    case kSheetEventClose:
        if (e.mode != 1) flag_clear(kBitGeneralSheetOpen);
        close_with_copy(general_flags, kMsgGeneralSheetRevert, e.mode);
        return 0;
    case kSheetEventSelected:
        switch (e.field) {
        case kSysFieldLensUnit:
            if (const char* u = unit_name(lens.lens_units)) {
                std::string t(u);
                // The unit names carry blanks for the layout of the sheet; the edit text goes
                // without them. Each name holds a letter, so both searches find a position.
                t.erase(0, t.find_first_not_of(' '));
                t.erase(t.find_last_not_of(' ') + 1);
                e.set_text(t.c_str());
            } else {
                sheet_put_real(e, lens.lens_units);
            }
            break;
        case kSysFieldTemperature: sheet_put_real(e, lens.temperature); break;
        case kSysFieldPressure: sheet_put_real(e, lens.pressure); break;
        case kSysFieldSasd: sheet_put_real(e, lens.sasd); break;
        case kSysFieldXaba: sheet_put_real(e, lens.xaba); break;
        case kSysFieldGlobalSurface: sheet_put_int(e, lens.global_coordinate_surface); break;
        case kSysFieldDesigner: e.set_text(lens.designer); break;
        default: break;
        }
        return 0;
    case kSheetEventPick:
    case kSheetEventValue: {
        bool setup = true;
        const int r = e.code == kSheetEventPick ? general_pick(e, &setup) : general_value(e, &setup);
        // Set before the result is looked at, so a refused entry also marks the tolerance results
        // stale.
        tolerance_results_stale = 1;
        if (r) return r;
        return setup ? after_change(write_general_sheet) : redraw_only(write_general_sheet);
    }
    case kSheetEventTyped: {
        bool changed = false;
        const int r = sheet_run_typed(e, 0, &changed);
        tolerance_results_stale = 1;
        if (r || !changed) return r;
        return redraw_only(write_general_sheet);
    }
    default: return 0;
    }
}

}  // namespace

void write_general_sheet()
{
    set_sheet_title_and_help(1041, -852);
    const bool afocal = lens.afocal != 0;
    // Line 1: afocal switch and lens unit.
    print_message(-854);
    button(kSysFieldAfocal, afocal ? -808 : -809);
    print_message(-856);
    if (const char* u = unit_name(lens.lens_units)) {
        output_field_tag(0x6000 | kSysFieldLensUnit, 0);
        put(u);
    } else {
        value_cell(0x4000 | kSysFieldLensUnit, 0, lens.lens_units);
    }
    output_newline();
    // Line 2: ray aiming and the extended-aperture angle.
    print_message(-1144);
    button(kSysFieldRayAiming, aiming_message(lens.ray_aiming_mode));
    print_message(-1153);
    // The angle is shown in every aiming mode, but its tag carries the 0x8000 bit unless the mode
    // is kAimExtendedAperture. The cells for WRSP, SASD and EVZA get the same bit when they do not
    // apply.
    value_cell(lens.ray_aiming_mode == kAimExtendedAperture ? kSysFieldXaba : (kSysFieldXaba | 0x8000), 0, lens.xaba);
    output_newline();
    // Line 3: WRSP and the aperture check.
    print_message(-939);
    output_field_tag(afocal ? (0x6000 | 0x8000 | kSysFieldWrsp) : (0x6000 | kSysFieldWrsp), 0);
    put(text_of(lens.wrsp == 1 ? -940 : lens.wrsp == 2 ? -942 : -941));
    print_message(-1154);
    button(kSysFieldApertureCheck, !lens.aperture_check ? -1155 : lens.grck ? -1157 : -1156);
    output_newline();
    // Line 4: designer and afocal output.
    print_message(-855);
    char designer[11];
    // Padded and cut to ten characters, so that the text after it on the line keeps its place.
    std::snprintf(designer, sizeof designer, "%-10.10s", lens.designer);
    output_field_tag(0x0800 | kSysFieldDesigner, 0);
    put(designer);
    print_message(-853);
    button(kSysFieldAfocalOutput, lens.afocal_output_mode == 1 ? -797 : lens.afocal_output_mode == 2 ? -798 : -796);
    output_newline();
    // Line 5: OPD wavefront.
    print_message(-860);
    two_labels(kSysFieldOpdWavefront, -846, -847, lens.opd_wavefront != 0);
    output_newline();
    // Line 6: ZRXR and the global coordinate surface.
    print_message(-1136);
    two_labels(kSysFieldZrxr, -1138, -1137, lens.zrxr != 0);
    print_message(-1141);
    char surface[16];
    std::snprintf(surface, sizeof surface, " %3d ", lens.global_coordinate_surface);
    output_field_tag(kSysFieldGlobalSurface, 0);
    put(surface);
    output_newline();
    // Line 7: EPXY and SASD.
    print_message(-1094);
    two_labels(kSysFieldEpxy, -1100, -1101, lens.epxy != 0);
    print_message(-970);
    // SASD applies in these two aiming modes; in the others the number is still shown under the
    // marked tag.
    const bool sasd = lens.ray_aiming_mode == kAimEntrancePupil || lens.ray_aiming_mode == kAimCentralReferenceRay;
    value_cell(sasd ? kSysFieldSasd : (kSysFieldSasd | 0x8000), 0, lens.sasd);
    output_newline();
    // Line 8: temperature, pressure and EVZA.
    print_message(-1151);
    value_cell(kSysFieldTemperature, 0, lens.temperature);
    print_message(-1152);
    value_cell(kSysFieldPressure, 0, lens.pressure);
    print_message(-1285);
    // EVZA applies when the image surface is curved and the lens is not afocal. The stored setting
    // is shown either way.
    const bool evza = !image_plane() && !afocal;
    output_field_tag(evza ? (0x6000 | kSysFieldEvza) : (0x6000 | 0x8000 | kSysFieldEvza), 0);
    put(text_of(lens.evza ? -1286 : -1287));
    output_newline();
}

// These are the functions handed to open_spreadsheet. The handlers above return bare codes, and
// each code goes through sheet_shown on its way back to the engine.
int wavelength_sheet_callback(SheetEvent& e) { return sheet_shown(wavelength_events(e)); }
int notes_sheet_callback(SheetEvent& e) { return sheet_shown(notes_events(e)); }
int general_sheet_callback(SheetEvent& e) { return sheet_shown(general_events(e)); }

}  // namespace vr
