// The contour map, read back from the words it records in the window's display list.
#include <cmath>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/output_layer.h"
#include "framework/windows/contour_map.h"
#include "graphics_fixture.h"
#include "tests/command/command_cells.h"

namespace {

using cells::Args;
using cells::array_cell;
using cells::int_cell;
using cells::real_cell;
using gfxtest::Graphics;

struct WorldPoint {
    double x, y;
};
using Polyline = std::vector<WorldPoint>;

// What a picture holds: its polylines back in world coordinates and its texts.
struct Picture {
    std::vector<Polyline> lines;
    std::vector<std::string> texts;
};

Picture read_picture(const std::vector<std::uint16_t>& w)
{
    const vr::GraphicsContext& c = *vr::gfx.ctx;
    Picture p;
    std::size_t i = 0;
    while (i < w.size()) {
        const int len = vr::record_length(&w[i], w.size() - i);
        if (len <= 0) {
            ADD_FAILURE() << "bad record at word " << i;
            break;
        }
        const int op = (w[i] >> 11) & 15;
        if (op == vr::kOpPolyline) {
            Polyline line;
            for (int k = 0; 1 + 2 * k + 1 < len; ++k) {
                const double dx = std::int16_t(w[i + 1 + 2 * k]) + vr::gfx.X;
                const double dy = std::int16_t(w[i + 2 + 2 * k]) + vr::gfx.Y;
                line.push_back({(dx - c.offset_x) / c.scale_x, (dy - c.offset_y) / c.scale_y});
            }
            p.lines.push_back(line);
        } else if (op == vr::kOpText) {
            std::string s;
            for (int k = 3; k < len; ++k) {
                const char a = char(w[i + k] & 0xFF), b = char(w[i + k] >> 8);
                if (!a) break;
                s += a;
                if (!b) break;
                s += b;
            }
            p.texts.push_back(s);
        }
        i += std::size_t(len);
    }
    return p;
}

// A grid stored row by row, as the command language passes a 2-D real array.
struct Grid {
    int rows, cols;
    std::vector<double> values;
    std::vector<const double*> row_table;
    Grid(int r, int c, double fill = 0) : rows(r), cols(c), values(std::size_t(r * c), fill)
    {
        for (int i = 0; i < r; ++i) row_table.push_back(values.data() + i * c);
    }
    double& at(int r, int c) { return values[std::size_t(r * cols + c)]; }
};

// The line runs from a to b, in either direction (a line that is not closed is traced from
// both ends).
bool joins(const Polyline& line, WorldPoint a, WorldPoint b)
{
    auto near = [](WorldPoint p, WorldPoint q) { return std::fabs(p.x - q.x) < 1e-3 && std::fabs(p.y - q.y) < 1e-3; };
    return line.size() >= 2 && ((near(line.front(), a) && near(line.back(), b)) ||
                                (near(line.front(), b) && near(line.back(), a)));
}

void equal_scale_world()
{
    vr::ViewportRect w{-1.2, 1.2, -1.1, 1.1, 1};
    vr::window_viewport(1, 2, w);
}

class ContourMap : public Graphics {
protected:
    void SetUp() override
    {
        Graphics::SetUp();
        saved_ = vr::output_hooks;
        vr::output_hooks.draw_graphics_text = [](const char* text) { vr::draw_graphics_text(text); };
    }
    void TearDown() override
    {
        vr::output_hooks = saved_;
        Graphics::TearDown();
    }
    vr::OutputViewHooks saved_;
};

int run_command(Args a)
{
    vr::current_command = 168;
    vr::arg_vector = a.ptr.data();
    vr::arg_count = a.n();
    const int rc = vr::contour_plot_command();
    vr::arg_vector = nullptr;
    vr::arg_count = 0;
    return rc;
}

// f = x² + y² at level 0.25 is the circle of radius 0.5. The level polygon is fine on a 41 x 41
// grid, and the closed B-spline through it shrinks it only slightly: every point drawn lies
// within 0.5 % of the radius, and the curve goes once around.
TEST_F(ContourMap, CircleOfAParaboloid)
{
    Grid g(41, 41);
    for (int r = 0; r < 41; ++r)
        for (int c = 0; c < 41; ++c) {
            const double x = r * 0.05 - 1, y = c * 0.05 - 1;
            g.at(r, c) = x * x + y * y;
        }
    std::vector<double> level{0.25};
    equal_scale_world();   // the map's own world: no frame is drawn
    vr::contour_trace() = {};
    ASSERT_EQ(run_command(Args{int_cell(1), int_cell(0), int_cell(0), array_cell(g.values, 41, 41), int_cell(0),
                               real_cell(0), real_cell(0), array_cell(level, 1), int_cell(-1)}),
              0);
    vr::end_picture(0);
    EXPECT_EQ(vr::contour_trace().polylines, 1);
    EXPECT_EQ(vr::contour_trace().closed_polylines, 1);
    const Picture p = read_picture(words());
    ASSERT_FALSE(p.lines.empty());
    std::size_t points = 0;
    double turned = 0;
    for (const Polyline& line : p.lines)
        for (std::size_t i = 0; i < line.size(); ++i) {
            const double r = std::hypot(line[i].x, line[i].y);
            EXPECT_NEAR(r, 0.5, 0.0025) << "at " << line[i].x << ", " << line[i].y;
            if (i > 0) {
                double d = std::atan2(line[i].y, line[i].x) - std::atan2(line[i - 1].y, line[i - 1].x);
                turned += std::remainder(d, 2 * M_PI);
            }
            ++points;
        }
    EXPECT_GT(points, 100u);
    EXPECT_NEAR(std::fabs(turned), 2 * M_PI, 0.05);
}

// A level through the saddle of a 2 x 2 grid: the two branches, paired by the corners above
// the level, and nothing more.
TEST_F(ContourMap, LevelThroughASaddle)
{
    Grid g(2, 2);
    g.at(0, 0) = 1, g.at(1, 0) = 0, g.at(0, 1) = 0, g.at(1, 1) = 1;   // saddle value 0.5
    const double level = 0.5;
    equal_scale_world();
    vr::contour_trace() = {};
    ASSERT_EQ(vr::contour_plot(g.row_table.data(), 2, 2, 1, 0, 1, 0, 0, 0, 0, 1, &level), 0);
    vr::end_picture(0);
    EXPECT_EQ(vr::contour_trace().segments, 2);
    const Picture p = read_picture(words());
    ASSERT_EQ(p.lines.size(), 2u);
    // Cell (u, v) to world 2u - 1, 2v - 1: (0, ½)-(½, 0) and (1, ½)-(½, 1).
    const WorldPoint expected[2][2] = {{{-1, 0}, {0, -1}}, {{1, 0}, {0, 1}}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(p.lines[k].size(), 2u);
        EXPECT_TRUE(joins(p.lines[k], expected[k][0], expected[k][1])) << k;
    }
}

// Every value missing: only the frame, which ends at the far side of the grid along its shorter
// dimension (3 rows along x, 5 columns along y: g = 0.5, x up to 0), and the legend of the two
// levels taken from lowest and highest.
TEST_F(ContourMap, AllMissingGridDrawsFrameAndLegend)
{
    Grid g(3, 5, 1e20);
    g.at(1, 1) = -3e25;
    ASSERT_EQ(vr::contour_plot(g.row_table.data(), 3, 5, 2, 0, 1, 0, 0, 1, 0, 0, nullptr), 0);
    const Picture p = read_picture(words());
    ASSERT_GE(p.lines.size(), 1u);
    const WorldPoint frame[5] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}, {-1, -1}};
    ASSERT_EQ(p.lines[0].size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(p.lines[0][i].x, frame[i].x, 1e-3);
        EXPECT_NEAR(p.lines[0][i].y, frame[i].y, 1e-3);
    }
    // The rest are the legend's two pen samples (levels 1 and 0, highest first) and texts.
    EXPECT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.texts, (std::vector<std::string>{" 1     ", " 0     "}));
}

