/*
 * Feeds short source texts to the lexer, preprocessor, expression parser and symbol tables of the
 * string-table compiler and checks the codes they return. The compiler's state outlives a test, so
 * the order of calls matters: reset it, create table 0 for the #define symbols, open a text with
 * open_source, then pull tokens until -1. tokens() wraps that order and is enough for most cases.
 * Tests that must bound an endless expansion or hand a token to the expression parser make the
 * same calls themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mps/mps_fixture.h"
#include "tools/mps/compiler.h"
#include "tools/mps/lexer.h"
#include "tools/mps/preprocessor.h"

namespace {

// One token in comparable form. The defaulted == lets whole vectors be checked at once, and
// operator<< below lets gtest print the tokens of a mismatch.
struct Tok {
    int code;
    long value;
    std::string text;
    bool operator==(const Tok&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    return os << "{" << t.code << ", " << t.value << ", \"" << t.text << "\"}";
}

// The tokens of a text up to the end of the sources (at most 20), with the compiler's modes.
std::vector<Tok> tokens(const std::string& text)
{
    vr::reset_compiler();
    vr::set_string_escape_mode(1);
    vr::set_identifier_folding(1);
    vr::symbol_table_create(0, 1, 500);
    EXPECT_EQ(vr::open_source(text, 0), 0);
    std::vector<Tok> out;
    long value;
    // The size is tested before the next read, so a lexer that never reaches -1 gives 20 tokens
    // and a failed comparison, not a hanging test. Value and text are copied just for the codes
    // that set them; for the others they become 0 and "", which keeps leftovers out of the
    // comparison.
    for (int t; out.size() < 20 && (t = vr::next_token(value)) != -1;)
        out.push_back({t, t == 902 || t == 353 || t == 305 || t == 904 ? value : 0,
                       t == 901 || t == 904 ? vr::token_text() : ""});
    vr::reset_compiler();
    return out;
}

TEST(Lexer, TokensOfEachKind)
{
    // Names keep 47 characters, so 60 q's and 60 q's followed by zz come back as the same
    // identifier.
    const std::string name60(60, 'q');
    struct Case {
        std::string source;
        std::vector<Tok> expected;
    };
    // A number past 2147483647 is still a 902 token, but with the value -1; leading zeros do not
    // count against that limit. 4E lacks exponent digits, so it splits into the number 4 and the
    // kind word e. For strings the value is the length after reduction: the line break and six
    // blanks of the split string shrink to one space, which gives 20.
    const Case cases[] = {
        {"Name_1 e Error w WARNING i info",
         {{901, 0, "name_1"}, {353, 2, ""}, {353, 2, ""}, {353, 1, ""}, {353, 1, ""}, {353, 0, ""},
          {353, 0, ""}}},
        {"* + - ( ) , : ;",
         {{305, 110, ""}, {305, 113, ""}, {305, 114, ""}, {124, 0, ""}, {125, 0, ""}, {106, 0, ""},
          {108, 0, ""}, {109, 0, ""}}},
        {"007 0x1F 0X0000001f 2147483647 2147483648 99999999999 0000000000012",
         {{902, 7, ""}, {902, 31, ""}, {902, 31, ""}, {902, 2147483647, ""}, {902, -1, ""},
          {902, -1, ""}, {902, 12, ""}}},
        {"1.5 .5 2e3 7e+1 4E", {{903, 0, ""}, {903, 0, ""}, {903, 0, ""}, {903, 0, ""}, {902, 4, ""}, {353, 2, ""}}},
        {"'A' '\\n' '\\101' '\\x41' '\\q'", {{902, 65, ""}, {902, 10, ""}, {902, 65, ""}, {902, 65, ""}, {902, 'q', ""}}},
        {"'AB'", {{-6, 0, ""}, {901, 0, "ab"}, {-6, 0, ""}}},
        {"a /x", {{901, 0, "a"}, {-6, 0, ""}, {901, 0, "x"}}},
        {"@ .", {{-6, 0, ""}, {-6, 0, ""}}},
        {"a // to the end\n/* over\nlines */ b", {{901, 0, "a"}, {901, 0, "b"}}},
        {"a /* never closed", {{901, 0, "a"}, {-3, 0, ""}}},
        {"\"never closed", {{-4, 0, ""}}},
        {"\"split over\n      two lines\"", {{904, 20, "split over two lines"}}},
        {"\"joined \\\nhere\"", {{904, 11, "joined here"}}},
        {"\"kept \\n and \\t, \\\"quoted\\\" \\\\ once\"", {{904, 31, "kept \\n and \\t, \"quoted\" \\ once"}}},
        {"\"\"", {{904, 0, ""}}},
        {name60 + " " + name60 + "zz", {{901, 0, std::string(47, 'q')}, {901, 0, std::string(47, 'q')}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens(c.source), c.expected) << c.source;
}

