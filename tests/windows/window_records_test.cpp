// Recorded window commands: the saved arguments, re-running, the update commands and the
// re-run of every window.
#include <cstdio>
#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/code_files.h"
#include "framework/command/command_line.h"
#include "framework/command/command_table.h"
#include "framework/command/compiler.h"
#include "framework/command/definitions.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/windows/argument_dialogs.h"
#include "framework/windows/sheet_commands.h"
#include "framework/windows/spreadsheet.h"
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

// A command table of the test's own in a root folder under the fixture's; the old root comes back
// with the object.
class OwnCommandTable {
public:
    std::string error;
    OwnCommandTable(const std::string& dir, const std::vector<vr::CommandTableSource>& records)
    {
        const std::string root = dir + "/root";
        if (std::system(("mkdir -p '" + root + "/bin/tvo'").c_str()) != 0) {
            error = "no folder";
            return;
        }
        const auto table = vr::encode_command_table(records, &error);
        std::FILE* f = std::fopen((root + "/bin/tvo/vrctable.tvo").c_str(), "wb");
        if (table.empty() || !f) {
            if (f)
                std::fclose(f);
            error += " no table";
            return;
        }
        std::fwrite(table.data(), 1, table.size(), f);
        std::fclose(f);
        kept = vr::root_dir;
        vr::root_dir = root;
        vr::clear_command_table_cache();
    }
    ~OwnCommandTable()
    {
        if (!kept.empty()) {
            vr::root_dir = kept;
            vr::clear_command_table_cache();
        }
    }

private:
    std::string kept;
};

// The installed function radial(x, y) given a body that draws with its two values, for as long
// as the test runs; its record and code are put back afterwards.
class DrawingRadial {
public:
    int value = -1;
    std::string error;
    DrawingRadial()
    {
        value = vr::lookup_name("radial");
        if (value < vr::kFunctionValue) {
            error = "no function radial";
            return;
        }
        const char* src = "function real radial(real x, real y) {\n"
                          "    new_picture;\n"
                          "    viewport x 0.9 0.1 y 1;\n"
                          "    move_to 0 0;\n"
                          "    draw_to x y;\n"
                          "    end_picture;\n"
                          "    return x + y;\n"
                          "}\n";
        std::vector<vr::FunctionDeclaration> declarations;
        vr::CompileDiagnostic diagnostic;
        std::vector<std::uint8_t> code;
        std::vector<vr::SymbolEntry> locals;
        if (vr::parse_function_declarations(src, &declarations, &diagnostic) != 0 || declarations.empty() ||
            vr::compile_function_body(src, declarations[0], &code, &locals, &diagnostic) != 0) {
            error = diagnostic.text;
            return;
        }
        vr::FunctionRecord& f = record();
        kept = f;
        if (std::size_t(vr::code_area_fill) + code.size() > vr::definitions.code_area.size()) {
            error = "no room in the code area";
            return;
        }
        std::memcpy(vr::definitions.code_area.data() + vr::code_area_fill, code.data(), code.size());
        f.area_offset = vr::code_area_fill;
        f.code_length = std::int16_t(code.size());
        vr::code_area_fill += int(code.size());
    }
    ~DrawingRadial()
    {
        if (value >= vr::kFunctionValue && kept.code_length)
            record() = kept;
    }
    vr::FunctionRecord& record() { return vr::definitions.functions[std::size_t(value & 0x1FFF)]; }

private:
    vr::FunctionRecord kept{};
};

