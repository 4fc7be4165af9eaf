// The lens data spreadsheet: the main editor of the lens, one row per surface under a header of
// buttons and lens-wide cells. This module supplies the sheet's callback and the commands that
// open it, writes its rows, turns the choices of its popup menus into lens data commands, and
// builds those menus' lists. Every change made in the sheet can be thrown away as a whole: the
// lens is saved as a revert copy when the sheet opens and Escape reads it back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/windows/spreadsheet.h"

namespace vr {

// ---- State of the sheet ----
struct LensSheetState {
    bool open = false;         // between the open and the close event
    bool in_use = false;       // the new-lens and file commands close and reopen around it
    bool covered = false;      // the last close was a cover by a pushed level
    bool opened_once = false;
    bool shows_radii = true;   // the curvature column shows radii (else curvatures)
    int last_selected_first = 0;
    int last_selected_last = 0;
    int saved_configuration = 0;
    int saved_configuration_count = 0;
};
extern LensSheetState lens_sheet;

// 1 when surface s is drawn dashed: the sheet's automatic drawing is on (an odd level), s lies
// in the surfaces selected in the sheet and the drawing goes to the sheet's window 33.
int lens_sheet_dashed_surface(int s);

// State bits of the lens editor.
constexpr int kBitLensSheetContext = 12;
constexpr int kBitSheetRowStartsGroup = 15;
constexpr int kBitPasteAvailable = 16;
constexpr int kBitLensExists = 24;
constexpr int kBitLensSheetActive = 29;
constexpr int kBitSpecialMenuPending = 72;
constexpr int kBitLensHasElement = 88;
constexpr int kBitCellEdit = 3;

// Preferences read here.
constexpr int kPrefSheetCurvatureMode = 58;  // "Spreadsheet_curvature_mode"
constexpr int kPrefSurfaceLabels = 79;       // "Surface_labels"

// Field identifiers of the sheet's cells.
enum : int {
    kFieldRadius = 1, kFieldCurvatureChoice = 2, kFieldThickness = 3, kFieldThicknessChoice = 4,
    kFieldAperture = 5, kFieldApertureChoice = 6, kFieldGlass = 7, kFieldGlassChoice = 8,
    kFieldSpecial = 9, kFieldCurvature = 10, kFieldGroup = 14, kFieldImageThicknessChoice = 15,
    kFieldObjectGlassChoice = 16, kFieldObjectCurvatureChoice = 17, kFieldObjectThicknessChoice = 18,
    kFieldImageCurvatureChoice = 19, kFieldGroupMembers = 51, kFieldRedraw = 61,
    kFieldGeneralData = 67, kFieldOptimization = 69, kFieldObjectHeight = 490, kFieldFieldAngle = 491,
    kFieldEntranceBeam = 495, kFieldObjectNa = 496, kFieldTitle = 506, kFieldNotes = 508,
    kFieldWavelength = 509, kFieldVariables = 823, kFieldParaxialSetup = 930, kFieldWavelengths = 931,
    kFieldSurfaceRow = 0x6800, kFieldMarked = 0x8000, kFieldMemberRow = 0x5000,
};

// Messages.
constexpr int kMsgSheetTitle = -500;
constexpr int kMsgSheetClosed = -501;
constexpr int kMsgNoLens = -506;
constexpr int kMsgReverseRange = -698;
constexpr int kMsgNssLastWithoutFirst = -977;
constexpr int kMsgClipboardEmpty = -744;
constexpr int kMsgDissolveGroup = -869;
constexpr int kMsgGroupKept = -870;
constexpr int kMsgWavelengthRange = -893;
constexpr int kMsgNoGroups = -1316;
constexpr int kMsgOnlyFirstConfiguration = -1373;
constexpr int kMsgSpecialRevertCopy = -1475;
constexpr int kMsgSheetGlassUnknown = -1391;  // a typed glass that is no catalog glass nor a command
constexpr int kMsgChoiceNeeded = -3430;      // the popup command was given no integer choice
constexpr int kMsgNoCatalogTwo = -3431;      // glass choice 2 names no catalog

// ---- The sheet (events and commands) ----
int surface_sheet_command();  // handler entry 136
void open_surface_sheet();
int surface_sheet_callback(SheetEvent& event);
// Makes the event's row current; the selected surfaces in order (-1 as the other end: image).
void event_surface_range(const SheetEvent& event, int* first, int* last);
// The step keys on a radius (or curvature) cell: replaces event.real_value.
void step_to_test_plate(SheetEvent& event);
// One step over sorted plate radii (units of 1e-4 mm) from a radius in millimetres; event 9
// Down, 10 Up, 11 none. The nearest plate radius with the sign of the value, or 0 beyond the list.
double test_plate_step(double radius, int event, const std::vector<std::int32_t>& plates);

// ---- Rows ----
void write_lens_sheet();
// The names of the surface's special data joined by "; " (below 256 characters); 1 when any.
int special_data_summary(int surface, std::string& text);
int build_special_menu();  // handler entry 76
void print_surface_group_line();

// ---- Refresh and cell actions ----
void refresh_lens_sheet(int reopen_catalog);
int lens_redraw_hook(int changed, int level, int field);
void write_value_cell(int code, int row, double value);
void aperture_solve_text(int surface, SheetEvent& event);
void curvature_solve_text(int surface, SheetEvent& event);
void thickness_solve_text(int surface, SheetEvent& event);
void glass_solve_text(int surface, SheetEvent& event);
int cell_action_command();  // handler entry 149
int aperture_action(int surface, int choice);
int curvature_action(int surface, int choice);
int thickness_action(int surface, int choice);
int glass_action(int surface, int choice);
// Drops the model-glass variables (index and V-number) of the surface, as a new glass does.
void remove_model_glass_variables(int surface);
// True when the action of command row 633..644 does something for the choice (the check that
// every popup list offers only choices its action takes).
bool cell_action_handles(int row, int choice);

// ---- Popup lists (handler entries 54, 55, 59, 61, 62, 65, 68, 69, 70, 71, 77) ----
int aperture_menu();
int curvature_menu();
int glass_menu();
int curvature_menu_3();
int thickness_menu_2();
int optimization_menu();
int general_menu();
int curvature_menu_2();
int glass_menu_2();
int thickness_menu_3();
int thickness_menu();
// The stored list the last builder loaded. Each builder leaves the current list as its own
// (the next load reads the stored list again, as after any built list).
extern int popup_list_loaded;

// The command texts of the sheet's pick events, by field (null for fields that run none).
const char* pick_command_text(int field);

// Runs a command text on the current surface with the lens context; 0 or its failure.
int run_sheet_command(const char* text, int mode);

}  // namespace vr
