/*
 * Stores printed numbers in rings of rows and reads them back by a row number counted from a
 * movable start. Numbers enter through history_store at the ring row in position, and
 * history_commit_row then moves position on, while readers add their row to start and wrap.
 * Functions without a history argument use the ring chosen by output_text_window, so that must be
 * set before they are called.
 */
#include "framework/command/output_history.h"

#include "framework/command/output_layer.h"

namespace vr {

OutputHistory output_histories[3];

OutputHistory& history_of_window(int w)
{
    return output_histories[(w == 2) ? 2 : 1];
}

static int ring_row(int r)
{
    // The remainder of a negative number is negative in C++, so -1 becomes 1998, while 1999
    // becomes 0.
    r %= kHistoryRows;
    return r < 0 ? r + kHistoryRows : r;
}

int history_store(OutputHistory& h, double x)
{
    if (h.row_count < 0)
        h.row_count = 0;
    if (h.row_count >= kHistoryColumns)
        return -1;
    int col = h.row_count++;
    h.values[h.position][col] = x;
    return col;
}

void history_commit_row(OutputHistory& h)
{
    // A line that received no number leaves position alone and uses up no history row.
    if (h.row_count >= 0) {
        ++h.rows;
        h.position = ring_row(h.position + 1);
    }
    h.row_count = -1;
}

double history_value(const OutputHistory& h, int row, int column)
{
    if (row < 1 || row > kHistoryRows || column < 1 || column > kHistoryColumns)
        return 0.0;
    return h.values[ring_row(h.start + row - 1)][column - 1];
}

int history_current_row_number(const OutputHistory& h)
{
    return ring_row(h.position - h.start) + 1;
}

double get_output_value(int row, int column)
{
    return history_value(history_of_window(output_text_window), row, column);
}

void output_history_set(int move, int fill_rows, double value)
{
    if (!main_loop_running) {
        output_text_window = 1;
        output_window = 1;
    }
    OutputHistory& h = history_of_window(output_text_window);
    h.rows = 0;
    // A move of 3 puts start and position two rows on. A move of -3 writes at the old start and
    // sets start two rows back, so the next row is number 3.
    if (move > 0) {
        h.start = ring_row(h.start + move - 1);
        h.position = h.start;
    } else {
        if (move < 0)
            move += 1;
        h.position = h.start;
        h.start = ring_row(h.start + move);
    }
    h.row_count = -1;
    if (fill_rows != 0) {
        int n = (fill_rows < 0 || fill_rows > kHistoryRows) ? kHistoryRows : fill_rows;
        for (int i = 0; i < n; ++i) {
            int r = ring_row(h.position + i);
            for (int c = 0; c < kHistoryColumns; ++c)
                h.values[r][c] = value;
        }
    }
}

void output_history_mark(int restore)
{
    OutputHistory& h = history_of_window(output_text_window);
    if (restore == 0) {
        h.saved_position = h.position;
        h.saved_start = h.start;
    } else {
        h.position = h.saved_position;
        h.start = h.saved_start;
    }
}

double output_history_value_for(int command_row, int row, int column)
{
    const OutputHistory& h = history_of_window(output_text_window);
    // Other command rows give the column themselves, 0 meaning column 1, and the column argument
    // is ignored.
    if (command_row == 10)
        return history_value(h, row, column);
    return history_value(h, row, command_row + 1);
}

int output_history_count_for(int command_row)
{
    const OutputHistory& h = history_of_window(output_text_window);
    if (command_row == 11)
        return history_current_row_number(h);
    if (command_row == 12)
        return h.rows;
    return kHistoryRows;
}

}  // namespace vr
