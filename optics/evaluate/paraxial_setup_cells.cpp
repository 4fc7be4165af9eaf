// The paraxial setup sheet's cells: their values, whether they take one now, and the changes
// a new value makes.
#include "optics/evaluate/paraxial_setup_cells.h"

#include <cmath>

#include "optics/evaluate/ray_set.h"
#include "optics/files/lens_listings.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_setup.h"
#include "optics/trace/system_matrix.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;
constexpr double kPi = 3.14159265358979323846;

// The sign of the distance is ignored: 1e8 and -1e8 count as infinite, -500 as finite.
bool object_at_infinity() { return std::fabs(surface_table[0].thickness) > 9.9e7; }
// Either flag is enough to close the image-side cells.
bool image_side_fixed() { return paraxial_setup_values.afocal_system || lens.afocal; }

// Returns a reference into the surface table, so changes reach the lens itself. The image surface
// must be at least 1.
SurfaceRecord& last_surface() { return surface_table[lens.image_surface - 1]; }

// An image-side value replaces the angle solve of the last surface.
void remove_angle_solve()
{
    SurfaceRecord& r = last_surface();
    // Only the listed kinds are cleared; a curvature solve of another kind keeps its value and
    // pickup.
    switch (r.curvature_solve_kind) {
    case 3: case 4: case 8: case 9: case 10: case 11:
        r.curvature_solve_kind = 0;
        r.curvature_solve_value = 0;
        r.curvature_pickup_surface = 0;
        break;
    default: break;
    }
}

// A conjugate replaces the thickness solve of the last surface.
void remove_thickness_solve()
{
    SurfaceRecord& r = last_surface();
    // Any positive kind is cleared, together with both values and both pickup surfaces.
    if (r.thickness_solve_kind > 0) {
        r.thickness_solve_kind = 0;
        r.thickness_solve_value = 0;
        r.thickness_solve_value2 = 0;
        r.thickness_pickup_surface = 0;
        r.thickness_pickup_surface2 = 0;
    }
}

// The signed paraxial index in front of the image.
double paraxial_image_index()
{
    const int I = lens.image_surface;
    // The arrays are recomputed only when absent or too short for the element read below;
    // otherwise the existing ones are used. If there is still no index array, 1.0 stands in.
    if (!paraxial_arrays.index || paraxial_arrays.size < I) compute_paraxial_arrays(kSectionY, lens.current_wavelength);
    return paraxial_arrays.index ? paraxial_arrays.index[I - 1] : 1.0;
}

double object_space_index()
{
    const SurfaceRecord& r = surface_table[0];
    const int w = lens.current_wavelength;
    // Without an index table, or with a wavelength outside the lens's list, the object space
    // counts as index 1.
    return r.index_table && w >= 0 && w < lens.wavelength_count ? r.index_table[w] : 1.0;
}

}  // namespace

double paraxial_setup_cell_value(int code)
{
    // Paraxial cells show the computed values, not the lens fields an entry writes, so a new entry
    // appears here only once those values are recomputed. The last four cells read the ray set
    // conditions directly.
    const ParaxialSetupValues& v = paraxial_setup_values;
    const RaySetConditions& c = current_spot_conditions();
    switch (code) {
    case kCellEntranceBeamRadius: return v.entrance_beam_radius;
    case kCellObjectNa: return v.na_object;
    case kCellImageNa: return v.na_image;
    case kCellFNumber: return v.f_number;
    case kCellImageSlope: return v.image_slope;
    case kCellObjectHeight: return v.object_height;
    case kCellImageHeight: return v.image_height;
    case kCellFieldAngle: return v.field_angle;
    case kCellObjectDistance: return v.object_distance;
    case kCellImageDistance: return v.image_distance;
    case kCellMagnification: return v.magnification;
    case kCellFrontPrincipal: return v.front_principal;
    case kCellRearPrincipal: return v.rear_principal;
    case kCellDivisions: return c.aperture_divisions;
    case kCellApodization: return c.apodization;
    case kCellGaussianX: return c.gaussian_x;
    case kCellGaussianY: return c.gaussian_y;
    default: return 0.0;
    }
}

