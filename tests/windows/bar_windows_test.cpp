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
        typed.start();  // the window set-up took the output over; the records take it back
    }
    void TearDown() override
    {
        pending_command = nullptr;
        button_hooks.run_menu_command = nullptr;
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
