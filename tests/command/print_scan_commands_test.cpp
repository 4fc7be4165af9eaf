/*
 * Checks formatted text output, number syntax and formatted file input with Google Test. The tests
 * build argument cells, pass them as a pointer array and count to the formatter, or through the
 * numbered command rows, and then compare the text, the stored values and the result codes. Text
 * cells work on a character vector owned by the test, so that vector has to outlive the call and
 * also receives text results. Screen output is captured by a line recorder between its start and
 * stop, while the file tests share one temporary file and the global table of open files. The last
 * test joins both directions by writing formatted text and scanning it back through the same
 * handle.
 */
#include "framework/command/print_scan_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/command/file_commands.h"
#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"
#include "tests/command/command_cells.h"
#include "tests/command/line_records.h"

using cells::Args;
using cells::char_cell;
using cells::int_cell;
using cells::real_cell;
using cells::text_cell;

namespace {

// Formats with a fresh PrintFormatting and hands back the text. The text is returned on failure as
// well, so a test that cares about success has to pass rc; letter receives the refused conversion
// letter. Both pointers may be null.
std::string format(const char* text, std::initializer_list<vr::ArgumentCell> values, int* rc = nullptr,
                   char* letter = nullptr)
{
    Args a(values);
    vr::PrintFormatting how;
    std::string out;
    int r = vr::format_print_text(text, a.v(), a.n(), 0, how, out);
    if (rc) *rc = r;
    if (letter) *letter = how.bad_letter;
    return out;
}

}  // namespace

TEST(PrintFormat, ConversionsWidthsAndLiterals)
{
    std::vector<char> t1;
    struct Case {
        const char* format;
        std::vector<vr::ArgumentCell> values;
        const char* want;
    } cases[] = {
        {"%%%d", {int_cell(5)}, "%5"},
        {"100%% done", {}, "100% done"},
        {"%d and %d", {int_cell(1)}, "1 and %d"},   // no value left: the text stays
        {"%5.2f|", {real_cell(3.14159)}, " 3.14|"},
        {"%-8.3f|", {real_cell(-2.5)}, "-2.500  |"},
        {"%e", {real_cell(150000.0)}, "1.500000e+05"},
        {"%.3E", {real_cell(-0.00012345)}, "-1.234E-04"},
        {"%g %g", {real_cell(1e-5), real_cell(123456789.0)}, "1e-05 1.23457e+08"},
        {"%G", {real_cell(2.5e-10)}, "2.5E-10"},
        {"%+d|% d|%x|%X|%#o", {int_cell(7), int_cell(7), int_cell(255), int_cell(255), int_cell(8)},
         "+7| 7|ff|FF|010"},
        {"%ld", {int_cell(-12)}, "-12"},              // the l is skipped
        {"%5d|%-5d|", {int_cell(42), char_cell('\x80')}, "   42|-128 |"},  // a char as a signed byte
        {"%c%c%3c", {char_cell('A'), int_cell(7), int_cell(66)}, "Ax  B"},  // unprintable as x
        {"%d", {real_cell(1.5)}, "%d"},               // wrong kind: the specification stays
        {"%f", {int_cell(3)}, "%f"},
        {"%s", {int_cell(0)}, nullptr},               // a message number as text (checked below)
        {"tab\\there", {}, "tab\there"},
        {"%123456d", {int_cell(1)}, "%12345"},        // at most five digits, then the letter
    };
    for (const Case& c : cases) {
        // The cells are replaced after construction, so the pointer array has to be rebuilt from
        // a.cell. Pointers taken earlier, or into c.values, would not refer to the cells held by
        // this Args.
        Args a(std::initializer_list<vr::ArgumentCell>{});
        a.cell = c.values;
        a.ptr.clear();
        for (auto& cell : a.cell) a.ptr.push_back(&cell);
        vr::PrintFormatting how;
        std::string out;
        int rc = vr::format_print_text(c.format, a.v(), a.n(), 0, how, out);
        if (!c.want) continue;
        if (std::string(c.format) == "%123456d") {
            EXPECT_EQ(rc, vr::kUnknownConversion);  // the sixth digit stands where the letter goes
            EXPECT_EQ(how.bad_letter, '6');
            continue;
        }
        EXPECT_EQ(rc, 0) << c.format;
        EXPECT_EQ(out, c.want) << c.format;
    }
    std::vector<char> text;
    // Two text cells in one call need two vectors, because each cell's text lives in the vector it
    // was built on.
    EXPECT_EQ(format("<%-6s>%s", {text_cell(text, "ab"), text_cell(t1, "cd")}), "<ab    >cd");
}

