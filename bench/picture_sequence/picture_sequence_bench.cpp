// Records a sequence of 100 pictures of 10 000 line segments each and replays it into a
// 640 x 400 window, printing the replay rate beside its bar of 25 pictures a second.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/definition_store.h"
#include "framework/command/interpreter.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/picture_sequence.h"

namespace {

// Runs a row of the picture-sequence command with a file name and int arguments.
int run_row(int row, const char* name, std::initializer_list<int> ints)
{
    vr::ArgumentCell cells[6]{};
    vr::ArgumentCell* vector[6];
    int n = 0;
    if (name) {
        cells[0].type = 3;
        cells[0].length = std::int16_t(std::strlen(name) + 1);
        cells[0].value.p = const_cast<char*>(name);
        ++n;
    }
    for (int v : ints) {
        cells[n].type = 1;
        cells[n].value.i = v;
        ++n;
    }
    for (int i = 0; i < 6; ++i)
        vector[i] = &cells[i];
    vr::current_command = row;
    vr::arg_vector = vector;
    vr::arg_count = n;
    return vr::picture_sequence_command();
}

}  // namespace

int main()
{
    using clock = std::chrono::steady_clock;
    const int frames = 100, segments = 10000;
    char folder[] = "/tmp/vorn-bench-seq-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    vr::data_dir = folder;
    if (std::system(("mkdir -p '" + std::string(folder) + "/bin/mov'").c_str()) != 0)
        return 1;
    vr::open_graphics_window(1, 0, 0, 640, 400);
    if (run_row(81, "bench", {}) != 0)
        return 1;
    for (int f = 0; f < frames; ++f) {
        vr::clear_graphics(1);
        vr::ViewportRect w{0, 1, 0, 1, 0};
        vr::window_viewport(1, 2, w);
        // Separate segments on a rotating star, a new angle in each picture.
        for (int i = 0; i < segments; ++i) {
            const double a = 6.283185307 * (i + f * 0.1) / segments, r = 0.1 + 0.35 * (i % 100) / 100.0;
            vr::move_to(0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
            vr::draw_to(0.5 + (r + 0.01) * std::cos(a), 0.5 + (r + 0.01) * std::sin(a));
        }
        vr::end_picture(0);
        if (run_row(82, nullptr, {}) != 0)
            return 1;
    }
    const int words = vr::gfx.ctx->dl_end;
    if (run_row(83, nullptr, {}) != 0)
        return 1;
    const auto t0 = clock::now();
    const int rc = run_row(84, "bench", {1, 0, 0, 0});
    const double s = std::chrono::duration<double>(clock::now() - t0).count();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    const double rate = frames / s;
    std::printf("pictures:  %d of %d segments (%d list words each)\n", frames, segments, words);
    std::printf("replay:    %.3f s, %.1f pictures/s (bar 25)\n", s, rate);
    return rc == 0 && rate >= 25 ? 0 : 1;
}
