// Probing the lens geometry at a point: the distance between points on two surfaces, the sag
// and normal of a surface, the phase of a diffractive surface and the index of a gradient
// medium; and the printing of a listed ray's failure. Coordinates on a surface are local; the
// commands take and list y before x.
#pragma once

namespace vr {

constexpr int kMsgBadSurfacePair = -2670;  // values: int (the image surface)

// Keeps the two points of the last distance (slots 0 and 1) for the lens drawing and the export;
// null while the drawing subsystem is not there.

// Places (xa, ya) on surface a and (xb, yb) on surface b, their sags included, in the
// reporting system (the global system when the global-coordinate surface is 1, else that
// surface's frame; both in a's own system when a = b). Hands back the sags and b - a, returns
// the distance. The points go to point slots 0 and 1.
double surface_points_distance(int a, int b, double ya, double yb, double xa, double xb, double* za,
                               double* zb, double* dx, double* dy, double* dz);

// Handler entries 242 to 245.
int point_distance_command();     // a, b, ya, yb, xa, xb
int surface_sag_command();        // surface, y, x
int diffractive_phase_command();  // surface, y, x
int grin_index_command();         // surface, wavelength number (1-based), y, x, z

// A failed ray of a listing: its message with the surface number, then the line end.
void print_ray_failure(int message, int surface);

}  // namespace vr
