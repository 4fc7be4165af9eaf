// The sag and unit normal of a surface at a point of its local x-y plane, for every surface
// shape: plane, sphere, conic, cylinder, toric, the polynomial aspheres, biconic and cone
// surfaces, radial splines and Fresnel surfaces. One closed-form evaluation per call.
#pragma once
#include <cstdint>

#include "optics/lens/lens_data.h"

namespace vr {

struct SagPoint {
    double x, y;        // the point asked for
    double z;           // sag along the local +z axis
    double nx, ny, nz;  // unit normal, nz > 0: (-dz/dx, -dz/dy, 1) normalised
    std::int32_t outside;  // 1 beyond the surface's defined region
};

// Reads the shape fields that lens setup prepares (shape_code, toric_kind, the asphere's
// working coefficients, the spline table); writes nothing but out.
void surface_sag_normal(const SurfaceRecord& s, double x, double y, SagPoint& out);

}  // namespace vr
