// Cell values: parsing what a cell shows, writing a value back into exactly its characters, and
// the caret steps of in-place editing. The expected step results are worked out here with
// decimal digit arithmetic on the texts, independent of the engine's formatting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/windows/sheet_cells.h"

namespace {

using vr::CellValue;

// Adds (up) or subtracts one unit at digit weight 10^power to a non-negative fixed decimal text
// "I.F" (no sign), keeping the number of decimals; the result keeps at least one integer digit.
std::string decimal_step(const std::string& number, int power, bool up)
{
    std::string digits;
    int decimals = 0;
    bool after_point = false;
    for (char c : number) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        digits += c;
        if (after_point)
            ++decimals;
    }
    // Index of the digit of weight 10^power, counted from the right.
    int from_right = power + decimals;
    while (static_cast<int>(digits.size()) <= from_right)
        digits.insert(digits.begin(), '0');
    int i = static_cast<int>(digits.size()) - 1 - from_right;
    if (up) {
        for (; i >= 0; --i) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
            } else {
                ++digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    } else {
        for (; i >= 0; --i) {
            if (digits[static_cast<std::size_t>(i)] == '0') {
                digits[static_cast<std::size_t>(i)] = '9';
            } else {
                --digits[static_cast<std::size_t>(i)];
                break;
            }
        }
    }
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    while (whole.size() > 1 && whole[0] == '0')
        whole.erase(0, 1);
    if (whole.empty())
        whole = "0";
    if (decimals == 0)
        return whole;
    return whole + "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
}

std::string right_aligned(const std::string& s, int width)
{
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), ' ') + s;
}

CellValue parsed(const std::string& chars, int kind = vr::kClassNumber)
{
    return vr::parse_cell_text(chars, kind, false);
}

}  // namespace

TEST(SheetCells, ParsingTellsIntegersRealsTextsAndValuelessFields)
{
    struct Case {
        const char* chars;
        int kind;
        int type;
        int decimals;
        int format;
    } cases[] = {
        {"  120", vr::kClassNumber, vr::kCellInt, 0, 0},
        {"   -7      ", vr::kClassStepNumber, vr::kCellInt, 0, 0},
        {"  0.25", vr::kClassNumber, vr::kCellReal, 2, vr::kRealFixed},
        {"0.25  ", vr::kClassNumber, vr::kCellReal, 4, vr::kRealFixed},  // trimmed zeros
        {"1.5e+03", vr::kClassNumber, vr::kCellReal, 1, vr::kRealExponent},
        {"   0.250000", vr::kClassNumber, vr::kCellReal, 6, vr::kRealAutomatic},
        {"12a", vr::kClassNumber, vr::kCellText, 0, 0},
        {"1e", vr::kClassNumber, vr::kCellText, 0, 0},
        {"     ", vr::kClassNumber, vr::kCellText, 0, 0},
        {"  120", vr::kClassText, vr::kCellText, 0, 0},
        {"  120", vr::kClassPickText, vr::kCellText, 0, 0},
        {"Apply", vr::kClassLabel, vr::kCellNoValue, 0, 0},
        {" 3", vr::kClassRowField | 0x12, vr::kCellNoValue, 0, 0},
        {"Radius", vr::kClassHatched, vr::kCellNoValue, 0, 0},
    };
    for (const Case& c : cases) {
        CellValue v = parsed(c.chars, c.kind);
        EXPECT_EQ(v.type, c.type) << "'" << c.chars << "'";
        if (v.type == vr::kCellReal) {
            EXPECT_EQ(v.decimals, c.decimals) << c.chars;
            EXPECT_EQ(v.real_format, c.format) << c.chars;
        }
    }
    EXPECT_EQ(parsed("  120").int_value, 120);
    EXPECT_DOUBLE_EQ(parsed("1.5e+03").real_value, 1500.0);
    // A text argument's cell is text whatever it shows.
    EXPECT_EQ(vr::parse_cell_text("  12", vr::kClassNumber, true).type, vr::kCellText);
}

