// Small helpers of the lens entry, general data and group commands beside the shared ones of
// the data commands: printing and showing formatted messages through the lens code's own
// output, and lens setup with its failure message.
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

}  // namespace vr
