// The closed-form core of a surface step, written once for one ray and for several rays in the
// lanes of a vector: the crossing of a ray with a conic of revolution (or a cylinder) and the
// refraction at an unnormalised normal. The general trace, the fast conic path and its batched
// form all take it from here; lane by lane the operations and their order are the same, so
// they give the same bits for the same numbers (no fused multiply-adds anywhere in the trace).
//
// Lanes describes the arithmetic: Real is double or a vector of doubles, Mask what a comparison
// of two Reals gives (bool or a vector of lane masks), and sqrt, abs and select act lane by
// lane. Scalar below is one ray; the batched trace brings its own for its vectors. The
// functions are forced inline so that the vector code keeps the instructions of its caller.
#pragma once
#include <cmath>

namespace vr::kernel {

#define VORN_KERNEL inline __attribute__((always_inline))

// One ray.
struct Scalar {
    using Real = double;
    using Mask = bool;
    static double sqrt(double v) { return std::sqrt(v); }
    static double abs(double v) { return std::fabs(v); }
    static double select(bool m, double a, double b) { return m ? a : b; }
};

// A discriminant below this has no crossing, on every path.
constexpr double kMissLimit = 1e-16;

// The ray refracts where the radicand of the refraction is at least the path's limit, and is
// totally reflected below it. The general trace refracts down to 1e-16; the fast conic path
// (aiming and the analytic partials) goes on down to anything above 1e-40, which is at least
// the next double above it.
constexpr double kGeneralRefractionLimit = 1e-16;
constexpr double kFastRefractionLimit = 0x1.16c262777579dp-133;  // the least double above 1e-40

template <class Lanes>
VORN_KERNEL typename Lanes::Mask refracts(const typename Lanes::Real& radicand, double limit)
{
    return radicand >= limit;
}

// A, B and C of the crossing of the ray (x, y, z) + t (K, L, M) with the conic of revolution of
// curvature c and conic constant kc / c about the z axis through the vertex:
// A t^2 - 2 B t + C = 0.
template <class Lanes, class R = typename Lanes::Real>
VORN_KERNEL void conic_coefficients(double c, double kc, const R& x, const R& y, const R& z, const R& K,
                                    const R& L, const R& M, R& A, R& B, R& C)
{
    A = c + kc * M * M;
    B = M - c * (x * K + y * L + z * M) - kc * z * M;
    C = c * (x * x + y * y + z * z) + kc * z * z - 2.0 * z;
}

template <class Lanes>
struct ConicRoot {
    typename Lanes::Real disc;  // the discriminant; below kMissLimit the ray misses
    typename Lanes::Real s;     // its root, with the sign of the crossing taken: the cosine g
    typename Lanes::Real t;     // the step C / (B + s) ...
    typename Lanes::Mask near;  // ... which is the crossing where |B + s| > |A|
};

// other_sign takes the other crossing (an odd number of reflections, the alternate
// intersection, a backward ray).
template <class Lanes, class R = typename Lanes::Real>
VORN_KERNEL ConicRoot<Lanes> conic_root(const R& A, const R& B, const R& C, bool other_sign)
{
    ConicRoot<Lanes> r;
    r.disc = B * B - A * C;
    R s = Lanes::sqrt(r.disc);
    if (other_sign) s = -s;
    r.s = s;
    r.near = Lanes::abs(B + s) > Lanes::abs(A);
    r.t = C / (B + s);
    return r;
}

// The step to the crossing of one ray: C / (B + s), else (B - s) / A where |B + s| is too small
// beside |A|; false when A is too small for that as well.
VORN_KERNEL bool conic_step(const ConicRoot<Scalar>& r, double A, double B, double* t)
{
    if (r.near) {
        *t = r.t;
        return true;
    }
    if (std::fabs(A) > 1e-16) {
        *t = (B - r.s) / A;
        return true;
    }
    return false;
}

template <class Lanes>
struct Refraction {
    typename Lanes::Real radicand;  // see refracts()
    typename Lanes::Real s;         // its root, with the sign of mu g
    typename Lanes::Real gamma;     // the deviation Gamma: D' = mu D + Gamma N
    typename Lanes::Real k, l, m;   // D'
};

// Refraction from index n into n' (mu = n / n') of the direction D at the normal N of squared
// length len2, with g = N.D. divide says that len2 may differ from 1; a division by 1 would
// change no bit, so callers that know the normal is a unit one skip it.
template <class Lanes, class R = typename Lanes::Real>
VORN_KERNEL Refraction<Lanes> refraction(const R& g, const R& len2, double mu, const R& K, const R& L,
                                         const R& M, const R& nx, const R& ny, const R& nz, bool divide)
{
    Refraction<Lanes> r;
    r.radicand = (g * g - len2) * mu * mu + len2;
    const R root = Lanes::sqrt(r.radicand);
    r.s = Lanes::select(mu * g < 0, -root, root);
    R gamma = r.s - mu * g;
    if (divide) gamma /= len2;
    r.gamma = gamma;
    r.k = mu * K + gamma * nx;
    r.l = mu * L + gamma * ny;
    r.m = mu * M + gamma * nz;
    return r;
}

#undef VORN_KERNEL

}  // namespace vr::kernel
