// The special-data sheets opened by the Special popup's command on surface 2 of a singlet (radii
// 50 and -50, thickness 5, N-BK7, 45 to the image), driven as the main loop drives them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "optics/files/change_detection.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"
#include "optics/sheets/special_sheets.h"
#include "optics/trace/surface_frames.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Fixture for the special-data sheets. SetUp builds the singlet and makes surface 2 current, a
// test opens a sheet with open_choice(), feeds it events through the inherited send functions, and
// leaves it by escape() or close_normally(). Surface 2 is then judged by its record pointers and
// by echo().
class SpecialSheets : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is asked for
        // here before the lens lines run without a working program.
        if (HasFatalFailure()) return;
        special_sheets_reset();
        // The same list serves twice: the copies are removed now, so none from an earlier run is
        // met, and SheetSteps::TearDown removes them again after the test.
        revert_copies_used.assign(std::begin(kSpecialRevertMessages), std::end(kSpecialRevertMessages));
        for (int m : revert_copies_used) remove_copy(m);
        // Each nxt goes on to the next surface, so the radius of 50 and the glass belong to
        // surface 1, and the radius of -50 with the 45 to the image to surface 2.
        run_all({"len new", "wv 0.58756 0.48613 0.65627", "ebr 10", "nxt", "rd 50", "th 5", "gla n-bk7", "nxt",
                 "rd -50", "th 45", "end 3"});
        lens.current_surface = 2;
        // Drops what the setup printed, so a test that searches the output finds only its own
        // messages.
        take_output();
    }
    void TearDown() override
    {
        special_sheets_reset();
        SheetSteps::TearDown();
    }
    // Returns the result of the command, not whether a sheet came up: a question answered with
    // Cancel also gives 0. Callers therefore check sheet_level_count as well. The current surface
    // is set each time because the command line names only the choice.
    int open_choice(int choice)
    {
        lens.current_surface = 2;
        char text[32];
        std::snprintf(text, sizeof text, "specialspr %d", choice);
        const int r = run(text);
        passes();
        return r;
    }
    // Surface 2 as a lens file holds it: the lines of its block.
    std::string echo()
    {
        // Writes the whole lens to a scratch file and cuts out the text from the marker of surface
        // 2 up to that of surface 3. Two calls compared as strings show whether anything written
        // for the surface has changed.
        const std::string path = folder + "/echo.len";
        EXPECT_EQ(open_write_file(path), 0);
        write_lens_file("echo");
        close_write_file();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const std::size_t from = all.find("// SRF 2"), to = all.find("// SRF 3");
        // With either marker absent the whole file is returned, so a comparison still has text to
        // work on and a failure shows it.
        return from == std::string::npos || to == std::string::npos ? all : all.substr(from, to - from);
    }
};

// The records a choice's sheet edits, and a way to give the surface one beforehand.
struct ChoiceCase {
    int choice;
    const char* title;         // the sheet's level title
    // Null when no command is used; the test then opens the sheet and lets it make the record.
    const char* make;          // the command that gives surface 2 the record first
    bool (*has)(const SurfaceRecord&);
    // The row goes into the event as it stands and is not always the surface number: field 743 is
    // sent with row 1, field 697 with row 0. Field 0 means that no value is entered.
    int field = 0, row = 0;    // else a value entered in the sheet itself
};

bool has_note(const SurfaceRecord& r) { return r.note != nullptr; }
bool has_coordinates(const SurfaceRecord& r) { return r.coordinates != nullptr; }
bool has_asphere(const SurfaceRecord& r) { return r.asphere != nullptr; }
bool has_spline(const SurfaceRecord& r) { return r.spline != nullptr; }
bool has_hologram(const SurfaceRecord& r) { return r.hologram != nullptr; }
bool has_diffractive(const SurfaceRecord& r) { return r.diffractive != nullptr; }
bool has_grin(const SurfaceRecord& r) { return r.grin != nullptr; }
bool has_perfect(const SurfaceRecord& r) { return r.perfect_lens != nullptr; }
// For the choices without a record pointer to look at. The presence checks then hold trivially,
// and the comparison of the echoes carries the test.
bool always(const SurfaceRecord&) { return true; }

