// What the interpreter asks of the built-in command engine, argument acquisition and error
// reporting, as one table of entry points. The engine offers its own entries as
// kEngineBuiltinCalls; the program's wiring (app/) installs them, and the interpreter's tests
// install small fakes instead. An empty slot is an engine that is not there: a built-in call
// fails as not available, parameters are cancelled, reports and values are dropped.
#pragma once
#include <cstddef>

#include "framework/command/bytecode.h"
#include "framework/command/command_model.h"

namespace vr {

struct BuiltinCallHooks {
    // Runs the CALL of a built-in command at the byte-code cursor (the CALL byte 0x28 + t, the
    // big-endian command row, the ARGUMENT items). On success the cursor stands after the last
    // item and value holds the result; on failure pending_error is set.
    void (*call_builtin_command)(ExpressionValue& value) = nullptr;
    // A parameter of a function call given no value (marker 96 silent, 97 ask, 109 not given):
    // acquires it for argument-index entry `entry` into cell. 0 or a message number.
    int (*acquire_parameter)(int entry, int marker, ArgumentCell& cell) = nullptr;
    // A value given for a parameter: converted to the parameter's type and checked against its
    // record's limits into cell. 0 or a message number.
    int (*store_parameter_value)(int entry, const ExpressionValue& value, ArgumentCell& cell) = nullptr;
    // A text passed by reference to a text parameter, of the given length, checked against its
    // record's maximum and minimum length. 0, or a message number (-9998 with the limit formatted).
    int (*check_parameter_text)(int entry, std::size_t length) = nullptr;
    // Shows the value of a top-level expression statement (message -74 with the value's text).
    void (*show_value)(const ExpressionValue& value) = nullptr;
    // Reports a failure of a command line or command string once, with its context.
    void (*report_command_error)(int error) = nullptr;
    // Runs the user's error-hook command after a failing function call, unless it is empty or
    // already running.
    void (*run_error_hook)(int error) = nullptr;
    // The text of string preference p (the preference-variable hook); null when there is none.
    const char* (*string_preference_text)(int p) = nullptr;
};
extern BuiltinCallHooks builtin_call_hooks;

// The engine's own entries.
extern const BuiltinCallHooks kEngineBuiltinCalls;

// The interpreter's calls through the table.
void call_builtin_command(ExpressionValue& value);
int acquire_parameter(int entry, int marker, ArgumentCell& cell);
int store_parameter_value(int entry, const ExpressionValue& value, ArgumentCell& cell);
int check_parameter_text(int entry, std::size_t length);
void show_value(const ExpressionValue& value);
void report_command_error(int error);
void run_error_hook(int error);
const char* string_preference_text(int p);

}  // namespace vr
