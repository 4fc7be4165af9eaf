#include "framework/command/interpreter.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "framework/command/builtin_call.h"
#include "framework/command/code_files.h"
#include "framework/command/compiler.h"
#include "framework/command/conditions.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "platform/files.h"
#include "platform/ui_headless.h"

namespace vr {

const std::uint8_t* code_cursor = nullptr;
const std::uint8_t* unit_start = nullptr;
const std::uint8_t* unit_end = nullptr;
int pending_error = 0;
int current_function = -1;
int frame_base = 0;
int frame_top = 0;
int data_level = 0;
int run_depth = 0;
int command_string_nesting = 0;
std::uint16_t needs_mask = 0;
std::uint16_t needs_found = 0;
int current_command = -1;
ArgumentCell** arg_vector = nullptr;
int arg_count = 0;
int argument_context_row = -1;
int argument_context_position = -1;
int call_stack[kMaxCallDepth + 2] = {};
int call_depth = 0;
TypedValue last_expression_value;
bool keep_expression_value = false;
int main_state = 0;
int argument_capture_mode = 0;
BuiltinVariable builtin_variables[kBuiltinVariableCount];
void* (*lens_item_address_hook)(int, int, int) = nullptr;
void* (*glass_item_address_hook)(int) = nullptr;
CacheEntry compiled_cache[kCacheEntries];
int cache_count = 0;
char failed_cache_name[24] = {};

namespace {

// Compile units of command lines in the first 0x8000 bytes of the code area.
struct Unit {
    int start;
    int length;
};
Unit units[kMaxCompileUnits];
int unit_count = 0;
// True while a top-level line runs: command strings then run nested inside it.
bool line_running = false;

// The global pointers and frame slots as raw arrays, taken when a run starts (the definitions
// change only between commands).
std::uint8_t* const* global_table = nullptr;
std::size_t global_table_size = 0;
void* const* slot_table = nullptr;

void take_definition_views()
{
    global_table = definitions.global_pointers.data();
    global_table_size = definitions.global_pointers.size();
    slot_table = definitions.frame_slots.data();
}

inline void set_error(int e)
{
    if (pending_error == 0)
        pending_error = e;
}

// Escape is looked for at backward jumps and calls, the only ways to run for long: a counter
// there, a clock read when it runs out, and a poll when enough time has passed since the last
// one. A loop of the benchmark's kind pays one decrement per turn.
constexpr int kStepsPerClockRead = 4096;
constexpr std::int64_t kPollIntervalNs = 20'000'000;
int steps_to_clock_read = kStepsPerClockRead;
std::int64_t last_escape_poll_ns = 0;

std::int64_t monotonic_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

[[gnu::noinline]] void poll_escape_while_running()
{
    steps_to_clock_read = kStepsPerClockRead;
    std::int64_t now = monotonic_ns();
    if (now - last_escape_poll_ns < kPollIntervalNs)
        return;
    last_escape_poll_ns = now;
    // An Escape typed ahead in a script, or the end of its input, is an Escape too: otherwise
    // an endless loop could only be killed, and the ini file would be lost.
    if (poll_escape() != 0 || pf::ui_escape_ahead())
        set_error(ERR_CANCELLED);
}

inline void count_step()
{
    if (--steps_to_clock_read <= 0)
        poll_escape_while_running();
}

// The next free offset for a command-line unit: after the last active unit, or after the cached
// units when none is active.
int next_unit_start()
{
    int start = 0;
    for (int i = 0; i < cache_count && i < kCacheEntries; ++i)
        start = std::max(start, compiled_cache[i].start + compiled_cache[i].length);
    if (unit_count > 0)
        start = std::max(start, units[unit_count - 1].start + units[unit_count - 1].length);
    return start;
}

bool code_area_ready()
{
    return definitions.code_area.size() > static_cast<std::size_t>(kCommandLineArea);
}

// Clamped conversion of a real to an int: false when it does not fit.
inline bool real_to_int(double r, std::int32_t* out)
{
    if (!(std::fabs(r) <= 2147483647.0))
        return false;
    *out = static_cast<std::int32_t>(r);
    return true;
}

inline std::int32_t wrap_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_sub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

inline double as_real(const ExpressionValue& v) { return v.type == TYPE_REAL ? v.r : static_cast<double>(v.i); }

inline void set_int(ExpressionValue& v, std::int32_t i)
{
    v.type = TYPE_INT;
    v.i = i;
}
inline void set_real(ExpressionValue& v, double r)
{
    v.type = TYPE_REAL;
    v.r = r;
}

int int_power(ExpressionValue& left, std::int32_t base, std::int32_t exponent)
{
    if (exponent == 2) {
        if (base > -46341 && base < 46341)
            set_int(left, base * base);
        else
            set_real(left, static_cast<double>(base) * static_cast<double>(base));
        return 0;
    }
    if (base == 0) {
        if (exponent < 0)
            return ERR_DIVISION_BY_ZERO;
        set_int(left, 0);
        return 0;
    }
    if (exponent == 0 || base == 1) {
        set_int(left, 1);
        return 0;
    }
    if ((base == 2 || base == -2) && exponent >= 1 && exponent <= 30) {
        std::int32_t p = static_cast<std::int32_t>(1u << exponent);
        set_int(left, (base < 0 && (exponent & 1)) ? -p : p);
        return 0;
    }
    double r = std::pow(static_cast<double>(base), static_cast<double>(exponent));
    // An int result only where the power is whole: a negative exponent keeps its fraction.
    if (std::fabs(r) <= 2147483647.0 && r == std::trunc(r))
        set_int(left, static_cast<std::int32_t>(r));
    else
        set_real(left, r);
    return 0;
}

}  // namespace

int power_operator(double a, double b, double* out)
{
    if (a == 0.0) {
        if (b < 0)
            return ERR_DIVISION_BY_ZERO;
        *out = 0.0;
        return 0;
    }
    if (a == 1.0 || b == 0.0) {
        *out = 1.0;
        return 0;
    }
    if (a > 0 || b == std::trunc(b)) {
        *out = std::pow(a, b);
        return 0;
    }
    // NaN fails both tests above without being negative.
    if (std::isnan(a) || std::isnan(b))
        return ERR_NAN_POWER;
    return ERR_NEGATIVE_BASE;
}

int apply_binary_operator(ExpressionValue& left, int op, const ExpressionValue& right)
{
    if (left.type != TYPE_REAL && right.type != TYPE_REAL) {
        std::int32_t a = left.i, b = right.i;
        switch (op) {
        case OPL_ADD: set_int(left, wrap_add(a, b)); return 0;
        case OPL_SUB: set_int(left, wrap_sub(a, b)); return 0;
        case OPL_MUL: set_int(left, wrap_mul(a, b)); return 0;
        case OPL_DIV:
            if (b == 0)
                return ERR_DIVISION_BY_ZERO;
            set_real(left, static_cast<double>(a) / static_cast<double>(b));
            return 0;
        case OPL_REM:
            if (b == 0)
                return ERR_DIVISION_BY_ZERO;
            set_int(left, b == -1 ? 0 : a % b);
            return 0;
        case OPL_SHL:
        case OPL_SHR:
            if (b < 0 || b > 31)
                return ERR_SHIFT_COUNT;
            set_int(left, static_cast<std::int32_t>(op == OPL_SHL ? static_cast<std::uint32_t>(a) << b
                                                                   : static_cast<std::uint32_t>(a) >> b));
            return 0;
        case OPL_AND: set_int(left, a & b); return 0;
        case OPL_XOR: set_int(left, a ^ b); return 0;
        case OPL_OR: set_int(left, a | b); return 0;
        case OPL_LT: set_int(left, a < b); return 0;
        case OPL_LE: set_int(left, a <= b); return 0;
        case OPL_GT: set_int(left, a > b); return 0;
        case OPL_GE: set_int(left, a >= b); return 0;
        case OPL_EQ: set_int(left, a == b); return 0;
        case OPL_NE: set_int(left, a != b); return 0;
        case OPL_LAND: set_int(left, a != 0 && b != 0); return 0;
        case OPL_LOR: set_int(left, a != 0 || b != 0); return 0;
        case OPL_POWER: return int_power(left, a, b);
        default: return ERR_BAD_OPCODE;
        }
    }
    double a = as_real(left), b = as_real(right);
    switch (op) {
    case OPL_ADD: set_real(left, a + b); return 0;
    case OPL_SUB: set_real(left, a - b); return 0;
    case OPL_MUL: set_real(left, a * b); return 0;
    case OPL_DIV:
        if (b == 0.0)
            return ERR_DIVISION_BY_ZERO;
        set_real(left, a / b);
        return 0;
    case OPL_REM:
        if (b == 0.0)
            return ERR_DIVISION_BY_ZERO;
        set_real(left, std::fmod(a, b));
        return 0;
    case OPL_LT: set_int(left, a < b); return 0;
    case OPL_LE: set_int(left, a <= b); return 0;
    case OPL_GT: set_int(left, a > b); return 0;
    case OPL_GE: set_int(left, a >= b); return 0;
    case OPL_EQ: set_int(left, a == b); return 0;
    case OPL_NE: set_int(left, a != b); return 0;
    case OPL_LAND: set_int(left, a != 0.0 && b != 0.0); return 0;
    case OPL_LOR: set_int(left, a != 0.0 || b != 0.0); return 0;
    case OPL_POWER: {
        if (right.type != TYPE_REAL && right.i == 2) {
            set_real(left, a * a);
            return 0;
        }
        double r;
        int e = power_operator(a, b, &r);
        if (e)
            return e;
        set_real(left, r);
        return 0;
    }
    case OPL_SHL:
    case OPL_SHR:
    case OPL_AND:
    case OPL_XOR:
    case OPL_OR:
        return ERR_REAL_OPERATOR;
    default:
        return ERR_BAD_OPCODE;
    }
}

int value_to_int(const ExpressionValue& value, std::int32_t* out)
{
    if (value.type != TYPE_REAL) {
        *out = value.i;
        return 0;
    }
    return real_to_int(value.r, out) ? 0 : ERR_REAL_TOO_LARGE;
}

int store_value(int type, std::uint8_t* address, const ExpressionValue& value)
{
    switch (type) {
    case TYPE_REAL: {
        double r = as_real(value);
        if (address)
            std::memcpy(address, &r, 8);
        return 0;
    }
    case TYPE_INT: {
        std::int32_t i;
        int e = value_to_int(value, &i);
        if (e)
            return e;
        if (address)
            std::memcpy(address, &i, 4);
        return 0;
    }
    case TYPE_CHAR: {
        std::int32_t i;
        int e = value_to_int(value, &i);
        if (e)
            return e;
        if (i < 0 || i > 255)
            return ERR_CHAR_RANGE;
        if (address)
            *address = static_cast<std::uint8_t>(i);
        return 0;
    }
    default:
        return ERR_BUILTIN_TYPE;
    }
}

void* builtin_variable_address(int n, int index1, int index2)
{
    if (n >= kBuiltinVariableCount)
        return glass_item_address_hook ? glass_item_address_hook(n - kBuiltinVariableCount) : nullptr;
    if (n < 0)
        return nullptr;
    const BuiltinVariable& b = builtin_variables[n];
    if (b.address)
        return b.address;
    return lens_item_address_hook ? lens_item_address_hook(n, index1, index2) : nullptr;
}

std::uint8_t* local_slot_address(int slot)
{
    int s = frame_base + slot;
    if (s < 0 || s >= frame_top || static_cast<std::size_t>(s) >= definitions.frame_slots.size())
        return nullptr;
    return static_cast<std::uint8_t*>(definitions.frame_slots[static_cast<std::size_t>(s)]);
}

namespace {

// One index expression and its terminator, checked against dimension.
bool read_index(int dimension, std::int32_t* out)
{
    ExpressionValue v;
    eval_expression(v, 0);
    if (pending_error)
        return false;
    if (*code_cursor != BC_TERMINATOR) {
        set_error(ERR_BAD_OPCODE);
        return false;
    }
    ++code_cursor;
    std::int32_t i;
    if (v.type == TYPE_REAL) {
        if (!real_to_int(v.r, &i)) {
            set_error(ERR_INDEX_RANGE);
            return false;
        }
    } else {
        i = v.i;
    }
    if (i < 0 || (dimension >= 0 && i >= dimension)) {
        set_error(ERR_INDEX_RANGE);
        return false;
    }
    *out = i;
    return true;
}

// The element of indexed built-in variable n that the indexes at the cursor name: in the
// variable's own storage, or from the variable hook when it has none (the address may then be
// null). False when an index failed.
bool builtin_element_address(int n, int type, std::uint8_t** address)
{
    const BuiltinVariable* entry = n >= 0 && n < kBuiltinVariableCount ? &builtin_variables[n] : nullptr;
    int d1 = entry ? entry->dim1 : 0;
    int d2 = entry ? entry->dim2 : 0;
    std::int32_t i1 = 0, i2 = 0;
    bool hook = !entry || !entry->address;
    if (!read_index(d1 ? d1 : (hook ? -1 : 0), &i1))
        return false;
    if (d2 && !read_index(d2, &i2))
        return false;
    if (hook) {
        *address = static_cast<std::uint8_t*>(builtin_variable_address(n, i1, i2));
    } else {
        std::size_t k = d2 ? static_cast<std::size_t>(i1) * static_cast<std::size_t>(d2) + static_cast<std::size_t>(i2)
                           : static_cast<std::size_t>(i1);
        *address = static_cast<std::uint8_t*>(entry->address) + k * static_cast<std::size_t>(element_size(type));
    }
    return true;
}

inline void read_stored(ExpressionValue& v, int type, const std::uint8_t* address)
{
    if (!address) {
        v.type = static_cast<std::uint8_t>(type);
        v.i = 0;
        v.r = 0.0;
        return;
    }
    switch (type) {
    case TYPE_REAL:
        v.type = TYPE_REAL;
        std::memcpy(&v.r, address, 8);
        break;
    case TYPE_INT:
        v.type = TYPE_INT;
        std::memcpy(&v.i, address, 4);
        break;
    default:
        v.type = TYPE_CHAR;
        v.i = *address;
        break;
    }
}

int step_value(int type, std::uint8_t* address, int delta)
{
    if (!address)
        return 0;
    switch (type) {
    case TYPE_REAL: {
        double r;
        std::memcpy(&r, address, 8);
        r += delta;
        std::memcpy(address, &r, 8);
        return 0;
    }
    case TYPE_INT: {
        std::int32_t i;
        std::memcpy(&i, address, 4);
        i = wrap_add(i, delta);
        std::memcpy(address, &i, 4);
        return 0;
    }
    default: {
        int c = *address + delta;
        if (c < 0 || c > 255)
            return ERR_CHAR_RANGE;
        *address = static_cast<std::uint8_t>(c);
        return 0;
    }
    }
}

}  // namespace

std::uint8_t* eval_variable(ExpressionValue& value)
{
    std::uint8_t b = *code_cursor++;
    int type = b & VAR_TYPE_MASK;
    std::uint8_t* address = nullptr;
    if (b >= 0x20) {
        // Only the low five bits describe a variable (0x88 among the bytes refused here).
        set_error(ERR_VARIABLE_BYTE);
        return nullptr;
    }
    if ((b & (VAR_BUILTIN | VAR_INDEXED)) == 0 && type != 0) {
        // A plain scalar, the common case.
        if (b & VAR_GLOBAL) {
            std::size_t n = read_be16(code_cursor);
            code_cursor += 2;
            if (n >= global_table_size) {
                set_error(ERR_VARIABLE_BYTE);
                return nullptr;
            }
            address = global_table[n];
        } else {
            address = local_slot_address(*code_cursor++);
            if (!address) {
                set_error(ERR_VARIABLE_BYTE);
                return nullptr;
            }
        }
    } else if (b & VAR_BUILTIN) {
        int n = read_be16(code_cursor);
        code_cursor += 2;
        if (type == 0) {
            set_error(ERR_BUILTIN_TYPE);
            return nullptr;
        }
        if (b & VAR_INDEXED) {
            if (!builtin_element_address(n, type, &address))
                return nullptr;
        } else {
            address = static_cast<std::uint8_t*>(builtin_variable_address(n, 0, 0));
        }
    } else {
        std::uint8_t* storage;
        if (b & VAR_GLOBAL) {
            std::size_t n = read_be16(code_cursor);
            code_cursor += 2;
            if (n >= definitions.global_pointers.size()) {
                set_error(ERR_VARIABLE_BYTE);
                return nullptr;
            }
            storage = definitions.global_pointers[n];
        } else {
            if (b >= 0x20) {
                set_error(ERR_VARIABLE_BYTE);
                return nullptr;
            }
            storage = local_slot_address(*code_cursor++);
            if (!storage) {
                set_error(ERR_VARIABLE_BYTE);
                return nullptr;
            }
        }
        if (type == 0) {
            set_error(ERR_BUILTIN_TYPE);
            return nullptr;
        }
        if (b & VAR_INDEXED) {
            int d1 = read_be16(storage);
            int d2 = read_be16(storage + 2);
            std::uint8_t* data = storage + kArrayHeaderSize;
            if (d1 == kBuiltinReferenceMark) {
                // A reference to a built-in array passed as a parameter.
                if (!builtin_element_address(d2, type, &address))
                    return nullptr;
            } else {
                std::int32_t i1 = 0, i2 = 0;
                if (!read_index(d1, &i1))
                    return nullptr;
                if (d2 && !read_index(d2, &i2))
                    return nullptr;
                std::size_t k = d2 ? static_cast<std::size_t>(i1) * static_cast<std::size_t>(d2) + static_cast<std::size_t>(i2)
                                   : static_cast<std::size_t>(i1);
                address = data + k * static_cast<std::size_t>(element_size(type));
            }
        } else {
            address = storage;
        }
    }
    std::uint8_t next = *code_cursor;
    if (next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT) {
        ++code_cursor;
        int delta = (next & 1) ? 1 : -1;
        if (next <= BC_PRE_INCREMENT) {
            int e = step_value(type, address, delta);
            if (e) {
                set_error(e);
                return nullptr;
            }
            read_stored(value, type, address);
        } else {
            read_stored(value, type, address);
            int e = step_value(type, address, delta);
            if (e) {
                set_error(e);
                return nullptr;
            }
        }
        next = *code_cursor;
    } else {
        read_stored(value, type, address);
    }
    if (next >= 128 && next != OP_EXPR) {
        // An assignment: the right side takes every operator up to the terminator.
        ++code_cursor;
        ExpressionValue right;
        eval_expression(right, 0);
        if (pending_error)
            return nullptr;
        if (next != BC_ASSIGN_PLAIN) {
            int e = apply_binary_operator(value, next - 128, right);
            if (e) {
                set_error(e);
                return nullptr;
            }
            right = value;
        }
        if ((b & VAR_BUILTIN) && !address) {
            // Lens items the hook does not know have no storage to write.
            set_error(ERR_INDEX_RANGE);
            return nullptr;
        }
        int e = store_value(type, address, right);
        if (e) {
            set_error(e);
            return nullptr;
        }
        read_stored(value, type, address);
        value.op = 1;  // marks a completed assignment for the caller
        return address;
    }
    value.op = 0;
    return address;
}

namespace {

// A plain operand read without the general decoder: a literal, or a global or local scalar that
// no increment or assignment follows. False (nothing consumed) for anything else.
inline bool read_simple_operand(ExpressionValue& v)
{
    const std::uint8_t* p = code_cursor;
    std::uint8_t b = *p;
    if (b == BC_LITERAL) {
        if (p[1] == TYPE_INT) {
            v.type = TYPE_INT;
            v.i = read_le32(p + 2);
            code_cursor = p + 6;
            return true;
        }
        if (p[1] == TYPE_REAL) {
            v.type = TYPE_REAL;
            v.r = read_le_double(p + 2);
            code_cursor = p + 10;
            return true;
        }
        return false;
    }
    if (b >= 0x20 || (b & (VAR_BUILTIN | VAR_INDEXED)) || (b & VAR_TYPE_MASK) == 0)
        return false;
    const std::uint8_t* storage;
    const std::uint8_t* after;
    if (b & VAR_GLOBAL) {
        std::size_t n = read_be16(p + 1);
        if (n >= global_table_size)
            return false;
        storage = global_table[n];
        after = p + 3;
    } else {
        int s = frame_base + p[1];
        if (s >= frame_top)
            return false;
        storage = static_cast<const std::uint8_t*>(slot_table[s]);
        if (!storage)
            return false;
        after = p + 2;
    }
    std::uint8_t next = *after;
    if ((next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT) || next >= 128)
        return false;
    read_stored(v, b & VAR_TYPE_MASK, storage);
    code_cursor = after;
    return true;
}

// The operators after a complete operand, each taking operands that bind tighter than it.
void eval_operators(ExpressionValue& value, int minimum_precedence)
{
    while (true) {
        std::uint8_t op = *code_cursor;
        int p = kPrecedence[op];
        if (p <= minimum_precedence)
            return;
        ++code_cursor;
        ExpressionValue right;
        if (read_simple_operand(right)) {
            if (kPrecedence[*code_cursor] > p) {
                eval_operators(right, p);
                if (pending_error)
                    return;
            }
        } else {
            eval_expression(right, p);
            if (pending_error)
                return;
        }
        // The commonest real operations without the general operator.
        if ((value.type == TYPE_REAL || right.type == TYPE_REAL) && (op == OPL_ADD || op == OPL_MUL || op == OPL_SUB)) {
            double a = as_real(value), c = as_real(right);
            value.type = TYPE_REAL;
            value.r = op == OPL_ADD ? a + c : op == OPL_MUL ? a * c : a - c;
            continue;
        }
        int e = apply_binary_operator(value, op, right);
        if (e) {
            set_error(e);
            return;
        }
    }
}

}  // namespace

void eval_expression(ExpressionValue& value, int minimum_precedence)
{
    if (read_simple_operand(value)) {
        eval_operators(value, minimum_precedence);
        return;
    }
    std::uint8_t b = *code_cursor;
    std::uint8_t prefix = 0;
    if (b == BC_NEGATE || b == BC_NOT || b == BC_COMPLEMENT) {
        prefix = b;
        b = *++code_cursor;
    }
    bool assigned = false;
    if (b == BC_LITERAL) {
        std::uint8_t t = code_cursor[1];
        if (t == TYPE_INT) {
            value.type = TYPE_INT;
            value.i = read_le32(code_cursor + 2);
            code_cursor += 6;
        } else if (t == TYPE_REAL) {
            value.type = TYPE_REAL;
            value.r = read_le_double(code_cursor + 2);
            code_cursor += 10;
        } else {
            set_error(ERR_BAD_OPCODE);
            return;
        }
    } else if (b == BC_GROUP_OPEN) {
        ++code_cursor;
        eval_expression(value, 0);
        if (pending_error)
            return;
        if (*code_cursor != BC_GROUP_CLOSE) {
            set_error(ERR_BAD_OPCODE);
            return;
        }
        ++code_cursor;
    } else if (b & 0x20) {
        if (b & 8)
            call_builtin_command(value);
        else
            call_mpx_function(value);
        if (pending_error)
            return;
    } else {
        eval_variable(value);
        if (pending_error)
            return;
        assigned = value.op == 1;
    }
    if (prefix) {
        if (prefix == BC_NEGATE) {
            if (value.type == TYPE_REAL)
                value.r = -value.r;
            else
                set_int(value, wrap_sub(0, value.i));
        } else if (prefix == BC_NOT) {
            set_int(value, value.type == TYPE_REAL ? value.r == 0.0 : value.i == 0);
        } else {
            if (value.type == TYPE_REAL) {
                set_error(ERR_REAL_OPERATOR);
                return;
            }
            set_int(value, ~value.i);
        }
    }
    if (assigned)
        return;
    eval_operators(value, minimum_precedence);
}

int enter_call(int condition)
{
    count_step();
    if (pending_error)
        return pending_error;
    if (call_depth + 1 > kMaxCallDepth)
        return ERR_CALL_DEPTH;
    call_stack[++call_depth] = argument_context_row;
    if (condition != kAlwaysAvailable && condition_true(condition) != 0) {
        int code = condition_message_code(condition);
        if (code == 1)
            return ERR_NOT_AVAILABLE;
        if (code != 0)
            return -code;
    }
    return 0;
}

std::uint8_t* alloc_frame_storage(int type, int dim1, int dim2)
{
    int size = element_size(type);
    if (size == 0) {
        set_error(ERR_BUILTIN_TYPE);
        return nullptr;
    }
    std::size_t level = static_cast<std::size_t>(data_level);
    std::size_t total;
    std::size_t at;
    if (dim1) {
        // The header sits just before elements aligned to their size.
        std::size_t first = (level + kArrayHeaderSize + static_cast<std::size_t>(size) - 1) /
                            static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
        at = first - kArrayHeaderSize;
        total = first + static_cast<std::size_t>(size) * static_cast<std::size_t>(dim1) *
                            static_cast<std::size_t>(dim2 ? dim2 : 1);
    } else {
        at = (level + static_cast<std::size_t>(size) - 1) / static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
        total = at + static_cast<std::size_t>(size);
    }
    if (total >= definitions.data_area.size()) {
        set_error(ERR_FRAME_FULL);
        return nullptr;
    }
    std::uint8_t* p = definitions.data_area.data() + at;
    if (dim1) {
        write_be16(p, static_cast<unsigned>(dim1));
        write_be16(p + 2, static_cast<unsigned>(dim2));
    }
    data_level = static_cast<int>(total);
    return p;
}

namespace {

bool set_slot(int slot, void* storage)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= definitions.frame_slots.size()) {
        set_error(ERR_FRAME_FULL);
        return false;
    }
    definitions.frame_slots[static_cast<std::size_t>(slot)] = storage;
    if (frame_top <= slot)
        frame_top = slot + 1;
    return true;
}

