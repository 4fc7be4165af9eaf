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
        std::string message;  // "" when the handler runs
    } cases[] = {
        {"get_title_line 10", ""},
        {"get_title_line 1", ""},
        {"get_title_line 11", "line  note line: " + message(-48, {fmt_int(10)})},
        {"get_title_line 0", "line  note line: " + message(-20, {fmt_int(1)})},
        {"get_title_line 2.5", "line  note line: " + message(-38)},
        {"text_size 2.5", ""},
        {"text_size 3", "text size  text size: " + message(-32, {fmt_real(2.5)})},
        {"text_size 0.25", "text size  text size: " + message(-31, {fmt_real(0.5)})},
        {"dlas 65", ""},
        {"dlas 300", "switch  on or off: " + message(-22)},
        {"dlas -1", "switch  on or off: " + message(-22)},
        {"dlas 1.5", "switch  on or off: " + message(-22)},
        {"lens_title \"abcdefgh\"", ""},
        {"lens_title \"abcdefghi\"", "text  text: " + message(-30, {fmt_int(8)})},
    };
    for (const Case& c : cases) {
        calls.clear();
        shown.clear();
        run(c.line);
        if (!c.message.empty()) {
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
    run("get_title_line 11");
    ASSERT_EQ(shown.size(), 1u);
    // The argument's whole name, "_" shown as blanks.
    EXPECT_EQ(last_shown(), message(-79) + "get_title_line: \nline  note line: " + message(-48, {fmt_int(10)}));
    EXPECT_EQ(shown_kinds.back(), 2);
}

TEST_F(Arguments, MissingValueIsAskedAndABadAnswerAskedAgain)
{
    answers = {"11", "2 + 1"};
    run("get_title_line");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], enter("note line"));
    EXPECT_EQ(prompt_defaults[0], "(none)");
    ASSERT_EQ(shown.size(), 1u);  // the first answer's failure, shown while asking
    EXPECT_NE(shown[0].find(message(-48, {fmt_int(10)})), std::string::npos) << shown[0];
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
        run("get_title_line");
        EXPECT_EQ(prompts.size(), 2u) << bad;
        EXPECT_EQ(shown.size(), 1u) << bad;
        ASSERT_EQ(calls.size(), 1u) << bad;
        EXPECT_EQ(calls[0].cells[0].value.i, 3) << bad;
    }
    // A cancel at the second prompt still cancels.
    calls.clear();
    answers = {"2 +"};
    run("get_title_line");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Arguments, CancelledPromptLeavesTheCommandUnrunAndSilent)
{
    run("get_title_line");
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(shown.empty()) << last_shown();
    EXPECT_EQ(argument_cells_used, 0);
    EXPECT_EQ(argument_texts_used, 0);
}

TEST_F(Arguments, PromptModesDecideWhetherToAsk)
{
    // Mode 2 takes its default when not given and when "?" is written; mode 6 asks with it.
    run("movie_frame");
    run("movie_frame ?");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(prompts.empty());
    for (const Call& c : calls) {
        EXPECT_EQ(c.cells[0].value.i, -1);
        EXPECT_EQ(c.cells[0].mark, 1);
    }
    // scl's "to or by" is of mode 6 with the default 1 ("by"); the lens-wide kinds go on with
    // it (position 1) and the value (position 4).
    calls.clear();
    answers = {"efl", "1", "2"};  // the default text accepted unchanged keeps the default value
    run("scl");
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[1], choose("to or by"));  // the name after "__", blanks for "_"
    EXPECT_EQ(prompt_defaults[1], "1");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(calls[0].cells[1].value.i, 1);
    EXPECT_EQ(calls[0].cells[1].mark, 0);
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
    run("ldp 1");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(prompt_defaults.size(), 1u);
    EXPECT_EQ(prompt_defaults[0], "-1");
    EXPECT_EQ(asked.value.i, 12);
    EXPECT_EQ(ask_argument(9999, asked), -9999);
}