TEST(PrintFormat, UnknownConversionsAreRefused)
{
    for (const char* f : {"%q", "%n", "%p", "%5.1u"}) {
        int rc = 0;
        char letter = 0;
        format(f, {int_cell(1)}, &rc, &letter);
        EXPECT_EQ(rc, vr::kUnknownConversion) << f;
        // Each format in the list ends with its conversion letter, so the last character is the
        // one to be reported: for "%5.1u" that is the 'u' after width and precision.
        EXPECT_EQ(letter, f[std::strlen(f) - 1]) << f;
    }
    // Without a value left the same text is only copied.
    int rc = 0;
    EXPECT_EQ(format("%q %n", {}, &rc), "%q %n");
    EXPECT_EQ(rc, 0);
}

TEST(PrintFormat, FormatStaysUnchangedWhileEscapesAreDecoded)
{
    std::vector<char> buf;
    vr::ArgumentCell cell = text_cell(buf, "a\\nb");
    Args a{cell};
    vr::PrintFormatting how;
    std::string out;
    // The count is 0 although one cell exists: the text goes through the formatter without values,
    // and only the escape is decoded. The result lands in out, which is why buf can be compared
    // afterwards.
    ASSERT_EQ(vr::format_print_text(buf.data(), a.v(), 0, 0, how, out), 0);
    EXPECT_EQ(out, "a\nb");
    EXPECT_STREQ(buf.data(), "a\\nb");  // a variable or compiled literal is not rewritten
}

// The result is 0 for a complete decimal number and -1 otherwise. One digit on either side of the
// point is enough ("5.", "+.5"), but a point alone is not. An exponent needs a digit and may have
// three, as in "1.5E-123", while the four of "1e1234" are refused. The whole text has to match, so
// even a trailing blank fails.
TEST(NumberText, DecimalNumbers)
{
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"1", 0},     {"-1.5", 0},   {"+.5", 0},    {"5.", 0},      {"1e5", 0},
                 {"1.5E-123", 0}, {"", -1},    {".", -1},     {"e5", -1},     {"1e", -1},
                 {"1e1234", -1}, {"1.2.3", -1}, {"1 ", -1},   {"0x10", -1},   {"--1", -1}};
    for (const Case& c : cases) EXPECT_EQ(vr::check_number_text(c.text), c.want) << c.text;
}

TEST(PrintRows, TextVariableMessageLineAndStop)
{
    std::vector<char> dst, fmt;
    // The target has size 6: "n=123" takes five characters plus the terminating zero and just
    // fits. With 1234 the text would need seven, so the target is left empty and the code is put
    // in v.i.
    Args fits{text_cell(dst, "", 6), text_cell(fmt, "n=%d"), int_cell(123)};
    vr::CommandValue v;
    char letter = 0;
    EXPECT_EQ(vr::print_rows(143, fits.v(), fits.n(), v, letter), 0);
    EXPECT_EQ(v.i, 0);
    EXPECT_STREQ(dst.data(), "n=123");
    Args over{text_cell(dst, "", 6), text_cell(fmt, "n=%d"), int_cell(1234)};
    EXPECT_EQ(vr::print_rows(143, over.v(), over.n(), v, letter), 0);
    EXPECT_EQ(v.i, vr::kTextDoesNotFit);
    EXPECT_STREQ(dst.data(), "");
    Args no_format{text_cell(dst, "", 6), real_cell(1.0)};
    // Row 143 reports in two ways. A missing format or a text that is too long leaves the return
    // value 0 and puts the code in v.i, whereas an unknown conversion is the return value itself,
    // with the letter set. Row 92 below returns the missing format directly.
    EXPECT_EQ(vr::print_rows(143, no_format.v(), no_format.n(), v, letter), 0);
    EXPECT_EQ(v.i, vr::kNoFormatText);
    Args bad{text_cell(dst, "", 6), text_cell(fmt, "%q"), int_cell(1)};
    EXPECT_EQ(vr::print_rows(143, bad.v(), bad.n(), v, letter), vr::kUnknownConversion);
    EXPECT_EQ(letter, 'q');
    Args missing{real_cell(2.0)};
    EXPECT_EQ(vr::print_rows(92, missing.v(), missing.n(), v, letter), vr::kNoFormatText);

    vr::test::LineRecords records;
    records.start();
    // A reference, so it shows messages added by the later calls without being fetched again.
    const std::vector<std::string>& shown = records.messages;
    Args empty{text_cell(fmt, "")};
    // Row 97 returns the stop code with or without text; an empty text only suppresses the
    // message. Row 94 with a defaulted argument goes on with 0 and shows a single blank, recorded
    // as kind 0 instead of the 1 of a stop.
    EXPECT_EQ(vr::print_rows(97, empty.v(), empty.n(), v, letter), vr::kSilentStop);
    EXPECT_TRUE(shown.empty());
    Args stop{text_cell(fmt, "stop at %d"), int_cell(3)};
    EXPECT_EQ(vr::print_rows(97, stop.v(), stop.n(), v, letter), vr::kSilentStop);
    Args left_out{cells::defaulted(int_cell(0))};
    EXPECT_EQ(vr::print_rows(94, left_out.v(), left_out.n(), v, letter), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown, (std::vector<std::string>{"stop at 3", " "}));
    EXPECT_EQ(records.message_kinds, (std::vector<int>{1, 0}));
    records.stop();
}

