// The spreadsheets of the evaluation and beam tools: the paraxial set-up, the Gaussian beam
// (with its listing, plot and position slider), the ray-set conditions and the evaluation field
// point. Each keeps a revert copy of the lens while it is open: Escape offers to undo the
// sheet's changes, a normal close keeps them.
#pragma once
#include "framework/windows/spreadsheet.h"

namespace vr {

// Names of the revert copies (message texts).
constexpr int kMsgParaxialSheetRevert = -1499;
constexpr int kMsgBeamSheetRevert = -1511;
constexpr int kMsgConditionsSheetRevert = -1480;
constexpr int kMsgFieldSheetRevert = -1540;

// A cell entry the sheet refuses: the cell's name and the value typed.
constexpr int kMsgCellRefused = -2157;  // values: text, text

// Program-state bits of the sheets.
constexpr int kBitConditionsSheetOpen = 55;
constexpr int kBitFieldSheetOpen = 89;

// Handler entry 114: the paraxial set-up sheet.
int open_paraxial_setup_sheet();
int paraxial_setup_callback(SheetEvent& event);
void write_paraxial_setup_sheet();

// Handler entry 115: the Gaussian beam sheet.
int open_gaussian_beam_sheet();
int beam_sheet_callback(SheetEvent& event);
int write_beam_sheet();
// The position slider beside the beam plot (graphics window 32), its marker and value line.
int start_beam_slider(double r1, double r2);
int beam_plot_position_callback(double position);

// Handler entry 197: the ray-set conditions sheet (it runs "spd" when it closes normally).
int spot_conditions_sheet_command();
// Opens the same sheet from elsewhere (another sheet's button): no spot diagram on closing.
int open_spot_conditions_sheet(bool from_command);
int spot_conditions_sheet_callback(SheetEvent& event);
void print_spot_conditions_sheet();

// Handler entry 206: the evaluation field-point sheet.
int field_point_sheet_command();
int field_point_sheet_callback(SheetEvent& event);
void write_field_point_rows();

// ---- Shared by the four sheets ----
// The Escape answer for the sheet's revert copy: 1 (the lens is unchanged, or the user keeps the
// changes) closes normally, 0 (undo) closes as an Escape, -9999 keeps the sheet open.
int sheet_escape_answer(int revert_message);
// Close event: the copy is read back after an Escape close, deleted after a normal one, and
// kept while the level is only covered. True when the level really closed.
bool sheet_close_revert(int revert_message, int close_mode, int* covered);
// The number an event carries, whatever its cell type.
double sheet_event_number(const SheetEvent& e);
// Event 3: the value as the cell's edit text.
void sheet_selected_real(SheetEvent& e, double value);
// The engine takes -9998 for a message already shown: a formatted message is shown here and
// the result becomes the silent -9999 (the cell keeps its value, the sheet stays).
int sheet_result_shown(int result);
// Formats the refusal of the value typed for a cell; -9998.
int refuse_sheet_cell(const char* cell, double value);
// Event 6: runs the typed command text; 0 when it ran (the sheet redraws), else its failure.
int run_sheet_command_text(SheetEvent& e);

}  // namespace vr
