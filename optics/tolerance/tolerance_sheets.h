// The tolerance spreadsheets: the surface sheet (the surface kinds SPT to TCT of every surface in
// one or two lines, and the test wavelength) and the element sheet (the element kinds CDX to CCB
// of the first and last surface of each element). Both fill the defaults into the records on
// every redraw, keep a revert copy of the lens while they are open (Escape offers to undo their
// changes) and drop the empty records when they close, unless the other sheet is still open.
#pragma once
#include "framework/windows/spreadsheet.h"

namespace vr {

// Names of the revert copies (message texts).
constexpr int kMsgSurfaceToleranceSheetRevert = -1489;
constexpr int kMsgElementToleranceSheetRevert = -1527;
// Program-state bits: a tolerance sheet is shown, and which.
constexpr int kBitToleranceSheetOpen = 13;
constexpr int kBitSurfaceToleranceSheetOpen = 54;
constexpr int kBitElementToleranceSheetOpen = 81;
constexpr int kMsgToleranceRowsFixed = -3220;

// Fields besides the kinds' command rows (tags of the kind and the row code of the surface).
constexpr int kTolFieldSurface = 0x6800;
constexpr int kTolFieldWavelength = 513;
constexpr int kTolWavelengthRow = 0x3fff;
constexpr int kTolFieldLineMode = 51;

// Argument records of the picks: the states of a kind without a default, the states of a kind
// with one, and the test wavelengths.
constexpr int kRecordToleranceStateNoDefault = 325;
constexpr int kRecordToleranceState = 1354;
constexpr int kRecordTestWavelength = 545;

// Two lines per surface (every kind) instead of one (SPT, IRT, RDT, THT, RNT, DCT, TLT).
extern int tol_sheet_two_line;

// Handler entries 254 and 256.
int tol_open_surface_sheet();
int tol_open_element_sheet();
int tol_surface_sheet_callback(SheetEvent& event);
int tol_element_sheet_callback(SheetEvent& event);
void tol_surface_sheet_layout();
void tol_element_sheet_layout();

// The covered marks, the clipboards and the line mode back to the start (tests, a new program).
void tol_sheets_reset();
// How many rows each sheet's clipboard holds.
int tol_surface_rows_held();
int tol_element_rows_held();

}  // namespace vr
