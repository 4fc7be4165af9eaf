/*
 * Feeds short texts to the one global lexer and checks the tokens that come back. lexer_start
 * gives it a text, and next_token then returns a code and leaves the details in lexer.token, where
 * the next read replaces them, so they are checked or copied first. lex_all copies the tokens of a
 * whole text; cases that push back, peek or need other fields drive the lexer by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/lexer.h"

using namespace vr;

namespace {

// lexer.token holds just the latest token; its real value and its overlong flag are not copied
// here.
struct Tok {
    int code;
    std::string text;
    long long value;
};

// The end token, or the error that stopped the reading, is stored too, so two tokens give three
// entries. The bound of 100 ends a test whose lexer no longer advances.
std::vector<Tok> lex_all(const char* text, bool argument_mode = false)
{
    lexer_start(text, false, false, 1);
    lexer.argument_mode = argument_mode;
    std::vector<Tok> out;
    for (int guard = 0; guard < 100; ++guard) {
        int c = next_token();
        out.push_back({c, lexer.token.text, static_cast<long long>(lexer.token.value)});
        if (c == TOK_END || c < 0)
            break;
    }
    return out;
}

TEST(Lexer, NumbersAndTheirRanges)
{
    // A number out of range keeps its token code and has the value -1. Leading zeros do not mean
    // octal outside a character constant: 0017 is 17, while '\101' is 1 * 64 + 1 = 65. An unknown
    // escape such as '\q' gives the letter itself.
    struct Case {
        const char* text;
        int code;
        long long value;
    } cases[] = {
        {"0017", TOK_INT, 17},
        {"0x1F", TOK_INT, 31},
        {"0X7fffffff", TOK_INT, 2147483647},
        {"0x80000000", TOK_INT, -1},          // above the int range
        {"2147483647", TOK_INT, 2147483647},
        {"2147483648", TOK_INT, -1},
        {"00000000001", TOK_INT, 1},          // leading zeros do not count
        {"12345678901", TOK_INT, -1},
        {"1e400", TOK_REAL, -1},
        {"1e300", TOK_REAL, 5},
        {"123456789012345678901234567890e300", TOK_REAL, -1},  // overflows the double
        {"'a'", TOK_INT, 97},
        {"'\\n'", TOK_INT, 10},
        {"'\\101'", TOK_INT, 65},
        {"'\\x41'", TOK_INT, 65},
        {"'\\q'", TOK_INT, 'q'},
    };
    for (const Case& c : cases) {
        auto toks = lex_all(c.text);
        ASSERT_GE(toks.size(), 2u) << c.text;
        EXPECT_EQ(toks[0].code, c.code) << c.text;
        EXPECT_EQ(toks[0].value, c.value) << c.text;
        EXPECT_EQ(toks[1].code, TOK_END) << c.text;
    }
    auto r = lex_all("2.5e-3");
    ASSERT_EQ(r[0].code, TOK_REAL);
    lexer_start("2.5e-3", false, false, 1);
    next_token();
    EXPECT_DOUBLE_EQ(lexer.token.real, 0.0025);
    // "e" without a digit after it ends the number.
    auto e = lex_all("3e+x");
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[0].code, TOK_INT);
    EXPECT_EQ(e[1].code, TOK_IDENT);
    EXPECT_EQ(e[1].text, "e");
    EXPECT_EQ(e[2].code, TOK_BINARY);
    // A lone dot is punctuation; ".5" is a real.
    EXPECT_EQ(lex_all(".")[0].code, TOK_DOT);
    EXPECT_EQ(lex_all(".5")[0].code, TOK_REAL);
    // A quote without its closing quote is read as the quote token.
    auto q = lex_all("'ab");
    EXPECT_EQ(q[0].code, TOK_QUOTE);
    EXPECT_EQ(q[1].code, TOK_IDENT);
}

TEST(Lexer, OperatorsTakeTheLongestMatch)
{
    // A 0 in letters stands for an operand whose value is not checked. In <<< the first two
    // characters make one operator and the third is left over as the next, and in (-1) the minus
    // is a token of its own, not part of the number.
    struct Case {
        const char* text;
        std::vector<int> letters;
    } cases[] = {
        {"<<=", {218}},
        {"<<<", {90, 115}},
        {"**=", {99, 251}},
        {"a**b", {0, 99, 0}},
        {"x+=1", {0, 241, 0}},
        {"!a", {126, 0}},
        {"i++", {0, 100}},
        {"&&||", {121, 122}},
        {"a>=b", {0, 118, 0}},
        {"(-1)", {124, 114, 0, 125}},
    };
    for (const Case& c : cases) {
        auto toks = lex_all(c.text);
        ASSERT_EQ(toks.size(), c.letters.size() + 1) << c.text;
        for (std::size_t i = 0; i < c.letters.size(); ++i) {
            if (c.letters[i] != 0) {
                EXPECT_EQ(toks[i].value, c.letters[i]) << c.text << " token " << i;
            }
        }
    }
    EXPECT_EQ(lex_all("@")[0].code, kErrSyntax);
    EXPECT_EQ(lex_all("a $ b")[1].code, kErrSyntax);
}

TEST(Lexer, IdentifiersKeywordsAndLength)
{
    // Case does not matter for keywords, but the whole word must match: While_x and str_prefs just
    // begin like keywords and stay names.
    auto t = lex_all("WHILE While_x Str_Pref str_prefs");
    EXPECT_EQ(t[0].code, TOK_WHILE);
    EXPECT_EQ(t[1].code, TOK_IDENT);
    EXPECT_EQ(t[1].text, "while_x");
    EXPECT_EQ(t[2].code, TOK_STR_PREF);
    EXPECT_EQ(t[3].code, TOK_IDENT);

    // Of 50 letters the token keeps 47, and overlong tells that the rest was cut. A name of
    // exactly 47 must not set it.
    std::string fifty(50, 'q');
    lexer_start(fifty.c_str(), false, false, 1);
    next_token();
    EXPECT_EQ(std::string(lexer.token.text), std::string(47, 'q'));
    EXPECT_TRUE(lexer.token.overlong);
    std::string exact(47, 'q');
    lexer_start(exact.c_str(), false, false, 1);
    next_token();
    EXPECT_FALSE(lexer.token.overlong);

    // An overlong name pushed back is still overlong when read again.
    lexer_start(fifty.c_str(), false, false, 1);
    next_token();
    push_back_token();
    next_token();
    EXPECT_TRUE(lexer.token.overlong);

    lexer_start("MyVar", false, false, 1);
    next_token();
    EXPECT_STREQ(lexer.token.written, "MyVar");
    EXPECT_STREQ(lexer.token.text, "myvar");
}

TEST(Lexer, StringsAndComments)
{
    // A line break inside a string and the blanks after it become one blank; a backslash before
    // the break removes it altogether.
    auto s = lex_all("\"two\n      lines\"");
    EXPECT_EQ(s[0].code, TOK_STRING);
    EXPECT_EQ(s[0].text, "two lines");
    auto j = lex_all("\"jo\\\nined\"");
    EXPECT_EQ(j[0].text, "joined");
    auto esc = lex_all("\"a\\\"b\\\\c\\nd\"");
    EXPECT_EQ(esc[0].text, "a\"b\\c\\nd");  // \n stays for the printing commands
    EXPECT_EQ(lex_all("\"open")[0].code, kErrEndInStatements);
    EXPECT_EQ(lex_all("a /* open")[1].code, kErrEndInStatements);
    // The second argument of lexer_start decides which end error an unclosed comment gives: true
    // here, against false in lex_all.
    lexer_start("/* x", true, false, 1);
    EXPECT_EQ(next_token(), kErrEndInExpression);
    auto c = lex_all("a /* c */ + // rest\n b");
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1].value, 113);
    EXPECT_EQ(c[2].text, "b");
    std::string longest = "\"" + std::string(253, 'x') + "\"";
    EXPECT_EQ(lex_all(longest.c_str())[0].code, TOK_STRING);
    std::string too_long = "\"" + std::string(254, 'x') + "\"";
    EXPECT_EQ(lex_all(too_long.c_str())[0].code, kErrTooLong);

    // Decoding happens in place, hence the writable array. An unknown escape keeps its backslash
    // here, unlike in a character constant.
    char text[] = "a\\tb\\nc\\qd";
    decode_escapes(text);
    EXPECT_STREQ(text, "a\tb\nc\\qd");
}

