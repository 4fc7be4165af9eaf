// The cubic interpolating spline through points of strictly increasing abscissae: the second
// derivatives are computed once, then the spline is evaluated anywhere. An end slope that is
// not given (above 9.9e29; callers pass 1e30) is estimated from the cubic through the four end
// points, or the parabola through three. This is not the interpolation table of the numeric
// library, which has end conditions of its own.
#pragma once

namespace vr {

constexpr double kSplineSlopeNotGiven = 1e30;
constexpr int kMsgSplineNotIncreasing = -193;

// y2 (n values) of the spline through (x, y): 0, -193 (x not strictly increasing) or -10 (no
// memory). n <= 2 gives straight pieces (y2 all 0).
int spline_second_derivatives(const double* x, const double* y, int n, double slope_first,
                              double slope_last, double* y2);
// The spline's value at `at` into *out: 0, or -193 when the interval met has zero width.
// Beyond the ends the end values hold.
int spline_eval(const double* x, const double* y, const double* y2, int n, double at, double* out);

}  // namespace vr
