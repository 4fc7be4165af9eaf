// The wavelength, notes and general-data sheets driven as the main loop drives them. The lens
// is a thin singlet (radii 50 and -50, thickness 5, N-BK7) at the F, d and C lines, weights
// 1, 2 and 3, with d primary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/lists.h"
#include "framework/command/preferences.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/sheets/system_sheets.h"
#include "optics/draw/draw_conditions.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

// The same decimals as in the "wv" commands below, so a table read back from the lens can be
// compared with them directly. Change the commands and these constants together.
constexpr double kF = 0.48613, kD = 0.58756, kC = 0.65627;

struct Entry {
    double wavelength, weight;
};

// Each test starts from a lens built by commands in SetUp, opens a sheet with open(), drives it
// with send() and its variants, and then reads both sides: the lens through table() or its fields,
// and the text shown through rows(). Tests that run several cases in one body have to rebuild the
// lens state themselves, because SetUp runs once a test.
class SystemSheets : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the commands below would run on a half-prepared state.
        if (HasFatalFailure()) return;
        system_sheets_reset();
        // The undo copies are identified by the numbers of their revert messages. Any left from an
        // earlier run are removed first, or copy_exists() could report a copy that the sheet under
        // test never made.
        revert_copies_used = {kMsgWavelengthSheetRevert, kMsgNotesSheetRevert, kMsgGeneralSheetRevert};
        for (int m : revert_copies_used) remove_copy(m);
        // Surface 0 is the object, 1 and 2 are the singlet and 3 is the image; later tests rely on
        // surface 3 being the image and on 3 being the highest valid surface number.
        run_all({"len new", "wv 0.48613 0.58756 0.65627", "ww 1 2 3", "ebr 10", "nxt", "rd 50", "th 5", "gla n-bk7",
                 "nxt", "rd -50", "th 45", "end 3"});
        // The index is 0-based, so 1 is the d line, the second row of the sheet.
        lens.current_wavelength = 1;
        // Fatal, because the tests index rows 0 to 2 without checking the count again.
        ASSERT_EQ(lens.wavelength_count, 3);
        take_output();
    }
    void TearDown() override
    {
        system_sheets_reset();
        SheetSteps::TearDown();
    }
    // Copies the rows in use, up to wavelength_count, so the result stays as it was when the lens
    // changes afterwards and entries beyond the count never enter a comparison.
    std::vector<Entry> table() const
    {
        std::vector<Entry> t;
        for (int i = 0; i < lens.wavelength_count; ++i)
            t.push_back({lens.wavelength_table[i].wavelength, lens.wavelength_table[i].weight});
        return t;
    }
};

void expect_table(const std::vector<Entry>& got, const std::vector<Entry>& want)
{
    // Has to be fatal: the loop indexes got by the size of want. It ends only this helper, though;
    // the calling test goes on to its next check.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].wavelength, want[i].wavelength) << "row " << i;
        EXPECT_DOUBLE_EQ(got[i].weight, want[i].weight) << "row " << i;
    }
}

// ---- Row operations ----

struct Operation {
    int code;  // 1 insert, 2 delete, 12 reverse, 13 cut, 14 copy, 15 paste
    // 0-based rows, both ends included: 0, 2 is the whole table of three.
    int first, last;
    int mode;  // insert: 1 after the rows
};

struct RowCase {
    const char* name;
    std::vector<Operation> operations;
    // Results of earlier operations are not kept. If one of them failed unexpectedly, it shows
    // only through the table or the primary at the end.
    int result;  // of the last operation
    std::vector<Entry> after;
    int primary;  // 0-based
};