TEST(Lexer, ArgumentModeSeparators)
{
    // Each form of gap comes out as one comma, so both names, the comma and the end make four
    // tokens.
    for (const char* text : {"a  b", "a, b", "a,b", "a /* c */ b"}) {
        auto t = lex_all(text, true);
        ASSERT_EQ(t.size(), 4u) << text;
        EXPECT_EQ(t[0].code, TOK_IDENT) << text;
        EXPECT_EQ(t[1].code, TOK_COMMA) << text;
        EXPECT_EQ(t[2].code, TOK_IDENT) << text;
    }
    // Two commas: one is absorbed, the second is a token of its own.
    auto t = lex_all("a,,b", true);
    EXPECT_EQ(t[1].code, TOK_COMMA);
    EXPECT_EQ(t[2].code, TOK_COMMA);
    EXPECT_EQ(t[3].code, TOK_IDENT);
}

TEST(Lexer, PushBackAndPeek)
{
    lexer_start("x [1]", false, false, 1);
    next_token();
    // Peeking must leave both sides in place: x is still the current token and the bracket is
    // still to be read.
    EXPECT_EQ(peek_keyword(0), 1);
    EXPECT_STREQ(lexer.token.text, "x");
    EXPECT_EQ(next_token(), TOK_LBRACKET);

    lexer_start("x y", false, false, 1);
    next_token();
    EXPECT_EQ(peek_keyword(0), 0);
    EXPECT_EQ(peek_keyword(TOK_IDENT), 1);
    EXPECT_EQ(next_token(), TOK_IDENT);
    EXPECT_STREQ(lexer.token.text, "y");

    // A string pushed back is read back as it stands, escapes and quotes included.
    lexer_start("rest", false, false, 1);
    push_back_string("say \"hi\"\\n");
    EXPECT_EQ(next_token(), TOK_STRING);
    EXPECT_STREQ(lexer.token.text, "say \"hi\"\\n");
    EXPECT_EQ(next_token(), TOK_IDENT);

    lexer_start("", false, false, 1);
    // Unlike the string above, this text is split into tokens as if it had been typed, even though
    // the source is empty.
    push_back_text("(12,");
    EXPECT_EQ(next_token(), TOK_LPAREN);
    EXPECT_EQ(next_token(), TOK_INT);
    EXPECT_EQ(lexer.token.value, 12);
    EXPECT_EQ(next_token(), TOK_COMMA);

    lexer_start("", false, false, 1);
    std::string big(kPushBackCapacity + 1, 'a');
    EXPECT_EQ(push_back_text(big.c_str()), kErrTooLong);
}

