// The decenter and tilt workers. The paraxial figures cannot see a decenter, so the operand
// procedure here traces real rays parallel to the axis and returns where they meet the image
// surface. The numbers are checked against what the tests work out themselves: a tilted mirror
// turns the ray by twice its tilt, a plane moved in its own plane changes nothing, a decentered
// singlet images like the nominal singlet traced at the opposite height, and a tilted plate
// shifts a ray by t sin(a) (1 - cos(a) / sqrt(n^2 - sin^2(a))). After every worker the lens is
// compared with the nominal lens record by record, link by link and by the lens-file sums.
#include <array>
#include <cmath>
#include <cstdlib>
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
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"
#include "tests/command/typed_lines.h"
#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

constexpr double kDeg = 0.017453292519943295;

// Where a ray parallel to the axis, starting at height (x0, y0), meets the image surface.
bool image_point(double x0, double y0, double* x, double* y)
{
    RayRecord ray{};
    ray.fbx = x0;
    ray.fby = y0;
    ray.dir_m_in = 1;
    ray.trace_mode = kModeScratch;
    start_ray_from_coordinates(ray);
    while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
    *x = ray.x;
    *y = ray.y;
    return ray.error == 0 && ray.surface == lens.image_surface;
}

// OPR1, OPR2: the axial ray's image y and x; OPR3, OPR4: those of a ray at height 2 in y and 1 in x.
void image_procedure()
{
    double x = 0, y = 0;
    image_point(0, 0, &x, &y);
    operand_procedure_results[1] = y;
    operand_procedure_results[2] = x;
    image_point(1, 2, &x, &y);
    operand_procedure_results[3] = y;
    operand_procedure_results[4] = x;
}

CoordinateRecord* new_record()
{
    auto* c = static_cast<CoordinateRecord*>(std::calloc(1, sizeof(CoordinateRecord)));
    for (int i = 0; i < 3; ++i) c->rotation[i][i] = 1;
    c->decenter_mode = 1;
    return c;
}

struct RecordView {
    bool present = false;
    const void* address = nullptr;
    double dx = 0, dy = 0, dz = 0, a = 0, b = 0, c = 0;
    int mode = 0, link = 0;
    bool operator==(const RecordView&) const = default;
};
RecordView view_record(const CoordinateRecord* r)
{
    if (!r) return {};
    return {true, r, r->decenter_x, r->decenter_y, r->decenter_z, r->tilt_a, r->tilt_b, r->tilt_c, r->decenter_mode,
            r->link_surface};
}

struct SurfaceView {
    double cv, th, vz;
    const double* index;
    int medium, pickup, bend, tsolve, tref1, tref2;
    RecordView coordinates, return_link, global_link;
    bool operator==(const SurfaceView&) const = default;
};
struct VariableView {
    int item, surface;
    double value;
    bool operator==(const VariableView&) const = default;
};
struct LensView {
    int image;
    std::vector<SurfaceView> surfaces;
    std::vector<VariableView> variables;
    std::uint16_t len, ope, opc;
    bool operator==(const LensView&) const = default;
};
LensView view_lens()
{
    LensView v{lens.image_surface, {}, {}, 0, 0, 0};
    for (int s = 0; s <= lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        v.surfaces.push_back({r.curvature, r.thickness, r.vertex_z, r.index_table, r.medium_kind,
                              r.glass_pickup_surface, r.bend, r.thickness_solve_kind, r.thickness_pickup_surface,
                              r.thickness_pickup_surface2, view_record(r.coordinates), view_record(r.return_link),
                              view_record(r.global_link)});
    }
    for (int k = 0; k <= opt_variable_last; ++k) {
        const OptVariable& ov = opt_variables[k];
        v.variables.push_back({ov.item, ov.surface, lens_item_get(ov.item, ov.surface, ov.sub_index)});
    }
    const LensFileSums sums = count_lens_file_sums();
    v.len = sums.len;
    v.ope = sums.ope;
    v.opc = sums.opc;
    return v;
}

LensView nominal_view;
int worker_calls = 0, lens_differs = 0;
std::string first_difference;

