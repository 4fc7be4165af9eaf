// The damped least squares engine on problems whose answers are known: a linear least-squares
// problem, an equality constraint, a bilinear zero-residual problem, the thick singlet's focal
// lengths; the refusals and the ways a run ends early. The operand procedure is a C++ hook that
// writes its results from the lens.
#include <cmath>

#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

double t1() { return surface_table[1].thickness; }
double t2() { return surface_table[2].thickness; }

// Residuals linear in the thicknesses: rows (a1, a2, b) of a1 t1 + a2 t2 - b.
constexpr double kLinear[3][3] = {{1, 2, 13}, {1, -1, 1}, {2, 1, 9}};
constexpr double kWeights[3] = {1, 2, 0.5};

void linear_procedure()
{
    for (int k = 0; k < 3; ++k)
        operand_procedure_results[k + 1] = kLinear[k][0] * t1() + kLinear[k][1] * t2() - kLinear[k][2];
    operand_procedure_results[4] = t1() + t2() - 12;
}

void bilinear_procedure()
{
    operand_procedure_results[1] = t1() * t2() - 6;
    operand_procedure_results[2] = t1() - t2() - 1;
}

void focal_procedure()
{
    double efl, bfl;
    paraxial_efl_bfl(0, &efl, &bfl);
    operand_procedure_results[1] = efl;
    operand_procedure_results[2] = bfl;
}

class Engine : public OptimizerLens {
protected:
    void thickness_problem(void (*p)(), double x1, double x2)
    {
        procedure = p;
        surface_table[1].thickness = x1;
        surface_table[2].thickness = x2;
        lens_setup();
        variable(1, 3);
        variable(2, 3);
    }
};

TEST_F(Engine, LinearLeastSquaresInOneIteration)
{
    thickness_problem(linear_procedure, 5, 80);
    for (int k = 0; k < 3; ++k) operand(("OPR" + std::to_string(k + 1)).c_str(), kWeights[k]);
    opt_conditions().opdf = 1e-12;
    // The weighted normal equations solved by hand (2 x 2).
    double n11 = 0, n12 = 0, n22 = 0, g1 = 0, g2 = 0;
    for (int k = 0; k < 3; ++k) {
        const double a = kLinear[k][0], b = kLinear[k][1], w = kWeights[k], y = kLinear[k][2];
        n11 += w * a * a, n12 += w * a * b, n22 += w * b * b, g1 += w * a * y, g2 += w * b * y;
    }
    const double det = n11 * n22 - n12 * n12;
    const double x1 = (n22 * g1 - n12 * g2) / det, x2 = (n11 * g2 - n12 * g1) / det;
    ASSERT_EQ(opt_iterate(0, 1, 1, false, false, false), 0);
    EXPECT_NEAR(t1(), x1, 1e-9);
    EXPECT_NEAR(t2(), x2, 1e-9);
    EXPECT_TRUE(opt_changes_valid);
    // Base, two derivatives, the step.
    EXPECT_EQ(opt_eval_count, 2);
}

TEST_F(Engine, EqualityConstraintIsMetExactlyWhateverTheDamping)
{
    for (double damping : {1e-6, 0.1, 10.0}) {
        TearDown();
        SetUp();
        thickness_problem(linear_procedure, 5, 80);
        for (int k = 0; k < 3; ++k) operand(("OPR" + std::to_string(k + 1)).c_str(), kWeights[k]);
        constraint("OPR4", 0);
        opt_conditions().opdf = damping;
        ASSERT_EQ(opt_iterate(0, 1, 1, false, false, false), 0);
        EXPECT_NEAR(t1() + t2(), 12, 1e-9) << damping;
    }
}

TEST_F(Engine, BilinearResidualsReachTheirZeroInAdaptiveMode)
{
    thickness_problem(bilinear_procedure, 2, 1);
    operand("OPR1");
    operand("OPR2");
    ASSERT_EQ(opt_iterate(3, 30, 1, false, false, false), 0);
    EXPECT_NEAR(t1(), 3, 1e-9);
    EXPECT_NEAR(t2(), 2, 1e-9);
    EXPECT_LT(opt_iteration_number, 30);  // stopped by two small changes in a row
}

TEST_F(Engine, SingletFocalLengthWithFixedDamping)
{
    procedure = focal_procedure;
    variable(2, 1);
    operand("OPR1 - 80");
    ASSERT_EQ(opt_iterate(0, 10, 1, false, false, false), 0);
    // Thick lens: 1/f = 0.6 c1 - 0.6 c2 + (5 / 1.6) 0.36 c1 c2, so c2 = -1/1155 for f = 80.
    EXPECT_NEAR(surface_table[2].curvature, -1.0 / 1155, 1e-9);
}

