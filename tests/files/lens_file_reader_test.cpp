// The lens-file reader: headers and versions, refusals, failing lines inside and outside
// sections with their line numbers, the title line, and the rule for outside files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_trust.h"
#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/lens_file_reader.h"
#include "optics/lens/catalog_index_file.h"
#include "optics/lens/lens_data.h"
#include "platform/files.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

class LensFileReader : public test::ProgramRoad {
protected:
    // Writes the text as a file of the test's folder and opens it as the lens.
    int open_text(const std::string& text)
    {
        const std::string path = folder + "/t.len";
        EXPECT_TRUE(pf::write_file_atomic(path, text));
        take_output();
        return open_lens_from(path.c_str());
    }
    static std::string body(int image = 2)
    {
        return "LEN NEW \"read\" 0 " + std::to_string(image) + "\r\nTH   7.0\r\nNXT\r\nRD   25.0\r\nNXT\r\nEND " +
               std::to_string(image) + "\r\n";
    }
};

TEST_F(LensFileReader, HeadersVersionsAndTheUpgrade)
{
    struct Case {
        const char* first_line;
        bool header;
        const char* version;
        bool upgrade;
        unsigned len;
    } cases[] = {
        {"// VORN 6.00 12345     7     9", true, "6.00", false, 12345},
        {"// VORN 5.2     1     2     3", true, "5.2", true, 1},
        {"// VORN 5.21     1     2     3", true, "5.21", false, 1},
        {"VORN 4.50 11 0 0", true, "3.00", true, 11},   // the older form counts as 3.00
        {"// written by vorn by hand", false, "3.00", false, 0},  // product word: skipped, lines run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        ASSERT_EQ(open_text(std::string(c.first_line) + "\r\n" + body()), 0);
        EXPECT_EQ(last_lens_file_header.seen, c.header);
        EXPECT_STREQ(lens_file_version, c.version);
        EXPECT_EQ(last_lens_file_header.upgrade, c.upgrade);
        EXPECT_EQ(last_lens_file_header.len, c.len);
        EXPECT_STREQ(lens.title, "read");
        EXPECT_EQ(surface_table[1].curvature, 1.0 / 25.0);
        EXPECT_EQ(surface_table[0].thickness, 7.0);
        EXPECT_EQ(take_output().find("Error at"), std::string::npos);
    }
    // LF line ends read as well as CR LF; a version word of any length is read bounded.
    ASSERT_EQ(open_text("// VORN " + std::string(400, '9') + " 1 2 3\nLEN NEW \"lf\" 0 2\nEND 2\n"), 0);
    EXPECT_STREQ(lens.title, "lf");
    EXPECT_LT(std::strlen(lens_file_version), sizeof lens_file_version);
}

TEST_F(LensFileReader, RefusalsLeaveTheLensAsItWas)
{
    ASSERT_EQ(open_text("// VORN 6.00 0 0 0\r\n" + body()), 0);
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"just some text\r\n" + body(), "This is not a lens file"},
        {"// VORN 6.00 0 0 0\r\n" + body(151), "the largest lens of 150 surfaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(open_text(c.text), kShownMessage);
        EXPECT_NE(std::string(message_buffer_text).find(c.message), std::string::npos) << message_buffer_text;
        EXPECT_STREQ(lens.title, "read");
        EXPECT_EQ(flag_test(kBitReadingFile), 0);
        EXPECT_EQ(reading_lens_file, 0);
    }
    // The largest lens the table holds is accepted.
    EXPECT_EQ(open_text("// VORN 6.00 0 0 0\r\nLEN NEW \"big\" 0 150\r\nEND 2\r\n"), 0);
    EXPECT_STREQ(lens.title, "big");
    // A file that cannot be read names its path and changes nothing.
    EXPECT_EQ(open_lens_from((folder + "/missing.len").c_str()), kShownMessage);
    EXPECT_NE(std::string(message_buffer_text).find(folder + "/missing.len"), std::string::npos);
    EXPECT_STREQ(lens.title, "big");
}

