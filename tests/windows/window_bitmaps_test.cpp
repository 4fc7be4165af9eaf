// Window snapshots: numbered files that never replace an earlier one, the text surface inside
// its black frame, and the refusal while a lens file is read.
#include "framework/windows/window_bitmaps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/preferences.h"
#include "framework/windows/text_views.h"
#include "platform/files.h"
#include "tests/command/installation_files.h"

namespace vr {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Joins four bytes, lowest first: 76 00 00 00 in hex gives 118. Each char goes through uint8_t so
// that a negative one does not spread its sign bits, and the top byte is widened to unsigned
// before the shift by 24, which could overflow an int. There is no bounds check, so at + 3 must
// lie inside the string.
std::uint32_t le32(const std::string& s, std::size_t at)
{
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
           static_cast<std::uint8_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

// Gives each test its own temporary data folder and snapshot numbering that starts afresh. The
// preferences are laid out before the data directory is set in them.
class WindowBitmaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(files.open(), "");
        preferences_reset();
        ASSERT_EQ(layout_preferences(), 0);
        ASSERT_EQ(init_text_views(), 0);
        // mkdtemp writes the folder's final name over the X's, so the template has to be a
        // writable array.
        char tmpl[] = "/tmp/vorn_bitmaps_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        set_pref_string(kPrefDataDirectory, dir.c_str());
        reset_window_bitmaps_for_tests();
    }
    void TearDown() override
    {
        // The reading flag is global and would make a later test's snapshots be refused.
        flag_clear(kBitReadingFile);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        files.close();
    }
    test::InstallationFiles files;
    std::string dir;
};

TEST_F(WindowBitmaps, TheThirdSnapshotIsTheThirdNumberAndNoEarlierFileIsReplaced)
{
    std::string path;
    for (const char* name : {"0001.bmp", "0002.bmp", "0003.bmp"}) {
        ASSERT_EQ(save_window_bitmap(0, &path), 0) << message_buffer();
        EXPECT_EQ(path, dir + "/" + name);
    }
    const std::string bytes = slurp(dir + "/0003.bmp");
    // Stops the test before the header fields are read from a file too short to hold them. In a
    // 16-colour BMP the pixels start at 14 + 40 + 16 * 4 = 118: file header, info header and
    // palette.
    ASSERT_GT(bytes.size(), 118u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 10), 118u);
    EXPECT_EQ(le32(bytes, 30), 2u) << "BI_RLE4";
    // The text surface, one pixel of black frame round it.
    const pf::Raster& surface = text_view_picture(sheet_view_number);
    EXPECT_EQ(le32(bytes, 18), static_cast<std::uint32_t>(surface.width + 2));
    EXPECT_EQ(le32(bytes, 22), static_cast<std::uint32_t>(surface.height + 2));
    // The screen's pixels per metre: 1280 pixels on 339 mm, 1024 on 271 mm.
    EXPECT_EQ(le32(bytes, 38), 1280u * 1000 / 339);
    // Integer division cuts the fractions: 3775 pixels per metre across and 3778 down.
    EXPECT_EQ(le32(bytes, 42), 1024u * 1000 / 271);

    // The next run starts counting again, but the user's files stay as they are.
    reset_window_bitmaps_for_tests();
    // Leaves a gap at 1, with 2 and 3 taken. The first save fills the gap; the second must pass
    // over both existing files and lands on 4.
    pf::remove_file(dir + "/0001.bmp");
    std::ofstream(dir + "/0003.bmp", std::ios::trunc) << "mine";
    ASSERT_EQ(save_window_bitmap(0, &path), 0);
    EXPECT_EQ(path, dir + "/0001.bmp");
    ASSERT_EQ(save_window_bitmap(0, &path), 0);
    EXPECT_EQ(path, dir + "/0004.bmp");
    EXPECT_EQ(slurp(dir + "/0003.bmp"), "mine");
}

TEST_F(WindowBitmaps, NoSnapshotWhileALensFileIsRead)
{
    flag_set(kBitReadingFile);
    EXPECT_EQ(save_window_bitmap(0), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("may not write window bitmaps"), std::string::npos) << message_buffer();
    EXPECT_FALSE(pf::file_exists(dir + "/0001.bmp"));
    // An unwritable folder is named.
    flag_clear(kBitReadingFile);
    // The folder does not exist, so the file cannot be created. Nothing was saved before in this
    // test, so the message names number 0001.
    set_pref_string(kPrefDataDirectory, (dir + "/missing").c_str());
    EXPECT_EQ(save_window_bitmap(0), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find(dir + "/missing/0001.bmp"), std::string::npos) << message_buffer();
}

}  // namespace
}  // namespace vr
