// Menu items and window buttons bound to the conditions of the commands they run.
#include <string>

#include "engine_fixture.h"
#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"

using namespace vr;
using namespace enginetest;

namespace {

// Menu items, window buttons and button hooks are global and outlive a test, so the fixture
// empties them after each one; otherwise the counts and positions expected below would depend on
// which test ran before.
class Registry : public Engine {
protected:
    void TearDown() override
    {
        clear_menu_items();
        // A first argument of -1 removes the window's buttons instead of adding one.
        for (int w = 0; w < kWindowEntries; ++w)
            add_window_button(-1, w, 0, 0, nullptr, 0);
        // Reset only after the buttons are removed, so a destroy_button hook set by a test is
        // still in place for those removals.
        button_hooks = ButtonHooks{};
        Engine::TearDown();
    }
};

TEST_F(Registry, ConditionOfACommandText)
{
    const int cond = definitions.commands[ROW_AVAIL].condition;
    // Were the condition kAlwaysAvailable, the rows that find lens_setup could not be told from
    // those that find no condition.
    ASSERT_NE(cond, kAlwaysAvailable);
    struct Case {
        const char* text;
        // Case, leading blanks and arguments don't matter, and a leading precmd, gwx or gwe is
        // looked through to the command behind it. An unknown name or an empty text counts as
        // always available.
        int condition;
    } cases[] = {
        {"lens_setup", cond},
        {"  LENS_SETUP 1, 2", cond},
        {"precmd 2; lens_setup", cond},
        {"PRECMD; lens_setup", cond},
        {"gwx lens_setup", cond},
        {"gwe(\"lens_setup\")", cond},
        {"get_title_line 3", kAlwaysAvailable},
        {"nosuchcommand", kAlwaysAvailable},
        {"", kAlwaysAvailable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command_condition_of_string(c.text), c.condition) << c.text;
}

TEST_F(Registry, MenuItemsFollowTheirConditions)
{
    const char* copy = register_menu_item(101, 7, 1, "lens_setup");
    EXPECT_STREQ(copy, "lens_setup");
    // Always available: not kept.
    EXPECT_STREQ(register_menu_item(102, 7, 2, "get_title_line 3"), "get_title_line 3");
    register_menu_item(0, 7, 3, "lens_setup");  // no id: not kept
    ASSERT_EQ(menu_items.size(), 1u);

    int old_state = -1, new_state = -1, value = -1, menu = -1;
    // Each call hands out one item whose state changed and remembers the new state: 101 goes from
    // 1 to 0, the next call finds nothing and returns 0 with menu 0, and once flag 24 is set 101
    // comes back as 0 to 1.
    EXPECT_EQ(next_menu_item_state(&old_state, &new_state, &value, &menu), 101u);
    EXPECT_EQ(old_state, 1);
    EXPECT_EQ(new_state, 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(menu, 7);
    EXPECT_EQ(next_menu_item_state(&old_state, &new_state, &value, &menu), 0u);
    EXPECT_EQ(menu, 0);
    flag_set(24);
    EXPECT_EQ(next_menu_item_state(&old_state, &new_state, &value, &menu), 101u);
    EXPECT_EQ(old_state, 0);
    EXPECT_EQ(new_state, 1);

    // Before the pool exists nothing is copied or kept.
    std::vector<char> saved;
    // Swapping with an empty vector takes the pool's storage away; the second swap puts the same
    // block back, so texts copied earlier stay where they were.
    saved.swap(menu_string_pool.block);
    EXPECT_STREQ(register_menu_item(103, 7, 4, "lens_setup"), "");
    saved.swap(menu_string_pool.block);
    EXPECT_EQ(menu_items.size(), 1u);
}

TEST_F(Registry, WindowButtonsReportOnlyChanges)
{
    // Static because the hook's lambda captures nothing, and because TearDown can still call it
    // after the test body has ended.
    static std::vector<int> destroyed;
    destroyed.clear();
    button_hooks.destroy_button = [](int w) { destroyed.push_back(w); };
    ASSERT_EQ(add_window_button(0, 8, 501, 8, "lens_setup", 1), 0);
    ASSERT_EQ(add_window_button(0, 8, 502, 8, "get_title_line 3", 2), 0);
    // Windows run from 0 to kWindowEntries - 1, so this one is just past the end and is refused
    // with -10.
    EXPECT_EQ(add_window_button(0, kWindowEntries, 503, 0, "get_title_line", 3), -10);
    EXPECT_EQ(window_button_count(8), 2);
    EXPECT_STREQ(window_button_text(8, 1), "get_title_line 3");
    int enabled = -1;
    // The return value is the button's id on a change and 0 otherwise, but enabled is filled in
    // either way, here from -1 to 0.
    EXPECT_EQ(window_button_state(8, 0, &enabled), 0);  // disabled from the start
    EXPECT_EQ(enabled, 0);
    flag_set(24);
    EXPECT_EQ(window_button_state(8, 0, &enabled), 501);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(window_button_state(8, 0, &enabled), 0);
    EXPECT_EQ(window_button_state(8, 1, &enabled), 0);
    add_window_button(-1, 8, 0, 0, nullptr, 0);
    EXPECT_EQ(window_button_count(8), 0);
    EXPECT_EQ(destroyed, (std::vector<int>{501, 502}));
}

TEST_F(Registry, PreCommandTakesTheClickOver)
{
    static std::string ran;
    ran.clear();
    button_hooks.run_menu_command = [](const char* text) { ran = text; };
    button_hooks.button_corner = [](int, int* x, int* y) {
        *x = 40;
        *y = 300;
        return true;
    };
    // The capture mode left by the pre-command decides the click: 2 makes the button's whole text
    // go to run_menu_command, with 2 as the prompt style and the button's corner as the popup
    // position.
    set_handler(ROW_PRECMD, [] {
        argument_capture_mode = 2;
        return 0;
    });
    add_window_button(0, 9, 601, 9, "precmd; lmo", 1);
    add_window_button(0, 9, 602, 9, "lmo", 2);
    EXPECT_EQ(window_button_click(9, 1), 0);  // no pre-command: an ordinary press
    EXPECT_EQ(ran, "");
    EXPECT_EQ(window_button_click(9, 0), 0);  // button number 0 is the one taken over
    EXPECT_EQ(ran, "precmd; lmo");
    EXPECT_EQ(choice_prompt_style, 2);
    EXPECT_EQ(choice_popup_x, 40);
    EXPECT_EQ(choice_popup_y, 300);
    EXPECT_EQ(argument_capture_mode, 0);  // restored after the pre-command

    // A pre-command that does not ask for capture leaves the click to the caller.
    ran.clear();
    set_handler(ROW_PRECMD, [] { return 0; });
    add_window_button(0, 9, 603, 9, "x precmd; lmo", 3);
    // The click returns 0 whether or not it is taken over, so only the emptied ran shows that the
    // hook was not called.
    EXPECT_EQ(window_button_click(9, 2), 0);
    EXPECT_EQ(ran, "");
}

}  // namespace
