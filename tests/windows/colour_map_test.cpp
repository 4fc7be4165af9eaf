// The colour map of a grid: pixels at the grid points against the palette and the grey levels,
// smooth shading at the vertices, the colour bar's bands and labels, the edge cases of the
// scale, missing values and thin grids, and the refusals.
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/windows/colour_map.h"
#include "gl_scene_fixture.h"

namespace {

using namespace gfxtest;

pf::Colour palette(int i)
{
    return pf::Colour(vr::kColourMapPalette[i][0]) << 16 | pf::Colour(vr::kColourMapPalette[i][1]) << 8 |
           vr::kColourMapPalette[i][2];
}

pf::Colour grey(int level)
{
    return pf::Colour(level) << 16 | pf::Colour(level) << 8 | pf::Colour(level);
}

class ColourMap : public GlScenes {
protected:
    std::vector<double> grid;
    int rows = 0, cols = 0;
    bool bar = false;

    void TearDown() override
    {
        vr::set_gl_unavailable_for_tests(false);
        vr::arg_vector = nullptr;
        vr::arg_count = 0;
        GlScenes::TearDown();
    }
    // The command with the grid of the fixture and the given arguments.
    int run(int log, double lowest, double highest, int colour, int smooth, int with_bar)
    {
        bar = with_bar != 0;
        vr::ArgumentCell cells[7] = {};
        cells[0].type = 2;
        cells[0].length = rows;
        cells[0].second_dimension = cols;
        cells[0].value.p = grid.data();
        const int ints[] = {log, 0, 0, colour, smooth, with_bar};
        for (int i = 1; i < 7; ++i) {
            cells[i].type = 1;
            cells[i].value.i = ints[i - 1];
        }
        cells[2].type = cells[3].type = 2;
        cells[2].value.r = lowest;
        cells[3].value.r = highest;
        static vr::ArgumentCell* vector[7];
        for (int i = 0; i < 7; ++i)
            vector[i] = &cells[i];
        vr::arg_vector = vector;
        vr::arg_count = 7;
        const int rc = vr::surface_plot_command();
        vr::arg_vector = nullptr;
        vr::arg_count = 0;
        return rc;
    }
    // The pixel at scene coordinates (x, y) of the map drawn last.
    pf::Colour at(double x, double y)
    {
        int col, row;
        ortho_pixel(x, y, bar ? -1.05 : -1.25, bar ? 1.45 : 1.25, -1.25, 1.25, surface().width, surface().height,
                    col, row);
        return pixel(col, row);
    }
    double step() const { return 2.0 / (std::max(rows, cols) - 1); }
    // Grid point (r, c), a quarter step towards the map's middle (so that an edge point's half
    // rectangle holds it).
    pf::Colour at_point(int r, int c)
    {
        const double g = step();
        auto inwards = [g](int i, int n) { return n == 1 ? 0.0 : (i < (n - 1) / 2.0 ? g / 4 : -g / 4); };
        return at(-1 + r * g + inwards(r, rows), -1 + c * g + inwards(c, cols));
    }
};

// 4 x 3 values 0 to 11 on the automatic scale: value v has palette colour floor(47 v / 11 + 0.5)
// and grey level round(255 v / 11).
TEST_F(ColourMap, FlatPointsInPaletteAndGrey)
{
    rows = 4, cols = 3;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.push_back(r * 3 + c);
    ASSERT_EQ(run(0, 0, 0, 1, 0, 0), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int v = r * 3 + c;
            const int index = int(std::floor(47.0 * v / 11 + 0.5));
            EXPECT_TRUE(near_colour(at_point(r, c), palette(index))) << r << "," << c << ": " << std::hex << at_point(r, c);
        }
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 0, 0, 0, 0), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int v = r * 3 + c;
            EXPECT_TRUE(near_colour(at_point(r, c), grey(int(std::lround(255.0 * v / 11))))) << r << "," << c;
        }
}

// Smooth shading: at a vertex the pixel has the vertex's colour; a missing value gives its
// vertex the foreground colour (white on black, black once the window's colours are inverted).
TEST_F(ColourMap, SmoothVerticesAndMissingValues)
{
    rows = 3, cols = 3;
    grid = {0, 1, 2, 1, 2, 3, 2, 3, 4};
    ASSERT_EQ(run(0, 0, 4, 1, 1, 0), 0);
    // The middle vertex: value 2 of 0 .. 4, index floor(23.5 + 0.5) = 24.
    EXPECT_TRUE(near_colour(at(0, 0), palette(24))) << std::hex << at(0, 0);
    // Between two vertices of equal value the colour stays.
    EXPECT_TRUE(near_colour(at(0.5, -0.5), palette(24))) << std::hex << at(0.5, -0.5);

    grid[4] = 1e20;
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 4, 1, 1, 0), 0);
    EXPECT_TRUE(near_colour(at(0, 0), 0xFFFFFF)) << std::hex << at(0, 0);
    vr::toggle_inverted_colours(1);
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 4, 1, 0, 0), 0);
    EXPECT_TRUE(near_colour(at(0, 0), 0x000000)) << std::hex << at(0, 0);
    // The background is white now: the corner outside the map shows it.
    EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);
}

