// Lens items by code: every plain field through get and set, the sub-index rules of the
// coefficient arrays, the derived figures (perfect-lens power, model glass, gradient
// dispersion) against the formulas worked by hand.
#include <cmath>
#include <cstdlib>

#include "optics/lens/glass_index.h"
#include "tests/optimize/optimizer_lens.h"

namespace vr::test {
namespace {

// Checks lens items by writing a value through lens_item_set with a numeric item code and reading
// it back, both from the record field and through lens_item_get. SetUp hangs one record of each
// optional kind on surface 1, so a set that goes to the wrong place shows up in a member of the
// fixture. The put helper is the common way in. Tests that need other wavelengths, index tables or
// glass values set them first, because the derived figures are worked out from those. The records
// are owned by the fixture and the surface holds plain pointers to them, so TearDown takes them
// off again.
class LensItems : public OptimizerLens {
protected:
    AsphereRecord asphere{};
    double coefficients[12] = {};
    DiffractiveRecord diffractive{};
    double dcoef[6] = {};
    CoordinateRecord coordinates{};
    HologramRecord hologram{};
    PerfectLensRecord perfect{};
    GrinRecord grin{};
    double grid_rows[8][6] = {};
    // Row pointers into grid_rows: grid[k][w] is coefficient k at wavelength w.
    double* grid[8];
    double model[6] = {};

