// Wide-angle ray aiming (RAIM Wrm): a ray's pupil coordinates are fractions of the reference
// surface's radius, and its start is found by tracing backwards from that point of the
// reference surface to surface 1 and adjusting the aim until the backward ray leaves the lens
// front in the field direction (object at infinity) or through the object point (finite object).
// The chief-ray solution and its pupil derivatives are kept per field and reused.
#pragma once
#include <cstddef>
#include <cstdint>

#include "optics/trace/ray_record.h"

namespace vr {

// The cached chief solution (aim parameters) and the keys it was computed for.
extern double wide_angle_chief_start[2];
extern double wide_angle_cached_direction[3];
extern double wide_angle_cached_point[3];

// Allocation of the surface-order table; tests put a failing one here.
extern void* (*aiming_table_allocate)(std::size_t count, std::size_t size);
// Counters for tests: backward traces made and chief-ray searches run.
extern long wide_angle_backward_traces;
extern long wide_angle_chief_searches;

// -1: fill surface_order_table and turn every skip link around; 0 or more: turn them back.
// Returns 0, or -10 (shown) when the table cannot be allocated; the links then stay as they are.
int set_surface_order(int direction);
// The backward ray from (fxrf a, fyrf a) on reference surface `reference` toward the aim point
// (ax a, ay a, zc), carried to surface 1 and turned to point forward; or `error`.
void trace_back_to_first_surface(RayRecord& ray, int reference, double fxrf, double fyrf,
                                 double ax, double ay);
// Newton searches of the aim parameters from the guess in (ax, ay); on success (ax, ay) hold
// the solution and the ray the backward ray of the solution, else `error` is set.
void solve_wide_angle_direction(RayRecord& ray, double fxrf, double fyrf, double& ax, double& ay);
void solve_wide_angle_point(RayRecord& ray, double px, double py, double pz, double fxrf,
                            double fyrf, double& ax, double& ay);
// The two start forms; the infinite one finds the field direction in the ray.
void start_wide_angle_infinite(RayRecord& ray);
void start_wide_angle_finite(RayRecord& ray, double px, double py, double pz);
// The wide-angle start of start_ray: the skip links reversed around the search. point is the
// object point in lens units for a finite object, null for an object at infinity.
void start_ray_wide_angle(RayRecord& ray, const double* point);

}  // namespace vr
