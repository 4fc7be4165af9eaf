/*
 * Opens, selects, resizes, paints and closes graphics windows and checks the state this leaves:
 * the current window, its display list, its raster and the state bits sent to a hook. Drawing
 * calls first build a pending line, which is flushed into the list as a record; the picture is
 * then drawn from there onto the raster. Tests therefore end the picture or change windows before
 * they look at words or pixels. Much of the checked state is global, so each test relies on the
 * fixture's reset and on window 1 being open and current.
 */
#include "graphics_fixture.h"

#include <algorithm>
#include <tuple>
#include "framework/windows/window_table.h"

namespace {

using namespace gfxtest;

// State bits as last reported through bit_hook. The vector outlives a test, so a test that uses it
// has to clear it first.
std::vector<int>& bits()
{
    static std::vector<int> b(32, 0);
    return b;
}
void bit_hook(int bit, bool on)
{
    if (bit >= 0 && bit < 32)
        bits()[std::size_t(bit)] = on;
}

TEST_F(Graphics, OpeningChoosesWindowsAndAllocatesTheirLists)
{
    // Window 1 is open: 0 opens the first closed one; a window already open gives its index.
    EXPECT_EQ(vr::open_graphics_window(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(vr::gfx.current, 2);
    EXPECT_EQ(vr::graphics_window_of_command, 2);
    EXPECT_EQ(vr::graphics_context(2).dl_capacity, vr::kDisplayListWords);
    EXPECT_EQ(vr::open_graphics_window(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(vr::gfx.current, 3);
    // An open window is made current and its number plus 6 is returned: 1 + 6 = 7. A new opening
    // returns 0.
    EXPECT_EQ(vr::open_graphics_window(1, 0, 0, 0, 0), 7);
    EXPECT_EQ(vr::gfx.current, 1);
    for (int n = 4; n <= 32; ++n)
        vr::open_graphics_window(n, 0, 0, 0, 0);
    // Window 5 is open by now, so this only makes it current. The next call asks for a closed
    // window, finds none and returns 5 + 6 = 11.
    vr::open_graphics_window(5, 0, 0, 0, 0);
    EXPECT_EQ(vr::open_graphics_window(0, 0, 0, 0, 0), 5 + 6);   // all 32 open: the current one
    EXPECT_EQ(vr::gfx.current, 5);
    // The preview pane gets the smaller list.
    vr::open_graphics_window(34, 0, 0, 0, 0);
    EXPECT_EQ(vr::graphics_context(34).dl_capacity, vr::kPreviewListWords);
    // A size given for one side keeps the other.
    vr::open_graphics_window(2, 0, 0, 800, 0);
    EXPECT_EQ(vr::gfx.ctx->client_width, 800);
    EXPECT_EQ(vr::gfx.ctx->client_height, 400);
    // The width is cut to the full screen width, and the raster follows the limited size, not the
    // requested one.
    vr::open_graphics_window(2, 0, 0, 99999, -5);
    EXPECT_EQ(vr::gfx.ctx->client_width, vr::kScreenFullWidth);
    EXPECT_EQ(surface().width, vr::kScreenFullWidth);
}

// A graphics window's open flag and raster are its window-table entry's (graphics window n is
// entry n + 6, the preview pane entry 40); they outlive a new window system.
TEST_F(Graphics, TheWindowTableHoldsTheOpenFlagsAndRasters)
{
    EXPECT_FALSE(vr::window_table[8].graphics_open);
    EXPECT_EQ(vr::graphics_surface(2), nullptr);
    vr::open_graphics_window(2, 0, 0, 300, 200);
    EXPECT_TRUE(vr::window_table[8].graphics_open);
    EXPECT_EQ(vr::graphics_surface(2), &vr::window_table[8].surface);
    EXPECT_EQ(vr::window_table[8].surface.width, 300);
    EXPECT_EQ(vr::graphics_context(2).surface, &vr::window_table[8].surface);
    vr::open_graphics_window(34, 0, 0, 0, 0);
    EXPECT_TRUE(vr::window_table[vr::kEntryPreview].graphics_open);
    // A reset of the window table must leave the open flag and the raster alone, or the graphics
    // side would lose a window it still counts as open.
    vr::reset_window_table_for_tests();
    EXPECT_TRUE(vr::graphics_window_open(2));
    EXPECT_EQ(vr::window_table[8].surface.width, 300);
    vr::close_graphics_window(2);
    EXPECT_FALSE(vr::window_table[8].graphics_open);
    EXPECT_NE(vr::graphics_surface(2), nullptr);  // kept for the next open
}

TEST_F(Graphics, NegativeOpensTheFirstOpenWindowOrNone)
{
    // Undoes the fixture's window 1, so that -1 finds no open window and leaves 0 as the current
    // one.
    vr::reset_graphics_windows_for_tests();
    vr::reset_graphics_for_tests();
    EXPECT_EQ(vr::open_graphics_window(-1, 0, 0, 0, 0), 0);
    EXPECT_EQ(vr::gfx.current, 0);
    EXPECT_EQ(vr::graphics_window_of_command, 0);
    vr::open_graphics_window(4, 0, 0, 0, 0);
    vr::open_graphics_window(2, 0, 0, 0, 0);
    // The lowest number wins, not the order of opening: 4 was opened before 2, yet the result is 2
    // + 6 = 8.
    EXPECT_EQ(vr::open_graphics_window(-1, 0, 0, 0, 0), 2 + 6);
    EXPECT_EQ(vr::gfx.current, 2);
}

TEST_F(Graphics, ClosingKeepsOneWindowOpenAndFreesTheList)
{
    vr::close_graphics_window(1);   // the only one: nothing
    EXPECT_TRUE(vr::graphics_window_open(1));
    vr::open_graphics_window(2, 0, 0, 0, 0);
    // The frame, the command name and the lock give window 2 something to lose, so the checks
    // after closing can't pass on values that were empty from the start.
    vr::draw_frame();
    vr::gfx.ctx->recorded_command = "draw_lens";
    vr::set_graphics_window_lock(1, 2);
    // Zero means the current window, here 2; window 1 then takes over as current.
    vr::close_graphics_window(0);
    EXPECT_FALSE(vr::graphics_window_open(2));
    EXPECT_EQ(vr::gfx.current, 1);
    EXPECT_EQ(vr::graphics_window_of_command, 1);
    const vr::GraphicsContext& c = vr::graphics_context(2);
    EXPECT_TRUE(c.dl.empty());
    EXPECT_TRUE(c.recorded_command.empty());
    EXPECT_FALSE(c.locked);
    // Reopened, it has a fresh empty list.
    vr::open_graphics_window(2, 0, 0, 0, 0);
    EXPECT_TRUE(words().empty());
    vr::close_graphics_window(34);
    EXPECT_FALSE(vr::graphics_window_open(34));
}

TEST_F(Graphics, SelectingFlushesThePendingLineIntoItsOwnWindow)
{
    vr::open_graphics_window(2, 0, 0, 0, 0);
    vr::move_to(0.1, 0.5);
    vr::draw_to(0.9, 0.5);
    vr::select_graphics_window(2);   // already current: the line stays pending
    EXPECT_TRUE(words().empty());
    vr::select_graphics_window(1);
    // words() now reads window 1. The line must not land there: it was drawn while window 2 was
    // current and is stored in that list as 0x4802, a polyline of two points.
    EXPECT_TRUE(words().empty());
    EXPECT_EQ(vr::graphics_context(2).dl[0], 0x4802);
    // A negative number discards it.
    vr::move_to(0.1, 0.5);
    vr::draw_to(0.9, 0.5);
    EXPECT_EQ(vr::select_graphics_window(-1), nullptr);
    EXPECT_EQ(vr::gfx.current, 0);
    vr::select_graphics_window(1);
    EXPECT_TRUE(words().empty());
}

TEST_F(Graphics, StateBitsFollowThePicture)
{
    vr::graphics_hooks.set_state_bit = &bit_hook;
    // Bits from an earlier test would otherwise still be set.
    std::fill(bits().begin(), bits().end(), 0);
    vr::select_graphics_window(0);
    EXPECT_EQ(bits()[0], 0);
    vr::select_graphics_window(1);
    EXPECT_EQ(bits()[0], 1);
    vr::update_graphics_commands();
    EXPECT_EQ(bits()[5], 0);   // an empty list
    // Recording the frame sets bit 5 without an update call, whereas bits 18 and 19 below change
    // at update_graphics_commands.
    vr::draw_frame();
    EXPECT_EQ(bits()[5], 1);
    vr::gfx.ctx->recorded_command = "spot";
    vr::gfx.ctx->recorded_row = 3;
    vr::update_graphics_commands();
    EXPECT_EQ(bits()[18], 1);
    EXPECT_EQ(bits()[19], 1);
    // The second argument 0 stands for the current window. The lock turns bit 18 off although a
    // command is still recorded.
    vr::set_graphics_window_lock(1, 0);
    vr::update_graphics_commands();
    EXPECT_EQ(bits()[18], 0);
    vr::set_graphics_window_lock(0, 0);
    vr::clear_graphics(1);   // a new picture drops the recorded command
    EXPECT_TRUE(vr::gfx.ctx->recorded_command.empty());
    EXPECT_EQ(bits()[5], 1);   // stays until the next update
    vr::end_picture(0);
    EXPECT_EQ(bits()[5], 0);
}

TEST_F(Graphics, InvertedColoursAndPaintingAfterAResize)
{
    vr::move_to(0, 0.5);
    vr::draw_to(1, 0.5);
    vr::end_picture(1);
    EXPECT_EQ(pf::get_pixel(surface(), 5, 5), 0u);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), 0xFFFFFFu);
    vr::toggle_inverted_colours(0);   // white background, pen 1 black
    EXPECT_EQ(pf::get_pixel(surface(), 5, 5), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), 0u);
    vr::toggle_inverted_colours(0);
    // The window grows: the next paint fills the new width.
    vr::graphics_window_resized(7, (300u << 16) | 900u);
    // Table entry 7 is window 1. The packed size holds the width in the low 16 bits and the height
    // above them, so the window is now 900 x 300 and the line at half height lies at y 150. The
    // pixel at x 850 is beyond the old width of 640, so it is white only if the picture was
    // replayed at the new size.
    vr::paint_graphics_window(7);
    EXPECT_EQ(surface().width, 900);
    EXPECT_EQ(pf::get_pixel(surface(), 850, 150), 0xFFFFFFu);
    vr::set_graphics_title_suffix("a long suffix that goes on well beyond forty-seven characters");
    EXPECT_EQ(vr::gfx.ctx->title_suffix.size(), 47u);
}

// A size change made in one step leaves the surface as a resize followed by a paint does, for
// a picture, for an inverted window, for a paint that does not draw (the sliders' suspended
// drawing, a print counting paints) and for a window without a list; shrinking and growing.
TEST_F(Graphics, ASizeChangeInOneStepLeavesWhatResizeAndPaintLeave)
{
    // An inverted window has a white background, which an unfilled surface would not show.
    enum Kind { kPicture, kSuspended, kPrinting, kNoList };
    const struct {
        Kind kind;
        bool inverted;
        unsigned w, h;
    } cases[] = {{kPicture, false, 300, 200}, {kPicture, false, 900, 500}, {kPicture, true, 320, 200},
                 {kPicture, true, 900, 500},  {kSuspended, true, 300, 200}, {kSuspended, true, 800, 450},
                 {kPrinting, true, 300, 200}, {kNoList, true, 500, 300},   {kNoList, false, 700, 420}};
    // Builds the same picture from a full reset each time, so that two calls differ only in how
    // the size change arrives. Window 2 stays current, being opened last, and is table entry 8.
    auto surface_after = [](Kind kind, bool inverted, unsigned w, unsigned h, bool one_step) {
        vr::reset_graphics_for_tests();
        vr::reset_graphics_windows_for_tests();
        EXPECT_EQ(vr::open_graphics_window(1, 0, 0, 0, 0), 0);
        EXPECT_EQ(vr::open_graphics_window(2, 0, 0, 0, 0), 0);
        vr::move_to(0, 0.25);
        vr::draw_to(1, 0.75);
        vr::end_picture(1);
        if (inverted)
            vr::toggle_inverted_colours(0);
        // The list goes last, after the picture has been drawn and the colours inverted, so the
        // raster has contents when the size changes.
        if (kind == kNoList)
            vr::free_display_list(vr::graphics_context(2));
        if (kind == kSuspended)
            vr::gfx.suspended = true;
        if (kind == kPrinting)
            vr::print_counter = 1;
        // Width low, height high: 300 x 200 packs to 200 * 65536 + 300 = 13107500.
        const unsigned packed = w | (h << 16);
        if (one_step) {
            vr::graphics_window_sized(8, packed);
        } else {
            vr::graphics_window_resized(8, packed);
            vr::paint_graphics_window(8);
        }
        // Read before it is cleared, because the count is part of the comparison; left at 1 it
        // would carry over into the next case.
        const int counted = vr::print_counter;
        vr::print_counter = 0;
        const pf::Raster& r = *vr::graphics_surface(2);
        // The pixels are copied, since the next call resets the windows and draws again.
        return std::make_tuple(r.width, r.height, std::vector<pf::Colour>(r.pixels.begin(), r.pixels.end()), counted,
                               vr::gfx.current);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.inverted ? " inverted" : "") << " at " << c.w
                                        << " x " << c.h);
        // The resize and paint pair gives the expected result; the one-step call must match it in
        // pixels, paint count and current window.
        const auto two = surface_after(c.kind, c.inverted, c.w, c.h, false);
        const auto one = surface_after(c.kind, c.inverted, c.w, c.h, true);
        EXPECT_EQ(std::get<0>(one), int(c.w));
        EXPECT_EQ(std::get<1>(one), int(c.h));
        EXPECT_TRUE(std::get<2>(one) == std::get<2>(two));
        EXPECT_EQ(std::get<3>(one), std::get<3>(two));
        EXPECT_EQ(std::get<4>(one), std::get<4>(two));
    }
    // The picture is there, on the background: not a surface left unfilled.
    const auto drawn = surface_after(kPicture, false, 300, 200, true);
    const std::vector<pf::Colour>& px = std::get<2>(drawn);
    // Each of the 300 x 200 = 60000 pixels must be pure white or pure black, so a leftover value
    // of any other colour fails. More than 30000 must be black, the background.
    EXPECT_EQ(std::count(px.begin(), px.end(), 0xFFFFFFu) + std::count(px.begin(), px.end(), 0u), long(px.size()));
    EXPECT_GT(std::count(px.begin(), px.end(), 0xFFFFFFu), 0);
    EXPECT_GT(std::count(px.begin(), px.end(), 0u), long(px.size()) / 2);
}

