// The surface and element tolerance sheets as the engine drives them: opened by their typed
// commands, given values, picks and row operations, closed normally, with Escape or covered by
// another level. The lens is two singlets in air (radii 60/-60 and 80/-200, index 1.5 and 1.6)
// with an entrance beam radius of 20, so every surface is in diameter class 2 (over 30 mm).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/windows/sheet_cells.h"
#include "framework/windows/spreadsheet.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"
#include "optics/tolerance/sensitivity.h"
#include "optics/tolerance/tolerance_data.h"
#include "optics/tolerance/tolerance_sheets.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

constexpr int kPick = kClassPickNumber;

class ToleranceSheets : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        tol_sheets_reset();
        revert_copies_used = {kMsgSurfaceToleranceSheetRevert, kMsgElementToleranceSheetRevert};
        new_lens();
    }
    void TearDown() override
    {
        tol_sheets_reset();
        tol_free_results();
        SheetSteps::TearDown();
    }
    void new_lens(double object_distance = 0)
    {
        // Whether to save the lens before: no.
        test::step_box_answer = 1;
        run_all({"len new", "ebr 20"});
        if (object_distance > 0) run_all({"ang 1", "th " + std::to_string(object_distance)});
        run_all({"nxt", "rd 60", "th 6", "gla tab 1.5 1.5 1.5", "nxt", "rd -60", "th 2", "nxt",
                 "rd 80", "th 5", "gla tab 1.6 1.6 1.6", "nxt", "rd -200", "th 60", "nxt", "end"});
        ASSERT_EQ(lens.image_surface, 5);
        take_output();
    }
    static const ToleranceRecord* record(int s) { return surface_table[s].tolerance; }
    static std::uint8_t state(int s, int k) { return record(s) ? record(s)->user_set[k] : 255; }
    static double value(int s, int k) { return record(s) ? record(s)->values[k] : NAN; }
    int pick(int field, int row, const char* answer)
    {
        if (answer) test::step_answers.push_back(answer);
        return send(kSheetEventPick, field, row);
    }
    static int row_of(int k) { return kToleranceKindInfo[k].row; }
};

TEST_F(ToleranceSheets, RowsAfterOpeningATypedValueAndAPick)
{
    open("tolerance_sheet");
    EXPECT_TRUE(flag_test(kBitToleranceSheetOpen));
    EXPECT_TRUE(flag_test(kBitSurfaceToleranceSheetOpen));
    // Class 2 defaults: 10 and 2 fringes marked "*", THT 0.4 mm, RNT 0.001 behind glass, TLT
    // 10 minutes of arc in degrees; an air space ends a group of rows ("@@").
    const std::vector<std::string> golden = {
        "srf| radius | RDT  | SPT  | IRT  | thick | THT  |   glass  | RNT  | DCT  | TLT  ",
        "  1|  60.000|   0.0|10.00*| 2.00*|  6.000|0.4000|       TAB|0.0010|   0.0|0.1667@",
        "  2| -60.000|   0.0|10.00*| 2.00*|  2.000|0.4000|       AIR|   0.0|   0.0|0.1667@@",
        "  3|  80.000|   0.0|10.00*| 2.00*|  5.000|0.4000|       TAB|0.0010|   0.0|0.1667@",
        "  4|-200.000|   0.0|10.00*| 2.00*| 60.000|0.4000|       AIR|   0.0|   0.0|0.1667@@",
        "  5|     0.0|   0.0|  0.0 |  0.0 |    0.0|   0.0|          |      |   0.0|   0.0@",
        "Fringes counted at the test wavelength (micrometres)   0.546070@",
        "Fields of dashes are zero; SPT and IRT are in fringes.",
        "* a default counted over a 30 mm test diameter.",
        "  Angles are in degrees.",
        "Lines per surface:  two (every kind)    one",
    };
    EXPECT_EQ(rows(), golden);
    // The cells carry their kinds: a state pick on SPT, a plain number on RDT, the surface number.
    EXPECT_EQ(find(row_of(kTolSPT), 1) & 0xf800, kPick);
    EXPECT_EQ(find(row_of(kTolRDT), 1) & 0xf800, 0);
    EXPECT_EQ(find(0, 3) & 0xf800, kClassRowField);
    EXPECT_EQ(find(kTolFieldWavelength, kTolWavelengthRow) & 0xf800, kPick);

    // A value typed into a default SPT makes it given: no class mark any more.
    ASSERT_EQ(send_real(row_of(kTolSPT), 1, 3), 0);
    EXPECT_EQ(state(1, kTolSPT), kTolGiven);
    EXPECT_EQ(rows()[1], "  1|  60.000|   0.0| 3.00 | 2.00*|  6.000|0.4000|       TAB|0.0010|   0.0|0.1667@");
    // A pick makes DCT of surface 2 held, and with TXYC on DXT too; the value stays.
    ASSERT_EQ(pick(row_of(kTolDCT), 2, "held"), 0);
    EXPECT_EQ(state(2, kTolDCT), kTolHeld);
    EXPECT_EQ(state(2, kTolDXT), kTolHeld);
    EXPECT_EQ(selected(row_of(kTolDCT), 2), format_real(value(2, kTolDCT), 2, 0));
    EXPECT_NE(take_output().find("A held tolerance"), std::string::npos);
    close_normally();
    // The record keeps the given state the listings read (they mark defaults only).
    EXPECT_EQ(state(1, kTolSPT), kTolGiven);
}