// Each choice runs twice, first on a plain surface and then on one that already has its record.
// After Escape the written block and the presence of the record must be as they were before the
// sheet opened.
TEST_F(SpecialSheets, EachChoiceOpensItsSheetWithAndWithoutItsRecordAndEscapeGivesTheSurfaceBack)
{
    const ChoiceCase cases[] = {
        {0, "Note", "not 2 \"a note\"", has_note},
        {2, "Surface properties", nullptr, always},
        {6, "Coordinates", "dcy 2 1", has_coordinates},
        {7, "Perfect lens", nullptr, has_perfect, 801, 2},
        {9, "Conic and toric", nullptr, always},
        {10, "Deformation", "ad 2 1e-6", has_asphere},
        {11, "Asphere", nullptr, has_asphere, 743, 1},
        {15, "Asphere", nullptr, has_asphere, 743, 1},
        {21, "Asphere", nullptr, has_asphere, 743, 1},
        {23, "Spline", nullptr, has_spline, 749, 1},
        {25, "Grating", nullptr, always},
        {26, "Hologram", nullptr, has_hologram, 736, 2},
        {27, "Diffractive surface", nullptr, has_diffractive, 752, 1},
        {29, "Diffractive surface", nullptr, has_diffractive, 752, 1},
        {31, "Zernike phase surface", nullptr, has_diffractive, 756, 1},
        {35, "Gradient index", nullptr, has_grin, 697, 0},
        {36, "Gradient index", nullptr, has_grin, 697, 0},
        {38, "Gradient index", nullptr, has_grin, 697, 0},
        {39, "Gradient index", nullptr, has_grin, 697, 0},
    };
    for (const ChoiceCase& c : cases) {
        for (bool with_record : {false, true}) {
            SCOPED_TRACE(std::to_string(c.choice) + (with_record ? " with its record" : " without"));
            // The lens is built anew for every pass, so a record left by the pass before cannot
            // pass for one made here.
            run_all({"len new", "wv 0.58756 0.48613 0.65627", "ebr 10", "nxt", "rd 50", "th 5", "gla n-bk7", "nxt",
                     "rd -50", "th 45", "end 3"});
            special_sheets_reset();
            lens.current_surface = 2;
            if (with_record) {
                if (c.make) {
                    run_all({c.make});
                } else {
                    // The sheet itself makes the record: a value entered, then a normal close.
                    ASSERT_EQ(open_choice(c.choice), 0) << take_output();
                    ASSERT_EQ(sheet_level_count, 1);
                    // The value is not 0 because a sheet closed with nothing in it may drop its
                    // record, as the hologram sheet does when its point coordinates are all 0.
                    if (c.field) { ASSERT_EQ(send_real(c.field, c.row, 0.25), 0) << take_output(); }
                    close_normally();
                }
                // Without this check a record that was never made would turn the second pass into
                // a silent repeat of the first.
                ASSERT_TRUE(c.has(surface_table[2])) << take_output();
            }
            // Run before both echoes, so that the two texts are taken after the same command.
            ASSERT_EQ(run("lse"), 0);
            const std::string before = echo();
            const bool had = c.has(surface_table[2]);
            ASSERT_EQ(open_choice(c.choice), 0) << take_output();
            ASSERT_EQ(sheet_level_count, 1) << take_output();
            EXPECT_EQ(std::string(sheet_levels[0].title), c.title);
            // Every sheet starts with the surface's heading line.
            EXPECT_EQ(rows()[0].substr(0, 9), "Surface 2") << all_rows();
            // 0 is yes, so if Escape asks whether to revert, the answer gives the old surface
            // back.
            test::step_box_answer = 0;
            escape();
            EXPECT_EQ(sheet_level_count, 0);
            ASSERT_EQ(run("lse"), 0);
            EXPECT_EQ(echo(), before);
            EXPECT_EQ(c.has(surface_table[2]), had);
        }
    }
}