TEST_F(Engine, SingletFocalAndBackFocalLengthsAdaptive)
{
    procedure = focal_procedure;
    variable(1, 1);
    variable(2, 1);
    operand("OPR1 - 80");
    operand("OPR2 - 75");
    ASSERT_EQ(opt_iterate(3, 30, 1, false, false, false), 0);
    // BFL = f (1 - (t/n)(n - 1) c1) = 75 gives c1 = 1/30, then c2 = 1/75.
    EXPECT_NEAR(surface_table[1].curvature, 1.0 / 30, 1e-9);
    EXPECT_NEAR(surface_table[2].curvature, 1.0 / 75, 1e-9);
    EXPECT_LT(opt_iteration_number, 30);
}

TEST_F(Engine, DerivativeIncrementsAndBoundTerms)
{
    EXPECT_EQ(var_derivative_increment(0, 0), 1e-9);
    EXPECT_DOUBLE_EQ(var_derivative_increment(0, 5), 0.005);
    EXPECT_EQ(var_derivative_increment(-0.2, 5), 0.2);
    procedure = linear_procedure;
    variable(1, 3, 5.3, 10);  // t1 = 5 lies 0.3 below its minimum
    operand("OPR2", 1);
    opt_conditions().opss = 1;
    ASSERT_EQ(opt_alloc_workspace(), 0);
    opt_error_function();
    const double r = t1() - t2() - 1;
    EXPECT_NEAR(opt_bound_penalty, 1000 * 0.09, 1e-9);
    EXPECT_NEAR(opt_min_error, r * r + 90, 1e-6);
    opt_compute_derivatives();
    opt_normal_equations();
    // Row derivative 1, f = -r; the bound adds OPBW x violation.
    EXPECT_NEAR(opt_gradient(0), -r + 1000 * 0.3, 1e-6);
}

TEST_F(Engine, ZeroIterationsAndModesWithoutMinimization)
{
    thickness_problem(linear_procedure, 5, 80);
    operand("OPR1");
    ASSERT_EQ(opt_iterate(0, 0, 1, false, false, false), 0);
    EXPECT_EQ(t1(), 5);
    EXPECT_EQ(t2(), 80);
    EXPECT_EQ(opt_eval_count, 1);
    // Mode 3 with only a constraint runs the fixed loop at OPDS.
    opt_operands[0].mode = 1;
    opt_conditions().opds = 2e-8;
    ASSERT_EQ(opt_iterate(3, 2, 1, false, false, false), 0);
    EXPECT_EQ(opt_conditions().opdf, 2e-8);
    EXPECT_NEAR(t1() + 2 * t2(), 13, 1e-9);
}

TEST_F(Engine, AnOptimumStaysPutAndTheDampingComesBack)
{
    thickness_problem(bilinear_procedure, 3, 2);
    operand("OPR1");
    operand("OPR2 + 0.5");  // the error cannot fall below its value at (3, 2) along every step
    opt_conditions().opdm = 1e-30;
    ASSERT_EQ(opt_iterate(3, 1, 1, false, false, false), 0);
    EXPECT_GE(opt_conditions().opdf, 1e-12);
}

TEST_F(Engine, DampingHeldAtItsFloor)
{
    thickness_problem(linear_procedure, 5, 80);
    for (int k = 0; k < 3; ++k) operand(("OPR" + std::to_string(k + 1)).c_str(), kWeights[k]);
    opt_conditions().opdm = 1e-30;
    ASSERT_EQ(opt_iterate(3, 1, 1, false, false, false), 0);
    EXPECT_EQ(opt_conditions().opdf, 1e-12);
}

TEST_F(Engine, RefusalsChangeNothing)
{
    EXPECT_EQ(opt_iterate(0, 5, 1, false, false, false), -2873);
    thickness_problem(linear_procedure, 5, 80);
    EXPECT_EQ(opt_iterate(0, 5, 1, false, false, false), -2874);
    operand("OPR1");
    // Without the hook the procedure must be a compiled function; "oprds" is none here.
    opt_hooks.run_procedure = nullptr;
    EXPECT_EQ(opt_iterate(0, 5, 1, false, false, false), -9998);
    EXPECT_EQ(t1(), 5);
    EXPECT_EQ(t2(), 80);
    // A literal-only plan needs no procedure.
    ASSERT_EQ(ope_define(0, 0, "3", 1, ""), 0);
    EXPECT_EQ(opt_check_before_run(), 0);
}

TEST_F(Engine, NonFiniteStepIsRefusedWithTheLensAtItsStart)
{
    procedure = [] { operand_procedure_results[1] = 1e300 * t1() * t1(); };
    variable(1, 3);
    operand("OPR1");
    EXPECT_EQ(opt_iterate(0, 3, 1, false, false, false), -2872);
    EXPECT_EQ(t1(), 5);
}

