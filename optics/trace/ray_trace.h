// The real ray trace: ray starts, the trace loop, the per-surface intersection and deviation,
// the special surface kinds, gradient-index media, the fast conic path and the partials.
// The outcome of every routine is the ray's `error` field (0 good, else a ray failure number).
#pragma once
#include <span>

#include "optics/trace/ray_record.h"

namespace vr {

// ---- Ray start ------------------------------------------------------------------------------
// Before the call the caller sets fbx, fby, fbz, fxrf, fyrf, wavelength and trace_mode (and
// aim_fxrf/aim_fyrf when it aims). `reference` stands for the reference ray in the pupil
// formulas; null means the global reference_ray. The ray is left at surface 0.
void start_ray(RayRecord& ray, const RayRecord* reference);
void start_ray_extended_aperture(RayRecord& ray, const RayRecord* reference);
// fbx, fby, fbz: start point in lens units (z 0 = on the object surface); fxrf, fyrf, dir_m_in:
// the direction, normalised here.
void start_ray_from_coordinates(RayRecord& ray);
void ray_fail(RayRecord& ray, int message);

// ---- Direction and frame helpers ------------------------------------------------------------
double angle_from_components(double s, double c);
void direction_from_angles(double ax, double ay, double& k, double& l, double& m);
void rotate_out_of_frame(const CoordinateRecord& record, double& x, double& y, double& z);
void rotate_into_frame(const CoordinateRecord& record, double& x, double& y, double& z);
void rotate_by_frame_record(const ImageSpaceFrame& frame, double& x, double& y, double& z);

// Frame changes of the ray's position and direction; with_differential_rays also rotates the
// differential rays of the fast path (two, four in mode 6).
void enter_coordinate_frame(const CoordinateRecord& record, RayRecord& ray,
                            bool with_differential_rays);
void leave_coordinate_frame(const CoordinateRecord& record, RayRecord& ray,
                            bool with_differential_rays);
void apply_bend_rotation(const CoordinateRecord& record, RayRecord& ray,
                         bool with_differential_rays);

// ---- Apertures -------------------------------------------------------------------------------
// 0 passes, 1 inside a hole, 2 obscured, 4 outside the clear aperture.
int classify_special_apertures(int surface, double x, double y);
int point_inside_apertures(int surface, double x, double y);  // 0 inside, -1 outside
int point_in_polygon_aperture(const SpecialApertureEntry& entry, double x, double y);

// ---- Trace loop ------------------------------------------------------------------------------
void trace_ray(RayRecord& ray);
// Traces each ray as trace_ray does, with the same results to the last bit; rays on the fast
// conic path go through it several at a time, and rays of the general trace (the image, image
// sphere, optimization and scratch modes) go through it kGeneralLanes abreast wherever the
// surfaces have a lane form (general_lanes.h), which is much faster when many rays are traced.
// The globals the trace leaves (differential_rays among them) are those the rays traced one at a
// time would leave.
void trace_rays(std::span<RayRecord> rays);
void trace_to_next_surface(RayRecord& ray);
void trace_rod_wall(RayRecord& ray);
void finish_ray_at_image(RayRecord& ray);
// The end of finish_ray_at_image from the ray's offsets from the reference image point, slope
// differences and distance d to the reference sphere: the results and path differences.
void finish_image_paths(RayRecord& ray, double dx, double dy, double dz, double u, double v, double d);

// ---- Intersection and deviation -----------------------------------------------------------
void intersect_and_deviate(int surface, RayRecord& ray);
void deviate_by_surface_kind(int surface, RayRecord& ray);
void refract_or_reflect(int surface, RayRecord& ray);
void intersect_general_surface(int surface, RayRecord& ray, double c, double c_other, double kc);
int bracket_surface_crossing(int surface, RayRecord& ray, double& t_lo, double& t_hi);
int refine_surface_crossing(int surface, RayRecord& ray, double t_lo, double t_hi,
                            double tolerance);

// ---- Special surfaces ------------------------------------------------------------------------
void deviate_grating(int surface, RayRecord& ray);
void deviate_diffractive(int surface, RayRecord& ray);
void deviate_hologram(int surface, RayRecord& ray);
void deviate_perfect_lens(int surface, RayRecord& ray);

// ---- Gradient-index media --------------------------------------------------------------------
void enter_grin_medium(int surface, RayRecord& ray);
void trace_grin_medium(int surface, RayRecord& ray);
void grin_index_gradient(double f, double x, double y, double z, double& gx, double& gy,
                         double& gz, RayRecord& ray);
// Index of the medium after `surface` at (x, y, z) of its local frame, wavelength index w.
int grin_index_at(int surface, int w, double x, double y, double z, double& index);
// Phase (waves) and periods of a grating, hologram or diffractive surface at (x, y).
int diffractive_phase_at(int surface, double y, double x, double& phase, double& period_y,
                         double& period_x);

// ---- Backward step of the wide-angle aiming --------------------------------------------------
void reverse_trace_step(RayRecord& ray);
void enter_grin_medium_reverse(int surface, RayRecord& ray, int medium_surface);

// ---- Fast conic path and partials ------------------------------------------------------------
void fast_conic_step(RayRecord& ray);
void init_differential_rays(RayRecord& ray);
void transfer_differential_ray(const RayRecord& ray, double* d);
void refract_differential_ray(const RayRecord& ray, double* d, double gamma_c, double gamma_kc,
                              double mu, double s);
void ray_partials(RayRecord& ray, const RayRecord* reference);

}  // namespace vr
