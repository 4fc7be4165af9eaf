// Button bars: the bitmap reader against files an outside program wrote, damaged bitmaps giving
// text buttons, the loading of bar definitions (gaps, an empty one ending them, right-hand
// groups, two-state tips) and the layout of bar rows and of the command bar worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/windows/button_bars.h"
#include "framework/windows/window_table.h"
#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace {

using namespace vr;

std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The hand-written source picture: a plain PPM (P3) or PBM (P1, 1 = black).
pf::Raster read_netpbm(const std::string& path)
{
    std::ifstream f(path);
    std::string magic;
    int w = 0, h = 0, max = 1;
    f >> magic >> w >> h;
    if (magic == "P3")
        f >> max;
    pf::Raster r;
    pf::raster_init(r, w, h, 0);
    for (int i = 0; i < w * h; ++i) {
        if (magic == "P3") {
            int red, green, blue;
            f >> red >> green >> blue;
            r.pixels[static_cast<std::size_t>(i)] = static_cast<pf::Colour>(red << 16 | green << 8 | blue);
        } else {
            int bit;
            f >> bit;
            r.pixels[static_cast<std::size_t>(i)] = bit ? 0x000000 : 0xFFFFFF;
        }
    }
    return r;
}

const std::string kBmp = std::string(VORN_TEST_DATA) + "/bmp/";

TEST(BitmapReader, ReadsBackWhatAnOutsideProgramWrote)
{
    struct Case {
        const char* bmp;
        const char* source;
        int bits;
    } cases[] = {
        {"rgb24.bmp", "colours.ppm", 24},
        {"pal4.bmp", "colours.ppm", 4},
        {"pal8.bmp", "ramp.ppm", 8},
        {"mono1.bmp", "mono.pbm", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bmp);
        std::vector<std::uint8_t> bytes = read_bytes(kBmp + c.bmp);
        ASSERT_GT(bytes.size(), 54u);
        ASSERT_EQ(bytes[28], c.bits);  // the file is the kind the case is about
        pf::Raster got;
        std::string why;
        ASSERT_TRUE(decode_bmp(bytes.data(), bytes.size(), got, &why)) << why;
        pf::Raster want = read_netpbm(kBmp + c.source);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        for (std::size_t i = 0; i < want.pixels.size(); ++i)
            ASSERT_EQ(got.pixels[i], want.pixels[i]) << "pixel " << i % want.width << "," << i / want.width;
    }
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(BitmapReader, RefusesEveryCountTheFileCannotHold)
{
    const std::vector<std::uint8_t> rgb = read_bytes(kBmp + "rgb24.bmp");
    const std::vector<std::uint8_t> pal4 = read_bytes(kBmp + "pal4.bmp");
    const std::vector<std::uint8_t> pal8 = read_bytes(kBmp + "pal8.bmp");
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
        put32(b, at, v);
        return b;
    };
    cases.push_back({"cut short", std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 100)});
    cases.push_back({"only headers", std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 54)});
    cases.push_back({"no BM", with(rgb, 0, 0)});
    std::vector<std::uint8_t> sixteen = rgb;
    sixteen[28] = 16;
    cases.push_back({"16 bits", sixteen});
    cases.push_back({"compressed", with(rgb, 30, 1)});
    cases.push_back({"tall", with(rgb, 22, 100000)});
    cases.push_back({"rows past the end", with(rgb, 22, 50)});
    cases.push_back({"wide", with(rgb, 18, 0x7FFFFFFF)});
    cases.push_back({"no width", with(rgb, 18, 0)});
    cases.push_back({"negative width", with(rgb, 18, 0xFFFFFFF0u)});
    cases.push_back({"height of INT_MIN", with(rgb, 22, 0x80000000u)});
    cases.push_back({"header past the end", with(rgb, 14, 0xFFFFFFF0u)});
    cases.push_back({"short header", with(rgb, 14, 12)});
    cases.push_back({"colour table past the end", with(pal8, 46, 255 + 1000)});
    cases.push_back({"more colours than 4 bits", with(pal4, 46, 17)});
    // Two colours in the table while the pixels use indices up to 7.
    cases.push_back({"index past the table", with(pal4, 46, 2)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pf::Raster r;
        std::string why;
        EXPECT_FALSE(decode_bmp(c.bytes.data(), c.bytes.size(), r, &why));
        EXPECT_FALSE(why.empty());
    }
}

