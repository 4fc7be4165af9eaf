/*
 * Draws lines, polygons and ellipses into small in-memory rasters and checks the result by
 * counting pixels of a colour and by probing single points. Each test starts from raster_init,
 * which sets both size and background, so a count afterwards covers only what was drawn since. The
 * last test sends a raster through a PNG file and reads it back with libpng directly, so that the
 * saving code is not checked against itself.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/raster.h"

namespace {

using pf::Colour;
using pf::Pen;
using pf::Point;
using pf::Raster;

constexpr Colour kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// Counts over the whole raster, so a pixel drawn in a wrong place is counted as well.
int count(const Raster& r, Colour c)
{
    int n = 0;
    for (Colour p : r.pixels)
        n += p == c;
    return n;
}

TEST(Raster, LinesLeaveOutTheirLastPixelAndCoverTheBresenhamPath)
{
    Raster r;
    pf::raster_init(r, 20, 20, kWhite);
    Pen pen{kRed, pf::kSolid, 1, false};
    pf::draw_line(r, pen, 2, 3, 12, 3);
    EXPECT_EQ(pf::get_pixel(r, 2, 3), kRed);
    EXPECT_EQ(pf::get_pixel(r, 11, 3), kRed);
    EXPECT_EQ(pf::get_pixel(r, 12, 3), kWhite);
    // x runs from 2 to 11, which is 12 - 2 = 10 pixels. Lines joined end to end thus do not draw
    // their shared point twice.
    EXPECT_EQ(count(r, kRed), 10);
    // A diagonal of slope 1/2: one pixel per column, y = round-half-down of x / 2.
    pf::raster_init(r, 20, 20, kWhite);
    // The final argument asks for the end pixel too, hence 11 pixels for x from 0 to 10.
    pf::draw_line(r, pen, 0, 0, 10, 5, true);
    EXPECT_EQ(count(r, kRed), 11);
    for (int x = 0; x <= 10; ++x) {
        int y = -1;
        for (int yy = 0; yy < 20; ++yy)
            if (pf::get_pixel(r, x, yy) == kRed)
                y = yy;
        // y may be at most half a pixel off x / 2: at x = 5 both 2 and 3 pass. A column without a
        // red pixel leaves y at -1, which fails for every x here. Together with the count of 11
        // this proves one pixel per column.
        EXPECT_LE(std::abs(2 * y - x), 1) << x;
    }
}

// A raster made again takes its new size and every pixel the new colour, whether it shrinks,
// grows or keeps its size, black (which new storage already is) or not; sizes below 0 make an
// empty raster.
TEST(Raster, MadeAgainEveryPixelHasTheNewColour)
{
    Raster r;
    pf::raster_init(r, 7, 5, kRed);
    // Leaves pixels of two colours behind, so that old contents kept by the next raster_init would
    // show.
    pf::draw_line(r, Pen{kBlue, pf::kSolid, 1, false}, 0, 0, 6, 4, true);
    // The cases run in order on the same raster, so each one also tests the step from the size
    // before it. A width of -4 counts as 0 and leaves no pixels, and 0xFF123456 is stored as
    // 0x123456, without its top byte.
    struct Case {
        int width, height;
        Colour colour;
    } cases[] = {{3, 2, kWhite}, {3, 2, kBlue},   {40, 30, kRed},   {20, 10, 0x000000}, {40, 30, 0x123456},
                 {40, 30, 0x000000}, {1, 60, kWhite}, {-4, 9, kBlue}, {64, 64, 0x000000}, {64, 64, 0xFF123456}};
    for (const Case& c : cases) {
        pf::raster_init(r, c.width, c.height, c.colour);
        const int w = std::max(0, c.width), h = std::max(0, c.height);
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, h);
        ASSERT_EQ(r.pixels.size(), std::size_t(w) * std::size_t(h));
        EXPECT_EQ(count(r, c.colour & 0xFFFFFF), w * h) << c.width << " x " << c.height;
    }
}

TEST(Raster, DashedStylesDrawTheirOnRunsAndWidePensAreWide)
{
    struct Case {
        int style;
        int on;    // pixels drawn along 48 pixels
    } cases[] = {{pf::kSolid, 48}, {pf::kDash, 36}, {pf::kDot, 24}, {pf::kDashDot, 24}, {pf::kDashDotDot, 30}};
    for (const Case& c : cases) {
        Raster r;
        pf::raster_init(r, 60, 5, kWhite);
        // The end at x = 48 is left out, so exactly 48 pixels, 0 to 47, are walked through the
        // pattern.
        pf::draw_line(r, Pen{kBlue, c.style, 1, false}, 0, 2, 48, 2);
        EXPECT_EQ(count(r, kBlue), c.on) << c.style;
    }
    Raster r;
    pf::raster_init(r, 30, 30, kWhite);
    // A width of 5 is centred on the line: rows 13 to 17 are blue, while 12 and 18 stay white.
    pf::draw_line(r, Pen{kBlue, pf::kSolid, 5, false}, 5, 15, 25, 15);
    for (int dy = -2; dy <= 2; ++dy)
        EXPECT_EQ(pf::get_pixel(r, 15, 15 + dy), kBlue) << dy;
    EXPECT_EQ(pf::get_pixel(r, 15, 12), kWhite);
    EXPECT_EQ(pf::get_pixel(r, 15, 18), kWhite);
    // The last field makes a pen that draws nothing, not even the end pixel asked for below.
    Pen null_pen{kBlue, pf::kSolid, 1, true};
    pf::raster_init(r, 30, 30, kWhite);
    pf::draw_line(r, null_pen, 0, 0, 29, 29, true);
    EXPECT_EQ(count(r, kBlue), 0);
}

TEST(Raster, PolygonFillCoversTheInteriorByTheAlternateRule)
{
    Raster r;
    pf::raster_init(r, 40, 40, kWhite);
    Point square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    pf::fill_polygon(r, square, 4, kRed);
    // Columns and rows 10 to 29 are filled. The left and top edges belong to the shape and the
    // right and bottom ones do not, so neighbouring polygons do not overlap.
    EXPECT_EQ(count(r, kRed), 400);   // 20 x 20 pixel centres inside
    EXPECT_EQ(pf::get_pixel(r, 10, 10), kRed);
    EXPECT_EQ(pf::get_pixel(r, 30, 30), kWhite);
    // A five-pointed star drawn in one stroke leaves its centre empty under the alternate rule.
    pf::raster_init(r, 100, 100, kWhite);
    Point star[5];
    for (int i = 0; i < 5; ++i) {
        // Each step turns 4/5 of a half circle, 144 degrees, and so skips one point of the star.
        // It begins at -90 degrees, which is the top because y grows downwards: the first point is
        // (50, 5).
        double t = -3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
        star[i] = {int(std::lround(50 + 45 * std::cos(t))), int(std::lround(50 + 45 * std::sin(t)))};
    }
    pf::fill_polygon(r, star, 5, kRed);
    // From the centre outwards two edges are crossed, an even number, so it is outside by this
    // rule. The point (50, 12) lies in the top tip, one edge from the outside, and is filled.
    EXPECT_EQ(pf::get_pixel(r, 50, 52), kWhite);
    EXPECT_EQ(pf::get_pixel(r, 50, 12), kRed);
}

TEST(Raster, EllipseFillsTheInscribedAreaAndOutlinesIt)
{
    Raster r;
    pf::raster_init(r, 101, 101, kWhite);
    pf::draw_ellipse(r, Pen{kBlue, pf::kSolid, 1, false}, true, kRed, 0, 0, 101, 101);
    // Area of a circle of radius 50, within the outline's pixels.
    double area = 3.14159265358979 * 50 * 50;
    int inside = count(r, kRed) + count(r, kBlue);
    // The area is about 7854, so the count may be off by about 235 pixels, which leaves room for
    // the outline's width and for rounding at the rim.
    EXPECT_NEAR(inside, area, 0.03 * area);
    EXPECT_EQ(pf::get_pixel(r, 50, 50), kRed);
    EXPECT_EQ(pf::get_pixel(r, 50, 0), kBlue);
    EXPECT_EQ(pf::get_pixel(r, 100, 50), kBlue);
    EXPECT_EQ(pf::get_pixel(r, 3, 3), kWhite);
}

TEST(Raster, LinesFarOutsideAreCutWithoutWalkingThemAndOffRasterPixelsAreIgnored)
{
    Raster r;
    pf::raster_init(r, 10, 10, kWhite);
    Pen pen{kRed, pf::kSolid, 1, false};
    // The ends lie 4000000000 apart, more than a 32-bit int can hold, so the length cannot be
    // worked out in int. Only the 10 pixels on the raster are drawn.
    pf::draw_line(r, pen, -2000000000, 5, 2000000000, 5);
    EXPECT_EQ(count(r, kRed), 10);
    pf::set_pixel(r, -1, 0, kBlue);
    pf::set_pixel(r, 10, 0, kBlue);
    EXPECT_EQ(count(r, kBlue), 0);
    // Reading outside gives 0, the same value as a black pixel.
    EXPECT_EQ(pf::get_pixel(r, 99, 99), 0u);
}

TEST(Raster, SavedPngReadsBackPixelForPixel)
{
    Raster r;
    pf::raster_init(r, 7, 5, kWhite);
    pf::set_pixel(r, 0, 0, 0x123456);
    pf::set_pixel(r, 6, 4, kRed);
    char name[] = "/tmp/vorn-raster-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed. The empty file stays, so save_png has to write over an
    // existing file.
    close(fd);
    ASSERT_TRUE(pf::save_png(r, name));
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, name));
    // Set between the two read calls: libpng then converts to three bytes per pixel, and
    // PNG_IMAGE_SIZE below depends on this format.
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr));
    EXPECT_EQ(img.width, 7u);
    EXPECT_EQ(img.height, 5u);
    EXPECT_EQ(buf[0], 0x12);
    EXPECT_EQ(buf[1], 0x34);
    EXPECT_EQ(buf[2], 0x56);
    // Pixel (6, 4) is number 4 * 7 + 6 = 34, so its bytes start at 102 of 105.
    std::size_t last = (4 * 7 + 6) * 3;
    EXPECT_EQ(buf[last], 0xFF);
    EXPECT_EQ(buf[last + 1], 0);
    EXPECT_EQ(buf[3], 0xFF);
    std::remove(name);
    EXPECT_FALSE(pf::save_png(r, "/nonexistent-folder/x.png"));
}

}  // namespace
