// The interpreter's statement loop and expression evaluator: see interpreter.h for the run
// state, bytecode.h for the encoding. Calls, frames and command strings are in
// interpreter_calls.cpp, the typed operators and stores in interpreter_operators.cpp, the
// general variable decoder in interpreter_variables.cpp.
//
// The loop is shaped like a register machine's: the code position lives in a local (pc) that
// the statement loop hands to the evaluator and gets back; run_state.code_cursor holds it only
// across what reads the code itself (built-in calls, function calls, the general variable
// decoder, declarations), which is saved before the call and taken back after it. An error
// makes the evaluator return null, with the message number in run_state.pending_error.
#include "framework/command/interpreter.h"

#include <cmath>
#include <cstring>

#include "framework/command/builtin_call.h"
#include "framework/command/definitions.h"
#include "framework/command/interpreter_internal.h"
#include "framework/command/output_layer.h"

namespace vr {

RunState run_state;
int current_command = -1;
ArgumentCell** arg_vector = nullptr;
int arg_count = 0;
int main_state = 0;
int argument_capture_mode = 0;
BuiltinVariable builtin_variables[kBuiltinVariableCount];
InterpreterHooks interpreter_hooks;
std::uint64_t interp::translation_epoch = 1;

using namespace interp;

namespace {

constexpr auto& global_table = run_state.global_table;
constexpr auto& global_table_size = run_state.global_table_size;
constexpr auto& slot_table = run_state.slot_table;

// ---- The evaluator ----

const std::uint8_t* eval_at(const std::uint8_t* pc, ExpressionValue& value, int minimum_precedence);

// A plain operand at pc: a literal, or a global or local scalar that no increment or assignment
// follows. Returns the byte after it, or null (nothing read) for any other operand.
[[gnu::always_inline]] inline const std::uint8_t* simple_operand(const std::uint8_t* pc, ExpressionValue& v)
{
    std::uint8_t b = *pc;
    if (b == BC_LITERAL) {
        if (pc[1] == TYPE_INT) {
            v.type = TYPE_INT;
            v.i = read_le32(pc + 2);
            return pc + 6;
        }
        if (pc[1] == TYPE_REAL) {
            v.type = TYPE_REAL;
            v.r = read_le_double(pc + 2);
            return pc + 10;
        }
        return nullptr;
    }
    if (b >= 0x20 || (b & (VAR_BUILTIN | VAR_INDEXED)) || (b & VAR_TYPE_MASK) == 0)
        return nullptr;
    const std::uint8_t* storage;
    const std::uint8_t* after;
    if (b & VAR_GLOBAL) {
        std::size_t n = read_be16(pc + 1);
        if (n >= global_table_size)
            return nullptr;
        storage = global_table[n];
        after = pc + 3;
    } else {
        int s = run_state.frame_base + pc[1];
        if (s >= run_state.frame_top)
            return nullptr;
        storage = static_cast<const std::uint8_t*>(slot_table[s]);
        if (!storage)
            return nullptr;
        after = pc + 2;
    }
    std::uint8_t next = *after;
    if ((next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT) || next >= 128)
        return nullptr;
    read_stored(v, b & VAR_TYPE_MASK, storage);
    return after;
}

// Any other operand: a prefix, a group, a call, or a variable through the general decoder.
// value.op is 1 after an assignment, whose right side has taken every operator.
const std::uint8_t* general_operand(const std::uint8_t* pc, ExpressionValue& value)
{
    std::uint8_t b = *pc;
    std::uint8_t prefix = 0;
    if (b == BC_NEGATE || b == BC_NOT || b == BC_COMPLEMENT) {
        prefix = b;
        b = *++pc;
    }
    value.op = 0;
    if (const std::uint8_t* q = simple_operand(pc, value)) {
        pc = q;
    } else if (b == BC_LITERAL) {
        set_error(ERR_BAD_OPCODE);  // a literal of no known type
        return nullptr;
    } else if (b == BC_GROUP_OPEN) {
        pc = eval_at(pc + 1, value, 0);
        if (!pc)
            return nullptr;
        if (*pc != BC_GROUP_CLOSE) {
            set_error(ERR_BAD_OPCODE);
            return nullptr;
        }
        ++pc;
    } else {
        // Calls and the general decoder read the code themselves, and may change what the
        // translated statements were made from.
        run_state.code_cursor = pc;
        if (b & 0x20) {
            if (b & 8)
                call_builtin_command(value);
            else
                call_mpx_function(value);
            value.op = 0;
        } else {
            eval_variable(value);
        }
        drop_translations();
        if (run_state.pending_error)
            return nullptr;
        pc = run_state.code_cursor;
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
                return nullptr;
            }
            set_int(value, ~value.i);
        }
    }
    return pc;
}

