// The spreadsheet stack driven as the main loop drives it: levels opened by request and pushed
// between passes, events delivered to a recording callback, cells made current, edited and
// activated. The expected event logs are written out by hand: "code mode field first last
// element type" for each event a callback received, prefixed with the level's name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/sheet_hooks.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "platform/clock.h"
#include "platform/ui_headless.h"
#include "framework/command/error_reporting.h"

namespace {

std::vector<std::string> event_log;
std::vector<std::string> reported;
std::vector<std::string> printed;

// What a recorded level does: its name, the rows it prints on event 8, the result per event
// code, and an optional extra action.
struct Script {
    std::string name;
    std::function<void()> rows;
    std::function<int(vr::SheetEvent&)> action;
    int result[32] = {};
};
Script scripts[vr::kSheetLevelLimit + 1];

std::string describe(const vr::SheetEvent& e)
{
    return std::to_string(e.code) + " " + std::to_string(e.mode) + " " + std::to_string(e.field) + " " +
           std::to_string(e.first_row) + " " + std::to_string(e.last_row) + " " + std::to_string(e.element) + " " +
           std::to_string(e.value_type);
}

template <int N>
int recording_callback(vr::SheetEvent& e)
{
    Script& s = scripts[N];
    event_log.push_back(s.name + ": " + describe(e));
    if (s.action) {
        int r = s.action(e);
        if (r != 0)
            return r;
    }
    if (e.code == vr::kSheetEventOpen) {
        if (s.rows)
            s.rows();
        return vr::refresh_output();
    }
    return e.code >= 0 && e.code < 32 ? s.result[e.code] : 0;
}

vr::SheetCallback callbacks[] = {
    recording_callback<0>,  recording_callback<1>,  recording_callback<2>,  recording_callback<3>,
    recording_callback<4>,  recording_callback<5>,  recording_callback<6>,  recording_callback<7>,
    recording_callback<8>,  recording_callback<9>,  recording_callback<10>, recording_callback<11>,
    recording_callback<12>, recording_callback<13>, recording_callback<14>, recording_callback<15>,
    recording_callback<16>,
};

// A row: plain text and fields (kind, ident, text) in order, ended.
struct Piece {
    int kind;  // -1 plain text
    int ident;
    const char* text;
};
void row(std::initializer_list<Piece> pieces)
{
    for (const Piece& p : pieces) {
        if (p.kind >= 0)
            vr::output_field_tag(p.kind, p.ident);
        vr::output_text(p.text);
    }
    vr::output_newline();
}

constexpr int kTable = 0x12;  // the table code of the test rows
int cell(int row_number, int column) { return row_number + 1024 * (column + 16); }

// Two rows of three cells: a number, a stepping number, a text; then a label.
void table_rows()
{
    row({{-1, 0, "A "}, {vr::kClassNumber | kTable, cell(1, 0), "  120"}, {-1, 0, " "},
         {vr::kClassStepNumber | kTable, cell(1, 1), "  0.25"}, {-1, 0, " "},
         {vr::kClassText | kTable, cell(1, 2), "abc   "}});
    row({{-1, 0, "B "}, {vr::kClassNumber | kTable, cell(2, 0), "    7"}, {-1, 0, " "},
         {vr::kClassStepNumber | kTable, cell(2, 1), "  1.50"}, {-1, 0, " "},
         {vr::kClassText | kTable, cell(2, 2), "de    "}});
    row({{-1, 0, "  "}, {vr::kClassLabel | kTable, 77, "Apply"}});
}

class Spreadsheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        vr::output_reset_for_tests();
        ASSERT_EQ(vr::init_text_views(), 0);
        vr::main_loop_running = true;
        vr::spreadsheet_reset();
        vr::main_loop_reset();
        pf::ui_reset();
        vr::clear_state_bits();
        vr::menu_mode = 0;
        vr::current_command = -1;
        vr::arg_vector = nullptr;
        vr::arg_count = 0;
        event_log.clear();
        reported.clear();
        printed.clear();
        for (Script& s : scripts)
            s = Script{};
        vr::output_hooks.show_message_line = [](const char* text, int) { reported.push_back(text); };
        vr::output_hooks.show_box = [](const char* text) { reported.push_back(text); };
        vr::spreadsheet_hooks.print_tagged = [](const char* tag, const char* text) {
            printed.push_back(std::string("[") + tag + "] " + text);
        };
        vr::sheet_hooks = vr::SheetHooks{};
        vr::sheet_hooks.level_count = vr::sheet_level_count_now;
        vr::sheet_hooks.serve_state = vr::serve_sheet_state;
        vr::spreadsheet_hooks.show_argument_dialog = nullptr;
    }
    void TearDown() override
    {
        vr::spreadsheet_reset();
        vr::sheet_hooks = vr::SheetHooks{};
        vr::spreadsheet_hooks.print_tagged = nullptr;
        vr::output_reset_for_tests();
        vr::main_state = 0;
        vr::menu_mode = 0;
    }
    // Main-loop passes until no request is left (at most 20).
    void passes()
    {
        for (int i = 0; i < 20 && vr::main_state != 0; ++i)
            vr::act_on_main_state();
    }
    void open(int n, const std::string& name, std::function<void()> rows = table_rows)
    {
        scripts[n].name = name;
        scripts[n].rows = std::move(rows);
        vr::open_spreadsheet(callbacks[n], 10, 0);
    }
    std::string cell_text() const
    {
        const char* t = vr::sheet_line_text(vr::current_cell.line);
        return std::string(t + vr::current_cell.start, t + vr::current_cell.end);
    }
};

}  // namespace

