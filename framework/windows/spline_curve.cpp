#include "framework/windows/spline_curve.h"

#include <algorithm>
#include <cstdint>

#include "framework/command/arguments.h"
#include "framework/command/cubic_spline.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/windows/display_list.h"
#include "framework/windows/line_primitives.h"

namespace vr {

namespace {

// The one spline a procedure keeps for evaluation.
struct KeptSpline {
    std::vector<double> x, y, y2;
    int count = 0;
};
KeptSpline kept;

// The spline's value inside interval k (x[k] .. x[k + 1]), the evaluation formula without the
// search: the curve walks the intervals in order.
double value_in_interval(const double* x, const double* y, const double* y2, int k, double at)
{
    const double h = x[k + 1] - x[k];
    const double a = (x[k + 1] - at) / h, b = (at - x[k]) / h;
    return a * y[k] + b * y[k + 1] + ((a * a * a - a) * y2[k] + (b * b * b - b) * y2[k + 1]) * h * h / 6.0;
}

// Element i of built-in real array n: in the variable's own storage, or where the variable hook
// answers (0 when neither has it).
double plot_array_value(int n, int i)
{
    const BuiltinVariable& b = builtin_variables[n];
    const void* p = b.address ? static_cast<const double*>(b.address) + i : builtin_variable_address(n, i, 0);
    return p ? *static_cast<const double*>(p) : 0.0;
}

// The first n points of the plot arrays (n held to their length).
int read_plot_arrays(int n, std::vector<double>& x, std::vector<double>& y)
{
    n = std::clamp(n, 0, kPlotArrayPoints);
    x.resize(std::size_t(n));
    y.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        x[std::size_t(i)] = plot_array_value(kVarPlotX, i);
        y[std::size_t(i)] = plot_array_value(kVarPlotY, i);
    }
    return n;
}

int fit(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& y2)
{
    y2.assign(x.size(), 0.0);
    return spline_second_derivatives(x.data(), y.data(), int(x.size()), kSplineSlopeNotGiven,
                                     kSplineSlopeNotGiven, y2.data());
}

}  // namespace

std::vector<CurvePoint> spline_curve_points(const double* x, const double* y, const double* y2, int n,
                                            int steps, int swap)
{
    std::vector<CurvePoint> points;
    if (n < 1) return points;
    steps = std::min(steps, kMaxSplineSteps);
    auto add = [&](double at, double value) {
        points.push_back(swap ? CurvePoint{value, at} : CurvePoint{at, value});
    };
    add(x[0], y[0]);
    if (steps > 0)
        for (int k = 0; k + 1 < n; ++k)
            for (int i = 0; i < steps; ++i) {
                const double at = x[k] + i * (x[k + 1] - x[k]) / steps;
                add(at, value_in_interval(x, y, y2, k, at));
            }
    add(x[n - 1], y[n - 1]);
    return points;
}

int plot_spline_curve(const double* x, const double* y, const double* y2, int n, int steps, int swap)
{
    const std::vector<CurvePoint> points = spline_curve_points(x, y, y2, n, steps, swap);
    if (points.empty()) return 0;
    move_to(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) draw_to(points[i].x, points[i].y);
    end_picture(0);
    return 0;
}

int spline_command()
{
    switch (current_command) {
    case 171: {
        std::vector<double> x, y, y2;
        const int n = read_plot_arrays(argument_int(0), x, y);
        if (n == 0) return 0;
        const int rc = fit(x, y, y2);
        if (rc != 0) return rc;
        return plot_spline_curve(x.data(), y.data(), y2.data(), n, argument_int(1), argument_int(2));
    }
    case 172: {
        // The old spline goes first, so that a failed fit leaves none rather than a stale one.
        kept = KeptSpline{};
        KeptSpline fresh;
        const int n = read_plot_arrays(argument_int(0), fresh.x, fresh.y);
        const int rc = fit(fresh.x, fresh.y, fresh.y2);
        if (rc != 0) return rc;
        fresh.count = n;
        kept = std::move(fresh);
        return 0;
    }
    case 173: {
        if (kept.count == 0) return kMsgNoKeptSpline;
        double value = 0;
        const int rc = spline_eval(kept.x.data(), kept.y.data(), kept.y2.data(), kept.count, argument_real(0), &value);
        if (rc != 0) return rc;
        return_real(value);
        return 0;
    }
    default:
        return 0;
    }
}

int kept_spline_count() { return kept.count; }

}  // namespace vr
