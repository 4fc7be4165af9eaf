/*
 * Runs checked_format and format_value_types against tables of format strings. For accepted
 * strings the typed FormatArg values must give the text that vsnprintf gives for the matching C
 * values, obtained through ref or written out by hand. For refused strings the result must be
 * kFormatRefused with the format itself as the output. The last test looks at the value types
 * alone, without any values being formatted.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/checked_format.h"

namespace {

using vr::fmt_char;
using vr::fmt_int;
using vr::fmt_real;
using vr::fmt_text;
using vr::FormatArg;

// printf itself, given the matching C types, is the reference.
std::string ref(const char* format, ...)
{
    // The longest text sent through here is far below 512 bytes. The 300-letter case builds its
    // expected text by hand instead.
    char buffer[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return buffer;
}

TEST(CheckedFormat, ConversionsThatMatchTheirValuesAreFormattedAsPrintfWould)
{
    const std::string kLong(300, 'w');
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        std::string expected;
    };
    // The %ld row takes its reference from %lld because the values are long long: 1LL << 40 does
    // not fit 32 bits. A null text is expected to print as nothing, so "%s|%10s" gives "|" and the
    // 300 letters uncut, as a width of 10 pads but never shortens.
    const Case cases[] = {
        {"Surface %d of %d", {fmt_int(3), fmt_int(12)}, ref("Surface %d of %d", 3, 12)},
        {"%-6s|%5.2f|%+e", {fmt_text("ab"), fmt_real(3.14159), fmt_real(-1.5e-7)},
         ref("%-6s|%5.2f|%+e", "ab", 3.14159, -1.5e-7)},
        {"%x %X %o %u", {fmt_int(255), fmt_int(255), fmt_int(8), fmt_int(-1)},
         ref("%x %X %o %u", 255, 255, 8, -1u)},
        {"%ld %lld", {fmt_int(1LL << 40), fmt_int(-(1LL << 40))},
         ref("%lld %lld", 1LL << 40, -(1LL << 40))},
        {"%c%c and 100%%", {fmt_char('o'), fmt_int('k')}, "ok and 100%"},
        {"%*d|%.*f|%-*d|", {fmt_int(5), fmt_int(42), fmt_int(3), fmt_real(2.0), fmt_int(-3), fmt_int(7)},
         ref("%*d|%.*f|%-*d|", 5, 42, 3, 2.0, -3, 7)},
        {"%g %G %.3s", {fmt_real(1e-10), fmt_real(123456789.0), fmt_text("abcdef")},
         ref("%g %G %.3s", 1e-10, 123456789.0, "abcdef")},
        {"%s|%10s", {fmt_text(nullptr), fmt_text(kLong.c_str())}, "|" + kLong},
        {"no values", {}, "no values"},
    };
    // The assertion on the return value stops the test at the first refusal, since the text would
    // then be the bare format and the comparison would say little.
    for (const Case& c : cases) {
        std::string got;
        ASSERT_EQ(vr::checked_format(got, c.format, c.args), 0) << c.format;
        EXPECT_EQ(got, c.expected) << c.format;
    }
}

TEST(CheckedFormat, TextsThatAskForOtherValuesAreRefusedAndLeftAsTheyAre)
{
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
    };
    // A star takes a value of its own from the list, so "%*d" needs two integers. Its width of 1
    // << 20 is refused just as the written width 99999 is.
    const Case cases[] = {
        {"%s", {fmt_int(1)}},                      // a number where a text is wanted
        {"%d", {fmt_text("x")}},
        {"%f", {fmt_int(1)}},
        {"%d %d", {fmt_int(1)}},                   // too few values
        {"%d", {fmt_int(1), fmt_int(2)}},          // one left over
        {"%n", {fmt_int(0)}},                      // writes through a pointer
        {"abc%n", {}},
        {"%p", {fmt_int(0)}},
        {"%q", {}},
        {"50%", {}},                               // unfinished
        {"%99999d", {fmt_int(1)}},                 // unbounded output
        {"%*d", {fmt_int(1 << 20), fmt_int(1)}},
        {"%.*s", {fmt_text("x"), fmt_text("y")}},
    };
    for (const Case& c : cases) {
        // The old content shows that a refusal replaces the output with the format rather than
        // leaving it or adding to it.
        std::string got = "stale";
        EXPECT_EQ(vr::checked_format(got, c.format, c.args), vr::kFormatRefused) << c.format;
        EXPECT_EQ(got, c.format);
    }
}

TEST(CheckedFormat, ValueTypesOfAText)
{
    using T = vr::FormatType;
    std::vector<T> types;
    ASSERT_TRUE(vr::format_value_types("%s at %d: %.3f %c %% %*x", types));
    // The six types follow the order in which values are taken: %% takes none, and %*x takes two,
    // the width first and then the number.
    EXPECT_EQ(types, (std::vector<T>{T::Text, T::Int, T::Real, T::Char, T::Int, T::Int}));
    // The vector still holds six types from the call before, so finding it empty proves that the
    // call clears it.
    ASSERT_TRUE(vr::format_value_types("plain \\5 text", types));
    EXPECT_TRUE(types.empty());
    EXPECT_FALSE(vr::format_value_types("%d %n", types));
    EXPECT_FALSE(vr::format_value_types("%", types));
}

}  // namespace
