// Dispatch: from a command row to its handler (or its alternate handler when the command came
// from a menu or is being captured), the user's error hook after a failure, and the choice
// lists that handlers build at run time.
#pragma once
#include <string>

#include "framework/command/command_model.h"

namespace vr {

constexpr int kForwardEntryKeyword = -242;

// The user's command that runs once after a failing handler ("" for none).
extern std::string error_hook_command;
extern bool in_error_hook;
// Set while a handler is called to fill the current list instead of doing its command's work.
extern bool list_building;
// Set when the last list came through a forward entry.
extern bool list_from_forward_entry;


// Runs row's handler. 0 or a failure (-9998 already formatted, -9999 cancelled).
int dispatch_command(int row);
// Runs the error hook once, unless it is empty or already running.
void run_error_hook_once();
// Makes the record's list the current list (empty when it has none). 0, -43 or a builder's
// failure.
int resolve_argument_list(ArgumentDescriptor* record);
// 0 no list, 1 static, 2 static that must match, 3 built by a handler, 4 built and must match.
int argument_list_kind(int record_number);

}  // namespace vr
