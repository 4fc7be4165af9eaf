// The graphics commands typed as lines: the display-list words each row leaves, the same
// picture written by the PNG and HPGL writers, the text attributes, windows and locks.
#include <cmath>
#include <fstream>
#include <sstream>

#include "graphics_fixture_commands.h"
#include "platform/raster.h"

namespace {

using namespace gfxtest;

// A failing typed line is reported once and then reads as cancelled.
constexpr int kReported = -9999;

// World 0..100 on the unit viewport: x -> trunc(204.79 x + 0.5) - 10240 and
// y -> trunc(-127.99 y + 12799.5) - 6400 from the device centre.
TEST_F(GraphicsLines, EachDrawingRowRecordsThesePictures)
{
    struct Case {
        std::vector<std::string> lines;
        const char* picture;
    } cases[] = {
        // (10, 10): 2048.4 -> -8192, 11519.6 -> 5119; (50, 50) is the centre.
        {{"world_window 0 0 100 0 100", "move_to 10 10", "draw_to 50 50", "end_picture"}, "line -8192,5119 0,0"},
        // (60, 60): 12287.9 -> 2047, 5120.1 -> -1280; then 10 back to (50, 60).
        {{"world_window 0 0 100 0 100", "move_to 50 50", "move_by 10 10", "draw_by -10 0", "end_picture"},
         "line 2047,-1280 0,-1280"},
        // The second pen 3 changes nothing.
        {{"pen 3", "pen 3", "line_style 2"}, "pen 3; style 2"},
        {{"draw_frame"}, "frame"},
        // Symbol 3 of size 1.5: size x10 in the low byte.
        {{"world_window 0 0 100 0 100", "move_to 50 50", "marker 3 1.5"}, "markers 3 15 0,0"},
        // Fractions in ten-thousandths; the character size 1.25 is trunc(12.5 + 0.5) = 13.
        {{"viewport 0.1 0.9 0.2 0.8 1.25"}, "viewport 13 1000 2000 9000 8000"},
        {{"world_window 1 0 100 0 100"}, "equal 1"},
    };
    for (const Case& c : cases) {
        vr::clear_graphics(1);
        vr::ViewportRect unit;
        vr::window_viewport(1, 1, unit);
        const std::vector<std::uint16_t> before = words();
        ASSERT_EQ(run_all(c.lines), 0) << c.lines.back() << "\n" << t.shown_text() << t.take_output();
        const std::vector<std::uint16_t> now = words();
        std::vector<std::uint16_t> added(now.begin() + long(before.size()), now.end());
        EXPECT_EQ(decode(added), c.picture) << c.lines.back();
    }
    EXPECT_EQ(vr::gfx.ctx->viewport.extra, 0);
    ASSERT_EQ(t.run("viewport 0 1 0 1 1.25"), 0);
    EXPECT_EQ(vr::gfx.ctx->viewport.extra, 13);
}

// The array rows get their arrays from procedures (the command line declares none without a
// lens): the handler is run with argument cells as the call builds them.
TEST_F(GraphicsLines, ArrayRowsRecordThesePictures)
{
    struct Case {
        int row;
        std::vector<double> x, y;
        int count;
        std::vector<double> more;   // fill colour, or symbol and size
        const char* picture;
    } cases[] = {
        // (50, 60) is (0, -1280) and (60, 50) is (2047, 0); the fill colour goes back to 0.
        {47, {50, 50, 60}, {50, 60, 50}, 3, {4}, "fill 4; line 0,0 0,-1280 2047,0; fill 0"},
        // Relative: from the current point (50, 50) by (0, 10) and (10, -10).
        {48, {0, 10}, {10, -10}, 2, {0}, "line 0,0 0,-1280 2047,0"},
        // (150, 50) lies outside and is dropped; so is (0, 100), left of and above the clip.
        {49, {50, 150, 0}, {50, 50, 100}, 3, {}, "points 0,0"},
        {50, {50}, {50}, 1, {2, 0.5}, "markers 2 5 0,0"},
        // A count beyond the arrays is held to them; a count of 0 draws nothing.
        {47, {10, 50}, {10, 50}, 9, {0}, "line -8192,5119 0,0"},
        {47, {10, 50}, {10, 50}, 0, {0}, ""},
    };
    for (const Case& c : cases) {
        vr::clear_graphics(1);
        vr::ViewportRect w{0, 100, 0, 100, 0};
        vr::window_viewport(1, 2, w);
        vr::move_to(50, 50);
        std::vector<double> x = c.x, y = c.y;
        vr::ArgumentCell cells[6]{};
        cells[0].type = cells[1].type = 2;
        cells[0].length = std::int16_t(x.size());
        cells[1].length = std::int16_t(y.size());
        cells[0].value.p = x.data();
        cells[1].value.p = y.data();
        cells[2].type = 1;
        cells[2].value.i = c.count;
        for (std::size_t k = 0; k < c.more.size(); ++k) {
            cells[3 + k].type = k == 1 ? 2 : 1;
            if (k == 1)
                cells[3 + k].value.r = c.more[k];
            else
                cells[3 + k].value.i = int(c.more[k]);
        }
        vr::ArgumentCell* vector[6] = {&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]};
        vr::current_command = c.row;
        vr::arg_vector = vector;
        vr::arg_count = 3 + int(c.more.size());
        ASSERT_EQ(vr::polyline_command(), 0) << c.row;
        vr::end_picture(0);
        EXPECT_EQ(picture(), c.picture) << c.row << " " << c.count;
    }
    // A point that is not a finite number is refused before anything is drawn.
    std::vector<double> x = {1, NAN}, y = {1, 2};
    vr::ArgumentCell cells[3]{};
    cells[0].type = cells[1].type = 2;
    cells[0].length = cells[1].length = 2;
    cells[0].value.p = x.data();
    cells[1].value.p = y.data();
    cells[2].type = 1;
    cells[2].value.i = 2;
    vr::ArgumentCell* vector[3] = {&cells[0], &cells[1], &cells[2]};
    vr::clear_graphics(1);
    vr::current_command = 49;
    vr::arg_vector = vector;
    vr::arg_count = 3;
    EXPECT_EQ(vr::polyline_command(), vr::kMessageBadPoint);
    EXPECT_EQ(picture(), "");
    vr::arg_vector = nullptr;
    vr::arg_count = 0;
}

