// Script procedures: the reader's header and block rules and its refusals, the lookup order of
// the files in the data and installation folders, names that would leave the scp folders, and
// a found procedure run as command text.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/script_procedures.h"
#include "platform/files.h"
#include "tests/command/installed_command_files.h"
#include "tests/command/script_folders.h"

namespace vr {
namespace {

using R = ScriptLookup::Result;

TEST(ScriptReader, HeadersBlocksAndRefusals)
{
    const std::string long_line(256, 'x');
    const std::string fits(255, 'x');
    // 100 lines of 91 characters, newline included, make 9100, past the 8191 a procedure may hold.
    std::string huge = "*big\n";
    for (int i = 0; i < 100; ++i) huge += std::string(90, 'y') + "\n";
    struct Case {
        const char* what;
        std::string file;
        const char* name;
        R result;
        std::string text;
        int line;  // first line of the text, or the refused line
    };
    const Case cases[] = {
        {"first line", "*abc\nprint 1\nprint 2\n\n*def\nprint 3\n", "abc", R::kFound, "print 1\nprint 2\n", 2},
        {"after an empty line", "*abc\nprint 1\n\n*def\n  print 3\n", "def", R::kFound, "print 3\n", 5},
        {"ignoring case", "*ABC\nprint 1\n", "abc", R::kFound, "print 1\n", 2},
        {"longer name", "*abcd\nprint 1\n", "abc", R::kNotFound, "", 0},
        {"inside a block", "*x\nprint 0\n*abc\nprint 1\n", "abc", R::kNotFound, "", 0},
        {"header then empty line", "*abc\n\nprint 1\n", "abc", R::kFound, "", 2},
        {"blank-only line ends it", "*abc\nprint 1\n \t\nprint 2\n", "abc", R::kFound, "print 1\n", 2},
        {"CR LF", "*abc\r\nprint 1\r\n\r\n", "abc", R::kFound, "print 1\n", 2},
        {"255 characters", "*abc\n" + fits + "\n", "abc", R::kFound, fits + "\n", 2},
        {"over-long line after it", "*abc\nprint 1\n\n*z\n" + long_line + "\n", "abc", R::kLineTooLong, "", 5},
        {"header without name", "* \nprint 1\n", "abc", R::kBadHeader, "", 1},
        {"over 8191 characters", huge, "big", R::kTooLong, "", 0},
        {"empty file", "", "abc", R::kNotFound, "", 0},
    };
    for (const Case& c : cases) {
        // The reader takes the file's contents, not a path; first_line and bad_line are compared
        // just for the results they belong to.
        const ScriptLookup found = find_script_procedure(c.file, c.name);
        EXPECT_EQ(found.result, c.result) << c.what;
        EXPECT_EQ(found.text, c.text) << c.what;
        if (c.result == R::kFound) {
            EXPECT_EQ(found.first_line, c.line) << c.what;
        }
        if (c.result == R::kLineTooLong || c.result == R::kBadHeader) {
            EXPECT_EQ(found.bad_line, c.line) << c.what;
        }
    }
}

TEST(ScriptReader, NamesStayInsideTheFolders)
{
    struct Case {
        const char* name;
        bool allowed;
    };
    const std::string longest(43, 'a');  // with ".scp": 47
    // Separators of either kind and two dots in a row are refused, even without a folder as in
    // a..b; a single dot is allowed.
    const Case cases[] = {{"abc", true},          {"abc.txt", true},      {"../abc", false},
                          {"/etc/passwd", false}, {"sub/abc", false},     {"a\\b", false},
                          {"..", false},          {"", false},            {longest.c_str(), true},
                          {"a..b", false}};
    for (const Case& c : cases) EXPECT_EQ(data_file_name_allowed(c.name, kDataFileScript), c.allowed) << c.name;
    EXPECT_FALSE(data_file_name_allowed(longest + "a", kDataFileScript));
}

// Calls run_script_procedure with its argument in the globals arg_vector and arg_count, which
// point into this fixture's members, and with script files from temporary folders.
class ScriptFiles : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    test::ScriptFolders folders;
    std::vector<ArgumentCell> cells;
    std::vector<ArgumentCell*> pointers;
    // Owns the text the argument cell points at, so it has to outlive the call.
    std::string spec;

