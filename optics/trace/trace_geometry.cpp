// Sag and normal for the shapes the trace meets most: planes, spheres, conics, cylinders,
// torics and the even-power aspheres. The full evaluation of every shape belongs to the surface
// geometry module; this one stands in for it until the trace is switched over.
#include "optics/trace/trace_geometry.h"

#include <cmath>

namespace vr {

namespace {

// Even power series a[0] + sum a[j] r^2j and its radial factor sum 2j a[j] r^2(j-1).
void even_series(const AsphereRecord& a, double r2, double& z, double& d)
{
    const double* c = a.work_coefficients ? a.work_coefficients : a.coefficients;
    int n = a.capacity;
    z = 0;
    d = 0;
    if (!c || n < 1) return;
    for (int j = n - 1; j >= 1; --j) {
        z = z * r2 + c[j];
        d = d * r2 + 2.0 * j * c[j];
    }
    z = z * r2 + c[0];
}

}  // namespace

void trace_sag_normal(const SurfaceRecord& s, double x, double y, SagPoint& out)
{
    out.x = x;
    out.y = y;
    out.outside = 0;
    out.nx = 0;
    out.ny = 0;
    out.nz = 1;
    out.z = 0;
    int shape = s.shape_code;
    if (shape == kShapePlane && !s.asphere) return;
    if (shape == kShapeSphere) {
        double c = s.curvature;
        double r2 = x * x + y * y;
        double q = 1 - c * c * r2;
        if (q >= 0) {
            out.z = c * r2 / (1 + std::sqrt(q));
            out.nx = -c * x;
            out.ny = -c * y;
            out.nz = 1 - c * out.z;
        } else {
            out.outside = 1;
            out.z = std::fabs(c) <= 1e-40 ? 0 : 1 / c;
        }
        return;
    }
    int orientation = s.toric_kind;
    double r2;
    if (shape == kShapeCylinder || shape == kShapeToric)
        r2 = orientation == 2 ? x * x : y * y;
    else
        r2 = x * x + y * y;
    double za = 0, da = 0, nx = 0, ny = 0;
    if (s.asphere && shape >= 2) {
        int kind = s.asphere->kind;
        if (kind == kAsphereStandard || kind == kAsphereASR || kind == kAsphereZSR) {
            even_series(*s.asphere, r2, za, da);
            nx = -da * x;
            ny = -da * y;
        }
    }
    double c = orientation == 2 ? s.curvature_x : s.curvature;
    double k = orientation == 2 ? s.conic_x : s.conic;
    double f = k == 0 ? c : (k + 1) * c;
    double q = 1 - f * c * r2;
    double zb;
    if (q <= 0) {
        double g = (k + 1) * c;
        zb = std::fabs(g) < 1e-40 ? 0 : 1 / g;
    } else {
        double sq = std::sqrt(q);
        zb = c * r2 / (1 + sq);
        if (shape == kShapeCylinder) {
            if (orientation == 1) {
                nx = 0;
                ny -= c * y / sq;
            } else {
                ny = 0;
                nx -= c * x / sq;
            }
        } else if (c != 0) {
            nx -= c * x / sq;
            ny -= c * y / sq;
        }
        da += c / sq;
    }
    double z = zb + za;
    if (shape == kShapeToric) {
        // The profile is swept about a second radius.
        double cs, u, v;
        if (orientation == 2) {
            cs = s.curvature;
            u = y;
            v = x;
        } else {
            cs = s.curvature_x;
            u = x;
            v = y;
        }
        double zp = z;
        double dd = 2 * zp + cs * (u * u - zp * zp);
        double qq = 1 - cs * dd;
        if (qq <= 0) {
            z = std::fabs(cs) < 1e-40 ? 0 : 1 / cs;
            nx = ny = 0;
        } else {
            double sq = std::sqrt(qq);
            z = dd / (sq + 1);
            double nu = -u * cs / sq;
            double nv = -(1 - cs * zp) * da * v / sq;
            if (orientation == 2) {
                ny = nu;
                nx = nv;
            } else {
                nx = nu;
                ny = nv;
            }
        }
    }
    out.z = z;
    double len = std::sqrt(nx * nx + ny * ny + 1);
    out.nx = nx / len;
    out.ny = ny / len;
    out.nz = 1 / len;
}

}  // namespace vr
