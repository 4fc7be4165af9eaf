// Working tables of the special surfaces against second evaluations: Zernike expansions against
// Legendre polynomials, the spline profile against the parabola it samples, and the return frame
// against the rotation it undoes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "optics/lens/coefficient_prep.h"
#include "optics/lens/lens_records.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

using CoefficientPrep = LensFixture;

// P_k(x) by Bonnet's recursion.
double legendre(int k, double x)
{
    double p0 = 1, p1 = x;
    if (k == 0) return p0;
    for (int n = 1; n < k; ++n) {
        const double p2 = ((2 * n + 1) * x * p1 - n * p0) / (n + 1);
        p0 = p1;
        p1 = p2;
    }
    return p1;
}

TEST_F(CoefficientPrep, ZernikeTableIsTheRadialPolynomials)
{
    const ZernikeTerm* t = zernike_radial_table();
    EXPECT_EQ(t[1].k, 1);
    EXPECT_EQ(t[1].j, 0);
    EXPECT_EQ(t[1].a, -1.0);
    EXPECT_EQ(t[2].a, 2.0);
    EXPECT_EQ(t[kZernikeTerms - 1].k, 20);
    EXPECT_EQ(t[kZernikeTerms - 1].j, 20);
    EXPECT_EQ(t[kZernikeTerms - 1].a, 137846528820.0);
    // R_2k^0(rho) = P_k(2 rho^2 - 1): the two agree for every k at several radii.
    for (double rho : {0.0, 0.3, 0.71, 1.0}) {
        double sums[21] = {};
        for (int i = 0; i < kZernikeTerms; ++i) sums[t[i].k] += t[i].a * std::pow(rho, 2 * t[i].j);
        for (int k = 0; k <= 20; ++k) EXPECT_NEAR(sums[k], legendre(k, 2 * rho * rho - 1), 1e-6) << k << " " << rho;
    }
}

TEST_F(CoefficientPrep, ZernikeAsphereAndDiffractiveBecomePowerSeries)
{
    lens.image_surface = 3;
    ASSERT_EQ(set_asphere_kind(1, kAsphereZSR, 3), 0);
    AsphereRecord& a = *surface_table[1].asphere;
    ASSERT_GE(a.count, 2);
    a.coefficients[1] = 1;  // R_2^0 = 2 rho^2 - 1
    surface_table[1].aperture_radius = 2;
    prepare_asphere_coefficients(a, 1);
    EXPECT_EQ(a.work_coefficients[0], -1.0);
    EXPECT_EQ(a.work_coefficients[1], 0.5);  // 2 / R^2
    for (int i = 2; i < a.capacity; ++i) EXPECT_EQ(a.work_coefficients[i], 0.0);
    EXPECT_EQ(a.changed, 0);

    // A diffractive Zernike surface in waves of its design wavelength: in lens units of 1 mm,
    // DWV 0.5 scales the series by 0.0005. Without an aperture the radius becomes 1.
    ASSERT_EQ(set_doe_kind(2, 4, 2), 0);
    DiffractiveRecord& d = *surface_table[2].diffractive;
    d.coefficients[1] = 1;
    d.coefficients[2] = 0.5;  // R_4^0 = 6 rho^4 - 6 rho^2 + 1
    d.design_wavelength = 0.5;
    surface_table[2].aperture_radius = 0;
    surface_table[2].aperture_kind = kApertureComputed;
    clear_shown();
    ASSERT_EQ(prepare_doe_coefficients(2), &d);
    EXPECT_NEAR(d.work_coefficients[0], 0.0005 * (-1 + 0.5), 1e-18);
    EXPECT_NEAR(d.work_coefficients[1], 0.0005 * (2 - 3), 1e-18);
    EXPECT_NEAR(d.work_coefficients[2], 0.0005 * 3, 1e-18);
    EXPECT_EQ(surface_table[2].aperture_radius, 1.0);
    EXPECT_EQ(surface_table[2].aperture_kind, kApertureGiven);
    EXPECT_EQ(shown, std::vector<std::string>{message_with(kMsgZeroZernikeAperture, 2)});
}

