// The window table: default layouts and the preview window's panes computed by hand from the
// fixed metrics, placements kept and restored, titles, the window-layout command, the status
// bar's panes, the main frame's procedure, the pick list, the question boxes and the editor as
// an output destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/command_model.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/prompting.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/menus.h"
#include "framework/windows/sliders.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_selection.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/window_table.h"
#include "framework/command/definition_store.h"
#include "platform/env.h"
#include "platform/presenter.h"
#include "framework/command/message_texts.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace {

using namespace vr;

class WindowTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_window_table_for_tests();
        // The titles' texts come from the built message file.
        pf::set_env("VRROOT", VORN_BUILD_ROOT);
        pf::set_env("VRDATA", std::string(VORN_BUILD_ROOT) + "/private");
        tvo_set_app_prefix("vr");
        ASSERT_EQ(tvo_init_dirs(), 0);
        ASSERT_EQ(open_message_file(), 0);
        init_text_views();
        std::string why;
        pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why);
        ASSERT_EQ(create_main_window(1), 0);
        ASSERT_EQ(register_window_classes(), 0);
        ASSERT_EQ(create_preview_window(4000, 16, 9, 3, 5, 50), 0);
        main_loop_running = true;
        place_main_frame();
    }
    void TearDown() override
    {
        close_message_file();
        main_loop_running = false;
        main_state = 0;
        output_window = output_text_window = 1;
        reset_window_table_for_tests();
        pf::ui_reset();
    }
    static pf::Rect rect(int entry) { return pf::window_rect(window_table[entry].window); }
};

