// Listings of the paraxial code in their exact layout. Messages appear as "<n>" (their texts
// live in the message file), reals in the standard output format. The expected numbers were
// worked out by hand for the thin singlet (y-nu and Welford's sums) and checked with a
// separate desk calculation.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "optics/trace/paraxial_constants.h"
#include "optics/trace/paraxial_trace.h"
#include "paraxial_fixture.h"

namespace vr::test {
namespace {

std::string listing(int row, std::initializer_list<double> args)
{
    StringOutput s;
    std::vector<double> a(args);
    aberration_listing_run(row, a.data(), static_cast<int>(a.size()), &s.out);
    return s.text;
}

TEST(ParaxialListing, RayDataRowsOfTheSinglet)
{
    ParaxialLens fixture(singlet());
    // Surfaces 0 to 2: argument 1 is 0 and argument 2 is 2, so the range starts at surface 0.
    // Surface 1 has air in front of it and starts a new group of rows.
    EXPECT_EQ(listing(kRowParaxialRays, {0, 0, 2, 0, 0, 0, 0}),
              "<-1960>\n"
              "<-1965>\n"
              "  0       --       1.0000e-19   1.0000e-19  -8.7489e+18    0.087489    0.087489\n"
              "\n"
              "  1    10.000000   -0.066667    0.200000      --        0.058326    0.087489\n"
              "  2     9.666667   -0.196667   -0.260000    0.291629    0.084572    0.052493\n");
}

TEST(ParaxialListing, ThirdOrderRowsAndSumOfTheSinglet)
{
    ParaxialLens fixture(singlet());
    const std::string rows =
        "  1    -0.045198   -0.019771   -0.008649   -0.012973   -0.009458\n"
        "  2    -0.569014    0.114882   -0.023194   -0.012973    0.007302\n";
    const std::string sums = "<-1971>    -0.614212    0.095111   -0.031843   -0.025947   -0.002156\n";
    EXPECT_EQ(listing(kRowThirdOrder, {1, 0, 0, 0}), "<-1962>\n<-1967>\n" + rows + sums);
    // Arguments 0, 0, 0: only the sum row.
    EXPECT_EQ(listing(kRowThirdOrder, {0, 0, 0, 0}), "<-1962>\n<-1967>\n" + sums);
    // A range that stops before the image has no sum row.
    EXPECT_EQ(listing(kRowThirdOrder, {0, 2, 2, 0}), "<-1962>\n<-1967>\n" + rows.substr(rows.find("  2")));
}

TEST(ParaxialListing, ChromaticAndPupilRowsOfTheSinglet)
{
    // Glass of nd 1.5 and vd 50; listed colour = -C times the chromatic scale -1/u'.
    TestLens t = singlet();
    indices_from_abbe(1.5, 50, t.s[1].n);
    ParaxialLens fixture(t);
    EXPECT_EQ(listing(kRowChromatic, {1, 0, 0}),
              "<-1961>\n<-1966>\n"
              "  1    -0.067797   -0.033898   -0.029657   -0.014829\n"
              "  2    -0.127797   -0.063898    0.025802    0.012901\n"
              "<-1971>    -0.195593   -0.097797   -0.003855   -0.001928\n");
    // The chief ray crosses the axis at surface 1, whose pupil terms are exactly 0.
    EXPECT_EQ(listing(kRowPupil, {1, 0, 0, 0}),
              "<-1975>\n<-1976>\n"
              "  1       --          --          --        0.068966\n"
              "  2    -0.000488    0.002419   -0.011981   -0.090081\n"
              "<-1971>    -0.000488    0.002419   -0.011981   -0.021116\n");
}

// The listing with every number replaced by "#" and runs of blanks made one.
std::string skeleton(const std::string& text)
{
    static const std::regex number("-?[0-9]+\\.[0-9]+(e[+-][0-9]+)?|--");
    static const std::regex blanks(" +");
    static const std::regex line_end(" \\n");
    return std::regex_replace(std::regex_replace(std::regex_replace(text, number, "#"), blanks, " "), line_end, "\n");
}

TEST(ParaxialListing, HigherOrderLayouts)
{
    ParaxialLens fixture(singlet());
    EXPECT_EQ(skeleton(listing(kRowFifthOrder, {1, 0, 0, 0})),
              "<-1963>\n<-1968>\n"
              " 1 # # # # # #\n # # # # # #\n"
              " 2 # # # # # #\n # # # # # #\n"
              "<-1971> # # # # # #\n # # # # # #\n");
    EXPECT_EQ(skeleton(listing(kRowFifthParts, {1, 0, 0, 0})),
              "<-1963>\n<-2122>\n"
              " 1<-2120> # # # # # #\n <-2121> # # # # # #\n <-2120> # # # # # #\n <-2121> # # # # # #\n"
              "\n"
              " 2<-2120> # # # # # #\n <-2121> # # # # # #\n <-2120> # # # # # #\n <-2121> # # # # # #\n"
              "<-2123><-2120> # # # # # #\n <-2121> # # # # # #\n <-2120> # # # # # #\n <-2121> # # # # # #\n");
    EXPECT_EQ(skeleton(listing(kRowSeventhOrder, {1, 0, 0, 0})),
              "<-1964>\n<-1969>\n 1 # # # # # #\n 2 # # # # # #\n<-1971> # # # # # #\n");
    // The x section has its own title and header and names its two factors.
    EXPECT_EQ(skeleton(listing(kRowParaxialRays, {0, 0, 0, 1, 0.5, 2, 0})),
              "<-2086>\n<-2088> #<-2089> #\n<-2087>\n 3 # # # # # #\n");
}

TEST(ParaxialListing, ConstantsOfTheSinglet)
{
    ParaxialLens fixture(singlet());
    StringOutput s;
    const double args[4] = {0, 0, 0, 0};
    EXPECT_EQ(paraxial_constants_command_run(args, 4, &s.out), 0);
    EXPECT_EQ(s.text,
              "<-1973>\n"
              "<-1991>   50.847458<-1996>  -5.0847e-19\n"
              "<-2076>    0.196667<-1993>    4.448576\n"
              "<-1992>    2.542373<-1995>  -75.000000\n"
              "<-2111>   -0.874887\n");
}

TEST(ParaxialListing, WavelengthSuffixConfigurationNoteAndSpecialSurfaceWarning)
{
    TestLens t = singlet();
    indices_from_abbe(1.5, 50, t.s[1].n);
    ParaxialLens fixture(t);
    lens.current_configuration = 2;
    std::string text = listing(kRowThirdOrder, {0, 0, 0, 2});
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "<-1962> (WAVELENGTH 2)\n");
    EXPECT_NE(text.find("<-415:2>\n<-1967>\n"), std::string::npos);
    EXPECT_EQ(lens.current_wavelength, 0);  // restored
    // At wavelength 2 the index is higher, so the spherical sum differs from wavelength 1.
    std::string first = listing(kRowThirdOrder, {0, 0, 0, 1});
    EXPECT_NE(first.substr(first.find("<-1971>")), text.substr(text.find("<-1971>")));
    EXPECT_EQ(first.find("<-2079>"), std::string::npos);

