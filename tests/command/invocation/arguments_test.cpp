// Argument acquisition: values given on the line converted and checked, missing ones asked with
// their prompts and defaults, choice lists with pick bits, string preferences, bad answers asked
// again, and any text at all refused with the argument's message.
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/compiler.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"

using namespace vr;
using namespace enginetest;

namespace {

class Arguments : public Engine {};

std::string last_shown() { return shown.empty() ? "" : shown.back(); }

TEST_F(Arguments, GivenValuesAreConvertedAndChecked)
{
    struct Case {
        const char* line;
        const char* message;  // "" when the handler runs
    } cases[] = {
        {"lim 10", ""},
        {"lim -5", ""},
        {"lim 11", "limited count: E48 above 10"},
        {"lim -6", "limited count: E20 below -5"},
        {"lim 2.5", "limited count: E38 real for int"},
        {"limr 2.5", ""},
        {"limr 3", "ratio: E32 above 2.5"},
        {"limr 0.25", "ratio: E31 below 0.5"},
        {"ch 65", ""},
        {"ch 300", "letter: E22 char range"},
        {"ch -1", "letter: E22 char range"},
        {"ch 1.5", "letter: E22 char range"},
        {"txt \"abcdefgh\"", ""},
        {"txt \"abcdefghi\"", "short name: E30 longer than 8"},
    };
    for (const Case& c : cases) {
        calls.clear();
        shown.clear();
        run(c.line);
        if (*c.message) {
            EXPECT_TRUE(calls.empty()) << c.line;
            ASSERT_EQ(shown.size(), 1u) << c.line;
            EXPECT_NE(last_shown().find(c.message), std::string::npos) << c.line << ": " << last_shown();
        } else {
            EXPECT_EQ(calls.size(), 1u) << c.line << ": " << last_shown();
            EXPECT_TRUE(shown.empty()) << c.line << ": " << last_shown();
        }
    }
}

TEST_F(Arguments, ErrorNamesTheArgumentAndItsCommand)
{
    run("lim 11");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(last_shown(), "In an argument of lim: \nlimited count: E48 above 10");
    EXPECT_EQ(shown_kinds.back(), 2);
}

TEST_F(Arguments, MissingValueIsAskedAndABadAnswerAskedAgain)
{
    answers = {"11", "2 + 1"};
    run("lim");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], "Enter limited count");
    EXPECT_EQ(prompt_defaults[0], "(none)");
    ASSERT_EQ(shown.size(), 1u);  // the first answer's failure, shown while asking
    EXPECT_NE(shown[0].find("E48 above 10"), std::string::npos) << shown[0];
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0].value.i, 3);
    EXPECT_EQ(calls[0].cells[0].mark, 0);
    EXPECT_EQ(prompt_mode, 0);
    EXPECT_EQ(prompt_pending, 1);
}

TEST_F(Arguments, AnswerThatDoesNotCompileIsAskedAgain)
{
    // A typing mistake in an answer is shown once and asked again, like a value out of range;
    // it never cancels the command.
    for (const char* bad : {"2 +", "(3", "4 4", "nosuchname("}) {
        calls.clear();
        shown.clear();
        prompts.clear();
        answers = {bad, "3"};
        run("lim");
        EXPECT_EQ(prompts.size(), 2u) << bad;
        EXPECT_EQ(shown.size(), 1u) << bad;
        ASSERT_EQ(calls.size(), 1u) << bad;
        EXPECT_EQ(calls[0].cells[0].value.i, 3) << bad;
    }
    // A cancel at the second prompt still cancels.
    calls.clear();
    answers = {"2 +"};
    run("lim");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Arguments, CancelledPromptLeavesTheCommandUnrunAndSilent)
{
    run("lim");
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(argument_cells_used, 0);
    EXPECT_EQ(argument_texts_used, 0);
}

