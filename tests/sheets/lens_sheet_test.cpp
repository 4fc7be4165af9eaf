// The lens data sheet: its rows against a file checked by hand, the step keys over test plates,
// the open / edit / Escape cycle with its revert copy, typed commands and the row operations.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/spreadsheet.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/files/lens_file_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_item_codes.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/test_glass.h"
#include "optics/optimize/optimization_sheets.h"
#include "optics/tolerance/tolerance_sheets.h"
#include "platform/files.h"
#include "tests/sheets/sheet_road.h"

namespace vr {
namespace {

using test::SheetRoad;
using test::asked_boxes;
using test::revert_answer;

class LensSheet : public SheetRoad {
protected:
    // A lens with a three-surface element, a note on its last surface, a conic and an asphere
    // on the stop, which has a given, checked aperture and a lettered aperture.
    void grouped_lens()
    {
        run_all({"len new \"Grouped\"", "ebr 8", "ang 3", "nxt", "rd 40", "th 4", "gla n-bk7", "nxt", "rd -30",
                 "th 2", "gla f2", "nxt", "rd -120", "th 10", "nxt", "rd 25", "th 3", "gla n-bk7", "nxt", "rd 60",
                 "th 20", "end 6", "make_group 1 3", "not 3 \"cemented\"", "cc 4 -1", "ad 4 1e-6", "ast 4",
                 "ap 4 5"});
        lens.current_surface = 4;
        ASSERT_EQ(run("apn 1"), 0) << take_output();
        surface_table[4].aperture_checked = 1;
        ASSERT_EQ(lens_setup(), 0);
        take_output();
    }
};

TEST_F(LensSheet, RowsOfALensWithGroupsMarkersAndSpecialData)
{
    grouped_lens();
    std::string text;
    for (const std::string& row : sheet_rows()) text += row + "\n";
    const std::string expected = *pf::read_file(std::string(VORN_TEST_DATA) + "/lens_sheet/grouped_rows.txt");
    EXPECT_EQ(text, expected);
    // The paraxial line's focal length is the lens's: a y-nu trace of a ray parallel to the axis.
    double y = 1, nu = 0, n = 1;
    for (int s = 1; s < lens.image_surface; ++s) {
        const double n2 = surface_table[s].index_table[0];
        nu -= y * (n2 - n) * surface_table[s].curvature;
        y += surface_table[s].thickness * nu / n2;
        n = n2;
    }
    char efl[32];
    std::snprintf(efl, sizeof efl, "%.6f", -1 / nu);
    EXPECT_NE(text.find(std::string("Paraxial focal length   ") + efl + "\n"), std::string::npos) << efl;
}

TEST_F(LensSheet, SummaryAndMarkersOfSpecialData)
{
    grouped_lens();
    std::string summary;
    EXPECT_EQ(special_data_summary(4, summary), 1);
    EXPECT_EQ(summary, "Conic; Standard asphere");
    EXPECT_EQ(special_data_summary(2, summary), 0);
    EXPECT_EQ(summary, "");
    // With a computed aperture the stop's field is full: A, S, K, X.
    set_aperture(4, 0, 0, surface_table[4].aperture_radius);
    bool found = false;
    for (const std::string& row : sheet_rows())
        if (row.rfind("   4 |", 0) == 0) found = row.find(" 5.000000 ASKX|") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(LensSheet, StepKeysMoveOverTestPlates)
{
    // Plates of radii 10, 20, 30 and 50 mm; the list is searched as the shop's file gives it.
    const std::vector<std::int32_t> plates = {100000, 200000, 300000, 500000};
    struct Case {
        double radius;
        int key;
        double expected;
    } cases[] = {
        {0, kSheetEventStepDown, 10},  {0, kSheetEventStepUp, 20},        // the smallest, the next
        {25, kSheetEventStepUp, 30},   {25, kSheetEventStepDown, 10},     // between 20 and 30: 20 is taken
        {-25, kSheetEventStepDown, -30}, {-25, kSheetEventStepUp, -10},   // a negative radius steps outward
        {45, kSheetEventStepUp, 0},    {45, kSheetEventStepDown, 30},     // nearest is 50
        {80, kSheetEventStepUp, 0},    {80, kSheetEventStepDown, 50},     // beyond 2 x 50 - 30
        {29, kSheetEventStepStart, 30}, {20, kSheetEventStepDown, 10},
        {69.9, kSheetEventStepStart, 50}, {70, kSheetEventStepStart, 0},  // 700000.5 is beyond 700000
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(test_plate_step(c.radius, c.key, plates), c.expected) << c.radius << " key " << c.key;
    EXPECT_EQ(test_plate_step(12.5, kSheetEventStepUp, {100000}), 12.5);  // one plate: no step
}

TEST_F(LensSheet, StepKeysWorkInLensUnitsAndOnCurvaturesAndIgnoreADamagedPlateFile)
{
    singlet();
    const std::string good = folder + "/plates.txt";
    ASSERT_TRUE(pf::write_file_atomic(good, "4\n50\n10\n30\n20\n"));
    ASSERT_EQ(read_test_glass_file(good), 0);
    SheetEvent e;
    e.code = kSheetEventStepUp;
    e.field = kFieldCurvature;
    e.value_type = 2;
    e.real_value = 1.0 / 25;
    step_to_test_plate(e);
    EXPECT_DOUBLE_EQ(e.real_value, 1.0 / 30);
    lens.lens_units = 10;  // centimetres: 2.5 is 25 mm
    e.field = kFieldRadius;
    e.real_value = 2.5;
    step_to_test_plate(e);
    EXPECT_DOUBLE_EQ(e.real_value, 3.0);
    lens.lens_units = 1;

    const std::string bad = folder + "/bad.txt";
    ASSERT_TRUE(pf::write_file_atomic(bad, "3\n10\nR=20\n30\n"));
    EXPECT_EQ(read_test_glass_file(bad), kMsgTestGlassBadNumber);
    e.real_value = 25;
    step_to_test_plate(e);
    EXPECT_DOUBLE_EQ(e.real_value, 25);
}

int sheet_refreshes = 0;
void (*program_refresh)(int) = nullptr;

TEST_F(LensSheet, VaryAllRewritesTheOpenSheet)
{
    singlet();
    ASSERT_EQ(run("lse"), 0) << take_output();
    serve_sheet_state(108);
    ASSERT_TRUE(lens_sheet.open);
    // The program's own refresh, counted: vary-all lies below the sheet and reaches it only so.
    ASSERT_NE(lens_services.refresh_lens_sheet, nullptr);
    program_refresh = lens_services.refresh_lens_sheet;
    sheet_refreshes = 0;
    lens_services.refresh_lens_sheet = [](int reopen) {
        ++sheet_refreshes;
        program_refresh(reopen);
    };
    ASSERT_EQ(run("vary_all curvatures"), 0) << take_output();
    lens_services.refresh_lens_sheet = program_refresh;
    EXPECT_EQ(sheet_refreshes, 1);
    // The rows it wrote mark both curvatures as variables.
    int marked = 0;
    for (const std::string& row : sheet_rows())
        if (row.find("  V |") != std::string::npos) ++marked;
    EXPECT_EQ(marked, 2);
    serve_sheet_state(109);
    EXPECT_FALSE(lens_sheet.open);
}

TEST_F(LensSheet, EscapeRestoresTheLensAndANormalCloseKeepsTheEdits)
{
    singlet();
    ASSERT_EQ(run("lse"), 0) << take_output();
    ASSERT_EQ(main_state, 108);
    serve_sheet_state(108);
    ASSERT_TRUE(lens_sheet.open);
    EXPECT_TRUE(flag_test(kBitLensSheetActive));
    EXPECT_EQ(command_context.top(), 'l');
    EXPECT_EQ(event(kSheetEventValue, kFieldRadius, 1, 60), 0);
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1.0 / 60);
    // A thick lens of index n: 1/f = (n-1) (1/r1 - 1/r2 + (n-1) d / (n r1 r2)).
    const double n = surface_table[1].index_table[0];
    const double f = 1 / ((n - 1) * (1.0 / 60 + 1.0 / 50 + (n - 1) * 5 / (n * 60 * -50)));
    EXPECT_NEAR(-(setup_entrance_pupil_radius() / setup_axial_slope), f, 1e-9 * f);

    // Escape with the changes thrown away: the question is asked, the lens is the old one.
    revert_answer = 0;
    serve_sheet_state(110);
    EXPECT_EQ(asked_boxes, std::vector<int>({-1490}));
    EXPECT_FALSE(lens_sheet.open);
    EXPECT_FALSE(flag_test(kBitLensSheetActive));
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1.0 / 50);

    // Closed normally, the edit stays.
    ASSERT_EQ(run("lse"), 0);
    serve_sheet_state(108);
    EXPECT_EQ(event(kSheetEventValue, kFieldThickness, 2, 40), 0);
    revert_answer = 1;
    serve_sheet_state(110);
    serve_sheet_state(main_state);
    EXPECT_FALSE(lens_sheet.open);
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 40);
}

TEST_F(LensSheet, ACoverTakesNoNewRevertCopy)
{
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    EXPECT_EQ(event(kSheetEventValue, kFieldRadius, 1, 70), 0);
    EXPECT_EQ(event(kSheetEventClose, 0, 0, 0, 1), 0);  // covered by another level
    EXPECT_TRUE(lens_sheet.covered);
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    EXPECT_EQ(event(kSheetEventClose, 0, 0, 0, -1), 0);  // escaped
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1.0 / 50);
}