bool skip_terminator()
{
    if (*code_cursor != BC_TERMINATOR) {
        set_error(ERR_BAD_OPCODE);
        return false;
    }
    ++code_cursor;
    return true;
}

// A copy of a text in frame storage, as a one-dimensional char array.
std::uint8_t* copy_text(const char* text, std::size_t length)
{
    if (length > 32000)
        length = 32000;
    std::uint8_t* p = alloc_frame_storage(TYPE_CHAR, static_cast<int>(length + 1), 0);
    if (!p)
        return nullptr;
    std::memcpy(p + kArrayHeaderSize, text, length);
    p[kArrayHeaderSize + length] = 0;
    return p;
}

// Copies a staged argument (acquired or converted into a cell) into frame storage.
std::uint8_t* push_argument_copy(const ArgumentCell& cell)
{
    if (cell.type == TYPE_CHAR && cell.length > 0 && cell.second_dimension == 0) {
        const char* text = static_cast<const char*>(cell.value.p);
        return copy_text(text ? text : "", text ? std::strlen(text) : 0);
    }
    std::uint8_t* p = alloc_frame_storage(cell.type, 0, 0);
    if (!p)
        return nullptr;
    if (cell.type == TYPE_REAL)
        std::memcpy(p, &cell.value.r, 8);
    else if (cell.type == TYPE_INT)
        std::memcpy(p, &cell.value.i, 4);
    else
        *p = static_cast<std::uint8_t>(cell.value.i);
    return p;
}

