// The lexer of the command language: tokens of command lines, command strings and function
// sources, with the push-back stack on which the compiler rewrites its input, argument mode
// (blank-separated command arguments) and raw text arguments.
#pragma once
#include <cstdint>

namespace vr {

// Token codes. Punctuation tokens use the byte the compiler emits for them.
enum TokenCode : int {
    TOK_END = 900,
    TOK_IDENT = 901,
    TOK_INT = 902,  // also a character literal
    TOK_REAL = 903,
    TOK_STRING = 904,
    TOK_WHILE = 9,
    TOK_DO = 10,
    TOK_CONTINUE = 11,
    TOK_BREAK = 12,
    TOK_IF = 13,
    TOK_ELSE = 14,
    TOK_FOR = 15,
    TOK_SWITCH = 16,
    TOK_CASE = 17,
    TOK_DEFAULT = 18,
    TOK_STR_PREF = 28,
    TOK_UNARY = 304,   // "!" or "~"
    TOK_BINARY = 305,  // also "+" and "-" before an operand
    TOK_ASSIGN = 306,
    TOK_INCDEC = 308,  // "++" or "--"
    TOK_QUESTION = 97,
    TOK_LBRACE = 102,
    TOK_RBRACE = 103,
    TOK_LBRACKET = 104,
    TOK_RBRACKET = 105,
    TOK_COMMA = 106,  // also the separator between command arguments in argument mode
    TOK_DOT = 107,
    TOK_COLON = 108,
    TOK_SEMICOLON = 109,
    TOK_LPAREN = 124,
    TOK_RPAREN = 125,
    TOK_QUOTE = 39,
};

constexpr int kMaxIdentifier = 47;   // longest name the tables hold
constexpr int kMaxTokenText = 253;   // string literals and raw arguments
constexpr int kPushBackCapacity = 2048;

// Compile errors the lexer reports (message numbers).
constexpr int kErrTooLong = -10;
constexpr int kErrSyntax = -11;
constexpr int kErrEndInStatements = -75;
constexpr int kErrEndInExpression = -76;

struct Token {
    int code = TOK_END;
    // Identifiers lower-cased (at most 47 characters), strings and raw arguments as read.
    char text[kMaxTokenText + 3] = {};
    char written[kMaxIdentifier + 1] = {};  // an identifier as written
    // Length of an identifier or string, value of an integer or character, length of a real's
    // text, code letter of an operator; -1 for a number out of range.
    std::int64_t value = 0;
    double real = 0.0;
    bool overlong = false;  // an identifier longer than 47 characters: it names nothing
    // The source characters of the token, for pushing it back (at most 253 kept).
    char raw[kMaxTokenText + 3] = {};
    int raw_length = 0;
};

struct LexerState {
    const char* source = "";
    std::int64_t position = 0;
    char stack[kPushBackCapacity] = {};
    int stack_top = 0;
    Token token;
    bool argument_mode = false;
    bool expression_unit = false;  // unterminated text is -76 rather than -75
    bool count_lines = false;
    int line = 1;
    std::int64_t line_start = 0;  // source position where the current line began
    int error = 0;                // first lexer error of the unit
    bool last_from_stack = false;
};

extern LexerState lexer;

// Starts reading text (NUL-terminated); empties the push-back stack and the error.
void lexer_start(const char* text, bool expression_unit, bool count_lines, int first_line);
int next_token();
// Looks at the token after the current identifier without consuming it. With wanted 0: 1 when it
// is "[", an assignment or "++"/"--"; otherwise 1 when it has the wanted code.
int peek_keyword(int wanted);
int push_back_text(const char* text);
int push_back_token();
int push_back_string(const char* text);
// Reads a raw text argument starting with the current token; the text becomes a string token.
int read_raw_argument(bool more_follow);
// Decodes backslash escapes b f n r t v in place; other backslashes stay.
void decode_escapes(char* text);
char escape_char(char c);
// Keyword code of a lower-case identifier, or 0.
int keyword_code(const char* name);
// Operator of up to 3 characters: token code and code letter, or 0 when text is no operator.
int operator_code(const char* text, int length, int* letter);
// Column (from 1) of the read position in the current line.
int lexer_column();

}  // namespace vr
