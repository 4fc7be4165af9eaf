// The variables and operands sheets driven the way the main loop drives them: opened by their
// typed commands, closed normally, with Escape or covered by another level, and given cell and
// row events as the engine sends them. The lens is the thin singlet (radii 50 and -50, thickness
// 5, index 1.5) typed as lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/name_lookup.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "optics/files/change_detection.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_data.h"
#include "optics/optimize/optimization_sheets.h"
#include "optics/optimize/variable_editor.h"
#include "optics/optimize/vary_all.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "platform/files.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

// The yes/no/cancel boxes the sheets asked, and the answer they get.
std::vector<int>& asked = test::step_boxes;
int& answer = test::step_box_answer;

class OptimizationSheets : public test::SheetSteps {
protected:
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        optimization_sheets_reset();
        conditions_sheet_reset();
        revert_copies_used = {kMsgVariablesSheetRevert, kMsgOperandsSheetRevert, kMsgConditionsSheetRevertOpt};
        run_all({"len new", "wv 0.58756", "ebr 10", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt",
                 "rd -50", "th 49.1525423729", "nxt", "end"});
        ASSERT_EQ(lens.image_surface, 3);
        take_output();
    }
    void TearDown() override
    {
        optimization_sheets_reset();
        SheetSteps::TearDown();
    }
    // One event as the engine delivers it to the top level's callback.
    int send(int code, int field, int row, const char* text = nullptr, int last_row = -1, int mode = 0)
    {
        SheetEvent e;
        e.code = code;
        e.field = field;
        e.first_row = row;
        e.last_row = last_row < 0 ? row : last_row;
        e.mode = mode;
        std::snprintf(buffer_, sizeof buffer_, "%s", text ? text : "");
        e.text = buffer_;
        e.text_size = sizeof buffer_;
        e.value_type = kCellText;
        return sheet_levels[sheet_level_count - 1].callback(e);
    }
    int send_number(int field, int row, double v)
    {
        SheetEvent e;
        e.code = kSheetEventValue;
        e.field = field;
        e.first_row = e.last_row = row;
        e.value_type = kCellReal;
        e.real_value = v;
        return sheet_levels[sheet_level_count - 1].callback(e);
    }
    std::string selected(int field, int row)
    {
        send(kSheetEventSelected, field, row);
        return buffer_;
    }
    std::string last_message()
    {
        const std::string out = take_output();
        return out;
    }

private:
    char buffer_[256] = "";
};

// ---- The variables sheet ----

TEST_F(OptimizationSheets, AnEmptySheetShowsOneEmptyRowAndClosingLeavesNoVariable)
{
    open("var_sheet new");
    ASSERT_EQ(opt_variable_last, 0);
    EXPECT_EQ(opt_variables[0].item, 0);
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[2], "    Vary all curvatures   Vary all thicknesses   Vary all air spaces@@");
    EXPECT_EQ(r[4], "   1|   1|   0| ?   |   0.000000|   0.000000|   1.000000|   0.000000|   0.000000@");
    close_normally();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(opt_variable_last, -1);
    EXPECT_FALSE(copy_exists(kMsgVariablesSheetRevert));
}

TEST_F(OptimizationSheets, AnItemTypedInTheSheetMakesTheRecordTheCommandMakes)
{
    // The command's record, for each item kind with its own defaults (bounds, sub-index, name).
    struct Case {
        int surface;
        const char* typed;
        int code;
    };
    const Case cases[] = {{1, "CV", 1}, {2, "TH", 3}, {1, "TH", 3}, {2, "cc", 2}};
    opt_conditions().omna = 1;
    opt_conditions().omxa = 80;
    opt_conditions().omng = 2;
    opt_conditions().omxg = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(opt_alloc_tables(kRowAllocVariables), 0);
        opt_variable_last = -1;
        var_next_number = 1;
        VariableEdit edit;
        edit.surface = c.surface;
        edit.item = c.code;
        // The command takes its bounds as given; the sheet gives a thickness those of vary-all.
        if (c.code == 3) {
            edit.minimum = c.surface == 2 ? 1 : 2;
            edit.maximum = c.surface == 2 ? 80 : 9;
        }
        ASSERT_EQ(var_command_body(edit), 0);
        const OptVariable by_command = opt_variables[0];
        opt_variable_last = -1;
        open("var_sheet new");
        ASSERT_EQ(send_number(kVarFieldSurface, 0, c.surface), 0);
        ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, c.typed), 0) << take_output();
        const OptVariable& by_sheet = opt_variables[0];
        EXPECT_EQ(by_sheet.item, by_command.item);
        EXPECT_EQ(by_sheet.sub_index, by_command.sub_index);
        EXPECT_EQ(by_sheet.surface, by_command.surface);
        EXPECT_STREQ(by_sheet.name, by_command.name);
        EXPECT_EQ(by_sheet.minimum, by_command.minimum);
        EXPECT_EQ(by_sheet.maximum, by_command.maximum);
        EXPECT_EQ(by_sheet.increment, by_command.increment);
        EXPECT_EQ(by_sheet.bound_state, by_command.bound_state);
        close_normally();
        EXPECT_EQ(opt_variable_last, 0);
    }
}