TEST_F(ToleranceSheets, TheElementSheetShowsTheCentringDefaultsOfEachElement)
{
    open("element_tolerance_sheet");
    EXPECT_TRUE(flag_test(kBitElementToleranceSheetOpen));
    // Centring defaults worked by hand: class 2 tilts of 10 minutes of arc per surface give a
    // mean of 10' (0.0029089 rad) over the curvature difference, 0.0029089 / (2/60) = 0.0873 mm
    // for the first element (CDY, CDX 0.09 in steps of 0.01) and, times its curvature 1/60,
    // 0.0833 degrees (CCA, CCB 0.08); for the second 0.0029089 / (1/80 + 1/200) = 0.1662 mm
    // (0.17) and 0.1662 / 80 rad = 0.119 degrees (0.12). Last surfaces show no decenter.
    const std::vector<std::string> golden = {
        " srf ||   element decenter    || tilt about a rim point|| tilt about the centre ",
        "     ||    CDY    |    CDX    ||    CAA    |    CAB    ||    CCA    |    CCB    ",
        "   1 ||   0.090000|   0.090000||   0.000000|   0.000000||   0.080000|   0.080000@",
        "   2 ||           |           ||   0.000000|   0.000000||   0.000000|   0.000000@@",
        "   3 ||   0.170000|   0.170000||   0.000000|   0.000000||   0.120000|   0.120000@",
        "   4 ||           |           ||   0.000000|   0.000000||   0.000000|   0.000000@@",
        "Angles are in degrees.",
    };
    EXPECT_EQ(rows(), golden);
    EXPECT_EQ(find(row_of(kTolCDY), 2), -1);
    EXPECT_EQ(find(row_of(kTolCAA), 2) & 0xf800, 0);
    // A value typed for CDY goes to CDX too (TXYC on); the row shows both.
    ASSERT_EQ(send_real(row_of(kTolCDY), 3, 0.25), 0);
    EXPECT_EQ(rows()[4], "   3 ||   0.250000|   0.250000||   0.000000|   0.000000||   0.120000|   0.120000@");
    close_normally();
}

TEST_F(ToleranceSheets, TwoLineModeShowsEveryKindAndMovesTheCursorToTheFirstSurface)
{
    open("tolerance_sheet");
    ASSERT_EQ(pick(kTolFieldLineMode, 1, nullptr), 0);
    EXPECT_EQ(tol_sheet_two_line, 1);
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 2u + 10u + 5u);
    EXPECT_EQ(r[1], "   | conic  | CCT  |      |      |  TCT  | DZT  |          | VNT  | DXT  | TBT  ");
    EXPECT_EQ(r[3], "   |     0.0|   0.0|      |      |    0.0|   0.0|          |   0.0|   0.0|0.1667@");
    // The image surface has no DZT or VNT cell.
    EXPECT_EQ(r[11], "   |     0.0|   0.0|      |      |    0.0|      |          |      |   0.0|   0.0@");
    EXPECT_EQ(find(row_of(kTolVNT), 5), -1);
    EXPECT_GE(find(row_of(kTolVNT), 4), 0);
    EXPECT_EQ(r.back(), "Lines per surface:  two (every kind)    one");
    // Back to one line.
    ASSERT_EQ(pick(kTolFieldLineMode, 0, nullptr), 0);
    EXPECT_EQ(tol_sheet_two_line, 0);
    EXPECT_EQ(rows().size(), 1u + 5u + 5u);
}