// The primary is an index, so every row operation has to move it along with its row. Reversing the
// first two rows takes d from 1 to 0, while reversing all three leaves it at 1. When the primary's
// own row is deleted or cut, the index goes to 0.
TEST_F(SystemSheets, RowOperationsChangeTheTableAndThePrimaryFollowsItsWavelength)
{
    // Defaults of 0 for the inserted row: 0.58756 with weight 1.
    // Preferences 2 and 3: "Wavelength_default" and "Weight_default".
    set_pref_real(2, 0.0, 0);
    set_pref_real(3, 0.0, 0);
    const Entry F{kF, 1}, d{kD, 2}, C{kC, 3}, fresh{0.58756, 1.0};
    // The copy case tells following the row from searching for the value: pasting d and C before
    // row 0 gives d, C, F, d, C, and the primary must be 3, the original d, not the equal
    // wavelength at 0. In the cut case the paste position counts after the cut: d, C remain, and
    // row 1 is C, so F lands between them.
    const RowCase cases[] = {
        {"insert before the first row", {{1, 0, 0, 0}}, 0, {fresh, F, d, C}, 2},
        {"insert after the last row", {{1, 2, 2, 1}}, 0, {F, d, C, fresh}, 1},
        {"insert after a selection", {{1, 0, 1, 1}}, 0, {F, d, fresh, C}, 1},
        {"delete the primary: wavelength 1 is primary", {{2, 1, 1, 0}}, 0, {F, C}, 0},
        {"delete a row before the primary", {{2, 0, 0, 0}}, 0, {d, C}, 0},
        {"delete a row after the primary", {{2, 2, 2, 0}}, 0, {F, d}, 1},
        {"delete two of three rows", {{2, 0, 1, 0}}, 0, {C}, 0},
        {"delete all three rows: refused", {{2, 0, 2, 0}}, kMsgLastWavelength, {F, d, C}, 1},
        {"delete the last row left: refused", {{2, 0, 1, 0}, {2, 0, 0, 0}}, kMsgLastWavelength, {C}, 0},
        {"reverse all rows", {{12, 0, 2, 0}}, 0, {C, d, F}, 1},
        {"reverse the first two", {{12, 0, 1, 0}}, 0, {d, F, C}, 0},
        {"cut the first row, paste before the last", {{13, 0, 0, 0}, {15, 1, 1, 0}}, 0, {d, F, C}, 0},
        {"cut two of three", {{13, 1, 2, 0}}, 0, {F}, 0},
        {"cut all three: refused", {{13, 0, 2, 0}}, kMsgLastWavelength, {F, d, C}, 1},
        {"copy two, paste before the first", {{14, 1, 2, 0}, {15, 0, 0, 0}}, 0, {d, C, F, d, C}, 3},
        {"paste with an empty clipboard", {{15, 0, 0, 0}}, kMsgNothingToPaste, {F, d, C}, 1},
    };
    // The order of the cases matters for the last one: it comes after a case that copied rows and
    // still expects nothing to paste, so copied rows must not outlive the closing and reopening of
    // the sheet.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left one row or five, and a moved primary, so both are set
        // again before the sheet opens.
        run_all({"wv 0.48613 0.58756 0.65627", "ww 1 2 3"});
        lens.current_wavelength = 1;
        open("wavelength_sheet");
        int r = 0;
        for (const Operation& op : c.operations) r = send(op.code, 509, op.first, op.last, op.mode);
        EXPECT_EQ(r, c.result) << take_output();
        expect_table(table(), c.after);
        EXPECT_EQ(lens.current_wavelength, c.primary);
        // The rows shown follow the table: two header lines and one line a wavelength.
        EXPECT_EQ(int(rows().size()), 2 + lens.wavelength_count) << all_rows();
        close_normally();
        // Fatal, since the next case opens the sheet again and counts on none being open.
        ASSERT_EQ(sheet_level_count, 0);
    }
}

