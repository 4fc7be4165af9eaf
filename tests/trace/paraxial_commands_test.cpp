// The paraxial commands typed as lines: the installation's definitions route them to their
// handlers with the arguments each position stands for, the listings come out in the message
// file's texts and the standard number format, and the printed numbers reach the numeric
// output history at full precision. The numbers of the thin singlet were worked out by hand
// (y-nu trace, Welford's sums) for the listing bodies; here the same rows must arrive through
// the command line, and the constants are checked against thick-lens formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "command_road.h"
#include "framework/command/command_line.h"
#include "framework/command/output_history.h"
#include "optics/lens/lens_data.h"
#include "paraxial_fixture.h"

namespace vr::test {
namespace {

using ParaxialCommands = CommandRoad;

const char* const kThirdTitle =
    "THIRD-ORDER ABERRATIONS\n"
    "SRF          SA3        CMA3        AST3        PTZ3        DIS3\n";
const char* const kThirdRow1 = "  1    -0.045198   -0.019771   -0.008649   -0.012973   -0.009458\n";
const char* const kThirdRow2 = "  2    -0.569014    0.114882   -0.023194   -0.012973    0.007302\n";
const char* const kThirdSum = "SUM    -0.614212    0.095111   -0.031843   -0.025947   -0.002156\n";

TEST_F(ParaxialCommands, ListingsOfTheSingletTypedAsLines)
{
    ParaxialLens fixture(singlet());
    const std::string third = kThirdTitle;
    struct Case {
        const char* line;
        std::string text;
    } cases[] = {
        // Bare: every surface and the sum row.
        {"third_order", third + kThirdRow1 + kThirdRow2 + kThirdSum},
        // Not all surfaces and no range: the sum row only.
        {"third_order 0 0 0", third + kThirdSum},
        // A range that stops before the image has no sum row.
        {"third_order 0 2 2", third + kThirdRow2},
        // The table command by name, with its range after the name.
        {"aberrations third_order 0 2 2", third + kThirdRow2},
        {"aberrations(third_order, 0, 1, 1)", third + kThirdRow1},
        // The ray data start at surface 0; each surface behind air starts a group.
        {"paraxial_rays",
         "PARAXIAL RAY DATA\n"
         "SRF           PY          PU          PI         PYC         PUC         PIC\n"
         "  0       --      1.0000e-19  1.0000e-19 -8.7489e+18    0.087489    0.087489\n"
         "\n"
         "  1    10.000000   -0.066667    0.200000      --        0.058326    0.087489\n"
         "  2     9.666667   -0.196667   -0.260000    0.291629    0.084572    0.052493\n"
         "\n"
         "  3  -3.6682e-12   -0.196667   -0.196667    4.448576    0.084572    0.084572\n"},
        // The combined command with the ray data's range: surfaces 1 and 2.
        {"paraxial rays 0 1 2",
         "PARAXIAL RAY DATA\n"
         "SRF           PY          PU          PI         PYC         PUC         PIC\n"
         "  1    10.000000   -0.066667    0.200000      --        0.058326    0.087489\n"
         "  2     9.666667   -0.196667   -0.260000    0.291629    0.084572    0.052493\n"},
        // The x section with half the aperture and twice the field: on this round lens the
        // image row scales the y section's slope by 0.5 and the chief height by 2.
        {"paraxial_rays 0 0 0 1 0.5 2",
         "PARAXIAL DATA OF THE X-Z SECTION\n"
         "X aperture factor:         0.500000    X field factor:           2.000000\n"
         "SRF           PX          PU          PI         PXC         PUC         PIC\n"
         "  3  -1.8341e-12   -0.098333   -0.098333    8.897152    0.169145    0.169145\n"},
        // The first surface has no extrinsic fifth-order parts.
        {"fifth_order_parts 0 1 1",
         "FIFTH-ORDER ABERRATIONS\n"
         "SRF             SA5          T1          T3     T5+T6/2          T7       T8+T9\n"
         "               CMA5       T2+T3          T4        T6/2      5T8+T9         T10\n"
         "  1 INT   -0.001055   -0.000791   -0.000428   -0.000130    0.000108    0.000152\n"
         "    EXT      --          --          --          --          --          --    \n"
         "    INT   -0.001252   -0.001120   -0.000231  5.7677e-05    0.000246  6.6373e-05\n"
         "    EXT      --          --          --          --          --          --    \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(take_output(), c.text) << c.line;
    }
}

TEST_F(ParaxialCommands, CombinedCommandsRunTheListingTheyName)
{
    ParaxialLens fixture(singlet());
    struct Case {
        const char* combined;
        const char* direct;
    } cases[] = {
        {"aberrations chromatic", "chromatic_aberrations"},
        {"aberrations third_order", "third_order"},
        {"aberrations pupil", "pupil_aberrations"},
        {"aberrations seventh_order", "seventh_order"},
        {"aberrations fifth_order", "fifth_order"},
        {"aberrations fifth_order_parts 0 2 2", "fifth_order_parts 0 2 2"},
        {"paraxial constants", "paraxial_constants"},
        {"paraxial rays", "paraxial_rays"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.direct), 0) << c.direct;
        const std::string direct = take_output();
        ASSERT_EQ(run(c.combined), 0) << c.combined;
        EXPECT_EQ(take_output(), direct) << c.combined;
        EXPECT_GT(direct.size(), 60u) << c.direct;
    }
    // The six tables differ from each other.
    ASSERT_EQ(run("aberrations fifth_order"), 0);
    const std::string fifth = take_output();
    ASSERT_EQ(run("aberrations seventh_order"), 0);
    EXPECT_NE(take_output(), fifth);
}

TEST_F(ParaxialCommands, CombinedCommandsLeaveTheCommandTheyRanInTheHistory)
{
    ParaxialLens fixture(singlet());
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"aberrations third_order 0 2 2", "third_order 0 2 2 0"},
        {"aberrations chromatic", "chromatic_aberrations 1 0 0"},
        {"paraxial rays 0 1 2", "paraxial_rays 0 1 2 0 1.000000 1.000000 0"},
        {"paraxial constants", "paraxial_constants 0 1.000000 1.000000 0"},
    };
    for (const Case& c : cases) {
        set_pending_command(c.typed);
        EXPECT_EQ(run(c.typed), 0) << c.typed;
        EXPECT_STREQ(history_slot(), c.kept) << c.typed;
        take_output();
    }
    set_pending_command("");
}

