/*
 * Converts between the characters of a fixed-width cell and a typed value, and steps a number by
 * the digit under the caret. Parsing records the decimals and the notation along with the number,
 * so that formatting can write it back in the same style. A step takes its unit from the caret's
 * place in the characters and its amount from the value, so both must describe the same cell; it
 * then formats the result and reads the new characters to place the caret. The length of the
 * string is the cell's width throughout, and nothing is kept between calls.
 */
#include "framework/windows/sheet_cells.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/command/output_layer.h"

namespace vr {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool text_class(int cls)
{
    return cls == kClassText || cls == kClassStepText || cls == kClassPickText;
}

bool valueless_class(int cls)
{
    return cls == kClassLabel || cls == kClassMarkedLabel || cls == kClassAction || cls == kClassHeading ||
           cls == kClassRowField || cls == kClassHatched;
}

std::string padded(std::string s, int width)
{
    // Unlike a plain padding this also cuts, so the result is exactly width characters long. The
    // width must not be negative, since it is cast to an unsigned size.
    if (static_cast<int>(s.size()) > width)
        s.resize(static_cast<std::size_t>(width));
    s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

// A number text too wide for its cell first loses its leading blanks; what still does not fit
// is refused (empty), so the caller tries a narrower form.
std::string fitted(std::string s, int width)
{
    std::size_t lead = 0;
    // Drops no more blanks than needed: two blanks and "123" in a cell of 4 keep one blank.
    while (static_cast<int>(s.size() - lead) > width && lead < s.size() && s[lead] == ' ')
        ++lead;
    s.erase(0, lead);
    if (static_cast<int>(s.size()) > width)
        return {};
    return padded(s, width);
}

std::string printed(const char* conversion, int width, int decimals, double x)
{
    // Room for the longest fixed form: the largest double has 309 digits before the point, and a
    // sign, the point and 30 decimals bring it to 341 characters.
    char buffer[400];
    if (conversion[0] == 'f')
        std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, x);
    else
        std::snprintf(buffer, sizeof buffer, "%*.*e", width, decimals, x);
    return buffer;
}

std::string stars(int width) { return std::string(static_cast<std::size_t>(width), '*'); }

// Fixed or exponent notation with as many of the decimals as fit; exponent notation when no
// fixed form fits; '*' when nothing does.
std::string format_real_cell(double x, int width, int decimals, int format)
{
    if (!std::isfinite(x))
        return stars(width);
    decimals = std::max(0, std::min(decimals, 30));
    if (format != kRealExponent) {
        // Gives up one decimal at a time until the text fits. 1234.567 with 3 decimals in 6
        // columns fails as "1234.567" and "1234.57" and is shown as "1234.6".
        for (int d = decimals; d >= 0; --d) {
            std::string s = fitted(printed("f", width, d, x), width);
            if (!s.empty())
                return s;
        }
    }
    // A fixed number that did not fit starts from at least as many decimals as the cell is wide,
    // so it gets as many as there is room for. 1234567 in 6 columns fails down to "1.2e+06" and is
    // shown as "1e+06" behind one blank.
    for (int d = std::max(decimals, format == kRealExponent ? 0 : width); d >= 0; --d) {
        std::string s = fitted(printed("e", width, std::min(d, 30), x), width);
        if (!s.empty())
            return s;
    }
    // Stars hold no digit, which is how take_if_shown recognises a value that can't be shown.
    return stars(width);
}

// The parts of a number shown in chars: the span of its mantissa digits, its point, its
// exponent marker (-1 when absent).
struct NumberLayout {
    int first = -1, last = -1;  // first and last digit of the mantissa
    int point = -1;
    int exponent = -1;
};

NumberLayout layout_of(const std::string& chars)
{
    NumberLayout n;
    int end = static_cast<int>(chars.size());
    for (int i = 0; i < end; ++i) {
        char c = chars[static_cast<std::size_t>(i)];
        // The scan stops at the marker, so the digits of an exponent never count as mantissa.
        // "1.50e+03" gives first 0, point 1, last 3 and exponent 4.
        if (c == 'e' || c == 'E') {
            n.exponent = i;
            break;
        }
        if (c == '.')
            n.point = i;
        if (is_digit(c)) {
            if (n.first < 0)
                n.first = i;
            n.last = i;
        }
    }
    return n;
}

int digits_between(const std::string& chars, int from, int to)  // exclusive both ends
{
    int n = 0;
    for (int i = from + 1; i < to; ++i)
        if (is_digit(chars[static_cast<std::size_t>(i)]))
            ++n;
    return n;
}

// The stepped value replaces the cell's when the cell can show it: a result that fits no form of
// the cell's width is refused and the cell keeps its value.
bool take_if_shown(const CellValue& stepped, CellValue& value, std::string& chars, NumberLayout& layout)
{
    // The layout is overwritten even when the step is refused, so callers pass a fresh one and not
    // the layout of the old characters.
    std::string shown = format_cell_text(stepped, static_cast<int>(chars.size()));
    layout = layout_of(shown);
    if (layout.last < 0)
        return false;
    value = stepped;
    chars = shown;
    return true;
}

}  // namespace

