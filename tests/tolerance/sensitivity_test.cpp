// The sensitivity runs on a singlet whose paraxial figures the tests compute themselves: the
// thick-lens focal length at a perturbed index, radius, thickness and vertex position, the
// V-number of the perturbed dispersion, the curvature that gives back the back focus under
// compensation; the lens after every worker against the nominal lens; the user's curvature
// solves after a run; the refusals; the report arithmetic worked by hand.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/runtime_basics.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/optimize/vary_all.h"
#include "optics/tolerance/sensitivity.h"
#include "optics/tolerance/tolerance_data.h"
#include "tests/command/typed_lines.h"
#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

constexpr double kN = 1.6, kT = 5, kC1 = 0.02, kC2 = -0.02;

// Thick lens in air: 1/f = (n-1)(c1 - c2) + (n-1)^2 t c1 c2 / n; back focus f (1 - t (n-1) c1 / n).
double thick_efl(double n, double c1, double c2, double t)
{
    return 1 / ((n - 1) * (c1 - c2) + (n - 1) * (n - 1) * t * c1 * c2 / n);
}
double thick_bfl(double n, double c1, double c2, double t) { return thick_efl(n, c1, c2, t) * (1 - t * (n - 1) * c1 / n); }

void singlet_procedure()
{
    double efl = 0, bfl = 0;
    paraxial_efl_bfl(0, &efl, &bfl);
    operand_procedure_results[1] = efl;
    operand_procedure_results[2] = bfl;
    const double* n = surface_table[1].index_table;
    operand_procedure_results[3] = (n[0] - 1) / (n[1] - n[2]);
    operand_procedure_results[4] = bfl - 75;
    operand_procedure_results[5] = surface_table[1].curvature;
}

int escape_after = -1;

// One surface's lens data as the comparison of a restored lens needs it.
struct SurfaceView {
    double cv, cc, cvx, ccx, th, ap, ya, ua, vz;
    const double* index;
    const void* asphere;
    const void* tolerance;
    int medium, pickup, csolve, tsolve, rlink;
    bool operator==(const SurfaceView&) const = default;
};
struct LensView {
    int image;
    std::vector<SurfaceView> surfaces;
    std::uint16_t len, ope, opc;
    bool operator==(const LensView&) const = default;
};
LensView view_lens()
{
    LensView v{lens.image_surface, {}, 0, 0, 0};
    for (int s = 0; s <= lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        v.surfaces.push_back({r.curvature, r.conic, r.curvature_x, r.conic_x, r.thickness, r.aperture_radius,
                              r.paraxial_axial_height, r.paraxial_axial_slope, r.vertex_z, r.index_table, r.asphere,
                              r.tolerance, r.medium_kind, r.glass_pickup_surface, r.curvature_solve_kind,
                              r.thickness_solve_kind, r.return_link ? r.return_link->link_surface : -1});
    }
    const LensFileSums sums = count_lens_file_sums();
    v.len = sums.len;
    v.ope = sums.ope;
    v.opc = sums.opc;
    return v;
}

LensView nominal_view;
int worker_calls = 0, lens_differs = 0;

