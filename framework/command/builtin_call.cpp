// The built-in command engine's entries for the interpreter, gathered in one table so that the
// interpreter reaches the engine only through builtin_call_hooks.
#include "framework/command/builtin_call.h"

#include "framework/command/argument_acquisition.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/invocation.h"

namespace vr {

const BuiltinCallHooks kEngineBuiltinCalls = {
    run_builtin_call,
    acquire_function_parameter,
    store_function_parameter,
    [](int entry, std::size_t length) { return check_string_length(argument_record(entry & kArgumentNumberMask), length); },
    show_value_message,
    report_failure,
    [](int) { run_error_hook_once(); },
    string_preference_value,
};

}  // namespace vr
