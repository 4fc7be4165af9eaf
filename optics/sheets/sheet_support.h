// What the system, special-data and glass sheets share: the steps every lens editor takes after
// a change (lens setup, rows again), the revert copy behind Escape, the number an event carries,
// and the refusal of a typed value that names the value and the range it must lie in.
#pragma once
#include "framework/windows/spreadsheet.h"
#include "optics/files/change_detection.h"
#include "optics/files/lens_file_writer.h"

namespace vr {

// Messages of our own for the sheets (their texts are in data/mpx/messages/system_sheets.mpz).
constexpr int kMsgWavelengthHeads = -3690;
constexpr int kMsgValueOutsideRange = -3691;  // values: real, text (the cell and its range)
constexpr int kMsgNoAsphereOfKind = -3692;    // values: int (surface)
constexpr int kMsgCellNotNumber = -3693;      // values: text (the cell)
constexpr int kMsgPrimaryLabel = -3694;

// A failure formatted for the engine's one report.
constexpr int kSheetFormatted = -9998;
constexpr int kSheetCancelled = -9999;

// A message's text ("" for none), and plain text into the sheet's rows (no markup: names and
// notes are the user's).
const char* sheet_message_text(int n);
void sheet_put_text(const char* text);

// Lens setup; a failure is formatted with the surface setup stopped at: 0 or -9998.
int sheet_lens_setup();
// The number of a value event converted to a real; false (and *rc the refusal naming the cell)
// when the event holds a text that is not a number, or the number is not finite.
bool sheet_value_real(const SheetEvent& e, const char* cell, double* v, int* rc);
bool sheet_value_int(const SheetEvent& e, const char* cell, int* v, int* rc);
// The refusal of a value outside the range the cell takes: "cell (range)" and the value.
int refuse_out_of_range(const char* what, double value);
// Event 3: a real as the cell's edit text, an integer with "%d".
void sheet_put_real(SheetEvent& e, double value);
void sheet_put_int(SheetEvent& e, int value);
// Engine results: a formatted failure is shown here and becomes the silent -9999, so the cell
// keeps its value and the sheet stays.
int sheet_shown(int result);

// Event 6: runs the typed command; *changed tells whether it changed the lens (a command with
// the lens-data need ran, or the lens file written now would differ).
int sheet_run_typed(SheetEvent& e, int needs_mask, bool* changed);

// The close of an editor with a revert copy: mode 1 (covered) keeps the copy and returns true in
// *covered; Escape (-1) reads it back and sets the lens up again; any other mode deletes it.
void sheet_close_copy(int revert_message, int mode, bool* covered);

}  // namespace vr