// left op right for the commonest operators, without the general one; false for the others.
[[gnu::always_inline]] inline bool quick_operator(ExpressionValue& left, std::uint8_t op, const ExpressionValue& right)
{
    if (left.type != TYPE_REAL && right.type != TYPE_REAL) {
        std::int32_t a = left.i, b = right.i;
        switch (op) {
        case OPL_ADD: set_int(left, wrap_add(a, b)); return true;
        case OPL_SUB: set_int(left, wrap_sub(a, b)); return true;
        case OPL_MUL: set_int(left, wrap_mul(a, b)); return true;
        case OPL_LT: set_int(left, a < b); return true;
        case OPL_LE: set_int(left, a <= b); return true;
        case OPL_GT: set_int(left, a > b); return true;
        case OPL_GE: set_int(left, a >= b); return true;
        case OPL_EQ: set_int(left, a == b); return true;
        case OPL_NE: set_int(left, a != b); return true;
        default: return false;
        }
    }
    double a = as_real(left), b = as_real(right);
    switch (op) {
    case OPL_ADD: set_real(left, a + b); return true;
    case OPL_SUB: set_real(left, a - b); return true;
    case OPL_MUL: set_real(left, a * b); return true;
    case OPL_LT: set_int(left, a < b); return true;
    case OPL_LE: set_int(left, a <= b); return true;
    case OPL_GT: set_int(left, a > b); return true;
    case OPL_GE: set_int(left, a >= b); return true;
    case OPL_EQ: set_int(left, a == b); return true;
    case OPL_NE: set_int(left, a != b); return true;
    default: return false;
    }
}

// The operators after a complete operand, each taking the operands that bind tighter than it
// (equal ones group from the left).
const std::uint8_t* eval_operators(const std::uint8_t* pc, ExpressionValue& value, int minimum_precedence)
{
    while (true) {
        std::uint8_t op = *pc;
        int p = kPrecedence[op];
        if (p <= minimum_precedence)
            return pc;
        ++pc;
        ExpressionValue right;
        if (const std::uint8_t* q = simple_operand(pc, right)) {
            pc = q;
            if (kPrecedence[*pc] > p) {
                pc = eval_operators(pc, right, p);
                if (!pc)
                    return nullptr;
            }
        } else {
            pc = eval_at(pc, right, p);
            if (!pc)
                return nullptr;
        }
        if (quick_operator(value, op, right))
            continue;
        int e = apply_binary_operator(value, op, right);
        if (e) {
            set_error(e);
            return nullptr;
        }
    }
}

// A number of the flat evaluator, kept in scalars: a struct written a field at a time and then
// copied whole costs a stalled load on every copy.
struct Number {
    int type;
    std::int32_t i;
    double r;
};

// The literal at pc into type and i or r: the byte after it, or null for a literal of no known
// type.
[[gnu::always_inline]] inline const std::uint8_t* literal_number(const std::uint8_t* pc, int& type, std::int32_t& i,
                                                                 double& r)
{
    if (pc[1] == TYPE_INT) {
        type = TYPE_INT;
        i = read_le32(pc + 2);
        return pc + 6;
    }
    if (pc[1] == TYPE_REAL) {
        type = TYPE_REAL;
        r = read_le_double(pc + 2);
        return pc + 10;
    }
    return nullptr;
}

// A plain operand into n (see simple_operand).
[[gnu::always_inline]] inline const std::uint8_t* plain_number(const std::uint8_t* pc, int& type, std::int32_t& i,
                                                               double& r)
{
    std::uint8_t b = *pc;
    if (b == BC_LITERAL)
        return literal_number(pc, type, i, r);
    if (b >= 0x20 || (b & (VAR_BUILTIN | VAR_INDEXED)) || (b & VAR_TYPE_MASK) == 0)
        return nullptr;
    const std::uint8_t* storage;
    const std::uint8_t* after;
    if (b & VAR_GLOBAL) {
        std::size_t n = read_be16(pc + 1);
        if (n >= global_table_size)
            return nullptr;
        storage = global_table[n];
        after = pc + 3;
    } else {
        int s = run_state.frame_base + pc[1];
        if (s >= run_state.frame_top)
            return nullptr;
        storage = static_cast<const std::uint8_t*>(slot_table[s]);
        if (!storage)
            return nullptr;
        after = pc + 2;
    }
    std::uint8_t next = *after;
    if ((next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT) || next >= 128)
        return nullptr;
    type = b & VAR_TYPE_MASK;
    if (!storage) {
        i = 0;
        r = 0.0;
    } else if (type == TYPE_REAL) {
        std::memcpy(&r, storage, 8);
    } else if (type == TYPE_INT) {
        std::memcpy(&i, storage, 4);
    } else {
        type = TYPE_CHAR;
        i = *storage;
    }
    return after;
}

