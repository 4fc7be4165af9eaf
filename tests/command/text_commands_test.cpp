/*
 * Calls string_rows, math_rows, rounding_rows and timer_rows directly with cells built in memory
 * and checks the CommandValue they fill in. Text variables are byte vectors wrapped by text_cell,
 * so what a row writes is read back from the same vector. The token split and the timer carry
 * state from one call to the next, so in those tests the order of the calls matters.
 */
#include "framework/command/text_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/clock.h"
#include "tests/command/command_cells.h"

using cells::Args;
using cells::int_cell;
using cells::real_cell;
using cells::text_cell;

namespace {

// rc is the row's return code. A text that does not fit is reported in v.i as kTextDoesNotFit, so
// the two are kept apart.
struct TextRun {
    int rc;
    vr::CommandValue v;
};
// Each call gets a value of its own, so nothing from an earlier row shows in the result.
TextRun run_string(int row, const Args& a)
{
    TextRun r;
    r.rc = vr::string_rows(row, a.v(), a.n(), r.v);
    return r;
}

}  // namespace

TEST(TextCommands, CopyAndAppendRespectTheRoom)
{
    std::vector<char> dst, src;
    // Exactly room - 1 characters fit, room characters do not and empty the variable.
    Args fit{text_cell(dst, "old", 6), text_cell(src, "abcde")};
    EXPECT_EQ(run_string(141, fit).v.i, 0);
    EXPECT_STREQ(dst.data(), "abcde");
    Args over{text_cell(dst, "old", 6), text_cell(src, "abcdef")};
    EXPECT_EQ(run_string(141, over).v.i, vr::kTextDoesNotFit);
    EXPECT_STREQ(dst.data(), "");

    // 2 + 3 characters and the terminator fill the 6 bytes exactly.
    Args append{text_cell(dst, "ab", 6), text_cell(src, "cde")};
    EXPECT_EQ(run_string(142, append).v.i, 0);
    EXPECT_STREQ(dst.data(), "abcde");
    // 2 + 4 characters and the terminator would need 7 bytes. Unlike the copy, which empties its
    // target, a refused append keeps the old text.
    Args too_long{text_cell(dst, "ab", 6), text_cell(src, "cdef")};
    EXPECT_EQ(run_string(142, too_long).v.i, vr::kTextDoesNotFit);
    EXPECT_STREQ(dst.data(), "ab");  // unchanged
}

TEST(TextCommands, LengthCompareNumbersAndSearch)
{
    // Rows that need one text are given an empty b as well. Row 147 skips leading spaces, takes a
    // sign and stops at the first character that is no digit, so "  -42abc" gives -42 and "x12"
    // gives 0. Row 149 gives a zero-based position: "ca" is found in "abcabc" at 2, an empty b at
    // 0, and a missing one gives -1.
    struct Case {
        int row;
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {144, "hello", "", 5},
        {145, "abc", "abd", -1},
        {145, "abc", "abc", 0},
        {145, "\x80", "a", 1},  // bytes compare as unsigned values
        {146, "ABC", "abc", 0},
        {147, "  -42abc", "", -42},
        {147, "+17", "", 17},
        {147, "x12", "", 0},
        {149, "abcabc", "ca", 2},
        {149, "", "a", -1},
        {149, "abc", "", 0},
        {149, "abc", "abcd", -1},
        {149, "aab", "ab", 1},
    };
    for (const Case& c : cases) {
        std::vector<char> a, b;
        Args args{text_cell(a, c.a), text_cell(b, c.b)};
        TextRun r = run_string(c.row, args);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.v.type, 1);
        // Row 146 is held only to zero or nonzero, not to the size or sign of a difference.
        if (c.row == 146) {
            EXPECT_EQ(r.v.i == 0, c.want == 0) << c.a;
        } else {
            EXPECT_EQ(r.v.i, c.want) << c.row << " " << c.a << " " << c.b;
        }
    }
    std::vector<char> t;
    // The leading space is skipped, the exponent is read and reading stops at x: 2.5e3 is 2500.
    // The result is type 2, where the integer rows give type 1.
    Args real{text_cell(t, " 2.5e3xyz")};
    TextRun r = run_string(148, real);
    EXPECT_EQ(r.v.type, 2);
    EXPECT_EQ(r.v.r, 2500.0);
}

TEST(TextCommands, TokensContinueFromAKeptCopy)
{
    vr::stopwatch_reset_for_tests();
    std::vector<char> out, text, delims, empty;
    // Two delimiters in a row count as one: the token after "a" is "b", not an empty text.
    Args first{text_cell(out, "", 8), text_cell(text, "a,,b"), text_cell(delims, ",")};
    EXPECT_EQ(run_string(150, first).v.i, 1);
    EXPECT_STREQ(out.data(), "a");
    // The text the split started from is gone; the continuation still reads it.
    std::fill(text.begin(), text.end(), 'z');
    // An empty text argument asks for the next token of the split already begun.
    Args more{text_cell(out, "", 8), text_cell(empty, ""), text_cell(delims, ",")};
    EXPECT_EQ(run_string(150, more).v.i, 1);
    EXPECT_STREQ(out.data(), "b");
    // With no token left the result is 0 and the variable is emptied; its starting "x" shows that
    // the row really writes it.
    Args end{text_cell(out, "x", 8), text_cell(empty, ""), text_cell(delims, ",")};
    EXPECT_EQ(run_string(150, end).v.i, 0);
    EXPECT_STREQ(out.data(), "");
}