// The length of the text an array header introduces (a built-in text through its reference
// mark); false when the storage holds no one-dimensional text.
bool text_length_at(const std::uint8_t* storage, std::size_t* length)
{
    int d1 = read_be16(storage);
    int d2 = read_be16(storage + 2);
    if (d1 == kBuiltinReferenceMark) {
        if (d2 >= kBuiltinVariableCount)
            return false;
        const BuiltinVariable& b = builtin_variables[d2];
        const char* text = static_cast<const char*>(builtin_variable_address(d2, 0, 0));
        if (!text || b.type != TYPE_CHAR || b.dim2 != 0 || b.dim1 == 0)
            return false;
        *length = strnlen(text, b.dim1);
        return true;
    }
    if (d2 != 0 || d1 <= 0)
        return false;
    *length = strnlen(reinterpret_cast<const char*>(storage + kArrayHeaderSize), static_cast<std::size_t>(d1));
    return true;
}

// The parameter at position k from the ARGUMENT item at the cursor, into slot.
bool bind_parameter(int entry, int slot)
{
    std::uint8_t marker = *code_cursor;
    int number = entry & kArgumentNumberMask;
    const ArgumentDescriptor* record =
        number >= 2 && static_cast<std::size_t>(number) < definitions.arguments.size()
            ? &definitions.arguments[static_cast<std::size_t>(number)]
            : nullptr;
    int shape = record ? (record->value_type & 0x30) : 0;
    if (marker == BC_SILENT || marker == BC_ASK || marker == BC_NOT_GIVEN) {
        ++code_cursor;
        ArgumentCell cell;
        int e = acquire_parameter(entry, marker, cell);
        if (e) {
            set_error(e);
            return false;
        }
        std::uint8_t* p = push_argument_copy(cell);
        return p && set_slot(slot, p);
    }
    if (marker == BC_REFERENCE) {
        std::uint8_t f = code_cursor[1];
        code_cursor += 2;
        std::uint8_t* storage = nullptr;
        if (f == BC_INLINE_TEXT) {
            int d1 = read_be16(code_cursor);
            int d2 = read_be16(code_cursor + 2);
            if (d1 == 0) {
                code_cursor += kArrayHeaderSize;
                const char* text = string_preference_text(d2);
                storage = copy_text(text ? text : "", text ? std::strlen(text) : 0);
            } else {
                // The literal is copied, so that a function writing into its parameter never
                // changes the code it was called from.
                const char* text = reinterpret_cast<const char*>(code_cursor + kArrayHeaderSize);
                std::size_t n = d1 > 0 ? static_cast<std::size_t>(d1 - 1) : 0;
                if (code_cursor + kArrayHeaderSize + d1 > unit_end) {
                    set_error(ERR_BAD_OPCODE);
                    return false;
                }
                code_cursor += kArrayHeaderSize + d1;
                storage = copy_text(text, n);
            }
        } else if (f & VAR_BUILTIN) {
            int n = read_be16(code_cursor);
            code_cursor += 2;
            if (f & VAR_INDEXED) {
                storage = alloc_frame_storage(f & 3, 1, 0);
                if (storage) {
                    write_be16(storage, kBuiltinReferenceMark);
                    write_be16(storage + 2, static_cast<unsigned>(n));
                }
            } else {
                storage = static_cast<std::uint8_t*>(builtin_variable_address(n, 0, 0));
                if (!storage) {
                    storage = alloc_frame_storage(f & 3, 0, 0);
                    if (storage)
                        std::memset(storage, 0, static_cast<std::size_t>(element_size(f & 3)));
                }
            }
        } else if (f & VAR_GLOBAL) {
            std::size_t n = read_be16(code_cursor);
            code_cursor += 2;
            if (n >= definitions.global_pointers.size()) {
                set_error(ERR_VARIABLE_BYTE);
                return false;
            }
            storage = definitions.global_pointers[n];
        } else {
            storage = local_slot_address(*code_cursor++);
            if (!storage) {
                set_error(ERR_VARIABLE_BYTE);
                return false;
            }
        }
        if (!storage) {
            set_error(ERR_FRAME_FULL);
            return false;
        }
        if (shape && record && (record->value_type & 3) == TYPE_CHAR) {
            std::size_t length = 0;
            if (text_length_at(storage, &length)) {
                int e = check_parameter_text(entry, length);
                if (e) {
                    set_error(e);
                    return false;
                }
            }
        }
        return skip_terminator() && set_slot(slot, storage);
    }
    ExpressionValue v;
    eval_expression(v, 0);
    if (pending_error || !skip_terminator())
        return false;
    ArgumentCell cell;
    int e = store_parameter_value(entry, v, cell);
    if (e) {
        set_error(e);
        return false;
    }
    std::uint8_t* p = push_argument_copy(cell);
    return p && set_slot(slot, p);
}

