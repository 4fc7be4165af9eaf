// Sag and normal of every surface shape.
#include "optics/trace/surface_sag.h"

#include <cmath>

#include "optics/trace/surface_intersect_kernel.h"
#include "optics/trace/surface_sag_kernel.h"

namespace vr {

namespace {

constexpr double kFloor = 1e-40;

// The aspheric part: its sag, the slopes that go into the normal (nx = -dz/dx, ny = -dz/dy),
// and the radial factor d with dz/dv = d v that the toric sweep uses.
struct Part {
    double z = 0.0, d = 0.0, nx = 0.0, ny = 0.0;
};

void radial_slopes(Part& p, double x, double y)
{
    p.nx = -p.d * x;
    p.ny = -p.d * y;
}

// a[0] + sum a[j] r2^j, with d = sum 2j a[j] r2^(j-1).
void even_series(const double* a, int n, double r2, double x, double y, Part& p)
{
    if (n < 1)
        return;
    double z = a[n - 1], d = 0.0;
    for (int j = n - 1; j >= 1; --j) {
        d = d * r2 + 2.0 * j * a[j];
        if (j > 1)
            z = z * r2 + a[j - 1];
    }
    p.z = n == 1 ? a[0] : z * r2 + a[0];
    p.d = d;
    radial_slopes(p, x, y);
}

// sum over j >= first of a[j] rho^(j + shift), with d = sum (j + shift) a[j] rho^(j + shift - 2),
// so that the slope along x is d x.
void rho_series(const double* a, int n, int first, int shift, double rho, double x, double y,
                Part& p)
{
    double z = 0.0, dz = 0.0;  // sum a[j] rho^j and sum (j + shift) a[j] rho^j
    for (int j = n - 1; j >= first; --j) {
        z = z * rho + a[j];
        dz = dz * rho + (j + shift) * a[j];
    }
    for (int j = 0; j < first; ++j) {
        z *= rho;
        dz *= rho;
    }
    double up = 1.0, down = 1.0;  // rho^shift and rho^(shift - 2), shift being 0, 2 or 3
    for (int j = 0; j < shift; ++j)
        up *= rho;
    for (int j = 2; j < shift; ++j)
        down *= rho;
    if (shift < 2)  // only with rho above the floor
        down = 1.0 / (rho * rho);
    p.z = z * up;
    p.d = dz * down;
    radial_slopes(p, x, y);
}

// The polynomial in x and y: the terms x^i y^j of degree q = i + j are numbered
// k = q (q + 1) / 2 + j. Every term below n counts, a last degree that is only partly filled
// included.
constexpr int kMaxDegree = 256;  // counts are 16-bit, so degrees stay below 256

void xy_polynomial(const double* a, int n, double x, double y, double& z, double& dzx, double& dzy)
{
    double xp[kMaxDegree + 1], yp[kMaxDegree + 1];
    xp[0] = yp[0] = 1.0;
    z = dzx = dzy = 0.0;
    for (int q = 0, k0 = 0; k0 < n && q <= kMaxDegree; k0 += ++q) {
        if (q > 0) {
            xp[q] = xp[q - 1] * x;
            yp[q] = yp[q - 1] * y;
        }
        for (int j = 0; j <= q && k0 + j < n; ++j) {
            const int i = q - j;
            const double c = a[k0 + j];
            z += c * xp[i] * yp[j];
            if (i > 0)
                dzx += c * i * xp[i - 1] * yp[j];
            if (j > 0)
                dzy += c * j * xp[i] * yp[j - 1];
        }
    }
}

// Pairs (x term, y term) from a[lo] on, the lowest pair multiplying |x|^3 and |y|^3.
void pair_series(const double* a, int n, int lo, double x, double y, Part& p)
{
    kernel::pair_series<kernel::Scalar>(a, n, lo, x, y, p.z, p.nx, p.ny);
}

// Returns true when the polynomial is the whole surface (kinds ASX and AXA).
bool asphere_part(const AsphereRecord& r, double x, double y, double r2, Part& p)
{
    const double* a = r.work_coefficients;
    const int n = r.count;
    if (!a || n < 1)
        return r.kind == kAsphereASX || r.kind == kAsphereAXA;
    const double rho = std::sqrt(r2);
    switch (r.kind) {
    case kAsphereStandard:
    case kAsphereASR:
    case kAsphereZSR:
        even_series(a, n, r2, x, y, p);
        return false;
    case kAsphereARA:
        if (rho < kFloor) {
            p.z = a[0];
            return false;
        }
        rho_series(a, n, 0, 0, rho, x, y, p);
        return false;
    case kAsphereASX:
    case kAsphereZSX: {
        double dzx, dzy;
        xy_polynomial(a, n, x, y, p.z, dzx, dzy);
        p.nx = -dzx;
        p.ny = -dzy;
        return r.kind == kAsphereASX;
    }
    case kAsphereAXA: {
        double dzx, dzy;
        xy_polynomial(a, n, std::fabs(x), std::fabs(y), p.z, dzx, dzy);
        p.nx = x < 0.0 ? dzx : -dzx;
        p.ny = y < 0.0 ? dzy : -dzy;
        return true;
    }
    case kAsphereISR:
        rho_series(a, n, 0, 3, rho, x, y, p);
        return false;
    case kAsphereCNR:
        if (n >= 2)
            rho_series(a, n, 1, 2, rho, x, y, p);
        return false;
    case kAsphereTRX:
    case kAsphereTRY: {
        const double v = r.kind == kAsphereTRX ? x : y;
        const double av = std::fabs(v);
        double z = 0.0, d = 0.0;
        for (int j = n - 1; j >= 0; --j) {
            z = z * av + a[j];
            d = d * av + (j + 3) * a[j];
        }
        p.z = z * av * av * av;
        p.d = d * av;
        if (r.kind == kAsphereTRX) {
            p.nx = -p.d * x;
            p.ny = 0.0;
        } else {
            p.ny = -p.d * y;
            p.nx = 0.0;
        }
        return false;
    }
    case kAsphereBIC:
    case kAsphereGeneral:
        if (n >= 2)
            pair_series(a, n, n % 2, x, y, p);
        return false;
    case kAsphereCNX:
        if (n >= 4)
            pair_series(a, n, n - 2 * ((n - 2) / 2), x, y, p);
        return false;
    default:
        return false;
    }
}

// The sag of a conic of curvature c and conic constant k at r2; the limit sag where the conic
// ends.
double conic_sag(double c, double k, double r2)
{
    const double f = k == 0.0 ? c : (k + 1.0) * c;
    const double q = 1.0 - f * c * r2;
    if (q >= 0.0)
        return c * r2 / (1.0 + std::sqrt(q));
    const double g = (k + 1.0) * c;
    return std::fabs(g) < kFloor ? 0.0 : 1.0 / g;
}

void normalise(SagPoint& out, double nx, double ny)
{
    const double len = std::sqrt(nx * nx + ny * ny + 1.0);
    out.nx = nx / len;
    out.ny = ny / len;
    out.nz = 1.0 / len;
}

void zero_normal(SagPoint& out)
{
    out.nx = out.ny = 0.0;
    out.nz = 1.0;
}

}  // namespace

void surface_sag_normal(const SurfaceRecord& s, double x, double y, SagPoint& out)
{
    out.x = x;
    out.y = y;
    out.outside = 0;
    const int cls = s.shape_code;
    if (cls == kShapePlane) {
        out.z = 0.0;
        zero_normal(out);
        if (!s.fresnel)
            return;
    } else if (cls == kShapeSphere) {
        const double c = s.curvature, r2 = x * x + y * y;
        const double q = 1.0 - c * c * r2;
        if (q >= 0.0) {
            out.z = c * r2 / (1.0 + std::sqrt(q));
            out.nx = -c * x;
            out.ny = -c * y;
            out.nz = 1.0 - c * out.z;
        } else {
            out.outside = 1;
            out.z = std::fabs(c) <= kFloor ? 0.0 : 1.0 / c;
            zero_normal(out);
        }
        if (!s.fresnel)
            return;
    }

    const int orientation = s.toric_kind;
    const bool swept = cls == kShapeCylinder || cls == kShapeToric;
    const double r2 = swept ? (orientation == 2 ? x * x : y * y) : x * x + y * y;
    const AsphereRecord* asp = cls >= 2 ? s.asphere : nullptr;
    Part p;
    if (asp && asphere_part(*asp, x, y, r2, p)) {
        // The polynomial alone is the surface; on a Fresnel surface it gives the normal and the
        // substrate the position.
        out.z = s.fresnel ? conic_sag(s.fresnel_curvature, s.fresnel_conic, x * x + y * y) : p.z;
        normalise(out, p.nx, p.ny);
        return;
    }
    double nx = p.nx, ny = p.ny, d = p.d, zb = 0.0;

    if (cls < kShapeToroidalAsphere) {
        const double c = orientation == 2 ? s.curvature_x : s.curvature;
        const double k = orientation == 2 ? s.conic_x : s.conic;
        const double f = k == 0.0 ? c : (k + 1.0) * c;
        const double q = 1.0 - f * c * r2;
        if (q <= 0.0) {
            const double g = (k + 1.0) * c;
            zb = std::fabs(g) < kFloor ? 0.0 : 1.0 / g;
        } else {
            const double sq = std::sqrt(q);
            zb = c * r2 / (1.0 + sq);
            if (cls == kShapeCylinder) {
                if (orientation == 1) {
                    nx = 0.0;
                    ny -= c * y / sq;
                } else {
                    ny = 0.0;
                    nx -= c * x / sq;
                }
            } else if (c != 0.0) {
                nx -= c * x / sq;
                ny -= c * y / sq;
            }
            d += c / sq;
        }
    } else if (cls == kShapeToroidalAsphere && asp) {
        const double* a = asp->work_coefficients;
        const int n = a ? asp->count : 0;
        if (asp->kind == kAsphereBIC || asp->kind == kAsphereGeneral) {
            const double gy = (s.conic + 1.0) * s.curvature;
            const double gx = (s.conic_x + 1.0) * s.curvature_x;
            const double q = 1.0 - gx * s.curvature_x * x * x - gy * s.curvature * y * y;
            if (q <= 0.0) {
                const double g = gx > gy ? gx : gy;
                zb = std::fabs(g) < kFloor ? 0.0 : 1.0 / g;
            } else {
                const double sq = std::sqrt(q);
                const double num = s.curvature_x * x * x + s.curvature * y * y;
                const double den = (1.0 + sq) * (1.0 + sq);
                zb = num / (1.0 + sq);
                nx -= s.curvature_x * x * (2.0 * (1.0 + sq) + gx * num / sq) / den;
                ny -= s.curvature * y * (2.0 * (1.0 + sq) + gy * num / sq) / den;
            }
        } else if (asp->kind == kAsphereCNR && n >= 1) {
            const double rho = std::sqrt(x * x + y * y);
            if (rho >= kFloor) {
                zb = a[0] * rho;
                nx -= a[0] * x / rho;
                ny -= a[0] * y / rho;
            }
        } else if (asp->kind == kAsphereCNX && n >= 3) {
            if (std::fabs(a[1]) >= kFloor && std::fabs(a[2]) >= kFloor) {
                zb = a[0] * std::sqrt(x * x / (a[1] * a[1]) + y * y / (a[2] * a[2]));
                if (std::fabs(zb) > kFloor) {
                    nx -= a[0] * a[0] * x / (a[1] * a[1] * zb);
                    ny -= a[0] * a[0] * y / (a[2] * a[2] * zb);
                }
            }
        }
    } else if (cls == kShapeSpline) {
        const SplineRecord* sp = s.spline;
        if (!sp || sp->point_count < 2 || !sp->heights || !sp->slopes || !sp->knot_curvatures ||
            !sp->knot_sags) {
            // No usable table (lens setup refuses such a spline): a plane, flagged.
            out.outside = 1;
            out.z = 0.0;
            zero_normal(out);
            return;
        }
        const double* r = sp->heights;
        const double* slope = sp->slopes;
        const double* m = sp->knot_curvatures;
        const double* sag = sp->knot_sags;
        const int count = sp->point_count;
        double rho = std::sqrt(x * x + y * y);
        int i = 0;
        for (int j = count - 1; j >= 1; --j)
            if (r[j - 1] <= rho && rho <= r[j]) {
                i = j;
                break;
            }
        if (i == 0) {
            rho = r[count - 1];
            i = count - 1;
            out.outside = 1;
        }
        const double h = r[i] - r[i - 1];
        if (!(h > 0.0)) {
            out.outside = 1;
            out.z = sag[i - 1];
            zero_normal(out);
            return;
        }
        const double A = r[i] - rho, B = rho - r[i - 1];
        zb = (slope[i] - h * m[i] * 0.5) * B + sag[i - 1] - h * h * m[i - 1] / 6.0 +
             (A * A * A * m[i - 1] + B * B * B * m[i]) / (6.0 * h);
        if (rho > kFloor) {
            const double dz = (B * B * m[i] - A * A * m[i - 1]) * 0.5 / h + slope[i] - h * m[i] * 0.5;
            nx = -x * dz / rho;
            ny = -y * dz / rho;
            if (out.outside)
                nx = ny = 0.0;
        }
    }

    if (s.fresnel) {
        out.z = conic_sag(s.fresnel_curvature, s.fresnel_conic, x * x + y * y);
        normalise(out, nx, ny);
        return;
    }
    out.z = zb + p.z;
    if (cls == kShapeToric) {
        // The profile z(v) swept about an axis parallel to v at the distance 1/cs. The profile
        // runs along x for orientation 2 (the orientation of TRX), else along y, as in the base
        // above, so that the sweep is always across the profile.
        const bool trx = orientation == 2;
        const double cs = trx ? s.curvature : s.curvature_x;
        const double u = trx ? y : x;
        const double v = trx ? x : y;
        const double zp = out.z;
        const double dd = 2.0 * zp + cs * (u * u - zp * zp);
        const double q = 1.0 - cs * dd;
        if (q <= 0.0) {
            out.z = std::fabs(cs) < kFloor ? 0.0 : 1.0 / cs;
            nx = ny = 0.0;
        } else {
            const double sq = std::sqrt(q);
            out.z = dd / (sq + 1.0);
            const double nu = -u * cs / sq;
            const double nv = -(1.0 - cs * zp) * d * v / sq;
            nx = trx ? nv : nu;
            ny = trx ? nu : nv;
        }
    }
    normalise(out, nx, ny);
}

}  // namespace vr
