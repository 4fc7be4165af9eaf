#include "framework/command/definitions.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/command/conditions.h"
#include "framework/command/definition_set.h"

namespace vr {
namespace {

// Conditions are compiled from their text form, so these cases check the compiler of the
// text and the evaluator of the bytes together against the truth table written here.
TEST(Conditions, ExpressionsAgainstStateBits)
{
    struct Case {
        const char* text;
        std::initializer_list<int> bits_set;
        int holds;
    } cases[] = {
        {"b24", {24}, 1},
        {"b24", {}, 0},
        {"!b24", {}, 1},
        {"b3 & b5 | b7", {7}, 1},      // the false first operand is still read to its end
        {"b3 & b5 | b7", {3}, 0},
        {"b3 & b5 | b7", {3, 5}, 1},
        {"b3 | b5 & b7", {5}, 0},      // and binds tighter than or
        {"b3 | b5 & b7", {3}, 1},
        {"!(b3 | b5)", {5}, 0},        // not applies to the whole group
        {"!(b3 | b5)", {}, 1},
        {"(b3 | b5) & b7", {5, 7}, 1},
        {"(b3 | b5) & b7", {5}, 0},
        {"b0 & b111", {0, 111}, 1},
        {"b1 & !b2 & b3", {1, 3}, 1},
        {"b1 & !b2 & b3", {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(compile_condition_text(c.text, &bytes, &error)) << c.text << ": " << error;
        clear_state_bits();
        for (int b : c.bits_set) state_bits[b >> 3] |= static_cast<std::uint8_t>(1 << (b & 7));
        EXPECT_EQ(evaluate_condition_expression(bytes.data(), bytes.data() + bytes.size()), c.holds) << c.text;
    }
    clear_state_bits();
}

TEST(Conditions, BadTextsAndDamagedBytes)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    for (const char* bad : {"", "b112", "b3 &", "(b3", "b3 b4", "x3", "b", "b3 | | b4"}) {
        EXPECT_FALSE(compile_condition_text(bad, &bytes, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // An expression cut off in the middle, or one of nothing but open groups, never reads past
    // its block and does not hold.
    state_bits[0] = 0xff;
    const std::uint8_t cut[] = {kConditionNot, kConditionGroup, 2, kConditionOr};
    EXPECT_EQ(evaluate_condition_expression(cut, cut + sizeof cut), 0);
    std::vector<std::uint8_t> groups(500, kConditionGroup);
    EXPECT_EQ(evaluate_condition_expression(groups.data(), groups.data() + groups.size()), 0);
    clear_state_bits();
}

TEST(Conditions, StoredResultsFollowTheBits)
{
    clear_state_bits();
    DefinitionSet set;
    set_command(set, 0, "a", CommandRecord{});
    std::vector<std::uint8_t> lens, editing;
    ASSERT_TRUE(compile_condition_text("b24 & !b28", &lens, nullptr));
    ASSERT_TRUE(compile_condition_text("b3", &editing, nullptr));
    int c_lens = add_condition(set, 14, lens);
    int c_edit = add_condition(set, 1, editing);
    ASSERT_EQ(install_definitions(set), 0);

    EXPECT_EQ(condition_true(c_lens), -1);
    EXPECT_EQ(condition_true(255), 0);
    EXPECT_EQ(condition_true(c_edit + 1), -1);  // no such condition
    EXPECT_EQ(condition_message_code(c_lens), 14);
    EXPECT_EQ(condition_message_code(c_edit), 1);

    int before = condition_evaluations;
    flag_set(24);
    EXPECT_EQ(condition_evaluations, before + 1);
    EXPECT_EQ(condition_true(c_lens), 0);
    flag_set(24);  // no change, no evaluation
    flag_clear(3);
    EXPECT_EQ(condition_evaluations, before + 1);
    flag_set(28);
    EXPECT_EQ(condition_true(c_lens), -1);
    flag_set(3);
    EXPECT_EQ(condition_true(c_edit), 0);
    EXPECT_EQ(flag_test(3), 1);
    EXPECT_EQ(flag_test(200), 0);
    flag_set(-1);  // outside the array: ignored
    clear_state_bits();
    clear_definitions();
}

TEST(Conditions, MessageBytesGiveTheCodeBack)
{
    for (int code : {0, 1, 2, 14, 63, 64, 65, 127, 128, 479, 4000}) {
        auto [b1, b2] = condition_message_bytes(code);
        EXPECT_EQ(b1 * 64 + b2 - 65, code);
    }
}

}  // namespace
}  // namespace vr