int convert_return_value(ExpressionValue& v, int type)
{
    switch (type) {
    case TYPE_REAL:
        if (v.type != TYPE_REAL)
            set_real(v, static_cast<double>(v.i));
        return 0;
    case TYPE_INT:
    case TYPE_CHAR: {
        std::int32_t i;
        int e = value_to_int(v, &i);
        if (e)
            return e;
        if (type == TYPE_CHAR && (i < 0 || i > 255))
            return ERR_CHAR_RANGE;
        v.type = static_cast<std::uint8_t>(type);
        v.i = i;
        return 0;
    }
    default:
        v.type = TYPE_NONE;
        return 0;
    }
}

// The code of function n in the code area (loaded when it is not), or null (-9).
const std::uint8_t* function_code(int n)
{
    if (n < 0 || static_cast<std::size_t>(n) >= definitions.functions.size())
        return nullptr;
    FunctionRecord& f = definitions.functions[static_cast<std::size_t>(n)];
    if (f.area_offset < 0 && load_function_code(f) != 0)
        return nullptr;
    if (f.area_offset < 0 || static_cast<std::size_t>(f.area_offset) + static_cast<std::size_t>(f.code_length) >
                                 definitions.code_area.size())
        return nullptr;
    return definitions.code_area.data() + f.area_offset;
}

