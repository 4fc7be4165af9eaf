// Pictures of the composed desktop: at start-up and with a graphics window open. Pixel probes
// at places computed from the fixed metrics, a glyph of the fixed font where text window 1's
// first cell lies, and the whole picture against a golden PNG in tests/data/windows.
// tests/windows/regenerate_goldens.sh writes the goldens again; a failing comparison writes the
// picture and a difference image beside the test binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "framework/command/output_layer.h"
#include "framework/command/stroke_font_file.h"
#include "framework/command/command_line.h"
#include "framework/command/lists.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/window_procedures.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "framework/command/definition_store.h"
#include "platform/env.h"
#include "framework/command/message_texts.h"
#include "platform/painter.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"
#include "tests/windows/golden_pictures.h"

namespace {

using namespace vr;

using test::expect_golden;

bool paint_ui_glyph(pf::Raster& r, unsigned char c, int x, int baseline, pf::Colour colour)
{
    pf::draw_glyph(r, pf::kFontFixed, x, baseline, c, colour);
    return true;
}

class DesktopPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why))
            GTEST_SKIP() << "no UI font file: " << why;
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        reset_window_table_for_tests();
        // The titles' texts come from the built message file.
        pf::set_env("VRROOT", VORN_BUILD_ROOT);
        pf::set_env("VRDATA", std::string(VORN_BUILD_ROOT) + "/private");
        tvo_set_app_prefix("vr");
        ASSERT_EQ(tvo_init_dirs(), 0);
        ASSERT_EQ(open_message_file(), 0);
        ASSERT_EQ(load_stroke_font_file(std::string(VORN_BUILD_ROOT) + "/bin/tvo/gsfont.tvo"), 0);
        init_text_views();
        text_view_hooks.paint_glyph = paint_ui_glyph;
        ASSERT_EQ(create_main_window(1), 0);
        // The pens come from the installed pen definitions.
        ASSERT_EQ(open_lists_file(0), 0);
        ASSERT_EQ(register_window_classes(), 0);
        close_lists_file();
        ASSERT_EQ(create_preview_window(4000, 16, 9, 3, 5, 50), 0);
        main_loop_running = true;
        // As with the status-bar preference on.
        pf::show_window(get_status_bar(), pf::kShowNoActivate);
        place_main_frame();
        close_splash();
        update_window_title(0, 0);
        activate_text_window(1, 0, 0);
        show_window_entry(1, 1);
        update_window_title(1, 1);
        show_window_entry(1, kEntryCommand);
        std::uint8_t descriptor[64] = {};
        page_restart = true;  // as at the start of a main-loop pass
        write_text_to_view(1, 0, "Xenon 42", descriptor);
    }
    void TearDown() override
    {
        close_message_file();
        text_view_hooks.paint_glyph = nullptr;
        main_loop_running = false;
        reset_window_table_for_tests();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        pf::unload_ui_fonts();
    }
};

// Screen positions: the maximised frame's client starts at (0, 18); the MDI client fills it
// down to the 22-pixel status bar, and its client edge (2) puts the children's origin at
// (2, 20). A child's caption starts 4 (its frame) below its top.
constexpr int kChildOriginX = 2, kChildOriginY = 20;

TEST_F(DesktopPicture, AtStartUp)
{
    pf::Raster d;
    pf::compose_desktop(d);
    ASSERT_EQ(d.width, 1280);
    ASSERT_EQ(d.height, 1024);
    struct Probe {
        const char* what;
        int x, y;
        pf::Colour colour;
    } probes[] = {
        // The command window is active: its caption rows are the active caption colour.
        {"command caption, first row", kChildOriginX + 200, kChildOriginY + 4, 0x0A246A},
        {"command caption, row 17", kChildOriginX + 200, kChildOriginY + 4 + 16, 0x0A246A},
        // Text window 1 (y = 321) is not the active child: its caption is grey.
        {"text caption", kChildOriginX + 300, kChildOriginY + 321 + 4 + 8, 0x808080},
        // Below the caption, the client edge, then the text surface's white.
        {"text client", kChildOriginX + 6 + 300, kChildOriginY + 321 + 24 + 200, 0xFFFFFF},
        // The MDI client's background where no child lies.
        {"MDI client", 1000, 700, 0x808080},
        // The status bar's last row: the button face, to the right edge.
        {"status bar, last row", 640, 1023, 0xD4D0C8},
        {"status bar, last row right end", 1279, 1023, 0xD4D0C8},
        // The main frame's caption across the top of the screen.
        {"main caption", 640, 5, 0x0A246A},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pf::get_pixel(d, p.x, p.y), p.colour) << p.what;

    // The first cell of text window 1 holds the fixed font's "X": the view's left margin (2)
    // and its baseline (2 + 11) inside the surface, which starts 6 and 24 into the child.
    int cell_x = kChildOriginX + 6 + 2, baseline = kChildOriginY + 321 + 24 + 13;
    pf::Raster glyph;
    pf::raster_init(glyph, 8, 15, 0xFFFFFF);
    pf::draw_text(glyph, pf::kFontFixed, 0, 13, "X", 0x000000);
    int ink = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pf::get_pixel(d, cell_x + x, baseline - 13 + y), pf::get_pixel(glyph, x, y)) << x << "," << y;
            ink += pf::get_pixel(glyph, x, y) != 0xFFFFFF;
        }
    EXPECT_GT(ink, 10);
    expect_golden(d, "desktop_start");
}

