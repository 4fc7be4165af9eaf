// The operand definition language: texts to components and back, the refusals, the operator
// table of the evaluation and the renumbering of operand references on insertion.
#include <cmath>
#include <string>

#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

// Every class the parser knows, as a test list (the program's own list holds only what
// evaluates).
const ComponentName kTestNames[] = {
    {"CV", 101},    {"AS_", 120},  {"GUC_", 208}, {"CVX", 221},   {"RAD", 321}, {"EFL", 307},
    {"RSX", 401},   {"RXA", 403},  {"RX", 501},   {"NUM_", 600},  {"OPR_", 700}, {"BLOCK", 900},
    {"REF", 1000},  {"ENDBLOCK", 1100},
};

// Feeds definition texts to the operand language and checks the parsed components, the printed
// form, the stored operands and the evaluated values. Each operand owns two neighbouring
// components, so operand i has its first at 2 * i and its second at 2 * i + 1; several tests write
// there directly to reach states that no text gives. SetUp puts the test name list in place after
// the base fixture is ready, which lets the parser accept classes that the evaluation does not
// cover. Tests that evaluate define their operands first and then run ope_evaluate_all.
class OperandLanguage : public OptimizerLens {
protected:
    void SetUp() override
    {
        OptimizerLens::SetUp();
        ope_name_list = kTestNames;
        ope_name_count = int(std::size(kTestNames));
    }
};

TEST_F(OperandLanguage, TextsParseIntoComponentsAndPrintBack)
{
    // The columns from cls to sign describe the first component, where sign is 1 for a leading
    // minus and 2 for a plus; op, cls2 and value2 describe the second. A null printed text means
    // the parser must refuse. RAD stores its first argument less one, so RAD(2,5) has sub-index 1,
    // while CVX(2,3) keeps the 2.
    struct Row {
        const char* text;
        int cls, item, sub, surface, sign;
        int op, cls2;
        double value2;
        const char* printed;
    } rows[] = {
        {"OPR1 - 80", 7, 1, 0, 0, 0, 1, 8, 80, "OPR1-80.0"},
        {"-3", 8, 0, 0, 0, 1, 0, 0, 0, "-3.0"},
        {"+OPR50", 7, 50, 0, 0, 2, 0, 0, 0, "+OPR50"},
        {"cv(2)", 1, 1, 0, 2, 0, 0, 0, 0, "CV(2)"},
        {"AS3(4)", 1, 20, 3, 4, 0, 0, 0, 0, "AS3(4)"},
        {"GUC7(-1)", 1, 108, 7, -1, 0, 0, 0, 0, "GUC7(-1)"},
        {"CVX(2, 3)", 1, 121, 2, 3, 0, 0, 0, 0, "CVX(2,3)"},
        {"RAD(2,5)", 3, 21, 1, 5, 0, 0, 0, 0, "RAD(2,5)"},
        {"RAD(1,5)", 3, 21, 0, 5, 0, 0, 0, 0, "RAD(1,5)"},
        {"EFL(3)", 3, 7, 0, 3, 0, 0, 0, 0, "EFL(3)"},
        {"NUM12", 6, 12, 0, 0, 0, 0, 0, 0, "NUM12"},
        {"OPR2 ^ 2", 7, 2, 0, 0, 0, 5, 8, 2, "OPR2**2.0"},
        {"OPR2**0.5", 7, 2, 0, 0, 0, 5, 8, 0.5, "OPR2**0.5"},
        {"OPR1 < 3", 7, 1, 0, 0, 0, 6, 8, 3, "OPR1<3.0"},
        {"OPR1>-2", 7, 1, 0, 0, 0, 7, 8, 0, nullptr},  // '-' after '>' is no sign of a literal
        {"OPR1 * OPR2", 7, 1, 0, 0, 0, 3, 7, 0, "OPR1*OPR2"},
        {"OPR1/1e+5", 7, 1, 0, 0, 0, 4, 8, 1e5, "OPR1/1.0e+05"},
        {".5", 8, 0, 0, 0, 0, 0, 0, 0, "0.5"},
        {"0.1234567890123", 8, 0, 0, 0, 0, 0, 0, 0, "0.123456789012"},
        {"endblocks(3)", 11, 0, 0, 3, 0, 0, 0, 0, "ENDBLOCK(3)"},
        {" \x81OPR4 \xfe", 7, 4, 0, 0, 0, 0, 0, 0, "OPR4"},  // bytes of 128 and up are skipped
    };
    for (const Row& r : rows) {
        OperandComponent a, b;
        const int rc = ope_parse_definition(a, b, r.text);
        if (!r.printed) {
            EXPECT_NE(rc, 0) << r.text;
            continue;
        }
        ASSERT_EQ(rc, 0) << r.text;
        EXPECT_EQ(a.cls, r.cls) << r.text;
        EXPECT_EQ(a.item, r.item) << r.text;
        EXPECT_EQ(a.sub_index, r.sub) << r.text;
        EXPECT_EQ(a.surface, r.surface) << r.text;
        EXPECT_EQ(a.op, r.sign) << r.text;
        EXPECT_EQ(b.cls, r.cls2) << r.text;
        EXPECT_EQ(b.op, r.op) << r.text;
        // Class 8 is a literal, the one kind of second component whose value comes from the text.
        if (r.cls2 == 8) {
            EXPECT_EQ(b.value, r.value2) << r.text;
        }
        const std::string printed = ope_components_text(a, b);
        EXPECT_EQ(printed, r.printed) << r.text;
        // What is printed reads back to the same components.
        OperandComponent a2, b2;
        ASSERT_EQ(ope_parse_definition(a2, b2, printed.c_str()), 0) << printed;
        EXPECT_EQ(ope_components_text(a2, b2), printed);
    }
    OperandComponent a, b;
    ASSERT_EQ(ope_parse_definition(a, b, "0.1234567890123"), 0);
    // The parser itself rounds, not just the printer, so a printed definition reads back to the
    // same number.
    EXPECT_EQ(a.value, 0.123456789012);  // 12 significant digits
}