// a = a op b on numbers; false (-message in *error) when the operator failed.
[[gnu::always_inline]] inline bool number_operator(Number& a, std::uint8_t op, int bt, std::int32_t bi, double br,
                                                   int* error)
{
    if (a.type != TYPE_REAL && bt != TYPE_REAL) {
        std::int32_t x = a.i, y = bi;
        a.type = TYPE_INT;
        switch (op) {
        case OPL_ADD: a.i = wrap_add(x, y); return true;
        case OPL_SUB: a.i = wrap_sub(x, y); return true;
        case OPL_MUL: a.i = wrap_mul(x, y); return true;
        case OPL_LT: a.i = x < y; return true;
        case OPL_LE: a.i = x <= y; return true;
        case OPL_GT: a.i = x > y; return true;
        case OPL_GE: a.i = x >= y; return true;
        case OPL_EQ: a.i = x == y; return true;
        case OPL_NE: a.i = x != y; return true;
        default: break;
        }
        a.type = TYPE_INT;
    } else {
        double x = a.type == TYPE_REAL ? a.r : static_cast<double>(a.i);
        double y = bt == TYPE_REAL ? br : static_cast<double>(bi);
        switch (op) {
        case OPL_ADD: a.type = TYPE_REAL; a.r = x + y; return true;
        case OPL_SUB: a.type = TYPE_REAL; a.r = x - y; return true;
        case OPL_MUL: a.type = TYPE_REAL; a.r = x * y; return true;
        case OPL_LT: a.type = TYPE_INT; a.i = x < y; return true;
        case OPL_LE: a.type = TYPE_INT; a.i = x <= y; return true;
        case OPL_GT: a.type = TYPE_INT; a.i = x > y; return true;
        case OPL_GE: a.type = TYPE_INT; a.i = x >= y; return true;
        case OPL_EQ: a.type = TYPE_INT; a.i = x == y; return true;
        case OPL_NE: a.type = TYPE_INT; a.i = x != y; return true;
        default: break;
        }
    }
    // The rest through the general operator, with its rules and messages.
    ExpressionValue l, r;
    l.type = static_cast<std::uint8_t>(a.type);
    l.i = a.i;
    l.r = a.r;
    r.type = static_cast<std::uint8_t>(bt);
    r.i = bi;
    r.r = br;
    int e = apply_binary_operator(l, op, r);
    if (e) {
        *error = e;
        return false;
    }
    a.type = l.type;
    a.i = l.i;
    a.r = l.r;
    return true;
}

// A whole expression of plain operands and binary operators (most conditions, increments and
// sums are), evaluated in one loop with its own small stack of pending operators instead of a
// call per operator. Null when the expression has another kind of operand (nothing was changed:
// plain operands have no effects, so the general evaluator can start again at pc), or when an
// operator failed (then pending_error is set).
[[gnu::noinline]] const std::uint8_t* stacked_expression(const std::uint8_t* pc, ExpressionValue& out)
{
    constexpr int kDepth = 8;
    Number left[kDepth];
    std::uint8_t ops[kDepth];
    int precedence[kDepth];
    int n = 0;
    int vt = 0;
    std::int32_t vi = 0;
    double vr = 0.0;
    pc = plain_number(pc, vt, vi, vr);
    if (!pc)
        return nullptr;
    for (;;) {
        std::uint8_t op = *pc;
        int p = kPrecedence[op];
        // Operators of equal precedence group from the left: a stacked one binds first.
        while (n > 0 && precedence[n - 1] >= p) {
            --n;
            int e = 0;
            if (!number_operator(left[n], ops[n], vt, vi, vr, &e)) {
                set_error(e);
                return nullptr;
            }
            vt = left[n].type;
            vi = left[n].i;
            vr = left[n].r;
        }
        if (p == 0) {
            out.type = static_cast<std::uint8_t>(vt);
            out.i = vi;
            out.r = vr;
            return pc;
        }
        if (n == kDepth)
            return nullptr;
        left[n].type = vt;
        left[n].i = vi;
        left[n].r = vr;
        ops[n] = op;
        precedence[n] = p;
        ++n;
        pc = plain_number(pc + 1, vt, vi, vr);
        if (!pc)
            return nullptr;
    }
}

// The commonest flat expressions, "a", "a op b" and "a op b op c", without the stack; any
// other goes to the stacked form from the start.
[[gnu::always_inline]] inline const std::uint8_t* flat_number(const std::uint8_t* pc, Number& out)
{
    const std::uint8_t* start = pc;
    Number a{0, 0, 0.0};
    pc = plain_number(pc, a.type, a.i, a.r);
    if (!pc)
        return nullptr;
    std::uint8_t op1 = *pc;
    int p1 = kPrecedence[op1];
    int e = 0;
    if (p1 != 0) {
        Number b{0, 0, 0.0};
        pc = plain_number(pc + 1, b.type, b.i, b.r);
        if (!pc)
            return nullptr;
        std::uint8_t op2 = *pc;
        int p2 = kPrecedence[op2];
        if (p2 == 0) {
            if (!number_operator(a, op1, b.type, b.i, b.r, &e))
                goto failed;
        } else {
            int ct = 0;
            std::int32_t ci = 0;
            double cr = 0.0;
            pc = plain_number(pc + 1, ct, ci, cr);
            if (!pc || kPrecedence[*pc] != 0) {
                ExpressionValue v;
                pc = stacked_expression(start, v);
                out.type = v.type;
                out.i = v.i;
                out.r = v.r;
                return pc;
            }
            if (p2 > p1) {
                if (!number_operator(b, op2, ct, ci, cr, &e) || !number_operator(a, op1, b.type, b.i, b.r, &e))
                    goto failed;
            } else {
                if (!number_operator(a, op1, b.type, b.i, b.r, &e) || !number_operator(a, op2, ct, ci, cr, &e))
                    goto failed;
            }
        }
    }
    out = a;
    return pc;
failed:
    set_error(e);
    return nullptr;
}

[[gnu::always_inline]] inline const std::uint8_t* flat_expression(const std::uint8_t* pc, ExpressionValue& out)
{
    Number n{0, 0, 0.0};
    pc = flat_number(pc, n);
    if (pc) {
        out.type = static_cast<std::uint8_t>(n.type);
        out.i = n.i;
        out.r = n.r;
    }
    return pc;
}

