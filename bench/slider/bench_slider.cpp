// One slider move in the lens-drawing mode on a 20-surface lens (ten meniscus elements) with the
// default ray fans: the value stored, the lens set up again and window 32 redrawn with its fans.
// The drawing command runs through its handler (the command-line parse is left out).
#include <chrono>
#include <cstdio>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/sliders.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/lens_items.h"
#include "optics/slider/slider_wheel.h"

using namespace vr;

namespace {

// Owns the index values that the surfaces reach through raw index_table pointers, so neither the
// outer vector nor a row may be resized once build_lens has handed those pointers out.
std::vector<std::vector<double>> index_tables;

void build_lens()
{
    lens_services.max_surfaces = 25;
    lens_services.max_wavelengths = 6;
    lens_services.default_draw_conditions = default_draw_conditions;
    allocate_lens();
    new_lens();
    index_tables.assign(26, std::vector<double>(6, 1.0));
    surface_table[0].thickness = 1e20;
    // Odd surfaces open an element 4 thick with index 1.6, and even ones close it with a gap of 2
    // whose row stays at 1.0. Both curvatures are positive, 1/60 then 1/90, which gives the
    // meniscus shape.
    for (int s = 1; s <= 20; ++s) {
        SurfaceRecord& r = surface_table[s];
        const bool front = s % 2 == 1;
        r.curvature = front ? 1.0 / 60 : 1.0 / 90;
        r.thickness = front ? 4 : 2;
        r.aperture_radius = 12;
        if (front) {
            std::fill(index_tables[std::size_t(s)].begin(), index_tables[std::size_t(s)].end(), 1.6);
            r.medium_kind = kMediumCatalogGlass;
        }
    }
    // Runs from 0 to 21 so that the object and image surfaces get a row too.
    for (int s = 0; s <= 21; ++s) surface_table[s].index_table = index_tables[std::size_t(s)].data();
    lens.image_surface = 21;
    lens.entrance_beam_radius = 5;
    glass_resolve_needed = 0;
    lens_setup();
}

// Takes the place of the command interpreter: text starting with 'd' becomes a draw call with the
// single integer argument 1, and other text returns 0 without running.
int draw_through_handler(const char* text)
{
    if (text[0] != 'd') return 0;
    ArgumentCell cell = {};
    ArgumentCell* vec[1] = {&cell};
    cell.type = 1;
    cell.value.i = 1;
    arg_vector = vec;
    arg_count = 1;
    current_command = kRowDrawLens;
    return draw_lens_command();
}

}  // namespace

int main()
{
    build_lens();
    open_graphics_window(1, 0, 0, 0, 0);
    slider_wheel_hooks.run_command = draw_through_handler;
    SliderSetup& w = slider_setup;
    w.count = 1;
    w.display_mode = 11;
    w.slots[0].item = 1;
    // Surface 5 is odd, so its curvature was built as 1/60, the value the timed moves start from.
    w.slots[0].surface = 5;
    w.slots[0].value = lens_item_get(1, 5, 0);
    sw_name_slot(0);
    if (sw_open_window() != 0) {
        std::printf("the display could not be built\n");
        return 1;
    }
    const int repeats = 50;
    const auto t0 = std::chrono::steady_clock::now();
    // The value cycles through ten steps, from 1/60 (0.016667) at k = 0 to 0.017567 at k = 9, so
    // consecutive moves always differ.
    for (int k = 0; k < repeats; ++k) sw_slider_callback(0, 100, 1.0 / 60 + 1e-4 * (k % 10));
    const auto t1 = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count() / repeats;
    std::printf("slider move, lens window redrawn with %d ray sets  %7.3f ms  (bar 30 ms)\n",
                draw_conditions_row_count(), ms);
    return ms <= 30 ? 0 : 1;
}
