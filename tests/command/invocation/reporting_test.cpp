// Dispatch and error reporting: the error hook runs once, alternate handlers in menu mode,
// entries that are not built, failures reported exactly once with their context, and the texts
// of names, list values and list columns.
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "framework/command/command_line.h"
#include "framework/command/command_table.h"
#include "framework/command/compiler.h"
#include "framework/command/definition_store.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/prompting.h"

using namespace vr;
using namespace enginetest;

namespace {

class Reporting : public Engine {};

std::string last_shown() { return shown.empty() ? "" : shown.back(); }

TEST_F(Reporting, ErrorHookRunsOnceAfterEveryFailure)
{
    static int hook_runs = 0;
    static int hook_result = 0;
    hook_runs = 0;
    set_handler(ROW_HOOK, [] {
        ++hook_runs;
        return hook_result;
    });
    error_hook_command = "delete_spline";
    struct Case {
        int failure;
        int hook_fails;
        std::size_t reports;  // what the user sees of the failing line
    } cases[] = {
        {-60, 0, 1},
        {-9999, 0, 0},  // a cancel runs the hook too, and shows nothing
        {-9998, 0, 1},  // the message buffer, shown once
        {-60, -60, 2},  // the hook's own failure is reported, and does not run the hook again
    };
    for (const Case& c : cases) {
        hook_runs = 0;
        hook_result = c.hook_fails;
        shown.clear();
        std::snprintf(message_buffer(), kErrorBufferSize, "%s", "buffered text");
        set_handler(ROW_FAIL, [&] { return c.failure; });
        run("delete_apertures");
        EXPECT_EQ(hook_runs, 1) << c.failure;
        EXPECT_EQ(shown.size(), c.reports) << c.failure << ": " << last_shown();
        EXPECT_FALSE(in_error_hook);
    }
    hook_runs = 0;
    hook_result = 0;
    shown.clear();
    run("delete_apertures");  // the last handler still fails with -60
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), message(-81) + "delete_apertures: \n" + message(-60));
    // A successful command does not run the hook.
    hook_runs = 0;
    run("ldp 1");
    EXPECT_EQ(hook_runs, 0);
}

TEST_F(Reporting, MessageBufferIsShownAsItStands)
{
    set_handler(ROW_FAIL, [] {
        std::snprintf(message_buffer(), kErrorBufferSize, "%s", "file 100%s.len is damaged");
        return -9998;
    });
    run("delete_apertures");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message(-81) + "delete_apertures: \nfile 100%s.len is damaged");
}

TEST_F(Reporting, DispatchChoosesTheHandler)
{
    static int alternate_runs = 0;
    alternate_runs = 0;
    set_handler_entry(kAltHandler, [] {
        ++alternate_runs;
        return 0;
    });
    // Without a command-table record (asp_off) the normal handler runs, also in menu mode.
    menu_mode = 2;
    run("asp_off");
    EXPECT_EQ(alternate_runs, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].row, ROW_ALT_BARE);
    // With a record (recompile) the alternate handler runs instead; the line is then neither
    // echoed nor kept.
    calls.clear();
    menu_mode = 2;  // the compiler counts the line's one call off
    history_commit = 1;
    run("recompile");
    EXPECT_EQ(alternate_runs, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(menu_mode, -1);
    EXPECT_EQ(history_commit, 0);
    // Typed, it runs its own handler.
    menu_mode = 0;
    run("recompile");
    EXPECT_EQ(alternate_runs, 1);
    EXPECT_EQ(calls.size(), 1u);
    // A failing alternate handler leaves menu mode.
    set_handler_entry(kAltHandler, [] { return -60; });
    menu_mode = 2;
    run("recompile");
    EXPECT_EQ(menu_mode, 0);
    // A command without a handler ("_", the empty statement) does nothing and succeeds.
    shown.clear();
    EXPECT_EQ(dispatch_command(ROW_EMPTY), 0);
    run("_");
    run(";");
    EXPECT_TRUE(shown.empty()) << last_shown();
}