class BitmapFiles : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        char tmpl[] = "/tmp/vorn-bma-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        bitmap_folder_override = folder;
        std::string why;
        pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why);
    }
    void TearDown() override
    {
        bitmap_folder_override.clear();
        std::string cmd = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(BitmapFiles, PictureButtonsGetAFrameTextButtonsStandInForBadFiles)
{
    write("Ramp.bmp", read_bytes(kBmp + "pal8.bmp"));  // 6 x 4: no frame
    write("Big.bmp", read_bytes(kBmp + "tall.bmp"));  // 16 x 16: framed
    std::vector<std::uint8_t> bad = read_bytes(kBmp + "rgb24.bmp");
    bad[28] = 16;
    write("Bad.bmp", bad);
    ButtonBitmap ramp = load_button_bitmap("Ramp");
    EXPECT_FALSE(ramp.text_button);
    EXPECT_EQ(ramp.width, 6);
    EXPECT_EQ(ramp.height, 4);
    ButtonBitmap big = load_button_bitmap("Big");
    EXPECT_FALSE(big.text_button);
    EXPECT_EQ(big.width, 20);
    EXPECT_EQ(big.height, 20);
    for (const char* name : {"Bad", "Missing", "../bma/Ramp"}) {
        SCOPED_TRACE(name);
        ButtonBitmap t = load_button_bitmap(name);
        EXPECT_TRUE(t.text_button);
        EXPECT_EQ(t.width, pf::text_extent(pf::kFontVariable, name) + 4);
        EXPECT_EQ(t.height, 14);
        // The name is drawn in the button-text colour on the button face.
        int dark = 0;
        for (pf::Colour c : t.picture.pixels)
            dark += c != pf::sys_colour(pf::kColourButtonFace);
        EXPECT_GT(dark, 0);
    }
}

// A small fixture of button tables, as loading leaves them.
void set_tables(std::initializer_list<std::vector<std::pair<int, int>>> definitions)
{
    reset_button_bars_for_tests();
    int d = 1;
    for (const auto& buttons : definitions) {
        definition_first[d] = static_cast<int>(bar_buttons.size());
        for (auto [w, h] : buttons) {
            BarButton b;
            b.width = w;
            b.height = h;
            bar_buttons.push_back(b);
            widest_bar_button = std::max(widest_bar_button, std::abs(w));
            tallest_bar_button = std::max(tallest_bar_button, h);
        }
        definition_end[d] = static_cast<int>(bar_buttons.size());
        ++d;
    }
}

// Definition 1: A 30 x 14, B 40 x 14 (text buttons). Definition 2: C 20 x 20, D 25 x 20 starting
// the right-hand group, E 15 x 14.
TEST(BarLayout, RowsOfATextWindowAndTheMainFrame)
{
    set_tables({{{30, 14}, {40, 14}}, {{20, 20}, {-25, 20}, {15, 14}}});
    std::int8_t set[8] = {1, -2, 0, 0, 0, 0, 0, 0};
    // Top 1; A at 0, then x 31 (a text button leaves a gap of 1), B at 31. The second row
    // starts 14 + 2 lower (text windows) at 17: C at 0, D at 20 (no gap after taller buttons),
    // E at 45 sitting on the row's bottom (17 + 20 - 14). Height 17 + 20 + 1.
    BarLayout lay = lay_out_bar(1, set, 0);
    std::vector<pf::Rect> want = {{0, 1, 30, 15}, {31, 1, 71, 15}, {0, 17, 20, 37}, {20, 17, 45, 37}, {45, 23, 60, 37}};
    ASSERT_EQ(lay.buttons.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lay.buttons[i].rect, want[i]) << i;
    EXPECT_EQ(lay.height, 38);
    // The same first row on the main frame starts at 3 and is 1 higher: 3 + 14 + 1 + 1.
    std::int8_t one[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    BarLayout main = lay_out_bar(0, one, 0);
    EXPECT_EQ(main.buttons[0].rect, (pf::Rect{0, 3, 30, 17}));
    EXPECT_EQ(main.height, 19);
    // No first definition: no bar.
    std::int8_t none[8] = {0, 2, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(lay_out_bar(1, none, 0).height, 0);
}

TEST(BarLayout, CommandBarColumnsFromItsGroups)
{
    set_tables({{{30, 14}, {40, 14}}, {{20, 20}, {-25, 20}, {15, 14}}});
    std::int8_t set[8] = {1, 2, 0, 0, 0, 0, 0, 0};
    // One row: left 30 + 40 + 20 = 90, right 25 + 4 + 15 = 44. With W = 600 the right-hand
    // group starts at 600 - 44 - 4 = 552.
    bitmap_folder_override = std::string(VORN_BUILD_ROOT) + "/bin/bma";
    BarLayout lay = lay_out_bar(kEntryCommand, set, 600);
    EXPECT_EQ(lay.left, 90);
    EXPECT_EQ(lay.right, 44);
    // OK, CANCEL and HELP are 16 x 13 pictures (no frame below 15): buttons 20 x 17.
    EXPECT_EQ(lay.run_width, 20);
    EXPECT_EQ(lay.run_height, 17);
    EXPECT_EQ(lay.run_x, 90);
    EXPECT_EQ(lay.text_x, 20 + 90 + 2);
    EXPECT_EQ(lay.text_width, 600 - 20 - 44 - 90 - 12);
    std::vector<pf::Rect> want = {{0, 2, 30, 16}, {31, 2, 71, 16}, {72, 2, 92, 22}, {552, 2, 577, 22}, {577, 8, 592, 22}};
    ASSERT_EQ(lay.buttons.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lay.buttons[i].rect, want[i]) << i;
    EXPECT_EQ(lay.height, 2 + 20 + 3);

    // Without the three pictures the widest definition button (40) stands in for them.
    bitmap_folder_override = "/nonexistent-vorn-folder";
    reset_button_bars_for_tests();
    set_tables({{{30, 14}, {40, 14}}, {{20, 20}, {-25, 20}, {15, 14}}});
    BarLayout bare = lay_out_bar(kEntryCommand, set, 600);
    EXPECT_EQ(bare.run_width, 40);
    EXPECT_EQ(bare.run_height, 20);
    EXPECT_EQ(bare.text_x, 40 + 90 + 2);
    EXPECT_EQ(bare.text_width, 600 - 44 - 90 - 40 - 12);
    bitmap_folder_override.clear();
    reset_button_bars_for_tests();
}

TEST(BarTips, TwoStateTipsFollowTheAvailability)
{
    reset_button_bars_for_tests();
    two_state_tips = {{"Save the lens", "No lens to save"}};
    EXPECT_STREQ(two_state_tip(0, true), "Save the lens");
    EXPECT_STREQ(two_state_tip(0, false), "No lens to save");
    EXPECT_EQ(two_state_tip(1, true), nullptr);
    EXPECT_EQ(two_state_tip(-1, false), nullptr);
    reset_button_bars_for_tests();
}

// Bar definitions from a lists file of the test's own: 1 and 3 exist, 2 does not, 4 is empty
// and so 5 is never read.
class BarDefinitions : public ::testing::Test {
protected:
    std::string folder, saved_root;
    void SetUp() override
    {
        char tmpl[] = "/tmp/vorn-bars-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        for (const char* d : {"/bin", "/bin/tvo", "/bin/bma"})
            mkdir((folder + d).c_str(), 0755);
        std::string error;
        std::vector<ListSource> lists = {
            {"bar1", 7490, true, {{"-OK,Accept", "lis"}, {"Txt,Save~~Nothing to save", "beep"}}},
            {"bar3", 7491, true, {{"Three", "beep"}}},
            {"bar4", 7492, true, {{"EmptyMark", "x"}}},
            {"bar5", 7493, true, {{"Five", "beep"}}},
        };
        auto bytes = encode_lists_file(400, lists, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        // Our list compiler writes no empty list; the file format holds one (an entry count of
        // 0), so bar4's block is emptied by hand: its one entry's name follows the count and
        // the two offsets.
        const std::string mark = "EmptyMark";
        auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
        ASSERT_NE(at, bytes.end());
        at[-6] = 0;
        at[-5] = 0;
        std::ofstream(folder + "/bin/tvo/vralists.tvo", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::vector<std::uint8_t> ok = read_bytes(kBmp + "tall.bmp");
        std::ofstream(folder + "/bin/bma/OK.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(ok.data()), static_cast<std::streamsize>(ok.size()));
        std::vector<std::uint8_t> messages = read_bytes(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrrtmsgs.tvo");
        std::ofstream(folder + "/bin/tvo/vrrtmsgs.tvo", std::ios::binary)
            .write(reinterpret_cast<const char*>(messages.data()), static_cast<std::streamsize>(messages.size()));
        saved_root = root_dir;
        root_dir = folder;
        use_root_copies = 0;
        tvo_set_app_prefix("vr");
        ASSERT_EQ(open_message_file(), 0);
        close_lists_file();
        lists_file = ListsFile{};
        ASSERT_EQ(open_lists_file(0), 0);
        bitmap_folder_override = folder + "/bin/bma";
        std::string why;
        pf::load_ui_fonts(std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin", why);
        reset_button_bars_for_tests();
    }
    void TearDown() override
    {
        reset_button_bars_for_tests();
        bitmap_folder_override.clear();
        close_lists_file();
        lists_file = ListsFile{};
        close_message_file();
        root_dir = saved_root;
        std::string cmd = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
};

TEST_F(BarDefinitions, GapsAreSkippedAnEmptyDefinitionEndsTheLoading)
{
    ASSERT_EQ(load_bar_definitions(), 0);
    EXPECT_EQ(definition_end[1] - definition_first[1], 2);
    EXPECT_EQ(definition_end[2] - definition_first[2], 0);
    EXPECT_EQ(definition_end[3] - definition_first[3], 1);
    EXPECT_EQ(definition_end[4] - definition_first[4], 0);
    EXPECT_EQ(definition_end[5] - definition_first[5], 0);
    ASSERT_EQ(bar_buttons.size(), 3u);
    // "-OK": the picture OK.bmp (16 x 16 here, framed to 20), starting the right-hand group.
    const BarButton& ok = bar_buttons[0];
    EXPECT_FALSE(ok.bitmap.text_button);
    EXPECT_EQ(ok.width, -20);
    EXPECT_EQ(ok.height, 20);
    EXPECT_EQ(ok.tip, "Accept");
    EXPECT_EQ(ok.two_state, -1);
    EXPECT_EQ(ok.command, "lis");
    const BarButton& txt = bar_buttons[1];
    EXPECT_TRUE(txt.bitmap.text_button);
    EXPECT_EQ(txt.width, pf::text_extent(pf::kFontVariable, "Txt") + 4);
    EXPECT_EQ(txt.height, 14);
    ASSERT_EQ(txt.two_state, 0);
    EXPECT_STREQ(two_state_tip(txt.two_state, true), "Save");
    EXPECT_STREQ(two_state_tip(txt.two_state, false), "Nothing to save");
    EXPECT_EQ(widest_bar_button, std::max({20, txt.width, pf::text_extent(pf::kFontVariable, "Three") + 4}));
    EXPECT_EQ(tallest_bar_button, 20);
}

}  // namespace
