#include "graphics_fixture.h"

namespace {

using namespace gfxtest;
using vr::ViewportRect;
using Words = std::vector<std::uint16_t>;

// World 0..100 on the unit viewport of the 20480 x 12800 device: x -> 204.79 x + 0.5,
// y -> -127.99 y + 12799.5, both truncated (after subtracting 1 when negative).
void world_100()
{
    ViewportRect w{0, 100, 0, 100, 0};
    vr::window_viewport(1, 2, w);
}

TEST_F(Graphics, SmallPicturesRecordTheseWords)
{
    struct Case {
        const char* name;
        void (*draw)();
        Words words;
    } cases[] = {
        {"move and draw",
         [] {
             world_100();
             vr::move_to(10, 10);   // 2048.4 -> 2048 (-8192 from the centre), 11519.6 -> 11519 (-881 + 6400)
             vr::draw_to(50, 50);   // the centre
             vr::end_picture(0);
         },
         {0x4802, 0xE000, 11519 - 6400, 0, 0}},
        {"horizontal line across the whole viewport",
         [] {
             world_100();
             vr::move_to(-50, 50);   // x -10240, outside on the left
             vr::draw_to(150, 50);   // x 30719, outside on the right
             vr::end_picture(0);
         },
         // The run on the edges left_i = 1 and right_i = 20478.
         {0x4802, std::uint16_t(1 - 10240), 0, 20478 - 10240, 0}},
        {"diagonal clipped at both ends",
         [] {
             world_100();
             vr::move_to(-50, -50);   // (-10240, 19199): outcode left | bottom
             vr::draw_to(150, 150);   // (30719, -6400): outcode right | top
             vr::end_picture(0);
         },
         // Start onto x = 1: ratio 10241 x 32768 / 40959 = 8193, y = 19199 + trunc(8193 x -25599
         // / 32768) = 12799, still below; onto y = 12798: ratio trunc(-32768 / -19199) = 1,
         // x = 1 + trunc(30718 / 32768) = 1. Exit onto y = 1: ratio trunc(6401 x 32768 / 19198)
         // = 10925, x = 30719 + trunc(10925 x -30718 / 32768) = 30719 - 10241 = 20478.
         {0x4802, std::uint16_t(1 - 10240), 12798 - 6400, 20478 - 10240, std::uint16_t(1 - 6400)}},
        {"segment wholly above the viewport",
         [] {
             world_100();
             vr::move_to(10, 120);
             vr::draw_to(90, 130);
             vr::end_picture(0);
         },
         {}},
        {"lone move",
         [] {
             vr::move_to(0.5, 0.5);
             vr::end_picture(0);
         },
         {}},
        {"pens, styles and fills",
         [] {
             vr::set_pen(3);
             vr::set_pen(3);            // unchanged: nothing
             vr::set_line_style(7);     // 7 modulo 5
             vr::set_fill_colour(12);   // (12 - 1) modulo 8 + 1
             vr::set_fill_colour(0);
             vr::set_pen(9);            // 9 with 8 pens is pen 1
         },
         {0x0803, 0x6002, 0x6804, 0x6800, 0x0801}},
        {"filled polyline",
         [] {
             world_100();
             double x[3] = {50, 50, 60}, y[3] = {50, 60, 50};
             vr::draw_polyline(x, y, 3, 4);
         },
         // (50, 60): 12287.4 -> 12287 (+2047); -7679.4 + 12799.5 = 5120.1 -> 5120 (-1280).
         {0x6804, 0x4803, 0, 0, 0, std::uint16_t(5120 - 6400), 12287 - 10240, 0, 0x6800}},
        {"frame", [] { vr::draw_frame(); }, {0x4000}},
        {"points inside and outside",
         [] {
             world_100();
             double x[3] = {50, 150, 0}, y[3] = {50, 50, 100};
             vr::draw_points(x, y, 3);   // (150, 50) is outside and dropped; (0, 100) is (0, 0)
         },
         // (0, 0) in device units lies left of left_i = 1 and above top_i = 1: dropped too.
         {0x3001, 0, 0}},
        {"marker",
         [] {
             world_100();
             vr::move_to(50, 50);
             vr::draw_marker_at_current(3, 1.5);
         },
         {0x2801, 0x030F, 0, 0}},
        {"marker of size 0 is size 1",
         [] {
             world_100();
             vr::move_to(50, 50);
             vr::draw_marker_at_current(2, 0);
         },
         {0x2801, 0x020A, 0, 0}},
        {"text of five characters",
         [] {
             world_100();
             vr::move_to(50, 50);
             vr::draw_graphics_text("Hello");
         },
         {0x1801, 0x2003, 0, 0, 'H' | 'e' << 8, 'l' | 'l' << 8, 'o'}},
        {"text of four characters, aligned 21",
         [] {
             world_100();
             vr::move_to(50, 50);
             vr::set_text_alignment(21, 0);   // 32 text units right and up: 8 device units each
             vr::draw_graphics_text("Abcd");
         },
         {0x1800, 0, 10, 20, 10, 0x2003, 256, std::uint16_t(-256), 'A' | 'b' << 8, 'c' | 'd' << 8, 0}},
        {"two lines at size 2",
         [] {
             world_100();
             vr::move_to(50, 50);
             vr::set_text_size(2, 0, 0);
             vr::draw_graphics_text("ab\ncd");
         },
         // The second anchor is 4 x 20 text units lower: 80 x 16 device units.
         {0x1800, 0, 10, 20, 20, 0x2002, 0, 0, 'a' | 'b' << 8, 0, 0x2002, 0, 1280, 'c' | 'd' << 8, 0}},
        {"plotter text",
         [] { vr::record_hpgl_text("PU;"); },
         {0x5002, 'P' | 'U' << 8, ';'}},
    };
    for (const Case& c : cases) {
        vr::clear_graphics(0);
        c.draw();
        EXPECT_EQ(words(), c.words) << c.name;
    }
}

TEST_F(Graphics, LongPolylinesAndMarkerRunsSplitIntoRecords)
{
    world_100();
    std::vector<double> x(450), y(450);
    for (int i = 0; i < 450; ++i)
        x[std::size_t(i)] = 10 + i * 0.1, y[std::size_t(i)] = 50 + (i % 2);
    vr::draw_polyline(x.data(), y.data(), 450, 0);
    Words w = words();
    ASSERT_EQ(w.size(), std::size_t(401 + 401 + 105));
    EXPECT_EQ(w[0], 0x4800 + 200);
    EXPECT_EQ(w[401], 0x4800 + 200);
    EXPECT_EQ(w[802], 0x4800 + 52);
    // Each record starts where the one before ended.
    EXPECT_EQ(w[402], w[399]);
    EXPECT_EQ(w[403], w[400]);
    EXPECT_EQ(w[803], w[800]);
    EXPECT_EQ(w[804], w[801]);

    vr::clear_graphics(0);
    world_100();
    vr::draw_markers(x.data(), y.data(), 450, 5, 1);
    w = words();
    ASSERT_EQ(w.size(), std::size_t(402 + 402 + 102));
    EXPECT_EQ(w[0], 0x2800 + 200);
    EXPECT_EQ(w[402], 0x2800 + 200);
    EXPECT_EQ(w[804], 0x2800 + 50);
    EXPECT_EQ(w[805], 0x050A);
}

TEST_F(Graphics, PenSequenceAndBlackAndWhite)
{
    vr::set_pen_sequence({3, 5});
    std::vector<int> got;
    for (int n : {-1, -1, -1, 0, -1}) {
        vr::set_pen(n);
        got.push_back(vr::gfx.ctx->pen);
    }
    EXPECT_EQ(got, (std::vector<int>{3, 5, 3, 3, 5}));
    vr::set_pen_sequence({});
    vr::set_pen(8);
    vr::set_pen(-1);   // the pen after 8, cycling
    EXPECT_EQ(vr::gfx.ctx->pen, 1);
    vr::graphics_settings.black_and_white = true;
    vr::set_pen(4);
    EXPECT_EQ(vr::gfx.ctx->pen, 1);
    // Without any pen colours one pen is still there.
    vr::graphics_settings.black_and_white = false;
    vr::set_pen_palette({0});
    vr::set_pen(5);
    vr::set_fill_colour(3);
    EXPECT_EQ(vr::gfx.ctx->pen, 1);
    EXPECT_EQ(vr::gfx.ctx->fill_colour, 1);
}

TEST_F(Graphics, ReplayRecordsNothingAndRedrawsThePicture)
{
    world_100();
    vr::set_pen(2);
    vr::move_to(0, 50);
    vr::draw_to(100, 50);
    vr::move_to(50, 50);
    vr::set_text_size(4, 0, 0);
    vr::draw_graphics_text("I");
    vr::draw_frame();
    vr::end_picture(1);
    Words before = words();
    // The horizontal line at device y 6400: pixel row 200, in pen 2's red.
    EXPECT_EQ(pf::get_pixel(surface(), 100, 200), 0xFF0000u);
    EXPECT_EQ(pf::get_pixel(surface(), 100, 199), 0u);
    pf::Raster& r = surface();
    pf::fill_rect(r, 0, 0, r.width - 1, r.height - 1, 0);
    vr::end_picture(1);
    EXPECT_EQ(words(), before);
    EXPECT_EQ(pf::get_pixel(surface(), 100, 200), 0xFF0000u);
    // Into a raster twice as wide, without equal scale, the line fills the new width.
    pf::Raster wide;
    pf::raster_init(wide, 1280, 400, 0);
    vr::DeviceContext dc = vr::raster_dc(&wide);
    vr::gfx.ctx->client_width = 1280;
    vr::play_display_list(&dc, vr::kPlayAll);
    vr::gfx.ctx->client_width = 640;
    EXPECT_EQ(words(), before);
    EXPECT_EQ(pf::get_pixel(wide, 1200, 200), 0xFF0000u);
    EXPECT_EQ(pf::get_pixel(wide, 640, 200), 0xFF0000u);
    // The pen, style and fill after a replay are those at the list's end.
    EXPECT_EQ(vr::gfx.ctx->pen, 2);
}

TEST_F(Graphics, OverlaysEraseAndRedrawTheRest)
{
    world_100();
    vr::move_to(0, 50);
    vr::draw_to(100, 50);
    vr::move_to(50, 50);
    vr::set_text_size(4, 0, 0);
    vr::draw_graphics_text("I");
    vr::end_picture(1);
    Words base = words();
    vr::begin_overlay();
    vr::set_pen(3);
    vr::move_to(50, 0);
    vr::draw_to(50, 100);
    vr::end_picture(0);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 100), 0x00FF00u);
    vr::erase_overlay();
    EXPECT_EQ(words(), base);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 100), 0u);      // erased in the background
    EXPECT_EQ(pf::get_pixel(surface(), 100, 200), 0xFFFFFFu);   // the line is redrawn
    // Skip mode leaves the text out: into a blank raster the stroke of "I" at pixel x 340 is
    // not drawn, the line is.
    pf::Raster blank;
    pf::raster_init(blank, 640, 400, 0);
    vr::DeviceContext dc = vr::raster_dc(&blank);
    vr::play_display_list(&dc, vr::kPlaySkipTexts);
    EXPECT_EQ(pf::get_pixel(blank, 340, 180), 0u);
    EXPECT_EQ(pf::get_pixel(blank, 100, 200), 0xFFFFFFu);
    vr::play_display_list(&dc, vr::kPlayAll);
    EXPECT_EQ(pf::get_pixel(blank, 340, 180), 0xFFFFFFu);
    vr::erase_overlay();   // an empty overlay: nothing
    EXPECT_EQ(words(), base);
}