    void SetUp() override
    {
        OptimizerLens::SetUp();
        SurfaceRecord& s = surface_table[1];
        asphere.capacity = 12;
        // The array has room for 12 while 6 are counted. The sets reach element 7 in the tests
        // below, but the editor's check stops at the count.
        asphere.count = 6;
        asphere.kind = 6;
        asphere.coefficients = coefficients;
        diffractive.capacity = diffractive.count = 6;
        diffractive.coefficients = dcoef;
        grin.kind = 1;
        for (int k = 0; k < 8; ++k) grid[k] = grid_rows[k];
        grin.coefficient_grid = grid;
        s.asphere = &asphere;
        s.diffractive = &diffractive;
        s.coordinates = &coordinates;
        s.hologram = &hologram;
        s.perfect_lens = &perfect;
        s.grin = &grin;
    }
    void TearDown() override
    {
        // Must come before the records go away with the fixture, or the global surface table would
        // keep pointers to dead members.
        clear_surface_pointers(1);
        OptimizerLens::TearDown();
    }
    // Sets one item on surface 1. The variable itself must hold the new value afterwards even
    // where the lens ignores the set, as for an absent record or the read-only item 96.
    void put(int item, int sub, double v)
    {
        OptVariable r;
        r.item = std::int16_t(item);
        r.surface = 1;
        r.sub_index = std::int16_t(sub);
        lens_item_set(&r, v);
        EXPECT_EQ(r.value, v);
    }
};

TEST_F(LensItems, PlainFieldsRoundTripIntoTheirRecords)
{
    SurfaceRecord& s = surface_table[1];
    struct Row {
        int item, sub;
        double* field;
    } rows[] = {
        {1, 0, &s.curvature}, {2, 0, &s.conic}, {3, 0, &s.thickness}, {4, 0, &s.aperture_radius},
        {7, 0, &s.curvature_x}, {9, 0, &coefficients[2]}, {10, 0, &coefficients[3]},
        {11, 0, &coefficients[4]}, {12, 0, &coefficients[5]}, {13, 0, &coordinates.decenter_x},
        {14, 0, &coordinates.decenter_y}, {15, 0, &coordinates.decenter_z}, {16, 0, &coordinates.tilt_a},
        {17, 0, &coordinates.tilt_b}, {18, 0, &coordinates.tilt_c}, {19, 0, &s.grating_spacing},
        {20, 7, &coefficients[7]}, {21, 3, &dcoef[3]}, {22, 5, &dcoef[5]},
        {23, 0, &diffractive.design_wavelength}, {24, 4, &coefficients[2]}, {24, 6, &coefficients[6]},
        {28, 0, &coefficients[0]}, {32, 0, &hologram.point1_x}, {37, 0, &hologram.point2_z},
        {38, 0, &hologram.construction_wavelength}, {63, 0, &grin.goz}, {64, 0, &grin.gmz},
        {85, 0, &perfect.magnification}, {86, 0, &s.fresnel_curvature}, {87, 0, &s.fresnel_conic},
        {100, 0, &s.curvature_solve_value}, {101, 0, &s.thickness_solve_value},
        {115, 0, &coordinates.tilt_origin_x}, {117, 0, &coordinates.tilt_origin_z},
    };
    // Steps of 1 from 0.125 are exact in binary, so the comparisons can be exact, and each row has
    // its own value, so a leftover from an earlier row cannot pass.
    double v = 0.125;
    for (const Row& r : rows) {
        v += 1.0;
        asphere.changed = 0;
        put(r.item, r.sub, v);
        EXPECT_EQ(*r.field, v) << "item " << r.item << " sub " << r.sub;
        EXPECT_EQ(lens_item_get(r.item, 1, r.sub), v) << "item " << r.item;
        // These codes land in the asphere coefficients, and a set must mark that record as
        // changed. The flag was zeroed before the set, so it cannot come from the row before.
        if ((r.item >= 9 && r.item <= 12) || r.item == 20 || r.item == 24 || r.item == 28) {
            EXPECT_EQ(asphere.changed, 1) << "item " << r.item;
        }
    }
}

TEST_F(LensItems, UnlistedCodesAndAbsentRecordsReadZeroAndIgnoreSets)
{
    clear_surface_pointers(1);
    for (int item : {8, 9, 13, 21, 23, 32, 63, 84, 85, 25, 70, 118})
    {
        put(item, 0, 7.0);
        EXPECT_EQ(lens_item_get(item, 1, 0), 0.0) << item;
    }
    // Item 5 differs from the items above: without an index table it reads 1.5, not 0.
    surface_table[1].index_table = nullptr;
    EXPECT_EQ(lens_item_get(5, 1, 0), 1.5);
    surface_table[1].index_table = index[1].data();
}

TEST_F(LensItems, TermNumbersMapByAsphereKind)
{
    // (kind, term) -> element, -1 none.
    struct Row {
        int kind, term, element;
    } rows[] = {{3, 3, 0}, {3, 5, 2}, {4, 4, 1}, {4, 5, -1}, {6, 4, 2}, {6, 5, -1}, {6, 6, 6},
                {7, 4, 2}, {7, 3, -1}, {8, 6, 7}, {5, 4, -1}, {3, 2, -1}};
    for (const Row& r : rows) {
        // With all elements at zero, a term that maps to none must leave all 12 at zero, and a
        // mapped one must touch a single element. For kind 6, term 4 goes to element 2 and term 6
        // to element 6.
        for (double& c : coefficients) c = 0;
        asphere.kind = std::uint8_t(r.kind);
        put(24, r.term, 3.5);
        for (int e = 0; e < 12; ++e)
            EXPECT_EQ(coefficients[e], e == r.element ? 3.5 : 0.0) << "kind " << r.kind << " term " << r.term;
        EXPECT_EQ(lens_item_get(24, 1, r.term), r.element >= 0 ? 3.5 : 0.0);
    }
}

TEST_F(LensItems, PerfectLensPowerAndEdgeSagAndSolveless)
{
    put(84, 0, 0.05);
    EXPECT_DOUBLE_EQ(perfect.focal_length, 20.0);
    EXPECT_DOUBLE_EQ(lens_item_get(84, 1, 0), 0.05);
    // The record stores the focal length, 1 / 0.05 = 20 above. A power of 0 is stored as focal
    // length 0 and reads back as 0, so neither direction divides by zero.
    put(84, 0, 0.0);
    EXPECT_EQ(perfect.focal_length, 0.0);
    EXPECT_EQ(lens_item_get(84, 1, 0), 0.0);
    // Item 96 is read only.
    const double c = surface_table[1].curvature;
    put(96, 0, 3.0);
    EXPECT_EQ(surface_table[1].curvature, c);
}

TEST_F(LensItems, ModelGlassIndexKeepsTheDispersionFigure)
{
    lens.wavelength_count = 3;
    lens.wavelength_table[0].wavelength = 0.5876;
    lens.wavelength_table[1].wavelength = 0.4861;
    lens.wavelength_table[2].wavelength = 0.6563;
    double n[3] = {1.6, 1.61, 1.595};
    // A local array stands in for the index table, so the pointer has to be put back before the
    // test ends.
    surface_table[1].index_table = n;
    surface_table[1].glass_table_values = model;
    const double V = lens_item_get(6, 1, 0);
    // By hand: V = (n1 - n2 - c3) / ((n0 - c2)(c4 - c5)) - c5 / (c4 - c5).
    double c[6];
    model_glass_coefficients(c);
    EXPECT_NEAR(V, (n[1] - n[2] - c[3]) / ((n[0] - c[2]) * (c[4] - c[5])) - c[5] / (c[4] - c[5]), 1e-12);
    put(5, 0, 1.7);
    EXPECT_EQ(model[0], 1.7);
    // The model values at the three wavelengths, read as an index table, give the same V.
    const double t = model[1] - model[2];
    // V stays the same when (n1 - n2 - c3) / (n0 - c2) does, so the difference above c3 scales by
    // (1.7 - c2) / (1.6 - c2).
    EXPECT_NEAR(t, c[3] + (1.7 - c[2]) * (n[1] - n[2] - c[3]) / (n[0] - c[2]), 1e-12);
    EXPECT_NEAR(model[1], 1.7 + c[1] * 0.7 + c[0] * t, 1e-12);
    EXPECT_EQ(glass_indices_stale, 1);
    // Dispersion figure: the index of the present glass, a new principal dispersion.
    put(6, 0, 40.0);
    // The formula for V solved for n1 - n2 at V = 40. It uses 1.6 from the index table, although
    // model[0] already holds 1.7.
    const double t6 = c[3] + (c[5] + 40.0 * (c[4] - c[5])) * (n[0] - c[2]);
    EXPECT_NEAR(model[1] - model[2], t6, 1e-12);
    EXPECT_EQ(model[0], 1.7);  // not written by the dispersion
    // Two wavelengths: the second value follows the first; the figure reads 1.
    lens.wavelength_count = 2;
    model[1] = 1.61;
    put(5, 0, 1.65);
    // The shift is 1.65 - 1.6, measured from the index table. Measured from model[0], still 1.7,
    // it would be -0.05.
    EXPECT_NEAR(model[1], 1.61 + 0.05, 1e-15);
    EXPECT_EQ(lens_item_get(6, 1, 0), 1.0);
    surface_table[1].index_table = index[1].data();
    surface_table[1].glass_table_values = nullptr;
}

TEST_F(LensItems, GradientCoefficientKeepsItsDispersionAndDerivedFiguresReadBack)
{
    lens.wavelength_count = 4;
    const double l[4] = {0.5876, 0.4861, 0.6563, 0.4358};
    for (int w = 0; w < 4; ++w) lens.wavelength_table[w].wavelength = l[w];
    double* a = grid[1];  // coefficient 1: items 40, 48, 56
    a[0] = 0.01, a[1] = 0.0102, a[2] = 0.0099;
    // V is 0.01 / 0.0003, about 33.3, and P is 0.0001 / 0.0003, a third. Doubling a[0] to 0.02
    // must keep both, so the difference doubles to 0.0006, giving a[1] = 0.0204 and a[2] = 0.0198.
    const double V = a[0] / (a[1] - a[2]), P = (a[0] - a[2]) / (a[1] - a[2]);
    EXPECT_NEAR(lens_item_get(48, 1, 0), V, 1e-9);
    EXPECT_NEAR(lens_item_get(56, 1, 0), P, 1e-9);
    put(40, 0, 0.02);
    EXPECT_EQ(a[0], 0.02);
    EXPECT_NEAR(lens_item_get(48, 1, 0), V, 1e-9);
    EXPECT_NEAR(lens_item_get(56, 1, 0), P, 1e-9);
    // The fourth wavelength lies on a + b / l^2 through the second and third.
    const double b = (a[1] - a[2]) / (1 / (l[1] * l[1]) - 1 / (l[2] * l[2]));
    EXPECT_NEAR(a[3], a[1] + b * (1 / (l[3] * l[3]) - 1 / (l[1] * l[1])), 1e-12);
    put(48, 0, 25.0);
    EXPECT_NEAR(lens_item_get(48, 1, 0), 25.0, 1e-9);
    EXPECT_NEAR(lens_item_get(56, 1, 0), P, 1e-9);
    // Equal second and third values: the change of the first shifts every later one.
    a[0] = 0.01, a[1] = a[2] = a[3] = 0.012;
    // With a[1] equal to a[2] there is no finite V to keep, so the step of 0.005 is added instead:
    // 0.012 becomes 0.017.
    put(40, 0, 0.015);
    EXPECT_NEAR(a[1], 0.017, 1e-15);
    EXPECT_NEAR(a[3], 0.017, 1e-15);
    lens.wavelength_count = 2;
    EXPECT_EQ(lens_item_get(48, 1, 0), 0.0);
}

TEST_F(LensItems, SubIndexChecksOfTheVariablesEditor)
{
    lens.wavelength_count = 3;
    struct Row {
        int item, sub;
        bool invalid;
    } rows[] = {{20, 5, false}, {20, 6, true},  {20, -1, true}, {21, 5, false}, {22, 6, true},
                {24, 4, false}, {24, 5, true},  {24, 6, true},  {24, 2, true},  {39, 2, false},
                {39, 3, true},  {46, -1, true}, {108, 0, true}, {1, 99, false}};
    asphere.kind = 6;  // count 6: terms 4 to (6 - 4) / 2 + 4 = 5, even only
    // Item 24 accepts term 4 alone here. Term 6 is refused although lens_item_set takes it under
    // the same count, so the limit is the editor's. Item 1 has no sub-index, and 99 passes.
    for (const Row& r : rows)
        EXPECT_EQ(var_sub_index_invalid(r.item, 1, r.sub), r.invalid) << r.item << " " << r.sub;
    VariableEdit e;
    e.surface = 1;
    // The edit packs item and sub-index into one number: 39003 is item 39 with sub-index 3,
    // refused in the table above. The refusal must leave the variable list empty.
    e.item = 39 * 1000 + 3;
    EXPECT_EQ(var_command_body(e), -3002);
    EXPECT_EQ(opt_variable_last, -1);
}

}  // namespace
}  // namespace vr::test
