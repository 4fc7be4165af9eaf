// Times one damped least squares iteration of a 40-surface lens with 20 curvature variables and
// 40 operands, with fixed and with adaptive damping. The operand procedure is a paraxial trace
// of the marginal and chief rays at three wavelengths written in C++ here, so that the figure
// separates the optimizer's own share from the lens set-up and the procedure.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/optimize/variable_editor.h"

using namespace vr;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a synthetic lens directly in the global tables, defines variables and operands on it and
// installs procedure as the optimizer's hook. main times lens_setup alone, then runs opt_iterate
// repeatedly in two damping modes, going back to the starting curvatures before each run.
// procedure adds its time and call count to two globals, which main uses to split an iteration
// into procedure, set-up and the optimizer's own share.
constexpr int kSurfaces = 40;
double procedure_seconds = 0;
long procedure_calls = 0;
// The surface records hold raw pointers into the inner vectors, so these must outlive the runs and
// not be reallocated after build_lens.
std::vector<std::vector<double>> indices;

// Marginal and chief ray heights at every surface, at three wavelengths: results 1 to 40 are
// the marginal heights (wavelength 1) of surfaces 1 to 40 less a chromatic term of the chief ray.
int procedure(const char*)
{
    const auto t0 = Clock::now();
    for (int w = 0; w < 3; ++w) {
        double y = lens.entrance_beam_radius, nu = 0, yc = 0, nuc = 0.1, n = 1;
        for (int s = 1; s <= kSurfaces; ++s) {
            const SurfaceRecord& r = surface_table[s];
            const double n2 = r.index_table[w];
            // nu is slope times index, so dividing it by the new n in the transfer below gives the
            // slope behind the surface.
            nu -= y * r.curvature * (n2 - n);
            nuc -= yc * r.curvature * (n2 - n);
            n = n2;
            y += r.thickness * nu / n;
            yc += r.thickness * nuc / n;
            // The first wavelength assigns and so clears the previous call's values; the other two
            // add to it. Their weights of 0.01 and -0.01 leave 0.01 times the difference of their
            // chief ray heights.
            if (w == 0) operand_procedure_results[s] = y;
            else operand_procedure_results[s] += (w == 1 ? 0.01 : -0.01) * yc;
        }
    }
    procedure_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++procedure_calls;
    return 0;
}

void build_lens()
{
    surface_table[0].thickness = 1e20;
    indices.assign(kSurfaces + 2, std::vector<double>(3, 1.0));
    for (int s = 1; s <= kSurfaces + 1; ++s) {
        SurfaceRecord& r = surface_table[s];
        const bool glass = s % 2 == 1;
        // Odd surfaces enter glass and even ones return to air, with alternating signs: 0.0101 at
        // surface 1, -0.0102 at surface 2.
        r.curvature = (glass ? 1 : -1) * 0.01 * (1 + 0.01 * s);
        r.thickness = glass ? 4 : 2;
        if (glass) indices[s] = {1.6, 1.61, 1.595};
        r.index_table = indices[s].data();
        r.medium_kind = glass ? kMediumCatalogGlass : kMediumAir;
    }
    lens.image_surface = kSurfaces + 1;
    lens.entrance_beam_radius = 5;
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
    // The values 20 and 40 equal the numbers of variables and operands defined below.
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
        // Variables 1 to 20 fall on the odd surfaces 1, 3 and so on up to 39.
        e.surface = 2 * v + 1;
        e.item = 1;
        var_command_body(e);
    }
    opt_data_changed(kRowVariablesChanged, 0);
    for (int k = 1; k <= 40; ++k) {
        char text[32];
        // The subtracted constant falls by 0.05 per operand, from "OPR1 - 4.95" to "OPR40 - 3".
        // The text counts from 1, as procedure's results do, while ope_define is given k - 1.
        std::snprintf(text, sizeof text, "OPR%d - %g", k, 5.0 - 0.05 * k);
        ope_define(3, k - 1, text, 1, "");
    }
    opt_data_changed(kRowOperandsChanged, 0);

    std::vector<double> start(kSurfaces + 2);
    for (int s = 0; s <= kSurfaces + 1; ++s) start[s] = surface_table[s].curvature;
    // Only curvatures are variables here, so only they are put back; lens_setup must follow so
    // that what it derives matches them again.
    auto restore = [&] {
        for (int s = 0; s <= kSurfaces + 1; ++s) surface_table[s].curvature = start[s];
        lens_setup();
    };

    // Lens set-up alone.
    const int setups = 2000;
    auto t0 = Clock::now();
    for (int i = 0; i < setups; ++i) lens_setup();
    const double setup_each = std::chrono::duration<double>(Clock::now() - t0).count() / setups;

    for (int mode : {0, 3}) {
        const int runs = 200;
        double total = 0;
        // Cleared for each mode, so that the averages below cover only that mode's runs.
        procedure_seconds = 0;
        procedure_calls = 0;
        long evaluations = 0;
        for (int r = 0; r < runs; ++r) {
            // Restoring stays outside the timed span, so its lens_setup does not count towards the
            // iteration.
            restore();
            opt_conditions().opdf = 0.001;
            const auto t = Clock::now();
            const int rc = opt_iterate(mode, 1, 0, false, false, false);
            total += std::chrono::duration<double>(Clock::now() - t).count();
            if (rc) {
                std::printf("iterate failed: %d\n", rc);
                return 1;
            }
            evaluations += opt_eval_count;
        }
        const double each = total / runs;
        const double procedure_each = procedure_seconds / runs;
        // An estimate that charges one lens_setup to each procedure call: 21 calls a run at 0.01
        // ms each would give 0.21 ms.
        const double setups_each = setup_each * double(procedure_calls) / runs;
        // A remainder, not a measurement, so timer noise and any error in the set-up estimate end
        // up in it.
        const double own = each - procedure_each - setups_each;
        std::printf("%s iteration, 40 surfaces, 20 variables, 40 operands: %.3f ms%s\n",
                    mode == 3 ? "adaptive" : "fixed-damping", each * 1e3,
                    mode == 3 ? " (no bar: the damping search may add up to 99 evaluations)" : " (bar 2 ms)");
        std::printf("  error function evaluations per iteration: %.1f; procedure runs %.1f\n",
                    double(evaluations) / runs, double(procedure_calls) / runs);
        std::printf("  lens set-up %.3f ms, procedure %.3f ms, optimizer's own share %.3f ms\n", setups_each * 1e3,
                    procedure_each * 1e3, own * 1e3);
    }
    return 0;
}