TEST_F(OptimizationSheets, TheRowShowsTheLiveValueAndAValueTypedChangesTheLens)
{
    open("var_sheet new");
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, "CV"), 0);
    EXPECT_EQ(selected(kVarFieldValue, 0), format_real(0.02, 2, 0));
    ASSERT_EQ(send_number(kVarFieldValue, 0, 0.025), 0);
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 0.025);
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NE(r[4].find(" CV "), std::string::npos) << r[4];
    EXPECT_EQ(selected(kVarFieldItem, 0), "CV");
    EXPECT_EQ(selected(kVarFieldSurface, 0), "1");
    close_normally();
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 0.025);
}

TEST_F(OptimizationSheets, RefusedCellsKeepTheRowAsItWas)
{
    open("var_sheet new");
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, "TH"), 0);
    const OptVariable before = opt_variables[0];
    struct Case {
        int field;
        const char* text;
        double number;
        int result;
    };
    // The surface and configuration refusals are shown at once (-9999, silent for the engine).
    const Case cases[] = {
        {kVarFieldItem, "XYZ", 0, -2920},
        {kVarFieldItem, "AS4", 0, -2920},  // not an aspheric surface
        {kVarFieldSurface, nullptr, 4, -9999},
        {kVarFieldSurface, nullptr, -1, -9999},
        {kVarFieldConfiguration, nullptr, 2, -9999},
        {kVarFieldMinimum, nullptr, NAN, -9999},
        {kVarFieldMaximum, "1e", 0, -9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        take_output();
        const int rc = c.text || c.field == kVarFieldItem ? send(kSheetEventValue, c.field, 0, c.text)
                                                          : send_number(c.field, 0, c.number);
        EXPECT_EQ(rc, c.result);
        const OptVariable& now = opt_variables[0];
        EXPECT_EQ(now.item, before.item);
        EXPECT_EQ(now.surface, before.surface);
        EXPECT_EQ(now.configuration, before.configuration);
        EXPECT_EQ(now.minimum, before.minimum);
        EXPECT_EQ(now.maximum, before.maximum);
        const std::string shown = take_output();
        if (c.field == kVarFieldSurface) { EXPECT_NE(shown.find("image surface 3"), std::string::npos) << shown; }
        if (c.field == kVarFieldMinimum) { EXPECT_NE(shown.find("minimum"), std::string::npos) << shown; }
        if (c.field == kVarFieldMaximum) { EXPECT_NE(shown.find("maximum"), std::string::npos) << shown; }
    }
    // A second row may not repeat the first.
    ASSERT_EQ(send(kSheetEventInsert, kVarFieldSurface, 0, nullptr, 0, 1), 0);
    ASSERT_EQ(opt_variable_last, 1);
    EXPECT_EQ(send(kSheetEventValue, kVarFieldItem, 1, "TH"), -2859);
    EXPECT_EQ(opt_variables[1].item, 0);
}