    // Out-of-range wavelength numbers are ignored, never used as an index.
    EXPECT_EQ(listing(kRowThirdOrder, {0, 0, 0, 9}), first);
    EXPECT_EQ(listing(kRowThirdOrder, {0, 0, 0, -3}), first);

    SplineRecord spline{};
    surface_table[2].spline = &spline;
    text = listing(kRowChromatic, {1, 0, 0});
    EXPECT_EQ(text.substr(text.size() - 8), "<-2079>\n");
    surface_table[2].spline = nullptr;
}

TEST(ParaxialListing, AfocalSystemAndRecordModeOfANearlyAfocalLens)
{
    // A Kepler telescope of two perfect lenses (f 50 and 25, 75 apart): afocal, magnification -2.
    TestLens t;
    t.s.resize(4);
    t.s[0].t = 1e20;
    t.s[1].t = 75;
    t.s[2].t = 20;
    t.stop = 1;
    t.ebr = 10;
    t.field_degrees = 1;
    ParaxialLens fixture(t);
    PerfectLensRecord f1{50, 0}, f2{25, 0};
    surface_table[1].perfect_lens = &f1;
    surface_table[2].perfect_lens = &f2;
    fixture.setup();

    ParaxialConstants k{};
    paraxial_constants(false, false, &k, nullptr);
    for (double v : k.value) EXPECT_EQ(v, 0.0);  // focal record of an afocal system

    lens.afocal = 1;
    paraxial_constants(false, false, &k, nullptr);
    EXPECT_NEAR(k.value[0], -2.0, 1e-9);            // angular magnification
    EXPECT_NEAR(k.value[1], 37.5, 1e-9);            // exit pupil: the stop imaged 37.5 behind f2
    EXPECT_NEAR(k.value[2], 5.0, 1e-9);             // exit pupil radius: EBR / 2

    StringOutput s;
    const double args[4] = {0, 0, 0, 0};
    paraxial_constants_command_run(args, 4, &s.out);
    // Angular magnification -f1/f2, the invariant EBR * tan(1 degree) with the object height's
    // sign, the exit pupil 37.5 behind f2, and no Petzval sum (perfect lenses have none).
    EXPECT_EQ(s.text,
              "<-1973>\n"
              "<-1997>   -2.000000<-1994>   -0.174551\n"
              "<-1998>   37.500000<-1995>   1.0000e+40\n"
              "<-2079>\n");

    // The same listing of a focal lens flagged afocal shows the notice after the values; the
    // perfect lenses bring the special-surface warning last.
    f2.focal_length = 30;
    fixture.setup();
    StringOutput focal;
    paraxial_constants_command_run(args, 4, &focal.out);
    EXPECT_EQ(focal.text.substr(focal.text.size() - 22), "{notice -1978}<-2079>\n");
    surface_table[1].perfect_lens = surface_table[2].perfect_lens = nullptr;
}

TEST(ParaxialListing, CombinedCommandsMapTheirArguments)
{
    ParaxialLens fixture(singlet());
    int row = 0;
    StringOutput a, b;
    const double constants[8] = {0, 9, 9, 9, 0, 0, 0, 0};
    paraxial_or_aberration_run(constants, 8, &a.out, &row);
    EXPECT_EQ(row, kRowParaxialConstants);
    EXPECT_EQ(a.text.substr(0, 8), "<-1973>\n");
    const double rays[8] = {1, 0, 0, 2, 0, 0, 0, 0};
    paraxial_or_aberration_run(rays, 8, &b.out, &row);
    EXPECT_EQ(row, kRowParaxialRays);
    EXPECT_EQ(b.text, listing(kRowParaxialRays, {0, 0, 2, 0, 0, 0, 0}));

    const int expected[6] = {kRowChromatic, kRowThirdOrder, kRowPupil, kRowSeventhOrder, kRowFifthOrder, kRowFifthParts};
    for (int choice = 0; choice < 6; ++choice) {
        StringOutput t;
        const double args[5] = {static_cast<double>(choice), 0, 0, 0, 0};
        aberration_table_run(args, 5, &t.out, &row);
        EXPECT_EQ(row, expected[choice]);
        EXPECT_EQ(t.text, listing(expected[choice], {0, 0, 0, 0}));
    }
    StringOutput none;
    const double bad[1] = {6};
    EXPECT_EQ(aberration_table_run(bad, 1, &none.out, &row), 0);
    EXPECT_EQ(none.text, "");
}

}  // namespace
}  // namespace vr::test