class DecenterWorkers : public OptimizerLens {
protected:
    TypedLines typed;
    std::vector<CoordinateRecord**> owned;
    void SetUp() override
    {
        OptimizerLens::SetUp();
        if (HasFatalFailure()) return;
        typed.open({{handler_id::tol_sensitivity_command, tol_sensitivity_command},
                    {handler_id::tol_inverse_sensitivity_command, tol_inverse_sensitivity_command}});
        lens_services.command_name = vr::command_name;
        lens_services.output_real = vr::output_real;
        lens_services.surface_inserted = opt_surface_inserted;
        lens_services.surface_deleted = opt_surface_deleted;
        lens_services.tolerance_index_table = tol_index_table;
        lens_services.compute_global_coordinates = compute_global_coordinates;
        lens_services.tilt_matrix = tilt_matrix;
        output_prefs.print_zero = 0;
        output_prefs.trim_numeric_output = 0;
        set_pref_flag(kPrefRevertEnable, 0);
        procedure = image_procedure;
        tol_hooks = ToleranceHooks{};
    }
    void TearDown() override
    {
        typed.close();
        tol_hooks = ToleranceHooks{};
        tol_free_compensator_arrays();
        tol_free_results();
        for (int s = 0; s <= max_surfaces; ++s) {
            SurfaceRecord& r = surface_table[s];
            free_memory(r.tolerance);
            r.tolerance = nullptr;
            for (CoordinateRecord** p : {&r.coordinates, &r.return_link, &r.global_link}) {
                std::free(*p);
                *p = nullptr;
            }
        }
        OptimizerLens::TearDown();
    }
    // Surfaces 1 .. image - 1 as (curvature, thickness, index); the image follows.
    void build(std::initializer_list<std::array<double, 3>> rows)
    {
        int s = 1;
        for (const auto& r : rows) set(s++, r[0], r[1], r[2]);
        set(s, 0, 0, 1.0);
        lens.image_surface = s;
        // The rays start parallel to the axis on a near object plane: traced from 1e20 away
        // they would lose their heights to rounding.
        surface_table[0].thickness = 10;
        for (int k = 1; k <= s; ++k) {
            surface_table[k].aperture_kind = kApertureGiven;
            surface_table[k].aperture_radius = 8;
            ASSERT_NE(tol_record(k), nullptr);
        }
        clear_tolerances();
        ASSERT_EQ(lens_setup(), 0);
    }
    static void clear_tolerances()
    {
        for (int s = 1; s <= lens.image_surface; ++s)
            for (int k = 0; k < kToleranceKinds; ++k) tolerate(s, k, 0);
    }
    static void tolerate(int s, int k, double v)
    {
        ToleranceRecord* t = tol_record(s);
        t->values[k] = v;
        t->user_set[k] = kTolGiven;
    }
    // A weightless operand named "tolop": its changes are what the tests read.
    void named(const char* text)
    {
        ASSERT_EQ(ope_define(3, opt_operand_count, text, 0, "tolop"), 0) << text;
        opt_data_changed(kRowOperandsChanged, 0);
    }
    void named_tolop() { named("OPR1"); }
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
    // The first line holding the text, -1 when none does.
    int line_of(const std::string& part) const
    {
        for (std::size_t i = 0; i < typed.lines.size(); ++i)
            if (typed.lines[i].find(part) != std::string::npos) return int(i);
        return -1;
    }
};

// A y-nu trace of a ray parallel to the axis at height y through the lens as it stands; returns
// the height at the image surface.
double paraxial_image_height(double y)
{
    double nu = 0, n = 1;
    for (int s = 1; s < lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        const double n2 = r.index_table[0];
        nu -= y * r.curvature * (n2 - n);
        n = n2;
        y += r.thickness * nu / n;
    }
    return y;
}