TEST_F(OptimizationSheets, AThicknessRowMovedToAnotherSurfaceTakesThatSurfacesBounds)
{
    opt_conditions().omna = 1;
    opt_conditions().omxa = 80;
    opt_conditions().omng = 2;
    opt_conditions().omxg = 9;
    open("var_sheet new");
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, "TH"), 0);
    EXPECT_EQ(opt_variables[0].minimum, 2);  // glass
    EXPECT_EQ(opt_variables[0].maximum, 9);
    EXPECT_EQ(opt_variables[0].bound_state, 1);
    ASSERT_EQ(send_number(kVarFieldSurface, 0, 2), 0);
    EXPECT_EQ(opt_variables[0].item, 3);
    EXPECT_EQ(opt_variables[0].minimum, 1);  // air
    EXPECT_EQ(opt_variables[0].maximum, 80);
    ASSERT_EQ(send_number(kVarFieldSurface, 0, 3), 0);
    EXPECT_EQ(opt_variables[0].item, 3);  // the image distance may vary, without bounds
    EXPECT_EQ(opt_variables[0].minimum, 0);
    EXPECT_EQ(opt_variables[0].maximum, 0);
    EXPECT_EQ(opt_variables[0].bound_state, 0);
    // A curvature moved to a surface whose curvature is solved, where it cannot vary, loses its item.
    surface_table[2].curvature_solve_kind = 3;
    surface_table[2].curvature_solve_value = 0.1;
    ASSERT_EQ(send(kSheetEventInsert, kVarFieldSurface, 0, nullptr, 0, 1), 0);
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 1, "CV"), 0);
    ASSERT_EQ(send_number(kVarFieldSurface, 1, 2), 0);
    EXPECT_EQ(opt_variables[1].item, 0);
    EXPECT_STREQ(opt_variables[1].name, "?");
    close_normally();
    EXPECT_EQ(opt_variable_last, 0) << "the row without item went";
}

TEST_F(OptimizationSheets, RowsCopiedAndPastedSkipThoseThatDuplicateAVariable)
{
    open("var_sheet new");
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, "CV"), 0);
    ASSERT_EQ(send(kSheetEventInsert, kVarFieldSurface, 0, nullptr, 0, 1), 0);
    ASSERT_EQ(send_number(kVarFieldSurface, 1, 2), 0);
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 1, "CV"), 0);
    ASSERT_EQ(send(kSheetEventCopy, kVarFieldSurface, 0, nullptr, 1), 0);
    EXPECT_EQ(var_rows_held(), 2);
    // Both held rows are variables already: nothing is inserted.
    ASSERT_EQ(send(kSheetEventPaste, kVarFieldSurface, 0), 0);
    EXPECT_EQ(opt_variable_last, 1);
    EXPECT_EQ(var_rows_held(), 0);
    // Cut the second and paste both back: only the cut one comes in, before row 0.
    ASSERT_EQ(send(kSheetEventCopy, kVarFieldSurface, 0, nullptr, 1), 0);
    ASSERT_EQ(send(kSheetEventDelete, kVarFieldSurface, 1), 0);
    ASSERT_EQ(opt_variable_last, 0);
    ASSERT_EQ(send(kSheetEventPaste, kVarFieldSurface, 0), 0);
    ASSERT_EQ(opt_variable_last, 1);
    EXPECT_EQ(opt_variables[0].surface, 2);
    EXPECT_EQ(opt_variables[1].surface, 1);
    // Reverse puts them back in order; deleting every row leaves one empty row.
    ASSERT_EQ(send(kSheetEventReverse, kVarFieldSurface, 0, nullptr, 1), 0);
    EXPECT_EQ(opt_variables[0].surface, 1);
    ASSERT_EQ(send(kSheetEventDelete, kVarFieldSurface, 0, nullptr, 1), 0);
    EXPECT_EQ(opt_variable_last, 0);
    EXPECT_EQ(opt_variables[0].item, 0);
}

TEST_F(OptimizationSheets, EscapeAfterAChangeReadsTheLensBackANormalCloseKeepsIt)
{
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo);
        open("var_sheet");
        EXPECT_TRUE(copy_exists(kMsgVariablesSheetRevert));
        ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, "CV"), 0);
        ASSERT_EQ(send_number(kVarFieldValue, 0, 0.03), 0);
        asked.clear();
        answer = undo ? 0 : 1;
        escape();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_EQ(asked, std::vector<int>{kMsgKeepChanges});
        EXPECT_DOUBLE_EQ(surface_table[1].curvature, undo ? 0.02 : 0.03);
        EXPECT_FALSE(copy_exists(kMsgVariablesSheetRevert));
        surface_table[1].curvature = 0.02;
    }
    // Without a change Escape closes at once.
    open("var_sheet");
    asked.clear();
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_TRUE(asked.empty());
}

