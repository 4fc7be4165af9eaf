// The main loop's quit against the installation's own command files: however the quit goes, a
// program whose input has ended stops after a bounded number of passes, through the exit
// routine, and never requests the same failing quit again.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/command/builtin_call.h"
#include "framework/command/conditions.h"
#include "framework/command/definitions.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/program_entry.h"
#include "platform/ui_headless.h"
#include "tests/command/installed_command_files.h"

namespace vr {
namespace {

int quit_runs = 0, exit_runs = 0;
int (*quit_behaviour)() = nullptr;
int exit_answer = 0;

int counting_quit()
{
    ++quit_runs;
    return quit_behaviour();
}

int counting_exit()
{
    ++exit_runs;
    return exit_answer;
}

class MainLoopQuit : public ::testing::Test {
protected:
    void SetUp() override
    {
        files.open();
        evaluate_conditions();  // as the start of the command layer does
        for (CommandHandler& h : handlers) h = handler_not_built;
        handlers[14] = counting_quit;  // the handler of the quit rows
        install_handler_table(handlers);
        builtin_call_hooks = kEngineBuiltinCalls;
        saved_exit = application_hooks.exit_routine;
        application_hooks.exit_routine = counting_exit;
        pf::ui_reset();
        out = std::tmpfile();
        pf::ui_set_output(out);
        main_loop_reset();
        quit_runs = exit_runs = 0;
    }
    void TearDown() override
    {
        main_loop_running = false;
        app_running = 0;
        application_hooks.exit_routine = saved_exit;
        install_handler_table(nullptr);
        main_loop_reset();
        pf::ui_reset();
        std::fclose(out);
        files.close();
    }
    test::InstalledCommandFiles files;
    CommandHandler handlers[kHandlerCount];
    int (*saved_exit)() = nullptr;
    std::FILE* out = nullptr;
};

TEST_F(MainLoopQuit, EndOfInputEndsTheProgramWhateverTheQuitDoes)
{
    struct Case {
        const char* what;
        int (*quit)();
        int exit_answer;
        bool quit_text_readable;
        int quit_runs, exit_runs;
    } cases[] = {
        {"the quit command ends the program", [] { return quit_command(); }, 0, true, 1, 1},
        {"the quit command fails", [] { return kNotBuiltMessage; }, 0, true, 1, 1},
        {"the exit routine refuses every time", [] { return quit_command(); }, -9999, true, 1, 2},
        {"the quit text cannot be read", [] { return quit_command(); }, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quit_runs = exit_runs = 0;
        quit_behaviour = c.quit;
        exit_answer = c.exit_answer;
        main_loop_reset();
        pf::ui_reset();
        pf::ui_set_output(out);
        pf::ui_set_input_text("");
        if (!c.quit_text_readable) close_message_file();
        main_loop_start();
        if (!c.quit_text_readable) { ASSERT_EQ(open_message_file(), 0); }
        pending_command = nullptr;  // the start-up command is not what is tried here
        int passes = 0;
        while (app_running && passes < 10) {
            main_loop_pass();
            ++passes;
        }
        EXPECT_EQ(app_running, 0);
        EXPECT_LE(passes, 3);
        EXPECT_EQ(quit_runs, c.quit_runs);
        EXPECT_EQ(exit_runs, c.exit_runs);
        main_loop_running = false;
    }
}

// A refused exit while the input goes on leaves the program running; the user's next line runs
// as usual and a later quit is a request of its own, through the quit command again.
TEST_F(MainLoopQuit, ARefusedExitWithInputLeftKeepsTheProgramRunning)
{
    quit_behaviour = [] { return quit_command(); };
    exit_answer = -9999;
    pf::ui_set_input_text("\n");
    main_loop_start();
    pending_command = nullptr;
    main_state = 104;  // a quit asked for while input is still to come
    main_loop_pass();
    main_loop_pass();
    EXPECT_EQ(app_running, 1);
    EXPECT_EQ(quit_runs, 1);
    EXPECT_EQ(exit_runs, 1);
    pf::ui_set_input_text("3+4\n");  // the user types on, then the input ends
    exit_answer = 0;
    for (int i = 0; i < 40 && app_running; ++i) main_loop_pass();
    EXPECT_EQ(app_running, 0);
    EXPECT_EQ(quit_runs, 2);
    EXPECT_EQ(exit_runs, 2);
    main_loop_running = false;
}

}  // namespace
}  // namespace vr
