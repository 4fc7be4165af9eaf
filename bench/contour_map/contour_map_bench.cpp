// A contour map of a 200 x 200 grid (a sum of two bumps, many closed and open level lines) with
// 10 levels into a 640 x 400 window, printing the time of the map beside its bar of 100 ms.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/windows/contour_map.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"

int main()
{
    using clock = std::chrono::steady_clock;
    const int n = 200;
    std::vector<double> values(static_cast<std::size_t>(n * n));
    std::vector<const double*> rows(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        rows[std::size_t(r)] = values.data() + r * n;
        for (int c = 0; c < n; ++c) {
            const double x = r * 2.0 / (n - 1) - 1, y = c * 2.0 / (n - 1) - 1;
            values[std::size_t(r * n + c)] = std::exp(-8 * ((x - 0.3) * (x - 0.3) + y * y)) +
                                             0.7 * std::exp(-6 * ((x + 0.4) * (x + 0.4) + (y - 0.3) * (y - 0.3))) +
                                             0.1 * std::sin(9 * x) * std::cos(7 * y);
        }
    }
    vr::open_graphics_window(1, 0, 0, 640, 400);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        vr::clear_graphics(0);
        const auto t0 = clock::now();
        vr::contour_plot(rows.data(), n, n, 10, 0, 0, 0, 0, 1, 0, 0, nullptr);
        vr::end_picture(1);
        best = std::min(best, std::chrono::duration<double>(clock::now() - t0).count());
    }
    std::printf("contour map 200 x 200, 10 levels: %.1f ms (bar 100 ms)\n", best * 1e3);
    return best <= 0.1 ? 0 : 1;
}