TEST_F(OperandLanguage, RefusedTextsLeaveTheTableUnchanged)
{
    struct Row {
        std::string text;
        int rc;
    } rows[] = {
        {"", -2869},           {"1e", -2869},         {".", -2869},          {"*OPR1", -2869},
        {"OPR1 OPR2", -2869},  {"3 4", -2869},        {"OPR1(1,2,3,4,5,6)", -2869},
        {"1e999", -2869},      {"-1e301", -2869},     {"CV(40000)", -2869},  {"CV(1", -2869},
        {"CV(1.5)", -2869},    {"XYZ", -2869},        {"OPR1 -", -2869},     {"OPR1 - 2 - 3", -2869},
        {"BLOCKXYZW", -2869},  {"5(1)", -2869},       {"1e1234", -2869},     {"RX", -2868},
        {"RX(1)", -2853},      {"RX(1,1)", -2933},    {"RSX", -2962},        {"RAD(-1)", -2861},
        {"OPR51", -9998},      {std::string(256, '1'), kMsgDefinitionTooLong},
    };
    ASSERT_EQ(ope_define(3, 0, "OPR1 - 80", 2, "efl"), 0);
    for (const Row& r : rows) {
        // Each refused text is aimed at the existing operand 0, so a definition stored halfway
        // would show in its text, weight or name.
        EXPECT_EQ(ope_define(0, 0, r.text.c_str(), 1, "x"), r.rc) << r.text;
        EXPECT_EQ(opt_operand_count, 1);
        EXPECT_EQ(ope_definition_text(0), "OPR1-80.0") << r.text;
        EXPECT_EQ(opt_operands[0].weight, 2);
        EXPECT_STREQ(opt_operands[0].name, "efl");
    }
    // A full table.
    while (opt_operand_count < ope_capacity) ASSERT_EQ(ope_define(3, opt_operand_count, "OPR2", 1, ""), 0);
    // The text is valid, so the refusal can only come from the full table. Operand 0 must also
    // keep its place, since an insertion at 0 would have moved it.
    EXPECT_EQ(ope_define(3, 0, "OPR3", 1, ""), -2866);
    EXPECT_EQ(opt_operand_count, ope_capacity);
    EXPECT_EQ(ope_definition_text(0), "OPR1-80.0");
}

