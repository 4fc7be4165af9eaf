// What the single-ray fast conic path and its batched form share: the updates of the
// differential rays, written once for one ray's pair of differential rays and for several rays
// in the lanes of a vector; the working copy of the differential rays; and the pieces of one
// surface step. Lane by lane every update performs the same operations in the same order, so
// both forms give the same bits.
#pragma once
#include "optics/trace/trace_internal.h"

namespace vr::fast_conic {

// Two doubles in one register: the two differential rays of a ray, updated together.
using Pair = double __attribute__((vector_size(16)));

// The ray's geometry at an intersection: step length, 1 / cos_incidence, the normal and the
// direction. S is double for one ray, a vector for several.
template <class S>
struct Geometry {
    S t, inv_g;
    S nx, ny, nz;
    S k, l, m;
};

// Moves differential ray components d (dx, dy, dz, dK, dL, dM) to the intersection found for
// the ray; a holds the incoming direction.
template <class V, class S>
inline void transfer(const Geometry<S>& a, V* d)
{
    V px = d[0] + a.t * d[3], py = d[1] + a.t * d[4], pz = d[2] + a.t * d[5];
    V q = -(px * a.nx + py * a.ny + pz * a.nz) * a.inv_g;
    d[0] = px + q * a.k;
    d[1] = py + q * a.l;
    d[2] = pz + q * a.m;
}

// The derivative of the refraction or reflection; a holds the new direction, curved says that
// Gamma * c is not 0, inv_s = 1 / s.
template <class V, class S>
inline void refract(const Geometry<S>& a, V* d, bool curved, const S& gamma_c, const S& gamma_kc,
                    double mu, const S& inv_s)
{
    if (mu != 1) {
        d[3] *= mu;
        d[4] *= mu;
        d[5] *= mu;
    }
    V p = a.k * d[3] + a.l * d[4] + a.m * d[5];
    if (curved) {
        V e0 = -gamma_c * d[0], e1 = -gamma_c * d[1], e2 = -(gamma_c + gamma_kc) * d[2];
        V w = (e0 * a.k + e1 * a.l + e2 * a.m + p) * inv_s;
        d[3] += e0 - w * a.nx;
        d[4] += e1 - w * a.ny;
        d[5] += e2 - w * a.nz;
    } else {
        d[5] -= p * inv_s;
    }
}

// The differential rays while the fast path runs: rays 0 and 1 in pair 0, rays 2 and 3 (mode 6
// only) in pair 1, component by component. They go back to differential_rays wherever other
// code reads or rotates them.
struct Differentials {
    Pair v[2][6];
    int pairs;
};

// The differential rays at surface 1 of the ray just started, into rays [0] and [1] (and [2]
// and [3] for the reference ray), as init_differential_rays sets differential_rays.
void start_differentials(const RayRecord& ray, double (*rays)[8]);

void load_differentials(Differentials& d);
void store_differentials(const Differentials& d);

// The results at the image surface from differential_rays [0] and [1].
void image_results(RayRecord& ray, int surface);

// One whole surface step of the fast path with the differential rays in d.
void step(RayRecord& ray, Differentials& d);
// The part of a step after the ray has moved to surface q's vertex plane (and, at surface 1,
// the differential rays were set): skip links, frame, intersection and deviation.
void meet_surface(RayRecord& ray, Differentials& d, int q);

}  // namespace vr::fast_conic
