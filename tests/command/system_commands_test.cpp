// The general commands' rows: the error hook's limit, the window rows with and without their
// window layer, the chain of calls at top level, help, and the rows that read their arguments'
// shapes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/message_texts.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/system_commands.h"
#include "tests/command/installed_command_files.h"
#include "tests/command/line_records.h"

namespace vr {
namespace {

// Drives command handlers without the interpreter: the fixture builds argument cells, points the
// globals arg_vector, arg_count and current_command at them and calls the handler, which takes no
// parameters and finds its row and arguments there. The tests then judge the return code,
// message_buffer() and the state or hook calls the handler left behind. The hook tables are global
// and outlive a test, so a test that fills them empties them again at its end.
class SystemCommands : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    // The argument storage is a chain: arg_vector points into pointers, pointers into cells, and a
    // text cell into texts. All three are members so that they stay alive during the handler call,
    // and none may change size between filling and calling.
    std::vector<ArgumentCell> cells;
    std::vector<ArgumentCell*> pointers;
    std::vector<std::string> texts;

    void SetUp() override
    {
        files.open();
        // The hook is a global string. It is emptied before and after each test, so that neither
        // an earlier test's hook nor this one's is seen elsewhere.
        error_hook_command.clear();
    }
    void TearDown() override
    {
        error_hook_command.clear();
        // The vectors behind arg_vector die with the fixture, so the global must not keep pointing
        // at them.
        arg_vector = nullptr;
        arg_count = 0;
        files.close();
    }
    // Runs handler as row with text arguments, as dispatch would.
    int run(int (*handler)(), int row, std::vector<std::string> args = {})
    {
        // The strings must be in their final place before their addresses are taken below, since
        // the cells keep raw pointers into them.
        texts = std::move(args);
        // Sizing the cells once keeps each &cells[i] valid through the loop, and the fresh
        // ArgumentCell{} wipes what an earlier run left.
        cells.assign(texts.size(), ArgumentCell{});
        pointers.clear();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            cells[i].type = kTypeChar;
            cells[i].value.p = texts[i].data();
            // The length counts the terminating zero: "x" gives 2. It is a 16-bit value, so a text
            // passed here may have at most 32766 characters.
            cells[i].length = std::int16_t(texts[i].size() + 1);
            pointers.push_back(&cells[i]);
        }
        return dispatch_as(handler, row);
    }
    // The same with integer arguments.
    int run_ints(int (*handler)(), int row, const std::vector<int>& args)
    {
        cells.assign(args.size(), ArgumentCell{});
        pointers.clear();
        for (std::size_t i = 0; i < args.size(); ++i) {
            cells[i].type = kTypeInt;
            cells[i].value.i = args[i];
            pointers.push_back(&cells[i]);
        }
        return dispatch_as(handler, row);
    }
    // With no arguments the count is 0 and the handler has no cell to read. run and run_ints both
    // end here, so the globals are set the same way for either kind of argument.
    int dispatch_as(int (*handler)(), int row)
    {
        arg_vector = pointers.data();
        arg_count = int(pointers.size());
        current_command = row;
        // Emptied first, so a text found after the call was written by this call.
        message_buffer()[0] = 0;
        return handler();
    }
};

TEST_F(SystemCommands, ErrorHookHoldsAtMostItsLength)
{
    // Six characters of "print " and 41 digits make 47, the longest hook that is accepted.
    const std::string fits = "print " + std::string(41, '1');
    ASSERT_EQ(fits.size(), 47u);
    EXPECT_EQ(run(plot_and_hook_command, 99, {fits}), 0);
    EXPECT_EQ(error_hook_command, fits);
    // One more character would be cut into another command: refused whole, the old hook kept.
    EXPECT_EQ(run(plot_and_hook_command, 99, {fits + "2"}), kShownMessage);
    EXPECT_EQ(error_hook_command, fits);
    EXPECT_NE(std::string(message_buffer()).find("at most 47 characters"), std::string::npos)
        << message_buffer();
    EXPECT_EQ(run(misc_command, 100), 0);
    EXPECT_EQ(error_hook_command, "");
}