// A value typed in a sheet leaves the record the command leaves, kind by kind, with TXYC on and
// off; values typed into a held tolerance keep it held, as "KEY HLD value" does.
TEST_F(ToleranceSheets, TheSameValueTypedOrCommandedLeavesEqualRecords)
{
    struct Case {
        const char* command;  // run on the surface
        int kind, surface;
        double typed;
        bool coupled;
        bool held_first;      // the sheet's cell is made held by a pick before the value
        bool element;
    };
    const Case cases[] = {
        {"spt 3", kTolSPT, 1, 3, true, false, false},   {"irt 0.5", kTolIRT, 2, 0.5, true, false, false},
        {"rdt 0.02", kTolRDT, 1, 0.02, true, false, false}, {"tht 0.05", kTolTHT, 3, 0.05, true, false, false},
        {"rnt 0.0005", kTolRNT, 1, 0.0005, true, false, false}, {"dct 0.03", kTolDCT, 2, 0.03, true, false, false},
        {"dct 0.03", kTolDCT, 2, 0.03, false, false, false}, {"tlt 0.1", kTolTLT, 4, 0.1, true, false, false},
        {"tlt 0.1", kTolTLT, 4, 0.1, false, false, false},   {"cct 0.01", kTolCCT, 1, 0.01, true, false, false},
        {"tct 0.2", kTolTCT, 3, 0.2, true, false, false},    {"dzt 0.04", kTolDZT, 2, 0.04, true, false, false},
        {"vnt 0.5", kTolVNT, 1, 0.5, true, false, false},    {"dxt 0.02", kTolDXT, 1, 0.02, true, false, false},
        {"tbt 0.3", kTolTBT, 2, 0.3, true, false, false},    {"spt hld 4", kTolSPT, 3, 4, true, true, false},
        {"cdy 0.05", kTolCDY, 1, 0.05, true, false, true},   {"cdy 0.05", kTolCDY, 1, 0.05, false, false, true},
        {"cdx 0.06", kTolCDX, 3, 0.06, true, false, true},   {"caa 0.2", kTolCAA, 1, 0.2, true, false, true},
        {"cab 0.2", kTolCAB, 2, 0.2, true, false, true},     {"cca 0.3", kTolCCA, 3, 0.3, true, false, true},
        {"cca 0.3", kTolCCA, 3, 0.3, false, false, true},    {"ccb 0.1", kTolCCB, 4, 0.1, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + std::string(c.coupled ? " coupled" : " uncoupled"));
        new_lens();
        lens.txyc = c.coupled;
        lens.current_surface = c.surface;
        ASSERT_EQ(run(c.command), 0) << take_output();
        // The defaults filled in as every run (and every sheet) fills them: a given rim tilt keeps
        // the centre tilts of its element from their defaults.
        std::vector<int> marks(std::size_t(lens.image_surface) + 1, 0);
        tol_mark_elements(marks.data(), lens.image_surface);
        tol_apply_defaults(c.surface, marks.data());
        const ToleranceRecord by_command = *record(c.surface);
        new_lens();
        lens.txyc = c.coupled;
        open(c.element ? "element_tolerance_sheet" : "tolerance_sheet");
        if (c.held_first) {
            ASSERT_EQ(pick(row_of(c.kind), c.surface, "held"), 0);
        }
        ASSERT_EQ(send_real(row_of(c.kind), c.surface, c.typed), 0) << take_output();
        close_normally();
        ASSERT_NE(record(c.surface), nullptr);
        const ToleranceRecord& by_sheet = *record(c.surface);
        for (int k = 0; k < kToleranceKinds; ++k) {
            SCOPED_TRACE(kToleranceKindInfo[k].keyword);
            EXPECT_EQ(by_sheet.user_set[k], by_command.user_set[k]);
            // Defaults are computed afresh whenever they are used; only the stored values count.
            if (by_command.user_set[k] != kTolDefault) {
                EXPECT_EQ(by_sheet.values[k], by_command.values[k]);
            }
        }
        // Uncoupled, the partner keeps its default.
        const int partner = kToleranceKindInfo[c.kind].partner;
        if (!c.coupled && partner >= 0) {
            EXPECT_EQ(by_sheet.user_set[partner], kToleranceKindInfo[partner].value_kept ? kTolGiven : kTolDefault);
        }
        EXPECT_DOUBLE_EQ(by_sheet.values[c.kind], c.typed);
    }
}

