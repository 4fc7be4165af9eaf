// Scaling a lens to a focal length, image height or f-number, or by a factor: every length of
// the lens follows, coefficients by the power of length their term carries, and a partial
// range tied to surfaces before it is refused with nothing changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_trace.h"
#include "optics/trace/scale_lens.h"
#include "paraxial_fixture.h"

namespace vr::test {
namespace {

ParaxialLens* current = nullptr;
int setup_hook()
{
    current->setup();
    return 0;
}

// Points lens setup at the fixture for the test's lifetime.
struct SetupHook {
    explicit SetupHook(ParaxialLens& f)
    {
        current = &f;
        paraxial_services.lens_setup = setup_hook;
    }
    ~SetupHook() { paraxial_services.lens_setup = nullptr; }
};

int scale(int kind, bool by, int first, int last, double value, StringOutput* out = nullptr)
{
    const double args[5] = {static_cast<double>(kind), by ? 1.0 : 0.0, static_cast<double>(first),
                            static_cast<double>(last), value};
    return scale_lens_run(0, args, 5, out ? &out->out : nullptr);
}

double focal_length()
{
    ParaxialConstants k{};
    paraxial_constants(false, false, &k, nullptr);
    return k.value[0];
}

TEST(ScaleLens, ToAFocalLengthScalesEveryLengthAndReportsTheFactor)
{
    ParaxialLens fixture(singlet());
    SetupHook hook(fixture);
    surface_table[1].aperture_radius = 10;
    StringOutput out;
    EXPECT_EQ(scale(kScaleFocalLength, false, 0, 0, 100, &out), 0);
    EXPECT_EQ(out.text, "<-1981>EFL TO  100.000000\n<-1982:1.966666667>\n");
    EXPECT_NEAR(1 / surface_table[1].curvature, 98.3333333333, 1e-9);
    EXPECT_NEAR(1 / surface_table[2].curvature, -98.3333333333, 1e-9);
    EXPECT_NEAR(surface_table[1].thickness, 9.8333333333, 1e-9);
    EXPECT_NEAR(surface_table[2].thickness, 49.1525423729 * 1.9666666667, 1e-7);
    EXPECT_NEAR(surface_table[1].aperture_radius, 19.666666667, 1e-8);
    EXPECT_NEAR(lens.entrance_beam_radius, 19.666666667, 1e-8);
    EXPECT_NEAR(focal_length(), 100.0, 1e-9);

    // The short form of the command does the same.
    StringOutput again;
    const double args[3] = {0, 0, 50.8474576271};
    EXPECT_EQ(scale_lens_run(kRowScaleEfl, args, 3, &again.out), 0);
    EXPECT_NEAR(focal_length(), 50.8474576271, 1e-8);
    EXPECT_NEAR(surface_table[1].thickness, 5.0, 1e-9);
}

TEST(ScaleLens, ByAFactorScalesCoefficientsByTheirPowerOfLength)
{
    ParaxialLens fixture(singlet());
    SetupHook hook(fixture);
    struct Case {
        int kind;
        double expected[6];  // factor of coefficients 0..5 when the lens is scaled by 2
    };
    const Case cases[] = {
        {kAsphereStandard, {2, 0.5, 0.125, 1.0 / 32, 1.0 / 128, 1.0 / 512}},
        {kAsphereASR, {2, 0.5, 0.125, 1.0 / 32, 1.0 / 128, 1.0 / 512}},
        {kAsphereARA, {2, 1, 0.5, 0.25, 0.125, 1.0 / 16}},
        {kAsphereISR, {0.25, 0.125, 1.0 / 16, 1.0 / 32, 1.0 / 64, 1.0 / 128}},
        {kAsphereTRX, {0.25, 0.125, 1.0 / 16, 1.0 / 32, 1.0 / 64, 1.0 / 128}},
        {kAsphereBIC, {0.25, 0.25, 0.125, 0.125, 1.0 / 16, 1.0 / 16}},
        {kAsphereCNR, {1, 0.25, 0.125, 1.0 / 16, 1.0 / 32, 1.0 / 64}},
        {kAsphereZSR, {1, 1, 1, 1, 1, 1}},
    };
    double coefficients[6], work[6];
    AsphereRecord a{};
    a.capacity = a.count = 6;
    a.coefficients = coefficients;
    a.work_coefficients = work;
    surface_table[2].asphere = &a;
    for (const Case& c : cases) {
        for (double& v : coefficients) v = 1.0;
        a.kind = static_cast<std::uint8_t>(c.kind);
        a.changed = 0;
        ASSERT_EQ(scale(kScaleSurfaces, true, 2, 2, 2.0), 0);
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(coefficients[k], c.expected[k]) << "kind " << c.kind << " k " << k;
        EXPECT_EQ(a.changed, 1);
        surface_table[2].curvature = -0.02;
    }
    surface_table[2].asphere = nullptr;

    // The other records of a surface.
    CoordinateRecord coords{};
    coords.decenter_y = 1;
    coords.tilt_a = 3;
    coords.tilt_origin_z = 0.5;
    SpecialApertureEntry entry{};
    for (int v = 0; v < 9; ++v) entry.values[v] = 1;
    PerfectLensRecord perfect{40, 1};
    BoundaryVertex vertices[2] = {{1, 2, 3, 0}, {1, 2, 3, -1}};
    BoundaryRecord boundary{2, 0, vertices, nullptr};
    double dfr[3] = {1, 1, 1}, dfr_work[3];
    DiffractiveRecord doe{};
    doe.kind = 0;
    doe.count = doe.capacity = 3;
    doe.coefficients = dfr;
    doe.work_coefficients = dfr_work;
    SurfaceRecord& s = surface_table[1];
    s.coordinates = &coords;
    s.special_apertures = &entry;
    s.special_aperture_count = 1;
    s.perfect_lens = &perfect;
    s.boundary = &boundary;
    s.diffractive = &doe;
    s.curvature_x = 0.04;  // a cylinder's curved section
    s.aperture_radius = -3;
    ASSERT_EQ(scale(kScaleSurfaces, true, 1, 1, 2.0), 0);
    EXPECT_EQ(coords.decenter_y, 2);
    EXPECT_EQ(coords.tilt_a, 3);
    EXPECT_EQ(coords.tilt_origin_z, 1);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(entry.values[v], 2);
    EXPECT_EQ(entry.values[8], 1);  // the rotation angle
    EXPECT_EQ(perfect.focal_length, 80);
    EXPECT_EQ(vertices[0].z, 6);
    EXPECT_EQ(vertices[1].z, 3);  // undefined vertex
    EXPECT_EQ(dfr[0], 2);
    EXPECT_EQ(dfr[1], 0.5);
    EXPECT_EQ(dfr[2], 0.125);
    EXPECT_EQ(s.curvature_x, 0.02);
    EXPECT_EQ(s.aperture_radius, 6);
    EXPECT_EQ(s.thickness, 5);  // the last surface of a partial range keeps its thickness
    s.coordinates = nullptr;
    s.special_apertures = nullptr;
    s.special_aperture_count = 0;
    s.perfect_lens = nullptr;
    s.boundary = nullptr;
    s.diffractive = nullptr;
}

// A lens of six surfaces in air and glass for the range checks.
TestLens six_surfaces()
{
    TestLens t;
    t.s.resize(8);
    t.s[0].t = 1e20;
    for (int s = 1; s <= 6; ++s) {
        t.s[s].c = (s % 2 ? 1.0 : -1.0) / (40.0 + s);
        t.s[s].t = 4;
        if (s % 2) t.s[s].n[0] = t.s[s].n[1] = t.s[s].n[2] = 1.6;
    }
    t.s[6].t = 30;
    return t;
}

TEST(ScaleLens, PartialRangesTiedToEarlierSurfacesAreRefused)
{
    struct Case {
        const char* what;
        void (*tie)(SurfaceRecord& s);
        int result;
    };
    const Case cases[] = {
        {"curvature pickup from surface 1",
         [](SurfaceRecord& s) {
             s.curvature_solve_kind = kCurvaturePickup;
             s.curvature_pickup_surface = 1;
         },
         kScaleRefused},
        {"curvature pickup from inside the range",
         [](SurfaceRecord& s) {
             s.curvature_solve_kind = kCurvaturePickupReversed;
             s.curvature_pickup_surface = 3;
         },
         0},
        {"angle solve", [](SurfaceRecord& s) { s.curvature_solve_kind = kCurvaturePU; }, kScaleRefused},
        {"height solve", [](SurfaceRecord& s) { s.thickness_solve_kind = kThicknessPY; }, kScaleRefused},
        {"second length source before the range",
         [](SurfaceRecord& s) {
             s.thickness_solve_kind = kThicknessLN;
             s.thickness_pickup_surface = 3;
             s.thickness_pickup_surface2 = 2;
         },
         kScaleRefused},
        {"aperture pickup from surface 2",
         [](SurfaceRecord& s) {
             s.aperture_kind = kAperturePickup;
             s.aperture_pickup_surface = 2;
         },
         kScaleRefused},
        {"fixed thickness", [](SurfaceRecord& s) { s.thickness_solve_kind = kThicknessFixed; }, kScaleRefused},
    };
    for (const Case& c : cases) {
        ParaxialLens fixture(six_surfaces());
        SetupHook hook(fixture);
        c.tie(surface_table[4]);
        const double before = surface_table[3].curvature;
        EXPECT_EQ(scale(kScaleSurfaces, true, 3, 5, 2.0), c.result) << c.what;
        EXPECT_EQ(surface_table[3].curvature, c.result == 0 ? before / 2 : before) << c.what;
    }

    // The same ties are allowed when the whole lens is scaled; a gradient medium never is.
    {
        ParaxialLens fixture(six_surfaces());
        SetupHook hook(fixture);
        surface_table[4].curvature_solve_kind = kCurvaturePickup;
        surface_table[4].curvature_pickup_surface = 1;
        EXPECT_EQ(scale(kScaleSurfaces, true, 0, 0, 2.0), 0);
        GrinRecord grin{};
        surface_table[2].grin = &grin;
        EXPECT_EQ(scale(kScaleFocalLength, true, 0, 0, 2.0), kScaleRefused);
        surface_table[2].grin = nullptr;
    }

    // Surfaces 2 to 4 scale the thicknesses of 2 and 3, not the space behind 4; the range may
    // be given in either order; a scale of 0 is refused.
    ParaxialLens fixture(six_surfaces());
    SetupHook hook(fixture);
    EXPECT_EQ(scale(kScaleSurfaces, true, 4, 2, 3.0), 0);
    EXPECT_EQ(surface_table[2].thickness, 12);
    EXPECT_EQ(surface_table[3].thickness, 12);
    EXPECT_EQ(surface_table[4].thickness, 4);
    EXPECT_EQ(surface_table[1].thickness, 4);
    EXPECT_EQ(scale(kScaleSurfaces, true, 1, 2, 0.0), kScaleValueZero);
    EXPECT_EQ(scale(kScaleSurfaces, true, 1, 99, 2.0), kScaleRefused);  // beyond the lens
    EXPECT_EQ(surface_table[1].thickness, 4);
}

TEST(ScaleLens, ToAnFNumberAndAnImageHeight)
{
    {
        // Aperture given as an f-number: set exactly, apertures by old/new.
        ParaxialLens fixture(singlet());
        SetupHook hook(fixture);
        lens.aperture_spec_kind = 4;
        lens.f_number = 2.5;
        surface_table[1].aperture_radius = 10;
        surface_table[2].aperture_radius = 9;
        StringOutput out;
        EXPECT_EQ(scale(kScaleFNumber, false, 0, 0, 5.0, &out), 0);
        EXPECT_EQ(lens.f_number, 5.0);
        EXPECT_DOUBLE_EQ(surface_table[1].aperture_radius, 5.0);
        EXPECT_DOUBLE_EQ(surface_table[2].aperture_radius, 4.5);
        EXPECT_EQ(out.text, "<-1981>FNB TO    5.000000\n<-1982:2>\n");
    }
    {
        // Aperture given as the entrance beam: an object at infinity needs EBR = F / (2 N).
        ParaxialLens fixture(singlet());
        SetupHook hook(fixture);
        EXPECT_EQ(scale(kScaleFNumber, false, 0, 0, 5.0), 0);
        EXPECT_NEAR(lens.entrance_beam_radius, 50.8474576271 / 10, 1e-9);
        ParaxialConstants k{};
        paraxial_constants(false, false, &k, nullptr);
        EXPECT_NEAR(k.value[2], 5.0, 1e-9);
        // BY 2 makes the f-number half as large.
        EXPECT_EQ(scale(kScaleFNumber, true, 0, 0, 2.0), 0);
        paraxial_constants(false, false, &k, nullptr);
        EXPECT_NEAR(k.value[2], 2.5, 1e-9);
    }
    {
        // Field given as an angle: TO an image height sets the angle that gives it.
        ParaxialLens fixture(singlet());
        SetupHook hook(fixture);
        EXPECT_EQ(scale(kScaleImageHeight, false, 0, 0, 8.0), 0);
        ParaxialConstants k{};
        paraxial_constants(false, false, &k, nullptr);
        EXPECT_NEAR(k.value[4], 8.0, 1e-9);
        EXPECT_NEAR(std::tan(lens.field_angle), 8.0 / 50.8474576271, 1e-12);
    }
}

}  // namespace
}  // namespace vr::test