TEST_F(DecenterWorkers, TiltedMirrorTurnsTheRayByTwiceItsTilt)
{
    // A plane fold mirror, the image 40 in front of it.
    constexpr double L = 40;
    build({{0, -L, 1.0}});
    surface_table[1].medium_kind = kMediumMirror;
    ASSERT_EQ(lens_setup(), 0);
    operand("OPR1");
    named_tolop();
    struct Case {
        int unit;
        double tolerance, degrees;
    };
    for (const Case& c : {Case{0, 0.5, 0.5}, {2, 12, 0.2}, {1, 0.01, 0.01 / kDeg}, {3, 3600, 1}}) {
        lens.tolerance_angle_unit = c.unit;
        tolerate(1, kTolTLT, c.tolerance);
        ASSERT_EQ(run("sensitivity 12"), 0) << c.unit;
        const ToleranceResult& r = tol_result(12, 1);
        const double shift = L * std::tan(2 * c.degrees * kDeg);
        EXPECT_EQ(r.applied, 1) << c.unit;
        EXPECT_NEAR(std::fabs(r.tolop_changes[0].plus), shift, 1e-9) << c.unit;
        EXPECT_NEAR(r.tolop_changes[0].minus, -r.tolop_changes[0].plus, 1e-9) << c.unit;
        EXPECT_EQ(lens.image_surface, 2);
        EXPECT_EQ(surface_table[1].coordinates, nullptr);
        EXPECT_EQ(surface_table[1].return_link, nullptr);
    }
    lens.tolerance_angle_unit = 0;
}

TEST_F(DecenterWorkers, PlaneDecenteredInItsOwnPlaneChangesNothing)
{
    // A plano-convex singlet, plane side first, which also holds a decenter of its own.
    build({{0, 5, 1.6}, {-0.02, 80, 1.0}});
    for (bool own : {false, true}) {
        if (own) {
            surface_table[1].coordinates = new_record();
            surface_table[1].coordinates->decenter_y = 0.3;
            surface_table[1].coordinates->decenter_x = -0.2;
            surface_table[1].return_link = new_record();
            surface_table[1].return_link->link_surface = 1;
            ASSERT_EQ(lens_setup(), 0);
        }
        if (!own) {
            operand("OPR1");
            for (const char* n : {"OPR1", "OPR2", "OPR3", "OPR4"}) named(n);
        }
        tolerate(1, kTolDCT, 0.5);
        tolerate(1, kTolDXT, 0.25);
        for (int kind : {10, 11}) {
            ASSERT_EQ(run("sensitivity " + std::to_string(kind)), 0);
            const ToleranceResult& r = tol_result(kind, 1);
            EXPECT_EQ(r.applied, kind == 10 ? 2 : 1) << kind;
            EXPECT_NEAR(r.plus_change, 0, 1e-12) << kind << own;
            EXPECT_NEAR(r.minus_change, 0, 1e-12) << kind << own;
            for (const TolopChange& ch : r.tolop_changes) {
                EXPECT_NEAR(ch.plus, 0, 1e-12) << kind << own;
                EXPECT_NEAR(ch.minus, 0, 1e-12) << kind << own;
            }
        }
    }
    // The curved surface decentered does move the image: the check above is not blind.
    tolerate(2, kTolDCT, 0.5);
    ASSERT_EQ(run("sensitivity 10"), 0);
    EXPECT_GT(std::fabs(tol_result(10, 2).tolop_changes[0].plus), 1e-3);
}

TEST_F(DecenterWorkers, DecenteredSingletImagesLikeTheNominalOneTracedOpposite)
{
    build({{0.02, 5, 1.6}, {-0.02, 80, 1.0}});
    operand("OPR1");
    named_tolop();
    named("OPR3");
    named("OPR2");
    const double d = 0.001;
    tolerate(1, kTolCDY, d);
    // The element moved up by d images the axial ray as the nominal element images a ray at
    // -d, moved up by d; the ray at height 2 as one at 2 - d.
    double x = 0, y_axial = 0, y_high = 0;
    ASSERT_TRUE(image_point(0, -d, &x, &y_axial));
    ASSERT_TRUE(image_point(1, 2 - d, &x, &y_high));
    const double paraxial = d + paraxial_image_height(-d);
    ASSERT_EQ(run("sensitivity 15"), 0);
    const ToleranceResult& r = tol_result(15, 1);
    EXPECT_EQ(r.applied, 1);
    EXPECT_NEAR(r.tolop_changes[0].plus, d + y_axial, 1e-12);
    EXPECT_NEAR(r.tolop_changes[0].plus, paraxial, 1e-9);
    EXPECT_NEAR(r.tolop_changes[0].minus, -r.tolop_changes[0].plus, 1e-12);
    double y_nominal_high = 0;
    ASSERT_TRUE(image_point(1, 2, &x, &y_nominal_high));
    EXPECT_NEAR(r.tolop_changes[1].plus, d + y_high - y_nominal_high, 1e-12);
    // In x: the same figure on the other operand.
    tolerate(1, kTolCDX, d);
    ASSERT_EQ(run("sensitivity 16"), 0);
    EXPECT_NEAR(tol_result(16, 1).tolop_changes[2].plus, d + y_axial, 1e-12);
    EXPECT_NEAR(tol_result(16, 1).tolop_changes[0].plus, 0, 1e-12);
}