// Each paste adds the three copied rows, so the count climbs in threes until another three would
// not fit. The assertion inside the loop also ends the test if a paste is never refused, which
// would otherwise loop without end.
TEST_F(SystemSheets, PasteBeyondTheLargestTableIsRefusedAndChangesNothing)
{
    open("wavelength_sheet");
    ASSERT_EQ(send(14, 509, 0, 2), 0);
    // Paste until the table is full; the paste that would pass the limit is refused whole.
    int r = 0;
    while ((r = send(15, 509, 0)) == 0) ASSERT_LE(lens.wavelength_count, max_wavelengths);
    EXPECT_EQ(r, kMsgTooManyWavelengthRows);
    // Shows that the refusal did not come too early: three more rows really would have passed the
    // limit.
    EXPECT_GT(lens.wavelength_count + 3, max_wavelengths);
    EXPECT_LE(lens.wavelength_count, max_wavelengths);
    // If the limit is a multiple of three, the pastes alone reach it and the loop of single
    // inserts below does nothing.
    const int full = lens.wavelength_count;
    // Inserting single rows fills it up to the limit, then is refused as well.
    while (lens.wavelength_count < max_wavelengths) ASSERT_EQ(send(1, 509, 0), 0);
    EXPECT_EQ(send(1, 509, 0), kMsgTooManyWavelengthRows);
    EXPECT_EQ(lens.wavelength_count, max_wavelengths);
    EXPECT_GE(lens.wavelength_count, full);
    // Rows added ahead of the primary push its index up, so after this much growth it must still
    // lie inside the table.
    EXPECT_LT(lens.current_wavelength, lens.wavelength_count);
}

TEST_F(SystemSheets, TheRowsShowNumberWavelengthWeightAndThePrimaryMark)
{
    open("wavelength_sheet");
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 5u) << all_rows();
    EXPECT_EQ(r[0], "Wavelengths of the lens, in micrometres, with their weights");
    EXPECT_EQ(r[1], "     Wavelength  Weight");
    // Each row: its handle, the number "%3d ", the wavelength and weight cells, the mark.
    EXPECT_EQ(r[2], "   1    0.486130    1.000000        ");
    // " Primary" takes eight characters and the other rows carry eight blanks there, so all rows
    // keep the same length.
    EXPECT_EQ(r[3], "   2    0.587560    2.000000 Primary");
    EXPECT_EQ(r[4], "   3    0.656270    3.000000        ");
    // The primary label is marked on its row only; the wavelength cell offers the list.
    EXPECT_EQ(find(kSysFieldPrimary, 1) & 0x7800, 0x3000);
    EXPECT_EQ(find(kSysFieldPrimary, 0) & 0x7800, 0x2000);
    EXPECT_EQ(find(kSysFieldWavelength, 0) & 0x7800, 0x4000);
    // Picking another row's label makes it primary.
    ASSERT_EQ(send(kSheetEventPick, kSysFieldPrimary, 2), 0);
    EXPECT_EQ(lens.current_wavelength, 2);
    // rows() is called again because r holds the text from before the pick.
    EXPECT_EQ(rows()[4], "   3    0.656270    3.000000 Primary");
    EXPECT_EQ(selected(kSysFieldWeight, 1), "2.0");
}

// Three outcomes are told apart: a wavelength outside the range of the warning is stored all the
// same, one that is zero or negative is refused and the old value stays, and a weight may be zero
// but not negative.
TEST_F(SystemSheets, TypedValuesAreCheckedAndARefusalKeepsTheValue)
{
    struct Case {
        int field, row;
        double value;
        int result;
        double wavelength, weight;  // of the row afterwards
        bool warned;                // -893 shown
    };
    const Case cases[] = {
        {kSysFieldWavelength, 0, 3.0, 0, 3.0, 1, true},
        {kSysFieldWavelength, 0, 0.2, 0, 0.2, 1, true},
        {kSysFieldWavelength, 0, 0.5, 0, 0.5, 1, false},
        {kSysFieldWavelength, 0, 0.0, kMsgWavelengthNotPositive, kF, 1, false},
        {kSysFieldWavelength, 0, -0.5, kMsgWavelengthNotPositive, kF, 1, false},
        {kSysFieldWeight, 0, 0.0, 0, kF, 0, false},
        {kSysFieldWeight, 0, -1.0, kMsgWeightNegative, kF, 1, false},
    };
    const std::string warning = "The wavelength lies outside 0.24 to 2.4 micrometres";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        run_all({"wv 0.48613 0.58756 0.65627", "ww 1 2 3"});
        open("wavelength_sheet");
        // Drops what the commands and the opening printed, so the search for the warning sees only
        // the output of the typed value.
        take_output();
        EXPECT_EQ(send_real(c.field, c.row, c.value), c.result);
        EXPECT_DOUBLE_EQ(lens.wavelength_table[c.row].wavelength, c.wavelength);
        EXPECT_DOUBLE_EQ(lens.wavelength_table[c.row].weight, c.weight);
        EXPECT_EQ(take_output().find(warning) != std::string::npos, c.warned);
        close_normally();
    }
    // A text that is no number is refused by name.
    open("wavelength_sheet");
    // Row 1 still has weight 2 from the "ww" command of the last case, which is what the refusal
    // has to preserve.
    EXPECT_EQ(send_text(kSysFieldWeight, 1, "heavy"), -9999);
    EXPECT_DOUBLE_EQ(lens.wavelength_table[1].weight, 2);
    EXPECT_NE(take_output().find("The weight cell takes a number"), std::string::npos);
}