TEST(TextCommands, TextArrayElementsAndCase)
{
    // Three elements of four bytes.
    std::vector<char> table(12, 0);
    // Elements 0 to 2 are "ab", "cdef" and "gh", starting at bytes 0, 4 and 8.
    std::memcpy(table.data(), "ab\0\0cdef" "gh\0\0", 12);
    vr::ArgumentCell array = cells::array_cell(table, 3, 4);
    array.type = 3;
    std::vector<char> out, src;
    // A room of 5 is just enough for the four characters of element 1 and a terminator.
    Args get{text_cell(out, "", 5), array, int_cell(1)};
    EXPECT_EQ(run_string(151, get).v.i, 0);
    EXPECT_STREQ(out.data(), "cdef");  // an element that fills its length has no terminator
    Args outside{text_cell(out, "keep", 5), array, int_cell(3)};
    EXPECT_EQ(run_string(151, outside).v.i, vr::kTextDoesNotFit);
    EXPECT_STREQ(out.data(), "");
    // Refused although "ab" and a terminator come to 3 bytes: the length of the stored text alone
    // does not decide.
    Args small{text_cell(out, "keep", 3), array, int_cell(0)};
    EXPECT_EQ(run_string(151, small).v.i, vr::kTextDoesNotFit);

    Args put{array, text_cell(src, "xyz"), int_cell(2)};
    EXPECT_EQ(run_string(152, put).v.i, 0);
    // Element 2 starts at 2 x 4 = 8. Its terminator must land in byte 11, the last of the table,
    // or this read would run past the end.
    EXPECT_EQ(std::string(table.data() + 8), "xyz");
    // Storing needs a place for the terminator, so four characters are refused here even though a
    // full element can be read, and element 0 keeps its "ab".
    Args too_long{array, text_cell(src, "wxyz"), int_cell(0)};
    EXPECT_EQ(run_string(152, too_long).v.i, vr::kTextDoesNotFit);
    EXPECT_EQ(std::string(table.data()), "ab");
    Args negative{array, text_cell(src, "q"), int_cell(-1)};
    EXPECT_EQ(run_string(152, negative).v.i, vr::kTextDoesNotFit);

    // The case rows change the variable in place and give no value, hence type 0. Row 154 below
    // gets the same cell and so works on the upper-case text.
    Args up{text_cell(out, "MiXed 1", 10)};
    EXPECT_EQ(run_string(153, up).v.type, 0);
    EXPECT_STREQ(out.data(), "MIXED 1");
    run_string(154, up);
    EXPECT_STREQ(out.data(), "mixed 1");
}

TEST(TextCommands, DateTextFollowsTheFormatWithinTheRoom)
{
    std::vector<char> out, format;
    Args year{text_cell(out, "", 8), text_cell(format, "%Y")};
    run_string(109, year);
    std::tm now{};
    ASSERT_TRUE(pf::local_time(pf::calendar_seconds(), now));
    EXPECT_EQ(std::atoi(out.data()), now.tm_year + 1900);
    // This format makes 10 characters, too many for a room of 4: the variable ends up empty, not
    // cut short.
    Args too_small{text_cell(out, "", 4), text_cell(format, "%Y-%m-%d")};
    run_string(109, too_small);
    EXPECT_STREQ(out.data(), "");
}

