// The element drawing sheets as the engine drives them: the element sheet opened by the element
// drawing command, the surface sheets and the defaults sheet pushed from its buttons, values and
// picks, the delete button, Escape and the normal close that draws the element. The lens is a
// singlet of radii 50 and -50, 5 mm thick, aperture 10 (20 mm across, class 1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/message_texts.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/sheet_cells.h"
#include "framework/windows/spreadsheet.h"
#include "optics/draw/element_drawing.h"
#include "optics/draw/element_drawing_sheets.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"
#include "platform/clock.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

std::int64_t fixed_clock() { return 1699963200; }

const std::vector<std::string> kSinglet = {"len new", "wv 0.58756 0.48613 0.65627", "ebr 2", "nxt", "rd 50", "th 5",
                                           "ap 10", "gla tab 1.52 1.53 1.51", "nxt", "rd -50", "ap 10", "th 45", "nxt",
                                           "end 3"};

class ElementSheets : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        element_sheets_reset();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        element_drawing_clock = fixed_clock;
        revert_copies_used = {-1504, -1505, -1506};
        lens_from(kSinglet);
    }
    void TearDown() override
    {
        element_sheets_reset();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        element_drawing_clock = pf::calendar_seconds;
        reset_element_drawing_defaults();
        SheetSteps::TearDown();
    }
    void lens_from(const std::vector<std::string>& lines)
    {
        test::step_box_answer = 1;  // no saving of the lens before
        run_all(lines);
        take_output();
    }
    static ElementDrawing* drawing(int s = 1) { return surface_table[s].element_drawing; }
    int pick(int field, const char* answer)
    {
        if (answer) test::step_answers.push_back(answer);
        return send(kSheetEventPick, field, 0);
    }
    // The element lines the writer writes for a surface.
    static std::string element_lines(int s)
    {
        string_mode_text.clear();
        string_mode = 1;
        write_element_drawing_lines(s);
        string_mode = 0;
        return string_mode_text;
    }
};

TEST_F(ElementSheets, TheElementSheetsRowsAfterOpeningATypedValueAndAPick)
{
    open("element_drawing 1");
    EXPECT_TRUE(flag_test(65));
    // Class 1 (20 mm): diameter tolerance 0.5, 5 bubbles of 0.25, stress 20, classes 1 and 1;
    // the material at the d line.
    const std::vector<std::string> golden = {
        "Element Surfaces 1 - 2@                 Thickness   5.000000  +/-   0.200000@",
        "Material TAB  n d 1.520000 +/- 0.001000                    Part                  @",
        "  Title                                         Datum Axis  none          @",
        "  Diameter  20.000000   +    0.500000   -    0.500000@",
        "  Rim texture  -  ",
        "    texture  first value    0  second value    0@",
        "  0/ Stress birefringence (nm/cm) 20@",
        "  1/ Bubbles and inclusions:  number  5  size   0.250000@",
        "  2/ Inhomogeneity and striae:  class 1   striae class 1 @",
        "",
        "    Delete drawing             Left surface             Right surface",
    };
    EXPECT_EQ(rows(), golden);
    // The texture values are greyed while there is no texture class; a class picked makes them
    // selectable.
    EXPECT_TRUE(read_only(15));
    ASSERT_EQ(pick(14, "2"), 0);
    EXPECT_EQ(drawing()->rim_texture_class, 3);
    EXPECT_EQ(rows()[4], "  Rim texture  2  ");
    EXPECT_FALSE(read_only(15));
    // A typed title and bubble count.
    ASSERT_EQ(send_text(2, 0, "Front lens"), 0);
    EXPECT_STREQ(drawing()->title, "Front lens");
    ASSERT_EQ(send_real(7, 0, 3), 0);
    EXPECT_EQ(drawing()->bubble_count, 3);
    EXPECT_EQ(selected(7, 0), "3");
    EXPECT_EQ(selected(4, 0), format_real(20, 2, 0));
    // The closing draws the element.
    ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
    const int before = gfx.ctx->dl_end;
    close_normally();
    EXPECT_FALSE(flag_test(65));
    EXPECT_GT(gfx.ctx->dl_end, before);
    EXPECT_FALSE(copy_exists(-1505));
}