TEST_F(LensFileReader, FailingLinesAreReportedWithTheirNumbersAndTheRestIsRead)
{
    const std::string text = "// VORN 6.00 0 0 0\r\n"          // 1
                             "LEN NEW \"fails\" 0 2\r\n"         // 2
                             "NO_SUCH_LINE 1\r\n"                // 3: fails inside the lens part, nothing skipped
                             "TH   3.0\r\n"                      // 4
                             "NXT\r\n"                           // 5
                             "RD   20.0\r\n"                     // 6
                             "NXT\r\n"                           // 7
                             "END 2\r\n"                         // 8
                             "VAR NEW\r\n"                       // 9
                             "V 1 1 0 NO_ITEM 0.0 0.0 0.0 0.0\r\n"  // 10: fails: the section is skipped to its END
                             "NOT_SEEN 1\r\n"                    // 11
                             "END\r\n"                           // 12
                             "ALSO_BAD\r\n";                     // 13: counted after the skipped lines
    ASSERT_EQ(open_text(text), 0);
    const std::string out = take_output();
    EXPECT_NE(out.find("Error at line 3:\n  NO_SUCH_LINE 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error at line 10:\n  V 1 1 0 NO_ITEM"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error at line 11"), std::string::npos) << out;
    EXPECT_NE(out.find("Error at line 13:\n  ALSO_BAD\n"), std::string::npos) << out;
    EXPECT_EQ(surface_table[0].thickness, 3.0);
    EXPECT_EQ(surface_table[1].curvature, 1.0 / 20.0);
}

TEST_F(LensFileReader, TitleFromTheFirstCommentAfterTheHeaderOnly)
{
    const std::string path = folder + "/t.len";
    ASSERT_TRUE(pf::write_file_atomic(path, "// VORN 6.00 0 0 0\r\n// first title\r\n// second\r\n" + body()));
    ASSERT_EQ(open_read_file(path), 0);
    std::string title;
    EXPECT_EQ(read_lens_file(&title), 0);
    EXPECT_EQ(title, "first title");
}

TEST_F(LensFileReader, OutsideLinesRunOnlyWhatAFileMayHold)
{
    const std::string victim = folder + "/victim.txt";
    ASSERT_TRUE(pf::write_file_atomic(victim, "keep"));
    const std::string text = "// VORN 6.00 0 0 0\r\nLEN NEW \"gift\" 0 2\r\nquit_now\r\nTH   4.0\r\nrun \"x\"\r\n"
                             "error_hook \"quit\"\r\nremove(\"" + victim + "\")\r\nNXT\r\nRD   30.0\r\nx = dll_load(\"a\")\r\n"
                             "PK TH -1\r\nTEM 25.0\r\nSPL  2\r\nSH1 1.0\r\nASP ASR  4\r\nNXT\r\nEND 2\r\n";
    ASSERT_EQ(open_text(text), 0);
    const std::string out = take_output();
    for (const char* line : {"Error at line 3:\n  quit_now", "Error at line 5:\n  run \"x\"",
                             "Error at line 6:\n  error_hook \"quit\"", "Error at line 7:\n  remove(",
                             "Error at line 10:\n  x = dll_load"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(out.find("quit_now cannot be run from a lens file."), std::string::npos) << out;
    EXPECT_EQ(out.find("[prompt]"), std::string::npos) << out;
    EXPECT_EQ(out.find("[asked]"), std::string::npos) << out;  // the spline's question became a notice
    EXPECT_TRUE(pf::file_exists(victim));
    EXPECT_EQ(surface_table[1].spline, nullptr);
    ASSERT_NE(surface_table[1].asphere, nullptr);
    // The lens lines around the refused ones all took effect, and no prompt took the defaults' place.
    EXPECT_EQ(surface_table[0].thickness, 4.0);
    EXPECT_EQ(surface_table[1].curvature, 1.0 / 30.0);
    EXPECT_EQ(surface_table[1].thickness_solve_kind, kThicknessPickup);
    EXPECT_EQ(lens.temperature, 25.0);
    EXPECT_EQ(flag_test(kBitReadingFile), 0);
    // Outside a file the same command is not refused by the rule.
    EXPECT_EQ(check_file_rule(0, CommandRecord{}), 0);
}

TEST_F(LensFileReader, FileNamesKindsAndCompletion)
{
    const std::string name = "Lens.LEN";
    EXPECT_EQ(file_kind_of_name(name), 1);
    EXPECT_EQ(name, "Lens.LEN");  // compared without changing the user's name
    EXPECT_EQ(file_kind_of_name("a.Vrn"), 1);
    EXPECT_EQ(file_kind_of_name("notes"), 0);
    EXPECT_EQ(file_kind_of_name("dir.d/notes"), 0);
    EXPECT_EQ(file_kind_of_name("x.unknown"), 0);

    ResolvedFileName r = resolve_file_name(1, 2, "", "/abs/dir/c");
    EXPECT_TRUE(r.absolute);
    EXPECT_EQ(r.path, "/abs/dir/c.len");
    r = resolve_file_name(0, 2, "", "/abs/p.VRN");
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.path, "/abs/p.VRN");
    r = resolve_file_name(5, 2, "", "/abs/raw");
    EXPECT_EQ(r.path, "/abs/raw");
    r = resolve_file_name(1, 2, "", "a\\b\\c");
    EXPECT_FALSE(r.absolute);
    EXPECT_EQ(r.path, folder + "/a/b/c.len");  // in the lens folder, separators turned
    EXPECT_EQ(resolve_file_name(3, 2, "", "run.vrn").kind, 3);  // only text names become lenses by ".vrn"
    EXPECT_EQ(resolve_file_name(0, 2, "", "notes").path.substr(folder.size()), "/notes.txt");
}

TEST_F(LensFileReader, FolderListingsSortedAndBounded)
{
    for (const char* f : {"b.len", "A.len", "c.txt", "d.VRN"}) ASSERT_TRUE(pf::write_file_atomic(folder + "/" + f, ""));
    for (const char* d : {"Zdir", "adir"}) ASSERT_TRUE(pf::make_directory(folder + "/" + d));
    std::vector<std::string> names;
    ASSERT_EQ(read_folder_sorted(names, folder, 1500, 0, "*.len", "*.vrn"), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"A.len", "b.len", "d.VRN"}));  // case does not sort
    ASSERT_EQ(read_folder_sorted(names, folder, 1500, 1, "*.len", ""), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"..", "adir", "Zdir"}));
    ASSERT_EQ(read_folder_sorted(names, folder, 1500, 2, "*.txt", ""), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"[adir]", "[Zdir]", "c.txt"}));
    EXPECT_EQ(read_folder_sorted(names, folder + "/none", 1500, 0, "*", ""), kShownMessage);

    // The image and slider-set choices of an empty folder offer "No files found".
    set_pref_string(kPrefDataDirectory, folder.c_str());
    ASSERT_TRUE(pf::make_directories(folder + "/bin/vrw"));
    ASSERT_EQ(list_layout_files(), 0);
    ASSERT_EQ(current_list_count, 1);
    EXPECT_STREQ(current_list[0].name, "No files found");

    // 1497 names are listed; one more is too many.
    const std::string many = folder + "/many";
    ASSERT_TRUE(pf::make_directory(many));
    auto touch = [](const std::string& path) { return pf::open_file(path, "w") != nullptr; };
    for (int i = 0; i < 1497; ++i) ASSERT_TRUE(touch(many + "/f" + std::to_string(i) + ".len"));
    EXPECT_EQ(read_folder_sorted(names, many, 1500, 0, "*.len", ""), 0);
    EXPECT_EQ(names.size(), 1497u);
    ASSERT_TRUE(touch(many + "/f1497.len"));
    EXPECT_EQ(read_folder_sorted(names, many, 1500, 0, "*.len", ""), kMsgTooManyNames);
    for (int i = 0; i <= 1497; ++i) pf::remove_file(many + "/f" + std::to_string(i) + ".len");
    pf::remove_directory(many);
    for (const char* d : {"Zdir", "adir", "bin/vrw", "bin"}) pf::remove_directory(folder + "/" + d);
}

TEST_F(LensFileReader, SavingNamesThePathItCannotWrite)
{
    const std::string path = folder + "/no-such-folder/x.len";
    EXPECT_EQ(save_lens_to(path.c_str()), kShownMessage);
    EXPECT_NE(std::string(message_buffer_text).find(path), std::string::npos) << message_buffer_text;
    EXPECT_FALSE(pf::file_exists(path));
    EXPECT_FALSE(write_file_open());
    // A good save leaves no temporary file beside the lens file (the folder is the test's
    // glass folder too, which holds the index of the shared catalogs).
    ASSERT_EQ(save_lens_to((folder + "/good.len").c_str()), 0);
    auto entries = pf::list_directory(folder);
    ASSERT_TRUE(entries);
    std::erase_if(*entries, [](const pf::DirEntry& e) { return e.name == kCatalogIndexName; });
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "good.len");
}

}  // namespace
}  // namespace vr
