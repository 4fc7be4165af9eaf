#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/command/builtin_call.h"
#include "framework/command/compiler.h"
#include "framework/command/folder_listing.h"
#include "framework/command/interpreter.h"
#include "framework/command/running_command.h"
#include "mpx_fixture.h"
#include "platform/ui_headless.h"

using namespace vr;
using namespace mpxtest;

namespace {

class Interpreter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(install_fixture(kFunctions), ""); }
    static const char* kFunctions;

    // The value a top-level expression line shows.
    ExpressionValue shown_by(const std::string& line)
    {
        shown.clear();
        int e = run_line(line);
        EXPECT_EQ(e, 0) << line;
        EXPECT_EQ(shown.size(), 1u) << line;
        return shown.empty() ? ExpressionValue{} : shown.back();
    }
};

const char* Interpreter::kFunctions = R"(
function int fact(int n) {
    if (n <= 1) return 1;
    return n * fact(n - 1);
}
// Calls itself until n reaches 0; the depth of the chain is n + 1.
function int down(int n) {
    if (n <= 0) return 0;
    return down(n - 1) + 1;
}
function real mean(real v[], int count) {
    real sum;
    int k;
    sum = 0;
    for (k = 0; k < count; k++) sum += v[k];
    return sum / count;
}
function int fill(int n) {
    int buf[n];
    int k;
    for (k = 0; k < n; k++) buf[k] = k * k;
    return buf[n - 1];
}
function int textlen(char t[]) {
    int k;
    k = 0;
    while (t[k]) k++;
    return k;
}
function set7(int v[]) {
    v[0] = 7;
}
function char tochar(int v) {
    return v;
}
function int noreturn(int v) {
    if (v) return 1;
}
function int spin(int v) {
    while (1) v++;
    return v;
}
function int twice(real v) {
    return v * 2;
}
// The same loops at every depth of the recursion, each in its own frame: n(n+1)(n+2)/6.
function int rtri(int n) {
    int k;
    int t;
    t = 0;
    for (k = 0; k < n; k++) t = t + k;
    if (n > 0) t = t + rtri(n - 1);
    for (k = 0; k < n; k++) t = t + 1;
    return t;
}
)";

TEST_F(Interpreter, IntAndRealArithmetic)
{
    struct Case {
        const char* line;
        int type;
        double value;
    } cases[] = {
        {"7 / 2", TYPE_REAL, 3.5},
        {"6 / 3", TYPE_REAL, 2.0},  // an int quotient is a real, even when whole
        {"7 % 2", TYPE_INT, 1},
        {"-7 % 2", TYPE_INT, -1},  // the sign of the left side
        {"7 % -2", TYPE_INT, 1},
        {"7.5 % 2", TYPE_REAL, 1.5},
        {"-7.5 % 2", TYPE_REAL, -1.5},
        {"2 + 3 * 4", TYPE_INT, 14},
        {"(2 + 3) * 4", TYPE_INT, 20},
        {"10 - 4 - 3", TYPE_INT, 3},  // left grouping
        {"1 + 0.5", TYPE_REAL, 1.5},
        {"2147483647 + 1", TYPE_INT, static_cast<double>(INT_MIN)},  // wraps
        {"-2147483647 - 2", TYPE_INT, static_cast<double>(INT_MAX)},
        {"65536 * 65536", TYPE_INT, 0},
        {"46341 * 46341", TYPE_INT, static_cast<double>(static_cast<std::int32_t>(46341u * 46341u))},
        {"1 << 31", TYPE_INT, static_cast<double>(INT_MIN)},
        {"-1 >> 28", TYPE_INT, 15},  // zeros are shifted in
        {"5 & 3", TYPE_INT, 1},
        {"5 ^ 3", TYPE_INT, 6},
        {"5 | 3", TYPE_INT, 7},
        {"~0", TYPE_INT, -1},
        {"!0", TYPE_INT, 1},
        {"!2.5", TYPE_INT, 0},
        {"!0.0", TYPE_INT, 1},
        {"-(-3)", TYPE_INT, 3},
        {"3 < 4", TYPE_INT, 1},
        {"3 >= 4", TYPE_INT, 0},
        {"2.5 == 2.5", TYPE_INT, 1},
        {"1 != 1.0", TYPE_INT, 0},
        {"1 < 2 == 1", TYPE_INT, 1},  // relations bind tighter than equality
        {"1 | 2 & 0", TYPE_INT, 1},   // & before |
        {"2.5 && 0", TYPE_INT, 0},
        {"0 || 0.1", TYPE_INT, 1},
        {"'A' + 1", TYPE_INT, 66},
        {"pi() * 2", TYPE_REAL, 2 * 3.141592653589793},
        {"add(2, 3) * 2", TYPE_INT, 10},
    };
    for (const Case& c : cases) {
        ExpressionValue v = shown_by(c.line);
        EXPECT_EQ(v.type, c.type) << c.line;
        double got = v.type == TYPE_REAL ? v.r : v.i;
        EXPECT_DOUBLE_EQ(got, c.value) << c.line;
    }
    // INT_MIN % -1 is 0, without a trap.
    set_global_int("i", INT_MIN);
    ExpressionValue v = shown_by("i % -1");
    EXPECT_EQ(v.i, 0);
    v = shown_by("-i");
    EXPECT_EQ(v.i, INT_MIN);
}

