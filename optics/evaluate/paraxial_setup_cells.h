// The value rules of the paraxial setup sheet's cells: which cells take a value, and what a
// new value changes in the lens (its specifications, the object or image distance, the solves
// of the last surface, the ray-set conditions). The sheet runs lens setup after an accepted
// value and computes the set-up again (compute_paraxial_setup applies the pending conjugate
// edits).
#pragma once

namespace vr {

// Cell codes of the sheet.
enum : int {
    kCellEntranceBeamRadius = 101, kCellObjectNa = 102, kCellImageNa = 104, kCellFNumber = 105,
    kCellImageSlope = 107, kCellObjectHeight = 202, kCellImageHeight = 203, kCellFieldAngle = 204,
    kCellObjectDistance = 301, kCellImageDistance = 302, kCellMagnification = 303,
    kCellFrontPrincipal = 304, kCellRearPrincipal = 305, kCellDivisions = 401,
    kCellApodization = 402, kCellGaussianX = 403, kCellGaussianY = 404
};

// The value a cell shows, from paraxial_setup_values and the lens (0 for a code without one).
double paraxial_setup_cell_value(int code);
// Whether the cell may be edited now (from the last compute_paraxial_setup).
bool paraxial_setup_cell_editable(int code);

// What a new value of a cell did.
enum : int { kCellIgnored = 0, kCellTaken = 1, kCellRaySetChanged = 2 };
// Applies v to the cell as the sheet's rules say; values outside a cell's range are ignored.
int paraxial_setup_enter(int code, double v);

struct ApodizationSettings;
// The ray-set conditions the paraxial setup listing ends with; false while the lens has none.
bool spot_apodization_settings(ApodizationSettings* out);

}  // namespace vr
