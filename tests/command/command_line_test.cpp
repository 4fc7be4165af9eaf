// The command line, its history, prompting and the message line, driven by scripted input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/compiler.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/output_layer.h"
#include "framework/command/prompting.h"
#include "platform/ui_headless.h"

namespace vr {
namespace {

// Starts each test with an empty history, no prompt and no pending error, since these are globals
// that outlive a test. What the headless UI prints goes to a temporary file, which the tests
// search for the bracketed tags of prompts, messages and boxes.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::ui_reset();
        out = std::tmpfile();
        pf::ui_set_output(out);
        command_line_reset();
        prompting_reset();
        main_loop_reset();
        pending_error = 0;
        no_error_boxes_switch = 0;
        clear_message_line(0);
    }
    void TearDown() override
    {
        // The UI is reset while the stream it was given is still open.
        pf::ui_reset();
        std::fclose(out);
    }
    // Returns what was printed since SetUp, not just since the last call, because it rewinds and
    // reads from the start. Reading up to the end of the file also leaves the stream where further
    // output may follow.
    std::string printed()
    {
        std::fflush(out);
        std::rewind(out);
        std::string s;
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0)
            s.append(buf, n);
        return s;
    }
    // Types each script line through the event routing until the script ends.
    void type(const std::string& script, bool commit = true)
    {
        // The script becomes the UI's input, and its end arrives as a quit event, which is what
        // ends the loop. With commit set, this helper plays the part of the main loop: it stores
        // each finished line in the history and clears the pending pointer. Without it the last
        // command stays pending for the test to look at.
        pf::ui_set_input_text(script);
        for (;;) {
            pf::UiEvent ev = pf::ui_wait_event();
            if (ev.kind == pf::kUiQuit)
                break;
            dispatch_input_message(ev);
            // The test is on the pointer, not the text: an empty line is pending too, as "".
            if (pending_command && commit) {
                commit_history_entry();
                pending_command = nullptr;
            }
        }
    }
    std::FILE* out = nullptr;
};

TEST_F(CommandLineTest, RepeatedLineKeepsOneEntryAndRingHoldsForty)
{
    // The second "abc" equals the newest entry and adds nothing.
    type("abc\nabc\n");
    ASSERT_EQ(history_count, 1);
    EXPECT_STREQ(history_entry(0), "abc");

    command_line_reset();
    // The list shown by the UI is emptied as well, so that its size below counts the second script
    // alone.
    pf::ui_command_line.items.clear();
    std::string script;
    // Entry 0 is the newest. With 41 lines in 40 places, line41 is entry 0 and line2 is entry 39.
    for (int i = 1; i <= 41; ++i)
        script += "line" + std::to_string(i) + "\n";
    type(script);
    EXPECT_EQ(history_count, 40);
    EXPECT_STREQ(history_entry(0), "line41");
    EXPECT_STREQ(history_entry(39), "line2");  // line1 was overwritten
    EXPECT_EQ(pf::ui_command_line.items.size(), 40u);
    EXPECT_EQ(pf::ui_command_line.items.front(), "line41");
}

TEST_F(CommandLineTest, EmptyEnterRunsNothingAndKeepsHistory)
{
    type("x\n");
    type("\n", false);
    // Enter on an empty line must give an empty command and not a null one. The commit that
    // follows leaves the count at 1.
    ASSERT_NE(pending_command, nullptr);
    EXPECT_STREQ(pending_command, "");
    commit_history_entry();
    EXPECT_EQ(history_count, 1);
}

