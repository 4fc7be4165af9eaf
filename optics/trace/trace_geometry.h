// The surface geometry the real trace stands on: the sag and unit normal of a surface at a
// point of its local frame.
#pragma once
#include <cstdint>

#include "optics/lens/lens_data.h"

namespace vr {

struct SagPoint {
    double x, y, z;
    double nx, ny, nz;
    std::int32_t outside;
};

// Sag z and unit normal of surface `surface` at (x, y); outside is set beyond the surface's
// domain. Never fails.
void trace_sag_normal(const SurfaceRecord& surface, double x, double y, SagPoint& out);

}  // namespace vr
