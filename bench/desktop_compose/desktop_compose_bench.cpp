// Composes the start-up desktop (main frame, command window, text window 1 full of lines, the
// status bar) after each new line scrolls text window 1 by one line: the text view repaints its
// picture and the painter composes every window again. Prints the time per frame beside the bar.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/command/output_layer.h"
#include "framework/windows/text_views.h"
#include "framework/windows/window_table.h"
#include "platform/painter.h"
#include "platform/ui_fonts.h"

namespace {

constexpr double kBarMs = 5;

bool paint_ui_glyph(pf::Raster& r, unsigned char c, int x, int baseline, pf::Colour colour)
{
    pf::draw_glyph(r, pf::kFontFixed, x, baseline, c, colour);
    return true;
}

}  // namespace

int main()
{
    std::string why;
    if (!pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why))
        std::printf("no UI font file (%s): the fallback cells are timed\n", why.c_str());
    vr::init_text_views();
    vr::text_view_hooks.paint_glyph = paint_ui_glyph;
    if (vr::create_main_window(1) != 0 || vr::register_window_classes() != 0) {
        std::printf("the windows could not be made\n");
        return 1;
    }
    vr::main_loop_running = true;
    pf::show_window(vr::get_status_bar(), pf::kShowNoActivate);
    vr::place_main_frame();
    vr::close_splash();
    vr::activate_text_window(1, 0, 0);
    vr::show_window_entry(1, 1);
    vr::show_window_entry(1, vr::kEntryCommand);
    std::uint8_t descriptor[64] = {};
    char line[128];
    auto write_line = [&](int i) {
        std::snprintf(line, sizeof line, "%5d  surface %3d  radius %12.6f  thickness %10.4f  glass N-BK7", i, i % 150,
                      100.0 / (i + 1), 0.5 * i);
        vr::page_restart = true;
        vr::write_text_to_view(1, 0, line, descriptor);
        pf::invalidate(vr::window_table[1].pane);
    };
    for (int i = 0; i < 60; ++i)
        write_line(i);
    pf::Raster desktop;
    pf::compose_desktop(desktop);
    const int rounds = 100;
    double best = 1e9, total = 0;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        write_line(60 + i);
        pf::compose_desktop(desktop);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("compose the 1280 x 1024 desktop after a text window scrolled one line: %.3f ms best, %.3f ms mean "
                "(bar %.0f ms)\n",
                best, total / rounds, kBarMs);
    return best <= kBarMs ? 0 : 1;
}
