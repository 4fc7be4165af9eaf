// The numbers printed into the output text window, kept by output row and column so that
// procedures can read them back and a click on a printed number can find its exact value.
#pragma once

namespace vr {

constexpr int kHistoryRows = 1999;
constexpr int kHistoryColumns = 10;

struct OutputHistory {
    double values[kHistoryRows][kHistoryColumns] = {};
    int row_count = -1;  // numbers already in the row being written; -1 while it has none
    int position = 0;    // ring row being written
    int start = 0;       // ring row that readers number 1
    int rows = 0;        // rows committed since the last reset or move
    int saved_position = 0;
    int saved_start = 0;
};

// One ring per text window: index 1 and 2 (index 0 is unused).
extern OutputHistory output_histories[3];

OutputHistory& history_of_window(int text_window);  // 1 or 2; anything else gives window 1

// Stores x as the next number of the row being written; the column (0-based) or -1 when the
// row already holds ten numbers.
int history_store(OutputHistory& h, double x);
// Ends the row being written: a row that received a number is committed.
void history_commit_row(OutputHistory& h);

// Readers number rows 1..1999 from the start and columns 1..10. Anything outside gives 0.
double history_value(const OutputHistory& h, int row, int column);
int history_current_row_number(const OutputHistory& h);  // the row being written, from 1
// The value at (row, column) of the output text window, for outside callers.
double get_output_value(int row, int column);

// Moves or resets the history of the output text window; (-1, -1, 0) is the reset of a window
// that is opened or cleared.
void output_history_set(int move, int fill_rows, double value);
// 0 saves the output text window's position and start, 1 restores them.
void output_history_mark(int restore);

// Handler bodies of the history commands: value by (row, column) or by row for a column fixed by
// the command row, and the counts.
double output_history_value_for(int command_row, int row, int column);
int output_history_count_for(int command_row);

}  // namespace vr
