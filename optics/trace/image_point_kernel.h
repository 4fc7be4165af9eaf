// The image quantities of finish_ray_at_image that take divisions and a square root, written once
// for one ray and for several rays in the lanes of a vector (Lanes as in
// surface_intersect_kernel.h): the offsets from the reference ray's image point, the slope
// differences and the distance to the reference sphere along the ray. The single-ray finish and
// the lanes take them from here, so lane by lane the operations and their order are the same.
#pragma once
#include <cmath>

#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"

namespace vr::kernel {

template <class Lanes>
struct ImagePoint {
    typename Lanes::Real dx, dy, dz;  // from the reference ray's image point
    typename Lanes::Real u, v;        // slope differences; 1e20 where either ray runs across
    typename Lanes::Real d;           // the optical distance's geometric part
    typename Lanes::Mask missed;      // the ray passes the reference sphere
};

template <class Lanes, class R = typename Lanes::Real>
inline __attribute__((always_inline)) ImagePoint<Lanes> image_point(const RayRecord& ref, const R& x,
                                                                   const R& y, const R& z, const R& k,
                                                                   const R& l, const R& m)
{
    ImagePoint<Lanes> p;
    p.dx = x - ref.x;
    p.dy = y - ref.y;
    p.dz = z - ref.z;
    const R far = R{} + 1e20;
    if (std::fabs(ref.dir_m) < 1e-40) {
        p.u = p.v = far;
    } else {
        const typename Lanes::Mask across = Lanes::abs(m) < 1e-40;
        p.u = Lanes::select(across, far, k / m - ref.dir_k / ref.dir_m);
        p.v = Lanes::select(across, far, l / m - ref.dir_l / ref.dir_m);
    }
    p.missed = typename Lanes::Mask{};
    if (!lens.afocal) {
        R d = k * p.dx + l * p.dy + m * p.dz;
        const double r = ref.ref_sphere_radius;
        if (lens.wrsp != 0 && std::fabs(r) < 9.9e7) {
            R q = r * r - (p.dx * p.dx + p.dy * p.dy + p.dz * p.dz - d * d);
            p.missed = q < 0;
            q = Lanes::select(p.missed, R{} + r * r, q);
            const R root = Lanes::sqrt(q);
            d = r >= 0 ? d - (r - root) : d - (r + root);
        }
        p.d = d;
    } else {
        p.d = ref.dir_k * p.dx + ref.dir_l * p.dy + ref.dir_m * p.dz;
    }
    return p;
}

}  // namespace vr::kernel
