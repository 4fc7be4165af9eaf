// The tolerance spreadsheets. Each writes its rows as tagged output (the tag of a value is the
// command row of its kind, its row code the surface number) and answers the engine's events in
// its callback: a value typed makes a default tolerance given, a pick chooses the state (given,
// held, default), and the results of the sensitivity runs for the kinds changed are cleared.
#include "optics/tolerance/tolerance_sheets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/windows/sheet_cells.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/optimization_sheets.h"
#include "optics/tolerance/sensitivity.h"
#include "optics/tolerance/tolerance_data.h"
#include "optics/tolerance/tolerance_listings.h"

namespace vr {

// Nonzero gives each surface two lines in the surface sheet. The header rows, the row count and
// the layout all read it, so a change has to be followed by a new row count and a redraw, as
// surface_pick and surface_redraw do.
int tol_sheet_two_line = 0;

namespace {

constexpr double kTiny = 1e-40;
// One flag serves both sheets although each has its own clipboard: a copy or cut in either sets
// it, and opening either clears it.
constexpr int kBitRowsHeld = 16;
constexpr int kMsgCellRefused = -2157;  // values: text, text
constexpr int kMsgSurfaceLevelTitle = -3215, kMsgSurfaceTitle = -3216;
constexpr int kMsgElementLevelTitle = -3354, kMsgElementTitle = -3355;
constexpr int kHelpSurfaceSheet = 1021, kHelpElementSheet = 1063;
constexpr int kMsgStateGiven = -3511, kMsgStateHeld = -3512, kMsgStateDefault = -3513;
// Row operations of the engine besides the cell events.
constexpr int kEventInsert = 1, kEventDelete = 2, kEventReverse = 12, kEventCut = 13, kEventCopy = 14,
              kEventPaste = 15;

// The kinds each sheet edits (record indices), the first and one past the last.
constexpr int kSurfaceFirst = kTolSPT, kSurfaceEnd = kTolTCT + 1;
constexpr int kElementFirst = kTolCDX, kElementEnd = kTolCCB + 1;

// What one sheet remembers between events. The two sheets have separate instances, so rows copied
// in one cannot be pasted in the other.
struct SheetState {
    // Set by a close with mode 1 and cleared by the next open. While it is set, the revert copy
    // saved at the first open is still the one in force.
    bool covered = false;
    // Whole records held by value, so later edits of the lens do not change what a paste brings.
    std::vector<ToleranceRecord> clipboard;
};
SheetState surface_sheet, element_sheet;

// A sheet's own kind of a field (its command row), -1 for a field that is no kind of the sheet.
int sheet_kind(int field, int first, int end)
{
    // The range is half open: a kind equal to end belongs to no cell of this sheet and gives -1,
    // which the callers turn into no action.
    const int k = tol_kind_of_row(field);
    return k >= first && k < end ? k : -1;
}

// The record an event's row names: surface 1 for a row outside the surfaces.
ToleranceRecord* event_record(const SheetEvent& e)
{
    // The fallback to surface 1 must stay the same as in event_surface: callers change the record
    // found here and clear the results of the surface found there.
    const int s = e.first_row >= 1 && e.first_row <= lens.image_surface ? e.first_row : 1;
    return tol_record(s);
}
int event_surface(const SheetEvent& e)
{
    return e.first_row >= 1 && e.first_row <= lens.image_surface ? e.first_row : 1;
}

// A record as a new surface gets it: no tolerance given.
ToleranceRecord empty_record()
{
    // Every value starts at zero. Kinds flagged value_kept have no default state to fall back on,
    // so they start as given even in an empty record.
    ToleranceRecord t{};
    for (int k = 0; k < kToleranceKinds; ++k) t.user_set[k] = kToleranceKindInfo[k].value_kept ? kTolGiven : kTolDefault;
    return t;
}

// The tag of a kind's cell: a number cell with a choice (the state pick), except the radius,
// conic, axial shift and rim tilt cells, which are plain number cells.
int kind_tag(int k)
{
    const int row = kToleranceKindInfo[k].row;
    switch (k) {
    case kTolRDT: case kTolCCT: case kTolDZT: case kTolCAA: case kTolCAB: return row;
    default: return kClassPickNumber | row;
    }
}

// Results are filed under the sensitivity kind from the table, not under the tolerance kind k, so
// k must not be used as the index directly.
void clear_result(int k, int s) { tol_clear_result(&tol_result(kToleranceKindInfo[k].sensitivity_kind, s)); }

// Stores a typed value: a default becomes given, a held tolerance stays held, and the kinds
// without a default keep their state.
void store_value(ToleranceRecord* t, int k, int s, double v)
{
    // For example, 0.02 typed over a default leaves 0.02 marked as given, while the same value
    // typed over a held tolerance leaves it held. The result is cleared in both cases, because it
    // was computed from the old value.
    t->values[k] = v;
    if (!kToleranceKindInfo[k].value_kept && t->user_set[k] == kTolDefault) t->user_set[k] = kTolGiven;
    clear_result(k, s);
}

double first_index(int s)
{
    // A surface without an index table counts as index 1.0, the value the layout compares with
    // when it chooses how to end a row.
    const SurfaceRecord& r = surface_table[s];
    return r.index_table ? r.index_table[0] : 1.0;
}

// A kind's value cell: the tag, then the number in its width.
void kind_cell(const ToleranceRecord* t, int k, int s, int width, int decimals)
{
    // The tag goes out before the number so that the engine can link the cell to its kind and
    // surface. Without a record the cell shows zero.
    output_field_tag(kind_tag(k), s);
    tol_format_value(t ? t->values[k] : 0.0, width, decimals, true);
}

void element_cell(const ToleranceRecord* t, int k, int s)
{
    output_field_tag(kind_tag(k), s);
    output_real(t ? t->values[k] : 0.0);
}

// The element marks of the lens with the defaults filled into every record; false when the
// marks cannot be had.
bool marks_and_defaults(std::vector<int>& marks)
{
    try {
        // One entry more than the image surface number, so that marks can be indexed directly by
        // surface number.
        marks.assign(std::size_t(lens.image_surface) + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    tol_mark_elements(marks.data(), lens.image_surface);
    // The marks must be filled first because the defaults are worked out from them. The loop stops
    // before the image surface, which gets no defaults here.
    for (int s = 1; s < lens.image_surface; ++s) tol_apply_defaults(s, marks.data());
    return true;
}

int give_records()
{
    // Run when a sheet opens, before its layout, which reads the record pointers straight from the
    // surface table. The first surface whose record cannot be had ends the opening with -10.
    for (int s = 1; s <= lens.image_surface; ++s)
        if (!tol_record(s)) return -10;
    return 0;
}

int refuse_cell(const char* cell, const char* typed)
{
    // The text is only prepared here. The kShownMessage code travels back through the redraw to
    // shown(), which reports it and gives the engine -9999.
    format_message_string(kMsgCellRefused, {fmt_text(cell), fmt_text(typed)});
    return kShownMessage;
}

void selected_kind(SheetEvent& e, int k)
{
    const ToleranceRecord* t = event_record(e);
    if (!t) return;
    // A value at or below -1e40 is not offered as edit text, but the state message still appears.
    if (t->values[k] > -1e40) e.set_text(format_real(t->values[k], 2, 0));
    show_message(t->user_set[k] == kTolGiven ? kMsgStateGiven : t->user_set[k] == kTolHeld ? kMsgStateHeld
                                                                                            : kMsgStateDefault);
}

// The state of a kind asked from its list: 1 given, 2 held, anything else default. The result
// of the question (0 answered, -9999 cancelled or a failure).
int ask_state(int k, std::uint8_t* state)
{
    // Kinds without a default state get a question of their own, so that default is not offered
    // for them.
    const int record = kToleranceKindInfo[k].value_kept ? kRecordToleranceStateNoDefault : kRecordToleranceState;
    ArgumentCell answer{};
    // On cancel or failure the caller's state is left unwritten.
    if (const int rc = ask_argument(record, answer)) return rc;
    // The answer can arrive as a real or as an integer. A real is truncated, so 2.0 selects held.
    const int v = answer.type == kTypeReal ? int(answer.value.r) : answer.value.i;
    *state = v == 1 ? kTolGiven : v == 2 ? kTolHeld : kTolDefault;
    return 0;
}

// A state picked for a kind (and its coupled partner).
int pick_state(const SheetEvent& e, int k, bool cancelled_is_zero)
{
    ToleranceRecord* t = event_record(e);
    if (!t) return -10;
    std::uint8_t state = kTolDefault;
    // The question comes before any change, so a cancel leaves the record and its results alone.
    // The surface sheet passes true and turns every nonzero result into 0; the element sheet
    // passes false and hands the code back to the engine.
    if (const int rc = ask_state(k, &state)) return cancelled_is_zero ? 0 : rc;
    const int s = event_surface(e);
    t->user_set[k] = state;
    clear_result(k, s);
    const int partner = kToleranceKindInfo[k].partner;
    // Coupling applies only while lens.txyc is set and the table names a partner. The state alone
    // is copied here; the partner keeps its value.
    if (lens.txyc && partner >= 0) {
        t->user_set[partner] = state;
        clear_result(partner, s);
    }
    return 0;
}

int value_of_kind(const SheetEvent& e, int k)
{
    double v = 0;
    int rc = 0;
    // When no usable number comes out of the cell, rc already holds the answer for the engine and
    // nothing is stored.
    if (!sheet_cell_number(e, kToleranceKindInfo[k].keyword, &v, &rc)) return rc;
    ToleranceRecord* t = event_record(e);
    if (!t) return -10;
    const int s = event_surface(e);
    store_value(t, k, s, v);
    const int partner = kToleranceKindInfo[k].partner;
    // The partner takes the same number through store_value, so its own state decides whether it
    // turns from default to given or stays held.
    if (lens.txyc && partner >= 0) store_value(t, partner, s, v);
    return 0;
}

// The two kinds counted in fringes depend on the test wavelength, so their results are stale on
// every surface once it changes. Other kinds keep theirs.
void clear_fringe_results()
{
    for (int s = 0; s <= lens.image_surface; ++s) {
        clear_result(kTolSPT, s);
        clear_result(kTolIRT, s);
    }
}

int pick_test_wavelength()
{
    // The list is loaded first because the entry matching the present wavelength is to be the
    // preselected answer. If none matches, the standard wavelength is preselected.
    if (const int rc = load_argument_list(kRecordTestWavelength)) return rc;
    ArgumentCell cell{};
    cell.type = kTypeReal;
    cell.value.r = kTolDefaultWavelength;
    for (int i = 0; i < current_list_count; ++i) {
        const double w = std::atof(current_list[i].value ? current_list[i].value : "");
        // At ordinary wavelengths a difference of 1e-40 or less means the two doubles are equal,
        // so a value that merely rounds to a list entry does not match.
        if (std::fabs(w - lens.tolerance_wavelength) <= kTiny) {
            cell.value.r = w;
            break;
        }
    }
    set_list_argument_default(kRecordTestWavelength, cell);
    ArgumentCell answer{};
    // A cancelled or failed question counts as handled and leaves the wavelength as it was.
    if (ask_argument(kRecordTestWavelength, answer) != 0) return 0;
    const double w = answer.type == kTypeReal ? answer.value.r : double(answer.value.i);
    // The negated comparison catches NaN as well as zero, and isfinite catches infinity. A
    // negative answer passes and loses its sign on the next line.
    if (!(std::fabs(w) > 0) || !std::isfinite(w)) return 0;
    lens.tolerance_wavelength = std::fabs(w);
    clear_fringe_results();
    return 0;
}

int value_of_test_wavelength(const SheetEvent& e)
{
    double v = 0;
    int rc = 0;
    if (!sheet_cell_number(e, "test wavelength", &v, &rc)) return rc;
    // The fringes are counted in this wavelength: without one every fringe would be infinitely
    // many micrometres of sag.
    if (v == 0) return refuse_cell("test wavelength", "0");
    // The sign is dropped, so -0.5 is stored as 0.5. The fringe results are cleared even if the
    // same wavelength is typed again.
    lens.tolerance_wavelength = std::fabs(v);
    clear_fringe_results();
    return 0;
}

// Copy and cut: the selected surfaces' records, lower surface first. Nothing is cleared by a cut.
int copy_rows(const SheetEvent& e, SheetState& sheet)
{
    sheet.clipboard.clear();
    // The selection may run upwards: first row 7 and last row 4 give low 4 and count 4, so
    // surfaces 4 to 7 are copied in that order.
    const int low = std::min(e.first_row, e.last_row);
    const int count = std::abs(e.last_row - e.first_row) + 1;
    try {
        for (int s = low; s < low + count; ++s) {
            // A row outside the surfaces, or a surface without a record, still adds an empty
            // record. This keeps clipboard position i matched to row low + i, which the paste
            // relies on.
            const ToleranceRecord* t = s >= 1 && s <= lens.image_surface ? surface_table[s].tolerance : nullptr;
            sheet.clipboard.push_back(t ? *t : empty_record());
        }
    } catch (const std::bad_alloc&) {
        // A partly filled clipboard is dropped, so that a later paste cannot bring only some of
        // the rows.
        sheet.clipboard.clear();
        return -10;
    }
    flag_set(kBitRowsHeld);
    return 0;
}

// Paste: the held rows go to the surfaces from the event's one on, as far as the image surface.
int paste_rows(const SheetEvent& e, const SheetState& sheet, int first_kind, int end_kind)
{
    const int from = e.first_row;
    if (from < 1 || from > lens.image_surface) return 0;
    const int n = int(sheet.clipboard.size());
    // With 5 rows held, a paste at surface 8 and image surface 10, last is min(10, 12) = 10 and
    // the remaining two rows are left out. An empty clipboard gives last = from - 1 and the loop
    // does not run.
    const int last = std::min(lens.image_surface, from + n - 1);
    for (int s = from; s <= last; ++s) {
        ToleranceRecord* t = tol_record(s);
        if (!t) return -10;
        const ToleranceRecord& held = sheet.clipboard[std::size_t(s - from)];
        // The clipboard holds whole records, but only the sheet's own kinds are written, so a
        // paste in one sheet leaves the tolerances edited in the other alone. Values and states go
        // over together, without the coupling to a partner.
        for (int k = first_kind; k < end_kind; ++k) {
            t->values[k] = held.values[k];
            t->user_set[k] = held.user_set[k];
            clear_result(k, s);
        }
    }
    return 0;
}

// Close: empty records go unless the other sheet is still open; the clipboard is emptied; the
// copy stays while the level is only covered, else it is read back after Escape (mode -1) and
// deleted.
void close_sheet(const SheetEvent& e, SheetState& sheet, int own_bit, int other_bit, int revert)
{
    // A merely covered sheet, mode 1, keeps its empty records because it will be shown again. The
    // other sheet's flag protects the records that sheet is still using.
    if (e.mode < 1 && !flag_test(other_bit)) tol_drop_empty_records();
    sheet.clipboard.clear();
    sheet.covered = e.mode == 1;
    // A covered sheet keeps its own flag and its revert copy, so the next open carries on the same
    // session and Escape can still go back to its beginning.
    if (!sheet.covered) {
        restore_revert_copy(revert, e.mode == -1 ? 1 : 0);
        // The lens read back is set up again, as every other lens read is.
        if (e.mode == -1) lens_setup();
        flag_clear(own_bit);
    }
    // This shared flag goes down even when the sheet is only covered; the next open raises it
    // again.
    flag_clear(kBitToleranceSheetOpen);
}

// Both callbacks pass their result through here, so event code can return kShownMessage from any
// depth and the prepared message is reported once.
int shown(int result)
{
    if (result != kShownMessage) return result;
    report_error(kShownMessage);
    return -9999;
}

int run_typed(const SheetEvent& e) { return execute_command_string(e.text_or_empty(), 1); }

// ---- the surface sheet ----

int surface_header_rows() { return tol_sheet_two_line ? 2 : 1; }

// The result is passed through untouched, so the sheet is redrawn after a refused value too and
// shows the stored number again. The header row count is set before the layout writes its rows.
int surface_redraw(int result, bool line_mode_changed)
{
    refresh_spreadsheet();
    set_spreadsheet_header_rows(surface_header_rows());
    // Switching between one and two lines moves surfaces to other rows, so the cursor goes back to
    // the cell of surface 1.
    if (line_mode_changed) set_spreadsheet_cursor(kTolFieldSurface, 1, 0);
    tol_surface_sheet_layout();
    refresh_output();
    return result;
}

int surface_pick(const SheetEvent& e, bool* line_mode_changed)
{
    if (e.field == kTolFieldLineMode) {
        // The row code here is not a surface: the layout tags its two mode labels with 1 for two
        // lines and 0 for one.
        const int want = e.first_row == 1 ? 1 : 0;
        if (want != tol_sheet_two_line) {
            tol_sheet_two_line = want;
            // Must agree with the count in tol_open_surface_sheet. With image surface 10 this is
            // 28 rows in two-line mode and 17 in one-line mode.
            set_spreadsheet_rows(want ? 2 * lens.image_surface + 8 : lens.image_surface + 7);
            *line_mode_changed = true;
        }
        return 0;
    }
    if (e.field == kTolFieldWavelength) return pick_test_wavelength();
    const int k = sheet_kind(e.field, kSurfaceFirst, kSurfaceEnd);
    return k < 0 ? 0 : pick_state(e, k, true);
}

// Events that may change data end in surface_redraw, which also refills the defaults by way of the
// layout. Opening, closing, escaping and selecting return directly.
int surface_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        // Saving again after the sheet was merely covered would replace the copy with the edited
        // lens, and Escape could no longer undo the earlier edits.
        if (!surface_sheet.covered) save_revert_copy(kMsgSurfaceToleranceSheetRevert);
        surface_sheet.covered = false;
        // On failure the open flags are not yet set.
        if (const int rc = give_records()) return rc;
        set_spreadsheet_header_rows(surface_header_rows());
        tol_surface_sheet_layout();
        flag_set(kBitSurfaceToleranceSheetOpen);
        flag_set(kBitToleranceSheetOpen);
        flag_clear(kBitRowsHeld);
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgSurfaceToleranceSheetRevert);
    case kSheetEventClose:
        close_sheet(e, surface_sheet, kBitSurfaceToleranceSheetOpen, kBitElementToleranceSheetOpen,
                    kMsgSurfaceToleranceSheetRevert);
        return 0;
    case kSheetEventSelected:
        if (e.field == kTolFieldWavelength) {
            if (lens.tolerance_wavelength > -1e40) e.set_text(format_real(lens.tolerance_wavelength, 2, 0));
        } else if (const int k = sheet_kind(e.field, kSurfaceFirst, kSurfaceEnd); k >= 0) {
            selected_kind(e, k);
        }
        return 0;
    case kEventInsert:
    case kEventDelete:
    case kEventReverse: return kMsgToleranceRowsFixed;
    case kEventCut:
    case kEventCopy: return surface_redraw(copy_rows(e, surface_sheet), false);
    case kEventPaste: return surface_redraw(paste_rows(e, surface_sheet, kSurfaceFirst, kSurfaceEnd), false);
    case kSheetEventPick: {
        bool changed = false;
        const int rc = surface_pick(e, &changed);
        return surface_redraw(rc, changed);
    }
    case kSheetEventValue: {
        if (e.field == kTolFieldWavelength) return surface_redraw(value_of_test_wavelength(e), false);
        const int k = sheet_kind(e.field, kSurfaceFirst, kSurfaceEnd);
        return surface_redraw(k < 0 ? 0 : value_of_kind(e, k), false);
    }
    case kSheetEventTyped: {
        const int rc = run_typed(e);
        // A failed command returns its code without a redraw; only a successful one, which may
        // have changed the lens, redraws the sheet.
        if (rc != 0) return rc;
        return surface_redraw(0, false);
    }
    default: return 0;
    }
}

// ---- the element sheet ----

int element_redraw(int result)
{
    // The header is two rows in every case, since the line mode belongs to the surface sheet
    // alone.
    refresh_spreadsheet();
    set_spreadsheet_header_rows(2);
    tol_element_sheet_layout();
    refresh_output();
    return result;
}

// Follows the same sequence as surface_events with its own state, flags and revert copy. It has no
// wavelength or line mode cells, and a cancelled state pick returns its code instead of 0.
int element_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        if (!element_sheet.covered) save_revert_copy(kMsgElementToleranceSheetRevert);
        element_sheet.covered = false;
        if (const int rc = give_records()) return rc;
        set_spreadsheet_header_rows(2);
        tol_element_sheet_layout();
        flag_set(kBitElementToleranceSheetOpen);
        flag_set(kBitToleranceSheetOpen);
        flag_clear(kBitRowsHeld);
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgElementToleranceSheetRevert);
    case kSheetEventClose:
        close_sheet(e, element_sheet, kBitElementToleranceSheetOpen, kBitSurfaceToleranceSheetOpen,
                    kMsgElementToleranceSheetRevert);
        return 0;
    case kSheetEventSelected:
        if (const int k = sheet_kind(e.field, kElementFirst, kElementEnd); k >= 0) selected_kind(e, k);
        return 0;
    case kEventInsert:
    case kEventDelete:
    case kEventReverse: return kMsgToleranceRowsFixed;
    case kEventCut:
    case kEventCopy: return element_redraw(copy_rows(e, element_sheet));
    case kEventPaste: return element_redraw(paste_rows(e, element_sheet, kElementFirst, kElementEnd));
    case kSheetEventPick: {
        const int k = sheet_kind(e.field, kElementFirst, kElementEnd);
        return element_redraw(k < 0 ? 0 : pick_state(e, k, false));
    }
    case kSheetEventValue: {
        const int k = sheet_kind(e.field, kElementFirst, kElementEnd);
        return element_redraw(k < 0 ? 0 : value_of_kind(e, k));
    }
    case kSheetEventTyped: {
        const int rc = run_typed(e);
        if (rc != 0) return rc;
        return element_redraw(0);
    }
    default: return 0;
    }
}

}  // namespace