bool is_htmlhelp_function(int n)
{
    const char* name = name_of_value(kFunctionValue + n, 0, 0);
    return name && strncasecmp(name, "htmlhelp", 8) == 0;
}

}  // namespace

void call_mpx_function(ExpressionValue& value)
{
    int n = read_be16(code_cursor + 1);
    if (static_cast<std::size_t>(n) >= definitions.functions.size()) {
        set_error(ERR_BAD_OPCODE);
        return;
    }
    const FunctionRecord record = definitions.functions[static_cast<std::size_t>(n)];
    argument_context_row = kFunctionValue + n;
    int e = enter_call(record.condition);
    if (e) {
        set_error(e);
        return;
    }
    code_cursor += 3;
    if ((menu_mode > 0 || menu_mode == -1 || argument_capture_mode == 1) && !argument_dialog_visible()) {
        argument_capture_mode = 0;
        if (record.argument_count > 0 && !is_htmlhelp_function(n)) {
            menu_mode = -2;
            open_function_dialog(n);
            set_error(ERR_CANCELLED);
            return;
        }
        menu_mode = 0;
    }
    int saved_frame_base = frame_base;
    int saved_frame_top = frame_top;
    int saved_data_level = data_level;
    int new_base = frame_top;
    int count = record.argument_count;
    bool open_list = false;
    int bound = 0;
    for (int k = 0; k < count; ++k) {
        int entry = open_list ? 0 : argument_index_entry(record.argument_list, record.argument_count, k);
        if (entry < 0)
            entry = kArgumentWithoutRecord;
        if (!open_list && (entry & kArgumentNumberMask) == kOpenArgumentList) {
            open_list = true;
            count = kMaxCallArguments;
        }
        if (open_list && *code_cursor == BC_NOT_GIVEN) {
            ++code_cursor;
            break;
        }
        frame_top = new_base + k;
        if (!bind_parameter(entry, new_base + k))
            return;
        ++bound;
    }
    frame_top = new_base + bound;
    // Remember the caller.
    int caller = current_function;
    const std::uint8_t* caller_start = unit_start;
    const std::uint8_t* caller_end = unit_end;
    std::ptrdiff_t caller_offset = code_cursor - unit_start;
    int saved_command = current_command;

    const std::uint8_t* code = function_code(n);
    if (!code) {
        set_error(ERR_CODE_LOAD);
        return;
    }
    current_function = n;
    current_command = kFunctionValue + n;
    frame_base = new_base;
    unit_start = code;
    unit_end = code + record.code_length;
    code_cursor = code;
    run_statements(value);
    if (!pending_error && record.result & kResultTypeMask && value.type == TYPE_NONE)
        set_error(ERR_NO_RESULT);
    if (pending_error) {
        if (pending_error != ERR_CANCELLED)
            run_error_hook(pending_error);
        return;
    }
    current_function = caller;
    if (caller >= 0) {
        const std::uint8_t* c = function_code(caller);
        if (!c) {
            set_error(ERR_CODE_LOAD);
            return;
        }
        unit_start = c;
        unit_end = c + definitions.functions[static_cast<std::size_t>(caller)].code_length;
    } else {
        unit_start = caller_start;
        unit_end = caller_end;
    }
    code_cursor = unit_start + caller_offset;
    current_command = saved_command;
    --call_depth;
    frame_base = saved_frame_base;
    frame_top = saved_frame_top;
    data_level = saved_data_level;
}

