/*
 * Checks the numeric routines against references that don't depend on them: the standard complex
 * type, tabulated Bessel values and polynomials whose value and slope are known exactly. The
 * complex, Bessel and Neville routines take everything as arguments, so their cases stand alone.
 * The cubic table is different: a build call stores a table that later lookups read without being
 * handed it. Each table test therefore builds and checks the return code before looking anything
 * up, and a refused build changes what the next lookup returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "framework/command/numeric_library.h"

namespace {

using cd = std::complex<double>;

// The tolerance is absolute near zero and relative for large values, and both parts are measured
// against the modulus of the whole number. For 3+4i the modulus is 5, so a tol of 1e-15 allows
// 6e-15 in each part. A tol of 0 demands equality.
void expect_close(vr::Complex got, cd want, double tol)
{
    EXPECT_NEAR(got.re, want.real(), tol * (1 + std::abs(want)));
    EXPECT_NEAR(got.im, want.imag(), tol * (1 + std::abs(want)));
}

}  // namespace

TEST(ComplexNumbers, AgreeWithTheStandardLibrary)
{
    // None of these is zero, because each also serves as a divisor. The value -4 lies on the
    // branch cut of the square root, where the expected root is +2i, and -2-2i needs a root with a
    // positive real and a negative imaginary part.
    const cd values[] = {{3, 4}, {-1.5, 0.25}, {0.1, -7}, {-2, -2}, {5, 0}, {0, -3}, {-4, 0}};
    for (cd a : values)
        for (cd b : values) {
            SCOPED_TRACE(testing::Message() << a << " " << b);
            const vr::Complex x = vr::complex_make(a.real(), a.imag());
            const vr::Complex y = vr::complex_make(b.real(), b.imag());
            expect_close(vr::complex_add(x, y), a + b, 1e-15);
            expect_close(vr::complex_sub(x, y), a - b, 1e-15);
            expect_close(vr::complex_mul(x, y), a * b, 1e-15);
            expect_close(vr::complex_div(x, y), a / b, 1e-15);
        }
    for (cd a : values) {
        SCOPED_TRACE(testing::Message() << a);
        const vr::Complex x = vr::complex_make(a.real(), a.imag());
        expect_close(vr::complex_sqrt(x), std::sqrt(a), 1e-15);
        // Conjugation only flips a sign and scaling rounds one product per part, so these two must
        // match exactly.
        expect_close(vr::complex_conj(x), std::conj(a), 0);
        expect_close(vr::complex_scale(-2.5, x), -2.5 * a, 0);
    }
    const vr::Complex zero = vr::complex_sqrt(vr::complex_make(0, 0));
    EXPECT_EQ(zero.re, 0.0);
    EXPECT_EQ(zero.im, 0.0);
    // Large parts divide without overflow.
    const vr::Complex q = vr::complex_div(vr::complex_make(1e300, 1e300), vr::complex_make(1e300, 2e300));
    // (1+i)/(1+2i) = (1+i)(1-2i)/5 = 0.6-0.2i. The textbook formula would square 2e300, which is
    // beyond the range of a double.
    EXPECT_NEAR(q.re, 0.6, 1e-15);
    EXPECT_NEAR(q.im, -0.2, 1e-15);
}

TEST(ComplexNumbers, HypotDoesNotOverflow)
{
    // Squaring 3e300 overflows to infinity and squaring 1e-300 underflows to zero, so a plain
    // square root of the sum fails at both ends. The tolerance is purely relative, which makes the
    // 0, 0 case exact.
    struct Case {
        double a, b, want;
    } cases[] = {{3, 4, 5}, {-3, 4, 5}, {0, -2, 2}, {-7, 0, 7}, {0, 0, 0},
                 {3e300, 4e300, 5e300}, {1e-300, 1e-300, std::sqrt(2.0) * 1e-300}};
    for (const Case& c : cases)
        EXPECT_NEAR(vr::hypot_safe(c.a, c.b), c.want, 1e-15 * c.want) << c.a << " " << c.b;
}

TEST(BesselFunctions, MatchTabulatedValuesWithinTheApproximationBounds)
{
    // Tabulated I0 and K0. The polynomial approximations promise |error| < 1.6e-7 for I0 below
    // 3.75 (where I0 >= 1), 1.9e-7 on sqrt(x) e^-x I0 above, 1e-8 for K0 up to 2 given an exact
    // I0 (so the error of I0 times |ln(x/2)| comes on top) and 1.9e-7 on sqrt(x) e^x K0 above 2.
    struct Row {
        double x, i0, k0;
    } table[] = {
        {0.1, 1.0025015629340956, 2.4270690247020166},
        {0.5, 1.0634833707413235, 0.92441907122766586},
        {1.0, 1.2660658777520083, 0.42102443824070833},
        {1.5, 1.6467231897728908, 0.21380556264752574},
        {2.0, 2.2795853023360673, 0.11389387274953344},
        {2.5, 3.289839144050123, 0.062347553200366186},
        {3.0, 4.8807925858650241, 0.034739504386279248},
        {3.75, 9.1189458608445667, 0.014774250877128704},
        {4.0, 11.30192195213633, 0.011159676085853024},
        {5.0, 27.239871823604447, 0.0036910983340425943},
        {7.5, 268.16131151518936, 0.00024917761635611439},
        {10.0, 2815.7166284662545, 1.7780062316167652e-5},
        {20.0, 43558282.559553533, 5.7412378153365243e-10},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.x);
        // The upper bound applies to the scaled function, so it is multiplied back by e^x/sqrt(x):
        // at x = 10 this allows about 1.3e-3 on a value near 2816.
        const double i0_bound = r.x < 3.75 ? 1.6e-7 : 1.9e-7 * std::exp(r.x) / std::sqrt(r.x);
        EXPECT_NEAR(vr::bessel_i0(r.x), r.i0, i0_bound);
        // I0 is even, so the negative argument has the same reference value and bound.
        EXPECT_NEAR(vr::bessel_i0(-r.x), r.i0, i0_bound);
        // At x = 2 the logarithm vanishes and only 1e-8 remains; at x = 0.1 the bound is about
        // 4.9e-7.
        const double k0_bound = r.x <= 2 ? 1e-8 + 1.6e-7 * std::fabs(std::log(r.x / 2)) : 1.9e-7 * std::exp(-r.x) / std::sqrt(r.x);
        EXPECT_NEAR(vr::bessel_k0(r.x), r.k0, k0_bound);
    }
    EXPECT_EQ(vr::bessel_i0(0.0), 1.0);
}

TEST(NevilleInterpolation, ReproducesPolynomialsOfItsDegree)
{
    // n points reproduce any polynomial of degree n - 1, at the points, between and beyond them,
    // whatever the order of the abscissae.
    auto poly = [](int degree, double x) {
        // Horner evaluation. Coefficient k is never zero, so the polynomial really has the degree
        // asked for; degree 2 gives 1.5 - 1.5x - 2.25x^2.
        double v = 0;
        for (int k = degree; k >= 0; --k)
            v = v * x + (k % 3 == 0 ? 1.5 : -0.75) * (k + 1);
        return v;
    };
    const std::vector<double> nodes = {0.3, -1.2, 2.5, 0.9, -0.4, 1.7, 3.1, -2.2};
    for (int n = 2; n <= 8; ++n) {
        std::vector<double> xa(nodes.begin(), nodes.begin() + n), ya(n);
        for (int i = 0; i < n; ++i)
            ya[i] = poly(n - 1, xa[i]);
        // -1.2 and 1.7 coincide with nodes once n is large enough to include them, while -3.0 and
        // 4.5 lie outside all the nodes.
        for (double x : {-3.0, -1.2, -0.5, 0.0, 0.61, 1.7, 2.0, 4.5}) {
            double y = 0;
            ASSERT_EQ(vr::polynomial_interpolate(xa.data(), ya.data(), n, x, &y), 0);
            EXPECT_NEAR(y, poly(n - 1, x), 1e-11 * (1 + std::fabs(poly(n - 1, x)))) << n << " " << x;
        }
    }
    const double xa[] = {0, 1, 1}, ya[] = {1, 2, 3};
    double y = 42;
    // Two equal abscissae leave a zero difference to divide by, and a single point is refused too.
    // In both cases the output keeps its old value.
    EXPECT_EQ(vr::polynomial_interpolate(xa, ya, 3, 0.5, &y), -1);
    EXPECT_EQ(vr::polynomial_interpolate(xa, ya, 1, 0.5, &y), -1);
    EXPECT_EQ(y, 42);
}

TEST(CubicTable, ReproducesCubicsOnEqualSpacingAndLowerDegreesOnAnySpacing)
{
    // The degree each point set must reproduce: three points can fix no more than a quadratic, two
    // only a line.
    struct Case {
        std::vector<double> x;
        int degree;
    } cases[] = {
        {{-1, 0, 1, 2}, 3},
        {{0, 0.5, 1, 1.5, 2, 2.5}, 3},
        {{-4, -3, -2, -1, 0, 1, 2, 3, 4}, 3},
        {{0, 0.2, 1.5}, 2},
        {{-1, 3}, 1},
    };
    auto f = [](int degree, double x, double* slope) {
        switch (degree) {
        case 3: *slope = 3 * x * x - 2; return x * x * x - 2 * x + 1;
        case 2: *slope = 1.5 * x - 1; return 0.75 * x * x - x + 2;
        default: *slope = -0.5; return 4 - 0.5 * x;
        }
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.x.size());
        std::vector<double> y(n);
        double unused;
        for (int i = 0; i < n; ++i)
            y[i] = f(c.degree, c.x[i], &unused);
        ASSERT_EQ(vr::build_interpolation_table(c.x.data(), y.data(), n), 0);
        // Up and down through the range, so that the remembered interval must be left both ways.
        const double lo = c.x.front(), hi = c.x.back();
        for (double u : {0.0, 0.13, 0.5, 0.97, 1.0, 0.31, 0.02, 0.77, 0.4}) {
            const double x = lo + u * (hi - lo);
            double v, s, ref_s;
            ASSERT_EQ(vr::table_interpolate(x, &v, &s), 0);
            const double ref = f(c.degree, x, &ref_s);
            EXPECT_NEAR(v, ref, 1e-12 * (1 + std::fabs(ref))) << n << " " << x;
            EXPECT_NEAR(s, ref_s, 1e-11 * (1 + std::fabs(ref_s))) << n << " " << x;
        }
        double v, s;
        // Outside the range the lookup still succeeds, but holds the end value with slope 0
        // instead of extrapolating. For the cubic on -1 to 2, x = 3 gives 5, not 22.
        ASSERT_EQ(vr::table_interpolate(lo - 1, &v, &s), 0);
        EXPECT_EQ(v, y.front());
        EXPECT_EQ(s, 0.0);
        ASSERT_EQ(vr::table_interpolate(hi + 1, &v, &s), 0);
        EXPECT_EQ(v, y.back());
        EXPECT_EQ(s, 0.0);
        ASSERT_EQ(vr::table_interpolate(hi + 2, &v, &s), 0);  // twice past the end
        EXPECT_EQ(v, y.back());
    }
}

TEST(CubicTable, UnequalSpacingGivesASmoothCurveThroughThePoints)
{
    const std::vector<double> x = {0, 0.4, 1.5, 1.7, 3.0, 4.2, 6.0};
    const std::vector<double> y = {1, -0.5, 2.0, 2.2, 0.3, 0.0, 1.1};
    const int n = static_cast<int>(x.size());
    ASSERT_EQ(vr::build_interpolation_table(x.data(), y.data(), n), 0);
    const double eps = 1e-7;
    for (int i = 0; i < n; ++i) {
        double v, s;
        ASSERT_EQ(vr::table_interpolate(x[i], &v, &s), 0);
        EXPECT_NEAR(v, y[i], 1e-13);
        // The end points are skipped because one neighbour would fall outside the range, where the
        // slope is 0.
        if (i == 0 || i == n - 1)
            continue;
        // Value, slope and curvature continue across each inner point.
        double vl, sl, vr_, sr, vl2, sl2, vr2, sr2;
        vr::table_interpolate(x[i] - eps, &vl, &sl);
        vr::table_interpolate(x[i] + eps, &vr_, &sr);
        vr::table_interpolate(x[i] - 2 * eps, &vl2, &sl2);
        vr::table_interpolate(x[i] + 2 * eps, &vr2, &sr2);
        EXPECT_NEAR(sl, sr, 1e-5) << i;
        // Each quotient is a one-sided second derivative, taken from two slopes eps apart on the
        // same side of the point.
        EXPECT_NEAR((sl - sl2) / eps, (sr2 - sr) / eps, 1e-3) << i;
    }
}

TEST(CubicTable, RefusesBadAbscissaeAndForgetsTheTable)
{
    const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 8, 27};
    ASSERT_EQ(vr::build_interpolation_table(x, y, 4), 0);
    double v, s;
    ASSERT_EQ(vr::table_interpolate(1.5, &v, &s), 0);
    EXPECT_NEAR(v, 3.375, 1e-14);

    const double repeated[] = {0, 1, 1, 3};
    // The good table built above must not survive a refused build: the lookup reports -194 rather
    // than answering 3.375 from old data.
    EXPECT_EQ(vr::build_interpolation_table(repeated, y, 4), -193);
    EXPECT_EQ(vr::table_interpolate(1.5, &v, &s), -194);
    const double falling[] = {0, 2, 1, 3};
    EXPECT_EQ(vr::build_interpolation_table(falling, y, 4), -193);
    EXPECT_EQ(vr::build_interpolation_table(x, y, 1), -193);
    EXPECT_EQ(vr::table_interpolate(1.5, &v, &s), -194);

    // A larger table after a smaller one.
    const double x6[] = {0, 1, 2, 3, 4, 5}, y6[] = {0, 1, 8, 27, 64, 125};
    // 4.5 lies beyond the first table's end at 3, so a leftover size or range would give 27
    // instead of 4.5^3 = 91.125 with slope 3 * 4.5^2 = 60.75.
    ASSERT_EQ(vr::build_interpolation_table(x6, y6, 6), 0);
    ASSERT_EQ(vr::table_interpolate(4.5, &v, &s), 0);
    EXPECT_NEAR(v, 91.125, 1e-12);
    EXPECT_NEAR(s, 60.75, 1e-12);
}
