// Drawing a cubic interpolating spline as a smooth curve, and the spline command over the
// command language's plot arrays (built-in variables 56 for the abscissae, 57 for the values):
// draw the spline through their first n points, or keep it for later evaluation.
#pragma once
#include <vector>

namespace vr {

constexpr int kPlotArrayPoints = 2000;   // the plot arrays' length: at most this many points
constexpr int kVarPlotX = 56;
constexpr int kVarPlotY = 57;
// The steps drawn per interval are held to this, so that a stray count cannot keep the
// program drawing for hours (2000 intervals of it are already 20 million points).
constexpr int kMaxSplineSteps = 10000;
constexpr int kMsgNoKeptSpline = -194;

struct CurvePoint {
    double x = 0, y = 0;
};

// The points plot_spline_curve draws, in drawing order: the first point, steps points per
// interval from its left end, the last point (with swap: value and abscissa exchanged).
std::vector<CurvePoint> spline_curve_points(const double* x, const double* y, const double* y2, int n,
                                            int steps, int swap);
// Draws the spline (second derivatives y2) in the current graphics window and ends the picture.
int plot_spline_curve(const double* x, const double* y, const double* y2, int n, int steps, int swap);

// Handler 43: row 171 draws the spline through the plot arrays (n, steps, swap), row 172 keeps
// the one through their first n points, row 173 gives the kept spline's value at x.
int spline_command();
// The number of points of the kept spline (0: none).
int kept_spline_count();

}  // namespace vr
