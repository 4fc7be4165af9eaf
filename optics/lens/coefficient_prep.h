// Working tables of the special surfaces, rebuilt by lens setup from what the user entered:
// asphere and diffractive coefficients (Zernike kinds expanded into power series in r^2),
// spline profiles, and the rotation and pivot of decenter/tilt records and their links.
#pragma once
#include <cstdint>

#include "optics/lens/lens_data.h"

namespace vr {

// Coefficient a of rho^(2j) in the radial Zernike polynomial R_2k^0, k = 0..20, j = 0..k.
struct ZernikeTerm {
    std::int8_t k, j;
    double a;
};
constexpr int kZernikeTerms = 231;
const ZernikeTerm* zernike_radial_table();

// The largest coefficient count met among asphere records outside kinds 3..8.
extern int largest_asphere_count;

void prepare_asphere_coefficients(AsphereRecord& record, int surface);
// Prepares the surface's diffractive record (when it has one) and returns it.
DiffractiveRecord* prepare_doe_coefficients(int surface);
// 1 all knots coincide (no profile), 0 usable, -443 heights not increasing.
int check_spline_knots(const SplineRecord& record);
// The caller has put the surface's curvature into knot_curvatures[0]. 0 or -443.
int prepare_spline_profile(SplineRecord& record);
// Copies a decenter pickup, derives the rotation, pivot and symmetry flags, and checks the
// surface's link. 0, -457 (no memory for a link) or -470 (the link names a surface the trace
// does not reach at or before this one).
int prepare_coordinate_record(int surface);
// The frame a return link to the surface itself gives back.
void prepare_return_frame(int surface);

constexpr int kMsgZeroZernikeAperture = -412;
constexpr int kMsgSplineKnots = -443;
constexpr int kMsgLinkMemory = -457;
constexpr int kMsgLinkNotReached = -470;

}  // namespace vr
