// The lens-wide sheets: the wavelength table with its weights and primary wavelength (rows can
// be inserted, deleted, reversed, cut, copied and pasted), the note lines, and the general data
// (units, afocal mode, ray aiming, the operating switches, temperature and pressure). Each keeps
// a revert copy of the lens while it is open, so Escape can undo everything it changed.
#pragma once
#include "framework/windows/spreadsheet.h"
#include "optics/lens/lens_data.h"

namespace vr {

// Names of the revert copies (message texts).
constexpr int kMsgWavelengthSheetRevert = -1467;
constexpr int kMsgNotesSheetRevert = -1477;
constexpr int kMsgGeneralSheetRevert = -1478;

// Program-state bits.
constexpr int kBitWavelengthRowsHeld = 16;
constexpr int kBitGeneralSheetOpen = 55;
constexpr int kBitWavelengthSheetOpen = 63;

// Field codes of the cells.
enum : int {
    kSysFieldLensUnit = 489, kSysFieldTemperature = 493, kSysFieldPressure = 494, kSysFieldGlobalSurface = 502,
    kSysFieldAfocalOutput = 503, kSysFieldAfocal = 504, kSysFieldDesigner = 507, kSysFieldNote = 508,
    kSysFieldWavelength = 509, kSysFieldWeight = 510, kSysFieldWrsp = 564, kSysFieldRayAiming = 566,
    kSysFieldOpdWavefront = 568, kSysFieldApertureCheck = 569, kSysFieldEpxy = 571, kSysFieldZrxr = 574,
    kSysFieldSasd = 578, kSysFieldXaba = 579, kSysFieldEvza = 580, kSysFieldPrimary = 935,
};

// Messages.
constexpr int kMsgWavelengthRowsFixed = -568;
constexpr int kMsgTooManyWavelengthRows = -519;
constexpr int kMsgLastWavelength = -517;
constexpr int kMsgWavelengthNotPositive = -514;
constexpr int kMsgWeightNegative = -515;
constexpr int kMsgNothingToPaste = -744;
constexpr int kMsgWavelengthOutside = -893;

// Handler entry 137: choice 6 the general data, 7 the notes, 0, 3 and 4 the drawing,
// optimization and ray-set conditions sheets.
int open_system_sheet();
int open_system_sheet_choice(int choice);
// Handler entry 138.
int open_wavelength_sheet();

int wavelength_sheet_callback(SheetEvent& event);
int notes_sheet_callback(SheetEvent& event);
int general_sheet_callback(SheetEvent& event);
void write_wavelength_sheet();
void write_notes_sheet();
void write_general_sheet();

// Row operations on the wavelength table, as the sheet's row events run them (first..last, both
// 0-based and inclusive). Each returns 0 or the refusal's message number; a refusal changes
// nothing. The clipboard is the sheet's own.
int wavelength_rows_insert(int first, int last, bool after);
int wavelength_rows_delete(int first, int last);
int wavelength_rows_reverse(int first, int last);
int wavelength_rows_copy(int first, int last, bool cut);
int wavelength_rows_paste(int first);
// Whether any surface has a glass given by indices (such a glass has one index per wavelength).
bool wavelength_table_glass_in_use();

// Back to the state at program start (tests).
void system_sheets_reset();

}  // namespace vr
