// The command-language commands that read the numeric output history back.
#pragma once

namespace vr {

// Handler entry 12: a real, the value at (row, column) for command row 10, else at (row) in
// column (command row + 1).
int output_history_value();
// Handler entry 13: an int, the row being written (row 11), the rows committed (row 12), or the
// capacity.
int output_history_count();

}  // namespace vr