TEST_F(Reporting, MenuLineOfOneCallReachesTheAlternateHandler)
{
    static int alternate_runs = 0;
    alternate_runs = 0;
    set_handler_entry(kAltHandler, [] {
        ++alternate_runs;
        return 0;
    });
    struct Case {
        const char* text;
        int pre_origin;        // command_origin the pre-command sets, -1: it sets none
        int menu_mode_after;   // once the text is handed to the main loop
        int alternate, normal; // handler runs when the line then runs
    } cases[] = {
        {"recompile", -1, 2, 1, 0},
        {"recompile; recompile", -1, 2, 0, 2},  // two calls: no longer a menu command
        // The pre-command's own run does not count the menu line off; the line then runs
        // whole, and its first call, having no alternate handler, ends menu mode.
        {"PreCmd; recompile", -1, 2, 0, 1},
        {"precmd;recompile", 3, 0, 0, 1},       // a pre-command that leaves menu mode
    };
    for (const Case& c : cases) {
        static int origin;
        origin = c.pre_origin;
        set_handler(ROW_PRECMD, [] {
            if (origin >= 0)
                command_origin = origin;
            return 0;
        });
        alternate_runs = 0;
        calls.clear();
        menu_mode = 0;
        command_origin = 0;
        pending_command = nullptr;
        run_menu_command(c.text);
        EXPECT_EQ(menu_mode, c.menu_mode_after) << c.text;
        EXPECT_EQ(command_origin, 0) << c.text;
        ASSERT_NE(pending_command, nullptr) << c.text;
        EXPECT_STREQ(pending_command, c.text);
        calls.clear();  // the pre-command's own run
        run(pending_command);
        EXPECT_EQ(alternate_runs, c.alternate) << c.text;
        EXPECT_EQ(static_cast<int>(calls.size()), c.normal) << c.text;
    }
    // While a prompt waits for its answer a menu command is refused.
    pending_command = nullptr;
    menu_mode = 0;
    prompt_pending = 1;
    run_menu_command("recompile");
    EXPECT_EQ(pending_command, nullptr);
    EXPECT_EQ(menu_mode, 0);
    prompt_pending = 0;
}

TEST_F(Reporting, EntryNotBuiltNamesTheCommand)
{
    set_handler(ROW_NOTBUILT, handler_not_built);
    run("delete_perfect_lens");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message(-81) + "delete_perfect_lens: \n" + message(-3001, {fmt_text("delete_perfect_lens")}));
    // The table at start holds only such entries.
    install_handler_table(nullptr);
    for (int n : {0, 12, 140, 266})
        EXPECT_EQ(handler_entry(n), &handler_not_built) << n;
    EXPECT_EQ(handler_entry(267), nullptr);
    EXPECT_STREQ(handler_names[29], "command_prompt_loop");
    EXPECT_STREQ(handler_names[266], "import_lens_file_dialog");
}

int first_handler() { return 1; }
int second_handler() { return 2; }

TEST_F(Reporting, HandlersInstalledByName)
{
    // Names and numbers come from one list: the nearest-glass row's entry and both ends.
    EXPECT_EQ(handler_id::graphics_menu_states, 0);
    EXPECT_EQ(handler_id::nearest_catalog_glass_command, 148);
    EXPECT_STREQ(handler_names[148], "nearest_catalog_glass_command");
    EXPECT_EQ(handler_id::import_lens_file_dialog, kHandlerCount - 1);

    // A set fills only its own entries; adding keeps what is installed and replaces the given.
    install_handlers({{handler_id::grin_command, first_handler}, {handler_id::solve_command, second_handler}});
    EXPECT_EQ(handler_entry(158), &first_handler);
    EXPECT_EQ(handler_entry(152), &second_handler);
    EXPECT_EQ(handler_entry(157), &handler_not_built);
    add_handlers({{handler_id::grin_command, second_handler}, {handler_id::asphere_command, nullptr}});
    EXPECT_EQ(handler_entry(158), &second_handler);
    EXPECT_EQ(handler_entry(152), &second_handler);
    EXPECT_EQ(handler_entry(160), &handler_not_built);
    install_handlers({{handler_id::asphere_command, first_handler}});
    EXPECT_EQ(handler_entry(152), &handler_not_built);
    install_handler_table(nullptr);
    EXPECT_EQ(handler_entry(160), &handler_not_built);
}

TEST_F(Reporting, ContextOfTheFailedLine)
{
    struct Case {
        const char* line;
        std::string text;
    } cases[] = {
        {"i = ", message(-77) + "\n" + message(-11)},
        {"get_title_line 11", message(-79) + "get_title_line: \nline  note line: " + message(-48, {fmt_int(10)})},
        {"delete_apertures", message(-81) + "delete_apertures: \n" + message(-60)},
    };
    set_handler(ROW_FAIL, [] { return -60; });
    for (const Case& c : cases) {
        shown.clear();
        run(c.line);
        ASSERT_EQ(shown.size(), 1u) << c.line;
        EXPECT_EQ(shown[0], c.text) << c.line;
    }
    // An argument without a name is named by its position.
    shown.clear();
    argument_context_row = ROW_MANY;
    argument_context_position = 1;
    report_error(-60);
    argument_context_row = argument_context_position = -1;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message(-83, {fmt_int(2)}) + ": " + message(-60));
}