TEST_F(Interpreter, PowerRules)
{
    struct Case {
        const char* line;
        int type;
        double value;
    } cases[] = {
        {"3 ** 2", TYPE_INT, 9},
        {"0 ** 0", TYPE_INT, 0},
        {"0 ** 5", TYPE_INT, 0},
        {"5 ** 0", TYPE_INT, 1},
        {"1 ** -7", TYPE_INT, 1},
        {"2 ** 30", TYPE_INT, 1073741824.0},
        {"2 ** 31", TYPE_REAL, 2147483648.0},  // past the exact powers of two
        {"-2 ** 3", TYPE_INT, -8},             // the prefix belongs to the operand
        {"-2 ** 30", TYPE_INT, 1073741824.0},
        {"46340 ** 2", TYPE_INT, 46340.0 * 46340.0},
        {"46341 ** 2", TYPE_REAL, 46341.0 * 46341.0},
        {"3 ** 19", TYPE_INT, 1162261467.0},
        {"3 ** 20", TYPE_REAL, 3486784401.0},
        {"2 ** -1", TYPE_REAL, 0.5},  // the fraction is kept
        {"2 ** 3 ** 2", TYPE_INT, 64},  // (2 ** 3) ** 2
        {"1.5 ** 2", TYPE_REAL, 2.25},
        {"4 ** 0.5", TYPE_REAL, 2.0},
        {"0.0 ** 0", TYPE_REAL, 0.0},
        {"(-8) ** 3.0", TYPE_REAL, -512.0},
        {"2.0 ** 0", TYPE_REAL, 1.0},
    };
    for (const Case& c : cases) {
        ExpressionValue v = shown_by(c.line);
        EXPECT_EQ(v.type, c.type) << c.line;
        double got = v.type == TYPE_REAL ? v.r : v.i;
        EXPECT_DOUBLE_EQ(got, c.value) << c.line;
    }
}

TEST_F(Interpreter, RunTimeErrors)
{
    struct Case {
        const char* line;
        int error;
    } cases[] = {
        {"1 / 0", ERR_DIVISION_BY_ZERO},
        {"1.0 / 0", ERR_DIVISION_BY_ZERO},
        {"5 % 0", ERR_DIVISION_BY_ZERO},
        {"5.5 % 0.0", ERR_DIVISION_BY_ZERO},
        {"0 ** -1", ERR_DIVISION_BY_ZERO},
        {"0.0 ** -0.5", ERR_DIVISION_BY_ZERO},
        {"(-8) ** (1/3)", ERR_NEGATIVE_BASE},
        // NaN is neither positive nor whole: the message must not blame a negative base.
        {"x = 1e300 * 1e300 - 1e300 * 1e300; x ** x", ERR_NAN_POWER},
        {"x = 1e300 * 1e300 - 1e300 * 1e300; x ** 0.5", ERR_NAN_POWER},
        {"1.5 << 1", ERR_REAL_OPERATOR},
        {"1 & 2.0", ERR_REAL_OPERATOR},
        {"~1.5", ERR_REAL_OPERATOR},
        {"1 << 32", ERR_SHIFT_COUNT},
        {"1 >> -1", ERR_SHIFT_COUNT},
        {"i = 3e9", ERR_REAL_TOO_LARGE},
        {"i = -2147483648.5", ERR_REAL_TOO_LARGE},
        {"c = 256", ERR_CHAR_RANGE},
        {"c = -1", ERR_CHAR_RANGE},
        {"a[5] = 1", ERR_INDEX_RANGE},
        {"a[-1] = 1", ERR_INDEX_RANGE},
        {"a[1e30]", ERR_INDEX_RANGE},
        {"m[2][0]", ERR_INDEX_RANGE},
        {"m[0][3]", ERR_INDEX_RANGE},
        {"x = tochar(300)", ERR_CHAR_RANGE},
        {"x = noreturn(0)", ERR_NO_RESULT},
        {"x = fill(0)", ERR_DIMENSION},
        {"x = fill(32001)", ERR_DIMENSION},
        {"x = fill(9000)", ERR_FRAME_FULL},  // 36 kB in a 32 kB data area
    };
    for (const Case& c : cases)
        EXPECT_EQ(run_line(c.line), c.error) << c.line;
}

