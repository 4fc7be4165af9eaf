// The status bar's panes laid out from the UI font's text extents, and the tip-of-the-day
// window: its tips file, the tip it starts with, the one it keeps for the next run, a missing
// file, its buttons and keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "framework/command/command_line.h"
#include "framework/command/definition_store.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/status_panes.h"
#include "framework/windows/text_views.h"
#include "framework/windows/tip_of_day.h"
#include "framework/windows/window_table.h"
#include "platform/env.h"
#include "platform/ui_fonts.h"
#include "platform/ui_headless.h"
#include "platform/ui_metrics.h"

namespace {

using namespace vr;

class MainFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_window_table_for_tests();
        pf::set_env("VRROOT", VORN_BUILD_ROOT);
        pf::set_env("VRDATA", std::string(VORN_BUILD_ROOT) + "/private");
        tvo_set_app_prefix("vr");
        ASSERT_EQ(tvo_init_dirs(), 0);
        ASSERT_EQ(open_message_file(), 0);
        init_text_views();
        std::string why;
        ASSERT_TRUE(pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why)) << why;
        ASSERT_EQ(create_main_window(1), 0);
        ASSERT_EQ(register_window_classes(), 0);
        main_loop_running = true;
        place_main_frame();
        pf::show_window(get_status_bar(), pf::kShowNoActivate);
        reset_status_panes_for_tests();
        reset_tip_of_day_for_tests();
    }
    void TearDown() override
    {
        reset_tip_of_day_for_tests();
        close_message_file();
        main_loop_running = false;
        reset_window_table_for_tests();
        pf::ui_reset();
    }
    static int extent(const char* t) { return pf::text_extent(pf::kFontVariable, t); }
};

TEST_F(MainFrame, PanesAreTheirTextsWideWithThreeBordersAndOneBetween)
{
    char texts[16][128] = {};
    std::strcpy(texts[0], "Focal length: 100.0");
    std::strcpy(texts[2], "F-number: 5.000");  // an empty pane between them takes no room
    std::strcpy(texts[3], "Units: mm");
    update_status_panes(4, texts);
    EXPECT_EQ(status_border, 2);
    pf::Win bar = get_status_bar();
    int a = extent("Focal length: 100.0") + 6;
    int b = a + 2 + extent("F-number: 5.000") + 6;
    int c = b + 2 + extent("Units: mm") + 6;
    EXPECT_EQ(pf::status_parts(bar), (std::vector<int>{a, b, c}));
    EXPECT_EQ(pf::status_text(bar, 1), "F-number: 5.000");
    // Only count texts are laid out.
    update_status_panes(1, texts);
    EXPECT_EQ(pf::status_parts(bar), (std::vector<int>{a}));
}

TEST_F(MainFrame, TextsWiderThanTheFrameEndWithAPaneToTheRightEdge)
{
    int width = pf::client_rect(get_main_window()).width();
    char texts[16][128] = {};
    int n = 0;
    // Panes of about 120 pixels until well past the frame's width.
    for (; n < 16; ++n)
        std::snprintf(texts[n], sizeof texts[n], "Pane number %02d text", n);
    update_status_panes(16, texts);
    const std::vector<int>& parts = pf::status_parts(get_status_bar());
    int each = extent("Pane number 00 text") + 6;
    // The pane whose right edge passes the width is the last one and reaches the end.
    int inside = 0, edge = 0;
    while (edge + (inside ? 2 : 0) + each <= width) {
        edge += (inside ? 2 : 0) + each;
        ++inside;
    }
    ASSERT_EQ(static_cast<int>(parts.size()), inside + 1);
    EXPECT_EQ(parts.back(), -1);
    EXPECT_EQ(parts[static_cast<std::size_t>(inside) - 1], edge);
    EXPECT_EQ(pf::status_text(get_status_bar(), inside), texts[inside]);
}

