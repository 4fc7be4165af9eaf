// Recorded window commands: the command (with its argument values) that drew a graphics window,
// kept so that the window can be redrawn later by running it again; the update commands that
// set and re-run it; and the callbacks that turn a moved slider or a dragged rectangle into a
// command line.
#pragma once
#include <cstddef>
#include <string>

#include "framework/command/command_model.h"

namespace vr {

constexpr int kSavedArguments = 24;
constexpr int kRecordedCommandLength = 255;
constexpr int kRegionNameLength = 15;
constexpr int kRecordedFunction = 0x2000;

constexpr int kMessageNothingRecorded = -219;

// The saved argument cells of graphics window n (1 to 33): texts and arrays point into storage
// the window owns.
ArgumentCell* saved_window_arguments(int n);
// Frees the saved values of window n.
void free_window_arguments(int n);

// Records a built-in command in the graphics window of the running command (window 1 when none):
// its text, and for a row above 0 every argument's default with the first given_count given
// cells (those marked above 0) in its place. The number of arguments recorded.
int record_window_command(const char* text, int row, int given_count, ArgumentCell* const* given);
// Records command (a row, or 0x2000 | function) in window n with defaults, the first given_count
// int arguments taken from values.
void record_window_mpx_command(int n, int command, int given_count, const int* values);
// Records a call made from a function's command dialog in the graphics window of the running
// command (window 1 when none): its text, the command (0x2000 | function) and copies of the
// first count values (at most 24). When a text or array cannot be copied the record is dropped
// (row -1, no arguments) and the result is -10; else 0.
int record_command_dialog(const char* text, int command, int count, const ArgumentCell* values);
// The running command's row and argument cells copied into window n's saved arguments, the old
// ones freed first. 0, or -10 when a copy failed (the record is then empty).
int save_window_arguments(int n);

// The call of a command dialog runs as a queued line of the main loop, after the command that
// opened the dialog: the call is recorded in the window it drew in when that line has run.
void record_queued_dialog_call(const std::string& line, int command, int count, const ArgumentCell* values);
// What a captured sheet level's command leaves in its graphics window: the recorded text (the
// sheet's text followed by command, and the command table's closing text (94, ']') when it
// fits), the saved arguments and the title suffix (94, '['). The record stays while the queued
// command line runs, even when that command starts a new picture.
void record_level_command(const char* text, const std::string& command, const std::string& queued_line);
// True while a level's record is kept over its queued line.
bool level_record_kept();
// The main loop after each command line: the line that ran and the one queued to run next (null
// when none). A record waiting for its queued line is made or dropped here.
void command_line_done(const char* ran, const char* next);
// Set by every refresh of the graphics state bits that finds the current window with a picture
// or a recorded command.
void note_graphics_found();
// Runs the record of the active graphics window again: 0, -219, -220 or the command's result.
int rerun_window_command();
// True while a recorded command is re-run (a new picture then keeps the window's record, and
// what writes files is refused).
bool window_command_rerunning();

int slider_window_open();
// 1 when graphics window n is open; n = 0 asks for the active window (0 when there is none).
int graphics_window_open_number(int n);

// The region command of each graphics window (1 to 33), set by the window command.
extern std::string region_command_names[34];

// The slider callback: runs "NAME KEY VALUE" for the row's command name.
int issue_int_command(int row, int key, double value);
// The region callback of a window: runs "NAME X0 Y0 X1 Y1" with the dragged corners.
void issue_real_command(double x0, double y0, double x1, double y1);
// The command texts the two callbacks run (for the callbacks and their tests).
std::string slider_command_text(const std::string& name, int key, double value);
std::string region_command_text(const std::string& name, double x0, double y0, double x1, double y1);
// A real as the original C library's "%12.5e" writes it: three exponent digits, width 12.
std::string format_e12_5(double x);

// Window n drawn again by running its recorded text (a double click, the context menu's redraw):
// opened, brought to the front, the text run as a recorded command with state bit 7 set and the
// output history's position kept. 0 or the text's result.
int redraw_by_recorded_command(int n);

// Handler entries 22 and 23.
int update_window();
int update_all_windows();

void reset_window_records_for_tests();
// Only for tests: copies of saved values larger than this many bytes fail (0 = no limit).
void set_saved_argument_limit_for_tests(std::size_t bytes);

}  // namespace vr