// A statement run again and again in a loop is run from its translation after its first turn:
// every turn must give what the byte code gives, errors on a late turn included, and no
// translation may outlive the frame, the unit or the code it was made from.
TEST_F(Interpreter, LoopsGiveTheSameOnEveryTurn)
{
    struct Case {
        const char* line;
        int error;
        const char* name;  // the global checked afterwards
        double value;
    } cases[] = {
        {"x = 0; for (i = 0; i < 1000; i++) x = x + i * 0.5", 0, "x", 0.5 * 999 * 1000 / 2},
        {"x = 0; for (i = 0; i < 10; i++) x = x * 2 - i", 0, "x", -1013.0},  // -(2^10 - 11)
        {"x = 1; for (i = 0; i < 3; i++) x = x ** 2 + 1", 0, "x", 26.0},
        {"x = 0; for (i = 0; i < 6; i++) x = i / 4", 0, "x", 1.25},
        {"j = 0; for (i = 0; i < 4; i++) j = i * 1.5", 0, "j", 4.0},
        {"i = 1; for (j = 0; j < 33; j++) i = i * 2", 0, "i", 0.0},  // wraps to 0 at 2^32
        {"x = 0; while (x < 2.5) x = x + 0.5", 0, "x", 2.5},
        {"j = 0; while (j < 2.5) j++", 0, "j", 3.0},
        {"x = 7.5; j = 0; while (x) { x = x - 2.5; j++; }", 0, "j", 3.0},
        {"x = 4; for (i = 0; i != 3; i++) x = x - 1", 0, "x", 1.0},
        // Failures on a later turn stop there, with the value of the turn before.
        {"x = 1; for (i = 3; i > -2; i--) x = x / i", ERR_DIVISION_BY_ZERO, "x", 1.0 / 6.0},
        {"x = 1e9; for (i = 0; i < 5; i++) j = x * i", ERR_REAL_TOO_LARGE, "j", 2e9},
        {"x = 1e9; for (i = 0; i < 5; i++) j = x * i", ERR_REAL_TOO_LARGE, "i", 3.0},
        {"c = 0; for (i = 0; i < 300; i++) c++", ERR_CHAR_RANGE, "c", 255.0},
        // Each depth of the recursion runs the same loop statements in a frame of its own.
        {"i = rtri(6)", 0, "i", 6.0 * 7 * 8 / 6},
        {"j = 0; for (i = 0; i < 5; i++) j = j + rtri(i)", 0, "j", 0 + 1 + 4 + 10 + 20},
        // The second command string is compiled where the first was: only its literal differs.
        {"x = 0; run \"for (j = 0; j < 3; j++) x = x + 1\"; run \"for (j = 0; j < 3; j++) x = x + 10\"", 0,
         "x", 33.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_line(c.line), c.error) << c.line;
        double got = std::strcmp(c.name, "x") == 0 ? global_real(c.name) : global_int(c.name);
        EXPECT_DOUBLE_EQ(got, c.value) << c.line;
    }
}

