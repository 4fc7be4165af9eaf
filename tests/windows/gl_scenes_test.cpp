// OpenGL scenes of graphics windows: the viewport with and without zoom, the projections, the
// display-list records, depth shared by the scenes of a picture, and replays after a resize,
// a zoom and a new picture.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <cmath>

#include "gl_scene_fixture.h"

namespace {

using namespace gfxtest;

TEST(GlSceneViewport, FormulasWithAndWithoutZoom)
{
    struct Case {
        const char* what;
        vr::ViewportRect v;
        int w, h, zoom, cx, cy;
        int left, bottom, width, height;
    } cases[] = {
        // 640 x 400, unzoomed: sizes and corners are the fractions of the client area, rounded.
        {"whole window", {0, 1, 0, 1, 0}, 640, 400, 1000, 5000, 5000, 0, 0, 640, 400},
        {"quarter", {0.5, 1, 0, 0.5, 0}, 640, 400, 1000, 5000, 5000, 320, 0, 320, 200},
        // 0.3 x 641 = 192.3 -> 192; 0.1 x 641 = 64.1 -> 64; (0.7 - 0.1) x 641 = 384.6 -> 385.
        {"rounded", {0.1, 0.7, 0.25, 0.75, 0}, 641, 401, 1000, 5000, 5000, 64, 100, 385, 201},
        // Zoom 2 about the centre: the picture twice the size, its middle at the window's middle:
        // left = 640 x 0 x 2 + 320 - 5000 x 640 x 2 / 10000 = -320; bottom likewise -200.
        {"zoom 2 centre", {0, 1, 0, 1, 0}, 640, 400, 2000, 5000, 5000, -320, -200, 1280, 800},
        // Zoom 4 about (0.25, 0.75 from the top): left = 320 - 0.25 x 640 x 4 = -320; the centre's
        // y is kept as 1 - 0.75 = 0.25 of the height from the top, so bottom = 200 - 0.75 x 1600
        // = -1000.
        {"zoom 4 corner", {0, 1, 0, 1, 0}, 640, 400, 4000, 2500, 2500, -320, -1000, 2560, 1600},
        // Zoom 1000 is no zoom (the unzoomed formula).
        {"zoom 1000", {0.25, 0.75, 0, 1, 0}, 640, 400, 1000, 9000, 9000, 160, 0, 320, 400},
    };
    for (const Case& c : cases) {
        const vr::GlViewport g = vr::gl_scene_viewport(c.v, c.w, c.h, c.zoom, c.cx, c.cy);
        EXPECT_EQ(g.left, c.left) << c.what;
        EXPECT_EQ(g.bottom, c.bottom) << c.what;
        EXPECT_EQ(g.width, c.width) << c.what;
        EXPECT_EQ(g.height, c.height) << c.what;
    }
}

TEST(GlSceneProjection, PerspectiveTermsAndFallbacks)
{
    // Extents x -1..1, y -2..2, z -0.5..0.5: d = 100, zc = 100, the field of view
    // 2 atan(0.85 sqrt(5) / 100), near 99.5, far 100.5.
    const double e[6] = {-1, 1, -2, 2, -0.5, 0.5};
    const vr::GlProjection p = vr::gl_scene_projection(e, 1.5);
    ASSERT_TRUE(p.perspective);
    EXPECT_NEAR(p.fovy_degrees, 2 * std::atan(0.85 * std::sqrt(5.0) / 100) * 180 / M_PI, 1e-12);
    EXPECT_DOUBLE_EQ(p.z_near, 99.5);
    EXPECT_DOUBLE_EQ(p.z_far, 100.5);
    // Equal references give no distance: shown orthographic instead, with no 0 division.
    const double flat[6] = {-1, 1, -1, 1, 0.5, 0.5};
    const vr::GlProjection q = vr::gl_scene_projection(flat, 2);
    EXPECT_FALSE(q.perspective);
    for (double m : q.m)
        EXPECT_TRUE(std::isfinite(m));
    // Orthographic, wide: x from 2 x -1 to 2 x 1, so x = 1 lands at 0.5 in device coordinates.
    EXPECT_DOUBLE_EQ(q.m[0] * 1 + q.m[12], 0.5);
    // Tall (aspect 0.5): y from -2 to 2.
    const double two_d[6] = {-1, 1, -1, 1, 0, 0};
    const vr::GlProjection t = vr::gl_scene_projection(two_d, 0.5);
    EXPECT_DOUBLE_EQ(t.m[5] * 1 + t.m[13], 0.5);
}

TEST(GlSceneRecords, WordsOfTheThreeDimensionalRecord)
{
    // All extents 0: u = 1, s = ceiling(32767 x 10000) = 327670000 = 0x1387_D8F0 (low word
    // first), six zero words, then k.
    const double zero[6] = {};
    std::uint16_t w[10];
    vr::scene_record_words(zero, 3, w);
    const std::uint16_t expect[10] = {0x7001, 0xD8F0, 0x1387, 0, 0, 0, 0, 0, 0, 3};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(w[i], expect[i]) << i;
    // Largest extent 4: u = 0.25, s = ceiling(8191.75 x 10000) = 81917500; the extent -1.25 is
    // trunc(-1.25 x 32767 / 4) = -10239, recovered as -10239 / 8191.75.
    const double e[6] = {-1.25, 1.45, -1.25, 1.25, 0, 4};
    vr::scene_record_words(e, 1, w);
    EXPECT_EQ(std::uint32_t(w[1]) | std::uint32_t(w[2]) << 16, 81917500u);
    EXPECT_EQ(std::int16_t(w[3]), -10239);
    EXPECT_EQ(std::int16_t(w[8]), 32767);
    double back[6];
    vr::scene_record_extents(w, back);
    EXPECT_DOUBLE_EQ(back[0], -10239 / 8191.75);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(back[i], e[i], 4.0 / 32767) << i;
}

// One white point at (x, y, z) in a scene of window 1.
void point_scene(int mode, const double e[6], double x, double y, double z)
{
    vr::gl_scene_list(vr::kSceneBegin, 1, 0);
    glPointSize(1);
    glColor3d(1, 1, 1);
    glBegin(GL_POINTS);
    glVertex3d(x, y, z);
    glEnd();
    vr::gl_scene_list(mode, 1, 0, e[0], e[1], e[2], e[3], e[4], e[5]);
}

// The one lit pixel of the surface, or (-1, -1).
void lit_pixel(const pf::Raster& r, int& col, int& row)
{
    col = row = -1;
    int found = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.pixels[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] != 0) {
                col = x, row = y;
                ++found;
            }
    if (found != 1)
        col = row = -1;
}

