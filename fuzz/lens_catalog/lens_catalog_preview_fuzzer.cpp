// Any bytes as a part's data for the browser's preview: the surface count is the walk's, every
// drawn semi-aperture stays finite and non-negative, and the sag is evaluated at every height of
// the profile without a fault.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "optics/files/lens_catalog_browser.h"
#include "optics/files/lens_catalog_insert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int count = vr::parse_part_preview(text, 5.0);
    if (count != vr::part_surface_count(vr::split_part_commands(text)))
        std::abort();
    const int drawn = count < vr::kPreviewSurfaceLimit ? count : vr::kPreviewSurfaceLimit;
    for (int i = 0; i < drawn; ++i) {
        const vr::PreviewSurface& s = vr::catalog_browser.surfaces[i];
        if (!std::isfinite(s.semi_aperture) || s.semi_aperture < 0)
            std::abort();
        for (int k = 0; k <= 30; ++k) {
            const double y = -s.semi_aperture + k * s.semi_aperture / 15;
            const double z = vr::preview_sag(s, y);
            (void)z;  // may overflow to infinity for huge coefficients; must not trap
        }
    }
    return 0;
}