class Sensitivity : public OptimizerLens {
protected:
    TypedLines typed;
    void SetUp() override
    {
        OptimizerLens::SetUp();
        if (HasFatalFailure()) return;
        for (int s = 1; s <= 3; ++s) {
            surface_table[s].aperture_kind = kApertureGiven;
            surface_table[s].aperture_radius = 10;
        }
        lens.wavelength_count = 3;
        const double wl[3] = {0.5876, 0.4861, 0.6563};
        for (int i = 0; i < 3; ++i) lens.wavelength_table[i].wavelength = wl[i];
        // A dispersive glass: n_d 1.6, n_F - n_C 0.016, so V = 37.5.
        index[1][0] = 1.6;
        index[1][1] = 1.61;
        index[1][2] = 1.594;
        ASSERT_EQ(lens_setup(), 0);
        typed.open({{handler_id::tol_sensitivity_command, tol_sensitivity_command},
                    {handler_id::tol_inverse_sensitivity_command, tol_inverse_sensitivity_command},
                    {handler_id::tol_command, tol_command}});
        lens_services.command_name = vr::command_name;
        lens_services.output_real = vr::output_real;
        lens_services.surface_inserted = opt_surface_inserted;
        lens_services.surface_deleted = opt_surface_deleted;
        lens_services.tolerance_index_table = tol_index_table;
        output_prefs.print_zero = 0;
        output_prefs.trim_numeric_output = 0;
        set_pref_flag(kPrefRevertEnable, 0);
        procedure = singlet_procedure;
        escape_after = -1;
        opt_hooks.poll_escape = [] { return escape_after >= 0 && escape_after-- == 0 ? -9999 : 0; };
        set_pref_flag(83, 1);
        tol_hooks = ToleranceHooks{};
        for (int s = 1; s <= 3; ++s) ASSERT_NE(tol_record(s), nullptr);
        // Nothing is toleranced unless a test says so.
        for (int s = 1; s <= 3; ++s)
            for (int k = 0; k < kToleranceKinds; ++k) tolerate(s, k, 0);
    }
    void TearDown() override
    {
        typed.close();
        tol_hooks = ToleranceHooks{};
        tol_free_compensator_arrays();
        tol_free_results();
        set_pref_flag(83, 0);
        for (int s = 0; s <= max_surfaces; ++s) {
            free_memory(surface_table[s].tolerance);
            surface_table[s].tolerance = nullptr;
        }
        OptimizerLens::TearDown();
    }
    static void tolerate(int s, int k, double v)
    {
        ToleranceRecord* t = tol_record(s);
        t->values[k] = v;
        t->user_set[k] = kTolGiven;
    }
    void named(const char* text, double weight, const char* name)
    {
        ASSERT_EQ(ope_define(3, opt_operand_count, text, weight, name), 0) << text;
        opt_data_changed(kRowOperandsChanged, 0);
    }
    int run(const std::string& line)
    {
        typed.lines.clear();
        typed.messages.clear();
        return typed.run(line);
    }
    bool printed(const std::string& part) const
    {
        for (const std::string& l : typed.lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Sensitivity, TolopChangesEqualTheThickLensFigures)
{
    // An error function and the figures under test as weightless "tolop" operands.
    operand("OPR1 - 80");
    named("OPR1", 0, "tolop");
    named("OPR2", 0, "TOLOP");
    named("OPR3", 0, "tolop");
    const double f0 = thick_efl(kN, kC1, kC2, kT), b0 = thick_bfl(kN, kC1, kC2, kT);
    struct Case {
        int kind;
        int surface, record;
        double t;
        double efl_plus, efl_minus, bfl_plus, bfl_minus;
        double v_plus, v_minus;
    };
    const double v0 = 0.6 / 0.016;
    auto efl_r1 = [](double r) { return thick_efl(kN, 1 / r, kC2, kT); };
    auto bfl_r1 = [](double r) { return thick_bfl(kN, 1 / r, kC2, kT); };
    const Case cases[] = {
        // Index: n +- RNT at every wavelength (the V-number moves with it).
        {8, 1, kTolRNT, 0.001, thick_efl(kN + 0.001, kC1, kC2, kT), thick_efl(kN - 0.001, kC1, kC2, kT),
         thick_bfl(kN + 0.001, kC1, kC2, kT), thick_bfl(kN - 0.001, kC1, kC2, kT), 0.601 / 0.016, 0.599 / 0.016},
        {8, 1, kTolRNT, -0.01, thick_efl(kN - 0.01, kC1, kC2, kT), thick_efl(kN + 0.01, kC1, kC2, kT),
         thick_bfl(kN - 0.01, kC1, kC2, kT), thick_bfl(kN + 0.01, kC1, kC2, kT), 0.59 / 0.016, 0.61 / 0.016},
        // Radius 50 of a convex surface: 50 +- RDT.
        {1, 1, kTolRDT, 0.5, efl_r1(50.5), efl_r1(49.5), bfl_r1(50.5), bfl_r1(49.5), v0, v0},
        // The glass thickness.
        {6, 1, kTolTHT, 0.2, thick_efl(kN, kC1, kC2, kT + 0.2), thick_efl(kN, kC1, kC2, kT - 0.2),
         thick_bfl(kN, kC1, kC2, kT + 0.2), thick_bfl(kN, kC1, kC2, kT - 0.2), v0, v0},
        // The air space after the lens changes neither focal length nor back focus.
        {5, 2, kTolTHT, 0.2, f0, f0, b0, b0, v0, v0},
        // The second vertex moved by DZT: the glass gets thicker by DZT.
        {7, 2, kTolDZT, 0.3, thick_efl(kN, kC1, kC2, kT + 0.3), thick_efl(kN, kC1, kC2, kT - 0.3),
         thick_bfl(kN, kC1, kC2, kT + 0.3), thick_bfl(kN, kC1, kC2, kT - 0.3), v0, v0},
        // The conic constant leaves the paraxial figures alone.
        {4, 1, kTolCCT, 0.1, f0, f0, b0, b0, v0, v0},
        // V-number scaled by 1 +- VNT / 100 with the index at the first wavelength kept.
        {9, 1, kTolVNT, 2, f0, f0, b0, b0, v0 * 1.02, v0 * 0.98},
    };
    for (const Case& c : cases) {
        for (int s = 1; s <= 3; ++s)
            for (int k = 0; k < kToleranceKinds; ++k) tolerate(s, k, 0);
        tolerate(c.surface, c.record, c.t);
        ASSERT_EQ(run("sensitivity " + std::to_string(c.kind)), 0) << c.kind;
        const ToleranceResult& r = tol_result(c.kind, c.surface);
        ASSERT_EQ(r.applied, 1) << c.kind;
        ASSERT_EQ(r.tolop_changes.size(), 3u);
        EXPECT_NEAR(r.tolop_changes[0].plus, c.efl_plus - f0, 1e-9) << c.kind;
        EXPECT_NEAR(r.tolop_changes[0].minus, c.efl_minus - f0, 1e-9) << c.kind;
        EXPECT_NEAR(r.tolop_changes[1].plus, c.bfl_plus - b0, 1e-9) << c.kind;
        EXPECT_NEAR(r.tolop_changes[1].minus, c.bfl_minus - b0, 1e-9) << c.kind;
        EXPECT_NEAR(r.tolop_changes[2].plus, c.v_plus - v0, 1e-9) << c.kind;
        EXPECT_NEAR(r.tolop_changes[2].minus, c.v_minus - v0, 1e-9) << c.kind;
        // The error function |EFL - 80| moves with the focal length.
        EXPECT_NEAR(r.plus_change, std::fabs(c.efl_plus - 80) - std::fabs(f0 - 80), 1e-9) << c.kind;
        EXPECT_NEAR(r.minus_change, std::fabs(c.efl_minus - 80) - std::fabs(f0 - 80), 1e-9) << c.kind;
        // Uncompensated: no compensated figures.
        EXPECT_EQ(r.plus_comp_change, 0) << c.kind;
        EXPECT_NEAR(surface_table[1].index_table[0], kN, 0) << c.kind;
    }
}

TEST_F(Sensitivity, EveryWorkerLeavesTheNominalLens)
{
    // A return-coordinates link behind the shifted surface must still name its surface.
    auto* link = static_cast<CoordinateRecord*>(std::calloc(1, sizeof(CoordinateRecord)));
    link->link_surface = 2;
    surface_table[3].return_link = link;
    ASSERT_EQ(lens_setup(), 0);
    operand("OPR4");
    named("OPR1", 0, "tolop");
    variable(2, 1);
    const double kept_c2 = surface_table[2].curvature;
    // Every kind of the first group on every surface, and the irregularity.
    for (int s = 1; s <= 2; ++s)
        for (int k : {kTolRDT, kTolSPT, kTolIRT, kTolCCT, kTolTHT, kTolDZT, kTolRNT, kTolVNT}) tolerate(s, k, 0.01 * s);
    // The nominal lens is the one after the run's preparation: one run makes it.
    ASSERT_EQ(run("sensitivity 27"), 0);
    nominal_view = view_lens();
    worker_calls = lens_differs = 0;
    tol_hooks.after_worker = [](int, int) {
        ++worker_calls;
        if (!(view_lens() == nominal_view)) ++lens_differs;
    };
    for (const char* line : {"sensitivity 27", "sensitivity 3", "inverse_sensitivity 29 0.1"}) {
        const int before = worker_calls;
        ASSERT_EQ(run(line), 0) << line;
        EXPECT_GT(worker_calls, before) << line;
        EXPECT_EQ(lens_differs, 0) << line;
        EXPECT_TRUE(view_lens() == nominal_view) << line;
    }
    EXPECT_EQ(surface_table[3].return_link->link_surface, 2);
    EXPECT_EQ(surface_table[2].curvature, kept_c2);
    EXPECT_EQ(tol_result(3, 1).applied, 1);
    EXPECT_EQ(tol_result(7, 2).applied, 1);
}

TEST_F(Sensitivity, TwoRunsPrintTheSameAndSolvesComeBack)
{
    operand("OPR1 - 80");
    named("OPR2", 0, "tolop");
    variable(2, 3);
    tolerate(1, kTolRDT, 0.5);
    tolerate(1, kTolRNT, 0.001);
    tolerate(1, kTolTHT, 0.1);
    // The user's PU solve on surface 2 holds the present slope, so it keeps the lens as it is.
    surface_table[2].curvature_solve_kind = kCurvaturePU;
    surface_table[2].curvature_solve_value = surface_table[2].paraxial_axial_slope;
    const double u = surface_table[2].curvature_solve_value;
    // And a PI solve on surface 1 holding the present incidence y c + u = 10 x 0.02.
    surface_table[1].curvature_solve_kind = kCurvaturePI;
    surface_table[1].curvature_solve_value = 0.2;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_NEAR(surface_table[1].curvature, kC1, 1e-15);
    ASSERT_EQ(run("sensitivity 27"), 0);
    const std::vector<std::string> first = typed.lines;
    EXPECT_TRUE(printed("2 curvature solves taken off for the run are back on the lens."));
    EXPECT_EQ(surface_table[1].curvature_solve_kind, kCurvaturePI);
    EXPECT_EQ(surface_table[1].curvature_solve_value, 0.2);
    ASSERT_EQ(run("sensitivity 27"), 0);
    EXPECT_EQ(typed.lines, first);
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvaturePU);
    EXPECT_EQ(surface_table[2].curvature_solve_value, u);
    // Escape after the first worker: the run stops, says so, the solve is back.
    escape_after = 0;
    EXPECT_EQ(run("sensitivity 27"), -9999);
    EXPECT_TRUE(printed("The sensitivity run was cancelled; the lens is the nominal lens."));
    EXPECT_FALSE(printed("Totals"));
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvaturePU);
    EXPECT_EQ(surface_table[2].curvature_solve_value, u);
    EXPECT_EQ(surface_table[1].curvature_solve_kind, kCurvaturePI);
    EXPECT_EQ(tol_result(8, 1).done, 0);
}