TEST_F(SystemSheets, TableGlassesFreezeTheWavelengthsButNotTheWeights)
{
    // The glass is given by three typed numbers, as many as there are wavelengths.
    run_all({"len new", "wv 0.48613 0.58756 0.65627", "ww 1 2 3", "ebr 10", "nxt", "rd 50", "th 5",
             "gla tab 1.52 1.53 1.51", "nxt", "rd -50", "th 45", "end 3"});
    take_output();
    open("wavelength_sheet");
    struct Case {
        int code, field;
        double value;
    };
    // Each of these would be accepted with an ordinary glass: deleting rows 0 and 1 leaves one
    // row, and 0.5 is a valid wavelength. The refusal can therefore come only from the table
    // glass.
    for (const Case& c : {Case{1, 509, 0}, Case{2, 509, 0}, Case{12, 509, 0}, Case{kSheetEventValue, 509, 0.5}}) {
        SCOPED_TRACE(c.code);
        const int r = c.code == kSheetEventValue ? send_real(c.field, 0, c.value) : send(c.code, c.field, 0, 1);
        EXPECT_EQ(r, kMsgWavelengthRowsFixed);
        expect_table(table(), {{kF, 1}, {kD, 2}, {kC, 3}});
    }
    EXPECT_EQ(send_real(kSysFieldWeight, 0, 5), 0);
    EXPECT_DOUBLE_EQ(lens.wavelength_table[0].weight, 5);
}