TEST_F(Spreadsheet, ALevelOpenedDuringTheOpenEventIsPushedAfterItAndCoversTheFirst)
{
    open(0, "A");
    bool opened = false;
    scripts[0].action = [&](vr::SheetEvent& e) {
        if (e.code == vr::kSheetEventOpen && !opened) {
            opened = true;
            scripts[1].name = "B";
            scripts[1].rows = table_rows;
            vr::open_spreadsheet(callbacks[1], 5, 0);
        }
        return 0;
    };
    EXPECT_EQ(vr::main_state, 108);
    EXPECT_TRUE(event_log.empty()) << "nothing is pushed before the loop acts";
    passes();
    EXPECT_EQ(vr::sheet_level_count, 2);
    // The cursor lands on the first field at each first drawing: the field-selected event (3)
    // of A's first cell, then B's after A was covered.
    std::vector<std::string> expected = {
        "A: 8 0 0 0 0 -1 3",
        "A: 3 0 18 1 1 0 1",
        "A: 7 1 0 0 0 -1 3",
        "B: 8 0 0 0 0 -1 3",
        "B: 3 0 18 1 1 0 1",
    };
    EXPECT_EQ(event_log, expected);
}

TEST_F(Spreadsheet, EscapeIsRefusedClosesAsEscapeOrClosesNormallyByTheCallbacksAnswer)
{
    struct Case {
        int answer;
        int levels_after;
        const char* close;
    } cases[] = {
        {-9999, 1, nullptr},
        {5, 1, nullptr},
        {0, 0, "A: 7 -1 0 0 0 -1 3"},
        {1, 0, "A: 7 0 0 0 0 -1 3"},
    };
    for (const Case& c : cases) {
        SetUp();
        open(0, "A");
        passes();
        scripts[0].result[vr::kSheetEventEscape] = c.answer;
        event_log.clear();
        vr::main_state = 110;
        passes();
        EXPECT_EQ(vr::sheet_level_count, c.levels_after) << c.answer;
        ASSERT_GE(event_log.size(), 1u);
        EXPECT_EQ(event_log[0], "A: 22 0 0 0 0 -1 3");
        if (c.close) {
            ASSERT_EQ(event_log.size(), 2u) << c.answer;
            EXPECT_EQ(event_log[1], c.close);
        } else {
            EXPECT_EQ(event_log.size(), 1u) << c.answer;
        }
        EXPECT_TRUE(reported.empty()) << "the Escape answer is not a failure";
    }
}