TEST(Lexer, RawArguments)
{
    // With more set, a blank outside brackets ends the argument and is then read as a comma;
    // without it, blanks belong to the text except at its end. A semicolon outside brackets, a
    // line break or a closing parenthesis that was not opened inside ends it too.
    struct Case {
        const char* text;
        bool more;
        const char* raw;
        const char* rest;  // what is read next
    } cases[] = {
        {"c:/dir/file name.len ; x", false, "c:/dir/file name.len", ";"},
        {"a.len b.len", true, "a.len", ","},
        {"f(a, b) c", true, "f(a, b)", ","},
        {"{x; y} z", true, "{x; y}", ","},
        {"text) more", false, "text", ")"},
        {"one\ntwo", false, "one", ","},  // the break is a separator again
        {"tail   ", false, "tail", ""},
    };
    for (const Case& c : cases) {
        lexer_start(c.text, false, false, 1);
        lexer.argument_mode = true;
        next_token();
        EXPECT_EQ(read_raw_argument(c.more), TOK_STRING) << c.text;
        EXPECT_STREQ(lexer.token.text, c.raw) << c.text;
        int n = next_token();
        if (c.rest[0] == 0) {
            EXPECT_EQ(n, TOK_END) << c.text;
        } else if (n != TOK_END) {
            EXPECT_STREQ(lexer.token.text, c.rest) << c.text;
        }
    }
    std::string long_raw(300, 'r');
    lexer_start(long_raw.c_str(), false, false, 1);
    next_token();
    EXPECT_EQ(read_raw_argument(false), kErrTooLong);
}

TEST(Lexer, LineCounting)
{
    // The last argument is the number of the first line. c is the third character of its line, and
    // the column after reading it is 4.
    lexer_start("a\nb\n  c", false, true, 5);
    next_token();
    EXPECT_EQ(lexer.line, 5);
    next_token();
    EXPECT_EQ(lexer.line, 6);
    next_token();
    EXPECT_EQ(lexer.line, 7);
    EXPECT_EQ(lexer_column(), 4);
}

}  // namespace