TEST_F(Interpreter, RefusedStoresLeaveTheVariable)
{
    EXPECT_EQ(run_line("c = 200"), 0);
    EXPECT_EQ(run_line("c = 300"), ERR_CHAR_RANGE);
    EXPECT_EQ(global_int("c"), 200);
    EXPECT_EQ(run_line("c = 255; c++"), ERR_CHAR_RANGE);
    EXPECT_EQ(global_int("c"), 255);
    EXPECT_EQ(run_line("c = 0; --c"), ERR_CHAR_RANGE);
    EXPECT_EQ(global_int("c"), 0);
    EXPECT_EQ(run_line("c += 256"), ERR_CHAR_RANGE);
    EXPECT_EQ(global_int("c"), 0);

    // Nothing of a refused indexed store reaches any element.
    EXPECT_EQ(run_line("a[0] = 1; a[1] = 2; a[2] = 3; a[3] = 4; a[4] = 5"), 0);
    EXPECT_EQ(run_line("a[5] = 99"), ERR_INDEX_RANGE);
    EXPECT_EQ(run_line("a[-1] = 99"), ERR_INDEX_RANGE);
    EXPECT_EQ(run_line("i = 0; i = a[0] + a[1] + a[2] + a[3] + a[4]"), 0);
    EXPECT_EQ(global_int("i"), 15);

    // A real stored into an int is truncated; an int into a real converted.
    EXPECT_EQ(run_line("i = -7.9; x = 3"), 0);
    EXPECT_EQ(global_int("i"), -7);
    EXPECT_EQ(global_real("x"), 3.0);
    // Two-dimensional elements: m[1][2] is element 1 * 3 + 2.
    EXPECT_EQ(run_line("m[1][2] = 4.5; m[0][2] = 1; x = m[1][2] + m[0][2]"), 0);
    EXPECT_DOUBLE_EQ(global_real("x"), 5.5);
    // A read-only built-in refuses changes at compile time.
    EXPECT_EQ(run_line("ro = 1"), ERR_READ_ONLY);
    EXPECT_EQ(run_line("ro++"), ERR_READ_ONLY);
    EXPECT_EQ(run_line("i = ro"), 0);
    EXPECT_EQ(global_int("i"), 5);
    EXPECT_EQ(run_line("bv = 2.5; x = bv * 2"), 0);
    EXPECT_DOUBLE_EQ(global_real("x"), 5.0);
}

TEST_F(Interpreter, BothSidesOfLogicalOperatorsRun)
{
    EXPECT_EQ(run_line("i = 0; j = 0; x = (0 && (i = 5)) + (1 || (j = 6))"), 0);
    EXPECT_EQ(global_int("i"), 5);
    EXPECT_EQ(global_int("j"), 6);
    EXPECT_DOUBLE_EQ(global_real("x"), 1.0);
    // Increments in place: the post form gives the old value, the pre form the new.
    EXPECT_EQ(run_line("i = 5; j = i++ * 10 + i"), 0);
    EXPECT_EQ(global_int("j"), 56);
    EXPECT_EQ(run_line("i = 5; j = --i * 10 + i"), 0);
    EXPECT_EQ(global_int("j"), 44);
    EXPECT_EQ(run_line("x = 1.5; x++; x *= 2"), 0);
    EXPECT_DOUBLE_EQ(global_real("x"), 5.0);
    EXPECT_EQ(run_line("i = 7; i %= 4; i <<= 3; i |= 1"), 0);
    EXPECT_EQ(global_int("i"), 25);
}

TEST_F(Interpreter, StatementsAndSwitch)
{
    struct Case {
        const char* line;
        int j;
    } cases[] = {
        {"j = 0; for (i = 0; i < 10; i++) j += i", 45},
        {"j = 0; i = 0; while (i < 5) { i++; if (i == 3) continue; j += i }", 12},
        {"j = 0; i = 0; while (1) { i++; if (i > 4) break; j += i }", 10},
        {"j = 0; i = 0; do { j += 2; i++ } while (i < 3)", 6},
        {"j = 0; i = 10; do j++; while (i < 3)", 1},
        {"j = 0; for (i = 0; ; i++) { if (i == 7) break; j++ }", 7},
        {"j = 0; for (i = 0; i < 3;) { i++; j += 10 }", 30},
        {"i = 2; if (i == 1) j = 10; else if (i == 2) j = 20; else j = 30", 20},
        {"i = 9; if (i == 1) j = 10; else if (i == 2) j = 20; else j = 30", 30},
        {"x = 2.7; switch (x) { case 1: j = 1; break; case 2: j = 2; break; default: j = 9 }", 2},
        {"x = -2.7; switch (x) { case -2: j = -2; break; default: j = 9 }", -2},
        {"i = 5; j = 0; switch (i) { case 1: j = 1; break; case 2: j = 2 }", 0},  // past the table
        {"i = 1; j = 0; switch (i) { case 1: j += 1; case 2: j += 2 }", 3},        // falls through
        {"i = 40000; switch (i) { case 1: j = 1; break; default: j = 8 }", 8},
        {"x = 1e12; switch (x) { case 1: j = 1; break; default: j = 7 }", 7},
        {"j = 0; for (i = 0; i < 4; i++) switch (i) { case 1: continue; default: j += i }", 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_line(c.line), 0) << c.line;
        EXPECT_EQ(global_int("j"), c.j) << c.line;
    }
}

