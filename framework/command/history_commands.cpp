/*
 * Hands the running command's row number to the output history, which picks the value, and returns
 * it as a typed result with code 0.
 */
#include "framework/command/history_commands.h"

#include <cmath>

#include "framework/command/arguments.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/output_history.h"

namespace vr {

int output_history_value()
{
    return_real(output_history_value_for(current_command, argument_int(0), argument_int(1)));
    return 0;
}

int output_history_count()
{
    return_int(output_history_count_for(current_command));
    return 0;
}

}  // namespace vr
