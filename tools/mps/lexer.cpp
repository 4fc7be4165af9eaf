#include "tools/mps/lexer.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "tools/mps/own_messages.h"
#include "tools/mps/preprocessor.h"

namespace vr {

namespace {

// A symbol that expands, directly or through others, to itself would make the lexer substitute
// for ever: either without growing the push-back area, or refilling it as fast as it is read.
// So many substitutions before the source's own text is read again mean that; the rest of the
// pushed-back text is then read without substituting.
constexpr int kMaxSubstitutions = 1000;

struct Source {
    pf::File file;            // none for a text source
    std::string text;         // the read buffer: 512-byte blocks of a file, or the whole text
    std::size_t position = 0;
    std::string pushed;       // pushed-back characters; the last one is read first
    std::string name;
    int line = 1;
    bool after_newline = false;
    int saved_skip_depth = 0; // the skipping depth of this source while an inner one is read
};

std::vector<Source> sources;
std::string token;
int skipping = 0;
bool in_directive = false;
bool keep_escapes = false;
bool fold_identifiers = false;
bool last_from_push_back = false;
int substitutions = 0;

bool is_ident_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(int c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_printable(int c) { return c > ' ' && c < 127; }

struct Word {
    const char* text;
    int code;
    int value;
};
// The whole word table: the kind words and the punctuation.
constexpr Word kWords[] = {
    {"e", kTokKindWord, 2},        {"error", kTokKindWord, 2}, {"w", kTokKindWord, 1},
    {"warning", kTokKindWord, 1},  {"i", kTokKindWord, 0},     {"info", kTokKindWord, 0},
    {"*", kTokOperator, kOpMultiply}, {"+", kTokOperator, kOpPlus}, {"-", kTokOperator, kOpMinus},
    {"(", kTokOpenParen, 0},       {")", kTokCloseParen, 0},   {",", kTokComma, 0},
    {":", kTokColon, 0},           {";", kTokSemicolon, 0},
};
constexpr std::size_t kLongestWord = 7;

const Word* find_word(const std::string& text)
{
    for (const Word& w : kWords)
        if (text == w.text)
            return &w;
    return nullptr;
}

int next_significant_char()
{
    for (;;) {
        int c = next_source_char();
        if (c < 0)
            return c;
        if (c <= ' ' || c == 127)
            continue;
        if (c != '/')
            return c;
        int d = next_source_char();
        if (d == '*') {
            int prev = 0;
            for (;;) {
                int e = next_source_char();
                if (e == -2)
                    return -2;
                if (e < 0)
                    return -3;
                if (prev == '*' && e == '/')
                    break;
                prev = e;
            }
        } else if (d == '/') {
            int e;
            while ((e = next_source_char()) >= 0 && e != '\n') {
            }
            if (e == -2)
                return -2;
        } else {
            if (d >= 0)
                unread_char(d);
            return c;
        }
    }
}

int match_operator(int c, long& value)
{
    token.assign(1, static_cast<char>(c));
    if (c == '#')
        return read_directive();
    if (const Word* w = find_word(token)) {
        value = w->value;
        return w->code;
    }
    return kMpsBadCharacter;
}

int read_identifier(int c, long& value)
{
    token.clear();
    while (is_ident_char(c)) {
        if (token.size() < static_cast<std::size_t>(kIdentifierLength))
            token += static_cast<char>(fold_identifiers ? std::tolower(c) : c);
        c = next_source_char();
    }
    if (c >= 0)
        unread_char(c);
    if (skipping > 0)
        return kTokIdentifier;
    if (token.size() <= kLongestWord)
        if (const Word* w = find_word(token); w && w->code == kTokKindWord) {
            value = w->value;
            return kTokKindWord;
        }
    if (!in_directive)
        if (const std::string* v = symbol_lookup_value(token, 0)) {
            if (substitutions > kMaxSubstitutions)
                return kMpsPushBackFull;
            ++substitutions;
            // The stored value carries its terminator.
            std::string text(v->c_str());
            if (push_back_text(text) != 0)
                return kMpsPushBackFull;
            return kTokNothing;
        }
    return kTokIdentifier;
}

// The value of the digits of an integer in a base, -1 when it does not fit.
long integer_value(const std::string& digits, int base)
{
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    if (digits.size() - first > 10)
        return -1;
    long long v = 0;
    for (std::size_t i = first; i < digits.size(); ++i) {
        int d = is_digit(digits[i]) ? digits[i] - '0' : (std::tolower(digits[i]) - 'a' + 10);
        v = v * base + d;
        if (v > INT_MAX)
            return -1;
    }
    return static_cast<long>(v);
}

int read_number(int c, long& value)
{
    token.clear();
    bool too_long = false;
    auto add = [&](int ch) {
        if (token.size() < 380)
            token += static_cast<char>(ch);
        else
            too_long = true;
    };
    int code = kTokInteger;
    std::string digits;
    int base = 10;
    add(c);
    if (c == '0') {
        int x = next_source_char();
        if (x == 'x' || x == 'X') {
            int h = next_source_char();
            if (is_hex(h)) {
                base = 16;
                add(x);
                while (is_hex(h)) {
                    add(h);
                    digits += static_cast<char>(h);
                    h = next_source_char();
                }
                if (h >= 0)
                    unread_char(h);
                value = integer_value(digits, 16);
                return too_long ? int(kMpsTokenTooLong) : int(kTokInteger);
            }
            if (h >= 0)
                unread_char(h);
        }
        if (x >= 0)
            unread_char(x);
    }
    if (c != '.')
        digits += static_cast<char>(c);
    else
        code = kTokReal;
    int d = next_source_char();
    while (is_digit(d)) {
        add(d);
        if (code == kTokInteger)
            digits += static_cast<char>(d);
        d = next_source_char();
    }
    if (d == '.' && code == kTokInteger) {
        code = kTokReal;
        add(d);
        d = next_source_char();
        while (is_digit(d)) {
            add(d);
            d = next_source_char();
        }
    }
    if (d == 'e' || d == 'E') {
        // An exponent only when a digit follows, after an optional sign.
        int s = next_source_char();
        int t = (s == '+' || s == '-') ? next_source_char() : s;
        if (is_digit(t)) {
            code = kTokReal;
            add(d);
            if (t != s)
                add(s);
            while (is_digit(t)) {
                add(t);
                t = next_source_char();
            }
            d = t;
        } else {
            if (t >= 0)
                unread_char(t);
            if (t != s && s >= 0)
                unread_char(s);
        }
    }
    if (d >= 0)
        unread_char(d);
    (void)base;
    if (too_long)
        return kMpsTokenTooLong;
    value = code == kTokInteger ? integer_value(digits, 10) : 0;
    return code;
}

int read_char_constant(long& value)
{
    std::string read;
    auto next = [&]() {
        int ch = next_source_char();
        if (ch >= 0)
            read += static_cast<char>(ch);
        return ch;
    };
    int c = next();
    long v = -1;
    if (c == '\\') {
        int d = next();
        if (d >= '0' && d <= '7') {
            v = 0;
            int used = 2;
            while (d >= '0' && d <= '7' && used <= 4) {
                v = v * 8 + (d - '0');
                d = next();
                ++used;
            }
            c = d;  // already read: the closing quote, if any
        } else if (d == 'x' || d == 'X') {
            v = 0;
            int used = 2;
            d = next();
            while (is_hex(d) && used < 4) {
                v = v * 16 + (is_digit(d) ? d - '0' : std::tolower(d) - 'a' + 10);
                d = next();
                ++used;
            }
            c = d;
        } else {
            switch (d) {
            case 'b': v = 8; break;
            case 'f': v = 12; break;
            case 'n': v = 10; break;
            case 'r': v = 13; break;
            case 't': v = 9; break;
            case 'v': v = 11; break;
            default: v = d; break;
            }
            c = next();
        }
    } else if (c >= ' ' && c < 127 && c != '\'') {
        v = c;
        c = next();
    }
    if (c == '\'' && v >= 0) {
        value = v;
        token = read;
        token.pop_back();
        return kTokInteger;
    }
    for (std::size_t i = read.size(); i-- > 0;)
        unread_char(static_cast<unsigned char>(read[i]));
    return match_operator('\'', value);
}

}  // namespace

// ---- characters ----

int next_source_char()
{
    while (!sources.empty()) {
        Source& s = sources.back();
        if (!s.pushed.empty()) {
            unsigned char c = static_cast<unsigned char>(s.pushed.back());
            s.pushed.pop_back();
            last_from_push_back = true;
            return c;
        }
        last_from_push_back = false;
        if (s.position < s.text.size()) {
            // Only a character the source itself yields ends a chain of substitutions. Asking a
            // spent source for one does not: a symbol whose value ends in its own name, used as
            // the last word of the text, would otherwise look ahead past its end each time round
            // and be substituted for ever.
            substitutions = 0;
            unsigned char c = static_cast<unsigned char>(s.text[s.position++]);
            // A line counts once the character after its newline is read from the same
            // source, so a report made at the end of a line names that line.
            if (s.after_newline) {
                ++s.line;
                s.after_newline = false;
            }
            if (c == '\n')
                s.after_newline = true;
            return c;
        }
        if (s.file) {
            char block[512];
            std::size_t got = std::fread(block, 1, sizeof block, s.file.get());
            if (got > 0) {
                s.text.assign(block, got);
                s.position = 0;
                continue;
            }
            if (std::ferror(s.file.get()))
                return -2;
        }
        // The outermost source stays, spent, so that a report at its end still names it.
        if (sources.size() == 1) {
            sources.back().file.reset();
            return -1;
        }
        sources.pop_back();
        skipping = sources.back().saved_skip_depth;
    }
    return -1;
}

void unread_char(int c)
{
    if (!sources.empty())
        sources.back().pushed += static_cast<char>(c);
}

int push_back_text(const std::string& text)
{
    if (sources.empty())
        return kMpsPushBackFull;
    Source& s = sources.back();
    if (s.pushed.size() + text.size() > static_cast<std::size_t>(kPushBackSize))
        return kMpsPushBackFull;
    s.pushed.append(text.rbegin(), text.rend());
    return 0;
}

// ---- sources ----

int open_source(const std::string& name, int kind)
{
    Source s;
    if (kind == 1) {
        if (name.empty() || name.size() >= static_cast<std::size_t>(kSourceNameSize))
            return kMpsIncludeNotOpened;
        std::string path = pf::native_path(name);
        if (path[0] != '/' && !sources.empty() && !sources.back().name.empty()) {
            std::string folder = pf::directory_of(sources.back().name);
            if (!folder.empty())
                path = folder + "/" + path;
        }
        if (sources.size() >= static_cast<std::size_t>(kMaxSources))
            return kMpsIncludeTooDeep;
        s.file = pf::open_file(path, "rb");
        if (!s.file || pf::is_directory(path))
            return kMpsIncludeNotOpened;
        s.name = path;
    } else {
        if (sources.size() >= static_cast<std::size_t>(kMaxSources))
            return kMpsIncludeTooDeep;
        s.text = name;
    }
    if (sources.empty()) {
        symbol_table_clear(0);
        skipping = 0;
    } else {
        sources.back().saved_skip_depth = skipping;
    }
    sources.push_back(std::move(s));
    return 0;
}

void close_all_sources()
{
    sources.clear();
    skipping = 0;
}

bool source_is_open() { return !sources.empty(); }

std::string current_source_name()
{
    if (sources.empty())
        return "UNDEFINED";
    const std::string& n = sources.back().name;
    std::size_t slash = n.find_last_of("/\\");
    return slash == std::string::npos ? n : n.substr(slash + 1);
}

int current_source_line() { return sources.empty() ? 0 : sources.back().line; }

// ---- tokens ----

int read_string_literal()
{
    std::string text;
    bool too_long = false;
    for (;;) {
        int c = next_source_char();
        if (c == -2)
            return -2;
        if (c < 0)
            return kMpsEndInString;
        // Characters of a substituted value are taken as they are: its quotes and backslashes
        // were decoded when it was defined. Its end is marked by the byte 127. (Testing instead
        // whether more pushed-back characters follow would let the look-ahead character kept
        // under the value, say the ";" after the symbol, swallow the rest of the source.)
        if (c == 127)
            break;
        if (!last_from_push_back) {
            if (c == '"')
                break;
            if (c == '\\') {
                int d = next_source_char();
                if (d == '\r') {
                    int e = next_source_char();
                    if (e == '\n')
                        continue;
                    if (e >= 0)
                        unread_char(e);
                }
                if (d == '\n')
                    continue;  // a backslash joins the lines
                if (d == -2)
                    return -2;
                if (d < 0)
                    return kMpsEndInString;
                if (keep_escapes) {
                    // Only \\ and \" stand for one character; any other pair is kept whole and
                    // decoded later by whoever prints the text.
                    if (d != '\\' && d != '"') {
                        if (text.size() < 381)
                            text += '\\';
                        else
                            too_long = true;
                    }
                    c = d;
                } else {
                    switch (d) {
                    case 'b': c = 8; break;
                    case 'f': c = 12; break;
                    case 'n': c = 10; break;
                    case 'r': c = 13; break;
                    case 't': c = 9; break;
                    case 'v': c = 11; break;
                    default: c = d; break;
                    }
                }
            } else if (c == '\r' || c == '\n') {
                if (c == '\r') {
                    int e = next_source_char();
                    if (e != '\n') {
                        if (e >= 0)
                            unread_char(e);
                        text += '\r';
                        continue;
                    }
                }
                // A line break inside a string is one blank; the next line's indentation goes.
                int e;
                while ((e = next_source_char()) == ' ' || e == '\t') {
                }
                if (e >= 0)
                    unread_char(e);
                c = ' ';
            }
        }
        if (text.size() < 381)
            text += static_cast<char>(c);
        else
            too_long = true;
    }
    token = text;
    if (too_long)
        return kMpsTokenTooLong;
    return kTokString;
}

int next_token(long& value)
{
    value = 0;
    for (;;) {
        if (compile_run_ended())
            return kMpsEndOfSources;
        int c = next_significant_char();
        if (c < 0)
            return c;
        int r;
        if (is_ident_start(c)) {
            r = read_identifier(c, value);
            if (r == kTokNothing)
                continue;
        } else if (is_digit(c)) {
            r = read_number(c, value);
        } else if (c == '.') {
            int d = next_source_char();
            if (d >= 0)
                unread_char(d);
            r = is_digit(d) ? read_number(c, value) : match_operator(c, value);
        } else if (c == '"') {
            r = read_string_literal();
            if (r == kTokString)
                value = static_cast<long>(token.size());
        } else if (c == '\'') {
            r = read_char_constant(value);
        } else if (is_printable(c)) {
            r = match_operator(c, value);
        } else {
            token.assign(1, static_cast<char>(c));
            r = kMpsBadCharacter;
        }
        if (r == kTokNothing)
            continue;
        if (skipping > 0 && (r > 0 || r == kMpsBadCharacter))
            continue;
        return r;
    }
}

int next_token_or_report(long& value)
{
    for (;;) {
        int t = next_token(value);
        if (t >= 0 || t == kMpsEndOfSources)
            return t;
        report_compile_error(t);
    }
}

int skip_to_token(int code, long& value)
{
    for (;;) {
        int t = next_token(value);
        if (t == code)
            return t;
        if (t == kMpsEndOfSources) {
            if (!compile_run_ended())
                report_compile_error(t);
            return t;
        }
        if (t < 0)
            report_compile_error(t);
    }
}

const std::string& token_text() { return token; }
void set_token_text(const std::string& text) { token = text; }
void set_string_escape_mode(int keep) { keep_escapes = keep != 0; }
void set_identifier_folding(int on) { fold_identifiers = on != 0; }
bool identifier_folding() { return fold_identifiers; }
int skip_depth() { return skipping; }
void set_skip_depth(int depth) { skipping = depth; }
void set_directive_line(bool on) { in_directive = on; }

void reset_lexer()
{
    close_all_sources();
    token.clear();
    in_directive = false;
    keep_escapes = false;
    fold_identifiers = false;
    substitutions = 0;
}

}  // namespace vr
