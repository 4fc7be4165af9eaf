// The spreadsheet commands typed as lines through the installation's own definitions: the
// preference sheet over the set_pref arguments, the rule that keeps dependent arguments
// consistent, the sheet_edit requests, the confirmation box, and the keys of the command line
// that close a level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/command_line.h"
#include "framework/command/main_loop.h"
#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/command/sheet_hooks.h"
#include "framework/windows/sheet_commands.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "platform/ui_headless.h"
#include "tests/command/typed_lines.h"

namespace vr {
namespace {

// Filled by the print_tagged hook as "[tag] text", one entry per call. It stands at namespace
// scope because the hook is a lambda without captures, so SetUp has to clear it for each test.
std::vector<std::string> sheet_output;

// Runs typed commands against a real spreadsheet on the headless platform. A command that opens or
// edits a sheet only leaves a request in main_state. passes() then carries it out, so rows and
// cells are read after passes(), not straight after typed.run().
class SheetCommands : public ::testing::Test {
protected:
    test::TypedLines typed;

    void SetUp() override
    {
        typed.open({{handler_id::command_arguments_sheet, command_arguments_sheet},
                    {handler_id::sheet_request_command, sheet_request_command},
                    {handler_id::confirm_command, confirm_command}});
        // A fatal failure inside open() returns from open() alone. Without this check SetUp would
        // go on with definitions that were not installed.
        if (HasFatalFailure())
            return;
        preferences_reset();
        ASSERT_EQ(layout_preferences(), 0);
        ASSERT_EQ(init_text_views(), 0);
        spreadsheet_reset();
        main_state = 0;
        // A sheet opened outside a command takes no argument cells (an earlier test may have
        // left the interpreter's pointing at cells that are gone).
        arg_vector = nullptr;
        arg_count = 0;
        pf::ui_reset();
        sheet_output.clear();
        // The tag is kept in brackets at the start of each entry, so a test can pick out the
        // sheet's own output by the prefix "[sheet]".
        spreadsheet_hooks.print_tagged = [](const char* tag, const char* text) {
            sheet_output.push_back(std::string("[") + tag + "] " + text);
        };
        // Starts from a default SheetHooks, so a hook not assigned below holds its default and not
        // a leftover. The assignments connect the command line and the main loop to the
        // spreadsheet functions.
        sheet_hooks = SheetHooks{};
        sheet_hooks.level_count = sheet_level_count_now;
        sheet_hooks.serve_state = serve_sheet_state;
        sheet_hooks.cell_context = cell_context_open;
        sheet_hooks.accept_cell_entry = accept_cell_entry;
        sheet_hooks.cell_edit_marked = cell_edit_marked;
        sheet_hooks.cell_edit_mode = current_cell_edit_mode;
        sheet_hooks.cancel_cell_edit = cancel_cell_edit;
        sheet_hooks.switch_cell_edit = switch_cell_edit;
        sheet_hooks.run_cell_line = run_cell_line;
    }
    void TearDown() override
    {
        // The levels are dropped while the hooks and the definitions are still in place; only then
        // are the hooks cleared and the definitions closed.
        spreadsheet_reset();
        sheet_hooks = SheetHooks{};
        spreadsheet_hooks.print_tagged = nullptr;
        main_state = 0;
        typed.close();
    }
    // Serves main_state until it is 0, since one pass may request another. The limit of 20 keeps a
    // state that never settles from hanging the test; it raises no failure itself, so the
    // expectations that follow must notice.
    void passes()
    {
        for (int i = 0; i < 20 && main_state != 0; ++i)
            act_on_main_state();
    }
    // The sheet's stored rows.
    std::vector<std::string> sheet_rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < sheet_line_count(); ++i)
            out.push_back(sheet_line_text(i));
        return out;
    }
    // Makes the first field of line current and activates it.
    void activate(int line, int field = 0)
    {
        // Fields count from 0 within the row, so activate(7, 1) takes the second choice of row 7.
        // The activation may only request work, hence the passes() at the end.
        move_cell_cursor_to(line, field);
        edit_or_accept_cell(0);
        passes();
    }
};

// Makes a text cell over the caller's buffer, which must hold kAnswerSize characters and outlive
// the cell, because the cell keeps only a pointer. The length counts the closing zero: "a" gives
// 2.
ArgumentCell text_cell(char* buffer, const char* text)
{
    ArgumentCell c;
    std::snprintf(buffer, kAnswerSize, "%s", text);
    c.type = kTypeChar;
    c.value.p = buffer;
    c.length = static_cast<std::int16_t>(std::strlen(buffer) + 1);
    return c;
}

