// A typed line reaching its handler: arguments collected, the result checked against the declared
// type, by-reference variables written back only on success, nesting limits.
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/program_entry.h"

using namespace vr;
using namespace enginetest;

namespace {

class Invocation : public Engine {};

// The last shown text, or "" when nothing was shown.
std::string last_shown() { return shown.empty() ? "" : shown.back(); }

TEST_F(Invocation, DeclaredResultTypeIsChecked)
{
    struct Case {
        const char* line;
        int row;
        int set;  // 0 none, 1 int, 2 real, 3 char
        const char* message;  // "" when the line succeeds
        int i_after;
    } cases[] = {
        {"i = cmdint", ROW_INT, 2, "E15 wrong result type", -1},
        {"i = cmdint", ROW_INT, 0, "E16 no result", -1},
        {"cmdnone 1", ROW_NONE, 1, "E15 wrong result type", -1},
        {"i = cmdint", ROW_INT, 3, "E15 wrong result type", -1},
        {"i = cmdint", ROW_INT, 1, "", 42},
        {"x = cmdreal(1)", ROW_REAL, 2, "", -1},
        {"cmdnone 1", ROW_NONE, 0, "", -1},
    };
    for (const Case& c : cases) {
        shown.clear();
        set_global_int("i", -1);
        set_handler(c.row, [&] {
            if (c.set == 1)
                return_int(42);
            else if (c.set == 2)
                return_real(2.5);
            else if (c.set == 3)
                return_char('A');
            return 0;
        });
        run(c.line);
        if (*c.message) {
            ASSERT_EQ(shown.size(), 1u) << c.line;
            EXPECT_NE(last_shown().find(c.message), std::string::npos) << c.line << ": " << last_shown();
        } else {
            EXPECT_TRUE(shown.empty()) << c.line << ": " << last_shown();
        }
        EXPECT_EQ(global_int("i"), c.i_after) << c.line;
        set_handler(c.row, nullptr);
    }
    EXPECT_DOUBLE_EQ(global_real("x"), 2.5);
}

TEST_F(Invocation, ResultOfOneCallDoesNotLeakIntoTheNext)
{
    // A command declared without result, whose handler runs a command that returns an int:
    // the inner result is taken by the inner call.
    set_handler(ROW_NONE, [] { return execute_command_string("i = cmdint", 0); });
    set_handler(ROW_INT, [] {
        return_int(9);
        return 0;
    });
    run("cmdnone 1");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(global_int("i"), 9);
    EXPECT_EQ(command_result.type, 0);
}

TEST_F(Invocation, CharResultIsUnsigned)
{
    set_handler(ROW_CHAR, [] {
        return_char(static_cast<char>(200));
        return 0;
    });
    run("i = cmdchar");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(global_int("i"), 200);
    run("c = cmdchar");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(global_int("c"), 200);
}

TEST_F(Invocation, OpenListCountsTheValuesGiven)
{
    struct Case {
        const char* line;
        int count;
    } cases[] = {{"many 1, 2, 3", 3}, {"many", 0}, {"many(4.5)", 1}};
    for (const Case& c : cases) {
        calls.clear();
        run(c.line);
        ASSERT_EQ(calls.size(), 1u) << c.line;
        EXPECT_EQ(calls[0].count, c.count) << c.line;
    }
    calls.clear();
    run("many 1, 2.5, 3");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0].type, kTypeInt);
    EXPECT_EQ(calls[0].cells[0].value.i, 1);
    EXPECT_EQ(calls[0].cells[1].type, kTypeReal);
    EXPECT_DOUBLE_EQ(calls[0].cells[1].value.r, 2.5);
    EXPECT_EQ(calls[0].cells[2].value.i, 3);
}

TEST_F(Invocation, TwentyFourValuesFillAnOpenList)
{
    std::string line = "many(";
    for (int k = 1; k <= 24; ++k)
        line += std::to_string(k) + (k < 24 ? "," : ")");
    run(line + "; i = 5");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(calls[0].count, 24);
    EXPECT_EQ(calls[0].cells[23].value.i, 24);
    EXPECT_EQ(global_int("i"), 5);  // the statement after the call still runs
}

TEST_F(Invocation, ByReferenceScalarIsWrittenBackOnlyOnSuccess)
{
    set_handler(ROW_SETV, [] {
        arg_vector[0]->value.i += 70;
        return 0;
    });
    set_global_int("i", 7);
    run("setv i");
    EXPECT_EQ(global_int("i"), 77);

    set_handler(ROW_SETV, [] {
        arg_vector[0]->value.i = 1000;
        return -60;
    });
    run("setv i");
    EXPECT_EQ(global_int("i"), 77);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(last_shown().find("E60 refused"), std::string::npos);
}

TEST_F(Invocation, UnavailableCommandFailsWithItsConditionsMessage)
{
    run("avail");
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(last_shown().find("E60 refused"), std::string::npos) << last_shown();

    // (b3 & b5) | b7 holds with only bit 7 set.
    flag_set(7);
    shown.clear();
    run("avail");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(calls.size(), 1u);
    flag_clear(7);
    flag_set(3);
    calls.clear();
    run("avail");
    EXPECT_TRUE(calls.empty());
    flag_set(5);
    run("avail");
    EXPECT_EQ(calls.size(), 1u);

    // A refusal code of 0 lets the command run although its condition does not hold.
    calls.clear();
    shown.clear();
    run("avail0");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Invocation, NestingBeyondFortyCallsFailsAndTheNextLineStartsAfresh)
{
    set_handler(ROW_REAL, [] {
        return_real(arg_vector[0]->value.r + 1);
        return 0;
    });
    auto nested = [](int depth) {
        std::string line = "x = ";
        for (int k = 0; k < depth; ++k)
            line += "cmdreal(";
        line += "0";
        for (int k = 0; k < depth; ++k)
            line += ")";
        return line;
    };
    run(nested(40));
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_DOUBLE_EQ(global_real("x"), 40);
    run(nested(41));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(last_shown().find("E5 too deep"), std::string::npos) << last_shown();
    EXPECT_EQ(argument_cells_used, 0);
    EXPECT_EQ(argument_texts_used, 0);
    shown.clear();
    run(nested(3));
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_DOUBLE_EQ(global_real("x"), 3);
}

TEST_F(Invocation, PoolsRunOutCleanlyAndAreGivenBack)
{
    // Five nested open lists of 24 values take all 120 cells; a sixth level finds none.
    auto nested = [](int depth) {
        std::string inner = "1";
        for (int d = 0; d < depth; ++d) {
            std::string line = "manyr(";
            for (int k = 0; k < 23; ++k)
                line += "1,";
            inner = line + inner + ")";
        }
        return inner;
    };
    set_handler(ROW_MANYR, [] {
        return_real(arg_count);
        return 0;
    });
    run("x = " + nested(5));
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_DOUBLE_EQ(global_real("x"), 24);
    run("x = " + nested(6));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(last_shown().find("E10 no room"), std::string::npos) << last_shown();
    EXPECT_EQ(argument_cells_used, 0);
    EXPECT_EQ(argument_texts_used, 0);
}

TEST_F(Invocation, HelpCommandOpensHelpWithoutItsHandler)
{
    static int opened_kind = -1;
    application_hooks.open_help = [](int kind, int) {
        opened_kind = kind;
        return -60;  // a failure to open help is not the command's
    };
    set_handler(ROW_HELP, [] { return -60; });
    run("helpme 3");
    application_hooks.open_help = nullptr;
    EXPECT_EQ(opened_kind, 3);
    EXPECT_TRUE(shown.empty()) << last_shown();
}

}  // namespace
