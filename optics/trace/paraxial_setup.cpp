/*
 * Applies pending edits to the object and image distances, then derives the first-order values of
 * the lens. The matrix of surfaces 1 to image - 1 does not depend on those two distances, so it is
 * computed once and serves for both the edits and the results. Edits come first, with the lens
 * setup run after each, and the values are read from the updated lens.
 */
#include "optics/trace/paraxial_setup.h"

#include <cmath>

#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_media.h"
#include "optics/trace/paraxial_trace.h"
#include "optics/trace/system_matrix.h"

namespace vr {

ParaxialSetupValues paraxial_setup_values;
// Pending requests; the flag of an edit is cleared once it has been applied.
ParaxialSetupEdits paraxial_setup_edits;

namespace {

constexpr double kTiny = 1e-40;
constexpr double kDegrees = 57.29577951308232;

// An absent setup service counts as success.
int run_lens_setup(int* last)
{
    *last = paraxial_services.lens_setup ? paraxial_services.lens_setup() : 0;
    return *last;
}

}  // namespace

int compute_paraxial_setup()
{
    const int image = lens.image_surface;
    // A lens of the object and image surfaces alone has no system to set up.
    if (image < 2) {
        paraxial_setup_values = ParaxialSetupValues{};
        return 0;
    }
    const int w = lens.current_wavelength;
    double h1 = 1, h2 = 0, w1 = 0, w2 = 1;
    // A failing matrix leaves the earlier values and the pending edits as they were.
    if (int rc = paraxial_system_matrix(kSectionY, w, 1, image - 1, &h1, &h2, &w1, &w2)) return rc;
    const double n0 = paraxial_arrays.index[0];
    const double np = paraxial_arrays.index[image - 1];
    ParaxialSetupValues& v = paraxial_setup_values;
    ParaxialSetupEdits& e = paraxial_setup_edits;
    v.afocal_system = std::fabs(w1) < 1e-10;
    int result = 0;

    // A magnification to reach moves the object; the image plane then follows it below.
    if (e.magnification_changed && !v.afocal_system) {
        const double m = e.magnification;
        // Solves m = 1 / (w2 - w1 T / n0) for T. A thin lens with w1 = 0.02, w2 = 1 and m = -0.5
        // gives T = 150. Magnification 0 needs an object at infinity, stored as 1e20.
        surface_table[0].thickness = std::fabs(m) <= kTiny ? 1e20 : -(1.0 / m - w2) * n0 / w1;
        e.object_distance_changed = true;
        e.magnification_changed = false;
        run_lens_setup(&result);
    }
    // A new image distance moves the object to the conjugate that images there.
    if (e.image_distance_changed) {
        const double d = e.image_distance;
        // Solves the image equation below for T: the same thin lens with d = 75 gives x = 0.5 and
        // T = 150. When x is 0 the image lies at the rear focus and the object at infinity.
        const double x = d * w1 / np - h1;
        surface_table[0].thickness = std::fabs(x) <= kTiny ? 1e20 : -(h2 - d * w2 / np) * n0 / x;
        e.image_distance_changed = false;
        run_lens_setup(&result);
    }

    // Read only now, so that the values describe the object where the edits have put it.
    const double T = surface_table[0].thickness;
    v.entrance_beam_radius = lens.entrance_beam_radius;
    v.na_object = lens.na_object;
    const double r = std::fabs(T) <= 9.9e7 ? lens.na_object / n0 : 0.0;
    const double root = 1.0 - r * r;
    v.na_image = root < 0 ? 0.0 : std::fabs(std::sqrt(root) * np * setup_axial_slope);
    v.f_number = std::fabs(v.na_image) <= kTiny ? 1e40 : 1.0 / (2.0 * v.na_image);
    v.image_slope = setup_axial_slope;
    double angle = std::atan2(-lens.object_height, lens.entrance_pupil_distance + T) * kDegrees;
    // With the pupil on the other side of the object, atan2 gives the backward direction. Height
    // 10 over -100 gives -174.3 degrees, folded to 5.7, the angle of the same line.
    if (angle > 90) angle -= 180;
    if (angle < -90) angle += 180;
    v.field_angle = angle;
    v.object_height = lens.object_height;
    // Reciprocal of the magnification; 0 means that the image is at infinity, and magnification
    // and image distance are then reported as 0.
    const double x = w2 - w1 * T / n0;
    if (v.afocal_system || lens.afocal)
        v.magnification = w2 * n0 / np;
    else
        v.magnification = std::fabs(x) <= kTiny ? 0.0 : 1.0 / x;
    v.image_height = lens.object_height * v.magnification;
    v.object_distance = T;
    v.image_distance = std::fabs(x) <= kTiny ? 0.0 : (h2 - T * h1 / n0) * np / x;

    // A new object distance takes the image plane to the paraxial image.
    if (e.object_distance_changed) {
        surface_table[image - 1].thickness = v.image_distance;
        e.object_distance_changed = false;
        run_lens_setup(&result);
    }

    const bool powered = std::fabs(w1) > kTiny;
    // Both offsets are 0 for a thin lens, where w2 and h1 are 1. The next lines turn them into
    // distances from the object and the image to the principal planes.
    v.front_focal = powered ? (1.0 - w2) * n0 / w1 : 0.0;
    v.rear_focal = powered ? (h1 - 1.0) * np / w1 : 0.0;
    v.front_principal = T + v.front_focal;
    v.rear_principal = v.image_distance - v.rear_focal;
    double length = 0;
    for (int s = 1; s <= image - 2; ++s) length += surface_table[s + 1].vertex_z - surface_table[s].vertex_z;
    v.lens_length = length;
    double track = T;
    for (int s = 1; s <= image - 1; ++s) track += surface_table[s + 1].vertex_z - surface_table[s].vertex_z;
    // The track includes the object distance and the image surface's own thickness, which the lens
    // length leaves out.
    v.total_track = track + surface_table[image].thickness;
    v.focal_length = std::fabs(w1) < kTiny ? 0.0 : np / w1;
    // petzval_radius reads its wavelength from here, so this must come before the call.
    paraxial_work.trace_wavelength = w;
    v.petzval_radius = petzval_radius(false);
    const double n_object = surface_table[0].index_table ? surface_table[0].index_table[0] : 1.0;
    const double lagrange = lens.start_axial_height * lens.object_height * n_object;
    v.invariant = std::fabs(T) < kTiny ? lagrange * 1e40 : lagrange / T;
    return result;
}

}  // namespace vr