TEST_F(Graphics, DeferredDrawingRecordsAndMarksWindowsForLater)
{
    vr::open_graphics_window(2, 0, 0, 0, 0);
    // Set before the selection, because selecting is what turns immediate drawing off and marks
    // the window for replay.
    vr::gfx.deferred = true;
    vr::select_graphics_window(1);
    EXPECT_FALSE(vr::gfx.immediate);
    EXPECT_TRUE(vr::gfx.replay_needed[1]);
    vr::clear_graphics(0);
    EXPECT_TRUE(vr::gfx.erase_needed[1]);
    vr::move_to(0, 0.5);
    vr::draw_to(1, 0.5);
    vr::end_picture(0);
    // Recording goes on while drawing is deferred: one header and two points of two words each
    // make 5.
    EXPECT_EQ(words().size(), 5u);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), 0u);   // not drawn yet
    vr::gfx.deferred = false;
    // Going by way of window 2 makes the return to window 1 a real change; selecting the window
    // that is already current leaves its pending line alone, as shown above.
    vr::select_graphics_window(2);
    vr::select_graphics_window(1);
    EXPECT_TRUE(vr::gfx.immediate);
    vr::end_picture(1);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), 0xFFFFFFu);
}

TEST_F(Graphics, EmptyReplayResetsPenStyleAndFillAndReservingGrowsTheList)
{
    vr::set_pen(4);
    vr::set_line_style(2);
    vr::set_fill_colour(3);
    vr::clear_graphics(0);
    // Written straight into the context, so no record is made and the list stays empty. The replay
    // then has nothing to set these from and must restore the defaults itself.
    vr::gfx.ctx->pen = 4;
    vr::gfx.ctx->line_style = 2;
    vr::gfx.ctx->fill_colour = 3;
    int left = vr::gfx.left_i;
    EXPECT_EQ(vr::play_display_list(&vr::gfx.ctx->surface_dc, vr::kPlayAll), 0);
    EXPECT_EQ(vr::gfx.ctx->pen, 1);
    EXPECT_EQ(vr::gfx.ctx->line_style, 0);
    EXPECT_EQ(vr::gfx.ctx->fill_colour, 0);
    // The replay must also hand back the viewport edge it found, or later drawing would be placed
    // by the wrong limits.
    EXPECT_EQ(vr::gfx.left_i, left);
    // 100 words fit the present capacity, so nothing changes. 40000 do not, and the capacity grows
    // by the request plus 2 words.
    EXPECT_EQ(vr::reserve_display_list_words(100), 0);
    EXPECT_EQ(vr::gfx.ctx->dl_capacity, vr::kDisplayListWords);
    EXPECT_EQ(vr::reserve_display_list_words(40000), 0);
    EXPECT_EQ(vr::gfx.ctx->dl_capacity, vr::kDisplayListWords + 40002);
}

}  // namespace
