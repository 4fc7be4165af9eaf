/*
 * Turns numbers into the text of the export files. A real is first limited in size, then
 * split_decimal finds its decimal exponent, which decides between fixed and exponent notation.
 * Both forms round by adding half a unit and cutting off, and both lose their trailing zeros.
 * cad_real_to_text puts the same text into a caller's buffer.
 */
#include "optics/draw/cad_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vr {

// Value 120 at p = 3 fills buffer[2] to buffer[4] and returns 6, where the next text can start.
int cad_int_to_text(long value, char* buffer, int p)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%ld", value);
    char* out = buffer + (p - 1);
    std::strcpy(out, digits);
    return p + int(std::strlen(digits));
}

double cad_round_half_digit(double value, int n)
{
    if (n < 0 || n > 18) return value;
    return value + 0.5 * std::pow(10.0, -n);
}

namespace {

// Mantissa 1 <= m < 10 and decimal exponent of a > 0 by six halving steps.
void split_decimal(double a, double& m, int& n)
{
    static const double factors[] = {1e32, 1e16, 1e8, 1e4, 1e2, 1e1};
    static const int exps[] = {32, 16, 8, 4, 2, 1};
    n = 0;
    if (a == 0) {
        m = 0;
        return;
    }
    // Takes the largest power first: 350000 is divided by 1e4 and then by 10, giving 3.5 and
    // exponent 5.
    for (int i = 0; i < 6; ++i) {
        if (a >= 10) {
            if (a >= factors[i]) a /= factors[i], n += exps[i];
        } else if (a < 1) {
            if (a * factors[i] < 10) a *= factors[i], n -= exps[i];
        }
    }
    if (a > 0 && a < 1) a *= 10, --n;
    if (a >= 10) a /= 10, ++n;
    m = a;
}

// Drops trailing zeros of the decimals, and the point when nothing follows it.
void trim_decimals(std::string& t)
{
    // Without this test "100" would shrink to "1".
    if (t.find('.') == std::string::npos) return;
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
}

}  // namespace

std::string cad_real_text(double v)
{
    // NaN becomes 0 and infinity 1e40 with its sign. Limiting the size to 1e40 keeps the exponent
    // at two digits.
    if (!std::isfinite(v)) v = std::isnan(v) ? 0 : (v > 0 ? 1e40 : -1e40);
    if (std::fabs(v) < 1e-40) v = 0;
    if (std::fabs(v) > 1e40) v = v < 0 ? -1e40 : 1e40;
    const char sign = v < 0 ? '-' : ' ';
    const double a = std::fabs(v);
    double m;
    int n;
    split_decimal(a, m, n);
    std::string t(1, sign);
    char buf[48];
    if (n >= -3 && n <= 4) {
        // Decimals shrink as integer digits grow: 12345.678 has n = 4 and gets 8.
        const int d = 12 - (n > 0 ? n : 0);
        const long double p = std::pow(10.0L, d);
        auto scaled = static_cast<std::uint64_t>(std::floor(static_cast<long double>(cad_round_half_digit(a, d)) * p));
        std::uint64_t whole = scaled / static_cast<std::uint64_t>(p);
        std::uint64_t frac = scaled % static_cast<std::uint64_t>(p);
        // 99999.999999999 would round up to 100000 and is written as 99999.99999999.
        if (n == 4 && whole >= 100000) {
            // No sixth integer digit in this form: every digit that would reach 10 stays 9.
            whole = 99999;
            frac = static_cast<std::uint64_t>(p) - 1;
        }
        std::snprintf(buf, sizeof buf, "%llu.%0*llu", static_cast<unsigned long long>(whole), d,
                      static_cast<unsigned long long>(frac));
        std::string digits = buf;
        trim_decimals(digits);
        return t + digits;
    }
    auto scaled = static_cast<std::uint64_t>(std::floor(static_cast<long double>(cad_round_half_digit(m, 12)) * 1e12L));
    // Rounding can lift the mantissa to 10: 9.9999999999996e7 becomes " 1E+08".
    if (scaled >= 10000000000000ULL) {
        scaled /= 10;
        ++n;
    }
    std::snprintf(buf, sizeof buf, "%llu.%012llu", static_cast<unsigned long long>(scaled / 1000000000000ULL),
                  static_cast<unsigned long long>(scaled % 1000000000000ULL));
    std::string digits = buf;
    trim_decimals(digits);
    std::snprintf(buf, sizeof buf, "E%c%02d", n < 0 ? '-' : '+', n < 0 ? -n : n);
    return t + digits + buf;
}

void cad_real_to_text(double value, char* buffer)
{
    const std::string t = cad_real_text(value);
    // The longest form has 19 characters: sign, 14 for the mantissa and 4 for the exponent.
    std::snprintf(buffer, 21, "%s", t.c_str());
}

}  // namespace vr
