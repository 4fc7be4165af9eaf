// The element drawing sheets: the element sheet (one element's drawing data with its geometry for
// reference), the surface sheet (the left or the right surface's specification) and the defaults
// sheet (what a new drawing takes). Escape undoes a sheet's changes from its revert copy; the
// element sheet's normal close draws the element.
#pragma once
#include "framework/windows/spreadsheet.h"
#include "optics/draw/element_drawing.h"

namespace vr {

// Argument records of the fields' choices (their lists are lists 1110 to 1116).
constexpr int kRecordStressChoice = 12600, kRecordInhomogeneityChoice = 12601, kRecordStriaeChoice = 12602,
              kRecordSizeChoice = 12603, kRecordTextureChoice = 12604, kRecordPolishChoice = 12605,
              kRecordDatumChoice = 12606;

// The element sheet over the geometry just computed (grew: the diameter grew to hold the
// surfaces), the lens-drawing hook that open_element_drawing calls.
int open_element_sheet(int grew);
// Handler entry 139: the defaults sheet.
int open_element_defaults_sheet();

int element_drawing_sheet_callback(SheetEvent& event);
int element_surface_sheet_callback(SheetEvent& event);
int element_defaults_sheet_callback(SheetEvent& event);
void write_element_drawing_sheet(const ElementDrawing& drawing);
void write_element_surface_sheet(int side);  // 11 left, 12 right
void write_element_defaults_sheet();

// A field's tag and then its value.
void element_sheet_real_cell(int tag, double value);
void element_sheet_int_cell(int tag, int value);

// The field services: the drawing (element sheet), a surface specification (surface sheet), or
// neither (the defaults). Event 3's text; a pick on a field with a choice list (-9999 for any
// other field or a cancelled choice); a value typed (0 or a message number).
void element_field_text(SheetEvent& event, ElementDrawing* drawing, ElementSurfaceSpec* spec);
int element_field_action(const SheetEvent& event, ElementDrawing* drawing, ElementSurfaceSpec* spec);
int element_field_edit(const SheetEvent& event, ElementDrawing* drawing, ElementSurfaceSpec* spec);

// The covered marks and the side back to the start (tests); the side the surface sheet shows.
void element_sheets_reset();
int element_sheet_side();
// True while the element sheet is covered by another level (it keeps its revert copy).
bool element_sheet_covered();

}  // namespace vr
