// The arithmetic of the linear start form, written once for one ray and for several rays in the
// lanes of a vector (Lanes as in surface_intersect_kernel.h): the direction from the object point
// to the start point on surface 1's vertex plane and the path difference that goes with it. The
// single-ray start and the lanes take it from here, so lane by lane the operations and their
// order are the same and so are the bits (no fused multiply-adds anywhere in the trace).
#pragma once
#include "optics/trace/surface_intersect_kernel.h"

namespace vr::kernel {

// Distance from (px, py, -1/c) to (x, y, 0) minus its distance to the origin, without
// cancellation.
template <class Lanes, class R = typename Lanes::Real>
inline __attribute__((always_inline)) R path_offset(const R& c, const R& px, const R& py, const R& x,
                                                    const R& y)
{
    const R a0 = -c * px, b0 = -c * py;
    const R sx = c * x + a0, sy = c * y + b0;
    return ((sx + a0) * x + (sy + b0) * y) /
           (Lanes::sqrt(a0 * a0 + b0 * b0 + 1.0) + Lanes::sqrt(sx * sx + sy * sy + 1.0));
}

// The ray from the object point (px, py) at axial distance 1/c before surface 1 through (x, y) on
// its vertex plane: direction (k, l, m) and step, both turned round where flip is set (the
// object and its distance lie on opposite sides).
template <class Lanes, class R = typename Lanes::Real>
inline __attribute__((always_inline)) void linear_start(const R& c, const R& px, const R& py, const R& x,
                                                        const R& y, const typename Lanes::Mask& flip,
                                                        R& k, R& l, R& m, R& step)
{
    const R sx = c * x - c * px, sy = c * y - c * py;
    const R q = Lanes::sqrt(sx * sx + sy * sy + 1.0);
    step = path_offset<Lanes>(c, px, py, x, y);
    m = 1.0 / q;
    m = Lanes::select(flip, -m, m);
    step = Lanes::select(flip, -step, step);
    k = sx * m;
    l = sy * m;
}

}  // namespace vr::kernel
