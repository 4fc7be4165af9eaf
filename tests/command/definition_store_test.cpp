/*
 * Checks how .tvo files are located, opened and read, including which of two folders supplies
 * them. A fixture provides a root and a data folder and installs a reporter that collects messages
 * in a shared vector. The tests put small files there, open them by name and read them in file
 * order, because the store keeps one current file with one position. Opening returns an error code
 * without reporting. A short read closes the file quietly, and the loader's closing call turns
 * that into one report.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "platform/env.h"
#include "tests/command/tvo_fixture.h"

namespace {

using vr_test::TvoFolders;

// Stands at namespace scope because the reporter is a plain function without a context argument.
// It outlives a single test, so SetUp empties it.
std::vector<std::pair<int, std::string>> reports;
void record(int message, const char* path) { reports.emplace_back(message, path); }

class DefinitionStore : public TvoFolders {
protected:
    void SetUp() override
    {
        TvoFolders::SetUp();
        reports.clear();
        vr::tvo_set_reporter(record);
    }
};

TEST_F(DefinitionStore, PathsFollowTheFolderAndThePrefix)
{
    vr::tvo_make_path(vr::kRootFolder, "rtdefs.tvo");
    EXPECT_EQ(vr::tvo_current_path(), root + "/bin/tvo/vrrtdefs.tvo");
    vr::tvo_make_path(vr::kDataFolder, "usmsgs.tvo");
    EXPECT_EQ(vr::tvo_current_path(), data + "/bin/tvo/vrusmsgs.tvo");
}

// Both variables must be set, and their names are the upper-case prefix followed by ROOT or DATA.
// A backslash in a value comes back as a slash.
TEST_F(DefinitionStore, FolderVariablesAreNamedAfterThePrefix)
{
    pf::unset_env("VRROOT");
    pf::set_env("VRDATA", data);
    EXPECT_EQ(vr::tvo_init_dirs(), vr::kTvoNoEnvironment);
    pf::set_env("VRROOT", root);
    pf::unset_env("VRDATA");
    EXPECT_EQ(vr::tvo_init_dirs(), vr::kTvoNoEnvironment);
    pf::set_env("VRDATA", data + "\\sub");
    // Emptied so that the check below can pass only if tvo_init_dirs fills it again.
    vr::root_dir.clear();
    EXPECT_EQ(vr::tvo_init_dirs(), 0);
    EXPECT_EQ(vr::root_dir, root);
    EXPECT_EQ(vr::data_dir, data + "/sub");
    // Another application prefix reads other variables.
    vr::tvo_set_app_prefix("zq");
    EXPECT_EQ(vr::tvo_init_dirs(), vr::kTvoNoEnvironment);
    pf::set_env("ZQROOT", "/a");
    pf::set_env("ZQDATA", "/b");
    EXPECT_EQ(vr::tvo_init_dirs(), 0);
    EXPECT_EQ(vr::root_dir, "/a");
    pf::unset_env("ZQROOT");
    pf::unset_env("ZQDATA");
}

TEST_F(DefinitionStore, AnOlderUserCopyMakesEveryLoaderTakeTheInstallation)
{
    struct Case {
        const char* what;
        long data_time;   // 0: no data copy
        long root_time;   // 0: no root copy of the name
        long alt_time;    // 0: no root copy of the alternative
        // Value of use_root_copies after the check: 4 once the user copy is found stale, else 0.
        int expected;
    };
    // Only a strictly older data copy counts: 1000 against 2000 gives 4, 1000 against 1000 gives
    // 0. The alternative matters only when the name itself has no root copy, so 1500 against 1000
    // stays 0 although the alternative has 2000.
    const Case cases[] = {
        {"user copy newer", 2000, 1000, 0, 0},
        {"user copy older", 1000, 2000, 0, 4},
        {"same age", 1000, 1000, 0, 0},
        {"no user copy", 0, 2000, 0, 0},
        {"older than the alternative", 1000, 0, 2000, 4},
        {"newer than the alternative", 3000, 0, 2000, 0},
        {"the name wins over the alternative", 1500, 1000, 2000, 0},
        {"nothing to compare with", 1000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A time of 0 merely skips the put, so files of the previous case must go first. The
        // quotes end before the wildcard so that the shell still expands it.
        std::system(("rm -f '" + root + "'/bin/tvo/* '" + data + "'/bin/tvo/*").c_str());
        if (c.data_time) put(data, "usmsgs.tvo", "x", c.data_time);
        if (c.root_time) put(root, "usmsgs.tvo", "x", c.root_time);
        if (c.alt_time) put(root, "rtmsgs.tvo", "x", c.alt_time);
        vr::use_root_copies = 0;
        vr::tvo_check_user_copy("usmsgs.tvo", "rtmsgs.tvo");
        EXPECT_EQ(vr::use_root_copies, c.expected) << c.what;
    }
    // Start-up tests the lists and definitions too: one stale file is enough.
    std::system(("rm -f '" + root + "'/bin/tvo/* '" + data + "'/bin/tvo/*").c_str());
    put(data, "rtdefs.tvo", "x", 1000);
    put(root, "rtdefs.tvo", "x", 5000);
    pf::set_env("VRROOT", root);
    pf::set_env("VRDATA", data);
    vr::use_root_copies = 0;
    EXPECT_EQ(vr::tvo_init_dirs(), 0);
    EXPECT_EQ(vr::use_root_copies, 4);
}

TEST_F(DefinitionStore, OpenTestsTheTagAndClosesOnFailure)
{
    // The length is given because the bytes contain a NUL: eight of tag with its terminator, then
    // two of data. In nonul.tvo an X replaces that terminator, which makes the tag wrong.
    std::string good("tvms_01\0\x01\x02", 10);
    put(root, "good.tvo", good);
    put(root, "short.tvo", "tvms_");
    put(root, "nonul.tvo", "tvms_01X\x01\x02");
    EXPECT_EQ(vr::tvo_open(vr::kRootFolder, "good.tvo", "tvms_01"), 0);
    EXPECT_TRUE(vr::tvo_is_open());
    EXPECT_EQ(vr::tvo_read_be16(), 0x0102);

    struct Case {
        const char* name;
        const char* tag;
        int expected;
    };
    const Case cases[] = {
        {"good.tvo", "tvdo_01", vr::kTvoWrongTag},
        {"nonul.tvo", "tvms_01", vr::kTvoWrongTag},
        {"short.tvo", "tvms_01", vr::kTvoDamaged},
        {"missing.tvo", "tvms_01", vr::kTvoCannotOpen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vr::tvo_open(vr::kRootFolder, c.name, c.tag), c.expected) << c.name;
        EXPECT_FALSE(vr::tvo_is_open()) << c.name;
        // The path survives a failed open, so that a report can still name the file.
        EXPECT_EQ(vr::tvo_current_path(), root + "/bin/tvo/vr" + c.name);
    }
    // Without a tag nothing is read: the first byte is still there.
    EXPECT_EQ(vr::tvo_open(vr::kRootFolder, "short.tvo", nullptr), 0);
    EXPECT_EQ(vr::tvo_read_u8(), 't');
    EXPECT_TRUE(reports.empty());
}

TEST_F(DefinitionStore, ReadersKeepTheirByteOrderAndGoQuietAfterAShortRead)
{
    std::string bytes("tvcl_01\0", 8);
    // The literal is split before abc because a, b and c are hex digits and would otherwise join
    // the last escape. The length is 15 + 3 = 18.
    bytes += std::string("\x81\x12\x34\x34\x12\xfe\xff\x78\x56\x34\x12\xff\xff\xff\xff" "abc", 18);
    bytes += "\x09";  // the last byte: the 4-byte read after it comes short
    put(data, "code.tvo", bytes);
    ASSERT_EQ(vr::tvo_open(vr::kDataFolder, "code.tvo", "tvcl_01"), 0);
    EXPECT_EQ(vr::tvo_read_u8(), 0x81);
    EXPECT_EQ(vr::tvo_read_be16(), 0x1234);
    EXPECT_EQ(vr::tvo_read_le16(), 0x1234);
    EXPECT_EQ(vr::tvo_read_le16(), -2);  // LE16 counts are signed
    EXPECT_EQ(vr::tvo_read_le32(), 0x12345678);
    EXPECT_EQ(vr::tvo_read_le32(), -1);
    char three[4] = {};
    EXPECT_EQ(vr::tvo_read_block(three, 3), 3u);
    EXPECT_STREQ(three, "abc");
    EXPECT_EQ(vr::tvo_read_le32(), 0);  // one byte left: short, the file is closed
    EXPECT_FALSE(vr::tvo_is_open());
    EXPECT_EQ(vr::tvo_read_u8(), 0);
    EXPECT_EQ(vr::tvo_read_be16(), 0);
    EXPECT_EQ(vr::tvo_read_block(three, 2), 0u);
    EXPECT_TRUE(reports.empty());
    // The file was already closed by the short read, so even message 0 yields -1 and a damage
    // report. A loader can therefore read on unchecked and ask once at the end.
    EXPECT_EQ(vr::tvo_close_error(0), -1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, vr::kTvoDamaged);
    EXPECT_EQ(reports[0].second, data + "/bin/tvo/vrcode.tvo");
}

TEST_F(DefinitionStore, CloseWithErrorAlwaysClosesAndReportsTheGivenMessage)
{
    put(root, "a.tvo", std::string("tval_11\0zz", 10));
    ASSERT_EQ(vr::tvo_open(vr::kRootFolder, "a.tvo", "tval_11"), 0);
    EXPECT_EQ(vr::tvo_close_error(0), 0);  // open: closed quietly
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(vr::tvo_open(vr::kRootFolder, "a.tvo", "tval_11"), 0);
    EXPECT_EQ(vr::tvo_close_error(vr::kTvoWrongTag), -1);
    EXPECT_FALSE(vr::tvo_is_open());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, vr::kTvoWrongTag);
}

TEST_F(DefinitionStore, ReadAllocFillsABlockOrReportsTheShortRead)
{
    put(root, "b.tvo", std::string("tvct_01\0hello", 13));
    ASSERT_EQ(vr::tvo_open(vr::kRootFolder, "b.tvo", "tvct_01"), 0);
    // A size of zero gives null but is no failure: the file stays open and the next read continues
    // at the same place.
    EXPECT_EQ(vr::tvo_read_alloc(0), nullptr);
    char* block = static_cast<char*>(vr::tvo_read_alloc(3));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 3), "hel");
    std::free(block);
    EXPECT_TRUE(reports.empty());
    // Of 13 bytes the tag took 8 and the first block 3, so five cannot be had.
    EXPECT_EQ(vr::tvo_read_alloc(5), nullptr);  // two bytes left
    EXPECT_FALSE(vr::tvo_is_open());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, vr::kTvoDamaged);
}

TEST_F(DefinitionStore, AHandleTakenByALoaderLeavesNoCurrentFile)
{
    put(root, "rtmsgs.tvo", std::string("tvms_01\0\x00\x05", 10));
    ASSERT_EQ(vr::tvo_open(vr::kRootFolder, "rtmsgs.tvo", "tvms_01"), 0);
    // Ownership passes to the caller with the position kept just behind the tag, so the next bytes
    // are 0 and 5.
    pf::File kept = vr::tvo_take_file();
    EXPECT_FALSE(vr::tvo_is_open());
    EXPECT_EQ(vr::tvo_read_u8(), 0);
    EXPECT_EQ(std::fgetc(kept.get()), 0);
    EXPECT_EQ(std::fgetc(kept.get()), 5);
}

TEST(TextHelpers, CaseConversionAndTheTemporaryFolder)
{
    char text[] = "Lens_File 12 Ab";
    EXPECT_STREQ(vr::lower_case_text(text), "lens_file 12 ab");
    EXPECT_STREQ(vr::upper_case_text(text), "LENS_FILE 12 AB");
    EXPECT_EQ(vr::with_trailing_separator("/tmp"), "/tmp/");
    EXPECT_EQ(vr::with_trailing_separator("/tmp/"), "/tmp/");
    std::string temp = vr::get_temp_dir();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(pf::is_directory(temp));
}

}  // namespace
