// Lens setup: re-derives everything that depends on the entered lens data in one pass: the
// variable marks, elements, glasses, shape codes, the paraxial axial and chief rays with the
// solves they drive, computed apertures, vertex positions, the aperture and field
// specifications in all their forms, the pupils and the ray-aiming flags.
#pragma once
#include <cstdint>

namespace vr {

// 0, or -409 when the axial ray reaches the stop at height 0.
int lens_setup();

// Results read across the program.
extern double exit_pupil_distance;
extern double exit_pupil_radius;
extern double setup_axial_height;
extern double setup_axial_slope;
extern double setup_chief_height;
extern double setup_chief_slope;
extern double setup_index_ratio;
extern double setup_axial_incidence;
extern double setup_chief_incidence;
extern std::int32_t setup_reflection_parity;
double setup_entrance_pupil_radius();

constexpr int kMsgStopHeightZero = -409;
constexpr int kMsgCurvatureSolveZero = -406;
constexpr int kMsgThicknessSolveZero = -407;
constexpr int kMsgChiefSolveBeforeStop = -410;
constexpr int kMsgWideAngleImpossible = -459;
constexpr int kMsgEdgeNextSolved = -480;
constexpr int kMsgEdgeApertureOpen = -481;
constexpr int kMsgChiefCurvatureImageField = -482;
constexpr int kMsgChiefHeightImageField = -483;
constexpr int kMsgAxialCurvatureImageAperture = -484;
constexpr int kMsgAxialHeightImageAperture = -485;

}  // namespace vr
