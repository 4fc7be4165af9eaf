/*
 * Checks that dropping a pickup turns a surface item back into a given one while true solves stay,
 * and that edits of the x-z curvature keep the toric data consistent. The tests write fields of a
 * global surface_table row, call a setter and read the same row back through a reference. The
 * toric test also runs lens_setup() before it reads a shape code.
 */
#include <gtest/gtest.h>

#include "optics/lens/lens_records.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_setters.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

using SurfaceSetters = LensFixture;

TEST_F(SurfaceSetters, PickupsAreDropped)
{
    SurfaceRecord& s = surface_table[2];
    s.curvature_solve_kind = kCurvaturePickupReversed;
    s.curvature_solve_value = 0.5;
    s.curvature_pickup_surface = 1;
    s.thickness_solve_kind = kThicknessLN;
    s.thickness_pickup_surface = 1;
    s.thickness_pickup_surface2 = 2;
    s.thickness_solve_value = 3;
    s.aperture_kind = kAperturePickup;
    s.aperture_pickup_surface = 1;
    // The radius last picked up must survive the drop, so the surface keeps its size.
    s.aperture_radius = 4;
    drop_curvature_pickup(2);
    drop_thickness_pickup(2);
    drop_aperture_pickup(2);
    EXPECT_EQ(s.curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(s.curvature_solve_value, 0.0);
    EXPECT_EQ(s.curvature_pickup_surface, 0);
    EXPECT_EQ(s.thickness_solve_kind, kThicknessGiven);
    EXPECT_EQ(s.thickness_pickup_surface2, 0);
    EXPECT_EQ(s.thickness_solve_value, 0.0);
    EXPECT_EQ(s.aperture_kind, kApertureGiven);
    EXPECT_EQ(s.aperture_radius, 4.0);

    // Solves that are not pickups stay.
    s.curvature_solve_kind = kCurvaturePU;
    s.curvature_solve_value = 0.1;
    s.thickness_solve_kind = kThicknessPY;
    // Both calls look at the solve kind first, so for PU and PY they change nothing.
    drop_curvature_pickup(2);
    drop_thickness_pickup(2);
    EXPECT_EQ(s.curvature_solve_kind, kCurvaturePU);
    EXPECT_EQ(s.curvature_solve_value, 0.1);
    EXPECT_EQ(s.thickness_solve_kind, kThicknessPY);
}

TEST_F(SurfaceSetters, ToricCurvature)
{
    SurfaceRecord& s = surface_table[1];
    s.curvature = 0.02;
    s.curvature_solve_kind = kCurvaturePickup;
    s.curvature_pickup_surface = 2;
    set_toric_curvature(1, 0.0);
    EXPECT_EQ(s.curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(s.toric_kind, 1);
    // An x-z curvature of 0 on an x toric surface is a cylinder to lens setup.
    glass_resolve_needed = 0;
    lens.entrance_beam_radius = 1;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(s.shape_code, kShapeCylinder);
    EXPECT_EQ(rotational_symmetry, 0);
    // The surface is still marked toric, so a nonzero x-z curvature alone turns the cylinder into
    // a toric.
    set_toric_curvature(1, 0.01);
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(s.shape_code, kShapeToric);

    ASSERT_EQ(set_asphere_kind(1, kAsphereGeneral, 1004), 0);
    s.asphere->kind = kAsphereBIC;
    // With a BIC asphere the x-z curvature is stored, but the toric mark is taken off.
    set_toric_curvature(1, 0.03);
    EXPECT_EQ(s.toric_kind, 0);
    EXPECT_EQ(s.curvature_x, 0.03);

    s.conic_x = 2;
    s.toric_kind = 1;
    clear_toric_data(1);
    EXPECT_EQ(s.curvature_x, 0.0);
    EXPECT_EQ(s.conic_x, 0.0);
    EXPECT_EQ(s.toric_kind, 0);
}

}  // namespace
}  // namespace vr