TEST_F(CommandLineTest, PromptedAnswerReplacesQuestionMarkInHistory)
{
    struct Case {
        const char* typed;
        const char* answer;
        int quoted;
        const char* stored;
    };
    const Case cases[] = {
        {"wl ?", "0.5", 0, "wl 0.5"},
        {"title?", "A lens", 1, "title \"A lens\""},
        {"wl ? 3", "0.5", 0, "wl ? 3"},  // text after the "?" is kept as typed
    };
    for (const Case& c : cases) {
        set_pending_command(c.typed);
        // One answer is announced and then one is added. For "title?" the answer A lens comes with
        // the quote flag, so the stored line gets a blank and the quotes: title "A lens".
        line_answer_count = 1;
        append_prompt_answer(c.answer, c.quoted);
        commit_history_entry();
        EXPECT_STREQ(history_entry(0), c.stored) << c.typed;
    }
    // A line ending in "?" whose answer never came is kept without the "?".
    set_pending_command("rd  ?  ");
    // The blanks on both sides of the question mark go with it, leaving "rd".
    commit_history_entry();
    EXPECT_STREQ(history_entry(0), "rd");
}

TEST_F(CommandLineTest, HistoryKeysBrowseAndRestoreTypedText)
{
    // After this the history holds "two" as entry 0 and "one" as entry 1. The key scripts are
    // typed without commit, so they do not alter it.
    type("one\ntwo\n");
    type("\\k Ctrl+PageUp\n", false);
    EXPECT_EQ(pf::ui_command_line.text, "two");
    set_command_line_text("par");  // what the user types; browsing starts afresh from it
    // Three steps back over two entries show "two", "one" and "one" again. The two steps forward
    // then show "two" and the typed "par", with history_browse back at -1, the value for not
    // browsing.
    type("\\k Ctrl+PageUp\n\\k Ctrl+PageUp\n\\k Ctrl+PageUp\n", false);
    EXPECT_EQ(pf::ui_command_line.text, "one");  // the oldest stays
    type("\\k Ctrl+PageDown\n\\k Ctrl+PageDown\n", false);
    EXPECT_EQ(pf::ui_command_line.text, "par");
    EXPECT_EQ(history_browse, -1);
}

TEST_F(CommandLineTest, EditingKeys)
{
    set_command_line_text("");
    edit_command_line_key(' ');
    EXPECT_EQ(pf::ui_command_line.text, "");  // a line never starts with a blank
    for (char c : std::string("ab c"))
        edit_command_line_key(c);
    EXPECT_EQ(pf::ui_command_line.text, "ab c");
    // Code 8 removes the character before the caret. Code 1 moves the caret to the start, so that
    // 127, which removes the character after it, takes the "a" and leaves "b ".
    edit_command_line_key(8);
    EXPECT_EQ(pf::ui_command_line.text, "ab ");
    edit_command_line_key(1);
    edit_command_line_key(127);
    EXPECT_EQ(pf::ui_command_line.text, "b ");
    set_command_line_text("all");  // selected whole: a blank does nothing, a letter replaces
    edit_command_line_key(' ');
    EXPECT_EQ(pf::ui_command_line.text, "all");
    edit_command_line_key('z');
    EXPECT_EQ(pf::ui_command_line.text, "z");
}

TEST(TrimQuotes, Table)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Blanks outside the quotes go first, then an opening quote and a closing one. A closing quote
    // after a backslash belongs to the text and stays. The opening quote needs no partner, so
    // "open loses it, and a text of just two quotes keeps one.
    const Case cases[] = {
        {"  \"quoted text\"  ", "quoted text"}, {"plain", "plain"}, {"\"ends \\\"", "ends \\\""},
        {"\"\"", "\""},  {"\"open", "open"},   {"   ", ""},
    };
    for (const Case& c : cases) {
        // trim_quotes gets a copy in a writable buffer, as the table holds string literals.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_STREQ(trim_quotes(buf), c.out) << c.in;
    }
}