TEST_F(MainFrame, EveryTextEmptyShowsOneEmptyPane)
{
    char texts[16][128] = {};
    std::strcpy(texts[0], "Units: mm");
    update_status_panes(16, texts);
    texts[0][0] = '\0';
    update_status_panes(16, texts);  // the empty text clears the stored one
    EXPECT_STREQ(stored_status_text(0), "");
    EXPECT_EQ(pf::status_parts(get_status_bar()), (std::vector<int>{-1}));
    EXPECT_EQ(pf::status_text(get_status_bar(), 0), "");
}

class TipOfDay : public MainFrame {
protected:
    std::string path;
    void SetUp() override
    {
        MainFrame::SetUp();
        ASSERT_EQ(layout_preferences(), 0);
        char name[] = "/tmp/vorn-tips-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        tips_file_override = path;
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        set_pref_int(22, 0);
        MainFrame::TearDown();
    }
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void show() { pf::send_message(tip_window(), pf::kWmUser, 0, 0); }
};

TEST_F(TipOfDay, TheTipsAreTheNonEmptyLinesOfTheFile)
{
    EXPECT_EQ(read_tips("first\r\n\nsecond\n\r\nthird"), (std::vector<std::string>{"first", "second", "third"}));
    std::string long_line(9000, 'x');
    std::vector<std::string> cut = read_tips(long_line + "\nnext\n");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].size(), 8191u);
    EXPECT_TRUE(read_tips("").empty());
}

TEST_F(TipOfDay, AStoredNextTipPastTheEndShowsTheFirstAndKeepsTheSecond)
{
    write("Tip one\n\nTip two\nTip three\n");
    set_pref_int(22, 7);
    show();
    ASSERT_TRUE(pf::is_visible(tip_window()));
    EXPECT_EQ(shown_tip_text(), "Tip one");
    EXPECT_EQ(next_tip, 1);
    EXPECT_FALSE(pf::is_enabled(get_main_window()));
    // Next Tip walks on, wrapping to the first.
    pf::send_message(tip_window(), pf::kWmCommand, pf::make_wparam(kTipNext, 0), 0);
    EXPECT_EQ(shown_tip_text(), "Tip two");
    EXPECT_EQ(next_tip, 2);
    pf::send_message(tip_window(), pf::kWmCommand, pf::make_wparam(kTipNext, 0), 0);
    pf::send_message(tip_window(), pf::kWmCommand, pf::make_wparam(kTipNext, 0), 0);
    EXPECT_EQ(shown_tip_text(), "Tip one");
    EXPECT_EQ(next_tip, 1);
    pf::send_message(tip_window(), pf::kWmCommand, pf::make_wparam(kTipClose, 0), 0);
    EXPECT_FALSE(pf::is_visible(tip_window()));
    EXPECT_TRUE(pf::is_enabled(get_main_window()));
    EXPECT_EQ(pref_int(22), 1);  // kept for the next run through the ini file
    // The next opening starts there.
    show();
    EXPECT_EQ(shown_tip_text(), "Tip two");
    EXPECT_EQ(next_tip, 2);
}

TEST_F(TipOfDay, AMissingFileShowsTheMessageAndNextTipDoesNothing)
{
    std::remove(path.c_str());
    show();
    EXPECT_EQ(shown_tip_text(), message_text(kTipNoFile));
    EXPECT_FALSE(shown_tip_text().empty());
    pf::send_message(tip_window(), pf::kWmCommand, pf::make_wparam(kTipNext, 0), 0);
    EXPECT_EQ(shown_tip_text(), message_text(kTipNoFile));
}