// Three cases of one rule: closing drops a coordinate record only if the sheet made it and no
// value was entered. The numbers in the record do not decide, since zeros are kept in the second
// and third cases.
TEST_F(SpecialSheets, CoordinatesMadeByTheSheetAreDroppedWhenNothingWasEnteredButGivenOnesStay)
{
    // Without decenters: opened and closed, the surface has no record again.
    ASSERT_EQ(open_choice(6), 0);
    // The record exists as soon as the sheet is open, before any value; the close has to take it
    // away again.
    ASSERT_NE(surface_table[2].coordinates, nullptr);
    close_normally();
    EXPECT_EQ(surface_table[2].coordinates, nullptr);
    // A record of zeros given beforehand is kept.
    run_all({"dcy 2 0"});
    ASSERT_NE(surface_table[2].coordinates, nullptr);
    ASSERT_EQ(open_choice(6), 0);
    close_normally();
    EXPECT_NE(surface_table[2].coordinates, nullptr);
    // A value entered keeps a record the sheet made, even when it is 0 again.
    run_all({"dcr 2"});
    // The record must be gone here, or the sheet would find a given one and the last case would
    // repeat the second.
    ASSERT_EQ(surface_table[2].coordinates, nullptr);
    ASSERT_EQ(open_choice(6), 0);
    // The 0 equals what the new record already holds, so only the fact of the entry can keep the
    // record.
    ASSERT_EQ(send_real(665, 2, 0.0), 0);
    close_normally();
    EXPECT_NE(surface_table[2].coordinates, nullptr);
}

TEST_F(SpecialSheets, DecentersAndTiltsEnteredInTheSheetMoveTheSurfacesAsTheGlobalFramesSay)
{
    ASSERT_EQ(open_choice(6), 0);
    ASSERT_EQ(send_real(665, 2, 1.0), 0) << take_output();   // DCY
    ASSERT_EQ(send_real(667, 2, 10.0), 0) << take_output();  // TLA
    close_normally();
    ASSERT_NE(surface_table[2].coordinates, nullptr);
    EXPECT_DOUBLE_EQ(surface_table[2].coordinates->decenter_y, 1.0);
    EXPECT_DOUBLE_EQ(surface_table[2].coordinates->tilt_a, 10.0);
    // The frames are computed on this call, so it must come after the values are in the record and
    // before global_frame is read.
    compute_global_coordinates(-1);
    // Surface 2: 5 along the axis and 1 up. The image lies 45 along the tilted axis.
    const SurfaceFrame& f2 = surface_table[2].global_frame;
    // The fourth column of a frame holds the position of the surface: x, y and z in rows 0, 1 and
    // 2.
    EXPECT_NEAR(f2.row[0][3], 0.0, 1e-12);
    EXPECT_NEAR(f2.row[1][3], 1.0, 1e-12);
    EXPECT_NEAR(f2.row[2][3], 5.0, 1e-12);
    const SurfaceFrame& f3 = surface_table[3].global_frame;
    const double a = 10.0 * kPi / 180.0;
    // 45 sin 10° is about 7.814 and is measured from the height of 1 that the decenter gives. The
    // absolute value accepts a tilt to either side, so the test does not fix the sign of the
    // angle.
    EXPECT_NEAR(std::fabs(f3.row[1][3] - 1.0), 45.0 * std::sin(a), 1e-9);
    // 5 + 45 cos 10° is about 49.316; an untilted axis would give 50.
    EXPECT_NEAR(f3.row[2][3], 5.0 + 45.0 * std::cos(a), 1e-9);
}

TEST_F(SpecialSheets, PickedUpCoordinatesRefuseValues)
{
    run_all({"dcy 2 2"});
    lens.current_surface = 2;
    ASSERT_EQ(open_choice(6), 0);
    // The pickup is set straight in the record while the sheet is open, so the refusal below must
    // come from the record's state at the moment of the entry.
    surface_table[2].coordinates->pickup_sign = 1;
    surface_table[2].coordinates->link_surface = 1;
    EXPECT_EQ(send_real(664, 2, 3.0), -9999);
    EXPECT_NE(take_output().find("picked up from surface 1"), std::string::npos);
    // The command gave only a y decenter, so x was 0 before and must still be 0 after the refused
    // 3.
    EXPECT_DOUBLE_EQ(surface_table[2].coordinates->decenter_x, 0.0);
}