TEST_F(DecenterWorkers, TiltedPlateShiftsTheRaySideways)
{
    constexpr double n = 1.6, t = 5;
    build({{0, t, n}, {0, 60, 1.0}});
    operand("OPR1");
    named_tolop();
    struct Case {
        const char* what;
        int kind, surface, record;
    };
    const double a = 2;  // degrees
    const double s = std::sin(a * kDeg), c = std::cos(a * kDeg);
    const double shift = t * s * (1 - c / std::sqrt(n * n - s * s));
    for (const Case& k : {Case{"about the first vertex", 19, 1, kTolCCA}, {"about the last vertex", 19, 2, kTolCCA},
                          {"about a rim point of the first face", 17, 1, kTolCAA},
                          {"about a rim point of the last face", 17, 2, kTolCAA}}) {
        clear_tolerances();
        tolerate(k.surface, k.record, a);
        ASSERT_EQ(run("sensitivity " + std::to_string(k.kind)), 0) << k.what;
        const ToleranceResult& r = tol_result(k.kind, k.surface);
        EXPECT_EQ(r.applied, 1) << k.what;
        EXPECT_NEAR(std::fabs(r.tolop_changes[0].plus), shift, 1e-9) << k.what;
        EXPECT_NEAR(r.tolop_changes[0].minus, -r.tolop_changes[0].plus, 1e-9) << k.what;
        EXPECT_EQ(lens.image_surface, 3) << k.what;
    }
}

TEST_F(DecenterWorkers, TiltOfTheFirstElementBehindAnInfiniteObjectKeepsItsPivot)
{
    // The same tilt about the centre of curvature with the object 10 and 1e20 in front of the
    // singlet. The rays start 10 in front of surface 1 either way, so both runs must agree.
    build({{0.02, 5, 1.6}, {-0.02, 80, 1.0}});
    procedure = [] {
        const double kept = surface_table[0].thickness;
        surface_table[0].thickness = 10;
        image_procedure();
        surface_table[0].thickness = kept;
    };
    operand("OPR1");
    named_tolop();
    double plus[2] = {0, 0};
    for (int far = 0; far < 2; ++far) {
        surface_table[0].thickness = far ? 1e20 : 10;
        ASSERT_EQ(lens_setup(), 0);
        tolerate(1, kTolCCA, 0.5);
        ASSERT_EQ(run("sensitivity 19"), 0);
        plus[far] = tol_result(19, 1).tolop_changes[0].plus;
        EXPECT_EQ(surface_table[0].thickness, far ? 1e20 : 10);
        EXPECT_EQ(lens.image_surface, 3);
    }
    EXPECT_GT(std::fabs(plus[0]), 1e-3);
    EXPECT_NEAR(plus[1], plus[0], 1e-9);
}

// ---- exact restore ----

struct Variant {
    const char* what;
    void (*make)();
};

void own_record_on_3()
{
    CoordinateRecord* c = new_record();
    c->decenter_y = 0.05;
    c->tilt_a = 0.1;
    c->tilt_b = -0.2;
    c->decenter_mode = -1;
    surface_table[3].coordinates = c;
}

