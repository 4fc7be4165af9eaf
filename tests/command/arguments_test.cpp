/*
 * Checks how argument cells are read as ints, reals and texts, first straight from a cell and then
 * by position among the running handler's arguments. The cells are built on the stack and go
 * either to the cell readers directly or, through with_arguments, into the globals arg_vector and
 * arg_count that the positional readers consult. A cell's mark tells where its value came from: 0
 * given, 1 an offered default, -1 a silent default.
 */
#include "framework/command/arguments.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "framework/command/interpreter.h"

namespace vr {
namespace {

// The length keeps the cell's default, which reads as a single number; a real cell given length 12
// reads as 0 instead.
ArgumentCell int_cell(std::int32_t v, std::int16_t mark = 0)
{
    ArgumentCell c;
    c.type = kTypeInt;
    c.value.i = v;
    c.mark = mark;
    return c;
}
ArgumentCell real_cell(double v, std::int16_t mark = 0)
{
    ArgumentCell c;
    c.type = kTypeReal;
    c.value.r = v;
    c.mark = mark;
    return c;
}

// Runs check with cells as the running handler's arguments.
template <class F>
void with_arguments(ArgumentCell* cells, int count, F check)
{
    // There are eight slots and count is not checked against them, so a caller passes at most
    // eight cells.
    ArgumentCell* vector[8] = {};
    for (int k = 0; k < count; ++k) vector[k] = &cells[k];
    // Both globals outlive the test, so they are put back even when check has changed them itself,
    // as the null-vector case does.
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    arg_vector = vector;
    arg_count = count;
    check();
    arg_vector = saved_vector;
    arg_count = saved_count;
}

TEST(Arguments, RealsBecomeIntsTruncatedAndHeldToTheIntRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        std::int32_t want;
    } cases[] = {
        {2.9, 2},          {-2.9, -2},        {0.0, 0},
        {2147483646.7, 2147483646},           {2147483647.0, INT32_MAX},
        {3e9, INT32_MAX},  {-3e9, INT32_MIN}, {1e300, INT32_MAX},
        {-1e300, INT32_MIN}, {inf, INT32_MAX}, {-inf, INT32_MIN},
        {std::nan(""), 0},
    };
    // Each value goes through the clamp directly and through a real cell, so both paths must
    // agree: 3e9 gives INT32_MAX either way, and NaN gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(clamp_to_int(c.x), c.want) << c.x;
        ArgumentCell cell = real_cell(c.x);
        EXPECT_EQ(cell_int(&cell), c.want) << c.x;
    }
}

TEST(Arguments, EachCellKindReadsAsItsValueOrNothing)
{
    char text[] = "F5";
    // No zero byte lies within the length of 2, so cell_text must give null rather than read on.
    char unterminated[2] = {'a', 'b'};
    ArgumentCell chr;
    chr.type = kTypeChar;
    chr.value.c = 'Y';
    ArgumentCell txt;
    txt.type = kTypeChar;
    txt.value.p = text;
    txt.length = sizeof text;
    ArgumentCell cut = txt;
    cut.value.p = unterminated;
    cut.length = sizeof unterminated;
    ArgumentCell array = real_cell(0);
    array.length = 12;  // an array passed by reference is no number
    struct Case {
        const ArgumentCell* cell;
        std::int32_t i;
        double r;
        const char* t;  // null: no text
    } cases[] = {
        {nullptr, 0, 0, nullptr},
        {&chr, 'Y', 'Y', nullptr},
        {&txt, 0, 0, "F5"},
        {&cut, 0, 0, nullptr},
        {&array, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell_int(c.cell), c.i);
        EXPECT_EQ(cell_real(c.cell), c.r);
        if (c.t) {
            EXPECT_STREQ(cell_text(c.cell), c.t);
        } else {
            EXPECT_EQ(cell_text(c.cell), nullptr);
        }
    }
}

TEST(Arguments, GivenSettledAndPresentFollowTheMark)
{
    // Given, an offered default, a silent default, a real, and nothing past the count.
    ArgumentCell cells[] = {int_cell(7), int_cell(8, 1), int_cell(9, -1), real_cell(-2.5)};
    with_arguments(cells, 4, [] {
        // The int 8 with mark 1 is present but not settled, so argument_int gives 8 and
        // argument_int_settled gives 0. The 9 with mark -1 is settled though not given, and reads
        // as 9 both ways.
        struct Case {
            int i;
            bool present, given, settled;
            std::int32_t value, settled_value, or_value;
            double real;
        } cases[] = {
            {0, true, true, true, 7, 7, 7, 7.0},
            {1, true, false, false, 8, 0, 8, 8.0},
            {2, true, false, true, 9, 9, 9, 9.0},
            {3, true, true, true, -2, -2, -2, -2.5},
            {4, false, false, false, 0, 0, -1, 0.0},
            {-1, false, false, false, 0, 0, -1, 0.0},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(argument_present(c.i), c.present) << c.i;
            EXPECT_EQ(argument_given(c.i), c.given) << c.i;
            EXPECT_EQ(argument_settled(c.i), c.settled) << c.i;
            EXPECT_EQ(argument_int(c.i), c.value) << c.i;
            EXPECT_EQ(argument_int_settled(c.i), c.settled_value) << c.i;
            EXPECT_EQ(argument_int_or(c.i, -1), c.or_value) << c.i;
            EXPECT_EQ(argument_real(c.i), c.real) << c.i;
            // The fallback depends on presence alone, so only positions 4 and -1 yield 0.5.
            EXPECT_EQ(argument_real_or(c.i, 0.5), c.present ? c.real : 0.5) << c.i;
            // A number or an absent argument gives an empty text here, where cell_text gives null.
            EXPECT_STREQ(argument_text(c.i), "") << c.i;
        }
    });
    // No vector at all reads as no arguments.
    with_arguments(cells, 0, [] {
        // The count of 3 claims arguments that have no vector, so the readers must test the
        // pointer before they index it.
        arg_vector = nullptr;
        arg_count = 3;
        EXPECT_FALSE(argument_present(0));
        EXPECT_EQ(argument_int_or(0, 5), 5);
    });
}

}  // namespace
}  // namespace vr