// The log scale shows values as 10·log10, a zero as -1e40 dB: at 10 dB the cell with 0, 100, 100,
// 100 is crossed along its far diagonal (the huge step puts the level next to the 20 dB corners),
// while on the linear scale a level of 10 lies near the zero corner.
TEST_F(ContourMap, LogScaleTakesZeroAsMinus1e40Decibels)
{
    Grid g(2, 2, 100);
    g.at(0, 0) = 0;
    const double level = 10;
    struct Case {
        int log;
        WorldPoint a, b;
    } cases[] = {{1, {-1, 1}, {1, -1}}, {0, {-1, -0.8}, {-0.8, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        vr::clear_graphics(0);
        equal_scale_world();
        ASSERT_EQ(vr::contour_plot(g.row_table.data(), 2, 2, 1, 0, 20, c.log, 0, 0, 0, 1, &level), 0);
        vr::end_picture(0);
        const Picture p = read_picture(words());
        ASSERT_EQ(p.lines.size(), 1u);
        EXPECT_TRUE(joins(p.lines[0], c.a, c.b));
    }
}

// A grid with no cell is refused with a message naming its size (its spacing would divide by
// zero), and nothing is drawn. Given levels with no count take the given levels' own count.
TEST_F(ContourMap, SmallGridsAndLevelCounts)
{
    std::vector<double> one{5}, levels{0.5, 0.25};
    const int before = int(words().size());
    EXPECT_EQ(run_command(Args{int_cell(0), int_cell(0), int_cell(0), array_cell(one, 1, 1), int_cell(3),
                               real_cell(0), real_cell(1), array_cell(levels, 2), int_cell(-1)}),
              vr::kShownMessage);
    EXPECT_EQ(int(words().size()), before);

    Grid g(5, 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) g.at(r, c) = r * 0.25;   // levels cross along c
    for (int count : {0, -4, 9}) {
        SCOPED_TRACE(count);
        vr::clear_graphics(0);
        equal_scale_world();
        ASSERT_EQ(run_command(Args{int_cell(1), int_cell(0), int_cell(0), array_cell(g.values, 5, 5), int_cell(count),
                                   real_cell(0), real_cell(0), array_cell(levels, 2), int_cell(0)}),
                  0);
        const Picture p = read_picture(words());
        EXPECT_EQ(p.texts, (std::vector<std::string>{" 0.5   ", " 0.25  "}));
    }
}

}  // namespace
