/*
 * Splits a whole source into tokens in the constructor, then serves them through a cursor that the
 * accept, expect and recover methods share. Lexical errors and the errors of the grammar code
 * above it go into the same list, so construction alone can already leave errors. The token vector
 * ends with an End token that the cursor cannot pass, which keeps peek valid at all times. After a
 * failed expect call the caller is meant to use recover before it reads the next statement.
 */
#include "tools/mpx/mpz_reader.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace vr::mpz {

namespace {

// The cast matters: the ctype functions are undefined for negative values, which a plain char
// holds for bytes above 127.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Returns -1 for anything but a hex digit, so callers use the sign as the test.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Stricter than the tokens: the reader accepts upper case and any length in a Name, so callers
// that define something must check here too.
bool valid_name(const std::string& name)
{
    if (name.empty() || name.size() > 47 || !name_start(name[0])) return false;
    for (char c : name)
        if (!name_char(c) || (c >= 'A' && c <= 'Z')) return false;
    return true;
}

Reader::Reader(std::string file, const std::string& s) : file_(std::move(file))
{
    std::size_t i = 0;
    int line = 1;
    auto push = [&](Tok kind, std::string text, int at) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.line = at;
        tokens_.push_back(std::move(t));
    };
    // Reads one character of a quoted text or literal, decoding escapes; false at a bad one.
    auto escaped = [&](std::string* out) {
        char c = s[i++];
        if (c != '\\') {
            out->push_back(c);
            return true;
        }
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
        case 'n': out->push_back('\n'); return true;
        case 't': out->push_back('\t'); return true;
        case '\\': out->push_back('\\'); return true;
        case '"': out->push_back('"'); return true;
        case '\'': out->push_back('\''); return true;
        case 'x': {
            // Exactly two hex digits are needed: \x41 gives 4 * 16 + 1 = 65. On failure the digits
            // are not consumed and are read as ordinary characters.
            int h1 = i < s.size() ? hex_value(s[i]) : -1;
            int h2 = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
            if (h1 < 0 || h2 < 0 || (h1 == 0 && h2 == 0)) return false;  // no NUL inside a text
            out->push_back(static_cast<char>(h1 * 16 + h2));
            i += 2;
            return true;
        }
        default: return false;
        }
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            int start = line;
            i += 2;
            while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) line += s[i++] == '\n';
            // The loop above stops one character short of the end, as it looks at pairs; reaching
            // that point means no closing mark was found. The error names the line where the
            // comment began.
            if (i + 1 >= s.size()) {
                error_at(start, "comment not closed");
                break;
            }
            i += 2;
        } else if (name_start(c)) {
            std::size_t b = i;
            while (i < s.size() && name_char(s[i])) ++i;
            push(Tok::Name, s.substr(b, i - b), line);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   ((c == '-' || c == '.') && i + 1 < s.size() && (std::isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '.'))) {
            // A '-' belongs to the number only when a digit or '.' follows directly; there is no
            // separate minus token.
            std::size_t b = i;
            if (s[i] == '-') ++i;
            bool hex = s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0;
            if (hex) {
                i += 2;
                while (i < s.size() && hex_value(s[i]) >= 0) ++i;
            } else {
                // Letters are taken in as well, so 12ab becomes one bad number instead of a number
                // and a name. A sign is accepted only right after e or E, as in 1e-5.
                while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' ||
                                        ((s[i] == '-' || s[i] == '+') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                    ++i;
            }
            std::string text = s.substr(b, i - b);
            Token t;
            t.kind = Tok::Number;
            t.text = text;
            t.line = line;
            char* end = nullptr;
            // strtol and strtod set errno on overflow but do not clear it, so an old ERANGE would
            // spoil a good number.
            errno = 0;
            if (hex) {
                t.number = static_cast<double>(std::strtol(text.c_str(), &end, 16));
                t.integer = true;
            } else {
                t.number = std::strtod(text.c_str(), &end);
                // Decided by spelling, not value: 5 is an integer, 5.0 and 5e0 are not, and
                // expect_int refuses them.
                t.integer = text.find_first_of(".eE") == std::string::npos;
            }
            // A leftover character means the spelling was not fully used, as in 1.2.3. The token
            // is still stored, with value 0, so the grammar sees a number there and adds no second
            // error.
            if (!end || *end || errno == ERANGE) {
                error_at(line, "bad number \"" + text + "\"");
                t.number = 0;
            }
            tokens_.push_back(t);
        } else if (c == '"') {
            int start = line;
            ++i;
            std::string text;
            bool bad = false;
            // An escaped quote is consumed inside escaped, so it does not end the text. A bad
            // escape only sets the flag, and reading goes on to the closing quote.
            while (i < s.size() && s[i] != '"' && s[i] != '\n')
                if (!escaped(&text)) bad = true;
            if (i >= s.size() || s[i] != '"') {
                // No token is stored, and the line break stays unread so that the main loop counts
                // it.
                error_at(start, "text not closed on its line");
                continue;
            }
            ++i;
            if (bad) error_at(start, "bad escape in text (\\n \\t \\\\ \\\" \\xHH are known, \\x00 is not allowed)");
            push(Tok::Text, text, start);
        } else if (c == '\'') {
            ++i;
            std::string text;
            bool good = i < s.size() && s[i] != '\n' && escaped(&text);
            // Exactly one decoded byte must stand between the quotes, so a character that takes
            // several bytes in UTF-8 is refused.
            if (!good || i >= s.size() || s[i] != '\'' || text.size() != 1) {
                error_at(line, "bad character literal");
                while (i < s.size() && s[i] != '\'' && s[i] != '\n') ++i;
                if (i < s.size() && s[i] == '\'') ++i;
                continue;
            }
            ++i;
            push(Tok::Char, text, line);
        } else if (std::string("{}()[];=&,").find(c) != std::string::npos) {
            push(Tok::Punct, std::string(1, c), line);
            ++i;
        } else {
            error_at(line, std::string("unexpected character '") + c + "'");
            ++i;
        }
    }
    // Added even after an unclosed comment ended the loop early; peek and next rely on the vector
    // not being empty.
    push(Tok::End, "", line);
}

