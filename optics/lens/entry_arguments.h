// Small helpers of the lens entry, general data and group commands beside the shared ones of
// the data commands: printing and showing formatted messages through the lens code's own
// output, lens setup with its failure message, and a quiet frame that can end early.
#pragma once
#include <initializer_list>

#include "framework/command/checked_format.h"
#include "optics/lens/data_command_support.h"

namespace vr {

// Message n with the values, printed to the text output / shown at once.
void print_formatted(int n, std::initializer_list<FormatArg> values = {});
void show_formatted(int n, std::initializer_list<FormatArg> values = {});
// Lens setup; a failure becomes its message with setup_surface (-9998).
int run_lens_setup();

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
