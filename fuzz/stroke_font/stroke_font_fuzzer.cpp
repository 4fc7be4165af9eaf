/*
 * Parses the input as a stroke font and, when the parser accepts it, draws with that font so that
 * the drawing code meets the same glyph data. The text holds the printable ASCII characters, a
 * range of @ sequences and control characters; the markers take numbers 1 to 39.
 */
#include <cstdint>
#include <string>

#include "framework/command/stroke_font_file.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vr::StrokeFont font;
    if (vr::parse_stroke_font(data, size, font) != 0)
        return 0;
    // The window opens once per process, for the first accepted input.
    static bool opened = false;
    if (!opened) {
        vr::open_graphics_window(1, 0, 0, 64, 40);
        opened = true;
    }
    vr::set_stroke_font_for_tests(std::move(font));
    vr::clear_graphics(0);
    std::string all;
    for (int c = 32; c < 127; ++c)
        all += char(c);
    all += "@0@9@a@z\v\v\n";
    for (char s = 'A'; s <= 'Z'; ++s) {
        all += '@';
        all += s;
        all += "x\ny\nz\n";
    }
    vr::move_to(0.1, 0.5);
    vr::draw_graphics_text(all);
    double x[2] = {0.5, 0.6}, y[2] = {0.5, 0.4};
    for (int m = 1; m < 40; ++m)
        vr::draw_markers(x, y, 2, m, 2);
    // An empty font takes the input's place before the next run.
    vr::set_stroke_font_for_tests(vr::StrokeFont{});
    return 0;
}