TEST_F(Sensitivity, CompensationWinsBackTheBackFocus)
{
    // OPR4 is BFL - 75 as one procedure result, so compensation measures it from its nominal.
    operand("OPR4");
    named("OPR2", 0, "tolop");
    variable(2, 1);
    OptConditions& oc = opt_conditions();
    oc.opdf = 0.25, oc.opds = 3e-5, oc.opdm = 0.9, oc.opdi = 2e-6, oc.opbw = 7, oc.opst = 0.5;
    const OptConditions before = oc;
    tolerate(1, kTolRDT, 1.0);
    ASSERT_EQ(run("sensitivity 1"), 0);
    EXPECT_EQ(std::memcmp(&before, &oc, sizeof oc), 0);
    EXPECT_FALSE(tol_compensation_mode);
    const ToleranceResult& r = tol_result(1, 1);
    ASSERT_EQ(r.plus_compensators.size(), 1u);
    // The curvature c2 that gives back the nominal back focus with c1 = 1/51: from the thick
    // lens, phi = (1 - t (n-1) c1 / n) / BFL0 and phi = (n-1) c1 - (n-1) c2 + (n-1)^2 t c1 c2 / n.
    const double b0 = thick_bfl(kN, kC1, kC2, kT);
    auto c2_for = [b0](double c1) {
        const double phi = (1 - kT * (kN - 1) * c1 / kN) / b0;
        return ((kN - 1) * c1 - phi) / ((kN - 1) - (kN - 1) * (kN - 1) * kT * c1 / kN);
    };
    EXPECT_NEAR(r.plus_compensators[0], c2_for(1 / 51.0), 1e-9);
    EXPECT_NEAR(r.minus_compensators[0], c2_for(1 / 49.0), 1e-9);
    EXPECT_NEAR(r.plus_comp_change, 0, 1e-7);
    EXPECT_NEAR(r.tolop_changes[0].plus_comp, 0, 1e-7);
    EXPECT_NEAR(r.tolop_changes[0].plus, thick_bfl(kN, 1 / 51.0, kC2, kT) - b0, 1e-9);
    EXPECT_EQ(surface_table[2].curvature, kC2);
    EXPECT_TRUE(printed("Compensator changes"));
}

