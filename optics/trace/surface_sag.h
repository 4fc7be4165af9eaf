// The sag and unit normal of a surface at a point of its local x-y plane, for every surface
// shape: plane, sphere, conic, cylinder, toric, the polynomial aspheres, biconic and cone
// surfaces, radial splines and Fresnel surfaces. One closed-form evaluation per call.
#pragma once

#include "optics/lens/lens_data.h"
#include "optics/trace/trace_geometry.h"  // SagPoint

namespace vr {

// SagPoint: the point asked for (x, y), the sag z along the local +z axis, the unit normal
// (nx, ny, nz) = (-dz/dx, -dz/dy, 1) normalised, and outside = 1 beyond the surface's defined
// region.
// Reads the shape fields that lens setup prepares (shape_code, toric_kind, the asphere's
// working coefficients, the spline table); writes nothing but out.
void surface_sag_normal(const SurfaceRecord& s, double x, double y, SagPoint& out);

}  // namespace vr
