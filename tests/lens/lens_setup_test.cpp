#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "framework/command/conditions.h"
#include "optics/lens/lens_setup.h"
#include "tests/lens/lens_fixture.h"
#include "tests/lens/singlet_lens.h"

namespace vr {
namespace {


// A thin singlet: radii 50 and -50, thickness 5, index 1.5, object at infinity, EBR 10,
// field 5 degrees, stop on surface 1; surface 2 to the image 45 apart.
class LensSetup : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        make_thin_singlet(glass, air);
    }
    double glass[6], air[6];
};

// The same singlet traced again here, by the textbook refraction and transfer.
struct Paraxial {
    double u1, y2, u2, ub1, yb2, ub2;
};
Paraxial trace_singlet(double y1, double w0)
{
    Paraxial p{};
    const double n = 1.5, c1 = 0.02, c2 = -0.02;
    p.u1 = -y1 * (n - 1) * c1 / n;  // n'u' = nu - y (n' - n) c, with u = 0
    p.y2 = y1 + 5 * p.u1;
    p.u2 = (n * p.u1 - p.y2 * (1 - n) * c2) / 1;
    p.ub1 = w0 / n;
    p.yb2 = 5 * p.ub1;
    p.ub2 = n * p.ub1 - p.yb2 * (1 - n) * c2;
    return p;
}

TEST_F(LensSetup, SingletAgainstAnIndependentTrace)
{
    ASSERT_EQ(lens_setup(), 0);
    const double w0 = std::tan(5 * M_PI / 180);
    const Paraxial p = trace_singlet(10, w0);
    EXPECT_NEAR(setup_axial_slope, p.u2, 1e-12);
    EXPECT_NEAR(setup_axial_slope, -0.1966666667, 1e-10);
    EXPECT_NEAR(surface_table[1].aperture_radius, 10.0, 1e-12);
    EXPECT_NEAR(surface_table[2].aperture_radius, std::fabs(p.y2) + std::fabs(p.yb2), 1e-12);
    EXPECT_NEAR(surface_table[2].aperture_radius, 9.9582955451, 1e-9);
    EXPECT_NEAR(lens.na_image, 0.1966666667, 1e-10);
    EXPECT_NEAR(lens.f_number, 2.5423728814, 1e-9);
    EXPECT_NEAR(lens.paraxial_image_slope, p.u2, 1e-12);
    // The exit pupil: the image of the stop by surface 2, seen from the image.
    EXPECT_NEAR(exit_pupil_distance, -p.yb2 / p.ub2, 1e-12);
    EXPECT_NEAR(exit_pupil_distance, -3.4482758621, 1e-9);
    EXPECT_NEAR(exit_pupil_radius, p.y2 + exit_pupil_distance * p.u2, 1e-12);
    EXPECT_NEAR(std::fabs(exit_pupil_radius), 10.3448275862, 1e-9);
    EXPECT_NEAR(surface_table[2].vertex_z, 5.0, 0);
    EXPECT_NEAR(surface_table[3].vertex_z, 50.0, 0);
    EXPECT_NEAR(surface_table[3].paraxial_axial_height, p.y2 + 45 * p.u2, 1e-12);
    EXPECT_EQ(surface_table[1].shape_code, kShapeSphere);
    EXPECT_EQ(surface_table[3].shape_code, kShapePlane);
    EXPECT_EQ(flag_test(88), 1);  // one element
    EXPECT_EQ(flag_test(82), 0);  // the guard is down again
    EXPECT_EQ(meridional_symmetry, 1);
    EXPECT_EQ(rotational_symmetry, 1);
    EXPECT_NEAR(lens.object_height, -w0 * 1e20, 1e6);

    // PY 0 on surface 2 puts the image at the paraxial focus.
    surface_table[2].thickness_solve_kind = kThicknessPY;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(surface_table[2].thickness, -p.y2 / p.u2, 1e-10);
    EXPECT_NEAR(surface_table[2].thickness, 49.1525423729, 1e-9);
    EXPECT_NEAR(surface_table[3].paraxial_axial_height, 0.0, 1e-12);
}

TEST_F(LensSetup, ApertureConversions)
{
    // A finite object at 100: EBR 5 gives NAO sin(atan 0.05).
    surface_table[0].thickness = 100;
    lens.entrance_beam_radius = 5;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(lens.na_object, std::sin(std::atan(0.05)), 1e-15);
    EXPECT_NEAR(lens.na_object, 0.0499376169, 1e-10);

    // NAO 0.5 with the object at -100 in air: EBR = 100 x 0.5 / sqrt(0.75).
    surface_table[0].thickness = -100;
    lens.aperture_spec_kind = 1;
    lens.na_object = 0.5;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(std::fabs(lens.entrance_beam_radius), 57.7350269190, 1e-9);
    // An NAO above the object index behaves as 0.05.
    lens.na_object = 1.5;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(std::fabs(lens.entrance_beam_radius), 100 * 0.05 / std::sqrt(1 - 0.0025), 1e-9);

    // FNO given, object at infinity: the image-space NA becomes 1 / (2 FNO), EBR follows.
    surface_table[0].thickness = 1e20;
    lens.aperture_spec_kind = 4;
    lens.f_number = 5;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(lens.na_image, 0.1, 1e-12);
    EXPECT_NEAR(lens.entrance_beam_radius, 10 * 2.5423728814 / 5, 1e-8);
    EXPECT_NEAR(lens.paraxial_image_slope, -0.1, 1e-12);
    EXPECT_NEAR(surface_table[1].aperture_radius, lens.entrance_beam_radius, 1e-12);  // second pass
    // NAP and PUK given.
    lens.aperture_spec_kind = 3;
    lens.na_image = 0.05;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(lens.f_number, 10, 1e-9);
    lens.aperture_spec_kind = 2;
    lens.paraxial_image_slope = -0.02;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(lens.na_image, 0.02, 1e-12);
    EXPECT_NEAR(lens.f_number, 25, 1e-9);
}