TEST_F(Arguments, ListWordsAndPickBits)
{
    // scale_lens_efl: "to" names only position 2 as still to be asked: position 1 is taken
    // silently (outside menu mode: 0) and position 2 is asked; "by" the other way round.
    answers = {"to", "100"};
    run("scale_lens_efl");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], choose("to or by"));
    EXPECT_EQ(prompts[1], enter("value"));
    EXPECT_EQ(calls[0].cells[0].value.i, 0);
    EXPECT_EQ(calls[0].cells[1].value.r, 0);
    EXPECT_EQ(calls[0].cells[1].mark, -1);
    EXPECT_EQ(calls[0].cells[2].value.r, 100);

    calls.clear();
    prompts.clear();
    answers = {"by", "2"};
    run("scale_lens_efl");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_EQ(calls[0].cells[0].value.i, 1);
    EXPECT_EQ(calls[0].cells[1].value.r, 2);
    EXPECT_EQ(calls[0].cells[2].mark, -1);

    // A value typed instead of a word carries no pick bits: both later positions are asked.
    calls.clear();
    prompts.clear();
    answers = {"8", "9"};
    run("scale_lens_efl 1");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_EQ(calls[0].cells[0].value.i, 1);
    EXPECT_EQ(calls[0].cells[1].value.r, 8);
    EXPECT_EQ(calls[0].cells[2].value.r, 9);

    // A list word typed on the line is followed by the line's further arguments for the
    // positions it names, in the command style and in parentheses alike; a value carries none.
    struct Case {
        const char* line;
        int word;
        double first, second;  // -1: taken silently
    } cases[] = {
        {"scale_lens_efl by 8", 1, 8, -1},   {"scale_lens_efl by, 8", 1, 8, -1},
        {"scale_lens_efl(by, 8)", 1, 8, -1}, {"scale_lens_efl to 100", 0, -1, 100},
        {"scale_lens_efl 1 8 9", 1, 8, 9},   {"scale_lens_efl(0, 8, 9)", 0, 8, 9},
    };
    for (const Case& c : cases) {
        calls.clear();
        prompts.clear();
        answers.clear();
        run(c.line);
        ASSERT_EQ(calls.size(), 1u) << c.line << ": " << last_shown();
        EXPECT_TRUE(prompts.empty()) << c.line;
        EXPECT_EQ(calls[0].cells[0].value.i, c.word) << c.line;
        for (int k : {1, 2}) {
            const double want = k == 1 ? c.first : c.second;
            EXPECT_EQ(calls[0].cells[k].mark, want < 0 ? -1 : 0) << c.line << " " << k;
            if (want >= 0) { EXPECT_EQ(calls[0].cells[k].value.r, want) << c.line << " " << k; }
        }
    }
    // A word followed by more values than it names is a mistake of the line.
    calls.clear();
    shown.clear();
    run("scale_lens_efl by 8 9");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Arguments, MustMatchListRefusesOtherWords)
{
    // lmo's group kinds: nss 1, ele 2, egr 3.
    answers = {"purple", "ele"};
    run("lmo");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cells[0].value.i, 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(message(-21, {fmt_text("purple")})), std::string::npos) << shown[0];

    // A text argument of a list takes the entry's value text: "yes" of on_off is "1".
    calls.clear();
    answers = {"yes"};
    run("region_command");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(calls[0].texts[0], "1");
}

TEST_F(Arguments, StringPreferenceAnswers)
{
    // The installation's list "string_preferences" names them.
    struct Case {
        const char* answer;
        const char* text;     // the text the handler receives, "" when refused
        std::string message;  // shown when refused
    } cases[] = {
        {"STR_PREF ( designer )", "A designer", ""},
        {"str_pref(\"lens_file\")", "lens.len", ""},
        {"str_pref(lfil)", "lens.len", ""},
        {"str_pref(nothing)", "", message(-116, {fmt_text("nothing")})},
        {"str_pref designer", "str_pref designer", ""},  // not the form: kept as typed
    };
    for (const Case& c : cases) {
        calls.clear();
        shown.clear();
        answers = {c.answer};
        run("movie_record");
        if (!c.message.empty()) {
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

TEST_F(Arguments, TextThatFailsAListPassesToTheNextArgument)
{
    // gla_l: the model-glass keyword "mod" may pass on to the glass name. "mod" matches the
    // list and the name is asked; "zzz" does not and moves on to the name.
    answers = {"then"};
    run("gla_l mod");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(calls[0].cells[0].value.i, 1);
    EXPECT_EQ(calls[0].texts[1], "then");
    EXPECT_EQ(prompts.size(), 1u);
    prompts.clear();

    calls.clear();
    answers = {};
    run("gla_l zzz");
    ASSERT_EQ(calls.size(), 1u) << last_shown() << " prompts " << prompts.size();
    EXPECT_EQ(calls[0].cells[0].value.i, 0);
    EXPECT_EQ(calls[0].texts[1], "zzz");
    EXPECT_TRUE(prompts.empty());
}

TEST_F(Arguments, BuiltListOfAText)
{
    // select_lens_catalog: its list is built by handler entry 53 when the argument is read.
    set_handler_entry(53, [] {
        static const char* names[] = {"fast", "slow"};
        current_list[0] = {names[0], ""};
        current_list[1] = {names[1], ""};
        current_list_count = 2;
        return 0;
    });
    answers = {"slow"};
    run("select_lens_catalog");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(calls[0].texts[0], "slow");
    calls.clear();
    run("select_lens_catalog fast");
    ASSERT_EQ(calls.size(), 1u) << last_shown();
    EXPECT_EQ(calls[0].texts[0], "fast");
}

TEST_F(Arguments, AnyAnswerTextIsRefusedCleanly)
{
    // Long, malformed and hostile answers: the argument's message or a cancel, never a run.
    std::string long_digits(300, '9');
    std::string long_text(1000, 'x');
    const std::string answers_to_try[] = {
        long_digits, long_text, "(((", "1e999", "\"", "%s%s%n%s", "get_title_line 3", "\\", "0x", "''",
        "1,2", ";", "str_pref(", "@@@@", std::string("\x01\x02\x03", 3),
    };
    for (const std::string& a : answers_to_try) {
        calls.clear();
        answers = {a};
        run("get_title_line");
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
        run("lens_title");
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
    answers = {"ele"};
    run("lmo");
    ASSERT_EQ(prompt_defaults.size(), 1u);
    EXPECT_EQ(prompt_defaults[0], "ele");
}

}  // namespace
