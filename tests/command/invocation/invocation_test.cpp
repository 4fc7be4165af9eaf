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
        std::string message;  // "" when the line succeeds
        int i_after;
    } cases[] = {
        {"i = out_row", ROW_INT, 2, message(-15), -1},
        {"i = out_row", ROW_INT, 0, message(-16), -1},
        {"ldp 1", ROW_NONE, 1, message(-15), -1},
        {"i = out_row", ROW_INT, 3, message(-15), -1},
        {"i = out_row", ROW_INT, 1, "", 42},
        {"x = sqrt(1)", ROW_REAL, 2, "", -1},
        {"ldp 1", ROW_NONE, 0, "", -1},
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
        if (!c.message.empty()) {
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
    set_handler(ROW_NONE, [] { return execute_command_string("i = out_row", 0); });
    set_handler(ROW_INT, [] {
        return_int(9);
        return 0;
    });
    run("ldp 1");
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
    // The preference given by its value in the list.
    run("i = pref_flag(0)");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(global_int("i"), 200);
    run("str1[0] = pref_flag(0)");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(static_cast<unsigned char>(text_global("str1")[0]), 200);
}

TEST_F(Invocation, OpenListCountsTheValuesGiven)
{
    struct Case {
        const char* line;
        int count;
    } cases[] = {{"tn5 1, 2, 3", 3}, {"tn5", 0}, {"tn5(4.5)", 1}};
    for (const Case& c : cases) {
        calls.clear();
        run(c.line);
        ASSERT_EQ(calls.size(), 1u) << c.line;
        EXPECT_EQ(calls[0].count, c.count) << c.line;
    }
    calls.clear();
    run("tn5 1, 2.5, 3");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0].type, kTypeInt);
    EXPECT_EQ(calls[0].cells[0].value.i, 1);
    EXPECT_EQ(calls[0].cells[1].type, kTypeReal);
    EXPECT_DOUBLE_EQ(calls[0].cells[1].value.r, 2.5);
    EXPECT_EQ(calls[0].cells[2].value.i, 3);
}

TEST_F(Invocation, TwentyFourValuesFillAnOpenList)
{
    std::string line = "tn5(";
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
    // The result variable comes first, then the count and four values.
    set_handler(ROW_SETV, [] {
        arg_vector[0]->value.r += 70;
        return_int(0);
        return 0;
    });
    run("x = 7");
    run("i = ray_source_prepare(x, 1, 0, 0, 0, 0)");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_DOUBLE_EQ(global_real("x"), 77);

    set_handler(ROW_SETV, [] {
        arg_vector[0]->value.r = 1000;
        return -60;
    });
    run("i = ray_source_prepare(x, 1, 0, 0, 0, 0)");
    EXPECT_DOUBLE_EQ(global_real("x"), 77);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(last_shown().find(message(-60)), std::string::npos) << last_shown();
}

TEST_F(Invocation, UnavailableCommandFailsWithItsConditionsMessage)
{
    // lens_exists is bit 24; its refusal is message -14. (Expressions of several bits are the
    // condition tests' own, tests/command/definitions_test.cpp.)
    run("lens_setup");
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(last_shown().find(message(-14)), std::string::npos) << last_shown();
    flag_set(24);
    shown.clear();
    run("lens_setup");
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(calls.size(), 1u);
    flag_clear(24);
    calls.clear();
    run("lens_setup");
    EXPECT_TRUE(calls.empty());

    // A refusal code of 0 lets the command run although its condition (!b23) does not hold.
    flag_set(23);
    calls.clear();
    shown.clear();
    run("nxt");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(shown.empty()) << last_shown();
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
            line += "sqrt(";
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
    EXPECT_NE(last_shown().find(message(-5)), std::string::npos) << last_shown();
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
            std::string line = "dim1(";
            for (int k = 0; k < 23; ++k)
                line += "1,";
            inner = line + inner + ")";
        }
        return inner;
    };
    set_handler(ROW_MANYR, [] {
        return_int(arg_count);
        return 0;
    });
    run("x = " + nested(5));
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_DOUBLE_EQ(global_real("x"), 24);
    run("x = " + nested(6));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(last_shown().find(message(-10)), std::string::npos) << last_shown();
    EXPECT_EQ(argument_cells_used, 0);
    EXPECT_EQ(argument_texts_used, 0);
}

TEST_F(Invocation, HelpCommandOpensHelpWithoutItsHandler)
{
    // The installation's help takes a topic text: help opens with kind 0 whatever the text (the
    // kind is read only from an int), and the handler is not called.
    static int opened_kind = -1;
    application_hooks.open_help = [](int kind, int) {
        opened_kind = kind;
        return -60;  // a failure to open help is not the command's
    };
    set_handler(ROW_HELP, [] { return -60; });
    for (const char* line : {"help", "help \"lens\"", "help 3"}) {
        opened_kind = -1;
        shown.clear();
        run(line);
        EXPECT_EQ(opened_kind, 0) << line;
        EXPECT_TRUE(shown.empty()) << line << ": " << last_shown();
    }
    application_hooks.open_help = nullptr;
}

}  // namespace
