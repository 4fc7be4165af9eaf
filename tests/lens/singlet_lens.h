// The thin singlet several lens tests start from: radii 50 and -50, thickness 5, index 1.5,
// object at infinity, entrance beam radius 10, field 5 degrees, stop on surface 1; surface 2 to
// the image 45 apart. The index tables are the caller's (six wavelengths each).
#pragma once
#include <cmath>

#include "optics/lens/lens_data.h"

namespace vr {

inline void make_thin_singlet(double* glass, double* air)
{
    lens.image_surface = 3;
    for (int k = 0; k < 6; ++k) glass[k] = 1.5, air[k] = 1.0;
    surface_table[1].curvature = 1.0 / 50;
    surface_table[1].thickness = 5;
    surface_table[1].medium_kind = kMediumCatalogGlass;
    surface_table[1].index_table = glass;
    surface_table[2].curvature = -1.0 / 50;
    surface_table[2].thickness = 45;
    for (int s : {0, 2, 3}) surface_table[s].index_table = air;
    glass_resolve_needed = 0;
    lens.entrance_beam_radius = 10;
    lens.field_angle = 5 * M_PI / 180;
    lens.field_kind = 1;
}

}  // namespace vr
