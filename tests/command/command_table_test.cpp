/*
 * Encodes command-table records, writes them as a file into test folders and reads them back by
 * row. Looking up a row's flags loads its record into a one-row cache, and ctable_find_text then
 * searches that cached record by a pair of keys, so the flags call has to come first. Damaged
 * files must give either the right flags or -1 with an empty cache. The last test does the same
 * round trip with the table built from the installed sources.
 */
#include "framework/command/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/command/tvo_fixture.h"

namespace vr {
namespace {

class CommandTable : public vr_test::TvoFolders {
protected:
    void SetUp() override
    {
        TvoFolders::SetUp();
        // The cache is global and could still hold a row from another test's file, so it is
        // emptied before and after each test.
        clear_command_table_cache();
    }
    void TearDown() override
    {
        clear_command_table_cache();
        TvoFolders::TearDown();
    }
    // The keys are plain byte values, written here both as characters and as numbers: 91 is '[',
    // 92 the backslash and 93 ']'. The row numbers leave gaps on purpose for the lookups of rows
    // without a record, and row 9 has neither flags nor texts.
    std::vector<CommandTableSource> records = {
        {3, 0x80 | 5, {{'[', ']', "Header"}, {93, 92, "Surface\tRadius"}, {1, '\\', "Label one"}}},
        {7, 2, {{91, '\\', "Dialog title"}}},
        {9, 0, {}},
    };
    std::string file()
    {
        std::string error;
        auto bytes = encode_command_table(records, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(CommandTable, FlagsAndTextsOfEachRow)
{
    put(root, kCommandTableFile, file());
    for (const CommandTableSource& r : records) {
        // The lookup leaves out the top bit, while the cached record keeps it: row 3 is stored as
        // 0x85, gives 5 here and 0x85 on the next line.
        EXPECT_EQ(command_table_flags(r.row), r.flags & 0x7f) << r.row;
        EXPECT_EQ(command_table_record_flags(), r.flags);
        for (const CommandTableText& t : r.texts) {
            const char* text = ctable_find_text(t.key_a, t.key_b);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text, t.text);
        }
        EXPECT_EQ(ctable_find_text('z', 'z'), nullptr);
    }
    // Rows without a record, and rows past the table, give -1 and leave nothing cached.
    for (int row : {0, 4, 8, 10, 5000, -1}) {
        EXPECT_EQ(command_table_flags(row), -1) << row;
        EXPECT_EQ(ctable_cached_row, -1) << row;
        EXPECT_EQ(ctable_find_text('[', ']'), nullptr);
    }
    // The same row twice opens the file once.
    int opens = ctable_file_opens;
    // The last row asked for above was -1, which left the cache empty, so the first call opens the
    // file and the second is answered from the cache.
    command_table_flags(3);
    command_table_flags(3);
    EXPECT_EQ(ctable_file_opens, opens + 1);
}

TEST_F(CommandTable, OnlyTheInstallationCopyAndDamagedFiles)
{
    // With the table in the data folder alone, row 3 is not found.
    put(data, kCommandTableFile, file());
    EXPECT_EQ(command_table_flags(3), -1);
    std::string f = file();
    // Cuts the file at each possible length. A cut behind the record of row 3 may still give its
    // flags, 5; a cut that harms it must give -1, never some other number.
    for (std::size_t cut = 0; cut < f.size(); ++cut) {
        put(root, kCommandTableFile, f.substr(0, cut));
        // Without this a row loaded from a longer or shorter file would answer in place of the
        // file just written.
        clear_command_table_cache();
        int r = command_table_flags(3);
        EXPECT_TRUE(r == -1 || r == 5) << cut;
        if (r == -1) {
            EXPECT_EQ(ctable_cached_row, -1);
        }
    }
    // A text offset outside the record refuses the record.
    std::string bad = f;
    // The row index starts at byte 8 and has three bytes for each row, high byte first, so row 3
    // is at 8 + 9. The casts keep a byte above 0x7f from becoming negative and filling the higher
    // bits.
    std::size_t rec = (static_cast<unsigned char>(bad[8 + 9]) << 16) | (static_cast<unsigned char>(bad[8 + 10]) << 8) |
                      static_cast<unsigned char>(bad[8 + 11]);
    // One byte changes and the file keeps its length, so the refusal comes from the offset and not
    // from a short read.
    bad[rec + 2 + 2 + 2] = '\x7f';
    put(root, kCommandTableFile, bad);
    clear_command_table_cache();
    EXPECT_EQ(command_table_flags(3), -1);
}

TEST(CommandTableWriter, Limits)
{
    std::string error;
    // An empty result means that the records were refused: here for two records of the same row,
    // then for a text of 2600 characters. A text of 2590 still fits.
    EXPECT_TRUE(encode_command_table({{1, 0, {}}, {1, 0, {}}}, &error).empty());
    EXPECT_TRUE(encode_command_table({{1, 0, {{1, 1, std::string(2600, 'x')}}}}, &error).empty());
    EXPECT_FALSE(encode_command_table({{1, 0, {{1, 1, std::string(2590, 'x')}}}}, &error).empty());
}

}  // namespace
}  // namespace vr

#include "platform/files.h"
#include "tools/mpx/compiler_run.h"
#include "tools/mpx/definitions_source.h"

namespace vr {
namespace {

// Every command-table row of the installed sources comes back from the built file.
TEST(BuiltCommandTable, EveryRowOfTheSourcesLoadsBack)
{
    mpz::DefinitionsCompile c;
    std::string dir = std::string(VORN_BUILD_ROOT) + "/public/mpx";
    auto files = pf::list_directory(dir);
    ASSERT_TRUE(files);
    for (const auto& f : *files) {
        const std::string text = pf::read_file(dir + "/" + f.name).value_or("");
        // Function sources are left out, as they hold code and not table rows. The remaining
        // definition files add their rows to the same compile, which must be finished before its
        // table is used.
        if (mpz::source_kind(f.name) == mpz::SourceKind::Definitions && !mpz::is_function_source(text))
            mpz::read_definitions_source(f.name, text, c);
    }
    ASSERT_TRUE(mpz::finish_definitions(c));
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(c.ctable.empty());
    // root_dir is global and is pointed at the build tree for the lookups, so the old value is
    // kept to be put back.
    std::string saved_root = root_dir;
    root_dir = VORN_BUILD_ROOT;
    tvo_set_app_prefix("vr");
    for (const CommandTableSource& r : c.ctable) {
        // Emptied for each row, so its flags and texts come from the built file.
        clear_command_table_cache();
        EXPECT_EQ(command_table_flags(r.row), r.flags & 0x7f) << r.row;
        for (const CommandTableText& t : r.texts) {
            const char* text = ctable_find_text(t.key_a, t.key_b);
            ASSERT_NE(text, nullptr) << r.row;
            EXPECT_EQ(text, t.text);
        }
    }
    clear_command_table_cache();
    root_dir = saved_root;
}

}  // namespace
}  // namespace vr
