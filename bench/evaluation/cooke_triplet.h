// The Cooke triplet of the evaluation benchmarks: SK16, F2, SK16 with indices at F, d and C,
// a 10 mm pupil and 14 degrees, the object point on axis, the ray-set conditions the defaults.
#pragma once
#include <cmath>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

namespace vr::bench {

inline std::vector<std::vector<double>> indices;
inline RaySetConditions conditions;

inline void set_up_triplet()
{
    lens_services.max_surfaces = 12;
    lens_services.max_wavelengths = 6;
    allocate_lens();
    new_lens();
    layout_preferences();
    alloc_ray_set();
    // SK16, air, F2, air, SK16, air, image; indices at F, d, C.
    const double sk16[3] = {1.62756, 1.62041, 1.61727}, f2[3] = {1.63208, 1.62004, 1.61503};
    const double rows[7][2] = {{1 / 22.01359, 3.259}, {-1 / 435.7602, 6.008}, {-1 / 22.21328, 1.0},
                               {1 / 20.29192, 4.75}, {1 / 79.68360, 2.952}, {-1 / 18.39533, 42.20},
                               {0, 0}};
    indices.assign(13, std::vector<double>(6, 1.0));
    for (int s = 0; s <= 12; ++s) surface_table[s].index_table = indices[std::size_t(s)].data();
    surface_table[0].thickness = 1e20;
    for (int s = 1; s <= 7; ++s) {
        surface_table[s].curvature = rows[s - 1][0];
        surface_table[s].thickness = rows[s - 1][1];
    }
    for (int w = 0; w < 3; ++w) {
        indices[1][std::size_t(w)] = indices[5][std::size_t(w)] = sk16[w];
        indices[3][std::size_t(w)] = f2[w];
    }
    for (int s : {1, 3, 5}) surface_table[s].medium_kind = kMediumCatalogGlass;
    const double lambdas[3] = {0.4861, 0.5876, 0.6563};
    for (int w = 0; w < 3; ++w) lens.wavelength_table[w] = {lambdas[w], 1.0};
    lens.wavelength_count = 3;
    lens.image_surface = 7;
    lens.entrance_beam_radius = 5;
    lens.field_angle = 14 * M_PI / 180;
    lens.field_kind = 1;
    glass_resolve_needed = 0;
    glass_indices_stale = 0;
    lens_setup();
    set_spot_conditions_defaults(conditions);
    lens.spot_conditions = &conditions;
    reference_ray.fby = reference_ray.fbx = reference_ray.fbz = 0;
    set_object_point(0, 0, 0);
}

}  // namespace vr::bench
