#include "framework/command/name_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/command/conditions.h"
#include "framework/command/definition_set.h"

namespace vr {
namespace {

class NameLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        command_context = ContextStack{};
        compile_context = ContextStack{};
        slider_callback_active = false;
        CommandRecord real_result;
        real_result.result = kTypeReal;
        set_command(set, 3, "draw_lens", CommandRecord{});
        add_name(set, "dl", 3);
        set_command(set, 4, "zoom", real_result);
        set_command(set, 5, "zoom_x", CommandRecord{});
        set_command(set, 6, "pan_x", CommandRecord{});  // a variant without a plain name
        CommandRecord slider;
        slider.result = kResultSliderOnly | kTypeInt;
        set_command(set, 7, "slide_step", slider);
        FunctionRecord f;
        f.result = kTypeChar;
        add_function(set, "hyp", f);
        add_global(set, "i", kTypeInt);
        add_global(set, "s", kTypeChar, 256);
        add_global(set, "ra", kTypeReal, 3, 4);
        add_builtin_variable(set, "arg_capture", 72, kTypeInt, false);
        ASSERT_EQ(install_definitions(set), 0);
    }
    void TearDown() override { clear_definitions(); }
    DefinitionSet set;
};

TEST_F(NameLookup, ExactNamesSynonymsAndText)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"draw_lens", 3}, {"dl", 3},           {"  \t DRAW_Lens 1 2", 3}, {"zoom;", 4},
        {"hyp", kFunctionValue + 0}, {"draw", -1}, {"draw_lens2", -1}, {"1zoom", -1},
        {"", -1},         {"-zoom", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup_name(c.text), c.value) << c.text;
}

TEST_F(NameLookup, LengthLimit)
{
    DefinitionSet longs;
    std::string n47(47, 'a'), n48(48, 'a'), n45(45, 'b');
    set_command(longs, 0, n47, CommandRecord{});
    set_command(longs, 1, n45, CommandRecord{});
    set_command(longs, 2, n45 + "_x", CommandRecord{});
    set_command(longs, 3, std::string(46, 'c'), CommandRecord{});
    ASSERT_EQ(install_definitions(longs), 0);
    EXPECT_EQ(lookup_name(n47.c_str()), 0);
    EXPECT_EQ(lookup_name(n48.c_str()), -1);  // not cut down to a known name
    EXPECT_EQ(resolve_identifier(n48.c_str()), -1);
    // 45 characters leave room for the suffix; 46 do not, so only the plain name is tried.
    EXPECT_EQ(lookup_name_with_context(n45.c_str(), 'x'), 2);
    EXPECT_EQ(lookup_name_with_context(std::string(46, 'c').c_str(), 'x'), 3);
}

TEST_F(NameLookup, ContextVariants)
{
    EXPECT_EQ(lookup_name_with_context("zoom", 'x'), 5);
    EXPECT_EQ(lookup_name_with_context("ZOOM", 'X'), 5);
    EXPECT_EQ(lookup_name_with_context("zoom", 'y'), 4);
    // The run-time lookup tries no variant of a name it does not know.
    EXPECT_EQ(lookup_name_with_context("pan", 'x'), -1);

    // The compiler finds the variant of the innermost letter, also without a plain name.
    ASSERT_EQ(push_command_context('y'), 0);
    ASSERT_EQ(push_command_context('X'), 0);
    begin_compile_context();
    EXPECT_EQ(resolve_identifier("zoom"), 0);  // zoom_x has no result, zoom has a real one
    EXPECT_EQ(resolved_name.value, 5);
    EXPECT_EQ(resolve_identifier("pan"), 0);
    EXPECT_EQ(resolved_name.value, 6);
    apply_compile_context('!');
    EXPECT_EQ(resolve_identifier("zoom"), kTypeReal);
    EXPECT_EQ(resolved_name.value, 4);
    EXPECT_EQ(resolve_identifier("pan"), -1);
}

TEST_F(NameLookup, ContextStacks)
{
    EXPECT_EQ(push_command_context('a'), 0);
    EXPECT_EQ(push_command_context('A'), 0);  // same letter on top: kept once
    EXPECT_EQ(command_context.count, 1);
    for (char c : {'b', 'c', 'd', 'e'}) EXPECT_EQ(push_command_context(c), 0);
    EXPECT_EQ(push_command_context('f'), kTooManyContexts);
    EXPECT_EQ(command_context.count, 5);
    EXPECT_EQ(command_context.top(), 'e');
    EXPECT_EQ(pop_command_context(), 4);

    begin_compile_context();
    apply_compile_context('d');  // already on top
    EXPECT_EQ(compile_context.count, 4);
    apply_compile_context('z');
    EXPECT_EQ(compile_context.top(), 'z');
    EXPECT_EQ(command_context.count, 4);  // the run-time stack is not touched
    for (int i = 0; i < 6; ++i) apply_compile_context('!');
    EXPECT_EQ(compile_context.count, 0);
    while (pop_command_context() > 0) {}
    EXPECT_EQ(pop_command_context(), 0);
}