TEST_F(ElementSheets, TheSurfaceSheetShowsItsSideAndTakesItsFields)
{
    open("element_drawing 1");
    // The right surface: concave from the right is "CC" for a positive radius; -50 is convex.
    ASSERT_EQ(send(kSheetEventPick, 12, 0), 0);
    passes();
    ASSERT_EQ(sheet_level_count, 2);
    EXPECT_EQ(element_sheet_side(), 12);
    EXPECT_TRUE(copy_exists(-1506));
    const std::vector<std::string> r = rows();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].rfind("Surface 2@", 0), 0u) << r[0];
    EXPECT_NE(r[0].find("50.000000 CX"), std::string::npos) << r[0];
    // Chamfers, the imperfection size from its list, a note.
    ASSERT_EQ(send_real(21, 0, 0.3), 0);
    ASSERT_EQ(send_real(22, 0, 0.6), 0);
    ASSERT_EQ(pick(35, "0.40"), 0);
    ASSERT_EQ(send_text(28, 0, "blackened rim"), 0);
    ASSERT_EQ(pick(24, "P3"), 0);
    const ElementSurfaceSpec& s = *drawing()->right_spec;
    EXPECT_DOUBLE_EQ(s.chamfer_min, 0.3);
    EXPECT_DOUBLE_EQ(s.chamfer_max, 0.6);
    EXPECT_DOUBLE_EQ(s.imperfection_size, 0.4);
    EXPECT_STREQ(s.surface_note, "blackened rim");
    EXPECT_EQ(s.polish_grade, '3');
    EXPECT_NE(all_rows().find("Polish grade P3 "), std::string::npos) << all_rows();
    EXPECT_DOUBLE_EQ(drawing()->left_spec->chamfer_min, element_class_rows[1].chamfer_min) << "the left side stays";
    // Back on the element sheet, then closed: the change stays.
    close_normally();
    ASSERT_EQ(sheet_level_count, 1);
    close_normally();
    EXPECT_DOUBLE_EQ(drawing()->right_spec->chamfer_min, 0.3);
}

// What the sheet stores is what the element lines store: the lines written from the sheet's
// record, run as commands on a fresh drawing, give the same record.
TEST_F(ElementSheets, AValueTypedInTheSheetLeavesTheRecordItsLineLeaves)
{
    struct Case {
        const char* name;
        int side;  // 0 the element sheet, 11 or 12 a surface sheet
        int field;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"diameter plus", 0, 5, 0.3, nullptr},   {"diameter minus", 0, 18, 0.1, nullptr},
        {"bubbles", 0, 7, 2, nullptr},           {"rim texture value", 0, 16, 12, nullptr},
        {"part number", 0, 3, 0, "PN 12"},       {"edge chips", 11, 40, 0.5, nullptr},
        {"RMS total", 12, 31, 0.05, nullptr},    {"long scratches", 11, 38, 4, nullptr},
        {"coating blemishes", 12, 36, 6, nullptr}, {"laser text", 11, 29, 0, "5 J/cm2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lens_from(kSinglet);
        open("element_drawing 1");
        if (c.side) {
            ASSERT_EQ(send(kSheetEventPick, c.side, 0), 0);
            passes();
            ASSERT_EQ(sheet_level_count, 2);
        }
        ASSERT_EQ(c.text ? send_text(c.field, 0, c.text) : send_real(c.field, 0, c.value), 0) << take_output();
        while (sheet_level_count > 0) close_normally();
        const std::string lines = element_lines(1);
        ElementDrawing by_sheet = *drawing();
        const ElementSurfaceSpec left = *by_sheet.left_spec, right = *by_sheet.right_spec;
        // A fresh drawing given the lines.
        lens_from(kSinglet);
        ASSERT_EQ(alloc_element_drawing(surface_table[1]), 0);
        lens.current_surface = 1;
        std::size_t at = 0;
        while (at < lines.size()) {
            const std::size_t end = lines.find(';', at);
            const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? lines.size() : end + 1;
            if (!line.empty()) { ASSERT_EQ(run(line), 0) << line << "\n" << take_output(); }
        }
        const ElementDrawing& d = *drawing();
        EXPECT_EQ(d.diameter_plus, by_sheet.diameter_plus);
        EXPECT_EQ(d.diameter_minus, by_sheet.diameter_minus);
        EXPECT_EQ(d.bubble_count, by_sheet.bubble_count);
        EXPECT_EQ(d.rim_texture_value_2, by_sheet.rim_texture_value_2);
        EXPECT_STREQ(d.part_number, by_sheet.part_number);
        for (const auto& [got, want] : {std::pair{d.left_spec, &left}, std::pair{d.right_spec, &right}}) {
            EXPECT_EQ(got->edge_chip_size, want->edge_chip_size);
            EXPECT_EQ(got->rms_total, want->rms_total);
            EXPECT_EQ(got->long_scratch_count, want->long_scratch_count);
            EXPECT_EQ(got->coating_blemish_count, want->coating_blemish_count);
            EXPECT_STREQ(got->laser_damage_text, want->laser_damage_text);
        }
    }
}

