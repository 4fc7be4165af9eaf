// The spline curve and the spline command over the plot arrays.
#include <cmath>
#include <functional>

#include "framework/command/cubic_spline.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/windows/spline_curve.h"
#include "graphics_fixture.h"
#include "tests/command/command_cells.h"

namespace {

using cells::Args;
using cells::int_cell;
using cells::real_cell;

// The plot arrays as the command language holds them: 2000 reals each, here in the test's own
// storage.
struct PlotArrays {
    std::vector<double> x = std::vector<double>(vr::kPlotArrayPoints, 0.0);
    std::vector<double> y = std::vector<double>(vr::kPlotArrayPoints, 0.0);
    vr::BuiltinVariable saved_x = vr::builtin_variables[vr::kVarPlotX];
    vr::BuiltinVariable saved_y = vr::builtin_variables[vr::kVarPlotY];
    PlotArrays()
    {
        vr::builtin_variables[vr::kVarPlotX] = {x.data(), std::uint16_t(x.size()), 0, 2};
        vr::builtin_variables[vr::kVarPlotY] = {y.data(), std::uint16_t(y.size()), 0, 2};
    }
    ~PlotArrays()
    {
        vr::builtin_variables[vr::kVarPlotX] = saved_x;
        vr::builtin_variables[vr::kVarPlotY] = saved_y;
    }
    void set(const std::vector<double>& xs, const std::function<double(double)>& f)
    {
        for (std::size_t i = 0; i < xs.size(); ++i) {
            x[i] = xs[i];
            y[i] = f(xs[i]);
        }
    }
};

int call(int row, Args a)
{
    vr::current_command = row;
    vr::arg_vector = a.ptr.data();
    vr::arg_count = a.n();
    vr::command_result = {};
    const int rc = vr::spline_command();
    vr::arg_vector = nullptr;
    vr::arg_count = 0;
    return rc;
}

// The kept spline's value at x, or NaN when row 173 failed.
double value_at(double x, int* rc = nullptr)
{
    const int r = call(173, Args{real_cell(x)});
    if (rc) *rc = r;
    return r == 0 && vr::command_result.type == 2 ? vr::command_result.value.r : std::nan("");
}

// A cubic is reproduced exactly by the spline: the end slopes estimated from the cubic through
// the four end points are its own. A parabola through three points likewise, from the parabola
// estimate; two points give the straight line. Every point of the drawn curve is checked
// against the polynomial, evaluated here.
TEST(SplineCurve, ReproducesPolynomialsThroughTheirSamples)
{
    struct Case {
        const char* name;
        std::vector<double> xs;
        std::function<double(double)> f;
    } cases[] = {
        {"cubic, uneven abscissae", {-1, -0.3, 0.4, 1.5, 2, 3.2}, [](double t) { return t * t * t - 2 * t * t + 1; }},
        {"cubic on four points", {0, 1, 2, 3}, [](double t) { return t * t * t; }},
        {"parabola on three points", {0.5, 1, 4}, [](double t) { return 3 * t * t - t + 2; }},
        {"line on two points", {-2, 5}, [](double t) { return 0.5 * t - 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.xs.size());
        std::vector<double> y(c.xs.size()), y2(c.xs.size());
        for (int i = 0; i < n; ++i) y[i] = c.f(c.xs[i]);
        ASSERT_EQ(vr::spline_second_derivatives(c.xs.data(), y.data(), n, vr::kSplineSlopeNotGiven,
                                                vr::kSplineSlopeNotGiven, y2.data()), 0);
        const int steps = 7;
        for (int swap = 0; swap <= 1; ++swap) {
            const auto points = vr::spline_curve_points(c.xs.data(), y.data(), y2.data(), n, steps, swap);
            ASSERT_EQ(points.size(), std::size_t(steps * (n - 1) + 2));
            double last_at = -1e300;
            for (const vr::CurvePoint& p : points) {
                const double at = swap ? p.y : p.x, value = swap ? p.x : p.y;
                EXPECT_NEAR(value, c.f(at), 1e-12 * (1 + std::fabs(c.f(at))));
                EXPECT_GE(at, last_at);  // the curve runs along its abscissae
                last_at = at;
            }
            EXPECT_EQ(swap ? points.back().y : points.back().x, c.xs.back());
        }
    }
}

TEST(SplineCurve, NoStepsIsTheLineFromTheFirstPointToTheLast)
{
    std::vector<double> x{0, 1, 2}, y{0, 5, 1}, y2{0, 0, 0};
    const auto points = vr::spline_curve_points(x.data(), y.data(), y2.data(), 3, 0, 0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 0);
    EXPECT_EQ(points[1].x, 2);
    EXPECT_EQ(points[1].y, 1);
}

TEST(SplineCommand, KeepsEvaluatesAndRefuses)
{
    PlotArrays arrays;
    // A spline asked for before one was kept.
    int rc = 0;
    value_at(1.0, &rc);
    EXPECT_EQ(rc, vr::kMsgNoKeptSpline);

    arrays.set({0, 1, 2, 3}, [](double t) { return t * t * t; });
    ASSERT_EQ(call(172, Args{int_cell(4)}), 0);
    EXPECT_EQ(vr::kept_spline_count(), 4);
    EXPECT_NEAR(value_at(1.5), 3.375, 1e-12);
    EXPECT_NEAR(value_at(2.25), 2.25 * 2.25 * 2.25, 1e-12);
    // Constant beyond the ends.
    EXPECT_EQ(value_at(-4), 0.0);
    EXPECT_EQ(value_at(10), 27.0);

    // Abscissae that do not increase: refused, and the old spline is gone too.
    arrays.set({0, 1, 1, 3}, [](double t) { return t; });
    EXPECT_EQ(call(172, Args{int_cell(4)}), vr::kMsgSplineNotIncreasing);
    EXPECT_EQ(vr::kept_spline_count(), 0);
    value_at(1.0, &rc);
    EXPECT_EQ(rc, vr::kMsgNoKeptSpline);
    arrays.set({0, 2, 1}, [](double t) { return t; });
    EXPECT_EQ(call(171, Args{int_cell(3), int_cell(5), int_cell(0)}), vr::kMsgSplineNotIncreasing);

    // One point: its value everywhere but at its own abscissa, where the interval has no width.
    arrays.set({2}, [](double) { return 7.0; });
    ASSERT_EQ(call(172, Args{int_cell(1)}), 0);
    EXPECT_EQ(value_at(1.0), 7.0);
    EXPECT_EQ(value_at(3.0), 7.0);
    value_at(2.0, &rc);
    EXPECT_EQ(rc, vr::kMsgSplineNotIncreasing);

    // More points than the plot arrays hold: their 2000 are used.
    for (int i = 0; i < vr::kPlotArrayPoints; ++i) {
        arrays.x[i] = i;
        arrays.y[i] = std::sin(0.01 * i);
    }
    ASSERT_EQ(call(172, Args{int_cell(3000)}), 0);
    EXPECT_EQ(vr::kept_spline_count(), vr::kPlotArrayPoints);
    EXPECT_NEAR(value_at(1000.5), std::sin(10.005), 1e-8);

    // Rows the command does not know do nothing.
    EXPECT_EQ(call(170, Args{}), 0);
}

using gfxtest::Graphics;

void world_10()
{
    vr::ViewportRect w{0, 10, 0, 10, 0};
    vr::window_viewport(1, 2, w);
}

// The drawn spline in the current window: a quadratic is reproduced exactly (the end slopes of
// the cubic through four points are exact for it), so the picture is the polyline through the
// quadratic's own points, four per interval, with the abscissa vertical when swapped.
TEST_F(Graphics, SplinePlotDrawsItsCurveInTheCurrentWindow)
{
    PlotArrays arrays;
    const std::vector<double> xs{1, 2, 4, 5, 8};
    auto f = [](double t) { return 0.1 * t * t + 1; };
    arrays.set(xs, f);
    for (int swap = 0; swap <= 1; ++swap) {
        SCOPED_TRACE(swap);
        auto point = [&](double at, bool first) {
            const double px = swap ? f(at) : at, py = swap ? at : f(at);
            first ? vr::move_to(px, py) : vr::draw_to(px, py);
        };
        vr::clear_graphics(0);
        world_10();
        point(xs[0], true);
        for (std::size_t k = 0; k + 1 < xs.size(); ++k)
            for (int i = 0; i < 4; ++i) point(xs[k] + i * (xs[k + 1] - xs[k]) / 4, false);
        point(xs.back(), false);
        vr::end_picture(0);
        const auto expected = words();
        ASSERT_GT(expected.size(), 20u);

        vr::clear_graphics(0);
        world_10();
        ASSERT_EQ(call(171, Args{int_cell(5), int_cell(4), int_cell(swap)}), 0);
        EXPECT_EQ(words(), expected);
    }
}

}  // namespace
