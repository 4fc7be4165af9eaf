// The installation's own definitions, lists and message file, as the build made them from
// data/mpx, opened from the build tree (no data folder, no root copies) and closed again with
// the folders put back as they were. Needs no test framework: the typed-line tests open them
// through installed_command_files.h, the engine set-up of the invocation tests and its fuzz
// target directly.
#pragma once
#include <string>

#include "framework/command/code_files.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"

namespace vr::test {

struct InstallationFiles {
    std::string saved_root, saved_data;

    // "" or what failed to open.
    std::string open()
    {
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = VORN_BUILD_ROOT;
        data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
        use_root_copies = 0;
        tvo_set_app_prefix("vr");
        close_lists_file();
        lists_file = ListsFile{};
        if (open_message_file() != 0) return "the message file does not open";
        if (open_lists_file(0) != 0) return "the lists file does not open";
        if (load_definitions(0) != 0) return "the definitions do not load";
        return "";
    }

    void close()
    {
        close_lists_file();
        lists_file = ListsFile{};
        close_code_file();
        clear_definitions();
        close_message_file();
        root_dir = saved_root;
        data_dir = saved_data;
    }
};

}  // namespace vr::test
