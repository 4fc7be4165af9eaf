// The engine's edge cases that share one shape (a lens, variables, operands from a C++
// procedure, one call, what must hold afterwards): the constraint tolerance, the met-inequality
// step, a damping weight of 0, the increment reset, the tenfold damping growth, the constraint
// rows beyond the first allotment, the quiet iterations and the plan listing.
#include <cmath>
#include <functional>
#include <string>

#include "framework/command/runtime_basics.h"
#include "tests/command/installed_command_files.h"
#include "tests/command/line_records.h"
#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

double t1() { return surface_table[1].thickness; }
double t2() { return surface_table[2].thickness; }

class EngineEdges : public OptimizerLens {
public:
    using OptimizerLens::constraint;
    using OptimizerLens::operand;
    using OptimizerLens::variable;
    LineRecords records;
    InstalledCommandFiles files;
    void SetUp() override
    {
        OptimizerLens::SetUp();
        files.open();
        records.start();
    }
    void TearDown() override
    {
        records.stop();
        files.close();
        set_pref_flag(35, 0);
        OptimizerLens::TearDown();
    }

public:
    std::string shown() const
    {
        std::string all;
        for (const std::string& m : records.messages) all += m + "\n";
        for (const std::string& l : records.lines) all += l + "\n";
        return all;
    }
};

struct Edge {
    const char* name;
    void (*procedure)();
    std::function<void(EngineEdges&)> prepare;
    std::function<int()> call;
    int result;
    std::function<void(EngineEdges&)> check;
};

void linear_sum() { operand_procedure_results[1] = t1() + t2() - 12; }
void two_sums()
{
    operand_procedure_results[1] = t1() + t2() - 12;
    operand_procedure_results[2] = t1() - t2() - 2;
    operand_procedure_results[3] = t1() + 2 * t2() - 17;
}
void v_shape() { operand_procedure_results[1] = std::fabs(t1() - 5); }
void bilinear()
{
    operand_procedure_results[1] = t1() * t2() - 6;
    operand_procedure_results[2] = t1() - t2() - 1;
}

