// Prints the time of one lens setup of a 40-surface lens with aspheres and decentered,
// tilted surfaces (optimization runs one per derivative).
#include <chrono>
#include <cstdio>

#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/surface_frames.h"
#include "optics/lens/lens_setup.h"
#include "platform/files.h"
#include "optics/lens/glass_catalog.h"

using namespace vr;

int main()
{
    const auto temp = pf::private_temp_directory();
    set_glass_catalog_folders("/nonexistent", temp ? *temp : "/tmp");
    lens_services.max_surfaces = 150;
    lens_services.max_wavelengths = 25;
    lens_services.tilt_matrix = tilt_matrix;  // the tilted records get their rotations
    if (allocate_lens() != 0) return 1;
    new_lens();
    // The surface records keep pointers to these tables, so they must outlive the setup runs. All
    // glass surfaces share one table and all air surfaces the other, with 25 entries to match
    // max_wavelengths.
    static double glass[25], air[25];
    for (int k = 0; k < 25; ++k) glass[k] = 1.6, air[k] = 1.0;
    lens.image_surface = 41;
    for (int s = 0; s <= 41; ++s) {
        SurfaceRecord& r = surface_table[s];
        const bool in_glass = s >= 1 && s < 41 && s % 2 == 1;
        r.index_table = in_glass ? glass : air;
        r.medium_kind = in_glass ? kMediumCatalogGlass : kMediumAir;
        if (s >= 1 && s <= 40) {
            // Curvatures alternate in sign and weaken slowly: 1/61 on surface 1, -1/62 on surface
            // 2, down to -1/100 on surface 40.
            r.curvature = (s % 2 ? 1.0 : -1.0) / (60.0 + s);
            r.thickness = in_glass ? 4.0 : 1.0;
            r.conic = -0.5;
        }
        if (s % 5 == 0 && s > 0 && s < 41) set_asphere_kind(s, kAsphereStandard, 10);
        if (s % 7 == 0 && s < 41) {
            // The record has to exist before it is reset, and the reset comes before the decenter
            // and tilt are stored, or it would overwrite them. Surface 35 is a multiple of both 5
            // and 7, so it carries an asphere and a tilt together.
            r.coordinates = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
            reset_coordinate_record(s);
            r.coordinates->decenter_y = 0.1;
            r.coordinates->tilt_a = 0.5;
        }
    }
    // The solve sits on the last surface before the image, so its thickness of 1.0 is a starting
    // value that setup replaces. The result is printed below, where a change in the computed lens
    // would show beside the time.
    surface_table[40].thickness_solve_kind = kThicknessPY;
    // The indices were filled in by hand and the catalog folder does not exist, so setup must not
    // look the glasses up.
    glass_resolve_needed = 0;
    lens.entrance_beam_radius = 5;
    lens.aperture_stop_surface = 10;
    constexpr int kRuns = 20000;
    // One run outside the clock keeps any first-time work out of the mean.
    lens_setup();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) lens_setup();
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("lens setup, 40 surfaces: %.2f us per run (image thickness %.6f)\n",
                std::chrono::duration<double, std::micro>(t1 - t0).count() / kRuns, surface_table[40].thickness);
    release_lens();
    return 0;
}
