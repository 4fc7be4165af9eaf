/*
 * Formats argument values into text and scans values back out of files, for the interpreter's
 * print and file-read commands. print_command hands the current command's number and arguments to
 * print_rows, which finds the format, has format_print_text fill it in, and sends the text to the
 * output layer, the plot, the graphics, the message line, a question, a text variable or a file,
 * by row number. file_read_command goes through file_read_rows to scan_file, which stores each
 * token by way of store_token. Some outcomes are returned as the command's code and others are set
 * in the result value, so a caller has to look at both. An open file keeps its position between
 * calls, so successive reads carry on where the last one stopped.
 */
#include "framework/command/print_scan_commands.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/checked_format.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_commands.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lexer.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"

namespace vr {


namespace {

// A length of 0 marks a cell as a single value and not an array or text. A null cell gives false,
// so callers may pass an argument that was not supplied.
bool is_scalar(const ArgumentCell* cell, int type)
{
    return cell && cell->type == type && cell->length == 0;
}

// The "Output_text" preference forced on for one call.
struct ForceOutputText {
    std::uint8_t saved = output_prefs.output_text;
    // With on false nothing is forced, but the destructor still puts the saved byte back, so a
    // change made to the switch during the call does not outlast it.
    explicit ForceOutputText(bool on) { if (on) output_prefs.output_text = 1; }
    ~ForceOutputText() { output_prefs.output_text = saved; }
    // A copy would restore the saved byte a second time, at the wrong moment.
    ForceOutputText(const ForceOutputText&) = delete;
    ForceOutputText& operator=(const ForceOutputText&) = delete;
};

// One conversion specification: "%", at most one flag (an "l" or "L" there is skipped), at most
// five characters of digits with at most one ".", the letter.
struct Spec {
    std::string text;     // as written
    std::string clean;    // without the skipped "l" or "L", for the formatter
    // Decides whether a real goes through the output layer's own number format: "%f" does, "%8.3f"
    // does not.
    bool sized = false;   // an explicit width or precision
    char letter = 0;
    // Points into the caller's format, just past the conversion letter, and is valid only as long
    // as that text is.
    const char* end = nullptr;
};

// Expects p at the "%". The letter is whatever character follows the digits, valid or not, and 0
// when the format ends first; the caller judges it. For "%l5.2f", text is "%l5.2f" and clean is
// "%5.2f". In "%5ld" the "l" comes after the digits, so it is taken as the letter.
Spec parse_spec(const char* p)
{
    Spec s;
    const char* q = p + 1;
    s.clean = "%";
    // The test for a nonzero character is needed because strchr also finds the terminating zero of
    // its list.
    if (*q && std::strchr(" #+-", *q)) {
        s.clean += *q++;
    } else if (*q == 'l' || *q == 'L') {
        ++q;
    }
    int digits = 0;
    bool point = false;
    // The point counts toward the five characters. "%12345.6f" uses them up on 12345, so the "."
    // becomes the letter.
    while (digits < 5 && ((*q >= '0' && *q <= '9') || (*q == '.' && !point))) {
        if (*q == '.') point = true;
        s.clean += *q++;
        ++digits;
    }
    s.sized = digits > 0;
    s.letter = *q;
    if (*q) {
        s.clean += *q;
        ++q;
    }
    s.end = q;
    s.text.assign(p, q);
    return s;
}

// The value of a conversion formatted alone, or false when the value is of the wrong kind (or
// the formatter refuses the specification).
bool format_one(const Spec& spec, ArgumentCell* const* args, int count, int n, std::string& piece)
{
    const ArgumentCell* cell = args[n];
    std::string out;
    switch (spec.letter) {
    case 'e': case 'f': case 'g': case 'E': case 'G':
        // No conversion between kinds takes place: an integer given to "%f" is refused, and the
        // specification then appears in the text as written.
        if (!is_scalar(cell, 2)) return false;
        if (checked_format(out, spec.clean.c_str(), {fmt_real(cell->value.r)}) != 0) return false;
        break;
    case 'd': case 'i': case 'o': case 'x': case 'X': case 'c': {
        long long v = 0;
        if (is_scalar(cell, 1)) {
            v = cell->value.i;
        } else if (is_scalar(cell, 3)) {
            // Characters count as signed numbers, so a byte of 200 prints as -56 with "%d".
            v = static_cast<signed char>(cell->value.c);
        } else {
            return false;
        }
        int rc;
        if (spec.letter == 'c') {
            // isprint is defined only for values of 0 to 255 (and EOF), hence the range test
            // first. A value that cannot be printed, such as 10, shows as "x".
            int c = (v >= 0 && v <= 255 && std::isprint(static_cast<int>(v))) ? static_cast<int>(v) : 'x';
            rc = checked_format(out, spec.clean.c_str(), {fmt_char(c)});
        } else {
            rc = checked_format(out, spec.clean.c_str(), {fmt_int(v)});
        }
        if (rc != 0) return false;
        break;
    }
    case 's': {
        // An integer is accepted here too: string_argument reads it as a message number and gives
        // that message's text.
        const char* text = string_argument(args, count, n, nullptr);
        if (!text || checked_format(out, spec.clean.c_str(), {fmt_text(text)}) != 0) return false;
        break;
    }
    default:
        return false;
    }
    piece = std::move(out);
    return true;
}

void cut_to_limit(std::string& text, std::size_t limit)
{
    if (text.size() > limit) text.resize(limit);
}

// The plain print rows: each argument in turn, separated by blanks, then a new line.
void print_values(ArgumentCell* const* args, int count)
{
    std::string line;
    for (int n = 0; n < count; ++n) {
        const ArgumentCell* cell = args[n];
        if (is_scalar(cell, 2)) {
            // A real is written straight to the output layer, so the text gathered before it has
            // to go out first to keep the order.
            output_text(line.c_str());
            line.clear();
            output_real_formatted(cell->value.r, 0, 0, 1);
        } else if (is_scalar(cell, 1) || is_scalar(cell, 3)) {
            std::string piece;
            int v = cell->type == 1 ? cell->value.i : static_cast<signed char>(cell->value.c);
            // Integers take at least three columns: 5 prints as two blanks and the digit.
            checked_format(piece, "%3d", {fmt_int(v)});
            line += piece;
        } else {
            const char* text = string_argument(args, count, n, nullptr);
            line += text ? text : "?";
        }
        if (n + 1 < count) {
            line += ' ';
            output_text(line.c_str());
            line.clear();
        }
    }
    line += '\n';
    output_text(line.c_str());
}

}  // namespace

// Gives the text of argument n: the cell's own text, or for a scalar integer the message with that
// number. kind_out receives the message's kind, 2 for the message buffer and 0 for an ordinary
// text. Null means the argument is neither. The result may be the shared message buffer itself, so
// use it before another message is formatted there.
const char* string_argument(ArgumentCell* const* args, int count, int n, int* kind_out)
{
    if (kind_out) *kind_out = 0;
    const ArgumentCell* cell = argument_at(args, count, n);
    if (const char* text = cell_text(cell)) return text;
    if (!is_scalar(cell, 1)) return nullptr;
    if (cell->value.i == kMessageShownFromBuffer) {
        if (kind_out) *kind_out = 2;
        return message_buffer();
    }
    // A silent stop is shown with the cancelled message's text.
    int number = cell->value.i == kSilentStop ? kCancelledMessageText : cell->value.i;
    int kind = 0;
    const char* text = message_text_kind(number, kind);
    if (kind_out) *kind_out = kind;
    return text;
}

// Returns 0 if the whole text is a decimal number, otherwise -1. At least one digit is needed
// before the exponent, and an exponent has one to three digits. "5.", ".5" and "-3e10" pass; ".",
// "1e", "1e1234" and text with blanks around it fail. The text must not be null.
int check_number_text(const char* text)
{
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    bool point = false;
    for (; (*p >= '0' && *p <= '9') || (*p == '.' && !point); ++p) {
        if (*p == '.') point = true;
        else ++digits;
    }
    if (digits == 0) return -1;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        int exponent = 0;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++exponent;
        }
        if (exponent < 1 || exponent > 3) return -1;
    }
    return *p ? -1 : 0;
}