TEST_F(LensSheet, RefusedValuesNameTheSurfaceAndChangeNothing)
{
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    // A reflecting glass on the object, a typed glass that is nothing known.
    EXPECT_EQ(event(kSheetEventValue, kFieldGlass, 0, 0, 0, "rfl"), -9998);
    EXPECT_STREQ(message_buffer(), "The object surface cannot take this data.");
    EXPECT_EQ(event(kSheetEventValue, kFieldGlass, 1, 0, 0, "nosuchglass"), -9998);
    EXPECT_STREQ(message_buffer(), "Glass nosuchglass is not in the catalogs.");
    EXPECT_STREQ(surface_table[1].glass_name, "N-BK7     ");
    EXPECT_EQ(event(kSheetEventValue, kFieldGlass, 2, 0, 0, "rfl"), 0);
    EXPECT_EQ(surface_table[2].medium_kind, kMediumMirror);
    // A numerical aperture larger than the object space's index is ignored.
    const double na = lens.na_object;
    EXPECT_EQ(event(kSheetEventValue, kFieldObjectNa, 0, 1.5), 0);
    EXPECT_EQ(lens.na_object, na);
    event(kSheetEventClose, 0, 0, 0, 0);
}

TEST_F(LensSheet, TypedCommandsActOnTheRowUnlessTheyNameTheirSurface)
{
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    EXPECT_EQ(event(kSheetEventTyped, kFieldThickness, 1, 0, 0, "th 7"), 0) << take_output();
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 7);
    EXPECT_EQ(event(kSheetEventTyped, kFieldThickness, 1, 0, 0, "th 2 30"), 0) << take_output();
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 30);
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 7);
    EXPECT_EQ(command_context.top(), 'l');
    event(kSheetEventClose, 0, 0, 0, 0);
}