TEST_F(CommandLineTest, PromptAnswersEscapeAndEndOfInput)
{
    char answer[256];
    struct Case {
        const char* script;
        int flags;
        int result;
        const char* answer;
    };
    // A result of 0 means that an answer was stored, and -9999 that the prompt was cancelled. Flag
    // 8 is what turns the empty answer from a repeat of the question into a valid result.
    const Case cases[] = {
        {"42\n", 0, 0, "42"},
        {"\"in quotes\"\n", 0, 0, "in quotes"},
        {"\n\n7\n", 0, 0, "7"},     // an empty answer asks again
        {"\n", 8, 0, ""},           // unless empty answers are accepted
        {"\\e\n", 0, -9999, ""},    // Escape cancels
        {"", 0, -9999, ""},         // the end of input cancels
        {"\n\n", 0, -9999, ""},     // a refused answer at the end of input cannot loop
    };
    for (const Case& c : cases) {
        pf::ui_set_input_text(c.script);
        // Emptied for each case, so an answer left by the case before cannot be taken for this
        // one's.
        answer[0] = 0;
        prompt_pending = 0;
        EXPECT_EQ(prompt_for_input("Value?", answer, nullptr, c.flags), c.result) << c.script;
        EXPECT_STREQ(answer, c.answer) << c.script;
        // The pending mark must be gone after a cancel as well as after an answer.
        EXPECT_EQ(prompt_pending, 0);
    }
    EXPECT_NE(printed().find("[prompt] Value?"), std::string::npos);
}

TEST_F(CommandLineTest, PromptShowsDefaultOnCommandLine)
{
    char answer[256] = {};
    pf::ui_set_input_text("\\k End\n9\n");
    EXPECT_EQ(prompt_for_input("Count?", answer, "1", 0), 0);
    EXPECT_STREQ(answer, "19");  // the default was shown selected; End moved past it
}

TEST_F(CommandLineTest, MessageLineSplitsAndErrorsGoToBox)
{
    show_message_line(1, "A\nB");
    EXPECT_EQ(message_line_of(0).line1, "A");
    EXPECT_EQ(message_line_of(0).line2, "B");
    // The second message has nothing after its line break, so line2 must become empty and not keep
    // the "B" of the first.
    show_message_line(1, "A\n");
    EXPECT_EQ(message_line_of(0).line1, "A");
    EXPECT_EQ(message_line_of(0).line2, "");
    clear_message_line(0);
    EXPECT_FALSE(message_line_of(0).in_use);
    EXPECT_EQ(message_line_of(0).line1, " ");

    // Kind 2 is an error and opens a box, unless no_error_boxes_switch sends it to the message
    // line. The last check makes sure that the boxed text is not shown on the line too.
    show_message_line(2, "Bad value.");
    no_error_boxes_switch = 1;
    show_message_line(2, "Shown on the line.");
    std::string s = printed();
    EXPECT_NE(s.find("[box "), std::string::npos);
    EXPECT_NE(s.find("Bad value. -> OK"), std::string::npos);
    EXPECT_NE(s.find("[msg] Shown on the line."), std::string::npos);
    EXPECT_EQ(s.find("[msg] Bad value."), std::string::npos);
}

TEST_F(CommandLineTest, BoxAnswersFromScriptOrDefault)
{
    // A queued answer serves one box. The second box finds the queue empty and gives the default
    // that its caller passed.
    pf::ui_queue_answer("ok");
    EXPECT_EQ(pf::ui_message_box("T", "Recompile?", pf::kBoxOkCancel, pf::kAnswerCancel), pf::kAnswerOk);
    EXPECT_EQ(pf::ui_message_box("T", "Recompile?", pf::kBoxOkCancel, pf::kAnswerCancel), pf::kAnswerCancel);
    pf::ui_queue_answer("yes");  // does not fit an OK/Cancel box: the default stands
    EXPECT_EQ(pf::ui_message_box("T", "Again?", pf::kBoxOkCancel, pf::kAnswerCancel), pf::kAnswerCancel);
    EXPECT_NE(printed().find("[box T] Recompile? -> OK"), std::string::npos);
}

}  // namespace
}  // namespace vr
