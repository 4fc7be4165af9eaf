/*
 * Sends text and numbers through the output layer and checks the lines it hands to a view, the
 * field descriptors that go with them and the numbers kept in the history. A hook replaces the
 * view: capture appends each finished line to the shared vector stored. The fixture resets the
 * layer, installs the hooks and marks the main loop as running, since lines reach no view before
 * that. A line is delivered when it ends, fills up or the destination changes, so most tests
 * finish with a newline before they look.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"

namespace {

struct Stored {
    int view;
    std::string text;
    std::vector<std::uint8_t> descriptor;
};
// At file level because capture is a plain function with no object to write to; SetUp empties it
// for each test.
std::vector<Stored> stored;

void capture(int view, int n, const char* text, const std::uint8_t* d)
{
    // Copies the text and the n descriptor bytes, so that tests can examine them after the call
    // has returned.
    stored.push_back({view, text, std::vector<std::uint8_t>(d, d + n)});
}
int width_128(int) { return 128; }

// One decoded descriptor entry. start and end are character positions in the line, with end one
// past the last.
struct Field {
    int kind, ident, start, end;
};
std::vector<Field> fields_of(const std::vector<std::uint8_t>& d)
{
    std::vector<Field> f;
    // Each entry takes six bytes: kind and ident with the high byte first, then start and end.
    // Bytes 0x20 0x03 give ident 8195. The condition ignores an incomplete entry at the end.
    for (std::size_t i = 0; i + 6 <= d.size(); i += 6)
        f.push_back({d[i] << 8 | d[i + 1], d[i + 2] << 8 | d[i + 3], d[i + 4], d[i + 5]});
    return f;
}

class Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        vr::output_reset_for_tests();
        stored.clear();
        // Must come after the reset, which would clear it; without it no line would reach capture.
        vr::main_loop_running = true;
        vr::output_hooks.write_text_to_view = capture;
        vr::output_hooks.view_line_width = width_128;
    }
    void TearDown() override { vr::output_reset_for_tests(); }
    // A missing line gives a text that matches no expectation, so the test fails with a message
    // instead of reading past the vector.
    std::string line(std::size_t i) { return i < stored.size() ? stored[i].text : "<none>"; }
};

}  // namespace

TEST_F(Output, BlankRunsTabsAndUnprintables)
{
    // A backslash with a positive number becomes that many blanks; \0, \x and \-3 stay as text. A
    // tab becomes four blanks, while the carriage return and the 0x01 character vanish. The
    // literal is split after \x01 because c would otherwise be read as another hex digit.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ab\\5cd\n", "ab     cd"},
        {"ab\\0cd\n", "ab\\0cd"},
        {"a\\x\n", "a\\x"},
        {"a\tb\n", "a    b"},
        {"a\rb\x01" "c\n", "abc"},
        {"\\-3z\n", "\\-3z"},
    };
    for (const Case& c : cases) {
        stored.clear();
        vr::output_text(c.in);
        EXPECT_EQ(line(0), c.out) << c.in;
    }
    // output_line takes its text as it is.
    stored.clear();
    vr::output_line("a\\5b@3");
    EXPECT_EQ(line(0), "a\\5b@3");
}

TEST_F(Output, AtSignMarkupOpensFields)
{
    vr::output_text("x@3.2-~12.5@ y\n");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text, "x12.5 y");
    auto f = fields_of(stored[0].descriptor);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, 0x4004);
    // The first number is the low part and the second counts in steps of 4096: 3 + 8192 = 8195.
    EXPECT_EQ(f[0].ident, 3 + 4096 * 2);
    // The markup is removed before positions are counted: in "x12.5 y" the field covers characters
    // 1 to 4, so end is 5.
    EXPECT_EQ(f[0].start, 1);
    EXPECT_EQ(f[0].end, 5);

    stored.clear();
    vr::output_text("@@ab@ @#c@ @-7d@ @q @~word@ end\n");
    EXPECT_EQ(stored[0].text, "ab c d @q word end");
    f = fields_of(stored[0].descriptor);
    // Five candidates give three fields: @q isn't markup and stays in the text, and @~word@ loses
    // its signs but leaves no field.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].kind, 0x4000);
    EXPECT_EQ(f[0].ident, 0);
    EXPECT_EQ(f[1].kind, 0x4002);
    EXPECT_EQ(f[2].kind, 0x4001);
    EXPECT_EQ(f[2].ident, 7);
    EXPECT_EQ(f[2].start, 5);
    EXPECT_EQ(f[2].end, 6);
}

TEST_F(Output, AtSignIsPlainInTheSpreadsheetAndPreviewPane)
{
    // In these windows the at-sign must survive as typed and no descriptor may be made.
    for (int w : {3, 4}) {
        stored.clear();
        vr::output_window = w;
        vr::output_text("@3x\n");
        EXPECT_EQ(line(0), "@3x");
        EXPECT_TRUE(stored[0].descriptor.empty());
    }
}

TEST_F(Output, FieldMarkupStopsAtTheDescriptorLimit)
{
    std::string text;
    // Each field adds six descriptor bytes, so ten of them reach the limit and numbers 11 and 12
    // remain as typed.
    for (int i = 1; i <= 12; ++i)
        text += "@" + std::to_string(i) + "v@";
    vr::output_text((text + "\n").c_str());
    EXPECT_EQ(fields_of(stored[0].descriptor).size(), 10u);  // 60 bytes
    EXPECT_EQ(stored[0].text, "vvvvvvvvvv@11v@@12v@");  // past the limit every at-sign is text
}

TEST_F(Output, LinesWrapAtTheCapacity)
{
    // Two characters more than the line holds. The B at index 128 marks the break: it must be the
    // first character of the second line.
    std::string s(130, 'a');
    s[128] = 'B';
    vr::output_text((s + "\n").c_str());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].text.size(), 128u);
    EXPECT_EQ(stored[1].text, "Ba");
    // A blank run never runs past the line.
    stored.clear();
    vr::output_text("x\\500y\n");
    for (const Stored& st : stored)
        EXPECT_LE(st.text.size(), 128u);
}

TEST_F(Output, ChangingTheDestinationFlushesThePendingLine)
{
    // No newline, so this text waits in the line buffer. It must go to view 1, where it was
    // written, and not to the window selected next.
    vr::output_text("to one");
    vr::output_window = 3;
    vr::output_text("to sheet\n");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].view, 1);
    EXPECT_EQ(stored[0].text, "to one");
    EXPECT_EQ(stored[1].view, 3);
}

TEST_F(Output, TextWindowLinesAreDroppedWhileOutputIsOffButSheetLinesKept)
{
    vr::output_prefs.output_text = 0;
    vr::output_text("hidden\n");
    // Only the destination changes; output_text is still off, yet this line must arrive.
    vr::output_window = 3;
    vr::output_text("sheet\n");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text, "sheet");
}

TEST_F(Output, CommandEchoPrecedesTheFirstOutput)
{
    vr::output_prefs.output_echo = 1;
    vr::history_commit = 1;
    vr::history_echo_entry = "ths 3 @1";
    vr::output_text("result\n");
    vr::output_text("more\n");
    // The first output brings an empty line and the echoed command ahead of it. history_commit
    // then becomes -1, so the second output brings no echo.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].text, "");
    EXPECT_EQ(stored[1].text, ">> ths 3 @1");
    EXPECT_EQ(stored[2].text, "result");
    EXPECT_EQ(stored[3].text, "more");
    EXPECT_EQ(vr::history_commit, -1);
}

TEST(FormatReal, ModesKindsAndTrimming)
{
    vr::output_reset_for_tests();
    // Mode 0 keeps a width of 11 and trimming fills with blanks there, while mode 7 gives just the
    // digits. 1234.5 needs an exponent normally but fits as a plain number with five places. The
    // last case gives 3.2, not 3.3, since 3.25 is exact in binary and the tie goes to the even
    // digit.
    struct Case {
        double x;
        int mode, kind;
        bool five, trim;
        const char* want;
    } cases[] = {
        {123456.0, 0, 0, false, false, " 1.2346e+05"},
        {-123456.0, 0, 0, false, false, "-1.2346e+05"},
        {0.000005, 2, 0, false, false, "5.0e-06"},
        {0.00005, 2, 0, false, false, "0.00005"},
        {2.5, 2, 0, false, false, "2.5"},
        {3.0, 2, 0, false, false, "3.0"},
        {123400.0, 2, 1, false, false, "1.234e+05"},
        {12.5, 0, 0, false, false, "  12.500000"},
        {12.5, 0, 0, false, true, "  12.5     "},
        {12.5, 0, 0, true, false, "   12.50000"},
        {100.0, 7, 0, false, true, "100"},
        {1e20, 3, 0, false, false, "1e+20"},
        {1.5e-300, 1, 0, false, false, " 1.5000000000e-300"},
        {1.5e200, 0, 0, false, false, " 1.5000e+200"},
        {1234.5, 0, 0, false, false, " 1.2345e+03"},
        {1234.5, 0, 0, true, false, " 1234.50000"},
        {0.0, 0, 0, false, false, "   0.000000"},
        {3.25, 5, 2, false, false, "3.25"},
        {3.25, 4, 1, false, false, "3.2e+00"},
    };
    for (const Case& c : cases) {
        vr::output_prefs.five_place_numeric_output = c.five;
        vr::output_prefs.trim_numeric_output = c.trim;
        EXPECT_STREQ(vr::format_real(c.x, c.mode, c.kind), c.want) << c.x << " mode " << c.mode;
    }
    // This test doesn't use the fixture, so it has to put the changed preferences back itself.
    vr::output_reset_for_tests();
}

TEST_F(Output, ZeroInTheTextWindowAndElsewhere)
{
    // Each text fills the 11 characters of an ordinary number, which the bar makes visible. The
    // point of 0.0 stands where 12.500000 or 12.50000 would have it, so columns stay aligned.
    struct Case {
        bool five, print_zero;
        const char* want;
    } cases[] = {
        {false, false, "     --    |"}, {false, true, "   0.0     |"},
        {true, false, "      --   |"}, {true, true, "    0.0    |"},
    };
    for (const Case& c : cases) {
        stored.clear();
        vr::output_prefs.five_place_numeric_output = c.five;
        vr::output_prefs.print_zero = c.print_zero;
        vr::output_real(0.0);
        vr::output_text("|\n");
        EXPECT_EQ(line(0), c.want);
    }
    vr::output_prefs = vr::OutputPreferences{};
    stored.clear();
    // Window 3 gets zero as an ordinary number, since the dashes are only for the text window.
    vr::output_window = 3;
    vr::output_real(0.0);
    vr::output_text("\n");
    EXPECT_EQ(line(0), "   0.000000");
}

TEST_F(Output, NumbersGoToTheHistoryWithTheirFields)
{
    // Two more numbers than a line can record: the descriptor has room for ten fields, and the
    // history returns 0.0 for column 11.
    for (int i = 1; i <= 12; ++i)
        vr::output_real_formatted(i, 4, 0, 1);
    vr::output_newline();
    ASSERT_EQ(stored.size(), 1u);
    auto f = fields_of(stored[0].descriptor);
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[0].kind, 1);  // ring row 0 + 1
    // Fields count columns from 0, so the tenth number has ident 9, while get_output_value counts
    // from 1.
    EXPECT_EQ(f[9].ident, 9);
    EXPECT_EQ(vr::get_output_value(1, 10), 10.0);
    EXPECT_EQ(vr::get_output_value(1, 11), 0.0);
    // A line with no number uses no row.
    vr::output_text("text only\n");
    vr::output_real(42.0);
    vr::output_newline();
    EXPECT_EQ(vr::get_output_value(2, 1), 42.0);
    // Two rows are filled: code 12 gives their number and code 11 the row that comes next.
    EXPECT_EQ(vr::output_history_count_for(12), 2);
    EXPECT_EQ(vr::output_history_count_for(11), 3);
    EXPECT_EQ(vr::output_history_value_for(10, 2, 1), 42.0);
    EXPECT_EQ(vr::output_history_value_for(0, 1, 0), 1.0);  // row 0 reads column 1
    EXPECT_EQ(vr::output_history_value_for(10, 0, 1), 0.0);
    EXPECT_EQ(vr::output_history_value_for(10, 2000, 1), 0.0);
}

TEST_F(Output, HistoryRingWrapsAndResets)
{
    for (int r = 1; r <= 2000; ++r) {
        vr::output_real(r);
        vr::output_newline();
    }
    EXPECT_EQ(vr::get_output_value(1, 1), 2000.0);  // the ring position came round
    vr::output_history_set(-1, -1, 0);
    EXPECT_EQ(vr::output_history_count_for(11), 1);
    EXPECT_EQ(vr::get_output_value(1, 1), 0.0);
    vr::output_real(7.0);
    vr::output_newline();
    // Argument 0 remembers the position, now row 2, and argument 1 returns to it. So 8.0 is
    // written to row 2 and then replaced by 9.0.
    vr::output_history_mark(0);
    vr::output_real(8.0);
    vr::output_newline();
    vr::output_history_mark(1);
    vr::output_real(9.0);
    vr::output_newline();
    EXPECT_EQ(vr::get_output_value(2, 1), 9.0);  // the re-run took the same row
}

TEST_F(Output, OutputRealWithTextOffLogsInFixedNotationToVlg)
{
    char path[] = "/tmp/vorn-log-XXXXXX.vlg";
    // The 4 is the length of the suffix .vlg, which mkstemps keeps while it fills in the X
    // characters.
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    vr::output_log_file = std::fopen(path, "w");
    // The name matters as well as the open file: with this ending the log gets 123456.000000,
    // where the text window would show 1.2346e+05.
    vr::output_log_name = path;
    vr::output_prefs.output_log = 1;
    vr::output_prefs.output_text = 0;
    vr::output_real(123456.0);
    vr::output_newline();
    // Closing writes out the buffered line before the file is read back. The pointer is then
    // cleared so that the reset in TearDown doesn't find a closed file.
    std::fclose(vr::output_log_file);
    vr::output_log_file = nullptr;
    std::FILE* f = std::fopen(path, "r");
    char buf[128] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    std::fclose(f);
    std::remove(path);
    EXPECT_STREQ(buf, "123456.000000\n");
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(vr::get_output_value(1, 1), 123456.0);
}

TEST_F(Output, PaddedFields)
{
    // Outer blanks are removed before padding. The last argument 1 puts the text at the right, a
    // longer text is cut to the width, and a null pointer gives only blanks.
    vr::print_padded("  ab  ", 5, 0);
    vr::output_text("|");
    vr::print_padded("ab", 5, 1);
    vr::output_text("|");
    vr::print_padded("abcdef", 3, 0);
    vr::output_text("|");
    vr::print_padded(nullptr, 2, 0);
    vr::output_text("|\n");
    EXPECT_EQ(line(0), "ab   |   ab|abc|  |");
}

TEST_F(Output, PrintFileCopiesLinesAndReportsMissingFiles)
{
    char path[] = "/tmp/vorn-pf-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Covers a carriage return before the newline, field markup inside a file and a last line
    // without a newline, which must still be printed.
    std::string body = "first\r\nsecond @3x@\nlast";
    ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    close(fd);
    EXPECT_EQ(vr::print_file(path, 0), 0);
    std::remove(path);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].text, "first");
    EXPECT_EQ(stored[1].text, "second x");
    EXPECT_EQ(stored[2].text, "last");
    EXPECT_EQ(vr::print_file("/no/such/file", 0), -7);
}

TEST(OutputBeforeMainLoop, LinesReachNoViewButTheHistoryStillFills)
{
    // The reset leaves the main loop marked as not running, and this test keeps it that way. No
    // width hook is set either, so 128 below is the built-in value.
    vr::output_reset_for_tests();
    stored.clear();
    vr::output_hooks.write_text_to_view = capture;
    vr::output_real(5.0);
    vr::output_newline();
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(vr::get_output_value(1, 1), 5.0);
    EXPECT_EQ(vr::text_window_width(1), 128);
    vr::output_reset_for_tests();
}