TEST_F(SystemCommands, WindowRowsWithoutTheirWindowLayerSaySo)
{
    struct Case {
        int (*handler)();
        int row;
        const char* name;
    };
    const Case cases[] = {{misc_command, 66, "edit"},
                          {misc_command, 63, "text_window"},   {plot_and_hook_command, 32, "hpgl_file"},
                          {plot_and_hook_command, 60, "title"}};
    // An empty table puts the rows in the state where no window operation is installed. Each must
    // then answer with its own name, as in "title is not available in this build."
    system_command_hooks = SystemCommandHooks{};
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.handler, c.row, {"x"}), kShownMessage) << c.name;
        EXPECT_EQ(std::string(message_buffer()), std::string(c.name) + " is not available in this build.");
    }
    // A row the entry does not know does nothing.
    EXPECT_EQ(run(misc_command, 5), 0);
}

// What the window rows asked of the window layer, one word a call.
std::vector<std::string> window_calls;

// Replaces the window operations with lambdas that log their arguments. They capture nothing and
// write to the namespace-level window_calls. The caller must undo both tables afterwards.
void record_window_calls()
{
    window_calls.clear();
    SystemCommandHooks& h = system_command_hooks;
    h.close_text_window = [](int w) { window_calls.push_back("close " + std::to_string(w)); return 0; };
    h.activate_text_window = [](int w, int width, int height) {
        window_calls.push_back("text " + std::to_string(w) + " " + std::to_string(width) + " " + std::to_string(height));
        return w == 2 ? 2 : 0;  // window 2 is new: its entry comes to the front
    };
    h.activate_window = [](int e) { window_calls.push_back("front " + std::to_string(e)); return 0; };
    h.clear_text_window = [] { window_calls.push_back("clear"); };
    h.show_window_entry = [](int show, int e) {
        window_calls.push_back("show " + std::to_string(show) + " " + std::to_string(e));
    };
    h.show_editor = [] { window_calls.push_back("editor"); };
    h.print_editor = [] { window_calls.push_back("print editor"); return 0; };
    h.arrange_icons = [] { window_calls.push_back("arrange"); };
    h.write_hpgl_file = [](const char* name) {
        window_calls.push_back(std::string("hpgl ") + name);
        // The name "bad" makes the writer fail with -130, which row 32 turns into kShownMessage
        // and a report holding the name.
        return std::string(name) == "bad" ? -130 : 0;
    };
    h.set_text_title_suffix = [](const char* text) { window_calls.push_back(std::string("title ") + text); };
    // This hook lives in main_loop_hooks, so resetting system_command_hooks alone would leave it
    // installed.
    main_loop_hooks.show_tip_of_day = [](int) { window_calls.push_back("tip"); };
}

TEST_F(SystemCommands, WindowRowsReachTheirOwnWindowOperations)
{
    record_window_calls();
    // calls holds the expected log joined with "|". For row 63, window 1 gives only "text 1 0 0"
    // because its hook returns 0; window 2 returns 2, and the row then passes that 2 to
    // activate_window, giving "text 2 1 0|front 2".
    const struct {
        int row;
        std::vector<int> args;
        const char* calls;
    } cases[] = {
        {61, {2}, "close 2"},
        {63, {1, 0, 0}, "text 1 0 0"},
        {63, {2, 1, 0}, "text 2 1 0|front 2"},
        {64, {}, "clear"},
        {65, {}, "show 0 5"},
        {66, {}, "editor"},  // no outside editor set: the editor window
        {67, {}, "print editor"},
        {192, {}, "arrange"},
        {198, {}, "tip"},
        {200, {}, "front 3"},
    };
    for (const auto& c : cases) {
        window_calls.clear();
        const int r = run_ints(misc_command, c.row, c.args);
        std::string calls;
        for (const std::string& w : window_calls) calls += (calls.empty() ? "" : "|") + w;
        EXPECT_EQ(r, 0) << c.row << " " << message_buffer();
        EXPECT_EQ(calls, c.calls) << c.row;
    }
    // The text rows of the other entry.
    window_calls.clear();
    EXPECT_EQ(run(plot_and_hook_command, 60, {"run 2"}), 0);
    EXPECT_EQ(run(plot_and_hook_command, 32, {"plot.plt"}), 0);
    // A failure of the writer names the file in its report.
    EXPECT_EQ(run(plot_and_hook_command, 32, {"bad"}), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("bad"), std::string::npos) << message_buffer();
    // The failed write is logged too: the hook was called before it reported its failure.
    EXPECT_EQ(window_calls, (std::vector<std::string>{"title run 2", "hpgl plot.plt", "hpgl bad"}));
    // The checks above are all EXPECT, which do not leave the test, so this cleanup is reached
    // even when one fails.
    system_command_hooks = SystemCommandHooks{};
    main_loop_hooks.show_tip_of_day = nullptr;
}

