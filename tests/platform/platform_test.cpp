/*
 * Checks a platform layer for paths, files, environment, INI profiles, clock, child processes,
 * shared libraries and temporary folders against the real system. Tests that touch files derive
 * from one fixture: SetUp makes the folder, the body writes its input there and calls the layer,
 * and TearDown deletes the tree. Inputs are mostly made with plain streams or system calls, so
 * that a fault in the layer cannot hide itself. Environment variables and the clock mode belong to
 * the whole process, so a test that changes one affects whatever runs after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace {

// A fresh folder per test, removed afterwards.
class TempDir : public ::testing::Test {
protected:
    // Set by SetUp before each test body; it has no trailing slash, so paths are built as dir +
    // "/name".
    std::string dir;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vorn-pf-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    // Goes round pf::open_file so that the exact bytes and the exact spelling of the name reach
    // the disk. A folder named in rel must already exist.
    void write(const std::string& rel, const std::string& text)
    {
        // Binary mode keeps "\r\n" as given. The stream is a temporary, so the file is flushed and
        // closed at the end of this statement and can be read at once.
        std::ofstream(dir + "/" + rel, std::ios::binary) << text;
    }
};

}  // namespace

// A leading separator in a later part does not restart the path at the root: "/opt/vorn" and
// "\bin\tvo" give "/opt/vorn/bin/tvo". Trailing separators are dropped, and an empty first part
// adds no slash, so "" and "x" give "x" and not "/x".
TEST(Paths, JoinTurnsBackslashesIntoSlashesAndCollapsesSeparators)
{
    struct Case {
        std::initializer_list<std::string_view> parts;
        const char* want;
    };
    const Case cases[] = {
        {{"/opt/vorn", "\\bin\\tvo", "vrrtmsgs.tvo"}, "/opt/vorn/bin/tvo/vrrtmsgs.tvo"},
        {{"/opt/vorn/", "/bin/", "glc\\"}, "/opt/vorn/bin/glc"},
        {{"data", "len\\\\a.len"}, "data/len/a.len"},
        {{"", "x"}, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::join_path(c.parts), c.want);
    EXPECT_EQ(pf::native_path("C:\\a\\b"), "C:/a/b");
}

// Names may go down into subfolders, with either separator, but the result has to lie below the
// given folder. "a/../../x" is refused because its second ".." climbs past the start, even though
// the name begins by going down. Absolute names, a drive letter and the empty name are refused
// too, as an empty optional.
TEST(Paths, JoinInsideRefusesNamesThatLeaveTheFolder)
{
    EXPECT_EQ(pf::join_inside("/d/scp", "run.scp").value_or(""), "/d/scp/run.scp");
    EXPECT_EQ(pf::join_inside("/d/scp", "sub\\run.scp").value_or(""), "/d/scp/sub/run.scp");
    for (const char* bad : {"../x.scp", "a/../../x", "/etc/passwd", "\\etc\\passwd", "C:\\x", ""})
        EXPECT_FALSE(pf::join_inside("/d/scp", bad)) << bad;
}

// Both separators count. The extension is looked for in the last piece alone, so the dot in the
// folder "a.b" gives "a.b/c" no extension, and its case is kept as written.
TEST(Paths, NamePieces)
{
    EXPECT_EQ(pf::directory_of("a\\b\\c.len"), "a/b");
    EXPECT_EQ(pf::file_name_of("a/b/c.len"), "c.len");
    EXPECT_EQ(pf::extension_of("a.b/c.LEN"), "LEN");
    EXPECT_EQ(pf::extension_of("a.b/c"), "");
}

TEST_F(TempDir, FileBuiltFromBackslashPartsOpens)
{
    ASSERT_TRUE(pf::make_directories(dir + "/bin/tvo"));
    write("bin/tvo/vrrtmsgs.tvo", "tvms_01");
    pf::File f = pf::open_file(pf::join_path({dir, "\\bin\\tvo", "vrrtmsgs.tvo"}), "rb");
    ASSERT_TRUE(f);
    // Eight zeroed bytes for seven read: the last one stays 0 and ends the string for
    // EXPECT_STREQ.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 7, f.get()), 7u);
    EXPECT_STREQ(buf, "tvms_01");
}

TEST_F(TempDir, NamesMatchWithoutRegardToCase)
{
    ASSERT_TRUE(pf::make_directory(dir + "/Lenses"));
    write("Lenses/Lens.LEN", "LEN NEW");
    EXPECT_TRUE(pf::file_exists(dir + "/lenses/lens.len"));
    // The answer is the spelling on disk, for the folder and the file alike, not the spelling
    // asked for.
    EXPECT_EQ(pf::find_existing(dir + "/LENSES/lens.len").value_or(""), dir + "/Lenses/Lens.LEN");
    EXPECT_EQ(pf::read_file(dir + "/lenses/LENS.len").value_or(""), "LEN NEW");
    // Writing into a folder given in another case keeps the folder and the new name.
    {
        pf::File f = pf::open_file(dir + "/LENSES/new.len", "wb");
        ASSERT_TRUE(f);
    }
    EXPECT_TRUE(pf::file_exists(dir + "/Lenses/new.len"));
    EXPECT_FALSE(pf::file_exists(dir + "/lenses/other.len"));
    // Opening for writing makes a missing file but not a missing folder.
    EXPECT_FALSE(pf::open_file(dir + "/nofolder/x.len", "wb"));
}

TEST_F(TempDir, FolderListingAndUnreadableFolders)
{
    write("b.txt", "1");
    write("a.txt", "2");
    ASSERT_TRUE(pf::make_directory(dir + "/sub"));
    auto list = pf::list_directory(dir);
    ASSERT_TRUE(list);
    // Three entries means that "." and ".." are left out. The order is by name and not by
    // creation: b.txt was written first, yet a.txt comes first.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "a.txt");
    EXPECT_TRUE((*list)[2].is_dir);
    EXPECT_FALSE(pf::list_directory(dir + "/missing"));
    if (geteuid() != 0) {  // root reads every folder
        // With mode 0 the folder exists but cannot be read. The result must then be no list at
        // all, so that a caller can tell it from an empty folder.
        ASSERT_EQ(chmod((dir + "/sub").c_str(), 0), 0);
        EXPECT_FALSE(pf::list_directory(dir + "/sub"));
        // The rights are given back so that TearDown's rm can open the folder.
        chmod((dir + "/sub").c_str(), 0755);
    }
}

// Replacing and creating are opposite promises. The atomic write takes over an existing file,
// found even under another case, while the exclusive create succeeds only where no such name
// exists.
TEST_F(TempDir, AtomicWriteReplacesAndExclusiveCreateRefusesExisting)
{
    ASSERT_TRUE(pf::write_file_atomic(dir + "/f", "one"));
    ASSERT_TRUE(pf::write_file_atomic(dir + "/F", "two"));  // same file, other case
    EXPECT_EQ(pf::read_file(dir + "/f").value_or(""), "two");
    EXPECT_FALSE(pf::create_exclusive(dir + "/f"));
    EXPECT_TRUE(pf::create_exclusive(dir + "/g"));
    EXPECT_TRUE(pf::rename_file(dir + "/g", dir + "/f"));
    // The file from create_exclusive is empty and has replaced "two". The fallback "?" tells an
    // empty file from one that could not be read.
    EXPECT_EQ(pf::read_file(dir + "/f").value_or("?"), "");
}

// An unset variable and an empty name both give no value. Values may hold blanks and '=', but a
// name may not hold '=', since the first '=' in an environment entry ends the name.
TEST(Env, MissingVariablesAreEmptyNotFatal)
{
    pf::unset_env("VORN_TEST_NOT_SET");
    EXPECT_FALSE(pf::get_env("VORN_TEST_NOT_SET"));
    EXPECT_FALSE(pf::get_env(""));
    EXPECT_TRUE(pf::set_env("VORN_TEST_SET", "a b=c"));
    EXPECT_EQ(pf::get_env("VORN_TEST_SET").value_or(""), "a b=c");
    EXPECT_FALSE(pf::set_env("BAD=NAME", "x"));
}

// Sections and keys match without regard to case, blanks round '=' are dropped and one pair of
// quotes is taken off the value. A number without digits, a missing key and a missing file all
// give the caller's default.
TEST_F(TempDir, ProfileFollowsPrivateProfileRules)
{
    std::string ini = dir + "/vorn.ini";
    write("vorn.ini", "; comment\r\n[Program]\r\nMax_surfaces = 64\r\nTitle=\"quoted text\"\r\n\r\n[Lens]\r\nUnits=mm\r\n");
    EXPECT_EQ(pf::profile_get_int("program", "MAX_SURFACES", 0, ini), 64);
    EXPECT_EQ(pf::profile_get_string("Program", "Title", "", ini), "quoted text");
    EXPECT_EQ(pf::profile_get_string("Program", "Missing", "dflt", ini), "dflt");
    EXPECT_EQ(pf::profile_get_int("Lens", "Units", -5, ini), -5);  // no digits
    EXPECT_EQ(pf::profile_get_string("Nope", "Units", "d", dir + "/missing.ini"), "d");

    ASSERT_TRUE(pf::profile_write_string("program", "max_surfaces", "128", ini));
    ASSERT_TRUE(pf::profile_write_string("Program", "New_key", "1", ini));
    ASSERT_TRUE(pf::profile_write_string("Graphics", "Scale", "2.5", ini));
    std::string text = pf::read_file(ini).value_or("");
    // A changed key stays on its line but takes the writer's spelling and loses the blanks:
    // "Max_surfaces = 64" becomes "max_surfaces=128". A new key goes after the section's last
    // entry, before the blank line that parts it from [Lens]. A new section goes to the end after
    // a blank line of its own.
    EXPECT_EQ(text,
              "; comment\r\n[Program]\r\nmax_surfaces=128\r\nTitle=\"quoted text\"\r\nNew_key=1\r\n\r\n"
              "[Lens]\r\nUnits=mm\r\n\r\n[Graphics]\r\nScale=2.5\r\n");
    EXPECT_EQ(pf::profile_section_keys("PROGRAM", ini),
              (std::vector<std::string>{"max_surfaces", "Title", "New_key"}));
    ASSERT_TRUE(pf::profile_delete_key("Program", "title", ini));
    EXPECT_EQ(pf::profile_get_string("Program", "Title", "gone", ini), "gone");
}

TEST_F(TempDir, ProfileBatchReadsOnceAndWritesOnceWithTheSameResult)
{
    // The same reads and writes with and without a batch give the same file; inside the batch
    // the file stays as it was until the batch closes, and other files are not held.
    const std::string start = "; comment\r\n[Program]\r\nA=1\r\n\r\n[Lens]\r\nB=2\r\n";
    // One script for both runs, so that a difference between the files can come only from the
    // batch. It reads A back after writing it, because a batch has to show its own pending
    // changes.
    auto run = [&](const std::string& ini, const std::string& other) {
        EXPECT_EQ(pf::profile_get_string("program", "a", "", ini), "1");
        ASSERT_TRUE(pf::profile_write_string("Program", "A", "10", ini));
        EXPECT_EQ(pf::profile_get_string("Program", "A", "", ini), "10");
        ASSERT_TRUE(pf::profile_write_string("Graphics", "C", "3", ini));
        ASSERT_TRUE(pf::profile_delete_key("Lens", "B", ini));
        ASSERT_TRUE(pf::profile_write_string("X", "Y", "z", other));
    };
    write("plain.ini", start);
    write("batch.ini", start);
    run(dir + "/plain.ini", dir + "/other1.ini");
    {
        pf::ProfileBatch once(dir + "/batch.ini");
        run(dir + "/batch.ini", dir + "/other2.ini");
        // read_file looks at the disk and not at the batch's copy, so it still sees the starting
        // text here, while the write to other2.ini has already arrived.
        EXPECT_EQ(pf::read_file(dir + "/batch.ini").value_or(""), start);
        EXPECT_EQ(pf::read_file(dir + "/other2.ini").value_or(""), "[X]\r\nY=z\r\n");
        // Locals are destroyed in reverse order, so the inner batch closes first and the outer one
        // is still there to write the result.
        pf::ProfileBatch nested(dir + "/batch.ini");  // an inner batch leaves the copy to the outer
    }
    // The two fallbacks differ on purpose: if both files were unreadable, equal fallbacks would
    // let the test pass.
    EXPECT_EQ(pf::read_file(dir + "/batch.ini").value_or("b"), pf::read_file(dir + "/plain.ini").value_or("p"));
    // A batch that changes nothing does not rewrite the file.
    write("same.ini", "odd\nlines");
    { pf::ProfileBatch once(dir + "/same.ini"); (void)pf::profile_get_string("A", "B", "", dir + "/same.ini"); }
    EXPECT_EQ(pf::read_file(dir + "/same.ini").value_or(""), "odd\nlines");
    // Nor does one that writes only what the file already says; a line spelled otherwise
    // ("B = 2") is written in the writer's form. A second name of the file tells: a rewrite
    // puts a new file under the first name only.
    const std::string kept = dir + "/kept.ini";
    write("kept.ini", "[Program]\r\nA=1\r\nB = 2\r\n");
    ASSERT_EQ(::link(kept.c_str(), (dir + "/kept.link").c_str()), 0);
    // Gives the number of hard links to the file now standing at kept.ini, or -1 if there is none.
    // It starts at 2; a rewrite that puts a new file in place leaves the old one to kept.link
    // alone, and the count here falls to 1.
    auto names = [&] {
        struct stat st;
        return ::stat(kept.c_str(), &st) == 0 ? int(st.st_nlink) : -1;
    };
    {
        pf::ProfileBatch once(kept);
        ASSERT_TRUE(pf::profile_write_string("Program", "A", "1", kept));
    }
    ASSERT_TRUE(pf::profile_write_string("Program", "A", "1", kept));
    // Neither the batch nor the plain write before this replaced the file, since "A=1" was already
    // there byte for byte.
    EXPECT_EQ(names(), 2);
    {
        pf::ProfileBatch once(kept);
        ASSERT_TRUE(pf::profile_write_string("Program", "A", "1", kept));
        // The value is the same, but the line "B = 2" differs from the written form "B=2", so this
        // one counts as a change.
        ASSERT_TRUE(pf::profile_write_string("Program", "B", "2", kept));
    }
    EXPECT_EQ(names(), 1);
    EXPECT_EQ(pf::read_file(kept).value_or(""), "[Program]\r\nA=1\r\nB=2\r\n");
}

// Inside a batch, lookups go through an index of the lines; they must find what a walk of the
// file finds, on layouts that a plain index would get wrong: a section given twice (only the
// first counts), a key given twice, keys before any section, blanks and case, comments and
// lines without '=', and the index kept right while lines are added, changed and removed.
TEST_F(TempDir, ProfileBatchFindsWhatTheFileSaysOnOddLayouts)
{
    const std::string start =
        "A=before any section\r\n[Program]\r\n  Max_Surfaces =  64 \r\n; Lens=comment\r\nno equals sign\r\n"
        "max_surfaces=second\r\nTitle='quoted'\r\n=empty key\r\n[ lens ]\r\nUnits=mm\r\n[PROGRAM]\r\n"
        "Title=of the second Program\r\nOnly_here=x\r\n[Empty]\r\n";
    // One step of the script. For 'g' and 'd' the value is not used and stays null.
    struct Op {
        char what;  // g get, w write, d delete
        const char* section;
        const char* key;
        const char* value;  // for w
    };
    // The order matters, since later steps depend on earlier ones. Max_surfaces is deleted after
    // being changed, and the lookup that follows asks what becomes of the second "max_surfaces"
    // line. Units is deleted after Fresh has been added to the same section, so Fresh must still
    // be found once the lines have moved.
    const Op ops[] = {
        {'g', "program", "MAX_SURFACES", nullptr}, {'g', "Program", "Title", nullptr},
        {'g', "Program", "Only_here", nullptr},    {'g', "Program", "A", nullptr},
        {'g', "Lens", "units", nullptr},           {'g', "Program", "Lens", nullptr},
        {'g', "Program", "no equals sign", nullptr}, {'g', "Program", "", nullptr},
        {'g', "Empty", "x", nullptr},              {'g', "Missing", "x", nullptr},
        {'g', " lens ", "Units", nullptr},         {'w', "Program", "Max_surfaces", "128"},
        {'g', "Program", "max_surfaces", nullptr}, {'w', "Program", "Only_here", "y"},
        {'g', "Program", "Only_here", nullptr},    {'w', "Lens", "Fresh", "1"},
        {'g', "Lens", "fresh", nullptr},           {'g', "Lens", "Units", nullptr},
        {'w', "New", "K", "v"},                    {'g', "new", "k", nullptr},
        {'d', "Program", "Max_surfaces", nullptr}, {'g', "Program", "Max_surfaces", nullptr},
        {'g', "Program", "Title", nullptr},        {'w', "Program", "Title", "new title"},
        {'g', "Program", "title", nullptr},        {'w', "Program", "Odd=key", "1"},
        {'g', "Program", "Odd=key", nullptr},      {'g', "Program", "Odd", nullptr},
        {'w', "Program", " Padded ", "2"},         {'g', "Program", "Padded", nullptr},
        {'g', "Program", " Padded ", nullptr},     {'w', "Empty", "x", "3"},
        {'g', "Empty", "x", nullptr},              {'d', "Lens", "Units", nullptr},
        {'g', "Lens", "Units", nullptr},           {'g', "Lens", "Fresh", nullptr},
    };
    // Records one string per step, for writes and deletes as well as reads, so that a step failing
    // in one run only shows up in the comparison. "(none)" is the default handed to the lookup and
    // marks a miss.
    auto run = [&](const std::string& ini) {
        std::vector<std::string> seen;
        for (const Op& op : ops) {
            if (op.what == 'g')
                seen.push_back(pf::profile_get_string(op.section, op.key, "(none)", ini));
            else if (op.what == 'w')
                seen.push_back(pf::profile_write_string(op.section, op.key, op.value, ini) ? "written" : "failed");
            else
                seen.push_back(pf::profile_delete_key(op.section, op.key, ini) ? "deleted" : "failed");
        }
        return seen;
    };
    write("plain.ini", start);
    write("batch.ini", start);
    const std::vector<std::string> plain = run(dir + "/plain.ini");
    std::vector<std::string> batched;
    {
        pf::ProfileBatch once(dir + "/batch.ini");
        batched = run(dir + "/batch.ini");
    }
    // The plain run is the measure here: for most steps the test fixes no answer of its own, only
    // that both ways agree.
    EXPECT_EQ(batched, plain);
    EXPECT_EQ(pf::read_file(dir + "/batch.ini").value_or("b"), pf::read_file(dir + "/plain.ini").value_or("p"));
    // What the walk finds, spelled out for the first lookups.
    EXPECT_EQ(plain[0], "64");
    // Single quotes are taken off like double ones.
    EXPECT_EQ(plain[1], "quoted");
    EXPECT_EQ(plain[2], "(none)");  // only in the second [Program]
    // The line "A=before any section" stands above [Program] and belongs to no section.
    EXPECT_EQ(plain[3], "(none)");
    EXPECT_EQ(plain[4], "mm");
    // The only "Lens=" line in [Program] begins with ';' and is a comment, not a key.
    EXPECT_EQ(plain[5], "(none)");
}

// Neither cfg nor cfg/vorn exists beforehand, so the write has to make both levels as well as the
// file.
TEST_F(TempDir, ProfileWriteMakesFileAndFolder)
{
    std::string ini = dir + "/cfg/vorn/win.ini";
    ASSERT_TRUE(pf::profile_write_string("VORN", "VRDATA", "/data", ini));
    EXPECT_EQ(pf::profile_get_string("vorn", "vrdata", "", ini), "/data");
}

// XDG_CONFIG_HOME, when set, stands in for $HOME/.config. HOME is read before anything is changed,
// so that it can be put back for later tests.
TEST(Profile, SystemProfileFollowsXdgConfigHome)
{
    std::string old_home = pf::get_env("HOME").value_or("");
    pf::set_env("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(pf::system_profile_path(), "/cfg/vorn/win.ini");
    pf::unset_env("XDG_CONFIG_HOME");
    pf::set_env("HOME", "/home/u");
    EXPECT_EQ(pf::system_profile_path(), "/home/u/.config/vorn/win.ini");
    pf::set_env("HOME", old_home);
}

// Sleeping moves the virtual clock instead of waiting: 1000 + 250 slept + 50 advanced = 1300.
TEST(Clock, VirtualClockMovesOnlyWhenTold)
{
    pf::use_virtual_clock(true, 1000);
    EXPECT_EQ(pf::tick_ms(), 1000u);
    pf::sleep_ms(250);
    pf::advance_virtual_clock(50);
    EXPECT_EQ(pf::tick_ms(), 1300u);
    // The clock mode is shared by the process, so the real clock has to be put back before the
    // calendar is read and before other tests run.
    pf::use_virtual_clock(false);
    EXPECT_GT(pf::calendar_seconds(), 1700000000);
}

TEST(Process, CommandLineSplitting)
{
    using V = std::vector<std::string>;
    // Blanks and tabs part the words. A quoted piece joins the text it touches, so -p"a b" is the
    // single word "-pa b".
    EXPECT_EQ(pf::split_command_line("  mps  -c -p\"a b\"\tx "), (V{"mps", "-c", "-pa b", "x"}));
    // Inside quotes a doubled quote stands for one quote character. Single quotes have no special
    // meaning and stay in the word.
    EXPECT_EQ(pf::split_command_line("\"say \"\"hi\"\"\" ''"), (V{"say \"hi\"", "''"}));
    // A backslash is an ordinary character, as paths need, and an empty pair of quotes still makes
    // an argument, an empty one.
    EXPECT_EQ(pf::split_command_line("a\\b \"\""), (V{"a\\b", ""}));
    EXPECT_TRUE(pf::split_command_line("   ").empty());
}

TEST_F(TempDir, ArgumentsReachTheProgramVerbatim)
{
    // The first argument is printf's format, which printf uses again for each further argument, so
    // every argument comes out on a line of its own. A shell in between would expand the '*', run
    // the touch or drop the empty argument.
    std::vector<std::string> args = {"%s\n", "two words", "it's \"quoted\"", "$(touch " + dir + "/pwned); `x` | & > <",
                                     "*", ""};
    pf::ProcessOptions opt;
    opt.stdout_path = dir + "/out";
    opt.timeout_ms = 10000;
    ASSERT_EQ(pf::run_process("printf", args, opt), 0);
    // The last "\n" is the line of the empty argument, which shows that it arrived.
    EXPECT_EQ(pf::read_file(dir + "/out").value_or(""),
              "two words\nit's \"quoted\"\n$(touch " + dir + "/pwned); `x` | & > <\n*\n\n");
    EXPECT_FALSE(pf::file_exists(dir + "/pwned"));
}

TEST(Process, ExitStatusAndStartFailures)
{
    EXPECT_EQ(pf::run_process("/bin/false", {}), 1);
    EXPECT_EQ(pf::run_process("/bin/true", {}), 0);
    // A path with a slash, a bare name to be searched for and an empty name all have to report the
    // same start failure.
    EXPECT_EQ(pf::run_process("/no/such/program", {}), pf::kProcessStartFailed);
    EXPECT_EQ(pf::run_process("no-such-program-vorn", {}), pf::kProcessStartFailed);
    EXPECT_EQ(pf::run_process("", {}), pf::kProcessStartFailed);
}

namespace {
// Tells whether a live process has arg anywhere in its command line, by reading every entry of
// /proc. Entries that are not processes have no cmdline file; they read as empty text and do not
// match.
bool process_running_with(const std::string& arg)
{
    DIR* d = opendir("/proc");
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::ifstream f(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::string cmd((std::istreambuf_iterator<char>(f)), {});
        if (cmd.find(arg) != std::string::npos) {
            std::ifstream st(std::string("/proc/") + e->d_name + "/stat");
            std::string stat((std::istreambuf_iterator<char>(st)), {});
            // The state letter follows the program's name in brackets. "Z" is a process that has
            // ended and only waits to be collected by its parent, so it counts as stopped.
            if (stat.find(") Z") == std::string::npos)
                found = true;
        }
    }
    closedir(d);
    return found;
}
}  // namespace

TEST(Process, TimeOutStopsTheProgramAndWhatItStarted)
{
    // Serves both as a sleep time and as a text to search for. With process id 4321 it is
    // "31.41594321": about 31 seconds, far beyond the 300 ms limit, and unlikely to be on another
    // process's command line.
    std::string marker = "31.4159" + std::to_string(getpid());
    pf::ProcessOptions opt;
    opt.timeout_ms = 300;
    // The shell here is only the child under test; it starts a grandchild that must die too.
    int r = pf::run_process("/bin/sh", {"-c", "sleep " + marker + " & sleep " + marker + "; :"}, opt);
    EXPECT_EQ(r, pf::kProcessTimedOut);
    // The killed grandchild may take a moment to leave the process table on a busy machine.
    bool running = true;
    // Up to 100 looks, 20 ms apart, so about two seconds of waiting at least before the test
    // fails; it ends at the first look that finds nothing.
    for (int i = 0; i < 100 && running; ++i) {
        usleep(20000);
        running = process_running_with(marker);
    }
    EXPECT_FALSE(running);
}

// Libraries and symbols are handed out as small positive integers, with 0 for failure, and an
// address is had only by looking up its id. Ids that were never given out yield null or 0.
TEST(Library, SymbolsAreSmallIdsAndUnknownIdsAreRefused)
{
    int lib = pf::load_library(std::string(VORN_BUILD_ROOT) + "/libKessra.so");
    ASSERT_GT(lib, 0) << pf::library_error();
    int sym = pf::find_library_symbol(lib, "ksRotate");
    ASSERT_GT(sym, 0);
    EXPECT_LT(sym, 1000);
    // The cast has to match the exported function's real signature, because nothing checks it at
    // the call.
    auto rotate = reinterpret_cast<int (*)(double, double, double)>(pf::library_symbol_address(sym));
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(rotate(1, 2, 3), 0);

    EXPECT_EQ(pf::find_library_symbol(lib, "noSuchExport"), 0);
    EXPECT_EQ(pf::library_symbol_address(0), nullptr);
    EXPECT_EQ(pf::library_symbol_address(-7), nullptr);
    EXPECT_EQ(pf::library_symbol_address(123456), nullptr);
    EXPECT_EQ(pf::find_library_symbol(987, "ksRotate"), 0);
    EXPECT_EQ(pf::load_library("/no/such/lib.so"), 0);
    // This file exists but is source text, which is a different failure from a missing path.
    EXPECT_EQ(pf::load_library(std::string(VORN_TEST_DATA) + "/../platform/platform_test.cpp"), 0);

    ASSERT_TRUE(pf::free_library(lib));
    // Freeing the library also ends its symbol ids, so an id kept too long gives null and not an
    // address in unloaded code.
    EXPECT_EQ(pf::library_symbol_address(sym), nullptr);
    EXPECT_FALSE(pf::free_library(lib));
}

// The private temporary folder under $TMPDIR: whatever already stands at its name, the folder
// handed out is a real folder of ours closed to others, never a shared one, and the thing in the
// way is left as it was.
TEST_F(TempDir, TheTemporaryFolderIsAlwaysPrivate)
{
    // Copies the value, since the pointer from getenv may not outlast a later setenv. The optional
    // keeps "not set" apart from "set but empty".
    auto saved = [](const char* name) { const char* v = getenv(name); return v ? std::optional<std::string>(v) : std::nullopt; };
    auto xdg = saved("XDG_RUNTIME_DIR"), tmpdir = saved("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir.c_str(), 1);
    const std::string usual = dir + "/vorn-" + std::to_string(getuid());
    const std::string elsewhere = dir + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask; chmod makes the folder really open to everyone.
    chmod(elsewhere.c_str(), 0777);
    // Only a missing name or a folder of our own may end in the usual place. For the other three a
    // new folder has to be made beside it.
    struct Case {
        const char* what;
        std::function<bool()> prepare;  // false: the case cannot be made here
        bool usual_folder;              // the usual name is used, else a fresh folder beside it
    } cases[] = {
        {"nothing there yet", [] { return true; }, true},
        {"our folder, open to others", [&] { return mkdir(usual.c_str(), 0777) == 0 && chmod(usual.c_str(), 0777) == 0; }, true},
        {"a file", [&] { std::ofstream(usual) << "x"; return true; }, false},
        {"a link to an open folder", [&] { return symlink(elsewhere.c_str(), usual.c_str()) == 0; }, false},
        {"another user's folder",
         [&] { return getuid() == 0 && mkdir(usual.c_str(), 0777) == 0 && chown(usual.c_str(), 65534, 65534) == 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with nothing at the usual name. If a link stands there, rm removes the
        // link and not the folder it points to.
        std::system(("rm -rf '" + usual + "'").c_str());
        // The last case needs root to give the folder to another user, and is passed over
        // otherwise.
        if (!c.prepare()) continue;
        struct stat before {};
        lstat(usual.c_str(), &before);
        std::string tried;
        auto got = pf::private_temp_directory(&tried);
        EXPECT_EQ(tried, usual);
        ASSERT_TRUE(got);
        struct stat st {};
        // lstat does not follow links, so a link handed out in place of a folder would be caught.
        ASSERT_EQ(lstat(got->c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, getuid());
        // This holds for the folder that began as 0777 too, so an existing folder of ours has to
        // be closed before it is handed out.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        if (c.usual_folder) {
            EXPECT_EQ(*got, usual);
        } else {
            // A dash and six characters are added to the usual name, such as "vorn-1000-aB3xYz"
            // for user 1000.
            EXPECT_EQ(got->size(), usual.size() + 7);
            EXPECT_EQ(got->rfind(usual + "-", 0), 0u);
            struct stat after {};
            lstat(usual.c_str(), &after);
            EXPECT_EQ(after.st_mode, before.st_mode);  // what was in the way is untouched
            EXPECT_EQ(after.st_uid, before.st_uid);
        }
    }
    // Where no folder can be made at all there is none, rather than a shared one.
    setenv("TMPDIR", (dir + "/no/such/folder").c_str(), 1);
    EXPECT_FALSE(pf::private_temp_directory());
    std::system(("rm -rf '" + usual + "'").c_str());
    if (xdg) setenv("XDG_RUNTIME_DIR", xdg->c_str(), 1);
    if (tmpdir) setenv("TMPDIR", tmpdir->c_str(), 1); else unsetenv("TMPDIR");
}
