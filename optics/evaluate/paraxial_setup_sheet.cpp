// The paraxial set-up sheet: aperture, field and conjugates of the lens as one first-order
// system, the ray-set sampling conditions and the derived data, edited in place. Every accepted
// value changes the lens at once and runs lens setup; the sheet is then computed and drawn again.
#include <cmath>
#include <cstdio>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_model.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/paraxial_setup_cells.h"
#include "optics/evaluate/ray_set.h"
#include "optics/files/lens_listings.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/entry_arguments.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/paraxial_setup.h"
#include "optics/trace/system_matrix.h"

namespace vr {

namespace {

// Row count handed to open_spreadsheet when the sheet is opened.
constexpr int kRows = 14;
constexpr int kMsgLevelTitle = -1999;
constexpr int kMsgTitle = -2001;
constexpr int kHelpTopic = 1022;
constexpr int kMsgKindMarker = -2130;
constexpr int kDivisionsRecord = 273;
constexpr int kApodizationRecord = 566;
// The two derived lengths have codes outside the header's enum. They are drawn through read_only
// with a value passed in, so drawing them does not go through paraxial_setup_cell_value.
constexpr int kCellLensLength = 1001;
constexpr int kCellTotalTrack = 1002;

// While nonzero, the next open event skips both lens setup and the saving of a revert copy, so the
// copy from the earlier opening stays in force. sheet_close_revert gets its address at close, and
// a completed open event puts it back to 0.
int setup_sheet_covered = 0;

// The test is on magnitude, so a first thickness of -1e8 counts as infinite as well as 1e8, while
// 9.9e7 exactly is still finite.
bool at_infinity() { return std::fabs(surface_table[0].thickness) > 9.9e7; }

struct CellName {
    int code;
    const char* name;
};
// Names used in refusal messages. A cell code added to the header needs an entry here, or its
// refusals will only say "cell".
constexpr CellName kCellNames[] = {
    {kCellEntranceBeamRadius, "entrance beam radius"}, {kCellObjectNa, "object NA"},
    {kCellImageNa, "image NA"}, {kCellFNumber, "f-number"}, {kCellImageSlope, "image axial slope"},
    {kCellObjectHeight, "object height"}, {kCellImageHeight, "image height"}, {kCellFieldAngle, "field angle"},
    {kCellObjectDistance, "object distance"}, {kCellImageDistance, "image distance"},
    {kCellMagnification, "magnification"}, {kCellFrontPrincipal, "object distance from the first principal point"},
    {kCellRearPrincipal, "image distance from the second principal point"},
    {kCellDivisions, "aperture divisions"}, {kCellApodization, "apodization"},
    {kCellGaussianX, "Gaussian size x"}, {kCellGaussianY, "Gaussian size y"},
};

const char* cell_name(int code)
{
    for (const CellName& c : kCellNames)
        if (c.code == code) return c.name;
    return "cell";
}

// Callers pass a comparison of the lens's aperture or field kind with one number per row, so at
// most one row in each group carries the mark.
void marker(bool on)
{
    if (on) print_message(kMsgKindMarker);
    else output_text("  ");
}

// A value cell: its code alone while it takes values, with the read-only bit otherwise.
void cell(int code)
{
    output_field_tag(paraxial_setup_cell_editable(code) ? code : (code | kCellGreyed), code);
    output_real(paraxial_setup_cell_value(code));
}

// Greyed whatever paraxial_setup_cell_editable says, because the caller supplies a derived value
// that has no entry rule.
void read_only(int code, double v)
{
    output_field_tag(code | kCellGreyed, code);
    output_real(v);
}

// The pick of cell 401 or 402: a choice from its list, the current value as the default.
int pick_condition(int code)
{
    // A reference, so the assignments below change the current conditions directly. The function
    // returns 0 when a value was stored, 1 when nothing was chosen, and any other code as a
    // failure for the caller to pass on.
    RaySetConditions& c = current_spot_conditions();
    const bool divisions = code == kCellDivisions;
    const int record = divisions ? kDivisionsRecord : kApodizationRecord;
    if (int rc = load_argument_list(record)) return rc;
    ArgumentCell answer;
    if (divisions) {
        // The default has the type of the stored condition, real for divisions and integer for
        // apodization. The answer may come back as either type, which is why both branches below
        // convert it.
        answer.type = kTypeReal;
        answer.value.r = c.aperture_divisions;
    } else {
        answer.type = kTypeInt;
        answer.value.i = c.apodization;
    }
    set_list_argument_default(record, answer);
    if (int rc = ask_argument(record, answer)) return rc;
    if (divisions) {
        const double v = answer.type == kTypeInt ? double(answer.value.i) : answer.value.r;
        // Written as a negation so that NaN counts as nothing chosen, along with zero and negative
        // numbers.
        if (!(v > 0)) return 1;  // nothing chosen
        if (int rc = check_aperture_divisions(std::fabs(v))) return rc;
        c.aperture_divisions = std::fabs(v);
    } else {
        // A real answer is cut towards zero, so 1.9 selects apodization 1.
        const int v = answer.type == kTypeReal ? int(answer.value.r) : answer.value.i;
        // The range is checked before the value is narrowed to eight bits; 256 would otherwise be
        // stored as 0.
        if (v < 0 || v > 2) return refuse_sheet_cell(cell_name(code), v);
        c.apodization = static_cast<std::uint8_t>(v);
    }
    return 0;
}

// Lens setup after an edit, its failure as a message with the surface.
int setup_after_edit() { return run_lens_setup(); }

// The sheet is drawn again even when result reports a failed setup, so it shows the lens as the
// edit left it. That earlier failure wins over one from refresh_output: with result 5 and r 7 the
// caller gets 5.
int redraw(int result)
{
    refresh_spreadsheet();
    write_paraxial_setup_sheet();
    const int r = refresh_output();
    return result != 0 ? result : r;
}

}  // namespace

// Only registers the callback and the sheet's frame. Lens setup, the revert copy and the first
// drawing happen in the callback's open event.
int open_paraxial_setup_sheet()
{
    open_spreadsheet(paraxial_setup_callback, kRows, 0);
    enable_cell_frames();
    set_sheet_title_message(kMsgLevelTitle);
    return 0;
}

namespace {

// Handles one sheet event and returns 0 or a message code, which paraxial_setup_callback passes
// through sheet_result_shown. Edits follow one order: check the value, change the lens or
// conditions, run lens setup, mark the ray set if its conditions changed, redraw.
int paraxial_setup_callback_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        lens.current_wavelength = 0;
        // The revert copy is saved after setup has succeeded and before any edit can arrive, so it
        // holds the lens as it was on opening. If setup fails, the sheet asks to be closed and no
        // copy is made.
        if (!setup_sheet_covered) {
            if (run_lens_setup() != 0) {
                request_close_spreadsheet();
                return kShownMessage;
            }
            save_revert_copy(kMsgParaxialSheetRevert);
        }
        setup_sheet_covered = 0;
        write_paraxial_setup_sheet();
        flag_set(kBitParaxialSheetOpen);
        return refresh_output();
    case kSheetEventEscape:
        return sheet_escape_answer(kMsgParaxialSheetRevert);
    case kSheetEventClose:
        // The open flag is cleared only when sheet_close_revert returns true; the paraxial arrays
        // are freed in both cases.
        if (sheet_close_revert(kMsgParaxialSheetRevert, e.mode, &setup_sheet_covered))
            flag_clear(kBitParaxialSheetOpen);
        free_paraxial_arrays();
        return 0;
    case kSheetEventSelected:
        sheet_selected_real(e, paraxial_setup_cell_value(e.field));
        return 0;
    case kSheetEventPick: {
        if (e.field != kCellDivisions && e.field != kCellApodization) return 0;
        const int rc = pick_condition(e.field);
        // Nothing was chosen, so the conditions are unchanged and neither setup nor a redraw is
        // needed.
        if (rc == 1) return 0;
        if (rc != 0) return rc;
        if (int s = setup_after_edit()) return redraw(s);
        // Divisions and apodization both decide how rays are sampled, so after either pick the
        // existing ray set no longer counts as valid.
        flag_clear(kBitRaySetValid);
        flag_clear(kBitRaySetAux1);
        return redraw(0);
    }
    case kSheetEventValue: {
        const double v = sheet_event_number(e);
        // Non-finite numbers and locked cells are refused before paraxial_setup_enter runs, so
        // neither can alter the lens.
        if (!std::isfinite(v)) return refuse_sheet_cell(cell_name(e.field), v);
        if (!paraxial_setup_cell_editable(e.field)) return refuse_sheet_cell(cell_name(e.field), v);
        const int taken = paraxial_setup_enter(e.field, v);
        // The result is a set of bits: 1 means taken, and 3 means taken with the ray-set
        // conditions changed. Testing the bit rather than comparing with 1 lets both through.
        if (!(taken & kCellTaken)) {
            // Aperture divisions beyond the limit have their own message.
            if (e.field == kCellDivisions && v > 0) return check_aperture_divisions(v);
            return refuse_sheet_cell(cell_name(e.field), v);
        }
        if (int s = setup_after_edit()) return redraw(s);
        if (taken & kCellRaySetChanged) {
            flag_clear(kBitRaySetValid);
            flag_clear(kBitRaySetAux1);
        }
        return redraw(0);
    }
    case kSheetEventTyped: {
        // A typed command may change anything the sheet shows, so success leads to a full redraw;
        // a failed command returns its code at once.
        if (int rc = run_sheet_command_text(e)) return rc;
        return redraw(0);
    }
    default:
        return 0;
    }
}

}  // namespace

