/*
 * Tests two separate things: scaling a lens for a temperature change, and reading a list of test
 * glass radii from a text file. The expansion tests set the lens temperature, call
 * thermal_expand_lens() with the old temperature and compare the global surface table with factors
 * worked out by hand. The file tests write small texts to a private directory and compare both the
 * result code and the global radius list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/test_glass.h"
#include "optics/lens/thermal_expand.h"
#include "tests/lens/lens_fixture.h"

namespace vr {
namespace {

// This form has no division by the curvature, so a flat surface gives 0. It needs |c * y| <= 1.
// For c = 0.02 and y = 10 it gives 2 / (1 + sqrt(0.96)), about 1.0102.
double sphere_sag(int s, double y)
{
    const double c = surface_table[s].curvature;
    return c * y * y / (1 + std::sqrt(1 - c * c * y * y));
}

// Axial separation of the two aperture points of neighbouring spherical surfaces.
double fake_points_distance(int a, int b, double ya, double yb, double, double, double* sa, double* sb,
                            double* dx, double* dy, double* dz)
{
    *sa = sphere_sag(a, ya);
    *sb = sphere_sag(b, yb);
    *dx = 0;
    *dy = yb - ya;
    *dz = surface_table[a].thickness + *sb - *sa;
    // With equal aperture heights dy is 0, and the result is the edge length of the space between
    // the surfaces.
    return std::hypot(*dy, *dz);
}

class ThermalExpansion : public LensFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that it cannot undo the service and lens values set
        // below.
        LensFixture::SetUp();
        lens_services.surface_points_distance = fake_points_distance;
        lens.image_surface = 3;
        // The coefficient is in units of 1e-7 per degree: 71 stands for 71e-7.
        auto glass = [](int s, double tce) {
            pad_glass_name("N-BK7", surface_table[s].glass_name);
            surface_table[s].medium_kind = kMediumCatalogGlass;
            surface_table[s].tce = tce;
        };
        glass(1, 71);
        surface_table[1].curvature = 0.02;
        surface_table[1].thickness = 5;
        surface_table[1].aperture_radius = 10;
        surface_table[1].aperture_kind = kApertureGiven;
        surface_table[2].curvature = -0.02;
        surface_table[2].thickness = 40;
        surface_table[2].aperture_radius = 10;
        surface_table[2].aperture_kind = kApertureGiven;
        set_glass = glass;
    }
    void (*set_glass)(int, double) = nullptr;
};

TEST_F(ThermalExpansion, SingletInAir)
{
    lens.temperature = 30.0;
    thermal_expand_lens(20.0);
    // Ten degrees give a factor of 1.000071. Lengths are multiplied by it and curvatures, being
    // inverse lengths, divided.
    const double a = 1 + 10 * 71e-7;
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 0.02 / a);
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, -0.02 / a);
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 5 * a);
    EXPECT_DOUBLE_EQ(surface_table[1].aperture_radius, 10 * a);
    EXPECT_DOUBLE_EQ(surface_table[2].aperture_radius, 10 * a);
    // The spacer behind grows by its edge length (sags at the new curvatures) times 2.36e-4.
    const double c2 = -0.02 / a;
    const double sag2 = c2 * (10 * a) * (10 * a) / (1 + std::sqrt(1 - c2 * c2 * 100 * a * a));
    // Surface 3 is flat, so the edge is 40 - sag2, about 41.01. Its growth of about 0.0097 is
    // added to the centre thickness.
    EXPECT_NEAR(surface_table[2].thickness, 40 + (40 - sag2) * 10 * 236e-7, 1e-12);
    EXPECT_EQ(surface_table[3].thickness, 0.0);
}

// Surface 2 touches both glasses, so its curvature and aperture take the mean of the two factors,
// 0.999858 and 0.99982. A thickness lies in one glass and takes that factor alone.
TEST_F(ThermalExpansion, CementedSurfaceTakesTheMeanFactor)
{
    set_glass(2, 90);  // surface 2 now starts a second glass: a cemented doublet
    surface_table[2].thickness = 3;
    surface_table[3].curvature = -0.01;
    lens.image_surface = 4;
    lens.temperature = 0.0;
    thermal_expand_lens(20.0);
    const double a1 = 1 - 20 * 71e-7;
    const double a2 = 1 - 20 * 90e-7;
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, -0.02 / ((a1 + a2) / 2));
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 3 * a2);
    EXPECT_DOUBLE_EQ(surface_table[2].aperture_radius, 10 * ((a1 + a2) / 2));
    EXPECT_DOUBLE_EQ(surface_table[3].curvature, -0.01 / a2);
}

TEST_F(ThermalExpansion, SolvesAndShapes)
{
    surface_table[1].curvature_solve_kind = kCurvaturePU;  // left to its solve
    surface_table[2].curvature_solve_kind = kCurvatureRTF; // becomes plain and expands
    ASSERT_EQ(set_asphere_kind(1, kAsphereStandard, 0), 0);
    ASSERT_EQ(set_asphere_kind(2, kAsphereStandard, 0), 0);
    double* solved = surface_table[1].asphere->coefficients;
    double* plain = surface_table[2].asphere->coefficients;
    for (int k = 0; k < 6; ++k) solved[k] = plain[k] = 1.0;
    // Cleared here so that the 1 found at the end must come from the expansion.
    surface_table[2].asphere->changed = 0;
    lens.temperature = 120.0;
    thermal_expand_lens(20.0);
    const double a = 1 + 100 * 71e-7;
    // A PU solve determines the curvature, so the expansion does not scale it.
    EXPECT_EQ(surface_table[1].curvature, 0.02);
    EXPECT_EQ(solved[3], 1.0);  // the solved surface keeps its shape data too
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvatureGiven);
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, -0.02 / a);
    // Coefficient k of an even polynomial scales as length^(1 - 2k).
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(plain[k], std::pow(a, 1 - 2 * k)) << k;
    EXPECT_EQ(surface_table[2].asphere->changed, 1);
}

TEST_F(ThermalExpansion, DiagnosticLines)
{
    lens_services.diagnostics_on = [] { return true; };
    lens.temperature = 25.0;
    thermal_expand_lens(20.0);
    // The order matters: the air spaces come after all curvatures and apertures, because their
    // edge lengths are taken from the expanded surfaces.
    EXPECT_EQ(printed,
              "Expand TH[1]\nExpand RD[1] (not cemented)\nExpand AP[1]\n"
              "Expand RD[2] (not cemented)\nExpand AP[2]\n"
              "Expand TH[0] (air space)\nExpand TH[2] (air space)\nExpand TH[3] (air space)\n");
}

class TestGlassList : public LensFixture {
protected:
    std::string write(const char* text)
    {
        const std::string path = private_dir + "/plates.txt";
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before the path is returned. Each call replaces the previous text.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(TestGlassList, ReadsRadiiAndSkipsComments)
{
    struct Case {
        const char* text;
        int result;
        std::vector<std::int32_t> radii;
    };
    // Radii are kept as integers in units of 1e-4, so 12.5 becomes 125000. The first number is the
    // count, yet it does not limit the list: the second case announces 2 and gets five. A bad
    // number stops the reading but keeps the radii before it. 300000 would become 3e9, which does
    // not fit 32 bits.
    const Case cases[] = {
        {"3\n12.5\n-40 // plate B\n100\n", 0, {125000, -400000, 1000000}},
        {"2\n1\n2\n3\n4\n5\n", 0, {10000, 20000, 30000, 40000, 50000}},
        {"2\n/* 7\n8 */ 9\n10\n", 0, {90000, 100000}},
        {"3\n// 55\n0.00005\n-0.00005\n", 0, {1, -1}},  // rounded half away from zero
        {"3\n12.5\nR=12.5\n40\n", kMsgTestGlassBadNumber, {125000}},
        {"count\n1\n", 0, {}},  // a line without a digit does not count
        {"n=3\n1\n", kMsgTestGlassBadNumber, {}},
        {"2\n2e9\n300000\n5\n", 0, {50000}},  // too large to keep: skipped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_test_glass_file(write(c.text)), c.result) << c.text;
        EXPECT_EQ(test_glass_radii, c.radii) << c.text;
    }
    // The last case left a radius in the global list, so this also shows that a missing file
    // empties it.
    EXPECT_EQ(read_test_glass_file(private_dir + "/missing.txt"), kMsgTestGlassMissing);
    EXPECT_TRUE(test_glass_radii.empty());
}

}  // namespace
}  // namespace vr
