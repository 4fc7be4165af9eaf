// The paraxial set-up values: the aperture, field and conjugate quantities of the lens as one
// first-order system from surface 1 to the last surface before the image, at the current
// wavelength. The paraxial setup sheet and its listing show them; edits of the object distance,
// image distance or magnification made there are applied here as pending changes, moving the
// object or the image plane and running lens setup again.
#pragma once

namespace vr {

struct ParaxialSetupValues {
    double entrance_beam_radius = 0;
    double na_object = 0;
    double na_image = 0;
    double f_number = 0;          // working f-number, 1e40 for a vanishing image NA
    double image_slope = 0;       // image-space paraxial marginal ray slope
    double field_angle = 0;       // degrees, folded into -90 .. 90
    double object_height = 0;
    double image_height = 0;      // object height times magnification
    double object_distance = 0;
    double image_distance = 0;    // from the last surface to the paraxial image
    double magnification = 0;
    double front_principal = 0;   // object distance from the first principal point
    double rear_principal = 0;    // image distance from the second principal point
    double lens_length = 0;       // first to last surface
    double total_track = 0;       // object to image, the image surface's thickness included
    double invariant = 0;
    double petzval_radius = 0;
    double focal_length = 0;
    double front_focal = 0;       // f and f' of the matrix (0 for an afocal matrix)
    double rear_focal = 0;
    bool afocal_system = false;   // |C| below 1e-10
};

// Edits of the sheet waiting to be applied by the next computation.
struct ParaxialSetupEdits {
    bool object_distance_changed = false;
    bool image_distance_changed = false;
    bool magnification_changed = false;
    double magnification = 0;   // the magnification to reach
    double image_distance = 0;  // the new image distance
};

extern ParaxialSetupValues paraxial_setup_values;
extern ParaxialSetupEdits paraxial_setup_edits;

// Fills paraxial_setup_values, applying the pending edits first. Leaves the paraxial arrays
// allocated (the caller frees them when no sheet needs them). Returns 0, the failure of the
// system matrix, or the result of the last lens setup it ran.
int compute_paraxial_setup();

}  // namespace vr
