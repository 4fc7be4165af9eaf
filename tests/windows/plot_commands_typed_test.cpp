// The spline commands typed as lines through the installation's own definitions: the rows
// reach the handler with their arguments, the value comes back as a real, and the refusals are
// shown with their texts.
#include <gtest/gtest.h>

#include <vector>

#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/windows/spline_curve.h"
#include "tests/command/typed_lines.h"

namespace vr {
namespace {

class PlotCommandsTyped : public ::testing::Test {
protected:
    test::TypedLines typed;
    std::vector<double> x = std::vector<double>(kPlotArrayPoints, 0.0);
    std::vector<double> y = std::vector<double>(kPlotArrayPoints, 0.0);
    BuiltinVariable saved_x{}, saved_y{};

    void SetUp() override
    {
        typed.open({{handler_id::spline_command, spline_command}});
        if (HasFatalFailure()) return;
        saved_x = builtin_variables[kVarPlotX];
        saved_y = builtin_variables[kVarPlotY];
        builtin_variables[kVarPlotX] = {x.data(), std::uint16_t(x.size()), 0, 2};
        builtin_variables[kVarPlotY] = {y.data(), std::uint16_t(y.size()), 0, 2};
    }
    void TearDown() override
    {
        builtin_variables[kVarPlotX] = saved_x;
        builtin_variables[kVarPlotY] = saved_y;
        typed.close();
    }
};

TEST_F(PlotCommandsTyped, FitAndValueOfTheSplineThroughThePlotArrays)
{
    for (int i = 0; i < 4; ++i) x[i] = i, y[i] = i * i * i;
    ASSERT_EQ(typed.run("spline_fit 4"), 0) << typed.shown_text();
    EXPECT_EQ(kept_spline_count(), 4);
    // The value kept where the test can read it: an element of plot_y past the points.
    ASSERT_EQ(typed.run("plot_y[10] = spline_value(1.5)"), 0) << typed.shown_text();
    EXPECT_NEAR(y[10], 3.375, 1e-12);

    x[2] = 1;   // abscissae 0, 1, 1, 3
    EXPECT_NE(typed.run("spline_fit 4"), 0);
    EXPECT_NE(typed.shown_text().find("increasing abscissae"), std::string::npos) << typed.shown_text();
    EXPECT_EQ(kept_spline_count(), 0);
    EXPECT_NE(typed.run("spline_value(1.5)"), 0);
}

}  // namespace
}  // namespace vr