TEST_F(ElementSheets, RefusalsKeepTheValue)
{
    open("element_drawing 1");
    struct Case {
        const char* name;
        int side, field;
        double value;
        const char* text;
        const char* shown;  // part of the message
    };
    const Case cases[] = {
        {"diameter below the surfaces'", 0, 4, 19, nullptr, "full diameter"},
        {"the same typed as text", 0, 4, 0, "19", "full diameter"},
        {"negative tolerance", 0, 5, -0.1, nullptr, "may not be negative"},
        {"count beyond its field", 0, 7, 40000, nullptr, "between 0 and 32767"},
        {"not a number", 0, 5, 0, "0.2.3", "does not take"},
        {"control character in a text", 0, 2, 0, "a\tb", "control characters"},
        {"irregularity above the surface's", 11, 30, 2.5, nullptr, "may not exceed"},
        {"the same typed as text", 11, 30, 0, "2.5", "may not exceed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.side) {
            ASSERT_EQ(send(kSheetEventPick, c.side, 0), 0);
            passes();
        }
        const std::string before = element_lines(1);
        take_output();
        const int rc = c.text ? send_text(c.field, 0, c.text) : send_real(c.field, 0, c.value);
        ASSERT_NE(rc, 0);
        // Shown already (-9999), or a message number for the engine to show.
        const std::string said = rc == -9999 ? take_output() : message_text(rc);
        EXPECT_NE(said.find(c.shown), std::string::npos) << said;
        EXPECT_EQ(element_lines(1), before);
        if (c.side) close_normally();
    }
    // A pick on a field without a choice list does nothing.
    EXPECT_EQ(send(kSheetEventPick, 7, 0), -9999);
    // An irregularity up to the surface's is taken.
    ASSERT_EQ(send(kSheetEventPick, 11, 0), 0);
    passes();
    EXPECT_EQ(send_real(30, 0, 1.5), 0);
    EXPECT_DOUBLE_EQ(drawing()->left_spec->symmetric_irregularity, 1.5);
    close_normally();
    close_normally();
}

TEST_F(ElementSheets, TheSpecialMenusChoiceOpensTheElementSheetOnAFirstSurfaceOnly)
{
    lens.current_surface = 1;
    open("specialspr 5");
    EXPECT_EQ(sheet_levels[sheet_level_count - 1].callback, element_drawing_sheet_callback);
    EXPECT_NE(drawing(), nullptr);
    close_normally();
    lens.current_surface = 2;
    take_output();
    EXPECT_NE(run("specialspr 5"), 0);
    EXPECT_NE(take_output().find("No surface of the lens starts an element"), std::string::npos);
    passes();
    EXPECT_EQ(sheet_level_count, 0);
}

TEST_F(ElementSheets, AMirrorGreysItsMaterialAndTheButtonOfItsBack)
{
    lens_from({"len new", "ebr 2", "nxt", "rd -100", "gla reflect", "ap 10", "th -50", "nxt", "end 2"});
    open("element_drawing 1");
    const std::vector<std::string> r = rows();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], "Reflective Element Surface 1@");
    // The material rows are shown but cannot be chosen, nor the right surface's button.
    EXPECT_TRUE(read_only(6));
    EXPECT_TRUE(read_only(8));
    EXPECT_TRUE(read_only(9));
    EXPECT_TRUE(read_only(12));
    EXPECT_FALSE(read_only(11));
    close_normally();
}

