// The commands of the spreadsheet layer: the confirmation box, the cell-edit requests of the
// sheet_edit rows, and the sheet over a command's own arguments with the rule that keeps
// dependent arguments consistent.
#pragma once
#include "framework/windows/spreadsheet.h"

namespace vr {

constexpr int kSheetNotBuiltMessage = -3301;
constexpr int kConditionsButtonMessage = -413;

// Handler entry 92: the cell-edit request of the running sheet_edit row.
int sheet_request_command();
// Handler entry 81: opens a sheet of the running command's arguments.
int command_arguments_sheet();
int command_arguments_callback(SheetEvent& event);
// 1 when changing argument `changed` changed others (the sheet must be printed again).
int adjust_dependent_arguments(int changed);

// The longest recorded text of a command sheet, terminator included.
constexpr int kSheetRecordSize = 256;
constexpr int kMsgSheetRecordTooLong = -3532;  // values: length, limit

// What the command sheet reads from the ray-trace subsystem: the stored object point (object
// fractions y, x, z and the target fractions y, x); zeros without it.
struct CommandSheetHooks {
    void (*object_point)(double out[5]) = nullptr;
};
extern CommandSheetHooks command_sheet_hooks;
// Event 19 of the command sheet: the text the level records for its graphics window, dropped
// for the choices that draw nothing and completed for the reference-ray commands.
int complete_sheet_record(SheetEvent& event);

}  // namespace vr
