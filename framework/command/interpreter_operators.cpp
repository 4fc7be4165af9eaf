// The interpreter's typed arithmetic (the binary operators, powers, conversions and stores) and
// the addresses of built-in and local variables: see interpreter.h.
#include <cmath>
#include <cstring>

#include "framework/command/definitions.h"
#include "framework/command/interpreter.h"
#include "framework/command/interpreter_internal.h"

namespace vr {

using namespace interp;

namespace {

// Works through special cases from cheap to general and writes the outcome into left as an int
// where it fits, otherwise as a real. The only failure is 0 raised to a negative power, which
// leaves left unchanged.
int int_power(ExpressionValue& left, std::int32_t base, std::int32_t exponent)
{
    if (exponent == 2) {
        // 46340 squared is 2147395600 and fits an int; 46341 squared is 2147488281 and does not,
        // so from there the product is formed in double.
        if (base > -46341 && base < 46341)
            set_int(left, base * base);
        else
            set_real(left, static_cast<double>(base) * static_cast<double>(base));
        return 0;
    }
    // This test comes before the exponent 0 test, so 0 to the power 0 gives 0 here, as it does in
    // power_operator.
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
    // Exponents stop at 30 because 2 to the power 31 no longer fits an int. For -2 and exponent 3,
    // p is 8 and the odd exponent turns it into -8.
    if ((base == 2 || base == -2) && exponent >= 1 && exponent <= 30) {
        std::int32_t p = static_cast<std::int32_t>(1u << exponent);
        set_int(left, (base < 0 && (exponent & 1)) ? -p : p);
        return 0;
    }
    // 10 to the power 9 comes back as an int, 10 to the power 10 as a real, and 2 to the power -1
    // as the real 0.5.
    double r = std::pow(static_cast<double>(base), static_cast<double>(exponent));
    // An int result only where the power is whole: a negative exponent keeps its fraction.
    if (std::fabs(r) <= 2147483647.0 && r == std::trunc(r))
        set_int(left, static_cast<std::int32_t>(r));
    else
        set_real(left, r);
    return 0;
}

}  // namespace

// Real power with the domain checks done before std::pow is called. Returns 0 or an error code,
// and *out is written only when 0 is returned.
int power_operator(double a, double b, double* out)
{
    if (a == 0.0) {
        if (b < 0)
            return ERR_DIVISION_BY_ZERO;
        *out = 0.0;
        return 0;
    }
    // Either condition alone decides the result, so the other operand is not looked at, even when
    // it is NaN.
    if (a == 1.0 || b == 0.0) {
        *out = 1.0;
        return 0;
    }
    // A negative base is accepted only with a whole exponent: -2 to the power 3 gives -8, while -8
    // to the power 0.5 ends in ERR_NEGATIVE_BASE.
    if (a > 0 || b == std::trunc(b)) {
        *out = std::pow(a, b);
        return 0;
    }
    // NaN fails both tests above without being negative.
    if (std::isnan(a) || std::isnan(b))
        return ERR_NAN_POWER;
    return ERR_NEGATIVE_BASE;
}

// Computes left op right into left. Two operands that are not real take the integer path; one real
// operand is enough to move both to double. On an error left keeps its old value.
int apply_binary_operator(ExpressionValue& left, int op, const ExpressionValue& right)
{
    if (left.type != TYPE_REAL && right.type != TYPE_REAL) {
        std::int32_t a = left.i, b = right.i;
        switch (op) {
        case OPL_ADD: set_int(left, wrap_add(a, b)); return 0;
        case OPL_SUB: set_int(left, wrap_sub(a, b)); return 0;
        case OPL_MUL: set_int(left, wrap_mul(a, b)); return 0;
        // Division of two ints yields a real: 7 / 2 is 3.5 and 6 / 3 is 2.0.
        case OPL_DIV:
            if (b == 0)
                return ERR_DIVISION_BY_ZERO;
            set_real(left, static_cast<double>(a) / static_cast<double>(b));
            return 0;
        case OPL_REM:
            if (b == 0)
                return ERR_DIVISION_BY_ZERO;
            // The remainder by -1 is 0 for every a, and computing it directly would overflow for
            // the smallest int. Otherwise the sign follows a: -7 % 3 is -1.
            set_int(left, b == -1 ? 0 : a % b);
            return 0;
        case OPL_SHL:
        case OPL_SHR:
            // A shift by 32 or more, or by a negative count, is undefined in C++. Shifting as
            // unsigned makes >> fill with zeros, so -1 >> 28 is 15.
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
        // Both operands were already evaluated by the caller, so nothing is short-circuited at
        // this point.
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
        // fmod keeps the sign of the dividend: -7.5 and 2 give -1.5.
        set_real(left, std::fmod(a, b));
        return 0;
    // Comparisons and logical operators give an int 0 or 1 even for real operands.
    case OPL_LT: set_int(left, a < b); return 0;
    case OPL_LE: set_int(left, a <= b); return 0;
    case OPL_GT: set_int(left, a > b); return 0;
    case OPL_GE: set_int(left, a >= b); return 0;
    case OPL_EQ: set_int(left, a == b); return 0;
    case OPL_NE: set_int(left, a != b); return 0;
    case OPL_LAND: set_int(left, a != 0.0 && b != 0.0); return 0;
    case OPL_LOR: set_int(left, a != 0.0 || b != 0.0); return 0;
    case OPL_POWER: {
        // An int exponent of 2 is a plain multiplication; a real 2.0 goes through power_operator
        // instead.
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
    // Bit operators have no real form, so a real operand is an error and is not converted.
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

// Ints and chars both keep their value in i, so only a real needs converting and can fail.
int value_to_int(const ExpressionValue& value, std::int32_t* out)
{
    if (value.type != TYPE_REAL) {
        *out = value.i;
        return 0;
    }
    return real_to_int(value.r, out) ? 0 : ERR_REAL_TOO_LARGE;
}

// Converts value to the variable's type and writes it. A null address still runs the conversion
// and range checks but writes nothing and succeeds, so callers that need storage must test for it
// themselves.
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
        // A char holds 0 to 255; -1 or 256 is refused and not wrapped.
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

// Variables with their own storage return its start and ignore the indexes, which the caller must
// apply. The others are looked up by the hook, and without a hook the result is null.
void* builtin_variable_address(int n, int index1, int index2)
{
    if (n < 0 || n >= kBuiltinVariableCount)
        return nullptr;
    const BuiltinVariable& b = builtin_variables[n];
    if (b.address)
        return b.address;
    return interpreter_hooks.lens_item_address ? interpreter_hooks.lens_item_address(n, index1, index2) : nullptr;
}

std::uint8_t* local_slot_address(int slot)
{
    // Slots count from the current frame: with frame_base 10, slot 3 is entry 13. Entries at or
    // above frame_top are not in use and give null.
    int s = frame_base + slot;
    if (s < 0 || s >= frame_top || static_cast<std::size_t>(s) >= definitions.frame_slots.size())
        return nullptr;
    return static_cast<std::uint8_t*>(definitions.frame_slots[static_cast<std::size_t>(s)]);
}

}  // namespace vr
