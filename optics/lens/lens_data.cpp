// The lens tables and the record helpers that give surfaces their defaults.
#include "optics/lens/lens_data.h"

#include <cstring>

#include "optics/lens/lens_services.h"

namespace vr {

SurfaceRecord* surface_table = nullptr;
LensHeader lens{};
int max_surfaces = 0;
int max_wavelengths = 0;

std::uint8_t glass_resolve_needed = 0;
std::uint8_t glass_indices_stale = 0;
std::uint8_t tolerance_results_stale = 0;
std::int32_t reading_lens_file = 0;
char lens_file_version[32] = {};
std::uint8_t curved_image_frame = 0;
std::uint8_t meridional_symmetry = 0;
std::uint8_t rotational_symmetry = 0;
std::uint8_t global_frames_valid = 0;

LensServices lens_services;

bool surface_in_lens(int n)
{
    // The table test covers the time before allocate_lens and after release_lens. Both upper
    // limits are needed because image_surface is set independently of the table size.
    return surface_table != nullptr && n >= 0 && n <= lens.image_surface && n <= max_surfaces;
}

bool wavelength_in_use(int n)
{
    // Numbers start at 1 while table indices start at 0: with three wavelengths 1 to 3 pass, and 0
    // and 4 fail.
    return n >= 1 && n <= lens.wavelength_count && n <= max_wavelengths;
}

// Frees nothing. Owned records must be released first or their addresses are lost.
void clear_surface_pointers(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    s.note = nullptr;
    s.index_table = nullptr;
    s.glass_table_values = nullptr;
    s.transmittance_table = nullptr;
    s.user_transmittance = nullptr;
    s.special_apertures = nullptr;
    s.asphere = nullptr;
    s.diffractive = nullptr;
    s.hologram = nullptr;
    s.coordinates = nullptr;
    s.grin = nullptr;
    s.tolerance = nullptr;
    s.element_drawing = nullptr;
    s.return_link = nullptr;
    s.global_link = nullptr;
    s.boundary = nullptr;
    s.spline = nullptr;
    s.perfect_lens = nullptr;
}

void reset_surface(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    // The fields lens setup owns and the global frame survive the defaults.
    const SurfaceFrame frame = s.global_frame;
    const std::uint8_t frame_rotated = s.frame_rotated;
    const std::uint8_t cv_var = s.curvature_is_variable;
    const std::uint8_t th_var = s.thickness_is_variable;
    const std::uint8_t gl_var = s.glass_is_variable;
    const std::uint8_t air = s.air_space;

    // Zero is the wanted default for most fields: plane surface, given curvature and thickness,
    // computed aperture, no pickups. Owned records must already be freed, since their pointers are
    // wiped here.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.global_frame = frame;
    s.frame_rotated = frame_rotated;
    s.curvature_is_variable = cv_var;
    s.thickness_is_variable = th_var;
    s.glass_is_variable = gl_var;
    s.air_space = air;

    // In units of 1e-7 / K, so 236 means 23.6e-6 / K; the object space gets no expansion.
    s.tce = surface == 0 ? 0.0 : 236.0;
    // Needed explicitly, because the zero left by the fill would mean a table glass.
    s.medium_kind = kMediumAir;
    std::memcpy(s.glass_name, "AIR       ", kGlassNameLength + 1);
    std::memcpy(s.group_name, "           ", 12);
    clear_surface_pointers(surface);
}

void copy_surface_record(int from, int to)
{
    // Copies pointers, not the records behind them. Afterwards both slots name the same owned
    // blocks, so only one may free them, and whatever the target owned must be released or moved
    // beforehand.
    if (from != to) surface_table[to] = surface_table[from];
}

}  // namespace vr