TEST_F(Graphics, FullListReportsOnceAndKeepsWhatWasRecorded)
{
    vr::set_display_list_limit_for_tests(16000);
    std::vector<double> x(2000), y(2000);
    for (int i = 0; i < 2000; ++i)
        x[std::size_t(i)] = (i % 100) / 100.0, y[std::size_t(i)] = (i / 100) / 20.0;
    for (int k = 0; k < 10; ++k)
        vr::draw_points(x.data(), y.data(), 2000);
    EXPECT_EQ(Reports::messages(), (std::vector<int>{-155}));
    const vr::GraphicsContext& c = *vr::gfx.ctx;
    EXPECT_LT(c.dl_end, c.dl_capacity - 1);
    EXPECT_EQ(c.dl[std::size_t(c.dl_end)], 0);
    EXPECT_EQ(vr::check_display_list(c.dl.data(), std::size_t(c.dl_end) + 1), 0);
    // A new picture may report again.
    vr::clear_graphics(0);
    for (int k = 0; k < 10; ++k)
        vr::draw_points(x.data(), y.data(), 2000);
    EXPECT_EQ(Reports::messages().size(), 2u);
}

TEST_F(Graphics, GrowingKeepsTheOverlayMark)
{
    vr::begin_overlay();
    EXPECT_EQ(vr::gfx.ctx->overlay_mark, 0);
    std::vector<double> x(190), y(190);
    for (int i = 0; i < 190; ++i)
        x[std::size_t(i)] = 0.2 + i * 0.003, y[std::size_t(i)] = 0.5;
    for (int k = 0; k < 100; ++k)
        vr::draw_points(x.data(), y.data(), 190);
    EXPECT_GT(vr::gfx.ctx->dl_capacity, vr::kDisplayListWords);
    EXPECT_EQ(vr::gfx.ctx->overlay_mark, 0);
    EXPECT_EQ(vr::gfx.ctx->dl[0], 0x3000 + 190);
}

