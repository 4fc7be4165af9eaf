// A temporary installation and data folder with their script folders, for the tests that run
// script procedures, and the value of a real global of the command line they look at.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/name_lookup.h"
#include "framework/command/script_procedures.h"
#include "platform/files.h"

namespace vr::test {

struct ScriptFolders {
    std::string top, saved_root, saved_data;

    // Call from SetUp after the command files are open; a failure ends the test there.
    void open()
    {
        char tmpl[] = "/tmp/vorn-scripts-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        top = tmpl;
        pf::make_directories(top + "/data/scp");
        pf::make_directories(top + "/root/public/scp");
        saved_root = root_dir;
        saved_data = data_dir;
        root_dir = top + "/root";
        data_dir = top + "/data";
        script_depth = 0;
        script_file.clear();
    }
    // Call from TearDown before the command files are closed.
    void close()
    {
        root_dir = saved_root;
        data_dir = saved_data;
        std::system(("rm -rf '" + top + "'").c_str());
    }
    void put(const std::string& path, const std::string& text) { ASSERT_TRUE(pf::write_file_atomic(top + "/" + path, text)); }
};

inline double real_global(const char* name)
{
    SymbolRef s;
    EXPECT_TRUE(find_symbol(name, false, &s)) << name;
    double v = 0;
    std::memcpy(&v, definitions.global_pointers[s.value.index], sizeof v);
    return v;
}

}  // namespace vr::test
