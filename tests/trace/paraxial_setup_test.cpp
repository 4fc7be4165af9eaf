// The paraxial set-up values against a y-nu trace written here from the textbook refraction and
// transfer equations, for an object at infinity and at finite distances, and the pending edits
// of the setup sheet: a magnification to reach, a new image distance, an object moved.
#include <gtest/gtest.h>

#include <cmath>

#include "optics/lens/lens_setup.h"
#include "optics/trace/paraxial_media.h"
#include "optics/trace/paraxial_setup.h"
#include "optics/trace/system_matrix.h"
#include "paraxial_fixture.h"

namespace vr::test {
namespace {

// First-order quantities of surfaces 1 .. image - 1 with the object at distance T in front of
// surface 1 (y-nu trace, the indices of the test lens at wavelength w).
struct Conjugates {
    double efl, bfl, image_distance, magnification;
};

Conjugates conjugates(const TestLens& t, double T, int w = 0)
{
    const int image = static_cast<int>(t.s.size()) - 1;
    auto trace = [&](double y, double nu) {
        double n = 1.0;
        for (int s = 1; s < image; ++s) {
            const double np = t.s[s].n[w];
            nu -= y * (np - n) * t.s[s].c;
            n = np;
            if (s < image - 1) y += t.s[s].t * nu / n;
        }
        return std::pair<double, double>{y, nu / n};  // height at the last surface, slope after it
    };
    Conjugates c{};
    auto [y, u] = trace(1.0, 0.0);
    c.efl = -1.0 / (u * 1.0);  // n' = 1 behind every test lens here
    c.bfl = -y / u;
    // A ray from the axial object point reaching surface 1 at height 1.
    const double u0 = 1.0 / T;
    auto [yf, uf] = trace(1.0, u0);
    c.image_distance = -yf / uf;
    c.magnification = u0 / uf;
    return c;
}

// Lens setup as the sheet's edits run it: counted, and nothing else changes here.
int setup_runs = 0;
int counting_setup()
{
    ++setup_runs;
    return 0;
}

class ParaxialSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup_runs = 0;
        saved = paraxial_services;
        paraxial_services.lens_setup = counting_setup;
        paraxial_setup_edits = ParaxialSetupEdits{};
    }
    void TearDown() override
    {
        paraxial_services = saved;
        paraxial_setup_edits = ParaxialSetupEdits{};
        free_paraxial_arrays();
    }
    ParaxialServices saved;
};

