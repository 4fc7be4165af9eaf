/*
 * Prints lines through the output layer and checks which of them the text views end up holding,
 * and how text windows open, close and scroll. Text reaches a view according to shared globals:
 * output_window 3 sends it to view 3, and sheet_header_rows turns the first rows aside into a
 * separate header view. The fixture therefore resets that state before each test and opens window
 * 1 alone. References taken to a view stay bound to the global array, so they show the effect of
 * later calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"
#include "framework/windows/text_views.h"

namespace {

class TextViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        vr::output_reset_for_tests();
        ASSERT_EQ(vr::init_text_views(), 0);
        vr::main_loop_running = true;
        vr::text_window_open[1] = true;
        vr::text_window_open[2] = false;
        vr::page_restart = false;
    }
    void TearDown() override { vr::output_reset_for_tests(); }
    void print_lines(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            vr::print_format("line %d\n", i);
    }
};

}  // namespace

TEST_F(TextViews, RingKeepsTheLast1999LinesWithPageModeOff)
{
    vr::output_prefs.output_page_mode = 0;
    print_lines(1, 2000);
    const vr::TextView& v = vr::text_views[1];
    EXPECT_EQ(v.count, 1999);
    EXPECT_STREQ(vr::text_view_line(v, 0), "line 2");
    EXPECT_STREQ(vr::text_view_line(v, 1998), "line 2000");
}

// Here the lines beyond the page are dropped instead of the oldest: of 2500 lines, 1 to 1999 stay.
TEST_F(TextViews, PageModeKeepsTheFirstPageOfOneCommand)
{
    vr::page_restart = true;
    print_lines(1, 2500);
    const vr::TextView& v = vr::text_views[1];
    EXPECT_EQ(v.count, 1999);
    EXPECT_STREQ(vr::text_view_line(v, 1998), "line 1999");
    // The next command starts a new page at the top.
    vr::page_restart = true;
    vr::output_text("\n");  // an empty line does not start the page
    vr::output_text("next\n");
    EXPECT_STREQ(vr::text_view_line(vr::text_views[1], v.count - 1), "next");
    // The lines lie in a ring, so the newest is in slot (head + count - 1) modulo capacity; top
    // naming that slot means the new page begins with "next".
    EXPECT_EQ(v.top, (v.head + v.count - 1) % v.capacity);
}

TEST_F(TextViews, SheetViewFillsOnceAndOverflows)
{
    vr::output_window = 3;
    // Two rows more than the view takes, so the count stops at 1999 and the overflow flag is set
    // until the view is cleared.
    for (int i = 0; i < 2001; ++i)
        vr::output_text("row@@x@\n");
    EXPECT_EQ(vr::text_views[3].count, 1999);
    EXPECT_TRUE(vr::view_overflow);
    vr::clear_text_view(3, 0);
    EXPECT_FALSE(vr::view_overflow);
    EXPECT_EQ(vr::text_views[3].count, 0);
}

TEST_F(TextViews, HeaderRowsGoToTheHeaderView)
{
    vr::sheet_header_rows = 2;
    vr::output_window = 3;
    vr::output_text("h1\nh2\nbody\n");
    EXPECT_EQ(vr::sheet_header_view.count, 2);
    EXPECT_EQ(vr::text_views[3].count, 1);
    EXPECT_STREQ(vr::text_view_line(vr::text_views[3], 0), "body");
    vr::sheet_header_rows = 0;
}

TEST_F(TextViews, DescriptorsAreCutToWhatTheViewKeeps)
{
    vr::output_window = 3;
    std::string line;
    for (int i = 0; i < 45; ++i)
        vr::output_field_tag(0x100, i), vr::output_text("x");
    vr::output_newline();
    EXPECT_EQ(vr::text_view_descriptor(vr::text_views[3], 0)[0], 240);
}

TEST_F(TextViews, TheLastTextWindowCannotBeClosed)
{
    // Window 1 is the only one open, so closing it is refused. Once window 2 is open it may be
    // closed, output falls back to window 1, and that one is again the last.
    EXPECT_EQ(vr::close_text_window(1), -118);
    EXPECT_EQ(vr::activate_text_window(2, 0, 0), 0);  // had to be opened
    EXPECT_EQ(vr::output_text_window, 2);
    EXPECT_EQ(vr::close_text_window(2), 0);
    EXPECT_EQ(vr::output_text_window, 1);
    EXPECT_EQ(vr::close_text_window(1), -118);
}

TEST_F(TextViews, ClearTextWindowEmptiesRingAndHistory)
{
    vr::output_real(3.5);
    vr::output_newline();
    vr::clear_text_window();
    EXPECT_EQ(vr::text_views[1].count, 0);
    EXPECT_EQ(vr::get_output_value(1, 1), 0.0);
}

// Left and Right move the first shown column one at a time, no further than the widest line
// (its length and 2) less the visible columns allows.
TEST_F(TextViews, ColumnsScrollUpToTheWidestLine)
{
    vr::output_prefs.output_page_mode = 0;
    vr::TextView& v = vr::text_views[1];
    vr::resize_text_view(1, 10 * v.char_width, 5 * v.line_height + 4);
    ASSERT_EQ(v.visible_columns, 11);
    vr::print_format("%s\n", std::string(20, 'x').c_str());
    ASSERT_EQ(v.widest, 22);
    EXPECT_FALSE(vr::scroll_view_columns(1, -1));
    EXPECT_TRUE(vr::scroll_view_columns(1, 1));
    EXPECT_EQ(v.horizontal_offset, 1);
    // The widest line counts 22 and 11 columns are visible, so the offset ends at 22 - 11 = 11. A
    // step of 100 from 1 is cut to 11 and still counts as a move; one more step changes nothing
    // and gives false.
    EXPECT_TRUE(vr::scroll_view_columns(1, 100));
    EXPECT_EQ(v.horizontal_offset, 11);
    EXPECT_FALSE(vr::scroll_view_columns(1, 1));
    EXPECT_TRUE(vr::scroll_view_columns(1, -3));
    EXPECT_EQ(v.horizontal_offset, 8);
    EXPECT_FALSE(v.painted);
}
