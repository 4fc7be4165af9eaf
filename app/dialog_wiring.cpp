#include "app/dialog_wiring.h"

#include "framework/windows/file_dialogs.h"
#include "framework/windows/sliders.h"

namespace vr {

void install_dialog_wiring()
{
    // The sliders hold back while a file dialog runs.
    slider_hooks.file_dialog_open = [] { return file_dialog_open != 0; };
}

}  // namespace vr