// Thick-lens formulas: 1/f = (n - 1) (c1 - c2 + (n - 1) t c1 c2 / n); the marginal ray leaves
// at u' = -h/f; the image height of the field angle is f tan(w); the Petzval sum is
// sum (n' - n) c / (n n').
TEST_F(ParaxialCommands, ConstantsListingAndItsNumbersInTheHistory)
{
    ParaxialLens fixture(singlet());
    const double n = 1.5, c1 = 0.02, c2 = -0.02, t = 5, h = 10;
    const double f = 1 / ((n - 1) * (c1 - c2 + (n - 1) * t * c1 * c2 / n));
    const double na = h / f;
    const double petzval = -1 / ((n - 1) * c1 / n + (1 - n) * c2 / n);
    output_history_set(-1, -1, 0);
    ASSERT_EQ(run("paraxial_constants"), 0);
    EXPECT_EQ(take_output(),
              "PARAXIAL CONSTANTS\n"
              "Effective focal length:   50.847458    Lateral magnification: -5.0847e-19\n"
              "Numerical aperture:        0.196667    Gaussian image height:    4.448576\n"
              "Working F-number:          2.542373    Petzval radius:         -75.000000\n"
              "Lagrange invariant:       -0.874887\n");
    EXPECT_NEAR(f, 50.8474576271, 1e-9);
    // Rows of the history are the printed lines that hold numbers.
    EXPECT_NEAR(get_output_value(1, 1), f, 1e-9);
    EXPECT_NEAR(get_output_value(2, 1), na, 1e-12);
    EXPECT_NEAR(get_output_value(2, 2), f * std::tan(5 * M_PI / 180), 1e-9);
    EXPECT_NEAR(get_output_value(3, 1), 0.5 / na, 1e-9);
    EXPECT_NEAR(get_output_value(3, 2), petzval, 1e-9);
    // The invariant n' u' h' of the image side.
    EXPECT_NEAR(get_output_value(4, 1), -na * f * std::tan(5 * M_PI / 180), 1e-9);
}