// Numbers used below, all from the fixed metrics: caption 18, frame 4, scroll bars 16; the fixed
// font 14 high (15-pixel lines) and 8 wide, the variable font 13 high. The command bar is three
// variable-font lines and a 22-pixel command line plus 1: 62, so command_bar_height is 63. The
// maximised main frame's client area is the full screen, 1280 x 1006; with the status bar off
// (the preferences are not loaded here) the MDI client fills it and its client edges leave
// 1276 x 1002.
TEST_F(WindowTable, DefaultLayoutFromTheMetrics)
{
    EXPECT_EQ(command_bar_height, 63);
    EXPECT_EQ(pf::client_rect(get_mdi_client()), (pf::Rect{0, 0, 1276, 1002}));
    struct Case {
        int entry;
        pf::Rect r;
    } cases[] = {
        // Text windows: 80 x 10 cells give 16 + 640 + 2 = 658 by 16 + 150 + 4 = 170, plus the
        // frame (4), the client edge (2) on both sides: 670 wide. y = 18 + 63 + 240 n; the
        // height reaches 40 n below the client's bottom: 1002 - y + 40 n.
        {1, {0, 321, 670, 321 + 721}},
        {2, {0, 561, 670, 561 + 521}},
        // The command window: its 84 columns fix its width at 16 + 82 x 8 + 2 = 674; the height
        // is caption + command bar + 7.
        {kEntryCommand, {0, 0, 674, 88}},
        // Pick list below the command window, 200 x 150.
        {kEntryPickList, {0, 88, 200, 238}},
        // Editor: S/4, command bar + 10, S/2 wide, H - command bar - 40 high (H = 1006 + 18).
        {kEntryEditor, {320, 73, 960, 73 + 921}},
        // Sliders: S - 210, H/2, 340 x 100.
        {kEntrySliders, {1070, 512, 1410, 612}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(rect(c.entry), c.r);
        EXPECT_EQ(window_table[c.entry].x, c.r.left);
        EXPECT_EQ(window_table[c.entry].y, c.r.top);
    }
    // Text window 2 lies 240 pixels below text window 1; each reaches 40 n below the client.
    EXPECT_EQ(rect(2).top - rect(1).top, 240);
    EXPECT_EQ(rect(1).bottom - 1002, 40);
    EXPECT_EQ(rect(2).bottom - 1002, 80);
}

// A text window's view takes the size of its pane: lines of 15 pixels below a top margin of 2
// ((height - 2 + 2) / 15) and columns of 8 pixels (width / 8 + 1). Text window 1 of the default
// layout is 670 x 721; without a bar its pane fills the client area inside the frame (4), the
// client edge (2) and the caption (18), 658 x 691, and its own scroll bars (16) leave 642 x 675:
// 45 lines and 81 columns. Made 400 x 300 it has 388 x 270, the view 372 x 254: 16 lines and 47
// columns; grown again, the newest line stays in view.
TEST_F(WindowTable, TextWindowViewsFitTheirPanes)
{
    show_window_entry(1, 1);
    ASSERT_EQ(window_table[1].bar_height, 0);
    EXPECT_EQ(pf::client_rect(window_table[1].pane), (pf::Rect{0, 0, 642, 675}));
    EXPECT_EQ(text_views[1].visible_lines, 45);
    EXPECT_EQ(text_views[1].visible_columns, 81);
    EXPECT_EQ(text_view_picture(1).width, 642);
    EXPECT_EQ(text_view_picture(1).height, 675);
    page_restart = true;
    for (int i = 0; i < 100; ++i)
        write_text_to_view(1, 0, "line", nullptr);
    scroll_view_down(1, 1000);
    ASSERT_EQ(text_view_vertical_scroll(1).position, 100 - 45);
    pf::move_window(window_table[1].window, 0, 0, 400, 300);
    EXPECT_EQ(text_views[1].visible_lines, 16);
    EXPECT_EQ(text_views[1].visible_columns, 47);
    EXPECT_EQ(text_view_vertical_scroll(1).position, 100 - 45);  // still a full window: it stays
    scroll_view_down(1, 1000);
    EXPECT_EQ(text_view_vertical_scroll(1).position, 100 - 16);
    pf::move_window(window_table[1].window, 0, 0, 670, 721);
    EXPECT_EQ(text_views[1].visible_lines, 45);
    EXPECT_EQ(text_view_vertical_scroll(1).position, 100 - 45);
}

TEST_F(WindowTable, TextWindowPixelSizes)
{
    struct Case {
        int cw, ch, columns, lines, width, height;
    } cases[] = {
        {8, 14, 80, 10, 16 + 640 + 2, 16 + 150 + 4},
        {8, 14, 128, 10, 16 + 1024 + 4, 170},   // 128 columns take 4 instead of 2
        {8, 14, 200, 60, 16 + 1024 + 4, 16 + 750 + 4},  // clamped to 128 and 50
        {8, 14, -5, -1, 18, 20},
        {8, 100, 10, 50, 98, 1024},  // no higher than full screen + caption
    };
    for (const Case& c : cases) {
        int w = c.columns, h = c.lines;
        text_window_pixel_size(c.cw, c.ch, w, h);
        EXPECT_EQ(w, c.width) << c.columns;
        EXPECT_EQ(h, c.height) << c.lines;
    }
}

// The preview window from its start-up arguments (4000, 16, 9, 3, 5, 50).
TEST_F(WindowTable, PreviewPanesComputedByHand)
{
    const PreviewLayout& L = preview_layout;
    // Step 3: 16 rows x (14 + 1) + 2 borders + 4 = 246; text view 4 of 50 columns is
    // 50 x 8 + 2 x 4 + 4 = 412 wide and 5 rows of 21 pixels high.
    EXPECT_EQ(L.list_height, 246);
    EXPECT_EQ(L.text_width, 412);
    EXPECT_EQ(L.text_height, 105);
    EXPECT_EQ(L.client_height, 246 + 105 + 24);
    // Step 5: the text pane below the bar, the bar under the list, 24 high.
    EXPECT_EQ(L.text_pane, (pf::Rect{0, 270, 412, 375}));
    EXPECT_EQ(L.bar, (pf::Rect{0, 246, 412, 270}));
    // Step 6: three 20 x 19 buttons at 2, 22, 42.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(L.buttons[i], (pf::Rect{2 + 20 * i, 3, 22 + 20 * i, 22}));
    // Step 7: 16 + 9 x 8 + 2 + 4 = 94; the graphics pane takes the rest of 412.
    EXPECT_EQ(L.list_width, 94);
    EXPECT_EQ(L.graphics_width, 318);
    EXPECT_EQ(L.list_pane, (pf::Rect{318, 0, 412, 246}));
    // Step 8: 3 lines x 14 + 6 = 48 above the bar; the label 1 in and 3 down.
    EXPECT_EQ(L.prompt, (pf::Rect{0, 198, 318, 246}));
    EXPECT_EQ(L.prompt_label, (pf::Rect{1, 3, 317, 45}));
    // Step 9: one border wider than its share, down to the prompt.
    EXPECT_EQ(L.graphics_pane, (pf::Rect{0, 0, 319, 198}));
    // Step 10: the outer size for a dialog frame (3) and a caption: 418 x 399, kept as the
    // entry's size and fixed tracking size.
    EXPECT_EQ(window_table[kEntryPreview].width, 418);
    EXPECT_EQ(window_table[kEntryPreview].height, 399);
    EXPECT_EQ(pf::client_rect(window_table[kEntryPreview].window), (pf::Rect{0, 0, 412, 375}));
    EXPECT_EQ(window_table[kEntryPreview].shown, 0);
}

TEST_F(WindowTable, GraphicsFramesDefaultPlacement)
{
    open_graphics_entry(7);
    open_graphics_entry(8);
    open_graphics_entry(kEntryAutodraw);
    // A 400 x 250 client with the frame and client edge (6 a side) and the caption: 412 x 280,
    // at x = 1276 - 10 n - 412 + 65, y = 10 n - 55.
    EXPECT_EQ(rect(7), (pf::Rect{859, 15, 859 + 412, 15 + 280}));
    EXPECT_EQ(rect(8), (pf::Rect{849, 25, 849 + 412, 25 + 280}));
    // Autodraw right of the command window, below its bar, 300 x 200, with its own title.
    EXPECT_EQ(rect(kEntryAutodraw), (pf::Rect{674, 85, 974, 285}));
    EXPECT_EQ(pf::window_text(window_table[kEntryAutodraw].window), "Autodraw");
    EXPECT_FALSE(pf::close_enabled(window_table[7].window));
    EXPECT_TRUE(pf::close_enabled(window_table[8].window));
}

TEST_F(WindowTable, TopLevelRememberedOffTheScreenComesBackAtTheOrigin)
{
    pf::Win w = window_table[kEntrySliders].window;
    pf::move_window(w, 1280 - 10, 300, 340, 100);
    remember_window_position(kEntrySliders, 0);
    EXPECT_EQ(window_table[kEntrySliders].x, 0);
    EXPECT_EQ(window_table[kEntrySliders].y, 0);
    EXPECT_EQ(rect(kEntrySliders).left, 0);
    // Within the screen the corner is kept.
    pf::move_window(w, 1280 - 20, 300, 340, 100);
    remember_window_position(kEntrySliders, 0);
    EXPECT_EQ(window_table[kEntrySliders].x, 1260);
    EXPECT_EQ(window_table[kEntrySliders].y, 300);
}

TEST_F(WindowTable, HidingTheCommandWindowCollapsesItToItsBar)
{
    show_window_entry(1, kEntryCommand);
    pf::move_window(window_table[kEntryCommand].window, 0, 0, 674, 400);
    show_window_entry(0, kEntryCommand);
    EXPECT_EQ(window_table[kEntryCommand].shown, 1);
    EXPECT_TRUE(pf::is_visible(window_table[kEntryCommand].window));
    EXPECT_EQ(rect(kEntryCommand).height(), 18 + 63 + 7);
    EXPECT_TRUE(pf::is_visible(window_table[kEntryCommand].bar));
    // Any other entry is hidden.
    show_window_entry(1, kEntryEditor);
    EXPECT_TRUE(pf::is_visible(window_table[kEntryEditor].window));
    show_window_entry(0, kEntryEditor);
    EXPECT_EQ(window_table[kEntryEditor].shown, 0);
    EXPECT_FALSE(pf::is_visible(window_table[kEntryEditor].window));
}

// Keys while the keyboard is in the editor's text: typed text goes into it, Enter starts the
// new line with the leading blanks, the keys that stay the program's are left to it, and
// Shift+Tab moves the keyboard to the command line and back. A pending prompt takes every key.
TEST_F(WindowTable, KeysGoIntoTheEditorTextWhileItHoldsTheKeyboard)
{
    show_window_entry(1, kEntryEditor);
    const pf::Win editor = window_table[kEntryEditor].pane;
    ASSERT_EQ(input_focus_window, editor);
    auto ev = [](int kind, int code, bool shift = false, bool ctrl = false) {
        pf::UiEvent e;
        e.kind = kind;
        e.code = code;
        e.shift = shift;
        e.ctrl = ctrl;
        return e;
    };
    for (char c : std::string("  ab"))
        EXPECT_TRUE(focused_edit_key(ev(pf::kUiChar, c)));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiKeyDown, pf::kKeyEnter)));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiChar, pf::kKeyEnter)));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiChar, 'c')));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiKeyDown, pf::kKeyLeft)));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiKeyUp, pf::kKeyLeft)));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiChar, pf::kKeyBack)));
    EXPECT_EQ(pf::edit_text(editor), "  ab\r\n c");
    for (const pf::UiEvent& e : {ev(pf::kUiKeyDown, pf::kKeyEscape, true), ev(pf::kUiKeyDown, pf::kKeyEnter, true),
                                 ev(pf::kUiKeyDown, pf::kKeyEnter, false, true), ev(pf::kUiKeyDown, pf::kKeySpace, false, true)})
        EXPECT_FALSE(focused_edit_key(e)) << e.code;
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiKeyDown, pf::kKeyEscape)));

    EXPECT_TRUE(focused_edit_key(ev(pf::kUiKeyDown, pf::kKeyTab, true)));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiChar, pf::kKeyTab)));  // the Shift+Tab's own character
    EXPECT_EQ(input_focus_window, command_line_window());
    EXPECT_FALSE(focused_edit_key(ev(pf::kUiChar, 'x')));
    EXPECT_TRUE(focused_edit_key(ev(pf::kUiKeyDown, pf::kKeyTab, true)));
    EXPECT_EQ(input_focus_window, editor);

    prompt_pending = 1;
    EXPECT_FALSE(focused_edit_key(ev(pf::kUiChar, 'x')));
    prompt_pending = 0;
    EXPECT_EQ(pf::edit_text(editor), "  ab\r\n c");

    // Hidden (its Close), the editor holds the keyboard no more: Ctrl+V pastes onto the command
    // line, not into the hidden text.
    show_window_entry(0, kEntryEditor);
    pf::clipboard_set_text("xy");
    pf::ui_command_line.text.clear();
    EXPECT_FALSE(focused_edit_key(ev(pf::kUiChar, 'x')));
    EXPECT_EQ(translate_program_accelerators(ev(pf::kUiKeyDown, 'V', false, true)), 1);
    EXPECT_EQ(pf::ui_command_line.text, "xy");
    EXPECT_EQ(pf::edit_text(editor), "  ab\r\n c");
}

