#include <fstream>

#include "graphics_fixture.h"

namespace {

using namespace gfxtest;
using vr::ViewportRect;
using Words = std::vector<std::uint16_t>;

void world_100()
{
    ViewportRect w{0, 100, 0, 100, 0};
    vr::window_viewport(1, 2, w);
}

bool white_near(const pf::Raster& r, int x, int y, int reach = 1)
{
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (pf::get_pixel(r, x + dx, y + dy) == 0xFFFFFFu)
                return true;
    return false;
}

// "I" of the font: a stem at x 20 from the baseline to 44 units up, bars from x 13 to 28 at
// both ends. At size 4 a text unit is 32 device units, one pixel of the 640 x 400 window.
TEST_F(Graphics, TextDrawsTheGlyphStrokesAtItsSizeAndAngle)
{
    world_100();
    vr::move_to(50, 50);   // pixel (320, 200)
    vr::set_text_size(4, 0, 0);
    vr::draw_graphics_text("I");
    const pf::Raster& r = surface();
    EXPECT_EQ(pf::get_pixel(r, 340, 180), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 340, 157), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 345, 156), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 345, 200), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 345, 180), 0u);
    EXPECT_EQ(pf::get_pixel(r, 330, 180), 0u);
    EXPECT_EQ(pf::get_pixel(r, 340, 150), 0u);
    // The current point moved on by one advance: 40 text units.
    double x, y;
    vr::get_current_point(x, y);
    EXPECT_NEAR(x, 50 + 40 * 32 / 204.79, 0.01);
    EXPECT_NEAR(y, 50, 0.01);

    // At 90 degrees the text turns clockwise: the stem lies along y = 200 + 20, going right.
    vr::clear_graphics(1);
    world_100();
    vr::move_to(50, 50);
    vr::set_text_size(4, 0, 0);
    vr::set_text_alignment(1, 90);
    vr::draw_graphics_text("I");
    EXPECT_EQ(pf::get_pixel(surface(), 350, 220), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(surface(), 364, 220), 0xFFFFFFu);   // the top bar, u 13 to 28
    EXPECT_EQ(pf::get_pixel(surface(), 350, 225), 0u);

    // At 30 degrees the top of the stem (20, 44) lies at 320 + 20 cos 30 + 44 sin 30 and
    // 200 - 44 cos 30 + 20 sin 30.
    vr::clear_graphics(1);
    world_100();
    vr::move_to(50, 50);
    vr::set_text_size(4, 0, 0);
    vr::set_text_alignment(1, 30);
    vr::draw_graphics_text("I");
    double c = std::cos(30 * 3.14159265358979 / 180), s = 0.5;
    EXPECT_TRUE(white_near(surface(), int(std::lround(320 + 20 * c + 44 * s)), int(std::lround(200 - 44 * c + 20 * s))));
    EXPECT_TRUE(white_near(surface(), int(std::lround(320 + 20 * c + 22 * s)), int(std::lround(200 - 22 * c + 20 * s))));
    EXPECT_FALSE(white_near(surface(), 340, 170, 2));   // where the upright stem would be

    // A slant of 20 degrees shifts the top of the stem by 44 tan 20 units.
    vr::clear_graphics(1);
    world_100();
    vr::move_to(50, 50);
    vr::set_text_size(4, 0, 0);
    vr::set_text_slant(0, 20);
    vr::draw_graphics_text("I");
    EXPECT_TRUE(white_near(surface(), int(std::lround(340 + 40 * std::tan(20 * 3.14159265358979 / 180))), 160));
    EXPECT_FALSE(white_near(surface(), 340, 160, 2));
}

