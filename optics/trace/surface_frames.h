// Surface frames: where every surface's local system (vertex at the origin, axis along +z) lies
// in the global system, the tilt convention, and the transforms between the two.
//
// A frame is three rows of three rotation elements and one origin component; a local point p
// lies at R p + t globally, so the columns of R are the local axes. The global system is that of
// surface 1 before its own decenter and tilt. Angles are in degrees, lengths in lens units.
#pragma once

#include "optics/lens/lens_data.h"

namespace vr {

// ---- Frame algebra ----
// out := f with its origin moved by distance along f's own z axis.
void advance_frame(double distance, const SurfaceFrame& f, SurfaceFrame& out);
// out := a o b (R = Ra Rb, t = Ra tb + ta). out may be a or b.
void compose_frames(const SurfaceFrame& a, const SurfaceFrame& b, SurfaceFrame& out);
void compose_frame_into(const SurfaceFrame& a, SurfaceFrame& b);  // b := a o b
// out := a^-1 o b, b expressed in a's system. out may be a or b.
void relative_frame(const SurfaceFrame& a, const SurfaceFrame& b, SurfaceFrame& out);
// 1 when the rotation differs from the identity by 1e-10 or more off the diagonal, or has a
// diagonal element not above 0.
int frame_is_rotated(const SurfaceFrame& f);
SurfaceFrame identity_frame();

void reset_object_frame(SurfaceRecord* table);  // surface 0: identity
// The surface's own transform for a pending thickness, written into its global_frame.
void local_surface_transform(SurfaceRecord& s, double thickness);
// Makes the link record hold a^-1 o b as a decenter-then-tilt (decenters, rotation, kind);
// its tilt angles and pickup fields are left alone.
void store_relative_decenter(CoordinateRecord& record, const SurfaceFrame& a, const SurfaceFrame& b);

// ---- Tilt convention ----
// The matrix M of a tilt (the surface rotation is M transposed) and its kind: 0 none (nothing
// written), 1 about x only (only the y-z block written), 2 general. mode > 0 decenter then tilt,
// mode < 0 tilt then decenter, mode 0 a bend, whose twist tlc is derived and written back.
int tilt_matrix(double& tla, double& tlb, double& tlc, double m[3][3], int mode);
// The angle in (-180, 180] of the unit pair (sine s, cosine c), to 10 significant digits.
double degrees_from_sin_cos(double s, double c);
// Tilts (decenter-then-tilt order, no twist) that turn the z axis into the unit direction.
void direction_to_tilts(double k, double l, double m, double* tla, double* tlb);
// A rotation whose third row is the unit direction; its kind as for tilt_matrix.
int frame_rotation_from_direction(double k, double l, double m, double out[3][3]);

// ---- Frames of the lens ----
// Frames of surfaces 1..last (last <= 0: to the image surface, then surface 0 as well). last > 0
// also rewrites the coordinate-return and global-coordinate link records. With last = 0 and the
// frames valid, nothing is done.
void compute_global_coordinates(int last);
// Rewrites the surface's decenter and tilts so that its present frame stays where it is when it
// is referred to surface target (> 0) or to its usual predecessor (0).
void rebase_surface_decenter(int surface, int target);

// ---- Transforms (frames as they stand) ----
void matrix_times_vector(const double v[3], const double m[3][3], double out[3]);
void surface_point_to_global(const double p[3], const SurfaceRecord& s, double out[3]);
void surface_xyz_to_global(double x, double y, double z, const SurfaceRecord& s, double out[3]);
void surface_direction_to_global(double x, double y, double z, const SurfaceRecord& s,
                                 double out[3]);
// v := R v (+ t when add_origin) of surface; a surface outside the lens leaves v alone.
void surface_vector_to_global(double v[3], int surface, int add_origin);
// v from surface from's system into global (to < 2) or into surface to's system (to >= 2).
// Surfaces outside the lens leave v alone.
void transform_between_surfaces(double v[3], int from, int to, int add_origin);

// Points of traced rays. A ray inside a coordinate break carries the break's rotation (and
// origin, with add_origin) in the frame of its frame surface.
struct RayRecord;
void apply_ray_frame(const RayRecord& ray, double v[3], int add_origin);
// (x, y, z) in the frame of surface number (whose record is s) into global coordinates: through
// the frame surface and the break when the ray is inside one, else straight from the surface.
// The origin is added when add_origin is set (a point); without it the result is a direction.
void ray_point_to_global(double x, double y, double z, const SurfaceRecord& s, double out[3], int surface,
                         const RayRecord& ray, int add_origin);

}  // namespace vr
