// What the File commands reach in the windows layer: the file dialog, the editor's text and
// title, and the spreadsheet database.
#pragma once

namespace vr {

void install_file_command_wiring();

}  // namespace vr