TEST(Lexer, StringsLongerThanTheTokenBufferAreRefused)
{
    EXPECT_EQ(tokens("\"" + std::string(381, 's') + "\""),
              (std::vector<Tok>{{904, 381, std::string(381, 's')}}));
    // One character more than the longest accepted string gives -5. The rest of the string must be
    // consumed as well, or its s's would show up as an identifier and the count would not be 2.
    auto t = tokens("\"" + std::string(382, 's') + "\" x");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].code, -5);
    EXPECT_EQ(t[1], (Tok{901, 0, "x"}));  // reading goes on after the string
}

TEST(Lexer, SymbolsAreSubstitutedOutsideDirectives)
{
    // Replacement text is read as source again, so K yields two tokens, the kind 2 and a comma.
    // The #define lines yield none.
    EXPECT_EQ(tokens("#define A 5\n#define S \"a \\\"b\\\" c\"\n#define K e,\nA*2 K S"),
              (std::vector<Tok>{{902, 5, ""}, {305, 110, ""}, {902, 2, ""}, {353, 2, ""}, {106, 0, ""},
                                {904, 7, "a \"b\" c"}}));
    // A symbol that comes back to itself is stopped, not followed for ever.
    auto t = tokens("#define A B\n#define B A\nA x");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0].code, -7);
    EXPECT_EQ(t.back(), (Tok{901, 0, "x"}));
    // A symbol defined as its own name is not treated as a loop: it comes back once as an
    // identifier, without -7.
    EXPECT_EQ(tokens("#define A A\nA"), (std::vector<Tok>{{901, 0, "a"}}));
    // Nor one that refills the push-back area as fast as it is read.
    vr::reset_compiler();
    vr::symbol_table_create(0, 1, 500);
    ASSERT_EQ(vr::open_source("#define A 0 A x A+ 1 : e, \"x\"\nA;", 0), 0);
    long value;
    int tok, count = 0, last = 0;
    // tokens() would cut this off after 20 tokens and hide whether the expansion ends by itself,
    // hence the written-out loop with its far higher bound.
    while ((tok = vr::next_token(value)) != -1 && count < 100000) {
        ++count;
        last = tok;
    }
    EXPECT_LT(count, 100000);
    EXPECT_EQ(last, 109);  // the source's own ";" is reached
    vr::reset_compiler();
}

// The chain is stopped also where the look-ahead after the symbol's last word finds the end of
// the text, so that no character of the source itself is read again.
TEST(Lexer, SymbolsComingBackToThemselvesAtTheEndOfTheTextAreStopped)
{
    const char* const sources[] = {
        "#define A\xff A#A",  // as the fuzzer found it
        "#define A e A\nA",
        "#define A x B\n#define B A\nx A",
        "#define A 1 A\n#define B A\nB",
    };
    for (const char* source : sources) {
        vr::reset_compiler();
        vr::set_identifier_folding(1);
        vr::symbol_table_create(0, 1, 500);
        ASSERT_EQ(vr::open_source(source, 0), 0);
        long value;
        int tok, count = 0, stops = 0;
        while ((tok = vr::next_token(value)) != -1 && count < 100000) {
            ++count;
            stops += tok == -7;
        }
        EXPECT_LT(count, 100000) << source;
        // One stop per source: a chain set off again by a character read twice would report -7
        // once more.
        EXPECT_EQ(stops, 1) << source;
    }
    vr::reset_compiler();
}

using SymbolLoopReport = mps_test::MpsFolders;

TEST_F(SymbolLoopReport, TheCompilerReportsTheLoopAndFinishes)
{
    EXPECT_EQ(compile("#define A e A\n1: e \"a\";\nA"),
              "  3: Syntax error at: e\n"
              "  3: Symbols expand too deeply (a symbol may expand to itself).\n"
              "  3: The file ends before the statement does.\n");
}

TEST(Lexer, ConditionsSkipUpToTheirEndifNestedOnesIncluded)
{
    // The inner #endif closes only Y, so c is still skipped. The #define inside the skipped part
    // is not carried out either, which is why Z comes back as the plain identifier z.
    EXPECT_EQ(tokens("#ifdef X\n a\n #ifdef Y\n b\n #endif\n #define Z 1\n c\n#endif\nd Z\n"
                     "#ifndef X\n e1\n#endif\n#define X\n#ifndef X\n f\n#endif\n#ifdef X\ng\n#endif"),
              (std::vector<Tok>{{901, 0, "d"}, {901, 0, "z"}, {901, 0, "e1"}, {901, 0, "g"}}));
    // There is no #else: its # gives -6 and the word is read as an identifier. Undefining an
    // unknown name and a # alone on its line pass without a token.
    auto t = tokens("#else\nx\n#undef nothing\n#\ny");
    EXPECT_EQ(t, (std::vector<Tok>{{-6, 0, ""}, {901, 0, "else"}, {901, 0, "x"}, {901, 0, "y"}}));
}