// The editor's text, longer than its window: typing down to its end keeps the caret's line in
// view, the wheel over the text scrolls it three lines a notch without moving the caret, and the
// window's scroll bar shows where the text is. The same wheel over another window leaves it.
TEST_F(WindowTable, TheEditorScrollsToItsCaretAndWithTheWheel)
{
    show_window_entry(1, kEntryEditor);
    const pf::Win editor = window_table[kEntryEditor].pane;
    ASSERT_EQ(input_focus_window, editor);
    const int shown = pf::edit_visible_lines(editor);
    ASSERT_GT(shown, 3);
    pf::UiEvent e;
    e.kind = pf::kUiChar;
    for (int line = 0; line < shown + 10; ++line) {
        e.code = pf::kKeyEnter;
        if (line > 0) {
            EXPECT_TRUE(focused_edit_key(e));
        }
        e.code = 'a' + line % 26;
        EXPECT_TRUE(focused_edit_key(e));
    }
    const int last = shown + 9, caret = pf::edit_caret(editor);
    EXPECT_EQ(pf::edit_line_from_char(editor, caret), last);
    EXPECT_EQ(pf::edit_first_line(editor), last - shown + 1);
    EXPECT_EQ(pf::scroll_state(editor, pf::kBarVertical).pos, last - shown + 1);
    EXPECT_EQ(pf::scroll_state(editor, pf::kBarVertical).page, shown);
    wheel_line_count = 3;
    const pf::Point middle = pf::client_to_screen(editor, pf::Point{40, 40});
    mouse_wheel(120, false, false, &middle);
    EXPECT_EQ(pf::edit_first_line(editor), last - shown - 2);
    mouse_wheel(240, false, false, &middle);
    EXPECT_EQ(pf::edit_first_line(editor), last - shown - 8);
    mouse_wheel(-120, false, false, &middle);
    EXPECT_EQ(pf::edit_first_line(editor), last - shown - 5);
    EXPECT_EQ(pf::edit_caret(editor), caret);
    // Typing brings the caret's line back into view.
    e.code = 'q';
    focused_edit_key(e);
    EXPECT_EQ(pf::edit_first_line(editor), last - shown + 1);
    const pf::Point off_the_editor = pf::client_to_screen(editor, pf::Point{-20, 40});
    mouse_wheel(120, false, false, &off_the_editor);
    EXPECT_EQ(pf::edit_first_line(editor), last - shown + 1);
}

