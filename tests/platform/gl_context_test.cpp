// The GL contexts of drawing surfaces: the framebuffer's depth, and the raster put under the GL
// drawing and read back with its rows in their order (GL counts rows from the bottom).
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gl_context.h"

namespace {

TEST(GlContext, RasterGoesUnderTheDrawingAndComesBack)
{
    setenv("LP_NUM_THREADS", "1", 1);
    // Mesa's software rasterizer even where the machine has a GPU, so the pixels are the same
    // everywhere.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Nothing of the driver's shader cache in the home folder is read or written.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    std::string why;
    pf::GlContext* c = pf::gl_create_context(&why);
    if (!c)
        GTEST_SKIP() << "no OpenGL context can be made here (" << why << ")";
    pf::Raster r;
    pf::raster_init(r, 64, 32, 0x000000);
    // A marked top-left pixel and a marked bottom row, to see the rows kept in order.
    pf::set_pixel(r, 0, 0, 0x123456);
    pf::fill_rect(r, 0, 31, 63, 31, 0x00FF00);
    ASSERT_TRUE(pf::gl_make_current(c, 64, 32, &r));
    // Which driver drew, for a failure on a machine other than the developer's.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    SCOPED_TRACE(std::string("renderer: ") + (renderer ? renderer : "unknown"));
    // 32 bits are asked for; a driver without them gives its 24.
    EXPECT_GE(pf::gl_depth_bits(c), 24);
    // GL draws a red pixel at its own lower left and a blue one at its upper right.
    glViewport(0, 0, 64, 32);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 32, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_POINTS);
    glColor3d(1, 0, 0);
    glVertex2d(5.5, 0.5);
    glColor3d(0, 0, 1);
    glVertex2d(63.5, 31.5);
    glEnd();
    pf::gl_read_back(c, r);
    EXPECT_EQ(pf::get_pixel(r, 0, 0), 0x123456u);
    EXPECT_EQ(pf::get_pixel(r, 10, 31), 0x00FF00u);
    EXPECT_EQ(pf::get_pixel(r, 5, 31), 0xFF0000u);   // GL's bottom row is the raster's last
    EXPECT_EQ(pf::get_pixel(r, 63, 0), 0x0000FFu);
    EXPECT_EQ(pf::get_pixel(r, 30, 15), 0x000000u);
    // A new size makes a new framebuffer.
    pf::Raster big;
    pf::raster_init(big, 100, 50, 0xFFFFFF);
    ASSERT_TRUE(pf::gl_make_current(c, 100, 50, &big));
    pf::gl_read_back(c, big);
    EXPECT_EQ(pf::get_pixel(big, 99, 49), 0xFFFFFFu);
    pf::gl_destroy_context(c);
}

}  // namespace
