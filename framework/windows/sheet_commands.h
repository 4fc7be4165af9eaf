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

}  // namespace vr