namespace {

bool jump_to(int target)
{
    if (target < 0 || unit_start + target >= unit_end) {
        set_error(ERR_BAD_OPCODE);
        return false;
    }
    const std::uint8_t* to = unit_start + target;
    if (to < code_cursor)
        count_step();
    code_cursor = to;
    return true;
}

int switch_target(const ExpressionValue& value, int table)
{
    const std::uint8_t* t = unit_start + table;
    if (table < 0 || t + 4 > unit_end)
        return -1;
    int count = read_be16(t);
    int fallback = read_be16(t + 2);
    if (t + 4 + 4 * count > unit_end)
        return -1;
    std::int32_t v;
    if (value.type == TYPE_REAL) {
        if (!real_to_int(value.r, &v))
            return fallback;
    } else {
        v = value.i;
    }
    if (v < -32767 || v > 32767)
        return fallback;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = t + 4 + 4 * i;
        if (static_cast<std::int16_t>(read_be16(e)) == v)
            return read_be16(e + 2);
    }
    return fallback;
}

void allocate_local()
{
    std::uint8_t flags = code_cursor[0];
    int slot = frame_base + code_cursor[1];
    code_cursor += 2;
    int type = flags & 3;
    int d1 = 0, d2 = 0;
    if (flags & VAR_INDEXED) {
        ExpressionValue v;
        eval_expression(v, 0);
        if (pending_error || !skip_terminator())
            return;
        std::int32_t i;
        if (value_to_int(v, &i) || i < 1 || i > 32000) {
            set_error(ERR_DIMENSION);
            return;
        }
        d1 = i;
        if (*code_cursor == BC_TERMINATOR) {
            ++code_cursor;
        } else {
            eval_expression(v, 0);
            if (pending_error || !skip_terminator())
                return;
            if (value_to_int(v, &i) || i < 1 || i > 32000) {
                set_error(ERR_DIMENSION);
                return;
            }
            d2 = i;
        }
    }
    if (slot < 0 || static_cast<std::size_t>(slot) >= definitions.frame_slots.size()) {
        set_error(ERR_FRAME_FULL);
        return;
    }
    std::uint8_t* p = alloc_frame_storage(type, d1, d2);
    if (p)
        set_slot(slot, p);
}

}  // namespace

namespace {

// The storage of the plain scalar variable at p (global or local), and the byte after it; null
// for any other operand.
inline std::uint8_t* plain_scalar(const std::uint8_t* p, const std::uint8_t** after)
{
    std::uint8_t b = *p;
    if (b >= 0x20 || (b & (VAR_BUILTIN | VAR_INDEXED)) || (b & VAR_TYPE_MASK) == 0)
        return nullptr;
    if (b & VAR_GLOBAL) {
        std::size_t n = read_be16(p + 1);
        if (n >= global_table_size)
            return nullptr;
        *after = p + 3;
        return global_table[n];
    }
    int s = frame_base + p[1];
    if (s >= frame_top)
        return nullptr;
    *after = p + 2;
    return static_cast<std::uint8_t*>(slot_table[s]);
}

// Statements of the forms "v++", "v--", "v = expression" on a plain int or real scalar, run
// without the general decoder. False when the statement has another form (nothing consumed).
inline bool run_simple_statement(ExpressionValue& statement_value)
{
    const std::uint8_t* after;
    std::uint8_t* storage = plain_scalar(code_cursor, &after);
    if (!storage)
        return false;
    int type = *code_cursor & VAR_TYPE_MASK;
    if (type == TYPE_CHAR)
        return false;
    std::uint8_t next = *after;
    if (next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT && after[1] == BC_TERMINATOR) {
        int delta = (next & 1) ? 1 : -1;
        bool pre = next <= BC_PRE_INCREMENT;
        if (type == TYPE_INT) {
            std::int32_t v;
            std::memcpy(&v, storage, 4);
            std::int32_t w = wrap_add(v, delta);
            std::memcpy(storage, &w, 4);
            set_int(statement_value, pre ? w : v);
        } else {
            double v;
            std::memcpy(&v, storage, 8);
            double w = v + delta;
            std::memcpy(storage, &w, 8);
            set_real(statement_value, pre ? w : v);
        }
        code_cursor = after + 2;
        return true;
    }
    if (next == BC_ASSIGN_PLAIN) {
        code_cursor = after + 1;
        ExpressionValue right;
        eval_expression(right, 0);
        if (pending_error)
            return true;
        if (type == TYPE_REAL) {
            double r = as_real(right);
            std::memcpy(storage, &r, 8);
            set_real(statement_value, r);
        } else {
            std::int32_t i;
            int e = value_to_int(right, &i);
            if (e) {
                set_error(e);
                return true;
            }
            std::memcpy(storage, &i, 4);
            set_int(statement_value, i);
        }
        if (*code_cursor != BC_TERMINATOR)
            set_error(ERR_BAD_OPCODE);
        else
            ++code_cursor;
        return true;
    }
    return false;
}

// A condition "a", or "a relation b", of plain operands and its terminator, decided without the
// general evaluator. False (nothing consumed) for any other condition.
inline bool simple_condition(bool* truth)
{
    const std::uint8_t* start = code_cursor;
    ExpressionValue a, b;
    if (!read_simple_operand(a))
        return false;
    std::uint8_t op = *code_cursor;
    if (op == BC_TERMINATOR) {
        *truth = a.type == TYPE_REAL ? a.r != 0.0 : a.i != 0;
        ++code_cursor;
        return true;
    }
    if (op < OPL_LT || op > OPL_NE) {
        code_cursor = start;
        return false;
    }
    ++code_cursor;
    if (!read_simple_operand(b) || *code_cursor != BC_TERMINATOR) {
        code_cursor = start;
        return false;
    }
    ++code_cursor;
    if (a.type != TYPE_REAL && b.type != TYPE_REAL) {
        std::int32_t x = a.i, y = b.i;
        *truth = op == OPL_LT ? x < y : op == OPL_LE ? x <= y : op == OPL_GT ? x > y : op == OPL_GE ? x >= y
                                                        : op == OPL_EQ ? x == y : x != y;
    } else {
        double x = as_real(a), y = as_real(b);
        *truth = op == OPL_LT ? x < y : op == OPL_LE ? x <= y : op == OPL_GT ? x > y : op == OPL_GE ? x >= y
                                                        : op == OPL_EQ ? x == y : x != y;
    }
    return true;
}

}  // namespace