int tol_open_surface_sheet()
{
    const int rows = tol_sheet_two_line ? 2 * lens.image_surface + 8 : lens.image_surface + 7;
    open_spreadsheet(tol_surface_sheet_callback, rows, 1);
    set_sheet_title_message(kMsgSurfaceLevelTitle);
    return 0;
}

int tol_open_element_sheet()
{
    std::vector<int> marks;
    try {
        marks.assign(std::size_t(lens.image_surface) + 1, 0);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    // The marks serve only to check that there is at least one element; the layout works them out
    // afresh at each redraw.
    if (tol_mark_elements(marks.data(), lens.image_surface) < 1) return kMsgNoCompleteElement;
    open_spreadsheet(tol_element_sheet_callback, lens.image_surface + 2, 1);
    set_sheet_title_message(kMsgElementLevelTitle);
    return 0;
}

int tol_surface_sheet_callback(SheetEvent& e) { return shown(surface_events(e)); }
int tol_element_sheet_callback(SheetEvent& e) { return shown(element_events(e)); }

// Defaults are refreshed before anything is printed, so the cells show tolerances that fit the
// present lens. If the marks cannot be had, nothing is written.
void tol_surface_sheet_layout()
{
    std::vector<int> marks;
    if (!marks_and_defaults(marks)) return;
    set_sheet_title_and_help(-kHelpSurfaceSheet, kMsgSurfaceTitle);
    if (tol_sheet_two_line) {
        print_message(-3217);
        print_message(-3218);
    } else {
        print_message(-3517);
    }
    const int ad = tol_angle_decimals();
    const int image = lens.image_surface;
    bool star = false, hash = false;
    for (int i = 1; i <= image; ++i) {
        const SurfaceRecord& r = surface_table[i];
        const ToleranceRecord* t = r.tolerance;
        const bool last = i == image;
        const bool dummy = tol_surface_is_dummy(i);
        // The aperture radius is scaled by the lens units before it is classed, so the class does
        // not depend on the unit the lens is entered in.
        const int d = tol_diameter_class(r.aperture_radius * lens.lens_units);
        // The class mark of a default fringe count.
        auto mark = [&](int k) {
            // A mark needs a default state on a real surface before the image, in class 2 or 3. It
            // also records which sign was used, so the notes explain only signs that appear.
            // Otherwise a blank keeps the column width.
            if (t && t->user_set[k] == kTolDefault && !last && !dummy && (d == 2 || d == 3)) {
                (d == 2 ? star : hash) = true;
                output_text(d == 2 ? "*" : "#");
            } else {
                output_text(" ");
            }
        };
        output_field_tag(kTolFieldSurface, i);
        output_int(i);
        output_text("|");
        // The sheet shows a radius while the lens stores curvature: 0.02 prints as 50.000. A flat
        // surface prints 0, which avoids dividing by zero.
        tol_format_value(std::fabs(r.curvature) < kTiny ? 0 : 1 / r.curvature, 8, 3, true);
        output_text("|");
        kind_cell(t, kTolRDT, i, 6, 4);
        output_text("|");
        kind_cell(t, kTolSPT, i, 5, 2);
        mark(kTolSPT);
        output_text("|");
        kind_cell(t, kTolIRT, i, 5, 2);
        mark(kTolIRT);
        output_text("|");
        tol_format_value(r.thickness, 7, 3, true);
        output_text("|");
        kind_cell(t, kTolTHT, i, 6, 4);
        output_text("|");
        if (last) {
            // The image surface has no glass or index tolerance, so blanks of 10 and 6 characters
            // stand in for those cells and keep the later columns aligned.
            output_spaces(10);
            output_text("|");
            output_spaces(6);
        } else {
            print_padded(r.glass_name, 10, 1);
            output_text("|");
            kind_cell(t, kTolRNT, i, 6, 4);
        }
        output_text("|");
        kind_cell(t, kTolDCT, i, 6, 4);
        output_text("|");
        kind_cell(t, kTolTLT, i, 6, ad);
        if (tol_sheet_two_line) {
            // The second line reuses the column widths of the first. The two blank fields of 6 lie
            // under the fringe columns, each 5 wide plus its mark, and the cell of width 7 lies
            // under the thickness.
            output_newline();
            output_text("   |");
            tol_format_value(r.conic, 8, 3, true);
            output_text("|");
            kind_cell(t, kTolCCT, i, 6, 4);
            output_text("|      |      |");
            kind_cell(t, kTolTCT, i, 7, ad);
            output_text("|");
            if (last) output_spaces(6);
            else kind_cell(t, kTolDZT, i, 6, 4);
            output_text("|");
            output_spaces(10);
            output_text("|");
            if (last) output_spaces(6);
            else kind_cell(t, kTolVNT, i, 6, 4);
            output_text("|");
            kind_cell(t, kTolDXT, i, 6, 4);
            output_text("|");
            kind_cell(t, kTolTBT, i, 6, ad);
        }
        // The ending is doubled where the first index is exactly 1.0, which includes surfaces
        // without an index table. The image surface always gets the single one.
        output_text(first_index(i) == 1.0 && !last ? "@@" : "@");
        output_newline();
    }
    print_message(-3213);
    // The wavelength cell carries a fixed row code instead of a surface number, so its events are
    // recognised by field before any kind is looked up.
    output_field_tag(kClassPickNumber | kTolFieldWavelength, kTolWavelengthRow);
    output_real(lens.tolerance_wavelength);
    output_text("@");
    output_newline();
    tol_print_surface_notes(star, hash);
    print_message(-3514);
    // The codes 1 and 0 come back in first_row when a label is picked, and surface_pick depends on
    // them. The third argument is 1 for the mode now in force.
    output_label_message(kTolFieldLineMode, 1, tol_sheet_two_line ? 1 : 0, -3515);
    output_spaces(2);
    output_label_message(kTolFieldLineMode, 0, tol_sheet_two_line ? 0 : 1, -3516);
    output_newline();
}

void tol_element_sheet_layout()
{
    std::vector<int> marks;
    if (!marks_and_defaults(marks)) return;
    set_sheet_title_and_help(-kHelpElementSheet, kMsgElementTitle);
    print_message(-3356);
    print_message(-3357);
    for (int j = 1; j < lens.image_surface; ++j) {
        const int m = marks[std::size_t(j)];
        // Only surfaces marked 1 or 3 get a row. A row marked 1 carries all six cells; a row
        // marked 3 has blanks in place of the first two and ends with the doubled sign.
        if (m != 1 && m != 3) continue;
        const ToleranceRecord* t = surface_table[j].tolerance;
        print_format(" %3d ", j);
        output_text("||");
        if (m == 1) {
            element_cell(t, kTolCDY, j);
            output_text("|");
            element_cell(t, kTolCDX, j);
        } else {
            output_spaces(11);
            output_text("|");
            output_spaces(11);
        }
        output_text("||");
        element_cell(t, kTolCAA, j);
        output_text("|");
        element_cell(t, kTolCAB, j);
        output_text("||");
        element_cell(t, kTolCCA, j);
        output_text("|");
        element_cell(t, kTolCCB, j);
        output_text(m == 1 ? "@" : "@@");
        output_newline();
    }
    tol_print_angle_unit();
}

void tol_sheets_reset()
{
    // Clears the clipboards and the covered marks together with the line mode. Flags and revert
    // copies are not touched here.
    surface_sheet = SheetState{};
    element_sheet = SheetState{};
    tol_sheet_two_line = 0;
}

// The count falls to 0 when the sheet closes, even if it is only covered, because close_sheet
// empties the clipboard in every mode.
int tol_surface_rows_held() { return int(surface_sheet.clipboard.size()); }
int tol_element_rows_held() { return int(element_sheet.clipboard.size()); }

}  // namespace vr
