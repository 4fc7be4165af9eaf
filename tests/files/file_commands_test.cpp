// The start-up lens's argument and folder, the recent files, new and perfect lenses, inserting
// a lens file and setting the lens folder, run through the program's own handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <sstream>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "optics/files/change_detection.h"
#include "optics/files/file_commands.h"
#include "optics/files/file_layer.h"
#include "optics/files/startup_lens.h"
#include "optics/lens/lens_data.h"
#include "platform/files.h"
#include "platform/ui_headless.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

TEST(StartupLens, ArgumentSplitByTheCommandLineIsJoinedAgain)
{
    struct Case {
        std::vector<const char*> args;  // argv[0] is the program
        const char* name;
    } cases[] = {
        {{"vorn"}, ""},
        {{"vorn", "/l/a.len"}, "/l/a.len"},
        {{"vorn", "/l/A.VRN"}, "/l/A.VRN"},
        {{"vorn", "/my", "lenses/b.len"}, "/my lenses/b.len"},
        {{"vorn", "/my", "long", "path/c.LEN", "more"}, "/my long path/c.LEN"},
        {{"vorn", ".len"}, ""},             // four characters are no name
        {{"vorn", "notes.txt", "x"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(lens_argument_name(static_cast<int>(argv.size()), argv.data()), c.name);
    }
    // The lens folder of an opened path; a drive's root folder keeps its separator.
    EXPECT_EQ(lens_folder_of("/home/u/lenses/a.len"), "/home/u/lenses");
    EXPECT_EQ(lens_folder_of("/a.len"), "/");
    EXPECT_EQ(lens_folder_of("C:\\a.len"), "C:\\");
    EXPECT_EQ(lens_folder_of("a.len"), "");
}

class FileCommands : public test::ProgramRoad {};

TEST_F(FileCommands, RecentFilesMoveUpAndFallOut)
{
    for (int i = 0; i < 4; ++i) set_pref_string(kPrefRecentFile1 + i, "");
    auto recent = [] {
        std::vector<std::string> r;
        for (int i = 0; i < 4; ++i) r.push_back(pref_string(kPrefRecentFile1 + i) ? pref_string(kPrefRecentFile1 + i) : "");
        return r;
    };
    struct Step {
        const char* add;
        std::vector<std::string> after;
    } steps[] = {
        {"/a.len", {"/a.len", "", "", ""}},
        {"/b.len", {"/b.len", "/a.len", "", ""}},
        {"/c.len", {"/c.len", "/b.len", "/a.len", ""}},
        {"/d.len", {"/d.len", "/c.len", "/b.len", "/a.len"}},
        // The name in place 3, in another case: to place 1, places 1 and 2 down, place 4 kept.
        {"/B.LEN", {"/B.LEN", "/d.len", "/c.len", "/a.len"}},
        {"/B.LEN", {"/B.LEN", "/d.len", "/c.len", "/a.len"}},
        {"/e.len", {"/e.len", "/B.LEN", "/d.len", "/c.len"}},  // the oldest falls out
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.add);
        mru_add(s.add);
        EXPECT_EQ(recent(), s.after);
    }
}

TEST_F(FileCommands, PerfectLens)
{
    // The worked case: f = 100, m = -1, a = 0.1.
    ASSERT_EQ(run("new_lens perfect 2 0 100 -1 0.1"), 0) << take_output();
    EXPECT_EQ(lens.image_surface, 3);
    EXPECT_NEAR(lens.entrance_beam_radius, 20.0 / std::sqrt(0.99), 1e-12);
    EXPECT_NEAR(lens.entrance_beam_radius, 20.10076, 5e-6);
    EXPECT_DOUBLE_EQ(surface_table[0].thickness, 200.0);
    EXPECT_DOUBLE_EQ(lens.object_height, -2e-4);
    ASSERT_NE(surface_table[2].perfect_lens, nullptr);
    EXPECT_DOUBLE_EQ(surface_table[2].perfect_lens->focal_length, 100.0);
    EXPECT_DOUBLE_EQ(surface_table[2].perfect_lens->magnification, -1.0);
    EXPECT_STREQ(surface_table[2].note, "PERFECT");
    EXPECT_EQ(surface_table[1].group_position, 1);
    EXPECT_EQ(surface_table[2].group_position, 3);
    EXPECT_EQ(std::string(pref_string(kPrefLensFile)), folder + "/perfect.len");

    // f = 0 becomes 1.0 and a of 0 or less 0.05; an object at infinity (m = 0) keeps surface 0.
    struct Case {
        double f, m, a;
        double focal, radius;
        bool finite;
    } cases[] = {
        {0, -1, 0.1, 1.0, 0.2 / std::sqrt(0.99), true},
        {50, 0, 0, 50.0, 0.05 * 50, false},
        {50, 0, -3, 50.0, 0.05 * 50, false},
        {10, 1, 0.2, 10.0, 1.0, false},  // m = 1: a zero radius becomes 1.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        const PerfectLensStart p = perfect_lens_start(c.f, c.m, c.a);
        EXPECT_DOUBLE_EQ(p.focal_length, c.focal);
        EXPECT_NEAR(p.entrance_beam_radius, c.radius, 1e-12);
        EXPECT_EQ(p.finite_object, c.finite);
    }
}

TEST_F(FileCommands, NewLensNames)
{
    struct Case {
        const char* given;
        std::string path;  // "" refused
    } cases[] = {
        {"blank", folder + "/blank.len"},
        {"sub\\blank.vrn", folder + "/sub/blank.vrn"},
        {"/abs/x.len", "/abs/x.len"},
        {"bad|name", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(new_lens_file_name(c.given), c.path);
    }
    ASSERT_EQ(run("new_lens blank 0 4"), 0) << take_output();
    EXPECT_EQ(lens.image_surface, 5);
    EXPECT_STREQ(lens.title, "New lens");
    take_output();
    EXPECT_NE(run("new_lens \"bad|name\""), 0);
    EXPECT_NE(take_output().find("bad|name is not a valid lens file name."), std::string::npos);
    EXPECT_EQ(lens.image_surface, 5);  // the refused name changed nothing
}

TEST_F(FileCommands, InsertingALensFile)
{
    // A 3-surface lens (image surface 4) with its own general data and wavelengths.
    ASSERT_EQ(run("len new"), 0);
    run_all({"ebr 2", "wv 0.4 0.5", "nxt", "rd 11", "th 1", "nxt", "rd 22", "th 2", "ast", "nxt", "rd 33",
             "th 3", "nxt", "end"});
    ASSERT_EQ(lens.image_surface, 4);
    const std::string part = folder + "/part.len";
    ASSERT_EQ(run("save . " + part), 0) << take_output();

    // The lens it goes into: surfaces 1 .. 3, the stop on 3, its own wavelengths and aperture.
    ASSERT_EQ(run("len new"), 0);
    run_all({"ebr 5", "nxt", "rd 100", "th 10", "nxt", "rd 200", "th 20", "nxt", "rd 300", "th 30", "ast",
             "nxt", "end"});
    const int stop = lens.aperture_stop_surface;
    const int wavelengths = lens.wavelength_count;
    const double first_wavelength = lens.wavelength_table[0].wavelength;
    ASSERT_EQ(run("insert_file 1 2 . " + part + " 1"), 0) << take_output();
    EXPECT_EQ(lens.image_surface, 7);
    const double curvatures[] = {1 / 100.0, 1 / 11.0, 1 / 22.0, 1 / 33.0, 1 / 200.0, 1 / 300.0};
    for (int s = 1; s <= 6; ++s) {
        SCOPED_TRACE(s);
        EXPECT_NEAR(surface_table[s].curvature, curvatures[s - 1], 1e-15);
    }
    EXPECT_DOUBLE_EQ(lens.entrance_beam_radius, 5.0);
    EXPECT_EQ(lens.wavelength_count, wavelengths);
    EXPECT_DOUBLE_EQ(lens.wavelength_table[0].wavelength, first_wavelength);
    // The old stop moved with its surface; the inserted "AST" line was not run.
    EXPECT_EQ(lens.aperture_stop_surface, stop + 3);

    // A file without "LEN NEW" whose surface changes the wavelengths: they are put back all the
    // same (the file's END would restore only what its "LEN NEW" saved).
    const std::string bare = folder + "/bare.len";
    ASSERT_TRUE(pf::write_file_atomic(bare, "NXT\r\nRD 5.0\r\nWV 0.9\r\nNXT\r\nEND\r\n"));
    ASSERT_EQ(run("insert_file 1 2 . " + bare + " 1"), 0) << take_output();
    EXPECT_EQ(lens.wavelength_count, wavelengths);
    EXPECT_DOUBLE_EQ(lens.wavelength_table[0].wavelength, first_wavelength);
    EXPECT_NEAR(surface_table[2].curvature, 0.2, 1e-15);

    // Lines after the file's END that start another surface and change the wavelengths (found
    // by the fuzzer): the wavelengths are still the lens's own afterwards.
    const std::string after_end = folder + "/after_end.len";
    ASSERT_TRUE(pf::write_file_atomic(after_end, "LEN NEW \"part\" 0 3\r\nNXT\r\nTH 1.0\r\nNXT\r\nEND 4\r\n"
                                                 "NXT\r\nWV 0.5\r\nEND 4\r\n"));
    run("insert_file 1 2 . " + after_end + " 1");
    take_output();
    EXPECT_EQ(lens.wavelength_count, wavelengths);
    EXPECT_DOUBLE_EQ(lens.wavelength_table[0].wavelength, first_wavelength);
}

TEST_F(FileCommands, LensFolder)
{
    ASSERT_TRUE(pf::make_directory(folder + "/sub"));
    ASSERT_EQ(run("directory 1 sub"), 0) << take_output();
    EXPECT_EQ(std::string(pref_string(kPrefCurrentDirectory)), folder + "/sub");
    EXPECT_NE(take_output().find("Current lens directory is " + folder + "/sub"), std::string::npos);
    EXPECT_NE(run("directory 1 nowhere"), 0);
    EXPECT_NE(take_output().find("The folder nowhere cannot be set."), std::string::npos);
    EXPECT_EQ(std::string(pref_string(kPrefCurrentDirectory)), folder + "/sub");
}


TEST_F(FileCommands, StartupOpensTheLensOfTheCommandLine)
{
    // A lens saved under a folder whose name holds a blank.
    ASSERT_TRUE(pf::make_directory(folder + "/my lenses"));
    const std::string file = folder + "/my lenses/two.len";
    run_all({"len new \"Start-up lens\"", "nxt", "rd 40", "th 4", "nxt", "end"});
    ASSERT_EQ(run("save . \"" + file + "\""), 0) << take_output();
    const std::string head = folder + "/my", tail = "lenses/two.len";
    const int saved_argc = program_argc;
    char** const saved_argv = program_argv;
    struct Case {
        bool auto_open;
        std::vector<std::string> args;
        const char* last;  // Lens_file as the ini file gave it
        bool opened;
    } cases[] = {
        {false, {"vorn", head, tail}, "", true},       // split by the command line, joined again
        {false, {"vorn"}, "/x/last.len", false},      // nothing asked: the empty lens, the name kept
        {true, {"vorn"}, file.c_str(), true},           // the last lens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        std::vector<char*> argv;
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        program_argc = static_cast<int>(c.args.size());
        program_argv = argv.data();
        set_pref_flag(kPrefLensAutoOpen, c.auto_open ? 1 : 0);
        set_pref_string(kPrefLensFile, c.last);
        set_pref_string(kPrefCurrentDirectory, folder.c_str());
        EXPECT_EQ(startup_open_command(), 0) << take_output();
        if (c.opened) {
            EXPECT_EQ(lens.image_surface, 2);
            EXPECT_STREQ(lens.title, "Start-up lens");
            EXPECT_EQ(std::string(pref_string(kPrefLensFile)), file);
            EXPECT_EQ(std::string(pref_string(kPrefCurrentDirectory)), folder + "/my lenses");
        } else {
            EXPECT_STRNE(lens.title, "Start-up lens");
            EXPECT_STREQ(pref_string(kPrefLensFile), c.last);
            EXPECT_EQ(std::string(pref_string(kPrefCurrentDirectory)), folder);
        }
    }
    program_argc = saved_argc;
    program_argv = saved_argv;
    set_pref_flag(kPrefLensAutoOpen, 0);
}

TEST_F(FileCommands, InsertionThatFails)
{
    run_all({"len new", "ebr 5", "wv 0.5", "nxt", "rd 100", "th 10", "nxt", "end"});
    const double wavelength = lens.wavelength_table[0].wavelength;
    struct Case {
        const char* file;
        const char* reported;
        int image_after;  // the lens's image surface afterwards
    } cases[] = {
        // "LEN NEW" without a surface count.
        {"// VORN 6.00     0     0     0\r\nLEN NEW\r\nNXT\r\nRD 5.0\r\nEND 2\r\n",
         "gives no surface count", 2},
        // More surfaces than the table holds (the test lens table has 150).
        {"// VORN 6.00     0     0     0\r\nLEN NEW \"big\" 0 149\r\nNXT\r\nEND 150\r\n",
         "largest number of surfaces (150)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const std::string path = folder + "/bad.len";
        ASSERT_TRUE(pf::write_file_atomic(path, c.file));
        take_output();
        EXPECT_NE(run("insert_file 1 2 . " + path + " 1"), 0);
        EXPECT_NE(take_output().find(c.reported), std::string::npos);
        EXPECT_EQ(lens.image_surface, c.image_after);
        EXPECT_DOUBLE_EQ(lens.wavelength_table[0].wavelength, wavelength);
        EXPECT_NEAR(surface_table[1].curvature, 0.01, 1e-15);
    }
}


TEST_F(FileCommands, FileNamesAndTheLensFolder)
{
    run_all({"len new \"Named\"", "nxt", "rd 40", "th 4", "nxt", "end"});
    ASSERT_TRUE(pf::make_directories(folder + "/a/b"));
    ASSERT_TRUE(pf::make_directory(folder + "/other"));
    ASSERT_EQ(run("save . a\\b\\c"), 0) << take_output();
    ASSERT_TRUE(pf::file_exists(folder + "/a/b/c.len"));
    ASSERT_EQ(run("save . " + folder + "/other/d"), 0) << take_output();
    set_pref_string(kPrefCurrentDirectory, folder.c_str());
    struct Case {
        std::string line;
        std::string lens_file;
        std::string lens_folder;  // afterwards
    } cases[] = {
        {"open . a/b/c no", folder + "/a/b/c.len", folder},  // relative: the folder stays
        {"open . " + folder + "/other/d no", folder + "/other/d.len", folder + "/other"},
        {"open . ../a/b/c no", folder + "/other/../a/b/c.len", folder + "/other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(c.line), 0) << take_output();
        EXPECT_EQ(std::string(pref_string(kPrefLensFile)), c.lens_file);
        EXPECT_EQ(std::string(pref_string(kPrefCurrentDirectory)), c.lens_folder);
    }
    // With Vrn_lens_file_extension on a name without extension becomes a ".vrn" file.
    set_pref_flag(81, 1);
    EXPECT_EQ(resolve_file_name(1, 2, "", "a/b/c").path, folder + "/other/a/b/c.vrn");
    set_pref_flag(81, 0);

    // A lens still under the default new-lens name has no file of its own: saving it asks for
    // a name in the save dialog (cancelled here: nothing written), and the name chosen there
    // is saved to, with ".vrn" in place of ".len" when Vrn_lens_file_extension is on.
    ASSERT_EQ(run("new_lens Lens"), 0) << take_output();
    take_output();
    EXPECT_EQ(run("file_save"), 0);
    EXPECT_NE(take_output().find("The file dialog was cancelled."), std::string::npos);
    EXPECT_FALSE(pf::file_exists(folder + "/other/Lens.len"));
    set_pref_flag(81, 1);
    pf::ui_queue_answer("named.len");
    ASSERT_EQ(run("file_save"), 0) << take_output();
    set_pref_flag(81, 0);
    EXPECT_NE(take_output().find("Lens saved to " + folder + "/other/named.vrn"), std::string::npos);
    EXPECT_TRUE(pf::file_exists(folder + "/other/named.vrn"));
    EXPECT_EQ(std::string(pref_string(kPrefLensFile)), folder + "/other/named.vrn");
}

// The words of each output line after the "Files in" heading.
std::vector<std::vector<std::string>> listed_rows(const std::string& output)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(output.substr(std::min(output.size(), output.find(":\n") + 2)));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

TEST_F(FileCommands, ListingAFolder)
{
    ASSERT_TRUE(pf::make_directory(folder + "/Sub"));
    ASSERT_TRUE(pf::make_directory(folder + "/empty"));
    ASSERT_TRUE(pf::make_directory(folder + "/wide"));
    for (const char* f : {"b.len", "A.len", "c.VRN", "notes.txt", "Sub/d.len"})
        ASSERT_TRUE(pf::write_file_atomic(folder + "/" + f, "END\r\n"));
    for (int i = 0; i < 7; ++i)  // 29 characters each: columns of 30, three of them near 80
        ASSERT_TRUE(pf::write_file_atomic(folder + "/wide/lens_with_a_long_name_" + std::to_string(i) + ".len", ""));
    set_pref_string(kPrefCurrentDirectory, folder.c_str());
    struct Case {
        std::string line;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        // Files of the lens kind only, without regard to case; .vrn files are lenses too.
        {"list_files 1 2 0", {{"A.len", "b.len", "c.VRN"}}},
        {"list_files 1 2 1", {{"..", "empty", "Sub", "wide"}}},
        {"list_files 1 2 2", {{"[empty]", "[Sub]", "[wide]", "A.len", "b.len"}, {"c.VRN"}}},
        {"list_files 1 2 2 . 2", {{"[empty]", "[Sub]"}, {"[wide]", "A.len"}, {"b.len", "c.VRN"}}},
        {"list_files 1 2 0 Sub", {{"d.len"}}},
        {"list_files 1 2 0 empty", {}},
        {"list_files 1 2 0 wide",
         {{"lens_with_a_long_name_0.len", "lens_with_a_long_name_1.len", "lens_with_a_long_name_2.len"},
          {"lens_with_a_long_name_3.len", "lens_with_a_long_name_4.len", "lens_with_a_long_name_5.len"},
          {"lens_with_a_long_name_6.len"}}},
        {"list_files 1 2 0 wide 1",
         {{"lens_with_a_long_name_0.len"}, {"lens_with_a_long_name_1.len"}, {"lens_with_a_long_name_2.len"},
          {"lens_with_a_long_name_3.len"}, {"lens_with_a_long_name_4.len"}, {"lens_with_a_long_name_5.len"},
          {"lens_with_a_long_name_6.len"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        take_output();
        ASSERT_EQ(run(c.line), 0) << take_output();
        const std::string out = take_output();
        EXPECT_NE(out.find("Files in " + folder), std::string::npos) << out;
        EXPECT_EQ(listed_rows(out), c.rows) << out;
    }

    // 1497 files are listed; one more is refused and nothing is printed.
    ASSERT_TRUE(pf::make_directory(folder + "/full"));
    for (int i = 0; i < 1497; ++i)
        ASSERT_TRUE(pf::write_file_atomic(folder + "/full/f" + std::to_string(i) + ".len", ""));
    take_output();
    ASSERT_EQ(run("list_files 1 2 0 full"), 0);
    EXPECT_NE(take_output().find("f999.len"), std::string::npos);
    ASSERT_TRUE(pf::write_file_atomic(folder + "/full/f1497.len", ""));
    EXPECT_NE(run("list_files 1 2 0 full"), 0);
    const std::string refused = take_output();
    EXPECT_NE(refused.find("too many names (more than 1500)"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("f999.len"), std::string::npos);
}

TEST_F(FileCommands, PrintingAFile)
{
    const std::string file = folder + "/notes.txt";
    ASSERT_TRUE(pf::write_file_atomic(file, "first line\r\nsecond line\nlast line without end"));
    take_output();
    ASSERT_EQ(run("print_file 0 2 . " + file), 0) << take_output();
    const std::string out = take_output();
    for (const char* line : {"first line", "second line", "last line without end"})
        EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(run("print_file 0 2 . " + folder + "/missing.txt"), 0);
    EXPECT_NE(take_output().find(folder + "/missing.txt cannot be opened for reading."), std::string::npos);
}

}  // namespace
}  // namespace vr
