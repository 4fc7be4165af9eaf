// The text functions, the mathematical, rounding and comparison functions and the stopwatch of
// the command language, with the millisecond stopwatch other modules share.
//
// Each command body takes the row, the argument cells and their count and leaves its typed
// value in a CommandValue; the handlers of the handler table pass current_command, arg_vector
// and arg_count and set the value as the command's result. Text rows report their failures as
// the integer value (-17) so that procedures can test them.
#pragma once
#include <cstdint>

#include "framework/command/arguments.h"
#include "framework/command/command_model.h"

namespace vr {

// The typed value a command body leaves (type 0: none, 1 int, 2 real).
struct CommandValue {
    int type = 0;
    int i = 0;
    double r = 0.0;
};
inline void set_int(CommandValue& v, int i) { v.type = 1; v.i = i; }
inline void set_real(CommandValue& v, double r) { v.type = 2; v.r = r; }

constexpr int kTextDoesNotFit = -17;
constexpr int kMathSqrtNegative = -34;
constexpr int kMathOutsideUnit = -35;
constexpr int kMathLogNonPositive = -86;

// Milliseconds since the stopwatch mark; mode 1, or no mark yet, sets the mark first (result 0).
std::uint32_t elapsed_ms(int mode);
void stopwatch_reset_for_tests();  // no mark, and no text left to split


// The command bodies. 0 or a negative message number (the command fails).
int timer_rows(int row, CommandValue& result);
int string_rows(int row, ArgumentCell* const* args, int count, CommandValue& result);
int math_rows(int row, ArgumentCell* const* args, int count, CommandValue& result);
int rounding_rows(int row, ArgumentCell* const* args, int count, CommandValue& result);

// Sets a body's value as the running command's typed result.
void return_command_value(const CommandValue& value);
// Runs a body on the running command (current_command, arg_vector, arg_count) and sets the
// value it left as the command's result.
using CommandBody = int (*)(int row, ArgumentCell* const* args, int count, CommandValue& result);
int run_command_body(CommandBody body);

// The handlers of the handler table.
int timer_command();
int string_command();
int math_command();
int rounding_command();

}  // namespace vr