// Fills the format with the arguments from index first on, one value for each conversion. With
// through_output_layer set, reals and the text before them are printed along the way, and out
// holds only what follows the last real; the caller must still print it. On an unknown letter the
// return is kUnknownConversion with the letter in how, and what was already printed stays printed.
int format_print_text(const char* format, ArgumentCell* const* args, int count, int first,
                      PrintFormatting& how, std::string& out)
{
    // The escapes are decoded in a copy: the format may be the user's variable or a literal of
    // compiled code that runs again.
    std::string copy = format;
    // Decoding works in place on the characters and leaves the string's own length alone, so the
    // next line cuts it at the new terminating zero.
    decode_escapes(copy.data());
    copy.resize(std::strlen(copy.c_str()));
    out.clear();
    int next = first;
    for (const char* p = copy.c_str(); *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // Once the values are used up, "%%" becomes one "%" only if percent_after_values is set.
        // Otherwise the branch below copies both characters: "%d%%" with the single value 5 gives
        // "5%%".
        if (p[1] == '%' && (next < count || how.percent_after_values)) {
            out += '%';
            p += 2;
            continue;
        }
        if (next >= count) {  // no value left: the text stays as written
            out += *p++;
            continue;
        }
        Spec spec = parse_spec(p);
        // Has to come before the strchr test, which would accept a zero letter as the end of its
        // list.
        if (!spec.letter) {
            out += spec.text;
            break;
        }
        if (!std::strchr("efgEGdioxXcs", spec.letter)) {
            how.bad_letter = spec.letter;
            return kUnknownConversion;
        }
        // The value is used up even if it turns out to be of the wrong kind, so later conversions
        // still meet their own arguments.
        int n = next++;
        p = spec.end;
        bool real = std::strchr("efgEG", spec.letter) && is_scalar(args[n], 2);
        if (real && how.through_output_layer && !spec.sized) {
            // Printed by the output layer's own number format and kept in the history.
            output_text(out.c_str());
            out.clear();
            int mode = (spec.letter == 'e' || spec.letter == 'E') ? 1 : spec.letter == 'f' ? 2 : 0;
            output_real_formatted(args[n]->value.r, 0, mode, 1);
            continue;
        }
        std::string piece;
        if (!format_one(spec, args, count, n, piece)) {
            out += spec.text;
            continue;
        }
        // With an explicit width or precision the text is made here, so the value has to be added
        // to the history separately; the output layer sees only the finished piece.
        if (real && how.through_output_layer) {
            output_text(out.c_str());
            out.clear();
            output_history_add_value(args[n]->value.r);
            output_text(piece.c_str());
            continue;
        }
        out += piece;
    }
    return 0;
}