// The dialog's answers for radial, its call run by the main loop as a menu choice runs it.
class DialogCalls : public Records {
protected:
    void SetUp() override
    {
        Records::SetUp();
        vr::prompt_hooks.open_function_dialog = vr::show_command_dialog;
        vr::prompt_hooks.argument_dialog_visible = vr::command_dialog_visible;
        vr::main_loop_hooks.command_line_done = vr::command_line_done;
        vr::graphics_hooks.keep_recorded_command = vr::window_command_rerunning;
        vr::pending_command = nullptr;
    }
    void TearDown() override
    {
        vr::prompt_hooks.open_function_dialog = nullptr;
        vr::prompt_hooks.argument_dialog_visible = nullptr;
        vr::main_loop_hooks.command_line_done = nullptr;
        vr::graphics_hooks.keep_recorded_command = nullptr;
        vr::pending_command = nullptr;
        vr::menu_mode = 0;
        Records::TearDown();
    }
    // Runs the menu line and what it queued, as the main loop does.
    void choose(const char* menu_line, std::initializer_list<const char*> answers)
    {
        for (const char* a : answers)
            pf::ui_queue_answer(a);
        vr::run_menu_command(menu_line);
        for (int i = 0; i < 4 && vr::pending_command; ++i)
            vr::main_loop_pass();
    }
};

// The call of a function that drew a picture is recorded in its window with the dialog's values:
// a double click runs the text again and the window's re-run asks the dialog with those values,
// and both draw the same picture.
TEST_F(DialogCalls, ACallThatDrawsIsRecordedAndRedrawsTheSamePicture)
{
    DrawingRadial radial;
    ASSERT_EQ(radial.error, "");
    choose("radial()", {"field 1 = 0.25", "field 2 = 0.75", "ok"});
    const std::string drawn = picture();
    ASSERT_NE(drawn.find("line"), std::string::npos) << drawn << t.shown_text();
    const vr::GraphicsContext& c = vr::graphics_context(1);
    EXPECT_EQ(c.recorded_command, "radial(0.25, 0.75)");
    EXPECT_EQ(c.recorded_row, radial.value);
    ASSERT_EQ(c.recorded_arg_count, 2);
    EXPECT_EQ(vr::saved_window_arguments(1)[0].value.r, 0.25);
    EXPECT_EQ(vr::saved_window_arguments(1)[1].value.r, 0.75);

    // Another picture in between; then the redraws from the record.
    ASSERT_EQ(t.run("viewport 0 1 0 1 1"), 0);
    ASSERT_EQ(t.run("draw_frame"), 0);
    ASSERT_EQ(vr::redraw_by_recorded_command(1), 0) << t.shown_text();
    EXPECT_EQ(picture(), drawn);
    EXPECT_EQ(c.recorded_command, "radial(0.25, 0.75)") << "a redraw keeps the record";
    ASSERT_EQ(t.run("draw_frame"), 0);
    pf::ui_queue_answer("ok");
    ASSERT_EQ(vr::rerun_window_command(), 0);
    ASSERT_NE(vr::pending_command, nullptr);
    EXPECT_STREQ(vr::pending_command, "radial(0.25, 0.75)");
    for (int i = 0; i < 4 && vr::pending_command; ++i)
        vr::main_loop_pass();
    EXPECT_EQ(picture(), drawn);
    EXPECT_EQ(c.recorded_command, "radial(0.25, 0.75)");
}

// From a menu, a command whose alternate handler opens its argument sheet asks its arguments in
// the argument dialog; on OK the sheet's record text, the command and its closing text become the
// record of the command's window, with the entered values, and the command runs next (its line
// reads the same as the menu's) keeping that record over its new picture.
TEST_F(DialogCalls, ACapturedCommandRecordsItselfInItsWindow)
{
    OwnCommandTable table(dir, {{68, 2, {{91, '\\', "New picture"}, {0, '\\', "Aspect"}, {94, '\\', "pen 3;"},
                                         {94, ']', "draw_frame"}, {94, '[', "framed"}}}});
    ASSERT_EQ(table.error, "");
    vr::add_handlers({{vr::handler_id::command_arguments_sheet, vr::command_arguments_sheet}});
    vr::CommandRecord& record = vr::definitions.commands[68];
    const std::int16_t kept = record.alternate_handler;
    record.alternate_handler = vr::handler_id::command_arguments_sheet;
    vr::spreadsheet_hooks.show_argument_dialog = vr::show_argument_dialog;
    vr::graphics_window_of_command = 1;
    choose("new_picture", {"field 1 = 0.5", "ok"});
    record.alternate_handler = kept;
    vr::spreadsheet_hooks.show_argument_dialog = nullptr;
    const vr::GraphicsContext& c = vr::graphics_context(1);
    // The command's text ends at its first argument that is asked silently: the values are in
    // the saved arguments.
    EXPECT_EQ(c.recorded_command, "pen 3;new_picture;draw_frame") << t.shown_text();
    EXPECT_EQ(c.title_suffix, "framed");
    EXPECT_EQ(c.recorded_row, 68);
    ASSERT_GE(c.recorded_arg_count, 1);
    EXPECT_EQ(vr::saved_window_arguments(1)[0].value.r, 0.5);
    EXPECT_FALSE(vr::level_record_kept()) << "the queued command has run";
}