const Variant kVariants[] = {
    {"plain doublet", [] {}},
    {"own decenter and tilt", own_record_on_3},
    {"own record returning to itself",
     [] {
         own_record_on_3();
         surface_table[3].return_link = new_record();
         surface_table[3].return_link->link_surface = 3;
     }},
    {"bend surface",
     [] {
         own_record_on_3();
         surface_table[3].bend = 1;
     }},
    {"own record, global link and bend",
     [] {
         own_record_on_3();
         surface_table[3].bend = 1;
         surface_table[3].global_link = new_record();
         surface_table[3].global_link->link_surface = 1;
         surface_table[3].global_link->decenter_z = 15;
         surface_table[5].return_link = new_record();
         surface_table[5].return_link->link_surface = 3;
     }},
    {"links from later surfaces",
     [] {
         surface_table[5].return_link = new_record();
         surface_table[5].return_link->link_surface = 3;
         surface_table[6].global_link = new_record();
         surface_table[6].global_link->link_surface = 2;
         surface_table[6].global_link->decenter_z = 70;
     }},
    {"own record and later links",
     [] {
         own_record_on_3();
         surface_table[5].return_link = new_record();
         surface_table[5].return_link->link_surface = 3;
         surface_table[4].global_link = new_record();
         surface_table[4].global_link->link_surface = 3;
         surface_table[4].global_link->decenter_z = 2;
     }},
    {"thickness variables on L and F - 1 and a pickup of L",
     [] {
         surface_table[5].thickness_solve_kind = kThicknessPickup;
         surface_table[5].thickness_pickup_surface = 4;
         surface_table[5].thickness_solve_value = -50;
     }},
    {"PY solve on L with its value a variable",
     [] {
         surface_table[4].thickness_solve_kind = kThicknessPY;
         surface_table[4].thickness_solve_value = 0;
     }},
    {"image with a decenter",
     [] {
         surface_table[6].coordinates = new_record();
         surface_table[6].coordinates->decenter_y = 0.02;
     }},
};

TEST_F(DecenterWorkers, EveryKindLeavesTheNominalLens)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.what);
        TearDown();
        SetUp();
        // A plane window, a cemented doublet (surfaces 2 to 4), a plane, the image.
        build({{0, 10, 1.0}, {0.02, 5, 1.6}, {-0.03, 2, 1.7}, {-0.01, 60, 1.0}, {0, 10, 1.0}});
        v.make();
        ASSERT_EQ(lens_setup(), 0);
        operand("OPR1");
        operand("OPR4");
        named("OPR1");
        named("OPR3");
        if (std::string(v.what).starts_with("thickness")) {
            variable(4, 3);
            variable(1, 3);
            variable(3, 1);
        }
        if (std::string(v.what).starts_with("PY")) variable(4, 101);
        for (int s = 2; s <= 6; ++s)
            for (int k : {kTolDCT, kTolDXT, kTolTLT, kTolTBT, kTolTCT}) tolerate(s, k, 0.01 * s);
        for (int k : {kTolCDY, kTolCDX, kTolCAA, kTolCAB, kTolCCA, kTolCCB}) tolerate(2, k, 0.02);
        for (int k : {kTolCAA, kTolCAB, kTolCCA, kTolCCB}) tolerate(4, k, 0.03);
        // The nominal lens is the one after the run's preparation: one run makes it.
        ASSERT_EQ(run("sensitivity 28"), 0);
        nominal_view = view_lens();
        std::vector<double> first;
        for (int kind = 10; kind <= 20; ++kind)
            for (int s = 1; s <= 6; ++s) {
                const ToleranceResult& r = tol_result(kind, s);
                first.insert(first.end(), {r.plus_change, r.minus_change, r.plus_comp_change, r.minus_comp_change});
            }
        worker_calls = lens_differs = 0;
        first_difference.clear();
        tol_hooks.after_worker = [](int kind, int s) {
            ++worker_calls;
            if (!(view_lens() == nominal_view)) {
                ++lens_differs;
                if (first_difference.empty())
                    first_difference = "kind " + std::to_string(kind) + " surface " + std::to_string(s);
            }
        };
        ASSERT_EQ(run("sensitivity 28"), 0);
        EXPECT_GT(worker_calls, 0);
        EXPECT_EQ(lens_differs, 0) << first_difference;
        EXPECT_TRUE(view_lens() == nominal_view);
        // Two runs give the same numbers, and the perturbations did act.
        std::vector<double> second;
        for (int kind = 10; kind <= 20; ++kind)
            for (int s = 1; s <= 6; ++s) {
                const ToleranceResult& r = tol_result(kind, s);
                second.insert(second.end(), {r.plus_change, r.minus_change, r.plus_comp_change, r.minus_comp_change});
            }
        EXPECT_EQ(first, second);
        struct Applied {
            int kind, surface, applied;
        };
        for (const Applied& a : {Applied{10, 3, 2}, {11, 3, 1}, {12, 3, 1}, {13, 3, 2}, {14, 3, 3}, {15, 2, 1},
                                 {16, 2, 1}, {17, 2, 1}, {18, 2, 1}, {19, 2, 1}, {20, 2, 1}, {17, 4, 1}, {19, 4, 1}}) {
            EXPECT_EQ(tol_result(a.kind, a.surface).done, 1) << a.kind << " on " << a.surface;
            EXPECT_EQ(tol_result(a.kind, a.surface).applied, a.applied) << a.kind << " on " << a.surface;
        }
        EXPECT_NE(tol_result(12, 3).plus_change, 0);
        EXPECT_NE(tol_result(19, 2).plus_change, 0);
        EXPECT_NE(tol_result(15, 2).plus_change, 0);
    }
}

