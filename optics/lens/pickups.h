// Pickups: a quantity of the current surface follows the same quantity of an earlier surface
// (glass, curvature with its conic and special records, thickness, axial distance, aperture,
// decenter and tilt, diffractive data, a lettered special aperture). The pickup command records
// it; lens setup copies the values on every run, front to back, so chains resolve in order.
#pragma once
#include "optics/lens/surface_data_commands.h"  // the refusals shared with the data commands

namespace vr {

// Handler of the pickup command. Arguments: item code, source surface (negative: relative to
// the current surface), second surface (LN and LNM), offset. Returns 0, -648 (object surface),
// -9999 (a prompt was cancelled) or -9998 with the refusal formatted.
int surface_pickup_command();

// Item codes of the pickup command.
enum : int {
    kPickupGlass = 0, kPickupCurvature = 1, kPickupCurvatureReversed = 2, kPickupThickness = 3,
    kPickupThicknessReversed = 4, kPickupDistance = 5, kPickupDistanceReversed = 6,
    kPickupAperture = 7, kPickupDecenter = 10, kPickupDecenterReversed = 11, kPickupDiffractive = 12
};

// 0, -786 (member of a non-sequential group), -701 (a variable, outside the sheet) or -838
// (fixed thickness) for the current surface.
int check_thickness_pickup_allowed();

// Lens setup's copies. The curvature pickup takes the target's own kind (1 or 2) and offset;
// both return 0 or -405 when a record cannot be allocated.
int pickup_curvature_data(int source, int target);
int pickup_diffractive_record(int source, int target, int source_number);
void pickup_special_aperture(int surface, int entry);

constexpr int kMsgPickupObject = -648;
constexpr int kMsgPickupSource = -662;
constexpr int kMsgPickupItem = -672;
constexpr int kMsgCurvatureVariable = -700;
constexpr int kMsgThicknessVariable = -701;
constexpr int kMsgPickupFromMirror = -874;
constexpr int kMsgReversedDecenterGlobal = -1006;
constexpr int kMsgPickupMemory = -405;
constexpr int kMsgPickupEcho = -549;

}  // namespace vr