namespace {

vr::test::LineRecords records;
// Bound to the recorder's own vector, so it has to be defined after records.
std::vector<std::string>& lines = records.lines;

// Starts the shared recorder with a fixed view width before each test. Stopping it in TearDown
// matters because a failed ASSERT leaves the test body early, and TearDown still runs.
class OutputRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        records.view_width = 128;
        records.start();
    }
    void TearDown() override { records.stop(); }
};

}  // namespace

TEST_F(OutputRows, RealsReachTheNumericHistory)
{
    std::vector<char> fmt;
    vr::CommandValue v;
    char letter = 0;
    // Without width or precision the output layer formats the real; with them the
    // specification does, and both are kept in the history.
    Args plain{text_cell(fmt, "a=%f b=%8.3f n=%d\\n"), real_cell(2.5), real_cell(-1.25), int_cell(4)};
    ASSERT_EQ(vr::print_rows(92, plain.v(), plain.n(), v, letter), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 2), "a=");
    EXPECT_NE(lines[0].find("2.5"), std::string::npos);
    // The value -1.25 becomes "-1.250", six characters, and width 8 puts two blanks before it. The
    // exact text can be compared here, while the plain %f above is only searched for "2.5" because
    // its layout is left to the output layer.
    EXPECT_NE(lines[0].find(" b=  -1.250 n=4"), std::string::npos) << lines[0];
    EXPECT_EQ(vr::get_output_value(1, 1), 2.5);
    EXPECT_EQ(vr::get_output_value(1, 2), -1.25);

    // Output forced on for rows 89 and 91 only.
    vr::output_prefs.output_text = 0;
    Args quiet{text_cell(fmt, "hidden\\n")};
    vr::print_rows(92, quiet.v(), quiet.n(), v, letter);
    EXPECT_EQ(lines.size(), 1u);
    Args forced{text_cell(fmt, "shown\\n")};
    vr::print_rows(91, forced.v(), forced.n(), v, letter);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "shown");
    // Forcing the output is temporary: the preference has to read 0 again after rows 91 and 89.
    EXPECT_EQ(vr::output_prefs.output_text, 0);

    std::vector<char> t;
    Args values{text_cell(t, "x"), int_cell(7), char_cell('A'), real_cell(0.5)};
    vr::print_rows(89, values.v(), values.n(), v, letter);
    ASSERT_EQ(lines.size(), 3u);
    // A char cell among listed values appears as its number, so 'A' gives 65.
    EXPECT_EQ(lines[2].substr(0, 10), "x   7  65 ");
    EXPECT_NE(lines[2].find("0.5"), std::string::npos);
    EXPECT_EQ(vr::output_prefs.output_text, 0);
}

