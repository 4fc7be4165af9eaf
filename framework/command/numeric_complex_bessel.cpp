// Complex arithmetic on pairs of doubles and the modified Bessel functions I0 and K0.
#include <cmath>

#include "framework/command/numeric_library.h"

namespace vr {

Complex complex_add(Complex a, Complex b)
{
    return {a.re + b.re, a.im + b.im};
}

Complex complex_sub(Complex a, Complex b)
{
    return {a.re - b.re, a.im - b.im};
}

Complex complex_mul(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

// Smith's method: dividing through by the larger part of b keeps the intermediate products from
// overflowing.
Complex complex_div(Complex a, Complex b)
{
    if (std::fabs(b.im) > std::fabs(b.re)) {
        const double r = b.re / b.im, den = b.im + b.re * r;
        return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
    }
    const double r = b.im / b.re, den = b.re + b.im * r;
    return {(a.re + a.im * r) / den, (a.im - a.re * r) / den};
}

Complex complex_make(double re, double im)
{
    return {re, im};
}

Complex complex_conj(Complex a)
{
    return {a.re, -a.im};
}

Complex complex_sqrt(Complex a)
{
    if (a.re == 0.0 && a.im == 0.0)
        return {0.0, 0.0};
    const double x = std::fabs(a.re), y = std::fabs(a.im);
    double w;
    if (x >= y) {
        const double r = y / x;
        w = std::sqrt(x) * std::sqrt(0.5 * (1.0 + std::sqrt(1.0 + r * r)));
    } else {
        const double r = x / y;
        w = std::sqrt(y) * std::sqrt(0.5 * (r + std::sqrt(1.0 + r * r)));
    }
    if (a.re >= 0.0)
        return {w, a.im / (2.0 * w)};
    const double im = a.im >= 0.0 ? w : -w;
    return {a.im / (2.0 * im), im};
}

Complex complex_scale(double s, Complex a)
{
    return {s * a.re, s * a.im};
}

double hypot_safe(double a, double b)
{
    if (a == 0.0)
        return std::fabs(b);
    if (b == 0.0)
        return std::fabs(a);
    double big = std::fabs(a), small = std::fabs(b);
    if (small > big) {
        const double t = big;
        big = small;
        small = t;
    }
    const double r = small / big;
    return big * std::sqrt(1.0 + r * r);
}

// Polynomial approximations of the classic handbook tables: below 3.75 a polynomial in
// (x/3.75)^2, above it e^|x| / sqrt|x| times a polynomial in 3.75/|x|.
double bessel_i0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 +
                     t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 +
            t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 +
            t * 0.00392377))))))));
}

// Up to 2: -ln(x/2) I0(x) plus a polynomial in x^2/4; above: e^-x / sqrt(x) times a polynomial
// in 2/x.
double bessel_k0(double x)
{
    if (x <= 2.0) {
        const double t = x * x / 4.0;
        return (-std::log(x / 2.0) * bessel_i0(x)) +
               (-0.57721566 + t * (0.42278420 + t * (0.23069756 + t * (0.03488590 +
                t * (0.00262698 + t * (0.00010750 + t * 0.0000074))))));
    }
    const double t = 2.0 / x;
    return (std::exp(-x) / std::sqrt(x)) *
           (1.25331414 + t * (-0.07832358 + t * (0.02189568 + t * (-0.01062446 +
            t * (0.00587872 + t * (-0.00251540 + t * 0.00053208))))));
}

}  // namespace vr
