// Command tests that type real lines need the installation's own definitions, lists and message
// file, as the build made them from data/mpx. These open them from the build tree (no data
// folder, no root copies) and close them again, putting the folders back as they were.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "framework/command/code_files.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"

namespace vr::test {

struct InstalledCommandFiles {
    std::string saved_root, saved_data;

    // Call from SetUp; a failure ends the test there.
    void open()
    {
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = VORN_BUILD_ROOT;
        data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
        use_root_copies = 0;
        tvo_set_app_prefix("vr");
        close_lists_file();
        lists_file = ListsFile{};
        ASSERT_EQ(open_message_file(), 0);
        ASSERT_EQ(open_lists_file(0), 0);
        ASSERT_EQ(load_definitions(0), 0);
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
