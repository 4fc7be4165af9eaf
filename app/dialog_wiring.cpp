#include "app/dialog_wiring.h"

#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/argument_acquisition.h"
#include "framework/windows/argument_dialogs.h"
#include "framework/command/system_commands.h"
#include "framework/windows/file_dialogs.h"
#include "framework/windows/font_dialogs.h"
#include "framework/windows/mouse_input.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/window_bitmaps.h"
#include "framework/windows/sliders.h"

namespace vr {

void install_dialog_wiring()
{
    // The sliders hold back while a file dialog runs.
    slider_hooks.file_dialog_open = [] { return file_dialog_open != 0; };
    // So do clicks on the drawing surfaces.
    mouse_hooks.file_dialog_open = [] { return file_dialog_open != 0; };
    // A function or a captured command from a menu asks all its arguments in one dialog.
    prompt_hooks.argument_dialog_visible = command_dialog_visible;
    prompt_hooks.open_function_dialog = show_command_dialog;
    spreadsheet_hooks.show_argument_dialog = show_argument_dialog;
    system_command_hooks.dump_font_info = dump_font_info;
    command_line_hooks.save_window_bitmap = [](int whole) {
        if (const int r = save_window_bitmap(whole))
            report_error(r);
    };
}

}  // namespace vr