void run_statements(ExpressionValue& value)
{
    ExpressionValue statement_value;
    while (pending_error == 0) {
        if (code_cursor >= unit_end) {
            set_error(ERR_BAD_OPCODE);
            return;
        }
        switch (*code_cursor++) {
        case OP_EXPR:
            if (!run_simple_statement(statement_value)) {
                eval_expression(statement_value, 0);
                if (pending_error)
                    return;
                skip_terminator();
            }
            // A jump after a statement (loop bodies and increments end with one) is taken here.
            if (pending_error == 0 && code_cursor + 3 <= unit_end && *code_cursor == OP_JUMP)
                jump_to(read_be16(code_cursor + 1));
            break;
        case OP_DECLARE:
            allocate_local();
            break;
        case OP_JUMP_IF_FALSE:
        case OP_JUMP_IF_TRUE: {
            bool when_true = code_cursor[-1] == OP_JUMP_IF_TRUE;
            int target = read_be16(code_cursor);
            code_cursor += 2;
            bool truth;
            if (!simple_condition(&truth)) {
                ExpressionValue c;
                eval_expression(c, 0);
                if (pending_error || !skip_terminator())
                    return;
                truth = c.type == TYPE_REAL ? c.r != 0.0 : c.i != 0;
            }
            if (truth == when_true)
                jump_to(target);
            break;
        }
        case OP_JUMP:
        case OP_JUMP_SWITCH_END:
            jump_to(read_be16(code_cursor));
            break;
        case OP_SWITCH: {
            int table = read_be16(code_cursor);
            code_cursor += 2;
            ExpressionValue c;
            eval_expression(c, 0);
            if (pending_error || !skip_terminator())
                return;
            int target = switch_target(c, table);
            if (target < 0)
                set_error(ERR_BAD_OPCODE);
            else
                jump_to(target);
            break;
        }
        case OP_END:
            return;
        case OP_RETURN: {
            eval_expression(value, 0);
            if (pending_error || !skip_terminator())
                return;
            int type = current_function >= 0 && static_cast<std::size_t>(current_function) < definitions.functions.size()
                           ? definitions.functions[static_cast<std::size_t>(current_function)].result & kResultTypeMask
                           : value.type;
            int e = convert_return_value(value, type);
            if (e)
                set_error(e);
            return;
        }
        case OP_SHOW_VALUE:
            if (statement_value.type == TYPE_NONE)
                break;
            if ((command_string_nesting == 0 || (command_string_nesting == 1 && main_state == 107)) &&
                !keep_expression_value) {
                show_value(statement_value);
                if (main_state == 107) {
                    set_error(ERR_CANCELLED);
                    return;
                }
            } else {
                last_expression_value.value = statement_value;
                last_expression_value.type = statement_value.type;
            }
            break;
        default:
            set_error(ERR_BAD_OPCODE);
            return;
        }
    }
}

void reset_run_state()
{
    take_definition_views();
    frame_base = 0;
    frame_top = 0;
    call_depth = 0;
    data_level = 0;
    unit_count = 0;
    run_depth = 1;
    pending_error = 0;
    current_function = -1;
    current_command = -1;
    argument_context_row = -1;
    argument_context_position = -1;
}

void run_command_line(const char* text)
{
    reset_run_state();
    // A line gets its first poll only after running for a while.
    last_escape_poll_ns = monotonic_ns();
    failed_cache_name[0] = 0;
    if (!code_area_ready()) {
        pending_error = ERR_NO_ROOM;
        report_command_error(ERR_NO_ROOM);
        pending_error = ERR_CANCELLED;
        return;
    }
    int start = next_unit_start();
    std::uint8_t* base = definitions.code_area.data() + start;
    compiler_reset(base, kCommandLineArea - start);
    int e = compile_text(text, COMPILE_STATEMENTS, main_state == 105, 1);
    if (e == 0 && compiler.code_full)
        e = ERR_NO_ROOM;
    if (e == 0 && unit_count >= kMaxCompileUnits - cache_count)
        e = ERR_NO_ROOM;
    if (e == 0) {
        units[unit_count++] = {start, compiler.cursor};
        unit_start = base;
        unit_end = base + compiler.cursor;
        code_cursor = base;
        ExpressionValue v;
        line_running = true;
        run_statements(v);
        line_running = false;
        e = pending_error;
    }
    if (e != 0) {
        if (e != ERR_CANCELLED)
            report_command_error(e);
        pending_error = ERR_CANCELLED;
    }
}

int nested_compile_error = 0;

int run_nested_command(int mode, const char* text, ExpressionValue* value, int slot)
{
    int compile_error = 0;
    const std::uint8_t* saved_start = unit_start;
    const std::uint8_t* saved_end = unit_end;
    std::ptrdiff_t saved_offset = code_cursor - unit_start;
    int saved_function = current_function;
    int saved_command = current_command;
    int saved_frame_base = frame_base, saved_frame_top = frame_top, saved_data_level = data_level;
    int saved_call_depth = call_depth;
    int saved_units = unit_count;
    int saved_error = pending_error;
    pending_error = 0;
    take_definition_views();
    current_function = -run_depth;
    ExpressionValue scratch;
    ExpressionValue& out = value ? *value : scratch;
    int result = 0;
    bool caching = slot > 0;
    if (caching && std::strcmp(text, "$$$") == 0) {
        if (slot > cache_count || slot > kCacheEntries) {
            result = ERR_BAD_OPCODE;
        } else if (run_depth >= kMaxCommandStringNesting) {
            result = ERR_NO_ROOM;
        } else {
            const CacheEntry& c = compiled_cache[slot - 1];
            ++run_depth;
            unit_start = definitions.code_area.data() + c.start;
            unit_end = unit_start + c.length;
            code_cursor = unit_start;
            run_statements(out);
            --run_depth;
            result = pending_error;
            if (result)
                std::snprintf(failed_cache_name, sizeof failed_cache_name, "%s", c.name);
        }
    } else if (!code_area_ready()) {
        result = ERR_NO_ROOM;
    } else {
        int start = next_unit_start();
        std::uint8_t* base = definitions.code_area.data() + start;
        compiler_reset(base, kCommandLineArea - start);
        int e = compile_text(text, mode == COMPILE_EXPRESSION ? COMPILE_EXPRESSION : COMPILE_STATEMENTS, caching,
                             caching ? slot : 1);
        if (e != 0) {
            report_command_error(e);
            compile_error = e;
            result = ERR_CANCELLED;
        } else if (compiler.code_full || run_depth >= kMaxCommandStringNesting ||
                   unit_count + cache_count >= kMaxCompileUnits || (caching && cache_count >= kCacheEntries)) {
            result = ERR_NO_ROOM;
        } else {
            units[unit_count++] = {start, compiler.cursor};
            if (caching) {
                CacheEntry& c = compiled_cache[cache_count++];
                c.start = start;
                c.length = compiler.cursor;
                const char* name = "";
                if (arg_vector && arg_count > 0 && arg_vector[0] && arg_vector[0]->type == TYPE_CHAR &&
                    arg_vector[0]->length > 0 && arg_vector[0]->value.p)
                    name = static_cast<const char*>(arg_vector[0]->value.p);
                std::snprintf(c.name, sizeof c.name, "%.23s", name);
            }
            ++run_depth;
            unit_start = base;
            unit_end = base + compiler.cursor;
            code_cursor = base;
            if (mode == COMPILE_EXPRESSION)
                eval_expression(out, 0);
            else
                run_statements(out);
            --run_depth;
            result = pending_error;
            if (caching) {
                // A cached unit stays; it no longer counts as active.
                --unit_count;
                if (result)
                    std::snprintf(failed_cache_name, sizeof failed_cache_name, "%s", compiled_cache[cache_count - 1].name);
            }
        }
    }
    unit_count = saved_units;
    // Whatever ran, the caller's frame and calls are as they were.
    frame_base = saved_frame_base;
    frame_top = saved_frame_top;
    data_level = saved_data_level;
    call_depth = saved_call_depth;
    current_function = saved_function;
    current_command = saved_command;
    if (saved_function >= 0) {
        const std::uint8_t* c = function_code(saved_function);
        if (!c) {
            unit_start = saved_start;
            unit_end = saved_end;
            if (result == 0)
                result = ERR_CODE_LOAD;
        } else {
            unit_start = c;
            unit_end = c + definitions.functions[static_cast<std::size_t>(saved_function)].code_length;
        }
    } else {
        unit_start = saved_start;
        unit_end = saved_end;
    }
    code_cursor = unit_start + saved_offset;
    pending_error = saved_error;
    nested_compile_error = compile_error;
    return result;
}