TEST_F(Graphics, ListsFromOutsideAreCheckedWordByWord)
{
    struct Case {
        const char* name;
        Words words;
        int result;
    } cases[] = {
        {"empty", {0}, 0},
        {"every record kind",
         {0x0803, 0x1000, 0, 0, 10000, 10000, 0x1801, 0x1800, 0, 10, 20, 10, 0x2001, 5, 5, 'A',
          0x2801, 0x0101, 1, 1, 0x3001, 2, 2, 0x3801, 0x4000, 0x4802, 1, 1, 2, 2, 0x5001, ';',
          0x5801, 0, 0, 3, 3, 'B', 0x6004, 0x6802, 0x7000, 1, 0},
         0},
        {"no end word", {0x0803, 0x4000}, -8},
        {"polyline running past the end", {0x4805, 1, 1, 2, 2, 0}, -8},
        {"polyline of one point", {0x4801, 1, 1, 0}, -8},
        {"opcode 15", {0x7800, 0}, -8},
        {"opcode 0 with an argument", {0x0005, 0}, -8},
        {"line style 5", {0x6005, 0}, -8},
        {"text without its NUL", {0x2001, 0, 0, 'A' | 'B' << 8, 0}, -8},
        {"marker record of 201 points", {0x2800 + 201, 0}, -8},
        {"bit 15", {0x8803, 0}, -8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vr::check_display_list(c.words.data(), c.words.size()), c.result) << c.name;
    // The player stops at a word no writer makes instead of reading on.
    vr::GraphicsContext& g = *vr::gfx.ctx;
    Words bad = {0x4802, 0, 0, 100, 0, 0x7800, 0x4802, 0, 50, 100, 50, 0};
    std::copy(bad.begin(), bad.end(), g.dl.begin());
    g.dl_end = int(bad.size()) - 1;
    EXPECT_EQ(vr::play_display_list(&g.surface_dc, vr::kPlayAll), 0);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), 0xFFFFFFu);   // the first line
    EXPECT_EQ(pf::get_pixel(surface(), 320, 202), 0u);          // not the one after opcode 15
}

TEST_F(Graphics, LockedWindowKeepsItsPicture)
{
    vr::draw_frame();
    vr::set_graphics_window_lock(1, 0);
    EXPECT_EQ(vr::graphics_window_locked(), 1);
    vr::clear_graphics(1);
    EXPECT_EQ(Reports::messages(), (std::vector<int>{-220}));
    EXPECT_EQ(words(), (Words{0x4000}));
    vr::set_graphics_window_lock(0, 0);
    vr::clear_graphics(1);
    EXPECT_TRUE(words().empty());
}

}  // namespace