TEST_F(SheetCommands, ChangingThePreferenceResetsTheIndicesAndShowsItsValue)
{
    ASSERT_EQ(typed.run("pref_sheet graphics_scale 1"), 0);
    EXPECT_EQ(main_state, 108) << "the sheet opens after the command";
    passes();
    ASSERT_EQ(sheet_level_count, 1);
    std::vector<std::string> rows = sheet_rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1], "Row                 1       ");
    // Gives element 0 of the pen sequence a known value before the sheet switches to that
    // preference. The 4 expected in the "Integer value" row can then only be read with the index
    // back at 0.
    ASSERT_EQ(set_pref_int(kPrefPenSequence, 4, 0), 0);
    // The preference cell has no value of its own: activating it asks for the preference.
    typed.answers = {"graphics_pen_sequence"};
    activate(0);
    ASSERT_EQ(typed.prompts.size(), 1u);
    rows = sheet_rows();
    EXPECT_EQ(rows[0], "Preference      graphics_pen_sequence      ");
    EXPECT_EQ(rows[1], "Row                 0       ") << "the indices start again at 0";
    EXPECT_EQ(rows[5], "Integer value       4       ") << "the pen sequence's first pen";
    // The cell keeps the preference as an integer, although its row shows the name that was
    // answered.
    EXPECT_EQ(sheet_levels[0].cells[0].value.i, 15);
}

TEST_F(SheetCommands, PickingTheChoiceTheArgumentHoldsDoesNotRedraw)
{
    ASSERT_EQ(typed.run("pref_sheet graphics_scale"), 0);
    passes();
    ASSERT_EQ(sheet_level_count, 1);
    // The flag row holds the choices on, off, yes and no; the flag argument is 0 ("off").
    sheet_output.clear();
    // Field 1 is "off", which stands for the 0 the cell already holds, so no entry may start with
    // "[sheet]".
    activate(7, 1);
    for (const std::string& s : sheet_output)
        EXPECT_NE(s.rfind("[sheet]", 0), 0u) << "no redraw: " << s;
    EXPECT_EQ(sheet_levels[0].cells[7].value.i, 0);
    // Emptied again so that a redraw found below must come from picking "on".
    sheet_output.clear();
    activate(7, 0);
    EXPECT_EQ(sheet_levels[0].cells[7].value.i, 1) << "'on' stands for 1";
    bool redrawn = false;
    for (const std::string& s : sheet_output)
        redrawn = redrawn || s.rfind("[sheet]", 0) == 0;
    EXPECT_TRUE(redrawn) << "a new choice draws the rows again";
}