TEST(SheetCells, IntegerStepsAtEveryCaretPosition)
{
    // "  120" in a 5-wide cell: the digit under the caret weighs 10^(digits after it).
    const std::string shown = "  120";
    for (int caret = 2; caret <= 4; ++caret) {
        for (bool up : {true, false}) {
            CellValue v = parsed(shown);
            std::string chars = shown;
            int c = caret;
            ASSERT_TRUE(vr::step_cell_value(v, chars, c, up));
            std::string expected = right_aligned(decimal_step("120", 4 - caret, up), 5);
            EXPECT_EQ(chars, expected) << "caret " << caret << (up ? " up" : " down");
            EXPECT_EQ(v.int_value, std::stoi(expected));
            // The caret stays on the digit of the same weight while the number still has one.
            if (expected.find_first_not_of(' ') <= static_cast<std::size_t>(caret)) {
                EXPECT_EQ(c, caret);
            }
        }
    }
}

TEST(SheetCells, IntegerStepsStopAtTheCellsLimits)
{
    struct Case {
        const char* chars;
        int caret;
        bool up;
        bool moves;
        const char* after;
    } cases[] = {
        {"999", 2, true, false, "999"},        // narrow cells end at 999
        {"-99", 2, false, false, "-99"},       // and at -99
        {"998", 2, true, true, "999"},
        {"99999", 4, true, false, "99999"},    // wider cells end at 99999
        {"-9999", 4, false, false, "-9999"},   // and at -9999
        {"99990", 3, true, false, "99990"},    // a tens step past the end is refused too
        {" 9998", 4, true, true, " 9999"},
        {"0", 0, false, false, "0"},           // -1 does not fit one character
        {"9", 0, true, false, "9"},            // nor does 10
    };
    for (const Case& k : cases) {
        std::string chars = k.chars;
        CellValue v = parsed(chars);
        int caret = k.caret;
        EXPECT_EQ(vr::step_cell_value(v, chars, caret, k.up), k.moves) << k.chars;
        EXPECT_EQ(chars, k.after) << k.chars;
    }
}

TEST(SheetCells, RealStepsAtEveryCaretPositionKeepTheDecimals)
{
    // "  12.345" (fixed, 3 decimals, 8 wide): every digit, both directions.
    const std::string shown = "  12.345";
    const int point = 4;
    for (int caret : {2, 3, 5, 6, 7}) {
        for (bool up : {true, false}) {
            CellValue v = parsed(shown);
            std::string chars = shown;
            int c = caret;
            ASSERT_TRUE(vr::step_cell_value(v, chars, c, up));
            int power = caret < point ? point - caret - 1 : -(caret - point);
            std::string expected = right_aligned(decimal_step("12.345", power, up), 8);
            EXPECT_EQ(chars, expected) << "caret " << caret << (up ? " up" : " down");
            int new_point = static_cast<int>(chars.find('.'));
            if (chars.find_first_not_of(' ') <= static_cast<std::size_t>(new_point - (point - caret))) {
                EXPECT_EQ(c - new_point, caret - point) << "same weight after the step";
            }
        }
    }
    // The worked case: 0.25 with the caret on the 5 gives 0.26.
    std::string chars = "0.25";
    CellValue v = parsed(chars);
    int caret = 3;
    ASSERT_TRUE(vr::step_cell_value(v, chars, caret, true));
    EXPECT_EQ(chars, decimal_step("0.25", -2, true));
    EXPECT_EQ(chars, "0.26");
}

TEST(SheetCells, ExponentStepsMultiplyByTenAndMantissaStepsKeepTheExponent)
{
    struct Case {
        const char* chars;
        int caret;
        bool up;
        const char* after;
    } cases[] = {
        {"1.5e+03", 6, true, "1.5e+04"},   // caret in the exponent: times 10
        {"1.5e+03", 5, false, "1.5e+02"},  // or times 0.1
        {"1.5e+03", 2, true, "1.6e+03"},   // the mantissa's last digit: one unit of 10^2
        {"1.5e+03", 0, false, "5.0e+02"},  // 1500 - 1000
    };
    for (const Case& k : cases) {
        std::string chars = k.chars;
        CellValue v = parsed(chars);
        int caret = k.caret;
        ASSERT_TRUE(vr::step_cell_value(v, chars, caret, k.up)) << k.chars;
        EXPECT_EQ(chars, k.after) << k.chars << " caret " << k.caret;
    }
    // 1.6e+03 is the decimal sum 1.5 + 0.1 of the mantissa with the exponent kept.
    EXPECT_EQ(decimal_step("1.5", -1, true) + "e+03", "1.6e+03");
}