TEST(MathCommands, ValuesAndDomainFailures)
{
    const double pi = std::numbers::pi;
    // Neighbouring cases pin where each domain ends: row 120 accepts 1.0 and refuses 1.0000001,
    // row 125 refuses even -1e-300, and row 127 refuses 0.0 itself. Row 130 has no real result for
    // -8 to the power 0.5 and returns -85. Row 999 hands its first argument back unchanged.
    struct Case {
        int row;
        double x, x2;
        int rc;
        double want;
    } cases[] = {
        {117, pi / 6, 0, 0, 0.5},
        {118, pi / 3, 0, 0, 0.5},
        {120, 1.0, 0, 0, pi / 2},
        {120, 1.0000001, 0, vr::kMathOutsideUnit, 0},
        {121, -1.0000001, 0, vr::kMathOutsideUnit, 0},
        {121, -1.0, 0, 0, pi},
        {125, 2.25, 0, 0, 1.5},
        {125, -1e-300, 0, vr::kMathSqrtNegative, 0},
        {126, 1.0, 0, 0, std::numbers::e},
        {127, 0.0, 0, vr::kMathLogNonPositive, 0},
        {127, std::numbers::e * std::numbers::e, 0, 0, 2.0},
        {128, -5.0, 0, vr::kMathLogNonPositive, 0},
        {128, 1000.0, 0, 0, 3.0},
        {130, 2.0, 10.0, 0, 1024.0},
        {130, -8.0, 0.5, -85, 0},
        // Tabulated Bessel values (Abramowitz and Stegun, table 9.1).
        {131, 1.0, 0, 0, 0.7651976865579666},
        {131, 2.404825557695773, 0, 0, 0.0},
        {132, 1.0, 0, 0, 0.4400505857449335},
        {132, 5.0, 0, 0, -0.3275791375914652},
        {999, 7.25, 0, 0, 7.25},
    };
    for (const Case& c : cases) {
        Args a{real_cell(c.x), real_cell(c.x2)};
        vr::CommandValue v;
        int rc = vr::math_rows(c.row, a.v(), a.n(), v);
        EXPECT_EQ(rc, c.rc) << c.row << " " << c.x;
        // A refused case has no result to compare; its want of 0 is not used.
        if (c.rc == 0) {
            EXPECT_NEAR(v.r, c.want, 1e-14) << c.row << " " << c.x;
        }
    }
}

TEST(RoundingCommands, RoundingAnglesAndComparisons)
{
    const double pi = std::numbers::pi;
    // Row 135 rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, and holds 1e12 to
    // the largest 32-bit integer. For -1.5, row 133 cuts to -1 and row 134 goes down to -2. Row
    // 136 keeps x2 significant digits: 123456 with 2 becomes 120000.
    struct Case {
        int row;
        double x, x2, want;
    } cases[] = {
        {135, 2.5, 0, 3.0},       {135, -2.5, 0, -3.0},  {135, 2.4999, 0, 2.0},
        {135, -0.4, 0, 0.0},      {135, 1e12, 0, 2147483647.0},
        {133, -1.5, 0, -1.0},     {134, -1.5, 0, -2.0},  {129, -3.0, 0, 3.0},
        {122, 0.0, 0.0, 0.0},     {122, 1.0, 0.0, pi / 2}, {122, -1.0, -1.0, -3 * pi / 4},
        {119, pi / 4, 0, 1.0},    {123, 1.0, 2.0, 1.0},  {124, 1.0, 2.0, 2.0},
        {136, 123456.0, 2, 120000.0}, {998, 4.5, 0, 4.5},
    };
    for (const Case& c : cases) {
        // Row 136 takes its digit count as an integer cell; the other rows get two reals.
        Args a{real_cell(c.x), c.row == 136 ? int_cell(static_cast<int>(c.x2)) : real_cell(c.x2)};
        vr::CommandValue v;
        EXPECT_EQ(vr::rounding_rows(c.row, a.v(), a.n(), v), 0);
        EXPECT_NEAR(v.r, c.want, 1e-12) << c.row << " " << c.x;
    }
    // Equal values give the second argument: visible in the sign of zero.
    for (int row : {123, 124}) {
        Args a{real_cell(0.0), real_cell(-0.0)};
        vr::CommandValue v;
        vr::rounding_rows(row, a.v(), a.n(), v);
        EXPECT_TRUE(std::signbit(v.r)) << row;
    }
}

TEST(Stopwatch, TimerRowsReadAndRestartTheMark)
{
    // Virtual time moves only when advanced, so exact milliseconds can be expected. It starts at
    // 5000, so a row giving the clock reading instead of the time since the mark would be noticed.
    pf::use_virtual_clock(true, 5000);
    vr::stopwatch_reset_for_tests();
    vr::CommandValue v;
    vr::timer_rows(140, v);  // no mark yet: starts it
    EXPECT_EQ(v.i, 0);
    pf::advance_virtual_clock(250);
    vr::timer_rows(140, v);
    EXPECT_EQ(v.i, 250);
    pf::advance_virtual_clock(100);
    // 250 + 100 = 350: reading the timer does not move its mark.
    vr::timer_rows(140, v);
    EXPECT_EQ(v.i, 350);
    vr::CommandValue none;
    // Row 1104 restarts the mark and gives no value, so the next reading is 0 with no time passed.
    vr::timer_rows(1104, none);
    EXPECT_EQ(none.type, 0);
    vr::timer_rows(140, v);
    EXPECT_EQ(v.i, 0);
    pf::advance_virtual_clock(40);
    // Argument 0 reads the mark that row 1104 set, 40 ms ago; argument 1 gives 0 at the same
    // moment.
    EXPECT_EQ(vr::elapsed_ms(0), 40u);
    EXPECT_EQ(vr::elapsed_ms(1), 0u);
    // The clock setting is shared by the whole process, so real time is restored, and then the
    // mark taken in virtual time is dropped.
    pf::use_virtual_clock(false);
    vr::stopwatch_reset_for_tests();
}
