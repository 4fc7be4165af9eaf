// The paraxial trace: an axial ray and a chief ray followed through the lens at one wavelength,
// in the y-z section or the x-z section. It is the engine of the paraxial constants, of the
// paraxial ray and aberration listings and of lens scaling. While it traces it can write each
// surface's listing row and sum the chromatic, third-order, pupil and higher-order aberrations.
//
// Not re-entrant: the trace keeps its state in the one global `paraxial_work`.
#pragma once

#include "optics/trace/paraxial_media.h"
#include "optics/trace/paraxial_output.h"

namespace vr {

enum : int {  // listing modes
    kParaxialListNone = 0,
    kParaxialListRayData = 1,
    kParaxialListChromatic = 2,
    kParaxialListThird = 3,
    kParaxialListPupil = 4,
    kParaxialListFifthParts = 5,
    kParaxialListFifth = 6,
    kParaxialListSeventh = 7,
};

// Chromatic values of one surface or their sums.
struct ChromaticValues {
    double pac, sac, plc, slc;  // primary / secondary axial and lateral colour
};

// Third-order and pupil values of one surface or their sums.
struct ThirdOrderValues {
    double sa, cma, ast, ptz, dis;  // spherical, coma, astigmatism, Petzval, distortion
    double psa, pcm, pas, pds;      // the pupil aberrations
};

// Fifth-order coefficients by index: SA5, CMA5, then T1 .. T11 at index 1 + k.
enum : int { kSA5 = 0, kCMA5 = 1, kFifthCount = 13 };
constexpr int fifth_t(int k) { return 1 + k; }

struct FifthOrderValues {
    double total[kFifthCount];
    double intrinsic[kFifthCount];  // T11 is kept whole in `intrinsic`
    double extrinsic[kFifthCount];
    double sa7;
};

struct ParaxialWork {
    // Control, set by the caller before each trace.
    int trace_surface = 0;
    int trace_wavelength = 0;  // 0-based
    bool listing_on = false;
    int listing_mode = kParaxialListNone;
    int first_listed = 0, last_listed = 0;
    double x_aperture_factor = 1.0, x_field_factor = 1.0;
    ParaxialOutput* output = nullptr;  // where listing rows go; none writes nothing

    // Medium.
    int mirror_sign = 1, previous_sign = 1;
    double index = 1.0, previous_index = 1.0;  // n' and n, signed
    double index_ratio = 1.0, ratio_minus_one = 0.0, index_difference = 0.0;

    // Axial and chief rays at the current surface.
    double axial_height = 0, axial_slope = 0, axial_slope_after = 0;
    double axial_incidence = 0, axial_refracted = 0;
    double chief_height = 0, chief_slope = 0, chief_slope_after = 0;
    double chief_incidence = 0, chief_refracted = 0;
    double surface_curvature = 0;
    double trace_pupil_radius = 0;  // E
    double lagrange_invariant = 0;  // H
    double entrance_pupil = 0;      // e used by this trace (recomputed in the x section)

    double dispersion_primary = 0, dispersion_secondary = 0;  // of the medium behind the surface
    double scale_third = -1, scale_chromatic = -2, scale_pupil = -1;

    // Per-surface values and running sums.
    ChromaticValues chromatic{}, chromatic_sum{};
    ThirdOrderValues third{}, third_sum{}, third_sum_before{};
    FifthOrderValues fifth{};
    double fifth_sum[kFifthCount]{};
    double fifth_intrinsic_sum[kFifthCount]{};
    double fifth_extrinsic_sum[kFifthCount]{};
    double sa7_sum = 0;
};

extern ParaxialWork paraxial_work;

// The image-space slopes of lens setup's own paraxial axial and chief rays, which fix the
// transverse scales of the aberration sums.
extern double setup_axial_slope;
extern double setup_chief_slope;

// Traces at paraxial_work.trace_wavelength with the listing settings of paraxial_work; leaves
// the final rays (at the image surface), E, H and every sum in paraxial_work.
void paraxial_trace(bool x_section);

// Sets the listing range; with listing on, traces at the current wavelength. listing_mode is
// set by the caller beforehand.
void run_paraxial_listing(bool listing, bool x_section, int first, int last);

// True when trace_surface lies in the listed range. Within a listed range it first writes an
// empty line before a surface that has air (index exactly 1) in front of it, so that the rows
// of one element stay together. Sets *wrote_gap when it wrote that line.
bool paraxial_row_selected(bool* wrote_gap = nullptr);

}  // namespace vr
