// The hooks of the dialogs: the file dialog, the window bitmaps, the font dump and the editor's
// commands, filled in for the program.
#pragma once

namespace vr {

void install_dialog_wiring();

}  // namespace vr