TEST_F(Graphics, TextIsClippedWhenRecordedUnlessItKeepsItsShape)
{
    // Viewport on the right half: a text unit is 4 device units, the advance 160. "ABCDEF"
    // from world x -3 (device 9932) has its first two characters left of left_i = 10241.
    ViewportRect v{0.5, 1, 0, 1, 0};
    vr::window_viewport(1, 1, v);
    world_100();
    vr::clear_graphics(0);
    vr::window_viewport(1, 1, v);
    world_100();
    std::size_t start = words().size();
    vr::move_to(-3, 50);
    vr::draw_graphics_text("ABCDEF");
    Words w = words();
    Words expect = {0x1801, 0x2003, 10252 - 10240, 0, 'C' | 'D' << 8, 'E' | 'F' << 8, 0};
    EXPECT_EQ(Words(w.begin() + std::ptrdiff_t(start), w.end()), expect);
    double x, y;
    vr::get_current_point(x, y);
    EXPECT_NEAR(x, (10252 + 4 * 160 - 10240) / 102.395, 0.01);
    // Wholly above the viewport: only the attribute record.
    vr::move_to(50, 120);
    vr::draw_graphics_text("ABC");
    EXPECT_EQ(words().size(), w.size() + 1);

    // With the equal-scale flag the whole text is kept, its offset recorded for replays.
    vr::clear_graphics(0);
    ViewportRect eq{0, 100, 0, 100, 1};
    vr::window_viewport(1, 2, eq);
    vr::move_to(50, 50);
    vr::set_text_alignment(5, 0);
    vr::draw_graphics_text("AB");
    // Centre: dx = -(40 + 40) / 2, middle: dy = -22; the anchor is the point.
    vr::DevicePoint a = vr::world_to_device(50, 50);
    Words centred = {0x3801, 0x1800, 0, 10, 20, 10, 0x5802, rx(a.x), ry(a.y), std::uint16_t(-40), std::uint16_t(-22),
                     'A' | 'B' << 8, 0};
    EXPECT_EQ(words(), centred);
}

TEST_F(Graphics, AlignmentCodesPlaceTheText)
{
    struct Case {
        int code;
        int dx, dy;   // device units of the start from the anchor at size 1 (8 per text unit)
    } cases[] = {
        {0, 0, 0}, {1, 0, 0}, {5, -40 * 8, 22 * 8}, {15, -40 * 8, 22 * 8}, {21, 32 * 8, -32 * 8},
        {3, 0, 44 * 8}, {9, -80 * 8, 44 * 8}, {37, -(48 + 80) * 8, -48 * 8},   // offset 4 x 3 = 12: 48 units
    };
    for (const Case& c : cases) {
        vr::clear_graphics(0);
        world_100();
        vr::move_to(50, 50);
        vr::set_text_alignment(c.code, 0);
        vr::draw_graphics_text("AB");
        Words w = words();
        ASSERT_EQ(w.size(), 5u + 5u) << c.code;
        EXPECT_EQ(std::int16_t(w[6]), c.dx) << c.code;
        EXPECT_EQ(std::int16_t(w[7]), c.dy) << c.code;
    }
    EXPECT_EQ(vr::set_text_alignment(-1, 0), 1);
    // The attributes hold for one text: the next one is drawn with the defaults.
    vr::draw_graphics_text("AB");
    EXPECT_EQ(words()[10], 0x1801);
}

TEST_F(Graphics, SymbolLinesFillTheSymbolsTextSlots)
{
    world_100();
    vr::move_to(50, 50);
    vr::draw_graphics_text("@B12\nxy\nzz");
    // Symbol B has its slots at (-2, 1), (5, 4), (5, 10): a part goes to (3.5 x, 4 h) text units,
    // 8 device units each, y upwards; the third line goes to the third slot.
    Words expect = {0x1801,
                    0x2002, 0, 0, '@' | 'B' << 8, 0,
                    0x2002, std::uint16_t(-56), std::uint16_t(-32), '1' | '2' << 8, 0,
                    0x2002, 140, std::uint16_t(-128), 'x' | 'y' << 8, 0,
                    0x2002, 140, std::uint16_t(-320), 'z' | 'z' << 8, 0};
    EXPECT_EQ(words(), expect);
    // Escapes inside a line: "@A" there is dropped, "@5" is one character (glyph 5), a
    // trailing "@" is dropped, control characters other than the vertical tab too.
    vr::clear_graphics(0);
    world_100();
    vr::move_to(50, 50);
    vr::draw_graphics_text("x@Ay@5\t\x0bz@");
    Words w = words();
    ASSERT_EQ(w.size(), 1u + 3u + 4u);
    EXPECT_EQ(w[4], 'x' | 'y' << 8);
    EXPECT_EQ(w[5], '@' | '5' << 8);
    EXPECT_EQ(w[6], '\x0b' | 'z' << 8);
}

