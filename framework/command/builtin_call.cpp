// The interpreter's road into the built-in command engine. Only these entry points live here,
// so that the interpreter's own tests can link their stand-ins without meeting the engine.
#include "framework/command/builtin_call.h"

#include "framework/command/argument_acquisition.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/invocation.h"

namespace vr {

void call_builtin_command(ExpressionValue& value) { run_builtin_call(value); }

int acquire_parameter(int entry, int marker, ArgumentCell& cell)
{
    return acquire_function_parameter(entry, marker, cell);
}

int store_parameter_value(int entry, const ExpressionValue& value, ArgumentCell& cell)
{
    return store_function_parameter(entry, value, cell);
}

int check_parameter_text(int entry, std::size_t length)
{
    return check_string_length(argument_record(entry & kArgumentNumberMask), length);
}

void show_value(const ExpressionValue& value) { show_value_message(value); }

void report_command_error(int error) { report_failure(error); }

void run_error_hook(int) { run_error_hook_once(); }

const char* string_preference_text(int p) { return string_preference_value(p); }

void open_function_dialog(int function)
{
    if (prompt_hooks.open_function_dialog)
        prompt_hooks.open_function_dialog(function);
}

bool argument_dialog_visible() { return prompt_hooks.argument_dialog_visible && prompt_hooks.argument_dialog_visible(); }

}  // namespace vr