namespace {

// The records the question is asked with, by the answer variable's type.
constexpr int kAskIntRecord = 44;
constexpr int kAskRealRecord = 45;
constexpr int kAskCharRecord = 46;
constexpr int kAskTextRecord = 47;

// The question row: the formatted text is the prompt, the answer goes into the variable that is
// the first argument (a scalar, or a text no longer than its room allows).
int ask_with_format(ArgumentCell* const* args, int count, const char* format, char& bad_letter)
{
    // The arguments are the variable, the format, then the values for the question from index 2
    // on.
    ArgumentCell* variable = count > 0 ? args[0] : nullptr;
    if (!variable || variable->second_dimension != 0) return kBadAskVariable;
    int record = 0;
    int room = 0;
    if (variable->length == 0) {
        record = variable->type == 1 ? kAskIntRecord : variable->type == 2 ? kAskRealRecord
               : variable->type == 3 ? kAskCharRecord : 0;
    } else if (variable->type == 3 && variable->value.p) {
        room = variable->length;
        // A text variable with room for one character could hold only the terminating zero, so it
        // is refused like a variable of an unknown type.
        record = room > 1 ? kAskTextRecord : 0;
    }
    if (record == 0) return kBadAskVariable;

    PrintFormatting how;
    std::string question;
    int rc = format_print_text(format, args, count, 2, how, question);
    if (rc != 0) {
        bad_letter = how.bad_letter;
        return rc;
    }
    cut_to_limit(question, kFormatLimit);
    // If the first value of the question is a text, it is also placed on the command line as the
    // proposed answer. Otherwise the line is cleared, so nothing typed earlier is left there.
    if (const char* proposed = cell_text(argument_at(args, count, 2)))
        set_command_line_text(proposed);
    else
        clear_command_line();

    ArgumentCell answer;
    // The length limit leaves a place for the terminating zero: a variable with room 20 takes 19
    // characters. Scalars pass -1.
    rc = ask_question(record, question.c_str(), room > 0 ? room - 1 : -1, answer);
    if (rc != 0) return rc;
    if (record == kAskTextRecord) {
        const char* text = answer.value.p ? static_cast<const char*>(answer.value.p) : "";
        // The length is bounded again here, so the copy and its zero fit the variable whatever
        // length the answer has.
        std::size_t n = strnlen(text, static_cast<std::size_t>(room - 1));
        char* out = static_cast<char*>(variable->value.p);
        std::memcpy(out, text, n);
        out[n] = 0;
    } else {
        variable->value = answer.value;
    }
    return 0;
}

}  // namespace

