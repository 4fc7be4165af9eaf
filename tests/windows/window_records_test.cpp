// Recorded window commands: the saved arguments, re-running, the update commands and the
// re-run of every window.
#include <cstdio>
#include <cstring>

#include "framework/command/command_table.h"
#include "framework/command/compiler.h"
#include "framework/command/definitions.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "graphics_fixture_commands.h"
#include "platform/ui_headless.h"

namespace {

using namespace gfxtest;

constexpr int kReported = -9999;

class Records : public GraphicsLines {};

vr::ArgumentCell text_cell(const char* text)
{
    vr::ArgumentCell c{};
    c.type = 3;
    c.length = int(std::strlen(text));
    c.value.p = const_cast<char*>(text);
    c.mark = 1;
    return c;
}

vr::ArgumentCell real_cell(double v)
{
    vr::ArgumentCell c{};
    c.type = 2;
    c.value.r = v;
    c.mark = 1;
    return c;
}

// A viewport recorded with its five given values draws again with exactly those values after
// the window's viewport was changed.
TEST_F(Records, RerunUsesTheRecordedValues)
{
    vr::ArgumentCell given[5] = {real_cell(0.1), real_cell(0.6), real_cell(0.2), real_cell(0.7), real_cell(2)};
    vr::ArgumentCell* vector[5] = {&given[0], &given[1], &given[2], &given[3], &given[4]};
    vr::graphics_window_of_command = 1;
    EXPECT_EQ(vr::record_window_command("viewport", 45, 5, vector), 5);
    EXPECT_EQ(vr::graphics_context(1).recorded_row, 45);
    ASSERT_EQ(t.run("viewport 0 1 0 1 1"), 0);
    EXPECT_EQ(vr::gfx.ctx->viewport.x_max, 1);
    // The record owns its values: the caller's cells may change.
    given[1].value.r = 0.9;
    ASSERT_EQ(t.run("rerun"), 0) << t.shown_text();
    const vr::ViewportRect& v = vr::gfx.ctx->viewport;
    EXPECT_EQ(v.x_min, 0.1);
    EXPECT_EQ(v.x_max, 0.6);
    EXPECT_EQ(v.y_min, 0.2);
    EXPECT_EQ(v.y_max, 0.7);
    EXPECT_EQ(v.extra, 20);
    // A cell marked as not given keeps the default (size 1: 10).
    given[4].mark = 0;
    vr::record_window_command("viewport", 45, 5, vector);
    ASSERT_EQ(t.run("rerun"), 0) << t.shown_text();
    EXPECT_EQ(vr::gfx.ctx->viewport.extra, 10);
}

TEST_F(Records, RerunRefusals)
{
    EXPECT_EQ(vr::rerun_window_command(), vr::kMessageNothingRecorded);
    EXPECT_EQ(t.run("rerun"), kReported);
    EXPECT_NE(t.shown_text().find("no recorded command"), std::string::npos) << t.shown_text();
    vr::graphics_window_of_command = 1;
    vr::record_window_command("frame", 29, 0, nullptr);
    vr::graphics_context(1).locked = true;
    EXPECT_EQ(vr::rerun_window_command(), vr::kMessageLocked);
    vr::graphics_context(1).locked = false;
    EXPECT_EQ(vr::rerun_window_command(), 0);
    EXPECT_EQ(picture(), "frame");
}

TEST_F(Records, EmptyRecordClearsTheTitleSuffix)
{
    vr::graphics_window_of_command = 1;
    vr::graphics_context(1).title_suffix = "spot diagram";
    vr::record_window_command("spot", 0, 0, nullptr);
    EXPECT_EQ(vr::graphics_context(1).title_suffix, "spot diagram");
    vr::record_window_command("", 0, 0, nullptr);
    EXPECT_EQ(vr::graphics_context(1).title_suffix, "");
    EXPECT_EQ(vr::graphics_context(1).recorded_row, 0);
}

TEST_F(Records, UpdateRows)
{
    vr::graphics_context(1).title_suffix = "old";
    // "off" empties the record and the title suffix and runs nothing.
    ASSERT_EQ(t.run("update 1 off"), 0);
    EXPECT_EQ(vr::graphics_context(1).recorded_command, "");
    EXPECT_EQ(vr::graphics_context(1).title_suffix, "");
    EXPECT_EQ(picture(), "");
    // A name, a colon, a command and the integers 2 and 5 each after an asterisk: the command
    // is recorded with its first two int arguments, the name alone is the text, and it runs.
    ASSERT_EQ(t.run("update 1 \"draw_frame:open_window*2*5\""), 0) << t.shown_text();
    const vr::GraphicsContext& c = vr::graphics_context(1);
    EXPECT_EQ(c.recorded_command, "draw_frame");
    EXPECT_EQ(c.recorded_row, 73);
    EXPECT_EQ(c.recorded_arg_count, 5);
    const vr::ArgumentCell* saved = vr::saved_window_arguments(1);
    EXPECT_EQ(saved[0].value.i, 2);
    EXPECT_EQ(saved[1].value.i, 5);
    EXPECT_EQ(saved[2].value.i, 0);   // the default
    EXPECT_EQ(picture(), "frame");
    // Row 76 runs the record again; window 0 is the running command's window.
    ASSERT_EQ(t.run("redraw 0"), 0);
    EXPECT_EQ(picture(), "frame; frame");
    // Row 107 runs any line and gives its result.
    ASSERT_EQ(t.run("k = run_line(\"pen 4\")"), 0) << t.shown_text();
    EXPECT_EQ(picture(), "frame; frame; pen 4");
}

TEST_F(Records, UpdateAllSkipsLockedAndUnrecordedWindowsAndKeepsTheCommandState)
{
    for (int n : {1, 2, 3})
        ASSERT_GE(vr::open_graphics_window(n, 0, 0, 0, 0), 0);
    vr::graphics_context(1).recorded_command = "draw_frame";
    vr::graphics_context(2).recorded_command = "draw_frame";
    vr::graphics_context(2).locked = true;
    vr::graphics_window_of_command = 3;
    vr::ArgumentCell cell{};
    vr::ArgumentCell* vector[1] = {&cell};
    vr::current_command = 1108;
    vr::arg_vector = vector;
    vr::arg_count = 1;
    EXPECT_EQ(vr::update_all_windows(), 0);
    EXPECT_EQ(vr::current_command, 1108);
    EXPECT_EQ(vr::arg_vector, vector);
    EXPECT_EQ(vr::arg_count, 1);
    EXPECT_EQ(vr::gfx.current, 3);   // the running command's window is selected again
    auto picture_of = [](int n) {
        const vr::GraphicsContext& c = vr::graphics_context(n);
        return decode_words(std::vector<std::uint16_t>(c.dl.begin(), c.dl.begin() + c.dl_end));
    };
    EXPECT_EQ(picture_of(1), "frame");
    EXPECT_EQ(picture_of(2), "");
    EXPECT_EQ(picture_of(3), "");
    vr::arg_vector = nullptr;
    vr::arg_count = 0;
}

// What an alternate handler saw when it ran, and what it answers.
struct Alternate {
    static int& calls() { static int n = 0; return n; }
    static int& mode_seen() { static int m = 0; return m; }
    static int& result() { static int r = 0; return r; }
    static int handler()
    {
        ++calls();
        mode_seen() = vr::menu_mode;
        return result();
    }
};

// A command with an alternate handler and a command-table record is re-run through the
// alternate handler in menu mode -1, also outside menu mode; its failure puts the menu mode back
// to 0 and is the result; a success clears the history commit. Without a table record the
// command's own handler draws.
TEST_F(Records, RerunGoesThroughTheAlternateHandler)
{
    const std::string root = dir + "/root";
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/bin/tvo'").c_str()), 0);
    std::string error;
    const auto table = vr::encode_command_table({{29, 1, {{93, 92, "frame"}}}}, &error);
    ASSERT_FALSE(table.empty()) << error;
    std::FILE* f = std::fopen((root + "/bin/tvo/vrctable.tvo").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
    const std::string saved_root = vr::root_dir;
    vr::root_dir = root;
    vr::clear_command_table_cache();
    vr::definitions.commands[29].alternate_handler = vr::handler_id::wait_for_graphics_click;
    vr::add_handlers({{vr::handler_id::wait_for_graphics_click, &Alternate::handler}});
    Alternate::calls() = 0;
    Alternate::result() = 0;

    vr::graphics_window_of_command = 1;
    vr::record_window_command("frame", 29, 0, nullptr);
    vr::menu_mode = 0;
    vr::history_commit = 1;
    EXPECT_EQ(vr::rerun_window_command(), 0);
    EXPECT_EQ(Alternate::calls(), 1);
    EXPECT_EQ(Alternate::mode_seen(), -1);
    EXPECT_EQ(vr::history_commit, 0);
    EXPECT_EQ(picture(), "");   // the frame handler did not run

    // A success leaves menu mode -1 for the main loop to end.
    EXPECT_EQ(vr::menu_mode, -1);
    vr::menu_mode = 0;
    Alternate::result() = vr::kMessageLocked;
    EXPECT_EQ(vr::rerun_window_command(), vr::kMessageLocked);
    EXPECT_EQ(Alternate::calls(), 2);
    EXPECT_EQ(vr::menu_mode, 0);

    // Inside a re-run that already is one (menu mode -1) the command's own handler runs.
    vr::menu_mode = -1;
    EXPECT_EQ(vr::rerun_window_command(), 0);
    EXPECT_EQ(Alternate::calls(), 2);
    EXPECT_EQ(picture(), "frame");
    vr::menu_mode = 0;

    // No command-table record: the own handler.
    vr::root_dir = saved_root;
    vr::clear_command_table_cache();
    EXPECT_EQ(vr::rerun_window_command(), 0);
    EXPECT_EQ(Alternate::calls(), 2);
    EXPECT_EQ(picture(), "frame; frame");
}

// A recorded command-language function is asked again in its command dialog, from the window's
// saved values: on OK its call runs next. The re-run itself draws nothing.
TEST_F(Records, RecordedFunctionRerunAsksItsDialogFromTheSavedValues)
{
    const int radial = vr::lookup_name("radial");
    ASSERT_GE(radial, vr::kFunctionValue);
    vr::record_window_mpx_command(1, radial, 0, nullptr);
    ASSERT_EQ(vr::graphics_context(1).recorded_arg_count, 2);
    vr::ArgumentCell* saved = vr::saved_window_arguments(1);
    saved[0] = real_cell(3);
    saved[1] = real_cell(4);
    pf::ui_queue_answer("ok");
    vr::pending_command = nullptr;
    EXPECT_EQ(t.run("rerun"), 0) << t.shown_text();
    ASSERT_NE(vr::pending_command, nullptr);
    EXPECT_STREQ(vr::pending_command, "radial(3.0, 4.0)");
    vr::pending_command = nullptr;
    EXPECT_EQ(picture(), "");
    // A function without arguments runs again at once: no dialog takes the queued answer.
    const int procedure = vr::lookup_name("opr_paraxial");
    ASSERT_GE(procedure, vr::kFunctionValue);
    vr::record_window_mpx_command(1, procedure, 0, nullptr);
    pf::ui_queue_answer("cancel");
    t.run("rerun");
    std::string left;
    EXPECT_TRUE(pf::ui_take_text_answer(left));
    EXPECT_EQ(left, "cancel");
    EXPECT_EQ(vr::pending_command, nullptr);
}

// The saved values of a window go with its record: a closed window and a new picture that drops
// the record keep no text or array of the old command.
TEST_F(Records, SavedArgumentsGoWithTheRecord)
{
    ASSERT_GE(vr::open_graphics_window(2, 0, 0, 0, 0), 0);
    static char title[] = "a title";
    vr::ArgumentCell given = text_cell(title);
    vr::ArgumentCell* vector[1] = {&given};
    for (int n : {1, 2}) {
        vr::graphics_window_of_command = n;
        ASSERT_EQ(vr::record_window_command("title", 74, 1, vector), 1);
        const vr::ArgumentCell& kept = vr::saved_window_arguments(n)[0];
        ASSERT_NE(kept.value.p, nullptr);
        EXPECT_NE(kept.value.p, static_cast<void*>(title));
        EXPECT_STREQ(static_cast<const char*>(kept.value.p), "a title");
    }
    vr::close_graphics_window(2);
    ASSERT_FALSE(vr::graphics_window_open(2));
    EXPECT_EQ(vr::saved_window_arguments(2)[0].value.p, nullptr);
    EXPECT_EQ(vr::saved_window_arguments(2)[0].length, 0);
    // Window 1 (current again) starts a new picture outside a re-run: its record goes.
    ASSERT_EQ(vr::gfx.current, 1);
    vr::clear_graphics(1);
    EXPECT_EQ(vr::graphics_context(1).recorded_row, 0);
    EXPECT_EQ(vr::saved_window_arguments(1)[0].value.p, nullptr);
}

TEST_F(Records, WindowOpenQueries)
{
    EXPECT_EQ(vr::graphics_window_open_number(1), 1);
    EXPECT_EQ(vr::graphics_window_open_number(0), 1);
    EXPECT_EQ(vr::graphics_window_open_number(5), 0);
    EXPECT_EQ(vr::slider_window_open(), 0);
}

}  // namespace
