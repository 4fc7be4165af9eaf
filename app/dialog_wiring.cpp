#include "app/dialog_wiring.h"

#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/windows/file_dialogs.h"
#include "framework/windows/window_bitmaps.h"
#include "framework/windows/sliders.h"

namespace vr {

void install_dialog_wiring()
{
    // The sliders hold back while a file dialog runs.
    slider_hooks.file_dialog_open = [] { return file_dialog_open != 0; };
    command_line_hooks.save_window_bitmap = [](int whole) {
        if (const int r = save_window_bitmap(whole))
            report_error(r);
    };
}

}  // namespace vr