TEST_F(Interpreter, ShowValue)
{
    ExpressionValue v = shown_by("3 + 4");
    EXPECT_EQ(v.type, TYPE_INT);
    EXPECT_EQ(v.i, 7);
    shown.clear();
    EXPECT_EQ(run_line("i = 3 + 4"), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(run_line("i++, j = 1, note 2"), 0);
    EXPECT_TRUE(shown.empty());
    // Inside a command string the value is kept instead of shown.
    EXPECT_EQ(execute_command_string("run \"5 * 5\"", 0), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(last_expression_value.type, TYPE_INT);
    EXPECT_EQ(last_expression_value.value.i, 25);
    keep_expression_value = true;
    EXPECT_EQ(run_line("2.5"), 0);
    keep_expression_value = false;
    EXPECT_TRUE(shown.empty());
    EXPECT_DOUBLE_EQ(last_expression_value.value.r, 2.5);
}

TEST_F(Interpreter, FunctionsAndFrames)
{
    EXPECT_EQ(run_line("i = fact(10)"), 0);
    EXPECT_EQ(global_int("i"), 3628800);
    EXPECT_EQ(run_line("v[0] = 2; v[1] = 4; v[2] = 9; x = mean(v, 3)"), 0);
    EXPECT_DOUBLE_EQ(global_real("x"), 5.0);
    // An int array is no real array: it would have to be indexed.
    EXPECT_EQ(run_line("x = mean(a, 3)"), ERR_TOO_FEW_INDEXES);
    EXPECT_EQ(run_line("i = fill(100)"), 0);
    EXPECT_EQ(global_int("i"), 99 * 99);
    EXPECT_EQ(run_line("i = textlen(\"hello\")"), 0);
    EXPECT_EQ(global_int("i"), 5);
    EXPECT_EQ(run_line("s[0] = 'o'; s[1] = 'k'; s[2] = 0; i = textlen(s)"), 0);
    EXPECT_EQ(global_int("i"), 2);
    EXPECT_EQ(run_line("a[0] = 0; set7(a)"), 0);
    EXPECT_EQ(run_line("i = a[0]"), 0);
    EXPECT_EQ(global_int("i"), 7);
    // A real argument for an int parameter is refused; an int result from a real is truncated.
    EXPECT_EQ(run_line("i = fact(2.5)"), -38);
    EXPECT_EQ(run_line("i = twice(1.75)"), 0);
    EXPECT_EQ(global_int("i"), 3);
    // Frames and the data area are given back: many calls in a row do not fill them.
    EXPECT_EQ(run_line("j = 0; for (i = 0; i < 2000; i++) j += fill(50)"), 0);
    EXPECT_EQ(global_int("j"), 2000 * 49 * 49);
    EXPECT_EQ(frame_top, 0);
    EXPECT_EQ(data_level, 0);
}

TEST_F(Interpreter, TextsPassedToTextParametersAreCheckedForLength)
{
    // Every way a text reaches a text parameter by reference is measured; a refused one stops
    // the call before the function runs.
    parameter_text_limit = 6;
    EXPECT_EQ(run_line("s[0] = 'a'; s[1] = 'b'; s[2] = 'c'; s[3] = 0"), 0);
    struct Case {
        const char* line;
        std::size_t length;
        int error;
    } cases[] = {
        {"i = textlen(\"hello\")", 5, 0},
        {"i = textlen(\"\")", 0, 0},
        {"i = textlen(s)", 3, 0},
        {"i = textlen(\"seventh\")", 7, -9998},
    };
    for (const Case& c : cases) {
        set_global_int("i", -1);
        checked_text_lengths.clear();
        EXPECT_EQ(run_line(c.line), c.error) << c.line;
        ASSERT_EQ(checked_text_lengths.size(), 1u) << c.line;
        EXPECT_EQ(checked_text_lengths[0], c.length) << c.line;
        EXPECT_EQ(global_int("i"), c.error ? -1 : static_cast<int>(c.length)) << c.line;
    }
    // Arrays of numbers are no texts: they are not measured.
    checked_text_lengths.clear();
    EXPECT_EQ(run_line("set7(a)"), 0);
    EXPECT_TRUE(checked_text_lengths.empty());
    EXPECT_EQ(frame_top, 0);
}

TEST_F(Interpreter, CallDepthLimit)
{
    // down(n) is a chain of n + 1 calls: 40 work, 41 fail.
    EXPECT_EQ(run_line("i = down(39)"), 0);
    EXPECT_EQ(global_int("i"), 39);
    EXPECT_EQ(run_line("i = down(40)"), ERR_CALL_DEPTH);
    // The next line starts again at depth 0.
    EXPECT_EQ(run_line("i = down(39)"), 0);
}

TEST_F(Interpreter, NestedCommandStrings)
{
    // "deep n" runs the command string "deep n-1", and "deep 0" runs "i = 1": the string
    // "deep n" given to execute_command_string makes n + 2 command strings, one in the other.
    set_handler(ROW_DEEP, [](FakeCall& c) {
        int n = c.args[0].value.i;
        std::string next = n > 0 ? "deep " + std::to_string(n - 1) : "i = 1";
        return execute_command_string(next.c_str(), 0);
    });
    set_global_int("i", 0);
    EXPECT_EQ(execute_command_string("deep 18", 0), 0);  // 20 strings
    EXPECT_EQ(global_int("i"), 1);
    set_global_int("i", 0);
    reported.clear();
    EXPECT_EQ(execute_command_string("deep 19", 0), ERR_CANCELLED);  // the 21st fails
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), ERR_NO_ROOM);
    EXPECT_EQ(global_int("i"), 0);
    // A typed line counts as the first of the 20.
    EXPECT_EQ(run_line("deep 18"), 0);
    EXPECT_EQ(global_int("i"), 1);
    set_global_int("i", 0);
    EXPECT_EQ(run_line("deep 19"), ERR_NO_ROOM);
    EXPECT_EQ(global_int("i"), 0);
    // After the failure everything runs again from the top.
    EXPECT_EQ(execute_command_string("i = 3", 0), 0);
    EXPECT_EQ(global_int("i"), 3);
}

