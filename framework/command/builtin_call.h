// What the interpreter asks of the built-in command engine, argument acquisition and error
// reporting. These are implemented by those modules; the interpreter's tests link small fakes.
#pragma once
#include <cstddef>

#include "framework/command/bytecode.h"
#include "framework/command/command_model.h"

namespace vr {

// Runs the CALL of a built-in command at the byte-code cursor (the CALL byte 0x28 + t, the
// big-endian command row, the ARGUMENT items). On success the cursor stands after the last item
// and value holds the result; on failure pending_error is set.
void call_builtin_command(ExpressionValue& value);

// A parameter of a function call given no value (marker 96 silent, 97 ask, 109 not given):
// acquires it for argument-index entry `entry` into cell. 0 or a message number.
int acquire_parameter(int entry, int marker, ArgumentCell& cell);

// A value given for a parameter: converted to the parameter's type and checked against its
// record's limits into cell. 0 or a message number.
int store_parameter_value(int entry, const ExpressionValue& value, ArgumentCell& cell);

// A text passed by reference to a text parameter, of the given length, checked against its
// record's maximum and minimum length. 0, or a message number (-9998 with the limit formatted).
int check_parameter_text(int entry, std::size_t length);

// Shows the value of a top-level expression statement (message -74 with the value's text).
void show_value(const ExpressionValue& value);

// Reports a failure of a command line or command string once, with its context.
void report_command_error(int error);

// Runs the user's error-hook command after a failing function call, unless it is empty or
// already running.
void run_error_hook(int error);

// The text of string preference p (the preference-variable hook); null when there is none.
const char* string_preference_text(int p);

// Opens the argument dialog of a function called from a menu; the call then ends with -9999.
void open_function_dialog(int function);
// True while one of the argument dialogs is shown.
bool argument_dialog_visible();

}  // namespace vr