TEST_F(SystemSheets, EscapeUndoesTheSheetsChangesAndANormalCloseKeepsThem)
{
    struct Case {
        const char* command;
        int revert;
        // The change is written straight into the lens, not sent through a cell, so undoing it has
        // to rest on the copy taken at opening and not on a record of edited cells.
        void (*change)(test::SheetSteps&);
        bool (*changed)();
    };
    const Case cases[] = {
        {"wavelength_sheet", kMsgWavelengthSheetRevert, [](test::SheetSteps&) { lens.wavelength_table[0].weight = 7; },
         [] { return lens.wavelength_table[0].weight == 7; }},
        {"system_sheet 7", kMsgNotesSheetRevert, [](test::SheetSteps&) { std::snprintf(lens.notes[0], 81, "changed"); },
         [] { return std::string(lens.notes[0]) == "changed"; }},
        {"system_sheet 6", kMsgGeneralSheetRevert, [](test::SheetSteps&) { lens.temperature = 40; },
         [] { return lens.temperature == 40; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Escape and Yes to undoing: the lens comes back from the copy, which is gone.
        open(c.command);
        EXPECT_TRUE(copy_exists(c.revert));
        c.change(*this);
        // Emptied so that the comparison below proves that closing asked exactly one question.
        test::step_boxes.clear();
        test::step_box_answer = 0;
        escape();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_EQ(test::step_boxes, std::vector<int>{kMsgKeepChanges});
        EXPECT_FALSE(c.changed());
        EXPECT_FALSE(copy_exists(c.revert));
        // A normal close keeps the change and deletes the copy.
        open(c.command);
        c.change(*this);
        close_normally();
        EXPECT_TRUE(c.changed());
        EXPECT_FALSE(copy_exists(c.revert));
        // The normal close kept the change, so the next case gets a new lens; the temperature is
        // put back by hand.
        run_all({"len new", "wv 0.48613 0.58756 0.65627", "ww 1 2 3"});
        lens.temperature = 20;
    }
}

// ---- Notes ----

TEST_F(SystemSheets, NotesAreCutAtEightyCharactersAndBlankPadded)
{
    open("system_sheet 7");
    const std::string long_note(100, 'x');
    struct Case {
        std::string typed, stored;
    };
    // All three go into the same line in this order, so the empty text has to wipe out 80
    // characters left by the one before it.
    const Case cases[] = {{"first line", "first line"}, {long_note, std::string(80, 'x')}, {"", ""}};
    for (const Case& c : cases) {
        ASSERT_EQ(send_text(kSysFieldNote, 2, c.typed.c_str()), 0);
        EXPECT_EQ(std::string(lens.notes[2]), c.stored);
        // The rest of the 81 bytes is blank after the terminator.
        EXPECT_EQ(lens.notes[2][80], c.stored.size() == 80 ? 0 : ' ');
        const std::vector<std::string> r = rows();
        ASSERT_EQ(r.size(), 6u);
        // Row 0 is the heading, so note 2 is shown in row 3.
        EXPECT_EQ(r[3], (c.stored + std::string(80, ' ')).substr(0, 80));
    }
    EXPECT_EQ(rows()[0], "Notes on the lens (five lines of 80 characters)");
}

// ---- General data ----

TEST_F(SystemSheets, GeneralDataRowsFollowTheLensAndSelectableCellsFollowTheModes)
{
    struct Case {
        int aiming;
        bool afocal;
        bool xaba_selectable, sasd_selectable, wrsp_selectable, evza_selectable;
        const char* aiming_text;
    };
    // Among these cases the XABA cell is open only with mode 4, where the SASD cell is closed, and
    // WRSP and EVZA close together when the lens is afocal.
    const Case cases[] = {
        {4, false, true, false, true, true, "Ray aiming:  Extended aperture    Extended aperture angle: "},
        {1, false, false, true, true, true, "Ray aiming:  Central reference ray    Extended aperture angle: "},
        {0, true, false, true, false, false, "Ray aiming:  Entrance pupil    Extended aperture angle: "},
    };
    // A curved image surface, so that EVZA follows the afocal switch alone.
    surface_table[3].curvature = 1.0 / 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aiming);
        // The modes are set before the sheet opens, and each case opens it afresh, so the cells
        // are judged by the state at opening.
        lens.ray_aiming_mode = c.aiming;
        lens.afocal = c.afocal ? 1 : 0;
        open("system_sheet 6");
        EXPECT_EQ(read_only(kSysFieldXaba), !c.xaba_selectable);
        EXPECT_EQ(read_only(kSysFieldSasd), !c.sasd_selectable);
        EXPECT_EQ(read_only(kSysFieldWrsp), !c.wrsp_selectable);
        EXPECT_EQ(read_only(kSysFieldEvza), !c.evza_selectable);
        // Only the beginning is compared, because the angle printed after it is not part of this
        // test.
        EXPECT_EQ(rows()[1].substr(0, std::string(c.aiming_text).size()), c.aiming_text) << all_rows();
        close_normally();
    }
}