TEST(SheetCells, RealLimitsAndTheSwitchToExponentAbove999_999999)
{
    // A fixed real just below 1000 stepped past 999.999999 is shown in exponent notation, as
    // wide as the cell allows: 1000.5 in 5 characters is "1e+03".
    std::string chars = "999.5";
    CellValue v = parsed(chars);
    int caret = 2;
    ASSERT_TRUE(vr::step_cell_value(v, chars, caret, true));
    EXPECT_EQ(v.real_format, vr::kRealExponent);
    EXPECT_EQ(chars, "1e+03");
    EXPECT_DOUBLE_EQ(v.real_value, 1000.5);
    // 999.9 in 7 characters: Up on the last decimal gives 1000.0, exponent with what fits.
    chars = "  999.9";
    v = parsed(chars);
    caret = 6;
    ASSERT_TRUE(vr::step_cell_value(v, chars, caret, true));
    EXPECT_EQ(chars, "1.0e+03");
    // Below 1e-64 a real becomes 0; it never grows beyond 1e64.
    chars = "1.0e-64";
    v = parsed(chars);
    caret = 6;
    ASSERT_TRUE(vr::step_cell_value(v, chars, caret, false));
    EXPECT_EQ(v.real_value, 0.0);
    chars = "9.0e+63";
    v = parsed(chars);
    caret = 6;
    ASSERT_TRUE(vr::step_cell_value(v, chars, caret, true));
    EXPECT_EQ(v.real_value, 1e64);
}

TEST(SheetCells, FormattingNeverWritesPastTheCell)
{
    struct Case {
        int type;
        double x;
        int width;
        int decimals;
        int format;
        const char* text;
    } cases[] = {
        {vr::kCellInt, 7, 3, 0, 0, "  7"},
        {vr::kCellInt, 7, 6, 0, 0, "    7 "},        // "%5d" padded to 6
        {vr::kCellInt, 7, 9, 0, 0, "      7  "},     // "%7d" padded to 9
        {vr::kCellInt, 12345, 3, 0, 0, "***"},       // no form fits
        {vr::kCellReal, 3.14159, 6, 4, vr::kRealFixed, "3.1416"},
        {vr::kCellReal, 3.14159, 4, 4, vr::kRealFixed, "3.14"},       // decimals reduced
        {vr::kCellReal, 123456.0, 4, 2, vr::kRealFixed, "1e+05"},    // see below
        {vr::kCellReal, 123456.0, 5, 2, vr::kRealFixed, "1e+05"},    // no fixed form fits
        {vr::kCellReal, 123456.0, 3, 2, vr::kRealFixed, "***"},
        {vr::kCellReal, 0.25, 11, 6, vr::kRealAutomatic, "   0.250000"},
        {vr::kCellReal, 1500.0, 11, 6, vr::kRealAutomatic, " 1.5000e+03"},  // leading blank dropped
    };
    for (const Case& c : cases) {
        CellValue v;
        v.type = c.type;
        v.int_value = static_cast<int>(c.x);
        v.real_value = c.x;
        v.decimals = c.decimals;
        v.real_format = c.format;
        std::string s = vr::format_cell_text(v, c.width);
        EXPECT_EQ(static_cast<int>(s.size()), c.width) << c.x;
        if (c.width == 4 && c.x == 123456.0)
            EXPECT_EQ(s, "****");  // "1e+05" is 5 wide
        else
            EXPECT_EQ(s, c.text) << c.x << " in " << c.width;
    }
    CellValue t;
    t.type = vr::kCellText;
    EXPECT_EQ(vr::format_cell_text(t, 4, "abcdef"), "abcd");
    EXPECT_EQ(vr::format_cell_text(t, 4, "ab"), "ab  ");
}