int execute_command_string(const char* text, int mode)
{
    if (command_string_nesting == 0)
        last_expression_value.type = 0;
    ++command_string_nesting;
    argument_context_row = -1;
    argument_context_position = -1;
    if (menu_mode > 0)
        menu_mode = 0;
    std::uint16_t saved_mask = needs_mask;
    needs_mask = mode >= 0 ? static_cast<std::uint16_t>(mode) : 0;
    if (main_state == 106)
        main_state = 0;
    int result;
    if (line_running || run_depth > 1) {
        ExpressionValue v;
        int e = run_nested_command(COMPILE_STATEMENTS, text, &v, mode < 0 ? -mode : 0);
        if (e != 0) {
            if (e != ERR_CANCELLED)
                report_command_error(e);
            result = ERR_CANCELLED;
        } else {
            result = 0;
        }
    } else {
        if (mode < 0) {
            // Caching at top level: run as a nested unit so that the compiled code is kept.
            reset_run_state();
            ExpressionValue v;
            int e = run_nested_command(COMPILE_STATEMENTS, text, &v, -mode);
            if (e != 0 && e != ERR_CANCELLED)
                report_command_error(e);
            result = e ? ERR_CANCELLED : 0;
        } else {
            run_command_line(text);
            result = pending_error;
        }
    }
    needs_mask = saved_mask;
    --command_string_nesting;
    return result;
}

}  // namespace vr

namespace vr {

namespace {

ArgumentCell value_slot_cells[kMaxCallArguments];
ArgumentCell* value_slot_vector[kMaxCallArguments];

std::optional<std::vector<pf::DirEntry>> listing;
std::size_t listing_next = 0;

bool extension_matches(const std::string& name, const char* pattern)
{
    if (!pattern || !*pattern)
        return false;
    if (*pattern == '*')
        ++pattern;  // "*.len" -> ".len"
    std::size_t n = std::strlen(pattern);
    return name.size() >= n && strncasecmp(name.c_str() + name.size() - n, pattern, n) == 0;
}

}  // namespace

bool prefer_long_names = false;

ArgumentCell** reset_value_slots()
{
    for (int k = 0; k < kMaxCallArguments; ++k) {
        value_slot_cells[k] = ArgumentCell{};
        value_slot_vector[k] = &value_slot_cells[k];
    }
    return value_slot_vector;
}

void format_current_command(std::string* out, int first_argument)
{
    out->clear();
    if (current_command < 0)
        return;
    *out = name_of_value(current_command, prefer_long_names ? 0 : 1, 0);
    int list = 0, count = 0;
    if (current_command & kFunctionValue) {
        std::size_t n = static_cast<std::size_t>(current_command & kFunctionNumberMask);
        if (n < definitions.functions.size()) {
            list = definitions.functions[n].argument_list;
            count = definitions.functions[n].argument_count;
        }
    } else if (static_cast<std::size_t>(current_command) < definitions.commands.size()) {
        list = definitions.commands[static_cast<std::size_t>(current_command)].argument_list;
        count = definitions.commands[static_cast<std::size_t>(current_command)].argument_count;
    }
    char buf[64];
    for (int k = first_argument; k < arg_count && arg_vector; ++k) {
        const ArgumentCell* cell = arg_vector[k];
        if (!cell)
            break;
        int entry = k < count ? argument_index_entry(list, count, k) : -1;
        int number = entry >= 0 ? (entry & kArgumentNumberMask) : 0;
        if (number >= 2 && static_cast<std::size_t>(number) < definitions.arguments.size()) {
            const ArgumentDescriptor& d = definitions.arguments[static_cast<std::size_t>(number)];
            if (d.prompt_mode == 2 && (d.default_value & kRefKindMask) != kRefListEntry)
                break;
        }
        *out += ' ';
        switch (cell->type) {
        case TYPE_REAL: {
            const char* t = format_real(cell->value.r, 0, 0);
            while (*t == ' ')
                ++t;
            *out += t;
            break;
        }
        case TYPE_CHAR:
            if (cell->length > 0) {
                *out += '"';
                *out += cell->value.p ? static_cast<const char*>(cell->value.p) : "";
                *out += '"';
            } else {
                std::snprintf(buf, sizeof buf, "%d", static_cast<unsigned char>(cell->value.c));
                *out += buf;
            }
            break;
        default:
            std::snprintf(buf, sizeof buf, "%d", cell->value.i);
            *out += buf;
            break;
        }
    }
}

void list_directory(int next, std::string* out_text, int* out_length, const char* folder,
                    const char* extension1, const char* extension2)
{
    if (next == 0) {
        listing = pf::list_directory(folder ? folder : ".");
        listing_next = 0;
    }
    out_text->clear();
    *out_length = 0;
    if (!listing)
        return;
    bool all = extension1 && std::strcmp(extension1, "*.*") == 0;
    while (listing_next < listing->size()) {
        const pf::DirEntry& e = (*listing)[listing_next++];
        if (e.is_dir) {
            *out_text = e.name[0] == '.' ? std::string(" .") : " " + e.name;
        } else if (all || extension_matches(e.name, extension1) || extension_matches(e.name, extension2)) {
            *out_text = e.name;
        } else {
            continue;
        }
        *out_length = static_cast<int>(out_text->size());
        return;
    }
    listing.reset();
}

}  // namespace vr