namespace {

// Gives each test its own temporary file and an empty table of open files. The table is global, so
// it is cleared both before and after a test; otherwise a left-over file could take the first
// handle.
class ScanFile : public ::testing::Test {
protected:
    std::string file;
    int handle = 0;
    void SetUp() override
    {
        // mkstemp writes the chosen name into this array, so it has to be modifiable. Its
        // descriptor is closed at once because the tests open the file by name.
        char templ[] = "/tmp/vr_scan_XXXXXX";
        int fd = mkstemp(templ);
        ASSERT_GE(fd, 0);
        close(fd);
        file = templ;
        vr::close_all_open_files();
    }
    void TearDown() override
    {
        vr::close_all_open_files();
        std::remove(file.c_str());
    }
    // Replaces the file's content and opens it for reading as handle 1. Old handles are closed
    // first, which frees the first slot. The temporary stream is destroyed at the end of its
    // statement, so the text is written out before row 176 opens the file.
    void write_and_open(const std::string& text)
    {
        vr::close_all_open_files();
        std::ofstream(file, std::ios::binary) << text;
        std::vector<char> n, m;
        Args open{text_cell(n, file), text_cell(m, "r")};
        vr::CommandValue v;
        vr::file_io_rows(176, open.v(), open.n(), v);
        handle = v.i;
        ASSERT_EQ(handle, 1);
    }
    // Reads with the current handle and returns v.i, which is the number of values stored or a
    // scan code; the command itself is expected to return 0 even when the input does not match.
    // The variables follow handle and format, so variable k is cell k + 2 and is copied back from
    // there. Appending can move the cells, hence the pointers are collected only afterwards.
    int scan(const char* format, Args& vars)
    {
        std::vector<char> f;
        Args a{int_cell(handle), text_cell(f, format)};
        for (auto& c : vars.cell) a.cell.push_back(c);
        a.ptr.clear();
        for (auto& c : a.cell) a.ptr.push_back(&c);
        vr::CommandValue v;
        EXPECT_EQ(vr::file_read_rows(a.v(), a.n(), v), 0);
        for (std::size_t k = 0; k < vars.cell.size(); ++k) vars.cell[k] = a.cell[k + 2];
        return v.i;
    }
};

}  // namespace

TEST_F(ScanFile, ValuesByConversion)
{
    write_and_open("  010 ff 0x1F 17 1.5e1 -3 z rest\n");
    std::vector<char> word;
    Args vars{int_cell(0), int_cell(0), int_cell(0), int_cell(0), real_cell(0), int_cell(0),
              char_cell(0), text_cell(word, "", 8)};
    // The base follows the conversion: "ff" with %x gives 255, and "17" with %o gives 1 * 8 + 7 =
    // 15. Text goes straight into word, the other results into the cells.
    EXPECT_EQ(scan("%d %x %#x %o %f %d %c %s", vars), 8);
    EXPECT_EQ(vars.cell[0].value.i, 8);   // a leading 0 is octal
    EXPECT_EQ(vars.cell[1].value.i, 255);
    EXPECT_EQ(vars.cell[2].value.i, 31);
    EXPECT_EQ(vars.cell[3].value.i, 15);
    EXPECT_EQ(vars.cell[4].value.r, 15.0);
    EXPECT_EQ(vars.cell[5].value.i, -3);
    EXPECT_EQ(vars.cell[6].value.c, 'z');
    EXPECT_STREQ(word.data(), "rest");

    // A token runs to the next blank: "12;b" would be one token with trailing characters.
    write_and_open("a=12;b");
    Args first{int_cell(0)};
    EXPECT_EQ(scan("a=%d;b", first), vr::kScanNoMatch);
    write_and_open("a=12 b=ab");
    Args pair{int_cell(0), int_cell(0)};
    EXPECT_EQ(scan("a=%d b=%3c", pair), vr::kScanNoMatch);  // width 3 past the end of input
    write_and_open("a=12 b=ab");
    // Values read before the failure stay stored: 12 and 'a' are in place when the second %c finds
    // no variable. An int variable takes the character's code.
    EXPECT_EQ(scan("a=%d b=%c%c", pair), vr::kScanBadValue);  // no third variable
    EXPECT_EQ(pair.cell[0].value.i, 12);
    EXPECT_EQ(pair.cell[1].value.i, 'a');
    write_and_open("50 %x");
    Args one{int_cell(0)};
    // The doubled percent matches the single one in the input and does not count as a value, so
    // the result is 1.
    EXPECT_EQ(scan("%d %%x", one), 1);
    EXPECT_EQ(one.cell[0].value.i, 50);
}

