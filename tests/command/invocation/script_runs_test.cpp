// Script procedures called from typed lines through the real engine: the parameters each call
// sets, a procedure called again inside a running script run from its compiled code, compile
// errors naming the file's line, and nothing compiled by the scripts left behind.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/script_procedures.h"
#include "platform/files.h"
#include "tests/command/script_folders.h"
#include "tests/command/typed_lines.h"

namespace vr {
namespace {

class ScriptRuns : public ::testing::Test {
protected:
    test::TypedLines typed;
    test::ScriptFolders folders;

    void SetUp() override
    {
        typed.open({{handler_id::run_script_procedure, run_script_procedure}});
        if (HasFatalFailure()) return;
        folders.open();
    }
    void TearDown() override
    {
        folders.close();
        typed.close();
    }
    void put(const std::string& path, const std::string& text) { folders.put(path, text); }
    double real_global(const char* name) { return test::real_global(name); }
};

TEST_F(ScriptRuns, ParametersAreSetByEveryCall)
{
    // The procedure reads its parameters by their names.
    put("data/scp/par.scp", "*par\nx = script_real1 + 100 * script_real6;\ny = script_text1[0];\n");
    struct Case {
        const char* line;
        double reals[kScriptRealCount];
        const char* texts[kScriptTextCount];
        double x, y;
    };
    const Case cases[] = {
        // Numbers and texts in any order; a seventh number and a fourth text are ignored.
        {"xeq(\"par\", 1, \"A1\", 2.5, \"t2\", 3, 4, 5, 6, 7, \"t3\", \"t4\")", {1, 2.5, 3, 4, 5, 6}, {"A1", "t2", "t3"}, 601, 'A'},
        // The next call starts from 0 and empty.
        {"xeq(\"par\", \"B\", -2)", {-2, 0, 0, 0, 0, 0}, {"B", "", ""}, -2, 'B'},
        {"xeq(\"par\")", {0, 0, 0, 0, 0, 0}, {"", "", ""}, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(typed.run(c.line), 0) << c.line << ": " << typed.shown_text();
        for (int i = 0; i < kScriptRealCount; ++i) EXPECT_EQ(script_reals[i], c.reals[i]) << c.line << " real " << i + 1;
        for (int i = 0; i < kScriptTextCount; ++i) EXPECT_STREQ(script_texts[i], c.texts[i]) << c.line << " text " << i + 1;
        EXPECT_EQ(real_global("x"), c.x) << c.line;
        EXPECT_EQ(real_global("y"), c.y) << c.line;
    }
    // A parameter passed on as an argument keeps its value for the call it is given to.
    put("data/scp/pass.scp", "*pass\nxeq(\"par\", script_real2, script_text2)\n");
    ASSERT_EQ(typed.run("xeq(\"pass\", 1, \"one\", 7, \"C\")"), 0) << typed.shown_text();
    EXPECT_EQ(script_reals[0], 7);
    EXPECT_STREQ(script_texts[0], "C");
}

TEST_F(ScriptRuns, NestedCallsRunTheirCompiledCodeAgain)
{
    // More calls than the cache has entries: each one after the first reruns the entry the first
    // left, so the loop never runs out of room.
    put("data/scp/loop.scp", "*outer\nfor (i = 0; i < 40; i++) xeq(\"inner:loop\", i)\n\n*inner\ny = y + script_real1\n");
    typed.run("y = 0");
    ASSERT_EQ(typed.run("xeq(\"outer:loop\")"), 0) << typed.shown_text();
    EXPECT_EQ(real_global("y"), 39 * 40 / 2);
    // What the scripts compiled went with the outermost one.
    EXPECT_EQ(cache_count, 0);
    EXPECT_EQ(script_depth, 0);
    // A second run at top level compiles afresh (the file changed in between).
    put("data/scp/loop.scp", "*outer\nxeq(\"inner:loop\")\n\n*inner\ny = 5\n");
    ASSERT_EQ(typed.run("xeq(\"outer:loop\")"), 0) << typed.shown_text();
    EXPECT_EQ(real_global("y"), 5);
}

TEST_F(ScriptRuns, ACompileErrorNamesTheLineOfTheFile)
{
    put("data/scp/err.scp", "*other\nx = 1\n\n*err\nx = 2\nx = = 3\n");
    typed.run("x = 0");
    EXPECT_NE(typed.run("xeq(\"err\")"), 0);
    EXPECT_NE(typed.shown_text().find("Error in line 6 of err"), std::string::npos) << typed.shown_text();
    EXPECT_EQ(real_global("x"), 0);  // nothing of a unit that did not compile ran
    EXPECT_EQ(cache_count, 0);
}

}  // namespace
}  // namespace vr
