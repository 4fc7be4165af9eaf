// What the parts of the compiler share: tokens, errors and emitters, expressions and calls
// (compiler.cpp), statements (compiler_statements.cpp) and function bodies
// (compiler_functions.cpp).
#pragma once
#include <cstdint>

#include "framework/command/compiler.h"
#include "framework/command/lexer.h"

namespace vr::comp {

inline Token& tok() { return lexer.token; }
inline int cur() { return lexer.token.code; }

// Records the first compile error with its position; returns the error kept.
int fail(int e);
// True once the compile has failed (a lexer error met while looking ahead counts too).
bool failed();
// Reads the next token; a lexer error becomes the compile error.
int advance();

// ---- Emitters ----
void emit_byte(int b);
void emit_word(int w);  // big-endian
int new_label();
void define_label(int label);
void add_label_fixup(int label);
// opcode and a two-byte target fixed up to label at the end of the unit.
void emit_jump(int opcode, int label);

// The case table of a switch body, copied into the code after the body.
struct CaseTable {
    int count = 0;
    int default_target = 0;
    bool has_default = false;
    std::int16_t values[kMaxCases] = {};
    std::uint16_t targets[kMaxCases] = {};
};
// Records value at the current offset. 0 or a compile error.
int add_case(CaseTable& table, long long value);

// Counts one level of nesting for its lifetime; ok is false (and the compile failed) past the
// deepest nesting a text may have.
struct NestingGuard {
    bool ok;
    NestingGuard() : ok(++compiler.nesting <= kMaxCompileNesting)
    {
        if (!ok)
            fail(ERR_NESTING_TOO_DEEP);
    }
    ~NestingGuard() { --compiler.nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// ---- Expressions and calls ----
// One expression; nested is false at the start of a statement, where a command without a value
// is a call and "*" runs the rest through "xeq".
void parse_expression(bool nested);
// One expression that must end at the token end, which is left current. False when it failed
// or stopped at another token (-11).
bool parse_expression_until(int end);

// ---- Statements ----
// Statements up to end_token. nesting: 0 a loop body, 1 an if, else or block within one, above
// 1 the body of a switch whose case-table label it is.
void parse_statement(int end_token, int nesting, int continue_label, int break_label);
// The empty statement: a call of the command named "_".
void compile_empty_statement();
// Each jump's two bytes receive its label's offset. False (-11) for a label never defined.
bool resolve_fixups();

// ---- Function bodies ----
// "int a, b[10], m[2][3];" at the top of a function body.
void compile_declaration();
// "return expression;" or "return;".
void compile_return();

}  // namespace vr::comp