TEST_F(Interpreter, CacheReRunsWithoutCompiling)
{
    // runc slot text: the text is compiled once into cache entry slot.
    EXPECT_EQ(run_line("i = 0; runc 1 \"i = i + 10\""), 0);
    EXPECT_EQ(global_int("i"), 10);
    EXPECT_EQ(cache_count, 1);
    // "$$$" runs the cached code: no compile, so a changed definition of the text is not seen.
    EXPECT_EQ(run_line("runc 1 \"$$$\"; runc 1 \"$$$\""), 0);
    EXPECT_EQ(global_int("i"), 30);
    // New top-level lines do not overwrite the cached unit.
    EXPECT_EQ(run_line("j = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15"), 0);
    EXPECT_EQ(run_line("runc 1 \"$$$\""), 0);
    EXPECT_EQ(global_int("i"), 40);
    // A second entry, and an entry that does not exist.
    EXPECT_EQ(run_line("runc 2 \"j = 5\""), 0);
    EXPECT_EQ(run_line("runc 2 \"$$$\""), 0);
    EXPECT_EQ(global_int("j"), 5);
    EXPECT_NE(run_line("runc 9 \"$$$\""), 0);
    // At top level a caching string also stays.
    EXPECT_EQ(execute_command_string("i = i * 2", -3), 0);
    EXPECT_EQ(execute_command_string("$$$", -3), 0);
    EXPECT_EQ(global_int("i"), 160);
}

