/*
 * Runs the general data, special aperture and nearest-glass handlers on a small lens and checks
 * what they store, echo and refuse. Typed values pass through EntryFixture::run, which builds the
 * argument cells, empties the message buffer and calls the handler directly, so no command line is
 * parsed. Results are read from the shared lens header and surface table, and echoes from printed.
 * Refusals arrive by two routes: a return of kShownMessage with the text in the message buffer, or
 * a return of 0 with the text in shown. Steps within a test build on the state left by earlier
 * ones, so their order matters.
 */
#include <cmath>
#include <cstring>

#include "framework/command/conditions.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "tests/lens/entry_fixture.h"

namespace vr {
namespace {

// Gives surfaces 0 and 1 hand-set index tables, so limits that depend on a medium's index can be
// worked out by hand.
class GeneralData : public EntryFixture {
protected:
    int set(int row, Arg value) { return run(general_data_command, row, {value}); }
    // The lens as given: the medium before the image has index 1.5, the object space 1.0.
    void SetUp() override
    {
        EntryFixture::SetUp();
        for (int k = 0; k < 6; ++k) glass[k] = 1.5, air[k] = 1.0;
        surface_table[0].index_table = air;
        surface_table[1].index_table = glass;
        surface_table[1].curvature = 0.02;
        surface_table[1].thickness = 5;
        glass_resolve_needed = 0;
    }
    // The surface table points at these arrays rather than holding copies, so a test changes a
    // medium by writing into glass, and the arrays must live as long as the surfaces use them.
    double glass[6], air[6];
};

TEST_F(GeneralData, RealRowsStoreAndEcho)
{
    struct Case {
        int row;
        double value;
        const char* echo;
    };
    const Case cases[] = {
        {kRowUnits, 25.4, "UNI           in\n"},  // the output's blank markup "\\10": ten blanks
        {kRowUnits, 1.0, "UNI           mm\n"},
        {kRowUnits, 10.0, "UNI           cm\n"},
        {kRowUnits, 0.001, "UNI           mu\n"},
        {kRowUnits, 1000.0, "UNI            m\n"},
        {kRowUnits, 2.0, "UNI  2\n"},
        {kRowFieldAngle, 0.0, "ANG  5.729577951e-05\n"},
        {kRowObjectHeight, 0.0, "OBH  -1e+14\n"},
        {kRowImageHeight, 0.0, "GIH  1\n"},
        {kRowBeamRadius, 4.0, "EBR  4\n"},
        {kRowFNumber, 3.0, "FNO  3\n"},
    };
    flag_set(kBitLensEntry);  // lens setup would convert the field and aperture
    for (const Case& c : cases) {
        printed.clear();
        ASSERT_EQ(set(c.row, c.value), 0) << c.row;
        EXPECT_EQ(printed, c.echo) << c.row << " " << c.value;
    }
    // The rows ran in table order on one lens, so these are the values left by the last row of
    // each kind: units 2.0 after the named units, and field_kind 2 from the image height, the last
    // of the three field rows.
    EXPECT_EQ(lens.lens_units, 2.0);
    EXPECT_EQ(lens.object_height, -1e14);
    EXPECT_EQ(lens.image_height, 1.0);
    EXPECT_EQ(lens.field_kind, 2);
    EXPECT_EQ(lens.f_number, 3.0);
    EXPECT_EQ(lens.aperture_spec_kind, 4);
    ASSERT_EQ(set(kRowFieldAngle, 0.0), 0);
    // Angles are typed and echoed in degrees but stored in radians, as the 30 degree case below
    // also shows.
    EXPECT_EQ(lens.field_angle, 9.999999999462034e-7);
    EXPECT_EQ(lens.field_kind, 1);
    ASSERT_EQ(set(kRowFieldAngle, 30.0), 0);
    EXPECT_NEAR(lens.field_angle, M_PI / 6, 1e-15);
}

// The F-number limit is 1 / (2 * 1.5) = 0.3333, so 0.2 is refused and 0.34 taken. The numerical
// aperture limit applies to the magnitude: -1.6 is refused against index 1.5, while -1.5 is just
// allowed.
TEST_F(GeneralData, RefusedValuesChangeNothing)
{
    // The last medium has index 1.5: the smallest F-number is 1/3, the largest image-space NA 1.5.
    struct Case {
        int row;
        double value;
        const char* message;
    };
    const Case cases[] = {
        {kRowFNumber, 0.2, "The F-number cannot be below 0.333333."},
        {kRowFNumber, 0.0, "The F-number cannot be 0."},
        {kRowNaObject, 1.2, "The numerical aperture in object space cannot exceed the object-space index 1."},
        {kRowNaObject, 0.0, "The numerical aperture in object space cannot be 0."},
        {kRowNaImage, -1.6, "The numerical aperture in image space cannot exceed the image-space index 1.5."},
        {kRowNaImage, 0.0, "The numerical aperture in image space cannot be 0."},
        {kRowImageSlope, 0.0, "The paraxial image-space slope cannot be 0."},
    };
    const LensHeader before = lens;
    for (const Case& c : cases) {
        printed.clear();
        clear_shown();
        // These refusals return 0, so the return value does not tell them from success; the shown
        // message and the missing echo do.
        EXPECT_EQ(set(c.row, c.value), 0) << c.row;
        EXPECT_EQ(last_shown(), c.message) << c.row << " " << c.value;
        EXPECT_EQ(printed, "") << c.row;
        // Comparing the whole header also catches a refused value that switches field_kind or
        // aperture_spec_kind without storing its number.
        EXPECT_EQ(std::memcmp(&lens, &before, sizeof lens), 0) << c.row << " " << c.value;
    }
    // At the limits the values are taken.
    EXPECT_EQ(set(kRowFNumber, 0.34), 0);
    EXPECT_EQ(lens.f_number, 0.34);
    EXPECT_EQ(set(kRowNaImage, -1.5), 0);
    EXPECT_EQ(lens.na_image, -1.5);
    // During lens entry the media are not known yet: any nonzero value is taken.
    flag_set(kBitLensEntry);
    EXPECT_EQ(set(kRowNaObject, 3.0), 0);
    EXPECT_EQ(lens.na_object, 3.0);
    EXPECT_EQ(set(kRowFNumber, 0.01), 0);
    EXPECT_EQ(lens.f_number, 0.01);
}

TEST_F(GeneralData, SurfaceNumbersAndModes)
{
    lens.image_surface = 4;
    lens.aperture_stop_surface = 2;
    lens.reference_surface = 2;
    ASSERT_EQ(set(kRowStopSurface, 3), 0);
    EXPECT_EQ(lens.aperture_stop_surface, 3);
    // The reference surface follows the stop when the two were equal before the change (2 and 2
    // become 3 and 3). Once it is set apart, at 1, moving the stop leaves it alone.
    EXPECT_EQ(lens.reference_surface, 3);  // moved with the stop
    lens.reference_surface = 1;
    ASSERT_EQ(set(kRowStopSurface, 2), 0);
    EXPECT_EQ(lens.reference_surface, 1);
    // Numbers outside the lens are refused and change nothing.
    for (Arg n : {Arg(0), Arg(5), Arg(-3)}) {
        EXPECT_EQ(set(kRowStopSurface, n), kShownMessage);
        EXPECT_EQ(set(kRowReference, n), kShownMessage);
        EXPECT_EQ(set(kRowGlobalCoordinates, n), kShownMessage);
    }
    // The buffer is emptied before every run, so this text belongs to the last call of the loop,
    // the global coordinates row with -3.
    EXPECT_EQ(buffer(), "The value is below the minimum of 1.");
    EXPECT_EQ(set(kRowImageSurface, 9), kShownMessage);
    EXPECT_EQ(buffer(), "The value is above the maximum of 8.");
    EXPECT_EQ(lens.aperture_stop_surface, 2);
    EXPECT_EQ(lens.image_surface, 4);

    printed.clear();
    ASSERT_EQ(set(kRowAfocal, 1), 0);
    EXPECT_EQ(lens.afocal_output_mode, 1);
    EXPECT_EQ(printed, "AFO       Afocal\n");
    // Asking for afocal with 1 does not reset a lens already in mode 2; a 0 does clear the mode,
    // along with lens.afocal.
    lens.afocal_output_mode = 2;
    ASSERT_EQ(set(kRowAfocal, 1), 0);
    EXPECT_EQ(lens.afocal_output_mode, 2);
    lens.afocal_output_mode = 1;
    ASSERT_EQ(set(kRowAfocal, 0), 0);
    EXPECT_EQ(lens.afocal_output_mode, 0);
    EXPECT_EQ(lens.afocal, 0);
}

// Note lines are numbered from 1, so note 10 lands in notes[9] and 11 is refused. Texts are cut by
// length alone, 80 characters for a note, 32 for a title and 10 for a designer, so a blank at the
// cut stays in the stored text.
TEST_F(GeneralData, TextsAreCut)
{
    const std::string long_text(100, 'n');
    ASSERT_EQ(run(general_data_command, kRowNoteLine, {10, long_text.c_str()}), 0);
    EXPECT_EQ(std::string(lens.notes[9]), std::string(80, 'n'));
    EXPECT_EQ(run(general_data_command, kRowNoteLine, {11, "x"}), kShownMessage);
    ASSERT_EQ(set(kRowTitle, "Forty characters of title text, and more"), 0);
    EXPECT_STREQ(lens.title, "Forty characters of title text, ");
    EXPECT_STREQ(lens.title_saved, lens.title);
    printed.clear();
    ASSERT_EQ(set(kRowDesigner, "Alexandra Somebody"), 0);
    EXPECT_STREQ(lens.designer, "Alexandra ");
    EXPECT_EQ(printed, "DES   Alexandra \n");
    // A value of the wrong type changes nothing.
    ASSERT_EQ(set(kRowDesigner, 3), 0);
    EXPECT_STREQ(lens.designer, "Alexandra ");
}

TEST_F(GeneralData, WithoutAValueOnlyLensSetupRuns)
{
    surface_table[2].thickness_solve_kind = kThicknessPY;
    surface_table[2].curvature = -0.02;
    surface_table[2].index_table = air;
    lens.image_surface = 3;
    lens.entrance_beam_radius = 10;
    printed.clear();
    ASSERT_EQ(set(kRowBeamRadius, NotGiven{}), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(lens.entrance_beam_radius, 10);
    // The solve was resolved: the image sits at the paraxial focus of the singlet.
    EXPECT_NEAR(surface_table[2].thickness, 49.1525423729, 1e-9);
    // During entry lens setup waits for the end.
    surface_table[2].thickness = 1;
    flag_set(kBitLensEntry);
    ASSERT_EQ(set(kRowBeamRadius, 5.0), 0);
    EXPECT_EQ(surface_table[2].thickness, 1);
}

// Works on surface 5 of a lens whose image is surface 6; the aperture commands act on
// lens.current_surface, so a test changes surface by setting that field.
class LetteredApertures : public EntryFixture {
protected:
    int ap(int row, std::vector<Arg> args) { return run(special_aperture_command, row, std::move(args)); }
    void SetUp() override
    {
        EntryFixture::SetUp();
        lens.image_surface = 6;
        lens.current_surface = 5;
    }
};

TEST_F(LetteredApertures, CountsLettersAndValues)
{
    EXPECT_EQ(ap(770, {"A", 1.0}), kShownMessage);
    EXPECT_EQ(buffer(), "The surface has no lettered apertures.");
    ASSERT_EQ(ap(769, {2}), 0);
    ASSERT_EQ(ap(770, {"b", -3.0}), 0);  // letters in either case
    const SpecialApertureEntry* e = surface_table[5].special_apertures;
    EXPECT_EQ(e[1].values[0], -3.0);
    ASSERT_EQ(ap(769, {3}), 0);
    // The pointer is fetched again because changing the count may move the entries; one taken
    // earlier must not be relied on.
    e = surface_table[5].special_apertures;
    EXPECT_EQ(e[1].values[0], -3.0);  // B kept
    EXPECT_EQ(e[2].letter, 'C');
    EXPECT_EQ(e[2].type, 1);
    EXPECT_EQ(e[2].action, 4);
    ASSERT_EQ(ap(769, {1}), 0);
    EXPECT_EQ(surface_table[5].special_aperture_count, 1);
    clear_shown();
    // With at least one aperture present, a letter past the last is reported through shown and
    // returns 0, unlike the surface without apertures above, which returns kShownMessage.
    EXPECT_EQ(ap(771, {"B", 1.0}), 0);
    EXPECT_EQ(last_shown(), "The lettered apertures of this surface run from A to A.");
    EXPECT_EQ(ap(769, {0}), kShownMessage);
    EXPECT_EQ(ap(769, {27}), kShownMessage);
    EXPECT_EQ(surface_table[5].special_aperture_count, 1);

    // Types and actions outside their codes fall back as the code list says.
    ASSERT_EQ(ap(775, {"A", 9}), 0);
    EXPECT_EQ(surface_table[5].special_apertures[0].type, 1);
    for (auto [given, stored] : {std::pair{0, 1}, std::pair{2, 2}, std::pair{3, 4}, std::pair{7, 4}}) {
        ASSERT_EQ(ap(776, {"A", given}), 0);
        EXPECT_EQ(surface_table[5].special_apertures[0].action, stored) << given;
    }
    lens.current_surface = 0;
    EXPECT_EQ(ap(769, {1}), kShownMessage);
}

// The sign of the turn from corner 1 to 2 to 3 decides. (0,0), (1,0), (0,1) has cross product 1 *
// 1 - 0 * 0 = 1, counterclockwise, and gives 0; swapping the last two corners gives -1 and
// orientation 1. Coordinates arrive one at a time, so orientation is checked after all three
// corners are in.
TEST_F(LetteredApertures, CornerOrderGivesTheOrientation)
{
    ASSERT_EQ(ap(769, {1}), 0);
    struct Case {
        double x[3], y[3];
        int orientation;
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 0, 1}, 0},
        {{0, 0, 1}, {0, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        for (int k = 1; k <= 3; ++k) {
            ASSERT_EQ(ap(777, {k, "A", c.x[k - 1]}), 0);
            ASSERT_EQ(ap(778, {k, "A", c.y[k - 1]}), 0);
        }
        EXPECT_EQ(surface_table[5].special_apertures[0].orientation, c.orientation);
    }
    EXPECT_EQ(ap(777, {5, "A", 1.0}), kShownMessage);
    EXPECT_EQ(surface_table[5].special_apertures[0].values[4], 0.0);
}

TEST_F(LetteredApertures, PickupSourceMayBeRelative)
{
    // Surface 4 gets its apertures A and B first, because a pickup is refused when its source does
    // not exist.
    lens.current_surface = 4;
    ASSERT_EQ(ap(769, {2}), 0);
    lens.current_surface = 5;
    ASSERT_EQ(ap(769, {1}), 0);
    printed.clear();
    // A negative source counts back from the current surface, 5 - 1 = 4, and the resolved number
    // is what is stored and echoed.
    ASSERT_EQ(ap(780, {"A", -1, "B"}), 0);
    EXPECT_EQ(surface_table[5].special_apertures[0].pickup_surface, 4);
    EXPECT_EQ(surface_table[5].special_apertures[0].pickup_letter, 'B');
    EXPECT_EQ(printed, "APK A  4  B\n");
    // One source per way to fail: a letter past B on surface 4, a surface without apertures, and a
    // surface beyond the lens.
    for (std::vector<Arg> bad : {std::vector<Arg>{"A", 4, "C"}, std::vector<Arg>{"A", 3, "A"},
                                 std::vector<Arg>{"A", 40, "A"}}) {
        EXPECT_EQ(ap(780, bad), kShownMessage);
        EXPECT_EQ(buffer(), "The pickup source names no lettered aperture.");
    }
}

TEST_F(GeneralData, NearestCatalogGlass)
{
    // The test catalogs hold, among others, N-BK7 (nd 1.5168), F2 and N-SF6. A table glass with
    // N-BK7's own indices finds N-BK7.
    surface_table[1].index_table = glass;
    lens.wavelength_count = 3;
    char name[kGlassNameLength + 1] = "          ";
    // Indices of N-BK7 at the three default wavelengths, from its Sellmeier coefficients.
    auto sellmeier = [](double l) {
        const double l2 = l * l;
        return std::sqrt(1 + 1.03961212 * l2 / (l2 - 0.00600069867) + 0.231792344 * l2 / (l2 - 0.0200179144) +
                         1.01046945 * l2 / (l2 - 103.560653));
    };
    for (int k = 0; k < 3; ++k) glass[k] = sellmeier(lens.wavelength_table[k].wavelength);
    find_nearest_catalog_glass(1, 1, 0, name);
    EXPECT_STREQ(name, "N-BK7     ");
    // With two wavelengths the index alone ranks: 1.62 is F2's nd.
    lens.wavelength_count = 2;
    // Only the first index changes; the others still hold N-BK7's values, so finding F2 shows that
    // they carry no weight here.
    glass[0] = 1.62;
    std::strcpy(name, "          ");
    find_nearest_catalog_glass(1, 1, 0, name);
    EXPECT_STREQ(name, "F2        ");
    // A slot without glasses leaves the name as it was.
    std::strcpy(name, "          ");
    find_nearest_catalog_glass(1, 0, 7, name);
    EXPECT_STREQ(name, "          ");
}

// The index is N-SF6's in all four cases while the name starts as F2, so a wrongly replaced glass
// would show up as N-SF6. The medium kind alone decides, and the name is echoed even when the
// glass is kept.
TEST_F(GeneralData, NearestCatalogGlassCommandReplacesOnlyTableAndModelGlasses)
{
    lens.image_surface = 3;
    lens.current_surface = 1;
    lens.wavelength_count = 2;
    glass[0] = 1.805;  // N-SF6's nd
    struct Case {
        int medium;
        int expected_medium;
        const char* expected_name;
    };
    const Case cases[] = {
        {kMediumTableResolved, kMediumCatalogGlass, "N-SF6     "},
        {kMediumModelGlass, kMediumCatalogGlass, "N-SF6     "},
        {kMediumCatalogGlass, kMediumCatalogGlass, "F2        "},  // kept as it is
        {kMediumMirror, kMediumMirror, "F2        "},
    };
    for (const Case& c : cases) {
        // Kind, name and index table are set again for each case, because a replacement in an
        // earlier round changes the surface.
        surface_table[1].medium_kind = std::uint8_t(c.medium);
        std::strcpy(surface_table[1].glass_name, "F2        ");
        surface_table[1].index_table = glass;
        printed.clear();
        EXPECT_EQ(run(nearest_catalog_glass_command, 1148, {kAllCatalogs}), 0) << c.medium;
        EXPECT_EQ(surface_table[1].medium_kind, c.expected_medium) << c.medium;
        EXPECT_STREQ(surface_table[1].glass_name, c.expected_name) << c.medium;
        EXPECT_EQ(printed, std::string("GLA ") + c.expected_name + "\n") << c.medium;
    }
}

}  // namespace
}  // namespace vr
