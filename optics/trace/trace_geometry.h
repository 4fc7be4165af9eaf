// The record in which the surface geometry hands the sag and normal of a surface at a point of
// its local frame to the trace and its other callers.
#pragma once
#include <cstdint>

namespace vr {

struct SagPoint {
    double x, y, z;
    double nx, ny, nz;
    std::int32_t outside;
};

}  // namespace vr