TEST_F(OptimizationSheets, ASheetCoveredByAnotherLevelKeepsItsCopy)
{
    open("var_sheet new");
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, "CV"), 0);
    ASSERT_EQ(send_number(kVarFieldValue, 0, 0.03), 0);
    open("ope_sheet new");
    ASSERT_EQ(sheet_level_count, 2);
    EXPECT_TRUE(copy_exists(kMsgVariablesSheetRevert));
    close_normally();
    ASSERT_EQ(sheet_level_count, 1);
    answer = 0;
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 0.02) << "the change before the cover is undone";
    // Both sheets took their context letters with them: typed commands are plain ones again.
    EXPECT_EQ(command_context.count, 0);
}

std::string typed_answer;

TEST_F(OptimizationSheets, PickedItemsButtonsAndTypedCommands)
{
    const PromptHooks saved = prompt_hooks;
    prompt_hooks.prompt_for_input = [](const char*, char* out, const char*, int) {
        if (typed_answer.empty()) return -9999;
        std::snprintf(out, 256, "%s", typed_answer.c_str());
        return 0;
    };
    open("var_sheet new");
    // The pick asks among the items valid on the row's surface; a cancelled question keeps the row.
    typed_answer = "";
    EXPECT_NE(send(kSheetEventPick, kVarFieldItem, 0), 0);
    EXPECT_EQ(opt_variables[0].item, 0);
    typed_answer = "TH";
    EXPECT_EQ(send(kSheetEventPick, kVarFieldItem, 0), 0) << take_output();
    EXPECT_EQ(opt_variables[0].item, 3);
    prompt_hooks = saved;
    // The vary-all button adds the thicknesses not yet variables: the air space of surface 2 (the
    // image distance follows it and stays fixed).
    ASSERT_EQ(send(kSheetEventPick, kVaryThicknesses, 0), 0) << take_output();
    ASSERT_EQ(opt_variable_last, 1);
    EXPECT_EQ(opt_variables[1].item, 3);
    EXPECT_EQ(opt_variables[1].surface, 2);
    // A command typed in the sheet's command line runs, and the sheet shows its effect.
    ASSERT_EQ(send(kSheetEventTyped, 0, 0, "omna 3"), 0) << take_output();
    EXPECT_EQ(opt_conditions().omna, 3);
    EXPECT_NE(rows()[0].find("3.000000"), std::string::npos) << rows()[0];
    EXPECT_EQ(selected(kVarFieldOmna, 0), format_real(3, 2, 0));
}

TEST_F(OptimizationSheets, AThicknessAfterAMirrorTakesTheMirroredBounds)
{
    opt_conditions().omna = 1;
    opt_conditions().omxa = 80;
    surface_table[1].medium_kind = kMediumMirror;
    open("var_sheet new");
    ASSERT_EQ(send_number(kVarFieldSurface, 0, 2), 0);
    ASSERT_EQ(send(kSheetEventValue, kVarFieldItem, 0, "TH"), 0) << take_output();
    EXPECT_EQ(opt_variables[0].minimum, -80);
    EXPECT_EQ(opt_variables[0].maximum, -1);
    EXPECT_EQ(opt_variables[0].bound_state, 1);
}

// ---- The operands sheet ----

TEST_F(OptimizationSheets, ADefinitionTypedInTheSheetMakesTheRecordTheCommandMakes)
{
    const char* const definitions[] = {"OPR1 - 80", "OPR2", "OPR3 < 1"};
    for (const char* d : definitions) {
        SCOPED_TRACE(d);
        ASSERT_EQ(opt_alloc_tables(kRowAllocOperands), 0);
        opt_operand_count = 0;
        OperandEdit edit;
        edit.definition = d;
        ASSERT_EQ(ope_command_body(edit), 0) << take_output();
        const OperandComponent first = opt_components[0], second = opt_components[1];
        const std::string text = ope_definition_text(0);
        open("ope_sheet new");
        ASSERT_EQ(opt_operand_count, 1);
        ASSERT_EQ(send(kSheetEventValue, kOpeFieldDefinition, 0, d), 0) << take_output();
        EXPECT_EQ(opt_operands[0].defined, 1);
        for (int k = 0; k < 2; ++k) {
            const OperandComponent& a = k ? second : first;
            const OperandComponent& b = opt_components[k];
            EXPECT_EQ(a.cls, b.cls);
            EXPECT_EQ(a.item, b.item);
            EXPECT_EQ(a.op, b.op);
            EXPECT_EQ(a.value, b.value);
        }
        EXPECT_EQ(selected(kOpeFieldDefinition, 0), text);
        const std::vector<std::string> r = rows();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_NE(r[1].find(text), std::string::npos) << r[1];
        close_normally();
        EXPECT_EQ(opt_operand_count, 1);
    }
}

