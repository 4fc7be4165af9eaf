/*
 * Formats a message into a local buffer of kErrorBufferSize and then prints or shows it, and turns
 * a failing lens setup into a message.
 */
#include "optics/lens/entry_arguments.h"

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

void print_formatted(int n, std::initializer_list<FormatArg> values)
{
    char text[kErrorBufferSize];
    format_message_into(text, sizeof text, n, values);
    output_text(text);
}

void show_formatted(int n, std::initializer_list<FormatArg> values)
{
    char text[kErrorBufferSize];
    format_message_into(text, sizeof text, n, values);
    show_offered_message(0, 0, text);
}

int run_lens_setup()
{
    // setup_surface is read after the call, when it names the surface where setup stopped.
    const int r = lens_setup();
    return r ? format_offered_message(r, lens.setup_surface) : 0;
}

}  // namespace vr
