// Times of the point-spread grids that sum the ray set's complex amplitudes at every sample: the
// summed point-spread picture with 64 x 64 samples, the section stack of 64 sections and the
// ray-set patch of 64 x 64, each over an SDAD 64 set of the Cooke triplet on axis at one
// wavelength. Single-threaded; each figure beside its bar.
#include <cstdio>
#include <vector>

#include "bench/evaluation/best_time.h"
#include "bench/evaluation/cooke_triplet.h"
#include "framework/command/interpreter.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/psf_plots.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spread_plots.h"

using namespace vr;
using vr::bench::best_ms;
using vr::bench::conditions;

namespace {

// Runs a handler on cells of ints (type 1) and reals (type 2) as a recorded window runs it.
int run_cells(int row, int (*handler)(), const std::vector<std::pair<int, double>>& values)
{
    std::vector<ArgumentCell> cells(values.size());
    std::vector<ArgumentCell*> p;
    for (std::size_t i = 0; i < values.size(); ++i) {
        cells[i].type = std::int16_t(values[i].first);
        if (values[i].first == 1) cells[i].value.i = int(values[i].second);
        else cells[i].value.r = values[i].second;
        p.push_back(&cells[i]);
    }
    arg_vector = p.data();
    arg_count = int(p.size());
    current_command = row;
    return handler();
}

}  // namespace

int main()
{
    vr::bench::set_up_triplet();
    reference_ray.wavelength = 1;
    set_object_point(0, 0, 0);
    conditions.aperture_divisions = 64;
    if (prepare_ray_set() != 0) {
        std::printf("the ray set of the triplet could not be made\n");
        return 1;
    }
    open_graphics_window(1, 0, 0, 640, 400);
    std::printf("ray set: %d rays\n", ray_set_count);
    bool within = true;
    auto report = [&](const char* what, double ms, double bar, int result) {
        std::printf("%-52s %8.1f ms (bar %.0f ms)%s\n", what, ms, bar, result ? "  FAILED" : "");
        within = within && ms <= bar && result == 0;
    };
    int result = 0;
    const double psf = best_ms(3, [&] {
        result = run_cells(7200, summed_psf_plot, {{1, 0}, {1, 0}, {1, 0}, {1, 2}, {2, 0}, {1, 64}, {2, 0}, {1, 0},
                                                   {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}});
    });
    report("summed point-spread grid 64 x 64", psf, 300, result);
    const double sections = best_ms(3, [&] {
        result = run_cells(870, summed_spread_plot, {{1, 0}, {1, 0}, {1, 2}, {2, 0}, {1, 64}, {2, 0}, {2, 1}});
    });
    report("section stack, 64 sections of 33 samples", sections, 300, result);
    std::vector<double> patch(64 * 64);
    std::vector<double*> rows = grid_rows(patch, 64, 64);
    const double ray_patch = best_ms(3, [&] {
        double size = 0;
        PatchResult r;
        result = ray_set_psf_patch(0, rows.data(), 0, 1, size, 64, r);
    });
    report("ray-set patch 64 x 64", ray_patch, 300, result);
    return within ? 0 : 1;
}