// An expression that the caller ends at any operator (minimum precedence 0).
[[gnu::always_inline]] inline const std::uint8_t* eval_whole(const std::uint8_t* pc, ExpressionValue& value)
{
    if (const std::uint8_t* q = flat_expression(pc, value))
        return q;
    if (run_state.pending_error)
        return nullptr;
    return eval_at(pc, value, 0);
}

const std::uint8_t* eval_at(const std::uint8_t* pc, ExpressionValue& value, int minimum_precedence)
{
    if (const std::uint8_t* q = simple_operand(pc, value))
        return eval_operators(q, value, minimum_precedence);
    pc = general_operand(pc, value);
    if (!pc || value.op == 1)
        return pc;
    return eval_operators(pc, value, minimum_precedence);
}

// ---- Statements ----

// The storage of the plain scalar variable at p (global or local), and the byte after it; null
// for any other operand.
[[gnu::always_inline]] inline std::uint8_t* plain_scalar(const std::uint8_t* p, const std::uint8_t** after)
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
    int s = run_state.frame_base + p[1];
    if (s >= run_state.frame_top)
        return nullptr;
    *after = p + 2;
    return static_cast<std::uint8_t*>(slot_table[s]);
}

// An expression statement and its terminator into statement_value. The forms "v++", "v--" and
// "v = expression" on a plain int or real scalar are run without the general decoder.
[[gnu::always_inline]] inline const std::uint8_t* expression_statement(const std::uint8_t* pc,
                                                                       ExpressionValue& statement_value)
{
    const std::uint8_t* after;
    std::uint8_t* storage = plain_scalar(pc, &after);
    int type = *pc & VAR_TYPE_MASK;
    if (storage && type != TYPE_CHAR) {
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
            return after + 2;
        }
        if (next == BC_ASSIGN_PLAIN) {
            ExpressionValue right;
            Number flat{0, 0, 0.0};
            if (const std::uint8_t* q = flat_number(after + 1, flat)) {
                pc = q;
                right.type = static_cast<std::uint8_t>(flat.type);
                right.i = flat.i;
                right.r = flat.r;
                if (type == TYPE_REAL) {
                    // The commonest store of all, without the general conversion.
                    double r = flat.type == TYPE_REAL ? flat.r : static_cast<double>(flat.i);
                    std::memcpy(storage, &r, 8);
                    set_real(statement_value, r);
                    if (*pc != BC_TERMINATOR) {
                        set_error(ERR_BAD_OPCODE);
                        return nullptr;
                    }
                    return pc + 1;
                }
            } else if (run_state.pending_error) {
                return nullptr;
            } else {
                pc = eval_at(after + 1, right, 0);
                if (!pc)
                    return nullptr;
            }
            if (type == TYPE_REAL) {
                double r = as_real(right);
                std::memcpy(storage, &r, 8);
                set_real(statement_value, r);
            } else {
                std::int32_t i;
                int e = value_to_int(right, &i);
                if (e) {
                    set_error(e);
                    return nullptr;
                }
                std::memcpy(storage, &i, 4);
                set_int(statement_value, i);
            }
            if (*pc != BC_TERMINATOR) {
                set_error(ERR_BAD_OPCODE);
                return nullptr;
            }
            return pc + 1;
        }
    }
    pc = eval_whole(pc, statement_value);
    if (!pc)
        return nullptr;
    if (*pc != BC_TERMINATOR) {
        set_error(ERR_BAD_OPCODE);
        return nullptr;
    }
    return pc + 1;
}

// A condition "a", or "a relation b", of plain operands and its terminator, decided without the
// general evaluator. Null (nothing read) for any other condition.
[[gnu::always_inline]] inline const std::uint8_t* simple_condition(const std::uint8_t* pc, bool* truth)
{
    Number a{0, 0, 0.0};
    const std::uint8_t* q = plain_number(pc, a.type, a.i, a.r);
    if (!q)
        return nullptr;
    std::uint8_t op = *q;
    if (op == BC_TERMINATOR) {
        *truth = a.type == TYPE_REAL ? a.r != 0.0 : a.i != 0;
        return q + 1;
    }
    if (op < OPL_LT || op > OPL_NE)
        return nullptr;
    int bt = 0;
    std::int32_t bi = 0;
    double br = 0.0;
    q = plain_number(q + 1, bt, bi, br);
    if (!q || *q != BC_TERMINATOR)
        return nullptr;
    int e = 0;
    number_operator(a, op, bt, bi, br, &e);  // a comparison never fails
    *truth = a.i != 0;
    return q + 1;
}

