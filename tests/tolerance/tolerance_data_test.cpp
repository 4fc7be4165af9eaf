// The tolerance data: defaults by diameter class, dummy surfaces, the element centring model,
// the surface tolerance lines typed and read back from what the writer wrote, the preparation
// that gives the user's curvature solves back, and the fringe and sag conversions checked
// against the sphere's own sag.
#include <cmath>
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/files/lens_file_reader.h"
#include "optics/files/lens_file_writer.h"
#include "optics/tolerance/tolerance_data.h"
#include "tests/command/typed_lines.h"
#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

class ToleranceLens : public OptimizerLens {
protected:
    void SetUp() override
    {
        OptimizerLens::SetUp();
        if (HasFatalFailure()) return;
        for (int s = 1; s <= 3; ++s) {
            surface_table[s].aperture_kind = kApertureGiven;
            surface_table[s].aperture_radius = 10;
        }
        lens.wavelength_count = 3;
    }
    void TearDown() override
    {
        for (int s = 0; s <= max_surfaces; ++s) {
            free_memory(surface_table[s].tolerance);
            surface_table[s].tolerance = nullptr;
        }
        OptimizerLens::TearDown();
    }
    static double value(int kind, int s)
    {
        bool applies = false;
        const double v = tol_default_value(kind, s, &applies);
        EXPECT_TRUE(applies);
        return v;
    }
};

TEST(ToleranceClass, LimitsOnTheFullDiameter)
{
    struct Case {
        double semi;
        int expected;
    };
    for (const Case& c : {Case{5, 0}, {5.000001, 1}, {15, 1}, {15.000001, 2}, {50, 2}, {50.000001, 3}, {-5, 0}})
        EXPECT_EQ(tol_diameter_class(c.semi), c.expected) << c.semi;
}

TEST_F(ToleranceLens, NewRecordHoldsTheValueKeptKindsAsGiven)
{
    ToleranceRecord* t = tol_record(1);
    ASSERT_NE(t, nullptr);
    for (int k = 0; k < kToleranceKinds; ++k) {
        EXPECT_EQ(t->values[k], 0);
        const bool kept = k == kTolRDT || k == kTolCCT || k == kTolDZT || k == kTolTCT || k == kTolCAA || k == kTolCAB;
        EXPECT_EQ(t->user_set[k], kept ? kTolGiven : kTolDefault) << k;
    }
}

TEST_F(ToleranceLens, DefaultsFollowTheClassOfTheAperture)
{
    struct Case {
        double semi;
        double spt, irt, tht, tilt_degrees;
    };
    for (const Case& c : {Case{5, 5, 1, 0.1, 0.5}, {5.001, 10, 2, 0.2, 20.0 / 60}, {50, 10, 2, 0.4, 10.0 / 60},
                          {50.001, 10, 2, 0.8, 10.0 / 60}}) {
        surface_table[1].aperture_radius = c.semi;
        EXPECT_EQ(value(kTolSPT, 1), c.spt) << c.semi;
        EXPECT_EQ(value(kTolIRT, 1), c.irt) << c.semi;
        EXPECT_DOUBLE_EQ(value(kTolTHT, 1), c.tht) << c.semi;
        EXPECT_DOUBLE_EQ(value(kTolTLT, 1), c.tilt_degrees) << c.semi;
        EXPECT_DOUBLE_EQ(value(kTolTBT, 1), c.tilt_degrees) << c.semi;
        EXPECT_EQ(value(kTolDCT, 1), 0) << c.semi;
        EXPECT_DOUBLE_EQ(value(kTolRNT, 1), 0.001) << c.semi;
        EXPECT_DOUBLE_EQ(value(kTolVNT, 1), 0.8) << c.semi;
    }
    // Tilts in the lens's angle unit.
    surface_table[1].aperture_radius = 5;
    const double expected[4] = {0.5, 30.0 / 60 * 0.017453292519943295, 30, 1800};
    for (int unit = 0; unit < 4; ++unit) {
        lens.tolerance_angle_unit = unit;
        EXPECT_DOUBLE_EQ(value(kTolTLT, 1), expected[unit]) << unit;
    }
    lens.tolerance_angle_unit = 0;
    // Two wavelengths: no V-number tolerance; the air behind surface 2: no index tolerance.
    lens.wavelength_count = 2;
    EXPECT_EQ(value(kTolVNT, 1), 0);
    EXPECT_EQ(value(kTolRNT, 2), 0);
    // In inches the aperture of 5 is 254 mm across: class 3, its THT in inches.
    lens.lens_units = 25.4;
    EXPECT_DOUBLE_EQ(value(kTolTHT, 1), 0.8 / 25.4);
}