TEST_F(LensSheet, RowOperations)
{
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    // Copying, cutting or deleting a range that holds the image surface is refused.
    EXPECT_EQ(range_event(14, 1, 3), -9998);
    EXPECT_STREQ(message_buffer(), "Surface 1 cannot be deleted.");
    EXPECT_EQ(range_event(2, 1, 3), -9998);
    EXPECT_EQ(lens.image_surface, 3);
    // Inserting after the image surface grows the lens by one.
    EXPECT_EQ(range_event(1, 3, 3, 1), 0);
    EXPECT_EQ(lens.image_surface, 4);
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, -1.0 / 50);
    // Inserting before surface 2, then deleting it again.
    EXPECT_EQ(range_event(1, 2, 2, 0), 0);
    EXPECT_EQ(lens.image_surface, 5);
    EXPECT_DOUBLE_EQ(surface_table[3].curvature, -1.0 / 50);
    EXPECT_EQ(range_event(2, 2, 2), 0);
    EXPECT_EQ(lens.image_surface, 4);
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, -1.0 / 50);
    // Groups: made from a range, dissolved at their first surface, refused elsewhere.
    EXPECT_EQ(range_event(20, 1, 2), 0);
    EXPECT_EQ(surface_table[1].group_kind, kGroupElement);
    EXPECT_EQ(range_event(21, 2, 2), -9998);
    EXPECT_STREQ(message_buffer(), "No group starts at surface 2.");
    EXPECT_EQ(range_event(21, 1, 1), 0);
    EXPECT_EQ(surface_table[1].group_kind, kGroupNone);
    // A reversal must start inside the lens; pasting needs surfaces on the clipboard.
    EXPECT_EQ(range_event(12, 0, 2), -9998);
    EXPECT_EQ(range_event(15, 1, 1), kMsgClipboardEmpty);
    event(kSheetEventClose, 0, 0, 0, 0);
}

