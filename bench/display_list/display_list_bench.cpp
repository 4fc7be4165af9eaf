// Records a picture of one million short line segments (a few device pixels each) and replays
// it into the window's raster, printing the time of each and the replay rate.
#include <chrono>
#include <cstdio>

#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/player.h"

int main()
{
    using clock = std::chrono::steady_clock;
    const int segments = 1000000;
    vr::open_graphics_window(1, 0, 0, 1280, 800);
    vr::ViewportRect w{0, 1000, 0, 1000, 0};
    vr::window_viewport(1, 2, w);
    auto t0 = clock::now();
    // Separate segments of about 4 pixels, laid out in rows across the window.
    for (int i = 0; i < segments; ++i) {
        double x = (i % 1000) * 1.0, y = (i / 1000) % 1000 * 1.0;
        vr::move_to(x, y);
        vr::draw_to(x + 3.0, y + 2.0);
    }
    vr::flush_polyline(nullptr);
    auto t1 = clock::now();
    vr::DeviceContext* dc = &vr::gfx.ctx->surface_dc;
    vr::play_display_list(dc, vr::kPlayAll);
    auto t2 = clock::now();
    double rec = std::chrono::duration<double>(t1 - t0).count();
    double rep = std::chrono::duration<double>(t2 - t1).count();
    std::printf("segments:  %d (%d list words)\n", segments, vr::gfx.ctx->dl_end);
    std::printf("record:    %.3f s (%.1f million segments/s)\n", rec, segments / rec / 1e6);
    std::printf("replay:    %.3f s (%.1f million segments/s)\n", rep, segments / rep / 1e6);
    return rep > 0 && segments / rep >= 5e6 ? 0 : 1;
}
