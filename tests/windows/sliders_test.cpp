// Slider rows, their ranges and texts, the scroll handling with its deferred drawing, and the
// command texts of the slider and region callbacks.
#include <cmath>

#include "framework/command/interpreter.h"
#include "graphics_fixture_commands.h"

namespace {

using namespace gfxtest;

constexpr int kReported = -9999;

class Sliders : public GraphicsLines {
protected:
    void SetUp() override
    {
        GraphicsLines::SetUp();
        printed().clear();
        vr::slider_hooks.print_row = [](const char* line) { printed().push_back(line); };
    }
    static std::vector<std::string>& printed()
    {
        static std::vector<std::string> p;
        return p;
    }
};

TEST_F(Sliders, RangesPositionsAndSteps)
{
    struct Case {
        const char* what;
        int kind;
        double minimum, maximum, value;
        int steps;
        int bar_max, bar_pos, page;
        double scale, shown_value;
    } cases[] = {
        // An integer slider from 1 to 1 gets the range 1 to 2.
        {"integer 1 to 1", 1, 1, 1, 1, 0, 1, 0, 1, 1, 1},
        // An integer slider from 0 to 100 has the page step 5.
        {"integer 0 to 100", 1, 0, 100, 37, 0, 100, 37, 5, 1, 37},
        // Halves round away from zero; the value is held to the range.
        {"integer rounded", 1, -2.5, 2.5, 9, 0, 6, 6, 1, 1, 3},
        {"integer reversed", 1, 10, 0, 4, 0, 10, 4, 1, 1, 4},
        // A real slider from 0 to 10 at 2.5 has 200 positions, sits at 50 and steps by 0.05.
        {"real 0 to 10", 2, 0, 10, 2.5, 0, 200, 50, 10, 0.05, 2.5},
        {"real with steps", 2, 0, 10, 5, 20, 20, 10, 10, 0.5, 5},
        // At the minimum there is no step below to measure by: the range over the positions.
        {"real at its minimum", 2, 2, 10, 2, 0, 200, 0, 10, 0.04, 2},
        // An empty range is widened by 1, as the integer kinds widen theirs.
        {"real empty range", 0, 5, 5, 5, 0, 200, 0, 10, 0.005, 5},
    };
    for (const Case& c : cases) {
        vr::clear_sliders();
        const int row = vr::create_slider(c.kind, 0, 7, "L", nullptr, c.minimum, c.maximum, c.value, c.steps, "");
        ASSERT_EQ(row, 0) << c.what;
        const vr::SliderRecord& s = vr::sliders[0];
        EXPECT_EQ(s.bar_max, c.bar_max) << c.what;
        EXPECT_EQ(s.bar_pos, c.bar_pos) << c.what;
        EXPECT_EQ(s.page, c.page) << c.what;
        EXPECT_NEAR(s.scale, c.scale, 1e-12) << c.what;
        EXPECT_NEAR(vr::slider_value(s), c.shown_value, 1e-12) << c.what;
        // Every position stays inside the range given.
        vr::SliderRecord top = s;
        top.bar_pos = top.bar_max;
        EXPECT_LE(vr::slider_value(top), std::max(c.minimum, c.maximum) + 1 + 1e-9) << c.what;
        EXPECT_TRUE(std::isfinite(vr::slider_value(top))) << c.what;
    }
}

TEST_F(Sliders, RowsKeysAndLists)
{
    for (int k = 1; k <= vr::kSliderRows; ++k)
        ASSERT_EQ(vr::create_slider(1, 0, k, "r", nullptr, 0, 10, 1, 0, ""), k - 1);
    EXPECT_EQ(vr::create_slider(1, 0, 99, "r", nullptr, 0, 10, 1, 0, ""), vr::kMessageNoFreeSlider);
    double v = 0;
    EXPECT_EQ(vr::get_slider_value(5, v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(vr::get_slider_value(99, v), vr::kMessageNoSliderKey);
    EXPECT_EQ(vr::set_slider_by_key(99, 1, 0, 1, 0), vr::kMessageNoSliderKey);
    ASSERT_EQ(vr::set_slider_by_key(5, 1, 0, 20, 12), 0);
    EXPECT_EQ(vr::get_slider_value(5, v), 0);
    EXPECT_EQ(v, 12);
    // Creating a slider while the window is shown starts a new set.
    vr::layout_sliders();
    EXPECT_EQ(vr::slider_window_open(), 1);
    EXPECT_EQ(vr::create_slider(1, 0, 40, "new", nullptr, 0, 1, 0, 0, ""), 0);
    EXPECT_EQ(vr::sliders[1].key, 0);
    EXPECT_EQ(vr::slider_window_open(), 0);
    // A list slider needs the database's list builder.
    vr::clear_sliders();
    EXPECT_EQ(vr::create_slider(3, 0, 1, "list", nullptr, 0, 0, 0, 1, "glasses"), -9998);
    EXPECT_EQ(vr::sliders[0].key, 0);
}

TEST_F(Sliders, CommandRowsAndTerminalLines)
{
    ASSERT_EQ(run_all({"slider 7 2 0 \"Radius\" \"setr\" 0 10 2.5", "slider 3 1 1 \"Count\" \"setn\" 0 100 5",
                       "slider 9 0 0 \"Gap\" \"setg\" 0 1 0.5", "show_sliders"}),
              0)
        << t.shown_text();
    EXPECT_EQ(vr::slider_command_names[0], "setr");
    EXPECT_EQ(vr::sliders[1].live, 1);
    const std::vector<std::string> expected = {"7 Radius 2.500000", "3 Count 5", "9 Gap 0.500000 Step 0.005"};
    EXPECT_EQ(printed(), expected);
    ASSERT_EQ(t.run("a = slider_value(3)"), 0);
    ASSERT_EQ(t.run("print a"), 0);
    EXPECT_NE(t.take_output().find("5.000000"), std::string::npos);
    EXPECT_EQ(t.run("a = slider_value(4)"), kReported);
    EXPECT_EQ(t.run("set_slider 4 1 0 1 0"), kReported);
    EXPECT_NE(t.shown_text().find("No slider has this key."), std::string::npos) << t.shown_text();
    ASSERT_EQ(t.run("set_slider 3 1 0 10 8"), 0);
    ASSERT_EQ(t.run("clear_sliders"), 0);
    EXPECT_EQ(vr::sliders[0].key, 0);
    // Closing a graphics window removes the rows too; the last window cannot be closed.
    ASSERT_EQ(run_all({"slider 7 2 0 \"Radius\" \"setr\" 0 10 2.5", "close_window 1"}), 0);
    EXPECT_EQ(vr::sliders[0].key, 7);
    ASSERT_EQ(run_all({"open_window 2", "close_window 1"}), 0);
    EXPECT_EQ(vr::sliders[0].key, 0);
}

// A slider with key 3 at value 1.5 runs its name, a blank, 3, a blank and 1.5; a region command
// its name and the four corners, each in twelve places with a three-digit exponent.
TEST_F(Sliders, CallbackCommandTexts)
{
    EXPECT_EQ(vr::slider_command_text("setr", 3, 1.5), "setr 3 1.5");
    EXPECT_EQ(vr::slider_command_text("setr", -2, 0.05), "setr -2 0.05");
    EXPECT_EQ(vr::region_command_text("zoomto", 1, -0.25, 12345.678, 0),
              "zoomto 1.00000e+000 -2.50000e-001 1.23457e+004 0.00000e+000");
    EXPECT_EQ(vr::format_e12_5(1e-300), "1.00000e-300");
    // The callbacks run their texts as command lines.
    ASSERT_EQ(run_all({"region_command print", "slider 3 1 0 \"n\" \"print\" 0 10 1"}), 0);
    t.take_output();
    vr::graphics_context(1).region_callback(0.5, 0.25, 1, 2);
    EXPECT_EQ(t.take_output(), "   0.500000    0.250000    1.000000    2.000000\n");
    EXPECT_EQ(vr::issue_int_command(0, 3, 1.5), 0);
    EXPECT_EQ(t.take_output(), "  3    1.500000\n");
}

int scroll_calls = 0;
double scroll_value = 0;
int record_call(int, int, double value)
{
    ++scroll_calls;
    scroll_value = value;
    return 0;
}

TEST_F(Sliders, ScrollCodesAndTheThumb)
{
    scroll_calls = 0;
    ASSERT_EQ(vr::create_slider(1, 0, 4, "n", record_call, 0, 100, 98, 0, ""), 0);
    // One page more stops at the end; a page step there runs nothing.
    EXPECT_EQ(vr::slider_scroll(0, 3, 0, 0), 0);
    EXPECT_EQ(vr::sliders[0].bar_pos, 100);
    EXPECT_EQ(scroll_calls, 1);
    EXPECT_EQ(scroll_value, 100);
    EXPECT_EQ(vr::slider_scroll(0, 3, 0, 0), 0);
    EXPECT_EQ(vr::sliders[0].bar_pos, 100);
    EXPECT_EQ(scroll_calls, 1);
    // Dragging a row that is not live runs the callback only when the thumb is released.
    EXPECT_EQ(vr::slider_scroll(0, 5, 40, 0), 0);
    EXPECT_EQ(scroll_calls, 1);
    EXPECT_EQ(vr::slider_scroll(0, 4, 40, 0), 0);
    EXPECT_EQ(scroll_calls, 2);
    EXPECT_EQ(scroll_value, 40);
    EXPECT_EQ(vr::sliders[0].value_text, "40");
    vr::slider_scroll(0, 0, 0, 0);
    EXPECT_EQ(scroll_value, 39);
    vr::slider_scroll(0, 2, 0, 0);
    EXPECT_EQ(scroll_value, 34);
    // Nothing runs while a click is pending; the row's key is the answer.
    vr::slider_hooks.click_pending = [] { return true; };
    EXPECT_EQ(vr::slider_scroll(0, 1, 0, 0), 4);
    EXPECT_EQ(scroll_calls, 4);
    vr::slider_hooks.click_pending = nullptr;
    // A step change of a kind-0 row keeps its value in the middle of the bar.
    vr::clear_sliders();
    ASSERT_EQ(vr::create_slider(0, 1, 5, "g", record_call, 0, 10, 2.5, 0, ""), 0);
    EXPECT_EQ(vr::slider_scroll(0, 0, 0, 1), 0);
    EXPECT_NEAR(vr::sliders[0].scale, 0.5, 1e-12);
    EXPECT_EQ(vr::sliders[0].bar_pos, 100);
    EXPECT_NEAR(vr::slider_value(vr::sliders[0]), 2.5, 1e-12);
    EXPECT_EQ(vr::sliders[0].step_text, "Step 0.5");
    EXPECT_EQ(vr::slider_scroll_by_key(5, 1, 0), 0);
    EXPECT_NEAR(scroll_value, 3.0, 1e-12);
    EXPECT_EQ(vr::slider_scroll_by_key(6, 1, 0), vr::kMessageNoSliderKey);
}

// The callback draws a line in window 1 and one in window 2: nothing shows while it runs, and
// each picture is shown once after it has returned.
bool drawn_during_callback = false;
int draw_in_two_windows(int, int, double)
{
    for (int n : {1, 2}) {
        vr::open_graphics_window(n, 0, 0, 0, 0);
        vr::clear_graphics(1);
        vr::move_to(0, 0.5);
        vr::draw_to(1, 0.5);
        vr::end_picture(0);
    }
    for (int n : {1, 2})
        drawn_during_callback |= pf::get_pixel(*vr::graphics_surface(n), 320, 200) != vr::background_colour();
    return 0;
}

TEST_F(Sliders, CallbackDrawingInTwoWindowsShowsEachPictureOnce)
{
    ASSERT_EQ(vr::open_graphics_window(2, 0, 0, 0, 0), 0);
    ASSERT_EQ(vr::open_graphics_window(1, 0, 0, 0, 0), 1 + 6);   // open already: its window-table entry
    vr::clear_graphics(1);
    drawn_during_callback = false;
    ASSERT_EQ(vr::create_slider(1, 0, 1, "n", draw_in_two_windows, 0, 10, 5, 0, ""), 0);
    EXPECT_EQ(vr::slider_scroll(0, 1, 0, 0), 0);
    EXPECT_FALSE(drawn_during_callback);
    EXPECT_EQ(vr::slider_replays, 2);
    for (int n : {1, 2})
        EXPECT_EQ(pf::get_pixel(*vr::graphics_surface(n), 320, 200), vr::pen_colour(1)) << n;
    // The window current before the callback is current again, drawing immediately.
    EXPECT_EQ(vr::gfx.current, 1);
    EXPECT_EQ(vr::graphics_window_of_command, 1);
    EXPECT_TRUE(vr::gfx.immediate);
    EXPECT_FALSE(vr::gfx.deferred);
}

// A moved slider starts its callback as a fresh top-level run: depths left by an earlier run are
// reset before the callback. A slider moved while a line runs leaves that line's run state alone.
TEST_F(Sliders, ScrollResetsTheRunCountersOnlyBetweenCommands)
{
    vr::slider_hooks.reset_compile_counters = vr::reset_run_counters_when_idle;
    static int depth_seen, frame_top_seen;
    auto callback = [](int, int, double) {
        depth_seen = vr::run_depth;
        frame_top_seen = vr::frame_top;
        return 0;
    };
    ASSERT_EQ(vr::create_slider(1, 1, 5, "n", callback, 0, 10, 3, 0, ""), 0);
    // Between commands, with depths left over.
    vr::run_state.line_running = false;
    vr::command_string_nesting = 0;
    vr::call_depth = 0;
    vr::run_depth = 0;
    vr::frame_top = 7;
    ASSERT_EQ(vr::slider_scroll(0, 1, 0, 0), 0);
    EXPECT_EQ(depth_seen, 1);
    EXPECT_EQ(frame_top_seen, 0);

    vr::run_state.line_running = true;
    vr::run_depth = 2;
    vr::frame_top = 7;
    ASSERT_EQ(vr::slider_scroll(0, 1, 0, 0), 0);
    EXPECT_EQ(depth_seen, 2);
    EXPECT_EQ(frame_top_seen, 7);
    vr::run_state.line_running = false;
    vr::reset_run_state();
}

TEST_F(Sliders, SuspendedDrawingRecordsWithoutDrawing)
{
    vr::clear_graphics(1);
    vr::suspend_drawing();
    vr::move_to(0, 0.5);
    vr::draw_to(1, 0.5);
    vr::end_picture(0);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), vr::background_colour());
    EXPECT_EQ(picture(), "line -10239,0 10238,0");
    vr::end_picture(1);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), vr::pen_colour(1));
}

}  // namespace
