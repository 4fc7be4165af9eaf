// The array and matrix commands: sorting by key, the FFT, linear solves and matrix-vector
// products, matrix products, polynomial interpolation and the cubic interpolation table, over
// the arrays a procedure passes by reference (the cell's value is the first element, its length
// the first dimension and its second dimension the second; 2-D real arrays row by row).
//
// The command bodies take the row and the argument cells; the handlers pass current_command,
// arg_vector and arg_count. They print nothing: 0 or a negative message number.
#pragma once

#include "framework/command/command_model.h"
#include "framework/command/text_commands.h"

namespace vr {

constexpr int kInterpolationFailed = -59;
constexpr int kBadFftSize = -70;
constexpr int kDimensionMismatch = -99;
constexpr int kBadSortArguments = -185;

int sort_index_rows(ArgumentCell* const* args, int count);
int fft_rows(int row, ArgumentCell* const* args, int count);
int solve_linear_rows(int row, ArgumentCell* const* args, int count);
int matrix_product_rows(int row, ArgumentCell* const* args, int count);
int interpolate_rows(ArgumentCell* const* args, int count, CommandValue& result);
int table_interpolation_rows(int row, ArgumentCell* const* args, int count);

// The handlers of the handler table.
int sort_index_command();
int fft_command();
int solve_linear_command();
int matrix_product_command();
int interpolate_command();
int table_interpolation_command();

}  // namespace vr
