/*
 * Creates and frees the lens tables and fills them with the default lens. allocate_lens takes its
 * sizes from lens_services, so these must be set beforehand, and it has to succeed before new_lens
 * may run. new_lens frees what the surfaces own, sets the header, wavelengths and conditions
 * records, then resets every surface slot and finally lets a user procedure adjust the result.
 * Optional services are tested before use and either replaced by a built-in default or skipped.
 */
#include "optics/lens/lens_alloc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/thermal_expand.h"
#include "optics/lens/lens_services.h"

namespace vr {
namespace {

// Micrometres; used when no preference service is installed.
constexpr double kIniWavelengths[3] = {0.58756, 0.48613, 0.65627};

double wavelength_preference(int i)
{
    return lens_services.wavelength_default ? lens_services.wavelength_default(i)
                                            : kIniWavelengths[i];
}

double weight_preference(int i)
{
    return lens_services.weight_default ? lens_services.weight_default(i) : 1.0;
}

// Despite the name no blanks are added. The target must hold width + 1 characters, and a null
// source gives an empty text.
void copy_padded(char* to, const char* from, int width)
{
    // Fixed-width text of the header: cut at width, NUL-terminated.
    std::snprintf(to, std::size_t(width) + 1, "%s", from ? from : "");
}

}  // namespace

int allocate_lens()
{
    const int surfaces = lens_services.max_surfaces;
    const int wavelengths = lens_services.max_wavelengths;
    // The default lens has its image at surface 2, so slots 0 to 2 must exist.
    if (surfaces < 2 || wavelengths < 1) return kOutOfMemory;
    auto* table = static_cast<SurfaceRecord*>(alloc_array(std::size_t(surfaces) + 1, sizeof(SurfaceRecord)));
    auto* waves = static_cast<WavelengthEntry*>(alloc_array(std::size_t(wavelengths), sizeof(WavelengthEntry)));
    // The globals are set only after both allocations succeeded, so a failure here leaves them as
    // they were.
    if (!table || !waves) {
        free_memory(table);
        free_memory(waves);
        return kOutOfMemory;
    }
    std::memset(static_cast<void*>(table), 0, (std::size_t(surfaces) + 1) * sizeof(SurfaceRecord));
    std::memset(static_cast<void*>(waves), 0, std::size_t(wavelengths) * sizeof(WavelengthEntry));
    surface_table = table;
    max_surfaces = surfaces;
    max_wavelengths = wavelengths;
    lens.wavelength_table = waves;
    for (int s = 0; s <= max_surfaces; ++s) clear_surface_pointers(s);
    load_glass_catalogs();
    // A failure of the glass cache is returned with the tables still allocated; release_lens frees
    // them.
    return init_glass_cache();
}

void release_lens()
{
    close_glass_catalogs();
    release_glass_cache();
    // The owned records must go before the table that points to them, and while max_surfaces still
    // holds the loop limit. The glass cache may already be gone, because pointers into it are not
    // followed here.
    if (surface_table) free_all_surface_records();
    free_memory(surface_table);
    free_memory(lens.wavelength_table);
    surface_table = nullptr;
    lens.wavelength_table = nullptr;
    max_surfaces = 0;
    max_wavelengths = 0;
}

// index_table, glass_table_values and transmittance_table are left out because they point into the
// glass cache. A caller that goes on using the slot must clear its pointers, or a second call
// would free the same blocks again.
void free_surface_records(int surface)
{
    SurfaceRecord& s = surface_table[surface];
    free_memory(s.note);
    free_memory(s.user_transmittance);
    free_memory(s.special_apertures);
    // The coefficient arrays lie in the same block as the header, so one call frees them too.
    free_memory(s.asphere);
    free_memory(s.diffractive);
    free_memory(s.hologram);
    free_memory(s.coordinates);
    free_memory(s.tolerance);
    free_memory(s.return_link);
    free_memory(s.global_link);
    free_memory(s.perfect_lens);
    if (s.grin) {
        // Inner arrays go first, since their addresses are lost with the record; the spline and
        // boundary records below follow the same order.
        if (s.grin->coefficient_grid) free_matrix_of(s.grin->coefficient_grid);
        free_memory(s.grin->coefficient_array);
        free_memory(s.grin);
    }
    if (s.element_drawing) {
        if (lens_services.free_element_drawing)
            lens_services.free_element_drawing(s.element_drawing);
        else
            free_memory(s.element_drawing);
    }
    if (s.spline) {
        free_memory(s.spline->heights);
        free_memory(s.spline->slopes);
        free_memory(s.spline->knot_curvatures);
        free_memory(s.spline->knot_sags);
        free_memory(s.spline);
    }
    if (s.boundary) {
        free_memory(s.boundary->vertices);
        free_memory(s.boundary->faces);
        free_memory(s.boundary);
    }
}

void free_all_surface_records()
{
    for (int s = 0; s <= max_surfaces; ++s) {
        free_surface_records(s);
        // The records are gone; no pointer may be followed again.
        clear_surface_pointers(s);
    }
}

// Takes up to three wavelengths from the preferences and stops at the first unusable one, so the
// used entries have no gaps. Preferences of 0.55, 0 and 0.65 give a count of 1, and the third is
// not looked at.
void set_default_wavelengths()
{
    if (!lens.wavelength_table) {
        lens.wavelength_table = static_cast<WavelengthEntry*>(
            alloc_array(std::size_t(max_wavelengths > 0 ? max_wavelengths : 1), sizeof(WavelengthEntry)));
        if (!lens.wavelength_table) {
            show_offered_message(-503);
            return;
        }
    }
    std::memset(static_cast<void*>(lens.wavelength_table), 0,
                std::size_t(max_wavelengths) * sizeof(WavelengthEntry));
    lens.wavelength_count = 0;
    for (int i = 0; i < 3 && i < max_wavelengths; ++i) {
        // A negative preference counts by its magnitude; zero or more than 100 micrometres is
        // unusable.
        const double w = std::fabs(wavelength_preference(i));
        const bool valid = w > 0.0 && w <= 100.0;
        if (!valid) {
            // The first entry gets a fixed value instead, so that the lens has at least one
            // wavelength.
            if (i == 0) {
                lens.wavelength_table[0] = {0.58756, 0.0};
            } else {
                break;
            }
        } else {
            lens.wavelength_table[i].wavelength = w;
        }
        const double g = std::fabs(weight_preference(i));
        // A weight of zero becomes 1, so no default wavelength drops out of weighted sums.
        lens.wavelength_table[i].weight = g > 0.0 ? g : 1.0;
        lens.wavelength_count = i + 1;
        if (!valid) break;  // wavelength 1 fell back to its default; the sequence ends
    }
}

void set_general_defaults()
{
    LensHeader& h = lens;
    h.special_data_changed = 1;
    h.lens_units = 1.0;
    // Over the object distance of 1e20 that new_lens sets, this height gives 1e-6, which matches
    // the size of the field angle below.
    h.object_height = -1e14;
    h.field_angle = 9.999999999462034e-7;
    h.image_height = 1.0;
    h.temperature = 20.0;
    h.pressure = 1.0;
    h.entrance_beam_radius = 1.0;
    h.na_object = 0.05;
    h.paraxial_image_slope = -0.05;
    h.na_image = 0.05;
    // Agrees with the image aperture above: 1 / (2 * 0.05) = 10.
    h.f_number = 10.0;
    h.entrance_pupil_distance = 0.0;
    h.start_axial_height_x = 1.0;
    h.start_axial_height = 1.0;
    h.start_chief_height_x = 0.0;
    h.start_chief_height = 0.0;
    h.tolerance_wavelength = 0.54607;
    h.sasd = 0.0;
    h.xaba = 90.0;
    h.image_surface = 2;
    h.aperture_stop_surface = 1;
    h.reference_surface = 1;
    h.callback_level = 0;
    h.fan_rays = 21;
    // Provisional: set_default_wavelengths counts again, which is why new_lens calls it
    // afterwards.
    h.wavelength_count = 3;
    h.global_coordinate_surface = 1;
    h.ray_aiming_mode = kAimCentralReferenceRay;
    h.tolerance_angle_unit = 0;
    h.afocal_output_mode = 0;
    h.wide_angle_flag = 0;
    h.extended_aperture_flag = 0;
    h.afocal = 0;
    h.field_kind = 1;
    h.aperture_spec_kind = 0;
    h.wrsp = 1;
    h.opd_wavefront = 1;
    h.aperture_check = 1;
    h.epxy = h.cslv = h.nolc = h.gprt = h.grck = 0;
    h.telecentric_flag = 0;
    h.htnu = h.zrxr = 0;
    h.txyc = 1;
    h.evza = 0;
    std::memset(h.title, 0, sizeof h.title);
    std::memcpy(h.title, "          ", 10);
    std::memset(h.designer, 0, sizeof h.designer);
    copy_padded(h.designer, lens_services.designer ? lens_services.designer() : "", 10);
    std::memset(h.notes, 0, sizeof h.notes);
    h.current_wavelength = 0;
    h.current_configuration = 1;
    h.configuration_count = 1;
    h.current_surface = 0;
    curved_image_frame = 0;
    meridional_symmetry = 0;
    rotational_symmetry = 0;
    global_frames_valid = 0;
    // The saved copies have the same array sizes as the originals, so whole arrays are copied,
    // terminator included.
    std::memcpy(h.title_saved, h.title, sizeof h.title);
    std::memcpy(h.designer_saved, h.designer, sizeof h.designer);
}

void new_lens()
{
    // While this flag is set, the table glasses and the glass cache are kept as they are.
    if (!flag_test(kBitRevertRead)) {
        purge_table_glasses();
        init_glass_cache();
    }
    // Must come before reset_surface, which nulls the pointers without freeing anything.
    free_all_surface_records();
    // During the reading of a lens file the version text is left alone.
    if (reading_lens_file == 0) {
        copy_padded(lens_file_version,
                    lens_services.version_text ? lens_services.version_text() : "",
                    int(sizeof lens_file_version) - 1);
    }
    set_general_defaults();
    set_default_wavelengths();

    if (lens_services.default_draw_conditions)
        lens_services.default_draw_conditions(reinterpret_cast<void**>(&lens.draw_conditions));
    if (lens_services.opt_default_conditions &&
        lens_services.opt_default_conditions(reinterpret_cast<void**>(&lens.opt_conditions)) != 0) {
        show_offered_message(kOutOfMemory);
        return;
    }
    if (lens_services.default_spot_conditions &&
        lens_services.default_spot_conditions(reinterpret_cast<void**>(&lens.spot_conditions)) != 0) {
        show_offered_message(kOutOfMemory);
        return;
    }

    // Runs over the spare slots above the image surface as well, so no old data remains in them.
    // The object surface gets its own values only afterwards, as the reset would wipe them.
    for (int s = 0; s <= max_surfaces; ++s) reset_surface(s);
    surface_table[0].aperture_kind = kApertureGiven;
    surface_table[0].thickness = 1e20;

    glass_resolve_needed = 1;
    glass_temperature = 20.0;
    temperature_changed = 0;
    lens.special_data_changed = 1;
    lens.current_wavelength = 0;
    lens.current_configuration = 1;
    lens.configuration_count = 1;
    flag_clear(62);
    flag_set(71);
    lens.current_surface = 0;
    if (lens_services.reset_neighbours_for_new_lens) lens_services.reset_neighbours_for_new_lens();
    if (lens_services.set_lens_file_name) lens_services.set_lens_file_name("");

    // A user procedure may adjust the defaults; it runs quietly and its result is ignored.
    if (lens_services.user_procedure_defined && lens_services.run_user_procedure &&
        lens_services.user_procedure_defined("opc_init")) {
        const bool output_was_on = text_output_enabled();
        set_text_output_enabled(false);
        lens_services.run_user_procedure("opc_init");
        // Set again because the procedure may have changed glasses or lens data since the flags
        // were set above.
        glass_resolve_needed = 1;
        lens.special_data_changed = 1;
        // Output is switched back on only if it was on before, so a caller that had silenced it
        // stays silent.
        if (output_was_on) set_text_output_enabled(true);
    }
}

int select_configuration(int)
{
    return 0;
}

}  // namespace vr