TEST_F(Spreadsheet, CloseRequestsCloseWhatIsOpenOnePerPass)
{
    struct Case {
        int levels;
        int request;
        int passes_needed;
        int left;
        std::vector<std::string> closes;
    } cases[] = {
        // Closing 3 levels of a 2-level stack closes both.
        {2, -3, 3, 0, {"L1: 7 0", "L0: 7 0"}},
        // 116 with one open level closes it.
        {1, 116, 2, 0, {"L0: 7 0"}},
        // 114 with three levels pops three levels in three passes.
        {3, 114, 4, 0, {"L2: 7 0", "L1: 7 0", "L0: 7 0"}},
        // 115 pops two and asks the last with Escape, which refuses.
        {3, 115, 4, 1, {"L2: 7 0", "L1: 7 0", "L0: 22 0"}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < c.levels; ++i) {
            open(i, "L" + std::to_string(i));
            passes();
        }
        scripts[0].result[vr::kSheetEventEscape] = -9999;
        event_log.clear();
        if (c.request < 0)
            vr::close_spreadsheet_levels(-c.request);
        else
            vr::main_state = c.request;
        int n = 0;
        while (vr::main_state != 0 && n < 10) {
            vr::act_on_main_state();
            ++n;
        }
        EXPECT_EQ(vr::sheet_level_count, c.left) << c.request;
        std::vector<std::string> closes;
        for (const std::string& s : event_log)
            if (s.find(": 7 ") != std::string::npos || s.find(": 22 ") != std::string::npos)
                closes.push_back(s.substr(0, s.find(' ', s.find(": ") + 2) + 2));
        EXPECT_EQ(closes, c.closes) << c.request;
        EXPECT_LE(n, c.passes_needed) << c.request;
    }
}

