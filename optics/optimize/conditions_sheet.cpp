// The optimization conditions sheet: the step and derivative conditions as value cells, the
// operand procedure as a text cell and the three switches as pairs of choices. Values go in
// under the rules of the conditions command (the default increments of OPDI, the procedure
// text's form and length), so the sheet takes nothing the command would refuse.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/optimization_sheets.h"
#include "optics/optimize/optimizer_commands.h"
#include "optics/optimize/variable_editor.h"

namespace vr {

namespace {

// Each row number both tags a cell when it is printed and identifies that cell in e.field when an
// event comes back, so the lookups and the print calls must use the same set.
constexpr int kRowOpdf = 549, kRowOpds = 550, kRowOpdm = 551, kRowOpdi = 552, kRowOpbw = 553, kRowOpst = 554;
constexpr int kRowOpvi = 559, kRowOpvd = 560, kRowOpss = 561, kRowOpoc = 562;
constexpr int kMsgCellRefused = -2157;

// Set when the sheet closes with mode 1 and used up by the next open, which then skips saving, so
// the revert copy from the earlier opening survives.
bool conditions_sheet_covered = false;

// Null means the row is not a real-valued cell. value_line dereferences the result unchecked, so
// pass it only rows listed here.
double* real_cell(int field)
{
    OptConditions& c = opt_conditions();
    switch (field) {
    case kRowOpdf: return &c.opdf;
    case kRowOpds: return &c.opds;
    case kRowOpdm: return &c.opdm;
    case kRowOpdi: return &c.opdi;
    case kRowOpbw: return &c.opbw;
    case kRowOpst: return &c.opst;
    default: return nullptr;
    }
}

std::uint8_t* flag_cell(int field)
{
    OptConditions& c = opt_conditions();
    switch (field) {
    case kRowOpvi: return &c.opvi;
    case kRowOpvd: return &c.opvd;
    case kRowOpss: return &c.opss;
    default: return nullptr;
    }
}

void value_line(int label, int row)
{
    print_message(label);
    output_field_tag(row, 0);
    output_real(*real_cell(row));
    output_text("@");
    output_newline();
}

// Exactly one of the two labels gets the mark 1, taken from the stored flag. The index printed
// with each label, 0 for off and 1 for on, is what the pick event relies on.
void choice_line(int label, int row, int off_label, int on_label, const char* end)
{
    const bool on = *flag_cell(row) != 0;
    print_message(label);
    output_label_message(row, 0, on ? 0 : 1, off_label);
    output_text("  ");
    output_label_message(row, 1, on ? 1 : 0, on_label);
    output_text(end);
    output_newline();
}

// Formats the message and returns kShownMessage, which the sheet callback hands to report_error
// before it returns -9999.
int refuse(const char* cell, const char* typed)
{
    format_message_string(kMsgCellRefused, {fmt_text(cell), fmt_text(typed)});
    return kShownMessage;
}

int value_event(SheetEvent& e)
{
    if (e.field == kRowOpoc) {
        const char* text = e.text_or_empty();
        // The command's own check: a procedure name the interpreter can call, and room for it.
        if (const int rc = opt_check_procedure_text(text)) return rc;
        // A length equal to the buffer size is refused too, because the terminating zero needs a
        // byte; snprintf would otherwise cut the name silently.
        if (std::strlen(text) >= sizeof opt_conditions().opoc) return refuse("procedure", text);
        OptConditions& c = opt_conditions();
        std::snprintf(c.opoc, sizeof c.opoc, "%s", text);
        c.opoc_from_file = 0;
        return 0;
    }
    double* f = real_cell(e.field);
    // Rows without a real value, such as the switches, are ignored without an error.
    if (!f) return 0;
    double v = e.value_type == kCellInt ? double(e.int_value) : e.real_value;
    if (e.value_type == kCellText) {
        char* end = nullptr;
        v = std::strtod(e.text_or_empty(), &end);
        // The whole text must be a number: "1.5x" stops at the x and empty text converts nothing,
        // so both become NAN and are refused below.
        if (end == e.text_or_empty() || *end) v = NAN;
    }
    // Tested before the store, so a refused entry leaves the old condition in place. This also
    // catches typed "inf" or "nan" and numbers too large for a double.
    if (!std::isfinite(v)) return refuse("condition", e.text_or_empty());
    const double before = *f;
    *f = v;
    // Only a change from zero to nonzero fills the increments; going from 2 to 3 does not. The old
    // value has to be read before the store for this test.
    if (e.field == kRowOpdi && before == 0 && v != 0) var_fill_default_increments();
    return 0;
}

// Passes the result through unchanged, so a refused entry also redraws the sheet and shows the
// value still in force.
int redraw(int result)
{
    refresh_spreadsheet();
    opt_print_conditions();
    refresh_output();
    return result;
}

int conditions_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        if (!conditions_sheet_covered) save_revert_copy(kMsgConditionsSheetRevertOpt);
        conditions_sheet_covered = false;
        flag_set(kBitOptConditionsSheetOpen);
        opt_print_conditions();
        return refresh_output();
    case kSheetEventSelected:
        if (double* f = real_cell(e.field)) e.set_text(format_real(*f, 2, 0));
        else if (e.field == kRowOpoc) e.set_text(opt_conditions().opoc);
        return 0;
    // The on label is printed with index 1, so a pick with first_row 1 stores 1 and any other row
    // stores 0.
    case kSheetEventPick:
        if (std::uint8_t* f = flag_cell(e.field)) *f = e.first_row == 1 ? 1 : 0;
        return redraw(0);
    case kSheetEventValue: return redraw(value_event(e));
    case kSheetEventTyped: {
        // A typed command may change the conditions shown, so the sheet is redrawn after it,
        // whether or not it succeeded.
        const int rc = execute_command_string(e.text_or_empty(), 0);
        return redraw(rc);
    }
    case kSheetEventClose:
        // Mode 1 leaves the revert copy and the open flag alone for the next open. Mode -1 passes
        // 1 to the restore and then runs lens setup, which must come second to work from the
        // restored data.
        conditions_sheet_covered = e.mode == 1;
        if (!conditions_sheet_covered) {
            restore_revert_copy(kMsgConditionsSheetRevertOpt, e.mode == -1 ? 1 : 0);
            if (e.mode == -1) lens_setup();
            flag_clear(kBitOptConditionsSheetOpen);
        }
        return 0;
    case kSheetEventEscape: return check_revert_copy_changed(kMsgConditionsSheetRevertOpt);
    default: return redraw(0);
    }
}

}  // namespace

