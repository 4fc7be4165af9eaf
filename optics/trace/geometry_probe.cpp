// The phase of a grating, hologram or diffractive surface at a point of the surface, with the
// local periods of its structure.
#include <cmath>

#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

// The sign of the derivative is kept, so a period can be negative; a flat phase gives 0 instead of
// a division by zero.
double period(double lambda, double derivative)
{
    return std::fabs(derivative) < 1e-40 ? 0 : lambda / derivative;
}

}  // namespace

// The first structure found decides, in the order grating, hologram, diffractive; with none, phase
// and periods stay 0. The phase counts waves, not radians, and the return value is 0 on every
// path.
int diffractive_phase_at(int surface, double y, double x, double& phase, double& period_y,
                         double& period_x)
{
    const SurfaceRecord& s = surface_table[surface];
    phase = period_y = period_x = 0;
    if (s.grating_spacing != 0) {
        double gsp = s.grating_spacing;
        phase = std::fabs(gsp) < 1e-40 ? 0 : y * s.diffraction_order / gsp;
        period_y = gsp;
        return 0;
    }
    if (s.hologram) {
        const HologramRecord& h = *s.hologram;
        SagPoint sp;
        surface_sag_normal(s, x, y, sp);
        double P[3] = {x, y, sp.z};
        double P1[3] = {h.point1_x, h.point1_y, h.point1_z};
        double P2[3] = {h.point2_x, h.point2_y, h.point2_z};
        double m1 = h.point1_virtual ? -1 : 1, m2 = h.point2_virtual ? -1 : 1;
        auto dot = [](const double* a, const double* b) {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        };
        auto dist = [&](const double* a) {
            double d[3] = {P[0] - a[0], P[1] - a[1], P[2] - a[2]};
            return std::sqrt(dot(d, d));
        };
        double pp = dot(P, P);
        double d1 = dist(P1), B1 = d1 + std::sqrt(dot(P1, P1));
        double d2 = dist(P2), B2 = d2 + std::sqrt(dot(P2, P2));
        // With B1 = d1 + |P1|, u1 / B1 equals d1 - |P1|, since u1 is the difference of their
        // squares. The quotient avoids subtracting two nearly equal lengths when the point is far
        // off. For P1 = (0, 0, -100) and P = (0, 3, 0), u1 = 9 and B1 = 200.045, which gives
        // 0.04499.
        double u1 = pp - 2 * dot(P, P1), u2 = pp - 2 * dot(P, P2);
        double opd = 0, dy = 0, dx = 0;
        if (std::fabs(B1) >= 1e-40) opd = m1 * u1 / B1;
        if (std::fabs(B2) > 1e-40) opd -= m2 * u2 / B2;
        if (B1 >= 1e-40) {
            // Quotient rule on u1 / B1 with z held fixed; the common factor y - P1[1] or x - P1[0]
            // is taken out.
            double X1 = 2 * B1 - (std::fabs(d1) < 1e-40 ? 0 : u1 / d1);
            dy = m1 * (y - P1[1]) * X1 / (B1 * B1);
            dx = m1 * (x - P1[0]) * X1 / (B1 * B1);
        }
        if (B2 > 1e-40) {
            double X2 = 2 * B2 - (std::fabs(d2) < 1e-40 ? 0 : u2 / d2);
            dy -= m2 * (y - P2[1]) * X2 / (B2 * B2);
            dx -= m2 * (x - P2[0]) * X2 / (B2 * B2);
        }
        double lambda = h.construction_wavelength * 0.001 / lens.lens_units;
        phase = lambda == 0 ? 0 : h.construction_order * opd / lambda;
        period_y = period(lambda, dy);
        period_x = period(lambda, dx);
        return 0;
    }
    if (!s.diffractive) return 0;
    const DiffractiveRecord& d = *s.diffractive;
    const double* o = d.work_coefficients ? d.work_coefficients : d.coefficients;
    int n = d.work_coefficients ? d.capacity : d.count;
    if (!o || n < 1) return 0;
    double r2 = x * x + y * y;
    double v = 0, w = 0;
    if (d.kind == 0 || d.kind == 4) {
        // Horner's scheme without the constant term, which is added after the branches. w is the
        // radial derivative divided by r, so y * w and x * w are the partial derivatives. With n =
        // 3, o[1] = 2, o[2] = 1 and r2 = 4, v runs 4, 24 and w runs 4, 20.
        for (int j = n - 1; j >= 1; --j) {
            v = (v + o[j]) * r2;
            w = w * r2 + 2.0 * j * o[j];
        }
    } else if (d.kind == 2) {
        double r = std::sqrt(r2);
        if (r >= 1e-40) {
            double dv = 0;
            for (int j = n - 1; j >= 1; --j) {
                v = (v + o[j]) * r;
                dv = dv * r + j * o[j];
            }
            w = dv / r;
        }
    }
    v += o[0];
    double lambda = d.design_wavelength * 0.001 / lens.lens_units;
    phase = lambda == 0 ? 0 : v * s.diffraction_order / lambda;
    period_y = period(lambda, y * w);
    period_x = period(lambda, x * w);
    return 0;
}

}  // namespace vr
