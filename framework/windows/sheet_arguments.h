// A command's arguments as the rows of a spreadsheet: the rows themselves (labels, values as
// editable cells, small choice lists as rows of choices, arguments an earlier choice makes
// irrelevant hidden), the column headings of the top level, and the store of a value a sheet
// delivers for one of those arguments.
#pragma once
#include "framework/command/command_model.h"
#include "framework/windows/spreadsheet.h"

namespace vr {

constexpr int kCellRefusedMessage = -3300;

// Writes the running command's arguments as rows into the current output (the sheet view).
void print_command_arguments();
// The column headings of the top level, from its columns and the command table.
void print_command_headings();
// Stores the value of a value event for argument e.element into cell (text into buffer, 256
// bytes): a text goes through the argument's list and checks, a number through its type and
// limits. 0 or a failure; the cell keeps its value on a failure.
int set_argument_from_value(const SheetEvent& e, ArgumentCell& cell, char* buffer);
// The command-table text (a, b) of a command row, or null.
const char* ctable_find_text_of(int row, int key_a, int key_b);

}  // namespace vr
