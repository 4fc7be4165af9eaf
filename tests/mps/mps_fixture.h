// A fresh installation and data folder per test for the string-table compiler: bin/tvo of the
// installation holds the program's message file and mps's own, as the build made them. mps is
// never pointed at the real installation tree, since it removes output files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/files.h"
#include "tools/mps/compiler.h"
#include "tools/mps/own_messages.h"

namespace mps_test {

inline const std::string kBuiltTvo = std::string(VORN_BUILD_ROOT) + "/bin/tvo/";

class MpsFolders : public ::testing::Test {
protected:
    std::string top, root, data, errors;
    void SetUp() override
    {
        char tmpl[] = "/tmp/vorn-mps-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        top = tmpl;
        root = top + "/root";
        data = top + "/data";
        errors = top + "/mps_errs";
        for (const std::string& d : {root, root + "/bin", root + "/bin/tvo", root + "/public",
                                     root + "/public/mpx", data, data + "/bin", data + "/bin/tvo",
                                     data + "/mpx"})
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        for (const char* f : {"vrrtmsgs.tvo", "vrmsmsgs.tvo"})
            ASSERT_TRUE(pf::copy_file(kBuiltTvo + f, root + "/bin/tvo/" + f)) << f;
        pf::set_env("VRROOT", root);
        pf::set_env("VRDATA", data);
    }
    void TearDown() override
    {
        vr::reset_compiler();
        std::system(("rm -rf '" + top + "'").c_str());
    }
    void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const std::string& path) { return pf::read_file(path).value_or("<missing>"); }
    // Runs mps in this process with the given arguments after the program name.
    int mps(std::initializer_list<const char*> args)
    {
        std::vector<std::string> words = {"mps"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        return vr::compiler_main(static_cast<int>(words.size()), argv.data());
    }
    // Compiles a text as one string table with the real own messages; returns the reports.
    std::string compile(const std::string& text)
    {
        vr::reset_compiler();
        vr::open_own_messages(kBuiltTvo + "vrmsmsgs.tvo", errors.c_str());
        vr::compile_string_table_text(text);
        vr::close_own_messages();
        return read(errors);
    }
};

}  // namespace mps_test