TEST_F(Spreadsheet, ASeventeenthLevelIsIgnored)
{
    for (int i = 0; i < vr::kSheetLevelLimit; ++i) {
        open(i, "L" + std::to_string(i), [] { row({{vr::kClassLabel, 1, "x"}}); });
        passes();
    }
    ASSERT_EQ(vr::sheet_level_count, 16);
    event_log.clear();
    open(16, "L16");
    EXPECT_EQ(vr::main_state, 0);
    vr::main_state = 108;  // even a push asked for directly
    passes();
    EXPECT_EQ(vr::sheet_level_count, 16);
    EXPECT_TRUE(event_log.empty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(Spreadsheet, HeaderRowsTakeTheFirstLinesAndTheRestScrolls)
{
    open(0, "A", [] {
        vr::set_spreadsheet_header_rows(2);
        for (int i = 1; i <= 4; ++i)
            vr::print_format("row %d\n", i);
    });
    passes();
    ASSERT_EQ(vr::sheet_header_view.count, 2);
    EXPECT_STREQ(vr::text_view_line(vr::sheet_header_view, 0), "row 1");
    EXPECT_STREQ(vr::text_view_line(vr::sheet_header_view, 1), "row 2");
    ASSERT_EQ(vr::text_views[3].count, 2);
    EXPECT_STREQ(vr::text_view_line(vr::text_views[3], 0), "row 3");
    // The terminal shows the header rows first.
    std::vector<std::string> expected = {"[sheet] row 1", "[sheet] row 2", "[sheet] row 3", "[sheet] row 4"};
    printed.resize(4);
    EXPECT_EQ(printed, expected);
}

TEST_F(Spreadsheet, ACapturedLevelIsNotShownAndWorksOnACopyOfTheArguments)
{
    char text[256] = "lens.len";
    vr::ArgumentCell number, name;
    number.type = vr::kTypeInt;
    number.value.i = 42;
    name.type = vr::kTypeChar;
    name.value.p = text;
    name.length = 9;
    vr::ArgumentCell* vector[] = {&number, &name};
    vr::current_command = 234;
    vr::arg_vector = vector;
    vr::arg_count = 2;
    vr::menu_mode = -1;
    bool dialog = false;
    vr::spreadsheet_hooks.show_argument_dialog = [](vr::SheetCallback) { return 0; };
    std::string seen_text;
    const void* seen_pointer = nullptr;
    int seen_number = 0;
    scripts[0].action = [&](vr::SheetEvent& e) {
        if (e.code == vr::kSheetEventRecord) {
            dialog = true;
            seen_number = vr::arg_vector[0]->value.i;
            seen_text = static_cast<const char*>(vr::arg_vector[1]->value.p);
            seen_pointer = vr::arg_vector[1]->value.p;
        }
        return 0;
    };
    scripts[0].name = "A";
    vr::open_spreadsheet(callbacks[0], 5, 0);
    EXPECT_NE(vr::main_state, 108) << "a captured level is never pushed";
    EXPECT_TRUE(dialog);
    EXPECT_EQ(seen_number, 42);
    EXPECT_EQ(seen_text, "lens.len");
    EXPECT_NE(seen_pointer, static_cast<const void*>(text)) << "the capture holds its own text";
    std::vector<std::string> expected = {"A: 19 0 0 0 0 -1 3", "A: 7 0 0 0 0 -1 3"};
    EXPECT_EQ(event_log, expected);
    EXPECT_EQ(vr::menu_mode, 0);
    EXPECT_EQ(vr::sheet_level_count, 0);
}

TEST_F(Spreadsheet, ACallbackFailureIsReportedOnceAndTheCellShowsItsOldValue)
{
    struct Case {
        int result;
        std::size_t reports;
    } cases[] = {{-3300, 1}, {-9998, 0}, {-9999, 0}, {0, 0}};
    for (const Case& c : cases) {
        SetUp();
        open(0, "A");
        passes();
        ASSERT_EQ(vr::current_cell.ident, cell(1, 0));
        scripts[0].result[vr::kSheetEventValue] = c.result;
        event_log.clear();
        ASSERT_TRUE(vr::set_current_cell_int(130));
        vr::edit_or_accept_cell(0);
        passes();
        ASSERT_GE(event_log.size(), 1u);
        EXPECT_EQ(event_log[0], "A: 5 0 18 1 1 0 1") << c.result;
        EXPECT_EQ(reported.size(), c.reports) << c.result;
        // The cursor is back on the cell, showing the old value after a failure.
        EXPECT_EQ(vr::current_cell.ident, cell(1, 0));
        EXPECT_EQ(cell_text(), c.result == 0 ? "  130" : "  120") << c.result;
    }
}

TEST_F(Spreadsheet, KeysMoveTheCursorStepModeSendsStepEventsAndSteppingMarksTheEntry)
{
    open(0, "A");
    passes();
    event_log.clear();
    // Right to the stepping cell, Down to the row below, Up back.
    EXPECT_EQ(vr::move_cell_cursor(pf::kKeyRight), 1);
    EXPECT_EQ(vr::current_cell.ident, cell(1, 1));
    EXPECT_EQ(vr::move_cell_cursor(pf::kKeyDown), 1);
    EXPECT_EQ(vr::current_cell.ident, cell(2, 1));
    EXPECT_EQ(vr::move_cell_cursor(pf::kKeyDown), 1);
    EXPECT_EQ(vr::current_cell.ident, 77) << "the nearest field of the line below";
    EXPECT_EQ(vr::move_cell_cursor(pf::kKeyDown), 0) << "nothing below the last line";
    // Up from the label's middle: the fields under it in the column of the first cells.
    EXPECT_EQ(vr::move_cell_cursor(pf::kKeyUp), 1);
    EXPECT_EQ(vr::current_cell.ident, cell(2, 0));
    EXPECT_EQ(vr::move_cell_cursor(pf::kKeyUp), 1);
    EXPECT_EQ(vr::move_cell_cursor(pf::kKeyRight), 1);
    ASSERT_EQ(vr::current_cell.ident, cell(1, 1));
    // The stepping cell: edit in place, then step mode; Up and Down there are events 10 and 9.
    vr::switch_cell_edit(1);
    EXPECT_EQ(vr::cell_edit_mode, 1);
    vr::cell_typed_char(pf::kKeyUp);
    EXPECT_EQ(cell_text(), "  0.26");
    EXPECT_EQ(vr::current_cell.entry_state, 1);
    vr::switch_cell_edit(1);
    EXPECT_EQ(vr::cell_edit_mode, 2);
    scripts[0].action = [](vr::SheetEvent& e) {
        if (e.code == vr::kSheetEventStepUp)
            e.real_value = 0.5;
        return 0;
    };
    vr::cell_typed_char(pf::kKeyUp);
    EXPECT_EQ(cell_text(), "  0.50") << "the callback's next value";
    vr::cell_typed_char(pf::kKeyDown);
    vr::edit_or_accept_cell(0);
    passes();
    std::vector<std::string> expected = {
        "A: 3 0 18 1 1 1 2", "A: 3 0 18 2 2 1 2", "A: 3 0 18 77 77 -1 3", "A: 3 0 18 2 2 0 1",
        "A: 3 0 18 1 1 0 1", "A: 3 0 18 1 1 1 2", "A: 11 0 18 1 1 1 2", "A: 10 0 18 1 1 1 2", "A: 9 0 18 1 1 1 2",
        "A: 5 1 18 1 1 1 2",  // the value from step mode: mode 1
        "A: 3 0 18 1 1 1 2",  // the cursor restored to the cell
    };
    EXPECT_EQ(event_log, expected);
}

TEST_F(Spreadsheet, ClicksActivateLabelsSelectValuesAndAShiftClickEditsInPlace)
{
    open(0, "A");
    passes();
    event_log.clear();
    // Line 3 holds the label "Apply" at columns 3-7.
    vr::sheet_click(3, 4, 1, false, false);
    EXPECT_EQ(vr::current_cell.ident, 77);
    passes();
    std::vector<std::string> expected = {"A: 3 0 18 77 77 -1 3", "A: 4 0 18 77 77 -1 3", "A: 3 0 18 77 77 -1 3"};
    EXPECT_EQ(event_log, expected) << "a label is activated at once";
    EXPECT_EQ(vr::current_cell.kind & vr::kCellClassMask, vr::kClassMarkedLabel)
        << "the activated label is marked";
    event_log.clear();
    // A value field: the click makes it current; a Shift click on it starts the in-place edit.
    vr::sheet_click(2, 4, 1, false, false);
    EXPECT_EQ(vr::current_cell.ident, cell(2, 0));
    EXPECT_EQ(vr::main_state, 0);
    vr::sheet_click(2, 4, 1, true, false);
    EXPECT_EQ(vr::cell_edit_mode, 1);
    // A plain second click activates it: an unchanged value ends the edit.
    vr::sheet_click(2, 4, 1, false, false);
    EXPECT_EQ(vr::main_state, 106);
    passes();
    EXPECT_EQ(vr::cell_edit_mode, 0);
    EXPECT_EQ(event_log, std::vector<std::string>{"A: 3 0 18 2 2 0 1"});
    // Between fields the click takes the next value field of the line.
    vr::sheet_click(1, 1, 1, false, false);
    EXPECT_EQ(vr::current_cell.ident, cell(1, 0));
}

TEST_F(Spreadsheet, TheTerminalSeesEachRedrawAndEachCursorMove)
{
    open(0, "A");
    vr::set_level_title("Table");
    passes();
    vr::move_cell_cursor(pf::kKeyRight);
    std::vector<std::string> expected = {
        "[sheet] A   120   0.25 abc   ",
        "[sheet] B     7   1.50 de    ",
        "[sheet]   Apply",
        "[sheet-title] Table",
        "[cell] 1 3 0x0012 16385 '  120'",
        "[cell] 1 9 0x1012 17409 '  0.25'",
    };
    EXPECT_EQ(printed, expected);
}

TEST_F(Spreadsheet, RulesUnderRowsAreHeavierForTwoAtSignsAndTheCurrentCellIsInverse)
{
    vr::text_view_hooks.paint_sheet = vr::paint_sheet_view;
    open(0, "A", [] {
        row({{-1, 0, "plain row"}});
        row({{-1, 0, "one rule@"}});
        row({{-1, 0, "two rules@@"}});
        row({{-1, 0, "x|"}, {vr::kClassNumber | kTable, cell(4, 0), "  5"}});
    });
    passes();
    const pf::Raster& r = vr::text_view_picture(3);
    const vr::TextView& v = vr::text_views[3];
    auto black_in_rule = [&](int row_number) {
        int y1 = v.top_margin + (row_number + 1) * v.line_height - 1;
        int n = 0;
        for (int y = y1 - 1; y <= y1; ++y)
            if (pf::get_pixel(r, v.left_margin + 2, y) == 0x000000)
                ++n;
        return n;
    };
    EXPECT_EQ(black_in_rule(0), 0) << "no at sign, no rule";
    EXPECT_GE(black_in_rule(1), 1);
    EXPECT_GT(black_in_rule(2), black_in_rule(1)) << "two at signs draw the heavy pen";
    // The "|" is a vertical rule through the middle of its character cell, shown as a blank.
    int x_rule = v.left_margin + 1 * v.char_width + v.char_width / 2;
    int y_mid = v.top_margin + 3 * v.line_height + v.line_height / 2;
    EXPECT_EQ(pf::get_pixel(r, x_rule, v.top_margin + 3 * v.line_height + 1), 0x000000u);
    // The current cell (the number, the first field) is drawn inverse: text colour behind it.
    ASSERT_EQ(vr::current_cell.ident, cell(4, 0));
    int x_cell = v.left_margin + 2 * v.char_width + 1;
    EXPECT_EQ(pf::get_pixel(r, x_cell, y_mid), 0x000000u);
    vr::text_view_hooks.paint_sheet = nullptr;
}

TEST_F(Spreadsheet, ARowFieldStartsARangeThatShiftUpAndDownExtend)
{
    open(0, "A", [] {
        for (int r = 1; r <= 4; ++r) {
            char label[8];
            std::snprintf(label, sizeof label, "%3d", r);
            row({{vr::kClassRowField | kTable, r, label}, {-1, 0, " row"}});
        }
        row({{vr::kClassLabel | 0x13, 9, "other table"}});
    });
    passes();
    vr::move_cell_cursor_to(1, 0);  // the row field of row 2
    event_log.clear();
    vr::edit_or_accept_cell(0);
    passes();
    EXPECT_TRUE(vr::flag_test(3)) << "activating a row field without Shift starts a range";
    vr::shift_down = true;
    vr::cell_typed_char(pf::kKeyDown);
    vr::cell_typed_char(pf::kKeyDown);
    vr::cell_typed_char(pf::kKeyDown);  // the next line belongs to another table
    vr::shift_down = false;
    std::vector<std::string> expected = {"A: 3 0 18 2 2 -1 3", "A: 3 0 18 2 3 -1 3", "A: 3 0 18 2 4 -1 3"};
    EXPECT_EQ(event_log, expected);
    // An edit command acts on the selected rows.
    event_log.clear();
    vr::request_cell_edit(14, 0);
    passes();
    ASSERT_FALSE(event_log.empty());
    EXPECT_EQ(event_log[0], "A: 14 0 18 2 4 -1 3");
}

TEST_F(Spreadsheet, RowsBeyondTheViewAreDroppedAndTheOpenEventReportsIt)
{
    open(0, "A", [] {
        for (int r = 0; r < 2100; ++r)
            vr::print_format("row %d\n", r);
    });
    passes();
    EXPECT_EQ(vr::text_views[3].count, 1999);
    ASSERT_EQ(reported.size(), 1u) << "-62 is reported once";
    EXPECT_FALSE(vr::view_overflow) << "refresh_output clears the flag";
    // The next drawing that fits reports nothing.
    reported.clear();
    vr::refresh_spreadsheet();
    vr::print_format("one row\n");
    EXPECT_EQ(vr::refresh_output(), 0);
}

TEST_F(Spreadsheet, TheCurrentFieldTravelsWithAPageScroll)
{
    open(0, "A", [] {
        for (int r = 1; r <= 40; ++r) {
            char text[8];
            std::snprintf(text, sizeof text, "%5d", r);
            if (r <= 3 || r >= 25)
                row({{-1, 0, "x "}, {vr::kClassNumber | kTable, cell(r, 0), text}});
            else
                row({{-1, 0, "no cell"}});
        }
    });
    passes();
    vr::set_spreadsheet_rows(10);
    ASSERT_EQ(vr::current_cell.ident, cell(1, 0));
    // Rows 11 to 20 hold no field: the page scroll stops where row 1's cell stays in view.
    vr::view_navigation_key(pf::kKeyPageDown, 3);
    EXPECT_EQ(vr::text_views[3].top, 0);
    EXPECT_EQ(vr::current_cell.ident, cell(1, 0));
    // Row 25's cell at the bottom of the window: a page down shows rows 26 to 35, and the cursor
    // moves to the first field in view; a page up back moves it to the last field in view.
    vr::move_cell_cursor_to(24, 0);
    vr::text_views[3].top = 15;
    vr::view_navigation_key(pf::kKeyPageDown, 3);
    EXPECT_EQ(vr::text_views[3].top, 25);
    EXPECT_EQ(vr::current_cell.ident, cell(26, 0));
    vr::view_navigation_key(pf::kKeyPageUp, 3);
    EXPECT_EQ(vr::text_views[3].top, 15);
    EXPECT_EQ(vr::current_cell.ident, cell(25, 0));
    // A changed cell holds the view.
    vr::set_current_cell_int(7);
    vr::view_navigation_key(pf::kKeyPageUp, 3);
    EXPECT_EQ(vr::text_views[3].top, 15);
}

TEST_F(Spreadsheet, TheCellMirrorsItsCommandLineEditAndEscapeRestoresIt)
{
    open(0, "A");
    passes();
    ASSERT_EQ(vr::current_cell.ident, cell(1, 0));
    EXPECT_EQ(vr::cell_edit_mode, -1) << "a value cell is edited in the command line";
    pf::ui_command_line.text = "99";
    pf::ui_command_line.sel_start = pf::ui_command_line.sel_end = 2;
    vr::repaint_edited_cell();
    EXPECT_EQ(cell_text(), "99_  ") << "the caret is drawn as '_'";
    EXPECT_TRUE(vr::cell_edit_marked());
    vr::cancel_cell_edit();
    EXPECT_EQ(cell_text(), "  120");
    EXPECT_EQ(pf::ui_command_line.text, "");
    EXPECT_FALSE(vr::cell_edit_marked());
    // A long edit shows its end, around the caret, within the cell.
    pf::ui_command_line.text = "1234567890";
    pf::ui_command_line.sel_start = pf::ui_command_line.sel_end = 10;
    vr::repaint_edited_cell();
    EXPECT_EQ(cell_text(), "7890_");
}

TEST_F(Spreadsheet, TheFieldSelectedEventWaitsWhileAMessageBoxIsUp)
{
    pf::use_virtual_clock(true, 1000);
    open(0, "A");
    passes();
    event_log.clear();
    vr::message_box_asking = true;
    vr::move_cell_cursor(pf::kKeyRight);
    EXPECT_TRUE(event_log.empty());
    pf::advance_virtual_clock(300);
    vr::sheet_timers_tick();
    EXPECT_TRUE(event_log.empty()) << "delayed again while the box is up";
    vr::message_box_asking = false;
    vr::sheet_timers_tick();
    EXPECT_EQ(event_log, std::vector<std::string>{"A: 3 0 18 1 1 1 2"});
    vr::sheet_timers_tick();
    EXPECT_EQ(event_log.size(), 1u) << "once";
    pf::use_virtual_clock(false);
}
