// What the evaluation sheets share: the revert copy at Escape and at closing, the numbers
// events carry, refusals that name the cell, and command texts typed while a sheet is shown.
#include <cmath>
#include <cstdio>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/entry_arguments.h"

namespace vr {

int sheet_escape_answer(int revert_message)
{
    // 1 (unchanged, or No to undoing) closes normally and keeps the lens; 0 (Yes, undo) closes
    // as an Escape, which reads the copy back; -9999 keeps the sheet open.
    return check_revert_copy_changed(revert_message);
}

bool sheet_close_revert(int revert_message, int close_mode, int* covered)
{
    *covered = close_mode == 1 ? 1 : 0;
    if (*covered) return false;
    restore_revert_copy(revert_message, close_mode == -1 ? -1 : 0);
    // The lens read back from the copy has no set-up yet (index tables, pupils): the commands
    // that follow, the spot diagram of the conditions sheet among them, trace it at once.
    if (close_mode == -1) run_lens_setup();
    return true;
}

double sheet_event_number(const SheetEvent& e)
{
    return e.value_type == kCellInt ? double(e.int_value) : e.real_value;
}

void sheet_selected_real(SheetEvent& e, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s", format_real(value, 2, 0));
    e.set_text(text);
}

int sheet_result_shown(int result)
{
    if (result != kShownMessage) return result;
    report_error(kShownMessage);
    return -9999;
}

int refuse_sheet_cell(const char* cell, double value)
{
    char typed[40];
    std::snprintf(typed, sizeof typed, "%.10g", value);
    format_message_string(kMsgCellRefused, {fmt_text(cell), fmt_text(typed)});
    return kShownMessage;
}

int run_sheet_command_text(SheetEvent& e)
{
    // Whether the text changed the lens is not told apart from other commands: every command
    // that ran redraws the sheet, which costs a redraw and never shows stale values.
    return execute_command_string(e.text_or_empty(), 1);
}

}  // namespace vr