TEST(Lexer, DirectiveErrors)
{
    struct Case {
        const char* source;
        int code;
    };
    const Case cases[] = {
        {"#define\n", -9},
        {"#define 5\n", -8},
        {"#ifdef include\n", -8},
        {"#define A 1\n#define A 2\n", -11},
        {"#include\n", -14},
        {"#include \"no_such_file.mpz\"\n", -13},
    };
    for (const Case& c : cases) {
        auto t = tokens(c.source);
        ASSERT_FALSE(t.empty()) << c.source;
        EXPECT_EQ(t[0].code, c.code) << c.source;
    }
    std::string many;
    for (int i = 0; i < 501; ++i)
        many += "#define s" + std::to_string(i) + " 1\n";
    // Table 0 has 500 places, so s0 to s499 fit and s500 gives the only token, -10.
    auto t = tokens(many);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].code, -10);
}

TEST(Expressions, ConstantExpressionsAndTheirEnds)
{
    struct Case {
        const char* source;
        int result;  // 0 or -1
        long value;
    };
    // An expression has to end at a comma or colon, so 5 followed by a string fails. 8 - 2 - 1
    // gives 5 because equal operators group from the left; from the right it would be 7. 65536 *
    // 65536 is 2^32, which wraps to 0 before the 1 is added.
    const Case cases[] = {
        {"- 3,", 0, -3},      {"+4:", 0, 4},       {"2 * (3 + 4),", 0, 14}, {"8 - 2 - 1:", 0, 5},
        {"2 + 3 * 4:", 0, 14}, {"2 * 3 + 4:", 0, 10}, {"'A':", 0, 65},        {"((7)):", 0, 7},
        {"5 \"x\"", -1, 0},    {"* 3,", -1, 0},     {"(1 + 2,", -1, 0},      {"x:", -1, 0},
        {"99999999999:", -1, 0}, {"65536 * 65536 + 1:", 0, 1},  // 32-bit numbers wrap
    };
    for (const Case& c : cases) {
        vr::reset_compiler();
        vr::symbol_table_create(0, 1, 500);
        ASSERT_EQ(vr::open_source(c.source, 0), 0);
        long value, result = 0;
        // The parser expects its first token to have been read already and takes it with its
        // value.
        int token = vr::next_token(value);
        EXPECT_EQ(vr::parse_constant_expression(token, value, result, 0), c.result) << c.source;
        if (c.result == 0) {
            EXPECT_EQ(result, c.value) << c.source;
        }
    }
    vr::reset_compiler();
}

TEST(SymbolTables, LimitsAndResults)
{
    vr::reset_compiler();
    // The first argument is the table's number, used again by the inserts below, and the third its
    // number of places. A bad table number has its own code, -17.
    EXPECT_EQ(vr::symbol_table_create(12, 1, 10), -17);
    EXPECT_EQ(vr::symbol_table_create(1, 9, 10), -18);
    EXPECT_EQ(vr::symbol_table_create(1, 1, 16384), -18);
    EXPECT_EQ(vr::symbol_table_create(1, 2, 2), 0);
    EXPECT_EQ(vr::symbol_insert("a", "1", 1), 0);
    // The refused duplicate takes no place: b still fits below as the second of two entries.
    EXPECT_EQ(vr::symbol_insert("a", "2", 1), -16);
    EXPECT_EQ(vr::symbol_table_create(1, 2, 5), -16);  // not empty
    EXPECT_EQ(vr::symbol_insert("b", "2", 1), 0);
    EXPECT_EQ(vr::symbol_insert("c", "3", 1), -15);    // full
    EXPECT_EQ(vr::symbol_delete("b", 1), 0);
    EXPECT_EQ(vr::symbol_delete("b", 1), -23);
    EXPECT_EQ(vr::symbol_insert("c", "3", 1), 0);      // the freed place is used again
    EXPECT_EQ(*vr::symbol_lookup_value("c", 1), "3");
    // An entry of more than 32767 bytes cannot be stored, in a table made on first use.
    // "big" takes 3 + 9 = 12 bytes at the default granularity 4.
    EXPECT_EQ(vr::symbol_insert("big", std::string(32767 - 12 + 1, 'x'), 5), -15);
    // 32755 characters and the 12 bytes make exactly 32767. The refused attempt before it must
    // have left no entry named big, or this insert would give -16.
    EXPECT_EQ(vr::symbol_insert("big", std::string(32767 - 12, 'x'), 5), 0);
    vr::reset_compiler();
}

}  // namespace
