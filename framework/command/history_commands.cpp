#include "framework/command/history_commands.h"

#include <cmath>

#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/output_history.h"

namespace vr {

namespace {

// Argument k as an int; a real is truncated, a missing one is 0.
int int_argument(int k)
{
    if (!arg_vector || k >= arg_count || !arg_vector[k])
        return 0;
    const ArgumentCell& c = *arg_vector[k];
    if (c.type == kTypeReal) {
        double r = c.value.r;
        return std::isfinite(r) && std::fabs(r) < 2147483647.0 ? static_cast<int>(r) : 0;
    }
    return c.type == kTypeChar ? static_cast<unsigned char>(c.value.c) : c.value.i;
}

}  // namespace

int output_history_value()
{
    return_real(output_history_value_for(current_command, int_argument(0), int_argument(1)));
    return 0;
}

int output_history_count()
{
    return_int(output_history_count_for(current_command));
    return 0;
}

}  // namespace vr