TEST_F(Graphics, MarkersAreRoundAndClipped)
{
    world_100();
    double x[3] = {50, 0.5, -5}, y[3] = {50, 50, 50};
    vr::draw_markers(x, y, 3, 1, 4);   // the square of +-12 units, one pixel per unit at size 4
    Words w = words();
    // (-5, 50) lies outside the viewport and is not recorded; (0.5, 50) is recorded but too near
    // the edge to be drawn.
    ASSERT_EQ(w.size(), 2u + 4u);
    EXPECT_EQ(w[0], 0x2802);
    EXPECT_EQ(w[1], 0x0128);
    const pf::Raster& r = surface();
    EXPECT_EQ(pf::get_pixel(r, 332, 200), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 320, 188), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 320, 200), 0u);
    for (int yy = 180; yy < 220; ++yy)
        for (int xx = 0; xx < 20; ++xx)
            ASSERT_EQ(pf::get_pixel(r, xx, yy), 0u);
    // Replayed into a wider window the square stays square.
    pf::Raster wide;
    pf::raster_init(wide, 1280, 400, 0);
    vr::DeviceContext dc = vr::raster_dc(&wide);
    vr::gfx.ctx->client_width = 1280;
    vr::play_display_list(&dc, vr::kPlayAll);
    vr::gfx.ctx->client_width = 640;
    EXPECT_EQ(pf::get_pixel(wide, 640 + 12, 200), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(wide, 640, 188), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(wide, 640 + 24, 200), 0u);
}

TEST_F(Graphics, FontFileLoadsAndItsDamageIsRefused)
{
    const vr::StrokeFont& f = vr::stroke_font();
    EXPECT_EQ(f.glyph_start.size(), 127u);
    EXPECT_EQ(f.symbol_start.size(), 26u);
    // Every printable character but the blank, and every marker, has pen-down strokes.
    for (int k = 0; k < 127; ++k) {
        bool down = false;
        for (std::size_t i = std::size_t(f.glyph_start[std::size_t(k)]); f.glyphs[i] != 0; ++i)
            down |= (f.glyphs[i] & 0x8000) != 0;
        EXPECT_EQ(down, k != 32) << k;
    }
    std::ifstream in(font_path(), std::ios::binary);
    std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 100u);
    vr::StrokeFont out;
    EXPECT_EQ(vr::parse_stroke_font(good.data(), good.size(), out), 0);
    EXPECT_EQ(vr::encode_stroke_font(out.glyphs, out.symbols), good);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto with = [&](const char* name, auto change) {
        std::vector<std::uint8_t> b = good;
        change(b);
        cases.push_back({name, b});
    };
    with("other tag", [](auto& b) { b[5] = '2'; });
    with("header only", [](auto& b) { b.resize(9); });
    with("cut in the glyphs", [](auto& b) { b.resize(200); });
    with("cut in the symbols", [](auto& b) { b.resize(b.size() - 3); });
    with("glyph count too large", [](auto& b) { b[8] = 0xFF; });
    with("last glyph not ended", [&](auto& b) {
        std::size_t n = std::size_t(b[8]) << 8 | b[9];
        b[10 + 2 * n - 2] = 0x01;
    });
    with("odd symbol table", [&](auto& b) {
        std::size_t n = std::size_t(b[8]) << 8 | b[9];
        std::size_t m = std::size_t(b[10 + 2 * n]) << 8 | b[11 + 2 * n];
        b[11 + 2 * n] = std::uint8_t(m - 1);
    });
    for (const Case& c : cases) {
        vr::StrokeFont bad;
        EXPECT_EQ(vr::parse_stroke_font(c.bytes.data(), c.bytes.size(), bad), -8) << c.name;
        EXPECT_TRUE(bad.glyphs.empty()) << c.name;
    }
    EXPECT_EQ(vr::load_stroke_font_file("/nonexistent-folder/gsfont.tvo"), -7);
    EXPECT_TRUE(vr::stroke_font().glyph_start.empty());
    // Without a font nothing is drawn, but the records are made.
    world_100();
    vr::move_to(50, 50);
    vr::set_text_size(4, 0, 0);
    vr::draw_graphics_text("I");
    EXPECT_EQ(pf::get_pixel(surface(), 340, 180), 0u);
    EXPECT_EQ(words().size(), 5u + 4u);
}