// Limits for stepping an integer, chosen so that the sign and digits fit the 3 or 5 columns of the
// narrow formats: cells up to 4 wide run from -99 to 999, wider ones from -9999 to 99999. Parsing
// does not apply them.
int cell_int_min(int width) { return width > 4 ? -9999 : -99; }
int cell_int_max(int width) { return width > 4 ? 99999 : 999; }

CellValue parse_cell_text(const std::string& chars, int kind, bool text_argument)
{
    CellValue v;
    int cls = cell_class(kind);
    // The class is decided before the characters are looked at, so digits in a text cell stay a
    // text.
    if (text_class(cls) || text_argument) {
        v.type = kCellText;
        return v;
    }
    if (valueless_class(cls)) {
        v.type = kCellNoValue;
        return v;
    }
    const std::size_t n = chars.size();
    std::size_t i = 0;
    while (i < n && chars[i] == ' ')
        ++i;
    const std::size_t number_start = i;
    if (i < n && (chars[i] == '+' || chars[i] == '-'))
        ++i;
    int mantissa_digits = 0, decimals = 0;
    bool real = false, exponent = false;
    // Digits on both sides of the point count for the mantissa, so "5." and ".5" are numbers while
    // a lone point or sign is not.
    while (i < n && is_digit(chars[i])) {
        ++i;
        ++mantissa_digits;
    }
    if (i < n && chars[i] == '.') {
        real = true;
        ++i;
        while (i < n && is_digit(chars[i])) {
            ++i;
            ++decimals;
            ++mantissa_digits;
        }
    }
    if (mantissa_digits > 0 && i < n && (chars[i] == 'e' || chars[i] == 'E')) {
        real = exponent = true;
        ++i;
        if (i < n && (chars[i] == '+' || chars[i] == '-'))
            ++i;
        int exponent_digits = 0;
        while (i < n && is_digit(chars[i])) {
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0)
            mantissa_digits = 0;  // "1e" is no number
    }
    const std::size_t number_end = i;
    // Blanks after a fixed real are zeros that were trimmed from it.
    while (i < n && chars[i] == ' ') {
        // "2.5" followed by two blanks therefore has 3 decimals and is written back as "2.500",
        // which fills the same 5 columns.
        if (real && !exponent)
            ++decimals;
        ++i;
    }
    // A blank cell has no digits and ends here as a text, as does one with anything left behind
    // the number, such as "12a".
    if (mantissa_digits == 0 || i < n) {
        v.type = kCellText;
        return v;
    }
    std::string number = chars.substr(number_start, number_end - number_start);
    if (!real) {
        long long x = std::strtoll(number.c_str(), nullptr, 10);
        // An integer outside this range is kept as a real with no decimals. strtoll returns its
        // own limit for still longer digit strings, so those are caught too.
        if (x > 2147483647LL || x < -2147483647LL) {
            real = true;
        } else {
            v.type = kCellInt;
            v.int_value = static_cast<int>(x);
            v.real_value = static_cast<double>(x);
            return v;
        }
    }
    v.type = kCellReal;
    v.real_value = std::strtod(number.c_str(), nullptr);
    v.decimals = decimals;
    // It is the width of the whole cell, blanks included, that selects the automatic form, and
    // format_cell_text honours that form only at the same width.
    if (static_cast<int>(n) == 11)
        v.real_format = kRealAutomatic;
    else
        v.real_format = exponent ? kRealExponent : kRealFixed;
    return v;
}