int paraxial_setup_callback(SheetEvent& e) { return sheet_result_shown(paraxial_setup_callback_events(e)); }

// The set-up is computed first because the cell values and their editable state come from that
// computation; if it fails nothing is written. The order of the output calls fixes the layout,
// with bars between the columns and one newline per row.
void write_paraxial_setup_sheet()
{
    if (compute_paraxial_setup() != 0) return;
    set_sheet_title_and_help(-kHelpTopic, kMsgTitle);
    const int aperture = lens.aperture_spec_kind;
    const int field = lens.field_kind;
    const RaySetConditions& c = current_spot_conditions();
    const ParaxialSetupValues& v = paraxial_setup_values;
    const bool infinite = at_infinity();
    // With either afocal mark set, the magnification cell shows its computed value even for an
    // infinitely distant object.
    const bool fixed_image_side = v.afocal_system || lens.afocal;

    // 1
    print_message(-2002);
    print_message(-2003);
    // The marks show which specification drives the lens. Aperture kinds 0 to 4 stand for entrance
    // beam radius, object NA, image slope, image NA and f-number; field kinds 0, 1 and 2 stand for
    // object height, field angle and image height.
    marker(aperture == 0);
    cell(kCellEntranceBeamRadius);
    output_text("|");
    print_message(-2078);
    marker(field == 1);
    cell(kCellFieldAngle);
    output_text("|");
    print_message(-2007);
    cell(kCellObjectDistance);
    output_newline();
    // 2
    print_message(-2004);
    marker(aperture == 1);
    cell(kCellObjectNa);
    output_text("|");
    print_message(-2006);
    marker(field == 0);
    cell(kCellObjectHeight);
    output_text("|");
    print_message(-2012);
    cell(kCellFrontPrincipal);
    output_text("@");
    output_newline();
    // 3
    print_message(-2066);
    marker(aperture == 2);
    cell(kCellImageSlope);
    output_text("|");
    print_message(-2010);
    marker(field == 2);
    cell(kCellImageHeight);
    output_text("|");
    print_message(-2008);
    cell(kCellImageDistance);
    output_newline();
    // 4
    print_message(-2009);
    marker(aperture == 3);
    cell(kCellImageNa);
    output_text("|");
    // The field column has entries in the first three rows only, so blanks fill it here and in the
    // next row to keep the conjugates in their column.
    output_spaces(26);
    output_text("|");
    print_message(-2013);
    cell(kCellRearPrincipal);
    output_newline();
    // 5: an infinitely distant object has no finite magnification to show.
    print_message(-2015);
    marker(aperture == 4);
    cell(kCellFNumber);
    output_text("|");
    output_spaces(26);
    output_text("|");
    print_message(-2011);
    if (infinite && !fixed_image_side) {
        // The tag is written out here because cell() would print the computed value. The editable
        // state is still respected, so a magnification can be entered over the displayed 0 when
        // the rules allow it.
        output_field_tag(paraxial_setup_cell_editable(kCellMagnification) ? kCellMagnification
                                                                          : (kCellMagnification | kCellGreyed),
                         kCellMagnification);
        output_real(0.0);
    } else {
        cell(kCellMagnification);
    }
    output_newline();
    // 6, 7: the ray-set sampling.
    print_message(-2132);
    // These two cells carry pick classes instead of going through cell(), so they are never drawn
    // greyed; a number typed into one still meets the editable check in the value event.
    output_field_tag(kCellDivisions | kClassPickNumber, kCellDivisions);
    output_real(c.aperture_divisions);
    output_newline();
    print_message(-2133);
    output_field_tag(kCellApodization | kClassHeading, kCellApodization);
    print_message(c.apodization == 1 ? -2136 : c.apodization == 2 ? -2137 : -2138);
    output_newline();
    // 8, 9
    print_message(c.apodization == 2 ? -2139 : -2134);
    cell(kCellGaussianX);
    output_newline();
    // Both Gaussian captions switch together when apodization is 2, while the cell codes and their
    // values stay the same.
    print_message(c.apodization == 2 ? -2140 : -2135);
    cell(kCellGaussianY);
    output_text("@");
    output_newline();
    // 10 to 13: derived data, shown only.
    print_message(-2016);
    read_only(kCellLensLength, v.lens_length);
    output_text("|");
    print_message(-2017);
    read_only(kCellTotalTrack, v.total_track);
    output_newline();
    print_message(-2038);
    // Pupil radii can be negative by sign convention, so only the magnitude is shown. These
    // numbers have no field tag.
    output_real(std::fabs(setup_entrance_pupil_radius()));
    output_text(" ");
    output_real(lens.entrance_pupil_distance);
    output_text("|");
    print_message(-2039);
    output_real(std::fabs(exit_pupil_radius));
    output_text(" ");
    output_real(exit_pupil_distance);
    output_newline();
    print_message(-2115);
    output_real(v.invariant);
    output_text("|");
    print_message(-2116);
    output_real(v.petzval_radius);
    output_newline();
    print_message(-2117);
    output_real(v.focal_length);
    output_text("|");
    output_newline();
}

}  // namespace vr
