// The ray-set conditions sheet: aperture divisions, colour, apodization and its Gaussian sizes,
// the Airy disk of the spot diagram and the two transfer-function settings. Changing how the
// ray set is made invalidates it; the display settings keep it. Opened by its command, the sheet
// draws the spot diagram when it closes.
#include <cmath>
#include <cstdlib>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_model.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/files/revert_copies.h"

namespace vr {

namespace {

// Keeps a RaySetConditions record in step with an on-screen sheet through one event callback. A
// pick or typed number is checked, stored in the current conditions and followed by a full
// reprint, while a refused one returns before it is stored. Edits that affect how rays are made
// also clear the ray set's marks. Three variables outside the callback carry state from one event
// to the next: how the sheet was opened, whether it was covered, and whether escape closed it.
constexpr int kRows = 8;
constexpr int kDivisionsRecord = 273;
enum : int {
    kFieldDivisions = 581, kFieldGaussX = 582, kFieldGaussY = 583, kFieldColour = 584, kFieldApodization = 585,
    kFieldMtfLimit = 587, kFieldFocusFrequency = 588, kFieldAiryDisk = 589
};
// The two labels of an off/on field: their idents.
constexpr int kOff = 0, kOn = 1;

// Handed by address to sheet_close_revert. When it is nonzero at the next open event, the sheet
// keeps its earlier revert copy and escape mark instead of starting afresh.
int conditions_sheet_covered = 0;
// Must outlast the opening call, because both the title printing and the close event read it.
bool conditions_from_command = false;
bool conditions_closed_by_escape = false;

const char* field_name(int field)
{
    switch (field) {
    case kFieldDivisions: return "aperture divisions";
    case kFieldGaussX: return "Gaussian size x";
    case kFieldGaussY: return "Gaussian size y";
    case kFieldMtfLimit: return "MTF wavefront limit";
    case kFieldFocusFrequency: return "through-focus frequency";
    default: return "cell";
    }
}

// Exactly one of the two labels gets a 1 as its third argument, the one that matches the setting.
// The idents passed here are what the pick event later compares with first_row.
void off_on(int field, bool on)
{
    output_label_message(field, kOff, on ? 0 : 1, -2544);
    output_text("  ");
    output_label_message(field, kOn, on ? 1 : 0, -2545);
}

// A greyed cell still prints its number. Only the first tag argument carries the grey bit, and the
// second stays the bare field.
void value_cell(int field, double v, bool selectable)
{
    output_field_tag(selectable ? field : (field | kCellGreyed), field);
    output_real(v);
}

// Asks for the divisions with the current value as the default. Nonzero codes from loading, asking
// or checking pass straight out with the setting untouched. An answer of zero or less also leaves
// the setting alone, but returns 0.
int pick_divisions(RaySetConditions& c)
{
    if (int rc = load_argument_list(kDivisionsRecord)) return rc;
    ArgumentCell answer;
    answer.type = kTypeReal;
    answer.value.r = c.aperture_divisions;
    // The entry equal to the current value (within 1e-40) is the default.
    for (int i = 0; i < current_list_count; ++i) {
        // A list entry may have a null value; it is treated as empty and skipped before atof sees
        // it.
        const char* v = current_list[i].value ? current_list[i].value : "";
        if (*v && std::fabs(std::atof(v) - c.aperture_divisions) <= 1e-40) {
            answer.value.r = std::atof(v);
            break;
        }
    }
    set_list_argument_default(kDivisionsRecord, answer);
    if (int rc = ask_argument(kDivisionsRecord, answer)) return rc;
    // The answer cell can come back as an integer although it was sent as a real, so the type
    // decides which member of the value is read.
    const double v = answer.type == kTypeInt ? double(answer.value.i) : answer.value.r;
    if (v > 0) {
        if (int rc = check_aperture_divisions(std::fabs(v))) return rc;
        c.aperture_divisions = std::fabs(v);
    }
    return 0;
}

// Only clears the marks; no rays are traced here, so several edits in a row cost no tracing.
void ray_set_changed()
{
    flag_clear(kBitRaySetValid);
    flag_clear(kBitRaySetAux1);
}

int redraw()
{
    refresh_spreadsheet();
    print_spot_conditions_sheet();
    return refresh_output();
}

}  // namespace

int spot_conditions_sheet_command() { return open_spot_conditions_sheet(true); }

int open_spot_conditions_sheet(bool from_command)
{
    // Stored before the sheet opens, since the printing started by the open event chooses its
    // title from it.
    conditions_from_command = from_command;
    open_spreadsheet(spot_conditions_sheet_callback, kRows, 0);
    enable_cell_frames();
    set_sheet_title_message(from_command ? -2569 : -2537);
    return 0;
}

namespace {

int spot_conditions_sheet_callback_events(SheetEvent& e)
{
    RaySetConditions& c = current_spot_conditions();
    switch (e.code) {
    case kSheetEventOpen:
        // A covered sheet that comes back must not save again: a new copy would hold the edits
        // made so far, and reverting could no longer undo them.
        if (!conditions_sheet_covered) {
            save_revert_copy(kMsgConditionsSheetRevert);
            conditions_closed_by_escape = false;
        }
        conditions_sheet_covered = 0;
        flag_set(kBitConditionsSheetOpen);
        print_spot_conditions_sheet();
        return refresh_output();
    case kSheetEventEscape: {
        const int r = sheet_escape_answer(kMsgConditionsSheetRevert);
        // Only an answer of 0 marks the sheet as closed by escape; other answers are passed on
        // without the mark.
        if (r != -9999 && r == 0) conditions_closed_by_escape = true;
        return r;
    }
    case kSheetEventClose: {
        // A zero result ends the event here, before the open bit is cleared and before any drawing
        // command can run.
        if (!sheet_close_revert(kMsgConditionsSheetRevert, e.mode, &conditions_sheet_covered)) return 0;
        flag_clear(kBitConditionsSheetOpen);
        // Worked out before the mark is reset on the next line; the other order would lose an
        // escape that arrived as its own event.
        const bool escaped = e.mode == -1 || conditions_closed_by_escape;
        conditions_closed_by_escape = false;
        if (!escaped && conditions_from_command) return execute_command_string("spd", 0);
        return 0;
    }
    case kSheetEventSelected:
        switch (e.field) {
        case kFieldDivisions: sheet_selected_real(e, c.aperture_divisions); break;
        case kFieldGaussX: sheet_selected_real(e, c.gaussian_x); break;
        case kFieldGaussY: sheet_selected_real(e, c.gaussian_y); break;
        case kFieldMtfLimit: sheet_selected_real(e, c.mtf_wavefront_limit); break;
        case kFieldFocusFrequency: sheet_selected_real(e, c.through_focus_frequency); break;
        default: break;
        }
        return 0;
    case kSheetEventPick: {
        const bool on = e.first_row == kOn;
        switch (e.field) {
        case kFieldDivisions:
            // A failed pick returns before the marks are cleared, so the existing ray set stays
            // usable.
            if (int rc = pick_divisions(c)) return rc;
            ray_set_changed();
            break;
        case kFieldColour:
            c.polychromatic = on ? 1 : 0;
            ray_set_changed();
            break;
        case kFieldApodization:
            c.apodization = on ? 1 : 0;
            ray_set_changed();
            break;
        case kFieldAiryDisk:
            // Affects the drawing only, so the ray set's marks are left set.
            c.show_airy_disk = on ? 1 : 0;
            break;
        default:
            ray_set_changed();
            break;
        }
        return redraw();
    }
    case kSheetEventValue: {
        const double v = sheet_event_number(e);
        // Written as a negated comparison so that NaN is refused too; isfinite then catches
        // positive infinity.
        if (!(v > 0) || !std::isfinite(v)) {
            // The field keeps its value; the ray set is made again all the same.
            ray_set_changed();
            return refuse_sheet_cell(field_name(e.field), v);
        }
        switch (e.field) {
        case kFieldDivisions:
            // A refusal leaves both the old divisions and the ray set's marks in place.
            if (int rc = check_aperture_divisions(v)) return rc;
            c.aperture_divisions = v;
            break;
        case kFieldGaussX: c.gaussian_x = v; break;
        case kFieldGaussY: c.gaussian_y = v; break;
        // Returns early to skip ray_set_changed below: this limit and the through-focus frequency
        // do not alter the rays.
        case kFieldMtfLimit: c.mtf_wavefront_limit = v; return redraw();
        case kFieldFocusFrequency: c.through_focus_frequency = v; return redraw();
        default: break;
        }
        ray_set_changed();
        return redraw();
    }
    case kSheetEventTyped:
        // Command text can change things this sheet does not follow, so the marks are cleared
        // after it succeeds.
        if (int rc = run_sheet_command_text(e)) return rc;
        ray_set_changed();
        return redraw();
    default:
        ray_set_changed();
        return redraw();
    }
}

}  // namespace

int spot_conditions_sheet_callback(SheetEvent& e) { return sheet_result_shown(spot_conditions_sheet_callback_events(e)); }

void print_spot_conditions_sheet()
{
    const RaySetConditions& c = current_spot_conditions();
    set_sheet_title_and_help(conditions_from_command ? -1024 : -1025, conditions_from_command ? -2569 : -2537);
    // The Gaussian sizes can be selected only while apodization is on; otherwise they are shown
    // greyed.
    const bool sizes = c.apodization != 0;
    print_message(-2538);
    output_field_tag(kFieldDivisions | kClassPickNumber, kFieldDivisions);
    output_real(c.aperture_divisions);
    output_newline();
    print_message(-2541);
    off_on(kFieldColour, c.polychromatic != 0);
    output_newline();
    print_message(-2542);
    off_on(kFieldApodization, c.apodization != 0);
    output_newline();
    print_message(-2539);
    value_cell(kFieldGaussX, c.gaussian_x, sizes);
    output_newline();
    print_message(-2540);
    value_cell(kFieldGaussY, c.gaussian_y, sizes);
    output_newline();
    print_message(-2642);
    off_on(kFieldAiryDisk, c.show_airy_disk != 0);
    output_newline();
    print_message(-2564);
    value_cell(kFieldMtfLimit, c.mtf_wavefront_limit, true);
    output_newline();
    print_message(-2611);
    value_cell(kFieldFocusFrequency, c.through_focus_frequency, true);
    output_newline();
}

}  // namespace vr