TEST_F(DesktopPicture, WithAGraphicsWindowOpen)
{
    ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
    set_pen(3);
    move_to(0.1, 0.1);
    draw_to(0.9, 0.9);
    flush_polyline(nullptr);
    open_graphics_entry(7);
    pf::Raster d;
    pf::compose_desktop(d);
    // Graphics window 1 at (859, 15) in the client, 412 x 280, now the active child.
    int left = kChildOriginX + 859, top = kChildOriginY + 15;
    EXPECT_EQ(pf::get_pixel(d, left + 100, top + 4), 0x0A246A) << "graphics caption";
    EXPECT_EQ(pf::get_pixel(d, kChildOriginX + 200, kChildOriginY + 4), 0x808080) << "command caption now inactive";
    // The surface starts 6 in and 24 down; its pixels are the graphics window's own.
    const pf::Raster& s = *graphics_surface(1);
    EXPECT_EQ(s.width, 400);
    EXPECT_EQ(s.height, 250);
    int differing = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            differing += pf::get_pixel(d, left + 6 + x, top + 24 + y) != pf::get_pixel(s, x, y);
    EXPECT_EQ(differing, 0);
    // Pen 3 is the green of the pen definitions (0 160 0), on the background of pen 0.
    int green = 0;
    for (pf::Colour p : s.pixels)
        green += p == 0x00A000;
    EXPECT_GT(green, 300);
    EXPECT_EQ(pf::get_pixel(s, 5, 5), pen_palette()[0]);
    EXPECT_EQ(pf::window_text(window_table[7].window).substr(0, 1) != "", true);
    expect_golden(d, "desktop_graphics");
}

