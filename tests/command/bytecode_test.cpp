// Lines and the bytes they compile to, each worked out by hand from the encoding: statement
// opcodes, literals little-endian, numbers and jump targets big-endian, operators as their code
// letters in infix order.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/compiler.h"
#include "framework/command/interpreter.h"
#include "mpx_fixture.h"

using namespace vr;
using namespace mpxtest;

namespace {

std::vector<int> compile_line(const char* text, int* error = nullptr)
{
    static std::vector<std::uint8_t> area(0x8000);
    compiler_reset(area.data(), static_cast<int>(area.size()));
    int e = compile_text(text, COMPILE_STATEMENTS, false, 1);
    if (error)
        *error = e;
    if (e)
        return {};
    return std::vector<int>(area.begin(), area.begin() + compiler.cursor);
}

std::string hex(const std::vector<int>& b)
{
    std::string s;
    char buf[8];
    for (int x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

class ByteCode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(install_fixture(), ""); }
};

// Global numbers: i 0, j 1, x 2, c 3, a 4, m 5, s 6. Command rows as in the fixture.
TEST_F(ByteCode, LinesAndTheirBytes)
{
    const int I = 0x11, X = 0x12;  // variable bytes: global int, global real
    struct Case {
        const char* line;
        std::vector<int> bytes;
    } cases[] = {
        // a power chain: operands and letters in order, the grouping is the interpreter's.
        {"i = 2 ** 3 ** 2",
         {129, I, 0, 0, 251, 98, 1, 2, 0, 0, 0, 99, 98, 1, 3, 0, 0, 0, 99, 98, 1, 2, 0, 0, 0, 109, 136}},
        // an expression without effect shows its value
        {"3 + 4", {129, 98, 1, 3, 0, 0, 0, 113, 98, 1, 4, 0, 0, 0, 109, 138, 136}},
        // a real literal: 0.5 is 0x3FE0000000000000, little-endian
        {"x = 0.5", {129, X, 0, 2, 251, 98, 2, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 109, 136}},
        // compound assignment and a prefix
        {"x += -i", {129, X, 0, 2, 241, 114, I, 0, 0, 109, 136}},
        {"i++", {129, I, 0, 0, 0x43, 109, 136}},
        {"--i", {129, I, 0, 0, 0x40, 109, 136}},
        // an indexed global: the index expression ends with 109
        {"a[2] = 1", {129, 0x15, 0, 4, 98, 1, 2, 0, 0, 0, 109, 251, 98, 1, 1, 0, 0, 0, 109, 136}},
        // a command with a value: CALL 0x28 + 1, row 3, two expression items
        // a variable of the argument's own type goes by reference
        {"i = add(1, i)", {129, I, 0, 0, 251, 0x29, 0, 3, 98, 1, 1, 0, 0, 0, 109, 127, I, 0, 0, 109, 109, 136}},
        {"i = add(1, i + 0)",
         {129, I, 0, 0, 251, 0x29, 0, 3, 98, 1, 1, 0, 0, 0, 109, I, 0, 0, 113, 98, 1, 0, 0, 0, 0, 109, 109, 136}},
        // command-style call: a given, a missing (the line ended) argument, and "?"
        {"put hello ?", {129, 0x28, 0, 5, 127, 55, 0, 6, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 109, 97, 109, 109, 136}},
        // "*" leaves an argument to be acquired; a quoted text keeps its blanks
        {"put \"a b\" * 2.0",
         {129, 0x28, 0, 5, 127, 55, 0, 4, 0, 0, 'a', ' ', 'b', 0, 109, 109, 98, 2, 0, 0, 0, 0, 0, 0, 0, 0x40, 109, 109, 136}},
        // a list entry whose pick bits leave argument 1 to be taken silently (96), while
        // argument 2 is acquired as usual
        {"tone soft", {129, 0x28, 0, 15, 127, 55, 0, 2, 0, 0, 's', 0, 109, 96, 109, 109, 136}},
        {"tone loud", {129, 0x28, 0, 15, 127, 55, 0, 2, 0, 0, 'l', 0, 109, 109, 109, 109, 136}},
        // a variable of the argument's type is passed by reference
        {"setv i", {129, 0x28, 0, 6, 127, I, 0, 0, 109, 109, 136}},
        // a text variable for a text argument
        {"put s", {129, 0x28, 0, 5, 127, 0x17, 0, 6, 109, 109, 109, 109, 136}},
        // the str_pref clause: entry "title" has the value text 7
        {"put str_pref(title)", {129, 0x28, 0, 5, 127, 55, 0, 0, 0, 7, 109, 109, 109, 109, 136}},
        // a list word for a numeric argument compiles the entry's value text as an expression
        {"pick blue", {129, 0x28, 0, 9, 124, 98, 1, 3, 0, 0, 0, 113, 98, 1, 1, 0, 0, 0, 125, 109, 109, 136}},
        // an open list of two values, ended by 109
        {"many 1 2", {129, 0x28, 0, 7, 98, 1, 1, 0, 0, 0, 109, 98, 1, 2, 0, 0, 0, 109, 109, 109, 136}},
        // the number suffix: beam12 is beam_ with 12 as its first argument
        {"beam12 0.5",
         {129, 0x28, 0, 10, 98, 1, 12, 0, 0, 0, 109, 98, 2, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 109, 109, 136}},
        // the empty line is a call of "_"
        {"", {129, 0x28, 0, 0, 109, 136}},
        // a while loop: JUMP_IF_FALSE to the end (offset 16), the body, JUMP back to 0
        {"while (i) i--",
         {131, 0, 16, I, 0, 0, 109, 129, I, 0, 0, 0x42, 109, 133, 0, 0, 136}},
    };
    for (const Case& c : cases) {
        int e = 0;
        auto bytes = compile_line(c.line, &e);
        EXPECT_EQ(e, 0) << c.line;
        EXPECT_EQ(hex(bytes), hex(c.bytes)) << c.line;
    }
}

TEST_F(ByteCode, SwitchAndItsCaseTable)
{
    // switch (i) { case 1: j = 1; break; case -2: j = 2; }
    auto b = compile_line("switch (i) { case 1: j = 1; break; case -2: j = 2; }");
    const int I = 0x11;
    std::vector<int> expect = {
        134, 0, 37, I, 0, 0, 109,                    // 0..6   switch on i, table at 37
        129, I, 0, 1, 251, 98, 1, 1, 0, 0, 0, 109,  // 7..18  case 1: j = 1
        133, 0, 49,                                  // 19..21 break: past the table
        129, I, 0, 1, 251, 98, 1, 2, 0, 0, 0, 109,  // 22..33 case -2: j = 2
        135, 0, 49,                                  // 34..36 end of the body
        0, 2, 0, 49,                                 // 37..40 two cases; no default: past the table
        0, 1, 0, 7,                                  // case 1 at 7
        0xFF, 0xFE, 0, 22,                           // case -2 at 22
        136,                                         // 49
    };
    EXPECT_EQ(hex(b), hex(expect));
}

TEST_F(ByteCode, ForLoopLayout)
{
    // for (i = 0; i < 3; i++) j += i
    auto b = compile_line("for (i = 0; i < 3; i++) j += i");
    const int V = 0x11;
    std::vector<int> expect = {
        129, V, 0, 0, 251, 98, 1, 0, 0, 0, 0, 109,        // 0..11 i = 0
        131, 0, 50, V, 0, 0, 115, 98, 1, 3, 0, 0, 0, 109,  // 12..25 L1: if !(i < 3) -> L2
        133, 0, 38,                                        // 26..28 jump to the body
        129, V, 0, 0, 0x43, 109,                           // 29..34 L4: i++
        133, 0, 12,                                        // 35..37 back to the test
        129, V, 0, 1, 241, V, 0, 0, 109,                   // 38..46 L3: j += i
        133, 0, 29,                                        // 47..49 to the increment
        136,                                               // 50 L2
    };
    EXPECT_EQ(hex(b), hex(expect));
}

}  // namespace
