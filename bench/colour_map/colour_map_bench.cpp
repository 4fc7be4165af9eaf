// A smooth colour map of a 200 x 200 grid with its colour bar in a 640 x 400 window: the picture
// is drawn once (compiling the scene), then replayed as a paint replays it; prints the best
// replay time beside its bar of 100 ms, and the first drawing's time. One GL thread, as the
// tests use.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/windows/colour_map.h"
#include "framework/windows/display_list.h"
#include "framework/windows/gl_scenes.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"

int main()
{
    setenv("LP_NUM_THREADS", "1", 1);
    using clock = std::chrono::steady_clock;
    std::string why;
    if (!vr::gl_scenes_available(&why)) {
        std::printf("colour map 200 x 200: no OpenGL context can be made here (%s)\n", why.c_str());
        return 0;
    }
    const int n = 200;
    std::vector<double> values(static_cast<std::size_t>(n * n));
    std::vector<const double*> rows(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        rows[std::size_t(r)] = values.data() + r * n;
        for (int c = 0; c < n; ++c) {
            const double x = r * 2.0 / (n - 1) - 1, y = c * 2.0 / (n - 1) - 1;
            values[std::size_t(r * n + c)] = std::exp(-4 * (x * x + y * y)) + 0.2 * std::sin(9 * x) * std::cos(7 * y);
        }
    }
    vr::open_graphics_window(1, 0, 0, 640, 400);
    vr::clear_graphics(0);
    auto t0 = clock::now();
    vr::gl_scene_list(vr::kSceneBeginNew, 1, 1);
    vr::gl_surface_plot(rows.data(), n, n, 0, 0, 0, 1, 1, 1);
    vr::gl_scene_list(vr::kScene3d, 1, 0, -1.05, 1.45, -1.25, 1.25);
    const double first = std::chrono::duration<double>(clock::now() - t0).count();
    double best = 1e30;
    for (int run = 0; run < 10; ++run) {
        t0 = clock::now();
        vr::paint_graphics_window(7);
        best = std::min(best, std::chrono::duration<double>(clock::now() - t0).count());
    }
    std::printf("colour map 200 x 200, smooth with bar, 640 x 400: replay %.1f ms (bar 100 ms); first drawing %.1f ms\n",
                best * 1e3, first * 1e3);
    return best <= 0.1 ? 0 : 1;
}
