/*
 * Cuts source text into tokens, one for each next_token call, and leaves the result in the shared
 * lexer.token. Characters come from a push-back stack before they come from the source, which lets
 * callers return text, strings or whole tokens and read them again. lexer_start must run before
 * the first token. The flag last_from_stack describes only the latest get_char, so a reader that
 * looks further ahead has to save it for every character it may give back. Negative codes are
 * errors, and the first one since the start stays in lexer.error.
 */
#include "framework/command/lexer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vr {

// A single state for all callers: starting another text discards the position and pushed-back
// characters of the current one.
LexerState lexer;

namespace {

// Names are lower case, because read_identifier looks them up in its lower-cased copy.
struct Keyword {
    const char* name;
    int code;
};
// Sorted by byte comparison for the binary search.
constexpr Keyword kKeywords[] = {
    {"break", TOK_BREAK},   {"case", TOK_CASE},     {"continue", TOK_CONTINUE},
    {"default", TOK_DEFAULT}, {"do", TOK_DO},       {"else", TOK_ELSE},
    {"for", TOK_FOR},       {"if", TOK_IF},         {"str_pref", TOK_STR_PREF},
    {"switch", TOK_SWITCH}, {"while", TOK_WHILE},
};

// Pairs a spelling with its token class and with the letter that next_token leaves in the token's
// value.
struct Operator {
    const char* text;
    int token;
    int letter;
};
// A compound assignment has the letter of its binary operator plus 128: "+" is 113 and "+=" is
// 241. Plain "=" stands outside this scheme. The order of entries does not matter, since whole
// spellings are compared.
constexpr Operator kOperators[] = {
    {"!", TOK_UNARY, 126},   {"~", TOK_UNARY, 92},
    {"**", TOK_BINARY, 99},  {"*", TOK_BINARY, 110},  {"/", TOK_BINARY, 111},
    {"%", TOK_BINARY, 112},  {"+", TOK_BINARY, 113},  {"-", TOK_BINARY, 114},
    {"<<", TOK_BINARY, 90},  {">>", TOK_BINARY, 91},  {"<", TOK_BINARY, 115},
    {"<=", TOK_BINARY, 116}, {">", TOK_BINARY, 117},  {">=", TOK_BINARY, 118},
    {"==", TOK_BINARY, 119}, {"!=", TOK_BINARY, 120}, {"&", TOK_BINARY, 93},
    {"^", TOK_BINARY, 94},   {"|", TOK_BINARY, 95},   {"&&", TOK_BINARY, 121},
    {"||", TOK_BINARY, 122},
    {"=", TOK_ASSIGN, 251},  {"*=", TOK_ASSIGN, 238}, {"/=", TOK_ASSIGN, 239},
    {"%=", TOK_ASSIGN, 240}, {"+=", TOK_ASSIGN, 241}, {"-=", TOK_ASSIGN, 242},
    {"<<=", TOK_ASSIGN, 218}, {">>=", TOK_ASSIGN, 219}, {"&=", TOK_ASSIGN, 221},
    {"^=", TOK_ASSIGN, 222}, {"|=", TOK_ASSIGN, 223},
    {"++", TOK_INCDEC, 100}, {"--", TOK_INCDEC, 101},
    {"?", TOK_QUESTION, 97}, {"{", TOK_LBRACE, 102},  {"}", TOK_RBRACE, 103},
    {"[", TOK_LBRACKET, 104}, {"]", TOK_RBRACKET, 105}, {",", TOK_COMMA, 106},
    {".", TOK_DOT, 107},     {":", TOK_COLON, 108},   {";", TOK_SEMICOLON, 109},
    {"(", TOK_LPAREN, 124},  {")", TOK_RPAREN, 125},  {"'", TOK_QUOTE, 39},
};

// These tests cover ASCII only and do not depend on the locale.
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '_'; }
// The caller must have checked the character with is_hex. Setting bit 0x20 folds capitals to small
// letters, so 'B' and 'b' both give 11.
int hex_value(int c)
{
    if (is_digit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Later errors change only the current token's code, so the cause reported in the end is the first
// one. Returning the code lets a reader fail in one statement.
int set_error(int e)
{
    if (lexer.error == 0)
        lexer.error = e;
    lexer.token.code = e;
    return e;
}

// The same early end of text is reported differently for an expression and for statements.
int unterminated() { return lexer.expression_unit ? kErrEndInExpression : kErrEndInStatements; }

// One character: the push-back stack first, then the source; 0 at the end of the text (the read
// position then stays at the end).
int get_char()
{
    // The flag is set on both paths because unget_char and read_string must know where the
    // character came from.
    if (lexer.stack_top > 0) {
        lexer.last_from_stack = true;
        return static_cast<unsigned char>(lexer.stack[--lexer.stack_top]);
    }
    lexer.last_from_stack = false;
    int c = static_cast<unsigned char>(lexer.source[lexer.position]);
    if (c == 0)
        return 0;
    ++lexer.position;
    // Only line breaks from the source are counted; one that comes off the stack does not move the
    // line.
    if (c == '\n' && lexer.count_lines) {
        ++lexer.line;
        lexer.line_start = lexer.position;
    }
    return c;
}

// Gives back the character just read. A source character goes back to the source (so that
// escapes in it keep their meaning); one from the stack goes back onto the stack.
void unget_char(int c, bool from_stack)
{
    // The end of the text did not advance the position, so there is nothing to give back.
    if (c == 0)
        return;
    // Stepping back in the source is right only while the stack is empty. Otherwise the stacked
    // characters would be read before this one, so it has to go on top of them.
    if (!from_stack && lexer.stack_top == 0 && lexer.position > 0) {
        --lexer.position;
        if (c == '\n' && lexer.count_lines && lexer.line > 1)
            --lexer.line;
        return;
    }
    if (lexer.stack_top < kPushBackCapacity)
        lexer.stack[lexer.stack_top++] = static_cast<char>(c);
}

// Collects the spelling as it was read and keeps it zero-terminated. Characters beyond the limit
// are dropped here, so readers check the length themselves where it matters.
void raw_add(int c)
{
    Token& t = lexer.token;
    if (t.raw_length < kMaxTokenText + 1) {
        t.raw[t.raw_length++] = static_cast<char>(c);
        t.raw[t.raw_length] = 0;
    }
}

// Keeps two copies of the name, written as typed and text in lower case for lookups.
int read_identifier(int c)
{
    Token& t = lexer.token;
    int n = 0;
    int total = 0;
    while (is_name_char(c)) {
        raw_add(c);
        // A long name is read to its end but only its first kMaxIdentifier characters are stored,
        // so the rest does not turn into a second token.
        if (n < kMaxIdentifier) {
            t.written[n] = static_cast<char>(c);
            t.text[n] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
            ++n;
        }
        ++total;
        c = get_char();
    }
    unget_char(c, lexer.last_from_stack);
    t.written[n] = 0;
    t.text[n] = 0;
    t.value = n;
    t.overlong = total > kMaxIdentifier;
    t.code = TOK_IDENT;
    // The longest keywords, "continue" and "str_pref", have eight letters. As text is lower case,
    // "While" is a keyword too.
    if (!t.overlong && n <= 8) {
        int k = keyword_code(t.text);
        if (k)
            t.code = k;
    }
    return t.code;
}

// Reads an int or real starting at c, which is a digit or a dot with a digit behind it. A number
// out of range is still a number token, with value -1; that cannot be mistaken for a real value
// because the minus sign is an operator of its own.
int read_number(int c)
{
    Token& t = lexer.token;
    char buf[kMaxTokenText + 2];
    int n = 0;
    auto add = [&](int ch) {
        // Keeps the number well inside buf with room for the closing zero.
        if (n >= 252)
            return false;
        buf[n++] = static_cast<char>(ch);
        raw_add(ch);
        return true;
    };
    if (c == '0') {
        int x = get_char();
        bool xs = lexer.last_from_stack;
        // Whether this is hexadecimal shows only at the third character, so x and h are read ahead
        // with their origins saved.
        if (x == 'x' || x == 'X') {
            int h = get_char();
            bool hs = lexer.last_from_stack;
            if (is_hex(h)) {
                raw_add('0');
                raw_add(x);
                std::uint64_t v = 0;
                int digits = 0;
                bool big = false;
                while (is_hex(h)) {
                    raw_add(h);
                    if (v == 0 && h == '0') {
                        // leading zeros do not count
                    } else {
                        ++digits;
                        // From the ninth significant digit on, v stops growing and only the flag
                        // is kept. 0x0000000012 has two significant digits and is in range.
                        if (digits > 8)
                            big = true;
                        else
                            v = v * 16 + static_cast<std::uint64_t>(hex_value(h));
                    }
                    if (t.raw_length > 252)
                        return set_error(kErrTooLong);
                    h = get_char();
                }
                unget_char(h, lexer.last_from_stack);
                t.code = TOK_INT;
                // 0x7fffffff is the largest value accepted; 0x80000000 is already out of range.
                t.value = (big || v > 2147483647u) ? -1 : static_cast<std::int64_t>(v);
                return t.code;
            }
            // Given back in reverse order of reading. "0xz" thus becomes the number 0 followed by
            // the name xz.
            unget_char(h, hs);
            unget_char(x, xs);
        } else {
            unget_char(x, xs);
        }
    }
    bool real = false;
    bool dot = false;
    int mantissa_digits = 0;
    bool any_digit = false;
    while (true) {
        if (is_digit(c)) {
            if (!add(c))
                return set_error(kErrTooLong);
            any_digit = true;
            // A second dot ends the number, so "1.2.3" is read as 1.2 and then .3.
            ++mantissa_digits;
        } else if (c == '.' && !dot) {
            if (!add(c))
                return set_error(kErrTooLong);
            dot = true;
            real = true;
        } else {
            break;
        }
        c = get_char();
    }
    // Saved here because looking for an exponent overwrites the flag, while c may still have to go
    // back.
    bool from = lexer.last_from_stack;
    int exponent = 0;
    // An e belongs to the number only when a digit follows it, after an optional sign. "2em" is
    // the number 2 and the name em.
    if ((c == 'e' || c == 'E') && any_digit) {
        int s = get_char();
        bool ss = lexer.last_from_stack;
        int d = s;
        bool ds = ss;
        bool sign = (s == '+' || s == '-');
        if (sign) {
            d = get_char();
            ds = lexer.last_from_stack;
        }
        if (is_digit(d)) {
            if (!add(c) || (sign && !add(s)))
                return set_error(kErrTooLong);
            real = true;
            int ev = 0;
            while (is_digit(d)) {
                if (!add(d))
                    return set_error(kErrTooLong);
                // The cap stops ev below a million, so a long row of exponent digits cannot
                // overflow it.
                if (ev < 100000)
                    ev = ev * 10 + (d - '0');
                d = get_char();
            }
            exponent = (s == '-') ? -ev : ev;
            c = d;
            from = lexer.last_from_stack;
        } else {
            // The digit candidate goes back first and the sign second; c itself follows below, so
            // all three are read again in their old order.
            unget_char(d, ds);
            if (sign)
                unget_char(s, ss);
        }
    }
    unget_char(c, from);
    buf[n] = 0;
    if (!any_digit) {
        // A lone "." is punctuation.
        t.raw_length = 0;
        t.raw[0] = 0;
        raw_add('.');
        t.code = TOK_DOT;
        t.value = 107;
        std::snprintf(t.text, sizeof t.text, ".");
        return t.code;
    }
    std::memcpy(t.text, buf, static_cast<std::size_t>(n) + 1);
    if (real) {
        t.code = TOK_REAL;
        errno = 0;
        double v = std::strtod(buf, nullptr);
        // Beyond these limits the number is out of range; a mantissa that carries a small
        // exponent over the top of the double range counts as well.
        if (exponent > 300 || mantissa_digits > 48 || !std::isfinite(v))
            t.value = -1;
        else
            t.value = n;
        t.real = v;
        return t.code;
    }
    t.code = TOK_INT;
    const char* p = buf;
    // Leading zeros are skipped so that the length shows the magnitude, but the last digit stays:
    // "000" becomes "0".
    while (*p == '0' && p[1] != 0)
        ++p;
    std::size_t len = std::strlen(p);
    // More than ten digits cannot fit an int. Up to ten always fit a long long, so the exact
    // comparison below works: 9999999999 gives -1.
    if (len > 10) {
        t.value = -1;
    } else {
        long long v = std::strtoll(p, nullptr, 10);
        t.value = v > 2147483647LL ? -1 : v;
    }
    return t.code;
}

// Entered after the opening quote. A complete literal becomes an int token, so 'A' is the number
// 65; anything else leaves just the quote as a token.
int read_char_literal()
{
    Token& t = lexer.token;
    // Remember every character read, so that a literal without its closing quote can be given
    // back whole.
    int seen[8];
    bool seen_stack[8];
    int count = 0;
    // At most five characters are held at once, as in a backslash, three octal digits and the
    // closing quote, so the arrays of eight suffice.
    auto take = [&]() {
        int c = get_char();
        seen[count] = c;
        seen_stack[count] = lexer.last_from_stack;
        ++count;
        return c;
    };
    auto give_back = [&]() {
        // Last read, first returned, each to where it came from, so the text behind the quote is
        // read again unchanged.
        for (int i = count - 1; i >= 0; --i)
            unget_char(seen[i], seen_stack[i]);
        t.code = TOK_QUOTE;
        t.value = 39;
        t.raw_length = 0;
        raw_add('\'');
        std::snprintf(t.text, sizeof t.text, "'");
        return t.code;
    };
    int c = take();
    int value = 0;
    if (c == 0 || c == '\n')
        return give_back();
    if (c == '\\') {
        int e = take();
        // Up to three octal digits: \101 is 65. Three digits can reach 511, so the value is cut to
        // one byte and \777 gives 255.
        if (e >= '0' && e <= '7') {
            value = e - '0';
            for (int k = 0; k < 2; ++k) {
                int d = take();
                if (d >= '0' && d <= '7') {
                    value = value * 8 + (d - '0');
                } else {
                    // The character is no longer part of the escape. It is removed from the
                    // remembered ones too, because it is taken again as the possible closing
                    // quote.
                    --count;
                    unget_char(d, seen_stack[count]);
                    break;
                }
            }
            value &= 0xff;
        } else if (e == 'x') {
            int digits = 0;
            // One or two digits are used: \x41 is 65. With none the value stays 0.
            while (digits < 2) {
                int d = take();
                if (!is_hex(d)) {
                    --count;
                    unget_char(d, seen_stack[count]);
                    break;
                }
                value = value * 16 + hex_value(d);
                ++digits;
            }
        } else if (e == 0) {
            return give_back();
        } else {
            value = static_cast<unsigned char>(escape_char(static_cast<char>(e)));
        }
    } else {
        value = c;
    }
    int q = take();
    if (q != '\'')
        return give_back();
    // The spelling is rebuilt with its quotes, so push_back_token can return the literal in a form
    // that reads the same again.
    raw_add('\'');
    for (int i = 0; i < count; ++i)
        raw_add(seen[i]);
    t.code = TOK_INT;
    t.value = value;
    std::snprintf(t.text, sizeof t.text, "%d", value);
    return t.code;
}

// True when a byte 127 still lies in the push-back stack: the string being read was pushed back
// whole and ends there, so a double quote inside it is text.
bool stack_holds_string_end()
{
    // The mark lies below the string's characters, so finding it anywhere in the stack means the
    // string has not ended.
    return lexer.stack_top > 0 && std::memchr(lexer.stack, 127, static_cast<std::size_t>(lexer.stack_top));
}

// Entered after the opening quote. Characters from the stack are taken literally, since their
// escapes were handled at the first reading; characters from the source go through the escape and
// line-break rules below.
int read_string()
{
    Token& t = lexer.token;
    int n = 0;
    auto add = [&](int ch) {
        if (n >= kMaxTokenText)
            return false;
        t.text[n++] = static_cast<char>(ch);
        return true;
    };
    while (true) {
        int c = get_char();
        if (c == 0)
            return set_error(unterminated());
        if (lexer.last_from_stack) {
            // This is the end mark that push_back_string placed under the text.
            if (c == 127)
                break;
            if (c == '"' && !stack_holds_string_end())
                break;
            if (!add(c))
                return set_error(kErrTooLong);
            continue;
        }
        if (c == '"')
            break;
        if (c == '\\') {
            int d = get_char();
            if (d == 0)
                return set_error(unterminated());
            // A backslash before a line break joins the lines: neither character reaches the text.
            // For a return character, a line feed right behind it is dropped as well.
            if (d == '\n' && !lexer.last_from_stack)
                continue;
            if (d == '\r' && !lexer.last_from_stack) {
                int e = get_char();
                if (e != '\n')
                    unget_char(e, lexer.last_from_stack);
                continue;
            }
            // Only the quote and the backslash are resolved here.
            if (d == '"' || d == '\\') {
                if (!add(d))
                    return set_error(kErrTooLong);
                continue;
            }
            // Other escapes keep their backslash: \n stays two characters until decode_escapes is
            // applied.
            if (!add('\\') || !add(d))
                return set_error(kErrTooLong);
            continue;
        }
        if (c == '\n' || c == '\r') {
            // A line break and the blanks after it become one blank.
            int d = get_char();
            while (d == ' ' || d == '\t' || d == '\n' || d == '\r')
                d = get_char();
            unget_char(d, lexer.last_from_stack);
            if (!add(' '))
                return set_error(kErrTooLong);
            continue;
        }
        if (!add(c))
            return set_error(kErrTooLong);
    }
    t.text[n] = 0;
    t.value = n;
    t.code = TOK_STRING;
    return t.code;
}

// Takes the longest operator that starts at c and gives back whatever was read beyond it.
int read_operator(int c)
{
    Token& t = lexer.token;
    int chars[3];
    bool from[3];
    int n = 0;
    chars[n] = c;
    from[n] = lexer.last_from_stack;
    ++n;
    // Three characters are enough, since the longest operators are "<<=" and ">>=".
    while (n < 3) {
        int d = get_char();
        // No operator contains a blank, a control character, a double quote or a byte above 126,
        // and the end of the text stops here as well.
        if (d <= ' ' || d > 126 || d == '"') {
            unget_char(d, lexer.last_from_stack);
            break;
        }
        chars[n] = d;
        from[n] = lexer.last_from_stack;
        ++n;
    }
    // Trying the longest candidate first makes "<<=" one token and not "<<" and "=". For "+-b"
    // lengths 3 and 2 fail, "+" matches, and "b" and "-" go back in that order.
    for (int len = n; len >= 1; --len) {
        char text[4];
        for (int i = 0; i < len; ++i)
            text[i] = static_cast<char>(chars[i]);
        text[len] = 0;
        int letter = 0;
        int code = operator_code(text, len, &letter);
        if (code) {
            for (int i = n - 1; i >= len; --i)
                unget_char(chars[i], from[i]);
            std::memcpy(t.text, text, static_cast<std::size_t>(len) + 1);
            for (int i = 0; i < len; ++i)
                raw_add(text[i]);
            t.code = code;
            t.value = letter;
            return code;
        }
    }
    // The characters read ahead are returned but c stays consumed, so a further call does not meet
    // the same character again.
    for (int i = n - 1; i >= 1; --i)
        unget_char(chars[i], from[i]);
    return set_error(kErrSyntax);
}

}  // namespace

// Maps the letter after a backslash to its control character; any other character stands for
// itself.
char escape_char(char c)
{
    switch (c) {
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return c;
    }
}

// Works in place: the result never grows, so out cannot overtake p.
void decode_escapes(char* text)
{
    char* out = text;
    for (char* p = text; *p; ++p) {
        // A backslash before another letter, or at the very end, stays in the text.
        if (*p == '\\' && p[1] && std::strchr("bfnrtv", p[1])) {
            *out++ = escape_char(p[1]);
            ++p;
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
}

// Expects a lower-case name, as the comparison is exact. 0 means that it is no keyword.
int keyword_code(const char* name)
{
    int lo = 0, hi = static_cast<int>(sizeof kKeywords / sizeof kKeywords[0]) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(name, kKeywords[mid].name);
        if (c == 0)
            return kKeywords[mid].code;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 0;
}

// Compares the full length, so "<" does not match "<<". letter may be null, and it is left
// untouched when nothing matches.
int operator_code(const char* text, int length, int* letter)
{
    for (const Operator& op : kOperators) {
        if (static_cast<int>(std::strlen(op.text)) == length && std::memcmp(op.text, text, static_cast<std::size_t>(length)) == 0) {
            if (letter)
                *letter = op.letter;
            return op.token;
        }
    }
    return 0;
}

// Resets the whole state, including pushed-back characters and an earlier error. A null text acts
// as an empty one, whose first token is TOK_END.
void lexer_start(const char* text, bool expression_unit, bool count_lines, int first_line)
{
    lexer.source = text ? text : "";
    lexer.position = 0;
    lexer.stack_top = 0;
    lexer.token = Token{};
    // Argument mode is off after every start; a caller that wants blanks to separate arguments has
    // to turn it on afterwards.
    lexer.argument_mode = false;
    lexer.expression_unit = expression_unit;
    lexer.count_lines = count_lines;
    lexer.line = first_line;
    lexer.line_start = 0;
    lexer.error = 0;
}

int lexer_column()
{
    // Columns count from 1 and refer to the next unread source character: position 5 on a line
    // starting at 0 is column 6. Pushed-back characters do not count.
    return static_cast<int>(lexer.position - lexer.line_start) + 1;
}

int next_token()
{
    Token& t = lexer.token;
    // Everything but the code is cleared, so no text or value of the previous token shows through;
    // the code is set on each way out.
    t.raw_length = 0;
    t.raw[0] = 0;
    t.text[0] = 0;
    t.written[0] = 0;
    t.overlong = false;
    t.value = 0;
    // These matter in argument mode, where blanks, comments and one comma together make up a
    // single separator.
    bool skipped = false;
    bool comma_taken = false;
    int c;
    while (true) {
        c = get_char();
        if (c == 0)
            break;
        if (c <= ' ') {
            skipped = true;
            continue;
        }
        if (c == '/') {
            bool fs = lexer.last_from_stack;
            int d = get_char();
            if (d == '*') {
                int prev = 0;
                while (true) {
                    int e = get_char();
                    if (e == 0)
                        return set_error(unterminated());
                    if (prev == '*' && e == '/')
                        break;
                    prev = e;
                }
                skipped = true;
                continue;
            }
            if (d == '/') {
                int e;
                do {
                    e = get_char();
                } while (e != 0 && e != '\n');
                skipped = true;
                continue;
            }
            unget_char(d, lexer.last_from_stack);
            // The flag must describe the slash again, because read_operator notes it as the origin
            // of its first character.
            lexer.last_from_stack = fs;
            break;
        }
        // One comma is absorbed into the separator, so "a , b" yields one comma token. A second
        // comma ends the loop and is given back, so ",," yields two.
        if (lexer.argument_mode && c == ',' && !comma_taken) {
            comma_taken = true;
            skipped = true;
            continue;
        }
        break;
    }
    // Tested before the separator, so blanks at the end of the text do not produce a comma.
    if (c == 0) {
        t.code = TOK_END;
        return t.code;
    }
    // The character that ended the gap is returned for the next call, and the gap itself becomes a
    // comma token.
    if (lexer.argument_mode && skipped) {
        unget_char(c, lexer.last_from_stack);
        t.code = TOK_COMMA;
        t.value = 106;
        std::snprintf(t.text, sizeof t.text, ",");
        raw_add(',');
        return t.code;
    }
    if (is_letter(c) || c == '_')
        return read_identifier(c);
    if (is_digit(c))
        return read_number(c);
    if (c == '.') {
        // A dot starts a number only when a digit follows, as in ".5". The flag is put back
        // afterwards, since the dot otherwise goes to read_operator.
        bool fs = lexer.last_from_stack;
        int d = get_char();
        bool ds = lexer.last_from_stack;
        unget_char(d, ds);
        if (is_digit(d))
            return read_number(c);
        lexer.last_from_stack = fs;
    }
    if (c == '\'')
        return read_char_literal();
    if (c == '"')
        return read_string();
    // Such bytes are accepted only inside strings, character literals and comments, which were
    // handled before this point.
    if (c > 126)
        return set_error(kErrSyntax);
    return read_operator(c);
}

// Stacks the characters from last to first so that the first is read next. If they do not all fit,
// none is pushed.
int push_back_text(const char* text)
{
    std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(lexer.stack_top) + n > static_cast<std::size_t>(kPushBackCapacity)) {
        if (lexer.error == 0)
            lexer.error = kErrTooLong;
        return kErrTooLong;
    }
    for (std::size_t i = n; i > 0; --i)
        lexer.stack[lexer.stack_top++] = text[i - 1];
    return 0;
}

// Returns a string that was already read: the end mark goes in first and the quote last, so the
// quote starts read_string and the mark ends it. Quotes and backslashes in the text survive this
// way without escapes.
int push_back_string(const char* text)
{
    std::size_t n = std::strlen(text);
    // The two extra places are for the quote and the end mark.
    if (static_cast<std::size_t>(lexer.stack_top) + n + 2 > static_cast<std::size_t>(kPushBackCapacity)) {
        if (lexer.error == 0)
            lexer.error = kErrTooLong;
        return kErrTooLong;
    }
    lexer.stack[lexer.stack_top++] = 127;
    for (std::size_t i = n; i > 0; --i)
        lexer.stack[lexer.stack_top++] = text[i - 1];
    lexer.stack[lexer.stack_top++] = '"';
    return 0;
}

// Puts the current token's characters back to be read again; lexer.token itself is not changed.
// The end of the text and errors have nothing to return.
int push_back_token()
{
    const Token& t = lexer.token;
    switch (t.code) {
    case TOK_END:
        return 0;
    case TOK_STRING:
        return push_back_string(t.text);
    case TOK_COMMA:
        return push_back_text(",");
    default:
        if (t.code < 0)
            return 0;
        // A blank after the token keeps it apart from what follows it on the stack.
        return push_back_text(t.raw);
    }
}

// Reads the next token and returns it, reporting whether it has the wanted code. With 0 it asks
// instead whether an index, an assignment or an increment follows.
int peek_keyword(int wanted)
{
    // next_token overwrites the shared token, so the caller's current one is kept and restored on
    // both ways out.
    Token saved = lexer.token;
    int code = next_token();
    int letter = static_cast<int>(lexer.token.value);
    int result;
    if (wanted == 0)
        result = (code == TOK_LBRACKET || code == TOK_ASSIGN || code == TOK_INCDEC) ? 1 : 0;
    else
        result = code == wanted ? 1 : 0;
    (void)letter;
    if (code < 0) {
        // An error in what follows is found again when it is read for real.
        lexer.token = saved;
        return result;
    }
    push_back_token();
    lexer.token = saved;
    return result;
}

// Takes an argument as plain text without cutting it into tokens. more_follow tells whether a
// comma or blank ends it or belongs to it.
int read_raw_argument(bool more_follow)
{
    Token& t = lexer.token;
    // The current token has already been read but is the beginning of the argument, so it is
    // returned first.
    if (t.code != TOK_END) {
        int e = push_back_token();
        if (e)
            return e;
    }
    int n = 0;
    int parens = 0, braces = 0;
    while (true) {
        int c = get_char();
        bool from = lexer.last_from_stack;
        if (c == 0)
            break;
        // Inside brackets, commas, blanks and semicolons are part of the text: with more_follow,
        // "f(a, b), c" gives "f(a, b)". A line break ends the argument even there, and so does a
        // closing bracket that was not opened in it.
        bool outside = parens == 0 && braces == 0;
        if (c == '\n' || (c == ';' && outside) || (c == ',' && outside && more_follow) ||
            (c == ' ' && outside && more_follow) || (c == ')' && parens == 0) || (c == '}' && braces == 0)) {
            // The character that ends the argument stays for the next reader.
            unget_char(c, from);
            break;
        }
        if (c == '(')
            ++parens;
        else if (c == ')')
            --parens;
        else if (c == '{')
            ++braces;
        else if (c == '}')
            --braces;
        // Control characters are dropped, except for the tab.
        if (c < ' ' && c != '\t')
            continue;
        if (n >= kMaxTokenText)
            return set_error(kErrTooLong);
        t.text[n++] = static_cast<char>(c);
    }
    // Blanks before the end belong to the separator and not to the argument.
    while (n > 0 && (t.text[n - 1] == ' ' || t.text[n - 1] == '\t'))
        --n;
    t.text[n] = 0;
    t.value = n;
    t.code = TOK_STRING;
    return t.code;
}

}  // namespace vr
