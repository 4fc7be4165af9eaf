// The compiler's function bodies: parameters and declared locals as local symbols, return
// statements, and the declarations and bodies of function sources.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/bytecode.h"
#include "framework/command/compiler.h"
#include "framework/command/compiler_internal.h"
#include "framework/command/name_lookup.h"

namespace vr {

namespace comp {

namespace {

// Turns function source text into byte code in two passes over the same text. The first pass reads
// the headers, notes where each body starts and skips the body; the second restarts the lexer at
// that noted place and compiles one body. Parameters and declared locals share one run of slot
// numbers, and the symbol table is rebuilt from their list after each addition so that later names
// resolve. The list is reached through a file-wide pointer that is set just while a body is being
// compiled, so declarations can be compiled only then. Errors are left pending in the shared
// compiler state and turned into a diagnostic at the end.
struct LocalScope {
    std::vector<SymbolEntry> entries;
    int next_slot = 0;
};
LocalScope* local_scope = nullptr;

// Rebuilds the whole table from the entry list. An empty list gets a blank table, which also hides
// any locals that were installed before.
void install_local_table()
{
    SymbolTable table;
    std::string error;
    if (local_scope->entries.empty()) {
        local_symbols = SymbolTable{};
        return;
    }
    if (!make_symbol_table(local_scope->entries, &table, &error))
        fail(ERR_SYNTAX);
    local_symbols = table;
}

// Doubles as a test for a type word: 0 means the word is no type, and the type codes are nonzero.
// The comparison is case-sensitive.
int type_of_word(const char* w)
{
    if (std::strcmp(w, "int") == 0)
        return TYPE_INT;
    if (std::strcmp(w, "real") == 0)
        return TYPE_REAL;
    if (std::strcmp(w, "char") == 0)
        return TYPE_CHAR;
    return 0;
}

}  // namespace

// Expects the type word as the current token and leaves the token after the semicolon current. The
// one type applies to every name in the comma list.
void compile_declaration()
{
    int type = type_of_word(tok().text);
    advance();
    while (!failed()) {
        if (cur() != TOK_IDENT || tok().overlong || type_of_word(tok().text) || keyword_code(tok().text)) {
            fail(ERR_NAME_EXPECTED);
            return;
        }
        std::string name = tok().text;
        // The list starts with the parameters, so a local can't reuse a parameter's name either.
        for (const SymbolEntry& e : local_scope->entries)
            if (e.name == name) {
                fail(ERR_SYNTAX);
                return;
            }
        // The slot is emitted as one byte, so 255 is the highest. Parameters count too: with 3 of
        // them, 253 slots remain for locals.
        if (local_scope->next_slot > 255) {
            fail(ERR_CODE_SPACE);
            return;
        }
        int slot = local_scope->next_slot++;
        advance();
        int dims = 0;
        // Remembers where the instruction starts, because its type byte is written before the
        // brackets show whether the variable is indexed.
        std::size_t flags_at = static_cast<std::size_t>(compiler.cursor);
        emit_byte(OP_DECLARE);
        emit_byte(type);
        emit_byte(slot);
        // Each size is compiled as an expression with its own terminator, so sizes may be computed
        // when the code runs. A third bracket falls out of the loop and is refused below.
        while (!failed() && cur() == TOK_LBRACKET && dims < 2) {
            advance();
            if (!parse_expression_until(TOK_RBRACKET))
                return;
            emit_byte(BC_TERMINATOR);
            ++dims;
            advance();
        }
        if (failed())
            return;
        if (cur() == TOK_LBRACKET) {
            fail(ERR_SYNTAX);
            return;
        }
        // An indexed declaration thus carries two terminators in either case: a[5] gives the size,
        // a terminator and a second terminator, while a[5][6] gives a terminator after each size.
        // A scalar has none.
        if (dims == 1)
            emit_byte(BC_TERMINATOR);  // no second dimension
        // Patches the type byte, one past the opcode. The bounds test keeps the write inside the
        // unit when space has run out.
        if (dims > 0 && flags_at + 1 < static_cast<std::size_t>(compiler.space))
            compiler.unit[flags_at + 1] = static_cast<std::uint8_t>(type | VAR_INDEXED);
        SymbolEntry entry;
        entry.name = name;
        entry.value.index = static_cast<std::uint16_t>(slot);
        entry.value.flags = static_cast<std::uint8_t>(type | (dims ? VAR_INDEXED : 0));
        entry.value.dimension = dims == 2 ? kDimTwo : dims == 1 ? kDimOne : kDimScalar;
        // Added after its sizes are compiled, so a name is not yet known inside its own brackets,
        // but "int n, a[n]" finds n.
        local_scope->entries.push_back(entry);
        install_local_table();
        if (cur() == TOK_COMMA) {
            advance();
            continue;
        }
        if (cur() != TOK_SEMICOLON) {
            fail(ERR_SYNTAX);
            return;
        }
        advance();
        return;
    }
}

// Checks the statement against the declared result type: a value is required when there is one and
// refused when there is none. The token that ends the statement is left for the caller.
void compile_return()
{
    advance();
    if (failed())
        return;
    if (cur() == TOK_SEMICOLON || cur() == TOK_RBRACE || cur() == TOK_END) {
        if (compiler.function_result != 0) {
            fail(ERR_SYNTAX);
            return;
        }
        emit_byte(OP_END);
        return;
    }
    if (compiler.function_result == 0) {
        fail(ERR_SYNTAX);
        return;
    }
    emit_byte(OP_RETURN);
    // The enclosing list's end token is put back afterwards, since the statements that follow
    // still depend on it.
    int saved_end = compiler.end_token;
    compiler.end_token = TOK_SEMICOLON;
    parse_expression(true);
    compiler.end_token = saved_end;
    emit_byte(BC_TERMINATOR);
}

}  // namespace comp

using namespace comp;

namespace {

// Hands the error number back so that callers can report and return in one step. The position
// stored with the error is preferred; the lexer's present position serves when none was stored. A
// null diagnostic is allowed.
int diagnose(CompileDiagnostic* d, int error, const char* what)
{
    if (d) {
        d->error = error;
        d->line = compiler.error_line ? compiler.error_line : lexer.line;
        d->column = compiler.error_column ? compiler.error_column : lexer_column();
        d->text = what;
        if (compiler.error_name[0]) {
            d->text += " at ";
            d->text += compiler.error_name;
        }
    }
    return error;
}

// Skips a balanced block whose "{" was just read; false at the end of the text.
bool skip_block()
{
    int depth = 1;
    while (depth > 0) {
        int c = next_token();
        if (c == TOK_END || c < 0)
            return false;
        if (c == TOK_LBRACE)
            ++depth;
        else if (c == TOK_RBRACE)
            --depth;
    }
    return true;
}

}  // namespace

int parse_function_declarations(const char* text, std::vector<FunctionDeclaration>* out,
                                CompileDiagnostic* diagnostic)
{
    // Cleared by hand because no unit is begun here; an error left from an earlier compilation
    // would stop the scan at its first token.
    compiler.pending_error = 0;
    compiler.error_line = 0;
    compiler.error_column = 0;
    compiler.error_name[0] = 0;
    lexer_start(text, false, true, 1);
    out->clear();
    while (true) {
        int c = advance();
        if (failed())
            return diagnose(diagnostic, compiler.pending_error, "bad text");
        if (c == TOK_END)
            return 0;
        if (c != TOK_IDENT || std::strcmp(tok().text, "function") != 0)
            return diagnose(diagnostic, fail(ERR_SYNTAX), "\"function\" expected");
        FunctionDeclaration decl;
        decl.line = lexer.line;
        advance();
        // The result type is optional: "function int f" yields int, and "function f" keeps 0,
        // meaning no result.
        if (cur() == TOK_IDENT && type_of_word(tok().text)) {
            decl.result_type = type_of_word(tok().text);
            advance();
        }
        if (cur() != TOK_IDENT || tok().overlong || keyword_code(tok().text) || type_of_word(tok().text))
            return diagnose(diagnostic, fail(ERR_NAME_EXPECTED), "function name expected");
        decl.name = tok().text;
        advance();
        if (cur() != TOK_LPAREN)
            return diagnose(diagnostic, fail(ERR_LPAREN_EXPECTED), "\"(\" expected");
        advance();
        while (!failed() && cur() != TOK_RPAREN) {
            if (cur() != TOK_IDENT || !type_of_word(tok().text))
                return diagnose(diagnostic, fail(ERR_SYNTAX), "parameter type expected");
            FunctionParameter p;
            p.type = type_of_word(tok().text);
            advance();
            if (cur() != TOK_IDENT || tok().overlong || keyword_code(tok().text) || type_of_word(tok().text))
                return diagnose(diagnostic, fail(ERR_NAME_EXPECTED), "parameter name expected");
            p.name = tok().text;
            advance();
            int dims = 0;
            // Parameter brackets must be empty, as in "char s[]". A third pair ends the loop and
            // fails the comma or parenthesis test below.
            while (cur() == TOK_LBRACKET && dims < 2) {
                advance();
                if (cur() != TOK_RBRACKET)
                    return diagnose(diagnostic, fail(ERR_SYNTAX), "\"]\" expected");
                ++dims;
                advance();
            }
            p.shape = dims == 2 ? kShapeTwoDim : dims == 1 ? kShapeOneDim : 0;
            for (const FunctionParameter& q : decl.parameters)
                if (q.name == p.name)
                    return diagnose(diagnostic, fail(ERR_SYNTAX), "parameter named twice");
            decl.parameters.push_back(p);
            // Tested after the append, so 24 parameters pass and the 25th is refused.
            if (decl.parameters.size() > static_cast<std::size_t>(kMaxCallArguments))
                return diagnose(diagnostic, fail(ERR_CODE_SPACE), "more than 24 parameters");
            if (cur() == TOK_COMMA)
                advance();
            else if (cur() != TOK_RPAREN)
                return diagnose(diagnostic, fail(ERR_SYNTAX), "\",\" or \")\" expected");
        }
        if (failed())
            return diagnose(diagnostic, compiler.pending_error, "bad text");
        advance();
        if (cur() != TOK_LBRACE)
            return diagnose(diagnostic, fail(ERR_SYNTAX), "\"{\" expected");
        // Must be taken before the body is skipped, as the second pass starts reading here.
        decl.body_start = lexer.position;
        decl.body_line = lexer.line;
        if (lexer.stack_top != 0)
            return diagnose(diagnostic, fail(ERR_SYNTAX), "bad text");
        for (const FunctionDeclaration& d : *out)
            if (d.name == decl.name)
                return diagnose(diagnostic, fail(ERR_SYNTAX), "function defined twice");
        // Stored before the body is skipped, so after an unclosed body the list still includes
        // that function.
        out->push_back(decl);
        // A lexer error inside the body takes precedence over the plain end-of-text error.
        if (!skip_block())
            return diagnose(diagnostic, fail(lexer.error ? lexer.error : ERR_END_IN_STATEMENTS),
                            "function body not closed");
    }
}

// Needs the same text the declaration was read from, because the body is located by its position
// in it.
int compile_function_body(const char* text, const FunctionDeclaration& declaration,
                          std::vector<std::uint8_t>* code, std::vector<SymbolEntry>* locals,
                          CompileDiagnostic* diagnostic)
{
    std::vector<std::uint8_t> buffer(0x8000);
    compiler_reset(buffer.data(), static_cast<int>(buffer.size()));
    compiler.function_mode = true;
    compiler.function_result = declaration.result_type;
    LocalScope scope;
    local_scope = &scope;
    for (const FunctionParameter& p : declaration.parameters) {
        SymbolEntry e;
        e.name = p.name;
        // Parameters take the first slots in order: for f(int a, real b[]), a gets 0, b gets 1 and
        // the first local gets 2.
        e.value.index = static_cast<std::uint16_t>(scope.next_slot++);
        e.value.flags = static_cast<std::uint8_t>(p.type | (p.shape ? VAR_INDEXED : 0));
        e.value.dimension = p.shape == kShapeTwoDim ? kDimTwo : p.shape == kShapeOneDim ? kDimOne : kDimScalar;
        scope.entries.push_back(e);
    }
    // Every path from here reaches the restore below, so the caller's locals come back after a
    // failure too.
    SymbolTable saved_locals = local_symbols;
    install_local_table();
    lexer_start(text, false, true, declaration.body_line);
    // Set after the lexer is started on the whole text, which moves reading to just past the
    // opening brace.
    lexer.position = declaration.body_start;
    advance();
    // Declarations first, then the statements.
    while (!failed() && cur() == TOK_IDENT && type_of_word(tok().text) && !peek_keyword(0))
        compile_declaration();
    if (!failed())
        parse_statement(TOK_RBRACE, 0, 0, 0);
    // Gives a body that runs off its end without a return a place to stop.
    if (!failed())
        emit_byte(OP_END);
    // Running out of space is checked once here rather than after each byte, and before jumps are
    // patched into incomplete code.
    if (!failed() && compiler.code_full)
        fail(ERR_CODE_SPACE);
    if (!failed())
        resolve_fixups();
    int result = compiler.pending_error;
    if (result == 0) {
        code->assign(buffer.begin(), buffer.begin() + compiler.cursor);
        // The buffer holds 32768 bytes but the limit is 32767, so a completely full one is
        // refused.
        if (code->size() > 0x7fff)
            result = fail(ERR_CODE_SPACE);
        *locals = scope.entries;
    }
    local_symbols = saved_locals;
    // The scope lives on this function's stack, so the pointer must not outlast the call.
    local_scope = nullptr;
    compiler.function_mode = false;
    if (result)
        return diagnose(diagnostic, result, "compile error");
    return 0;
}

}  // namespace vr
