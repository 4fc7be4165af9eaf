// Formatting with texts that come from the message file or from the user's string tables. Such a
// text is never handed to printf as it stands: its conversions are matched against the values
// actually passed, and a text whose conversions ask for other values, or that holds %n, is
// refused.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace vr {

// The types of values a message takes; the names are those of the source comments.
enum class FormatType : unsigned char { Int, Real, Text, Char };
const char* format_type_name(FormatType type);  // "int", "real", "text", "char"

struct FormatArg {
    FormatType type;
    long long i = 0;
    double r = 0;
    const char* s = nullptr;
};
inline FormatArg fmt_int(long long v) { return {FormatType::Int, v, 0, nullptr}; }
inline FormatArg fmt_real(double v) { return {FormatType::Real, 0, v, nullptr}; }
inline FormatArg fmt_text(const char* v) { return {FormatType::Text, 0, 0, v}; }
inline FormatArg fmt_char(int v) { return {FormatType::Char, v, 0, nullptr}; }

constexpr int kFormatRefused = -1;

// Formats into out. 0 when every conversion found a value of its type and every value was used;
// otherwise kFormatRefused and out holds the text unformatted. A width or precision above 1024
// is refused too, so a text cannot ask for unbounded output.
int checked_format(std::string& out, const char* format, std::span<const FormatArg> args);
inline int checked_format(std::string& out, const char* format,
                          std::initializer_list<FormatArg> args)
{
    return checked_format(out, format, std::span<const FormatArg>(args.begin(), args.size()));
}

// The value types the conversions of a text take, in order ('*' widths count as int). false when
// the text holds %n, %p, an unknown or unfinished conversion, or a width beyond the limit.
bool format_value_types(const char* format, std::vector<FormatType>& types);

}  // namespace vr