TEST_F(ElementSheets, TheMaterialLineNamesTheSpectralLineOrTheWavelength)
{
    struct Case {
        const char* wavelengths;
        const char* expected;
    };
    const Case cases[] = {
        {"wv 0.58756", "Material TAB  n d 1.520000 +/- 0.001000"},
        {"wv 0.55", "Material TAB  n(550 nm) 1.520000 +/- 0.001000"},
        {"wv 0.6328", "Material TAB  n(632.8 nm) 1.520000 +/- 0.001000"},
        {"wv 0.48613", "Material TAB  n F 1.520000 +/- 0.001000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wavelengths);
        lens_from({"len new", c.wavelengths, "ebr 2", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.52", "nxt", "rd -50",
                   "ap 10", "th 45", "nxt", "end 3"});
        open("element_drawing 1");
        EXPECT_EQ(rows()[1].rfind(c.expected, 0), 0u) << rows()[1];
        close_normally();
    }
}

TEST_F(ElementSheets, DeletingTheDrawingClosesTheSheetWithoutDrawing)
{
    ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
    open("element_drawing 1");
    // Cancelled: nothing goes.
    test::step_confirm_answer = 1;
    take_output();
    ASSERT_EQ(send(kSheetEventPick, 17, 0), 0);
    EXPECT_EQ(test::step_confirms.back(), "Delete the element drawing of surfaces 1 - 2?");
    EXPECT_NE(take_output().find("Nothing was deleted."), std::string::npos);
    ASSERT_NE(drawing(), nullptr);
    // Confirmed: the drawing is freed and the sheet closes; the close draws nothing.
    test::step_confirm_answer = 0;
    const int before = gfx.ctx->dl_end;
    ASSERT_EQ(send(kSheetEventPick, 17, 0), 0);
    passes();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(drawing(), nullptr);
    EXPECT_EQ(gfx.ctx->dl_end, before);
    EXPECT_FALSE(flag_test(65));
}

TEST_F(ElementSheets, EditedDefaultsGoToNewDrawingsOnly)
{
    open("element_drawing 1");
    close_normally();
    open("element_defaults_sheet");
    EXPECT_TRUE(flag_test(64));
    ASSERT_EQ(send_real(36, 0, 4), 0);
    ASSERT_EQ(pick(25, "5"), 0);
    EXPECT_EQ(element_drawing_defaults.defaults_given, 1);
    close_normally();
    EXPECT_FALSE(flag_test(64));
    EXPECT_EQ(element_drawing_defaults.coating_blemish_count, 4);
    EXPECT_EQ(element_drawing_defaults.texture_class, 4);
    EXPECT_EQ(drawing()->left_spec->coating_blemish_count, 0) << "an existing drawing keeps its values";
    free_element_drawing(surface_table[1]);
    open("element_drawing 1");
    EXPECT_EQ(drawing()->left_spec->coating_blemish_count, 4);
    EXPECT_EQ(drawing()->right_spec->texture_class, 4);
    close_normally();
}

TEST_F(ElementSheets, EscapeReadsTheLensBackACoveredSheetKeepsItsCopy)
{
    lens_from({"len new", "wv 0.58756 0.48613 0.65627", "ebr 2", "ang 1", "th 1000", "nxt", "rd 50", "th 5", "ap 10",
               "gla tab 1.52 1.53 1.51", "nxt", "rd -50", "ap 10", "th 45", "nxt", "end 3"});
    // The drawing exists before the sheet opens, so that the lens with it is the reference.
    open("element_drawing 1");
    close_normally();
    const LensFileSums before = count_lens_file_sums();
    for (int side : {0, 11}) {
        SCOPED_TRACE(side);
        const int copy = side ? -1506 : -1505;
        open("element_drawing 1");
        if (side) {
            ASSERT_EQ(send(kSheetEventPick, side, 0), 0);
            passes();
        }
        EXPECT_TRUE(copy_exists(copy));
        ASSERT_EQ(send_real(side ? 40 : 7, 0, 2), 0);
        test::step_box_answer = 0;
        escape();
        EXPECT_FALSE(copy_exists(copy));
        while (sheet_level_count > 0) close_normally();
        const LensFileSums after = count_lens_file_sums();
        EXPECT_EQ(after.len, before.len);
        EXPECT_EQ(after.ope, before.ope);
    }
    // Escape without a change closes at once.
    open("element_drawing 1");
    test::step_boxes.clear();
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_TRUE(test::step_boxes.empty());
    // A change on the element sheet, the surface sheet pushed over it and closed: the element
    // sheet kept its copy, and Escape now undoes the change made before the cover.
    open("element_drawing 1");
    ASSERT_EQ(send_real(7, 0, 1), 0);
    ASSERT_EQ(send(kSheetEventPick, 12, 0), 0);
    passes();
    ASSERT_EQ(sheet_level_count, 2);
    EXPECT_TRUE(copy_exists(-1505));
    close_normally();
    ASSERT_EQ(sheet_level_count, 1);
    test::step_box_answer = 0;
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(count_lens_file_sums().len, before.len);
    EXPECT_FALSE(copy_exists(-1505));
}

}  // namespace
}  // namespace vr
