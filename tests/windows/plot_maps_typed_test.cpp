// The contour map and the colour map typed as lines through the installation's own definitions:
// the grid comes from a real matrix variable, the given levels from a real array, and what the
// handlers draw or refuse reaches the user.
#include <cmath>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/windows/colour_map.h"
#include "framework/windows/contour_map.h"
#include "framework/windows/spline_curve.h"
#include "gl_scene_fixture.h"
#include "graphics_fixture_commands.h"
#include "tests/command/typed_lines.h"

namespace {

using namespace gfxtest;

// A built-in real matrix variable of the definitions stands for the procedure's grid: the test
// points it at its own values.
constexpr int kGridVariable = 166;   // srf_grin_row0, real, two dimensions

class PlotMapsTyped : public Graphics {
protected:
    vr::test::TypedLines t;
    std::vector<double> grid, levels = std::vector<double>(vr::kPlotArrayPoints, 0.0);
    vr::BuiltinVariable saved_grid{}, saved_x{};

    void SetUp() override
    {
        Graphics::SetUp();
        if (HasFatalFailure()) return;
        t.open({{vr::handler_id::contour_plot_command, vr::contour_plot_command},
                {vr::handler_id::surface_plot_command, vr::surface_plot_command}});
        if (HasFatalFailure()) return;
        saved_grid = vr::builtin_variables[kGridVariable];
        saved_x = vr::builtin_variables[vr::kVarPlotX];
        vr::builtin_variables[vr::kVarPlotX] = {levels.data(), std::uint16_t(levels.size()), 0, 2};
    }
    void TearDown() override
    {
        vr::builtin_variables[kGridVariable] = saved_grid;
        vr::builtin_variables[vr::kVarPlotX] = saved_x;
        t.close();
        Graphics::TearDown();
    }
    void set_grid(int rows, int cols, double (*f)(double, double))
    {
        grid.assign(std::size_t(rows * cols), 0.0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                grid[std::size_t(r * cols + c)] = f(-1 + 2.0 * r / (rows - 1), -1 + 2.0 * c / (cols - 1));
        vr::builtin_variables[kGridVariable] = {grid.data(), std::uint16_t(rows), std::uint16_t(cols), 2};
    }
};

TEST_F(PlotMapsTyped, ContourLevelGivenInAnArray)
{
    set_grid(41, 41, [](double x, double y) { return x * x + y * y; });
    levels[0] = 0.25;
    // Given levels (1), one style, linear, the grid, the count of the given levels (0), the
    // range unused, the level array, no legend.
    ASSERT_EQ(t.run("contour_plot 1 0 0 srf_grin_row0 0 0 0 plot_x -1"), 0) << t.shown_text();
    // Every point of the level's lines lies on the circle of radius 0.5 about the centre of the
    // map, within 0.5 %.
    const std::vector<std::uint16_t> w = words();
    int on_circle = 0;
    double centre_x = 0, centre_y = 0, radius = 0;
    {
        // The map's frame spans the device square of the grid; its corners give centre and scale.
        std::vector<std::pair<int, int>> pts;
        for (std::size_t i = 0; i < w.size() && w[i] != 0;) {
            const int len = vr::record_length(&w[i], w.size() - i);
            ASSERT_GT(len, 0);
            if (((w[i] >> 11) & 15) == vr::kOpPolyline)
                for (int k = 0; k < (w[i] & 0x7FF); ++k)
                    pts.push_back({std::int16_t(w[i + 1 + 2 * k]), std::int16_t(w[i + 2 + 2 * k])});
            i += std::size_t(len);
        }
        ASSERT_GT(pts.size(), 40u);
        int x0 = 1 << 30, x1 = -(1 << 30), y0 = x0, y1 = x1;
        for (auto [x, y] : pts) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        centre_x = (x0 + x1) / 2.0, centre_y = (y0 + y1) / 2.0;
        radius = (x1 - x0) / 4.0;   // the frame spans -1 .. 1: the circle of radius 0.5 is a quarter
        for (auto [x, y] : pts) {
            const double d = std::hypot(x - centre_x, y - centre_y);
            if (std::fabs(d - radius) <= 0.005 * radius + 1)
                ++on_circle;
        }
        // All but the five corners of the closed frame.
        EXPECT_EQ(on_circle, int(pts.size()) - 5);
    }
}

TEST_F(PlotMapsTyped, BadGridsAreRefusedWithTheirSizes)
{
    set_grid(1, 5, [](double, double) { return 1.0; });
    EXPECT_NE(t.run("contour_plot 0 0 0 srf_grin_row0 10 0 0 plot_x -1"), 0);
    EXPECT_NE(t.shown_text().find("at least 2 x 2 values, not 1 x 5"), std::string::npos) << t.shown_text();
    vr::builtin_variables[kGridVariable] = {grid.data(), 1, 1, 2};
    EXPECT_NE(t.run("surface_plot srf_grin_row0"), 0);
    EXPECT_NE(t.shown_text().find("at least two grid values in one direction, not 1 x 1"), std::string::npos)
        << t.shown_text();
    EXPECT_TRUE(words().empty());
}

class ColourMapTyped : public PlotMapsTyped {
protected:
    void SetUp() override
    {
        PlotMapsTyped::SetUp();
        if (HasFatalFailure()) return;
        setenv("LP_NUM_THREADS", "1", 1);
        // Nothing of the driver's shader cache in the home folder is read or written.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        std::string why;
        if (!vr::gl_scenes_available(&why))
            GTEST_SKIP() << "no OpenGL context can be made here (" << why << ")";
    }
};

// The defaults: colours, smooth, with the bar; the scene is recorded with the bar's extents.
TEST_F(ColourMapTyped, DefaultsDrawASmoothMapWithItsBar)
{
    set_grid(3, 3, [](double x, double) { return x; });
    ASSERT_EQ(t.run("surface_plot srf_grin_row0"), 0) << t.shown_text();
    std::uint16_t expect[10];
    const double e[6] = {-1.05, 1.45, -1.25, 1.25, 0, 0};
    vr::scene_record_words(e, 1, expect);
    EXPECT_EQ(words(), std::vector<std::uint16_t>(expect, expect + 10));
    // The middle of the map (value 0 of -1 .. 1) in the middle colour, the bar's top band dark red.
    int col, row;
    ortho_pixel(0, 0, -1.05, 1.45, -1.25, 1.25, 640, 400, col, row);
    const pf::Colour mid = pf::get_pixel(surface(), col, row);
    EXPECT_TRUE(near_colour(mid, pf::Colour(vr::kColourMapPalette[24][0]) << 16 |
                                      pf::Colour(vr::kColourMapPalette[24][1]) << 8 | vr::kColourMapPalette[24][2]))
        << std::hex << mid;
    ortho_pixel(1.15, 0.99, -1.05, 1.45, -1.25, 1.25, 640, 400, col, row);
    EXPECT_TRUE(near_colour(pf::get_pixel(surface(), col, row), 0x800000, 3));
}

}  // namespace
