/*
 * Checks the sag and unit normal that vr::surface_sag_normal computes for each kind of surface
 * against formulas written out independently here. A test fills a Shape, which owns the record
 * together with the coefficient or knot storage the record points into, and then evaluates it at
 * points with at(). The sag is compared with a closed form, and the normal either with a closed
 * form or, through expect_normal_from_gradient, with the numerical slope of that reference sag.
 * Coefficients and knots have to be attached before at() is called, because the record reaches
 * them through raw pointers. Points past the edge of a surface are checked separately for their
 * limiting sag and for the outside flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "optics/trace/surface_sag.h"

namespace {

using vr::SagPoint;
using vr::SurfaceRecord;

// A surface record with its asphere coefficients kept beside it.
struct Shape {
    SurfaceRecord s{};
    vr::AsphereRecord asphere{};
    std::vector<double> coefficients;
    vr::SplineRecord spline{};
    // Backing storage for the four spline arrays, in the order heights, slopes, second
    // derivatives, sags. The spline record holds only pointers into them.
    std::vector<double> knots[4];

    Shape(int shape_code, double cv, double cc = 0.0)
    {
        s.shape_code = static_cast<std::int16_t>(shape_code);
        s.curvature = cv;
        s.conic = cc;
    }
    // Once attached, s.asphere points at the sibling member and work_coefficients into this
    // object's vector. A memberwise copy would still point into the source object, so copying is
    // disabled.
    Shape(const Shape&) = delete;
    Shape& with_asphere(int kind, std::vector<double> a)
    {
        // The vector has to be in its final place before data() is taken below. Replacing the
        // coefficients later without coming through here would leave work_coefficients pointing at
        // released storage.
        coefficients = std::move(a);
        asphere.kind = static_cast<std::uint8_t>(kind);
        asphere.count = asphere.capacity = static_cast<std::int16_t>(coefficients.size());
        asphere.work_coefficients = coefficients.data();
        s.asphere = &asphere;
        return *this;
    }
    SagPoint at(double x, double y) const
    {
        SagPoint p;
        vr::surface_sag_normal(s, x, y, p);
        return p;
    }
};

// The normal the sag implies: (-dz/dx, -dz/dy, 1) normalised, by central differences of a sag
// function.
void expect_normal_from_gradient(const std::function<double(double, double)>& sag, const SagPoint& p,
                                 double tol)
{
    // The truncation error of a central difference grows with h^2 (about 1e-10 here) and its
    // rounding error with 1e-16 / h (about 1e-11 for sags near 1). This is why callers pass
    // tolerances of 1e-8 or 1e-9 rather than the 1e-14 used for sags.
    const double h = 1e-5;
    // Only the coordinates and the normal of p are used, never p.z. A caller may therefore pass a
    // sag function that differs from the sag stored in p, as the Fresnel test does.
    const double gx = (sag(p.x + h, p.y) - sag(p.x - h, p.y)) / (2 * h);
    const double gy = (sag(p.x, p.y + h) - sag(p.x, p.y - h)) / (2 * h);
    const double len = std::sqrt(gx * gx + gy * gy + 1);
    EXPECT_NEAR(p.nx, -gx / len, tol) << "at " << p.x << ", " << p.y;
    EXPECT_NEAR(p.ny, -gy / len, tol) << "at " << p.x << ", " << p.y;
    EXPECT_NEAR(p.nz, 1 / len, tol) << "at " << p.x << ", " << p.y;
}

// The sag of a conic section from its implicit form (k+1) z^2 - 2 R z + r^2 = 0.
double conic_reference(double c, double k, double r2)
{
    // The z^2 term vanishes for a paraboloid, and the linear equation that remains gives z = r^2 /
    // (2R). The general formula would divide by k + 1 = 0.
    if (k == -1.0)
        return c * r2 / 2;
    // From here on c must not be zero: an infinite radius would make the result infinity minus
    // infinity.
    const double radius = 1 / c;
    // Giving the root the sign of R selects the crossing at the vertex, so z goes to 0 with r for
    // either sign of curvature. With c = 0.1, k = 0 and r2 = 36 this is 10 - 8 = 2; with c = -0.1
    // it is -10 + 8 = -2.
    return (radius - std::copysign(std::sqrt(radius * radius - (k + 1) * r2), radius)) / (k + 1);
}

// The vertex, one point on each axis, and three points off the axes with mixed signs. The largest
// radius is about 3.11, which must stay below the smallest sphere radius tested, 1 / 0.25 = 4, or
// the reference square roots turn NaN.
const double kPoints[][2] = {{0, 0}, {1.5, 0}, {0, -2.2}, {1.1, 1.7}, {-2.5, 0.8}, {-0.3, -3.1}};

}  // namespace

TEST(SurfaceSag, PlaneAndSphere)
{
    const Shape plane(vr::kShapePlane, 0.0);
    for (auto [x, y] : kPoints) {
        const SagPoint p = plane.at(x, y);
        EXPECT_EQ(p.z, 0.0);
        EXPECT_EQ(p.nx, 0.0);
        EXPECT_EQ(p.ny, 0.0);
        EXPECT_EQ(p.nz, 1.0);
        EXPECT_EQ(p.outside, 0);
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
    }
    // A sphere of radius R about (0, 0, R): z = R - sqrt(R^2 - r^2), normal toward the centre.
    for (double c : {0.1, -0.1, 0.25}) {
        const Shape sphere(vr::kShapeSphere, c);
        const double radius = 1 / c;
        for (auto [x, y] : kPoints) {
            const SagPoint p = sphere.at(x, y);
            const double z = radius - std::copysign(std::sqrt(radius * radius - x * x - y * y), radius);
            EXPECT_NEAR(p.z, z, 1e-14);
            // The vector to the centre is (-x, -y, R - z). Dividing by the signed R flips all
            // three components when R is negative, so nz stays positive for both curvatures.
            EXPECT_NEAR(p.nx, -x / radius, 1e-14);
            EXPECT_NEAR(p.ny, -y / radius, 1e-14);
            EXPECT_NEAR(p.nz, (radius - z) / radius, 1e-14);
            EXPECT_NEAR(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz, 1.0, 1e-14);
        }
    }
    const Shape sphere(vr::kShapeSphere, 0.1);
    // At half the radius of 10, c r^2 = 2.5 and 1 - c^2 r^2 = 0.75, so the sag is about 1.34 and
    // nx is -5 / 10.
    const SagPoint edge = sphere.at(5, 0);
    EXPECT_DOUBLE_EQ(edge.z, 2.5 / (1 + std::sqrt(0.75)));
    EXPECT_DOUBLE_EQ(edge.nx, -0.5);
    // A height of 11 misses the sphere of radius 10. The sag is then held at its rim value of 10,
    // the normal falls back to the axis direction, and the point is flagged.
    const SagPoint beyond = sphere.at(11, 0);
    EXPECT_EQ(beyond.outside, 1);
    EXPECT_DOUBLE_EQ(beyond.z, 10.0);
    EXPECT_EQ(beyond.nx, 0.0);
    EXPECT_EQ(beyond.nz, 1.0);
}

TEST(SurfaceSag, ConicsMatchTheirImplicitForm)
{
    // Paraboloid, hyperboloid, oblate and prolate ellipsoid, and sphere. The largest (k+1) c^2 r^2
    // over these points is about 0.1, so each point lies well inside its surface.
    for (double k : {-1.0, -2.5, 0.6, -0.4, 0.0}) {
        for (double c : {0.08, -0.05}) {
            SCOPED_TRACE(testing::Message() << "k " << k << " c " << c);
            const Shape conic(vr::kShapeConic, c, k);
            for (auto [x, y] : kPoints) {
                const SagPoint p = conic.at(x, y);
                const double z = conic_reference(c, k, x * x + y * y);
                EXPECT_NEAR(p.z, z, 1e-13);
                // Gradient of the implicit form: (x, y, (k+1) z - R) up to scale.
                const double gz = 1 / c - (k + 1) * z;
                // gz has the sign of R. Giving len the same sign makes nz positive for c = -0.05
                // as well, where gz is near -20.
                const double len = std::sqrt(x * x + y * y + gz * gz) * (gz < 0 ? -1 : 1);
                EXPECT_NEAR(p.nx, -x / len, 1e-13);
                EXPECT_NEAR(p.ny, -y / len, 1e-13);
                EXPECT_NEAR(p.nz, gz / len, 1e-13);
                EXPECT_EQ(p.outside, 0);
            }
        }
    }
    // Beyond the edge of an ellipsoid: the limit sag, without the outside flag.
    const Shape ellipsoid(vr::kShapeConic, 0.1, 1.0);
    // The ellipsoid ends where (k+1) c^2 r^2 = 1, at a height of about 7.07; at height 8 the
    // product is 1.28. The sag stays at R / (k+1) = 10 / 2 = 5.
    const SagPoint p = ellipsoid.at(8, 0);
    EXPECT_DOUBLE_EQ(p.z, 5.0);
    EXPECT_EQ(p.outside, 0);
}

TEST(SurfaceSag, RadialAspheresAddTheirSeriesToTheBaseConic)
{
    const double c = 0.04, k = -0.7;
    struct Case {
        int kind;
        std::vector<double> a;
        std::function<double(double)> series;  // of the radius
    };
    // The kinds differ in how the index j of a coefficient maps to a power of r: 2j for Standard
    // and ASR, j for ARA, and j + 3 for ISR. The leading Standard coefficient is zero here, so
    // these cases do not exercise it.
    const std::vector<Case> cases = {
        {vr::kAsphereStandard, {0.0, 1e-3, -2e-5, 3e-7},
         [](double r) { return 1e-3 * std::pow(r, 2) - 2e-5 * std::pow(r, 4) + 3e-7 * std::pow(r, 6); }},
        {vr::kAsphereASR, {0.01, 0.0, 4e-4, 0.0, -1e-6},
         [](double r) { return 0.01 + 4e-4 * std::pow(r, 4) - 1e-6 * std::pow(r, 8); }},
        {vr::kAsphereARA, {0.02, 1e-3, -2e-3, 5e-4},
         [](double r) { return 0.02 + 1e-3 * r - 2e-3 * r * r + 5e-4 * std::pow(r, 3); }},
        {vr::kAsphereISR, {2e-4, -3e-5, 1e-6},
         [](double r) { return 2e-4 * std::pow(r, 3) - 3e-5 * std::pow(r, 4) + 1e-6 * std::pow(r, 5); }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.kind);
        Shape s(vr::kShapeAsphere, c, k);
        s.with_asphere(cs.kind, cs.a);
        auto sag = [&](double x, double y) {
            const double r2 = x * x + y * y;
            return conic_reference(c, k, r2) + cs.series(std::sqrt(r2));
        };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-13);
            if (x != 0 || y != 0 || cs.kind != vr::kAsphereARA)  // the cone term has no slope at 0
                expect_normal_from_gradient(sag, p, 1e-8);
        }
    }
    // With all coefficients zero an asphere is its conic.
    Shape plain(vr::kShapeAsphere, c, k);
    plain.with_asphere(vr::kAsphereStandard, {0, 0, 0, 0, 0});
    const Shape conic(vr::kShapeConic, c, k);
    for (auto [x, y] : kPoints) {
        const SagPoint a = plain.at(x, y), b = conic.at(x, y);
        EXPECT_DOUBLE_EQ(a.z, b.z);
        EXPECT_NEAR(a.nx, b.nx, 1e-15);
        EXPECT_NEAR(a.ny, b.ny, 1e-15);
    }
}

TEST(SurfaceSag, PolynomialsInXAndY)
{
    // Terms numbered by degree, then by the power of y: 1, x, y, x^2, xy, y^2, x^3, x^2 y, ...
    const std::vector<double> a = {0.05, 0.1, -0.02, 3e-3, -1e-3, 2e-3, 1e-4, -2e-4, 3e-5};
    // The term x^(n-m) y^m has index n(n+1)/2 + m, so x^2 y (n = 3, m = 1) is a[7]. The list stops
    // at a[8], x y^2, which also covers a degree that is only partly filled.
    auto poly = [&](double x, double y) {
        return 0.05 + 0.1 * x - 0.02 * y + 3e-3 * x * x - 1e-3 * x * y + 2e-3 * y * y +
               1e-4 * x * x * x - 2e-4 * x * x * y + 3e-5 * x * y * y;
    };
    {
        // The curvature of 0.1 is set on purpose: at (1.5, 0) a base sphere would add about 0.11,
        // so the tight sag tolerance shows that the curvature is ignored.
        Shape s(vr::kShapeAsphere, 0.1);  // the whole surface: no base curvature
        s.with_asphere(vr::kAsphereASX, a);
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, poly(x, y), 1e-15);
            expect_normal_from_gradient(poly, p, 1e-9);
        }
    }
    {
        Shape s(vr::kShapeAsphere, 0.04, -0.5);  // on top of the base conic
        s.with_asphere(vr::kAsphereZSX, a);
        auto sag = [&](double x, double y) { return poly(x, y) + conic_reference(0.04, -0.5, x * x + y * y); };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-14);
            expect_normal_from_gradient(sag, p, 1e-9);
        }
    }
    {
        Shape s(vr::kShapeAsphere, 0.0);  // in |x| and |y|: mirror symmetric
        s.with_asphere(vr::kAsphereAXA, a);
        auto sag = [&](double x, double y) { return poly(std::fabs(x), std::fabs(y)); };
        for (auto [x, y] : kPoints) {
            // Three points remain, covering both signs of x and of y.
            if (x == 0 || y == 0)
                continue;  // the slopes jump across the axes
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-15);
            expect_normal_from_gradient(sag, p, 1e-9);
        }
    }
    // A plane rising by 0.1 per unit of x: at x = 2 the sag is 0.2, and the normal is (-0.1, 0, 1)
    // divided by sqrt(1.01).
    Shape tilted(vr::kShapeAsphere, 0.0);
    tilted.with_asphere(vr::kAsphereASX, {0.0, 0.1});
    const SagPoint p = tilted.at(2.0, 3.0);
    EXPECT_NEAR(p.z, 0.2, 1e-15);
    EXPECT_NEAR(p.nx, -0.1 / std::sqrt(1.01), 1e-15);
    EXPECT_NEAR(p.ny, 0.0, 1e-15);
}

TEST(SurfaceSag, CylindersFollowTheirSection)
{
    // Profile in y (TRY) or in x (TRX); the sag does not depend on the other coordinate.
    const std::vector<double> a = {1e-3, -2e-4};
    auto series = [](double v) { return 1e-3 * std::pow(std::fabs(v), 3) - 2e-4 * std::pow(std::fabs(v), 4); };
    {
        Shape s(vr::kShapeCylinder, 0.05);
        s.s.toric_kind = 1;
        s.with_asphere(vr::kAsphereTRY, a);
        auto sag = [&](double, double y) { return conic_reference(0.05, 0, y * y) + series(y); };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-14);
            EXPECT_EQ(p.nx, 0.0);
            expect_normal_from_gradient(sag, p, 1e-9);
            // The comparison is exact, so moving along the cylinder axis may not change even the
            // last bit of the sag.
            EXPECT_EQ(s.at(x + 3.7, y).z, p.z);
        }
    }
    {
        Shape s(vr::kShapeCylinder, 0.0);
        s.s.toric_kind = 2;
        // The section now lies in x and takes its curvature from curvature_x, while the ordinary
        // curvature stays 0.
        s.s.curvature_x = -0.06;
        s.with_asphere(vr::kAsphereTRX, a);
        auto sag = [&](double x, double) { return conic_reference(-0.06, 0, x * x) + series(x); };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-14);
            EXPECT_EQ(p.ny, 0.0);
            expect_normal_from_gradient(sag, p, 1e-9);
        }
    }
}

TEST(SurfaceSag, ToricSweepsItsProfileAboutTheSecondRadius)
{
    // A profile zp(v) swept about an axis parallel to v at the distance 1/cs:
    //   z = 1/cs - sqrt((1/cs - zp(v))^2 - u^2).
    struct Case {
        int kind, orientation;
        double cv, cvx;
        std::vector<double> a;
    };
    for (const Case& c : {Case{vr::kAsphereTRY, 1, 0.1, 0.05, {0, 0}}, Case{vr::kAsphereTRY, 1, 0.08, -0.04, {2e-4}},
                          Case{vr::kAsphereTRX, 2, 0.03, 0.07, {-1e-4, 1e-5}}}) {
        SCOPED_TRACE(c.kind);
        Shape s(vr::kShapeToric, c.cv);
        s.s.curvature_x = c.cvx;
        s.s.toric_kind = static_cast<std::uint8_t>(c.orientation);
        s.with_asphere(c.kind, c.a);
        const bool trx = c.kind == vr::kAsphereTRX;
        // The two curvatures swap roles with the orientation. In the TRX case the profile runs
        // along x with 0.07 and is swept with 0.03; the TRY cases take the profile from cv and the
        // sweep from cvx.
        const double profile_c = trx ? c.cvx : c.cv, cs = trx ? c.cv : c.cvx;
        auto sag = [&](double x, double y) {
            const double v = trx ? x : y, u = trx ? y : x;
            double zp = conic_reference(profile_c, 0, v * v);
            for (std::size_t j = 0; j < c.a.size(); ++j)
                zp += c.a[j] * std::pow(std::fabs(v), j + 3.0);
            const double radius = 1 / cs;
            // The sign of the root follows the sweep radius, as in conic_reference. At v = 0 the
            // profile is 0 and this reduces to a circle of radius 1 / cs in u.
            return radius - std::copysign(std::sqrt((radius - zp) * (radius - zp) - u * u), radius);
        };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-13);
            expect_normal_from_gradient(sag, p, 1e-8);
        }
        // On either axis one of the two sections contributes nothing, so the sag must equal that
        // of a plain sphere at r^2 = 9.
        if (c.a[0] == 0 && !trx) {  // on the axes, spheres of the two curvatures
            EXPECT_NEAR(s.at(3, 0).z, conic_reference(c.cvx, 0, 9), 1e-14);
            EXPECT_NEAR(s.at(0, 3).z, conic_reference(c.cv, 0, 9), 1e-14);
        }
    }
}

TEST(SurfaceSag, BiconicAndConeSurfaces)
{
    {
        // Biconic: CV, CC in y and CVX, CCX in x, with the pair series |x|^3, |y|^3, |x|^4, |y|^4.
        Shape s(vr::kShapeToroidalAsphere, 0.05, -0.5);
        s.s.curvature_x = 0.08;
        s.s.conic_x = 0.3;
        s.with_asphere(vr::kAsphereBIC, {1e-4, -2e-4, 3e-5, 1e-5});
        auto sag = [](double x, double y) {
            const double cx = 0.08, cy = 0.05, kx = 0.3, ky = -0.5;
            const double n = cx * x * x + cy * y * y;
            // With y = 0 the quotient below becomes the usual conic sag for cx and kx, and with x
            // = 0 the one for cy and ky.
            const double q = 1 - (1 + kx) * cx * cx * x * x - (1 + ky) * cy * cy * y * y;
            const double ax = std::fabs(x), ay = std::fabs(y);
            return n / (1 + std::sqrt(q)) + 1e-4 * ax * ax * ax - 2e-4 * ay * ay * ay +
                   3e-5 * ax * ax * ax * ax + 1e-5 * ay * ay * ay * ay;
        };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-14);
            expect_normal_from_gradient(sag, p, 1e-8);
        }
    }
    {
        // Cone of slope a[0] with a series from rho^3 on.
        Shape s(vr::kShapeToroidalAsphere, 0.0);
        s.with_asphere(vr::kAsphereCNR, {0.3, 1e-3, -1e-4});
        auto sag = [](double x, double y) {
            const double r = std::hypot(x, y);
            return 0.3 * r + 1e-3 * r * r * r - 1e-4 * r * r * r * r;
        };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-14);
            // The tip of the cone has no defined slope, so only its sag is checked.
            if (x != 0 || y != 0)
                expect_normal_from_gradient(sag, p, 1e-8);
        }
    }
    {
        // Elliptical cone CNS sqrt(x^2/CNX^2 + y^2/CNY^2) with the pair |x|^3, |y|^3.
        Shape s(vr::kShapeToroidalAsphere, 0.0);
        s.with_asphere(vr::kAsphereCNX, {0.4, 2.0, 3.0, 1e-3, -2e-3});
        // Coefficients 1 and 2 are the divisors 2 and 3, squared here to 4 and 9. At (1.5, 0) the
        // cone gives 0.4 * 0.75 = 0.3 and the cubic term adds 0.003375.
        auto sag = [](double x, double y) {
            return 0.4 * std::sqrt(x * x / 4 + y * y / 9) + 1e-3 * std::pow(std::fabs(x), 3) -
                   2e-3 * std::pow(std::fabs(y), 3);
        };
        for (auto [x, y] : kPoints) {
            const SagPoint p = s.at(x, y);
            EXPECT_NEAR(p.z, sag(x, y), 1e-14);
            if (x != 0 && y != 0)
                expect_normal_from_gradient(sag, p, 1e-8);
        }
    }
}

TEST(SurfaceSag, SplineReproducesTheCubicItWasBuiltFrom)
{
    // Knot data taken from p(r) = 0.02 r^2 + 0.001 r^3: sags, slopes and second derivatives.
    auto p = [](double r) { return 0.02 * r * r + 0.001 * r * r * r; };
    auto dp = [](double r) { return 0.04 * r + 0.003 * r * r; };
    auto d2p = [](double r) { return 0.04 + 0.006 * r; };
    Shape s(vr::kShapeSpline, 0.0);
    const std::vector<double> r = {0.0, 1.5, 3.0, 5.0};
    // The data come from a single cubic, so a piecewise cubic through them has no interpolation
    // error and the sag can be held to rounding level. The test point (1.5, 0) falls exactly on a
    // knot.
    for (double v : r) {
        s.knots[0].push_back(v);
        s.knots[1].push_back(dp(v));
        s.knots[2].push_back(d2p(v));
        s.knots[3].push_back(p(v));
    }
    // The pointers are taken only after the last push_back, since a growing vector may move its
    // storage and leave them dangling.
    s.spline.heights = s.knots[0].data();
    s.spline.slopes = s.knots[1].data();
    s.spline.knot_curvatures = s.knots[2].data();
    s.spline.knot_sags = s.knots[3].data();
    s.spline.point_count = 4;
    s.s.spline = &s.spline;
    auto sag = [&](double x, double y) { return p(std::hypot(x, y)); };
    for (auto [x, y] : kPoints) {
        const SagPoint pt = s.at(x, y);
        EXPECT_NEAR(pt.z, sag(x, y), 1e-14);
        EXPECT_EQ(pt.outside, 0);
        expect_normal_from_gradient(sag, pt, 1e-9);
    }
    // The radius is about 5.66, past the last knot at 5. The sag is held at p(5) = 0.5 + 0.125 =
    // 0.625 and the normal has no transverse part.
    const SagPoint beyond = s.at(4.0, 4.0);
    EXPECT_EQ(beyond.outside, 1);
    EXPECT_NEAR(beyond.z, p(5.0), 1e-14);
    EXPECT_EQ(beyond.nx, 0.0);
    EXPECT_EQ(beyond.ny, 0.0);
}

TEST(SurfaceSag, FresnelSurfaceHasTheSubstrateSagAndTheDescribedNormal)
{
    Shape flat_substrate(vr::kShapeSphere, 0.1);
    flat_substrate.s.fresnel = 1;
    const Shape sphere(vr::kShapeSphere, 0.1);
    Shape curved_substrate(vr::kShapeAsphere, 0.1, -1.0);
    curved_substrate.with_asphere(vr::kAsphereStandard, {0.0, 1e-4});
    curved_substrate.s.fresnel = 1;
    // These two fields shape the substrate, which alone determines the sag. The curvature, conic
    // and asphere terms given above determine only the normal.
    curved_substrate.s.fresnel_curvature = 0.02;
    curved_substrate.s.fresnel_conic = 0.5;
    // The described surface is a paraboloid of curvature 0.1, hence 0.05 r^2, plus the asphere
    // term 1e-4 r^2.
    auto described = [](double x, double y) {
        const double r2 = x * x + y * y;
        return 0.05 * r2 + 1e-4 * r2;
    };
    for (auto [x, y] : kPoints) {
        const SagPoint f = flat_substrate.at(x, y), g = sphere.at(x, y);
        EXPECT_EQ(f.z, 0.0);
        EXPECT_NEAR(f.nx, g.nx, 1e-15);
        EXPECT_NEAR(f.ny, g.ny, 1e-15);
        EXPECT_NEAR(f.nz, g.nz, 1e-15);
        const SagPoint c = curved_substrate.at(x, y);
        EXPECT_NEAR(c.z, conic_reference(0.02, 0.5, x * x + y * y), 1e-14);
        expect_normal_from_gradient(described, c, 1e-9);
    }
}
