// The installed definitions against the table of built-in lens variables: every number the
// command language resolves through the lens must have a symbol, of the type its storage has
// and with as many indexes as the quantity takes; values computed into a scratch cell must be
// read-only, since writing there changes nothing in the lens. Also the command-line globals.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/command/command_model.h"
#include "framework/command/definitions.h"
#include "framework/command/name_lookup.h"
#include "tests/command/installed_command_files.h"

namespace vr {
namespace {

struct Symbol {
    std::string name;
    SymbolValue value;
};

// The built-in symbols of the loaded definitions by variable number.
std::map<int, Symbol> builtin_symbols()
{
    std::map<int, Symbol> out;
    const SymbolTable& t = definitions.globals;
    const int count = symbol_table_count(t);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = 2 + 2 * std::size_t(i);
        const std::size_t offset = t.names[at] | (t.names[at + 1] << 8);
        Symbol s;
        s.name = reinterpret_cast<const char*>(&t.names[offset]);
        s.value.index = std::uint16_t(t.values[4 * i] | (t.values[4 * i + 1] << 8));
        s.value.flags = t.values[4 * i + 2];
        s.value.dimension = t.values[4 * i + 3];
        if (s.value.flags & kSymBuiltin) out[s.value.index] = s;
    }
    return out;
}

enum Kind { kInt = kTypeInt, kReal = kTypeReal, kChar = kTypeChar };

struct Expected {
    int first, last;
    Kind type;
    int indexes;  // 0 scalar, 1 or 2
    bool read_only;
};

// From the lens-variable resolution table: int32 fields and integer cells are int, bytes
// are char, the rest real. Surface quantities take the surface as the first index; a second
// index follows for the wavelength (157, 158, 166-173), coefficient (177-187, 206, 207, 248,
// 252), spline point (250, 251) and special-aperture entry (231-246) quantities.
const Expected kTable[] = {
    {53, 58, kReal, 1, false},   {116, 116, kInt, 0, true},   {121, 121, kInt, 0, true},
    {132, 132, kInt, 1, false},  {133, 135, kReal, 1, false}, {136, 136, kReal, 1, true},
    {137, 141, kReal, 1, false}, {142, 142, kReal, 1, true},  {143, 148, kReal, 1, false},
    {149, 149, kInt, 1, true},   {150, 151, kChar, 1, false}, {152, 154, kReal, 1, false},
    {155, 155, kChar, 1, false}, {156, 156, kInt, 1, true},   {157, 157, kReal, 2, false},
    {158, 158, kReal, 2, true},  {159, 165, kReal, 1, false}, {166, 173, kReal, 2, false},
    {174, 176, kReal, 1, false}, {177, 187, kReal, 2, false}, {188, 189, kInt, 1, false},
    {190, 190, kReal, 1, false}, {191, 194, kChar, 1, false}, {195, 195, kReal, 1, false},
    {196, 197, kChar, 1, false}, {198, 198, kInt, 1, false},  {199, 205, kReal, 1, false},
    {206, 207, kReal, 2, false}, {208, 208, kChar, 1, false}, {209, 210, kChar, 1, true},
    {211, 211, kChar, 1, false}, {212, 230, kReal, 1, false}, {231, 235, kReal, 2, false},
    {236, 237, kChar, 2, false}, {238, 245, kReal, 2, false}, {246, 246, kChar, 2, false},
    {247, 247, kInt, 1, true},   {248, 248, kReal, 2, false}, {249, 249, kReal, 1, false},
    {250, 252, kReal, 2, false}, {253, 253, kInt, 1, true},   {254, 255, kChar, 1, false},
    {256, 256, kInt, 1, true},   {257, 257, kReal, 1, false}, {258, 258, kChar, 1, false},
    {259, 260, kInt, 1, true},   {261, 261, kReal, 1, false}, {262, 263, kChar, 1, false},
    {264, 264, kInt, 1, true},   {265, 265, kChar, 1, false}, {266, 266, kInt, 1, true},
    {267, 268, kReal, 1, false}, {269, 270, kChar, 1, false}, {271, 271, kInt, 1, true},
    {272, 275, kReal, 0, false}, {276, 284, kInt, 0, false},  {285, 285, kInt, 1, false},
    {286, 290, kReal, 1, false}, {291, 291, kChar, 1, false}, {292, 292, kInt, 1, false},
    {293, 293, kInt, 0, false},  {294, 295, kChar, 0, false}, {296, 296, kInt, 0, false},
    {297, 299, kInt, 0, true},   {300, 309, kReal, 0, false}, {310, 311, kChar, 0, false},
    {312, 312, kReal, 0, false}, {313, 315, kChar, 0, false}, {332, 336, kReal, 0, false},
    {338, 341, kChar, 0, false},
};

// The general data bound to the lens header: every entry must exist as a scalar; its type
// follows the header field's width.
const Expected kGeneralData[] = {
    {101, 101, kInt, 0, true},    {102, 114, kReal, 0, false},  {115, 115, kInt, 0, true},
    {117, 118, kInt, 0, false},   {119, 120, kInt, 0, true},    {122, 123, kChar, 0, false},
    {124, 125, kChar, 0, true},   {126, 126, kInt, 0, false},   {127, 127, kChar, 0, false},
    {128, 128, kInt, 0, false},   {129, 131, kChar, 0, false},  {316, 325, kChar, 0, false},
    {326, 326, kInt, 0, false},   {327, 328, kChar, 0, false},  {329, 331, kInt, 0, false},
    {337, 337, kReal, 0, false},
};

class LensVariableDefinitions : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    void SetUp() override { files.open(); }
    void TearDown() override { files.close(); }
};

