#include "graphics_fixture.h"

namespace {

using namespace gfxtest;
using vr::ViewportRect;

TEST_F(Graphics, VirtualDeviceFollowsTheAspectWithinItsLimits)
{
    struct Case {
        double aspect;
        int X, Y;
    } cases[] = {
        {0.625, 10240, 6400}, {2, 5120, 10240}, {10, 2560, 10240}, {0.1, 10240, 2560}, {1, 10240, 10240},
        {0.25, 10240, 2560}, {4, 2560, 10240},
    };
    for (const Case& c : cases) {
        vr::set_device_aspect(c.aspect);
        EXPECT_EQ(vr::gfx.X, c.X) << c.aspect;
        EXPECT_EQ(vr::gfx.Y, c.Y) << c.aspect;
        EXPECT_EQ(vr::gfx.hi_x, c.X + 32750);
        EXPECT_EQ(vr::gfx.lo_y, c.Y - 32750);
    }
    EXPECT_EQ(vr::gfx.ctx->aspect, 4);
}

TEST_F(Graphics, WorldPointsMapToDeviceUnitsAndClampAtTheLimits)
{
    ViewportRect w{0, 100, 0, 100, 0};
    vr::window_viewport(1, 2, w);
    // Unit viewport on the 20480 x 12800 device: scale_x = 20479 / 100, offset_x = 0.5,
    // scale_y = -12799 / 100, offset_y = 12799.5.
    struct Case {
        double x, y;
        int dx, dy;
    } cases[] = {
        {50, 50, 10240, 6400},      // 10239.5 + 0.5, -6399.5 + 12799.5
        {0, 0, 0, 12799},
        {100, 100, 20479, 0},
        {-0.01, 100.01, -2, -1},    // -1.5479 and -0.7799: 1 subtracted, then truncated
        {1e9, -1e9, 10240 + 32750, 6400 + 32750},
        {-1e9, 1e9, 10240 - 32750, 6400 - 32750},
    };
    for (const Case& c : cases) {
        vr::DevicePoint d = vr::world_to_device(c.x, c.y);
        EXPECT_EQ(d.x, c.dx) << c.x;
        EXPECT_EQ(d.y, c.dy) << c.y;
    }
}

TEST_F(Graphics, ViewportIsOrderedWidenedAndRecordedWorldWindowIsNot)
{
    ViewportRect v{0.3, 0.3, 0.5, 0.2, 12};
    vr::window_viewport(1, 1, v);
    ViewportRect got;
    vr::window_viewport(2, 1, got);
    EXPECT_DOUBLE_EQ(got.x_min, 0.3);
    EXPECT_DOUBLE_EQ(got.x_max, 0.35);
    EXPECT_DOUBLE_EQ(got.y_min, 0.2);
    EXPECT_DOUBLE_EQ(got.y_max, 0.5);
    // Opcode 2 with the character size, then x_min, y_min, x_max, y_max x 10000.
    std::vector<std::uint16_t> expect = {0x1000 + 12, 3000, 2000, 3500, 5000};
    EXPECT_EQ(words(), expect);
    ViewportRect w{10, 0, 5, -5, 0};
    vr::window_viewport(1, 2, w);
    vr::window_viewport(2, 2, got);
    EXPECT_EQ(got.x_min, 10);   // stored unchanged
    EXPECT_EQ(got.y_max, -5);
    EXPECT_EQ(words(), expect);   // the world window is not recorded
    // A new viewport returns the text attributes to their defaults, with its character size.
    EXPECT_EQ(vr::text_attributes().size, 12);
}

TEST_F(Graphics, EqualScaleWidensTheWorldWindowAndRecordsTheFlag)
{
    // f = 1 / (1 x 0.625) = 1.6 > e = 1: the x range grows by 1.6 about its centre.
    ViewportRect w{0, 100, 0, 100, 1};
    vr::window_viewport(1, 2, w);
    ViewportRect got;
    vr::window_viewport(2, 2, got);
    EXPECT_DOUBLE_EQ(got.x_min, -30);
    EXPECT_DOUBLE_EQ(got.x_max, 130);
    EXPECT_DOUBLE_EQ(got.y_min, 0);
    std::vector<std::uint16_t> expect = {0x3801};
    EXPECT_EQ(words(), expect);
    // A tall viewport: f = 0.2 / (0.8 x 0.625) = 0.4 < e = 1.6, so y grows by 4.
    ViewportRect v{0.1, 0.3, 0.1, 0.9, 0};
    vr::window_viewport(1, 1, v);
    vr::window_viewport(2, 2, got);
    EXPECT_DOUBLE_EQ(got.x_max - got.x_min, 160);
    EXPECT_NEAR(got.y_max - got.y_min, 400, 1e-9);
    EXPECT_NEAR((got.y_max + got.y_min) / 2, 50, 1e-9);
    // A unit of world length is then the same number of device units across and down: the
    // device is 2X wide and 2Y = 0.625 x 2X high.
    double sx = vr::gfx.ctx->scale_x, sy = -vr::gfx.ctx->scale_y;
    EXPECT_NEAR(sx / (vr::gfx.X2 - 1), sy / (vr::gfx.Y2 - 1) * 0.625, 1e-12);
}

TEST_F(Graphics, ClipRectangleAndPixelMappingOfViewports)
{
    struct Case {
        ViewportRect v;
        int left, top, right, bottom;
    } cases[] = {
        // left 0.5 becomes 0; right 20479.5; top 0.5; bottom 12799.5.
        {{0, 1, 0, 1, 0}, 1, 1, 20478, 12798},
        // 5120.25, 15359.75, 12799 x 0.2 + 0.5 = 2560.3, 12799 x 0.8 + 0.5 = 10239.7.
        {{0.25, 0.75, 0.2, 0.8, 0}, 5121, 2561, 15358, 10238},
    };
    for (const Case& c : cases) {
        vr::window_viewport(1, 1, const_cast<ViewportRect&>(c.v));
        EXPECT_EQ(vr::gfx.left_i, c.left);
        EXPECT_EQ(vr::gfx.top_i, c.top);
        EXPECT_EQ(vr::gfx.right_i, c.right);
        EXPECT_EQ(vr::gfx.bottom_i, c.bottom);
        int x = 1000, y = 2000;
        EXPECT_EQ(vr::outcode(c.left - 1, c.top - 1), 1 | 4);
        EXPECT_EQ(vr::outcode(c.right + 1, c.bottom + 1), 2 | 8);
        EXPECT_EQ(vr::outcode(c.left, c.bottom), 0);
        (void)x, (void)y;
    }
    // 640 x 400 pixels on 20480 x 12800 units: 2^18 x 640 / 20480 = 8192, one pixel per 32 units.
    EXPECT_EQ(vr::gfx.scale_px_x, 8192);
    EXPECT_EQ(vr::gfx.scale_px_y, 8192);
    EXPECT_EQ(vr::device_to_pixel_x(10240), 320);
    EXPECT_EQ(vr::device_to_pixel_y(6400), 200);
    double wx, wy;
    ViewportRect unit{};
    vr::window_viewport(1, 1, unit);
    ViewportRect w{0, 100, 0, 100, 0};
    vr::window_viewport(1, 2, w);
    vr::pixel_to_world(320, 200, wx, wy);
    EXPECT_NEAR(wx, 50, 0.01);
    EXPECT_NEAR(wy, 50, 0.01);
}

TEST_F(Graphics, EqualScaleKeepsTheShapeInAWideWindow)
{
    // 1280 x 400 pixels at aspect 0.625: f = 1280 x 0.625 / 400 = 2, so x takes y's scale and
    // the clip rectangle is twice as wide about the viewport's centre.
    vr::open_graphics_window(1, 0, 0, 1280, 400);
    ViewportRect w{0, 100, 0, 100, 1};
    vr::window_viewport(1, 2, w);
    EXPECT_EQ(vr::gfx.scale_px_x, vr::gfx.scale_px_y);
    EXPECT_EQ(vr::gfx.scale_px_y, 8192);
    EXPECT_EQ(vr::device_to_pixel_x(10240), 640);   // the centre stays the window's centre
    EXPECT_LT(vr::gfx.left_i, -10000);
    // A circle drawn with the flag set is round in pixels.
    vr::clear_graphics(0);
    vr::window_viewport(1, 2, w);
    const int n = 72;
    double xs[n + 1], ys[n + 1];
    for (int i = 0; i <= n; ++i) {
        xs[i] = 50 + 40 * std::cos(i * 2 * 3.14159265358979 / n);
        ys[i] = 50 + 40 * std::sin(i * 2 * 3.14159265358979 / n);
    }
    vr::draw_polyline(xs, ys, n + 1, 0);
    vr::end_picture(1);
    int minx = 99999, maxx = -1, miny = 99999, maxy = -1;
    const pf::Raster& r = surface();
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (pf::get_pixel(r, x, y) == 0xFFFFFF)
                minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
    EXPECT_NEAR(maxx - minx, maxy - miny, 2);
    EXPECT_NEAR((maxx + minx) / 2.0, 640, 2);
}

TEST_F(Graphics, ZeroSizeWorldWindowMapsToTheViewportCentre)
{
    ViewportRect w{5, 5, 0, 0, 1};
    vr::window_viewport(1, 2, w);
    vr::DevicePoint d = vr::world_to_device(123, -7);
    EXPECT_EQ(d.x, 10240);
    EXPECT_EQ(d.y, 6400);
    vr::open_graphics_window(1, 0, 0, 640, 0);   // no height: no shape to keep, no division
    vr::window_viewport(1, 2, w);
    EXPECT_GE(vr::gfx.right_i, vr::gfx.left_i);
}

TEST_F(Graphics, ZoomStoresFactorShiftCentreAndScrollBars)
{
    vr::move_to(0.1, 0.1);
    vr::draw_to(0.9, 0.9);
    vr::end_picture(1);
    vr::zoom_graphics(2, 0.5, 0.25);
    const vr::GraphicsContext& c = *vr::gfx.ctx;
    EXPECT_EQ(c.zoom_factor, 2000);
    EXPECT_EQ(c.zoom_shift, 17);
    EXPECT_EQ(c.zoom_centre_x, 5000);
    EXPECT_EQ(c.zoom_centre_y, 7500);   // measured from the bottom
    // z = 2: the mapping doubles, the origin is z x 0.5 - 0.5 = 0.5 window widths to the left.
    EXPECT_EQ(vr::device_to_pixel_x(10240), -320 + 640);
    vr::ScrollBars b = vr::graphics_scroll_bars(1);
    EXPECT_TRUE(b.horizontal.shown);
    EXPECT_EQ(b.horizontal.min, 250);
    EXPECT_EQ(b.horizontal.max, 500 + 750 - 1);
    EXPECT_EQ(b.horizontal.page, 500);
    EXPECT_EQ(b.vertical.pos, 750);
    struct Step {
        double factor;
        int zoom, shift;
    } steps[] = {{2, 4000, 16}, {2.5, 10000, 14}, {5, 16000, 14}, {0.3, 4800, 15}, {0.001, 1000, 18}};
    for (const Step& s : steps) {
        vr::zoom_graphics(s.factor, -1, -1);
        EXPECT_EQ(c.zoom_factor, s.zoom) << s.factor;
        EXPECT_EQ(c.zoom_shift, s.shift) << s.factor;
    }
    EXPECT_FALSE(vr::graphics_scroll_bars(1).horizontal.shown);
    // Without zoom a centre is stored but changes nothing.
    vr::zoom_graphics(0.5, 0.1, 0.1);
    EXPECT_EQ(c.zoom_factor, 1000);
    EXPECT_EQ(c.zoom_centre_x, 1000);
    EXPECT_EQ(vr::device_to_pixel_x(10240), 320);
}

}  // namespace
