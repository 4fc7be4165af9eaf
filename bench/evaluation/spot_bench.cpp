// Time of one ray set (generation and evaluation) of a Cooke triplet on axis with three
// wavelengths, at 64 and at the default 17.03 aperture divisions, single-threaded; then about
// 10^4 rays through a lens of 12 surfaces, with the general trace in its lanes and (as before
// the lanes) one ray at a time, in alternating rounds. VORN_ONLY=lanes times the 12-surface set
// in the lanes alone, over and over (VORN_REPEATS times, 400 unless given; for a profiler).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/evaluation/cooke_triplet.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "framework/command/conditions.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/general_lanes.h"

using namespace vr;
using vr::bench::conditions;
using vr::bench::set_up_triplet;

namespace {

double time_ray_set(double divisions, int repeats)
{
    conditions.aperture_divisions = divisions;
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        flag_clear(kBitRaySetValid);
        const auto t0 = std::chrono::steady_clock::now();
        if (prepare_ray_set() != 0) {
            std::printf("the ray set failed\n");
            return 0;
        }
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

// Twelve surfaces: six elements of alternating glasses with three wavelengths, a 6 mm pupil
// and 5 degrees of field, the object point at 0.7 of the field.
void set_up_twelve()
{
    release_lens();
    lens_services.max_surfaces = 16;
    lens_services.max_wavelengths = 6;
    allocate_lens();
    new_lens();
    alloc_ray_set();
    const double radii[12] = {60, 200, 35, 80, 25, -25, -80, -35, -200, -60, 100, -100};
    const double thick[12] = {6, 1, 6, 3, 8, 8, 3, 6, 1, 6, 1, 50};
    vr::bench::indices.assign(17, std::vector<double>(6, 1.0));
    for (int s = 0; s <= 16; ++s) surface_table[s].index_table = vr::bench::indices[std::size_t(s)].data();
    surface_table[0].thickness = 1e20;
    const double glass_a[3] = {1.62756, 1.62041, 1.61727}, glass_b[3] = {1.63208, 1.62004, 1.61503};
    for (int s = 1; s <= 12; ++s) {
        surface_table[s].curvature = 1 / radii[s - 1];
        surface_table[s].thickness = thick[s - 1];
        if (s % 2 == 1) {
            const double* g = (s / 2) % 2 == 0 ? glass_a : glass_b;
            for (int w = 0; w < 3; ++w) vr::bench::indices[std::size_t(s)][std::size_t(w)] = g[w];
            surface_table[s].medium_kind = kMediumCatalogGlass;
        }
    }
    const double lambdas[3] = {0.4861, 0.5876, 0.6563};
    for (int w = 0; w < 3; ++w) lens.wavelength_table[w] = {lambdas[w], 1.0};
    lens.wavelength_count = 3;
    lens.image_surface = 13;
    lens.entrance_beam_radius = 3;
    lens.field_angle = 5 * M_PI / 180;
    lens.field_kind = 1;
    glass_resolve_needed = 0;
    glass_indices_stale = 0;
    lens_setup();
    set_spot_conditions_defaults(conditions);
    lens.spot_conditions = &conditions;
    reference_ray.fby = reference_ray.fbx = reference_ray.fbz = 0;
    set_object_point(0, 0.7, 0);
}

}  // namespace

int main()
{
    set_up_triplet();
    const char* only = std::getenv("VORN_ONLY");
    if (only && std::strcmp(only, "lanes") == 0) {
        set_up_twelve();
        const char* repeats = std::getenv("VORN_REPEATS");
        const double ms = time_ray_set(92, repeats ? std::max(1, std::atoi(repeats)) : 400);
        std::printf("spot diagram, 12 surfaces, SDAD 92, lanes alone: best %.3f ms\n", ms);
        return 0;
    }
    struct Case {
        double divisions;
        double bar_ms;
    } cases[] = {{64, 15}, {17.03, 2}};
    for (const Case& c : cases) {
        const double ms = time_ray_set(c.divisions, 20);
        std::printf("spot diagram, Cooke triplet, 3 wavelengths, SDAD %-6g %7.3f ms (%d rays)   bar %g ms\n",
                    c.divisions, ms, ray_set_count, c.bar_ms);
    }
    set_up_twelve();
    // About 10^4 rays traced: three wavelengths of some 3300 rays each (the object point lies
    // on the meridian, so half the pupil is traced and mirrored).
    const double divisions = 92;
    double lanes = 1e300, single = 1e300;
    for (int round = 0; round < 8; ++round) {
        general_lanes_choice = GeneralLanes::best;
        lanes = std::min(lanes, time_ray_set(divisions, 3));
        general_lanes_choice = GeneralLanes::single;
        single = std::min(single, time_ray_set(divisions, 3));
    }
    general_lanes_choice = GeneralLanes::best;
    time_ray_set(divisions, 1);
    std::printf("spot diagram, 12 surfaces, 3 wavelengths, SDAD %g: %d rays traced, %.3f ms (one ray at "
                "a time %.3f ms, %.2f times as long)   bar 5 ms: %s\n",
                divisions, ray_set_count, lanes, single, single / lanes, lanes <= 5 ? "met" : "not met");
    return 0;
}