TEST_F(Interpreter, ArgumentsReachTheCommand)
{
    EXPECT_EQ(run_line("put \"two words\" 3 2.5"), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].text, "two words");
    EXPECT_EQ(calls[0].args[1].value.i, 3);
    EXPECT_DOUBLE_EQ(calls[0].args[2].value.r, 2.5);
    calls.clear();
    EXPECT_EQ(run_line("put(lens.len, 1 + 2, x)"), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].text, "lens.len");
    EXPECT_EQ(calls[0].args[1].value.i, 3);
    calls.clear();
    EXPECT_EQ(run_line("i = 1; setv i"), 0);
    EXPECT_EQ(global_int("i"), 77);
    EXPECT_EQ(run_line("say bye"), 0);
    EXPECT_EQ(calls.back().args[0].text, "good bye");
    EXPECT_EQ(run_line("pick green"), 0);
    EXPECT_EQ(calls.back().args[0].value.i, 2);
    calls.clear();
    EXPECT_EQ(run_line("many 1 2.5 \"t\""), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.size(), 3u);
    calls.clear();
    EXPECT_EQ(run_line("many"), 0);
    EXPECT_EQ(calls[0].args.size(), 0u);
}

// An endless loop, typed or in a function, is cancelled by an Escape typed ahead while it runs;
// the line after the Escape is still there to be typed.
TEST_F(Interpreter, EndlessLoopsEndAtAnEscape)
{
    for (const char* line : {"while (1) ;", "for (;;) i++", "do i++; while (1)", "x = spin(0)"}) {
        pf::ui_reset();
        pf::ui_set_input_text("\\e\nnext\n");
        shown.clear();
        EXPECT_EQ(run_line(line), 0) << line;  // a cancel is never reported
        EXPECT_EQ(pending_error, ERR_CANCELLED) << line;
        pf::UiEvent e = pf::ui_wait_event();
        EXPECT_EQ(e.kind, pf::kUiChar) << line;
        EXPECT_EQ(e.code, 'n') << line;
    }
    pf::ui_reset();
}