TEST_F(Engine, EscapeThenCancelPutsTheLensBack)
{
    thickness_problem(bilinear_procedure, 2, 1);
    operand("OPR1");
    operand("OPR2");
    set_pref_flag(83, 1);
    static int polls;
    polls = 0;
    opt_hooks.poll_escape = [] { return ++polls == 1 ? -9999 : 0; };
    opt_hooks.confirm = [](int n) { return n == -3085 ? -9999 : 0; };
    for (int mode : {0, 3}) {
        polls = 0;
        EXPECT_EQ(opt_iterate(mode, 5, 1, false, false, false), -9999) << mode;
        EXPECT_EQ(t1(), 2);
        EXPECT_EQ(t2(), 1);
        EXPECT_FALSE(opt_changes_valid);
    }
    // OK goes on.
    opt_hooks.confirm = [](int) { return 0; };
    polls = 0;
    EXPECT_EQ(opt_iterate(3, 30, 1, false, false, false), 0);
    EXPECT_NEAR(t1(), 3, 1e-9);
}

TEST_F(Engine, VariableNumbersBeyondTheNextAreRefused)
{
    VariableEdit e;
    e.number = 3;
    e.surface = 1;
    e.item = 1;
    EXPECT_EQ(var_command_body(e), -9998);
    EXPECT_EQ(opt_variable_last, -1);
    e.number = 1;
    EXPECT_EQ(var_command_body(e), 0);
    EXPECT_STREQ(opt_variables[0].name, "CV");
    EXPECT_EQ(var_command_body(e), 0);  // redefinition in place
    e.number = 2;
    EXPECT_EQ(var_command_body(e), -2859);  // the same item twice
    e.item = 20 * 1000 + 4;
    EXPECT_EQ(var_command_body(e), -3002);  // no asphere on surface 1
    // Default increment of a curvature: 0.0001 / EBR.
    EXPECT_DOUBLE_EQ(opt_variables[0].increment, 0.0001 / 10);
}

}  // namespace
}  // namespace vr::test

namespace vr::test {
namespace {

TEST_F(Engine, TablesAreBoundedAndCompacted)
{
    // Capacities beyond their limits use the limit; 0 or less the defaults.
    opt_free_tables();
    set_pref_int(5, 100000);
    set_pref_int(6, 0);
    ASSERT_EQ(opt_alloc_tables(kRowAllocVariables), 0);
    ASSERT_EQ(opt_alloc_tables(kRowAllocOperands), 0);
    EXPECT_EQ(var_capacity, kMaxVariables);
    EXPECT_EQ(ope_capacity, 300);
    EXPECT_EQ(pref_int(6), 300);
    // Items 0, 0, 3: one variable stays, at index 0.
    for (int i = 0; i < 3; ++i) var_clear(i);
    opt_variables[2].item = 3;
    opt_variables[2].surface = 2;
    opt_variable_last = 2;
    var_next_number = 4;
    EXPECT_EQ(var_compact(), 2);
    EXPECT_EQ(opt_variable_last, 0);
    EXPECT_EQ(var_next_number, 2);
    EXPECT_EQ(opt_variables[0].item, 3);
    EXPECT_EQ(opt_variables[0].surface, 2);
}

TEST_F(Engine, LoopOrderByConfigurationSurfaceAndModelIndexFirst)
{
    // (configuration, surface, item) in table order.
    const int rows[5][3] = {{1, 3, 1}, {0, 2, 6}, {0, 2, 5}, {0, 1, 3}, {1, 1, 1}};
    for (int i = 0; i < 5; ++i) {
        var_clear(i);
        opt_variables[i].configuration = std::int16_t(rows[i][0]);
        opt_variables[i].surface = std::int16_t(rows[i][1]);
        opt_variables[i].item = std::int16_t(rows[i][2]);
    }
    opt_variable_last = 4;
    var_sort();
    std::vector<int> order;
    for (int i = var_sorted_head; i >= 0; i = opt_variables[i].sort_link) order.push_back(i);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 4, 0}));
}

}  // namespace
}  // namespace vr::test

#include "optics/optimize/optimizer_commands.h"

namespace vr::test {
namespace {

TEST(ProcedureText, OnlyTheFormOfAFunctionCallPasses)
{
    struct Row {
        const char* text;
        bool ok;
    } rows[] = {
        {"oprds", true},         {"my_proc 1, 2.5e-3", true}, {"f \"a b\" 3", true},
        {"f \"say \\\"x\\\"\"", true}, {"", false},         {"1abc", false},
        {"f; rd 2 40", false},   {"f \"open", false},         {"f 1x", false},
        {"f \"a\nb\"", false},   {"f\t1", false},             {"f (1)", false},
    };
    for (const Row& r : rows) EXPECT_EQ(opt_check_procedure_text(r.text) == 0, r.ok) << r.text;
}

}  // namespace
}  // namespace vr::test