TEST_F(ToleranceSheets, TheTestWavelengthIsTypedAsItsSizeAndPickedFromTheLines)
{
    ASSERT_EQ(tol_alloc_results(0), 0);
    auto mark_done = [] {
        for (int s = 1; s <= lens.image_surface; ++s)
            for (int kind : {2, 3, 10}) tol_result(kind, s).done = 1;
    };
    open("tolerance_sheet");
    mark_done();
    ASSERT_EQ(send_real(kTolFieldWavelength, kTolWavelengthRow, -0.6328), 0);
    EXPECT_DOUBLE_EQ(lens.tolerance_wavelength, 0.6328);
    // The fringe results (SPT kind 2, IRT kind 3) of every surface go; a decenter result stays.
    for (int s = 1; s <= lens.image_surface; ++s) {
        EXPECT_EQ(tol_result(2, s).done, 0) << s;
        EXPECT_EQ(tol_result(3, s).done, 0) << s;
        EXPECT_EQ(tol_result(10, s).done, 1) << s;
    }
    take_output();
    // Zero would count every fringe as infinitely much sag: refused by the cell's name.
    EXPECT_EQ(send_real(kTolFieldWavelength, kTolWavelengthRow, 0), -9999);
    EXPECT_NE(take_output().find("test wavelength"), std::string::npos);
    EXPECT_DOUBLE_EQ(lens.tolerance_wavelength, 0.6328);
    // The pick offers the lines; the one answered becomes the wavelength; cancelled, nothing.
    ASSERT_EQ(pick(kTolFieldWavelength, kTolWavelengthRow, "HeNe_633"), 0);
    EXPECT_DOUBLE_EQ(lens.tolerance_wavelength, 0.63282);
    ASSERT_EQ(pick(kTolFieldWavelength, kTolWavelengthRow, nullptr), 0);
    EXPECT_DOUBLE_EQ(lens.tolerance_wavelength, 0.63282);
    EXPECT_EQ(selected(kTolFieldWavelength, kTolWavelengthRow), format_real(0.63282, 2, 0));
    close_normally();
}

TEST_F(ToleranceSheets, AChangedKindClearsItsResultsAndOnlyThose)
{
    ASSERT_EQ(tol_alloc_results(0), 0);
    open("tolerance_sheet");
    for (int kind : {2, 10, 11, 12}) tol_result(kind, 2).done = 1;
    // DCT with TXYC on changes DXT as well (kinds 10 and 11); SPT and TLT keep their results.
    ASSERT_EQ(send_real(row_of(kTolDCT), 2, 0.05), 0);
    EXPECT_EQ(tol_result(10, 2).done, 0);
    EXPECT_EQ(tol_result(11, 2).done, 0);
    EXPECT_EQ(tol_result(2, 2).done, 1);
    EXPECT_EQ(tol_result(12, 2).done, 1);
    ASSERT_EQ(pick(row_of(kTolTLT), 2, "given"), 0);
    EXPECT_EQ(tol_result(12, 2).done, 0);
    close_normally();
}