// Carries out one print row. Rows 105, 143 and 185 have a variable or file handle first and the
// format second; the others begin with the format. The return value is the command's code, while
// result holds what the command yields as a value. bad_letter is set only with kUnknownConversion.
int print_rows(int row, ArgumentCell* const* args, int count, CommandValue& result, char& bad_letter)
{
    if (row == 89 || row == 90) {
        ForceOutputText force(row == 89);
        print_values(args, count);
        return 0;
    }
    bool result_rows = row == 105 || row == 143 || row == 185;
    int format_index = result_rows ? 1 : 0;
    int kind = 0;
    const char* format = nullptr;
    const ArgumentCell* format_cell = argument_at(args, count, format_index);
    if ((row == 94 || row == 98) && format_cell && format_cell->mark != 0) {
        format = " ";  // the format was left out
    } else {
        format = string_argument(args, count, format_index, &kind);
    }
    if (!format) {
        // The rows that yield a value report a missing format in that value and let the command
        // succeed; the others fail with it.
        if (!result_rows) return kNoFormatText;
        set_int(result, kNoFormatText);
        return 0;
    }
    // Branches off before the formatting below, because the question is formatted only after its
    // variable has been checked.
    if (row == 105) {
        set_int(result, 0);
        return ask_with_format(args, count, format, bad_letter);
    }
    if (row == 185 && file_changes_refused()) return kFileRefusedWhileReading;
    // Compares addresses, not contents: it is true when string_argument handed back the message
    // buffer itself.
    if (row == 31 && format == message_buffer()) return kNoFormatText;

    PrintFormatting how;
    how.through_output_layer = row == 91 || row == 92;
    std::string text;
    // Lives until the function returns, so for row 91 it covers the reals printed during
    // formatting as well as the remaining text.
    ForceOutputText force(row == 91);
    int rc = format_print_text(format, args, count, format_index + 1, how, text);
    if (rc != 0) {
        bad_letter = how.bad_letter;
        return rc;
    }
    switch (row) {
    case 31:
        cut_to_limit(text, kFormatLimit);
        if (!text.empty() && output_hooks.plot_text) output_hooks.plot_text(text.c_str());
        return 0;
    case 33:
        cut_to_limit(text, kFormatLimit);
        if (!text.empty() && output_hooks.draw_graphics_text) output_hooks.draw_graphics_text(text.c_str());
        return 0;
    case 91:
    case 92:
        cut_to_limit(text, kFormatLimit);
        // Only the text after the last real is left here; format_print_text has already printed
        // the rest.
        output_text(text.c_str());
        return 0;
    case 94:
        cut_to_limit(text, kFormatLimit);
        if (output_hooks.show_message_line) output_hooks.show_message_line(text.c_str(), kind);
        return 0;
    case 97:
        cut_to_limit(text, kFormatLimit);
        // A message without a kind is shown as kind 1. The row stops the command even if the text
        // is empty or no hook is installed.
        if (!text.empty() && output_hooks.show_message_line)
            output_hooks.show_message_line(text.c_str(), kind ? kind : 1);
        return kSilentStop;
    case 98: {
        cut_to_limit(text, kFormatLimit);
        message_box_asking = true;
        // Without a hook the answer counts as 0, which lets the command go on. Any other answer
        // becomes a silent stop, both as the result and as the return code.
        int answer = report_hooks.confirm_message ? report_hooks.confirm_message(text.c_str(), kind == 2 ? 1 : kind) : 0;
        message_box_asking = false;
        rc = answer == 0 ? 0 : kSilentStop;
        set_int(result, rc);
        return rc;
    }
    case 143: {
        ArgumentCell* destination = count > 0 ? args[0] : nullptr;
        int room = cell_text_room(destination);
        if (room <= 0) {
            set_int(result, kTextDoesNotFit);
            return 0;
        }
        char* out = static_cast<char*>(destination->value.p);
        // The terminating zero must fit as well, so room 10 takes at most 9 characters. A longer
        // text is not cut: the variable is emptied and the result says so. The text was built
        // apart, so the destination may also be one of the values.
        if (text.size() < static_cast<std::size_t>(room)) {
            std::memcpy(out, text.c_str(), text.size() + 1);
            set_int(result, 0);
        } else {
            out[0] = 0;
            set_int(result, kTextDoesNotFit);
        }
        return 0;
    }
    case 185: {
        int handle = cell_int(argument_at(args, count, 0));
        std::FILE* f = open_file_stream(handle);
        if (!f) {
            set_int(result, kFileNotWritten);
            return 0;
        }
        cut_to_limit(text, kFormatLimit);
        settle_file_mode(handle, true);
        std::size_t written = std::fwrite(text.data(), 1, text.size(), f);
        // The result is the number of characters written, after the cut to the limit; a partial
        // write counts as a failure.
        set_int(result, written < text.size() ? kFileNotWritten : static_cast<int>(written));
        return 0;
    }
    default:
        return 0;
    }
}

