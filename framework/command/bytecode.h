// The byte code that compiled command lines and compiled functions share: statement opcodes,
// operand and argument encodings, operator code letters and their precedence.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vr {

enum Opcode : std::uint8_t {
    OP_EXPR = 129,
    OP_DECLARE = 130,
    OP_JUMP_IF_FALSE = 131,
    OP_JUMP_IF_TRUE = 132,
    OP_JUMP = 133,
    OP_SWITCH = 134,
    OP_JUMP_SWITCH_END = 135,
    OP_END = 136,
    OP_RETURN = 137,
    OP_SHOW_VALUE = 138,
};

// Operand and item bytes.
constexpr std::uint8_t BC_TERMINATOR = 109;  // ends statements' expressions, indexes, arguments
constexpr std::uint8_t BC_NOT_GIVEN = 109;
constexpr std::uint8_t BC_ASK = 97;
constexpr std::uint8_t BC_SILENT = 96;
constexpr std::uint8_t BC_REFERENCE = 127;
constexpr std::uint8_t BC_INLINE_TEXT = 55;  // variable byte of a string literal or preference
constexpr std::uint8_t BC_LITERAL = 98;
constexpr std::uint8_t BC_GROUP_OPEN = 124;
constexpr std::uint8_t BC_GROUP_CLOSE = 125;
constexpr std::uint8_t BC_NEGATE = 114;
constexpr std::uint8_t BC_NOT = 126;
constexpr std::uint8_t BC_COMPLEMENT = 92;
constexpr std::uint8_t BC_CALL_FUNCTION = 0x20;  // + result type
constexpr std::uint8_t BC_CALL_BUILTIN = 0x28;   // + result type
constexpr std::uint8_t BC_PRE_DECREMENT = 0x40;
constexpr std::uint8_t BC_PRE_INCREMENT = 0x41;
constexpr std::uint8_t BC_POST_DECREMENT = 0x42;
constexpr std::uint8_t BC_POST_INCREMENT = 0x43;
constexpr std::uint8_t BC_ASSIGN_PLAIN = 128 + 123;

// Operator code letters.
enum OperatorLetter : std::uint8_t {
    OPL_POWER = 99,
    OPL_MUL = 110,
    OPL_DIV = 111,
    OPL_REM = 112,
    OPL_ADD = 113,
    OPL_SUB = 114,
    OPL_SHL = 90,
    OPL_SHR = 91,
    OPL_LT = 115,
    OPL_LE = 116,
    OPL_GT = 117,
    OPL_GE = 118,
    OPL_EQ = 119,
    OPL_NE = 120,
    OPL_AND = 93,
    OPL_XOR = 94,
    OPL_OR = 95,
    OPL_LAND = 121,
    OPL_LOR = 122,
};

// Variable byte.
constexpr std::uint8_t VAR_TYPE_MASK = 3;
constexpr std::uint8_t VAR_INDEXED = 4;
constexpr std::uint8_t VAR_BUILTIN = 8;
constexpr std::uint8_t VAR_GLOBAL = 16;

// Value types.
enum ValueType : std::uint8_t { TYPE_NONE = 0, TYPE_INT = 1, TYPE_REAL = 2, TYPE_CHAR = 3 };

// Precedence of a byte in operator position: 0 ends the expression.
constexpr std::array<std::uint8_t, 256> make_precedence_table()
{
    std::array<std::uint8_t, 256> t{};
    t[OPL_POWER] = 11;
    t[OPL_MUL] = t[OPL_DIV] = t[OPL_REM] = 10;
    t[OPL_ADD] = t[OPL_SUB] = 9;
    t[OPL_SHL] = t[OPL_SHR] = 8;
    t[OPL_LT] = t[OPL_LE] = t[OPL_GT] = t[OPL_GE] = 7;
    t[OPL_EQ] = t[OPL_NE] = 6;
    t[OPL_AND] = 5;
    t[OPL_XOR] = 4;
    t[OPL_OR] = 3;
    t[OPL_LAND] = 2;
    t[OPL_LOR] = 1;
    return t;
}
inline constexpr std::array<std::uint8_t, 256> kPrecedence = make_precedence_table();

// The interpreter's value: an int (chars are ints 0 to 255) or a real, by type.
struct ExpressionValue {
    std::int32_t i = 0;
    double r = 0.0;
    std::uint8_t op = 0;  // the operator byte that follows the operand
    std::uint8_t type = TYPE_NONE;
};

// Array header of local and global arrays and inline texts: BE16 first dimension, BE16 second.
constexpr int kArrayHeaderSize = 4;
constexpr std::uint16_t kBuiltinReferenceMark = 0x7fff;

inline std::uint16_t read_be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline void write_be16(std::uint8_t* p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline std::int32_t read_le32(const std::uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::int32_t x;
        std::memcpy(&x, p, 4);
        return x;
    }
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}
inline void write_le32(std::uint8_t* p, std::int32_t value)
{
    std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}
inline double read_le_double(const std::uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        double x;
        std::memcpy(&x, p, 8);
        return x;
    }
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k)
        v = (v << 8) | p[k];
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}
inline void write_le_double(std::uint8_t* p, double d)
{
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    for (int k = 0; k < 8; ++k)
        p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Element size of a value type in variable storage.
inline int element_size(int type)
{
    return type == TYPE_INT ? 4 : type == TYPE_REAL ? 8 : type == TYPE_CHAR ? 1 : 0;
}

}  // namespace vr