// Scaling by lines: the echo of what is scaled, the factor a TO applied, the refusals.
TEST_F(ParaxialCommands, ScalingTypedAsLines)
{
    ParaxialLens fixture(singlet());
    ASSERT_EQ(run("scale_lens_efl to 100"), 0);
    EXPECT_EQ(take_output(),
              "Scaling EFL TO  100.000000\n"
              "Scale factor applied: 1.966666667\n");
    const double k = 100 / 50.8474576271;
    EXPECT_NEAR(surface_table[1].curvature, 0.02 / k, 1e-12);
    EXPECT_NEAR(surface_table[2].curvature, -0.02 / k, 1e-12);
    EXPECT_NEAR(surface_table[1].thickness, 5 * k, 1e-9);
    EXPECT_NEAR(lens.entrance_beam_radius, 10 * k, 1e-9);

    ASSERT_EQ(run("scale_lens_efl by 0.5"), 0);
    EXPECT_EQ(take_output(), "Scaling EFL BY    0.500000\n");
    EXPECT_NEAR(surface_table[1].thickness, 2.5 * k, 1e-9);

    // Surfaces 1 to 1 by 2 (the lens is now k / 2 times the singlet): the curvature of 1
    // halves; its thickness stays, as the range ends before the image.
    const double t1 = surface_table[1].thickness, c2 = surface_table[2].curvature;
    ASSERT_EQ(run("scl srf 1 1 2"), 0);
    EXPECT_EQ(take_output(), "Scaling surfaces 1 to 1 BY    2.000000\n");
    EXPECT_NEAR(surface_table[1].curvature, 0.02 / k, 1e-12);
    EXPECT_EQ(surface_table[1].thickness, t1);
    EXPECT_EQ(surface_table[2].curvature, c2);

    // A value of 0 is refused and nothing changes.
    const double c1 = surface_table[1].curvature;
    for (const char* line : {"scale_lens_efl by 0", "scl efl by 0", "scl srf 1 2 0"}) {
        shown.clear();
        EXPECT_NE(run(line), 0) << line;
        ASSERT_EQ(shown.size(), 1u) << line;
        EXPECT_NE(shown[0].find("The scale value must not be 0."), std::string::npos) << shown[0];
    }
    // A range past the image surface (3) is refused before any record is read.
    shown.clear();
    EXPECT_NE(run("scl srf 2 9 2"), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("The surfaces cannot be scaled"), std::string::npos) << shown[0];
    EXPECT_EQ(surface_table[1].curvature, c1);
    EXPECT_EQ(take_output(), "");

    // A value or factor that is not a finite number leaves the lens as it was: the value is
    // refused as it is given, the factor TO computes (no object height: 0 / 0) before any
    // surface is scaled.
    const double t = surface_table[1].thickness, r = lens.entrance_beam_radius;
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"scale_lens_efl by 1e300*1e300", "The value is not a finite number."},
        {"scl efl by 0*(1e300*1e300)", "The value is not a finite number."},
        {"scl srf 1 2 -1e300*1e300", "The value is not a finite number."},
        {"scale_lens_efl to 100", "The scale factor is not a finite number"},
    };
    lens.object_height = 0;
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_NE(run(c.line), 0) << c.line;
        ASSERT_EQ(shown.size(), 1u) << c.line;
        EXPECT_NE(shown[0].find(c.text), std::string::npos) << shown[0];
        EXPECT_EQ(surface_table[1].curvature, c1) << c.line;
        EXPECT_EQ(surface_table[1].thickness, t) << c.line;
        EXPECT_EQ(lens.entrance_beam_radius, r) << c.line;
        take_output();
    }
}

}  // namespace
}  // namespace vr::test
