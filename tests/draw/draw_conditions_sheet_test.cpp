// The drawing-conditions sheet as the engine drives it: opened, given typed values and picks,
// closed normally or with Escape. The sheet's own rules differ from the DL.. commands' (it
// ignores what it does not take where the command clamps), and both are checked side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/preferences.h"
#include "framework/windows/sheet_cells.h"
#include "framework/windows/spreadsheet.h"
#include "optics/draw/draw_conditions.h"
#include "optics/files/revert_copies.h"
#include "platform/files.h"
#include "optics/lens/lens_data.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

class DrawConditionsSheet : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        draw_conditions_sheet_reset();
        revert_copies_used = {-1479};
        run_all({"len new", "ebr 10", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt", "rd -50", "th 45",
                 "nxt", "end"});
        ASSERT_EQ(lens.image_surface, 3);
        take_output();
    }
    void TearDown() override
    {
        draw_conditions_sheet_reset();
        SheetSteps::TearDown();
    }
    void open()
    {
        ASSERT_EQ(open_draw_conditions_sheet(9), 0);
        passes();
        ASSERT_EQ(sheet_level_count, 1) << take_output();
    }
    int send_value(int field, int row, double v) { return send_real(field, row, v); }
    int send_pick(int field, int row) { return send(kSheetEventPick, field, row); }
    static DrawConditions& c() { return *current_draw_conditions(); }
};

TEST_F(DrawConditionsSheet, ANewLensShowsItsThreeRowsAndEscapeUndoesAChange)
{
    open();
    EXPECT_TRUE(flag_test(55));
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 13u) << "nine rows, the heading and three ray-set rows";
    EXPECT_EQ(r[0].rfind("Ray start length", 0), 0u) << r[0];
    EXPECT_NE(r[4].find("global"), std::string::npos) << r[4];
    EXPECT_NE(r[5].find("three quarters"), std::string::npos) << r[5];
    EXPECT_NE(r[5].find("after a distance"), std::string::npos) << r[5];
    EXPECT_NE(r[8].find("   41 "), std::string::npos) << r[8];
    EXPECT_NE(r[9].find("FIELD Y"), std::string::npos) << r[9];
    // Rows 0 and 2 draw three rays over the whole pupil, row 1 (0.7 field) none.
    EXPECT_EQ(selected(kRowDLNR, 0), "3");
    EXPECT_EQ(selected(kRowDLNR, 1), "0");
    EXPECT_EQ(selected(kRowDLFP, 1), "0.7");
    EXPECT_EQ(selected(kRowDLMN, 2), "-1.0");

    ASSERT_EQ(send_value(kRowDLID, 0, 12.5), 0);
    EXPECT_DOUBLE_EQ(c().ray_start_distance, 12.5);
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_DOUBLE_EQ(current_draw_conditions()->ray_start_distance, 0) << "read back from the revert copy";
    EXPECT_FALSE(flag_test(55));

    open();
    ASSERT_EQ(send_value(kRowDLID, 0, 7), 0);
    close_normally();
    EXPECT_DOUBLE_EQ(current_draw_conditions()->ray_start_distance, 7);
    auto p = revert_copy_path(-1479);
    EXPECT_TRUE(!p || !pf::file_exists(*p)) << "a normal close drops the copy";
}

TEST_F(DrawConditionsSheet, TheSheetIgnoresWhatItDoesNotTakeWhereTheCommandClamps)
{
    struct Case {
        const char* name;
        const char* command;  // the command's line
        int field;
        int typed;
        int by_command;       // what the command stores
        int by_sheet;         // what the sheet leaves (the value before)
    };
    const Case cases[] = {
        {"first surface at the image", "dlfs 3", kRowDLFS, 3, 0, 0},
        {"last surface negative", "dlls -2", kRowDLLS, -2, 0, 0},
        {"one profile point", "dlpp 1", kRowDLPP, 1, 2, 41},
        {"red above 255", "dlsr 300", kRowDLSR, 300, 255, 175},
        {"blue below 0", "dlsb -5", kRowDLSB, -5, 0, 250},
    };
    auto value_of = [](int field) {
        DrawConditions& d = c();
        switch (field) {
        case kRowDLFS: return int(d.first_surface);
        case kRowDLLS: return int(d.last_surface);
        case kRowDLPP: return int(d.points_per_profile);
        case kRowDLSR: return int(d.solid_red);
        default: return int(d.solid_blue);
        }
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(run("len new"), 0);
        ASSERT_EQ(run(k.command), 0) << take_output();
        EXPECT_EQ(value_of(k.field), k.by_command);
        ASSERT_EQ(run("len new"), 0);
        open();
        EXPECT_EQ(send_value(k.field, 0, k.typed), 0);
        EXPECT_EQ(value_of(k.field), k.by_sheet);
        close_normally();
    }
    take_output();
}

TEST_F(DrawConditionsSheet, RowsGrowAndARowSwitchedOnGetsTheWholePupil)
{
    open();
    ASSERT_EQ(send_value(kRowDLNF, 0, 5), 0);
    EXPECT_EQ(c().row_count, 5);
    EXPECT_EQ(rows().size(), 15u);
    EXPECT_EQ(c().rows[4].ray_count, 0);
    EXPECT_EQ(c().rows[4].wavelength, 1);
    // Typed into a row without rays or pupil limits: the limits become -1 and +1.
    ASSERT_EQ(send_value(kRowDLNR, 3, 5), 0);
    EXPECT_EQ(c().rows[3].ray_count, 5);
    EXPECT_DOUBLE_EQ(c().rows[3].pupil_min, -1);
    EXPECT_DOUBLE_EQ(c().rows[3].pupil_max, 1);
    close_normally();
    // The command does not.
    ASSERT_EQ(run("dlnr 4 5"), 0) << take_output();
    EXPECT_DOUBLE_EQ(c().rows[4].pupil_min, 0);
    EXPECT_DOUBLE_EQ(c().rows[4].pupil_max, 0);

    // Sizes a drawing could not afford are refused with the limit; the table stays.
    open();
    take_output();
    EXPECT_EQ(send_value(kRowDLNF, 0, 101), -9999);
    EXPECT_NE(take_output().find("100"), std::string::npos);
    EXPECT_EQ(c().row_count, 5);
    EXPECT_EQ(send_value(kRowDLNR, 0, 1001), -9999);
    EXPECT_EQ(c().rows[0].ray_count, 3);
    take_output();
    close_normally();
}

TEST_F(DrawConditionsSheet, OptionsSetTheirFlagsAndFans)
{
    open();
    ASSERT_EQ(send_pick(kRowDLAS, 1), 0);
    EXPECT_EQ(c().mark_aperture_stop, 1);
    ASSERT_EQ(send_pick(kRowDLHR, 0), 0);
    EXPECT_EQ(c().hatch_reflectors, 0);
    ASSERT_EQ(send_pick(11, 2), 0);  // the x fan of row 2
    EXPECT_EQ(c().rows[2].y_fan, 0);
    ASSERT_EQ(send_pick(10, 2), 0);
    EXPECT_EQ(c().rows[2].y_fan, 1);
    close_normally();
}

}  // namespace
}  // namespace vr