// Returns a copy and stops advancing at the last token, so calls at the end keep giving End.
Token Reader::next()
{
    Token t = tokens_[at_];
    if (at_ + 1 < tokens_.size()) ++at_;
    return t;
}

void Reader::error_at(int line, const std::string& message) { errors_.push_back({file_, line, message}); }
void Reader::error(const std::string& message) { error_at(peek().line, message); }

bool Reader::accept_punct(char c)
{
    if (!is_punct(c)) return false;
    next();
    return true;
}

bool Reader::accept_name(const char* word)
{
    if (!is_name(word)) return false;
    next();
    return true;
}

namespace {
// Texts and character literals are named by kind, since their decoded content may hold line breaks
// or other control characters.
std::string describe(const Token& t)
{
    switch (t.kind) {
    case Tok::End: return "the end of the file";
    case Tok::Text: return "a text";
    case Tok::Char: return "a character literal";
    default: return "\"" + t.text + "\"";
    }
}
}  // namespace

// On a mismatch the token stays in place, so recover can still see it if it is a ';' or '}'.
bool Reader::expect_punct(char c)
{
    if (accept_punct(c)) return true;
    error(std::string("expected \"") + c + "\", found " + describe(peek()));
    return false;
}

bool Reader::expect_name(std::string* out)
{
    if (peek().kind != Tok::Name) {
        error("expected a name, found " + describe(peek()));
        return false;
    }
    *out = next().text;
    return true;
}

bool Reader::expect_text(std::string* out)
{
    if (peek().kind != Tok::Text) {
        error("expected a quoted text, found " + describe(peek()));
        return false;
    }
    *out = next().text;
    return true;
}

bool Reader::expect_number(double* out)
{
    if (peek().kind != Tok::Number) {
        error("expected a number, found " + describe(peek()));
        return false;
    }
    *out = next().number;
    return true;
}

// A token of the wrong kind is left unread, while an integer out of range is consumed. In both
// cases *out keeps its old value.
bool Reader::expect_int(long lo, long hi, long* out, const char* what)
{
    if (peek().kind != Tok::Number || !peek().integer) {
        error(std::string("expected an integer ") + what + ", found " + describe(peek()));
        return false;
    }
    // The range is compared as a double, before the conversion to long, so a huge number is
    // refused rather than converted with an undefined result.
    double v = peek().number;
    if (v < lo || v > hi) {
        error(std::string(what) + " " + peek().text + " out of range " + std::to_string(lo) + " to " + std::to_string(hi));
        next();
        return false;
    }
    next();
    *out = static_cast<long>(v);
    return true;
}

bool Reader::expect_byte(int* out, const char* what)
{
    // The cast keeps the result within 0 to 255: '\xE9' gives 233, where a signed char would give
    // -23.
    if (peek().kind == Tok::Char) {
        *out = static_cast<unsigned char>(next().text[0]);
        return true;
    }
    long v = 0;
    if (!expect_int(0, 255, &v, what)) return false;
    *out = static_cast<int>(v);
    return true;
}

// Consumes at least one token unless the end is reached, so a loop that calls it after each
// failure makes progress.
void Reader::recover()
{
    while (!at_end()) {
        Token t = next();
        if (t.kind == Tok::Punct && (t.text == ";" || t.text == "}")) return;
    }
}

}  // namespace vr::mpz