class Scenes : public GlScenes {};

// A point of known coordinates lands on the pixel that the test's own perspective and
// orthographic matrices give, in the viewport of the window.
TEST_F(Scenes, PointsLandWhereTheProjectionsSay)
{
    const int W = 640, H = 400;
    // Perspective of x -1..1, y -1..1, z -0.5..0.5 in the lower left quarter of the window:
    // the eye looks down -z; a point at depth -100 (the scene's centre distance) and (0.4, 0.3).
    vr::gfx.ctx->viewport = {0, 0.5, 0, 0.5, 0};
    const double e[6] = {-1, 1, -1, 1, -0.5, 0.5};
    point_scene(vr::kScene3d, e, 0.4, 0.3, -100);
    {
        const double w = 320, h = 200, a = w / h;
        const double fovy = 2 * std::atan2(0.85 * std::sqrt(2.0), 100.0);
        const double f = 1 / std::tan(fovy / 2);
        const double xn = f / a * 0.4 / 100, yn = f * 0.3 / 100;   // divided by -z = 100
        const double xw = (xn + 1) / 2 * w, yw = (yn + 1) / 2 * h; // viewport at (0, 0)
        int col, row;
        lit_pixel(surface(), col, row);
        EXPECT_EQ(col, int(std::floor(xw)));
        EXPECT_EQ(row, H - 1 - int(std::floor(yw)));
    }
    // Orthographic, the whole window (aspect 1.6: x from -1.6 to 1.6), a point at (0.81, -0.43).
    vr::clear_graphics(1);
    vr::gfx.ctx->viewport = {0, 1, 0, 1, 0};
    const double o[6] = {-1, 1, -1, 1, 0, 0};
    point_scene(vr::kScene3d, o, 0.81, -0.43, 0);
    {
        const double xw = (0.81 + 1.6) / 3.2 * W, yw = (-0.43 + 1) / 2 * H;
        int col, row;
        lit_pixel(surface(), col, row);
        EXPECT_EQ(col, int(std::floor(xw)));
        EXPECT_EQ(row, H - 1 - int(std::floor(yw)));
    }
}

TEST_F(Scenes, RecordsOfFlatAndThreeDimensionalScenes)
{
    vr::gl_scene_list(vr::kSceneBegin, 1, 0);
    vr::gl_scene_list(vr::kSceneFlat, 1, 0);
    const double zero[6] = {};
    point_scene(vr::kScene3d, zero, 0, 0, 0);
    // A flat scene is two words, 0x7000 and k; the next one's k is 2.
    const std::vector<std::uint16_t> expect = {0x7000, 1, 0x7001, 0xD8F0, 0x1387, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(words(), expect);
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 2);
    // Erasing an overlay that holds a scene deletes the window's lists; one without a scene
    // keeps them.
    vr::begin_overlay();
    vr::draw_frame();
    vr::erase_overlay();
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 2);
    vr::begin_overlay();
    point_scene(vr::kScene3d, zero, 0, 0, 0);
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 3);
    vr::erase_overlay();
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 0);
}