namespace {

// Bounds both an explicit width in the format and the length of a token read without one.
constexpr int kTokenLimit = 256;

// One character of the scanned file, with one character of look-back.
struct Input {
    // Borrowed from the caller; scanning leaves it open at the first character not used.
    std::FILE* f;
    int get() { return std::fgetc(f); }
    void unget(int c) { if (c != EOF) std::ungetc(c, f); }
};

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips every character up to and including the blank, so control characters go too.
std::string trimmed(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

// An integer token in a base (0: automatic), wrapping to 32 bits; false with characters left.
bool integer_token(const std::string& token, int base, int& value)
{
    if (token.empty()) return false;
    char* end = nullptr;
    unsigned long long magnitude;
    const char* p = token.c_str();
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // The sign is taken off above, but strtoull would accept blanks and a second sign itself. This
    // test refuses tokens such as "+-5" and "- 5".
    if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    magnitude = std::strtoull(p, &end, base);
    if (*end || end == p) return false;
    // Keeping the low 32 bits turns 4294967295 into -1. The sign is applied afterwards in unsigned
    // arithmetic, where wrapping is well defined.
    std::uint32_t v = static_cast<std::uint32_t>(magnitude);
    if (negative) v = 0u - v;
    value = static_cast<int>(v);
    return true;
}

// Stores one converted token into its variable: 0, or -182 .. -184.
int store_token(char letter, bool any_base, const std::string& raw, ArgumentCell* cell)
{
    if (letter == 's') {
        int room = cell_text_room(cell);
        // The untrimmed token is stored, so blanks inside a fixed width are kept. It must be
        // shorter than the room to leave space for its zero; a token that does not fit leaves the
        // variable unchanged.
        if (room <= 0 || raw.size() >= static_cast<std::size_t>(room)) return kScanBadValue;
        std::memcpy(cell->value.p, raw.c_str(), raw.size() + 1);
        return 0;
    }
    std::string token = trimmed(raw);
    if (!cell || cell->length != 0) return kScanBadValue;
    bool real_letter = letter == 'e' || letter == 'f' || letter == 'g';
    if (real_letter ? cell->type != 2 : (cell->type != 1 && cell->type != 3)) return kScanBadValue;
    if (real_letter) {
        // Checked first because strtod alone would also accept forms such as "inf", "nan" and
        // hexadecimal numbers.
        if (check_number_text(token.c_str()) != 0) return kScanNoMatch;
        cell->value.r = std::strtod(token.c_str(), nullptr);
        return 0;
    }
    int value = 0;
    switch (letter) {
    case 'c':
        if (token.size() != 1) return kScanNoMatch;
        value = static_cast<unsigned char>(token[0]);
        break;
    case 'd':
        // Base 0 lets the prefix decide: 31 and 0x1F give the same value, and 010 gives 8.
        if (!integer_token(token, 0, value)) return kScanNoMatch;
        break;
    case 'o':
    case 'x':
        // "%x" reads 10 as 16, while "%#x" reads it as 10 because the "#" leaves the base to the
        // prefix.
        if (!integer_token(token, any_base ? 0 : letter == 'o' ? 8 : 16, value)) return kScanNoMatch;
        break;
    default:
        return kScanBadFormat;
    }
    if (cell->type == 3) {
        // A character variable takes 0 to 255; 300 or -1 is refused and the variable keeps its old
        // value.
        if (value < 0 || value > 255) return kScanBadValue;
        cell->value.c = static_cast<char>(value);
    } else {
        cell->value.i = value;
    }
    return 0;
}

// Returns the number of variables filled, or a scan error. Variables filled before an error keep
// their new values, and the characters read stay consumed, so a failed scan cannot simply be
// repeated. The values go into the arguments from index 2 on, after the handle and the format.
int scan_file(std::FILE* f, const char* format, ArgumentCell* const* args, int count)
{
    Input in{f};
    int filled = 0;
    int next = 2;
    for (const char* p = format; *p;) {
        if (*p != '%' || p[1] == '%') {
            int c = in.get();
            // Literal characters must match one for one. Unlike in scanf, a blank in the format
            // stands for exactly one blank in the file.
            if (c != static_cast<unsigned char>(*p)) {
                in.unget(c);
                return kScanNoMatch;
            }
            p += *p == '%' ? 2 : 1;
            continue;
        }
        ++p;
        if (*p == ' ' || *p == '+' || *p == '-') ++p;
        bool any_base = false;
        if (*p == '#') {
            any_base = true;
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p++ - '0');
            if (width > kTokenLimit) return kScanBadFormat;
        }
        bool precision = false;
        if (*p == '.') {
            ++p;
            if (!(*p >= '0' && *p <= '9')) return kScanBadFormat;
            while (*p >= '0' && *p <= '9') ++p;
            // The precision is checked for form and allowed only with real letters; it does not
            // change how much is read.
            precision = true;
        }
        char letter = *p;
        if (!letter) return kScanBadFormat;
        ++p;
        if (precision && letter != 'e' && letter != 'f' && letter != 'g') return kScanBadFormat;
        if (!std::strchr("efgcdoxs", letter)) return kScanBadFormat;

        // White space before the token is skipped for every letter, "c" and "s" included, and does
        // not count toward the width.
        int c = in.get();
        while (c != EOF && is_space(c)) c = in.get();
        if (c == EOF) return kScanNoMatch;
        std::string token;
        if (width > 0) {
            // A fixed width takes exactly that many characters, blanks included, and fails if the
            // file ends first. "%5d" on "12 34" takes all five, and the inner blank then makes the
            // number invalid.
            while (true) {
                token += static_cast<char>(c);
                if (static_cast<int>(token.size()) == width) break;
                if ((c = in.get()) == EOF) return kScanNoMatch;
            }
        } else if (letter == 'c') {
            token += static_cast<char>(c);
        } else {
            // Without a width only white space, a control character, the end of the file or the
            // limit ends the token. "%d,%d" on "12,5" therefore takes "12,5" as one token and
            // fails, while "%2d,%1d" reads 12 and 5.
            while (c != EOF && c > ' ' && static_cast<int>(token.size()) < kTokenLimit) {
                token += static_cast<char>(c);
                c = in.get();
            }
            // The character that ended the token goes back, so the next literal in the format can
            // match it.
            in.unget(c);
        }
        // Reached when the first character is a control character that is_space does not skip,
        // such as a form feed.
        if (token.empty()) return kScanNoMatch;
        if (next >= count) return kScanBadValue;  // no variable left for the value
        int rc = store_token(letter, any_base, token, args[next++]);
        if (rc != 0) return rc;
        ++filled;
    }
    return filled;
}

}  // namespace