// The mouse in the command line: a press takes the keyboard from the editor, a drag selects, and
// the command line's own selection follows (the anchor first, the end that moved last).
TEST_F(WindowTable, TheMouseSelectsInTheCommandLine)
{
    show_window_entry(1, kEntryCommand);
    show_window_entry(1, kEntryEditor);
    ASSERT_EQ(input_focus_window, window_table[kEntryEditor].pane);
    const pf::Win line = command_line_window();
    ASSERT_NE(line, 0);
    pf::ui_command_line.text = "abc def";
    pf::edit_set_text(line, pf::ui_command_line.text);
    // The fixed font's characters are 8 wide, the text two characters in.
    auto at = [](int column) { return pf::make_size(16 + 8 * column + 1, 3); };
    pf::send_message(line, pf::kWmLButtonDown, pf::kMkLButton, at(6));
    pf::send_message(line, pf::kWmMouseMove, pf::kMkLButton, at(4));
    pf::send_message(line, pf::kWmLButtonUp, 0, at(4));
    EXPECT_EQ(input_focus_window, line);
    EXPECT_EQ(pf::get_focus(), line);
    EXPECT_EQ(pf::ui_command_line.sel_start, 6);
    EXPECT_EQ(pf::ui_command_line.sel_end, 4);
    pf::send_message(line, pf::kWmLButtonDblClk, pf::kMkLButton, at(1));
    EXPECT_EQ(pf::ui_command_line.sel_start, 0);
    EXPECT_EQ(pf::ui_command_line.sel_end, 3);
    pf::ui_command_line = pf::UiCommandLine{};
}

TEST_F(WindowTable, Titles)
{
    open_graphics_entry(9);
    WindowRecord& g = window_table[9];
    struct Case {
        const char* suffix;
        bool current;
        const char* ends_with;
    } cases[] = {
        {"@Lens", true, "Lens"},   // exactly the word, no " *" even when current
        {"", true, " 3 *"},
        {"plan", false, " 3 - plan"},
    };
    for (const Case& c : cases) {
        std::snprintf(g.title_suffix, sizeof g.title_suffix, "%s", c.suffix);
        update_window_title(9, c.current);
        std::string t = pf::window_text(g.window);
        SCOPED_TRACE(c.suffix);
        if (c.suffix[0] == '@')
            EXPECT_EQ(t, c.ends_with);
        else
            EXPECT_EQ(t.substr(t.size() - std::strlen(c.ends_with)), c.ends_with);
    }
    // A suffix of 48 bytes without its terminator is read within its field.
    std::memset(g.title_suffix, 'x', sizeof g.title_suffix);
    update_window_title(9, 0);
    EXPECT_EQ(pf::window_text(g.window).substr(pf::window_text(g.window).size() - 51), " - " + std::string(48, 'x'));
}

TEST_F(WindowTable, TheUserSuffixGoesOnTheOutputTextWindowsTitle)
{
    output_text_window = 2;
    set_text_title_suffix("focus run");
    std::string t = pf::window_text(window_table[2].window);
    EXPECT_NE(t.find(" - focus run"), std::string::npos) << t;
    // At most 47 characters are kept; window 1 is left alone.
    set_text_title_suffix(std::string(60, 'y').c_str());
    EXPECT_EQ(std::string(window_table[2].title_suffix), std::string(47, 'y'));
    EXPECT_EQ(window_table[1].title_suffix[0], 0);
    output_text_window = 1;
}

TEST_F(WindowTable, PlacementsRoundTrip)
{
    // Values as the ini file gives them: placement, two words of bar selections, inverted flag.
    const int stored[7] = {40, 50, 500, 300, 0x04030201, static_cast<int>(0xF8F7F6F5u), 1};
    set_window_geometry(12, stored);
    WindowPlacement p = get_window_placement(12);  // no window yet: the stored values
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(p.values[j], stored[j]) << j;
    EXPECT_EQ(window_table[12].bar_set[0], 1);
    EXPECT_EQ(window_table[12].bar_set[7], -8);
    // Once open, the window is placed there and its rectangle is read back.
    open_graphics_entry(12);
    EXPECT_EQ(rect(12), (pf::Rect{40, 50, 540, 350}));
    pf::move_window(window_table[12].window, 60, 70, 420, 260);
    p = get_window_placement(12);
    EXPECT_EQ(p.values[0], 60);
    EXPECT_EQ(p.values[3], 260);
    EXPECT_EQ(p.values[6], 1);
    // The maximised main frame stores no placement, so the next start maximises it again.
    EXPECT_EQ(get_window_placement(0).values[2], 0);
    // A size below zero from a damaged ini file means no placement.
    const int damaged[7] = {10, 10, -5, 100, 0, 0, 0};
    set_window_geometry(13, damaged);
    EXPECT_EQ(window_table[13].width, 0);
}

TEST_F(WindowTable, MainFrameFromStoredPlacement)
{
    struct Case {
        int stored[4];
        bool maximized;
        pf::Rect r;
    } cases[] = {
        {{10, 20, 800, 600}, false, {10, 20, 810, 620}},
        // Wider than the screen: at the origin, maximised, 1280 x (1006 + 18) x 9 / 10 restored.
        {{0, 0, 1300, 600}, true, {0, 0, 1280, 921}},
        {{0, 0, 0, 0}, true, {0, 0, 1280, 921}},
    };
    for (const Case& c : cases) {
        int v[7] = {c.stored[0], c.stored[1], c.stored[2], c.stored[3], 0, 0, 0};
        set_window_geometry(0, v);
        place_main_frame();
        EXPECT_EQ(pf::is_maximized(get_main_window()), c.maximized);
        EXPECT_EQ(pf::normal_rect(get_main_window()), c.r);
        pf::show_window(get_main_window(), pf::kShowRestore);
    }
}