TEST_F(Sensitivity, CompensationThatWorsensIsDiscarded)
{
    // Under compensation the literal 80 is not measured from a nominal value: the iterations
    // pull the focal length change towards 80, away from the error function's own optimum.
    operand("OPR1 - 80");
    named("OPR1", 0, "tolop");
    variable(2, 1);
    tolerate(1, kTolRDT, 1.0);
    ASSERT_EQ(run("sensitivity 1"), 0);
    const ToleranceResult& r = tol_result(1, 1);
    ASSERT_NE(r.plus_change, 0);
    EXPECT_EQ(r.plus_comp_change, r.plus_change);
    EXPECT_EQ(r.minus_comp_change, r.minus_change);
    EXPECT_EQ(r.tolop_changes[0].plus_comp, r.tolop_changes[0].plus);
    EXPECT_EQ(r.tolop_changes[0].minus_comp, r.tolop_changes[0].minus);
    EXPECT_EQ(r.plus_compensators[0], kC2);
    EXPECT_EQ(surface_table[2].curvature, kC2);
}

TEST_F(Sensitivity, RefusalsAndKindsOutsideChangeNothing)
{
    tolerate(1, kTolRDT, 0.5);
    // No operands: refused before anything is prepared.
    EXPECT_NE(run("sensitivity 1"), 0);
    EXPECT_EQ(typed.lines.size(), 0u);
    EXPECT_EQ(tol_result_capacity, 0);
    operand("OPR1 - 80");
    // A procedure that is not a compiled function: one message, nothing prepared.
    opt_hooks.run_procedure = nullptr;
    EXPECT_NE(run("sensitivity 1"), 0);
    ASSERT_EQ(typed.messages.size(), 1u);
    EXPECT_NE(typed.messages[0].find("Operand procedure oprds is not defined."), std::string::npos);
    EXPECT_EQ(tol_result_capacity, 0);
    EXPECT_EQ(typed.lines.size(), 0u);
    opt_hooks.run_procedure = [](const char*) {
        singlet_procedure();
        return 0;
    };
    // Every kind up to 20 has its worker: a surface tilt runs and prints its table.
    EXPECT_EQ(run("sensitivity 12"), 0);
    EXPECT_TRUE(typed.messages.empty());
    EXPECT_TRUE(printed("Surface tilt alpha (TLT)"));
    struct Case {
        const char* line;
        bool tables;
    };
    for (const Case& c : {Case{"sensitivity 0", false}, {"sensitivity 25", false}, {"inverse_sensitivity 25 1", false},
                          {"tolerance_run 2 1", false}, {"tolerance_run 0 1", true}, {"tolerance_run 1 1 0.5", true}}) {
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(printed("Radius (RDT)"), c.tables) << c.line;
        const bool any = !typed.lines.empty();
        EXPECT_EQ(any, std::string(c.line) != "tolerance_run 2 1") << c.line;
    }
}

