// Times a sensitivity run of group 29 (every kind that is computed, on every surface, with the
// defaults of the diameter classes) with compensation: a 10-surface lens with 2 compensators,
// and a 40-surface lens with 5. The operand procedure is a paraxial trace of the marginal and
// chief rays at three wavelengths written in C++ here. A third case, a 12-surface lens with 2
// compensators, takes operands from real rays instead: the RMS spot radius of a pupil grid at
// three fields and three wavelengths, each grid handed to trace_rays, timed with the general
// trace in its lanes and one ray at a time (as before the lanes) in alternating runs.
// VORN_ONLY=lanes runs the real-ray case in the lanes alone (for a profiler).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
#include "optics/optimize/vary_all.h"
#include "optics/tolerance/sensitivity.h"
#include "optics/trace/general_lanes.h"
#include "optics/trace/ray_trace.h"

using namespace vr;
using Clock = std::chrono::steady_clock;

namespace {

int surfaces = 10;
bool lanes_only = false;
long procedure_calls = 0;
std::vector<std::vector<double>> indices;

bool real_rays = false;
std::vector<RayRecord> grid;

// Nine operands from real rays: the RMS spot radius from a pupil grid of 6 x 6.
void real_ray_procedure() { vr::bench::rms_spot_operands(6, grid); }

int procedure(const char*)
{
    if (real_rays) {
        real_ray_procedure();
        ++procedure_calls;
        return 0;
    }
    for (int w = 0; w < 3; ++w) {
        double y = lens.entrance_beam_radius, nu = 0, yc = 0, nuc = 0.1, n = 1;
        for (int s = 1; s < lens.image_surface; ++s) {
            const SurfaceRecord& r = surface_table[s];
            const double n2 = r.index_table ? r.index_table[w] : 1.0;
            nu -= y * r.curvature * (n2 - n);
            nuc -= yc * r.curvature * (n2 - n);
            n = n2;
            y += r.thickness * nu / n;
            yc += r.thickness * nuc / n;
        }
        operand_procedure_results[1 + 3 * w] = y;
        operand_procedure_results[2 + 3 * w] = yc;
        operand_procedure_results[3 + 3 * w] = nu;
    }
    ++procedure_calls;
    return 0;
}

void build_lens()
{
    new_lens();
    surface_table[0].thickness = 1e20;
    indices.assign(std::size_t(surfaces) + 2, std::vector<double>(3, 1.0));
    for (int s = 1; s <= surfaces + 1; ++s) {
        SurfaceRecord& r = surface_table[s];
        const bool glass = s % 2 == 1 && s <= surfaces;
        r.curvature = (glass ? 1 : -1) * 0.01 * (1 + 0.01 * s);
        r.thickness = glass ? 4 : 2;
        if (glass) indices[std::size_t(s)] = {1.6, 1.61, 1.595};
        r.index_table = indices[std::size_t(s)].data();
        r.medium_kind = glass ? kMediumCatalogGlass : kMediumAir;
        r.aperture_kind = kApertureGiven;
        r.aperture_radius = 12;
    }
    lens.image_surface = surfaces + 1;
    lens.entrance_beam_radius = 5;
    lens.wavelength_count = 3;
    const double wl[3] = {0.5876, 0.4861, 0.6563};
    for (int i = 0; i < 3; ++i) lens.wavelength_table[i].wavelength = wl[i];
    if (real_rays) {
        surface_table[0].index_table = indices[0].data();
        lens.field_angle = 5 * M_PI / 180;
        lens.field_kind = 1;
    }
    glass_resolve_needed = 0;
    glass_indices_stale = 0;
    lens_setup();
}

void case_of(int n, int compensators)
{
    surfaces = n;
    build_lens();
    opt_reset_for_new_lens();
    for (int v = 0; v < compensators; ++v) {
        VariableEdit e;
        e.number = v + 1;
        e.surface = 2 * v + 2;
        e.item = 1;
        var_command_body(e);
    }
    opt_data_changed(kRowVariablesChanged, 0);
    for (int k = 1; k <= 9; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "OPR%d", k);
        ope_define(3, k - 1, text, 1, k == 1 ? "tolop" : "");
    }
    opt_data_changed(kRowOperandsChanged, 0);
    if (real_rays) {
        double best[2] = {1e300, 1e300};
        long calls = 0;
        for (int r = 0; r < 3; ++r)
            for (int form = 0; form < (lanes_only ? 1 : 2); ++form) {
                general_lanes_choice = form == 0 ? GeneralLanes::best : GeneralLanes::single;
                procedure_calls = 0;
                const auto t = Clock::now();
                const int rc = tol_run_sensitivity(kTolGroupAll);
                best[form] = std::min(best[form], std::chrono::duration<double>(Clock::now() - t).count());
                calls = procedure_calls;
                if (rc) std::printf("  (the run returned %d)\n", rc);
            }
        general_lanes_choice = GeneralLanes::best;
        if (lanes_only)
            std::printf("sensitivity group 29, %d surfaces, %d compensators, real-ray spot operands: "
                        "%.3f s with the lanes   bar 1 s: %s\n",
                        n, compensators, best[0], best[0] <= 1 ? "met" : "not met");
        else
            std::printf("sensitivity group 29, %d surfaces, %d compensators, real-ray spot operands: "
                        "%.3f s with the lanes, %.3f s one ray at a time   bar 1 s: %s\n",
                        n, compensators, best[0], best[1], best[0] <= 1 ? "met" : "not met");
        std::printf("  procedure runs per sensitivity run: %ld, rays per run %zu\n", calls, grid.size() * 9);
        return;
    }
    const int runs = n > 20 ? 3 : 10;
    double total = 0;
    procedure_calls = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t = Clock::now();
        const int rc = tol_run_sensitivity(kTolGroupAll);
        total += std::chrono::duration<double>(Clock::now() - t).count();
        if (rc) std::printf("  (the run returned %d)\n", rc);
    }
    const double each = total / runs;
    std::printf("sensitivity group 29, %d surfaces, %d compensators: %.3f s%s\n", n, compensators, each,
                n == 10 ? " (bar 1 s)" : " (no bar: why the runs poll Escape)");
    std::printf("  procedure runs per sensitivity run: %.0f\n", double(procedure_calls) / runs);
}

}  // namespace

int main()
{
    lens_services.max_surfaces = 60;
    lens_services.max_wavelengths = 3;
    lens_services.surface_inserted = opt_surface_inserted;
    lens_services.surface_deleted = opt_surface_deleted;
    lens_services.tolerance_index_table = tol_index_table;
    layout_preferences();
    if (allocate_lens() != 0) return 1;
    set_pref_int(5, 20);
    set_pref_int(6, 40);
    set_pref_flag(83, 0);
    set_pref_flag(kPrefRevertEnable, 0);
    opt_alloc_tables(kRowAllocVariables);
    opt_alloc_tables(kRowAllocOperands);
    opt_hooks.run_procedure = procedure;
    const char* only = std::getenv("VORN_ONLY");
    lanes_only = only && std::strcmp(only, "lanes") == 0;
    if (!lanes_only) {
        case_of(10, 2);
        case_of(40, 5);
    }
    real_rays = true;
    case_of(12, 2);
    return 0;
}