TEST_F(DecenterWorkers, NoRoomForTheDummiesChangesNothingAndTheRunGoesOn)
{
    build({{0, 10, 1.0}, {0.02, 5, 1.6}, {-0.03, 2, 1.7}, {-0.01, 60, 1.0}});
    own_record_on_3();
    ASSERT_EQ(lens_setup(), 0);
    operand("OPR1");
    named_tolop();
    tolerate(3, kTolDCT, 0.01);  // needs a dummy in front of its own record
    tolerate(2, kTolDCT, 0.01);  // moves on its own record-less self: no dummy
    tolerate(2, kTolCDY, 0.01);  // the element needs one
    tolerate(2, kTolCCA, 0.01);  // and two here
    ASSERT_EQ(run("sensitivity 28"), 0);
    const LensView before = view_lens();
    const int kept = max_surfaces;
    struct Case {
        int room;  // surfaces the lens may take beyond the image
        bool decenter_3, element_decenter, element_tilt;
    };
    for (const Case& c : {Case{0, false, false, false}, {1, true, true, false}, {2, true, true, true}}) {
        max_surfaces = lens.image_surface + c.room;
        ASSERT_EQ(run("sensitivity 28"), 0) << c.room;
        max_surfaces = kept;
        const std::string text = "the lens may hold at most " + std::to_string(lens.image_surface + c.room) + " surfaces";
        EXPECT_EQ(printed(text), !(c.decenter_3 && c.element_decenter && c.element_tilt)) << c.room;
        EXPECT_EQ(tol_result(10, 3).done, c.decenter_3) << c.room;
        EXPECT_EQ(tol_result(15, 2).done, c.element_decenter) << c.room;
        EXPECT_EQ(tol_result(19, 2).done, c.element_tilt) << c.room;
        EXPECT_EQ(tol_result(10, 2).applied, 2) << c.room;
        EXPECT_TRUE(view_lens() == before) << c.room;
    }
}

TEST_F(DecenterWorkers, UnfitMarksAndZeroTolerancesComputeNothing)
{
    build({{0, 10, 1.0}, {0.02, 5, 1.6}, {-0.03, 2, 1.7}, {-0.01, 60, 1.0}});
    operand("OPR1");
    named_tolop();
    struct Case {
        const char* what;
        int kind, surface, record;
        double t;
    };
    own_record_on_3();
    ASSERT_EQ(lens_setup(), 0);
    for (const Case& c : {Case{"decenter on the last surface", 15, 4, kTolCDY, 0.05},
                          {"x decenter on the last", 16, 4, kTolCDX, 0.05},
                          {"tilt on an inner surface", 17, 3, kTolCAA, 0.05},
                          {"centre tilt on an inner", 20, 3, kTolCCB, 0.05},
                          {"tilt outside any element", 19, 1, kTolCCA, 0.05},
                          {"zero element decenter", 15, 2, kTolCDY, 0},
                          {"zero element tilt", 19, 2, kTolCCA, 0},
                          {"zero tilt of a surface with its own record", 12, 3, kTolTLT, 0},
                          {"zero decenter of a surface with its own record", 10, 3, kTolDCT, 0}}) {
        clear_tolerances();
        tolerate(c.surface, c.record, c.t);
        ASSERT_EQ(run("sensitivity " + std::to_string(c.kind)), 0) << c.what;
        const ToleranceResult& r = tol_result(c.kind, c.surface);
        EXPECT_EQ(r.done, 1) << c.what;
        EXPECT_EQ(r.applied, 0) << c.what;
        EXPECT_EQ(r.plus_change, 0) << c.what;
        EXPECT_EQ(r.tolop_changes[0].plus, 0) << c.what;
        EXPECT_EQ(lens.image_surface, 5) << c.what;
    }
    // An element with a decentered inner surface has no centring default: the record goes.
    std::free(surface_table[3].coordinates);
    surface_table[3].coordinates = nullptr;
    ASSERT_EQ(lens_setup(), 0);
    // Rim-point tilts given on the first surface: the tilts about the centre keep their given
    // value instead of taking the default.
    clear_tolerances();
    for (int k : {kTolCCA, kTolCCB}) tol_record(2)->user_set[k] = kTolDefault;
    tolerate(2, kTolCAA, 0.05);
    ASSERT_EQ(run("sensitivity 28"), 0);
    EXPECT_EQ(tol_record(2)->user_set[kTolCCA], kTolGiven);
    EXPECT_EQ(tol_result(19, 2).applied, 0);
    EXPECT_EQ(tol_result(17, 2).applied, 1);
    // Without them (and with the last surface's centre tilts left to their defaults too) the
    // default centre tilt is computed.
    for (int s : {2, 4})
        for (int k : {kTolCCA, kTolCCB}) tol_record(s)->user_set[k] = kTolDefault;
    tol_record(2)->values[kTolCAA] = 0;
    ASSERT_EQ(run("sensitivity 28"), 0);
    EXPECT_NE(tol_value(19, 2), 0);
    EXPECT_EQ(tol_result(19, 2).applied, 1);
}

