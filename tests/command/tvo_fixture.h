// A fresh installation and data folder per test, each with bin/tvo, pointed at by root_dir and
// data_dir; removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <string>

#include "framework/command/definition_store.h"

namespace vr_test {

class TvoFolders : public ::testing::Test {
protected:
    std::string top, root, data;
    void SetUp() override
    {
        char tmpl[] = "/tmp/vorn-tvo-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        top = tmpl;
        root = top + "/root";
        data = top + "/data";
        for (const std::string& d : {root, root + "/bin", root + "/bin/tvo", data, data + "/bin",
                                     data + "/bin/tvo"})
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        vr::root_dir = root;
        vr::data_dir = data;
        vr::use_root_copies = 0;
        vr::tvo_set_app_prefix("vr");
    }
    void TearDown() override
    {
        vr::tvo_close_error(0);
        vr::tvo_set_reporter(nullptr);
        std::system(("rm -rf '" + top + "'").c_str());
    }
    // Writes bin/tvo/vr<name> in the folder and gives it a modification time.
    std::string put(const std::string& folder, const std::string& name, const std::string& bytes,
                    long mtime = 1'000'000)
    {
        std::string path = folder + "/bin/tvo/vr" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        struct utimbuf t{mtime, mtime};
        utime(path.c_str(), &t);
        return path;
    }
};

}  // namespace vr_test
