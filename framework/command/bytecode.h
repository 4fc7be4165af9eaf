// The byte code that compiled command lines and compiled functions share: statement opcodes,
// operand and argument encodings, operator code letters and their precedence.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vr {

// Statement opcodes. Their operands follow them; BE16 is two bytes, high first, and a target is
// an offset from the start of the unit (the command line's, or the loaded function's code).
// "e" is an expression (below) ended by BC_TERMINATOR. Any other byte where a statement is
// expected is damaged code (-2).
enum Opcode : std::uint8_t {
    OP_EXPR = 129,             // e: evaluate; the value stays as the statement's value
    OP_DECLARE = 130,          // flags (bits 0-1 type, bit 2 array), frame slot; for an array:
                               // dimension-1 e, then BC_TERMINATOR alone or dimension-2 e
    OP_JUMP_IF_FALSE = 131,    // BE16 target, e: jump when the value is 0 (a real 0.0)
    OP_JUMP_IF_TRUE = 132,     // BE16 target, e: jump when the value is not 0
    OP_JUMP = 133,             // BE16 target
    OP_SWITCH = 134,           // BE16 case-table offset, e: jump to the target the table gives
    OP_JUMP_SWITCH_END = 135,  // BE16 target: the jump at the end of a switch body, over its table
    OP_END = 136,              // -: the end of the unit's statements
    OP_RETURN = 137,           // e: return the value from the function
    OP_SHOW_VALUE = 138,       // -: show the value of the OP_EXPR before, or keep it as the result
};

// Names and operands of the statement opcodes, for traces and listings of byte code.
struct OpcodeInfo {
    const char* name;
    const char* operands;
};
inline constexpr OpcodeInfo kOpcodeInfo[] = {
    {"OP_EXPR", "e"},
    {"OP_DECLARE", "flags slot [dim1 e, 109 | dim2 e]"},
    {"OP_JUMP_IF_FALSE", "target e"},
    {"OP_JUMP_IF_TRUE", "target e"},
    {"OP_JUMP", "target"},
    {"OP_SWITCH", "table e"},
    {"OP_JUMP_SWITCH_END", "target"},
    {"OP_END", ""},
    {"OP_RETURN", "e"},
    {"OP_SHOW_VALUE", ""},
};
static_assert(sizeof kOpcodeInfo / sizeof kOpcodeInfo[0] == OP_SHOW_VALUE - OP_EXPR + 1);
// The name of a statement opcode, or null for a byte that is none.
constexpr const char* opcode_name(int byte)
{
    return byte >= OP_EXPR && byte <= OP_SHOW_VALUE ? kOpcodeInfo[byte - OP_EXPR].name : nullptr;
}

// An expression is stored in infix order and evaluated by precedence when it runs:
//   operand { operator-letter operand } terminator
// An operand is an optional prefix (BC_NEGATE, BC_NOT, BC_COMPLEMENT), then one of
//   BC_LITERAL, type byte, 4 (int) or 8 (real) value bytes, little-endian
//   BC_GROUP_OPEN, expression, BC_GROUP_CLOSE
//   a call: BC_CALL_FUNCTION or BC_CALL_BUILTIN + result type, BE16 function or command row,
//     then one ARGUMENT item per declared argument (an open list: up to 24, ended by
//     BC_NOT_GIVEN, so no value of an open list can be left out)
//   a variable: its variable byte, BE16 number (built-in or global) or one slot byte (local),
//     an index expression and BC_TERMINATOR per dimension, an optional increment byte, and an
//     optional assignment (128 + operator letter, or BC_ASSIGN_PLAIN) with its right side
// A byte with bit 5 set in operand position is a call (bit 3 set: a built-in command).
// ARGUMENT items: an expression and BC_TERMINATOR; BC_NOT_GIVEN (acquire it the normal way);
// BC_ASK; BC_SILENT (the default, silently); BC_REFERENCE with a variable (its byte, number or
// slot, BC_TERMINATOR), a string literal (BC_INLINE_TEXT, BE16 length with the NUL, 0, 0, the
// text, NUL, BC_TERMINATOR) or a string preference (BC_INLINE_TEXT, 0, 0, BE16 number,
// BC_TERMINATOR).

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
