/*
 * Gives the data command handlers one way to fail and one way to finish a sheet edit: a refusal
 * leaves its text in the message buffer and returns kShownMessage, which the handler passes up.
 */
#include "optics/lens/data_command_support.h"

#include <cmath>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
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

bool lens_sheet_mode() { return flag_test(kBitQuiet) != 0; }

SheetQuiet::SheetQuiet()
{
    // switched records that this object turned the output off, so a second on(), such as the
    // destructor's, does nothing.
    if (lens_sheet_mode()) {
        set_text_output_enabled(false);
        switched = true;
    }
}

void SheetQuiet::on()
{
    if (switched) set_text_output_enabled(true);
    switched = false;
}

SheetQuiet::~SheetQuiet() { on(); }

int setup_then(int result)
{
    ++lens_setup_runs;
    const int e = lens_setup();
    if (e) return refuse(e, {fmt_int(lens.setup_surface)});
    return result;
}

}  // namespace vr
