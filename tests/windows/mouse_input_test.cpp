// Mouse input on a graphics window's drawing surface, on the virtual clock: single clicks that
// wait out the double-click time, double clicks, drags that release outside, the fractions of a
// zoomed picture, the rubber band's zoom and the scroll bars of a zoomed window. Every outcome is
// written into an event log with the clock's time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/output_layer.h"
#include "framework/windows/mouse_input.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "platform/clock.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"
#include "tests/windows/graphics_fixture.h"

namespace {

using namespace vr;

std::vector<std::string>& event_log()
{
    static std::vector<std::string> log;
    return log;
}

void log_line(const std::string& s) { event_log().push_back("t=" + std::to_string(pf::tick_ms()) + " " + s); }

void callback(double x0, double y0, double x1, double y1)
{
    char t[160];
    std::snprintf(t, sizeof t, "callback %.4f %.4f %.4f %.4f", x0, y0, x1, y1);
    log_line(t);
}

void shown_text(const char* text, int) { log_line(std::string("message ") + text); }
void shown_box(const char* text) { log_line(std::string("message ") + text); }

pf::LParam at(int x, int y) { return static_cast<pf::LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

class Mouse : public gfxtest::Graphics {
protected:
    void SetUp() override
    {
        gfxtest::Graphics::SetUp();
        pf::use_virtual_clock(true, 10000);
        reset_mouse_input_for_tests();
        event_log().clear();
        output_hooks.show_message_line = shown_text;
        output_hooks.show_box = shown_box;
        // A picture and a click callback in window 1, the window of the command.
        move_to(0, 0);
        draw_to(1, 1);
        flush_polyline(nullptr);
        set_window_region_callback(callback);
        ASSERT_GT(graphics_context(1).dl_end, 0);
    }
    void TearDown() override
    {
        reset_mouse_input_for_tests();
        output_hooks.show_message_line = nullptr;
        output_hooks.show_box = nullptr;
        pf::use_virtual_clock(false);
        gfxtest::Graphics::TearDown();
    }
    static void wait(unsigned ms)
    {
        // The loop runs the timers on each pass: once per millisecond here.
        for (unsigned i = 0; i < ms; ++i) {
            pf::advance_virtual_clock(1);
            pf::run_due_timers();
        }
    }
    static void button(unsigned message, int x, int y, int flags = 0) { graphics_mouse_button(1, message, flags, at(x, y)); }
    static std::string zoom_line()
    {
        const GraphicsContext& c = graphics_context(1);
        return "zoom " + std::to_string(c.zoom_factor) + " " + std::to_string(c.zoom_centre_x) + " " +
               std::to_string(c.zoom_centre_y);
    }
    static std::string world(int x, int y)
    {
        double wx = 0, wy = 0;
        pixel_to_world(x, y, wx, wy);
        char t[64];
        std::snprintf(t, sizeof t, "%.4f %.4f", wx, wy);
        return t;
    }
};

TEST_F(Mouse, SingleClickCallsTheCallbackOnceWhenTheDoubleClickTimeHasPassedSinceThePress)
{
    button(pf::kWmLButtonDown, 100, 80);
    wait(120);
    button(pf::kWmLButtonUp, 100, 80);
    EXPECT_EQ(click_pending, -1);
    // 500 ms after the press (at 10000), not after the release.
    wait(379);
    EXPECT_TRUE(event_log().empty());
    wait(1);
    wait(2000);
    ASSERT_EQ(event_log().size(), 1u);
    EXPECT_EQ(event_log()[0], "t=10500 callback " + world(100, 80) + " " + world(100, 80));
    EXPECT_EQ(click_pending, 0);
    EXPECT_EQ(click_state.pending_button, 0);
}

TEST_F(Mouse, AReleaseLateInTheDoubleClickTimeIsHandledAtOnceAndADragGivesBothPoints)
{
    button(pf::kWmLButtonDown, 10, 20);
    wait(495);
    button(pf::kWmLButtonUp, 300, 200);
    // Less than 10 ms were left: no timer.
    ASSERT_EQ(event_log().size(), 1u);
    EXPECT_EQ(event_log()[0], "t=10495 callback " + world(10, 20) + " " + world(300, 200));
    EXPECT_FALSE(pf::timer_running(kSingleClickTimer));
}

TEST_F(Mouse, DoubleClicksZoomOrResetAndAreReportedOnALockedWindowWithARecord)
{
    struct Case {
        const char* what;
        int zoom_before;
        bool recorded, locked;
        int second_button_flags;
        unsigned first_down, first_up, second;
        std::string expected;
    } cases[] = {
        // Left without a record: back to the whole picture.
        {"left, no record", 4000, false, false, 0, pf::kWmLButtonDown, pf::kWmLButtonUp, pf::kWmLButtonDblClk, "zoom 1000"},
        // A record on a locked window: the redraw is refused with -220.
        {"left, locked record", 4000, true, true, 0, pf::kWmLButtonDown, pf::kWmLButtonUp, pf::kWmLButtonDblClk, "message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_mouse_input_for_tests();
        event_log().clear();
        GraphicsContext& g = graphics_context(1);
        g.zoom_factor = static_cast<std::int16_t>(c.zoom_before);
        g.recorded_command = c.recorded ? "redraw_me" : "";
        g.locked = c.locked;
        button(c.first_down, 50, 50);
        wait(40);
        button(c.first_up, 50, 50);
        wait(60);
        button(c.second, 50, 50, c.second_button_flags);
        button(c.first_up, 50, 50);
        wait(1000);
        // No single click follows a double click.
        for (const std::string& e : event_log())
            EXPECT_EQ(e.find("callback"), std::string::npos) << e;
        if (c.expected == "message") {
            ASSERT_EQ(event_log().size(), 1u);
            EXPECT_NE(event_log()[0].find("message"), std::string::npos);
            EXPECT_EQ(g.zoom_factor, c.zoom_before);
        } else {
            EXPECT_EQ(zoom_line().substr(0, c.expected.size()), c.expected);
        }
        g.recorded_command.clear();
        g.locked = false;
    }
}

TEST_F(Mouse, PressesOutsideTheCommandWindowAndReleasesOutsideTheClientAreaDoNothing)
{
    // A press in another window than the command's is not followed.
    graphics_mouse_button(2, pf::kWmLButtonDown, 0, at(10, 10));
    EXPECT_EQ(click_state.pending_button, 0);
    // A drag whose release lies outside the client area (640 x 400): nothing happens.
    button(pf::kWmLButtonDown, 100, 100);
    wait(50);
    button(pf::kWmLButtonUp, 700, 100);
    wait(1000);
    EXPECT_TRUE(event_log().empty());
    button(pf::kWmLButtonDown, 100, 100);
    wait(50);
    button(pf::kWmLButtonUp, 100, -3);
    wait(1000);
    EXPECT_TRUE(event_log().empty());
}

TEST_F(Mouse, FractionsOfAZoomedPicture)
{
    GraphicsContext& g = graphics_context(1);
    struct Case {
        int zoom, cx, cy, x, y;
        int result;
        double fx, fy;
    } cases[] = {
        // Unzoomed: the client fractions themselves.
        {1000, 5000, 5000, 320, 100, 0, 0.5, 0.25},
        // Zoom 2 about the centre: the view shows 0.25 .. 0.75 of the picture.
        {2000, 5000, 5000, 0, 0, 0, 0.25, 0.25},
        {2000, 5000, 5000, 640, 400, 0, 0.75, 0.75},
        // A centre near the corner: the offset is held inside the picture (0 .. z - 1).
        {2000, 1000, 9000, 0, 400, 0, 0.0, 1.0},
        // Outside the client area.
        {1000, 5000, 5000, -1, 10, -1, 0, 0},
        {1000, 5000, 5000, 10, 401, -1, 0, 0},
    };
    for (const Case& c : cases) {
        g.zoom_factor = static_cast<std::int16_t>(c.zoom);
        g.zoom_centre_x = static_cast<std::int16_t>(c.cx);
        g.zoom_centre_y = static_cast<std::int16_t>(c.cy);
        double fx = -9, fy = -9;
        int r = device_to_fraction(1, c.x, c.y, fx, fy);
        EXPECT_EQ(r, c.result) << c.x << "," << c.y;
        if (r == 0) {
            EXPECT_NEAR(fx, c.fx, 1e-12);
            EXPECT_NEAR(fy, c.fy, 1e-12);
        }
    }
}

TEST_F(Mouse, RubberBandZoomsToTheDraggedSquareAndASmallOneDoesNot)
{
    GraphicsContext& g = graphics_context(1);
    // 4 pixels (the drag width) do not zoom.
    zoom_to_rubber_band(1, pf::Point{100, 100}, pf::Point{104, 200});
    EXPECT_EQ(g.zoom_factor, 1000);
    // From (160, 100) to (320, 200): fractions 0.25 .. 0.5 across and 0.25 .. 0.5 down, so the
    // larger extent is 0.25 and the zoom 1 / 0.25 = 4 about (0.375, 1 - 0.375 = 0.625 up).
    zoom_to_rubber_band(1, pf::Point{160, 100}, pf::Point{320, 200});
    EXPECT_EQ(g.zoom_factor, 4000);
    EXPECT_EQ(g.zoom_centre_x, 3750);
    EXPECT_EQ(g.zoom_centre_y, 3750);  // kept from the top
    // The band goes through the surface's procedure: press, move, release.
    reset_mouse_input_for_tests();
    zoom_graphics(0, -1, -1);
    const pf::Raster before = surface();
    drawing_surface_mouse(0, 7, pf::kWmLButtonDown, kMkLButton, at(320, 200));
    drawing_surface_mouse(0, 7, pf::kWmMouseMove, kMkLButton, at(480, 300));
    EXPECT_TRUE(rubber_band.active);
    drawing_surface_mouse(0, 7, pf::kWmLButtonUp, 0, at(480, 300));
    EXPECT_FALSE(rubber_band.active);
    EXPECT_EQ(g.zoom_factor, 4000);
    EXPECT_EQ(g.zoom_centre_x, 6250);
    EXPECT_EQ(g.zoom_centre_y, 6250);
    (void)before;
}

TEST_F(Mouse, ScrollBarsOfAZoomedWindowMoveTheCentre)
{
    GraphicsContext& g = graphics_context(1);
    zoom_graphics(4, -1, -1);  // 4000 about the middle
    ASSERT_EQ(g.zoom_factor, 4000);
    // Range c = 500000 / 4000 = 125 .. 250 + 999 - 125; a page is 250, a line 250 / 60 = 4.
    struct Case {
        unsigned message;
        int code, high;
        int centre_x, centre_y;
    } cases[] = {
        {pf::kWmHScroll, pf::kSbLineDown, 0, 5040, 5000},
        {pf::kWmHScroll, pf::kSbLineDown, 2, 5160, 5000},   // 250 / 20 = 12 with the high word 2
        {pf::kWmVScroll, pf::kSbPageDown, 0, 5160, 7500},
        {pf::kWmVScroll, pf::kSbPageDown, 0, 5160, 8750},   // held at 1000 - 125
        {pf::kWmHScroll, pf::kSbTop, 0, 1250, 8750},
        {pf::kWmHScroll, pf::kSbThumbTrack, 600, 6000, 8750},
    };
    for (const Case& c : cases) {
        zoom_scroll(1, 0, c.message, pf::make_wparam(c.code, c.high));
        EXPECT_EQ(g.zoom_centre_x, c.centre_x) << c.code;
        EXPECT_EQ(g.zoom_centre_y, c.centre_y) << c.code;
    }
}

// wait_for_graphics_click reads the script itself: keys, right clicks and clicks on another
// window are dropped, the left click on the command's window centres the picture there and ends
// the wait, and what follows stays for the main loop. The end of input and a closed window end
// it as a cancel, so a script never waits for ever; either way the capture is given back.
std::vector<std::string>& menus_opened()
{
    static std::vector<std::string> m;
    return m;
}

void log_menu(int n, int x, int y)
{
    menus_opened().push_back(std::to_string(n) + " " + std::to_string(x) + " " + std::to_string(y));
}

std::intptr_t wait_surface_proc(pf::Win w, unsigned m, pf::WParam wp, pf::LParam lp)
{
    if (m >= pf::kWmMouseMove && m <= pf::kWmMButtonDblClk) {
        drawing_surface_mouse(w, 7, m, wp, lp);
        return 0;
    }
    return pf::def_window_proc(w, m, wp, lp);
}

class WaitForClick : public Mouse {
protected:
    pf::Win surface = 0;
    void SetUp() override
    {
        Mouse::SetUp();
        pf::ui_reset();
        menus_opened().clear();
        ASSERT_TRUE(pf::register_class("wait_surface", wait_surface_proc, 0, 0xffffff));
        surface = pf::create_window(0, "wait_surface", "", 0, 0, 0, 640, 400, 0, 0, 0);
        ASSERT_TRUE(surface);
        window_table[7].pane = surface;
        window_table[7].shown = true;
        graphics_window_of_command = 1;
        mouse_hooks.open_graphics_menu = log_menu;
    }
    void TearDown() override
    {
        mouse_hooks.open_graphics_menu = nullptr;
        window_table[7].pane = 0;
        window_table[7].shown = false;
        if (pf::is_window(surface))
            pf::destroy_window(surface);
        pf::unregister_class("wait_surface");
        pf::ui_reset();
        Mouse::TearDown();
    }
};

TEST_F(WaitForClick, OnlyALeftClickOnTheCommandsWindowEndsTheWait)
{
    pf::ui_set_input_text(
        "\\k A\n"
        "typed\n"
        "\\click gfx 1 20 20 right\n"
        "\\rclick gfx 1 20 20\n"
        "\\click gfx 2 20 20\n"
        "\\click gfx 1 160 300\n"
        "\\click gfx 1 5 5\n");
    EXPECT_EQ(wait_for_graphics_click(), 0);
    EXPECT_TRUE(menus_opened().empty());
    // A quarter across and three quarters down (the centre is kept from the top).
    EXPECT_EQ(zoom_line(), "zoom 1000 2500 7500");
    EXPECT_EQ(event_log(), std::vector<std::string>{});   // the click callback is not called
    EXPECT_NE(pf::get_capture(), surface);
    EXPECT_EQ(graphics_cursor, 0);
    EXPECT_FALSE(click_state.capturing);
    pf::UiEvent next = pf::ui_wait_event();
    EXPECT_EQ(next.kind, pf::kUiWindow);
    EXPECT_EQ(next.text, "click gfx 1 5 5");
    // Once the wait is over a right click opens the menu again.
    pf::send_message(surface, pf::kWmRButtonDown, kMkRButton, at(20, 30));
    EXPECT_EQ(menus_opened(), std::vector<std::string>{"1 20 30"});
}

TEST_F(WaitForClick, EndsAsACancelAtTheEndOfInputOrWhenItsWindowCloses)
{
    struct Case {
        const char* script;
        bool close_window;
    } cases[] = {
        {"", false},
        {"\\k A\n\\click gfx 1 20 20 right\n", false},
        {"\\click gfx 1 5 5\n", true},   // the close was posted first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        pf::ui_reset();
        pf::ui_set_input_text(c.script);
        if (c.close_window)
            pf::post_message(surface, pf::kWmClose);
        EXPECT_EQ(wait_for_graphics_click(), -9999);
        EXPECT_EQ(zoom_line(), "zoom 1000 5000 5000");
        EXPECT_EQ(pf::get_capture(), pf::Win{});
        EXPECT_FALSE(click_state.capturing);
        EXPECT_EQ(graphics_cursor, 0);
    }
    EXPECT_FALSE(pf::is_window(surface));
}

}  // namespace