TEST_F(NameLookup, ResolveTypesAndSliderOnly)
{
    EXPECT_EQ(resolve_identifier("draw_lens"), 0);
    ASSERT_NE(resolved_name.command, nullptr);
    EXPECT_EQ(resolved_name.command, &definitions.commands[3]);
    EXPECT_EQ(resolve_identifier("hyp"), kTypeChar);
    EXPECT_EQ(resolved_name.function, &definitions.functions[0]);
    EXPECT_EQ(resolve_identifier("nothing"), -1);

    EXPECT_EQ(resolve_identifier("slide_step"), -1);
    EXPECT_EQ(resolved_name.command, nullptr);
    slider_callback_active = true;
    EXPECT_EQ(resolve_identifier("slide_step"), kTypeInt);
    // The run-time lookup is not limited by the slider mark.
    slider_callback_active = false;
    EXPECT_EQ(lookup_name("slide_step"), 7);
}

TEST_F(NameLookup, GlobalSymbols)
{
    struct Case {
        const char* name;
        int index;
        int flags;
        int dimension;
    } cases[] = {
        {"i", 0, kTypeInt | kSymGlobal, kDimScalar},
        {"s", 1, kTypeChar | kSymGlobal | kSymIndexed, kDimOne},
        {"ra", 2, kTypeReal | kSymGlobal | kSymIndexed, kDimTwo},
        {"arg_capture", 72, kTypeInt | kSymBuiltin, kDimScalar},
    };
    for (const Case& c : cases) {
        SymbolRef ref;
        ASSERT_TRUE(find_symbol(c.name, false, &ref)) << c.name;
        EXPECT_EQ(ref.value.index, c.index) << c.name;
        EXPECT_EQ(ref.value.flags, c.flags) << c.name;
        EXPECT_EQ(ref.value.dimension, c.dimension) << c.name;
        EXPECT_STREQ(ref.name, c.name);
    }
    SymbolRef ref;
    EXPECT_FALSE(find_symbol("j", true, &ref));
    EXPECT_FALSE(find_symbol("", false, &ref));
    // Array data starts with its header: first dimension, second dimension, big-endian.
    const std::uint8_t* ra = definitions.global_pointers[2];
    EXPECT_EQ((ra[0] << 8) | ra[1], 3);
    EXPECT_EQ((ra[2] << 8) | ra[3], 4);
}

TEST(NameTable, SearchAndBuild)
{
    std::string error;
    auto t = make_name_table({{"beta", 2}, {"Alpha", 1}, {"_x", 9}, {"alpha2", 0x2003}, {"zz", 0xffff}}, &error);
    ASSERT_FALSE(t.empty()) << error;
    ASSERT_TRUE(name_table_valid(t));
    ASSERT_EQ(name_table_count(t), 5);
    // Sorted by unsigned bytes: '_' (0x5f) before the lower-case letters.
    const char* order[] = {"_x", "alpha", "alpha2", "beta", "zz"};
    for (int i = 1; i <= 5; ++i) EXPECT_STREQ(name_table_name(t, i), order[i - 1]);
    EXPECT_EQ(name_table_search(t, "alpha"), 1);
    EXPECT_EQ(name_table_search(t, "alpha2"), 0x2003);
    EXPECT_EQ(name_table_search(t, "zz"), 0xffff);  // values are unsigned
    EXPECT_EQ(name_table_search(t, "_x"), 9);
    EXPECT_EQ(name_table_search(t, "Alpha"), -1);  // tables hold lower case; lookups lower first
    EXPECT_EQ(name_table_search(t, ""), -1);
    EXPECT_EQ(name_table_search({}, "alpha"), -1);

    EXPECT_TRUE(make_name_table({{"a", 1}, {"A", 2}}, &error).empty());
    EXPECT_NE(error.find("duplicate"), std::string::npos);

    // A damaged offset finds nothing and reads nothing outside the block.
    auto damaged = t;
    damaged[2] = 0xff;
    EXPECT_FALSE(name_table_valid(damaged));
    EXPECT_EQ(name_table_name(damaged, 1), nullptr);
    for (const char* n : order) name_table_search(damaged, n);  // the sanitizer build sees any overrun
}

}  // namespace
}  // namespace vr
