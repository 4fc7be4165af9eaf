/*
 * Runs the string-table compiler from source to message file. The tests write sources into a
 * temporary installation, run mps there with a report file named by -m, and check the return value
 * (0 or 8), the reports and the output. The compiled file is then read as a raw table with
 * read_message_file or through the program's own message functions, which must first be pointed at
 * the temporary folders. All but the last test call compiler_main inside the test process; the
 * last one starts the built program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/message_texts.h"
#include "platform/process.h"
#include "tests/mps/mps_fixture.h"
#include "tools/mps/message_file.h"

namespace {

using mps_test::MpsFolders;

// Adds the two places an output can go, under the installation for public sources and under the
// data folder for private ones (-p). The file name is the same in both, so only the folder tells
// them apart.
class Mps : public MpsFolders {
protected:
    std::string public_output() { return root + "/bin/tvo/vrusmsgs.tvo"; }
    std::string private_output() { return data + "/bin/tvo/vrusmsgs.tvo"; }
    void table(const std::string& name, const std::string& text) { write(root + "/public/mpx/" + name, text); }
    // Opens the compiled file with the program's own reader.
    void open_with_program_reader()
    {
        // The reader finds its files through these globals and the prefix, so they have to be set
        // before the file is opened. They keep their values after a test, which is why each
        // opening sets them again.
        vr::root_dir = root;
        vr::data_dir = data;
        vr::use_root_copies = 0;
        vr::tvo_set_app_prefix("vr");
        ASSERT_EQ(vr::open_message_file(), 0);
    }
    void TearDown() override
    {
        // Runs after every test, so the reader is also closed when no file is open. It has to come
        // before the base class deletes the folder.
        vr::close_message_file();
        MpsFolders::TearDown();
    }
};

TEST_F(Mps, AStringTableCompilesOverTheBaseFileAndTheProgramReadsIt)
{
    // Without a_string_ at the start of its name this file is not compiled as a table; it takes
    // part only through the #include below.
    write(root + "/public/mpx/common.mpz", "#define GREETING \"Hello, \\\"world\\\"\"\n");
    // FIRST + 1 and FIRST * 2 become the numbers 11 and 20. The number may be followed by a colon
    // or a comma, and the comma after the kind may be left out. _windows_ is defined although no
    // source defines it, so string 3 is compiled.
    table("a_string_main.mpz",
          "// Strings of the main table.\n"
          "#include \"common.mpz\"\n"
          "#define FIRST 10\n"
          "#define KIND w\n"
          "FIRST + 1 : e, GREETING;\n"
          "FIRST * 2 : KIND \"Column\\tWidth \\5 kept, back\\\\slash\";\n"
          "#ifdef _windows_\n"
          "3: 1 \"Windows symbol\";\n"
          "#endif\n"
          "#ifdef NOT_DEFINED\n"
          "4: e \"never\";\n"
          "#endif\n"
          "500, info, \"last\";\n");
    table("a_string_more.mpz", "'A': 63, \"\";\n");  // sources are compiled one after another
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 0);
    EXPECT_FALSE(pf::file_exists(errors));  // removed after a clean run
    EXPECT_FALSE(pf::file_exists(root + "/bin/tvo/vrusmsgs.tmp"));

    open_with_program_reader();
    struct Case {
        int n;
        const char* text;
        int kind;
    };
    const Case cases[] = {
        {11, "Hello, \"world\"", 2},
        {20, "Column\\tWidth \\5 kept, back\\slash", 1},
        {3, "Windows symbol", 1},
        {500, "last", 0},
        {65, "", 63},
        // Program messages come from the base file.
        {-7, "The file %s cannot be opened.", 2},
        {-10, "Not enough memory.", 2},
        // Numbers without a text read entry 0, as errors.
        {4, "No text is known for this message number.", 2},
        {499, "No text is known for this message number.", 2},
        {-4000, "No text is known for this message number.", 2},
        {12345, "No text is known for this message number.", 2},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no kind can be, so a reader that leaves it unset is noticed.
        int kind = -1;
        EXPECT_EQ(std::string(vr::message_text_kind(c.n, kind)), c.text) << c.n;
        EXPECT_EQ(kind, c.kind) << c.n;
    }
}

TEST_F(Mps, EachErrorNamesItsFileAndLineAndLeavesTheOldFileAlone)
{
    struct Case {
        const char* what;
        std::string source;
        std::string report;
    };
    const Case cases[] = {
        {"text too long", "1: e \"" + std::string(248, 'x') + "\";\n",
         " a_string_x.mpz 1: The text is too long (at most 247 characters).\n"},
        {"number used twice", "7: e \"a\";\n7: e \"b\";\n",
         " a_string_x.mpz 2: String number 7 is used twice.\n"},
        {"bad expression", "\n(3 + : e \"a\";\n", " a_string_x.mpz 2: Syntax error at: :\n"},
        {"number out of range", "501: e \"a\";\n", " a_string_x.mpz 1: String numbers run from 1 to 500.\n"},
        {"unterminated string", "1: e \"open\n",
         " a_string_x.mpz 1: The file ends inside a string.\n"
         " a_string_x.mpz 1: A text in double quotes is missing.\n"},
        {"include not found", "\n\n#include nothere.mpz\n",
         " a_string_x.mpz 3: Cannot open the included file nothere.mpz.\n"},
        {"kind out of range", "1: 64 \"a\";\n", " a_string_x.mpz 1: The kind must be a number from 0 to 63.\n"},
        {"identifier as kind", "1: bad \"a\";\n", " a_string_x.mpz 1: bad is not a kind (use e, w, i or a number).\n"},
        {"no string", "1: e;\n", " a_string_x.mpz 1: A text in double quotes is missing.\n"},
        {"no semicolon", "1: e \"a\"\n2: e \"b\";\n", " a_string_x.mpz 2: A ; is missing after the text.\n"},
        {"nothing compiled", "#ifdef NOPE\n1: e \"a\";\n#endif\n",
         " The string tables hold no strings; nothing was written.\n"},
    };
    const std::string old_file = "an older message file";
    for (const Case& c : cases) {
        // Written anew for each case, so a case that damaged or removed the output cannot affect
        // the next. The source reuses one name for the same reason: only the current case is
        // compiled.
        write(public_output(), old_file);
        table("a_string_x.mpz", c.source);
        EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 8) << c.what;
        EXPECT_EQ(read(errors), c.report) << c.what;
        EXPECT_EQ(read(public_output()), old_file) << c.what;
        EXPECT_FALSE(pf::file_exists(root + "/bin/tvo/vrusmsgs.tmp")) << c.what;
    }
}

TEST_F(Mps, CommandLineErrorsEndTheRun)
{
    // One character longer than the 47 a name can have, so -D has to refuse it instead of cutting
    // it.
    const std::string long_define(48, 'd');
    struct Case {
        std::vector<const char*> args;
        std::string report;
    };
    // Errors show as text once mps has opened its own message file, which it finds through the
    // prefix given with -a. Where that fails, a bare code is written instead.
    const Case cases[] = {
        {{"-a", "vr", "-q"}, " Unknown or invalid option: -q\n"},
        {{"-a", "vr", "-mx"}, " Unknown or invalid option: -mx\n"},
        // Without a prefix the own message file cannot be named.
        {{"-p"}, " Error -23\n"},
        {{"-a", "vr", "-D", long_define.c_str()}, " Unknown or invalid option: " + long_define + "\n"},
        {{"-a", "vrxx"}, " Error -26\n"},  // no own message file under that prefix
    };
    table("a_string_x.mpz", "1: e \"a\";\n");
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        // -m stands after the faulty option, yet the report reaches its file, so a wrong option
        // does not keep the rest of the command line from being read.
        args.push_back("-m");
        args.push_back(errors.c_str());
        std::vector<std::string> words = {"mps"};
        words.insert(words.end(), args.begin(), args.end());
        // argv points into the strings of words, so words must be complete before this loop and
        // stay alive through the call.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        EXPECT_EQ(vr::compiler_main(static_cast<int>(argv.size()), argv.data()), 8);
        EXPECT_EQ(read(errors), c.report);
        EXPECT_FALSE(pf::file_exists(public_output()));
    }
    // The framework's own prefix is refused in any case.
    std::rename((root + "/bin/tvo/vrmsmsgs.tvo").c_str(), (root + "/bin/tvo/tvmsmsgs.tvo").c_str());
    // The prefix tv changes both the variable and the file name mps looks for. With the file
    // renamed and TVROOT set it finds its texts, so the refusal appears in words and not as a
    // number like the case of vrxx.
    pf::set_env("TVROOT", root);
    EXPECT_EQ(mps({"-a", "tv", "-m", errors.c_str()}), 8);
    EXPECT_EQ(read(errors), " The application prefix tv is reserved.\n");
    // The environment belongs to the whole test process, so a variable left set would be seen by
    // later tests.
    pf::unset_env("TVROOT");
}

TEST_F(Mps, WithoutItsOwnMessagesTheFirstReportEndsTheRun)
{
    pf::remove_file(root + "/bin/tvo/vrmsmsgs.tvo");
    table("a_string_x.mpz", "0: e \"a\";\n1: e \"b\";\n");
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 8);
    EXPECT_EQ(read(errors), " Error -38\n");
}

TEST_F(Mps, RepeatsAreLeftOutAndTheThirtyFirstReportStopsTheRun)
{
    table("a_string_x.mpz", "0: e \"a\"; 0: e \"b\";\n502: e \"c\";\n");
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 8);
    EXPECT_EQ(read(errors), " a_string_x.mpz 1: String numbers run from 1 to 500.\n"
                            " a_string_x.mpz 2: String numbers run from 1 to 500.\n");
    std::string many, expected;
    for (int i = 1; i <= 40; ++i) {
        // One error to a line, because equal reports from a single line would be left out and
        // never add up to the limit.
        many += "0: e \"x\";\n";
        if (i <= 31)
            expected += " a_string_x.mpz " + std::to_string(i) + ": String numbers run from 1 to 500.\n";
    }
    table("a_string_x.mpz", many);
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 8);
    EXPECT_EQ(read(errors), expected + " Too many errors; compilation stopped.\n");
}

TEST_F(Mps, TheLongestStoredTextAndTheLastNumber)
{
    // Every entry above the base file's highest is filled as unused, and none of them counts as
    // taken: the first text for 500 is stored without a complaint.
    table("a_string_x.mpz", "500: e \"" + std::string(247, 'y') + "\";\n1: i \"\";\n");
    ASSERT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 0) << read(errors);
    vr::MessageTable t;
    ASSERT_EQ(vr::read_message_file(public_output(), t), 0);
    // String n is stored as entry 4000 + n, so 500 lands on 4500, the highest entry a message file
    // can have, and 1 on 4001.
    EXPECT_EQ(t.highest, 4500);
    EXPECT_EQ(t.index[4500].length, 247);
    EXPECT_EQ(t.pool.substr(t.index[4500].offset, 247), std::string(247, 'y'));
    EXPECT_EQ(t.index[4001].length, 1);  // an empty text keeps one zero byte
    EXPECT_EQ(t.pool[t.index[4001].offset], '\0');
    // Unused user numbers show entry 0's text as errors.
    EXPECT_EQ(t.index[4499].kind, 2);
    EXPECT_EQ(t.pool.substr(t.index[4499].offset, t.index[4499].length),
              t.pool.substr(t.index[0].offset, t.index[0].length));
}

TEST_F(Mps, NoStringTableRemovesTheOutput)
{
    write(public_output(), "old");
    write(root + "/public/mpx/other.mpz", "1: e \"not a string table\";\n");
    // No string table at all counts as success and removes the output. A table that yields no
    // strings is different: it returns 8 and leaves the old file.
    EXPECT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 0);
    EXPECT_FALSE(pf::file_exists(public_output()));
    EXPECT_FALSE(pf::file_exists(errors));
}

TEST_F(Mps, PrivateSourcesBuildOnThePublicResult)
{
    table("a_string_pub.mpz", "1: e \"public one\";\n2: e \"public two\";\n");
    ASSERT_EQ(mps({"-a", "vr", "-m", errors.c_str()}), 0);
    write(data + "/mpx/a_string_mine.mpz", "2: i \"private two\";\n3: i \"private three\";\n");
    // The private run starts from the public output, so string 1 carries over. String 2 is
    // replaced without a complaint, because a number counts as used twice only within the sources
    // of one run. The option -c takes an argument, and both are accepted without effect here.
    ASSERT_EQ(mps({"-a", "vr", "-p", "-m", errors.c_str(), "-c", "ignored"}), 0) << read(errors);
    open_with_program_reader();
    EXPECT_STREQ(vr::message_text(1), "public one");
    EXPECT_STREQ(vr::message_text(2), "private two");
    EXPECT_STREQ(vr::message_text(3), "private three");
    vr::close_message_file();
    // A failing private compile with -x removes the private output; without -x it stays.
    write(data + "/mpx/a_string_mine.mpz", "2: i \"broken\"\n;;");
    // The first ; completes the statement from the line before. The second one begins a statement
    // that has no number, and that is the error.
    EXPECT_EQ(mps({"-a", "vr", "-p", "-m", errors.c_str()}), 8);
    EXPECT_TRUE(pf::file_exists(private_output()));
    EXPECT_EQ(mps({"-a", "vr", "-p", "-x", "-m", errors.c_str()}), 8);
    EXPECT_FALSE(pf::file_exists(private_output()));
    // Even with -x a private run removes its own output only.
    EXPECT_TRUE(pf::file_exists(public_output()));
}

TEST_F(Mps, DefinesFromTheCommandLine)
{
    table("a_string_x.mpz",
          "#ifdef bare\nbare + 1: e \"bare is 0\";\n#endif\n"
          "#ifdef empty\n2: e \"empty defined\";\n#endif\n"
          "value: e \"seven\";\n");
    // Names given with -D match in lower case, so BARE and VALUE meet bare and value in the
    // source. A name without = stands for 0, which makes bare + 1 the string 1. With = and nothing
    // behind it the name is still defined, which is enough for #ifdef.
    ASSERT_EQ(mps({"-a", "vr", "-D", "BARE", "-D", "empty=", "-D", "VALUE=7", "-m", errors.c_str()}), 0)
        << read(errors);
    open_with_program_reader();
    EXPECT_STREQ(vr::message_text(1), "bare is 0");
    EXPECT_STREQ(vr::message_text(2), "empty defined");
    EXPECT_STREQ(vr::message_text(7), "seven");
}

TEST_F(Mps, TheProgramReportsItsResultAsAnExitStatus)
{
    // The built program runs as a child process and finds the temporary folders through VRROOT and
    // VRDATA, which SetUp put into the environment. This covers what the calls in this process
    // cannot: the exit status and the line on standard output.
    std::string program = std::string(VORN_BUILD_ROOT) + "/mps";
    pf::ProcessOptions quiet;
    quiet.stdout_path = top + "/stdout";
    table("a_string_x.mpz", "1: e \"fine\";\n");
    EXPECT_EQ(pf::run_process(program, {"-a", "vr"}, quiet), 0);
    EXPECT_EQ(read(top + "/stdout"), "Compiling public mpx strings\n");
    // The text ends right after the second statement's kind, so the whole run fails with 8
    // although string 1 is correct.
    table("a_string_x.mpz", "1: e \"fine\";\n2: e");
    EXPECT_EQ(pf::run_process(program, {"-a", "vr", "-m", errors}, quiet), 8);
    EXPECT_EQ(read(errors), " a_string_x.mpz 2: A text in double quotes is missing.\n");
}

}  // namespace