TEST_F(Sensitivity, NoRoomForTheDummyLeavesThatRecordAndGoesOn)
{
    operand("OPR1 - 80");
    tolerate(2, kTolDZT, 0.1);
    tolerate(1, kTolRDT, 0.5);
    const int kept = max_surfaces;
    max_surfaces = lens.image_surface;
    EXPECT_EQ(run("sensitivity 27"), 0);
    max_surfaces = kept;
    EXPECT_TRUE(printed("the lens may hold at most 3 surfaces"));
    EXPECT_EQ(tol_result(7, 2).done, 0);
    EXPECT_EQ(tol_result(1, 1).applied, 1);
    EXPECT_EQ(lens.image_surface, 3);
}

TEST_F(Sensitivity, WorkersOnZeroFlatAndUnfitItems)
{
    operand("OPR1 - 80");
    named("OPR5", 0, "tolop");
    struct Case {
        const char* what;
        int kind, surface, record;
        double t;
        int wavelengths;
        double c1;
        int done, applied;
        double plus, minus;  // of the surface-1 curvature
    };
    for (const Case& c : {Case{"zero radius tolerance", 1, 1, kTolRDT, 0, 3, kC1, 1, 0, 0, 0},
                          {"flat surface: radius t, then -t", 1, 1, kTolRDT, 0.5, 3, 0, 1, 1, 2, -2},
                          {"V-number with two wavelengths", 9, 1, kTolVNT, 5, 2, kC1, 1, 0, 0, 0},
                          {"air thickness kind on a glass surface", 5, 1, kTolTHT, 0.2, 3, kC1, 0, 0, 0, 0},
                          {"glass thickness kind on an air surface", 6, 2, kTolTHT, 0.2, 3, kC1, 0, 0, 0, 0}}) {
        for (int s = 1; s <= 3; ++s)
            for (int k = 0; k < kToleranceKinds; ++k) tolerate(s, k, 0);
        tolerate(c.surface, c.record, c.t);
        surface_table[1].curvature = c.c1;
        lens.wavelength_count = c.wavelengths;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(run("sensitivity " + std::to_string(c.kind)), 0) << c.what;
        const ToleranceResult& r = tol_result(c.kind, c.surface);
        EXPECT_EQ(r.done, c.done) << c.what;
        EXPECT_EQ(r.applied, c.applied) << c.what;
        EXPECT_NEAR(r.tolop_changes[0].plus, c.plus, 1e-12) << c.what;
        EXPECT_NEAR(r.tolop_changes[0].minus, c.minus, 1e-12) << c.what;
        if (!c.applied) {
            EXPECT_EQ(r.plus_change, 0) << c.what;
        }
        EXPECT_EQ(surface_table[1].curvature, c.c1) << c.what;
    }
    // In a group, a kind used nowhere prints no table; V-numbers need three wavelengths.
    surface_table[1].curvature = kC1;
    tolerate(1, kTolRDT, 0.5);
    tolerate(1, kTolVNT, 5);
    for (int w : {2, 3}) {
        lens.wavelength_count = w;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(run("sensitivity 27"), 0);
        EXPECT_TRUE(printed("Radius (RDT)")) << w;
        EXPECT_FALSE(printed("Conic constant (CCT)")) << w;
        EXPECT_EQ(printed("V-number in percent (VNT)"), w == 3) << w;
    }
}

