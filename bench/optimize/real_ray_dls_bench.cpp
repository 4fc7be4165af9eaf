// Times one damped-least-squares iteration (fixed damping) of a 12-surface lens with 20
// variables (the twelve curvatures and eight thicknesses) whose operands come from real rays:
// the operand procedure traces a pupil grid of rays at three fields and three wavelengths and
// gives the RMS spot radius of each as an operand, as a spot-size merit function does. The
// procedure hands each grid to trace_rays; the same iteration with the general trace taking one
// ray at a time (as before its lanes) is timed in alternating rounds beside it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/command/preferences.h"
#include "bench/common/rms_spot_operands.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/optimize/variable_editor.h"
#include "optics/trace/general_lanes.h"
#include "optics/trace/ray_trace.h"

using namespace vr;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSurfaces = 12;
std::vector<std::vector<double>> indices;
std::vector<RayRecord> grid;
long rays_traced = 0;

// Nine operands: the RMS spot radius from a pupil grid of 12 x 12.
int procedure(const char*)
{
    rays_traced += vr::bench::rms_spot_operands(12, grid);
    return 0;
}

void build_lens()
{
    const double radii[kSurfaces] = {60, 200, 35, 80, 25, -25, -80, -35, -200, -60, 100, -100};
    const double thick[kSurfaces] = {6, 1, 6, 3, 8, 8, 3, 6, 1, 6, 1, 50};
    indices.assign(kSurfaces + 2, std::vector<double>(3, 1.0));
    surface_table[0].thickness = 1e20;
    for (int s = 0; s <= kSurfaces + 1; ++s) surface_table[s].index_table = indices[s].data();
    for (int s = 1; s <= kSurfaces; ++s) {
        SurfaceRecord& r = surface_table[s];
        r.curvature = 1 / radii[s - 1];
        r.thickness = thick[s - 1];
        const bool glass = s % 2 == 1;
        if (glass) indices[s] = {1.6227, 1.6204, 1.6173};
        r.medium_kind = glass ? kMediumCatalogGlass : kMediumAir;
    }
    lens.wavelength_count = 3;
    const double lambdas[3] = {0.4861, 0.5876, 0.6563};
    for (int w = 0; w < 3; ++w) lens.wavelength_table[w] = {lambdas[w], 1.0};
    lens.image_surface = kSurfaces + 1;
    lens.entrance_beam_radius = 3;
    lens.field_angle = 5 * M_PI / 180;
    lens.field_kind = 1;
}

}  // namespace

int main()
{
    lens_services.max_surfaces = kSurfaces + 4;
    lens_services.max_wavelengths = 3;
    layout_preferences();
    if (allocate_lens() != 0) return 1;
    new_lens();
    build_lens();
    glass_resolve_needed = 0;
    glass_indices_stale = 0;
    lens_setup();
    set_pref_int(5, 20);
    set_pref_int(6, 40);
    set_pref_flag(83, 0);
    opt_alloc_tables(kRowAllocVariables);
    opt_alloc_tables(kRowAllocOperands);
    opt_reset_for_new_lens();
    opt_hooks.run_procedure = procedure;
    for (int v = 0; v < 20; ++v) {
        VariableEdit e;
        e.number = v + 1;
        e.surface = v < 12 ? v + 1 : v - 11;
        e.item = v < 12 ? 1 : 3;
        var_command_body(e);
    }
    opt_data_changed(kRowVariablesChanged, 0);
    for (int k = 1; k <= 9; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "OPR%d", k);
        ope_define(3, k - 1, text, 1, "");
    }
    opt_data_changed(kRowOperandsChanged, 0);

    std::vector<double> c0(kSurfaces + 2), t0(kSurfaces + 2);
    for (int s = 0; s <= kSurfaces + 1; ++s) {
        c0[s] = surface_table[s].curvature;
        t0[s] = surface_table[s].thickness;
    }
    auto restore = [&] {
        for (int s = 0; s <= kSurfaces + 1; ++s) {
            surface_table[s].curvature = c0[s];
            surface_table[s].thickness = t0[s];
        }
        lens_setup();
    };
    double best[2] = {1e300, 1e300};
    long rays[2] = {0, 0};
    for (int round = 0; round < 10; ++round)
        for (int form = 0; form < 2; ++form) {
            general_lanes_choice = form == 0 ? GeneralLanes::best : GeneralLanes::single;
            restore();
            opt_conditions().opdf = 0.001;
            rays_traced = 0;
            const auto t = Clock::now();
            const int rc = opt_iterate(0, 1, 0, false, false, false);
            best[form] = std::min(best[form], std::chrono::duration<double>(Clock::now() - t).count());
            rays[form] = rays_traced;
            if (rc) {
                std::printf("iterate failed: %d\n", rc);
                return 1;
            }
        }
    general_lanes_choice = GeneralLanes::best;
    std::printf("damped least squares, one fixed-damping iteration, 12 surfaces, 20 variables, 9 "
                "real-ray spot operands (%ld rays): %.2f ms with the lanes, %.2f ms one ray at a "
                "time   bar 50 ms: %s\n",
                rays[0], best[0] * 1e3, best[1] * 1e3, best[0] * 1e3 <= 50 ? "met" : "not met");
    return 0;
}
