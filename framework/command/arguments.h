// Reading a command's arguments. A handler reads its own, arg_vector[0 .. arg_count), by
// position counted from 0; a command body that is handed a vector of cells reads them through
// argument_at. Every read takes any position and any cell: a missing cell reads as nothing
// (false, 0, "" or the fallback), never as an out-of-range index.
#pragma once
#include <cstdint>

#include "framework/command/command_model.h"

namespace vr {

constexpr int kMessageNotFiniteValue = -3012;  // values: int, the argument's number from 1

// A real that must become an int, the way the command language converts one: truncated toward
// zero and held to the int range at either end; NaN is 0.
std::int32_t clamp_to_int(double x);

// The cell of argument n of a vector of count cells, or null past the count.
inline const ArgumentCell* argument_at(ArgumentCell* const* args, int count, int n)
{
    return args && n >= 0 && n < count ? args[n] : nullptr;
}

// A scalar cell's value as an int (a real through clamp_to_int, a char as its code) or a real;
// 0 for a text, an array or no cell.
std::int32_t cell_int(const ArgumentCell* cell);
double cell_real(const ArgumentCell* cell);
// The text of a cell when it holds one (type char, a non-zero length, no second dimension, a
// terminator within its length), else null.
const char* cell_text(const ArgumentCell* cell);
// The room (terminator included) of a writable text variable, or 0 when the cell is none.
int cell_text_room(const ArgumentCell* cell);

// The running handler's arguments.
bool argument_present(int i);  // a cell holding a value: given, answered or a default
bool argument_given(int i);    // written on the line or answered, not a default
// Given, or taken silently because an earlier list word chose its default: nothing is left to
// ask. Only a default the user was offered leaves it unsettled.
bool argument_settled(int i);
int argument_type(int i);      // 1 int, 2 real, 3 char (a text when its length > 0), 0 none
bool argument_is_text(int i);

std::int32_t argument_int(int i);  // cell_int of the argument
double argument_real(int i);       // cell_real of the argument
const char* argument_text(int i);  // its text, "" when it holds none
// The value when the argument is present (given or defaulted), else fallback.
std::int32_t argument_int_or(int i, std::int32_t fallback);
double argument_real_or(int i, double fallback);
// The value when the argument is settled, else 0: the commands whose 0 means "the current one"
// read an offered default as that.
std::int32_t argument_int_settled(int i);
double argument_real_settled(int i);
// For a handler that keeps the values of an open argument list (lens data, conditions): an
// argument record refuses a NaN or an infinity as it is given, an open list cannot, as print
// passes them on. 0 when every real from argument first on is finite, else message -3012
// formatted with the argument's number (from 1) into the message buffer and -9998.
int refuse_non_finite_reals(int first);
// The word of the current list whose value the argument holds (a list argument), "" when none.
const char* argument_list_word(int i);

}  // namespace vr