TEST_F(Reporting, SubjectIsCutAndClearedAfterEveryReport)
{
    struct Case {
        std::string subject;
        std::string shown;
    } cases[] = {
        {"", message(-21, {fmt_text("")})},
        {std::string(32, 'a'), message(-21, {fmt_text(std::string(32, 'a').c_str())})},
        {std::string(40, 'b'), message(-21, {fmt_text((std::string(17, 'b') + "...").c_str())})},
    };
    for (const Case& c : cases) {
        shown.clear();
        set_message_subject(c.subject.c_str());
        report_error(-21);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.shown);
        EXPECT_EQ(message_subject[0], 0);
    }
    shown.clear();
    EXPECT_EQ(report_error(-9999), 0);
    EXPECT_TRUE(shown.empty());
    // A message without a conversion ignores the subject; one asking for other values is shown
    // unformatted rather than read values nobody passed.
    set_message_subject("ignored");
    report_error(-60);
    report_error(-78);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], message(-60));
    EXPECT_EQ(shown[1], message_text(-78));
}

TEST_F(Reporting, BeforeTheMainLoopReportsGoToABox)
{
    main_loop_running = false;
    report_error(-60);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown_kinds[0], -1);
    EXPECT_EQ(shown[0], message(-60));
}

TEST_F(Reporting, ShownValuesAndMessages)
{
    run("2 + 3");
    run("1.5 * 2");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "= 5");
    EXPECT_EQ(shown_kinds[0], 0);  // the kind the message file gives -74
    EXPECT_EQ(shown[1].substr(0, 3), "= 3");
    shown.clear();
    show_message(-48, {fmt_int(12)});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], message(-48, {fmt_int(12)}));

    static std::string asked;
    report_hooks.confirm_message = [](const char* text, int) {
        asked = text;
        return -9999;
    };
    EXPECT_EQ(show_message_box(0), -9999);
    EXPECT_EQ(asked, message_text(-88));
    report_hooks.confirm_message = nullptr;
    EXPECT_EQ(show_message_box(-60), 0);
}

TEST_F(Reporting, TracebackWithDebugMode)
{
    debug_mode = true;
    set_handler(ROW_REAL, [] { return -60; });
    run("x = sqrt(sqrt(1))");
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[0], message_text(-90));
    EXPECT_EQ(output[1], "   sqrt");
    EXPECT_EQ(output[2], "   sqrt");
}

TEST_F(Reporting, NamesAndListTexts)
{
    EXPECT_STREQ(command_name(ROW_LIM), "get_title_line");
    EXPECT_STREQ(skip_brace_prefix("{abc}  name"), "name");
    EXPECT_STREQ(skip_brace_prefix("{abc name"), "{abc name");
    EXPECT_STREQ(brace_text("{abc} name"), "abc");
    EXPECT_STREQ(brace_text("plain_name"), "plain_name");

    static const char* names[] = {"@hidden", "{x1}first_entry", "second", "{y}third_one"};
    static const char* values[] = {"3", "3", "4", ""};
    for (int k = 0; k < 4; ++k)
        current_list[k] = {names[k], values[k]};
    current_list_count = 4;
    EXPECT_STREQ(list_value_name(3), "first entry");  // not the "@" entry
    EXPECT_STREQ(list_value_text(3), "x1");
    EXPECT_STREQ(list_value_name(4), "second");
    EXPECT_STREQ(list_value_name(9), "");
    // A list without values is taken by position.
    current_list[0].value = current_list[1].value = current_list[2].value = "";
    EXPECT_STREQ(list_value_name(3), "third one");
    EXPECT_STREQ(list_value_text(3), "y");
    EXPECT_STREQ(list_value_name(4), "");
}

TEST_F(Reporting, ListInColumns)
{
    static const char* names[] = {"a", "bb", "{z}ccc", "dddd"};
    for (int k = 0; k < 4; ++k)
        current_list[k] = {names[k], ""};
    current_list_count = 4;
    // A line of 128 characters in three columns: 26 wide, indented by 1.
    print_list_columns(3, 0, 0);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0], " a" + std::string(25, ' ') + "bb" + std::string(24, ' ') + "ccc" + std::string(23, ' '));
    EXPECT_EQ(output[1], " dddd" + std::string(22, ' '));
    output.clear();
    print_list_columns(2, 5, 2);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0], "  a    bb   ");
}

}  // namespace
