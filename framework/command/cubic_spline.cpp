// Cubic spline fit and evaluation.
#include "framework/command/cubic_spline.h"

#include <new>
#include <vector>

namespace vr {

namespace {

constexpr int kNoMemory = -10;

// Derivative at x0 of the cubic through four points (x0 first), in Lagrange form.
double cubic_end_slope(double x0, double x1, double x2, double x3, double y0, double y1, double y2,
                       double y3)
{
    // The differences are signed, so the formula also serves the last point when the points are
    // passed in reverse. For y = x at 0, 1, 2, 3 it gives 3 - 0 - 3 + 1 = 1.
    const double f = x1 - x0, h = x2 - x0, e = x3 - x0, m = x2 - x1, d = x3 - x1, g = x3 - x2;
    return h * e * y1 / (f * m * d) - (1 / e + 1 / h + 1 / f) * y0 - f * e * y2 / (h * m * g) +
           f * h * y3 / (e * d * g);
}

// Derivative at x0 of the parabola through three points (x0 first).
double parabola_end_slope(double x0, double x1, double x2, double y0, double y1, double y2)
{
    const double g = x1 - x0, k = x2 - x1, w = x2 - x0;
    return w * y1 / (g * k) - y0 * (g + w) / (g * w) - g * y2 / (k * w);
}

}  // namespace

// Solves a tridiagonal system in two sweeps. The forward sweep leaves in y2[i] the factor of y2[i
// + 1] and in u[i] the constant part; the backward sweep turns them into the second derivatives.
// Until then y2 holds only scratch values, so it must not share storage with x or y.
int spline_second_derivatives(const double* x, const double* y, int n, double slope_first,
                              double slope_last, double* y2)
{
    if (n <= 2) {
        for (int i = 0; i < n; ++i) y2[i] = 0;
        return 0;
    }
    // Written as a negated ">" so that a NaN is refused too.
    for (int i = 1; i < n; ++i)
        if (!(x[i] > x[i - 1])) return kMsgSplineNotIncreasing;
    std::vector<double> u;
    try {
        u.assign(std::size_t(n), 0.0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    const int l = n - 1;
    if (slope_first > 9.9e29)
        slope_first = n > 3 ? cubic_end_slope(x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3])
                            : parabola_end_slope(x[0], x[1], x[2], y[0], y[1], y[2]);
    // The start slope as the first equation: y2[0] = -0.5 * y2[1] + u[0].
    y2[0] = -0.5;
    u[0] = (3 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - slope_first);
    for (int i = 1; i < l; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        // Strictly increasing x keeps sig between 0 and 1 and the factors in y2 above -1, so p
        // stays above 1 and can be divided by. With even spacing the first p is 0.5 * -0.5 + 2 =
        // 1.75.
        const double p = sig * y2[i - 1] + 2;
        y2[i] = (sig - 1) / p;
        u[std::size_t(i)] = (6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                                 (x[i + 1] - x[i - 1]) -
                             sig * u[std::size_t(i - 1)]) /
                            p;
    }
    if (slope_last > 9.9e29)
        // The mirrored formulas: the derivative at the last point of the end cubic (parabola).
        slope_last = n > 3 ? cubic_end_slope(x[l], x[l - 1], x[l - 2], x[l - 3], y[l], y[l - 1], y[l - 2], y[l - 3])
                           : parabola_end_slope(x[l], x[l - 1], x[l - 2], y[l], y[l - 1], y[l - 2]);
    const double qn = 0.5;
    const double un = (3 / (x[l] - x[l - 1])) * (slope_last - (y[l] - y[l - 1]) / (x[l] - x[l - 1]));
    y2[l] = (un - qn * u[std::size_t(l - 1)]) / (qn * y2[l - 1] + 1);
    for (int k = l - 1; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[std::size_t(k)];
    return 0;
}

int spline_eval(const double* x, const double* y, const double* y2, int n, double at, double* out)
{
    if (n < 1) {
        *out = 0;
        return 0;
    }
    if (at > x[n - 1]) {
        *out = y[n - 1];
        return 0;
    }
    if (at < x[0]) {
        *out = y[0];
        return 0;
    }
    int lo = 0, hi = n - 1;
    if (n == 1) hi = 0;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x[mid] > at) hi = mid;
        else lo = mid;
    }
    const double h = x[hi] - x[lo];
    // Two points with equal abscissae pass the fit, which returns before its order check when n <=
    // 2; the division below needs this test.
    if (h == 0) return kMsgSplineNotIncreasing;
    // The weights a and b add up to 1. At a point one is 1 and the other 0, so the cubic terms
    // vanish and the curve meets y exactly.
    const double a = (x[hi] - at) / h, b = (at - x[lo]) / h;
    *out = a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * h * h / 6;
    return 0;
}

}  // namespace vr