TEST_F(SpecialSheets, TheSplineSheetOnAnAsphereAsksFirstAndCancelLeavesEverything)
{
    run_all({"ad 2 1e-6"});
    ASSERT_NE(surface_table[2].asphere, nullptr);
    test::step_confirm_answer = 1;  // Cancel
    // Cancel is not an error: the command returns 0, and only the missing level shows that nothing
    // was opened.
    ASSERT_EQ(open_choice(23), 0);
    EXPECT_EQ(sheet_level_count, 0);
    ASSERT_EQ(test::step_confirms.size(), 1u);
    EXPECT_EQ(test::step_confirms[0], "Surface 2 has asphere data. Replace them by a spline table?");
    EXPECT_NE(surface_table[2].asphere, nullptr);
    EXPECT_EQ(surface_table[2].spline, nullptr);
    // OK: the asphere goes and a spline of five points comes.
    test::step_confirm_answer = 0;
    ASSERT_EQ(open_choice(23), 0);
    EXPECT_EQ(sheet_level_count, 1);
    EXPECT_EQ(surface_table[2].asphere, nullptr);
    ASSERT_NE(surface_table[2].spline, nullptr);
    EXPECT_EQ(surface_table[2].spline->point_count, 5);
}

TEST_F(SpecialSheets, AsphereChoicesMakeTheirRecords)
{
    // What each choice must make: the asphere's kind and coefficient count, and whether the
    // surface's curvature is set to 0.
    struct Case {
        int choice, kind, count;
        bool flattened;
    };
    const Case cases[] = {
        {11, 1, 6, false}, {13, 11, 11, false}, {15, 3, 8, false}, {19, 7, 9, true}, {21, 9, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        lens.current_surface = 2;
        // 1 / -50, put back for every case. Choice 19 sets the curvature to 0, and the check below
        // tells a flattened surface only if it starts from another value.
        surface_table[2].curvature = -0.02;
        special_sheets_reset();
        ASSERT_EQ(open_choice(c.choice), 0) << take_output();
        ASSERT_EQ(sheet_level_count, 1);
        ASSERT_NE(surface_table[2].asphere, nullptr);
        EXPECT_EQ(surface_table[2].asphere->kind, c.kind);
        EXPECT_EQ(surface_table[2].asphere->count, c.count);
        EXPECT_EQ(surface_table[2].curvature == 0.0, c.flattened);
        // Left empty, the record goes again when the sheet closes.
        close_normally();
        EXPECT_EQ(surface_table[2].asphere, nullptr);
    }
}

// The refusal has to show in every way a caller can see it: a nonzero result, no level opened, a
// message, and an unchanged surface.
TEST_F(SpecialSheets, AsphereChoicesOfKindsNoChoiceMakesOpenNothingOnAPlainSurface)
{
    for (int choice : {12, 14, 16, 17, 18, 20, 22}) {
        SCOPED_TRACE(choice);
        for (bool kind0 : {false, true}) {
            // The asphere this command makes is not of the kind asked for either, so the same
            // message is expected.
            if (kind0) run_all({"ad 2 1e-6"});
            const std::string before = echo();
            EXPECT_NE(open_choice(choice), 0);
            EXPECT_EQ(sheet_level_count, 0);
            EXPECT_NE(take_output().find("Surface 2 has no asphere of this kind"), std::string::npos);
            EXPECT_EQ(echo(), before);
        }
    }
}

// The values lie at or just past a limit: 0 where the range is above 0, -1 where it starts at 0,
// 256 where it ends at 255. Each must be refused with the name of its range.
TEST_F(SpecialSheets, OutOfRangeValuesAreRefusedByNameAndChangeNothing)
{
    struct Case {
        int choice, field, row;
        double value;
        const char* range;
    };
    const Case cases[] = {
        {27, 753, 2, 0.0, "the design wavelength (above 0)"},
        {27, 751, 2, -2, "the polynomial order (0 or more)"},
        {11, 742, 2, -1, "the polynomial order (0 or more)"},
        {23, 747, 2, 0, "the spline size (1 or more)"},
        {38, 711, 0, 1e-41, "GWV (above 1e-40)"},
        {2, 686, 2, 256, "the drawing pen (0 to 255)"},
        {2, 686, 2, -1, "the drawing pen (0 to 255)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        special_sheets_reset();
        ASSERT_EQ(open_choice(c.choice), 0);
        ASSERT_EQ(sheet_level_count, 1);
        take_output();
        // Taken with the sheet already open, because opening may itself make a record; the
        // comparison then covers the refused value alone.
        const std::string before = echo();
        EXPECT_EQ(send_real(c.field, c.row, c.value), -9999);
        EXPECT_NE(take_output().find(std::string("is outside the range of ") + c.range), std::string::npos);
        EXPECT_EQ(echo(), before);
        // Escape gives the surface back, so the next case does not meet a record made for this
        // one.
        escape();
        ASSERT_EQ(sheet_level_count, 0);
    }
}

TEST_F(SpecialSheets, TheConicClassAndTheHologramDrop)
{
    struct Case {
        double conic;
        const char* shown;
    };
    ASSERT_EQ(open_choice(9), 0);
    // The class changes at -1 and at 0: below -1 a hyperboloid, at -1 a paraboloid, between them a
    // prolate ellipsoid, at 0 a sphere, above 0 an oblate ellipsoid. The five values touch both
    // limits and all three ranges.
    for (const Case& c : {Case{-1.0, "paraboloid"}, Case{-2.0, "hyperboloid"}, Case{-0.5, "ellipsoid (prolate)"},
                          Case{0.0, "sphere"}, Case{0.5, "ellipsoid (oblate)"}}) {
        ASSERT_EQ(send_real(632, 2, c.conic), 0);
        EXPECT_DOUBLE_EQ(surface_table[2].conic, c.conic);
        // The class stands on the line under the heading and must follow each entry while the
        // sheet stays open.
        EXPECT_NE(rows()[1].find(c.shown), std::string::npos) << all_rows();
    }
    close_normally();
    // A hologram sheet closed with its six point coordinates 0 frees the record.
    ASSERT_EQ(open_choice(26), 0);
    ASSERT_NE(surface_table[2].hologram, nullptr);
    close_normally();
    EXPECT_EQ(surface_table[2].hologram, nullptr);
    ASSERT_EQ(open_choice(26), 0);
    // One coordinate other than 0 is enough to keep the record through the close.
    ASSERT_EQ(send_real(736, 2, 10.0), 0);
    close_normally();
    ASSERT_NE(surface_table[2].hologram, nullptr);
    EXPECT_DOUBLE_EQ(surface_table[2].hologram->point1_y, 10.0);
}

// An order n needs (n + 1)(n + 2) / 2 coefficients. For n = 4 that is 15, and (sqrt(121) - 3) / 2
// gives 4 again. Rounding down also allows for spare room: a length of 16 gives about 4.18, still
// shown as 4.
TEST_F(SpecialSheets, DiffractiveOrdersShownMatchTheCoefficientCounts)
{
    // The order of a DFX or DXA record shown from its length: (sqrt(8a + 1) - 3) / 2, rounded
    // down, gives back the order the record was made for.
    struct Case {
        int choice, kind;
    };
    for (const Case& c : {Case{28, 1}, Case{30, 3}}) {
        SCOPED_TRACE(c.choice);
        special_sheets_reset();
        ASSERT_EQ(open_choice(c.choice), 0);
        ASSERT_NE(surface_table[2].diffractive, nullptr);
        EXPECT_EQ(surface_table[2].diffractive->kind, c.kind);
        // A new record starts at order 10, so the first entry below, 0, asks for a smaller order
        // and the later ones for larger orders.
        EXPECT_EQ(selected(751, 2), "10");
        for (int order : {0, 1, 4, 7}) {
            ASSERT_EQ(send_real(751, 2, order), 0);
            const int a = surface_table[2].diffractive->capacity;
            EXPECT_GE(a, (order + 1) * (order + 2) / 2);
            EXPECT_EQ(selected(751, 2), std::to_string(order));
        }
        escape();
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// Uses the same singlet and helpers for the lettered apertures, which have a command of their own
// and are not opened through open_choice().
class LetteredApertures : public SpecialSheets {
protected:
    void open_apertures()
    {
        lens.current_surface = 2;
        ASSERT_EQ(run("aperopt 6"), 0) << take_output();
        passes();
        ASSERT_EQ(sheet_level_count, 1) << take_output();
        EXPECT_EQ(std::string(sheet_levels[0].title), "Lettered apertures");
    }
};

// Opening makes one aperture at once. As no value is entered, the close must clear both the
// pointer and the count, which have to agree.
TEST_F(LetteredApertures, TheSheetMakesOneApertureAndDropsItWhenLeftEmpty)
{
    open_apertures();
    ASSERT_NE(surface_table[2].special_apertures, nullptr);
    EXPECT_EQ(surface_table[2].special_aperture_count, 1);
    close_normally();
    EXPECT_EQ(surface_table[2].special_apertures, nullptr);
    EXPECT_EQ(surface_table[2].special_aperture_count, 0);
}

TEST_F(LetteredApertures, CountsAreClampedToTwoAndCornersSetTheOrientation)
{
    open_apertures();
    struct Case {
        int typed, count;
    };
    // A count out of range is not refused but brought to the nearest limit: 5 becomes 2 and 0
    // becomes 1. The last case leaves two apertures, which the checks below need.
    for (const Case& c : {Case{5, 2}, Case{0, 1}, Case{2, 2}}) {
        ASSERT_EQ(send_real(769, 2, c.typed), 0);
        EXPECT_EQ(surface_table[2].special_aperture_count, c.count) << c.typed;
    }
    EXPECT_EQ(surface_table[2].special_apertures[1].letter, 'B');
    // Aperture A made a triangle through its type question.
    test::step_answers = {"3"};
    // The row here is the index of the aperture, 0 for A, while the count above was sent with the
    // surface number 2.
    ASSERT_EQ(send(kSheetEventPick, 911, 0), 0) << take_output();
    ASSERT_EQ(surface_table[2].special_apertures[0].type, 3);
    // A triangle (0,0), (1,0), (0,1) runs one way round, (0,0), (0,1), (1,0) the other: the sign
    // of (y2 - y1)(x3 - x1) - (y3 - y1)(x2 - x1).
    struct Corner {
        int x_code, y_code;
        double x, y;
    };
    struct Triangle {
        Corner c[3];
        int orientation;
    };
    const Triangle triangles[] = {
        {{{954, 955, 0, 0}, {956, 957, 1, 0}, {958, 959, 0, 1}}, 0},
        {{{954, 955, 0, 0}, {956, 957, 0, 1}, {958, 959, 1, 0}}, 1},
    };
    // The corners go in one value at a time, the second triangle over the first, so the
    // orientation is judged only once all six values are in.
    for (const Triangle& t : triangles) {
        for (const Corner& k : t.c) {
            ASSERT_EQ(send_real(k.x_code, 0, k.x), 0);
            ASSERT_EQ(send_real(k.y_code, 0, k.y), 0);
        }
        const double* v = surface_table[2].special_apertures[0].values;
        // By the formula above, values 0 to 2 are the y of corners 1 to 3 and values 4 to 6 their
        // x. The first triangle gives 0·0 - 1·1 = -1, so orientation 0; the second gives 1·1 - 0·0
        // = 1, so orientation 1.
        const double expected = (v[1] - v[0]) * (v[6] - v[4]) - (v[2] - v[0]) * (v[5] - v[4]) > 0 ? 1 : 0;
        EXPECT_EQ(surface_table[2].special_apertures[0].orientation, t.orientation);
        EXPECT_EQ(surface_table[2].special_apertures[0].orientation, expected);
    }
    // A group outside 0 to 99 is refused by name.
    EXPECT_EQ(send_real(965, 0, 120), -9999);
    EXPECT_NE(take_output().find("outside the range of the aperture group (0 to 99)"), std::string::npos);
    EXPECT_EQ(surface_table[2].special_apertures[0].group, 0);
    ASSERT_EQ(send_real(965, 0, 7), 0);
    EXPECT_EQ(surface_table[2].special_apertures[0].group, 7);
    // Values entered: the apertures stay when the sheet closes.
    close_normally();
    EXPECT_EQ(surface_table[2].special_aperture_count, 2);
}

TEST_F(LetteredApertures, TypeAndActionComeFromTheirQuestions)
{
    open_apertures();
    test::step_answers = {"4"};
    ASSERT_EQ(send(kSheetEventPick, 911, 0), 0) << take_output();
    EXPECT_EQ(surface_table[2].special_apertures[0].type, 4);
    test::step_answers = {"2"};
    ASSERT_EQ(send(kSheetEventPick, 913, 0), 0) << take_output();
    EXPECT_EQ(surface_table[2].special_apertures[0].action, 2);
    // A quadrilateral shows four corners in x and four in y.
    EXPECT_GE(find(960, 0), 0);
    EXPECT_GE(find(961, 0), 0);
    escape();
    // The surface had no apertures before the sheet opened, so Escape removes them although a type
    // and an action were chosen.
    EXPECT_EQ(surface_table[2].special_apertures, nullptr);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

TEST_F(SpecialSheets, CoordinateRowsAsPrinted)
{
    struct Case {
        const char* name;
        // Changes the record directly, without an event, so a case can set up states that would
        // take several entries or a pickup.
        void (*set)();
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"decenters of its own",
         [] { surface_table[2].coordinates->decenter_y = 1.5; },
         {"Surface 2",
          "Decenter and tilt, order: DT  decenter, then tilt   (relative to the surface before)",
          "        DCX          DCY          DCZ",
          "   0.000000   1.500000   0.000000",
          "        TLA          TLB          TLC          TOX          TOY          TOZ",
          "    (degrees)                           (tilt origin)",
          "   0.000000   0.000000   0.000000   0.000000   0.000000   0.000000",
          "Pickup: PK  none",
          "Global coordinates: GC  none   Bend: BEN  No ",
          "Coordinate return: RCO  No ",
          "Bending coordinate return: BCR  No ",
          " Delete the decenters and tilts "}},
        // Picked up: plain numbers, no DT or GC button, the source named; a tilt origin off 0
        // makes bending impossible, so its button goes too.
        {"picked up from surface 1",
         [] {
             CoordinateRecord& c = *surface_table[2].coordinates;
             c.pickup_sign = 1;
             // The number printed after "source:" in the pickup row.
             c.link_surface = 1;
             c.tilt_a = 2;
             c.tilt_origin_z = 0.5;
             // With -1 the heading reads "tilt, then decenter"; the first case leaves the mode as
             // the sheet made it and reads "decenter, then tilt".
             c.decenter_mode = -1;
         },
         {"Surface 2",
          "Decenter and tilt, order: tilt, then decenter   (relative to the surface before)",
          "        DCX          DCY          DCZ",
          "   0.000000   0.000000   0.000000",
          "        TLA          TLB          TLC          TOX          TOY          TOZ",
          "    (degrees)                           (tilt origin)",
          "   2.000000   0.000000   0.000000   0.000000   0.000000   0.500000",
          "Pickup: PK  from surface    source: 1",
          "Global coordinates: none   Bend: No ",
          "Coordinate return: RCO  No ",
          "Bending coordinate return: BCR  No ",
          " Delete the decenters and tilts "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        special_sheets_reset();
        // Removes the record of the case before, so each case starts from a fresh one made by the
        // sheet.
        run_all({"dcr 2"});
        ASSERT_EQ(open_choice(6), 0);
        ASSERT_NE(surface_table[2].coordinates, nullptr);
        c.set();
        // The record was changed without the sheet's callback, so the sheet has to be written
        // again before its lines are read.
        refresh_spreadsheet();
        write_special_sheet(kSpecialCoordinates);
        refresh_output();
        // Compared whole, with column widths and trailing blanks, so any change of the layout
        // shows here.
        EXPECT_EQ(rows(), c.rows) << all_rows();
        // The pickup was put into the record by the test, not through the sheet, and is taken out
        // again before the sheet is left.
        surface_table[2].coordinates->pickup_sign = 0;
        escape();
    }
}

}  // namespace
}  // namespace vr
