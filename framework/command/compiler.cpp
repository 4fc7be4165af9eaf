// The compiler's tokens, errors and emitters, names, expressions and calls. Statements are in
// compiler_statements.cpp, function bodies in compiler_functions.cpp.
#include "framework/command/compiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/command/bytecode.h"
#include "framework/command/compiler_internal.h"
#include "framework/command/compiler_lists.h"
#include "framework/command/lexer.h"

namespace vr {

// The parse functions share this state and the lexer's current token. Each starts with the token
// it has to parse already read and leaves the first token it did not use, so a caller can go on
// from there.
CompilerState compiler;
int menu_mode = 0;
// Counts the arguments of a typed line that are missing at its end or given as "?". The value -1
// means the count no longer applies, and the code here does not raise it again from there.
int line_answer_count = 0;
bool count_line_answers = false;
bool locals_visible = false;

namespace comp {

// Keeps the first error only: a later call changes nothing and returns the earlier code. That lets
// callers report an error on the way out without hiding its cause. The position and the name, in
// its typed spelling, are taken from the lexer at the moment of the first call.
int fail(int e)
{
    if (compiler.pending_error == 0) {
        compiler.pending_error = e;
        compiler.error_line = lexer.line;
        compiler.error_column = lexer_column();
        if (cur() == TOK_IDENT)
            std::snprintf(compiler.error_name, sizeof compiler.error_name, "%s", tok().written);
        else
            compiler.error_name[0] = 0;
    }
    return compiler.pending_error;
}

// A lexer error met while looking ahead counts as soon as it happened.
bool failed()
{
    if (compiler.pending_error == 0 && lexer.error != 0)
        fail(lexer.error);
    return compiler.pending_error != 0;
}

// Reads the next token; a lexer error becomes the compile error.
int advance()
{
    int c = next_token();
    if (c < 0)
        fail(c);
    return c;
}

// ---- Emitters ----

void emit_byte(int b)
{
    // A full buffer drops the byte and sets a flag but no error, so failed() does not notice it
    // and parsing goes on with the cursor standing still. Whoever uses the code has to look at
    // code_full as well.
    if (compiler.cursor >= compiler.space) {
        compiler.code_full = true;
        return;
    }
    compiler.unit[compiler.cursor++] = static_cast<std::uint8_t>(b);
}

// High byte first, unlike the literals, which are stored low byte first: 0x1234 becomes 12 34.
void emit_word(int w)
{
    emit_byte((w >> 8) & 0xff);
    emit_byte(w & 0xff);
}

// Labels are numbered from 1. The 0 returned when the table is full is ignored by define_label,
// and -1 marks a label that has no position yet.
int new_label()
{
    if (compiler.label_count >= kMaxLabels) {
        compiler.code_full = true;
        return 0;
    }
    ++compiler.label_count;
    compiler.labels[compiler.label_count] = -1;
    return compiler.label_count;
}

void define_label(int label)
{
    if (label > 0)
        compiler.labels[label] = compiler.cursor;
}

// Records the current cursor as the place to patch, so it has to be called directly before the two
// placeholder bytes are emitted.
void add_label_fixup(int label)
{
    if (compiler.fixup_count >= kMaxFixups) {
        compiler.code_full = true;
        return;
    }
    compiler.fixups[compiler.fixup_count++] = {compiler.cursor, label};
}

// With the opcode at position 10 the fixup records 11, and the zero word fills 11 and 12 until the
// label's position is known.
void emit_jump(int opcode, int label)
{
    emit_byte(opcode);
    add_label_fixup(label);
    emit_word(0);
}

// 258 is emitted as the opcode, the type byte and then 2, 1, 0, 0.
void emit_int_literal(std::int32_t v)
{
    emit_byte(BC_LITERAL);
    emit_byte(TYPE_INT);
    std::uint8_t b[4];
    write_le32(b, v);
    for (std::uint8_t x : b)
        emit_byte(x);
}

void emit_real_literal(double v)
{
    emit_byte(BC_LITERAL);
    emit_byte(TYPE_REAL);
    std::uint8_t b[8];
    write_le_double(b, v);
    for (std::uint8_t x : b)
        emit_byte(x);
}

void emit_string_literal(const char* text)
{
    std::size_t n = std::strlen(text);
    // The whole item is checked before its first byte, so a text is never cut in the middle. The
    // fixed part is opcode, kind, two words, NUL and terminator, 8 bytes in all: "AB" takes 10.
    // Unlike emit_byte this raises a compile error at once.
    if (compiler.cursor + static_cast<int>(n) + 8 > compiler.space) {
        compiler.code_full = true;
        fail(ERR_CODE_SPACE);
        return;
    }
    emit_byte(BC_REFERENCE);
    emit_byte(BC_INLINE_TEXT);
    // The length counts the NUL and is therefore at least 1, even for an empty text. A length of 0
    // is left for the string preferences, which put their number into the second word.
    emit_word(static_cast<int>(n + 1));
    emit_word(0);
    for (std::size_t i = 0; i < n; ++i)
        emit_byte(static_cast<unsigned char>(text[i]));
    emit_byte(0);
    emit_byte(BC_TERMINATOR);
}

// ---- Case tables ----

int add_case(CaseTable& table, long long value)
{
    // Errors are returned, not recorded, so the caller has to pass them to fail. The target stored
    // below is the current cursor; a case must therefore be added before the code of its
    // statements is emitted.
    if (value < -32767 || value > 32767)
        return ERR_CASE_RANGE;
    for (int i = 0; i < table.count; ++i)
        if (table.values[i] == value)
            return ERR_DUPLICATE_CASE;
    if (table.count >= kMaxCases)
        return ERR_CODE_SPACE;
    table.values[table.count] = static_cast<std::int16_t>(value);
    table.targets[table.count] = static_cast<std::uint16_t>(compiler.cursor);
    ++table.count;
    return 0;
}

// ---- Names ----

bool overlong_identifier() { return cur() == TOK_IDENT && tok().overlong; }

// Result type of the name with the number-suffix rule, or -1. When rewrite is set and the rule
// applies, the input is rewritten and the current token becomes the name with "_".
int resolve_call_name(bool rewrite);

// The number-suffix rule: letters followed by 1 to 3 digits name the command with the digits
// replaced by "_", the digits becoming its first argument.
int split_identifier_suffix(bool check_only)
{
    const char* name = tok().text;
    int n = static_cast<int>(std::strlen(name));
    if (n < 2 || name[0] == '_' || tok().overlong)
        return -1;
    int d = n;
    // Walks back over the trailing digits: "abc12" has n = 5 and ends with d = 3, which leaves 2
    // digits and the base "abc_".
    while (d > 0 && name[d - 1] >= '0' && name[d - 1] <= '9')
        --d;
    int digits = n - d;
    if (digits < 1 || digits > 3 || d == 0)
        return -1;
    // Only lower-case letters may stand before the digits, so "a1b2" is not split.
    for (int i = 0; i < d; ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z')))
            return -1;
    char base[kMaxIdentifier + 2];
    std::snprintf(base, sizeof base, "%.*s_", d, name);
    int type = resolve_identifier(base);
    if (type < 0)
        return -1;
    int count = resolved_name.command ? resolved_name.command->argument_count
                                      : resolved_name.function->argument_count;
    if (count < 1)
        return -1;
    // The check stops before any token is read, so the input stays as it was; resolved_name,
    // however, already describes the base name.
    if (check_only)
        return type;
    char number[4];
    std::snprintf(number, sizeof number, "%s", name + d);
    ResolvedName saved = resolved_name;
    bool saved_mode = lexer.argument_mode;
    // Outside argument mode a blank does not count as a separator, so an opening parenthesis is
    // found even after one.
    lexer.argument_mode = false;
    Token name_token = tok();
    int next = next_token();
    lexer.argument_mode = saved_mode;
    if (next < 0)
        return fail(next), -1;
    char text[16];
    // The parenthesis already read is replaced by one that has the number behind it. With two or
    // more arguments "abc12(5)" goes on as "(12,5)"; with a single one the number stands alone and
    // the old closing parenthesis ends the list.
    if (next == TOK_LPAREN) {
        std::snprintf(text, sizeof text, "(%s%s", number, count > 1 ? "," : "");
        push_back_text(text);
    } else {
        // The token goes back first so that the number, pushed after it, is read before it. A call
        // that returns a value needs parentheses, so its only argument becomes "(12)"; otherwise
        // "abc12 5" goes on as "12 5".
        push_back_token();
        if (type != 0 && count == 1)
            std::snprintf(text, sizeof text, "(%s)", number);
        else
            std::snprintf(text, sizeof text, "%s ", number);
        push_back_text(text);
    }
    // The look-ahead replaced the current token. It is set back to the name, now in its "_" form,
    // so that the caller sees the base command with its arguments still to be read.
    lexer.token = name_token;
    std::snprintf(lexer.token.text, sizeof lexer.token.text, "%s", base);
    resolved_name = saved;
    return type;
}

int resolve_call_name(bool rewrite)
{
    if (overlong_identifier())
        return -1;
    int type = resolve_identifier(tok().text);
    if (type >= 0)
        return type;
    // A name that exists in full wins over the suffix rule. With rewrite set, -1 can also mean
    // that the look-ahead failed, which is why the call compiler tests failed() before it reports
    // an unknown command.
    return split_identifier_suffix(!rewrite);
}

// ---- Expressions ----

// One expression that must end at the token end, which is left at the cursor. False when it
// failed or stopped at another token (-11).
bool parse_expression_until(int end)
{
    // The end token is saved and put back, on failure too, because brackets can stand inside other
    // brackets or argument lists that have their own.
    int saved_end = compiler.end_token;
    compiler.end_token = end;
    if (!failed())
        parse_expression(true);
    compiler.end_token = saved_end;
    if (failed())
        return false;
    // An expression also stops at a comma or semicolon, so the end still needs checking: "(1, 2)"
    // stops at the comma and is refused.
    if (cur() != end) {
        fail(ERR_SYNTAX);
        return false;
    }
    return true;
}
int compile_command_call(bool nested, int pending_increment);

// Index expressions of a variable with the given dimension code.
void parse_indexes(int dimension)
{
    int wanted = dimension == kDimTwo ? 2 : dimension == kDimOne ? 1 : 0;
    bool saved_mode = lexer.argument_mode;
    for (int k = 0; k < wanted; ++k) {
        if (cur() != TOK_LBRACKET) {
            fail(ERR_TOO_FEW_INDEXES);
            break;
        }
        // Inside the brackets a blank must not separate arguments. The old mode comes back before
        // the token after "]" is read, so that a blank there separates again.
        lexer.argument_mode = false;
        advance();
        if (failed())
            break;
        if (!parse_expression_until(TOK_RBRACKET))
            break;
        // Each index gets its own terminator: a two-dimensional element is the variable, the first
        // index, a terminator, the second index, a terminator.
        emit_byte(BC_TERMINATOR);
        lexer.argument_mode = saved_mode;
        advance();
        if (failed())
            break;
    }
    lexer.argument_mode = saved_mode;
    // Catches an index on a scalar and a third index on a table.
    if (!failed() && cur() == TOK_LBRACKET)
        fail(ERR_SYNTAX);
}

// The flags byte comes first because it decides the width of what follows: a word for a built-in
// or global variable, one byte for a local one. Code that reads this back has to make the same
// test.
void emit_variable(const SymbolRef& sym)
{
    std::uint8_t flags = sym.value.flags;
    emit_byte(flags);
    if (flags & (VAR_BUILTIN | VAR_GLOBAL))
        emit_word(sym.value.index);
    else
        emit_byte(sym.value.index & 0xff);
}

// Both bits have to be set; a variable with only one of them can be assigned.
bool is_read_only(const SymbolRef& sym)
{
    return (sym.value.flags & kSymReadOnly) == kSymReadOnly;
}

// Neither reads a token nor emits code, so it can be used as a test. Local symbols are searched
// only inside a function body or when locals_visible is set.
bool lookup_variable(SymbolRef* sym)
{
    if (cur() != TOK_IDENT || tok().overlong)
        return false;
    return find_symbol(tok().text, locals_visible || compiler.function_mode, sym);
}

// Emits operands and operators in the order they are written, without applying precedence: "a + b
// * c" comes out as a, +, b, *, c, and parentheses become a pair of group bytes. No terminator is
// emitted here; callers that need one add it. A statement passes nested = false, which admits
// commands without a value and a leading "*" on its first operand.
void parse_expression(bool nested)
{
    NestingGuard guard;
    if (!guard.ok)
        return;
    bool first = true;
    while (!failed()) {
        bool at_statement_start = !nested && first;
        bool prefixed = false;
        // Holds the opcode of "++" or "--" until the operand has been emitted. A value set by a
        // prefix also blocks a second one after the operand, so "++a++" is refused.
        int pending_increment = 0;
        // Operand prefix.
        if (cur() == TOK_UNARY || (cur() == TOK_BINARY && (tok().value == OPL_SUB || tok().value == OPL_ADD))) {
            // A plus sign is dropped, while a minus is emitted in front of its operand. Only one
            // sign is taken: the second one in "- -x" reaches the switch below as an operand and
            // fails.
            if (tok().value != OPL_ADD)
                emit_byte(static_cast<int>(tok().value));
            prefixed = true;
            advance();
        } else if (cur() == TOK_INCDEC) {
            // An answer may compute a value but not change a variable, so increments and
            // assignments are refused in this mode.
            if (compiler.answer_mode) {
                fail(ERR_SYNTAX);
                return;
            }
            pending_increment = tok().value == 100 ? BC_PRE_INCREMENT : BC_PRE_DECREMENT;
            compiler.side_effect = true;
            advance();
        }
        if (failed())
            return;
        bool is_variable = false;
        bool is_call = false;
        SymbolRef sym;
        switch (cur()) {
        case TOK_INT:
        case TOK_REAL: {
            // A sign is a prefix of its own, so a negative token value can only mark a number that
            // does not fit.
            if (tok().value < 0) {
                fail(ERR_NUMBER_RANGE);
                return;
            }
            if (pending_increment) {
                fail(ERR_NOT_ASSIGNABLE);
                return;
            }
            if (cur() == TOK_INT)
                emit_int_literal(static_cast<std::int32_t>(tok().value));
            else
                emit_real_literal(tok().real);
            advance();
            // Tested here so that "5 = x" and "5++" report a target that cannot be assigned
            // instead of a general syntax error.
            if (cur() == TOK_ASSIGN || cur() == TOK_INCDEC) {
                fail(ERR_NOT_ASSIGNABLE);
                return;
            }
            break;
        }
        case TOK_LPAREN: {
            emit_byte(BC_GROUP_OPEN);
            // Blanks inside the group do not separate arguments. The mode is put back before the
            // token after ")" is read, so in "(1 + 2) 3" the blank before the 3 still does.
            bool saved_mode = lexer.argument_mode;
            lexer.argument_mode = false;
            advance();
            bool closed = parse_expression_until(TOK_RPAREN);
            lexer.argument_mode = saved_mode;
            if (!closed)
                return;
            emit_byte(BC_GROUP_CLOSE);
            advance();
            if (pending_increment || cur() == TOK_ASSIGN) {
                fail(ERR_NOT_ASSIGNABLE);
                return;
            }
            break;
        }
        case TOK_IDENT: {
            if (at_statement_start && !prefixed && !pending_increment && !peek_keyword(0) && !failed()) {
                // At the start of a statement a command without a value wins over a variable of
                // the same name; one with a value does not, since the variable lookup below comes
                // first for it. This call only checks: the name is resolved again, and rewritten
                // if needed, when the call is compiled.
                int type = resolve_call_name(false);
                if (type == 0) {
                    is_call = true;
                    compile_command_call(nested, 0);
                    break;
                }
            }
            if (lookup_variable(&sym)) {
                is_variable = true;
                emit_variable(sym);
                advance();
                if (failed())
                    return;
                parse_indexes(sym.value.dimension);
                if (failed())
                    return;
                if (pending_increment && is_read_only(sym)) {
                    fail(ERR_READ_ONLY);
                    return;
                }
            } else {
                is_call = true;
                // A call after an operator or a sign counts as nested even in a statement, so a
                // command without a value is refused in "2 + name".
                compile_command_call(nested || !first || prefixed, pending_increment);
            }
            break;
        }
        case TOK_BINARY:
            // The "*" is dropped, since it is the current token and is not put back. The loop then
            // restarts with first still set, so "xeq" is treated as a command at the start of a
            // statement.
            if (at_statement_start && !prefixed && tok().value == OPL_MUL) {
                // "*" at the start of a statement runs the rest as arguments of "xeq".
                push_back_text("xeq ");
                advance();
                continue;
            }
            fail(ERR_SYNTAX);
            return;
        case TOK_STR_PREF:
            fail(ERR_STR_PREF_MISPLACED);
            return;
        case TOK_END:
            fail(ERR_SYNTAX);
            return;
        default:
            fail(ERR_SYNTAX);
            return;
        }
        if (failed())
            return;
        first = false;
        // After the operand.
        if (cur() == TOK_INCDEC) {
            if (!is_variable || pending_increment) {
                fail(ERR_NOT_ASSIGNABLE);
                return;
            }
            if (is_read_only(sym)) {
                fail(ERR_READ_ONLY);
                return;
            }
            if (compiler.answer_mode) {
                fail(ERR_SYNTAX);
                return;
            }
            pending_increment = tok().value == 100 ? BC_POST_INCREMENT : BC_POST_DECREMENT;
            compiler.side_effect = true;
            advance();
            if (failed())
                return;
        }
        // Prefix and postfix opcodes both follow the variable and its indexes; only the opcode
        // tells them apart.
        if (pending_increment)
            emit_byte(pending_increment);
        // The operator byte follows the target, and the right side is parsed by a nested call that
        // takes everything up to the end of the expression: "a = b = 3" is emitted as a, =, b, =,
        // 3.
        if (cur() == TOK_ASSIGN) {
            if (!is_variable || pending_increment || compiler.answer_mode || is_call) {
                fail(ERR_NOT_ASSIGNABLE);
                return;
            }
            if (is_read_only(sym)) {
                fail(ERR_READ_ONLY);
                return;
            }
            emit_byte(static_cast<int>(tok().value));
            compiler.side_effect = true;
            advance();
            if (failed())
                return;
            parse_expression(true);
            return;
        }
        // These tokens end the expression but stay unread; the caller decides whether the one
        // found is allowed. The end token adds one that depends on the context.
        int c = cur();
        if (c == TOK_RBRACKET || c == TOK_COMMA || c == TOK_SEMICOLON || c == TOK_RPAREN || c == TOK_END ||
            c == compiler.end_token)
            return;
        if (c == TOK_BINARY) {
            emit_byte(static_cast<int>(tok().value));
            advance();
            continue;
        }
        fail(ERR_SYNTAX);
        return;
    }
}

// ---- Calls ----

bool argument_list_ends(bool parenthesized)
{
    // The end of the input ends a parenthesized list too. With ")" missing, the arguments left are
    // emitted as not given, and the check after the argument loop then reports the syntax error.
    int c = cur();
    if (parenthesized)
        return c == TOK_RPAREN || c == TOK_END;
    return c == TOK_SEMICOLON || c == TOK_END || (compiler.end_token != 0 && c == compiler.end_token) ||
           c == TOK_RBRACE || c == TOK_RPAREN;
}

// The token after the current one ends an argument (so a variable stands alone).
bool variable_stands_alone(bool parenthesized)
{
    // Looks one token ahead and puts both tokens back, so the input is unchanged for the caller.
    // The current token has to be copied because reading overwrites it.
    Token saved = tok();
    int next = next_token();
    bool alone;
    if (parenthesized)
        alone = next == TOK_COMMA || next == TOK_RPAREN || next == TOK_END;
    else
        alone = next == TOK_COMMA || next == TOK_SEMICOLON || next == TOK_END || next == TOK_RBRACE ||
                next == TOK_RPAREN || (compiler.end_token != 0 && next == compiler.end_token);
    // A negative result is a lexer error, not a token, so there is nothing to put back.
    if (next >= 0)
        push_back_token();
    lexer.token = saved;
    return alone;
}

// The name is emitted without indexes, so the item stands for the variable itself, a whole array
// included, and not for one value.
void emit_reference(const SymbolRef& sym)
{
    emit_byte(BC_REFERENCE);
    emit_variable(sym);
    emit_byte(BC_TERMINATOR);
}

int symbol_shape(const SymbolRef& sym)
{
    return sym.value.dimension == kDimTwo ? kShapeTwoDim : sym.value.dimension == kDimOne ? kShapeOneDim : 0;
}

void compile_string_preferences()
{
    int list = find_list_for_compiler("string_preferences");
    // The list has to be loaded first because the match below works on the current list.
    if (list < 0 || !load_list_for_compiler(list) || current_list_size() == 0) {
        fail(ERR_SYNTAX);
        return;
    }
    bool saved_mode = lexer.argument_mode;
    lexer.argument_mode = false;
    // Each step runs only while nothing has failed, so the first error is kept and control still
    // reaches the line that restores argument mode.
    advance();
    if (!failed() && cur() != TOK_LPAREN)
        fail(ERR_LPAREN_EXPECTED);
    if (!failed())
        advance();
    if (!failed() && cur() != TOK_IDENT && cur() != TOK_STRING)
        fail(cur() == TOK_RPAREN ? ERR_NAME_EXPECTED : ERR_SYNTAX);
    std::string value;
    std::uint32_t bits = 0;
    if (!failed() && !match_current_list(tok().text, &value, &bits))
        fail(ERR_NOT_IN_LIST);
    if (!failed())
        advance();
    if (!failed() && cur() != TOK_RPAREN)
        fail(ERR_SYNTAX);
    lexer.argument_mode = saved_mode;
    if (failed())
        return;
    emit_byte(BC_REFERENCE);
    emit_byte(BC_INLINE_TEXT);
    // A length of 0 marks the item as a preference and not a text; the second word carries the
    // number of the matched entry, so the value "12" gives the words 0 and 12.
    emit_word(0);
    emit_word(std::atoi(value.c_str()) & 0xffff);
    emit_byte(BC_TERMINATOR);
    advance();
}

// One declared argument at the current token. Returns false when the argument list has ended.
void compile_argument(int entry, bool more_follow, bool parenthesized, std::uint32_t* skip_mask,
                      bool* passed_on)
{
    int number = entry & kArgumentNumberMask;
    bool must_be_variable = (entry & kArgumentByReference) != 0;
    const ArgumentDescriptor* record = nullptr;
    // Numbers 0 and 1 have no descriptor, nor has one past the table. The null record then means
    // an untyped argument, with type and shape 0.
    if (number >= 2 && static_cast<std::size_t>(number) < definitions.arguments.size())
        record = &definitions.arguments[static_cast<std::size_t>(number)];
    int type = record ? (record->value_type & 3) : 0;
    int shape = record ? (record->value_type & 0x30) : 0;
    bool is_text = type == TYPE_CHAR && shape == kShapeOneDim;

    bool reference = false;
    // A leading "&" asks for the variable itself. List matching is then skipped, and anything but
    // a variable standing alone is an error.
    if (cur() == TOK_BINARY && tok().value == OPL_AND) {
        reference = true;
        advance();
        if (failed())
            return;
    }
    if (cur() == TOK_STR_PREF) {
        if (must_be_variable) {
            fail(ERR_LITERAL_FOR_VARIABLE);
            return;
        }
        compile_string_preferences();
        return;
    }
    // An argument with a static list: a word or string is matched against it.
    if (record && (record->list & kRefKindMask) == kRefMessage && (cur() == TOK_IDENT || cur() == TOK_STRING) &&
        !reference) {
        SymbolRef sym;
        bool is_var = cur() == TOK_IDENT && lookup_variable(&sym);
        // A variable's name that only begins a longer word ("N-BK7" while n is a variable) is
        // that word where the argument may pass a word on to the next one.
        const bool word_first = is_var && (record->flags & kArgMayPassOn) && more_follow && passed_on &&
                                !variable_stands_alone(parenthesized);
        // Normally a variable wins over a list word of the same name; a quoted string is matched
        // against the list in either case.
        if (!is_var || word_first || cur() == TOK_STRING) {
            std::string value;
            std::uint32_t bits = 0;
            bool matched = load_list_for_compiler(record->list & kRefNumberMask) &&
                           match_current_list(tok().text, &value, &bits);
            if (matched) {
                *skip_mask |= bits;
                if (is_text) {
                    if (must_be_variable) {
                        fail(ERR_LITERAL_FOR_VARIABLE);
                        return;
                    }
                    // The command receives the value stored in the list entry, not the word that
                    // was typed.
                    emit_string_literal(value.c_str());
                    advance();
                    return;
                }
                // A numeric argument: the entry's value text is compiled in place of the word.
                // The lexer stays in argument mode, so that the blank after the word still
                // separates it from the next argument once the value's ")" is read.
                bool saved_mode = lexer.argument_mode;
                std::string text = "(" + value + ")";
                if (push_back_text(text.c_str()) != 0) {
                    fail(ERR_CODE_SPACE);
                    return;
                }
                advance();
                int saved_end = compiler.end_token;
                compiler.end_token = TOK_RPAREN;
                if (!failed())
                    parse_expression(true);
                compiler.end_token = saved_end;
                lexer.argument_mode = saved_mode;
                emit_byte(BC_TERMINATOR);
                return;
            }
            // Without this flag an unmatched word is no error: unless it is passed on below, it is
            // compiled further down as an ordinary text or expression.
            if (record->flags & kArgMustMatchList) {
                fail(ERR_NOT_IN_LIST);
                return;
            }
            // An optional keyword (the "MOD" of a model glass): a word that is not in its list
            // leaves it at its default and is the next argument instead.
            if ((record->flags & kArgMayPassOn) && more_follow && passed_on) {
                // The token stays unread. The caller sees passed_on and tries the same word as the
                // next argument.
                emit_byte(BC_SILENT);
                *passed_on = true;
                return;
            }
        }
    }
    if (is_text) {
        SymbolRef sym;
        // Only a text variable standing alone is passed by reference. When more follows the name,
        // as in "t-5", the characters are taken as a literal text.
        if (cur() == TOK_IDENT && lookup_variable(&sym) && (sym.value.flags & 3) == TYPE_CHAR &&
            sym.value.dimension == kDimOne && variable_stands_alone(parenthesized)) {
            emit_reference(sym);
            advance();
            return;
        }
        if (must_be_variable || reference) {
            fail(reference ? ERR_SYNTAX : ERR_LITERAL_FOR_VARIABLE);
            return;
        }
        std::string text;
        if (cur() == TOK_STRING) {
            text = tok().text;
            advance();
        } else {
            if (read_raw_argument(more_follow) < 0) {
                fail(lexer.error ? lexer.error : ERR_CODE_SPACE);
                return;
            }
            text = tok().text;
            advance();
        }
        if (failed())
            return;
        // This list only supplies skip bits: the text is passed on as typed, and one that does not
        // match is no error.
        if (record && (record->flag_list & kRefNumberMask) != 0 && record->flag_list != 0) {
            std::string value;
            std::uint32_t bits = 0;
            if (load_list_for_compiler(record->flag_list & kRefNumberMask) &&
                match_current_list(text.c_str(), &value, &bits))
                *skip_mask |= bits;
        }
        emit_string_literal(text.c_str());
        return;
    }
    // A numeric or array argument (or an untyped one).
    SymbolRef sym;
    if (cur() == TOK_IDENT && lookup_variable(&sym)) {
        int sym_type = sym.value.flags & 3;
        // A variable of another type or shape is not passed by reference but compiled as an
        // expression, such as an integer scalar where a real is wanted. For an untyped argument,
        // arrays go by reference and scalars by value.
        bool exact = record ? (sym_type == type && symbol_shape(sym) == shape)
                            : (reference || symbol_shape(sym) != 0);
        // "&" also lets through a variable whose type or shape differs from the descriptor.
        if ((exact || reference) && variable_stands_alone(parenthesized)) {
            emit_reference(sym);
            advance();
            return;
        }
    }
    if (reference || must_be_variable) {
        fail(reference ? ERR_SYNTAX : ERR_LITERAL_FOR_VARIABLE);
        return;
    }
    if (cur() == TOK_STRING && !record) {
        // An untyped argument given as a string literal stays a text.
        emit_string_literal(tok().text);
        advance();
        return;
    }
    int saved_end = compiler.end_token;
    parse_expression(true);
    compiler.end_token = saved_end;
    emit_byte(BC_TERMINATOR);
}

// Emits the call opcode, the number of the command or function, and then one item for each
// declared argument: a value, a reference, or a single byte for not given, ask or silent.
// Arguments can contain calls, so this function and the expression parser call each other.
int compile_command_call(bool nested, int pending_increment)
{
    NestingGuard guard;
    if (!guard.ok)
        return compiler.pending_error;
    int type = resolve_call_name(true);
    if (failed())
        return compiler.pending_error;
    if (type < 0)
        return fail(ERR_UNKNOWN_COMMAND);
    if (pending_increment)
        return fail(ERR_NOT_ASSIGNABLE);
    // Copied because a call inside the arguments resolves its own name into the same global.
    ResolvedName name = resolved_name;
    bool builtin = name.command != nullptr;
    int argument_count = builtin ? name.command->argument_count : name.function->argument_count;
    int argument_list = builtin ? name.command->argument_list : name.function->argument_list;

    // A positive menu_mode is a budget of top-level calls: a function, or a built-in without a
    // value that has an alternate handler, uses up one, and another built-in sets it to 0. A
    // nested call clears it too, except for the value -1, which stays as it is.
    if (!nested) {
        if (menu_mode > 0) {
            if (builtin && (type != 0 || name.command->alternate_handler < 0))
                menu_mode = 0;
            else
                --menu_mode;
        }
    } else if (menu_mode != -1) {
        menu_mode = 0;
    }
    if (nested && type == 0)
        return fail(ERR_NO_VALUE_IN_EXPRESSION);
    // The result type is added to the opcode: type 2 gives the base opcode + 2. A function value
    // such as 0x2005 is reduced to its number 5.
    emit_byte((builtin ? BC_CALL_BUILTIN : BC_CALL_FUNCTION) + type);
    emit_word(builtin ? name.value : (name.value & kFunctionNumberMask));
    if (!nested && type == 0)
        compiler.side_effect = true;
    if (builtin && name.command->context_letter) {
        char letter = static_cast<char>(name.command->context_letter);
        // Room is needed only for a letter that is not already on top; "!" removes one. The test
        // comes first because the call below gives no result to check.
        if (letter != '!' && compile_context.top() != letter && compile_context.count >= kMaxContextLetters)
            return fail(ERR_CODE_SPACE);
        apply_compile_context(letter);
    }

    bool saved_mode = lexer.argument_mode;
    int saved_end = compiler.end_token;
    // The token after the name decides the form of the argument list.
    lexer.argument_mode = false;
    // Kept because the look-ahead overwrites the current token; without a parenthesis the name has
    // to be current again.
    Token name_token = tok();
    int next = next_token();
    if (next < 0)
        return fail(next);
    bool parenthesized = next == TOK_LPAREN;
    if (!parenthesized) {
        push_back_token();
        lexer.token = name_token;
        // Without parentheses it would be unclear where the arguments of a call inside an
        // expression end, so a call with a value has to use them.
        if (type != 0 && argument_count > 0) {
            lexer.argument_mode = saved_mode;
            return fail(ERR_LPAREN_EXPECTED);
        }
        if (argument_count > 0) {
            // The token was first read with argument mode off. It has been put back and is now
            // read again, so that the blanks between the arguments arrive as separators.
            lexer.argument_mode = true;
            compiler.end_token = saved_end;
        }
        advance();
        if (argument_count > 0 && cur() == TOK_COMMA)
            advance();  // the blank after the name
    } else {
        compiler.end_token = TOK_RPAREN;
        advance();
    }
    std::uint32_t skip_mask = 0;
    int given = 0;
    bool open_list = false;
    int count = argument_count;
    bool line_ended = false;
    for (int i = 0; i < count && !failed(); ++i) {
        // Once the list is open, further arguments have no index entry and count as untyped. A
        // position outside the index array becomes entry 1, which has no record either.
        int entry = open_list ? 0 : argument_index_entry(argument_list, argument_count, i);
        if (entry < 0)
            entry = 1;
        if (!open_list && (entry & kArgumentNumberMask) == kOpenArgumentList) {
            // The declared count no longer limits the loop; it now runs to the end of the list or
            // to the call limit.
            open_list = true;
            count = kMaxCallArguments;
        }
        // An earlier list match can switch off later arguments: with mask 4 the argument at i = 2
        // gets the silent byte and no token is used for it. The mask covers the first 32 arguments
        // only.
        if (!open_list && i < 32 && (skip_mask >> i) & 1u) {
            emit_byte(BC_SILENT);
            continue;
        }
        // Every declared argument left over still gets its own byte, so the number of items
        // matches the declaration. An open list just stops, since its end byte is emitted after
        // the loop.
        if (argument_list_ends(parenthesized)) {
            if (open_list)
                break;
            emit_byte(BC_NOT_GIVEN);
            line_ended = true;
            // An argument left out by an empty place or a "*" is not counted, only those past the
            // end of the list and those given as "?".
            if (count_line_answers && line_answer_count >= 0)
                ++line_answer_count;
            continue;
        }
        bool more_follow = open_list || i + 1 < count;
        // In an open list the byte of a value left out is the byte that ends the list, so no
        // value may be left out there: "print 3 * 2" would otherwise end the list after the 3
        // and leave the rest to be run as statements.
        bool left_out = cur() == TOK_COMMA ||
                        (cur() == TOK_BINARY && tok().value == OPL_MUL && variable_stands_alone(parenthesized));
        if (left_out && open_list) {
            fail(ERR_STAR_IN_OPEN_LIST);
            break;
        }
        if (cur() == TOK_COMMA) {
            // An empty argument between two separators.
            emit_byte(BC_NOT_GIVEN);
            advance();
            continue;
        }
        if (cur() == TOK_QUESTION) {
            emit_byte(BC_ASK);
            if (count_line_answers && line_answer_count >= 0)
                ++line_answer_count;
            advance();
        } else if (left_out) {
            emit_byte(BC_NOT_GIVEN);
            advance();
        } else {
            bool passed_on = false;
            compile_argument(entry, more_follow, parenthesized, &skip_mask, &passed_on);
            if (passed_on && !failed())
                continue;  // the same word is the next argument
            ++given;
        }
        if (failed())
            break;
        // In argument mode a blank arrives as a comma token, so "1 2" and "1,2" take the same path
        // here.
        if (cur() == TOK_COMMA) {
            advance();
        } else if (!argument_list_ends(parenthesized)) {
            fail(ERR_SYNTAX);
            break;
        }
    }
    // This byte ends an open list: three values are emitted as three items followed by it.
    if (open_list && !failed())
        emit_byte(BC_NOT_GIVEN);
    // Something is left over after the last argument, so the number of answers still wanted cannot
    // be told and the count is given up.
    if (!failed() && count_line_answers && !line_ended && !argument_list_ends(parenthesized) )
        line_answer_count = -1;
    if (!failed()) {
        // A trailing "," or "?" is accepted before the end of the list.
        while (cur() == TOK_COMMA || cur() == TOK_QUESTION)
            advance();
        if (parenthesized) {
            if (cur() != TOK_RPAREN) {
                fail(ERR_SYNTAX);
            } else {
                // Restored before the token after ")" is read, because that token already belongs
                // to the surrounding call or expression: in "f(1) 2" the blank may separate two
                // outer arguments.
                lexer.argument_mode = saved_mode;
                compiler.end_token = saved_end;
                advance();
                // A command without a value has to be followed by the end of its statement. After
                // a call with a value an operator may come, and the expression loop checks that.
                if (!failed() && type == 0) {
                    int c = cur();
                    if (!(c == TOK_COMMA || c == TOK_SEMICOLON || c == TOK_RPAREN || c == TOK_END ||
                          (saved_end != 0 && c == saved_end) || c == TOK_RBRACE || c == TOK_ELSE))
                        fail(ERR_TEXT_AFTER_PAREN);
                }
            }
        } else if (!argument_list_ends(false)) {
            fail(ERR_SYNTAX);
        }
    }
    lexer.argument_mode = saved_mode;
    compiler.end_token = saved_end;
    // More text after a call without parentheses, such as a second statement behind ";", also
    // makes the answer count void.
    if (!parenthesized && count_line_answers && cur() != TOK_END && line_answer_count >= 0 && !failed())
        line_answer_count = -1;
    return compiler.pending_error;
}

}  // namespace comp

}  // namespace vr
