// The object point of all real-ray evaluation and its reference ray, and the aiming of rays at
// their targets on the reference surface. Every listing, fan and evaluation measures its rays
// against `reference_ray`, which `retrace_reference_ray` re-aims for the stored object point.
#pragma once
#include <cstdint>

#include "optics/trace/ray_record.h"

namespace vr {

// The stored object point: object fractions and the target fractions on the reference surface,
// in the argument order of the object point command, and the companions the evaluation windows
// read (their object-point wavelength number, whether it is their own, and the mode word).
struct ObjectPoint {
    double fby, fbx, fbz, fyrf, fxrf;
    std::int32_t wavelength_number;  // 1-based
    std::uint8_t own_wavelength;
    std::int32_t mode;
};
extern ObjectPoint object_point;
// A new, opened or imported lens starts from the axial point at the first wavelength.
void reset_object_point();

// The frame of a curved image, allocated once and kept; null until first needed.
extern ImageSpaceFrame* image_space_frame;

// Aiming state shared with the ray starts and the wide-angle solvers.
extern std::int32_t aiming_cache_stale;
extern double pupil_scale_x, pupil_scale_y;
extern double pupil_offset_x, pupil_offset_y;

// Program-state bits of the object point.
constexpr int kBitObjectPointSet = 43;
constexpr int kBitRaySetValid = 44;

// Results.
constexpr int kMsgAimFailed = -3137;
constexpr int kMsgSphereMissed = -3164;
constexpr int kMsgSasdOffAxis = -3165;
constexpr int kMsgPupilRangesFailed = -3189;
constexpr int kMsgNoMemory = -10;

// Re-aims the reference ray for the stored object point: 0 or a failure number (-3165 without
// tracing when SASD allows only the axial point).
int retrace_reference_ray();
// The caller has put the object point into reference_ray's fbx, fby, fbz; fx, fy are the
// target fractions on the reference surface, mode the trace mode of the final trace.
int set_object_point(double fx, double fy, int mode);
int aim_reference_ray(double fx, double fy, int mode);
void set_reference_sphere_radius();

// Aiming set-up for lens setup (wide-angle aiming) and its neutral reset.
void setup_ray_aiming();
void reset_ray_aiming();
// Aims `ray` (object point, wavelength and target fractions in fxrf, fyrf filled in) at its
// target on the reference surface, starting from the pupil guess (sx, sy). neighbour, when
// given, is a ray traced with partials near this one that judges the result.
void aim_ray_at_reference_surface(RayRecord& ray, int mode, double sx, double sy, int force_aim,
                                  const RayRecord* neighbour);

// The second aim of a reference ray that failed on a plain path, in the wide-angle form; and
// the rim-ray pupil windows of RAIM Rrr (0, -3189 or -10), the last step of set_object_point.
int wide_angle_reference_fallback(double fx, double fy, int mode);
int compute_pupil_ranges();
// The per-wavelength windows (max_wavelengths entries once allocated), also reference_ray's
// aim_ranges.
extern PupilRange* pupil_range_table;

}  // namespace vr
