// The cubic spline: a cubic is reproduced exactly by the estimated end slopes, given slopes are
// honoured, the ends hold beyond the points, and bad abscissae are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/command/cubic_spline.h"

namespace vr {
namespace {

double eval(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y2, double at)
{
    double v = -999;
    EXPECT_EQ(spline_eval(x.data(), y.data(), y2.data(), int(x.size()), at, &v), 0) << at;
    return v;
}

TEST(CubicSpline, EstimatedEndSlopesReproduceACubicAndAParabola)
{
    struct Case {
        std::vector<double> x;
        double (*f)(double);
    } cases[] = {
        {{0, 1, 2, 3}, [](double t) { return t * t * t; }},
        {{-1, 0.5, 0.7, 2, 4.5}, [](double t) { return 2 - t + 0.5 * t * t - 0.25 * t * t * t; }},
        {{0, 0.3, 1}, [](double t) { return 1 + 3 * t - t * t; }},  // three points: the parabola
    };
    for (const Case& c : cases) {
        std::vector<double> y, y2(c.x.size());
        for (double t : c.x) y.push_back(c.f(t));
        ASSERT_EQ(spline_second_derivatives(c.x.data(), y.data(), int(c.x.size()), kSplineSlopeNotGiven,
                                            kSplineSlopeNotGiven, y2.data()),
                  0);
        for (double t = c.x.front(); t <= c.x.back(); t += 0.0625) EXPECT_NEAR(eval(c.x, y, y2, t), c.f(t), 1e-12) << t;
    }
}

TEST(CubicSpline, GivenSlopesAndNaturalPiecesAgainstTheTrueCurve)
{
    // Twenty points of sin with its true end slopes: the clamped spline is within h^4 / 384.
    std::vector<double> x, y, y2(21);
    for (int i = 0; i <= 20; ++i) x.push_back(i * M_PI / 20), y.push_back(std::sin(x.back()));
    ASSERT_EQ(spline_second_derivatives(x.data(), y.data(), 21, 1.0, -1.0, y2.data()), 0);
    const double h = M_PI / 20;
    for (double t = 0; t <= M_PI; t += 0.01) EXPECT_NEAR(eval(x, y, y2, t), std::sin(t), std::pow(h, 4) / 384 * 1.01);
    // The second derivatives themselves follow -sin, within h^2 / 12.
    for (int i = 0; i <= 20; ++i) EXPECT_NEAR(y2[std::size_t(i)], -y[std::size_t(i)], h * h / 12 * 1.05) << i;
    // With zero end slopes the spline leaves the ends flat.
    ASSERT_EQ(spline_second_derivatives(x.data(), y.data(), 21, 0.0, 0.0, y2.data()), 0);
    const double d = 1e-6;
    EXPECT_NEAR((eval(x, y, y2, d) - eval(x, y, y2, 0)) / d, 0, 1e-4);
}

TEST(CubicSpline, EndsAndFailures)
{
    // Two points: a straight line; beyond the ends the end values.
    std::vector<double> x{1, 3}, y{2, 6}, y2(2, 7.0);
    ASSERT_EQ(spline_second_derivatives(x.data(), y.data(), 2, kSplineSlopeNotGiven, kSplineSlopeNotGiven, y2.data()), 0);
    EXPECT_EQ(y2, (std::vector<double>{0, 0}));
    EXPECT_DOUBLE_EQ(eval(x, y, y2, 2.5), 5);
    EXPECT_DOUBLE_EQ(eval(x, y, y2, 0), 2);
    EXPECT_DOUBLE_EQ(eval(x, y, y2, 9), 6);
    // One point: its value everywhere but at the point itself, whose interval has no width.
    double v = 0;
    const double x1 = 4, y1 = 8, z1 = 0;
    EXPECT_EQ(spline_eval(&x1, &y1, &z1, 1, 3, &v), 0);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(spline_eval(&x1, &y1, &z1, 1, 5, &v), 0);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(spline_eval(&x1, &y1, &z1, 1, 4, &v), kMsgSplineNotIncreasing);
    // Abscissae that repeat or fall are refused.
    for (std::vector<double> bad : {std::vector<double>{0, 1, 1, 2}, std::vector<double>{0, 2, 1}}) {
        std::vector<double> yy(bad.size(), 1.0), yy2(bad.size());
        EXPECT_EQ(spline_second_derivatives(bad.data(), yy.data(), int(bad.size()), 0, 0, yy2.data()),
                  kMsgSplineNotIncreasing);
    }
}

}  // namespace
}  // namespace vr
