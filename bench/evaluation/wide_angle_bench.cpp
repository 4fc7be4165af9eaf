// Prints the time of 1e4 rays over a 100 x 100 pupil grid at the full 14-degree field of a
// Cooke triplet (stop moved to surface 4), traced in RAIM Wrm and in RAIM Enp, and their ratio
// beside its bar: the wide-angle rays may take at most 20 times as long. The wide-angle rays of
// one field share the cached chief solution, so each costs a short Newton search.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optics/evaluate/object_point.h"
#include "optics/evaluate/wide_angle_aiming.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_trace.h"

using namespace vr;

namespace {

std::vector<std::vector<double>> index;

bool triplet(int aiming)
{
    static bool allocated = false;
    if (allocated) release_lens();
    if (allocate_lens() != 0) return false;
    allocated = true;
    new_lens();
    index.assign(13, std::vector<double>(6, 1.0));
    for (int s = 0; s <= 12; ++s) surface_table[s].index_table = index[std::size_t(s)].data();
    glass_resolve_needed = 0;
    glass_indices_stale = 0;
    const double sk16 = 1.620408, f2 = 1.620041;
    const double rows[][3] = {{1 / 22.01359, 3.795568, sk16}, {-1 / 435.7602, 6.0, 1},
                              {-1 / 22.21328, 2.0, f2},       {1 / 20.29192, 4.750246, 1},
                              {1 / 79.68360, 2.720573, sk16}, {-1 / 18.39533, 42.20170, 1},
                              {0, 0, 1}};
    surface_table[0].thickness = 1e20;
    int s = 1;
    for (const auto& r : rows) {
        surface_table[s].curvature = r[0];
        surface_table[s].thickness = r[1];
        for (double& v : index[std::size_t(s)]) v = r[2];
        if (r[2] != 1.0) surface_table[s].medium_kind = kMediumCatalogGlass;
        ++s;
    }
    lens.image_surface = s - 1;
    lens.entrance_beam_radius = 5;
    lens.field_angle = 14 * M_PI / 180;
    lens.field_kind = 1;
    lens.aperture_stop_surface = 4;
    lens.reference_surface = 4;
    lens.ray_aiming_mode = aiming;
    return lens_setup() == 0 && lens.reference_surface == 4;
}

// Seconds for the grid; failed rays counted into `failed`.
double time_grid(int& failed)
{
    reference_ray = RayRecord{};
    reference_ray.fby = 1;
    if (set_object_point(0, 0, 0) != 0) return -1;
    failed = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            RayRecord r{};
            r.fby = 1;
            r.fxrf = -0.99 + 0.02 * i;
            r.fyrf = -0.99 + 0.02 * j;
            r.trace_mode = kModeImage;
            trace_ray(r);
            if (r.error != 0) ++failed;
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main()
{
    lens_services.max_surfaces = 12;
    lens_services.max_wavelengths = 6;
    lens_services.setup_ray_aiming = setup_ray_aiming;
    trace_hooks.wide_angle_start = start_ray_wide_angle;
    int failed_wide = 0, failed_enp = 0;
    if (!triplet(kAimWideAngle)) return 1;
    const double wide = time_grid(failed_wide);
    if (!triplet(kAimEntrancePupil)) return 1;
    const double enp = time_grid(failed_enp);
    if (wide < 0 || enp <= 0) {
        std::printf("the reference ray could not be aimed\n");
        return 1;
    }
    std::printf("1e4 rays, Cooke triplet, 14 degrees: RAIM Wrm %.4f s (%d failed), RAIM Enp %.4f s (%d failed)\n",
                wide, failed_wide, enp, failed_enp);
    std::printf("ratio Wrm / Enp %.2f   (bar: 20)\n", wide / enp);
    return wide / enp <= 20 ? 0 : 2;
}