    void SetUp() override
    {
        files.open();
        // A fatal assertion in open() leaves only that function, so SetUp has to stop by itself
        // before the folders are redirected.
        if (HasFatalFailure()) return;
        folders.open();
    }
    void TearDown() override
    {
        folders.close();
        // The cells die with the fixture; the globals must not keep pointing at them.
        arg_vector = nullptr;
        arg_count = 0;
        files.close();
    }
    void put(const std::string& path, const std::string& text) { folders.put(path, text); }
    int run(const std::string& specification)
    {
        spec = specification;
        cells.assign(1, ArgumentCell{});
        cells[0].type = kTypeChar;
        cells[0].value.p = spec.data();
        // The length counts the closing null: abc gives 4.
        cells[0].length = std::int16_t(spec.size() + 1);
        pointers = {&cells[0]};
        arg_vector = pointers.data();
        arg_count = 1;
        // Emptied so a message of an earlier case cannot satisfy the search in this one.
        message_buffer()[0] = 0;
        return run_script_procedure();
    }
    double real_global(const char* name) { return test::real_global(name); }
};

TEST_F(ScriptFiles, LookupOrderAndWhatRuns)
{
    put("data/scp/default.scp", "*abc\nx = 2\n");
    put("root/public/scp/abc.scp", "*abc\nx = 3\n");
    put("data/scp/tools.scp", "*abc\nx = 4\n\n*empty\n\n");
    put("root/public/scp/tools.scp", "*other\nx = 5\n");
    struct Case {
        const char* spec;
        double x;
        const char* file;  // script_file afterwards
    };
    // The data folder's files all come before the installation's.
    const Case cases[] = {{"abc", 2, "default"}, {"abc:tools", 4, "tools"}, {"other:tools", 5, "tools"}};
    // A specification is a procedure name, then optionally a colon and a file. For abc alone,
    // default.scp in the data folder wins with 2 over the installation's abc.scp with 3; other is
    // absent from the data folder's tools.scp, so the search goes on to the installation's and
    // sets 5.
    for (const Case& c : cases) {
        real_global("x");
        EXPECT_EQ(run(c.spec), 0) << c.spec << ": " << message_buffer();
        EXPECT_EQ(real_global("x"), c.x) << c.spec;
        EXPECT_EQ(script_file, c.file) << c.spec;
    }
    // Within the data folder the file named after the procedure comes before default.scp, so x is
    // now 1, not 2.
    put("data/scp/abc.scp", "*abc\nx = 1\n");
    EXPECT_EQ(run("abc"), 0);
    EXPECT_EQ(real_global("x"), 1);
    EXPECT_EQ(run("empty:tools"), 0);  // nothing to run
    EXPECT_EQ(script_depth, 0);
}

TEST_F(ScriptFiles, RefusedFilesAndNamesRunNothing)
{
    put("data/scp/bad.scp", "*bad\nx = 9\n\n*later\n" + std::string(300, 'x') + "\n");
    put("data/scp/noname.scp", "*\nx = 9\n");
    struct Case {
        const char* spec;
        const char* message;  // a part of the formatted message
    };
    // Both parts of a specification are held to the name rule: without a colon the procedure name
    // serves as the file name too.
    const Case cases[] = {
        {"bad", "bad.scp is longer than 255 characters"},
        {"x:noname", "noname.scp starts a procedure without a name"},
        {"abc:../../etc/passwd", "The name ../../etc/passwd is refused"},
        {"../abc", "The name ../abc is refused"},
        {"missing", "No script file holds the procedure missing."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.spec), kShownMessage) << c.spec;
        EXPECT_NE(std::string(message_buffer()).find(c.message), std::string::npos) << c.spec << ": " << message_buffer();
        // Just the refused files assign 9, so this value would show that one of them ran.
        EXPECT_NE(real_global("x"), 9) << c.spec;
    }
}

}  // namespace
}  // namespace vr