TEST_F(SheetCommands, TheFileRowsEmptyTheTextsAfterTheArgumentThatChanged)
{
    char b[4][kAnswerSize];
    ArgumentCell cells[4] = {text_cell(b[0], "a"), text_cell(b[1], "b"), text_cell(b[2], "c"), text_cell(b[3], "d")};
    ArgumentCell* vector[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
    struct Case {
        int row, changed, result;
        const char* third;
        const char* fourth;
    } cases[] = {
        {263, 1, 1, "", ""}, {263, 2, 1, "c", ""}, {263, 3, 0, "c", "d"},
        {266, 0, 1, "", ""}, {275, 1, 0, "c", "d"},
    };
    // With row 263, a change of argument 1 empties arguments 2 and 3 and returns 1; a change of
    // argument 2 empties only argument 3; after argument 3 nothing is left to empty and the result
    // is 0. Row 275 leaves both texts alone when argument 1 changes.
    for (const Case& c : cases) {
        // The call empties the texts in place, in the buffers the cells point to, so both are
        // filled again for each case.
        std::snprintf(b[2], kAnswerSize, "c");
        std::snprintf(b[3], kAnswerSize, "d");
        current_command = c.row;
        arg_vector = vector;
        arg_count = 4;
        EXPECT_EQ(adjust_dependent_arguments(c.changed), c.result) << c.row << " " << c.changed;
        EXPECT_STREQ(b[2], c.third) << c.row << " " << c.changed;
        EXPECT_STREQ(b[3], c.fourth) << c.row << " " << c.changed;
        EXPECT_STREQ(b[0], "a");
    }
}

TEST_F(SheetCommands, ACancelledSaveQuestionEndsTheNewLensSheetBeforeItOpens)
{
    auto saved = startup_hooks.prompt_save_changes;
    // Static so that the lambda, which captures nothing, can store the vector that was in force
    // while the question was asked.
    static ArgumentCell** seen_vector = nullptr;
    startup_hooks.prompt_save_changes = [] {
        seen_vector = arg_vector;
        return -9999;
    };
    ArgumentCell own;
    ArgumentCell* vector[1] = {&own};
    current_command = 275;
    arg_vector = vector;
    arg_count = 1;
    // The answer of the question comes back unchanged as the command's result. The caller's vector
    // and command row must be in force again afterwards, and main_state stays 0 because no sheet
    // was requested.
    EXPECT_EQ(command_arguments_sheet(), -9999);
    EXPECT_NE(seen_vector, vector) << "the question gets a vector of its own";
    EXPECT_EQ(arg_vector, vector);
    EXPECT_EQ(current_command, 275);
    EXPECT_EQ(main_state, 0);
    startup_hooks.prompt_save_changes = saved;
}

TEST_F(SheetCommands, SheetEditRowsRequestTheirCellEditsAndConfirmAsks)
{
    static std::vector<std::string> events;
    events.clear();
    // The callback logs each event as "code mode" and prints a single row when the level opens,
    // which gives the later requests a cell to act on.
    open_spreadsheet([](SheetEvent& e) {
        events.push_back(std::to_string(e.code) + " " + std::to_string(e.mode));
        if (e.code == kSheetEventOpen) {
            output_field_tag(kClassRowField | 3, 1);
            output_text(" 1");
            output_newline();
            return refresh_output();
        }
        return 0;
    }, 4, 0);
    passes();
    // Drops the events of the opening itself, so the list compared below holds only what the two
    // typed requests cause.
    events.clear();
    ASSERT_EQ(typed.run("sheet_cell_value 7"), 0);
    EXPECT_EQ(main_state, 112);
    passes();
    ASSERT_EQ(typed.run("sheet_edit14"), 0);
    passes();
    // The typed 7 arrives as the mode of event 1, and sheet_edit14 arrives as event 14 with mode
    // 0. An event 3 follows each of them.
    std::vector<std::string> expected = {"1 7", "3 0", "14 0", "3 0"};
    EXPECT_EQ(events, expected) << "each request reaches the callback with its argument";
    typed.box_answer = 0;
    EXPECT_EQ(typed.run("confirm_go_on"), 0);
    typed.box_answer = -9999;
    EXPECT_EQ(typed.run("confirm_go_on"), -9999);
}

TEST_F(SheetCommands, ShiftEnterClosesTheLevelAndATypedLineIsTheCellsValue)
{
    ASSERT_EQ(typed.run("pref_sheet graphics_scale"), 0);
    passes();
    // A typed value for the Row cell: Enter hands it to the cell, the loop runs it as its value.
    move_cell_cursor_to(1, 0);
    EXPECT_EQ(pf::ui_command_line.text, "0") << "the cell's argument value is in the command line";
    set_command_line_text("2");
    enter_command_line();
    ASSERT_NE(pending_command, nullptr);
    EXPECT_EQ(main_state, 106);
    // The test does the main loop's part here: it runs the pending line, then clears the pointer
    // so that the line is not taken for a new one.
    run_command_line(pending_command);
    pending_command = nullptr;
    passes();
    EXPECT_EQ(sheet_levels[0].cells[1].value.i, 2);
    EXPECT_EQ(sheet_rows()[1], "Row                 2       ");
    // Shift+Enter with nothing edited closes the level.
    pf::UiEvent e;
    e.kind = pf::kUiKeyDown;
    e.code = pf::kKeyEnter;
    e.shift = true;
    dispatch_input_message(e);
    EXPECT_EQ(main_state, 109);
    passes();
    EXPECT_EQ(sheet_level_count, 0);
}

// Event 19: the record of a command sheet, dropped for the choices that draw nothing and
// completed for the reference-ray commands, with the graphics scale only when one is set.
TEST_F(SheetCommands, TheRecordEventDropsOrCompletesTheWindowsCommand)
{
    ArgumentCell cells[4];
    ArgumentCell* vector[4] = {&cells[0], &cells[1], &cells[2], &cells[3]};
    for (ArgumentCell& c : cells) {
        c.type = kTypeInt;
        c.value.i = 0;
    }
    arg_vector = vector;
    arg_count = 4;
    // These values print exactly with six decimals, so the text in point can be compared character
    // for character.
    command_sheet_hooks.object_point = [](double p[5]) {
        const double v[5] = {0.5, 0, -0.125, 0.25, -1};
        for (int i = 0; i < 5; ++i) p[i] = v[i];
    };
    const std::string point = "ref_ray_trace 0.500000 0.000000 -0.125000 0.250000 -1.000000;";
    struct Case {
        int row, argument0, argument3;
        double scale;
        const char* given;
        const char* recorded;  // null: nothing recorded
    };
    const std::string with_point = point + "spot_diagram 3;";
    const std::string with_scale = point + "spot_diagram 3;stp gsca 0.5;";
    // In the second case "trr;" gives way to the ray command: "trr;spot_diagram 3;" becomes point
    // + "spot_diagram 3;". A scale of 0.5 adds "stp gsca 0.5;" at the end for row 876 but at the
    // front for row 914, and row 400 gets no addition. A scale of 0 counts as none set.
    const Case cases[] = {
        {876, 2, 0, 0, "trr;spot_diagram 3;", nullptr},
        {876, 1, 0, 0, "trr;spot_diagram 3;", with_point.c_str()},
        {876, 1, 0, 0.5, "trr;spot_diagram 3;", with_scale.c_str()},
        {875, 1, 0, 0, "trr;x;", nullptr},
        {877, 3, 0, 0, "trr;x;", nullptr},
        {877, 2, 0, 0, "plain;", "plain;"},
        {878, 1, 0, 0, "trr;x;", nullptr},   // row 878 asks its fourth argument
        {878, 0, 1, 0, "plain;", "plain;"},
        {903, 0, 0, 0, "trr;x;", nullptr},
        {906, 1, 0, 0, "trr;x;", nullptr},
        {914, 0, 0, 0.5, "draw_lens;", "stp gsca 0.5;draw_lens;"},
        {914, 0, 0, 0, "draw_lens;", "draw_lens;"},
        {400, 0, 0, 0.5, "other;", "other;"},
    };
    for (const Case& c : cases) {
        current_command = c.row;
        cells[0].value.i = c.argument0;
        cells[3].value.i = c.argument3;
        set_pref_real(0, c.scale);
        char buffer[kSheetValueTextSize];
        SheetEvent e;
        e.code = kSheetEventRecord;
        e.text = buffer;
        e.text_size = sizeof buffer;
        e.set_text(c.given);
        EXPECT_EQ(command_arguments_callback(e), 0) << c.row;
        // The callback returns 0 whether it keeps or drops the record; a null text is the only
        // sign that nothing is to be recorded.
        if (!c.recorded)
            EXPECT_EQ(e.text, nullptr) << c.row << " " << c.given;
        else {
            ASSERT_NE(e.text, nullptr) << c.row;
            EXPECT_STREQ(e.text, c.recorded) << c.row;
        }
    }
    // A completed text that does not fit the record is refused whole: a cut one would redraw
    // with another command.
    current_command = 876;
    cells[0].value.i = 1;
    set_pref_real(0, 0);
    for (int extra : {0, 1}) {
        // point takes the place of "trr;", so the completed text is point plus body: 61 + 194 =
        // 255 characters for extra 0, and 256 for extra 1.
        const std::string body(255 - point.size() + extra, 'x');
        char buffer[kSheetValueTextSize];
        SheetEvent e;
        e.code = kSheetEventRecord;
        e.text = buffer;
        e.text_size = sizeof buffer;
        e.set_text(("trr;" + body).c_str());
        // Cleared in each round so that a message found below comes from this call.
        error_buffer[0] = 0;
        EXPECT_EQ(command_arguments_callback(e), 0);
        if (extra == 0) {
            // Must be fatal, because building a std::string from a null pointer on the next line
            // is undefined.
            ASSERT_NE(e.text, nullptr) << "the longest text that fits is kept";
            EXPECT_EQ(std::string(e.text), point + body);
        } else {
            EXPECT_EQ(e.text, nullptr);
            EXPECT_NE(std::string(error_buffer).find("256 characters long, more than 255"), std::string::npos)
                << error_buffer;
        }
    }
    // The vector points at cells local to this test, so the globals must let go of it before the
    // test returns.
    command_sheet_hooks.object_point = nullptr;
    arg_vector = nullptr;
    arg_count = 0;
}

}  // namespace
}  // namespace vr