// The code position of a jump's target, or null (bad target, or an Escape at a backward jump).
[[gnu::always_inline]] inline const std::uint8_t* jump_target(const std::uint8_t* pc, int target)
{
    const std::uint8_t* to = run_state.unit_start + target;
    if (to >= run_state.unit_end) {
        set_error(ERR_BAD_OPCODE);
        return nullptr;
    }
    if (to < pc) {
        count_step();
        if (run_state.pending_error)
            return nullptr;
    }
    return to;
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

// ---- Translated statements ----
//
// A statement of the commonest kinds ("v = a op b op c", "v++", "if a relation b" with the jump
// after it), run for the second time since the epoch last changed, is translated once into a
// record with its variables' addresses, its literals and its jumps resolved; later runs take the
// record instead of decoding the byte code again. The records live in a small table keyed by the
// statement's address. A record is only as good as the code, the definitions and the frame it
// was made from: everything that may change them (calls, the general variable decoder,
// declarations, shown values, a new run of statements, an Escape poll) bumps the epoch first.
// Each record runs the same operator and store rules as the byte code paths, in the same order.

struct QuickOperand {
    const std::uint8_t* address = nullptr;  // null: the literal in i or r
    int type = 0;
    std::int32_t i = 0;
    double r = 0.0;
};

// QK_REAL_ASSIGN: an assignment to a real whose every operator is +, - or * on a real side,
// so that every step is real arithmetic: it runs in doubles without looking at types.
enum QuickKind : std::uint8_t { QK_UNTRIED, QK_NONE, QK_ASSIGN, QK_REAL_ASSIGN, QK_STEP, QK_CONDITION };

struct QuickStatement {
    const std::uint8_t* at = nullptr;  // the statement's opcode byte
    std::uint64_t epoch = 0;
    QuickKind kind = QK_UNTRIED;
    std::uint8_t count = 0;  // operands of an assignment or a condition: 1 to 3
    std::uint8_t op1 = 0, op2 = 0;
    bool second_first = false;  // "a op1 b op2 c" with op2 binding tighter
    bool pre = false;           // a step: the value is the one after it
    bool when_true = false;     // a condition: jumps when its truth is this
    bool jump_back = false, fall_back = false;
    int target_type = 0;
    int delta = 0;
    std::uint8_t* target = nullptr;  // the variable assigned or stepped
    QuickOperand a, b, c;
    const std::uint8_t* next = nullptr;       // after the statement
    const std::uint8_t* jump = nullptr;       // the jump taken after it (a condition's own), or null
    const std::uint8_t* fall_jump = nullptr;  // a condition's jump when it is not taken, or null
};

constexpr int kQuickEntries = 64;
QuickStatement quick_table[kQuickEntries];

[[gnu::always_inline]] inline QuickStatement& quick_entry(const std::uint8_t* statement)
{
    return quick_table[reinterpret_cast<std::uintptr_t>(statement) % kQuickEntries];
}

// A plain operand (see plain_number) as a translated operand; null when it is none.
const std::uint8_t* quick_operand(const std::uint8_t* pc, QuickOperand& o)
{
    std::uint8_t b = *pc;
    if (b == BC_LITERAL) {
        o.address = nullptr;
        return literal_number(pc, o.type, o.i, o.r);
    }
    const std::uint8_t* after = nullptr;
    const std::uint8_t* storage = plain_scalar(pc, &after);
    if (!storage)
        return nullptr;
    std::uint8_t next = *after;
    if ((next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT) || next >= 128)
        return nullptr;
    o.address = storage;
    o.type = b & VAR_TYPE_MASK;
    return after;
}

[[gnu::always_inline]] inline void load_operand(const QuickOperand& o, int& type, std::int32_t& i, double& r)
{
    type = o.type;
    if (!o.address) {
        i = o.i;
        r = o.r;
    } else if (type == TYPE_REAL) {
        i = 0;
        std::memcpy(&r, o.address, 8);
    } else if (type == TYPE_INT) {
        r = 0.0;
        std::memcpy(&i, o.address, 4);
    } else {
        r = 0.0;
        i = *o.address;
    }
}

// The jump at pc after a statement into *to, *back; false when its target is bad (the byte code
// path then reports it). No jump there leaves *to null.
bool quick_jump(const std::uint8_t* pc, const std::uint8_t** to, bool* back)
{
    *to = nullptr;
    *back = false;
    if (pc + 3 > run_state.unit_end || *pc != OP_JUMP)
        return true;
    const std::uint8_t* t = run_state.unit_start + read_be16(pc + 1);
    if (t >= run_state.unit_end)
        return false;
    *to = t;
    *back = t < pc;
    return true;
}

// The operands of a flat expression "a [op1 b [op2 c]]" ended by its terminator; false for any
// other expression.
bool quick_flat(const std::uint8_t* pc, QuickStatement& q)
{
    pc = quick_operand(pc, q.a);
    if (!pc)
        return false;
    q.count = 1;
    q.op1 = *pc;
    int p1 = kPrecedence[q.op1];
    if (p1 != 0) {
        pc = quick_operand(pc + 1, q.b);
        if (!pc)
            return false;
        q.count = 2;
        q.op2 = *pc;
        int p2 = kPrecedence[q.op2];
        if (p2 != 0) {
            pc = quick_operand(pc + 1, q.c);
            if (!pc || kPrecedence[*pc] != 0)
                return false;
            q.count = 3;
            q.second_first = p2 > p1;
        }
    }
    if (*pc != BC_TERMINATOR)
        return false;
    q.next = pc + 1;
    return true;
}

bool real_arithmetic(std::uint8_t op) { return op == OPL_ADD || op == OPL_SUB || op == OPL_MUL; }

// Whether a translated flat assignment to a real has only real +, - and * steps.
bool all_real_steps(const QuickStatement& q)
{
    if (q.target_type != TYPE_REAL)
        return false;
    bool a = q.a.type == TYPE_REAL, b = q.b.type == TYPE_REAL, c = q.c.type == TYPE_REAL;
    // Only the first step needs a real side: the second has the first's real result.
    switch (q.count) {
    case 1: return true;  // a conversion only
    case 2: return real_arithmetic(q.op1) && (a || b);
    default:
        if (!real_arithmetic(q.op1) || !real_arithmetic(q.op2))
            return false;
        return q.second_first ? (b || c) : (a || b);
    }
}

// A translated operand as a real, the way the operators convert it.
[[gnu::always_inline]] inline double operand_real(const QuickOperand& o)
{
    if (!o.address)
        return o.type == TYPE_REAL ? o.r : static_cast<double>(o.i);
    if (o.type == TYPE_REAL) {
        double r;
        std::memcpy(&r, o.address, 8);
        return r;
    }
    if (o.type == TYPE_INT) {
        std::int32_t i;
        std::memcpy(&i, o.address, 4);
        return static_cast<double>(i);
    }
    return static_cast<double>(*o.address);
}

[[gnu::always_inline]] inline double real_step(std::uint8_t op, double x, double y)
{
    return op == OPL_ADD ? x + y : op == OPL_SUB ? x - y : x * y;
}

[[gnu::always_inline]] inline std::int32_t operand_int(const QuickOperand& o)
{
    if (!o.address)
        return o.i;
    if (o.type == TYPE_INT) {
        std::int32_t i;
        std::memcpy(&i, o.address, 4);
        return i;
    }
    return *o.address;
}

// x relation y for the relations a condition is translated with (OPL_LT to OPL_NE).
template <typename T>
[[gnu::always_inline]] inline bool relation(std::uint8_t op, T x, T y)
{
    switch (op) {
    case OPL_LT: return x < y;
    case OPL_LE: return x <= y;
    case OPL_GT: return x > y;
    case OPL_GE: return x >= y;
    case OPL_EQ: return x == y;
    default: return x != y;
    }
}

// Translates the expression statement whose operands start at pc into q.
void translate_expression(QuickStatement& q, const std::uint8_t* pc)
{
    q.kind = QK_NONE;
    const std::uint8_t* after = nullptr;
    std::uint8_t* storage = plain_scalar(pc, &after);
    int type = *pc & VAR_TYPE_MASK;
    if (!storage || type == TYPE_CHAR)
        return;
    q.target = storage;
    q.target_type = type;
    std::uint8_t next = *after;
    if (next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT && after[1] == BC_TERMINATOR) {
        q.delta = (next & 1) ? 1 : -1;
        q.pre = next <= BC_PRE_INCREMENT;
        q.next = after + 2;
        if (quick_jump(q.next, &q.jump, &q.jump_back))
            q.kind = QK_STEP;
        return;
    }
    if (next == BC_ASSIGN_PLAIN && quick_flat(after + 1, q) && quick_jump(q.next, &q.jump, &q.jump_back))
        q.kind = all_real_steps(q) ? QK_REAL_ASSIGN : QK_ASSIGN;
}

// Translates the conditional jump whose target starts at pc into q.
void translate_condition(QuickStatement& q, const std::uint8_t* pc, bool when_true)
{
    q.kind = QK_NONE;
    q.when_true = when_true;
    const std::uint8_t* to = run_state.unit_start + read_be16(pc);
    if (to >= run_state.unit_end)
        return;
    const std::uint8_t* p = quick_operand(pc + 2, q.a);
    if (!p)
        return;
    q.count = 1;
    if (*p != BC_TERMINATOR) {
        q.op1 = *p;
        if (q.op1 < OPL_LT || q.op1 > OPL_NE)
            return;
        p = quick_operand(p + 1, q.b);
        if (!p || *p != BC_TERMINATOR)
            return;
        q.count = 2;
    }
    q.next = p + 1;
    q.jump = to;
    q.jump_back = to < q.next;
    if (quick_jump(q.next, &q.fall_jump, &q.fall_back))
        q.kind = QK_CONDITION;
}

// The record of the expression statement or conditional jump at statement (its operands at pc),
// translated now if it runs for the second time in this epoch; null when it has none.
[[gnu::always_inline]] inline QuickStatement* statement_record(const std::uint8_t* statement, const std::uint8_t* pc)
{
    QuickStatement& q = quick_entry(statement);
    if (q.at != statement || q.epoch != translation_epoch) {
        q.at = statement;
        q.epoch = translation_epoch;
        q.kind = QK_UNTRIED;
        return nullptr;
    }
    if (q.kind == QK_UNTRIED) {
        if (*statement == OP_EXPR)
            translate_expression(q, pc);
        else
            translate_condition(q, pc, *statement == OP_JUMP_IF_TRUE);
    }
    return q.kind != QK_NONE ? &q : nullptr;
}

// The value of a translated flat expression into a; false (the message in *error) when an
// operator failed.
[[gnu::always_inline]] inline bool quick_value(const QuickStatement& q, Number& a, int* error)
{
    load_operand(q.a, a.type, a.i, a.r);
    if (q.count == 1)
        return true;
    Number b;
    load_operand(q.b, b.type, b.i, b.r);
    if (q.count == 2)
        return number_operator(a, q.op1, b.type, b.i, b.r, error);
    int ct;
    std::int32_t ci;
    double cr;
    load_operand(q.c, ct, ci, cr);
    if (q.second_first)
        return number_operator(b, q.op2, ct, ci, cr, error) && number_operator(a, q.op1, b.type, b.i, b.r, error);
    return number_operator(a, q.op1, b.type, b.i, b.r, error) && number_operator(a, q.op2, ct, ci, cr, error);
}

}  // namespace

