/*
 * Implements the timer, text and arithmetic commands as functions that choose by row number and
 * put their value into a CommandValue. They take the row and, where needed, the argument cells as
 * parameters, so they do not depend on the current command; thin wrappers at the end supply those
 * from the shared invocation state and pass the value on. Two things persist between calls: the
 * stopwatch mark and the text being split into tokens. Text rows report a misfit in the result
 * value, whereas math rows report a domain error as the return code.
 */
#include "framework/command/text_commands.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/runtime_basics.h"
#include "platform/clock.h"

namespace vr {

namespace {

std::uint32_t stopwatch_mark = 0;  // 0: no mark

// The text being split by the tokenizer row: a copy, so that a literal of the starting call
// stays valid for the continuation calls, and the position of the next token in it.
std::string split_text;
std::size_t split_position = 0;
// Becomes false when no token is left; further calls then give empty tokens until a non-empty text
// starts a new split.
bool split_active = false;

// A writable text: buffer and room, or null.
char* text_buffer(const ArgumentCell* cell, int& room)
{
    // The room includes the ending 0. Callers need to test only the pointer, since a cell without
    // room gives null.
    room = cell_text_room(cell);
    return room > 0 ? static_cast<char*>(cell->value.p) : nullptr;
}

// Element d of a text array cell: its start and element length, or null when d is outside.
char* text_element(const ArgumentCell* cell, int d, int& element_length)
{
    if (!cell || cell->type != 3 || cell->second_dimension <= 0 || !cell->value.p) return nullptr;
    if (d < 0 || d >= cell->length) return nullptr;
    element_length = cell->second_dimension;
    // Element 2 of an array with element length 10 starts at byte 20. The index is widened before
    // multiplying so that a large array does not overflow int.
    return static_cast<char*>(cell->value.p) + static_cast<std::size_t>(d) * element_length;
}

// The integer at the start of a text: leading blanks, a sign, digits; wraps like the
// interpreter's int arithmetic instead of overflowing.
int leading_int(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') ++s;
    bool negative = false;
    // One sign at most is taken, so "+-5" gives 0.
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    // Unsigned arithmetic makes the wrap well defined: "4294967297" gives 1. Digits end at the
    // first other character, so "-12abc" gives -12.
    std::uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10u + static_cast<std::uint32_t>(*s++ - '0');
    if (negative) v = 0u - v;
    return static_cast<int>(v);
}

int find_text(const char* text, const char* part)
{
    // An empty text gives -1 even for an empty part, while an empty part in a non-empty text is
    // found at 0.
    if (!*text) return -1;
    std::size_t n = std::strlen(text), m = std::strlen(part);
    // Written as start + m <= n because n - m would wrap around when the part is longer than the
    // text.
    for (std::size_t start = 0; start + m <= n; ++start) {
        std::size_t k = 0;
        while (k < m && text[start + k] == part[k]) ++k;
        if (k == m) return static_cast<int>(start);
    }
    return -1;
}

// The next token of the split text at any of the delimiters; empty when none is left.
std::string next_token(const char* delimiters)
{
    if (!split_active) return {};
    // Leading delimiters are skipped as a run, so there are no empty tokens in between: "a,,b"
    // split at "," gives "a", then "b", then nothing. The delimiters are passed anew each time and
    // may differ between calls.
    std::size_t start = split_text.find_first_not_of(delimiters, split_position);
    if (start == std::string::npos) {
        split_active = false;
        return {};
    }
    std::size_t end = split_text.find_first_of(delimiters, start);
    if (end == std::string::npos) {
        split_position = split_text.size();
    } else {
        // Steps over the delimiter that ended the token, so a continuation call with other
        // delimiters does not see it.
        split_position = end + 1;
    }
    return split_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// Mode 1 sets the mark and returns 0. Any other mode reads the time since the mark, but the first
// reading without one sets it and also returns 0.
std::uint32_t elapsed_ms(int mode)
{
    std::uint32_t now = pf::tick_ms();
    if (mode == 1 || stopwatch_mark == 0) {
        stopwatch_mark = now ? now : 1;  // 0 means no mark
        return 0;
    }
    // Unsigned subtraction stays right when the tick counter wraps once: a mark of 4294967290 and
    // a tick of 4 give 10.
    return now - stopwatch_mark;
}

void stopwatch_reset_for_tests()
{
    stopwatch_mark = 0;
    split_text.clear();
    split_position = 0;
    split_active = false;
}

// Row 140 reads the stopwatch; any other row restarts it and leaves result untouched.
int timer_rows(int row, CommandValue& result)
{
    if (row == 140) {
        set_int(result, static_cast<int>(elapsed_ms(0)));
    } else {
        elapsed_ms(1);
    }
    return 0;
}

// The return value is 0 on every path; whether a text fitted is told in result. Rows 109 and 153
// to 155 set no result.
int string_rows(int row, ArgumentCell* const* args, int count, CommandValue& result)
{
    const ArgumentCell* a1 = argument_at(args, count, 0);
    const ArgumentCell* a2 = argument_at(args, count, 1);
    const ArgumentCell* a3 = argument_at(args, count, 2);
    int room = 0;
    switch (row) {
    case 109: {  // date and time by a strftime format
        char* out = text_buffer(a1, room);
        const char* format = cell_text(a2);
        if (!out) return 0;
        std::tm now{};
        // When strftime returns 0 the buffer's contents are unspecified, so the text is emptied
        // instead of being left half written.
        if (!format || !pf::local_time(pf::calendar_seconds(), now) ||
            std::strftime(out, static_cast<std::size_t>(room), format, &now) == 0)
            out[0] = 0;
        return 0;
    }
    case 141: {  // copy
        char* out = text_buffer(a1, room);
        const char* src = cell_text(a2);
        if (!out) {
            set_int(result, kTextDoesNotFit);
            return 0;
        }
        std::size_t n = src ? std::strlen(src) : 0;
        // Strictly less, to leave a byte for the ending 0: a room of 8 takes 7 characters. The
        // move tolerates overlap, since source and target may be the same variable.
        if (n < static_cast<std::size_t>(room)) {
            std::memmove(out, src ? src : "", n + 1);
            set_int(result, 0);
        } else {
            out[0] = 0;
            set_int(result, kTextDoesNotFit);
        }
        return 0;
    }
    case 142: {  // append
        char* out = text_buffer(a1, room);
        const char* src = cell_text(a2);
        std::size_t have = out ? strnlen(out, static_cast<std::size_t>(room)) : 0;
        std::size_t n = src ? std::strlen(src) : 0;
        // Unlike the copy row, a text that does not fit leaves the target as it was. With a room
        // of 10 and 6 characters present, at most 3 more fit. A target with no ending 0 inside its
        // room has have equal to room and is refused.
        if (out && have < static_cast<std::size_t>(room) && have + n < static_cast<std::size_t>(room)) {
            std::memmove(out + have, src ? src : "", n + 1);
            set_int(result, 0);
        } else {
            set_int(result, kTextDoesNotFit);
        }
        return 0;
    }
    case 144: {
        const char* t = cell_text(a1);
        set_int(result, t ? static_cast<int>(std::strlen(t)) : 0);
        return 0;
    }
    case 145: {
        const char* s = cell_text(a1);
        const char* t = cell_text(a2);
        int c = std::strcmp(s ? s : "", t ? t : "");  // strcmp compares as unsigned char
        set_int(result, c < 0 ? -1 : c > 0 ? 1 : 0);
        return 0;
    }
    case 146: {
        const char* s = cell_text(a1);
        const char* t = cell_text(a2);
        // Only the sign of this result has a meaning; unlike row 145 it is not reduced to -1, 0 or
        // 1.
        set_int(result, strcasecmp(s ? s : "", t ? t : ""));
        return 0;
    }
    case 147: {
        const char* t = cell_text(a1);
        set_int(result, t ? leading_int(t) : 0);
        return 0;
    }
    case 148: {
        const char* t = cell_text(a1);
        set_real(result, t ? std::strtod(t, nullptr) : 0.0);
        return 0;
    }
    case 149: {
        const char* s = cell_text(a1);
        const char* t = cell_text(a2);
        set_int(result, find_text(s ? s : "", t ? t : ""));
        return 0;
    }
    case 150: {  // next token
        char* out = text_buffer(a1, room);
        const char* text = cell_text(a2);
        const char* delimiters = cell_text(a3);
        // A non-empty text starts a new split and drops the old one; a null or empty text
        // continues the current split.
        if (text && *text) {
            split_text = text;
            split_position = 0;
            split_active = true;
        }
        std::string token = next_token(delimiters ? delimiters : "");
        if (!out) {
            set_int(result, 0);
            return 0;
        }
        // The part cut off is lost, because the position already lies beyond the whole token; the
        // next call returns the following one.
        if (token.size() >= static_cast<std::size_t>(room)) token.resize(static_cast<std::size_t>(room) - 1);
        std::memcpy(out, token.c_str(), token.size() + 1);
        set_int(result, static_cast<int>(token.size()));
        return 0;
    }
    case 151: {  // element of a text array into a text
        char* out = text_buffer(a1, room);
        int element_length = 0;
        const char* element = text_element(a2, cell_int(a3), element_length);
        // The declared element length is compared, not the text in it: an element of length 20 is
        // refused for a room of 10 even when it holds 3 characters.
        if (out && element && element_length <= room) {
            std::size_t n = strnlen(element, static_cast<std::size_t>(element_length));
            // Needed when the element is as long as the room and has no ending 0: one character
            // gives way to the terminator.
            if (n >= static_cast<std::size_t>(room)) n = static_cast<std::size_t>(room) - 1;
            std::memmove(out, element, n);
            out[n] = 0;
            set_int(result, 0);
        } else {
            if (out) out[0] = 0;
            set_int(result, kTextDoesNotFit);
        }
        return 0;
    }
    case 152: {  // a text into an element of a text array
        int element_length = 0;
        char* element = text_element(a1, cell_int(a3), element_length);
        const char* src = cell_text(a2);
        std::size_t n = src ? std::strlen(src) : 0;
        if (element && n < static_cast<std::size_t>(element_length)) {
            std::memmove(element, src ? src : "", n + 1);
            set_int(result, 0);
        } else {
            set_int(result, kTextDoesNotFit);
        }
        return 0;
    }
    case 153:
    case 154: {
        char* out = text_buffer(a1, room);
        if (!out) return 0;
        for (int k = 0; k < room && out[k]; ++k) {
            // toupper and tolower are undefined for negative values, which a plain char can hold
            // for bytes above 127.
            unsigned char c = static_cast<unsigned char>(out[k]);
            out[k] = static_cast<char>(row == 153 ? std::toupper(c) : std::tolower(c));
        }
        return 0;
    }
    case 155: {
        char* out = text_buffer(a1, room);
        if (!out) return 0;
        // A name longer than the room is cut to fit, with its ending 0 kept.
        std::snprintf(out, static_cast<std::size_t>(room), "%s", list_value_name(cell_int(a2)));
        return 0;
    }
    default:
        return 0;
    }
}

// A domain error returns its code before result is set. A row without a case hands back x
// unchanged.
int math_rows(int row, ArgumentCell* const* args, int count, CommandValue& result)
{
    double x = cell_real(argument_at(args, count, 0));
    double y = x;
    switch (row) {
    case 117: y = std::sin(x); break;
    case 118: y = std::cos(x); break;
    case 120:
    case 121:
        // NaN fails both comparisons, so it passes through as NaN and raises no error; the square
        // root and logarithm tests below let it through in the same way.
        if (x < -1.0 || x > 1.0) return kMathOutsideUnit;
        y = row == 120 ? std::asin(x) : std::acos(x);
        break;
    case 125:
        if (x < 0.0) return kMathSqrtNegative;
        y = std::sqrt(x);
        break;
    case 126: y = std::exp(x); break;
    case 127:
    case 128:
        if (x <= 0.0) return kMathLogNonPositive;
        y = row == 127 ? std::log(x) : std::log10(x);
        break;
    case 130: {
        int rc = power_operator(x, cell_real(argument_at(args, count, 1)), &y);
        if (rc != 0) return rc;
        break;
    }
    case 131: y = ::j0(x); break;
    case 132: y = ::j1(x); break;
    default: break;
    }
    set_real(result, y);
    return 0;
}

int rounding_rows(int row, ArgumentCell* const* args, int count, CommandValue& result)
{
    double x = cell_real(argument_at(args, count, 0));
    double x2 = cell_real(argument_at(args, count, 1));
    double y = x;
    switch (row) {
    case 119: y = std::tan(x); break;
    // atan2 of two zeros depends on their signs and can give pi; the test makes it 0 for all of
    // them.
    case 122: y = (x == 0.0 && x2 == 0.0) ? 0.0 : std::atan2(x, x2); break;
    case 123: y = x < x2 ? x : x2; break;
    case 124: y = x > x2 ? x : x2; break;
    case 129: y = std::fabs(x); break;
    case 133: y = std::ceil(x); break;
    case 134: y = std::floor(x); break;
    case 135: {
        // Halves away from zero through a 32-bit integer; values beyond its range are clamped
        // rather than converted with undefined behaviour.
        double h = x < 0.0 ? x - 0.5 : x + 0.5;
        // The comparison is negated so that NaN is caught as well; it becomes the lower limit.
        if (!(h > -2147483648.0)) h = -2147483648.0;
        if (!(h < 2147483647.0)) h = 2147483647.0;
        // The conversion drops the fraction, which together with the half added above rounds 2.5
        // to 3 and -2.5 to -3.
        y = static_cast<double>(static_cast<std::int32_t>(h));
        break;
    }
    case 136: y = round_significant(x, cell_int(argument_at(args, count, 1))); break;
    default: break;
    }
    set_real(result, y);
    return 0;
}

void return_command_value(const CommandValue& value)
{
    // A value of any other type hands nothing back, which is how a row without a result stays
    // silent.
    if (value.type == 1) return_int(value.i);
    else if (value.type == 2) return_real(value.r);
}

int timer_command()
{
    CommandValue v;
    int rc = timer_rows(current_command, v);
    return_command_value(v);
    return rc;
}

// The value is passed on whatever rc is, so a body that fails must leave v unset if no value is to
// go out.
int run_command_body(CommandBody body)
{
    CommandValue v;
    int rc = body(current_command, arg_vector, arg_count, v);
    return_command_value(v);
    return rc;
}

int string_command() { return run_command_body(string_rows); }
int math_command() { return run_command_body(math_rows); }
int rounding_command() { return run_command_body(rounding_rows); }

}  // namespace vr
