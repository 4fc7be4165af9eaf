// The running command's arguments for handlers that show or rebuild them: the command as text
// with its argument values, and scratch cells for an argument vector of a handler's own.
#pragma once
#include <string>

#include "framework/command/command_model.h"

namespace vr {

// 24 scratch argument cells for handlers that build an argument vector of their own.
ArgumentCell** reset_value_slots();

// The running command as text: its name, then a blank and the value of each argument from
// first_argument on (reals in the standard format, ints and chars as "%d", texts in quotes).
// An argument asked for only at a prompt (prompt mode 2) whose default is no list entry ends it.
void format_current_command(std::string* out, int first_argument);
// Names the running command by its longest synonym instead of the shortest.
extern bool prefer_long_names;

}  // namespace vr
