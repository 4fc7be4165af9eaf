// The general variable decoder: any variable at the code cursor, with its indexes, increment and
// assignment (see interpreter.h and the operand layout in bytecode.h).
#include <cstring>

#include "framework/command/definitions.h"
#include "framework/command/interpreter.h"
#include "framework/command/interpreter_internal.h"

namespace vr {

using namespace interp;

namespace {

// References to the members of run_state, so a table replaced there is seen here at once.
constexpr auto& global_table = run_state.global_table;
constexpr auto& global_table_size = run_state.global_table_size;

// One index expression and its terminator, checked against dimension.
bool read_index(int dimension, std::int32_t* out)
{
    // The index is a full expression and may contain further variables, indexes and calls.
    // Failures are left in pending_error, and false only tells the caller to stop.
    ExpressionValue v;
    eval_expression(v, 0);
    if (pending_error)
        return false;
    // Evaluation must stop exactly on the terminator. Stepping over it puts the cursor on a second
    // index or on whatever follows the variable.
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
    // Valid indexes run from 0 to dimension - 1. A negative dimension lifts the upper limit but
    // still refuses negative indexes, and dimension 0 refuses every index.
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
    // A number outside the table has no entry and is treated like a variable without storage, with
    // no known dimensions.
    const BuiltinVariable* entry = n >= 0 && n < kBuiltinVariableCount ? &builtin_variables[n] : nullptr;
    int d1 = entry ? entry->dim1 : 0;
    int d2 = entry ? entry->dim2 : 0;
    std::int32_t i1 = 0, i2 = 0;
    bool hook = !entry || !entry->address;
    // Without a first dimension, a hook variable takes any index from 0 up, while one with storage
    // of its own gets limit 0 and so refuses all of them.
    if (!read_index(d1 ? d1 : (hook ? -1 : 0), &i1))
        return false;
    // The second index is in the byte code only for two-dimensional variables, so it must not be
    // read otherwise.
    if (d2 && !read_index(d2, &i2))
        return false;
    if (hook) {
        *address = static_cast<std::uint8_t*>(builtin_variable_address(n, i1, i2));
    } else {
        // Elements lie row by row: with dim2 4, indexes 2 and 3 name element 2 * 4 + 3 = 11. The
        // product is formed in size_t so that large dimensions do not overflow an int.
        std::size_t k = d2 ? static_cast<std::size_t>(i1) * static_cast<std::size_t>(d2) + static_cast<std::size_t>(i2)
                           : static_cast<std::size_t>(i1);
        *address = static_cast<std::uint8_t*>(entry->address) + k * static_cast<std::size_t>(element_size(type));
    }
    return true;
}

// Adds delta to the stored variable in its own type. A null address counts as success with nothing
// changed.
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
        // The caller has refused type 0, so this is a char. Incrementing 255 gives 256, which is
        // an error and leaves the byte as it was.
        int c = *address + delta;
        if (c < 0 || c > 255)
            return ERR_CHAR_RANGE;
        *address = static_cast<std::uint8_t>(c);
        return 0;
    }
    }
}

}  // namespace

// Decodes one variable, loads its value and carries out an increment or assignment that follows
// it. Null is returned on errors but also for a built-in without storage, so the caller has to
// look at pending_error to tell them apart.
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
            // Globals are named by a two-byte number and locals by a one-byte slot; the cursor
            // must move by exactly that much.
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
            // Without indexes the hook is asked for element 0, 0.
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
            // An array's storage starts with two big-endian dimensions, and its elements follow
            // the header.
            int d1 = read_be16(storage);
            int d2 = read_be16(storage + 2);
            std::uint8_t* data = storage + kArrayHeaderSize;
            // Here the second header number is the built-in variable's number and not a dimension.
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
    // The cursor is now past the operand and its indexes, so this byte tells whether an increment
    // or an assignment follows.
    std::uint8_t next = *code_cursor;
    if (next >= BC_PRE_DECREMENT && next <= BC_POST_INCREMENT) {
        ++code_cursor;
        // The low bit gives the direction: odd codes add 1, even ones subtract 1.
        int delta = (next & 1) ? 1 : -1;
        // The order of stepping and reading is the whole difference between the forms: for a
        // variable holding 5, the prefix increment yields 6 and the postfix one yields 5, and both
        // store 6.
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
        // An assignment may still follow, so the byte after the increment is looked at again.
        next = *code_cursor;
    } else {
        read_stored(value, type, address);
    }
    if (next >= 128 && next != OP_EXPR) {
        // An assignment: the right side takes every operator up to the terminator.
        ++code_cursor;
        ExpressionValue right;
        // The variable's address and old value were taken before this evaluation, so a compound
        // assignment combines the old value even if the right side changes the variable.
        eval_expression(right, 0);
        if (pending_error)
            return nullptr;
        if (next != BC_ASSIGN_PLAIN) {
            // Subtracting 128 turns a compound assignment code into its binary operator, and value
            // serves as the left operand and receives the result.
            int e = apply_binary_operator(value, next - 128, right);
            if (e) {
                set_error(e);
                return nullptr;
            }
            right = value;
        }
        // This must be tested before store_value, which accepts a null address and would drop the
        // assignment silently.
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
        // The value is read back from storage, so the assignment yields what the variable now
        // holds in its own type: an int 3 stored in a real variable yields a real.
        read_stored(value, type, address);
        value.op = 1;  // marks a completed assignment for the caller
        return address;
    }
    value.op = 0;
    return address;
}

}  // namespace vr