TEST_F(ToleranceSheets, EscapeReadsTheLensBackANormalCloseKeepsItACoveredSheetKeepsItsCopy)
{
    for (bool element : {false, true}) {
        SCOPED_TRACE(element ? "element sheet" : "surface sheet");
        const char* command = element ? "element_tolerance_sheet" : "tolerance_sheet";
        const int copy = element ? kMsgElementToleranceSheetRevert : kMsgSurfaceToleranceSheetRevert;
        const int kind = element ? kTolCDY : kTolSPT;
        // A field angle that a lens file holds exactly: the object's aperture, computed from it,
        // then comes back to the last digit when the lens is read back.
        new_lens(1000);
        const LensFileSums before = count_lens_file_sums();
        // Escape after a change, answered "undo": the lens as it was, the copy gone.
        open(command);
        EXPECT_TRUE(copy_exists(copy));
        ASSERT_EQ(send_real(row_of(kind), 1, 7), 0);
        test::step_boxes.clear();
        test::step_box_answer = 0;
        escape();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_EQ(test::step_boxes.size(), 1u);
        const LensFileSums after = count_lens_file_sums();
        EXPECT_EQ(after.len, before.len);
        EXPECT_EQ(after.ope, before.ope);
        EXPECT_EQ(after.opc, before.opc);
        EXPECT_TRUE(record(1) == nullptr || record(1)->user_set[kind] == kTolDefault);
        EXPECT_FALSE(copy_exists(copy));
        // Escape without a change closes at once; nothing is asked.
        open(command);
        test::step_boxes.clear();
        escape();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_TRUE(test::step_boxes.empty());
        EXPECT_FALSE(copy_exists(copy));
        // A normal close keeps the change and deletes the copy.
        open(command);
        ASSERT_EQ(send_real(row_of(kind), 1, 7), 0);
        close_normally();
        EXPECT_DOUBLE_EQ(value(1, kind), 7);
        EXPECT_FALSE(copy_exists(copy));
        // Covered by another level the sheet keeps its copy and makes no second one: Escape
        // afterwards undoes the change made before the cover.
        open(command);
        ASSERT_EQ(send_real(row_of(kind), 1, 9), 0);
        open("var_sheet new");
        EXPECT_EQ(sheet_level_count, 2);
        EXPECT_TRUE(copy_exists(copy));
        close_normally();
        ASSERT_EQ(sheet_level_count, 1);
        test::step_box_answer = 0;
        escape();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_DOUBLE_EQ(value(1, kind), 7) << "the change before the cover is undone";
        EXPECT_FALSE(flag_test(kBitToleranceSheetOpen));
    }
}

TEST_F(ToleranceSheets, ClosingDropsEmptyRecordsUnlessTheOtherSheetIsOpen)
{
    open("tolerance_sheet");
    for (int s = 1; s <= lens.image_surface; ++s) EXPECT_NE(record(s), nullptr) << s;
    ASSERT_EQ(send_real(row_of(kTolTHT), 3, 0.05), 0);
    close_normally();
    for (int s = 1; s <= lens.image_surface; ++s) EXPECT_EQ(record(s) != nullptr, s == 3) << s;

    // The surface sheet opened over the element sheet: its close keeps every record; the element
    // sheet's own close then drops the empty ones.
    open("element_tolerance_sheet");
    open("tolerance_sheet");
    ASSERT_EQ(sheet_level_count, 2);
    close_normally();
    ASSERT_EQ(sheet_level_count, 1);
    for (int s = 1; s <= lens.image_surface; ++s) EXPECT_NE(record(s), nullptr) << s;
    close_normally();
    for (int s = 1; s <= lens.image_surface; ++s) EXPECT_EQ(record(s) != nullptr, s == 3) << s;
    EXPECT_FALSE(flag_test(kBitElementToleranceSheetOpen));
}

