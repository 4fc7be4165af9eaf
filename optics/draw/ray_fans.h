// Real rays in the lens drawing: fans of rays from an object point across the pupil, traced
// surface by surface and drawn through the pen stream from a start length before the first
// drawn surface to an end after the last one, in the graphics window and in the DXF export.
#pragma once

namespace vr {

struct RayRecord;

constexpr int kMsgDrawnSurfacesHead = -2169;
constexpr int kMsgDrawnSurfacesColumns = -2170;
constexpr int kMsgDrawnViewHead = -2171;
constexpr int kMsgDrawnViewColumns = -2172;
constexpr int kMsgCurvedPathTooLong = -2176;

// Handler 249 ("draw_default_rays"): every ray-set row of the drawing conditions with a ray
// count above 0. 0, -220 (window locked) or -2166 (no lens drawing; returned, not shown).
int draw_ray_sets();
// Handler 247: mode 1 lists the drawn range and ray lengths, mode 2 sets the ray lengths, any
// other mode draws one fan (4: x field only, 5: both fields, else y field only).
int draw_rays_command();
// Traces and draws one fan and ends its picture or export curve. The object point is set to
// the fan's field for the trace and restored afterwards.
void draw_ray_fan(double y_field, double x_field, int n, double pupil_from, double pupil_to, double pupil_offset,
                  int wavelength, int x_fan);
// A point of a traced ray in the frame of `surface` into global coordinates, through the
// ray's coordinate break when it is inside one.
void drawn_ray_point_to_global(const RayRecord& ray, const double p[3], int surface, double out[3]);

}  // namespace vr