bool paraxial_setup_cell_editable(int code)
{
    // Object NA and height need a finite object, the field angle an infinite one, and the Gaussian
    // widths an apodization other than 0. paraxial_setup_enter does not repeat these tests, so a
    // caller has to ask here first.
    switch (code) {
    case kCellEntranceBeamRadius:
    case kCellObjectDistance:
    case kCellFrontPrincipal:
    case kCellDivisions:
    case kCellApodization: return true;
    case kCellObjectNa:
    case kCellObjectHeight: return !object_at_infinity();
    case kCellFieldAngle: return object_at_infinity();
    case kCellImageNa:
    case kCellFNumber:
    case kCellImageSlope:
    case kCellImageHeight:
    case kCellImageDistance:
    case kCellMagnification:
    case kCellRearPrincipal: return !image_side_fixed();
    case kCellGaussianX:
    case kCellGaussianY: return current_spot_conditions().apodization != 0;
    default: return false;
    }
}

int paraxial_setup_enter(int code, double v)
{
    // A value that is not a number changes nothing (the cell shows the recomputed value).
    if (!std::isfinite(v)) return kCellIgnored;
    ParaxialSetupEdits& e = paraxial_setup_edits;
    const ParaxialSetupValues& p = paraxial_setup_values;
    // A reference: assigning T below changes the object distance in the lens at once.
    double& T = surface_table[0].thickness;
    switch (code) {
    case kCellEntranceBeamRadius:
        // The radius is kept positive: -12.5 is stored as 12.5, and zero becomes 1.
        lens.entrance_beam_radius = std::fabs(v) < kTiny ? 1.0 : std::fabs(v);
        lens.aperture_spec_kind = 0;
        return kCellTaken;
    case kCellObjectNa: {
        const double a = std::fabs(v);
        // A numerical aperture is index times sine, so it cannot exceed the object space index: in
        // air 0.25 is taken and 1.2 ignored. Zero is replaced by 0.05.
        if (a <= 0) {
            lens.na_object = 0.05;
        } else if (a <= object_space_index()) {
            lens.na_object = a;
        } else {
            return kCellIgnored;
        }
        lens.aperture_spec_kind = 1;
        return kCellTaken;
    }
    case kCellImageNa:
    case kCellFNumber:
    case kCellImageSlope: {
        if (!(std::fabs(v) > kTiny)) return kCellIgnored;
        remove_angle_solve();
        const double n = std::fabs(paraxial_image_index());
        // All three image-side apertures need a computed image slope that is not zero; with a
        // parallel image-side beam they are ignored.
        const bool sloped = std::fabs(p.image_slope) > kTiny;
        if (code == kCellImageNa) {
            v = std::fabs(v);
            if (!sloped || v > n) return kCellIgnored;
            lens.na_image = v;
            lens.aperture_spec_kind = 3;
        } else if (code == kCellFNumber) {
            v = std::fabs(v);
            // The smallest F-number belongs to an NA equal to the index: 0.5 for n = 1, about
            // 0.333 for n = 1.5.
            if (!sloped || 0.5 / n > v) return kCellIgnored;
            lens.f_number = v;
            lens.aperture_spec_kind = 4;
        } else {
            // The entry takes the sign of the computed slope: 0.25 typed while the slope is -0.1
            // is stored as -0.25.
            if ((v < 0) != (p.image_slope < 0)) v = -v;
            if (!sloped) return kCellIgnored;
            lens.paraxial_image_slope = v;
            lens.aperture_spec_kind = 2;
        }
        return kCellTaken;
    }
    case kCellObjectHeight:
        // The sign of a height is kept; zero is replaced by a fixed non-zero value, as it is for
        // the image height.
        lens.object_height = std::fabs(v) >= kTiny ? v : -1e14;
        lens.field_kind = 0;
        return kCellTaken;
    case kCellImageHeight:
        lens.image_height = std::fabs(v) >= kTiny ? v : 1.0;
        lens.field_kind = 2;
        return kCellTaken;
    case kCellFieldAngle:
        lens.field_kind = 1;
        // The entry is in degrees and the stored angle in radians. The height seen under the
        // entered angle over T plus the entrance pupil distance is turned into an angle over T
        // alone; for T = 1e10 and a pupil at 20, 20 degrees gives about 0.349. Zero becomes a tiny
        // angle, so the field never vanishes.
        lens.field_angle = std::fabs(v) <= kTiny
                               ? 9.999999999462034e-07
                               : std::atan2((T + lens.entrance_pupil_distance) * std::tan(v * kPi / 180.0), T);
        return kCellTaken;
    case kCellObjectDistance:
        // Zero is refused as an object distance; negative distances are accepted.
        if (!(std::fabs(v) > kTiny)) return kCellIgnored;
        T = v;
        remove_thickness_solve();
        e.object_distance_changed = true;
        return kCellTaken;
    case kCellImageDistance:
        remove_angle_solve();
        remove_thickness_solve();
        // The distance goes both into the lens and into the edits, where the flag marks it as
        // entered.
        last_surface().thickness = v;
        e.image_distance = v;
        e.image_distance_changed = true;
        return kCellTaken;
    case kCellMagnification:
        remove_angle_solve();
        remove_thickness_solve();
        // Only recorded in the edits: apart from the removed solves, no lens value changes here.
        // Zero is accepted.
        e.magnification = v;
        e.magnification_changed = true;
        return kCellTaken;
    case kCellFrontPrincipal:
        remove_angle_solve();
        remove_thickness_solve();
        // The entry is converted to a distance from the first surface by the front focal term:
        // with front_focal = 40, an entry of 240 gives T = 200.
        T = v - p.front_focal;
        e.object_distance_changed = true;
        return kCellTaken;
    case kCellRearPrincipal:
        remove_angle_solve();
        remove_thickness_solve();
        // The same conversion on the image side with the opposite sign: rear_focal = -5 and an
        // entry of 105 give an image distance of 100.
        e.image_distance = v + p.rear_focal;
        last_surface().thickness = e.image_distance;
        e.image_distance_changed = true;
        return kCellTaken;
    case kCellDivisions:
    case kCellGaussianX:
    case kCellGaussianY: {
        if (!(v > 0)) return kCellIgnored;
        RaySetConditions& c = current_spot_conditions();
        if (code == kCellDivisions) {
            // A positive count can still be refused by the ray set's own check; the old divisions
            // then stay.
            if (check_aperture_divisions(v) != 0) return kCellIgnored;
            c.aperture_divisions = v;
        } else {
            (code == kCellGaussianX ? c.gaussian_x : c.gaussian_y) = v;
        }
        // The added bit tells the caller that the ray set conditions changed, which the paraxial
        // cells above do not report.
        return kCellTaken | kCellRaySetChanged;
    }
    case kCellApodization:
        // The exact comparison makes the narrowing cast below lossless; 1.5 is ignored, not
        // rounded.
        if (v != 0 && v != 1 && v != 2) return kCellIgnored;
        current_spot_conditions().apodization = static_cast<std::uint8_t>(v);
        return kCellTaken | kCellRaySetChanged;
    default: return kCellIgnored;
    }
}

bool spot_apodization_settings(ApodizationSettings* out)
{
    // Reads the lens's pointer directly. When it is null the result is false and *out stays
    // untouched, so a caller must test the result before using the settings.
    const RaySetConditions* c = lens.spot_conditions;
    if (!c) return false;
    *out = {c->aperture_divisions, c->apodization, c->gaussian_x, c->gaussian_y};
    return true;
}

}  // namespace vr