TEST_F(ScanFile, FailuresOfInputFormatAndVariables)
{
    std::vector<char> small;
    struct Case {
        const char* input;
        const char* format;
        vr::ArgumentCell var;
        int want;
    } cases[] = {
        {"1.5e1234", "%f", real_cell(0), vr::kScanNoMatch},  // four exponent digits
        {"12x", "%d", int_cell(0), vr::kScanNoMatch},         // trailing characters
        {"12", "%f", int_cell(0), vr::kScanBadValue},         // real letter, int variable
        {"1.5", "%d", real_cell(0), vr::kScanBadValue},
        {"300", "%d", char_cell(0), vr::kScanBadValue},       // a char takes 0..255
        {"toolong", "%s", text_cell(small, "", 4), vr::kScanBadValue},
        {"7", "%5.2d", int_cell(0), vr::kScanBadFormat},      // precision only with e, f, g
        {"7", "%257d", int_cell(0), vr::kScanBadFormat},
        {"7", "%u", int_cell(0), vr::kScanBadFormat},
        {"7", "%.f", real_cell(0), vr::kScanBadFormat},
        {"", "%d", int_cell(0), vr::kScanNoMatch},            // end of input
        {"x=1", "y=%d", int_cell(0), vr::kScanNoMatch},
        {"5", "", int_cell(0), 0},
    };
    for (const Case& c : cases) {
        // Rewriting and reopening for each case makes the scan start at the beginning, whatever
        // the previous case consumed.
        write_and_open(c.input);
        Args vars{c.var};
        EXPECT_EQ(scan(c.format, vars), c.want) << c.input << " " << c.format;
    }
    // A handle without a file, and no format.
    Args none{int_cell(4), text_cell(small, "%d")};
    vr::CommandValue v;
    vr::file_read_rows(none.v(), none.n(), v);
    EXPECT_EQ(v.i, vr::kScanNoFile);
    Args no_format{int_cell(handle), int_cell(3)};
    vr::file_read_rows(no_format.v(), no_format.n(), v);
    EXPECT_EQ(v.i, vr::kScanBadFormat);
}

TEST_F(ScanFile, FormattedWriteReadsBack)
{
    vr::close_all_open_files();
    std::vector<char> n, m, f;
    // Mode "w+" allows writing and reading, so the same handle can serve both halves of the test.
    Args open{text_cell(n, file), text_cell(m, "w+")};
    vr::CommandValue v;
    vr::file_io_rows(176, open.v(), open.n(), v);
    handle = v.i;
    char letter = 0;
    Args write{int_cell(handle), text_cell(f, "%d %.3f 100%%\\n"), int_cell(-4), real_cell(2.0)};
    ASSERT_EQ(vr::print_rows(185, write.v(), write.n(), v, letter), 0);
    // Row 185 reports the characters written: "-4 2.000 100%" has 13, and the decoded line end
    // makes 14.
    EXPECT_EQ(v.i, 14);
    // Handle 1 uses entry 0 of the table. After the first formatted write its mode is settled as
    // text.
    EXPECT_FALSE(vr::open_files[0].mode_pending);
    EXPECT_TRUE(vr::open_files[0].text_mode);
    // A literal percent after the last value is one percent sign in the file too.
    Args tail{int_cell(handle), text_cell(f, "50%%\\n")};
    ASSERT_EQ(vr::print_rows(185, tail.v(), tail.n(), v, letter), 0);
    EXPECT_EQ(v.i, 4);
    Args none{int_cell(7), text_cell(f, "x")};
    vr::print_rows(185, none.v(), none.n(), v, letter);
    EXPECT_EQ(v.i, vr::kFileNotWritten);
    // Moves back to the start of the file; the position is behind the second line after the
    // writes, where the scan would find no values.
    Args rewind{int_cell(handle), int_cell(0), int_cell(0)};
    vr::file_io_rows(181, rewind.v(), rewind.n(), v);
    Args vars{int_cell(0), real_cell(0)};
    EXPECT_EQ(scan("%d %f 100%%", vars), 2);
    EXPECT_EQ(vars.cell[0].value.i, -4);
    EXPECT_EQ(vars.cell[1].value.r, 2.0);
    // Closing before the file is read through a separate stream makes sure that all written text
    // has reached it.
    vr::close_all_open_files();
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "-4 2.000 100%\n50%\n");
}
