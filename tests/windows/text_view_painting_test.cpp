// Painting text views into their offscreen rasters: each visible line at its row and column,
// on its own colours, swapped inside the selection; scrolled views show the lines they scroll
// to, and an erased window shows nothing until its lines change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/output_layer.h"
#include "framework/command/stroke_font_file.h"
#include "framework/windows/text_views.h"

namespace {

constexpr pf::Colour kWhite = 0xffffff, kBlack = 0x000000;
// The text windows' cell: 8 x 14 pixels, baseline 11 pixels down, 2-pixel margins, 15-pixel
// lines.
constexpr int kCharWidth = 8, kLeft = 2, kTop = 2, kLineHeight = 15, kBaseline = 11;

class TextViewPainting : public ::testing::Test {
protected:
    void SetUp() override
    {
        vr::output_reset_for_tests();
        ASSERT_EQ(vr::init_text_views(), 0);
        vr::text_window_open[1] = true;
        vr::page_restart = false;
        vr::output_text_window = 1;
        vr::output_prefs.output_page_mode = 0;
        // A font in which only "I" has a stroke: a vertical bar from the capitals' top (glyph
        // y 24) down to the baseline (68), at the middle of the cell (glyph x 20).
        vr::StrokeFont f;
        f.glyphs = {0, 0x1418, 0x8000 | 0x1444, 0};
        f.glyph_start.assign(128, 0);
        f.glyph_start['I'] = 1;
        vr::set_stroke_font_for_tests(f);
    }
    void TearDown() override
    {
        vr::set_stroke_font_for_tests(vr::StrokeFont{});
        vr::output_reset_for_tests();
    }
    static void write(const std::string& line) { vr::write_text_to_view(1, 0, line.c_str(), nullptr); }
    // Whether the bar of an "I" in column k of row r is drawn in colour, every pixel of it.
    static bool bar_at(const pf::Raster& r, int row, int k, pf::Colour colour)
    {
        int x = kLeft + k * kCharWidth + 4;  // glyph x 20 of 40 across an 8-pixel cell
        int base = kTop + row * kLineHeight + kBaseline;
        for (int y = base - 8; y <= base; ++y)
            if (pf::get_pixel(r, x, y) != colour)
                return false;
        return true;
    }
    // The rows that show at least one bar anywhere on them.
    static std::vector<int> rows_with_bars(const pf::Raster& r, pf::Colour colour)
    {
        std::vector<int> rows;
        for (int row = 0; row < 40; ++row)
            for (int k = 0; k < 128; ++k)
                if (bar_at(r, row, k, colour)) {
                    rows.push_back(row);
                    break;
                }
        return rows;
    }
};

TEST_F(TextViewPainting, LinesArePaintedAtTheirRowsAndColumns)
{
    write("I");
    write("  I");
    write("");
    write("I I");
    const pf::Raster& r = vr::text_view_picture(1);
    ASSERT_EQ(r.width, 128 * kCharWidth + 2 * kLeft);
    ASSERT_EQ(r.height, 40 * kLineHeight + 3);
    struct Case {
        int row, column;
        bool drawn;
    } cases[] = {
        {0, 0, true}, {0, 1, false}, {1, 0, false}, {1, 2, true}, {2, 0, false},
        {3, 0, true}, {3, 1, false}, {3, 2, true}, {4, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar_at(r, c.row, c.column, kBlack), c.drawn) << c.row << "," << c.column;
    // Between the characters and around the lines the window colour stays.
    EXPECT_EQ(pf::get_pixel(r, kLeft + 2, kTop + kBaseline - 4), kWhite);
    EXPECT_EQ(pf::get_pixel(r, 0, kTop + kBaseline), kWhite);
}

TEST_F(TextViewPainting, ColoursAndSelectionOfLines)
{
    for (int i = 0; i < 3; ++i)
        write("I");
    vr::TextView& v = vr::text_views[1];
    v.line_background[1] = 0x0000ff;
    v.line_text[1] = 0xffff00;
    v.selection_anchor = 2;
    v.selection_end = 2;
    v.painted = false;
    const pf::Raster& r = vr::text_view_picture(1);
    EXPECT_TRUE(bar_at(r, 0, 0, kBlack));
    EXPECT_EQ(pf::get_pixel(r, 0, kTop + kBaseline), kWhite);
    // Its own colours, the strip left of the text included.
    EXPECT_TRUE(bar_at(r, 1, 0, 0xffff00));
    EXPECT_EQ(pf::get_pixel(r, 0, kTop + kLineHeight + kBaseline), 0x0000ffu);
    // Selected: the two colours swapped.
    EXPECT_TRUE(bar_at(r, 2, 0, kWhite));
    EXPECT_EQ(pf::get_pixel(r, 0, kTop + 2 * kLineHeight + kBaseline), kBlack);
}

TEST_F(TextViewPainting, ScrolledAndErasedWindowsShowWhatTheyShow)
{
    // 45 lines: the window follows the end, so the last one (the only "I") is on the last row.
    for (int i = 0; i < 44; ++i)
        write("-");
    write("I");
    EXPECT_EQ(rows_with_bars(vr::text_view_picture(1), kBlack), std::vector<int>{39});
    vr::scroll_view_up(1, 5);
    EXPECT_TRUE(rows_with_bars(vr::text_view_picture(1), kBlack).empty());
    vr::scroll_view_down(1, 2);
    EXPECT_TRUE(rows_with_bars(vr::text_view_picture(1), kBlack).empty());
    vr::scroll_view_down(1, 3);
    EXPECT_EQ(rows_with_bars(vr::text_view_picture(1), kBlack), std::vector<int>{39});
    // Erasing leaves the lines stored but shows none of them, until the next line comes.
    vr::clear_text_view(1, -1);
    EXPECT_EQ(vr::text_views[1].count, 45);
    EXPECT_TRUE(rows_with_bars(vr::text_view_picture(1), kBlack).empty());
    write("I");
    EXPECT_EQ(rows_with_bars(vr::text_view_picture(1), kBlack), (std::vector<int>{38, 39}));
}

}  // namespace
