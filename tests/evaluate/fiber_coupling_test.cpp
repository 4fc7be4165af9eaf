// Fiber coupling on the f/10 paraboloid against the textbook cases: a uniform pupil into a
// Gaussian mode, a Gaussian pupil into its matched mode, offsets, a tilted beam into tilted
// fibers, the LP01 mode against its Gaussian approximation, and the field's intensity against
// the PSF (the two share the grid's orientation).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/fiber_coupling.h"
#include "tests/evaluate/diffraction_test_lens.h"

namespace vr {
namespace {

class FiberTest : public test::MirrorLens {
protected:
    std::vector<double> field, mode;
    double spacing = 0;
    int n = 256;
    void image(int samples = 128)
    {
        field.assign(2 * std::size_t(n) * std::size_t(n), 0.0);
        mode = field;
        double sum = 0;
        ASSERT_EQ(fiber_image_field(field, spacing, 0, n, samples, sum), 0);
        ASSERT_GT(sum, 0);
    }
    double gaussian(double w, FiberPlacement at = {0, 0, 0, 0})
    {
        gaussian_fiber_mode(mode, spacing, w, at, 0, n);
        const Complex e = fiber_overlap(field, mode, n);
        return e.re * e.re + e.im * e.im;
    }
    // Gaussian apodization of 1/e amplitude radius 2 mm in the 10 mm beam (SDAS Sps).
    void gaussian_pupil()
    {
        cond.apodization = 1;
        cond.gaussian_x = cond.gaussian_y = 2;
    }
    static constexpr double kLambda = 0.5e-3;
    // 1/e amplitude radius of the image of the Gaussian pupil: lambda f / (pi w_p).
    static double image_radius() { return kLambda * 200 / (M_PI * 2); }
};

TEST_F(FiberTest, UniformPupilIntoAGaussianMode)
{
    // eta = 2 (1 - exp(-b^2))^2 / b^2, b = pi w NA / lambda. With 64 samples the mode of b = 0.8
    // spans two grid steps. With 128 it spans one, and the sums over the grid no longer follow
    // the integrals: there the expectation is the same sum taken here over the ideal field, the
    // Airy amplitude 2 J1(v) / v (v = pi r samples / N in steps), which lies 0.013 below the
    // integral at b = 0.8.
    mirror();
    const double na = marginal_sine();
    for (int samples : {64, 128}) {
        image(samples);
        const double a = M_PI * samples / n;
        for (double b : {0.8, 1.121, 1.5}) {
            const double w = b * kLambda / (M_PI * na);
            const double integral = 2 * std::pow(1 - std::exp(-b * b), 2) / (b * b);
            const double e = gaussian(w);
            if (samples == 64) {
                EXPECT_NEAR(e, integral, 0.006) << b;
                continue;
            }
            const double ws = w / spacing;
            double S = 0, PF = 0, PG = 0;
            for (int i = 1; i < n; ++i)
                for (int j = 1; j < n; ++j) {
                    const double r = std::hypot(j - n / 2, n / 2 - i), v = a * r;
                    const double f = v < 1e-9 ? 1 : 2 * std::cyl_bessel_j(1.0, v) / v, g = std::exp(-r * r / (ws * ws));
                    S += f * g, PF += f * f, PG += g * g;
                }
            EXPECT_NEAR(e, S * S / (PF * PG), 0.003) << b;
            EXPECT_NEAR(e, integral, 0.015) << b;
        }
    }
}

TEST_F(FiberTest, GaussianPupilIntoItsMatchedModeAndOffsets)
{
    gaussian_pupil();
    mirror();
    image();
    const double w = image_radius();
    const double matched = gaussian(w);
    EXPECT_GE(matched, 0.99);
    // Two Gaussians of radii w and 1.5 w: (2 w1 w2 / (w1^2 + w2^2))^2 = 0.852.
    EXPECT_NEAR(gaussian(1.5 * w) / matched, std::pow(2 * 1.5 / (1 + 2.25), 2), 0.005);
    struct Case {
        double dy, dx;
    } cases[] = {{0.5, 0}, {1, 0}, {0, 0.7}, {-0.6, 0.6}};
    for (const Case& c : cases) {
        const double d2 = (c.dy * c.dy + c.dx * c.dx) * w * w;
        const double e = gaussian(w, {c.dy * w, c.dx * w, 0, 0});
        EXPECT_NEAR(e / matched, std::exp(-d2 / (w * w)), 0.005) << c.dy << " " << c.dx;
    }
}

TEST_F(FiberTest, TiltedBeamCouplesIntoTheFiberTiltedWithIt)
{
    // Half a degree off axis the chief ray meets the image with direction cosines (0, l). With
    // the field's phase restored, the field carries exp(i kappa l y); the mode's tilt phase is
    // kappa (x g + y h) with g = -sin alpha, h = sin beta cos alpha, and the overlap takes F
    // conj(G): beta = asin(l) matches it, beta = -asin(l) leaves exp(2 i kappa l y), which costs
    // exp(-(2 kappa l)^2 w^2 / 4) of the efficiency (worked for two matched Gaussians). A tilt in
    // alpha of the same size costs exp(-(kappa l)^2 w^2 / 4) twice over: across y, the direction
    // of the beam's tilt, and across x, where alpha tilts the mode.
    gaussian_pupil();
    mirror(0.5);
    image();
    const double l = reference_ray.dir_l;
    ASSERT_GT(std::fabs(l), 0.008);
    const double w = image_radius(), kappa = 2 * M_PI / kLambda;
    const double beta = std::asin(l) * 180 / M_PI;
    const double with = gaussian(w, {0, 0, 0, beta});
    const double against = gaussian(w, {0, 0, 0, -beta});
    const double untilted = gaussian(w);
    EXPECT_GE(with, 0.985);
    const double cost = std::exp(-std::pow(kappa * l * w, 2) / 4);
    EXPECT_NEAR(untilted / with, cost, 0.01);
    EXPECT_NEAR(against / with, cost * cost * cost * cost, 0.01);
    const double alpha_only = gaussian(w, {0, 0, std::asin(l) * 180 / M_PI, 0});
    EXPECT_NEAR(alpha_only / with, cost * cost, 0.01);
}

TEST_F(FiberTest, StepIndexModeAgainstItsGaussianApproximation)
{
    // The LP01 field is close to a Gaussian of radius a (0.65 + 1.619 / V^1.5 + 2.879 / V^6): the
    // two couple the same light within 1 %. V about 2.0 and 2.4 for cores of 3 and 3.6 um.
    gaussian_pupil();
    mirror();
    image();
    const double n1 = 1.46, n2 = 1.455;
    for (double a : {0.003, 0.0036}) {
        const double V = 2 * M_PI / kLambda * a * std::sqrt(n1 * n1 - n2 * n2);
        const double wg = a * (0.65 + 1.619 / std::pow(V, 1.5) + 2.879 / std::pow(V, 6));
        step_index_fiber_mode(mode, spacing, n1, n2, a, {0, 0, 0, 0}, 0, n);
        const Complex e = fiber_overlap(field, mode, n);
        const double lp01 = e.re * e.re + e.im * e.im;
        EXPECT_NEAR(lp01, gaussian(wg), 0.01) << V;
        // The mode itself: J0(U r / a) / J0(U) in the core, K0(W r / a) / K0(W) outside (the
        // C++ library's Bessel functions here), U and W from V.
        double U, W;
        lp01_parameters(V, U, W);
        EXPECT_NEAR(U * U + W * W, V * V, 1e-9);
        step_index_fiber_mode(mode, spacing, n1, n2, a, {0, 0, 0, 0}, 0, n);
        double worst = 0;
        for (int i = 1; i < n; i += 7)
            for (int j = 1; j < n; j += 5) {
                const double x = spacing * (j - n / 2), y = spacing * (n / 2 - i), r = std::hypot(x, y);
                const double expected = r <= a ? std::cyl_bessel_j(0.0, U * r / a) / std::cyl_bessel_j(0.0, U)
                                               : std::cyl_bessel_k(0.0, W * r / a) / std::cyl_bessel_k(0.0, W);
                const std::size_t k = 2 * (std::size_t(i) * std::size_t(n) + std::size_t(j));
                worst = std::max(worst, std::fabs(mode[k] - expected));
                EXPECT_EQ(mode[k + 1], 0);
            }
        EXPECT_LT(worst, 1e-5);
        // The efficiency is the overlap of that field with the image field, summed here over the
        // grid but row 0 and column 0.
        double sr = 0, si = 0, pf = 0, pg = 0;
        for (int i = 1; i < n; ++i)
            for (int j = 1; j < n; ++j) {
                const double x = spacing * (j - n / 2), y = spacing * (n / 2 - i), r = std::hypot(x, y);
                const double g = r <= a ? std::cyl_bessel_j(0.0, U * r / a) / std::cyl_bessel_j(0.0, U)
                                        : std::cyl_bessel_k(0.0, W * r / a) / std::cyl_bessel_k(0.0, W);
                const std::size_t k = 2 * (std::size_t(i) * std::size_t(n) + std::size_t(j));
                sr += field[k] * g, si += field[k + 1] * g;
                pf += field[k] * field[k] + field[k + 1] * field[k + 1], pg += g * g;
            }
        EXPECT_NEAR(lp01, (sr * sr + si * si) / (pf * pg), 1e-5);
    }
}

TEST_F(FiberTest, FieldIntensityIsThePsf)
{
    // On a comatic image: the field's intensity, normalised by the PSF's, lies on the PSF's grid
    // point by point, so offsets are measured in the grid's own directions.
    mirror(2);
    n = 128;
    image(64);
    std::vector<double> psf;
    double d, unit;
    ASSERT_EQ(diffraction_psf(psf, d, unit, false, 0, n, 64), 0);
    EXPECT_DOUBLE_EQ(d, spacing);
    double fmax = 0, pmax = 0;
    for (std::size_t e = 0; e < psf.size(); ++e) {
        fmax = std::max(fmax, field[2 * e] * field[2 * e] + field[2 * e + 1] * field[2 * e + 1]);
        pmax = std::max(pmax, psf[e]);
    }
    double worst = 0;
    for (std::size_t e = 0; e < psf.size(); ++e) {
        const double f = (field[2 * e] * field[2 * e] + field[2 * e + 1] * field[2 * e + 1]) / fmax;
        worst = std::max(worst, std::fabs(f - psf[e] / pmax));
    }
    EXPECT_LT(worst, 1e-9);
}

}  // namespace
}  // namespace vr