TEST_F(Graphics, TextAttributeRowsSetOneGroupEach)
{
    EXPECT_EQ(vr::set_text_attribute(34, 90, 60), 0);   // a slant beyond 45 is none
    EXPECT_EQ(vr::text_attributes().angle, 90);
    EXPECT_EQ(vr::text_attributes().slant, 0);
    vr::set_text_attribute(34, 90, -30);
    EXPECT_EQ(vr::text_attributes().slant, -30);
    vr::set_text_attribute(35, 26, 0);
    EXPECT_EQ(vr::text_attributes().offset, 8);
    EXPECT_EQ(vr::text_attributes().horizontal, 1);
    EXPECT_EQ(vr::text_attributes().vertical, 2);
    EXPECT_EQ(vr::text_attributes().angle, 90);   // kept
    vr::set_text_attribute(36, 1.25, 0);
    EXPECT_EQ(vr::text_attributes().size, 13);
    vr::set_text_attribute(36, 0, 0);
    EXPECT_EQ(vr::text_attributes().size, 10);
    vr::set_text_attribute(37, 2.4, -3.6);
    EXPECT_EQ(vr::text_attributes().char_spacing, 12);   // trunc(2.4 + 10.5)
    EXPECT_EQ(vr::text_attributes().line_spacing, 16);   // trunc(-3.6 + 20.5)
    EXPECT_EQ(vr::text_attributes().size, 10);
    EXPECT_EQ(vr::text_attributes().is_default, 0);
}

TEST_F(Graphics, VerticalTabsDrawBoxRules)
{
    world_100();
    vr::move_to(50, 50);   // pixel (320, 200), one pixel per text unit at size 4
    vr::set_text_size(4, 0, 0);
    vr::draw_graphics_text("\vII\v");
    const pf::Raster& r = surface();
    // The line starts 20 units further left, at 300. The first tab's rule lies at glyph x 22,
    // from glyph y 6 (62 up) to 85 (17 down); the second three advances (120 units) later.
    EXPECT_EQ(pf::get_pixel(r, 322, 150), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 322, 215), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 442, 150), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 302, 150), 0u);
    // The top and bottom rules join them.
    EXPECT_EQ(pf::get_pixel(r, 380, 138), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 380, 217), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(r, 460, 217), 0u);
    EXPECT_EQ(pf::get_pixel(r, 380, 230), 0u);
}

TEST_F(Graphics, EqualScaleTextIsClippedAtEveryReplay)
{
    vr::ViewportRect eq{0, 100, 0, 100, 1};
    vr::window_viewport(1, 2, eq);
    vr::move_to(50, 50);
    vr::set_text_size(4, 0, 0);
    vr::set_text_alignment(2, 0);   // left, middle: an offset, so the anchor is recorded
    vr::draw_graphics_text("IIIIIIIIIIIIIIIIIIII");
    vr::end_picture(1);
    // Replayed into a narrow window the text stops at the clip rectangle instead of running on.
    pf::Raster narrow;
    pf::raster_init(narrow, 400, 400, 0);
    vr::DeviceContext dc = vr::raster_dc(&narrow);
    vr::gfx.ctx->client_width = 400;
    vr::play_display_list(&dc, vr::kPlayAll);
    vr::gfx.ctx->client_width = 640;
    int last = -1;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            if (pf::get_pixel(narrow, x, y) == 0xFFFFFFu)
                last = std::max(last, x);
    EXPECT_GT(last, 300);
    EXPECT_LT(last, 400 - 2);
}

}  // namespace
