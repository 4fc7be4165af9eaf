// Surface-by-surface aberration sums of the paraxial trace: chromatic, third-order and pupil
// aberrations, the fifth-order coefficients with their intrinsic and extrinsic parts, and the
// seventh-order spherical aberration; and the listing rows of each mode.
#pragma once

#include "optics/trace/paraxial_trace.h"

namespace vr {

// Every per-surface value and every running sum set to 0.
void clear_aberration_sums(ParaxialWork& p);

// Called by the trace for surface s below the image after its refraction, while the slopes
// before and after it are both at hand. `index_kept` is set when s changes no medium (a perfect
// lens, a group member).
// Writes the surface's listing rows when listing is on.
void add_surface_sums(ParaxialWork& p, int s, bool index_kept);

// The sum rows of the listing mode, written once after the trace when the image surface lies
// in the listed range.
void write_sum_rows(ParaxialWork& p);

// The two columns blocks of the fifth-order listing, combined from the coefficients: line 1
// SA5, T1, T3, T5 + T6/2, T7, T8 + T9; line 2 CMA5, T2 + T3, T4, T6/2, 5 T8 + T9, T10.
void fifth_order_columns(const double* v, double line1[6], double line2[6]);

}  // namespace vr