TEST_F(ToleranceLens, DummySurfacesGetOnlyTheThickness)
{
    // Surface 1 air to air: a dummy; then a plane window 2..3 in glass between two air spaces.
    set(1, 0, 10, 1.0);
    set(2, 0, 5, 1.5);
    set(3, 0, 50, 1.0);
    set(4, 0, 0, 1.0);
    lens.image_surface = 4;
    surface_table[4].aperture_kind = kApertureGiven;
    surface_table[4].aperture_radius = 10;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_TRUE(tol_surface_is_dummy(1));
    EXPECT_FALSE(tol_surface_is_dummy(2));
    EXPECT_FALSE(tol_surface_is_dummy(3));
    for (int k : {kTolSPT, kTolIRT, kTolDCT, kTolDXT, kTolTLT, kTolTBT}) EXPECT_EQ(value(k, 1), 0) << k;
    EXPECT_DOUBLE_EQ(value(kTolTHT, 1), 0.2);
    EXPECT_EQ(value(kTolSPT, 2), 10);
    EXPECT_EQ(value(kTolIRT, 3), 2);
    // A mirror in air is no dummy.
    surface_table[1].medium_kind = kMediumMirror;
    EXPECT_FALSE(tol_surface_is_dummy(1));
}

TEST_F(ToleranceLens, ElementsAndTheirCentringDefaults)
{
    std::vector<int> marks(8);
    EXPECT_EQ(tol_mark_elements(marks.data(), lens.image_surface), 1);
    EXPECT_EQ(marks[1], 1);
    EXPECT_EQ(marks[2], 3);
    // Equal curvatures: the mean is 0, the default the minimum.
    surface_table[2].curvature = surface_table[1].curvature;
    EXPECT_DOUBLE_EQ(tol_default_element_decenter(1, 2), 0.01);
    EXPECT_DOUBLE_EQ(value(kTolCDX, 1), 0.01);
    EXPECT_DOUBLE_EQ(value(kTolCDY, 1), 0.01);
    // Inches: within [0.0004, 0.02] and a multiple of 0.0004, for curvatures from weak to strong.
    lens.lens_units = 25.4;
    for (double c : {0.0005, 0.002, 0.01, 0.05, 0.2, 2.0}) {
        surface_table[1].curvature = c;
        surface_table[2].curvature = -c;
        const double v = tol_default_element_decenter(1, 2);
        EXPECT_GE(v, 0.0004 - 1e-15) << c;
        EXPECT_LE(v, 0.02 + 1e-15) << c;
        EXPECT_NEAR(v / 0.0004, std::round(v / 0.0004), 1e-9) << c;
    }
    lens.lens_units = 1;
    // The mean worked by hand: class 1 tilts of 20' on both surfaces, curvatures 0.02 and -0.02.
    surface_table[1].curvature = 0.02;
    surface_table[2].curvature = -0.02;
    const double mean = 20 * 0.0002908882086657216 / 0.04;
    EXPECT_DOUBLE_EQ(tol_default_element_decenter(1, 2), std::floor(mean / 0.01 + 0.5) * 0.01);
    EXPECT_NEAR(tol_default_element_tilt(1, 2), std::floor(0.02 * mean * 57.29577951308232 / 0.01 + 0.5) * 0.01,
                1e-12);
    // A lens ending inside glass leaves its unclosed element unmarked.
    set(2, -0.02, 80, 1.6);
    EXPECT_EQ(tol_mark_elements(marks.data(), lens.image_surface), 0);
    EXPECT_EQ(marks[1], 0);
    EXPECT_EQ(marks[2], 0);
}

// The sag of a sphere of radius r over the zone radius h.
double sphere_sag(double r, double h) { return r - std::sqrt(r * r - h * h); }

