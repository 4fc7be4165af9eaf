#include "optics/lens/data_command_support.h"

#include <cmath>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr {

int lens_setup_runs = 0;

int refuse(int n, std::initializer_list<FormatArg> values)
{
    format_message_string(n, values);
    return kShownMessage;
}

bool lens_sheet_mode() { return lens_flag_test(kBitQuiet) != 0; }

bool text_output_is_on()
{
    return lens_services.text_output_on ? lens_services.text_output_on() : output_prefs.output_text != 0;
}

void switch_text_output(bool on)
{
    if (lens_services.set_text_output) lens_services.set_text_output(on);
    else output_prefs.output_text = on ? 1 : 0;
}

SheetQuiet::SheetQuiet()
{
    if (lens_sheet_mode()) {
        switch_text_output(false);
        switched = true;
    }
}

SheetQuiet::~SheetQuiet()
{
    if (switched) switch_text_output(true);
}

int setup_then(int result)
{
    ++lens_setup_runs;
    const int e = lens_setup();
    if (e) return refuse(e, {fmt_int(lens.setup_surface)});
    return result;
}

}  // namespace vr