TEST_F(GraphicsLines, CommandPictureIsWrittenAsPngAndHpgl)
{
    ASSERT_EQ(run_all({"world_window 0 0 100 0 100", "move_to 10 10", "draw_to 50 50", "end_picture"}), 0);
    vr::end_picture(1);
    const std::string png = dir + "/line.png";
    ASSERT_TRUE(pf::save_png(surface(), png));
    ASSERT_EQ(vr::write_hpgl_file(dir + "/line.hgl", 0, 0, 0, 0), 0);
    std::ifstream in(dir + "/line.hgl", std::ios::binary);
    std::stringstream hgl;
    hgl << in.rdbuf();
    // Device (2048, 11519) to (10240, 6400): x = d x 16000 >> 15, y = 6250 - (d x 16000 >> 15).
    EXPECT_NE(hgl.str().find("PU1000,626;PD5000,3125;"), std::string::npos) << hgl.str();
    // 32 device units a pixel: (64, 359) to (320, 200); the middle (192, 279) is on the line.
    const pf::Raster& r = surface();
    EXPECT_EQ(pf::get_pixel(r, 192, 279), vr::pen_colour(1));
    EXPECT_EQ(pf::get_pixel(r, 192, 100), vr::background_colour());
    EXPECT_EQ(pf::get_pixel(r, 320, 200), vr::pen_colour(1));
}

TEST_F(GraphicsLines, TextAttributeRows)
{
    ASSERT_EQ(t.run("text_size 2"), 0);
    EXPECT_EQ(vr::text_attributes().size, 20);
    ASSERT_EQ(t.run("text_size 0"), 0);   // 0 is the default size
    EXPECT_EQ(vr::text_attributes().size, 10);
    ASSERT_EQ(t.run("text_angle 30 60"), 0);   // a slant beyond 45 becomes 0
    EXPECT_EQ(vr::text_attributes().angle, 30);
    EXPECT_EQ(vr::text_attributes().slant, 0);
    ASSERT_EQ(t.run("text_align 4"), 0);   // units digit 4: centred, at the bottom
    EXPECT_EQ(vr::text_attributes().horizontal, 1);
}