TEST_F(CoefficientPrep, SplineProfileOfAParabola)
{
    // The slope of z = r^2 / (2R) is r / R: the profile must give the parabola's sags exactly.
    const double R = 40;
    double h[4] = {0, 1, 2.5, 4}, s[4], k[4] = {1 / R}, z[4];
    for (int i = 0; i < 4; ++i) s[i] = h[i] / R;
    SplineRecord sp{h, s, k, z, 4, 1};
    ASSERT_EQ(check_spline_knots(sp), 0);
    ASSERT_EQ(prepare_spline_profile(sp), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(z[i], h[i] * h[i] / (2 * R), 1e-15) << i;
        EXPECT_NEAR(k[i], 1 / R, 1e-15) << i;
    }
    EXPECT_EQ(sp.changed, 0);

    struct Case {
        double heights[3];
        int n, result;
    };
    const Case cases[] = {
        {{0, 1, 1}, 3, kMsgSplineKnots},  // a repeated knot
        {{0, 2, 1}, 3, kMsgSplineKnots},
        {{0, 0, 0}, 3, 1},                // every knot the same: no profile
        {{5, 0, 0}, 1, 1},                // one knot
        {{0, 1, 2}, 3, 0},
    };
    for (const Case& c : cases) {
        double hh[3] = {c.heights[0], c.heights[1], c.heights[2]}, ss[3] = {}, kk[3] = {}, zz[3] = {};
        SplineRecord r{hh, ss, kk, zz, c.n, 1};
        EXPECT_EQ(check_spline_knots(r), c.result) << c.heights[1] << " " << c.heights[2];
    }
}

CoordinateRecord* new_link(int target)
{
    auto* r = static_cast<CoordinateRecord*>(std::calloc(1, sizeof(CoordinateRecord)));
    r->link_surface = std::int16_t(target);
    r->decenter_mode = 1;
    return r;
}

TEST_F(CoefficientPrep, LinksMustNameASurfaceTheTraceReachesFirst)
{
    lens.image_surface = 5;
    surface_table[3].coordinates = new_link(0);
    reset_coordinate_record(3);
    struct Case {
        int target, skip_from, skip_to, result;
    };
    const Case cases[] = {
        {1, 0, 0, 0},
        {3, 0, 0, 0},                   // the surface itself
        {4, 0, 0, kMsgLinkNotReached},  // a later surface
        {2, 1, 3, kMsgLinkNotReached},  // jumped over by a skip
        {1, 2, 3, 0},
    };
    for (const Case& c : cases) {
        surface_table[3].global_link = new_link(c.target);
        for (int s = 0; s <= 5; ++s) surface_table[s].skip_to_surface = 0;
        if (c.skip_from) surface_table[c.skip_from].skip_to_surface = c.skip_to;
        EXPECT_EQ(prepare_coordinate_record(3), c.result) << c.target;
        std::free(surface_table[3].global_link);
        surface_table[3].global_link = nullptr;
    }
}

TEST_F(CoefficientPrep, ReturnFrameUndoesATiltThenDecenter)
{
    lens_services.tilt_matrix = [](double& a, double&, double&, double m[3][3], int) {
        const double r = a * M_PI / 180;
        m[0][0] = std::cos(r), m[0][1] = -std::sin(r), m[0][2] = 0;
        m[1][0] = std::sin(r), m[1][1] = std::cos(r), m[1][2] = 0;
        m[2][0] = 0, m[2][1] = 0, m[2][2] = 1;
        return 2;
    };
    lens.image_surface = 3;
    surface_table[2].coordinates = new_link(0);
    reset_coordinate_record(2);
    CoordinateRecord& k = *surface_table[2].coordinates;
    k.decenter_mode = -1;
    k.tilt_a = 30;
    k.decenter_x = 1, k.decenter_y = 2, k.decenter_z = 3;
    k.tilt_origin_x = 0.5;
    ASSERT_EQ(prepare_coordinate_record(2), 0);
    EXPECT_EQ(meridional_symmetry, 0);
    surface_table[2].return_link = new_link(2);
    prepare_return_frame(2);
    const CoordinateRecord& L = *surface_table[2].return_link;
    // L = R^T d + (t - R^T t), with R the stored rotation and t the tilt origin.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    EXPECT_NEAR(L.decenter_x, c * 1 + s * 2 + (0.5 - c * 0.5), 1e-14);
    EXPECT_NEAR(L.decenter_y, -s * 1 + c * 2 + (0 + s * 0.5), 1e-14);
    EXPECT_NEAR(L.decenter_z, 3.0, 1e-14);
    EXPECT_EQ(L.rotation_kind, 2);
    EXPECT_EQ(L.decenter_mode, 1);
    EXPECT_EQ(L.has_origin_offset, 0);
}

}  // namespace
}  // namespace vr
