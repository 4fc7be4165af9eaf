// A private compile (mpx -p) reads the installation's public sources, command table included,
// and the user's private folder: it must succeed with no private source at all and with a
// private function, and refuse command-table rows written in the private folder only.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/mpx/compilers.h"

namespace vr {
namespace {

class PrivateCompile : public ::testing::Test {
protected:
    std::string top;
    void SetUp() override
    {
        char tmpl[] = "/tmp/vorn-private-compile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        top = tmpl;
        pf::make_directories(top + "/public");
        pf::make_directories(top + "/private");
        pf::make_directories(top + "/out");
        const std::string installed = std::string(VORN_BUILD_ROOT) + "/public/mpx";
        for (const pf::DirEntry& e : pf::list_directory(installed).value_or(std::vector<pf::DirEntry>{}))
            if (!e.is_dir) {
                ASSERT_TRUE(pf::copy_file(installed + "/" + e.name, top + "/public/" + e.name)) << e.name;
            }
        ASSERT_TRUE(pf::file_exists(top + "/public/ctable_system.mpz"));
    }
    void TearDown() override { std::system(("rm -rf '" + top + "'").c_str()); }
    int compile()
    {
        std::vector<std::string> args = {"mpx", "-a", "vr", "-m", top + "/errs", "-p",
                                         "-s", top + "/public", "-s", top + "/private", "-o", top + "/out"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return mpz::run_mpx(static_cast<int>(argv.size()), argv.data());
    }
    std::string errors() { return pf::read_file(top + "/errs").value_or(""); }
};

TEST_F(PrivateCompile, PublicTableIsReadAndPrivateRowsRefused)
{
    struct Case {
        const char* source;  // the private folder's one file; null: none
        int exit_code;
        const char* error;   // a part of the error file, or null
    };
    const Case cases[] = {
        {nullptr, 0, nullptr},
        {"function real twice(real v) { return v * 2; }\n", 0, nullptr},
        {"row 3 flags 0 {\n    text 91 '\\\\' \"Mine\";\n}\n", 8,
         "command-table rows belong to the installation's sources, not to private ones"},
    };
    for (const Case& c : cases) {
        pf::remove_file(top + "/private/mine.mpz");
        pf::remove_file(top + "/errs");
        if (c.source) {
            ASSERT_TRUE(pf::write_file_atomic(top + "/private/mine.mpz", c.source));
        }
        EXPECT_EQ(compile(), c.exit_code) << (c.source ? c.source : "(none)") << errors();
        if (c.error) {
            EXPECT_NE(errors().find(c.error), std::string::npos) << errors();
            EXPECT_NE(errors().find("mine.mpz"), std::string::npos) << errors();
        } else {
            EXPECT_TRUE(pf::file_exists(top + "/out/vrrtdefs.tvo"));
            // The command table stays the installation's: a private compile writes none.
            EXPECT_FALSE(pf::file_exists(top + "/out/vrctable.tvo"));
        }
    }
}

}  // namespace
}  // namespace vr
