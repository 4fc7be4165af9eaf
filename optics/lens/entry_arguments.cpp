#include "optics/lens/entry_arguments.h"

#include "framework/command/error_reporting.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

void print_formatted(int n, std::initializer_list<FormatArg> values)
{
    char text[kErrorBufferSize];
    format_message_into(text, sizeof text, n, values);
    lens_print(text);
}

void show_formatted(int n, std::initializer_list<FormatArg> values)
{
    char text[kErrorBufferSize];
    format_message_into(text, sizeof text, n, values);
    lens_show_message(0, 0, text);
}

int run_lens_setup()
{
    const int r = lens_setup();
    return r ? lens_format_message(r, lens.setup_surface) : 0;
}

QuietOutput::QuietOutput()
{
    if (lens_sheet_mode() && lens_services.set_text_output) {
        lens_services.set_text_output(false);
        switched = true;
    }
}

void QuietOutput::on()
{
    if (switched && lens_services.set_text_output) lens_services.set_text_output(true);
    switched = false;
}

QuietOutput::~QuietOutput() { on(); }

}  // namespace vr