// Every failure is reported through result, and the return is 0 in all cases, so the calling
// program has to test the value: a count of filled variables or one of the scan errors.
int file_read_rows(ArgumentCell* const* args, int count, CommandValue& result)
{
    int handle = cell_int(argument_at(args, count, 0));
    std::FILE* f = open_file_stream(handle);
    if (!f) {
        set_int(result, kScanNoFile);
        return 0;
    }
    settle_file_mode(handle, true);
    const char* format = cell_text(argument_at(args, count, 1));
    if (!format) {
        set_int(result, kScanBadFormat);
        return 0;
    }
    std::string copy = format;
    decode_escapes(copy.data());
    copy.resize(std::strlen(copy.c_str()));
    set_int(result, scan_file(f, copy.c_str(), args, count));
    return 0;
}

// The value is handed over whatever the return code. An unknown conversion needs its letter put
// into the message, so the message is formatted here and the code for the buffer is returned in
// place of the message number.
int print_command()
{
    CommandValue v;
    char letter = 0;
    int rc = print_rows(current_command, arg_vector, arg_count, v, letter);
    return_command_value(v);
    if (rc == kUnknownConversion) {
        format_message_string(kUnknownConversion, {fmt_char(static_cast<unsigned char>(letter))});
        return kMessageShownFromBuffer;
    }
    return rc;
}

int file_read_command()
{
    CommandValue v;
    int rc = file_read_rows(arg_vector, arg_count, v);
    return_command_value(v);
    return rc;
}

}  // namespace vr
