// Gaussian beams by the complex beam parameter through 2 x 2 ray matrices on (height, n u),
// written from the textbook law q' = (A q + B) / (C q + D), for checking the program's beams.
#pragma once
#include <cmath>
#include <complex>

#include "optics/evaluate/gaussian_beam.h"

namespace vr::test::beam {

using cd = std::complex<double>;

// A 2 x 2 ray matrix on (height, n u).
struct M2 {
    double A, B, C, D;
};
inline M2 operator*(const M2& a, const M2& b)
{
    return {a.A * b.A + a.B * b.C, a.A * b.B + a.B * b.D, a.C * b.A + a.D * b.C, a.C * b.B + a.D * b.D};
}
inline M2 space(double d, double n) { return {1, d / n, 0, 1}; }
inline M2 surface(double c, double n, double np) { return {1, 0, -(np - n) * c, 1}; }

// The singlet from surface 1 (before it) to `distance` behind surface 2.
inline M2 singlet_to(double distance) { return space(distance, 1) * surface(-0.02, 1.5, 1) * space(5, 1.5) * surface(0.02, 1, 1.5); }

// A beam of waist w0 whose waist lies z after the plane, in index n, as the reduced parameter
// q / n; and back.
inline cd reduced_q(double w0, double z, double n, double lambda) { return cd(-z, M_PI * w0 * w0 * n / lambda) / n; }
inline BeamState from_reduced(cd q, double n, double lambda)
{
    q *= n;
    BeamState b;
    const double zr = q.imag();
    b.w0 = std::sqrt(zr * lambda / (M_PI * n));
    b.z = -q.real();
    b.w = b.w0 * std::sqrt(1 + (b.z / zr) * (b.z / zr));
    b.R = std::fabs(b.z) < 1e-300 ? 0 : b.z * (1 + (zr / b.z) * (zr / b.z));
    return b;
}
inline BeamState through(const M2& m, const BeamState& in, double n_in, double n_out, double lambda)
{
    const cd q = reduced_q(in.w0, in.z, n_in, lambda);
    return from_reduced((m.A * q + m.B) / (m.C * q + m.D), n_out, lambda);
}

}  // namespace vr::test::beam