TEST_F(ParaxialSetup, ValuesMatchTheYNuTraceAtInfiniteAndFiniteConjugates)
{
    struct Case {
        const char* name;
        double object_distance;
    } cases[] = {{"infinity", 1e20}, {"far", 400.0}, {"near", 120.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestLens t = singlet();
        t.s[0].t = k.object_distance;
        ParaxialLens fixture(t);
        fixture.setup();
        ASSERT_EQ(compute_paraxial_setup(), 0);
        const ParaxialSetupValues& v = paraxial_setup_values;
        const Conjugates c = conjugates(t, k.object_distance);
        EXPECT_NEAR(v.focal_length, c.efl, 1e-9);
        EXPECT_NEAR(v.focal_length, 50.847457627, 1e-8);
        EXPECT_FALSE(v.afocal_system);
        EXPECT_NEAR(v.image_distance, c.image_distance, 1e-8 * std::fabs(c.image_distance));
        EXPECT_NEAR(v.magnification, c.magnification, 1e-9 * std::fabs(c.magnification) + 1e-30);
        EXPECT_NEAR(v.image_height, v.object_height * c.magnification, 1e-9 * std::fabs(v.image_height) + 1e-30);
        EXPECT_EQ(v.object_distance, k.object_distance);
        // The image lies f' behind the rear principal point, whatever the conjugates: the
        // rear principal point sits at BFL - EFL behind the last surface.
        EXPECT_NEAR(v.rear_focal, c.bfl - c.efl, 1e-8);
        EXPECT_NEAR(v.rear_principal, c.image_distance - (c.bfl - c.efl), 1e-7);
        EXPECT_NEAR(v.lens_length, 5.0, 1e-12);
        EXPECT_NEAR(v.petzval_radius, -75.0, 1e-9);
        EXPECT_EQ(setup_runs, 0);
    }
}

TEST_F(ParaxialSetup, ApertureAndFieldValuesOfTheSingletAtInfinity)
{
    ParaxialLens fixture(singlet());
    fixture.setup();
    ASSERT_EQ(compute_paraxial_setup(), 0);
    const ParaxialSetupValues& v = paraxial_setup_values;
    // NA' = EBR / f for an object at infinity (u' = -y/f), F-number = f / (2 EBR).
    EXPECT_NEAR(v.na_image, 10.0 / 50.847457627, 1e-9);
    EXPECT_NEAR(v.f_number, 50.847457627 / 20.0, 1e-8);
    EXPECT_NEAR(v.image_slope, -10.0 / 50.847457627, 1e-9);
    EXPECT_NEAR(v.field_angle, 5.0, 1e-9);
    // The Lagrange invariant n u h of the chief ray against the marginal ray: -EBR tan(5 deg).
    EXPECT_NEAR(v.invariant, -10.0 * std::tan(5.0 * M_PI / 180.0), 1e-9);
}

TEST_F(ParaxialSetup, PendingEditsMoveTheObjectAndTheImagePlane)
{
    // A magnification of -1 puts the object at 2f in front of the first principal point and
    // the image plane at the conjugate; both moves run lens setup.
    {
        ParaxialLens fixture(singlet());
        fixture.setup();
        paraxial_setup_edits.magnification_changed = true;
        paraxial_setup_edits.magnification = -1.0;
        ASSERT_EQ(compute_paraxial_setup(), 0);
        const ParaxialSetupValues& v = paraxial_setup_values;
        EXPECT_NEAR(v.magnification, -1.0, 1e-12);
        const Conjugates c = conjugates(singlet(), surface_table[0].thickness);
        EXPECT_NEAR(c.magnification, -1.0, 1e-9);
        EXPECT_NEAR(surface_table[2].thickness, c.image_distance, 1e-8);
        // Both conjugates lie 2f from their principal points.
        EXPECT_NEAR(v.front_principal, 2.0 * v.focal_length, 1e-7);
        EXPECT_NEAR(v.rear_principal, 2.0 * v.focal_length, 1e-7);
        EXPECT_FALSE(paraxial_setup_edits.magnification_changed);
        EXPECT_FALSE(paraxial_setup_edits.object_distance_changed);
        EXPECT_EQ(setup_runs, 2);
    }
    // A new image distance of 80 behind the last surface moves the object to its conjugate.
    {
        setup_runs = 0;
        ParaxialLens fixture(singlet());
        fixture.setup();
        paraxial_setup_edits.image_distance_changed = true;
        paraxial_setup_edits.image_distance = 80.0;
        ASSERT_EQ(compute_paraxial_setup(), 0);
        const Conjugates c = conjugates(singlet(), surface_table[0].thickness);
        EXPECT_NEAR(c.image_distance, 80.0, 1e-8);
        EXPECT_NEAR(paraxial_setup_values.image_distance, 80.0, 1e-8);
        EXPECT_FALSE(paraxial_setup_edits.image_distance_changed);
        EXPECT_EQ(setup_runs, 1);
    }
}

TEST_F(ParaxialSetup, AfocalTelescopeTakesTheAngularMagnification)
{
    // Two thin-ish lenses of f 100 and 50, 150 apart: the matrix has no power.
    TestLens t;
    t.s.resize(6);
    t.s[0].t = 1e20;
    t.s[1].c = 1.0 / 100;  // plano-convex, n 1.5: f = 200 ... made 100 by the second face
    t.s[1].t = 0;
    t.s[1].n[0] = t.s[1].n[1] = t.s[1].n[2] = 1.5;
    t.s[2].c = -1.0 / 100;
    t.s[2].t = 150;
    t.s[3].c = 1.0 / 50;
    t.s[3].t = 0;
    t.s[3].n[0] = t.s[3].n[1] = t.s[3].n[2] = 1.5;
    t.s[4].c = -1.0 / 50;
    t.s[4].t = 10;
    t.stop = 1;
    ParaxialLens fixture(t);
    fixture.setup();
    ASSERT_EQ(compute_paraxial_setup(), 0);
    const ParaxialSetupValues& v = paraxial_setup_values;
    EXPECT_TRUE(v.afocal_system);
    // w2 of a Keplerian telescope is -f1/f2.
    EXPECT_NEAR(v.magnification, -2.0, 1e-9);
    EXPECT_EQ(v.focal_length, 0.0);
    EXPECT_EQ(v.front_focal, 0.0);
}

}  // namespace
}  // namespace vr::test