int opt_open_conditions_sheet()
{
    open_spreadsheet(opt_conditions_sheet_callback, 10, 0);
    enable_cell_frames();
    set_sheet_title_message(-758);
    return 0;
}

int opt_conditions_sheet_callback(SheetEvent& e)
{
    const int rc = conditions_events(e);
    if (rc != kShownMessage) return rc;
    report_error(kShownMessage);
    return -9999;
}

void opt_print_conditions()
{
    set_sheet_title_and_help(-1036, -2980);
    const OptConditions& c = opt_conditions();
    value_line(-2964, kRowOpdf);
    value_line(-2965, kRowOpds);
    value_line(-2966, kRowOpdm);
    value_line(-2969, kRowOpst);
    print_message(-2976);
    output_field_tag(kClassStepText | kRowOpoc, 0);
    // The format pads and cuts to 23 characters, so the cell keeps its width; a longer name is
    // still stored whole.
    print_format("%-23.23s", c.opoc);
    output_text("@@");
    output_newline();
    value_line(-2967, kRowOpdi);
    value_line(-2968, kRowOpbw);
    choice_line(-3080, kRowOpvd, -2971, -2972, "@");
    choice_line(-2970, kRowOpvi, -2971, -2972, "@");
    choice_line(kMsgOpssLabel, kRowOpss, -3108, -3109, "@@");
}

// Makes the next open save a fresh revert copy, even if the last close had mode 1.
void conditions_sheet_reset() { conditions_sheet_covered = false; }

}  // namespace vr
