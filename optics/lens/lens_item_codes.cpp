/*
 * Reads and writes single lens quantities through a numeric code. The getters look up the surface
 * named by the index, then switch on the code; for some codes the index instead picks a
 * wavelength, coefficient or aperture entry of the current surface. Small helpers do the table,
 * record and bounds checks, so a quantity that is absent reads as 0. The setter handles four codes
 * and hands the value to the surface editing functions instead of storing it in the record itself.
 */
#include "optics/lens/lens_item_codes.h"

#include <cmath>
#include <cstring>

#include "optics/lens/grin_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/surface_editing.h"

namespace vr {

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr int kGrinGradientTable = 11;  // "GDT GRD": its GNZ coefficients start at element 16

// The upper limit is inclusive, so the table must hold max_surfaces + 1 records. Without a table
// no number is valid, which lets callers index right after this check.
bool valid_surface(int s) { return surface_table && s >= 0 && s <= max_surfaces; }

const SurfaceRecord* surface(int s) { return valid_surface(s) ? &surface_table[s] : nullptr; }

const SurfaceRecord* current() { return surface(lens.current_surface); }

// The row limit depends on the record's kind, so a code whose row this kind lacks reads 0 instead
// of running past the grid.
double grid_value(const GrinRecord* g, int row, int column)
{
    if (!g || !g->coefficient_grid || row < 0 || row >= grin_grid_rows(g->kind) || column < 0 || column >= max_wavelengths)
        return 0.0;
    return g->coefficient_grid[row][column];
}

double array_value(const GrinRecord* g, int element)
{
    if (!g || !g->coefficient_array || element < 0 || element >= g->coefficient_count)
        return 0.0;
    return g->coefficient_array[element];
}

// Only the entry is checked. k must lie inside the values array; the callers pass fixed positions
// up to 8.
double aperture_value(const SurfaceRecord* s, int entry, int k)
{
    if (!s || !s->special_apertures || entry < 0 || entry >= s->special_aperture_count)
        return 0.0;
    return s->special_apertures[entry].values[k];
}

double asphere_value(const SurfaceRecord* s, int k)
{
    if (!s || !s->asphere || !s->asphere->coefficients || k >= s->asphere->count)
        return 0.0;
    return s->asphere->coefficients[k];
}

}  // namespace

double get_item_value(LensItemCode code, std::int32_t index)
{
    // When the index is a wavelength or element number, s is null or an unrelated surface. The
    // cases for those codes must therefore work from c or g.
    const SurfaceRecord* s = surface(index);
    const SurfaceRecord* c = current();
    const GrinRecord* g = c ? c->grin : nullptr;
    switch (code) {
    case 1:
        // A flat surface has no finite radius and reads 0, which also avoids dividing by a
        // vanishing curvature. A curvature of 0.02 gives 50.
        return s && std::fabs(s->curvature) > 1e-40 ? 1.0 / s->curvature : 0.0;
    case 3: return s ? s->thickness : 0.0;
    case 5: return s ? s->aperture_radius : 0.0;
    case 10: return s ? s->curvature : 0.0;
    case 489: return lens.lens_units;
    case 490: return lens.object_height;
    case 491: {
        double t0 = surface_table ? surface_table[0].thickness : 0.0;
        // Angle in degrees that belongs to the object height, seen over the distance from surface
        // 0 to the entrance pupil. Height -10 with pupil distance 20 and thickness 80 gives
        // atan2(10, 100), about 5.71. atan2 also copes with a distance sum of 0.
        return std::atan2(-lens.object_height, lens.entrance_pupil_distance + t0) * kRadiansToDegrees;
    }
    case 493: return lens.temperature;
    case 495: return lens.entrance_beam_radius;
    case 496: return lens.na_object;
    case 509:
    case 510:
        if (!lens.wavelength_table || index < 0 || index >= max_wavelengths)
            return 0.0;
        return code == 509 ? lens.wavelength_table[index].wavelength : lens.wavelength_table[index].weight;
    case 623: return c ? c->tce : 0.0;
    case 632: return s ? s->conic : 0.0;
    case 660: return s ? s->curvature_x : 0.0;
    case 664: case 665: case 666: case 667: case 668: case 669: case 676: case 677: case 678: {
        const CoordinateRecord* k = s ? s->coordinates : nullptr;
        if (!k)
            return 0.0;
        switch (code) {
        case 664: return k->decenter_x;
        case 665: return k->decenter_y;
        case 666: return k->decenter_z;
        case 667: return k->tilt_a;
        case 668: return k->tilt_b;
        case 669: return k->tilt_c;
        case 676: return k->tilt_origin_x;
        case 677: return k->tilt_origin_y;
        default: return k->tilt_origin_z;
        }
    }
    case 692: case 693: case 694: case 695:
        // Codes 692 to 695 map to coefficients 2 to 5.
        return asphere_value(s, code - 692 + 2);
    case 697: return s && s->grin ? s->grin->dth : 0.0;
    case 698: case 699: case 700: case 701:
        // These codes read rows 4 to 7 and the next group rows 0 to 3, both with a 0-based column.
        return grid_value(g, 4 + (code - 698), index);
    case 702: case 703: case 704: case 705:
        return grid_value(g, code - 702, index);
    case 707: case 708: case 709: case 710:
        // Each code owns four consecutive elements, so an index of 5 would silently read the next
        // code's first element. Code 708 with index 3 reads element 2 + 4 = 6.
        if (index < 1 || index > 4)
            return 0.0;
        return array_value(g, index - 1 + 4 * (code - 707));
    case 711: return g ? g->gwv : 0.0;
    case 712:
        // A negative index has to be refused before the shift by 16: -1 would become element 15,
        // which belongs to code 710.
        if (!g || index < 0)
            return 0.0;
        return array_value(g, g->kind == kGrinGradientTable ? index + 16 : index);
    case 713: return g ? g->gmz : 0.0;
    case 714: return g ? g->goz : 0.0;
    case 716: case 717: case 718: case 719: case 720: case 721:
        // Here the index counts columns from 1, unlike codes 698 to 705. Index 0 becomes column -1
        // and reads 0.
        return grid_value(g, code - 716, index - 1);
    case 723: return s ? s->grating_spacing : 0.0;
    case 725: return c ? c->fresnel_curvature : 0.0;
    case 726: return c ? c->fresnel_conic : 0.0;
    case 734: case 735: case 736: case 737: case 738: case 739: case 740: {
        const HologramRecord* h = s ? s->hologram : nullptr;
        if (!h)
            return 0.0;
        // The order of this list must follow codes 734 to 740, because the code's offset selects
        // the entry.
        const double v[7] = {h->construction_wavelength, h->point1_x, h->point1_y, h->point1_z,
                             h->point2_x, h->point2_y, h->point2_z};
        return v[code - 734];
    }
    case 770: return aperture_value(c, index, 0);
    case 771: return aperture_value(c, index, 1);
    case 772: return aperture_value(c, index, 4);
    case 773: return aperture_value(c, index, 5);
    case 774: return aperture_value(c, index, 8);
    case 801: return c && c->perfect_lens ? c->perfect_lens->focal_length : 0.0;
    case 802: return c && c->perfect_lens ? c->perfect_lens->magnification : 0.0;
    default: return 0.0;
    }
}

