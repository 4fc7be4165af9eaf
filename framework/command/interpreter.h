// The command-language interpreter: the statement loop, the expression evaluator with its typed
// arithmetic, variable access, calls of compiled functions with their frames in the data area,
// nested command strings and the cache of compiled command strings.
#pragma once
#include <cstdint>
#include <string>

#include "framework/command/bytecode.h"
#include "framework/command/command_model.h"
#include "framework/command/compiler.h"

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

struct TypedValue {
    ExpressionValue value;
    int type = 0;  // 0 none
};

// The compiled-line cache.
struct CacheEntry {
    int start = 0;   // offset of the unit in the code area
    int length = 0;
    char name[24] = {};
};

// A compile unit of command lines in the first 0x8000 bytes of the code area.
struct CompileUnit {
    int start = 0;
    int length = 0;
};

// Everything the interpreter keeps between the steps of a run, in one place. The loop in
// interpreter.cpp works on a local copy of the code position and stores it here only across
// what reads the code itself (built-in and function calls, the general variable decoder), the
// way a register machine saves its program counter before it calls out.
struct RunState {
    const std::uint8_t* code_cursor = nullptr;  // the byte being run
    const std::uint8_t* unit_start = nullptr;   // jump targets are relative to it
    const std::uint8_t* unit_end = nullptr;
    int pending_error = 0;
    // A function number, minus the run depth while a command string runs, or -1 at top level.
    int current_function = -1;
    int frame_base = 0;
    int frame_top = 0;
    int data_level = 0;
    int run_depth = 0;
    int command_string_nesting = 0;
    std::uint16_t needs_mask = 0;
    std::uint16_t needs_found = 0;
    // The command row (or 0x2000 + function) and argument position that messages name.
    int argument_context_row = -1;
    int argument_context_position = -1;
    // One entry per active built-in or function call.
    int call_stack[kMaxCallDepth + 2] = {};
    int call_depth = 0;
    TypedValue last_expression_value;
    bool keep_expression_value = false;
    // Active compile units of command lines, and whether a top-level line runs (command strings
    // then run nested inside it).
    CompileUnit units[kMaxCompileUnits];
    int unit_count = 0;
    bool line_running = false;
    // The definitions' global pointers and frame slots as raw arrays, taken when a run starts
    // (the definitions change only between commands).
    std::uint8_t* const* global_table = nullptr;
    std::size_t global_table_size = 0;
    void* const* slot_table = nullptr;
    // Escape polling: steps left to the next clock read, and the time of the last poll.
    int steps_to_clock_read = 0;
    std::int64_t last_escape_poll_ns = 0;
    CacheEntry compiled_cache[kCacheEntries];
    int cache_count = 0;  // set to 0 by its owner to empty the cache
    // The name of the cache entry whose run failed, for the error message; "" otherwise.
    char failed_cache_name[24] = {};
    // The compile error of the last run_nested_command whose text did not compile (it was
    // reported at once and the run gave -9999), 0 when its text compiled. A prompt tells a
    // typing mistake in an answer, which asks again, from a cancel by it.
    int nested_compile_error = 0;
};
extern RunState run_state;

// The run state's fields under the names the rest of the program reads them by.
inline constexpr auto& code_cursor = run_state.code_cursor;
inline constexpr auto& unit_start = run_state.unit_start;
inline constexpr auto& unit_end = run_state.unit_end;
inline constexpr auto& pending_error = run_state.pending_error;
inline constexpr auto& current_function = run_state.current_function;
inline constexpr auto& frame_base = run_state.frame_base;
inline constexpr auto& frame_top = run_state.frame_top;
inline constexpr auto& data_level = run_state.data_level;
inline constexpr auto& run_depth = run_state.run_depth;
inline constexpr auto& command_string_nesting = run_state.command_string_nesting;
inline constexpr auto& needs_mask = run_state.needs_mask;
inline constexpr auto& needs_found = run_state.needs_found;
inline constexpr auto& argument_context_row = run_state.argument_context_row;
inline constexpr auto& argument_context_position = run_state.argument_context_position;
inline constexpr auto& call_stack = run_state.call_stack;
inline constexpr auto& call_depth = run_state.call_depth;
inline constexpr auto& last_expression_value = run_state.last_expression_value;
inline constexpr auto& keep_expression_value = run_state.keep_expression_value;
inline constexpr auto& compiled_cache = run_state.compiled_cache;
inline constexpr auto& cache_count = run_state.cache_count;
inline constexpr auto& failed_cache_name = run_state.failed_cache_name;
inline constexpr auto& nested_compile_error = run_state.nested_compile_error;

// The running command and its arguments (set by the built-in command engine for handlers).
extern int current_command;
extern ArgumentCell** arg_vector;
extern int arg_count;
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
// What the interpreter needs of the lens: the address of lens item n for the indexes, null when
// out of range (null: every lens item reads as absent).
struct InterpreterHooks {
    void* (*lens_item_address)(int item, int index1, int index2) = nullptr;
};
extern InterpreterHooks interpreter_hooks;
// Storage of built-in variable n for the indexes (null: reads give 0).
void* builtin_variable_address(int n, int index1, int index2);

// ---- Running ----

// A typed line at top level. Failures are reported once; pending_error is then -9999.
void run_command_line(const char* text);
// Runs a command string from anywhere. mode >= 0 is the needs mask; mode < 0 caches the compiled
// text in the next cache entry, and the text "$$$" re-runs entry -mode. 0 or a message number.
int execute_command_string(const char* text, int mode);
// Compiles and runs while a command runs: mode 2 evaluates one expression into value.
int run_nested_command(int mode, const char* text, ExpressionValue* value, int slot);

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

}  // namespace vr