TEST_F(OperandLanguage, OperatorTableOfTheEvaluation)
{
    struct Row {
        const char* text;
        double value;
    } rows[] = {
        {"0 ** 1", 0}, {"-8 ** 0.333", 1e40}, {"-2 ** 3", -8}, {"2 ^ 0", 1}, {"4 ** 0.5", 2},
        {"1 / 0", 1e40}, {"-1 / 0", -1e40}, {"2 < 3", 0}, {"5 < 3", 2}, {"5 > 3", 0}, {"2 > 3", -1},
        {"-3", -3}, {"7 - 2", 5}, {"7 + 2", 9}, {"7 * 2", 14}, {"7 / 2", 3.5},
    };
    // Appending at the current count keeps operand i in step with rows[i], which the value check
    // and the indices 10 and 12 below rely on.
    for (const Row& r : rows) ASSERT_EQ(ope_define(3, opt_operand_count, r.text, 1, ""), 0) << r.text;
    // Component 1 is the second half of operand 0, which now evaluates 0 to the power -1 and must
    // give 0 rather than an infinite value.
    opt_components[1].value = -1;  // a = 0, b = -1: the grammar has no sign on a second literal
    ope_build_plan();
    ope_evaluate_all();
    for (int i = 0; i < opt_operand_count; ++i) EXPECT_DOUBLE_EQ(opt_operands[i].value, rows[i].value) << rows[i].text;
    // A constraint subtracts its target except after '<' and '>'.
    opt_operands[10].mode = opt_operands[12].mode = 1;
    // Operand 10 stays at -1, where subtracting the target would give -2. A comparison already
    // yields its distance from the limit: 5 < 3 gives 2, and 2 < 3 gives 0 because it is met.
    opt_operands[10].target = opt_operands[12].target = 1;
    ope_evaluate_all();
    EXPECT_EQ(opt_operands[10].value, -1);  // 2 > 3
    EXPECT_EQ(opt_operands[12].value, 4);   // 7 - 2 - 1
}

TEST_F(OperandLanguage, NonFiniteProcedureResultsFailTheirOperand)
{
    procedure = [] {
        operand_procedure_results[1] = std::nan("");
        operand_procedure_results[2] = 4;
    };
    // Leaves the test list set in SetUp and goes back to the program's own names for this
    // evaluation.
    ope_use_default_names();
    operand("OPR1 - 1");
    operand("OPR2 - 1");
    ope_evaluate_all();
    EXPECT_EQ(opt_operands[0].failed, 1);
    // The NaN does not spread: the failed operand gets a flag and the fixed value 1e20, while the
    // second operand, fed by the same procedure, still gives 4 - 1 = 3.
    EXPECT_EQ(opt_operands[0].value, 1e20);
    EXPECT_EQ(opt_operands[1].failed, 0);
    EXPECT_EQ(opt_operands[1].value, 3);
}

TEST_F(OperandLanguage, ProcedureRunsWhateverSortsAheadOfItsResults)
{
    int runs = 0;
    // The lambda captures nothing, so it reaches the local count through this static pointer.
    static int* counter;
    counter = &runs;
    procedure = [] {
        ++*counter;
        operand_procedure_results[3] = 9;
    };
    operand("CV(1)");  // class 1 sorts first
    operand("OPR3");
    ope_evaluate_all();
    // One run per evaluation, even though the first component evaluated does not need the
    // procedure.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(opt_operands[1].value, 9);
}

TEST_F(OperandLanguage, InsertionRenumbersLaterReferences)
{
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ope_define(3, i, "REF", 1, ""), 0);
    // References: operand 0 -> 0, operand 1 -> 0, operands 3 and 4 -> operands 2 and 3 (0-based).
    const int target[5] = {0, 0, 1, 2, 3};
    // Sets the references by hand, in the first component of each operand. The stored item counts
    // from 0.
    for (int i = 0; i < 5; ++i) opt_components[2 * i].item = std::int16_t(target[i]);
    ASSERT_EQ(ope_define(3, 2, "OPR1", 1, "new"), 0);
    // Inserting at 2 moves operands 2, 3 and 4 to 3, 4 and 5. Their references to 0 and 1 stay,
    // while 2 becomes 3 and 3 becomes 4. The -1 marks the new operand, which holds no reference
    // and is skipped.
    const int expected[6] = {0, 0, -1, 1, 3, 4};
    for (int i = 0; i < 6; ++i)
        if (expected[i] >= 0) {
            EXPECT_EQ(opt_components[2 * i].item, expected[i]) << i;
        }
    EXPECT_STREQ(opt_operands[2].name, "new");
    // The printed number counts from 1, so stored item 3 reads REF4.
    EXPECT_EQ(ope_definition_text(4), "REF4");
}

}  // namespace
}  // namespace vr::test