TEST_F(ColourMap, ScaleEdgeCases)
{
    rows = 2, cols = 2;
    // A constant grid on the automatic scale is widened by 1e-20 each way and drawn in the
    // lowest colour.
    grid = {5, 5, 5, 5};
    ASSERT_EQ(run(0, 0, 0, 1, 0, 0), 0);
    EXPECT_TRUE(near_colour(at_point(0, 0), palette(0)));
    EXPECT_TRUE(near_colour(at_point(1, 1), palette(0)));
    // Outside the given scale 0 .. 1: the first or last palette colour, grey clamped.
    grid = {-3, 0.5, 7, 1};
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 1, 1, 0, 0), 0);
    EXPECT_TRUE(near_colour(at_point(0, 0), palette(0)));
    EXPECT_TRUE(near_colour(at_point(0, 1), palette(24)));   // floor(23.5 + 0.5)
    EXPECT_TRUE(near_colour(at_point(1, 0), palette(47)));
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 1, 0, 0, 0), 0);
    EXPECT_TRUE(near_colour(at_point(0, 0), grey(0)));
    EXPECT_TRUE(near_colour(at_point(1, 0), grey(255)));
    // The log scale: 1, 10, 100 and 1000 are 0, 10, 20 and 30 dB; 10 dB of 0 .. 30 is index
    // floor(47 / 3 + 0.5) = 16. Zero is -1e40 dB, below everything.
    grid = {1, 10, 100, 0};
    vr::clear_graphics(1);
    ASSERT_EQ(run(1, 0, 30, 1, 0, 0), 0);
    EXPECT_TRUE(near_colour(at_point(0, 0), palette(0)));
    EXPECT_TRUE(near_colour(at_point(0, 1), palette(16)));
    EXPECT_TRUE(near_colour(at_point(1, 0), palette(31)));   // floor(31.33 + 0.5)
    EXPECT_TRUE(near_colour(at_point(1, 1), palette(0)));
}

// A grid one row across draws a row of rectangles when flat and nothing when smooth (a strip
// needs two rows of vertices); a single value is refused.
TEST_F(ColourMap, ThinGrids)
{
    rows = 1, cols = 3;
    grid = {0, 1, 2};
    ASSERT_EQ(run(0, 0, 2, 1, 0, 0), 0);
    EXPECT_TRUE(near_colour(at(-1, -0.9), palette(0)));
    EXPECT_TRUE(near_colour(at(-1.4, 0), palette(24)));   // half a step (0.5) either way of x = -1
    EXPECT_TRUE(near_colour(at(-1, 0.9), palette(47)));
    EXPECT_EQ(at(-1.6, 0), 0u);
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 2, 1, 1, 0), 0);
    EXPECT_EQ(at(-1, 0), 0u);

    rows = 1, cols = 1;
    grid = {3};
    vr::clear_graphics(1);
    EXPECT_EQ(run(0, 0, 0, 1, 0, 0), vr::kShownMessage);
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 0);
    EXPECT_TRUE(words().empty());
}

TEST_F(ColourMap, BarBandsAndLabels)
{
    rows = 2, cols = 2;
    grid = {0, 1, 2, 3};
    // Colour, flat: 48 bands of 1/24 from the bottom up.
    ASSERT_EQ(run(0, 0, 0, 1, 0, 1), 0);
    for (int k : {0, 9, 23, 47})
        EXPECT_TRUE(near_colour(at(1.15, -1 + (k + 0.5) / 24), palette(k))) << k;
    // The labels are drawn right of the bar in the foreground colour.
    int lit = 0;
    for (double x = 1.22; x < 1.44; x += 0.005)
        for (double y = -1.06; y < 1.0; y += 0.005)
            lit += at(x, y) == 0xFFFFFFu;
    EXPECT_GT(lit, 50);
    // Grey, flat: 256 bands of 1/128, band k in level k.
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 0, 0, 0, 1), 0);
    for (int k : {0, 64, 200, 255})
        EXPECT_TRUE(near_colour(at(1.15, -1 + (k + 0.5) / 128), grey(k))) << k;
    // Grey, smooth: black at the bottom to white at the top.
    vr::clear_graphics(1);
    ASSERT_EQ(run(0, 0, 0, 0, 1, 1), 0);
    for (double y : {-0.75, 0.0, 0.5})
        EXPECT_TRUE(near_colour(at(1.15, y), grey(int(std::lround((y + 1) / 2 * 255))), 3)) << y;

    // The label texts: lowest + i x range / 10 to seven digits, "% -7.4g".
    vr::ColourMapScale s{-1, 1, 47 / 2.0};
    const char* expect[11] = {"-1     ", "-0.8   ", "-0.6   ", "-0.4   ", "-0.2   ", " 0     ",
                              " 0.2   ", " 0.4   ", " 0.6   ", " 0.8   ", " 1     "};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(vr::colour_bar_label(s, i), expect[i]) << i;
    vr::ColourMapScale big{0, 123456789, 1};
    EXPECT_EQ(vr::colour_bar_label(big, 1), " 1.235e+07");
}

// Without a GL context: the message once, no scene, and what was drawn before stays.
TEST_F(ColourMap, NoContextLeavesTheSceneOut)
{
    vr::set_gl_unavailable_for_tests(true);
    rows = 2, cols = 2;
    grid = {0, 1, 2, 3};
    vr::draw_frame();
    const std::vector<std::uint16_t> before = words();
    ASSERT_EQ(run(0, 0, 0, 1, 0, 1), 0);
    ASSERT_EQ(run(0, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(words(), before);
    EXPECT_EQ(std::count(Reports::messages().begin(), Reports::messages().end(), vr::kMsgNoGlContext), 1);
    EXPECT_EQ(at(0, 0), 0u);
}

}  // namespace
