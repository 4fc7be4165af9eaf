// The compiler's statements: each kind of statement by its own function, the labels and jumps
// they lay out, the case tables of switch bodies, and the units that compile_text compiles.
#include <cstring>

#include "framework/command/bytecode.h"
#include "framework/command/compiler.h"
#include "framework/command/compiler_internal.h"
#include "framework/command/name_lookup.h"

namespace vr {

namespace comp {

void compile_empty_statement()
{
    emit_byte(OP_EXPR);
    compiler.side_effect = false;
    // Resolve and emit the call without reading arguments from the input.
    int type = resolve_identifier("_");
    if (type < 0) {
        fail(ERR_UNKNOWN_COMMAND);
        return;
    }
    ResolvedName name = resolved_name;
    bool builtin = name.command != nullptr;
    int count = builtin ? name.command->argument_count : name.function->argument_count;
    emit_byte((builtin ? BC_CALL_BUILTIN : BC_CALL_FUNCTION) + type);
    emit_word(builtin ? name.value : (name.value & kFunctionNumberMask));
    for (int i = 0; i < count && i < kMaxCallArguments; ++i)
        emit_byte(BC_NOT_GIVEN);
    emit_byte(BC_TERMINATOR);
    if (type != 0)
        emit_byte(OP_SHOW_VALUE);
}

namespace {

bool parse_one_statement(int nesting, int continue_label, int break_label, CaseTable* table);

// Expression statements separated by ",", up to end.
void parse_expression_list(int end)
{
    int saved_end = compiler.end_token;
    compiler.end_token = end;
    while (!failed()) {
        emit_byte(OP_EXPR);
        compiler.side_effect = false;
        parse_expression(false);
        if (failed())
            break;
        emit_byte(BC_TERMINATOR);
        if (!compiler.side_effect)
            emit_byte(OP_SHOW_VALUE);
        if (cur() == TOK_COMMA) {
            advance();
            continue;
        }
        break;
    }
    compiler.end_token = saved_end;
}

void parse_condition(int opcode, int label, bool parenthesized)
{
    if (parenthesized) {
        if (cur() != TOK_LPAREN) {
            fail(ERR_LPAREN_EXPECTED);
            return;
        }
        advance();
        if (failed())
            return;
    }
    emit_jump(opcode, label);
    int saved_end = compiler.end_token;
    compiler.end_token = parenthesized ? TOK_RPAREN : TOK_SEMICOLON;
    parse_expression(true);
    compiler.end_token = saved_end;
    if (failed())
        return;
    emit_byte(BC_TERMINATOR);
    if (parenthesized) {
        if (cur() != TOK_RPAREN) {
            fail(ERR_RPAREN_EXPECTED);
            return;
        }
        advance();
    } else if (cur() == TOK_RPAREN) {
        fail(ERR_RPAREN_EXPECTED);
    }
}

// A statement body: a block, ";" or one statement with its ";".
void parse_body(int nesting, int continue_label, int break_label)
{
    if (cur() == TOK_LBRACE) {
        advance();
        if (!failed())
            parse_statement(TOK_RBRACE, nesting, continue_label, break_label);
        if (!failed())
            advance();
        return;
    }
    if (cur() == TOK_SEMICOLON) {
        compile_empty_statement();
        advance();
        return;
    }
    if (cur() == TOK_END) {
        fail(ERR_END_IN_STATEMENTS);
        return;
    }
    bool compound = parse_one_statement(nesting, continue_label, break_label, nullptr);
    if (!failed() && !compound && cur() == TOK_SEMICOLON)
        advance();
}

void compile_switch(int continue_label)
{
    int l_break = new_label();
    int l_table = new_label();
    parse_condition(OP_SWITCH, l_table, true);
    if (failed())
        return;
    if (cur() != TOK_LBRACE) {
        fail(ERR_SYNTAX);
        return;
    }
    advance();
    if (failed())
        return;
    if (l_table <= 1) {
        fail(ERR_CODE_SPACE);
        return;
    }
    // parse_statement allocates the table for a switch body; see there.
    parse_statement(TOK_RBRACE, l_table, continue_label, l_break);
    if (failed())
        return;
    advance();
    define_label(l_break);
}

// "{ statements }": a block inside an if, else or switch body keeps that body's right to break
// and continue; a block directly in a loop body does not.
void compile_block(int nesting, int continue_label, int break_label)
{
    advance();
    if (!failed())
        parse_statement(TOK_RBRACE, nesting ? 1 : 0, continue_label, break_label);
    if (!failed())
        advance();
}

// "while (e) body": L1: JUMP_IF_FALSE L2 e; body; JUMP L1; L2:
void compile_while()
{
    int l1 = new_label(), l2 = new_label();
    define_label(l1);
    advance();
    parse_condition(OP_JUMP_IF_FALSE, l2, true);
    if (failed())
        return;
    parse_body(0, l1, l2);
    emit_jump(OP_JUMP, l1);
    define_label(l2);
}

// "do body while (e)": L1: body; L2: JUMP_IF_TRUE L1 e; L3:
void compile_do()
{
    int l1 = new_label(), l2 = new_label(), l3 = new_label();
    define_label(l1);
    advance();
    if (failed())
        return;
    parse_body(0, l2, l3);
    if (failed())
        return;
    define_label(l2);
    if (cur() != TOK_WHILE) {
        fail(ERR_WHILE_MISSING);
        return;
    }
    advance();
    parse_condition(OP_JUMP_IF_TRUE, l1, true);
    define_label(l3);
}

// "for (init; condition; increment) body": init; L1: JUMP_IF_FALSE L2 condition; JUMP L3;
// L4: increment; JUMP L1; L3: body; JUMP L4; L2:. Without an increment the body jumps back to
// L1; without a condition the increment falls through into the body.
void compile_for()
{
    advance();
    if (failed())
        return;
    if (cur() != TOK_LPAREN) {
        fail(ERR_SYNTAX);
        return;
    }
    advance();
    if (failed())
        return;
    if (cur() != TOK_SEMICOLON)
        parse_expression_list(TOK_SEMICOLON);
    if (failed())
        return;
    if (cur() != TOK_SEMICOLON) {
        fail(ERR_SYNTAX);
        return;
    }
    advance();
    int l1 = new_label(), l2 = new_label();
    define_label(l1);
    bool has_condition = false;
    if (!failed() && cur() != TOK_SEMICOLON) {
        parse_condition(OP_JUMP_IF_FALSE, l2, false);
        has_condition = true;
    }
    if (failed())
        return;
    if (cur() != TOK_SEMICOLON) {
        fail(ERR_SYNTAX);
        return;
    }
    advance();
    if (failed())
        return;
    int k = l1;
    int l3 = 0;
    if (cur() != TOK_RPAREN) {
        l3 = new_label();
        int l4 = new_label();
        emit_jump(OP_JUMP, l3);
        define_label(l4);
        parse_expression_list(TOK_RPAREN);
        if (failed())
            return;
        if (has_condition)
            emit_jump(OP_JUMP, l1);
        k = l4;
    }
    if (cur() != TOK_RPAREN) {
        fail(ERR_SYNTAX);
        return;
    }
    define_label(l3);
    advance();
    if (failed())
        return;
    parse_body(0, k, l2);
    emit_jump(OP_JUMP, k);
    define_label(l2);
}

// "if (e) body [else body]", with a chain of "else if" sharing one end label:
// JUMP_IF_FALSE L_next e; body; JUMP L_end; L_next: else body; L_end:
void compile_if(int continue_label, int break_label)
{
    int l_end = new_label();
    while (true) {
        int l_next = new_label();
        advance();
        parse_condition(OP_JUMP_IF_FALSE, l_next, true);
        if (failed())
            return;
        parse_body(1, continue_label, break_label);
        if (failed())
            return;
        if (cur() != TOK_ELSE) {
            define_label(l_next);
            break;
        }
        emit_jump(OP_JUMP, l_end);
        define_label(l_next);
        advance();
        if (failed())
            return;
        if (cur() == TOK_IF)
            continue;
        parse_body(1, continue_label, break_label);
        break;
    }
    define_label(l_end);
}

// "case N:" directly in a switch body: N is recorded with the offset here.
void compile_case(int nesting, CaseTable* table)
{
    if (nesting <= 1 || !table) {
        fail(ERR_MISPLACED);
        return;
    }
    advance();
    if (failed())
        return;
    bool negative = false;
    if (cur() == TOK_BINARY && (tok().value == OPL_SUB || tok().value == OPL_ADD)) {
        negative = tok().value == OPL_SUB;
        advance();
        if (failed())
            return;
    }
    if (cur() != TOK_INT) {
        fail(ERR_CASE_NOT_INTEGER);
        return;
    }
    if (tok().value < 0) {
        fail(ERR_NUMBER_RANGE);
        return;
    }
    long long value = negative ? -tok().value : tok().value;
    int e = add_case(*table, value);
    if (e) {
        fail(e);
        return;
    }
    advance();
    if (!failed() && cur() != TOK_COLON) {
        fail(ERR_SYNTAX);
        return;
    }
    advance();
}

// "default:" once, directly in a switch body.
void compile_default(int nesting, CaseTable* table)
{
    if (nesting <= 1 || !table || table->has_default) {
        fail(ERR_MISPLACED);
        return;
    }
    table->has_default = true;
    table->default_target = compiler.cursor;
    advance();
    if (!failed() && cur() != TOK_COLON) {
        fail(ERR_SYNTAX);
        return;
    }
    advance();
}

// "break" or "continue": a jump to label, allowed only inside an if, else or switch body
// (nesting not 0) within the loop or switch that defines it.
void compile_loop_exit(int nesting, int label)
{
    if (nesting == 0 || label == 0) {
        fail(ERR_MISPLACED);
        return;
    }
    emit_jump(OP_JUMP, label);
    advance();
}

// One statement by its first token. True for the compound statements and labels, which need no
// ";" after them.
bool parse_one_statement(int nesting, int continue_label, int break_label, CaseTable* table)
{
    NestingGuard guard;
    if (!guard.ok)
        return false;
    switch (cur()) {
    case TOK_LBRACE:
        compile_block(nesting, continue_label, break_label);
        return true;
    case TOK_WHILE:
        compile_while();
        return true;
    case TOK_DO:
        compile_do();
        return false;  // a ";" may follow
    case TOK_FOR:
        compile_for();
        return true;
    case TOK_IF:
        compile_if(continue_label, break_label);
        return true;
    case TOK_SWITCH:
        advance();
        if (!failed())
            compile_switch(continue_label);
        return true;
    case TOK_CASE:
        compile_case(nesting, table);
        return true;
    case TOK_DEFAULT:
        compile_default(nesting, table);
        return true;
    case TOK_BREAK:
        compile_loop_exit(nesting, break_label);
        return false;
    case TOK_CONTINUE:
        compile_loop_exit(nesting, continue_label);
        return false;
    case TOK_IDENT:
        if (compiler.function_mode && std::strcmp(tok().text, "return") == 0) {
            compile_return();
            return false;
        }
        if (compiler.function_mode && (std::strcmp(tok().text, "int") == 0 || std::strcmp(tok().text, "real") == 0 ||
                                       std::strcmp(tok().text, "char") == 0)) {
            // Declarations stand only at the top of a function body (compile_function_body).
            fail(ERR_SYNTAX);
            return false;
        }
        parse_expression_list(compiler.end_token);
        return false;
    default:
        parse_expression_list(compiler.end_token);
        return false;
    }
}

}  // namespace

void parse_statement(int end_token, int nesting, int continue_label, int break_label)
{
    NestingGuard guard;
    if (!guard.ok)
        return;
    CaseTable* table = nullptr;
    CaseTable storage;
    if (nesting > 1) {
        table = &storage;
        if (cur() != end_token && cur() != TOK_CASE && cur() != TOK_DEFAULT) {
            fail(ERR_SWITCH_NEEDS_CASE);
            return;
        }
    }
    int saved_end = compiler.end_token;
    compiler.end_token = end_token;
    while (!failed() && cur() != end_token) {
        if (cur() == TOK_END) {
            fail(ERR_END_IN_STATEMENTS);
            break;
        }
        if (cur() == TOK_SEMICOLON) {
            compile_empty_statement();
            advance();
            continue;
        }
        int first = cur();
        bool compound = parse_one_statement(nesting, continue_label, break_label, table);
        if (failed())
            break;
        bool label = first == TOK_CASE || first == TOK_DEFAULT;
        if (cur() == TOK_SEMICOLON) {
            advance();
        } else if (!(compound || label || cur() == end_token || cur() == TOK_END)) {
            fail(ERR_SYNTAX);
        }
    }
    compiler.end_token = saved_end;
    if (failed() || !table)
        return;
    // End of a switch body: jump over the table, then the table itself.
    emit_jump(OP_JUMP_SWITCH_END, break_label);
    define_label(nesting);
    int table_size = table->count * 4 + 4;
    if (compiler.cursor + table_size > compiler.space) {
        compiler.code_full = true;
        return;
    }
    int after = compiler.cursor + table_size;
    emit_word(table->count);
    emit_word(table->has_default ? table->default_target : after);
    for (int i = 0; i < table->count; ++i) {
        emit_word(static_cast<std::uint16_t>(table->values[i]));
        emit_word(table->targets[i]);
    }
}

bool resolve_fixups()
{
    for (int i = 0; i < compiler.fixup_count; ++i) {
        const auto& f = compiler.fixups[i];
        if (f.label <= 0 || f.label > compiler.label_count || compiler.labels[f.label] < 0) {
            fail(ERR_SYNTAX);
            return false;
        }
        if (f.offset + 2 <= compiler.space)
            write_be16(compiler.unit + f.offset, static_cast<unsigned>(compiler.labels[f.label]));
    }
    return true;
}

}  // namespace comp

using namespace comp;

void compiler_reset(std::uint8_t* code, int space)
{
    compiler.unit = code;
    compiler.space = space;
    compiler.cursor = 0;
    compiler.code_full = false;
    compiler.label_count = 0;
    compiler.fixup_count = 0;
    compiler.pending_error = 0;
    compiler.side_effect = false;
    compiler.end_token = 0;
    compiler.nesting = 0;
    compiler.error_line = 0;
    compiler.error_column = 0;
    compiler.error_name[0] = 0;
    compiler.function_mode = false;
    compiler.function_result = 0;
    begin_compile_context();
}

int compile_text(const char* text, int mode, bool count_lines, int first_line)
{
    lexer_start(text, mode == COMPILE_EXPRESSION, count_lines, first_line);
    compiler.answer_mode = false;
    advance();
    if (mode == COMPILE_EXPRESSION) {
        compiler.answer_mode = true;
        if (!failed()) {
            compiler.end_token = TOK_SEMICOLON;
            parse_expression(true);
            if (!failed()) {
                emit_byte(BC_TERMINATOR);
                if (cur() == TOK_SEMICOLON)
                    advance();
                if (!failed() && cur() != TOK_END)
                    fail(ERR_SYNTAX);
            }
        }
        compiler.answer_mode = false;
    } else {
        if (!failed()) {
            if (cur() == TOK_END)
                compile_empty_statement();
            else
                parse_statement(TOK_END, 0, 0, 0);
        }
        if (!failed() && cur() != TOK_END)
            fail(ERR_SYNTAX);
        emit_byte(OP_END);
    }
    if (!failed() && compiler.code_full)
        fail(ERR_CODE_SPACE);
    if (!failed())
        resolve_fixups();
    return compiler.pending_error;
}

}  // namespace vr