TEST_F(SystemCommands, AnOutsideEditorThatCannotStartFallsBackToTheEditorWindow)
{
    record_window_calls();
    preferences_reset();
    ASSERT_EQ(layout_preferences(), 0);
    // The folder does not exist, so the start must fail. The flag shows that the message repeats
    // the whole command text, not just the program.
    ASSERT_EQ(set_pref_string(kPrefTextEditor, "/nonexistent/editor --flag"), 0);
    EXPECT_EQ(run(misc_command, 66), kShownMessage);
    // The editor window opens exactly once, although the row still returns kShownMessage to report
    // the failed start.
    EXPECT_EQ(window_calls, std::vector<std::string>{"editor"});
    EXPECT_NE(std::string(message_buffer()).find("/nonexistent/editor --flag cannot be started"), std::string::npos)
        << message_buffer();
    // Puts the editor preference back: the row 66 case of the window operations test expects that
    // no outside editor is set.
    preferences_reset();
    // No companion program is installed: the command says so and fails.
    EXPECT_EQ(run(misc_command, 199), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("The companion program"), std::string::npos) << message_buffer();
    system_command_hooks = SystemCommandHooks{};
    main_loop_hooks.show_tip_of_day = nullptr;
}

TEST_F(SystemCommands, HelpIsPrintedAndFails)
{
    test::LineRecords records;
    records.view_width = 200;
    records.start();
    // A reference, so lines recorded later are visible through it.
    const std::vector<std::string>& lines = records.lines;
    const std::string file = help_file_path();
    EXPECT_NE(file.find("/hlp/_vornhelp.chm"), std::string::npos) << file;

    // A first argument of 2 fails and 7 succeeds, but neither prints, so the final comparison
    // holds only the two help lines that follow.
    EXPECT_EQ(open_help(2, 0), kMessageNoHelpWindow);
    EXPECT_EQ(open_help(7, 0), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(open_help(1, 42), kMessageNoHelpWindow);
    EXPECT_EQ(run(help_topic_command, 1109, {"lens_data"}), kMessageNoHelpWindow);
    // A line still open has not reached the records, so it is flushed before they are compared.
    if (output_line_state.length > 0) output_flush_line();
    EXPECT_EQ(lines, (std::vector<std::string>{"[help] " + file + " 42", "[help] " + file + " lens_data"}));
    EXPECT_EQ(std::string(message_text(kMessageNoHelpWindow)), "No help window could be opened.");
    records.stop();
}

TEST(SystemCommandRows, LargestDimensionsOfTheArguments)
{
    ArgumentCell matrix, vector, scalar;
    matrix.type = vector.type = kTypeReal;
    matrix.length = 3;
    matrix.second_dimension = 4;
    vector.length = 10;
    scalar.type = kTypeInt;
    ArgumentCell* cells[] = {&matrix, &vector, &scalar};
    arg_vector = cells;
    arg_count = 3;
    struct Case {
        int row, expected;
    };
    // Row 157 gives 3, the matrix's length, and is not drawn to the vector's 10; row 158 gives
    // that 10.
    for (const Case& c : {Case{157, 3}, Case{158, 10}}) {
        current_command = c.row;
        // Cleared for each case, so the type and value checked were written by this call.
        command_result = CommandResult{};
        EXPECT_EQ(misc_command(), 0);
        EXPECT_EQ(command_result.type, kTypeInt);
        EXPECT_EQ(command_result.value.i, c.expected) << c.row;
    }
    // Only scalars: no argument has a length.
    arg_vector = cells + 2;
    arg_count = 1;
    current_command = 157;
    EXPECT_EQ(misc_command(), 0);
    EXPECT_EQ(command_result.value.i, 0);
    // The cells are locals of this test and no fixture clears the globals, so it is done by hand.
    arg_vector = nullptr;
    arg_count = 0;
}

}  // namespace
}  // namespace vr