TEST_F(LensSheet, FieldSelectedPutsTheCellsEditText)
{
    singlet();
    ASSERT_EQ(run("pk 2 th 1 0.5"), 0) << take_output();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    SheetEvent e;
    char buffer[132] = "";
    e.text = buffer;
    e.text_size = sizeof buffer;
    e.code = kSheetEventSelected;
    struct Case {
        int field, row;
        const char* text;
    } cases[] = {{kFieldRadius, 1, "50.0"}, {kFieldThicknessChoice, 2, "pk th 1  0.5"}, {kFieldGlass, 1, "N-BK7"},
                 {kFieldTitle, 0, "Singlet"}, {kFieldEntranceBeam, 0, "10.0"}};
    for (const Case& c : cases) {
        buffer[0] = 0;
        e.field = c.field;
        e.first_row = e.last_row = c.row;
        EXPECT_EQ(surface_sheet_callback(e), 0);
        EXPECT_STREQ(buffer, c.text) << c.field;
    }
    event(kSheetEventClose, 0, 0, 0, 0);
}

TEST_F(LensSheet, TheOptimizationButtonOpensTheConditionsAndToleranceSheets)
{
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    struct Case {
        const char* answer;  // the optimization button's choice
        SheetCallback callback;
    };
    const Case cases[] = {{"2", ope_sheet_callback},
                          {"4", tol_surface_sheet_callback},
                          {"3", opt_conditions_sheet_callback},
                          {"5", tol_element_sheet_callback}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        test::queued_answers.push_back(c.answer);
        ASSERT_EQ(event(kSheetEventPick, kFieldOptimization, 0), 0) << take_output();
        // The level is asked for; the main loop would push it.
        EXPECT_EQ(sheet_levels[sheet_level_count].callback, c.callback);
        main_state = 0;
        sheet_levels[sheet_level_count].callback = nullptr;
    }
}

TEST_F(LensSheet, TheVariablesAndParaxialButtonsOpenTheirSheets)
{
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    const struct {
        int field;
        SheetCallback callback;
    } cases[] = {{kFieldVariables, var_sheet_callback}, {kFieldParaxialSetup, paraxial_setup_callback}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const int count = arg_count;
        ASSERT_EQ(event(kSheetEventPick, c.field, 0), 0) << take_output();
        EXPECT_EQ(sheet_levels[sheet_level_count].callback, c.callback);
        EXPECT_EQ(arg_count, count);  // the button's own argument vector is put back
        main_state = 0;
        sheet_levels[sheet_level_count].callback = nullptr;
    }
}

TEST_F(LensSheet, InsertingALensFileChosenInTheDialog)
{
    // The part: one surface of radius 11 (image surface 2).
    ASSERT_EQ(run("len new"), 0);
    run_all({"nxt", "rd 11", "th 1", "nxt", "end"});
    const std::string part = folder + "/part.len";
    ASSERT_EQ(run("save . " + part), 0) << take_output();
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);

    auto saved = lens_file_command_hooks.file_dialog;
    static std::string chosen;
    static int answer;
    lens_file_command_hooks.file_dialog = [](int&, int, const char*, std::string&, std::string& path) {
        path = chosen;
        return answer;
    };
    // Cancelled: nothing changes and the command ends quietly.
    chosen.clear();
    answer = -121;
    EXPECT_EQ(range_event(18, 2, 2), 0);
    EXPECT_EQ(lens.image_surface, 3);
    // Chosen on row 0: the part goes in before surface 1, never before the object.
    chosen = part;
    answer = 0;
    EXPECT_EQ(range_event(18, 0, 0), 0) << message_buffer();
    EXPECT_EQ(lens.image_surface, 4);
    EXPECT_NEAR(surface_table[1].curvature, 1 / 11.0, 1e-15);
    EXPECT_NEAR(surface_table[2].curvature, 1 / 50.0, 1e-15);
    // A file that cannot be read is named and leaves the lens as it was.
    chosen = folder + "/missing.len";
    EXPECT_NE(range_event(18, 2, 2), 0);
    EXPECT_EQ(lens.image_surface, 4);
    lens_file_command_hooks.file_dialog = saved;
    event(kSheetEventClose, 0, 0, 0, 0);
}

