// Bars on real windows with the installed definitions and lists: the command bar's Run, Cancel
// and Help buttons and its text column, a definition button pressed from the terminal running
// its command, buttons greyed and enabled again on the idle refresh, the choices marked for a
// window's bars, and the menus rebuilt after the definitions changed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/command/command_line.h"
#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/system_commands.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/menus.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "platform/env.h"
#include "platform/presenter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"
#include "tests/command/typed_lines.h"

namespace {

using namespace vr;

class BarWindows : public ::testing::Test {
protected:
    test::TypedLines typed;
    void SetUp() override
    {
        typed.open({});
        if (HasFatalFailure())
            return;
        reset_window_table_for_tests();
        reset_button_bars_for_tests();
        reset_menus_for_tests();
        command_line_reset();
        pf::set_env("VRROOT", VORN_BUILD_ROOT);
        init_text_views();
        std::string why;
        ASSERT_TRUE(pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why)) << why;
        ASSERT_EQ(create_main_window(1), 0);
        ASSERT_EQ(register_window_classes(), 0);
        place_main_frame();
        ASSERT_EQ(lists_reset_string_pool(), 0);
        ASSERT_NE(build_menu(message_text(kMainMenuName), get_main_window(), 1), 0);
        button_hooks.run_menu_command = run_menu_command;
        install_bar_button_hooks();
        typed.start();  // the window set-up took the output over; the records take it back
    }
    void TearDown() override
    {
        pending_command = nullptr;
        button_hooks.run_menu_command = nullptr;
        button_hooks.destroy_button = nullptr;
        button_hooks.delete_tool_tip = nullptr;
        for (auto& [row, condition] : poked)
            definitions.commands[static_cast<std::size_t>(row)].condition = condition;
        reset_button_bars_for_tests();
        reset_menus_for_tests();
        reset_window_table_for_tests();
        pf::ui_reset();
        typed.close();
    }
    void needs_lens(const char* name)
    {
        int row = lookup_name(name);
        poked.emplace_back(row, definitions.commands[static_cast<std::size_t>(row)].condition);
        definitions.commands[static_cast<std::size_t>(row)].condition = 0;
    }
    // The main frame's bar made of bar 1 alone (New, Open, Save and the right-hand Lis).
    static WindowRecord& main_bar_one()
    {
        WindowRecord& e = window_table[kEntryMain];
        const std::int8_t set[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(e.bar_set, set, sizeof set);
        EXPECT_EQ(build_button_bars(kEntryMain), 0);
        return e;
    }
    static pf::Win child(pf::Win parent, int id)
    {
        for (pf::Win k : pf::children_of(parent))
            if (pf::control_id(k) == id)
                return k;
        return 0;
    }
    std::vector<std::pair<int, std::uint8_t>> poked;
};

TEST_F(BarWindows, CommandBarPlacesRunCancelHelpAndItsTextColumn)
{
    WindowRecord& e = window_table[kEntryCommand];
    std::memset(e.bar_set, 0, sizeof e.bar_set);
    ASSERT_EQ(build_button_bars(kEntryCommand), 0);
    // No definition buttons: L = R = 0. The pictures are 16 x 13: the buttons are 20 x 17, one
    // under the other from y 2; the text column starts at 20 + 0 + 2 and is W - 20 - 0 - 0 - 12
    // wide.
    const int W = e.max_track_width;
    for (int i = 0; i < 3; ++i) {
        pf::Win b = child(e.bar, 16 + i);
        ASSERT_NE(b, 0);
        EXPECT_EQ(pf::window_rect(b), (pf::Rect{0, 2 + 17 * i, 20, 19 + 17 * i})) << i;
    }
    pf::Win line = child(e.bar, 12);
    ASSERT_NE(line, 0);
    EXPECT_EQ(pf::window_rect(line).left, 22);
    EXPECT_EQ(pf::window_rect(line).width(), W - 20 - 12);
    EXPECT_EQ(pf::window_rect(line).top, variable_font_height + 1);
    EXPECT_EQ(pf::window_rect(window_table[0].message_line).left, 22);
    // The bar is as high as its buttons' column needs or the command bar's height.
    EXPECT_EQ(e.bar_height, command_bar_height);
}

TEST_F(BarWindows, HelpWithAnEmptyCommandLineOpensTheContentsAndWithACommandItsTopic)
{
    WindowRecord& e = window_table[kEntryCommand];
    ASSERT_EQ(build_button_bars(kEntryCommand), 0);
    pf::ui_command_line.text.clear();
    EXPECT_EQ(button_direction("3 help"), "");
    if (output_line_state.length > 0)
        output_flush_line();
    ASSERT_FALSE(typed.lines.empty());
    EXPECT_EQ(typed.lines.back(), std::string("[help] ") + help_file_path() + " 0");
    pf::ui_command_line.text = "history";
    EXPECT_EQ(button_direction("3 help"), "");
    if (output_line_state.length > 0)
        output_flush_line();
    EXPECT_EQ(typed.lines.back(), std::string("[help] ") + help_file_path() + " cmdh/history.htm");
    (void)e;
}

TEST_F(BarWindows, ADefinitionButtonRunsItsCommandAndGreysWithIt)
{
    needs_lens("lis");
    WindowRecord& e = window_table[kEntryMain];
    std::int8_t set[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(e.bar_set, set, sizeof set);
    ASSERT_EQ(build_button_bars(kEntryMain), 0);
    // bar1: New, Open, Save and the right-hand Lis.
    ASSERT_EQ(window_button_count(kEntryMain), 4);
    EXPECT_STREQ(window_button_text(kEntryMain, 3), "lis");
    // Text buttons, 14 high: the main frame's bar is 3 + 14 + 1 + 1.
    EXPECT_EQ(e.bar_height, 19);
    EXPECT_EQ(pf::window_rect(get_mdi_client()).top, 19);
    EXPECT_EQ(button_direction("0 1"), "");
    EXPECT_STREQ(pending_command, "new_lens");
    pending_command = nullptr;
    // Lis needs a lens: pressed without one it does nothing.
    refresh_command_states(1);
    EXPECT_EQ(button_direction("0 4"), "");
    EXPECT_EQ(pending_command, nullptr);
    flag_set(24);
    refresh_command_states(1);
    EXPECT_EQ(button_direction("0 4"), "");
    EXPECT_STREQ(pending_command, "lis");
    pending_command = nullptr;
    flag_clear(24);
    EXPECT_NE(button_direction("0 5"), "");
    EXPECT_NE(button_direction("9 1"), "");
    // A click on New (pressed and released over it) runs its command as well; released away
    // from it, nothing.
    pf::Win first = 0;
    for (pf::Win k : pf::children_of(e.bar))
        if (pf::control_id(k) == 20)
            first = k;
    ASSERT_NE(first, 0);
    pf::send_message(first, pf::kWmLButtonDown, pf::kMkLButton, pf::make_size(3, 3));
    pf::send_message(first, pf::kWmLButtonUp, 0, pf::make_size(300, 3));
    EXPECT_EQ(pending_command, nullptr);
    pf::send_message(first, pf::kWmLButtonDown, pf::kMkLButton, pf::make_size(3, 3));
    pf::send_message(first, pf::kWmLButtonUp, 0, pf::make_size(3, 3));
    EXPECT_STREQ(pending_command, "new_lens");
    pending_command = nullptr;
}

// The tool tips of bar 1 (New "Start a new lens", Save "Save the lens~~No lens to save", Lis)
// and of the command bar's own buttons: a plain tip shows its text, a two-state tip the text of
// the command's availability, asked for at each showing; a button is raised while its tip shows
// and flat again when it goes; a greyed button stays flat.
TEST_F(BarWindows, ToolTipsShowTheirTextsAndRaiseTheButtons)
{
    needs_lens("file_save_as");
    WindowRecord& e = main_bar_one();
    ASSERT_EQ(build_button_bars(kEntryCommand), 0);
    refresh_command_states(1);
    const pf::Win tip = bar_tool_tip();
    ASSERT_NE(tip, 0);
    EXPECT_EQ(pf::owner_of(tip), get_main_window());
    const pf::Win fresh = child(e.bar, 20), save = child(e.bar, 22);
    const pf::Win run = child(window_table[kEntryCommand].bar, 16);
    ASSERT_TRUE(fresh && save && run);
    const pf::Colour light = pf::sys_colour(pf::kColourButtonHighlight), face = pf::sys_colour(pf::kColourButtonFace);
    struct Case {
        const char* what;
        pf::Win button;
        bool lens;
        const char* text;
        bool raised;
    } cases[] = {
        {"plain", fresh, false, "Start a new lens", true},
        {"two-state, unavailable", save, false, "No lens to save", false},
        {"two-state, available", save, true, "Save the lens", true},
        {"Run", run, false, message_text(kRunTip), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lens) flag_set(24); else flag_clear(24);
        refresh_command_states(1);
        const std::string want = c.text;
        ASSERT_TRUE(pf::tool_tip_hover(tip, c.button));
        EXPECT_EQ(pf::tool_tip_shown_for(tip), c.button);
        EXPECT_TRUE(pf::is_visible(tip));
        EXPECT_EQ(pf::window_text(tip), want);
        // Sized to the text, 20 under the button's corner.
        const pf::Rect r = pf::window_rect(tip);
        EXPECT_EQ(r.width(), pf::text_extent(pf::kFontVariable, want) + 8);
        EXPECT_EQ(r.top, pf::client_to_screen(c.button, pf::Point{0, 0}).y + 20);
        EXPECT_EQ(pf::get_pixel(pf::window_raster(c.button), 0, 0), c.raised ? light : face);
        pf::tool_tip_pop(tip);
        EXPECT_FALSE(pf::is_visible(tip));
        EXPECT_EQ(pf::get_pixel(pf::window_raster(c.button), 0, 0), face);
    }
    flag_clear(24);
    // Buttons built again leave the tip control with only the new buttons.
    ASSERT_EQ(build_button_bars(kEntryMain), 0);
    EXPECT_FALSE(pf::is_window(fresh));
    EXPECT_FALSE(pf::tool_tip_has(tip, fresh));
    EXPECT_TRUE(pf::tool_tip_has(tip, child(e.bar, 20)));
    EXPECT_EQ(bar_tool_tip(), tip);
}

// The owner-drawn buttons: a whole redraw draws a definition button greyed or normal, flat or
// (while held) pressed; a press and its release draw an enabled button pressed and flat, while a
// greyed one and a held one keep their looks.
TEST_F(BarWindows, DrawItemsFollowThePressedStateAndTheCommandsState)
{
    needs_lens("lis");
    WindowRecord& e = main_bar_one();
    refresh_command_states(1);
    const pf::Win fresh = child(e.bar, 20), lis = child(e.bar, 23);
    ASSERT_TRUE(fresh && lis);
    const pf::Colour frame = pf::sys_colour(pf::kColourWindowFrame), face = pf::sys_colour(pf::kColourButtonFace);
    auto draw = [&](pf::Win b, int action, bool selected) {
        pf::DrawItem d{b, pf::control_id(b), action, selected};
        return pf::send_message(e.bar, pf::kWmDrawItem, static_cast<pf::WParam>(d.id), reinterpret_cast<pf::LParam>(&d));
    };
    auto corner = [](pf::Win b) { return pf::get_pixel(pf::window_raster(b), 0, 0); };
    EXPECT_EQ(draw(fresh, pf::kDrawSelect, true), 1);
    EXPECT_EQ(corner(fresh), frame);  // pressed: the dark edge on top
    draw(fresh, pf::kDrawSelect, false);
    EXPECT_EQ(corner(fresh), face);
    draw(lis, pf::kDrawSelect, true);  // greyed: not pressed
    EXPECT_EQ(corner(lis), face);
    held_button = fresh;
    draw(fresh, pf::kDrawSelect, false);  // held: stays pressed
    draw(fresh, pf::kDrawEntire, false);
    EXPECT_EQ(corner(fresh), frame);
    release_pressed_button();
    EXPECT_EQ(corner(fresh), face);
}

// The prompt label shows its two lines from a common offset; the prompt scroll bar (19) shows
// while a line is wider than the text column, and the message line is narrower by its width
// (two arrows and 17) meanwhile. Scrolling right stops once both rests fit, left at the start.
TEST_F(BarWindows, APromptWiderThanTheColumnScrollsACharacterAtATime)
{
    ASSERT_EQ(build_button_bars(kEntryCommand), 0);
    const WindowRecord& e = window_table[kEntryCommand];
    const pf::Win scroll = child(e.bar, 19);
    pf::Win label = 0;
    for (pf::Win k : pf::children_of(e.bar))
        if (!label && pf::window_class(k) == "Static" && k != window_table[0].message_line)
            label = k;
    ASSERT_TRUE(scroll && label);
    const int width = pf::client_rect(label).width();
    const int message = pf::window_rect(window_table[0].message_line).width();
    const int bar = 2 * pf::metric(pf::kScrollArrowWidth) + 17;
    show_prompt_label("Radius?");
    EXPECT_FALSE(pf::is_visible(scroll));
    EXPECT_EQ(pf::window_text(label), "Radius?\n");
    EXPECT_FALSE(scroll_prompt(pf::kSbLineDown));
    // A second line of x, one x too wide for the column and then 4 more: 5 steps to fit.
    std::string two;
    while (pf::text_extent(pf::kFontVariable, two) <= width)
        two += "x";
    two += "xxxx";
    show_prompt_label(("First\n" + two).c_str());
    EXPECT_TRUE(pf::is_visible(scroll));
    EXPECT_EQ(pf::window_rect(window_table[0].message_line).width(), message - bar);
    EXPECT_FALSE(scroll_prompt(pf::kSbLineUp));
    int moved = 0;
    while (scroll_prompt(pf::kSbLineDown))
        ++moved;
    EXPECT_EQ(moved, 5);
    EXPECT_EQ(pf::window_text(label), std::string("\n") + two.substr(5));
    EXPECT_TRUE(scroll_prompt(pf::kSbLineUp));
    EXPECT_EQ(pf::window_text(label), std::string("t\n") + two.substr(4));
    // The scroll message reaches it through the bar.
    pf::send_message(e.bar, pf::kWmHScroll, pf::kSbLineUp, static_cast<pf::LParam>(scroll));
    EXPECT_EQ(pf::window_text(label), std::string("st\n") + two.substr(3));
    show_prompt_label(" ");
    EXPECT_FALSE(pf::is_visible(scroll));
    EXPECT_EQ(pf::window_rect(window_table[0].message_line).width(), message);
}

TEST_F(BarWindows, ChoicesNamingAWindowsBarsAreMarked)
{
    // A list of bar choices as the prompt shows them: the sixth character takes the mark.
    char a[] = "Bar  ~ one", b[] = "Bar  ~ two", c[] = "Bar  ~ six", d[] = "Short", e[] = "None   x";
    current_list[0] = {a, "1"};
    current_list[1] = {b, "2"};
    current_list[2] = {c, "6"};
    current_list[3] = {d, "1"};
    current_list[4] = {e, "0"};
    current_list_count = 5;
    std::int8_t set[8] = {1, -6, 0, 0, 0, 0, 0, 0};
    std::memcpy(window_table[kEntryMain].bar_set, set, sizeof set);
    mark_window_choices(1);
    EXPECT_STREQ(a, "Bar  * one");
    EXPECT_STREQ(b, "Bar  ~ two");
    EXPECT_STREQ(c, "Bar  * six");  // a new-row entry (-6) counts too
    EXPECT_STREQ(d, "Short");       // too short for the mark
    EXPECT_STREQ(e, "None   x");    // value 0 is no bar
    current_list_count = 0;
}

TEST_F(BarWindows, RebuildMakesNewMenusAndNeedsAMainMenu)
{
    int before = main_menu;
    ASSERT_NE(before, 0);
    ASSERT_EQ(rebuild_menus(), 0);
    EXPECT_NE(main_menu, 0);
    EXPECT_EQ(menu_of(before), nullptr);  // the old menu is gone, a new one stands
    EXPECT_NE(menu_direction("File/Open..."), "there is no menu");
    pending_command = nullptr;
    // Without a main menu there is nothing to rebuild.
    reset_menus_for_tests();
    EXPECT_EQ(rebuild_menus(), 0);
    EXPECT_EQ(main_menu, 0);
}

}  // namespace