TEST_F(TipOfDay, KeysMoveTheFocusBoxNextClosePressAndClose)
{
    write("Only tip\n");
    show();
    EXPECT_EQ(tip_focus(), kTipBox);
    struct Step {
        int control, key;
        bool shift;
        int focus_after;
    } steps[] = {
        {kTipBox, pf::kKeyTab, false, kTipNext},      {kTipNext, pf::kKeyTab, false, kTipClose},
        {kTipClose, pf::kKeyTab, false, kTipBox},     {kTipBox, pf::kKeyTab, true, kTipClose},
        {kTipClose, pf::kKeyLeft, false, kTipNext},   {kTipNext, pf::kKeyUp, false, kTipBox},
        {kTipBox, pf::kKeyRight, false, kTipNext},    {kTipNext, pf::kKeyDown, false, kTipClose},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(tip_button_key(s.control, s.key, s.shift));
        EXPECT_EQ(tip_focus(), s.focus_after) << s.control << " " << s.key;
    }
    // Space presses the focused control; Enter on the box acts as Space.
    bool was = tip_box_checked();
    EXPECT_TRUE(tip_button_key(kTipBox, pf::kKeySpace, false));
    EXPECT_NE(tip_box_checked(), was);
    EXPECT_TRUE(tip_button_key(kTipBox, pf::kKeyEnter, false));
    EXPECT_EQ(tip_box_checked(), was);
    EXPECT_TRUE(pf::is_visible(tip_window()));
    EXPECT_FALSE(tip_button_key(kTipBox, 'A', false));
    // Enter elsewhere and Escape close the window.
    EXPECT_TRUE(tip_button_key(kTipNext, pf::kKeyEnter, false));
    EXPECT_FALSE(pf::is_visible(tip_window()));
    show();
    EXPECT_TRUE(tip_button_key(kTipBox, pf::kKeyEscape, false));
    EXPECT_FALSE(pf::is_visible(tip_window()));
}

// The tip window holds the keyboard from its showing: the terminal's keys reach its buttons
// through the command line's dispatcher and their characters are swallowed; Shift+Escape still
// cancels the input; a typed line gives the keyboard back to the command line, so later keys
// are the command line's again while the window stays open.
TEST_F(TipOfDay, TheTerminalsKeysReachTheTipWindowUntilALineIsTyped)
{
    const CommandLineHooks saved = command_line_hooks;
    command_line_hooks.window_holding_keyboard = tip_window_key;
    auto type = [](const char* script) {
        pf::ui_set_input_text(script);
        for (pf::UiEvent ev = pf::ui_wait_event(); ev.kind != pf::kUiQuit; ev = pf::ui_wait_event())
            dispatch_input_message(ev);
    };
    write("First\nSecond\nThird\n");
    show();
    ASSERT_TRUE(tip_window_holds_keyboard());
    set_command_line_text("");
    type("\\k Tab\n\\k Space\n");  // to Next Tip, pressed
    EXPECT_EQ(tip_focus(), kTipNext);
    EXPECT_EQ(shown_tip_text(), "Second");
    type("\\k Shift+Tab\n\\k Space\n\\k Left\n");  // back to the box, switched, to Close
    EXPECT_EQ(tip_focus(), kTipClose);
    EXPECT_NE(tip_box_checked(), tips_at_start_switch != 0);
    EXPECT_EQ(pf::ui_command_line.text, "");
    EXPECT_EQ(pending_command, nullptr);
    type("\\k Enter\n");  // Enter on Close closes the window; its character finds an empty line
    EXPECT_FALSE(pf::is_visible(tip_window()));
    EXPECT_FALSE(tip_window_holds_keyboard());
    pending_command = nullptr;

    show();
    type("\\e\n");  // plain Escape is the window's: it closes
    EXPECT_FALSE(pf::is_visible(tip_window()));

    show();
    type("\\k Shift+Escape\n");  // not the window's
    EXPECT_TRUE(pf::is_visible(tip_window()));
    EXPECT_TRUE(tip_window_holds_keyboard());
    type("ab\n");
    EXPECT_TRUE(pf::is_visible(tip_window()));
    EXPECT_FALSE(tip_window_holds_keyboard());
    ASSERT_NE(pending_command, nullptr);
    EXPECT_STREQ(pending_command, "ab");
    pending_command = nullptr;
    type("\\k Tab\n");  // the command line's again
    EXPECT_EQ(tip_focus(), kTipBox);
    command_line_hooks = saved;
}

}  // namespace