TEST_F(LensSheet, TheSelectedSurfacesAreDashedInTheSheetsOwnDrawing)
{
    lens_sheet.last_selected_first = 1;
    lens_sheet.last_selected_last = 2;
    const int saved_window = gfx.current;
    const struct {
        int level, window, surface, dashed;
    } cases[] = {
        {1, 33, 1, 1}, {1, 33, 2, 1}, {-3, 33, 2, 1},  // automatic drawing on, in the range
        {1, 33, 0, 0}, {1, 33, 3, 0},                  // outside the selection
        {0, 33, 1, 0}, {2, 33, 1, 0}, {-2, 33, 1, 0},  // automatic drawing off
        {1, 1, 1, 0},                                  // another window
    };
    for (const auto& c : cases) {
        lens.callback_level = c.level;
        gfx.current = c.window;
        EXPECT_EQ(lens_sheet_dashed_surface(c.surface), c.dashed) << c.level << " " << c.window << " " << c.surface;
    }
    gfx.current = saved_window;
    lens.callback_level = 0;
}

TEST_F(LensSheet, HeaderButtonsAndTheGroupCell)
{
    singlet();
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    // The redraw button: an even level steps away from 0, an odd one back toward it.
    const int levels[][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {-2, -3}, {-3, -2}};
    for (const auto& l : levels) {
        lens.callback_level = l[0];
        EXPECT_EQ(event(kSheetEventPick, kFieldRedraw, 0), 0);
        EXPECT_EQ(lens.callback_level, l[1]) << l[0];
    }
    lens.callback_level = 0;
    // Showing group members: says so when there are no groups.
    take_output();
    EXPECT_EQ(event(kSheetEventPick, kFieldGroupMembers, 0), 0);
    EXPECT_EQ(lens.gprt, 1);
    EXPECT_NE(take_output().find("No surface belongs to a group."), std::string::npos);
    lens.gprt = 0;
    // The group cell asks before it dissolves the group (the test's boxes answer OK).
    ASSERT_EQ(make_group(1, 2), 0);
    EXPECT_EQ(event(kSheetEventPick, kFieldGroup, 1), 0);
    EXPECT_EQ(surface_table[1].group_kind, kGroupNone);
    EXPECT_NE(take_output().find("Dissolve the group that starts at surface 1?"), std::string::npos);
    // The header values go into the lens.
    EXPECT_EQ(event(kSheetEventValue, kFieldEntranceBeam, 0, -4), 0);
    EXPECT_EQ(lens.entrance_beam_radius, 4);
    EXPECT_EQ(event(kSheetEventValue, kFieldWavelength, 0, 0.5), 0);
    EXPECT_EQ(lens.wavelength_table[0].wavelength, 0.5);
    event(kSheetEventClose, 0, 0, 0, 0);
}

TEST_F(LensSheet, RefreshWithTheSheetClosedDoesNothing)
{
    singlet();
    take_output();
    refresh_lens_sheet(0);
    EXPECT_EQ(take_output(), "");
}

TEST_F(LensSheet, PreferenceNumbersNameTheirPreferences)
{
    EXPECT_STREQ(pref_descriptors[kPrefSheetCurvatureMode].name, "Spreadsheet_curvature_mode");
    EXPECT_STREQ(pref_descriptors[kPrefSurfaceLabels].name, "Surface_labels");
}

}  // namespace
}  // namespace vr
