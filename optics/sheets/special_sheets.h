// The special-data sheets of the current surface: one small sheet for each optional record (a
// note, the surface properties, decenters and tilts with their links, a perfect lens, conic and
// toric data, deformation coefficients, an asphere of a kind, a spline profile, a grating, a
// hologram, diffractive data and a gradient index). The lens sheet's Special menu opens them.
// Every sheet keeps a revert copy behind Escape, and a record the sheet made that the user left
// empty is dropped again when it closes.
#pragma once
#include "framework/windows/spreadsheet.h"

namespace vr {

// The sheets, by the record they edit.
enum SpecialSheetKind : int {
    kSpecialNote, kSpecialProperties, kSpecialCoordinates, kSpecialPerfectLens, kSpecialConic,
    kSpecialDeformation, kSpecialAsphere, kSpecialSpline, kSpecialGrating, kSpecialHologram,
    kSpecialDiffractive, kSpecialGrin, kSpecialApertures, kSpecialSheetCount
};

// Revert-copy names (message texts) of the sheets, in the order of SpecialSheetKind.
extern const int kSpecialRevertMessages[kSpecialSheetCount];

// The command of the Special menu: opens the sheet of a choice for the current surface.
int open_special_sheet();
int open_special_sheet_choice(int choice);

// The lettered-aperture sheet of the aperture cell's popup: the surface gets one aperture when it
// has none. 0 or the failure of making it.
int open_lettered_aperture_sheet(int surface);

// The sheet kind a Special-menu choice opens, or -1 for choices that open none.
int special_sheet_of_choice(int choice);

// The rows of the sheet now shown for the current surface (tests print them with it).
void write_special_sheet(int kind);

// The flags kept between openings, back to their start (tests).
void special_sheets_reset();

}  // namespace vr
