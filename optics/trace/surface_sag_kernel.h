// The parts of a surface's sag that the single-ray trace and the lanes of the general trace share,
// written once for both (Lanes as in surface_intersect_kernel.h): lane by lane the operations
// and their order are the same, so they give the same bits.
#pragma once

namespace vr::kernel {

// Pairs (x term, y term) of a series in |x| and |y| from a[lo] on, the lowest pair multiplying
// |x|^3 and |y|^3: the sag z and the slopes that go into the normal (nx = -dz/dx, ny = -dz/dy).
template <class Lanes, class R = typename Lanes::Real>
inline __attribute__((always_inline)) void pair_series(const double* a, int n, int lo, const R& x,
                                                       const R& y, R& z, R& nx, R& ny)
{
    const R ax = Lanes::abs(x), ay = Lanes::abs(y);
    R zx{}, zy{}, dx{}, dy{};
    for (int k = n - 2; k >= lo; k -= 2) {
        const int power = (k - lo) / 2 + 3;
        zx = zx * ax + a[k];
        zy = zy * ay + a[k + 1];
        dx = dx * ax + power * a[k];
        dy = dy * ay + power * a[k + 1];
    }
    z = zx * ax * ax * ax + zy * ay * ay * ay;
    // d/dx of c |x|^e is e c |x|^(e-2) x.
    nx = -dx * ax * x;
    ny = -dy * ay * y;
}

}  // namespace vr::kernel
