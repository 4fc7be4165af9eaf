// The variables and operands spreadsheets: one row per variable (with the thickness bounds of
// vary-all in the header) and one row per operand. Every cell edit goes through the variable
// and operand editors, so a sheet never takes what the commands refuse. While a sheet is open
// the lens is kept in a revert copy: Escape offers to undo everything the sheet changed.
#pragma once
#include "framework/windows/spreadsheet.h"
#include "optics/optimize/opt_tables.h"

namespace vr {

// Names of the revert copies (message texts).
constexpr int kMsgVariablesSheetRevert = -1483;
constexpr int kMsgOperandsSheetRevert = -1486;

// Program-state bits the sheets set while they are open.
constexpr int kBitVariablesSheetOpen = 30;
constexpr int kBitVariablesEntry = 39;
constexpr int kBitOperandsSheetOpen = 33;
constexpr int kBitOperandsEntry = 40;
constexpr int kBitRowsHeld = 16;  // rows are held for pasting

// Field numbers of the variables sheet.
constexpr int kVarFieldValue = 4, kVarFieldMinimum = 5, kVarFieldMaximum = 6, kVarFieldDamping = 7,
              kVarFieldIncrement = 8, kVarFieldItem = 10, kVarFieldConfiguration = 12, kVarFieldSurface = 13;
constexpr int kVarFieldOmna = 36, kVarFieldOmxa = 37, kVarFieldOmng = 38, kVarFieldOmxg = 39;
// Field numbers of the operands sheet.
constexpr int kOpeFieldWeight = 7, kOpeFieldDefinition = 9, kOpeFieldName = 10, kOpeFieldTarget = 31;

// Row operations of the engine (the event codes besides open, close, Escape and the cell events).
constexpr int kSheetEventInsert = 1, kSheetEventDelete = 2, kSheetEventReverse = 12, kSheetEventCut = 13,
              kSheetEventCopy = 14, kSheetEventPaste = 15;

// Handler entry 177: the variables sheet (argument 0 = 1 starts from no variables).
int var_open_sheet();
int var_sheet_callback(SheetEvent& event);
void var_sheet_header();
// Sets a row's item from a pick (event 4) or typed text; 0 or a message number.
int var_set_from_cell(int event, int index, const char* text);

// Handler entry 176: the operands sheet (argument 0 = 1 starts from no operands).
int ope_open_sheet();
int ope_sheet_callback(SheetEvent& event);
void ope_sheet_header();
// Removes the operands without a definition; how many went.
int ope_compact();

// The optimization conditions sheet (opened by the lens sheets' buttons).
constexpr int kMsgConditionsSheetRevertOpt = -1487;
constexpr int kBitOptConditionsSheetOpen = 55;
// The label of the OPSS choices (-3106 was already another message).
constexpr int kMsgOpssLabel = -3110;
int opt_open_conditions_sheet();
int opt_conditions_sheet_callback(SheetEvent& event);
void opt_print_conditions();
void conditions_sheet_reset();

// A value event's number; false, with the refusal naming the cell formatted into rc (-9998),
// when the cell's text is not wholly a number or the number is not finite. The other sheets
// take their numbers through it too.
bool sheet_cell_number(const SheetEvent& e, const char* cell, double* v, int* rc);

// Rows held by copy or cut, and the covered marks, back to nothing (tests).
void optimization_sheets_reset();
int var_rows_held();
int ope_rows_held();

}  // namespace vr
