/*
 * Reduces the gradient record behind a surface to a few numbers and carries a paraxial ray's
 * height and slope through that medium. grin_paraxial_medium tries the radial constant first and
 * the axial profile second, and the builder it picks falls back to a plain medium when the
 * gradient is negligible. An axial medium already contains the distance it was built for, and the
 * transfer then ignores its own d, so it has to be built again when the distance changes. The lens
 * tables are only read here.
 */
#include "optics/lens/grin_paraxial.h"

#include <algorithm>
#include <cmath>

#include "optics/lens/lens_data.h"

namespace vr {

namespace {

constexpr double kTiny = 1e-40;  // magnitudes below count as 0
constexpr double kTwoPi = 6.283185307179586476925286766559;

bool radial_kind(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 9 || kind == 10;
}

bool index_at(GrinIndexAt at, int surface, int wavelength, double z, double* index)
{
    return at && at(surface, wavelength, z, index) == 0;
}

}  // namespace

// Surface, row and wavelength are not range-checked; only a missing record, grid or row reads as
// 0.
double grin_coefficient(int surface, int row, int wavelength)
{
    const GrinRecord* g = surface_table[surface].grin;
    if (!g || !g->coefficient_grid || !g->coefficient_grid[row]) return 0.0;
    return g->coefficient_grid[row][wavelength];
}

bool grin_radial_constant(int surface, int wavelength, bool x_section, double n0, double* g)
{
    const GrinRecord* rec = surface_table[surface].grin;
    if (!rec || !radial_kind(rec->kind)) return false;
    const double n1 = grin_coefficient(surface, 0, wavelength);
    if (std::fabs(n1) <= kTiny) return false;
    double value = n1;
    if (rec->kind == 3) value *= x_section ? rec->anamorphic_x : rec->anamorphic_y;
    // The 0.5 and n0 cancel again in grin_radial_medium, so k comes out as |n1|. With n0 = 1.6 and
    // n1 = 0.2 the value is -0.032 and k = sqrt(2 * 0.032 / 1.6) = 0.2.
    if (rec->kind == 10) value = -0.5 * std::fabs(n0) * n1 * n1;
    *g = value;
    return true;
}

bool grin_axial_profile(int surface, int wavelength, double d, GrinIndexAt at, double* n0, double* a, double* b)
{
    const GrinRecord* rec = surface_table[surface].grin;
    if (!rec) return false;
    const int kind = rec->kind;
    double m0 = *n0, mh = 0, me = 0;
    if (kind == 11 || kind == 13) {
        if (!index_at(at, surface, wavelength, 0.0, &m0) || !index_at(at, surface, wavelength, 0.5 * d, &mh) ||
            !index_at(at, surface, wavelength, d, &me)) {
            *a = *b = 0.0;
            // True with a zero gradient leads to a plain medium rather than to kGrinNoRecord; *n0
            // keeps the caller's index.
            return true;
        }
    } else if (kind == 1 || kind == 3 || kind == 8 || kind == 9) {
        // A radial term rules out the axial treatment, so the two are not combined.
        if (std::fabs(grin_coefficient(surface, 0, wavelength)) > kTiny) return false;
        double c[4];
        for (int k = 0; k < 4; ++k) c[k] = grin_coefficient(surface, 4 + k, wavelength);
        // Without cubic and quartic terms the profile is already a quadratic and needs no fit.
        if (std::fabs(c[2]) < kTiny && std::fabs(c[3]) < kTiny) {
            *a = c[0];
            *b = c[1];
            return true;
        }
        auto n = [&](double z) { return m0 + z * (c[0] + z * (c[1] + z * (c[2] + z * c[3]))); };
        mh = n(0.5 * d);
        me = n(d);
    } else {
        return false;
    }
    *n0 = m0;
    // The parabola passes through all three indices. For 1.5, 1.52 and 1.56 at d = 2, a = (6.08 -
    // 4.5 - 1.56) / 2 = 0.01 and b = 2 * 0.02 / 4 = 0.01, which gives 1.52 again at z = 1.
    if (std::fabs(d) < kTiny) {
        *a = *b = 0.0;
    } else {
        *a = (4.0 * mh - 3.0 * m0 - me) / d;
        *b = 2.0 * (m0 - 2.0 * mh + me) / (d * d);
    }
    return true;
}

bool grin_reduced_path(double n0, double a, double b, double d, double* path)
{
    const double nd = n0 + d * (a + b * d);
    if ((std::fabs(a) < kTiny && std::fabs(b) < kTiny) || std::fabs(nd) < kTiny) return false;
    if (std::fabs(b) < kTiny) {
        *path = (std::log(d * a + n0) - std::log(n0)) / a;
        return true;
    }
    // The sign of q2 selects the closed form of the integral: arctangent when n(z) has no real
    // zero, logarithm when it has two, and a rational form for a double zero.
    const double q2 = 4.0 * n0 * b - a * a, end = 2.0 * d * b + a;
    if (std::fabs(q2) < kTiny) {
        *path = -2.0 * (a / end - 1.0) / a;
        return true;
    }
    const double q = std::sqrt(std::fabs(q2));
    if (q2 >= 0)
        *path = 2.0 * (std::atan(end / q) - std::atan(a / q)) / q;
    else
        *path = (std::log(std::fabs((end - q) / (end + q))) - std::log(std::fabs((a - q) / (a + q)))) / q;
    return true;
}

GrinParaxialMedium grin_radial_medium(double g, double n0)
{
    GrinParaxialMedium m;
    m.kind = kGrinPlain;
    const double n = std::fabs(n0);
    // The root is taken of the magnitude; the sign of g is kept in m.g and later chooses between
    // cosine and cosh.
    const double k = n > kTiny ? std::sqrt(2.0 * std::fabs(g / n)) : 0.0;
    if (k < kTiny) return m;
    m.kind = kGrinRadial;
    m.g = g;
    m.k = k;
    return m;
}

GrinParaxialMedium grin_axial_medium(double n0, double a, double b, double d)
{
    GrinParaxialMedium m;
    m.kind = kGrinPlain;
    if (!grin_reduced_path(n0, a, b, d, &m.path)) return m;
    m.kind = kGrinAxial;
    m.n0 = n0;
    m.a = a;
    m.b = b;
    m.end_index = n0 + d * (a + b * d);
    return m;
}

GrinParaxialMedium grin_paraxial_medium(int surface, int wavelength, bool x_section, double n0, double d,
                                        GrinIndexAt at)
{
    const double base = std::fabs(n0);
    double g = 0, a = 0, b = 0, start = base;
    if (grin_radial_constant(surface, wavelength, x_section, base, &g)) return grin_radial_medium(g, base);
    if (grin_axial_profile(surface, wavelength, d, at, &start, &a, &b))
        return grin_axial_medium(std::fabs(start), a, b, d);
    return GrinParaxialMedium{};
}

void grin_paraxial_transfer(const GrinParaxialMedium& m, double d, double& h, double& u)
{
    if (m.kind == kGrinRadial) {
        const double k = m.k;
        double t = d * k;
        if (m.g < 0) {
            // The motion is periodic, so whole turns can be dropped without changing the result.
            t = std::fmod(t, kTwoPi);
            const double c = std::cos(t), s = std::sin(t);
            // The slope formula still needs the old height, hence the temporary. With k = 0.2, d =
            // 5, h = 1 and u = 0, t is 1, h becomes 0.540 and u becomes -0.168.
            const double h2 = h * c + u * s / k;
            u = u * c - h * k * s;
            h = h2;
        } else {
            // Keeps cosh and sinh finite; a double overflows a little above 710.
            t = std::clamp(t, -500.0, 500.0);
            const double c = std::cosh(t), s = std::sinh(t);
            const double h2 = h * c + u * s / k;
            u = u * c + h * k * s;
            h = h2;
        }
        return;
    }
    if (m.kind == kGrinAxial) {
        // Index times slope is constant along the ray, so the height grows by n0 * u times the
        // integral of dz / n. The height must come first, since the next line replaces the entry
        // slope.
        h += m.n0 * m.path * u;
        u *= m.n0 / m.end_index;
        return;
    }
    h += d * u;
}

}  // namespace vr