TEST_F(EngineEdges, Table)
{
    const Edge edges[] = {
        // A '<' constraint within OPCT of 0 is met and takes no row; an equality that close
        // still takes one.
        {"constraint tolerance", linear_sum,
         [](EngineEdges& f) {
             f.variable(1, 3);
             f.constraint("OPR1 < 0.0000005", 0);  // met: within OPCT (1e-6) of 0
             f.constraint("OPR1 - 0.0000005", 0);  // an equality just as close
             surface_table[1].thickness = 12 - surface_table[2].thickness;
             lens_setup();
             ASSERT_EQ(opt_alloc_workspace(), 0);
         },
         [] {
             opt_compute_derivatives();
             return 0;
         },
         0,
         [](EngineEdges&) {
             EXPECT_EQ(opt_satisfied_count, 1);
             EXPECT_EQ(opt_con_rows, 1);
             EXPECT_EQ(opt_operands[0].active, 0);
         }},
        // Every constraint a met inequality: a constraint-only step shows -3017 and changes
        // nothing.
        {"met inequalities only", linear_sum,
         [](EngineEdges& f) {
             f.variable(1, 3);
             f.constraint("OPR1 < 0", 0);
             surface_table[1].thickness = 12 - surface_table[2].thickness;
             lens_setup();
         },
         [] { return opt_iterate(1, 1, 1, false, false, false); }, 0,
         [](EngineEdges& f) {
             EXPECT_NE(f.shown().find("Every constraint is a met inequality"), std::string::npos) << f.shown();
             EXPECT_EQ(t1(), 12 - 80);
         }},
        // A damping weight of 0 scales its variable by 1e12 in the constraint-only solve: it
        // takes the whole change, the other one stays.
        {"damping weight 0", linear_sum,
         [](EngineEdges& f) {
             f.variable(1, 3);
             f.variable(2, 3);
             opt_variables[0].damping_weight = 0;
             f.constraint("OPR1", 0);
         },
         [] { return opt_iterate(1, 1, 1, false, false, false); }, 0,
         [](EngineEdges&) {
             EXPECT_NEAR(t1() + t2(), 12, 1e-9);
             EXPECT_NEAR(t2(), 80, 1e-9);
         }},
        // The increment reset: a negative increment is kept, the others get the default of
        // their own item kind on their own surface (here the aperture of surface 2 counts,
        // which differs from that of surface 1 in the second digit).
        {"increment reset", linear_sum,
         [](EngineEdges& f) {
             f.variable(1, 3);
             f.variable(2, 9);
             f.variable(1, 1);
             opt_variables[0].increment = -0.25;
             opt_variables[1].increment = 0.5;
             opt_variables[2].increment = 0.5;
             f.operand("OPR1");
         },
         [] { return opt_iterate(0, 0, 1, true, false, false); }, 0,
         [](EngineEdges&) {
             EXPECT_EQ(opt_variables[0].increment, -0.25);
             // q / (dn r^4): a tenth of the first wavelength in lens units over |1.6 - 1| x r^4,
             // r the aperture of surface 2.
             const double q = lens.wavelength_table[0].wavelength * 0.0001 / lens.lens_units;
             const double r2 = std::fabs(surface_table[2].aperture_radius);
             const double r1 = std::fabs(surface_table[1].aperture_radius);
             ASSERT_NE(round_significant(q / (0.6 * std::pow(r1, 4)), 2), round_significant(q / (0.6 * std::pow(r2, 4)), 2));
             EXPECT_DOUBLE_EQ(opt_variables[1].increment, round_significant(q / (0.6 * std::pow(r2, 4)), 2));
             EXPECT_DOUBLE_EQ(opt_variables[2].increment, 0.0001 / 10);
         }},
        // At the bottom of a V no step lowers the error: the damping grows tenfold from OPDS to
        // 1e5 (13 retries, each one evaluation), then the lens and the damping stay as they
        // were; two such iterations stop the run.
        {"tenfold damping growth", v_shape,
         [](EngineEdges& f) {
             f.variable(1, 3);
             f.operand("OPR1");
         },
         [] { return opt_iterate(3, 5, 1, false, false, false); }, 0,
         [](EngineEdges&) {
             EXPECT_EQ(t1(), 5);
             EXPECT_EQ(opt_conditions().opdf, 1e-8);
             EXPECT_EQ(opt_eval_count, 1 + 2 * (1 + 13));
             EXPECT_EQ(opt_iteration_number, 2);
         }},
        // More constraints than the first allotment of rows (preference 7 is 1 here): the rows
        // grow and the constraints are met together.
        {"constraint rows grow", two_sums,
         [](EngineEdges& f) {
             opt_free_workspace();
             set_pref_int(7, 1);
             f.variable(1, 3);
             f.variable(2, 3);
             f.constraint("OPR1", 0);
             f.constraint("OPR2", 0);
         },
         [] { return opt_iterate(1, 2, 1, false, false, false); }, 0,
         [](EngineEdges&) {
             EXPECT_NEAR(t1(), 7, 1e-9);
             EXPECT_NEAR(t2(), 5, 1e-9);
             EXPECT_EQ(opt_con_rows, 2);
         }},
        // The quiet iterations list nothing and reach the same lens as the command.
        {"quiet iterations", bilinear,
         [](EngineEdges& f) {
             surface_table[1].thickness = 2;
             surface_table[2].thickness = 1;
             lens_setup();
             f.variable(1, 3);
             f.variable(2, 3);
             f.operand("OPR1");
             f.operand("OPR2");
         },
         [] { return opt_iterate_quiet(3, 30); }, 0,
         [](EngineEdges& f) {
             EXPECT_NEAR(t1(), 3, 1e-9);
             EXPECT_NEAR(t2(), 2, 1e-9);
             EXPECT_TRUE(opt_changes_valid);
             EXPECT_TRUE(f.records.lines.empty()) << f.shown();
         }},
        // Flag preference 35 lists the plan when it is built: the heading and one line per
        // planned component.
        {"plan listing", linear_sum,
         [](EngineEdges& f) {
             f.variable(1, 3);
             f.operand("OPR1");
             f.operand("OPR1 - 2");
             set_pref_flag(35, 1);
         },
         [] {
             ope_invalidate_plan();
             ope_build_plan();
             return 0;
         },
         0,
         [](EngineEdges& f) {
             EXPECT_NE(f.shown().find("comp cls item"), std::string::npos) << f.shown();
             int planned = 0;
             for (const std::string& l : f.records.lines)
                 if (l.size() > 2 && l[0] == ' ' && std::isdigit(static_cast<unsigned char>(l[1]))) ++planned;
             EXPECT_EQ(planned, 3) << f.shown();
         }},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        TearDown();
        SetUp();
        procedure = e.procedure;
        e.prepare(*this);
        if (HasFatalFailure()) return;
        records.clear();
        EXPECT_EQ(e.call(), e.result);
        e.check(*this);
    }
}

}  // namespace
}  // namespace vr::test
