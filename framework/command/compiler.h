// The command-language compiler: one pass, recursive descent, from command lines, command
// strings, prompt answers and function bodies to byte code. Jumps go to numbered labels that are
// fixed up at the end of the unit; names are resolved at compile time to built-in commands,
// functions and variables of the loaded definitions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/command/command_model.h"
#include "framework/command/lexer.h"
#include "framework/command/name_lookup.h"

namespace vr {

constexpr int kMaxLabels = 1024;
constexpr int kMaxFixups = 1024;
constexpr int kMaxCases = 255;
constexpr int kMaxCompileUnits = 30;
constexpr int kMaxCallArguments = 24;
// Deepest nesting of groups, blocks and statements in one text; deeper text is refused
// before it can exhaust the stack (ERR_NESTING_TOO_DEEP).
constexpr int kMaxCompileNesting = 200;

// Compile error numbers.
enum CompileError : int {
    ERR_CODE_SPACE = -10,
    ERR_SYNTAX = -11,
    ERR_RPAREN_EXPECTED = -12,
    ERR_UNKNOWN_COMMAND = -13,
    ERR_LPAREN_EXPECTED = -18,
    ERR_TOO_FEW_INDEXES = -19,
    ERR_NOT_IN_LIST = -21,
    ERR_SWITCH_NEEDS_CASE = -27,
    ERR_CASE_NOT_INTEGER = -28,
    ERR_CASE_RANGE = -33,
    ERR_NUMBER_RANGE = -41,
    ERR_DUPLICATE_CASE = -42,
    ERR_MISPLACED = -44,
    ERR_LITERAL_FOR_VARIABLE = -46,
    ERR_NO_VALUE_IN_EXPRESSION = -49,
    ERR_NOT_ASSIGNABLE = -51,
    ERR_WHILE_MISSING = -52,
    ERR_NAME_EXPECTED = -53,
    ERR_TEXT_AFTER_PAREN = -67,
    ERR_END_IN_STATEMENTS = -75,
    ERR_END_IN_EXPRESSION = -76,
    ERR_READ_ONLY = -84,
    ERR_STR_PREF_MISPLACED = -156,
    ERR_NESTING_TOO_DEEP = -3900,
    ERR_STAR_IN_OPEN_LIST = -3901,
};

// What kind of text a unit holds.
enum CompileMode : int {
    COMPILE_STATEMENTS = 1,
    COMPILE_EXPRESSION = 2,  // one expression and 109 (answers, conditions)
};

struct CompilerState {
    std::uint8_t* unit = nullptr;  // where the unit's code goes
    int space = 0;                 // bytes the unit may use
    int cursor = 0;                // bytes written
    bool code_full = false;
    int labels[kMaxLabels + 1] = {};
    int label_count = 0;
    struct Fixup {
        int offset;
        int label;
    } fixups[kMaxFixups] = {};
    int fixup_count = 0;
    int pending_error = 0;
    bool answer_mode = false;
    bool function_mode = false;   // a function body: locals, declarations and return
    int function_result = 0;      // declared result type of the function being compiled
    bool side_effect = false;
    int end_token = 0;            // end token of the enclosing list
    int nesting = 0;
    int error_line = 0;
    int error_column = 0;
    char error_name[kMaxIdentifier + 1] = {};  // the identifier as written, when one was current
};
extern CompilerState compiler;

// Shared with the main loop and the argument dialogs.
extern int menu_mode;          // > 0 counts statement-level calls of a menu command
extern int line_answer_count;  // answers a typed line leaves to be asked; -1 = not countable
extern bool count_line_answers;
extern bool locals_visible;    // the pause prompt lets lines see the caller's locals

// Starts a unit writing into code[0 .. space).
void compiler_reset(std::uint8_t* code, int space);
// Compiles text into the unit begun by compiler_reset; fixups resolved on success.
// Returns 0 or the compile error. A statements unit ends with OP_END.
int compile_text(const char* text, int mode, bool count_lines, int first_line);

// ---- Functions of code files ----

struct FunctionParameter {
    std::string name;
    int type = 0;   // 1 int, 2 real, 3 char
    int shape = 0;  // 0 scalar, 0x10 one-dimensional (a text for char), 0x20 two-dimensional
};

struct FunctionDeclaration {
    std::string name;
    int result_type = 0;
    std::vector<FunctionParameter> parameters;
    int line = 0;                // line of the declaration
    std::int64_t body_start = 0; // source position just after the body's "{"
    int body_line = 0;
};

struct CompileDiagnostic {
    int error = 0;  // message number
    int line = 0;
    int column = 0;
    std::string text;  // a short description for the compiler's error file
};

// Reads the function declarations of a source text (bodies skipped). 0 or a compile error.
int parse_function_declarations(const char* text, std::vector<FunctionDeclaration>* out,
                                CompileDiagnostic* diagnostic);
// Compiles one function body to byte code. The loaded definitions must already name every
// command, function and global the body uses (the declared functions included). locals gets the
// local symbols (parameters, then declared locals by slot).
int compile_function_body(const char* text, const FunctionDeclaration& declaration,
                          std::vector<std::uint8_t>* code, std::vector<SymbolEntry>* locals,
                          CompileDiagnostic* diagnostic);

}  // namespace vr