// Runs the window-layout command with an int array of count elements.
int run_layout(int row, std::vector<std::int32_t>& a, int rows, int columns, int set)
{
    ArgumentCell array, flag;
    array.type = 1;
    array.length = static_cast<std::int16_t>(rows);
    array.second_dimension = static_cast<std::int16_t>(columns);
    array.value.p = a.data();
    flag.type = 1;
    flag.value.i = set;
    ArgumentCell* cells[2] = {&array, &flag};
    current_command = row;
    arg_vector = cells;
    arg_count = 2;
    command_result = CommandResult{};
    EXPECT_EQ(window_layout_command(), 0);
    arg_vector = nullptr;
    arg_count = 0;
    return command_result.value.i;
}

TEST_F(WindowTable, WindowLayoutCommand)
{
    std::vector<std::int32_t> m(11, -1);
    EXPECT_EQ(run_layout(193, m, 11, 0, 0), 1);
    std::vector<std::int32_t> metrics = {1276, 1002, 1280, 1024, 1280, 1006, 160, 24, 16, 16, 18};
    EXPECT_EQ(m, metrics);
    std::vector<std::int32_t> small(10, -1);
    EXPECT_EQ(run_layout(193, small, 10, 0, 0), 0);
    EXPECT_EQ(small, std::vector<std::int32_t>(10, -1));

    show_window_entry(1, 1);
    std::vector<std::int32_t> s(41 * 5, -1);
    int shown = run_layout(194, s, 41, 5, 0);
    // The main frame (maximised: state 3 and no placement) and text window 1.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(std::vector<std::int32_t>(s.begin(), s.begin() + 5), (std::vector<std::int32_t>{3, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::int32_t>(s.begin() + 5, s.begin() + 10), (std::vector<std::int32_t>{2, 0, 321, 670, 721}));
    // A graphics window never opened: a row of zeros.
    EXPECT_EQ(std::vector<std::int32_t>(s.begin() + 20 * 5, s.begin() + 21 * 5), std::vector<std::int32_t>(5, 0));
    // The editor relative to the MDI client's screen origin (2, 20 with its client edge) plus 2.
    EXPECT_EQ(s[5 * 5 + 1], 320 - 4);
    EXPECT_EQ(s[5 * 5 + 2], 73 - 22);

    // Set: a state 2 row places the window, 3 maximises.
    std::vector<std::int32_t> set(41 * 5, 0);
    set[2 * 5 + 0] = 2;
    set[2 * 5 + 1] = 30;
    set[2 * 5 + 2] = 40;
    set[2 * 5 + 3] = 500;
    set[2 * 5 + 4] = 200;
    set[5 * 5 + 0] = 2;
    set[5 * 5 + 1] = 10;
    set[5 * 5 + 2] = 10;
    set[5 * 5 + 3] = 300;
    set[5 * 5 + 4] = 200;
    EXPECT_EQ(run_layout(194, set, 41, 5, 1), 0);
    EXPECT_EQ(rect(2), (pf::Rect{30, 40, 530, 240}));
    EXPECT_EQ(rect(kEntryEditor), (pf::Rect{14, 32, 314, 232}));

    std::vector<std::int32_t> bars(39 * 9, -1);
    window_table[3].bar_set[0] = 5;
    window_table[3].bar_set[1] = -2;
    EXPECT_EQ(run_layout(195, bars, 39, 9, 0), 1);
    EXPECT_EQ(bars[3 * 9 + 1], 5);
    EXPECT_EQ(bars[3 * 9 + 2], -2);
    EXPECT_EQ(bars[20 * 9 + 1], 0);  // no window: zeroed
}

TEST_F(WindowTable, MakeFontFromTheFontFile)
{
    // Our fonts.bin names the faces; a name not in it gives the stock font's description.
    font_file_path = std::string(VORN_BUILD_ROOT) + "/private/bin/fonts.bin";
    EXPECT_EQ(make_font("fixed", pf::kStockSystem), pf::kFontFixed);
    EXPECT_EQ(make_font("variable", pf::kStockAnsiFixed), pf::kFontVariable);
    EXPECT_EQ(make_font("heading", pf::kStockAnsiFixed), pf::kFontFixed);
    EXPECT_EQ(make_font("heading", pf::kStockSystem), pf::kFontVariable);
    font_file_path = "/nonexistent/fonts.bin";
    EXPECT_EQ(make_font("variable", pf::kStockAnsiFixed), pf::kFontFixed);
}

TEST_F(WindowTable, StatusBarPanes)
{
    char texts[16][128] = {};
    // Every text empty: one pane to the right end.
    StatusPanes none = status_panes(texts, 1280);
    EXPECT_EQ(none.edges, std::vector<int>{-1});
    EXPECT_EQ(none.texts, std::vector<std::string>{""});
    // Texts wider than the frame: the pane that passes the edge reaches to the right end and
    // the texts after it are not shown.
    std::snprintf(texts[0], 128, "%s", "Surface 3");
    std::snprintf(texts[2], 128, "%s", "Wavelength 0.5876");
    std::snprintf(texts[3], 128, "%s", "never shown");
    int w0 = pf::text_extent(pf::kFontVariable, "Surface 3") + kStatusPanePadding;
    StatusPanes narrow = status_panes(texts, w0 + 10);
    EXPECT_EQ(narrow.edges, (std::vector<int>{w0, -1}));
    EXPECT_EQ(narrow.texts, (std::vector<std::string>{"Surface 3", "Wavelength 0.5876"}));
    StatusPanes wide = status_panes(texts, 1280);
    ASSERT_EQ(wide.edges.size(), 3u);
    EXPECT_EQ(wide.edges[1], w0 + kStatusPaneGap + pf::text_extent(pf::kFontVariable, "Wavelength 0.5876") + kStatusPanePadding);
}