// The byte of a value left out is the byte that ends an open list, so a "*" or an empty place
// there is refused when the line is compiled; before, "many 3 * 2" ran "many 3" and then failed
// with damaged code on the rest. Every form either runs whole or is refused, never damaged.
TEST_F(Interpreter, OpenListsTakeNoLeftOutValue)
{
    struct Case {
        const char* line;
        int error;
        std::vector<double> values;  // the values "many" got when it ran
    } cases[] = {
        {"many 3 * 2", ERR_STAR_IN_OPEN_LIST, {}},
        {"many *", ERR_STAR_IN_OPEN_LIST, {}},
        {"many \"%d\" *", ERR_STAR_IN_OPEN_LIST, {}},
        {"many 1 * 2 3", ERR_STAR_IN_OPEN_LIST, {}},
        {"many(1, *, 2)", ERR_STAR_IN_OPEN_LIST, {}},
        {"many(1, , 2)", ERR_STAR_IN_OPEN_LIST, {}},
        {"many 1,,2", ERR_STAR_IN_OPEN_LIST, {}},
        {"many 3*2", 0, {6}},
        {"many(3 * 2)", 0, {6}},
        {"many 1, 2", 0, {1, 2}},
        {"many 1 2 3", 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(run_line(c.line), c.error) << c.line;
        if (c.error) {
            EXPECT_TRUE(calls.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.line;
        ASSERT_EQ(calls[0].args.size(), c.values.size()) << c.line;
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            const ExpressionValue& v = calls[0].args[k].value;
            EXPECT_EQ(v.type == TYPE_REAL ? v.r : v.i, c.values[k]) << c.line << " value " << k;
        }
    }
    // A declared argument is still left out by "*": it is acquired the normal way.
    calls.clear();
    EXPECT_EQ(run_line("put hello * 2.5"), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[1].marker, BC_NOT_GIVEN);
    EXPECT_EQ(calls[0].args[2].value.r, 2.5);
}

}  // namespace

namespace {

TEST(FolderListing, FoldersFirstClassAndFilesByExtension)
{
    char tmpl[] = "/tmp/vorn-list-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    for (const char* f : {"/a.len", "/b.LEN", "/c.txt", "/d.vrn"})
        std::fclose(std::fopen((dir + f).c_str(), "w"));
    mkdir((dir + "/sub").c_str(), 0755);
    mkdir((dir + "/.hidden").c_str(), 0755);
    auto all = [&](const char* e1, const char* e2) {
        std::vector<std::string> got;
        std::string text;
        int length = -1;
        for (int next = 0;; next = 1) {
            list_directory(next, &text, &length, dir.c_str(), e1, e2);
            EXPECT_EQ(length, static_cast<int>(text.size()));
            if (length == 0)
                break;
            got.push_back(text);
        }
        return got;
    };
    EXPECT_EQ(all("*.len", "*.vrn"), (std::vector<std::string>{" .", "a.len", "b.LEN", "d.vrn", " sub"}));
    EXPECT_EQ(all("*.*", ""), (std::vector<std::string>{" .", "a.len", "b.LEN", "c.txt", "d.vrn", " sub"}));
    EXPECT_EQ(all("*.xyz", ""), (std::vector<std::string>{" .", " sub"}));
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(RunningCommandText, NameAndArgumentValues)
{
    ASSERT_EQ(install_fixture(), "");
    ArgumentCell** cells = reset_value_slots();
    char text[] = "a b";
    cells[0]->type = TYPE_CHAR;
    cells[0]->value.p = text;
    cells[0]->length = 4;
    cells[1]->type = TYPE_INT;
    cells[1]->value.i = -3;
    cells[2]->type = TYPE_REAL;
    cells[2]->value.r = 2.5;
    ArgumentCell** saved = arg_vector;
    arg_vector = cells;
    arg_count = 3;
    current_command = ROW_PUT;
    std::string out;
    format_current_command(&out, 0);
    EXPECT_EQ(out, "put \"a b\" -3 2.500000");
    format_current_command(&out, 2);
    EXPECT_EQ(out, "put 2.500000");
    arg_vector = saved;
    arg_count = 0;
    current_command = -1;
}

}  // namespace

namespace {

// Units written byte by byte, as a damaged code file could hold them.
TEST(DamagedByteCode, BadBytesStopWithTheirNumbers)
{
    ASSERT_EQ(install_fixture(), "");
    struct Case {
        std::vector<std::uint8_t> bytes;
        int error;
    } cases[] = {
        {{200}, ERR_BAD_OPCODE},                               // no statement opcode
        {{OP_EXPR, 0x08, 0, 3, 109, OP_END}, ERR_BUILTIN_TYPE},   // a built-in of type 0
        {{OP_EXPR, 0x88, 0, 3, 109, OP_END}, ERR_VARIABLE_BYTE},  // bit 7 is no variable bit
        {{OP_EXPR, 0x09, 0, 3, 109, OP_END}, 0},                  // a built-in int: fine
        {{OP_EXPR, 0x40, 0, 109, OP_END}, ERR_VARIABLE_BYTE},     // no variable byte
        {{OP_EXPR, 0x11, 0x7f, 0, 109, OP_END}, ERR_VARIABLE_BYTE},  // global 32512 does not exist
        {{OP_EXPR, 0x01, 0, 109, OP_END}, ERR_VARIABLE_BYTE},     // no frame, no local
        {{OP_JUMP, 0x7f, 0}, ERR_BAD_OPCODE},                      // a jump out of the unit
        {{OP_EXPR, 98, 7, 0, 0, 0, 0, 109, OP_END}, ERR_BAD_OPCODE},  // a literal of no type
        {{OP_EXPR, 98, 1, 1, 0, 0, 0, 110, 98, 1, 2, 0, 0, 0, 125, OP_END}, ERR_BAD_OPCODE},  // 125 for 109
        {{OP_SWITCH, 0x7f, 0, 98, 1, 1, 0, 0, 0, 109, OP_END}, ERR_BAD_OPCODE},  // table outside
        {{OP_EXPR, 98, 1, 1, 0, 0, 0, 109}, ERR_BAD_OPCODE},       // runs off the end
    };
    for (const Case& c : cases) {
        reset_run_state();
        std::uint8_t* base = definitions.code_area.data();
        std::memcpy(base, c.bytes.data(), c.bytes.size());
        unit_start = base;
        unit_end = base + c.bytes.size();
        code_cursor = base;
        ExpressionValue v;
        run_statements(v);
        EXPECT_EQ(pending_error, c.error) << int(c.bytes[0]) << " " << int(c.bytes.size() > 1 ? c.bytes[1] : 0);
    }
    reset_run_state();
}

}  // namespace