// The second scene of a picture begins without clearing depth: a far quad drawn after a near
// one stays hidden behind it. A new picture's first scene clears it again.
TEST_F(Scenes, ScenesOfAPictureShareDepth)
{
    auto quad = [](double x0, double x1, double z, double r, double g) {
        vr::gl_scene_list(vr::kSceneBegin, 1, 0);
        glColor3d(r, g, 0);
        glBegin(GL_QUADS);
        glVertex3d(x0, -0.5, z);
        glVertex3d(x1, -0.5, z);
        glVertex3d(x1, 0.5, z);
        glVertex3d(x0, 0.5, z);
        glEnd();
        vr::gl_scene_list(vr::kSceneFlat, 1, 0);
    };
    // Flat scenes take device coordinates: x -1..1 over the window, depth from z.
    quad(-0.5, 0.5, -0.5, 1, 0);   // red, near
    quad(0, 1, 0.5, 0, 1);         // green, far, over the right half of the red one and beyond
    EXPECT_EQ(pixel(400, 200), 0xFF0000u);   // x = 0.25: both, the near red one shows
    EXPECT_EQ(pixel(560, 200), 0x00FF00u);   // x = 0.75: green alone
    EXPECT_EQ(pixel(80, 200), 0x000000u);    // x = -0.75: neither
    // A new picture: its first scene clears depth, so the far green quad shows where the red
    // one was.
    vr::clear_graphics(1);
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 0);
    quad(0, 1, 0.5, 0, 1);
    EXPECT_EQ(pixel(400, 200), 0x00FF00u);
}

// A picture with a scene shows it again after the window was resized and after a zoom, over
// the 2-D drawing under it; a new picture deletes the lists, and a record left pointing at a
// deleted list calls nothing.
TEST_F(Scenes, ReplaysAfterResizeAndZoomAndNewPicture)
{
    auto draw_picture = [] {
        vr::clear_graphics(1);
        vr::draw_frame();
        vr::gl_scene_list(vr::kSceneBegin, 1, 0);
        glColor3d(0, 0, 1);
        glRectd(-0.25, -0.25, 0.25, 0.25);
        const double e[6] = {-1, 1, -1, 1, 0, 0};
        vr::gl_scene_list(vr::kScene3d, 1, 0, e[0], e[1], e[2], e[3], e[4], e[5]);
    };
    draw_picture();
    // The square's centre is the window's centre; x = 0.25 of the scene is at 320 + 0.25 / 3.2
    // x 640 = 370.
    EXPECT_EQ(pixel(320, 200), 0x0000FFu);
    EXPECT_EQ(pixel(372, 200), 0x000000u);
    const pf::Colour frame = pixel(0, 200);
    EXPECT_NE(frame, 0u);   // the frame drawn before the scene stays under it

    vr::graphics_window_resized(7, 800u | (600u << 16));
    vr::paint_graphics_window(7);
    ASSERT_EQ(surface().width, 800);
    // 800 x 600 (aspect 4/3): x = 0.25 is at 400 + 0.25 / (8/3) x 800 = 475.
    EXPECT_EQ(pixel(400, 300), 0x0000FFu);
    EXPECT_EQ(pixel(470, 300), 0x0000FFu);
    EXPECT_EQ(pixel(480, 300), 0x000000u);
    EXPECT_EQ(pixel(0, 300), frame);

    // Zoom 2 about the centre: the square doubles, to 400 + 150 = 550.
    vr::zoom_graphics(2, 0.5, 0.5);
    vr::paint_graphics_window(7);
    EXPECT_EQ(pixel(545, 300), 0x0000FFu);
    EXPECT_EQ(pixel(555, 300), 0x000000u);

    vr::zoom_graphics(0.5, 0.5, 0.5);
    vr::graphics_window_resized(7, 640u | (400u << 16));
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 1);
    vr::clear_graphics(1);
    EXPECT_EQ(vr::gfx.ctx->gl_list_count, 0);
    // The old record put back by hand: its list is gone and the replay draws no square.
    const std::uint16_t old[2] = {0x7000, 1};
    ASSERT_TRUE(vr::dl_append(old, 2));
    vr::paint_graphics_window(7);
    EXPECT_EQ(pixel(320, 200), 0x000000u);
}

}  // namespace