TEST_F(OptimizationSheets, OperandCellsAndTheModePick)
{
    open("ope_sheet new");
    ASSERT_EQ(send(kSheetEventValue, kOpeFieldDefinition, 0, "OPR1"), 0);
    ASSERT_EQ(send_number(kOpeFieldWeight, 0, 2.5), 0);
    EXPECT_EQ(opt_operands[0].weight, 2.5);
    // A negative weight, or a text that is not a number, is refused and the weight kept.
    EXPECT_EQ(send_number(kOpeFieldWeight, 0, -1), -3058);
    EXPECT_EQ(send(kSheetEventValue, kOpeFieldWeight, 0, "2x"), -9999);
    EXPECT_NE(take_output().find("weight"), std::string::npos);
    EXPECT_EQ(opt_operands[0].weight, 2.5);
    // A definition the parser refuses keeps the operand.
    EXPECT_NE(send(kSheetEventValue, kOpeFieldDefinition, 0, "NOSUCH"), 0);
    EXPECT_EQ(ope_definition_text(0), "OPR1");
    ASSERT_EQ(send(kSheetEventValue, kOpeFieldName, 0, "spot"), 0);
    EXPECT_STREQ(opt_operands[0].name, "spot");
    // The pick makes it a constraint; with target 0 its target cell is empty and cannot be chosen.
    ASSERT_EQ(send(kSheetEventPick, kOpeFieldName, 0), 0);
    EXPECT_EQ(opt_operands[0].mode, 1);
    std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].rfind("    1|con|           |spot      |OPR1", 0), 0u) << r[1];
    ASSERT_EQ(send_number(kOpeFieldTarget, 0, 4), 0);
    EXPECT_EQ(opt_operands[0].target, 4);
    ASSERT_EQ(send(kSheetEventPick, kOpeFieldName, 0), 0);
    EXPECT_EQ(opt_operands[0].mode, 0);
    // A BLOCK has no weight.
    ASSERT_EQ(send(kSheetEventValue, kOpeFieldDefinition, 0, "BLOCK"), 0);
    EXPECT_EQ(opt_operands[0].weight, 0);
    ASSERT_EQ(send_number(kOpeFieldWeight, 0, 3), 0);
    EXPECT_EQ(opt_operands[0].weight, 0);
}