// The radius whose sag over h is target, by bisection between bounds that bracket it.
double radius_for_sag(double target, double h)
{
    double lo = h, hi = 1e9;  // the sag falls from h to nearly 0 over this range
    for (int i = 0; i < 400; ++i) {
        const double mid = 0.5 * (lo + hi);
        (sphere_sag(mid, h) > target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST_F(ToleranceLens, FringesChangeTheSagByHalfAWavelengthEach)
{
    const double lambda = 0.54607e-3, dt = 20, h = 10;
    struct Case {
        double radius, fringes;
    };
    for (const Case& c : {Case{100, 10}, {20, 10}, {12.5, 10}, {11, 2}, {-100, 10}, {-12.5, 3}, {100, 0.5}}) {
        double plus = 0, minus = 0;
        tol_fringes_to_radius(c.fringes, c.radius, dt, &plus, &minus);
        const double r = std::fabs(c.radius), s = c.fringes * lambda, sag = sphere_sag(r, h);
        EXPECT_NEAR(plus, radius_for_sag(sag - s / 2, h) - r, 1e-9 * std::fabs(plus)) << c.radius;
        EXPECT_NEAR(minus, radius_for_sag(sag + s / 2, h) - r, 1e-9 * std::fabs(minus)) << c.radius;
        EXPECT_NEAR(sag - sphere_sag(r + plus, h), s / 2, 1e-9 * s) << c.radius;
        EXPECT_NEAR(sphere_sag(r + minus, h) - sag, s / 2, 1e-9 * s) << c.radius;
    }
    // Flat: symmetric changes, one part in 1e5 from the sphere through the sag s/2.
    double plus = 0, minus = 0;
    tol_fringes_to_radius(4, 0, dt, &plus, &minus);
    const double s = 4 * lambda;
    EXPECT_DOUBLE_EQ(plus, (h * h - s * s / 4) / s);
    EXPECT_DOUBLE_EQ(minus, -plus);
    EXPECT_NEAR(plus / ((h * h + s * s / 4) / s), 1, 1e-5);
    // No fringes: no change.
    tol_fringes_to_radius(0, 50, dt, &plus, &minus);
    EXPECT_EQ(plus, 0);
    EXPECT_EQ(minus, 0);
}

TEST_F(ToleranceLens, SagRatioOfTheClearApertureOverTheTestZone)
{
    // Class 2 (test diameter 30): R 100 over h 25.
    surface_table[1].aperture_radius = 25;
    surface_table[1].curvature = 0.01;
    const double a = 1 - std::sqrt(1 - 0.015 * 0.015 * 100 * 100 / 100), b = 1 - std::sqrt(1 - 0.0625);
    EXPECT_NEAR(tol_sag_ratio(1), b / a, 1e-12);
    EXPECT_NEAR(tol_sag_ratio(1), 2.8066, 5e-5);
    // The flat branch is the limit of the curved one.
    surface_table[1].curvature = 0;
    const double flat = tol_sag_ratio(1);
    EXPECT_NEAR(flat, (50.0 / 30) * (50.0 / 30), 1e-15);
    surface_table[1].curvature = 1e-6;
    EXPECT_NEAR(tol_sag_ratio(1), flat, 1e-6);
    // Classes 0 and 1 count over the clear diameter.
    surface_table[1].aperture_radius = 10;
    EXPECT_EQ(tol_sag_ratio(1), 1.0);
}

TEST_F(ToleranceLens, PreparationGivesTheCurvatureSolvesBack)
{
    surface_table[2].curvature_solve_kind = kCurvaturePU;
    surface_table[2].curvature_solve_value = -0.1;
    ASSERT_EQ(lens_setup(), 0);
    const double c2 = surface_table[2].curvature;
    std::vector<SavedCurvatureSolve> saved;
    ASSERT_EQ(tol_prepare(saved), 0);
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(surface_table[2].curvature, c2);
    for (int s = 1; s <= lens.image_surface; ++s) EXPECT_NE(surface_table[s].tolerance, nullptr) << s;
    tol_restore_solves(saved);
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvaturePU);
    EXPECT_EQ(surface_table[2].curvature_solve_value, -0.1);
    // Records that hold nothing go again.
    tol_drop_empty_records();
    for (int s = 1; s <= lens.image_surface; ++s) EXPECT_EQ(surface_table[s].tolerance, nullptr) << s;
}

class ToleranceLines : public ToleranceLens {
protected:
    TypedLines typed;
    void SetUp() override
    {
        ToleranceLens::SetUp();
        if (HasFatalFailure()) return;
        typed.open({{handler_id::surface_tolerance_command, surface_tolerance_command}});
        lens_services.command_name = vr::command_name;
        lens_services.output_real = vr::output_real;
        lens.current_surface = 1;
    }
    void TearDown() override
    {
        typed.close();
        ToleranceLens::TearDown();
    }
    std::vector<std::string> written(int s)
    {
        string_mode = 1;
        string_mode_text.clear();
        tol_write_surface_lines(s);
        string_mode = 0;
        std::vector<std::string> lines;
        std::string line;
        for (char c : string_mode_text) {
            if (c == ';') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

TEST_F(ToleranceLines, TypedValuesCoupledPartnersAndHeldStates)
{
    ASSERT_EQ(typed.run("dct 0.05"), 0);
    const ToleranceRecord* t = surface_table[1].tolerance;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->values[kTolDCT], 0.05);
    EXPECT_EQ(t->values[kTolDXT], 0.05);
    EXPECT_EQ(t->user_set[kTolDXT], kTolGiven);
    ASSERT_EQ(typed.run("dxt 0.02"), 0);
    EXPECT_EQ(t->values[kTolDCT], 0.05);
    EXPECT_EQ(t->values[kTolDXT], 0.02);
    ASSERT_EQ(typed.run("spt hld 3"), 0);
    EXPECT_EQ(t->values[kTolSPT], 3);
    EXPECT_EQ(t->user_set[kTolSPT], kTolHeld);
    ASSERT_FALSE(typed.lines.empty());
    EXPECT_EQ(typed.lines.back().rfind("SPT HLD ", 0), 0u) << typed.lines.back();
    EXPECT_EQ(std::stod(typed.lines.back().substr(8)), 3.0);
    // Uncoupled, a pair is set one kind at a time.
    lens.txyc = 0;
    ASSERT_EQ(typed.run("tlt 0.3"), 0);
    EXPECT_EQ(t->values[kTolTLT], 0.3);
    EXPECT_EQ(t->user_set[kTolTBT], kTolDefault);
    lens.txyc = 1;
}

TEST_F(ToleranceLines, WrittenLinesReadBackToTheSameRecord)
{
    for (const char* l : {"spt 4", "irt hld 0.5", "rdt 0.02", "tht hld 0.05", "cdy 0.01", "ccb 0.2", "vnt 0.5"})
        ASSERT_EQ(typed.run(l), 0) << l;
    const ToleranceRecord before = *surface_table[1].tolerance;
    const std::vector<std::string> lines = written(1);
    // The file's order, held marks, the value-kept kinds only when not zero.
    EXPECT_EQ(lines, (std::vector<std::string>{"SPT  4.0", "IRT HLD  0.5", "RDT  0.02", "THT HLD  0.05",
                                               "VNT  0.5", "CDY  0.01", "CDX  0.01", "CCB  0.2"}));
    free_memory(surface_table[1].tolerance);
    surface_table[1].tolerance = nullptr;
    {
        // Read as a lens file reads them: only rows that may run from a file pass.
        OutsideFileGuard guard(OutsideReader::LensFile);
        for (const std::string& l : lines) ASSERT_EQ(typed.run(l), 0) << l;
        // A bad value fails on its own line and leaves the record as it was.
        typed.messages.clear();
        EXPECT_NE(typed.run("SPT HLD"), 0);
        ASSERT_FALSE(typed.messages.empty());
        EXPECT_NE(typed.messages.back().find("SPT HLD needs its value"), std::string::npos) << typed.messages.back();
        EXPECT_NE(typed.run("CCB \"x\""), 0);
    }
    const ToleranceRecord& after = *surface_table[1].tolerance;
    for (int k = 0; k < kToleranceKinds; ++k) {
        EXPECT_EQ(after.values[k], before.values[k]) << k;
        EXPECT_EQ(after.user_set[k], before.user_set[k]) << k;
    }
}

}  // namespace
}  // namespace vr::test
