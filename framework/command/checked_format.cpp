/*
 * Turns a printf-style text and a list of typed values into output, one conversion at a time, so
 * the text itself never becomes the format argument of snprintf. A shared parser takes each
 * conversion apart; one entry point uses it to list the value types a text takes, the other to
 * match them against the arguments and print. Arguments are consumed strictly left to right: a '*'
 * width, then a '*' precision, then the value. Both entry points must keep that order, since a
 * list made by one describes the arguments the other accepts.
 */
#include "framework/command/checked_format.h"

#include <cstdio>
#include <cstring>

namespace vr {

namespace {

constexpr int kMaxWidth = 1024;

// One conversion of a format text.
struct Conversion {
    std::string flags;          // flag characters as written
    int width = -1;             // -1 none, -2 from a value
    int precision = -1;         // -1 none, -2 from a value
    bool long_value = false;    // l, ll, j, z, t, q: a 64-bit integer
    char letter = 0;
    FormatType type = FormatType::Int;
    bool is_signed = true;
};

// Advances p past the digits. With no digit it still succeeds and stores 0, which gives "%.f" a
// precision of 0.
bool read_count(const char*& p, int& value)
{
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // Tested after each digit, so v cannot pass 10249 before the number is refused and a long
        // run of digits cannot overflow it.
        if (v > kMaxWidth)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

// Parses the conversion after a '%' (p points past it); false for anything refused.
bool parse_conversion(const char*& p, Conversion& c)
{
    // strchr also matches the terminating zero, so the test of *p keeps the loop inside the text.
    // A leading zero counts as a flag: "%08d" gives flags "0" and width 8.
    while (*p && std::strchr("-+ #0'", *p))
        c.flags += *p++;
    if (*p == '*') {
        c.width = -2;
        ++p;
    } else if (*p >= '0' && *p <= '9' && !read_count(p, c.width)) {
        return false;
    }
    if (*p == '.') {
        ++p;
        c.precision = 0;
        if (*p == '*') {
            c.precision = -2;
            ++p;
        } else if (!read_count(p, c.precision)) {
            return false;
        }
    }
    // Length letters are skipped in whatever number and order they come. They only decide between
    // a 64-bit and an int argument; the caller writes its own modifier later.
    while (*p && std::strchr("hlLqjzt", *p)) {
        if (*p != 'h' && *p != 'L')
            c.long_value = true;
        ++p;
    }
    c.letter = *p;
    switch (*p) {
    case 'd': case 'i': c.type = FormatType::Int; break;
    case 'u': case 'o': case 'x': case 'X': c.type = FormatType::Int; c.is_signed = false; break;
    case 'c': c.type = FormatType::Char; break;
    case 's': c.type = FormatType::Text; break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        c.type = FormatType::Real;
        break;
    default:
        return false;  // %n, %p, unknown letters and a '%' at the very end
    }
    ++p;
    return true;
}

// Matches only a '%' that directly follows the first one. A form such as "%5%" goes to the parser,
// which refuses it because '%' is no conversion letter.
bool is_plain_percent(const char* p) { return *p == '%'; }

// Int and Char can stand in for each other because both keep their value in the i member; Real and
// Text read other members and must match exactly.
bool accepts(FormatType wanted, FormatType given)
{
    if (wanted == given)
        return true;
    // A character may be printed as a number and a small number as a character.
    return (wanted == FormatType::Int && given == FormatType::Char) ||
           (wanted == FormatType::Char && given == FormatType::Int);
}

// The conversion in spec must fit the C type of value, because snprintf cannot check it.
void append_formatted(std::string& out, const char* spec, auto value)
{
    char small[256];
    int n = std::snprintf(small, sizeof small, spec, value);
    if (n < 0)
        return;
    // n leaves out the terminating zero: 255 characters fit in small, while 256 take the second
    // pass with a string of n + 1 bytes.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec, value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

}  // namespace

const char* format_type_name(FormatType type)
{
    switch (type) {
    case FormatType::Int: return "int";
    case FormatType::Real: return "real";
    case FormatType::Text: return "text";
    case FormatType::Char: return "char";
    }
    return "?";
}

// A null format gives true and an empty list. "%-*.*f" yields Int, Int, Real. After a refusal,
// types still holds what was found before the refused conversion.
bool format_value_types(const char* format, std::vector<FormatType>& types)
{
    types.clear();
    for (const char* p = format; p && *p;) {
        if (*p++ != '%')
            continue;
        if (is_plain_percent(p)) {
            ++p;
            continue;
        }
        Conversion c;
        if (!parse_conversion(p, c))
            return false;
        if (c.width == -2)
            types.push_back(FormatType::Int);
        if (c.precision == -2)
            types.push_back(FormatType::Int);
        types.push_back(c.type);
    }
    return true;
}

// out is emptied before format is read, so neither format nor a text argument may point into out.
int checked_format(std::string& out, const char* format, std::span<const FormatArg> args)
{
    out.clear();
    if (!format)
        return args.empty() ? 0 : kFormatRefused;
    std::size_t next = 0;
    auto take_count = [&](int& value) {
        if (next >= args.size() || !accepts(FormatType::Int, args[next].type))
            return false;
        long long v = args[next++].i;
        // The range is tested on the 64-bit value, before the cast to int could change it.
        // Negative counts pass, as printf gives them a meaning.
        if (v < -kMaxWidth || v > kMaxWidth)
            return false;
        value = static_cast<int>(v);
        return true;
    };
    bool ok = true;
    for (const char* p = format; *p && ok;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (is_plain_percent(p)) {
            out += '%';
            ++p;
            continue;
        }
        Conversion c;
        if (!parse_conversion(p, c)) {
            ok = false;
            break;
        }
        bool has_width = c.width != -1, has_precision = c.precision != -1;
        int width = c.width, precision = c.precision;
        // Short-circuit evaluation takes the width argument before the precision argument.
        if ((c.width == -2 && !take_count(width)) || (c.precision == -2 && !take_count(precision))) {
            ok = false;
            break;
        }
        if (next >= args.size() || !accepts(c.type, args[next].type)) {
            ok = false;
            break;
        }
        const FormatArg& a = args[next++];
        // The specification handed to snprintf is rebuilt from what was parsed, with the length
        // modifier that matches the C type passed.
        std::string spec = "%" + c.flags;
        // A negative width needs no special case: -5 makes "%-5d", which printf reads as
        // left-justified in 5 columns.
        if (has_width)
            spec += std::to_string(width);
        if (has_precision && precision >= 0)  // a negative precision from a value means none
            spec += "." + std::to_string(precision);
        switch (c.type) {
        case FormatType::Int:
            if (c.long_value) {
                spec += "ll";
                spec += c.letter;
                if (c.is_signed)
                    append_formatted(out, spec.c_str(), a.i);
                else
                    append_formatted(out, spec.c_str(), static_cast<unsigned long long>(a.i));
            } else {
                spec += c.letter;
                if (c.is_signed)
                    append_formatted(out, spec.c_str(), static_cast<int>(a.i));
                else
                    append_formatted(out, spec.c_str(), static_cast<unsigned>(a.i));
            }
            break;
        case FormatType::Char:
            spec += 'c';
            append_formatted(out, spec.c_str(), static_cast<int>(static_cast<unsigned char>(a.i)));
            break;
        case FormatType::Real:
            spec += c.letter;
            append_formatted(out, spec.c_str(), a.r);
            break;
        case FormatType::Text:
            spec += 's';
            // A null text prints as an empty one, still padded to the width.
            append_formatted(out, spec.c_str(), a.s ? a.s : "");
            break;
        }
    }
    // Leftover values refuse the text as well: "%d" with two values fails although its conversion
    // matched. Output built so far is replaced by the raw text.
    if (!ok || next != args.size()) {
        out = format;
        return kFormatRefused;
    }
    return 0;
}

}  // namespace vr
