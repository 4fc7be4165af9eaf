// The system matrix and the paraxial trace through the special cases they share: mirrors,
// skip links, non-sequential groups, perfect lenses and radial gradient media; each checked
// against a hand calculation or the analytic matrix of the medium.
#include <gtest/gtest.h>

#include <cmath>

#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_trace.h"
#include "optics/trace/system_matrix.h"
#include "paraxial_fixture.h"

namespace vr::test {
namespace {

struct Matrix {
    double h1, h2, w1, w2;
};

Matrix matrix(int first, int last, int section = kSectionY)
{
    Matrix m{};
    EXPECT_EQ(paraxial_system_matrix(section, 0, first, last, &m.h1, &m.h2, &m.w1, &m.w2), 0);
    return m;
}

void expect_singlet_matrix(const Matrix& m)
{
    EXPECT_NEAR(m.h1, 0.9666666667, 1e-10);
    EXPECT_NEAR(m.h2, -3.3333333333, 1e-10);
    EXPECT_NEAR(m.w1, 0.0196666667, 1e-10);
    EXPECT_NEAR(m.w2, 0.9666666667, 1e-10);
}

ParaxialConstants constants(bool x_section = false)
{
    ParaxialConstants k{};
    paraxial_constants(false, x_section, &k, nullptr);
    return k;
}

TEST(SystemMatrix, ConcaveMirrorTurnsTheIndexAndHasPowerMinusTwoNC)
{
    TestLens t;
    t.s.resize(3);
    t.s[0].t = 1e20;
    t.s[1].c = -0.01;  // radius -100
    t.s[1].t = -50;
    t.s[1].mirror = true;
    ParaxialLens fixture(t);
    Matrix m = matrix(1, 1);
    EXPECT_DOUBLE_EQ(m.w1, 0.02);
    EXPECT_EQ(paraxial_arrays.index[1], -1.0);
    EXPECT_DOUBLE_EQ(paraxial_arrays.reduced_thickness[1], 50.0);
    // The trace gives the focal length n'/power of the reflected space, and the Petzval
    // radius of a mirror is half its radius.
    ParaxialConstants k = constants();
    EXPECT_NEAR(k.value[0], -50.0, 1e-9);
    EXPECT_NEAR(k.value[5], -50.0, 1e-9);
    // After the mirror the final ray meets the axis at the focus, 50 in front of the mirror.
    EXPECT_NEAR(paraxial_work.axial_height, 0.0, 1e-9);
}

TEST(SystemMatrix, SkippedSurfacesAndGroupMembersAddNothing)
{
    // The singlet with two extra surfaces between its faces: skipped in one lens, members of
    // a non-sequential group in the other. Both must behave as the plain singlet.
    for (int variant = 0; variant < 2; ++variant) {
        TestLens t;
        t.s.resize(6);
        t.s[0].t = 1e20;
        t.s[1].c = 0.02;
        t.s[1].t = 5;
        t.s[1].n[0] = t.s[1].n[1] = t.s[1].n[2] = 1.5;
        t.s[2].c = 0.3;  // would spoil everything if it were refracting
        t.s[2].n[0] = t.s[2].n[1] = t.s[2].n[2] = 1.9;
        t.s[3].c = -0.4;
        t.s[3].n[0] = t.s[3].n[1] = t.s[3].n[2] = 1.2;
        t.s[4].c = -0.02;
        t.s[4].t = 49.1525423729;
        ParaxialLens fixture(t);
        if (variant == 0) {
            surface_table[2].skip_to_surface = 4;
        } else {
            for (int s = 1; s <= 4; ++s) surface_table[s].group_kind = kGroupNonSequential;
            surface_table[1].group_position = 1;
            surface_table[2].group_position = surface_table[3].group_position = 2;
            surface_table[4].group_position = 3;
        }
        fixture.setup();
        expect_singlet_matrix(matrix(1, 4));
        EXPECT_EQ(paraxial_arrays.power[2], 0.0);
        EXPECT_EQ(paraxial_arrays.power[3], 0.0);
        EXPECT_EQ(paraxial_arrays.index[3], 1.5);
        ParaxialConstants k = constants();
        EXPECT_NEAR(k.value[0], 50.8474576271, 1e-9) << "variant " << variant;
        EXPECT_NEAR(k.value[5], -75.0, 1e-9) << "variant " << variant;
    }
}

TEST(SystemMatrix, PerfectLensHasPowerOneOverFWhateverItsCurvature)
{
    TestLens t;
    t.s.resize(3);
    t.s[0].t = 1e20;
    t.s[1].c = 0.3;
    t.s[1].t = 80;
    ParaxialLens fixture(t);
    PerfectLensRecord perfect{80, 0};
    surface_table[1].perfect_lens = &perfect;
    fixture.setup();
    EXPECT_DOUBLE_EQ(matrix(1, 1).w1, 1.0 / 80);
    EXPECT_NEAR(constants().value[0], 80.0, 1e-9);
    EXPECT_NEAR(paraxial_work.axial_height, 0.0, 1e-9);
    surface_table[1].perfect_lens = nullptr;
}

TEST(SystemMatrix, DiffractiveAndHolographicPowersScaleWithTheWavelength)
{
    // A plane diffractive surface whose r^2 coefficient gives power 0.01 at its design
    // wavelength, and a hologram of one real construction point 100 away used in order -1.
    TestLens t;
    t.s.resize(3);
    t.s[0].t = 1e20;
    t.s[1].t = 100;
    ParaxialLens fixture(t);
    double coefficients[2] = {0, -0.005}, work[2] = {0, -0.005};
    DiffractiveRecord doe{};
    doe.kind = 0;
    doe.count = doe.capacity = 2;
    doe.coefficients = coefficients;
    doe.work_coefficients = work;
    doe.design_wavelength = 0.58756;
    HologramRecord hoe{};
    hoe.point1_z = 100;
    hoe.construction_order = -1;
    hoe.construction_wavelength = 0.58756;
    for (int kind = 0; kind < 2; ++kind) {
        if (kind == 0) {
            surface_table[1].diffractive = &doe;
            surface_table[1].diffraction_order = 1;
        } else {
            surface_table[1].diffractive = nullptr;
            surface_table[1].hologram = &hoe;
        }
        fixture.setup();
        for (int w = 0; w < 2; ++w) {
            const double power = 0.01 * lens.wavelength_table[w].wavelength / 0.58756;
            Matrix m{};
            ASSERT_EQ(paraxial_system_matrix(kSectionY, w, 1, 1, &m.h1, &m.h2, &m.w1, &m.w2), 0);
            EXPECT_NEAR(m.w1, power, 1e-15) << kind << " " << w;
            lens.current_wavelength = w;
            EXPECT_NEAR(constants().value[0], 1 / power, 1e-9) << kind << " " << w;
            lens.current_wavelength = 0;
        }
    }
    surface_table[1].hologram = nullptr;
}

TEST(SystemMatrix, RadialGradientMatchesTheAnalyticMatrix)
{
    // A rod of n(r) = 1.5 + g r^2 between two planes: focusing (g < 0) and defocusing.
    const double n0 = 1.5;
    const double thetas[] = {0.3, 1.0, M_PI, 2.5 * M_PI};
    for (double g : {-0.01, 0.002}) {
        const double kappa = std::sqrt(2 * std::fabs(g) / n0);
        for (double theta : thetas) {
            if (g > 0 && theta > 3) continue;
            TestLens t;
            t.s.resize(4);
            t.s[0].t = 1e20;
            t.s[1].t = theta / kappa;
            t.s[1].n[0] = t.s[1].n[1] = t.s[1].n[2] = n0;
            t.s[2].t = 10;
            ParaxialLens fixture(t);
            GrinRecord grin{};
            grin.kind = 1;
            double row0[25] = {g, g, g};
            double zero[25] = {};
            double* rows[8] = {row0, zero, zero, zero, zero, zero, zero, zero};
            grin.coefficient_grid = rows;
            surface_table[1].grin = &grin;
            fixture.setup();
            Matrix m = matrix(1, 2);
            const double c = g < 0 ? std::cos(theta) : std::cosh(theta);
            const double s = g < 0 ? std::sin(theta) : std::sinh(theta);
            EXPECT_NEAR(m.h1, c, 1e-12) << g << " " << theta;
            EXPECT_NEAR(m.w2, c, 1e-12) << g << " " << theta;
            EXPECT_NEAR(m.w1, g < 0 ? n0 * kappa * s : -n0 * kappa * s, 1e-12) << g << " " << theta;
            EXPECT_NEAR(m.h2, -s / (n0 * kappa), 1e-10) << g << " " << theta;
            EXPECT_NEAR(m.h1 * m.w2 - m.h2 * m.w1, 1.0, 1e-9);
            // The paraxial trace through the same rod: focal length 1 / w1.
            if (std::fabs(m.w1) > 1e-6) {
                EXPECT_NEAR(constants().value[0], 1.0 / m.w1, 1e-7 / std::fabs(m.w1));
            }
            surface_table[1].grin = nullptr;
        }
    }
}

TEST(SystemMatrix, AxialGradientLensAgreesWithItsHandCalculation)
{
    // The singlet with glass of n(z) = 1.5 + 0.01 z along the axis: the reduced thickness is
    // ln(1 + 0.01 t / 1.5) / 0.01 and the second face refracts from the end index 1.55.
    TestLens t = singlet();
    ParaxialLens fixture(t);
    GrinRecord grin{};
    grin.kind = 1;
    double zero[25] = {};
    double nz1[25] = {0.01, 0.01, 0.01};
    double* rows[8] = {zero, zero, zero, zero, nz1, zero, zero, zero};
    grin.coefficient_grid = rows;
    surface_table[1].grin = &grin;
    const double tau = std::log(1 + 0.01 * 5 / 1.5) / 0.01;
    const double p1 = 0.02 * 0.5, p2 = -0.02 * (1 - 1.55);
    const double w1 = p1 + p2 * (1 - tau * p1);
    Matrix m = matrix(1, 2);
    EXPECT_NEAR(m.h1, 1 - tau * p1, 1e-12);
    EXPECT_NEAR(m.h2, -tau, 1e-12);
    EXPECT_NEAR(m.w1, w1, 1e-12);
    EXPECT_NEAR(m.w2, 1 - p2 * tau, 1e-12);
    ParaxialConstants k = constants();
    EXPECT_NEAR(k.value[0], 1 / w1, 1e-9);
    EXPECT_NEAR(k.value[5], -1 / (p1 / 1.5 + p2 / 1.55), 1e-9);
    surface_table[1].grin = nullptr;
}

TEST(ParaxialTrace, TheXSectionUsesTheXCurvatureOfToricSurfaces)
{
    // A cylinder lens: curved only in x. The y section sees two planes, the x section the
    // singlet.
    TestLens t = singlet();
    ParaxialLens fixture(t);
    for (int s = 1; s <= 2; ++s) {
        surface_table[s].curvature_x = surface_table[s].curvature;
        surface_table[s].curvature = 0;
        surface_table[s].toric_kind = 1;
    }
    fixture.setup();
    lens.start_axial_height_x = 10;
    lens.start_chief_height_x = 0;
    EXPECT_NEAR(constants(true).value[0], 50.8474576271, 1e-9);
    EXPECT_NEAR(constants(true).value[5], -75.0, 1e-9);
    expect_singlet_matrix(matrix(1, 2, kSectionX));
    EXPECT_EQ(matrix(1, 2, kSectionY).w1, 0.0);
    // The x factors scale the x-section start heights; the focal length stays.
    paraxial_work.x_aperture_factor = 0.5;
    paraxial_work.x_field_factor = 2;
    ParaxialConstants k = constants(true);
    EXPECT_NEAR(k.value[0], 50.8474576271, 1e-9);
    EXPECT_NEAR(k.value[4], 2 * 4.448576111487662, 1e-6);
    paraxial_work.x_aperture_factor = paraxial_work.x_field_factor = 1;
}

TEST(ParaxialTrace, StartValuesColourWithFewWavelengthsAndTheLagrangeInvariant)
{
    TestLens t = singlet();
    indices_from_abbe(1.5, 40, t.s[1].n);
    ParaxialLens fixture(t);
    ParaxialWork& p = paraxial_work;
    p.listing_mode = kParaxialListChromatic;
    p.trace_wavelength = 0;
    paraxial_trace(false);
    EXPECT_NE(p.chromatic_sum.pac, 0.0);
    EXPECT_NEAR(p.trace_pupil_radius, 10.0, 1e-12);
    EXPECT_NEAR(p.lagrange_invariant, 10 * std::tan(5 * M_PI / 180), 1e-12);  // E u_b n'
    lens.wavelength_count = 2;
    paraxial_trace(false);
    EXPECT_EQ(p.chromatic_sum.pac, 0.0);
    EXPECT_EQ(p.chromatic_sum.slc, 0.0);
    lens.wavelength_count = 3;

    // An axial object point (chief slope 0): H = -u OBH n'.
    lens.object_height = 0;
    lens.start_chief_height = 0;
    paraxial_trace(false);
    EXPECT_EQ(p.lagrange_invariant, 0.0);
    surface_table[0].thickness = 200;
    lens.object_height = 2;
    lens.start_chief_height = 2;  // telecentric chief ray: slope 0
    paraxial_trace(false);
    EXPECT_NEAR(p.lagrange_invariant, -(10.0 / 200) * 2 * 1.0, 1e-15);
    p.listing_mode = 0;
}

}  // namespace
}  // namespace vr::test