TEST_F(SystemSheets, GeneralDataValuesAndSwitches)
{
    open("system_sheet 6");
    // The designer is cut at 10 characters, into both copies.
    ASSERT_EQ(send_text(kSysFieldDesigner, 0, "A designer with a long name"), 0);
    EXPECT_EQ(std::string(lens.designer), "A designer");
    EXPECT_EQ(std::string(lens.designer_saved), "A designer");
    // Values outside their ranges are ignored; the ones inside are stored.
    struct Case {
        int field;
        double value;
        double (*read)();
        double expected;
    };
    lens.xaba = 90;
    lens.pressure = 1;
    // The entries run in order and build on each other: 200 and 0.5 must leave the 90 set above,
    // then 120 replaces it. Surface 9 does not exist in this lens, so the 0 set below stays until
    // 2 is sent.
    const Case cases[] = {
        {kSysFieldXaba, 200, [] { return lens.xaba; }, 90},
        {kSysFieldXaba, 0.5, [] { return lens.xaba; }, 90},
        {kSysFieldXaba, 120, [] { return lens.xaba; }, 120},
        {kSysFieldPressure, -1, [] { return lens.pressure; }, 1},
        {kSysFieldPressure, 0.5, [] { return lens.pressure; }, 0.5},
        {kSysFieldGlobalSurface, 9, [] { return double(lens.global_coordinate_surface); }, 0},
        {kSysFieldGlobalSurface, 2, [] { return double(lens.global_coordinate_surface); }, 2},
        {kSysFieldLensUnit, 25.4, [] { return lens.lens_units; }, 25.4},
    };
    lens.global_coordinate_surface = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        send_real(c.field, 0, c.value);
        EXPECT_DOUBLE_EQ(c.read(), c.expected);
    }
    // The unit of 25.4 stored by the last entry is the one the sheet calls "in".
    EXPECT_NE(all_rows().find("Units:  in "), std::string::npos) << all_rows();
    // A new temperature keeps the old one for the glasses and asks for them again.
    glass_resolve_needed = 0;
    lens.temperature = 20;
    ASSERT_EQ(send_real(kSysFieldTemperature, 0, 35), 0);
    EXPECT_DOUBLE_EQ(lens.temperature, 35);
    // Afocal on turns a transverse output into angular, off turns angular back.
    lens.afocal = 0;
    lens.afocal_output_mode = 0;
    // The same pick is sent twice with the same row: this switch toggles, unlike the two-label
    // switches further down, where the row decides.
    ASSERT_EQ(send(kSheetEventPick, kSysFieldAfocal, 0), 0);
    EXPECT_EQ(lens.afocal, 1);
    EXPECT_EQ(lens.afocal_output_mode, 1);
    ASSERT_EQ(send(kSheetEventPick, kSysFieldAfocal, 0), 0);
    EXPECT_EQ(lens.afocal, 0);
    EXPECT_EQ(lens.afocal_output_mode, 0);
    // The two-label switches take the row picked.
    ASSERT_EQ(send(kSheetEventPick, kSysFieldEpxy, 1), 0);
    EXPECT_EQ(lens.epxy, 1);
    ASSERT_EQ(send(kSheetEventPick, kSysFieldEpxy, 0), 0);
    EXPECT_EQ(lens.epxy, 0);
    // The aperture check question: 2 sets both switches, 0 clears both, 1 the check alone.
    for (auto [answer, check, grck] : {std::tuple{"2", 1, 1}, std::tuple{"0", 0, 0}, std::tuple{"1", 1, 0}}) {
        test::step_answers = {answer};
        ASSERT_EQ(send(kSheetEventPick, kSysFieldApertureCheck, 0), 0) << answer;
        EXPECT_EQ(lens.aperture_check, check) << answer;
        EXPECT_EQ(lens.grck, grck) << answer;
    }
}