TEST_F(GraphicsLines, WindowRows)
{
    // Opening a window that is open already answers 0 and brings it to the front.
    static int activated = 0;
    activated = 0;
    vr::graphics_hooks.activate_window = [](int index) { activated = index; };
    ASSERT_EQ(t.run("open_window 2"), 0);
    EXPECT_EQ(vr::gfx.current, 2);
    EXPECT_EQ(activated, 0);
    ASSERT_EQ(t.run("open_window 1"), 0);
    EXPECT_EQ(activated, 1 + 6);
    ASSERT_EQ(t.run("open_window 3 320 200"), 0);
    EXPECT_EQ(vr::gfx.ctx->client_width, 320);
    EXPECT_EQ(vr::gfx.ctx->client_height, 200);
    ASSERT_EQ(t.run("close_window 3"), 0);
    EXPECT_FALSE(vr::graphics_window_open(3));
    ASSERT_EQ(t.run("window_title \"spot\""), 0);
    EXPECT_EQ(vr::gfx.ctx->title_suffix, "spot");
    ASSERT_EQ(t.run("invert_colours 0"), 0);
    EXPECT_TRUE(vr::gfx.ctx->inverted);
    // The graphics context menu opens at the window's centre; with no
    // answer waiting it is dismissed and the command ends quietly.
    EXPECT_EQ(t.run("graphics_menu"), 0);
    EXPECT_EQ(t.shown_text().find("not available in this build"), std::string::npos) << t.shown_text();
    // A new picture keeps the aspect it is given.
    ASSERT_EQ(t.run("new_picture 0.5 0"), 0);
    EXPECT_DOUBLE_EQ(vr::gfx.ctx->aspect, 0.5);
    ASSERT_EQ(t.run("draw_frame"), 0);   // an empty picture is not zoomed
    ASSERT_EQ(t.run("zoom 2 0.5 0.5"), 0);
    EXPECT_EQ(vr::gfx.ctx->zoom_factor, 2000);
    vr::graphics_hooks.activate_window = nullptr;
}

TEST_F(GraphicsLines, EveryGuardedRowRefusesALockedWindow)
{
    ASSERT_EQ(run_all({"world_window 0 0 100 0 100", "move_to 10 10", "draw_to 50 50", "end_picture"}), 0);
    const std::vector<std::uint16_t> kept = words();
    ASSERT_EQ(t.run("lock_window 1"), 0);
    EXPECT_TRUE(vr::gfx.ctx->locked);
    const char* guarded[] = {"begin_overlay", "erase_overlay", "draw_frame", "pen 2", "line_style 1",
                             "marker 1 1", "clear_graphics", "new_picture 0 0", "window_title \"x\"", "rerun",
                             "draw_by 1 1", "draw_to 1 1", "move_by 1 1", "move_to 1 1",
                             "viewport 0 1 0 1 1", "world_window 0 0 1 0 1", "movie_play \"any\"", "k = movie_open(\"any\")", "update 1 \"draw_frame\"",
                             "redraw 1"};
    for (const char* line : guarded) {
        t.messages.clear();
        EXPECT_EQ(t.run(line), kReported) << line;
        EXPECT_NE(t.shown_text().find("The graphics window is locked."), std::string::npos) << line << t.shown_text();
        EXPECT_EQ(words(), kept) << line;
    }
    vr::current_command = 47;   // the array rows too
    EXPECT_EQ(vr::polyline_command(), -220);
    EXPECT_EQ(words(), kept);
    // The unguarded rows still run, and unlocking lets the picture change again.
    ASSERT_EQ(t.run("unlock_window 1"), 0);
    ASSERT_EQ(t.run("draw_frame"), 0);
    EXPECT_NE(words(), kept);
}

TEST_F(GraphicsLines, LongCommandNamesAreRefusedNotCut)
{
    EXPECT_EQ(t.run("region_command \"abcdefghijklmnop\""), kReported);   // 16 characters
    EXPECT_NE(t.shown_text().find("at most 15 characters"), std::string::npos) << t.shown_text();
    EXPECT_EQ(vr::region_command_names[1], "");
    ASSERT_EQ(t.run("region_command \"abcdefghijklmno\""), 0);
    EXPECT_EQ(vr::region_command_names[1], "abcdefghijklmno");
    EXPECT_EQ(vr::graphics_context(1).region_callback, &vr::issue_real_command);
    EXPECT_EQ(t.run("slider 1 1 0 \"a\" \"abcdefghijklmnop\" 0 1 0"), kReported);
    EXPECT_EQ(vr::sliders[0].key, 0);
}

}  // namespace