std::int32_t get_item_int(LensItemCode code, std::int32_t index)
{
    const SurfaceRecord* s = surface(index);
    switch (code) {
    case 486: return lens.aperture_stop_surface;
    case 500: return lens.reference_surface;
    case 501: return lens.image_surface;
    // The low byte is read as a signed number, so a stored 0xFF comes back as -1.
    case 503: return static_cast<std::int8_t>(lens.afocal_output_mode);
    case 504: return static_cast<std::int8_t>(lens.afocal);
    case 663: return s && s->coordinates ? s->coordinates->decenter_mode : 0;
    case 670: return s && s->return_link ? s->return_link->link_surface : 0;
    case 686: return s ? s->drawing_pen : 0;
    case 722: return s ? s->diffraction_order : 0;
    case 731: return s && s->hologram ? s->hologram->point1_virtual : 0;
    case 732: return s && s->hologram ? s->hologram->point2_virtual : 0;
    case 733: return s && s->hologram ? s->hologram->construction_order : 0;
    default: return 0;
    }
}

std::int32_t set_item_value(LensItemCode code, std::int32_t surface_number, double value)
{
    if (!valid_surface(surface_number))
        return 0;
    SurfaceRecord& s = surface_table[surface_number];
    switch (code) {
    case kItemRadius:
        // Radius 0 stands for a flat surface, matching what the getter returns, so a value read
        // and written back stays flat.
        set_curvature(surface_number, 0, 0, 0.0, std::fabs(value) > 1e-40 ? 1.0 / value : 0.0);
        break;
    case kItemCurvature:
        set_curvature(surface_number, 0, 0, 0.0, value);
        break;
    case kItemThickness:
        set_thickness(surface_number, 0, 0, 0, 0.0, 0.0, value);
        break;
    case kItemAperture:
        // A surface whose flag is 1 keeps it, and passes 1 to set_aperture even for a value of 0.
        // Otherwise 1 is passed only for a nonzero aperture. The flag is written after the call so
        // that this value stands whatever the call does to it.
        if (s.aperture_checked == 1) {
            set_aperture(surface_number, 1, 0, value);
            s.aperture_checked = 1;
        } else {
            set_aperture(surface_number, value != 0.0 ? 1 : 0, 0, value);
            s.aperture_checked = 0;
        }
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace vr