// A call that draws nothing leaves the window's record as it was; so does Cancel.
TEST_F(DialogCalls, ACallThatDrawsNothingOrACancelRecordsNothing)
{
    vr::graphics_window_of_command = 1;
    vr::record_window_command("draw_frame", 29, 0, nullptr);
    choose("radial()", {"field 1 = 3", "field 2 = 4", "ok"});
    EXPECT_NE(t.shown_text().find("= 5.0"), std::string::npos) << t.shown_text();
    EXPECT_EQ(vr::graphics_context(1).recorded_command, "draw_frame");
    EXPECT_EQ(vr::graphics_context(1).recorded_row, 29);
    DrawingRadial radial;
    ASSERT_EQ(radial.error, "");
    choose("radial()", {"field 1 = 0.25", "cancel"});
    EXPECT_EQ(vr::graphics_context(1).recorded_command, "draw_frame");
    EXPECT_EQ(picture(), "");
}

// A dialog's value that cannot be copied drops the whole record (row -1, no arguments); a window
// record that the built-in recorder cannot copy keeps the record with that value empty.
TEST_F(Records, ACopyThatFailsDropsTheDialogsRecord)
{
    static char title[] = "a title of some length";
    vr::ArgumentCell values[2] = {real_cell(1.5), text_cell(title)};
    values[1].length = std::int16_t(std::strlen(title) + 1);
    vr::graphics_window_of_command = 1;
    ASSERT_EQ(vr::record_command_dialog("probe 1.5 \"a title\"", vr::kFunctionValue + 3, 2, values), 0);
    EXPECT_EQ(vr::graphics_context(1).recorded_arg_count, 2);
    EXPECT_STREQ(static_cast<const char*>(vr::saved_window_arguments(1)[1].value.p), title);

    vr::set_saved_argument_limit_for_tests(8);
    EXPECT_EQ(vr::record_command_dialog("probe 1.5 \"a title\"", vr::kFunctionValue + 3, 2, values), -10);
    const vr::GraphicsContext& c = vr::graphics_context(1);
    EXPECT_EQ(c.recorded_row, -1);
    EXPECT_EQ(c.recorded_arg_count, 0);
    EXPECT_EQ(vr::saved_window_arguments(1)[0].type, 0) << "no value of the dropped record stays";
    EXPECT_EQ(vr::rerun_window_command(), vr::kMessageNothingRecorded);

    vr::ArgumentCell* vector[1] = {&values[1]};
    ASSERT_EQ(vr::record_window_command("title", 74, 1, vector), 1);
    EXPECT_EQ(c.recorded_row, 74);
    EXPECT_EQ(vr::saved_window_arguments(1)[0].value.p, nullptr);
    EXPECT_EQ(vr::saved_window_arguments(1)[0].length, 0);
    vr::set_saved_argument_limit_for_tests(0);
}