TEST_F(WindowTable, MainFrameProcedure)
{
    // Closing the main frame only asks for the quit state: every window stays.
    pf::send_message(get_main_window(), pf::kWmClose);
    EXPECT_EQ(main_state, 104);
    EXPECT_TRUE(pf::is_window(get_main_window()));
    EXPECT_TRUE(pf::is_window(window_table[1].window));
    // The registered print message prints its text as it stands, '%' and all.
    output_hooks.write_to_editor = [](const char* text, int newline) { write_to_editor(text, newline); };
    redirect_output_to_editor(2);
    const char* record[1] = {"100% done %s %n"};
    pf::send_message(get_main_window(), printf_message, 0, reinterpret_cast<pf::LParam>(record));
    EXPECT_EQ(get_editor_text(), "100% done %s %n");
    output_hooks.write_to_editor = nullptr;
    output_window = 1;
}

TEST_F(WindowTable, WheelActsOnEveryThirdStep)
{
    wheel_line_count = 3;
    int acted = 0;
    for (int i = 0; i < 9; ++i)
        acted += wheel_step_acts() ? 1 : 0;
    EXPECT_EQ(acted, 3);
}

// Keys the command line does not take go to the active child window: on a text window, Page Up
// and Page Down move by the shown lines and Up and Down by one (with Shift they are the
// selection's); Left and Right reach it only while the command line is empty, and a text window
// has nothing to do with them.
TEST_F(WindowTable, KeysTheCommandLinePassesOnScrollTheActiveTextWindow)
{
    const CommandLineHooks saved = command_line_hooks;
    command_line_hooks.key_to_active_child = key_to_active_child;
    activate_text_window(1, 0, 0);
    show_window_entry(1, 1);
    activate_window(1);
    ASSERT_EQ(pf::mdi_active(), window_table[1].window);
    page_restart = true;  // a fresh page takes the lines in page mode too
    for (int i = 0; i < 200; ++i)
        write_text_to_view(1, 0, ("line " + std::to_string(i)).c_str(), nullptr);
    const int shown = text_views[1].visible_lines;
    ASSERT_GT(shown, 3);
    scroll_view_down(1, 1000);
    ASSERT_GT(text_view_vertical_scroll(1).position, 2 * shown);
    struct Case {
        const char* what;
        int key;
        bool shift;
        const char* line;  // the command line's text
        int moved;
        int selected;  // lines selected afterwards
    } cases[] = {
        {"PageUp", pf::kKeyPageUp, false, "", -shown, 0},
        {"Up", pf::kKeyUp, false, "", -1, 0},
        {"Down", pf::kKeyDown, false, "", 1, 0},
        {"PageDown", pf::kKeyPageDown, false, "", shown, 0},
        // From the top shown line a page up (shown - 1 lines): the view follows the selection's end.
        {"Shift+PageUp", pf::kKeyPageUp, true, "", -(shown - 1), shown},
        {"Shift+Down", pf::kKeyDown, true, "", 0, 2},
        {"Up with text", pf::kKeyUp, false, "abc", -1, 0},
        {"PageUp with text", pf::kKeyPageUp, false, "abc", -shown, 0},
        {"Left", pf::kKeyLeft, false, "", 0, 0},
        {"Right with text", pf::kKeyRight, false, "abc", 0, 0},
    };
    for (const Case& c : cases) {
        scroll_view_down(1, 1000);
        scroll_view_up(1, shown);  // a page above the bottom, so that both ways can move
        set_command_line_text(c.line);
        const int before = text_view_vertical_scroll(1).position;
        pf::UiEvent ev;
        ev.kind = pf::kUiKeyDown;
        ev.code = c.key;
        ev.shift = c.shift;
        dispatch_input_message(ev);
        EXPECT_EQ(text_view_vertical_scroll(1).position - before, c.moved) << c.what;
        EXPECT_EQ(pf::ui_command_line.text, c.line) << c.what;
        if (c.selected == 0) {
            EXPECT_EQ(text_views[1].selection_anchor, -1) << c.what;
        } else {
            int lines = 0;
            text_window_copy(1, 2, 0, &lines);
            EXPECT_EQ(lines, c.selected) << c.what;
        }
        text_views[1].selection_anchor = text_views[1].selection_end = -1;
    }
    set_command_line_text("");
    command_line_hooks = saved;
}

// The current list as the list code holds it.
void set_list(std::vector<std::pair<std::string, std::string>>& storage)
{
    // A built list: the next load of a file's list reads it anew instead of keeping these
    // entries, which point into the test's storage.
    current_list_number = -1;
    current_list_count = static_cast<int>(storage.size());
    for (std::size_t i = 0; i < storage.size(); ++i)
        current_list[i] = ListEntry{storage[i].first.c_str(), storage[i].second.c_str()};
}

TEST_F(WindowTable, PickList)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= 40; ++i)
        entries.emplace_back("{cmd" + std::to_string(i) + "}Choice " + std::to_string(i), std::to_string(i));
    set_list(entries);
    fill_list_window(1);
    WindowRecord& e = window_table[kEntryPickList];
    EXPECT_EQ(pf::list_count(e.list_box), 40);
    // 30 lines of 14 pixels + 2, a scroll bar for more than 30 entries.
    EXPECT_EQ(pf::client_rect(e.window).bottom, 30 * 14 + 2);
    EXPECT_TRUE(pf::scroll_state(e.list_box, pf::kBarVertical).shown);
    EXPECT_EQ(pf::list_item(e.list_box, 0), "Choice 1");
    // From the first entry, PageDown moves by 36 - 1 lines when 36 are visible: to entry 36.
    select_list_item(1, 0, 0);
    list_window_key(pf::kKeyPageDown);
    EXPECT_EQ(selected_list_entry(), 36);
    EXPECT_EQ(pf::ui_command_line.text, "cmd36");
    list_window_key(pf::kKeyPageDown);
    EXPECT_EQ(selected_list_entry(), 40);

    // An entry ending in "_" puts its text on the command line without running it.
    std::vector<std::pair<std::string, std::string>> one = {{"@Title", "0"}, {"{draw_}Draw", "1"}, {"{lens}Lens", "$x"}};
    set_list(one);
    fill_list_window(1);
    EXPECT_EQ(pf::list_count(e.list_box), 1);  // the title and the "$" entry are not shown
    select_list_item(1, 0, 1);
    EXPECT_EQ(pf::ui_command_line.text, "draw");
    EXPECT_EQ(pf::ui_command_line.sel_start, 4);
    current_list_count = 0;
}