void check(const std::map<int, Symbol>& symbols, const Expected& e, int n)
{
    auto it = symbols.find(n);
    ASSERT_NE(it, symbols.end()) << "no built-in variable " << n;
    const SymbolValue& v = it->second.value;
    const std::string& name = it->second.name;
    EXPECT_EQ(v.flags & kSymTypeMask, e.type) << n << " " << name;
    const int dimension = e.indexes == 0 ? kDimScalar : (e.indexes == 1 ? kDimOne : kDimTwo);
    EXPECT_EQ(v.dimension, dimension) << n << " " << name;
    EXPECT_EQ((v.flags & kSymReadOnly) == kSymReadOnly, e.read_only) << n << " " << name;
    // A name of the lens is never a command's or a function's.
    EXPECT_EQ(lookup_name(name.c_str()), -1) << n << " " << name;
}

TEST_F(LensVariableDefinitions, EveryLensNumberHasItsTypeAndIndexes)
{
    const auto symbols = builtin_symbols();
    int covered = 0;
    std::map<int, bool> seen;
    for (const Expected& e : kTable)
        for (int n = e.first; n <= e.last; ++n) {
            EXPECT_FALSE(seen[n]) << n << " twice in the table";
            seen[n] = true;
            check(symbols, e, n);
            ++covered;
        }
    // The table itself must name every number the lens resolves: 53-58, 116, 121, 132-315,
    // 332-336 and 338-341.
    for (int n = 53; n <= 341; ++n) {
        const bool named = n <= 58 || n == 116 || n == 121 || (n >= 132 && n <= 315) ||
                           (n >= 332 && n <= 336) || n >= 338;
        EXPECT_EQ(seen[n], named) << n;
    }
    EXPECT_GT(covered, 0);
}

TEST_F(LensVariableDefinitions, GeneralDataAreScalarsOfTheirFieldsWidth)
{
    const auto symbols = builtin_symbols();
    std::map<int, bool> seen;
    for (const Expected& e : kGeneralData)
        for (int n = e.first; n <= e.last; ++n) {
            seen[n] = true;
            check(symbols, e, n);
        }
    for (int n = 101; n <= 337; ++n) {
        const bool general = (n <= 131 && n != 116 && n != 121) || (n >= 316 && n <= 331) || n == 337;
        if (general) {
            EXPECT_TRUE(seen[n]) << n;
        }
    }
}

TEST_F(LensVariableDefinitions, CommandLineGlobals)
{
    struct Case {
        const char* names;
        Kind type;
        int dimension;
    };
    const Case cases[] = {{"ijklmn", kInt, kDimScalar},
                          {"abcdefghopqrstuvwxyz", kReal, kDimScalar}};
    for (const Case& c : cases)
        for (const char* p = c.names; *p; ++p) {
            const char name[2] = {*p, 0};
            SymbolRef s;
            ASSERT_TRUE(find_symbol(name, false, &s)) << name;
            EXPECT_EQ(s.value.flags & kSymTypeMask, c.type) << name;
            EXPECT_FALSE(s.value.flags & kSymBuiltin) << name;
            EXPECT_EQ(s.value.dimension, c.dimension) << name;
            EXPECT_EQ(lookup_name(name), -1) << name << " is also a command";
        }
    for (const char* name : {"str1", "str2", "str3", "str4"}) {
        SymbolRef s;
        ASSERT_TRUE(find_symbol(name, false, &s)) << name;
        EXPECT_EQ(s.value.flags & kSymTypeMask, kChar) << name;
        EXPECT_EQ(s.value.dimension, kDimOne) << name;
        ASSERT_LT(s.value.index, definitions.global_pointers.size());
        const std::uint8_t* at = definitions.global_pointers[s.value.index];
        // The text's header holds its capacity.
        EXPECT_EQ((at[0] << 8) | at[1], 256) << name;
    }
}

}  // namespace
}  // namespace vr