// A captured level's command, queued to run next, leaves its text in the graphics window with
// the command's values and the title suffix of its table; the queued command's new picture
// keeps that record, a later one does not. The closing text is added while the whole stays
// under 254 characters; a text that would have to be cut is refused with a message.
TEST_F(Records, ALevelsCommandIsRecordedInItsWindow)
{
    OwnCommandTable table(dir, {{68, 1, {{94, ']', "draw_frame"}, {94, '[', "framed"}}}, {45, 1, {{94, ']', "draw_frame"}}}});
    ASSERT_EQ(table.error, "");
    vr::main_loop_hooks.command_line_done = vr::command_line_done;
    vr::ArgumentCell aspect = real_cell(0), keep{};
    keep.type = 1;
    vr::ArgumentCell* vector[2] = {&aspect, &keep};
    auto as_running = [&](int row) {
        vr::current_command = row;
        vr::arg_vector = vector;
        vr::arg_count = 2;
    };
    const vr::GraphicsContext& c = vr::graphics_context(1);
    vr::graphics_window_of_command = 1;
    as_running(68);
    aspect.value.r = 0.75;
    vr::set_level_command("pen 3;");
    ASSERT_NE(vr::pending_command, nullptr);
    EXPECT_STREQ(vr::pending_command, "new_picture");
    EXPECT_EQ(c.recorded_command, "pen 3;new_picture;draw_frame");
    EXPECT_EQ(c.title_suffix, "framed");
    EXPECT_EQ(c.recorded_row, 68);
    ASSERT_EQ(c.recorded_arg_count, 2);
    EXPECT_EQ(vr::saved_window_arguments(1)[0].value.r, 0.75);
    vr::main_loop_pass();
    EXPECT_EQ(c.recorded_command, "pen 3;new_picture;draw_frame") << "the queued command's picture keeps it";
    ASSERT_EQ(t.run("new_picture"), 0);
    EXPECT_EQ(c.recorded_command, "") << "a later picture drops it";

    // The same record again keeps the window's suffix; a row without a suffix text too.
    as_running(68);
    vr::set_level_command("pen 3;");
    vr::graphics_context(1).title_suffix = "kept";
    vr::set_level_command("pen 3;");
    EXPECT_EQ(c.title_suffix, "kept");
    as_running(45);
    vr::set_level_command("pen 4;");
    EXPECT_EQ(c.title_suffix, "kept");
    EXPECT_EQ(c.recorded_row, 45);

    // "new_picture" is 11 characters, ";draw_frame" 11 more.
    struct Case {
        std::size_t text_length;
        std::size_t recorded;  // 0: refused, the old record stays
    } cases[] = {{231, 253}, {232, 243}, {244, 255}, {245, 0}};
    for (const Case& k : cases) {
        as_running(68);
        vr::set_level_command("pen 3;");
        t.take_output();
        const std::string before = c.recorded_command;
        const std::string text(k.text_length, 'x');
        as_running(68);
        vr::set_level_command(text.c_str());
        if (k.recorded == 0) {
            EXPECT_EQ(c.recorded_command, before) << k.text_length;
            EXPECT_NE(t.shown_text().find("256 characters long, more than 255"), std::string::npos) << t.shown_text();
        } else {
            EXPECT_EQ(c.recorded_command.size(), k.recorded) << k.text_length;
            EXPECT_EQ(c.recorded_command.rfind(text + "new_picture", 0), 0u) << k.text_length;
        }
    }
    // No text, or no window of the running command: the command is queued and nothing recorded.
    as_running(68);
    vr::set_level_command("pen 3;");
    vr::set_level_command(nullptr);
    vr::set_level_command("");
    EXPECT_EQ(c.recorded_command, "pen 3;new_picture;draw_frame");
    vr::main_loop_hooks.command_line_done = nullptr;
    vr::pending_command = nullptr;
    vr::arg_vector = nullptr;
    vr::arg_count = 0;
}

TEST_F(Records, WindowOpenQueries)
{
    EXPECT_EQ(vr::graphics_window_open_number(1), 1);
    EXPECT_EQ(vr::graphics_window_open_number(0), 1);
    EXPECT_EQ(vr::graphics_window_open_number(5), 0);
    EXPECT_EQ(vr::slider_window_open(), 0);
}

}  // namespace
