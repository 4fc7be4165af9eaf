/*
 * Connects four slots of the lens file commands to the file dialog, the editor and the database
 * opener of the windows layer.
 */
#include "app/file_command_wiring.h"

#include <string>

#include "framework/windows/cdb_commands.h"
#include "framework/windows/file_dialogs.h"
#include "framework/windows/window_table.h"
#include "optics/files/lens_file_commands.h"

namespace vr {

void install_file_command_wiring()
{
    LensFileCommandHooks& h = lens_file_command_hooks;
    h.file_dialog = [](int& type, int mode, const char* title, std::string& folder, std::string& path) {
        return run_file_dialog(type, mode, kFileTypeRecord, kFileFilterRecord, title, folder, path);
    };
    h.editor_text = get_editor_text;
    // The editor's title is its own followed by the file's title (update_window_title).
    h.set_editor_title = [](const char* file_title) {
        // A null title becomes an empty string, since a std::string must not be assigned a null
        // pointer. The name is stored before the title is rebuilt from it.
        editor_file_name = file_title ? file_title : "";
        update_window_title(kEntryEditor, 0);
    };
    h.open_database = [](const char* path) { return cdb_open_file(path); };
}

}  // namespace vr