void eval_expression(ExpressionValue& value, int minimum_precedence)
{
    const std::uint8_t* pc = minimum_precedence == 0 ? eval_whole(run_state.code_cursor, value)
                                                     : eval_at(run_state.code_cursor, value, minimum_precedence);
    if (pc)
        run_state.code_cursor = pc;
}

// The statement loop, shaped like a register machine's: the code position is a local, each
// statement ends with its own fetch and dispatch through a table of labels (so the processor
// predicts each opcode's successor on its own), and the position is stored in run_state only
// around what reads the code itself. A failure leaves the position at the statement that
// failed.
void run_statements(ExpressionValue& value)
{
    RunState& R = run_state;
    const std::uint8_t* pc = R.code_cursor;
    const std::uint8_t* statement = pc;
    ExpressionValue statement_value;
    static const void* const kOpcodeLabels[] = {
        &&op_expr,   &&op_declare, &&op_jump_if, &&op_jump_if,  &&op_jump,
        &&op_switch, &&op_jump,    &&op_end,     &&op_return,   &&op_show_value,
    };
    static_assert(OP_SHOW_VALUE - OP_EXPR + 1 == sizeof kOpcodeLabels / sizeof kOpcodeLabels[0]);
#define VR_DISPATCH()                                                  \
    do {                                                               \
        if (pc >= R.unit_end)                                          \
            goto bad_code;                                             \
        statement = pc;                                                \
        unsigned opcode_ = static_cast<unsigned>(*pc++) - OP_EXPR;     \
        if (opcode_ > static_cast<unsigned>(OP_SHOW_VALUE - OP_EXPR))  \
            goto bad_code;                                             \
        goto* kOpcodeLabels[opcode_];                                  \
    } while (0)
// The commonest successor of a statement is an expression statement: a direct branch to it is
// predicted better than the dispatch.
#define VR_NEXT()                                             \
    do {                                                      \
        if (pc < R.unit_end && *pc == OP_EXPR) {              \
            statement = pc++;                                 \
            goto op_expr;                                     \
        }                                                     \
        VR_DISPATCH();                                        \
    } while (0)
#define VR_CHECK(p)     \
    do {                \
        if (!(p))       \
            goto failed; \
    } while (0)

// The end of a translated statement: its jump (to, when not null) or its next statement, then
// straight to the record of the statement there when it has one.
#define VR_QUICK_END(to, back)                                                   \
    do {                                                                         \
        if (to) {                                                                \
            if (back) {                                                          \
                count_step();                                                    \
                if (R.pending_error)                                             \
                    goto failed;                                                 \
            }                                                                    \
            pc = (to);                                                           \
        } else {                                                                 \
            pc = qp->next;                                                       \
        }                                                                        \
        QuickStatement& n_ = quick_entry(pc);                                    \
        if (n_.at == pc && n_.epoch == translation_epoch && n_.kind > QK_NONE) { \
            statement = pc++;                                                    \
            qp = &n_;                                                            \
            goto* kQuickLabels[n_.kind];                                         \
        }                                                                        \
        VR_NEXT();                                                               \
    } while (0)
    static const void* const kQuickLabels[] = {
        nullptr, nullptr, &&quick_assign, &&quick_real_assign, &&quick_step, &&quick_condition,
    };
    static_assert(QK_CONDITION + 1 == sizeof kQuickLabels / sizeof kQuickLabels[0]);
    QuickStatement* qp = nullptr;

    if (R.pending_error)
        return;
    // Another unit, or another frame, may run from here on.
    drop_translations();
    VR_DISPATCH();

op_expr: {
    qp = statement_record(statement, pc);
    if (qp)
        goto* kQuickLabels[qp->kind];
    pc = expression_statement(pc, statement_value);
    VR_CHECK(pc);
    // A jump after a statement (loop bodies and increments end with one) is taken here.
    if (pc + 3 <= R.unit_end && *pc == OP_JUMP) {
        pc = jump_target(pc, read_be16(pc + 1));
        VR_CHECK(pc);
    }
    VR_NEXT();
}

op_jump_if: {
    bool when_true = *statement == OP_JUMP_IF_TRUE;
    qp = statement_record(statement, pc);
    if (qp)
        goto* kQuickLabels[qp->kind];
    int target = read_be16(pc);
    bool truth;
    if (const std::uint8_t* q = simple_condition(pc + 2, &truth)) {
        pc = q;
    } else {
        ExpressionValue c;
        pc = eval_whole(pc + 2, c);
        VR_CHECK(pc);
        if (*pc != BC_TERMINATOR)
            goto bad_code;
        ++pc;
        truth = c.type == TYPE_REAL ? c.r != 0.0 : c.i != 0;
    }
    if (truth == when_true) {
        pc = jump_target(pc, target);
        VR_CHECK(pc);
    } else if (pc + 3 <= R.unit_end && *pc == OP_JUMP) {
        // The jump over a for loop's increment, taken here.
        pc = jump_target(pc, read_be16(pc + 1));
        VR_CHECK(pc);
    }
    VR_NEXT();
}

// ---- Translated statements: qp is the record of the statement at statement ----

quick_real_assign: {
    const QuickStatement& q = *qp;
    double r = operand_real(q.a);
    if (q.count == 2) {
        r = real_step(q.op1, r, operand_real(q.b));
    } else if (q.count == 3) {
        double b = operand_real(q.b), c = operand_real(q.c);
        r = q.second_first ? real_step(q.op1, r, real_step(q.op2, b, c)) : real_step(q.op2, real_step(q.op1, r, b), c);
    }
    std::memcpy(q.target, &r, 8);
    set_real(statement_value, r);
    VR_QUICK_END(q.jump, q.jump_back);
}

quick_assign: {
    const QuickStatement& q = *qp;
    Number n;
    int e = 0;
    if (!quick_value(q, n, &e)) {
        set_error(e);
        goto failed;
    }
    if (q.target_type == TYPE_REAL) {
        double r = n.type == TYPE_REAL ? n.r : static_cast<double>(n.i);
        std::memcpy(q.target, &r, 8);
        set_real(statement_value, r);
    } else {
        ExpressionValue right;
        right.type = static_cast<std::uint8_t>(n.type);
        right.i = n.i;
        right.r = n.r;
        std::int32_t i;
        e = value_to_int(right, &i);
        if (e) {
            set_error(e);
            goto failed;
        }
        std::memcpy(q.target, &i, 4);
        set_int(statement_value, i);
    }
    VR_QUICK_END(q.jump, q.jump_back);
}

quick_step: {
    const QuickStatement& q = *qp;
    if (q.target_type == TYPE_INT) {
        std::int32_t v;
        std::memcpy(&v, q.target, 4);
        std::int32_t w = wrap_add(v, q.delta);
        std::memcpy(q.target, &w, 4);
        set_int(statement_value, q.pre ? w : v);
    } else {
        double v;
        std::memcpy(&v, q.target, 8);
        double w = v + q.delta;
        std::memcpy(q.target, &w, 8);
        set_real(statement_value, q.pre ? w : v);
    }
    VR_QUICK_END(q.jump, q.jump_back);
}

quick_condition: {
    const QuickStatement& q = *qp;
    bool truth;
    if (q.count == 1) {
        Number a;
        load_operand(q.a, a.type, a.i, a.r);
        truth = a.type == TYPE_REAL ? a.r != 0.0 : a.i != 0;
    } else if (q.a.type != TYPE_REAL && q.b.type != TYPE_REAL) {
        truth = relation<std::int32_t>(q.op1, operand_int(q.a), operand_int(q.b));
    } else {
        truth = relation<double>(q.op1, operand_real(q.a), operand_real(q.b));
    }
    if (truth == q.when_true)
        VR_QUICK_END(q.jump, q.jump_back);
    VR_QUICK_END(q.fall_jump, q.fall_back);
}

op_jump:
    pc = jump_target(pc, read_be16(pc));
    VR_CHECK(pc);
    VR_DISPATCH();

op_switch: {
    int table = read_be16(pc);
    ExpressionValue c;
    pc = eval_whole(pc + 2, c);
    VR_CHECK(pc);
    if (*pc != BC_TERMINATOR)
        goto bad_code;
    int target = switch_target(c, table);
    if (target < 0)
        goto bad_code;
    pc = jump_target(pc + 1, target);
    VR_CHECK(pc);
    VR_DISPATCH();
}

op_declare:
    R.code_cursor = pc;
    allocate_local();
    drop_translations();
    if (R.pending_error)
        goto failed;
    pc = R.code_cursor;
    VR_DISPATCH();

op_end:
    R.code_cursor = pc;
    return;

op_return: {
    pc = eval_whole(pc, value);
    VR_CHECK(pc);
    if (*pc != BC_TERMINATOR)
        goto bad_code;
    R.code_cursor = pc + 1;
    int f = R.current_function;
    int type = f >= 0 && static_cast<std::size_t>(f) < definitions.functions.size()
                   ? definitions.functions[static_cast<std::size_t>(f)].result & kResultTypeMask
                   : value.type;
    int e = convert_return_value(value, type);
    if (e)
        set_error(e);
    return;
}

op_show_value:
    if (statement_value.type != TYPE_NONE) {
        if ((R.command_string_nesting == 0 || (R.command_string_nesting == 1 && main_state == 107)) &&
            !R.keep_expression_value) {
            R.code_cursor = pc;
            show_value(statement_value);
            drop_translations();
            if (main_state == 107)
                set_error(ERR_CANCELLED);
        } else {
            R.last_expression_value.value = statement_value;
            R.last_expression_value.type = statement_value.type;
        }
    }
    if (R.pending_error)
        goto failed;
    VR_DISPATCH();

bad_code:
    set_error(ERR_BAD_OPCODE);
failed:
    R.code_cursor = statement;
#undef VR_DISPATCH
#undef VR_NEXT
#undef VR_CHECK
#undef VR_QUICK_END
}

}  // namespace vr
