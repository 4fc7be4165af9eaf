// The command-language interpreter: the statement loop, the expression evaluator with its typed
// arithmetic, variable access, calls of compiled functions with their frames in the data area,
// nested command strings and the cache of compiled command strings.
#pragma once
#include <cstdint>
#include <string>

#include "framework/command/bytecode.h"
#include "framework/command/command_model.h"

namespace vr {

// Run-time error numbers.
enum RunError : int {
    ERR_BAD_OPCODE = -2,
    ERR_CHAR_RANGE = -3,
    ERR_INDEX_RANGE = -4,
    ERR_CALL_DEPTH = -5,
    ERR_CODE_LOAD = -9,
    ERR_NO_ROOM = -10,
    ERR_NOT_AVAILABLE = -14,
    ERR_NO_RESULT = -16,
    ERR_FRAME_FULL = -25,
    ERR_REAL_TOO_LARGE = -26,
    ERR_TEXT_TOO_LONG = -30,
    ERR_DIVISION_BY_ZERO = -36,
    ERR_DIMENSION = -70,
    ERR_NEGATIVE_BASE = -85,
    ERR_NAN_POWER = -3903,
    ERR_REAL_OPERATOR = -175,
    ERR_SHIFT_COUNT = -186,
    ERR_CANCELLED = -9999,
    ERR_BUILTIN_TYPE = -10001,
    ERR_VARIABLE_BYTE = -10003,
};

constexpr int kMaxCommandStringNesting = 20;
constexpr int kMaxCallDepth = 40;
constexpr int kCacheEntries = 30;
constexpr int kBuiltinVariableCount = 4096;

// ---- Run state ----

extern const std::uint8_t* code_cursor;  // the byte being run
extern const std::uint8_t* unit_start;   // jump targets are relative to it
extern const std::uint8_t* unit_end;
extern int pending_error;
// A function number, minus the run depth while a command string runs, or -1 at top level.
extern int current_function;
extern int frame_base;
extern int frame_top;
extern int data_level;
extern int run_depth;
extern int command_string_nesting;
extern std::uint16_t needs_mask;
extern std::uint16_t needs_found;

// The running command and its arguments (set by the built-in command engine for handlers).
extern int current_command;
extern ArgumentCell** arg_vector;
extern int arg_count;
// The command row (or 0x2000 + function) and argument position that messages name.
extern int argument_context_row;
extern int argument_context_position;
// One entry per active built-in or function call.
extern int call_stack[kMaxCallDepth + 2];
extern int call_depth;

struct TypedValue {
    ExpressionValue value;
    int type = 0;  // 0 none
};
extern TypedValue last_expression_value;
extern bool keep_expression_value;
extern int main_state;
extern int argument_capture_mode;

// Built-in variables: an address (null: the lens-item hook computes it) and two dimensions.
struct BuiltinVariable {
    void* address = nullptr;
    std::uint16_t dim1 = 0;
    std::uint16_t dim2 = 0;
    std::uint8_t type = 0;  // element type; 0 = no such variable
};
extern BuiltinVariable builtin_variables[kBuiltinVariableCount];
// Address of lens item n for the indexes, null when out of range (installed by the program).
extern void* (*lens_item_address_hook)(int item, int index1, int index2);
// Address of glass item n, null when out of range.
extern void* (*glass_item_address_hook)(int item);
// Storage of built-in variable n for the indexes (null: reads give 0).
void* builtin_variable_address(int n, int index1, int index2);

// The compiled-line cache.
struct CacheEntry {
    int start = 0;   // offset of the unit in the code area
    int length = 0;
    char name[24] = {};
};
extern CacheEntry compiled_cache[kCacheEntries];
extern int cache_count;  // set to 0 by its owner to empty the cache
// The name of the cache entry whose run failed, for the error message; "" otherwise.
extern char failed_cache_name[24];

// ---- Running ----

// A typed line at top level. Failures are reported once; pending_error is then -9999.
void run_command_line(const char* text);
// Runs a command string from anywhere. mode >= 0 is the needs mask; mode < 0 caches the compiled
// text in the next cache entry, and the text "$$$" re-runs entry -mode. 0 or a message number.
int execute_command_string(const char* text, int mode);
// Compiles and runs while a command runs: mode 2 evaluates one expression into value.
int run_nested_command(int mode, const char* text, ExpressionValue* value, int slot);
// The compile error of the last run_nested_command whose text did not compile (it was reported
// at once and the run gave -9999), 0 when its text compiled. A prompt tells a typing mistake in
// an answer, which asks again, from a cancel by it.
extern int nested_compile_error;

void run_statements(ExpressionValue& value);
void eval_expression(ExpressionValue& value, int minimum_precedence);
// left = left op right. 0 or a message number.
int apply_binary_operator(ExpressionValue& left, int op, const ExpressionValue& right);
// The real power a ** b into out. 0 or a message number.
int power_operator(double a, double b, double* out);
// Decodes the variable at the cursor (with its indexes, increment and assignment); returns the
// address of its storage, null for a built-in without storage (or on failure).
std::uint8_t* eval_variable(ExpressionValue& value);
// Stores value into storage of the given type with the store rules. 0 or a message number.
int store_value(int type, std::uint8_t* address, const ExpressionValue& value);
// An int from a value (reals truncated). 0 or -26.
int value_to_int(const ExpressionValue& value, std::int32_t* out);
void call_mpx_function(ExpressionValue& value);
// Pushes the argument-context row on the call stack and checks condition. 0 or an error.
int enter_call(int condition);
// Frame storage from the data area; null with pending_error -25 when it is full.
std::uint8_t* alloc_frame_storage(int type, int dim1, int dim2);
// The storage of local slot s of the running frame, or null.
std::uint8_t* local_slot_address(int slot);

// Empties frames, calls and the data area, as the start of a top-level line does.
void reset_run_state();

// 24 scratch argument cells for handlers that build an argument vector of their own.
ArgumentCell** reset_value_slots();

// The running command as text: its name, then a blank and the value of each argument from
// first_argument on (reals in the standard format, ints and chars as "%d", texts in quotes).
// An argument asked for only at a prompt (prompt mode 2) whose default is no list entry ends it.
void format_current_command(std::string* out, int first_argument);
// Names the running command by its longest synonym instead of the shortest.
extern bool prefer_long_names;

// One entry of a folder listing for file-name choices: next 0 starts the listing, later calls
// continue it. A folder comes back as a blank and its name (" ." for a name beginning with "."),
// a file when extension1 is "*.*" or its extension equals extension1 or extension2 (the
// patterns without their "*", any case). The end of the listing gives "" and length 0.
void list_directory(int next, std::string* out_text, int* out_length, const char* folder,
                    const char* extension1, const char* extension2);

}  // namespace vr