TEST_F(OptimizationSheets, ClosingDropsOnlyTheOperandsWithoutADefinition)
{
    open("ope_sheet new");
    ASSERT_EQ(send(kSheetEventValue, kOpeFieldDefinition, 0, "OPR1"), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(send(kSheetEventInsert, kOpeFieldName, i, nullptr, i, 1), 0);
    ASSERT_EQ(opt_operand_count, 4);
    ASSERT_EQ(send(kSheetEventValue, kOpeFieldDefinition, 2, "OPR2"), 0);
    // An optimization step that found both inactive clears the step's mark, not the sheet's.
    for (int i = 0; i < opt_operand_count; ++i) opt_operands[i].active = 0;
    close_normally();
    ASSERT_EQ(opt_operand_count, 2);
    EXPECT_EQ(ope_definition_text(0), "OPR1");
    EXPECT_EQ(ope_definition_text(1), "OPR2");
}

TEST_F(OptimizationSheets, OperandRowOperationsRefuseWhatWouldBreakReferencesAndBlocks)
{
    open("ope_sheet new");
    const char* const defs[] = {"OPR1", "OPR2", "BLOCK", "OPR3"};
    for (int i = 0; i < 4; ++i) {
        if (i) { ASSERT_EQ(send(kSheetEventInsert, kOpeFieldName, i - 1, nullptr, i - 1, 1), 0); }
        ASSERT_EQ(send(kSheetEventValue, kOpeFieldDefinition, i, defs[i]), 0) << defs[i];
    }
    // Reversing the first two swaps them; one with a BLOCK is refused.
    ASSERT_EQ(send(kSheetEventReverse, kOpeFieldName, 0, nullptr, 1), 0);
    EXPECT_EQ(ope_definition_text(0), "OPR2");
    EXPECT_EQ(ope_definition_text(1), "OPR1");
    EXPECT_EQ(send(kSheetEventReverse, kOpeFieldName, 1, nullptr, 2), -2998);
    // Operand 4 refers to operand 1: reversing 1 and 2 or deleting 1 is refused.
    opt_components[6].cls = 10;
    opt_components[6].item = 0;
    EXPECT_EQ(send(kSheetEventReverse, kOpeFieldName, 0, nullptr, 1), -3000);
    EXPECT_EQ(send(kSheetEventReverse, kOpeFieldName, 3, nullptr, 3), -2999);
    // Deleting 1 to 2 removes 2 and stops at 1.
    EXPECT_EQ(send(kSheetEventDelete, kOpeFieldName, 0, nullptr, 1), -2870);
    ASSERT_EQ(opt_operand_count, 3);
    EXPECT_EQ(ope_definition_text(0), "OPR2");
    // Copy and paste keep the held operand's own reference.
    ASSERT_EQ(send(kSheetEventCopy, kOpeFieldName, 2, nullptr, 2), 0);
    EXPECT_EQ(ope_rows_held(), 1);
    ASSERT_EQ(send(kSheetEventPaste, kOpeFieldName, 0), 0);
    ASSERT_EQ(opt_operand_count, 4);
    EXPECT_EQ(opt_components[0].cls, 10);
    EXPECT_EQ(opt_components[0].item, 0);
}

TEST_F(OptimizationSheets, EscapeOnTheOperandsSheetPutsTheOperandsBack)
{
    OperandEdit edit;
    edit.definition = "OPR1";
    ASSERT_EQ(opt_alloc_tables(kRowAllocOperands), 0);
    opt_operand_count = 0;
    ASSERT_EQ(ope_command_body(edit), 0);
    open("ope_sheet");
    ASSERT_EQ(send_number(kOpeFieldWeight, 0, 7), 0);
    answer = 0;
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    ASSERT_EQ(opt_operand_count, 1);
    EXPECT_EQ(opt_operands[0].weight, 1);
    EXPECT_FALSE(copy_exists(kMsgOperandsSheetRevert));
}

// ---- The optimization conditions sheet ----

TEST_F(OptimizationSheets, ConditionsSheetTakesValuesUnderTheCommandsRules)
{
    opt_default_conditions();
    opt_conditions().opdi = 0;
    ASSERT_EQ(opt_alloc_tables(kRowAllocVariables), 0);
    VariableEdit edit;
    edit.item = 1;
    ASSERT_EQ(var_command_body(edit), 0);
    ASSERT_EQ(opt_variables[0].increment, 0);
    opt_open_conditions_sheet();
    passes();
    ASSERT_EQ(sheet_level_count, 1);
    EXPECT_TRUE(copy_exists(kMsgConditionsSheetRevertOpt));
    const std::vector<std::string> r = rows();
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[4], "Operand procedure OPOC  oprds                  @@");
    EXPECT_EQ(r[7], "Damping weights OPVD      Off    On@");
    // OPDI from 0 gives the variables without an increment their default.
    ASSERT_EQ(send_number(552, 0, 1e-6), 0);
    EXPECT_EQ(opt_conditions().opdi, 1e-6);
    EXPECT_NE(opt_variables[0].increment, 0);
    // A procedure text longer than the field, or not a number, is refused and the old one kept.
    EXPECT_EQ(send(kSheetEventValue, 562, 0, "a_procedure_name_of_thirty_ch"), -9999);
    EXPECT_STREQ(opt_conditions().opoc, "oprds");
    EXPECT_EQ(send(kSheetEventValue, 553, 0, "12q"), -9999);
    EXPECT_EQ(selected(562, 0), "oprds");
    // The choices switch OPVD.
    ASSERT_EQ(send(kSheetEventPick, 560, 1), 0);
    EXPECT_EQ(opt_conditions().opvd, 1);
    EXPECT_EQ(rows()[7], "Damping weights OPVD      Off    On@");
    ASSERT_EQ(send_number(553, 0, 500), 0);
    // Escape and undo: the conditions come back from the copy.
    answer = 0;
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(opt_conditions().opbw, 1000);
    EXPECT_EQ(opt_conditions().opvd, 0);
}

}  // namespace
}  // namespace vr
