// The paraxial setup sheet's value rules on the thin singlet (EFL 50.8474576271, image at its
// paraxial focus 49.1525423729 behind surface 2): what each cell takes, what it ignores, which
// solves a value removes, and which cells are editable for an object at infinity, a finite
// object and an afocal lens.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/command/output_layer.h"
#include "optics/evaluate/paraxial_setup_cells.h"
#include "optics/evaluate/ray_set.h"
#include "optics/files/lens_listings.h"
#include "optics/trace/paraxial_media.h"
#include "optics/trace/paraxial_setup.h"
#include "optics/trace/system_matrix.h"
#include "tests/evaluate/listing_capture.h"

namespace vr {
namespace {

class SetupCells : public test::CapturedListing {
protected:
    ParaxialServices saved;
    void SetUp() override
    {
        CapturedListing::SetUp();
        if (HasFatalFailure()) return;
        saved = paraxial_services;
        paraxial_services.lens_setup = lens_setup;
        lens_services.default_spot_conditions = default_spot_conditions;
        ASSERT_EQ(default_spot_conditions(reinterpret_cast<void**>(&lens.spot_conditions)), 0);
        paraxial_setup_edits = ParaxialSetupEdits{};
        singlet();
        ASSERT_EQ(compute_paraxial_setup(), 0);
    }
    void TearDown() override
    {
        free_paraxial_arrays();
        paraxial_setup_edits = ParaxialSetupEdits{};
        paraxial_services = saved;
        // The conditions record belongs to this test's lens: the next test's lens starts without.
        delete lens.spot_conditions;
        lens.spot_conditions = nullptr;
        spot_conditions = nullptr;
        lens_services.default_spot_conditions = nullptr;
        CapturedListing::TearDown();
    }
};

TEST_F(SetupCells, SpecificationValuesAndTheirFallbacks)
{
    struct Case {
        const char* name;
        int code;
        double v;
        int result;
        double* field;
        double expected;
        int aperture_kind, field_kind;  // -1: unchanged
    } cases[] = {
        {"radius", 101, -7, kCellTaken, &lens.entrance_beam_radius, 7, 0, -1},
        {"radius 0", 101, 0, kCellTaken, &lens.entrance_beam_radius, 1.0, 0, -1},
        {"object NA", 102, 0.3, kCellTaken, &lens.na_object, 0.3, 1, -1},
        {"object NA 0", 102, 0, kCellTaken, &lens.na_object, 0.05, 1, -1},
        {"object NA beyond the index", 102, 1.2, kCellIgnored, &lens.na_object, 0.05, 1, -1},
        {"image NA", 104, -0.25, kCellTaken, &lens.na_image, 0.25, 3, -1},
        {"image NA beyond the index", 104, 1.5, kCellIgnored, &lens.na_image, 0.25, 3, -1},
        {"f-number", 105, 4, kCellTaken, &lens.f_number, 4, 4, -1},
        {"f-number below 0.5 / n'", 105, 0.4, kCellIgnored, &lens.f_number, 4, 4, -1},
        {"slope takes the sign of the current", 107, 0.1, kCellTaken, &lens.paraxial_image_slope, -0.1, 2, -1},
        {"object height", 202, 3, kCellTaken, &lens.object_height, 3, -1, 0},
        {"object height 0", 202, 0, kCellTaken, &lens.object_height, -1e14, -1, 0},
        {"image height 0", 203, 0, kCellTaken, &lens.image_height, 1.0, -1, 2},
        {"field angle 0", 204, 0, kCellTaken, &lens.field_angle, 9.999999999462034e-07, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paraxial_setup_enter(c.code, c.v), c.result);
        EXPECT_DOUBLE_EQ(*c.field, c.expected);
        if (c.aperture_kind >= 0) {
            EXPECT_EQ(lens.aperture_spec_kind, c.aperture_kind);
        }
        if (c.field_kind >= 0) {
            EXPECT_EQ(lens.field_kind, c.field_kind);
        }
    }
    // A field angle seen from the entrance pupil, for an object at infinity the angle itself.
    EXPECT_EQ(paraxial_setup_enter(204, 7), kCellTaken);
    EXPECT_NEAR(lens.field_angle, 7 * M_PI / 180, 1e-12);
    EXPECT_EQ(paraxial_setup_enter(101, NAN), kCellIgnored);
}

TEST_F(SetupCells, ConjugatesMoveTheObjectAndRemoveTheLastSurfaceSolves)
{
    SurfaceRecord& last = surface_table[2];
    const auto add_solves = [&] {
        last.curvature_solve_kind = 3;
        last.curvature_solve_value = 0.1;
        last.thickness_solve_kind = kThicknessPY;
        last.thickness_solve_value = 0.5;
    };
    // A new image distance: the object moves to its conjugate, both solves go.
    add_solves();
    EXPECT_EQ(paraxial_setup_enter(302, 80), kCellTaken);
    EXPECT_EQ(last.curvature_solve_kind, 0);
    EXPECT_EQ(last.curvature_solve_value, 0);
    EXPECT_EQ(last.thickness_solve_kind, 0);
    EXPECT_EQ(last.thickness_solve_value, 0);
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(compute_paraxial_setup(), 0);
    EXPECT_NEAR(paraxial_setup_values.image_distance, 80, 1e-9);
    EXPECT_NEAR(last.thickness, 80, 1e-12);
    // Newton: the object lies f^2 / x' in front of the front focal point, x' = 80 - BFL.
    const double f = 50.8474576271, bfl = 49.1525423729;
    EXPECT_NEAR(paraxial_setup_values.front_principal, f + f * f / (80 - bfl), 1e-6);

    // A magnification of 0 puts the object at 1e20.
    EXPECT_EQ(paraxial_setup_enter(303, 0), kCellTaken);
    ASSERT_EQ(compute_paraxial_setup(), 0);
    EXPECT_EQ(surface_table[0].thickness, 1e20);
    EXPECT_NEAR(last.thickness, bfl, 1e-8);

    // An object distance removes the thickness solve only; the image plane follows.
    add_solves();
    EXPECT_EQ(paraxial_setup_enter(301, 300), kCellTaken);
    EXPECT_EQ(last.curvature_solve_kind, 3);
    EXPECT_EQ(last.thickness_solve_kind, 0);
    last.curvature_solve_kind = 0;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(compute_paraxial_setup(), 0);
    const double image_from_rear = 1.0 / (1.0 / f - 1.0 / (300 + paraxial_setup_values.front_focal));
    EXPECT_NEAR(paraxial_setup_values.rear_principal, image_from_rear, 1e-6);
    EXPECT_EQ(paraxial_setup_enter(301, 0), kCellIgnored);

    // An image-side value removes an angle solve but keeps the thickness solve.
    add_solves();
    EXPECT_EQ(paraxial_setup_enter(105, 3), kCellTaken);
    EXPECT_EQ(last.curvature_solve_kind, 0);
    EXPECT_EQ(last.thickness_solve_kind, kThicknessPY);
}

TEST_F(SetupCells, EditableCellsFollowTheConjugatesAndAfocalSystems)
{
    struct Case {
        int code;
        bool at_infinity, finite, afocal;
    } cases[] = {{101, true, true, true},   {102, false, true, false}, {104, true, true, false},
                 {105, true, true, false},  {202, false, true, false}, {203, true, true, false},
                 {204, true, false, true},  {301, true, true, true},  {303, true, true, false},
                 {305, true, true, false},  {403, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        surface_table[0].thickness = 1e20;
        lens.afocal = 0;
        EXPECT_EQ(paraxial_setup_cell_editable(c.code), c.at_infinity);
        surface_table[0].thickness = 250;
        EXPECT_EQ(paraxial_setup_cell_editable(c.code), c.finite);
        surface_table[0].thickness = 1e20;
        lens.afocal = 1;
        EXPECT_EQ(paraxial_setup_cell_editable(c.code), c.afocal);
    }
    lens.afocal = 0;
}

TEST_F(SetupCells, RaySetCellsAndTheListingsApodization)
{
    RaySetConditions& c = current_spot_conditions();
    EXPECT_EQ(paraxial_setup_enter(401, 32), kCellTaken | kCellRaySetChanged);
    EXPECT_EQ(c.aperture_divisions, 32);
    EXPECT_EQ(paraxial_setup_enter(401, 5000), kCellIgnored);
    EXPECT_EQ(paraxial_setup_enter(401, -3), kCellIgnored);
    EXPECT_EQ(paraxial_setup_enter(402, 3), kCellIgnored);
    EXPECT_EQ(paraxial_setup_enter(402, 2), kCellTaken | kCellRaySetChanged);
    EXPECT_TRUE(paraxial_setup_cell_editable(403));
    EXPECT_EQ(paraxial_setup_enter(403, 0.4), kCellTaken | kCellRaySetChanged);
    EXPECT_EQ(paraxial_setup_enter(404, 0), kCellIgnored);
    EXPECT_EQ(paraxial_setup_cell_value(403), 0.4);
    ApodizationSettings a{};
    ASSERT_TRUE(spot_apodization_settings(&a));
    EXPECT_EQ(a.divisions, 32);
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(a.size_1, 0.4);
    RaySetConditions* kept = lens.spot_conditions;
    lens.spot_conditions = nullptr;
    EXPECT_FALSE(spot_apodization_settings(&a));
    lens.spot_conditions = kept;
}

TEST_F(SetupCells, ListingPrintsNothingWhenTheSetUpFails)
{
    lines.clear();
    ASSERT_EQ(paraxial_setup_listing_command(), 0);
    EXPECT_FALSE(lines.empty());
    // A pending magnification whose lens setup fails: its failure is returned, nothing printed.
    paraxial_services.lens_setup = [] { return -2000; };
    paraxial_setup_enter(303, -0.5);
    lines.clear();
    EXPECT_EQ(paraxial_setup_listing_command(), -2000);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace vr
