// The evaluation field-point sheet: the fractional object heights of the stored object point
// and the current wavelength. A change invalidates the field set-up and the ray set, so the next
// analysis aims and samples again.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

// Shows and edits the three object height fractions and the current wavelength, with one callback
// answering the sheet's events. The sheet holds no copy of its own: an accepted entry goes
// straight into object_point or lens, invalidate_field() clears the flags of the state built on
// the old value, and the rows are printed again from those globals. The field numbers tagged in
// write_field_point_rows() are the ones the callback switches on, so the two must change together.
constexpr int kRows = 3;
enum : int { kFieldFby = 2, kFieldFbx = 3, kFieldFbz = 4, kFieldWavelength = 6 };

// Filled in through its address by sheet_close_revert() and read at the next open. Nonzero there
// means the revert copy saved by the earlier opening still stands and must not be overwritten with
// values edited since.
int field_sheet_covered = 0;

// Only clears flags and traces nothing; ray_analysis_command(), for one, retraces the reference
// ray when it finds kBitObjectPointSet clear.
void invalidate_field()
{
    flag_clear(kBitObjectPointSet);
    flag_clear(kBitRaySetValid);
    flag_clear(kBitRaySetAux1);
    flag_clear(kBitRaySetAux2);
}

int redraw()
{
    refresh_spreadsheet();
    write_field_point_rows();
    return refresh_output();
}

}  // namespace

int field_point_sheet_command()
{
    open_spreadsheet(field_point_sheet_callback, kRows, 0);
    enable_cell_frames();
    set_sheet_title_message(-2643);
    return 0;
}

namespace {

int field_point_sheet_callback_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        if (!field_sheet_covered) save_revert_copy(kMsgFieldSheetRevert);
        field_sheet_covered = 0;
        flag_set(kBitFieldSheetOpen);
        write_field_point_rows();
        return refresh_output();
    case kSheetEventEscape:
        return sheet_escape_answer(kMsgFieldSheetRevert);
    case kSheetEventClose:
        // The open flag stays set when sheet_close_revert() returns zero.
        if (sheet_close_revert(kMsgFieldSheetRevert, e.mode, &field_sheet_covered)) flag_clear(kBitFieldSheetOpen);
        return 0;
    case kSheetEventSelected:
        switch (e.field) {
        case kFieldFby: sheet_selected_real(e, object_point.fby); break;
        case kFieldFbx: sheet_selected_real(e, object_point.fbx); break;
        case kFieldFbz: sheet_selected_real(e, object_point.fbz); break;
        case kFieldWavelength: {
            char text[16];
            // The index counts from 0 and the sheet from 1, so index 0 is shown as 1.
            std::snprintf(text, sizeof text, "%d", lens.current_wavelength + 1);
            e.set_text(text);
            break;
        }
        default: break;
        }
        return 0;
    case kSheetEventValue: {
        const double v = sheet_event_number(e);
        switch (e.field) {
        case kFieldFby:
        case kFieldFbx:
        case kFieldFbz:
            // Infinity and NaN are refused before the assignment, so the old height survives.
            // Finite values have no range limit here: 1.5 is accepted.
            if (!std::isfinite(v)) return refuse_sheet_cell("object height fraction", v);
            (e.field == kFieldFby ? object_point.fby : e.field == kFieldFbx ? object_point.fbx : object_point.fbz) = v;
            invalidate_field();
            break;
        case kFieldWavelength:
            // A number outside the wavelengths changes nothing: the sheet keeps the current one.
            if (!(v >= 1 && v <= lens.wavelength_count && v == std::floor(v)))
                return refuse_sheet_cell("wavelength number", v);
            // Entry 3 is stored as index 2. The negated test above also refuses 2.5 and NaN, so
            // the conversion to int loses nothing.
            lens.current_wavelength = int(v) - 1;
            invalidate_field();
            break;
        default: break;
        }
        return redraw();
    }
    case kSheetEventTyped:
        if (int rc = run_sheet_command_text(e)) return rc;
        return redraw();
    default:
        return redraw();
    }
}

}  // namespace

int field_point_sheet_callback(SheetEvent& e) { return sheet_result_shown(field_point_sheet_callback_events(e)); }

void write_field_point_rows()
{
    set_sheet_title_and_help(-1071, -2644);
    // A point that carries its own wavelength is the evaluation window's, not the sheet's: its
    // heights are shown only.
    const int shown_only = object_point.own_wavelength ? kCellGreyed : 0;
    // Under greyed heights a heading gets a greyed tag of its own, with field 0, which no case of
    // the callback handles.
    const auto heading = [shown_only](int message) {
        if (shown_only) output_field_tag(kCellGreyed, 0);
        print_message(message);
    };
    output_spaces(21);
    heading(-2648);
    output_newline();
    output_spaces(14);
    output_field_tag(kFieldFby | shown_only, kFieldFby);
    output_real(object_point.fby);
    heading(-2649);
    output_field_tag(kFieldFbx | shown_only, kFieldFbx);
    output_real(object_point.fbx);
    heading(-2650);
    output_field_tag(kFieldFbz | shown_only, kFieldFbz);
    output_real(object_point.fbz);
    heading(-2651);
    output_text("@\n");
    const int n = lens.wavelength_count;
    // The cell width follows the wavelength count, not the current number, so it holds still while
    // the number changes: with 12 wavelengths, number 3 is padded to two digits. From 100 on, one
    // leading space is given up for the third digit.
    output_spaces(n >= 100 ? 18 : 19);
    print_message(-2653);
    output_field_tag(kFieldWavelength, kFieldWavelength);
    print_format(n <= 9 ? " %1d " : n <= 99 ? " %2d " : " %3d ", lens.current_wavelength + 1);
    const int w = lens.current_wavelength;
    // Without a table, or with an index outside it, 0 is printed instead of reading past the end.
    const double lambda = lens.wavelength_table && w >= 0 && w < n ? lens.wavelength_table[w].wavelength : 0.0;
    print_message(-2654, {fmt_text(format_real(lambda, 9, 0))});
    output_newline();
}

}  // namespace vr
