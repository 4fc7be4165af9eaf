/*
 * Checks the command compiler through the error numbers it returns, 0 meaning that the text
 * compiled. Typed lines are compiled against a fixture of commands, functions and variables,
 * either as statements or as the single expression of a prompt answer. Whole function sources go
 * through compile_function_sources, which also fills in the function records of a DefinitionSet
 * and gives the line of an error. The generated code is looked at just for declarations and for an
 * empty function; nothing here runs it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/bytecode.h"
#include "framework/command/compiler.h"
#include "framework/command/function_sources.h"
#include "framework/command/interpreter.h"
#include "mpx_fixture.h"

using namespace vr;
using namespace mpxtest;

namespace {

int compile(const std::string& text, int mode = COMPILE_STATEMENTS)
{
    // One area of 32768 bytes serves all calls. The reset before each compile hands it over
    // afresh, so the code of one line takes no room from the next.
    static std::vector<std::uint8_t> area(0x8000);
    compiler_reset(area.data(), static_cast<int>(area.size()));
    return compile_text(text.c_str(), mode, false, 1);
}

class Compiler : public ::testing::Test {
protected:
    // The commands and variables named in the lines, such as put, add, i and ro, come from the
    // fixture. An empty string from the installer means success.
    void SetUp() override { ASSERT_EQ(install_fixture(), ""); }
};

TEST_F(Compiler, EveryErrorNumberHasALineThatProvokesIt)
{
    // Cases 0 to 255 are 256 different values, so it is their number that is refused and not a
    // duplicate.
    std::string many_cases = "switch (i) {";
    for (int k = 0; k < 256; ++k)
        many_cases += " case " + std::to_string(k) + ":";
    many_cases += " }";
    std::string huge = "i = 0";
    for (int k = 0; k < 5000; ++k)
        huge += " + 1";
    // Some rows differ by little. A break that is the whole loop body is refused, even in braces,
    // while one under an if inside the loop compiles in the next test. Case -32768 is refused
    // although it fits 16 bits. Case 99999999999 fails as a number before the case range is looked
    // at, and 'a' repeats case 97 because a character counts as its code.
    struct Case {
        std::string line;
        int error;
    } cases[] = {
        {many_cases, ERR_CODE_SPACE},                       // a 256th case
        {huge, ERR_CODE_SPACE},                             // beyond the unit's code space
        {std::string(300, '(') + "1" + std::string(300, ')'), ERR_NESTING_TOO_DEEP},
        {std::string(300, '{') + std::string(300, '}'), ERR_NESTING_TOO_DEEP},
        {"i = add(" + std::string(250, '(') + "1" + std::string(250, ')') + ", 2)", ERR_NESTING_TOO_DEEP},
        {"put \"" + std::string(254, 'x') + "\"", ERR_CODE_SPACE},  // string literal too long
        {"3 +", ERR_SYNTAX},
        {"i = 1 )", ERR_SYNTAX},
        {"@", ERR_SYNTAX},
        {"for i = 0", ERR_SYNTAX},
        {"i = (1", ERR_SYNTAX},
        {"if (i; j = 1)", ERR_RPAREN_EXPECTED},
        {"for (i = 0; i < 3) j++", ERR_RPAREN_EXPECTED},
        {"nosuch 1", ERR_UNKNOWN_COMMAND},
        {"i = nosuch(1)", ERR_UNKNOWN_COMMAND},
        {"add 1 2", ERR_LPAREN_EXPECTED},
        {"if i j = 1", ERR_LPAREN_EXPECTED},
        {"put str_pref title", ERR_LPAREN_EXPECTED},
        {"i = a", ERR_TOO_FEW_INDEXES},
        {"x = m[1]", ERR_TOO_FEW_INDEXES},
        {"pick purple", ERR_NOT_IN_LIST},
        {"say hi", ERR_NOT_IN_LIST},
        {"put str_pref(nosuch)", ERR_NOT_IN_LIST},
        {"switch (i) { j = 1 }", ERR_SWITCH_NEEDS_CASE},
        {"switch (i) { case x: }", ERR_CASE_NOT_INTEGER},
        {"switch (i) { case 1.5: }", ERR_CASE_NOT_INTEGER},
        {"switch (i) { case 40000: }", ERR_CASE_RANGE},
        {"switch (i) { case -32768: }", ERR_CASE_RANGE},
        {"i = 1e400", ERR_NUMBER_RANGE},
        {"i = 99999999999", ERR_NUMBER_RANGE},
        {"switch (i) { case 99999999999: }", ERR_NUMBER_RANGE},
        {"switch (i) { case 1: case 1: }", ERR_DUPLICATE_CASE},
        {"switch (i) { case 'a': case 97: }", ERR_DUPLICATE_CASE},
        {"while (i) break", ERR_MISPLACED},
        {"while (i) { break }", ERR_MISPLACED},
        {"for (;;) continue", ERR_MISPLACED},
        {"break", ERR_MISPLACED},
        {"if (i) break", ERR_MISPLACED},  // no loop or switch to leave
        {"case 1: j = 1", ERR_MISPLACED},
        {"default: j = 1", ERR_MISPLACED},
        {"switch (i) { default: default: }", ERR_MISPLACED},
        {"switch (i) { case 1: continue }", ERR_MISPLACED},
        {"switch (i) { case 1: { case 2: } }", ERR_MISPLACED},
        {"setv 5", ERR_LITERAL_FOR_VARIABLE},
        {"setv(i + 1)", ERR_LITERAL_FOR_VARIABLE},
        {"i = note(1)", ERR_NO_VALUE_IN_EXPRESSION},
        {"3 = i", ERR_NOT_ASSIGNABLE},
        {"pi() = 1", ERR_NOT_ASSIGNABLE},
        {"i++ = 2", ERR_NOT_ASSIGNABLE},
        {"++3", ERR_NOT_ASSIGNABLE},
        {"(i) = 2", ERR_NOT_ASSIGNABLE},
        {"do { i++ } j = 1", ERR_WHILE_MISSING},
        {"put str_pref()", ERR_NAME_EXPECTED},
        {"note(1) 2", ERR_TEXT_AFTER_PAREN},
        {"if (i) {", ERR_END_IN_STATEMENTS},
        {"put \"open", ERR_END_IN_STATEMENTS},
        {"i = 1 /* open", ERR_END_IN_STATEMENTS},
        {"ro = 1", ERR_READ_ONLY},
        {"ro++", ERR_READ_ONLY},
        {"--ro", ERR_READ_ONLY},
        {"i = str_pref(title)", ERR_STR_PREF_MISPLACED},
    };
    // The message shows the first 60 characters, as some lines here are thousands long.
    for (const Case& c : cases)
        EXPECT_EQ(compile(c.line), c.error) << c.line.substr(0, 60);
    // An unterminated comment or string in an answer (one expression) is -76.
    EXPECT_EQ(compile("1 + /* open", COMPILE_EXPRESSION), ERR_END_IN_EXPRESSION);
    // The same open string gives ERR_END_IN_STATEMENTS when compiled as statements, so the mode
    // decides which number is returned.
    EXPECT_EQ(compile("\"open", COMPILE_EXPRESSION), ERR_END_IN_EXPRESSION);
    // Answers are single expressions without effects.
    EXPECT_EQ(compile("i = 2", COMPILE_EXPRESSION), ERR_NOT_ASSIGNABLE);
    // The two ways to change a variable fail differently: the assignment is seen as one and
    // refused, while ++ does not belong to an answer's syntax at all.
    EXPECT_EQ(compile("i++", COMPILE_EXPRESSION), ERR_SYNTAX);
    // One closing semicolon is accepted, but nothing may follow it.
    EXPECT_EQ(compile("2 * 3;", COMPILE_EXPRESSION), 0);
    EXPECT_EQ(compile("2 * 3; 4", COMPILE_EXPRESSION), ERR_SYNTAX);
}

TEST_F(Compiler, WhatCompiles)
{
    // These lines mark the edges of what is accepted: empty statements, a switch without cases,
    // commands called with and without parentheses, and symbols such as * and ? as command
    // arguments. The last entry is the exception and must fail.
    const char* lines[] = {
        "while (i) { if (j) break; j++ }",  // break inside an if inside the loop
        "while (i) { if (j) { continue } else break }",
        "for (;;) { if (i) break }",
        "switch (i) { case 1: break; case -2: j = 1; default: }",
        "switch (i) { }",
        "i = 1; ; j = 2",
        ";",
        "",
        "   // only a comment",
        "if (i) j = 1; else j = 2",
        "if (i) { j = 1 } else if (j) { j = 2 } else { j = 3 }",
        "do i++; while (i < 3)",
        "i = 'a' + '\\n'",
        "note 2.5; note(i)",
        "put hello 1 2; put(\"x\", 1, 2)",
        "put * 3",
        "put ? 3",
        "put , 3, 4",
        "pick RED",
        "beam12 1.5",
        "beam12(2.5)",
        "i = add(1, 2), j = 3",
        "xeq a file",
        "* a file",
        "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ",
        "i = fact2",  // unknown names stay unknown: see below
    };
    for (const char* line : lines) {
        int e = compile(line);
        // An unknown name used as a value must be reported and not taken as a text.
        if (std::string(line) == "i = fact2")
            EXPECT_EQ(e, ERR_UNKNOWN_COMMAND);
        else
            EXPECT_EQ(e, 0) << line;
    }
}

TEST_F(Compiler, LongNamesNeverNameAShorterCommand)
{
    // 47 characters name the command; 48 whose first 47 are the same name nothing.
    EXPECT_EQ(compile(std::string(47, 'q')), 0);
    // A compiler that cut names to 47 characters would find the command here. The longer name is
    // tried as a command, with parentheses, as a value and in a direct lookup, so that each way to
    // a name is covered.
    EXPECT_EQ(compile(std::string(48, 'q')), ERR_UNKNOWN_COMMAND);
    EXPECT_EQ(compile(std::string(60, 'q') + "()"), ERR_UNKNOWN_COMMAND);
    EXPECT_EQ(compile("i = " + std::string(48, 'q')), ERR_UNKNOWN_COMMAND);
    EXPECT_EQ(lookup_name(std::string(48, 'q').c_str()), -1);
}

TEST_F(Compiler, ArgumentCountsOfTypedLines)
{
    // The count is kept just while this switch is on. It is global, so it is turned off again at
    // the end.
    count_line_answers = true;
    line_answer_count = 0;
    EXPECT_EQ(compile("put"), 0);
    // put takes three arguments and none is given, so three answers are needed.
    EXPECT_EQ(line_answer_count, 3);
    line_answer_count = 0;
    EXPECT_EQ(compile("put x ?"), 0);
    // The x is given. The question mark and the argument left out after it make two answers.
    EXPECT_EQ(line_answer_count, 2);
    line_answer_count = 0;
    EXPECT_EQ(compile("put x 1 2; i = 1"), 0);
    // A line with a second statement gives -1 rather than a count, although nothing is missing
    // from it.
    EXPECT_EQ(line_answer_count, -1);
    count_line_answers = false;
}

}  // namespace

namespace {

TEST(FunctionSources, ErrorsNameTheirLine)
{
    struct Case {
        const char* source;
        int line;
        int error;
    } cases[] = {
        {"function int f(int n) {\n  return n + ;\n}", 2, ERR_SYNTAX},
        {"function f() {\n int k;\n k = 1;\n int j;\n}", 4, ERR_SYNTAX},  // declarations come first
        {"function int f() {\n return;\n}", 2, ERR_SYNTAX},                  // a value is declared
        {"function f() {\n return 1;\n}", 2, ERR_SYNTAX},                    // none is declared
        {"function int f(int n, real n) { return 1; }", 1, ERR_SYNTAX},
        {"function int f() {\n  i = 1;\n", 3, ERR_END_IN_STATEMENTS},
        {"\n\nfunction int put() { return 1; }", 3, ERR_SYNTAX},  // the name is a command's
        {"function int g() { return nosuch(1); }", 1, ERR_UNKNOWN_COMMAND},
        {"function int g() { return 1; }\nfunction int g() { return 2; }", 2, ERR_SYNTAX},
        {"int g() { return 1; }", 1, ERR_SYNTAX},
        {"function int g() { int b[2][3][4]; return 1; }", 1, ERR_SYNTAX},
    };
    for (const Case& c : cases) {
        // Each source gets a fresh fixture and a fresh set, so that functions added by one case
        // cannot clash with names in the next.
        ASSERT_EQ(install_fixture(), "");
        DefinitionSet set;
        set.version = "1.00";
        CommandRecord r;
        // This makes put a command, which is why the source that declares a function of that name
        // is refused.
        set_command(set, 0, "put", r);
        add_global(set, "i", TYPE_INT);
        std::vector<CompiledFunction> out;
        FunctionSourceError e;
        EXPECT_EQ(compile_function_sources({{"src.mpz", c.source}}, set, &out, &e), -1) << c.source;
        EXPECT_EQ(e.line, c.line) << c.source;
        EXPECT_EQ(e.error, c.error) << c.source;
    }
}

TEST(FunctionSources, ParametersAndLocalsTakeSlotsInOrder)
{
    // Parameters take the first slots and locals go on from there in the order they are declared:
    // n, v and t have 0 to 2, then sum, grid and k have 3 to 5. Two names in one declaration still
    // get a slot each.
    DefinitionSet set;
    set.version = "1.00";
    CommandRecord r;
    set_command(set, 0, "_", r);
    std::vector<CompiledFunction> out;
    FunctionSourceError e;
    const char* src = "function real f(int n, real v[], char t[]) {\n"
                      "  real sum, grid[n][2];\n  int k;\n  sum = v[0] + t[0];\n  return sum;\n}\n"
                      "function g() { }\n";
    ASSERT_EQ(compile_function_sources({{"src.mpz", src}}, set, &out, &e), 0) << e.text;
    ASSERT_EQ(out.size(), 2u);
    // An array has VAR_INDEXED added to its type, and its dimension tells v[] from grid[n][2]. The
    // size itself is not part of the symbol, as n is known only when the function is called.
    struct Want {
        const char* name;
        int slot, flags, dimension;
    } want[] = {
        {"n", 0, TYPE_INT, kDimScalar},   {"v", 1, TYPE_REAL | VAR_INDEXED, kDimOne},
        {"t", 2, TYPE_CHAR | VAR_INDEXED, kDimOne}, {"sum", 3, TYPE_REAL, kDimScalar},
        {"grid", 4, TYPE_REAL | VAR_INDEXED, kDimTwo}, {"k", 5, TYPE_INT, kDimScalar},
    };
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(out[0].locals.size(), std::size(want));
    for (std::size_t k = 0; k < std::size(want); ++k) {
        EXPECT_EQ(out[0].locals[k].name, want[k].name);
        EXPECT_EQ(out[0].locals[k].value.index, want[k].slot);
        EXPECT_EQ(out[0].locals[k].value.flags, want[k].flags);
        EXPECT_EQ(out[0].locals[k].value.dimension, want[k].dimension);
    }
    // The declarations are the first statements: OP_DECLARE flags slot [dimensions].
    const std::vector<std::uint8_t>& code = out[0].code;
    ASSERT_GE(code.size(), 3u);
    EXPECT_EQ(code[0], OP_DECLARE);
    EXPECT_EQ(code[1], TYPE_REAL);
    // Slot 3 is sum, the first local. The parameters in slots 0 to 2 have no declaration in the
    // code before it.
    EXPECT_EQ(code[2], 3);
    // A function without statements is its end.
    EXPECT_EQ(out[1].code, std::vector<std::uint8_t>{OP_END});
    // The records carry the declared types.
    EXPECT_EQ(set.functions[0].result, TYPE_REAL);
    // The three parameters are counted and the locals are not.
    EXPECT_EQ(set.functions[0].argument_count, 3);
    EXPECT_EQ(set.functions[0].code_length, static_cast<std::int16_t>(code.size()));
}

}  // namespace