TEST_F(Sensitivity, DefaultFringesAreScaledToTheClearAperture)
{
    // Class 2 (50 mm clear diameter): the default 10 fringes are counted over 30 mm, and the
    // inverse run reports the allowed power for the clear aperture, scaled by the ratio of the
    // sags at 25 mm and at 15 mm.
    for (int s = 1; s <= 3; ++s) surface_table[s].aperture_radius = 25;
    ToleranceRecord* t = tol_record(1);
    t->user_set[kTolSPT] = kTolDefault;
    ASSERT_EQ(lens_setup(), 0);
    operand("OPR1 - 80");
    ASSERT_EQ(run("inverse_sensitivity 2 0.01"), 0);
    const ToleranceResult& r = tol_result(2, 1);
    ASSERT_EQ(r.applied, 1);
    const double c = kC1, sag25 = 1 - std::sqrt(1 - (c * 25) * (c * 25)), sag15 = 1 - std::sqrt(1 - (c * 15) * (c * 15));
    const double fringes = tol_value(2, 1) * sag25 / sag15;
    EXPECT_EQ(tol_value(2, 1), 10);
    double plain = 0, comp = 0;
    tol_allowed_from_changes(r, fringes, 0.01, &plain, &comp);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%f", plain);
    EXPECT_TRUE(printed(expected)) << expected;
    // Unscaled it would differ.
    tol_allowed_from_changes(r, 10, 0.01, &plain, &comp);
    std::snprintf(expected, sizeof expected, "%f", plain);
    EXPECT_FALSE(printed(expected)) << expected;
}