TEST_F(WindowTable, QuestionBoxes)
{
    // Closed with the close box (no answer queued): cancel.
    EXPECT_EQ(ask_yes_no_cancel(0), -9999);
    pf::ui_queue_answer("no");
    EXPECT_EQ(ask_yes_no_cancel(0), 1);
    pf::ui_queue_answer("yes");
    EXPECT_EQ(ask_yes_no_cancel(0), 0);
    EXPECT_EQ(ask_ok_cancel("Surface %d of %s", 3, "lens"), 0);
    pf::ui_queue_answer("cancel");
    EXPECT_EQ(ask_ok_cancel("%n is refused"), -9999);
}

TEST_F(WindowTable, EditorAsOutputDestination)
{
    pf::Win ed = window_table[kEntryEditor].pane;
    EXPECT_EQ(pf::edit_limit(ed), 65535);
    EXPECT_EQ(redirect_output_to_editor(3), -9999);
    EXPECT_EQ(redirect_output_to_editor(2), 0);
    EXPECT_EQ(main_state, 111);
    EXPECT_EQ(output_window, 5);
    EXPECT_FALSE(pf::edit_redraw(ed));
    // 70000 characters into an empty editor: the first 63999 are kept.
    write_to_editor(std::string(70000, 'a').c_str(), 1);
    EXPECT_EQ(pf::edit_text(ed).size(), 63999u);
    EXPECT_TRUE(view_overflow);
    write_to_editor("more", 1);
    EXPECT_EQ(pf::edit_text(ed).size(), 63999u);
    finish_editor_output();
    EXPECT_EQ(refresh_output(), -62);
    EXPECT_TRUE(pf::edit_redraw(ed));
    EXPECT_FALSE(pf::edit_modified(ed));

    // Mode 1 with the caret in the middle of a line inserts after that line.
    pf::edit_set_text(ed, "one\r\ntwo\r\nthree");
    pf::edit_set_selection(ed, 6, 6);
    EXPECT_EQ(redirect_output_to_editor(1), 0);
    write_to_editor("new", 1);
    write_to_editor("bare\n", 0);
    EXPECT_EQ(get_editor_text(), "one\ntwo\nnew\nbare\nthree");
    finish_editor_output();
    refresh_output();
}

TEST_F(WindowTable, SlidersWindowShowsTheRowsInUse)
{
    slider_hooks.window_shown = show_slider_rows;
    ASSERT_EQ(create_slider(1, 0, 7, "Radius", nullptr, 0, 10, 5, 0, nullptr), 0);
    ASSERT_EQ(create_slider(0, 0, 8, "Thickness", nullptr, 0, 10, 2.5, 0, nullptr), 1);
    layout_sliders();
    WindowRecord& e = window_table[kEntrySliders];
    EXPECT_EQ(e.shown, 1);
    std::vector<pf::Win> rows = pf::children_of(e.window);
    ASSERT_EQ(rows.size(), 32u);
    // Two rows of the scroll-bar height + 6, stacked from the top across the client width.
    EXPECT_EQ(pf::client_rect(e.window).bottom, 2 * 22);
    EXPECT_EQ(pf::window_rect(rows[1]), (pf::Rect{0, 22, pf::client_rect(e.window).right, 44}));
    EXPECT_FALSE(pf::is_visible(rows[2]));
    std::vector<pf::Win> parts = pf::children_of(rows[0]);
    EXPECT_EQ(pf::window_text(parts[0]), "Radius");
    EXPECT_EQ(pf::window_text(parts[3]), "5");
    EXPECT_FALSE(pf::is_visible(parts[4]));  // no step control for an integer row
    EXPECT_TRUE(pf::is_visible(pf::children_of(rows[1])[4]));
    // A new slider while the window is shown starts a new set: the earlier rows go.
    ASSERT_EQ(create_slider(1, 0, 9, "Index", nullptr, 1, 2, 1, 0, nullptr), 0);
    EXPECT_EQ(sliders[1].key, 0);
    EXPECT_EQ(e.shown, 0);
    reset_sliders_for_tests();
    slider_hooks.window_shown = nullptr;
}

TEST_F(WindowTable, ClosingTheSlidersWindowClearsItsRows)
{
    ASSERT_GE(create_slider(1, 0, 7, "Radius", nullptr, 0, 10, 5, 0, nullptr), 0);
    layout_sliders();
    show_window_entry(1, kEntrySliders);
    EXPECT_EQ(pf::children_of(window_table[kEntrySliders].window).size(), 32u);
    pf::send_message(window_table[kEntrySliders].window, pf::kWmClose);
    EXPECT_EQ(window_table[kEntrySliders].shown, 0);
    EXPECT_EQ(sliders[0].key, 0);
    reset_sliders_for_tests();
}

TEST_F(WindowTable, AWindowThatCannotBeMadeEndsTheStart)
{
    // A second start of the window table, with the editor's window failing to appear.
    reset_window_table_for_tests();
    ASSERT_EQ(create_main_window(1), 0);
    pf::fail_next_creation_for_tests("Tevo_edit");
    EXPECT_EQ(register_window_classes(), -1);
    EXPECT_EQ(window_table[kEntryEditor].window, 0);
}

