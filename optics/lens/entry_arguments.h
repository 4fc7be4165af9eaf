// Small helpers of the lens entry, general data and group commands: reading the running
// command's arguments, refusing with a formatted message, printing and showing formatted
// messages through the lens code's own output, and the quiet mode of the lens editor sheets.
#pragma once
#include <initializer_list>

#include "framework/command/checked_format.h"

namespace vr {

bool arg_given(int i);    // present and typed, not a default taken for a missing one
int arg_type(int i);      // 1 int, 2 real, 3 char or text, 0 absent
int arg_int(int i);       // a real argument is truncated (clamped to the int range)
double arg_real(int i);   // an integer argument is converted
const char* arg_text(int i);  // "" unless the argument is a text
bool arg_is_text(int i);

// Formats message n with the values into the shared message buffer and returns -9998, so the
// command layer shows it once.
int refuse(int n, std::initializer_list<FormatArg> values = {});
// Message n with the values, printed to the text output / shown at once.
void print_formatted(int n, std::initializer_list<FormatArg> values = {});
void show_formatted(int n, std::initializer_list<FormatArg> values = {});
// Lens setup; a failure becomes its message with setup_surface (-9998).
int run_lens_setup();

bool quiet_mode();  // a lens editor sheet drives the command (state bit 29)

// In quiet mode the text output is off while the command changes the lens; the destructor
// (or on()) switches it back on.
struct QuietOutput {
    bool switched = false;
    QuietOutput();
    ~QuietOutput();
    void on();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;
};

}  // namespace vr