TEST_F(Arguments, PromptModesDecideWhetherToAsk)
{
    // Mode 2 takes its default when not given and when "?" is written; mode 6 asks with it.
    run("ask2");
    run("ask2 ?");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(prompts.empty());
    for (const Call& c : calls) {
        EXPECT_EQ(c.cells[0].value.i, 4);
        EXPECT_EQ(c.cells[0].mark, 1);
    }
    calls.clear();
    answers = {"7"};  // the default text accepted unchanged keeps the default value
    run("askd");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Enter of rays");  // the name after "__", blanks for "_"
    EXPECT_EQ(prompt_defaults[0], "7");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0].value.i, 7);
    EXPECT_EQ(calls[0].cells[0].mark, 0);
}

TEST_F(Arguments, HandlerAsksWithTheDefaultShown)
{
    static int result = 0;
    static ArgumentCell asked;
    set_handler(ROW_NONE, [] {
        result = ask_argument(argument_record_of_command(ROW_ASK2, 0), asked);
        return 0;
    });
    answers = {"12"};
    run("cmdnone 1");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(prompt_defaults.size(), 1u);
    EXPECT_EQ(prompt_defaults[0], "4");
    EXPECT_EQ(asked.value.i, 12);
    EXPECT_EQ(ask_argument(9999, asked), -9999);
}

TEST_F(Arguments, ListWordsAndPickBits)
{
    // "one" names only position 2 as still to be asked: position 1 is taken silently (outside
    // menu mode: 0) and position 2 is asked.
    answers = {"one", "5"};
    run("pick3");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], "Choose choice");
    EXPECT_EQ(prompts[1], "Enter third");
    EXPECT_EQ(calls[0].cells[0].value.i, 1);
    EXPECT_EQ(calls[0].cells[1].value.i, 0);
    EXPECT_EQ(calls[0].cells[1].mark, -1);
    EXPECT_EQ(calls[0].cells[2].value.i, 5);

    // "two" carries no pick bits: both later positions are asked.
    calls.clear();
    prompts.clear();
    answers = {"two", "8", "9"};
    run("pick3");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(prompts.size(), 3u);
    EXPECT_EQ(calls[0].cells[0].value.i, 2);
    EXPECT_EQ(calls[0].cells[1].value.i, 8);

    // A list word typed on the line is followed by the line's further arguments, in the
    // command style and in parentheses alike.
    for (const char* line : {"pick3 two 8 9", "pick3 two, 8 9", "pick3(two, 8, 9)"}) {
        calls.clear();
        prompts.clear();
        answers.clear();
        run(line);
        ASSERT_EQ(calls.size(), 1u) << line << ": " << last_shown();
        EXPECT_TRUE(prompts.empty()) << line;
        EXPECT_EQ(calls[0].cells[0].value.i, 2) << line;
        EXPECT_EQ(calls[0].cells[1].value.i, 8) << line;
        EXPECT_EQ(calls[0].cells[2].value.i, 9) << line;
    }
}

TEST_F(Arguments, MustMatchListRefusesOtherWords)
{
    answers = {"purple", "green"};
    run("colour");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0].value.i, 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("E21 no match purple"), std::string::npos) << shown[0];

    calls.clear();
    answers = {"bye"};
    run("say");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].texts[0], "good bye");
}

TEST_F(Arguments, StringPreferenceAnswers)
{
    struct Case {
        const char* answer;
        const char* text;     // the text the handler receives, "" when refused
        const char* message;  // shown when refused
    } cases[] = {
        {"STR_PREF ( title )", "A title", ""},
        {"str_pref(\"lens_file\")", "lens.len", ""},
        {"str_pref(nothing)", "", "E116 no string preference nothing"},
        {"str_pref title", "str_pref title", ""},  // not the form: kept as typed
    };
    for (const Case& c : cases) {
        calls.clear();
        shown.clear();
        answers = {c.answer};
        run("strp");
        if (*c.message) {
            EXPECT_TRUE(calls.empty()) << c.answer;
            ASSERT_FALSE(shown.empty()) << c.answer;
            EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
        } else {
            ASSERT_EQ(calls.size(), 1u) << c.answer << ": " << last_shown();
            EXPECT_EQ(calls[0].texts[0], c.text);
            EXPECT_EQ(calls[0].cells[0].length, static_cast<int>(std::strlen(c.text)) + 1);
        }
    }
}