TEST_F(SystemSheets, TheConditionsChoicesOpenTheirSheets)
{
    // The drawing conditions: nine rows, the heading and the new lens's three ray-set rows.
    open("system_sheet 0");
    EXPECT_EQ(sheet_level_count, 1);
    EXPECT_EQ(rows().size(), 13u) << all_rows();
    // The nine fixed rows are added to a count that covers the heading and the ray sets: 9 + 4
    // gives the 13 rows shown.
    EXPECT_EQ(sheet_levels[0].rows, draw_conditions_row_count() + 9);
    close_normally();
    open("system_sheet 3");
    EXPECT_EQ(sheet_level_count, 1);
    close_normally();
    open("system_sheet 4");
    EXPECT_EQ(sheet_level_count, 1);
    close_normally();
    // Choices without a sheet do nothing.
    EXPECT_EQ(run("system_sheet 5"), 0);
    passes();
    // Read after passes(), so a sheet that opened only in a later pass would be noticed too.
    EXPECT_EQ(sheet_level_count, 0);
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// Compares complete rows, so a change in spacing, labels or row order shows up here even when the
// cells still work.
TEST_F(SystemSheets, GeneralDataRowsAsPrinted)
{
    struct Case {
        void (*set)();
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {[] {},
         {"Afocal:  No    Units:  mm ",
          "Ray aiming:  Entrance pupil    Extended aperture angle:   90.000000",
          "Reference sphere:  Exit pupil    Aperture check:  On ",
          "Designer:              Afocal output:  Transverse ",
          "Wavefront:   Off  On",
          "Zernike X rays:   Off  On   Global coordinate surface:    1 ",
          "Entrance pupil in x-y:   Off  On   SASD:    0.000000",
          "Temperature:   20.000000   Pressure:    1.000000   Vertex z evaluation:  Off "}},
        {[] {
             lens.afocal = 1;
             lens.afocal_output_mode = 2;
             lens.ray_aiming_mode = 4;
             lens.xaba = 120;
             lens.lens_units = 25.4;
             // The name cell is ten characters wide and padded with blanks, so "Afocal output"
             // starts in the same column for "ACME" as for an empty name.
             std::snprintf(lens.designer, sizeof lens.designer, "ACME");
             lens.wrsp = 0;
             lens.aperture_check = 1;
             // Together with the aperture check this gives "On, with GRIN rays", the state that
             // the answer 2 sets in the sheet.
             lens.grck = 1;
             lens.evza = 1;
             lens.temperature = 25;
             lens.global_coordinate_surface = 2;
         },
         {"Afocal:  Yes    Units:  in ",
          "Ray aiming:  Extended aperture    Extended aperture angle:  120.000000",
          "Reference sphere:  Infinity    Aperture check:  On, with GRIN rays ",
          "Designer: ACME         Afocal output:  Uncorrected ",
          "Wavefront:   Off  On",
          "Zernike X rays:   Off  On   Global coordinate surface:    2 ",
          "Entrance pupil in x-y:   Off  On   SASD:    0.000000",
          "Temperature:   25.000000   Pressure:    1.000000   Vertex z evaluation:  On "}},
    };
    // Only two fields are put back between cases; everything else carries over. The case showing
    // the fixture's own values has to stay first, and a case added at the end starts from the
    // afocal settings.
    for (const Case& c : cases) {
        lens.ray_aiming_mode = 0;
        lens.global_coordinate_surface = 1;
        c.set();
        open("system_sheet 6");
        EXPECT_EQ(rows(), c.rows) << all_rows();
        close_normally();
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// The values are compared in order and in number, so an entry added to a list, dropped from it or
// moved fails the test until the expected values follow.
TEST_F(SystemSheets, EveryChoiceListHoldsExactlyTheValuesItsButtonTakes)
{
    struct Case {
        int record;
        std::vector<double> values;  // what the button's action distinguishes
    };
    const Case cases[] = {
        {737, {1, 10, 25.4, 0.001, 1000}},  // the units the sheet names
        {246, {0, 1, 2}},                   // afocal output
        {270, {0, 1, 2}},                   // aperture check: off, on, on with GRCK
        {870, {0, 1, 2, 3, 4, 5}},          // ray aiming modes
        {1431, {0, 1, 2}},                  // WRSP
        {1220, {1, 2, 4}},                  // aperture actions: hole, obscuration, clear
        {1222, {1, 2, 3, 4}},               // aperture types
        {1266, {0, 1, 2, 3}},               // drawing modes
        {1437, {0.36501, 0.40466, 0.43584, 0.47999, 0.48613, 0.54607, 0.58756, 0.58929, 0.64385, 0.65627,
                0.70652, 0.85211, 1.01398}},  // the catalogs' spectral lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ASSERT_EQ(load_argument_list(c.record), 0);
        std::vector<double> listed;
        // An entry without a value becomes NaN, which equals nothing, itself included, so it
        // cannot pass for a 0. The others convert from the same decimals as the literals above, so
        // exact comparison works.
        for (int i = 0; i < current_list_count; ++i)
            listed.push_back(std::atof(current_list[i].value ? current_list[i].value : "nan"));
        EXPECT_EQ(listed, c.values);
    }
}

}  // namespace
}  // namespace vr