TEST_F(DecenterWorkers, GroupOfCentringKindsOnADoubletWithDefaults)
{
    build({{0.02, 5, 1.6}, {-0.03, 2, 1.7}, {-0.01, 60, 1.0}});
    for (int s = 1; s <= lens.image_surface; ++s) {
        surface_table[s].aperture_radius = 15;
        for (int k = 0; k < kToleranceKinds; ++k) tol_record(s)->user_set[k] = kTolDefault;
    }
    ASSERT_EQ(lens_setup(), 0);
    operand("OPR1");
    operand("OPR3");
    named_tolop();
    ASSERT_EQ(run("sensitivity 28"), 0);
    const char* headers[] = {"Irregularity in fringes (IRT)", "Surface decenter in y (DCT)",
                             "Surface decenter in x (DXT)", "Surface tilt alpha (TLT)", "Surface tilt beta (TBT)",
                             "Surface tilt gamma (TCT)", "Element decenter in y (CDY)", "Element decenter in x (CDX)",
                             "Element tilt alpha about a rim point (CAA)", "Element tilt beta about a rim point (CAB)",
                             "Element tilt alpha about the centre of curvature (CCA)",
                             "Element tilt beta about the centre of curvature (CCB)"};
    const int kinds[] = {3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    int last_line = -1, listed = 0;
    for (int i = 0; i < 12; ++i) {
        bool used = false;
        for (int s = 1; s <= lens.image_surface; ++s) used = used || std::fabs(tol_value(kinds[i], s)) > 1e-40;
        const int at = line_of(headers[i]);
        EXPECT_EQ(at >= 0, used) << headers[i];
        if (at < 0) continue;
        ++listed;
        EXPECT_GT(at, last_line) << headers[i];
        last_line = at;
    }
    // The defaults give surface tilts and element tilts about the centres (the class tables
    // hold no surface decenter).
    for (int i : {0, 3, 4, 10, 11}) EXPECT_GE(line_of(headers[i]), 0) << headers[i];
    EXPECT_EQ(line_of("not computed yet"), -1);
    // The summary holds every applied pair of the listed kinds.
    const ToleranceSummary run_summary = tol_summary;
    tol_summary = ToleranceSummary{};
    for (int k : kinds)
        for (int s = 1; s <= lens.image_surface; ++s)
            if (tol_result(k, s).applied) tol_accumulate_pair(tol_result(k, s));
    EXPECT_DOUBLE_EQ(run_summary.positive, tol_summary.positive);
    EXPECT_DOUBLE_EQ(run_summary.negative, tol_summary.negative);
    EXPECT_DOUBLE_EQ(run_summary.squares, tol_summary.squares);
    EXPECT_GT(run_summary.squares, 0);
    EXPECT_GT(listed, 4);
}

}  // namespace
}  // namespace vr::test