TEST_F(Arguments, TextThatFailsABuiltListPassesToTheNextArgument)
{
    set_handler(kBuilderHandler, [] {
        static const char* names[] = {"fast", "slow"};
        current_list[0] = {names[0], ""};
        current_list[1] = {names[1], ""};
        current_list_count = 2;
        return 0;
    });
    set_global_int("i", 0);
    // A text variable holding "slow" matches the built list; "zzz" does not and moves on.
    std::strcpy(reinterpret_cast<char*>(definitions.global_pointers[4]) + 4, "slow");
    answers = {"then"};
    run("passon &s");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(calls[0].texts[0], "slow");
    EXPECT_EQ(calls[0].texts[1], "then");
    prompts.clear();

    calls.clear();
    std::strcpy(reinterpret_cast<char*>(definitions.global_pointers[4]) + 4, "zzz");
    answers = {};
    run("passon &s");
    ASSERT_EQ(calls.size(), 1u) << last_shown() << " prompts " << prompts.size();
    EXPECT_EQ(calls[0].texts[0], "");
    EXPECT_EQ(calls[0].texts[1], "zzz");
    EXPECT_TRUE(prompts.empty());
}

TEST_F(Arguments, AnyAnswerTextIsRefusedCleanly)
{
    // Long, malformed and hostile answers: the argument's message or a cancel, never a run.
    std::string long_digits(300, '9');
    std::string long_text(1000, 'x');
    const std::string answers_to_try[] = {
        long_digits, long_text, "(((", "1e999", "\"", "%s%s%n%s", "lim 3", "\\", "0x", "''",
        "1,2", ";", "str_pref(", "@@@@", std::string("\x01\x02\x03", 3),
    };
    for (const std::string& a : answers_to_try) {
        calls.clear();
        answers = {a};
        run("lim");
        EXPECT_TRUE(calls.empty()) << a;
        EXPECT_EQ(argument_cells_used, 0);
        EXPECT_EQ(argument_texts_used, 0);
        for (const std::string& s : shown)
            EXPECT_LT(s.size(), 744u);
    }
    // A text argument takes any text within its length as it stands.
    for (const std::string& a : answers_to_try) {
        calls.clear();
        answers = {a};
        run("txt");
        std::string kept = a.substr(0, 255);
        if (kept.size() > 8) {
            EXPECT_TRUE(calls.empty()) << a;
        } else {
            ASSERT_EQ(calls.size(), 1u) << a;
            EXPECT_EQ(calls[0].texts[0], kept);
        }
    }
}

TEST_F(Arguments, SilentDefaultsAndValueLookups)
{
    ArgumentCell cell;
    load_argument_list(argument_record_of_command(ROW_COLOUR, 0));
    ASSERT_EQ(current_list_count, 3);
    cell.type = kTypeInt;
    cell.value.i = 3;
    EXPECT_EQ(value_to_list_index(cell), 2);
    cell.value.i = 4;
    EXPECT_EQ(value_to_list_index(cell), -1);
    // The entry holding the value becomes the default; none matching gives entry 0.
    int record = argument_record_of_command(ROW_COLOUR, 0);
    cell.value.i = 2;
    EXPECT_EQ(set_list_argument_default(record, cell), 0xc000 | 1);
    EXPECT_EQ(definitions.arguments[static_cast<std::size_t>(record)].prompt_mode, 6);
    answers = {"green"};
    run("colour");
    ASSERT_EQ(prompt_defaults.size(), 1u);
    EXPECT_EQ(prompt_defaults[0], "green");
}

}  // namespace