TEST_F(ToleranceSheets, CopiedRowsPasteOnlyAsFarAsTheImageSurface)
{
    open("tolerance_sheet");
    ASSERT_EQ(send_real(row_of(kTolSPT), 1, 1), 0);
    ASSERT_EQ(send_real(row_of(kTolSPT), 2, 2), 0);
    ASSERT_EQ(pick(row_of(kTolIRT), 3, "held"), 0);
    ASSERT_EQ(send_real(row_of(kTolIRT), 3, 3), 0);
    // A selection made upwards copies from the lower surface on; a cut clears nothing.
    ASSERT_EQ(send(13, 0, 3, 1), 0);
    EXPECT_EQ(tol_surface_rows_held(), 3);
    EXPECT_TRUE(flag_test(16));
    EXPECT_EQ(state(2, kTolSPT), kTolGiven);
    // Three rows pasted at the second-to-last surface fill only it and the image surface.
    ASSERT_EQ(send(15, 0, 4), 0);
    EXPECT_DOUBLE_EQ(value(4, kTolSPT), 1);
    EXPECT_EQ(state(4, kTolSPT), kTolGiven);
    EXPECT_DOUBLE_EQ(value(5, kTolSPT), 2);
    EXPECT_EQ(state(5, kTolIRT), kTolDefault);
    EXPECT_EQ(state(3, kTolSPT), kTolDefault) << "nothing wraps round";
    // Rows cannot be inserted, deleted or reversed.
    for (int code : {1, 2, 12}) EXPECT_EQ(send(code, 0, 2), kMsgToleranceRowsFixed) << code;
    close_normally();
    EXPECT_EQ(tol_surface_rows_held(), 0);

    // The element sheet copies the element kinds only.
    open("element_tolerance_sheet");
    ASSERT_EQ(send_real(row_of(kTolCDY), 1, 0.3), 0);
    ASSERT_EQ(send(14, 0, 1, 2), 0);
    ASSERT_EQ(send(15, 0, 3), 0);
    EXPECT_DOUBLE_EQ(value(3, kTolCDY), 0.3);
    EXPECT_EQ(state(3, kTolCDY), kTolGiven);
    EXPECT_EQ(state(3, kTolSPT), kTolDefault) << "the surface kinds stay";
    close_normally();
}

TEST_F(ToleranceSheets, PicksAndRefusals)
{
    // A pick cancelled: the surface sheet goes on (0), the element sheet gives the question's
    // result.
    open("tolerance_sheet");
    EXPECT_EQ(pick(row_of(kTolSPT), 1, nullptr), 0);
    EXPECT_EQ(state(1, kTolSPT), kTolDefault);
    // RDT offers given and held only; "default" is no answer there.
    ASSERT_EQ(pick(row_of(kTolRDT), 1, "held"), 0);
    EXPECT_EQ(state(1, kTolRDT), kTolHeld);
    // A value typed into a held tolerance keeps it held; RDT keeps its state too.
    ASSERT_EQ(send_real(row_of(kTolRDT), 1, 0.01), 0);
    EXPECT_EQ(state(1, kTolRDT), kTolHeld);
    // Text that is not a number is refused by the cell's name, the value kept.
    take_output();
    EXPECT_EQ(send_text(row_of(kTolTHT), 2, "0.1x"), -9999);
    EXPECT_NE(take_output().find("THT"), std::string::npos);
    EXPECT_EQ(state(2, kTolTHT), kTolDefault);
    EXPECT_EQ(send_real(row_of(kTolTHT), 2, INFINITY), -9999);
    EXPECT_EQ(state(2, kTolTHT), kTolDefault);
    // A command typed in the sheet runs and the rows show what it did.
    lens.current_surface = 4;
    ASSERT_EQ(send(kSheetEventTyped, 0, 0, -1, 0, "spt 7"), 0) << take_output();
    EXPECT_DOUBLE_EQ(value(4, kTolSPT), 7);
    EXPECT_EQ(rows()[4].substr(0, 27), "  4|-200.000|   0.0| 7.00 |");
    close_normally();

    open("element_tolerance_sheet");
    EXPECT_EQ(pick(row_of(kTolCDY), 1, nullptr), -9999);
    ASSERT_EQ(pick(row_of(kTolCCA), 1, "held"), 0);
    EXPECT_EQ(state(1, kTolCCA), kTolHeld);
    EXPECT_EQ(state(1, kTolCCB), kTolHeld);
    // CAA keeps its state when a value is typed.
    const std::uint8_t caa = state(3, kTolCAA);
    ASSERT_EQ(send_real(row_of(kTolCAA), 3, 0.4), 0);
    EXPECT_EQ(state(3, kTolCAA), caa);
    EXPECT_DOUBLE_EQ(value(3, kTolCAB), 0.4);
    close_normally();

    // No complete element: the element sheet does not open.
    test::step_box_answer = 1;
    run_all({"len new", "ebr 5", "nxt", "rd 50", "th 5", "nxt", "end"});
    take_output();
    take_output();
    EXPECT_NE(run("element_tolerance_sheet"), 0);
    EXPECT_NE(take_output().find("no complete element"), std::string::npos);
    passes();
    EXPECT_EQ(sheet_level_count, 0);
}

}  // namespace
}  // namespace vr