// The pens of the pen definitions with the background of the white-background preference and
// pen 1 its opposite; the graphics then draw with them, and the background follows too.
TEST_F(WindowTable, PenColoursFromTheirList)
{
    ASSERT_EQ(layout_preferences(), 0);
    ASSERT_EQ(open_lists_file(0), 0);
    for (int white : {1, 0}) {
        SCOPED_TRACE(white ? "white background" : "black background");
        set_pref_flag(51, white);
        build_pen_palette();
        const int bg = white ? 255 : 0, fg = 255 - bg;
        struct Case {
            int pen, r, g, b;
        } cases[] = {
            {0, bg, bg, bg},  // the background
            {1, fg, fg, fg},  // its opposite
            {2, 255, 0, 0},
            {17, 96, 160, 255},
            {18, 0, 0, 0},       // not defined
            {300, bg, bg, bg},  // out of range: as pen 0
        };
        for (const Case& c : cases) {
            int r = -1, g = -1, b = -1;
            get_pen_colour(c.pen, r, g, b);
            EXPECT_EQ(r, c.r) << c.pen;
            EXPECT_EQ(g, c.g) << c.pen;
            EXPECT_EQ(b, c.b) << c.pen;
        }
        // The drawing palette is the same table: the background, pen 1 and the 16 defined pens.
        ASSERT_EQ(pen_palette().size(), 18u);
        EXPECT_EQ(pen_palette()[0], white ? 0xFFFFFFu : 0u);
        EXPECT_EQ(pen_palette()[3], 0x00A000u);
        EXPECT_EQ(pen_count(), 17);
        EXPECT_EQ(graphics_settings.white_background, white != 0);
    }
    close_lists_file();
    reset_graphics_for_tests();
}

TEST_F(WindowTable, CommandWindowSizedAroundASheet)
{
    // The command bar (63) and 5 rows of 21 pixels, with the frame, caption and client edges
    // (6 + 24 + 6): 198 high, the command window's fixed width.
    EXPECT_EQ(size_spreadsheet_window_frame(5, 0), 63 + 105 + 30);
    EXPECT_EQ(rect(kEntryCommand).height(), 198);
    EXPECT_EQ(rect(kEntryCommand).width(), 674);
    EXPECT_TRUE(pf::is_visible(window_table[kEntryCommand].pane));
    // The surface fills the client area under the bar.
    EXPECT_EQ(pf::window_rect(window_table[kEntryCommand].pane), (pf::Rect{0, 63, 662, 168}));
    // No higher than the MDI client less one row.
    EXPECT_EQ(size_spreadsheet_window_frame(200, 0), 1002 - 21);
    hide_spreadsheet_window_frame();
    EXPECT_EQ(rect(kEntryCommand).height(), 88);
    EXPECT_EQ(window_table[kEntryCommand].shown, 1);
}

// The sheet view's rows and columns follow the size of the command window's surface: 21-pixel
// rows (the fixed font's 14 and 7 for the cell rules) and 8-pixel columns, one column more for
// the part shown at the right edge; the surface's vertical scroll bar takes 16 of its width. A surface of n rows' height shows n rows, as the sheet sized
// it; a window the MDI client cut shorter shows only the rows that fit.
TEST_F(WindowTable, TheSheetViewFollowsTheSizeOfItsWindow)
{
    spreadsheet_hooks.size_window = [](int rows, int width_mode) { size_spreadsheet_window_frame(rows, width_mode); };
    TextView& v = text_views[3];
    struct Case {
        int rows_asked;
        int rows, columns;
    } cases[] = {
        {5, 5, (662 - 16) / 8 + 1},
        {0, 2, 81},             // 0 asks for 2
        {200, 888 / 21, 81},    // 1002 - 21 high: a client of 951 less the bar of 63
    };
    for (const Case& c : cases) {
        size_spreadsheet_window(c.rows_asked, 0);
        EXPECT_EQ(v.visible_lines, c.rows) << c.rows_asked;
        EXPECT_EQ(v.visible_columns, c.columns) << c.rows_asked;
        EXPECT_EQ(v.pixel_height, pf::client_rect(window_table[kEntryCommand].pane).height()) << c.rows_asked;
    }
    // Resized by the user to 500 x 300: a client of 488 x 270, a surface of 488 x 207 whose
    // client is 472 wide.
    pf::Win frame = window_table[kEntryCommand].window;
    pf::Rect r = pf::window_rect(frame);
    current_cell.kind = 1;
    current_cell.in_header = 0;
    current_cell.line = 20;
    v.top = 0;
    pf::set_window_pos(frame, r.left, r.top, 500, 300, pf::kSwpNoActivate);
    EXPECT_EQ(pf::client_rect(window_table[kEntryCommand].pane), (pf::Rect{0, 0, 472, 207}));
    EXPECT_EQ(v.visible_lines, 9);                    // 207 / 21
    EXPECT_EQ(v.visible_columns, 472 / 8 + 1);
    EXPECT_EQ(v.top, 20 - 9 + 1) << "the current cell below the last row is scrolled into view";
    // Taller again: the cell is in view and the sheet stays where it was.
    pf::set_window_pos(frame, r.left, r.top, 500, 600, pf::kSwpNoActivate);
    EXPECT_EQ(v.visible_lines, (600 - 30 - 63) / 21);
    EXPECT_EQ(v.top, 12);
    current_cell = CellCursor{};
    v.top = 0;
    hide_spreadsheet_window_frame();
    spreadsheet_hooks.size_window = nullptr;
}

TEST_F(WindowTable, ShutdownDestroysEverything)
{
    pf::Win text = window_table[1].window;
    shutdown_windows();
    EXPECT_FALSE(pf::is_window(text));
    EXPECT_FALSE(pf::class_registered("Tevo_main"));
    EXPECT_FALSE(pf::class_registered("Tevo_totd"));
    EXPECT_EQ(window_table[1].window, 0);
}

}  // namespace
