// The pause command: with the debug switch on it asks for lines and runs them until an empty
// answer or Escape; a failing or mistyped line is shown and the next one asked.
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "framework/command/condition_registry.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/pause_prompt.h"

using namespace vr;
using namespace enginetest;

namespace {

class Pause : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        set_handler(ROW_PAUSE, command_prompt_loop);
        // delete_apertures here switches the debug switch off.
        set_handler(ROW_FAIL, [] {
            debug_mode = false;
            return 0;
        });
    }
    void TearDown() override
    {
        button_hooks.spreadsheet_level_open = nullptr;
        Engine::TearDown();
    }
};

TEST_F(Pause, LinesRunUntilAnEmptyAnswerOrACancel)
{
    struct Case {
        const char* why;
        bool debug;
        bool sheet_open;
        std::vector<std::string> answers;
        int prompts_asked;
        int shown_messages;
        int i_after;
        bool line_failed;  // the pause itself ended with a failure
    } cases[] = {
        {"no debug switch: nothing is asked", false, false, {"i = 9"}, 0, 0, 1, false},
        {"a spreadsheet level is open", true, true, {"i = 9"}, 0, 0, 1, false},
        {"lines run, an empty answer ends", true, false, {"i = 4", "i = i * 3", ""}, 3, 0, 12, false},
        {"a typing mistake is shown and asked again", true, false, {"i = 4 +", "i = 7", ""}, 3, 1, 7, false},
        {"a failing line is shown and asked again", true, false, {"get_title_line 11", "i = 2", ""}, 3, 1, 2, false},
        {"a line that turns the switch off ends the loop", true, false, {"i = 5; delete_apertures", "i = 6"}, 1, 0, 5, false},
        {"Escape ends the loop and the pause", true, false, {"i = 3"}, 2, 0, 3, true},
    };
    for (const Case& c : cases) {
        set_global_int("i", 1);
        debug_mode = c.debug;
        static bool sheet;
        sheet = c.sheet_open;
        button_hooks.spreadsheet_level_open = [] { return sheet; };
        prompts.clear();
        shown.clear();
        answers = c.answers;
        run_command_line("pause \"Stopped at %d: \", 42; i = i + 100");
        EXPECT_EQ(static_cast<int>(prompts.size()), c.prompts_asked) << c.why;
        for (const std::string& p : prompts)
            EXPECT_EQ(p, "Stopped at 42: ") << c.why;
        EXPECT_EQ(static_cast<int>(shown.size()), c.shown_messages) << c.why;
        // The rest of the line runs only when the pause succeeded.
        EXPECT_EQ(global_int("i"), c.i_after + (c.line_failed ? 0 : 100)) << c.why;
    }
}

TEST_F(Pause, WithoutAFormatTheGeneralPromptIsAsked)
{
    debug_mode = true;
    answers = {""};
    run_command_line("pause");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], message_text(-47));
}

}  // namespace