TEST_F(LensSetup, FieldConversions)
{
    surface_table[0].thickness = 100;
    lens.field_angle = 90 * M_PI / 180;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(lens.object_height, -5729.577893128937 * 100, 1e-6);

    lens.field_kind = 0;
    lens.object_height = -10;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(lens.field_angle, std::atan(0.1), 1e-15);
    const double gih = lens.image_height;
    // GIH given: the chief ray reaches the image at GIH, OBH and ANG follow.
    lens.field_kind = 2;
    lens.image_height = 2 * gih;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(lens.object_height, -20, 1e-9);
    EXPECT_NEAR(lens.field_angle, std::atan(0.2), 1e-12);
    const double h = surface_table[3].paraxial_chief_height -
                     surface_table[3].paraxial_axial_height * setup_chief_slope / setup_axial_slope;
    EXPECT_NEAR(h, 2 * gih, 1e-9);
}

TEST_F(LensSetup, RefusalsAndGuards)
{
    lens.entrance_beam_radius = 0;
    EXPECT_EQ(lens_setup(), kMsgStopHeightZero);
    EXPECT_EQ(flag_test(82), 0);
    lens.entrance_beam_radius = 10;

    // A PUC before the stop is removed and the curvature kept. The stop is a plane behind
    // the lens; on surface 1 the chief ray still has height 0 (-406 comes first there).
    lens.image_surface = 4;
    surface_table[4].index_table = air;
    lens.aperture_stop_surface = 3;
    for (int s : {1, 2}) {
        surface_table[s].curvature_solve_kind = kCurvaturePUC;
        surface_table[s].curvature_solve_value = 0.3;
    }
    clear_shown();
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[1].curvature, 0.02);
    EXPECT_EQ(surface_table[2].curvature, -0.02);
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(surface_table[2].curvature_solve_value, 0.0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], message_with(kMsgCurvatureSolveZero, 1));
    EXPECT_EQ(shown[1], message_with(kMsgChiefSolveBeforeStop, 2));
    lens.image_surface = 3;
    lens.aperture_stop_surface = 2;

    // PU after the stop solves the curvature for the slope asked.
    surface_table[2].curvature_solve_kind = kCurvaturePU;
    surface_table[2].curvature_solve_value = -0.1;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(setup_axial_slope, -0.1, 1e-12);
    // In configuration 2 without CSLV ray solves do nothing; pickups still follow.
    surface_table[2].curvature_solve_value = -0.2;
    surface_table[2].thickness_solve_kind = kThicknessPickup;
    surface_table[2].thickness_pickup_surface = 1;
    surface_table[2].thickness_solve_value = 40;
    lens.current_configuration = 2;
    const double c2 = surface_table[2].curvature;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[2].curvature, c2);
    EXPECT_EQ(surface_table[2].thickness, 45.0);
    lens.current_configuration = 1;

    // The stop on the image surface moves to surface 1, the reference surface with it.
    lens.aperture_stop_surface = lens.reference_surface = 3;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(lens.aperture_stop_surface, 1);
    EXPECT_EQ(lens.reference_surface, 1);

    // A lens file being read: nothing happens; a call from inside a setup does not restart it.
    surface_table[0].thickness = 0;
    flag_set(kBitReadingLens);
    EXPECT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[0].thickness, 0.0);
    flag_clear(kBitReadingLens);
    flag_set(kBitLensSetupRunning);
    EXPECT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[0].thickness, 0.0);
    flag_clear(kBitLensSetupRunning);
    EXPECT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[0].thickness, 1e-20);

    // Air only: no element.
    surface_table[1].medium_kind = kMediumAir;
    surface_table[1].index_table = air;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(flag_test(88), 0);
}

TEST_F(LensSetup, MirrorAndSkipLinks)
{
    // A concave mirror of radius -100 at surface 1: focus at -50.
    surface_table[1].curvature = -0.01;
    surface_table[1].medium_kind = kMediumMirror;
    surface_table[1].index_table = air;
    surface_table[1].thickness = -10;
    surface_table[2].curvature = 0;
    surface_table[2].thickness_solve_kind = kThicknessPY;
    lens.image_surface = 3;
    surface_table[2].index_table = air;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(setup_reflection_parity, 1);
    EXPECT_NEAR(surface_table[1].paraxial_axial_slope, -2 * 10 * -0.01, 1e-12);  // u' = u - 2 (y c + u)
    EXPECT_NEAR(surface_table[1].thickness + surface_table[2].thickness, -50, 1e-9);

    // A skip link to a smaller number is dropped.
    surface_table[2].skip_to_surface = 1;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[2].skip_to_surface, 0);
}

}  // namespace
}  // namespace vr