// Keys the command line passes on, and the wheel, with a picture in front. Numbers by hand: at
// zoom 2000 the scroll range starts at c = 500000 / 2000 = 250 with a page of 500, a line step is
// 500 / 60 = 8 and the position runs from 250 to 1000 - 250; the vertical position is 1000 minus
// the centre's height. The wheel counts 3 lines a notch: it zooms by 1 + 0.05 * 3 in and by
// 1 - 0.05 * 3 out, and elsewhere one notch is 120 / (120 / 3) = 3 Up or Down keys.
TEST_F(DesktopPicture, KeysAndTheWheelScrollAndZoomTheActivePicture)
{
    const CommandLineHooks saved = command_line_hooks;
    command_line_hooks.key_to_active_child = key_to_active_child;
    ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
    move_to(0.1, 0.1);
    draw_to(0.9, 0.9);
    flush_polyline(nullptr);
    open_graphics_entry(7);
    ASSERT_EQ(pf::mdi_active(), window_table[7].window);
    auto key = [](int code) {
        pf::UiEvent ev;
        ev.kind = pf::kUiKeyDown;
        ev.code = code;
        dispatch_input_message(ev);
    };
    GraphicsContext& c = graphics_context(1);
    // Not zoomed: the keys leave the picture alone.
    key(pf::kKeyDown);
    EXPECT_EQ(c.zoom_centre_y, 5000);
    zoom_graphics(2.0, 0.5, 0.5);
    ASSERT_EQ(c.zoom_factor, 2000);
    struct Case {
        const char* what;
        int key;
        int centre_x, centre_y;  // in ten-thousandths, y measured from the top
    } cases[] = {
        {"Down", pf::kKeyDown, 5000, 5080},      {"Up", pf::kKeyUp, 5000, 4920},
        {"PageDown", pf::kKeyPageDown, 5000, 7500}, {"PageUp", pf::kKeyPageUp, 5000, 2500},
        {"Right", pf::kKeyRight, 5080, 5000},    {"Left", pf::kKeyLeft, 4920, 5000},
    };
    for (const Case& k : cases) {
        zoom_graphics(1, 0.5, 0.5);
        ASSERT_EQ(c.zoom_centre_y, 5000);
        key(k.key);
        EXPECT_NEAR(c.zoom_centre_x, k.centre_x, 1) << k.what;
        EXPECT_NEAR(c.zoom_centre_y, k.centre_y, 1) << k.what;
        EXPECT_EQ(c.zoom_factor, 2000) << k.what;
    }
    wheel_line_count = 3;
    mouse_wheel(120, false, false);
    EXPECT_EQ(c.zoom_factor, 2300);
    mouse_wheel(-120, false, false);
    EXPECT_EQ(c.zoom_factor, 1955);
    // With the pointer over the zoomed picture's scroll bars the wheel scrolls it; in the middle
    // of the picture it zooms.
    {
        const pf::Win surface = window_table[7].pane;
        const pf::Rect r = pf::window_rect(surface);
        const pf::Point o = pf::client_to_screen(pf::parent_of(surface), pf::Point{r.left, r.top});
        const pf::Point right_bar{o.x + r.width() - 2, o.y + r.height() / 2}, bottom_bar{o.x + r.width() / 2, o.y + r.height() - 2},
                        middle{o.x + r.width() / 2, o.y + r.height() / 2};
        zoom_graphics(1, 0.5, 0.5);
        mouse_wheel(-120, false, false, &right_bar);
        EXPECT_EQ(c.zoom_factor, 1955);
        EXPECT_GT(c.zoom_centre_y, 5000);  // down, as the bar's arrow
        EXPECT_EQ(c.zoom_centre_x, 5000);
        zoom_graphics(1, 0.5, 0.5);
        mouse_wheel(120, false, false, &bottom_bar);
        EXPECT_EQ(c.zoom_factor, 1955);
        EXPECT_GT(c.zoom_centre_x, 5000);  // right
        EXPECT_EQ(c.zoom_centre_y, 5000);
        mouse_wheel(120, false, false, &middle);
        EXPECT_EQ(c.zoom_factor, 2248);
        mouse_wheel(-120, false, false, &middle);
        EXPECT_EQ(c.zoom_factor, 1910);
    }
    // With the text window in front the notch is three lines.
    for (int i = 0; i < 100; ++i)
        write_text_to_view(1, 0, "line", nullptr);
    activate_window(1);
    scroll_view_down(1, 1000);
    const int bottom = text_view_vertical_scroll(1).position;
    ASSERT_GT(bottom, 3);
    mouse_wheel(120, false, false);
    EXPECT_EQ(text_view_vertical_scroll(1).position, bottom - 3);
    mouse_wheel(-60, false, false);  // one step of 40 and a rest that does nothing
    EXPECT_EQ(text_view_vertical_scroll(1).position, bottom - 2);
    mouse_wheel(-39, false, false);
    EXPECT_EQ(text_view_vertical_scroll(1).position, bottom - 2);
    // The slow wheel: a notch is one line.
    effect_switch[23] = 1;
    mouse_wheel(240, false, false);
    EXPECT_EQ(text_view_vertical_scroll(1).position, bottom - 4);
    effect_switch[23] = 0;
    EXPECT_EQ(c.zoom_factor, 1910);
    command_line_hooks = saved;
}

struct PreviewEvents {
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> l;
        return l;
    }
    static int callback(int event, double x, double y, int)
    {
        char t[64];
        std::snprintf(t, sizeof t, "%d %.2f %.2f", event, x, y);
        log().push_back(t);
        return 0;
    }
};

TEST_F(DesktopPicture, PreviewWindowServices)
{
    ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
    PreviewEvents::log().clear();
    open_preview_window("Pick a surface", 42, PreviewEvents::callback);
    WindowRecord& e = window_table[kEntryPreview];
    EXPECT_EQ(e.shown, 1);
    EXPECT_EQ(pf::window_text(e.window), "Pick a surface");
    EXPECT_EQ(preview_help_number(), 42);
    EXPECT_EQ(gfx.current, kPreviewPane);
    // Placed under the command bar's left end: the bar's bottom (63) in the command window's
    // client (6, 24 in) at the MDI client's screen origin (2, 20).
    EXPECT_EQ(pf::window_rect(e.window).left, 2 + 6);
    EXPECT_EQ(pf::window_rect(e.window).top, 20 + 24 + 63);
    // A click on the graphics pane reaches the callback as event 1 in world coordinates.
    pf::Win pane = 0;
    for (pf::Win k : pf::children_of(e.window))
        if (pf::window_class(k) == "Tevo_gmtdr")
            pane = k;
    ASSERT_NE(pane, 0);
    pf::send_message(pane, pf::kWmLButtonDown, 0, pf::make_size(10, 20));
    ASSERT_EQ(PreviewEvents::log().size(), 1u);
    EXPECT_EQ(PreviewEvents::log()[0].substr(0, 2), "1 ");
    close_preview_window();
    EXPECT_EQ(PreviewEvents::log().back(), "7 0.00 0.00");
    EXPECT_EQ(e.shown, 0);
    EXPECT_EQ(gfx.current, 1);
    EXPECT_EQ(output_window, 1);
}

}  // namespace