std::string format_cell_text(const CellValue& value, int width, const std::string& text)
{
    if (width <= 0)
        return {};
    if (value.type == kCellInt) {
        // The number is right-aligned in 3, 5 or 7 columns and the rest of the cell is filled with
        // blanks behind it: 42 in 11 columns has 5 blanks before and 4 after. 1234 in 3 columns
        // becomes stars.
        const char* f = width < 5 ? "%3d" : width < 7 ? "%5d" : "%7d";
        char buffer[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(buffer, sizeof buffer, f, value.int_value);
#pragma GCC diagnostic pop
        std::string s = fitted(buffer, width);
        return s.empty() ? stars(width) : s;
    }
    if (value.type == kCellReal) {
        if (width == 11 && value.real_format == kRealAutomatic) {
            std::string s = fitted(format_real(value.real_value, 0, 0), width);
            if (!s.empty())
                return s;
            return format_real_cell(value.real_value, width, 6, kRealFixed);
        }
        return format_real_cell(value.real_value, width, value.decimals,
                                value.real_format == kRealExponent ? kRealExponent : kRealFixed);
    }
    return padded(text, width);
}

int first_cell_caret(const std::string& chars)
{
    NumberLayout n = layout_of(chars);
    // The caret starts on the last mantissa digit, the smallest step; -1 means the cell shows no
    // digit.
    return n.last;
}

int move_cell_caret(const std::string& chars, int caret, int direction)
{
    int size = static_cast<int>(chars.size());
    // Signs, points, blanks and the exponent marker are passed over, while exponent digits are
    // stops. The direction must be -1 or 1 to visit each place; with 0 the loop would not end on a
    // character that is no digit. At the last digit the caret stays put.
    for (int i = caret + direction; i >= 0 && i < size; i += direction)
        if (is_digit(chars[static_cast<std::size_t>(i)]))
            return i;
    return caret;
}

bool step_cell_value(CellValue& value, std::string& chars, int& caret, bool up)
{
    const int width = static_cast<int>(chars.size());
    if (caret < 0 || caret >= width || !is_digit(chars[static_cast<std::size_t>(caret)]))
        return false;
    NumberLayout n = layout_of(chars);
    if (value.type == kCellInt) {
        // The digits right of the caret give the power of ten. In "250" with the caret on the 5
        // there is one, so the step is 10 and up gives 260.
        int after = digits_between(chars, caret, n.last + 1);
        long long step = 1;
        for (int k = 0; k < after; ++k)
            step *= 10;
        // Added in 64 bits, so the range check comes before the result is narrowed to int.
        long long x = static_cast<long long>(value.int_value) + (up ? step : -step);
        if (x < cell_int_min(width) || x > cell_int_max(width))
            return false;
        CellValue stepped = value;
        stepped.int_value = static_cast<int>(x);
        stepped.real_value = static_cast<double>(x);
        NumberLayout m;
        if (!take_if_shown(stepped, value, chars, m))
            return false;
        // Counting the same number of digits from the right keeps the caret on its decimal place
        // even if the number has grown or shrunk. If 100 steps down to 0, the caret stops at the
        // only digit left.
        int c = m.last;
        for (int k = 0; k < after && c > m.first; --c)
            if (is_digit(chars[static_cast<std::size_t>(c - 1)]))
                ++k;
        caret = c;
        return true;
    }
    if (value.type != kCellReal)
        return false;
    double x = value.real_value;
    bool in_exponent = n.exponent >= 0 && caret > n.exponent;
    int format_before = value.real_format;
    if (in_exponent) {
        // Any digit of the exponent steps the exponent by one.
        x = up ? x * 10.0 : x * 0.1;
    } else {
        int point = n.point >= 0 ? n.point : n.last + 1;
        // In "12.50" the caret on the 1 has one digit before the point and gives the unit 10; on
        // the 5 it is one place behind the point and gives 0.1. Without a point, the place after
        // the last digit serves as one.
        int power = caret < point ? digits_between(chars, caret, point) : -(caret - point);
        double unit = std::pow(10.0, power);
        // The unit is scaled by the exponent shown: on the 5 of "1.50e+03" it is 0.1 times 1000,
        // so up gives 1600.
        if (n.exponent >= 0)
            unit *= std::pow(10.0, std::atoi(chars.c_str() + n.exponent + 1));
        x += up ? unit : -unit;
        // The sum of decimal units in binary leaves crumbs (0.25 + 0.01): keep the digits shown.
        double scale = std::pow(10.0, std::max(0, value.decimals - (n.exponent >= 0 ? std::atoi(chars.c_str() + n.exponent + 1) : 0)));
        // Rounding is left out for large products, because a double holds whole numbers exactly
        // only up to about 9e15.
        if (scale < 1e15 && std::fabs(x) * scale < 1e15)
            x = std::round(x * scale) / scale;
    }
    if (std::fabs(x) < 1e-64)
        x = 0.0;
    if (x > 1e64)
        x = 1e64;
    if (x < -1e64)
        x = -1e64;
    CellValue stepped = value;
    stepped.real_value = x;
    // Past this size a fixed real turns to exponent notation, and stepping back down does not
    // return it. The change is made on the copy, so a refused step leaves the format alone.
    if (stepped.real_format == kRealFixed && std::fabs(x) > 999.999999)
        stepped.real_format = kRealExponent;
    NumberLayout m;
    if (!take_if_shown(stepped, value, chars, m))
        return false;
    // After a step in the exponent the caret goes to the exponent's last digit, searched from the
    // right end past the padding.
    if (in_exponent && m.exponent >= 0) {
        caret = width - 1;
        while (caret > m.exponent && !is_digit(chars[static_cast<std::size_t>(caret)]))
            --caret;
    } else if (format_before != value.real_format || (n.exponent >= 0) != (m.exponent >= 0)) {
        caret = m.last;
    } else {
        int old_point = n.point >= 0 ? n.point : n.last + 1;
        int new_point = m.point >= 0 ? m.point : m.last + 1;
        // Within one notation the caret keeps its distance from the point. "9.50" stepped up on
        // the 9 becomes "10.5" in 4 columns, and the caret moves from 0 to 1, still on the ones.
        // If that place no longer holds a digit, the nearest end of the mantissa is taken.
        caret = new_point + (caret - old_point);
        if (caret < 0 || caret >= width || !is_digit(chars[static_cast<std::size_t>(caret)]))
            caret = caret < new_point ? m.first : m.last;
    }
    return true;
}

}  // namespace vr