TEST_F(Sensitivity, VariablesTakeTheirItemsOutOfTheRun)
{
    operand("OPR1 - 80");
    tolerate(1, kTolTHT, 0.2);
    tolerate(1, kTolRDT, 0.5);
    tolerate(2, kTolRDT, 0.5);
    variable(1, 3);
    variable(2, 1);
    ASSERT_EQ(run("sensitivity 27"), 0);
    // A thickness variable clears THT, a curvature variable RDT: those items get no row.
    EXPECT_EQ(tol_value(6, 1), 0);
    EXPECT_EQ(tol_value(1, 2), 0);
    EXPECT_EQ(tol_result(6, 1).applied, 0);
    EXPECT_EQ(tol_result(1, 2).applied, 0);
    EXPECT_EQ(tol_result(1, 1).applied, 1);
    // One compensator value per variable, in variable order.
    EXPECT_EQ(tol_result(1, 1).plus_compensators.size(), 2u);
    EXPECT_EQ(tol_saved_variables.size(), 2u);
    EXPECT_EQ(tol_saved_variables[0], kT);
    EXPECT_EQ(tol_saved_variables[1], kC2);
}

TEST(SensitivityReports, PairsAndTotalsWorkedByHand)
{
    tol_free_results();
    tolop_count = 0;
    struct Case {
        double p, m;
        double positive, negative, squares;
    };
    for (const Case& c : {Case{0.02, -0.01, 0.02, -0.01, 0.0004}, {0.03, 0.01, 0.03, 0, 0.0009},
                          {-0.03, -0.05, 0, -0.05, 0.0025}, {-0.02, 0.04, 0.04, -0.02, 0.0016}}) {
        tol_summary = ToleranceSummary{};
        ToleranceResult r;
        r.plus_change = c.p;
        r.minus_change = c.m;
        tol_accumulate_pair(r);
        EXPECT_DOUBLE_EQ(tol_summary.positive, c.positive) << c.p;
        EXPECT_DOUBLE_EQ(tol_summary.negative, c.negative) << c.p;
        EXPECT_DOUBLE_EQ(tol_summary.squares, c.squares) << c.p;
    }
    EXPECT_EQ(tol_worst(0.5, -0.5), -0.5);
    EXPECT_EQ(tol_worst(0.6, -0.5), 0.6);
    EXPECT_EQ(tol_worst(0.4, -0.5), -0.5);
}

TEST(SensitivityReports, AllowedTolerancesOfTheModel)
{
    struct Case {
        double p, m, t, a, expected;
    };
    // Linear (P = -M): the change is (D / 2t) x, so x = 2 A t / D. Quadratic (P = M): the change
    // is (S / 2t^2) x^2, so x = t sqrt(2A / S). Mixed: the root of (S/2t^2) x^2 + (D/2t) x = A
    // nearest zero, from the quadratic formula.
    auto mixed = [](double p, double m, double t, double a) {
        const double qa = (p + m) / (2 * t * t), qb = (p - m) / (2 * t);
        const double d = std::sqrt(qb * qb + 4 * qa * a);
        return std::min(std::fabs((-qb + d) / (2 * qa)), std::fabs((-qb - d) / (2 * qa)));
    };
    for (const Case& c : {Case{0.02, -0.02, 0.1, 0.01, 0.05}, {-0.04, 0.04, 0.2, 0.01, 0.05},
                          {0.02, 0.02, 0.1, 0.01, 0.1 * std::sqrt(0.02 / 0.04)},
                          {0.08, 0.08, 0.5, 0.01, 0.5 * std::sqrt(0.02 / 0.16)},
                          {0.03, 0.01, 0.1, 0.02, mixed(0.03, 0.01, 0.1, 0.02)},
                          {0.02, -0.02, 0.1, 0, 0}, {0, 0, 0.1, 0.01, 0}}) {
        ToleranceResult r;
        r.plus_change = c.p;
        r.minus_change = c.m;
        double plain = -1, comp = -1;
        tol_allowed_from_changes(r, c.t, c.a, &plain, &comp);
        EXPECT_NEAR(plain, c.expected, 1e-12) << c.p << " " << c.m;
        EXPECT_EQ(comp, 0);
    }
}

}  // namespace
}  // namespace vr::test
