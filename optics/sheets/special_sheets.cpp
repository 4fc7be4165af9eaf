// The special-data sheets. Each sheet is one kind of the table below; one event routine serves
// them all (revert copy, context letter, lens setup after a change, the drop rule at closing)
// and each kind adds its rows, its buttons and the fields its values go to.
#include "optics/sheets/special_sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/draw/element_drawing.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/grin_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_item_codes.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_setters.h"
#include "optics/lens/wavelength_glass_commands.h"
#include "optics/sheets/lens_sheet.h"
#include "optics/sheets/sheet_support.h"

namespace vr {

// Indexed by sheet kind, as are kInfo, states and kCallbacks, so a new kind needs its entry at the
// same place in each. The number also identifies the sheet's revert copy when it is saved, checked
// and restored.
const int kSpecialRevertMessages[kSpecialSheetCount] = {-1500, -1465, -1473, -1520, -1462, -1463,
                                                        -1468, -1508, -1523, -1466, -1470, -1474, -1475};

namespace {

// Stands for zero in two places: the tilt-origin offsets that must vanish before a surface can be
// a bend, and the lower limit of the GWV value.
constexpr double kTiny = 1e-40;
constexpr int kMsgSplineReplacesAsphere = -944;
constexpr int kMsgAsphereReplacesSpline = -949;
constexpr int kMsgPickedUpCoordinates = -646;
constexpr int kDrawingModeRecord = 1266;

// Button codes of the sheets.
enum : int {
    // The codes go out with the cells and come back in SheetEvent::field. They lie below 0x0800,
    // so the flag bits 0x0800, 0x6000 and 0x8000 can be or'ed onto them without a clash.
    // kCellReturn is used twice, for the return button and for the cell of the surface number; the
    // event code tells a pick from a value.
    kButtonDt = 663, kCellReturn = 670, kButtonBcr = 674, kButtonDeleteCoordinates = 909,
    kButtonPickup = 914, kButtonGlobal = 915, kButtonBend = 964, kButtonNoteDelete = 929,
    kButtonToricNone = 932, kButtonToricCylinder = 933, kButtonToricOn = 934, kButtonDeformationRemove = 919,
    kButtonAsphereRemove = 904, kButtonSplineRemove = 903, kButtonHologramRemove = 901,
    kButtonDiffractiveRemove = 908, kButtonZrt = 758, kButtonGrinRemove = 910, kButtonPerfectRemove = 905,
    kCellApertureCount = 769, kButtonAperturePickup = 917, kButtonApertureType = 911, kButtonApertureAction = 913,
    kCellApertureGroup = 965, kButtonAperturesDelete = 912,
};
constexpr int kApertureTypeRecord = 1222, kApertureActionRecord = 1220;

struct SheetInfo {
    // help and window_title are starting values that write_special_sheet may replace by the kind
    // of the record, and open_level does the same with level_title for zone plates.
    int help, window_title, level_title, rows_fixed;
    bool copy_on_open;  // the sheet writes its revert copy itself (else the opening command does)
};
// Help topic, window title, level title, rows (0: by the record) by SpecialSheetKind.
constexpr SheetInfo kInfo[kSpecialSheetCount] = {
    {1001, -867, -1323, 4, true},   {1007, -736, -1324, 10, true}, {1003, -734, -1326, 14, true},
    {1017, -1039, -1327, 6, true},  {1002, -731, -1328, 7, true},  {1004, -732, -1329, 10, true},
    {1005, -733, -1330, 0, false},  {1006, -952, -1331, 0, false}, {1008, -1084, -1332, 4, true},
    {1009, -737, -1333, 14, true},  {1010, -738, -1334, 0, false}, {1047, -739, -1336, 0, false},
    {1046, -833, -615, 15, false},
};

struct SheetState {
    bool covered = false;  // last closed by a level pushed over it
    bool entered = false;  // the record was there at the first opening, or a value was entered
    bool context = false;  // the 'L' context letter is pushed for it
};
// One state for each kind, kept between events, so a sheet covered by another level finds its own
// flags again when it shows.
SheetState states[kSpecialSheetCount];
// Tells a toric surface from a cylinder on the conic sheet. The record alone cannot when the
// curvature is 0, because both buttons store 0, so the choice is held here until open_records
// derives it again.
bool toric_display = false;

// Looks the surface up at each call and returns a reference into the table: a write through it
// changes the lens directly, and a change of lens.current_surface is followed by the next call.
SurfaceRecord& surface() { return surface_table[lens.current_surface]; }
int current() { return lens.current_surface; }

const char* text_of(int n) { return sheet_message_text(n); }
void put(const char* text) { sheet_put_text(text); }

// The format must take exactly one int, and its result is cut at 63 characters.
void putf_int(const char* format, int v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    put(buffer);
}

// The tag goes out just before the value it belongs to. Bit 0x8000 keeps the cell visible but
// takes away its selection.
void real_cell(int code, int row, double v, bool selectable = true)
{
    output_field_tag(selectable ? code : (code | 0x8000), row);
    output_real(v);
}

// A value shown without a cell (picked up from another surface): the cells' own format.
void plain_real(double v) { output_real(v); }

void int_cell(int code, int row, int v, bool selectable = true)
{
    output_field_tag(selectable ? code : (code | 0x8000), row);
    putf_int(" %5d ", v);
}

// The bits 0x6000 make the tag a button's: code 663 (0x297) goes out as 0x6297, and as 0xE297 when
// it cannot be selected.
void button(int code, int row, const char* text, bool selectable = true)
{
    output_field_tag(0x6000 | code | (selectable ? 0 : 0x8000), row);
    put(text);
}

void message_button(int code, int row, int message, bool selectable = true)
{
    button(code, row, text_of(message), selectable);
}

void label_text(int code, int row, bool marked, int message)
{
    output_label_message(code, row, marked ? 1 : 0, message);
}

void yes_no(bool on) { put(on ? " Yes " : " No "); }

// Compares exactly, so the smallest nonzero value counts as data. A count of 0 gives true. The
// drop rules at closing rest on this test.
bool all_zero(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (v[i] != 0) return false;
    return true;
}

// ---- The records ----

bool in_nss(int s) { return surface_table[s].group_kind == kGroupNonSequential; }
// Position 1 is the first surface of a non-sequential group and 3 its last. The first one is left
// out here, because its coordinates are edited like those of an ordinary surface.
bool nss_member(int s) { return in_nss(s) && surface_table[s].group_position != 1; }
bool nss_last(int s) { return in_nss(s) && surface_table[s].group_position == 3; }

// Walks back to the nearest first surface: in a group on surfaces 4 to 6, surface 6 gives 4. The
// result 0 doubles as "none", and write_coordinate_rows then shows local coordinates.
int nss_first(int s)
{
    for (int k = s; k >= 0; --k)
        if (in_nss(k) && surface_table[k].group_position == 1) return k;
    return 0;
}

// Decides the first value of SheetState::entered. Kinds whose values lie in the surface record
// itself report true, since there is no separate record to drop for them. A standard asphere
// counts for the deformation sheet and for the asphere sheet.
bool has_record(int kind)
{
    const SurfaceRecord& r = surface();
    switch (kind) {
    case kSpecialNote: return r.note != nullptr;
    case kSpecialCoordinates: return r.coordinates != nullptr;
    case kSpecialPerfectLens: return r.perfect_lens != nullptr;
    case kSpecialDeformation: return r.asphere && r.asphere->kind == kAsphereStandard;
    case kSpecialAsphere: return r.asphere != nullptr;
    case kSpecialSpline: return r.spline != nullptr;
    case kSpecialHologram: return r.hologram != nullptr;
    case kSpecialDiffractive: return r.diffractive != nullptr;
    case kSpecialGrin: return r.grin != nullptr;
    case kSpecialApertures: return r.special_apertures != nullptr;
    default: return true;
    }
}

// The value slot of an aperture cell (corners and bounds), -1 for other codes.
int aperture_slot(int code)
{
    // Slots 0 to 3 hold the y values and 4 to 7 the x values, while the codes alternate between x
    // and y. The second corner is therefore codes 956 and 957, in slots 5 and 1. Slot 8 belongs to
    // code 962, which is written for types 1 and 2.
    switch (code) {
    case 954: return 4;
    case 955: return 0;
    case 956: return 5;
    case 957: return 1;
    case 958: return 6;
    case 959: return 2;
    case 960: return 7;
    case 961: return 3;
    case 962: return 8;
    default: return -1;
    }
}

// The row of an event is the index of the entry, so it is checked here against the present count;
// null means there is no such entry.
SpecialApertureEntry* aperture_entry(int i)
{
    SurfaceRecord& r = surface();
    if (!r.special_apertures || i < 0 || i >= r.special_aperture_count) return nullptr;
    return &r.special_apertures[i];
}

// Pointer and count are cleared together, since the loops over the entries run by the count.
void free_apertures()
{
    SurfaceRecord& r = surface();
    free_memory(r.special_apertures);
    r.special_apertures = nullptr;
    r.special_aperture_count = 0;
    lens.special_data_changed = 1;
}

// Frees one optional record of the surface (a single block).
template <class T>
void free_record(T*& record)
{
    // The pointer is taken by reference, so the field in the surface record itself becomes null.
    // This suits records that own no further blocks; the gradient-index record does and has its
    // own routine.
    free_memory(record);
    record = nullptr;
    lens.special_data_changed = 1;
}

void free_asphere_record() { free_record(surface().asphere); }
void free_hologram_record() { free_record(surface().hologram); }
void free_perfect_lens() { free_record(surface().perfect_lens); }

void free_diffractive_record()
{
    SurfaceRecord& r = surface();
    free_record(r.diffractive);
    // The order and the mark lie in the surface record and outlive the freed block unless cleared.
    // The grating sheet edits the same diffraction_order, so removing the diffractive record
    // resets that order as well.
    r.diffraction_order = 0;
    r.diffractive_mark = 0;
}

void free_grin_record()
{
    SurfaceRecord& r = surface();
    if (!r.grin) return;
    // The grid and the array belong to the record and have to go first, while their pointers can
    // still be read. The grid was allocated as a matrix and needs the matching release.
    if (r.grin->coefficient_grid) free_matrix_of(r.grin->coefficient_grid);
    free_memory(r.grin->coefficient_array);
    free_memory(r.grin);
    r.grin = nullptr;
    lens.special_data_changed = 1;
}

void free_note()
{
    SurfaceRecord& r = surface();
    free_memory(r.note);
    r.note = nullptr;
}

// Gradient-index kinds (numbers of the record).
enum : int {
    kGrinArg = 1, kGrinWod = 2, kGrinAeg = 3, kGrinSph = 4, kGrinMxf = 5, kGrinLbg = 6, kGrinUsr = 7,
    kGrinSns = 8, kGrinTap = 9, kGrinSel = 10, kGrinGrd = 11, kGrinUgr = 12, kGrinGrm = 13
};
// Indexed by kind number. Kinds start at 1, so entry 0 is a filler, and the writer checks for 1 to
// 13 before it reads the table.
const char* const kGrinKeywords[14] = {"",        "GDT ARG", "GDT WOD", "GDT AEG", "GDT SPH",
                                       "GDT MXF", "GDT LBG", "GDT USR", "GDT SNS", "GDT TAP",
                                       "GDT SEL", "GDT GRD", "GDT UGR", "GDT GRM"};
constexpr int kGrmColumns = 6;

// The width of the GRM grid. Allocation in open_grin, the bounds in grin_cell and the limits in
// the writer all take it from here and must agree, or a cell could point past its row.
int grm_columns() { return std::max(kGrmColumns, max_wavelengths); }

// The storage of a gradient-index cell (code and row), or null outside the record.
double* grin_cell(int code, int row)
{
    // Writing, selecting and storing a gradient-index cell all go through this one lookup, so the
    // bounds are kept in a single place. A null result shows as 0 in the sheet, and a value typed
    // there is ignored.
    GrinRecord* g = surface().grin;
    if (!g) return nullptr;
    auto grid = [&](int r, int column, int rows, int columns) -> double* {
        if (!g->coefficient_grid || r < 0 || r >= rows || column < 0 || column >= columns) return nullptr;
        return &g->coefficient_grid[r][column];
    };
    // An element outside the array gives null, as does a record without an array.
    auto array = [&](int element) -> double* {
        if (!g->coefficient_array || element < 0 || element >= g->coefficient_count) return nullptr;
        return &g->coefficient_array[element];
    };
    switch (code) {
    case 697: return &g->dth;
    case 711: return &g->gwv;
    case 713: return &g->gmz;
    case 714: return &g->goz;
    // Each code is one grid row and the event row is the wavelength index, the column. Codes 698
    // to 701 use grid rows 4 to 7: code 699 at row 2 is element [5][2].
    case 698: case 699: case 700: case 701: return grid(4 + code - 698, row, grin_grid_rows(g->kind), max_wavelengths);
    // The other four coefficients, in grid rows 0 to 3.
    case 702: case 703: case 704: case 705: return grid(code - 702, row, grin_grid_rows(g->kind), max_wavelengths);
    case 707: case 708: case 709: case 710:
        // The rows of this block are numbered from 1 in the sheet. Code 708 at row 3 gives element
        // 3 - 1 + 4 * 1 = 6, and the whole block covers elements 0 to 15.
        if (row < 1 || row > 4) return nullptr;
        return array(row - 1 + 4 * (code - 707));
    // In a GRD record the twelve values of code 712 follow the 16 coefficients, in elements 16 to
    // 27, which makes the 28 that open_grin asks for. In a GRM record they start at element 0.
    case 712: return array(g->kind == kGrinGrd ? row + 16 : row);
    case 716: case 717: case 718: case 719: case 720: case 721:
        // GRM columns are numbered from 1 in the sheet, so code 718 at row 2 is element [2][1].
        return g->kind == kGrinGrm ? grid(code - 716, row - 1, 6, grm_columns()) : nullptr;
    default: return nullptr;
    }
}

// ---- Row counts ----

int asphere_rows()
{
    const AsphereRecord* a = surface().asphere;
    if (!a) return 7;
    // The first CNR coefficient stands on a line of its own; the rest go in blocks of five, and
    // each block after the first adds three rows. A count of 11 gives 9 / 5 * 3 + 10 = 13.
    // Division truncates toward zero, so a count of 1 gives 10.
    if (a->kind == kAsphereCNR) return (a->count - 2) / 5 * 3 + 10;
    // Here three coefficients stand apart from the blocks, hence the 4.
    if (a->kind == kAsphereCNX) return (a->count - 4) / 5 * 3 + 10;
    // A count of 5 gives 7 rows, and a count of 6 starts a second block and gives 10.
    return (a->count - 1) / 5 * 3 + 7;
}

int grin_rows()
{
    const GrinRecord* g = surface().grin;
    const int w = lens.wavelength_count;
    if (!g) return w + 6;
    switch (g->kind) {
    case kGrinArg: case kGrinAeg: case kGrinUsr: case kGrinSns: case kGrinTap: return 2 * w + 8;
    case kGrinGrd: return 18;
    case kGrinGrm: return 19;
    // Ten coefficients give 9 / 5 * 3 + 8 = 11 rows. A count below 1 needs its own case, because
    // -1 / 5 is 0 and would reserve a block that has no cells.
    case kGrinUgr: return g->coefficient_count < 1 ? 5 : (g->coefficient_count - 1) / 5 * 3 + 8;
    default: return w + 6;
    }
}

int sheet_rows(int kind)
{
    switch (kind) {
    case kSpecialAsphere: return asphere_rows();
    case kSpecialSpline: {
        const SplineRecord* p = surface().spline;
        // Two points share a line, so an odd number rounds up: 5 points make 3 lines and 4 * 3 + 3
        // = 15 rows.
        return 4 * (((p ? p->point_count : 5) + 1) / 2) + 3;
    }
    case kSpecialDiffractive: {
        const DiffractiveRecord* d = surface().diffractive;
        const int count = d ? d->count : 1;
        // Kinds 4 and 5 have one more heading line. Ten coefficients take 11 rows, or 12 for these
        // two.
        return (count - 1) / 5 * 3 + (d && d->kind >= 4 && d->kind <= 5 ? 9 : 8);
    }
    case kSpecialGrin: return grin_rows();
    default: return kInfo[kind].rows_fixed;
    }
}

// ---- Writers ----

void write_note_rows()
{
    print_message(-636);
    output_newline();
    char line[81];
    // The text is both padded and cut to 80 characters, so the cell has the same width for an
    // empty note and a full one.
    std::snprintf(line, sizeof line, "%-80.80s", surface().note ? surface().note : "");
    // The same tag, bit 0x0800 included, is given to set_spreadsheet_cursor when the sheet opens;
    // the two must stay equal for the cursor to land on the note.
    output_field_tag(0x0800 | 659, current());
    put(line);
    output_newline();
    message_button(kButtonNoteDelete, 0, -868);
    output_newline();
}

// Writing these rows also tidies the record: it clears a pickup, a bend or a coordinate return
// that the surface may not have. It runs again after each accepted change, so the rows show the
// record as it stands after the tidying.
void write_coordinate_rows()
{
    const int s = current();
    SurfaceRecord& r = surface();
    CoordinateRecord* c = r.coordinates;
    if (!c) return;
    const bool member = nss_member(s);
    // No coordinate pickup on group members and on the object.
    if (member || s == 0) {
        c->link_surface = 0;
        c->pickup_sign = 0;
    }
    // Picked-up values are written without cells and cannot be selected; value() refuses them as
    // well.
    const bool pickup = c->pickup_sign != 0;
    // The surface the coordinates refer to: the first surface of the group for a member, the
    // linked surface for a global reference, and 0 for ordinary local coordinates.
    const int g = member ? nss_first(s) : r.global_link ? r.global_link->link_surface : 0;
    // The line of the global reference and the order of decenter and tilt.
    print_message(g ? -1376 : -583);
    if (!pickup) button(kButtonDt, 0, " DT ");
    // The order of decenter and tilt is named by decenter_mode, where -1 is one order and other
    // values are the other; the DT button switches between -1 and 1.
    print_message(g ? (c->decenter_mode == -1 ? -1377 : -1378) : (c->decenter_mode == -1 ? -871 : -872));
    if (g) {
        print_message(-1264);
        char number[16];
        std::snprintf(number, sizeof number, "%d", g);
        put(number);
    } else {
        print_message(-1262);
    }
    output_newline();
    print_message(g ? -1375 : -584);
    output_newline();
    // Decenters.
    const double dc[3] = {c->decenter_x, c->decenter_y, c->decenter_z};
    for (int k = 0; k < 3; ++k) {
        // Codes 664 to 666 here, 667 to 669 for the tilts and 676 to 678 for the tilt origin
        // follow the order of the arrays, and value() maps them back to the same fields.
        if (pickup) plain_real(dc[k]);
        else real_cell(664 + k, s, dc[k]);
    }
    output_newline();
    // Headings of the tilts and of the tilt origin.
    print_message(-1260);
    print_message(-1261);
    output_newline();
    print_message(-585);
    print_message(-1259);
    output_newline();
    // Tilts and the tilt-origin offsets.
    const double tl[3] = {c->tilt_a, c->tilt_b, c->tilt_c};
    for (int k = 0; k < 3; ++k) {
        if (pickup) plain_real(tl[k]);
        else real_cell(667 + k, s, tl[k]);
    }
    const double to[3] = {c->tilt_origin_x, c->tilt_origin_y, c->tilt_origin_z};
    for (int k = 0; k < 3; ++k) {
        // On a bend the tilt origin stays visible but locked, since a bend requires it to be zero.
        if (r.bend) real_cell(676 + k, s, to[k], false);
        else if (pickup) plain_real(to[k]);
        else real_cell(676 + k, s, to[k]);
    }
    output_newline();
    // The pickup of another surface's coordinates.
    print_message(-641);
    if (!member && s != 0) button(kButtonPickup, 0, " PK ");
    print_message(c->pickup_sign < 0 ? -642 : c->pickup_sign > 0 ? -643 : -644);
    if (pickup) {
        print_message(-645);
        putf_int("%d", c->link_surface);
    }
    output_newline();
    // Global coordinates and bending.
    print_message(-669);
    // Offered from surface 2 on, and not where the coordinates are picked up, belong to a group
    // member or form a bend.
    if (s > 1 && !pickup && !member && !r.bend) button(kButtonGlobal, 0, " GC ");
    if (g) {
        print_message(-657);
        print_message(-1000);
        putf_int("%d", g);
    } else {
        print_message(-656);
        print_message(-1048);
        // A bend needs an inner surface outside non-sequential groups, decenter_mode 1, no
        // coordinate return and a tilt origin at zero. A tilt origin of 0.5 in x is enough to rule
        // it out.
        const bool possible = s > 0 && s < lens.image_surface && !in_nss(s) && c->decenter_mode == 1 && !r.return_link &&
                              std::fabs(c->tilt_origin_x) < kTiny && std::fabs(c->tilt_origin_y) < kTiny &&
                              std::fabs(c->tilt_origin_z) < kTiny;
        // An existing bend is cleared as soon as a condition fails. This has to come before the
        // coordinate return is judged, because that test reads r.bend: without a global reference,
        // a surface holding both loses the bend and keeps the return.
        if (!possible) r.bend = 0;
        else button(kButtonBend, 0, " BEN ");
        yes_no(r.bend != 0);
    }
    output_newline();
    // The coordinate return.
    const bool allowed = (!in_nss(s) && !r.bend && s != 0 && s != lens.image_surface) || nss_last(s);
    // A return link the surface may not have is freed here and not just hidden. Allowed are inner
    // surfaces outside groups that are no bend, and the last surface of a group.
    if (!allowed && r.return_link) {
        free_memory(r.return_link);
        r.return_link = nullptr;
    }
    put("Coordinate return:");
    button(kCellReturn, 0, " RCO ", allowed);
    if (r.return_link) {
        yes_no(true);
        put("Return to surface:");
        int_cell(kCellReturn, s, r.return_link->link_surface);
        if (r.return_link->link_surface == s) put(" (untilted coordinates)");
    } else {
        yes_no(false);
    }
    output_newline();
    // BCR.
    print_message(-1229);
    button(kButtonBcr, s, " BCR ", s != 0 && s != lens.image_surface);
    yes_no(c->bcr != 0);
    output_newline();
    // Delete.
    message_button(kButtonDeleteCoordinates, 0, -586);
    output_newline();
}

void write_perfect_rows()
{
    const PerfectLensRecord* p = surface().perfect_lens;
    print_message(-1041);
    real_cell(801, current(), p ? p->focal_length : 0.0);
    output_newline();
    print_message(-1042);
    real_cell(802, current(), p ? p->magnification : 0.0);
    output_newline();
    message_button(kButtonPerfectRemove, 0, -1040);
    output_newline();
}

// The usual split by conic constant: hyperbola below -1, parabola at -1, ellipse between -1 and 0,
// sphere at 0 and oblate ellipse above. The comparisons are exact, so -0.999999 still counts as an
// ellipse.
int conic_class(double k)
{
    if (k < -1) return -561;
    if (k == -1) return -562;
    if (k < 0) return -563;
    if (k == 0) return -564;
    return -565;
}

void write_conic_rows()
{
    const SurfaceRecord& r = surface();
    // -1 stands for no asphere, so the comparisons below need no null test.
    const int asphere_kind = r.asphere ? r.asphere->kind : -1;
    put("Conic constant:");
    real_cell(632, current(), r.conic);
    print_message(conic_class(r.conic));
    output_newline();
    label_text(kButtonToricNone, 0, r.toric_kind == 0, -638);
    // A toric kind without the display flag is shown as a cylinder.
    label_text(kButtonToricCylinder, 0, r.toric_kind != 0 && !toric_display, -639);
    label_text(kButtonToricOn, 0, toric_display, asphere_kind == kAsphereBIC ? -727 : -640);
    output_newline();
    put(asphere_kind == kAsphereTRX || asphere_kind == kAsphereBIC ? "X-Z curvature:" : "Toric curvature:");
    // The curvature is shown in each case but can be selected only while the toric choice is on.
    real_cell(660, current(), r.curvature_x, toric_display);
    output_newline();
}

void write_deformation_rows()
{
    const AsphereRecord* a = surface().asphere;
    for (int k = 0; k < 4; ++k) {
        putf_int("%2d", 4 + 2 * k);
        put("th order deformation coefficient:");
        // Row k is order 4 + 2k and coefficient k + 2, so order 4 is index 2 and order 10 is index
        // 5. A record too short for a coefficient shows 0 for it.
        real_cell(692 + k, current(), a && k + 2 < a->count ? a->coefficients[k + 2] : 0.0);
        output_newline();
    }
    message_button(kButtonDeformationRemove, 0, -670);
    output_newline();
}

// A null result makes the writer leave out the line with the keyword and the order, so such a kind
// offers no order cell.
const char* asphere_keyword(int kind)
{
    switch (kind) {
    case kAsphereASR: return "ASP ASR";
    case kAsphereISR: return "ASP ISR";
    case kAsphereCNR: return "ASP CNR";
    case kAsphereZSR: return "ASP ZSR";
    case kAsphereARA: return "ASP ARA";
    default: return nullptr;
    }
}

// Turns the stored size back into the order shown in cell 742; value() hands that number to
// set_asphere_kind as the new order. An ASR capacity of 6 gives 10, an ISR count of 8 gives 10,
// and a CNR count of 9 gives 10.
int asphere_order(const AsphereRecord& a)
{
    switch (a.kind) {
    case kAsphereASR: return 2 * a.capacity - 2;
    case kAsphereISR: return a.count + 2;
    case kAsphereCNR: return a.count < 2 ? 0 : a.count + 1;
    case kAsphereZSR: return a.count - 1;
    case kAsphereARA: return a.capacity - 1;
    default: return 0;
    }
}

// Coefficient cells from `from` to the end, five to a line, each line under its labels.
void coefficient_lines(int code, const double* v, int from, int count, int label, int label_base, bool power)
{
    // Twelve coefficients from 0 give lines of 5, 5 and 2. The row in each cell's tag is the index
    // in the array and not the line, so value() and selected() use it directly.
    for (int start = from; start < count; start += 5) {
        const int end = std::min(count, start + 5);
        if (label) {
            for (int k = start; k < end; ++k) {
                char text[64];
                // Labels count from label_base at the first listed coefficient. CNR starts at
                // index 1 with base 3, so coefficient 1 is labelled 3. With power set, index 4 and
                // base 1 give the numbers 5 and 10.
                const int i = k - from + label_base;
                if (power) format_message_into(text, sizeof text, label, {fmt_int(i), fmt_int(2 * i)});
                else format_message_into(text, sizeof text, label, {fmt_int(i)});
                char cell[64];
                // Each label is cut or padded to 13 characters so that it stands over its cell.
                std::snprintf(cell, sizeof cell, "%-13.13s", text);
                put(cell);
            }
            output_newline();
        }
        for (int k = start; k < end; ++k) {
            real_cell(code, k, v[k]);
            put(" ");
        }
        output_newline();
    }
}

void write_asphere_rows()
{
    const AsphereRecord* a = surface().asphere;
    if (!a) return;
    if (a->kind == kAsphereZSR || a->kind == kAsphereZSX) {
        print_message(-1092);
        output_newline();
    }
    if (const char* keyword = asphere_keyword(a->kind)) {
        put(keyword);
        put(" ");
        int_cell(742, current(), asphere_order(*a));
        if (a->kind == kAsphereISR || a->kind == kAsphereCNR || a->kind == kAsphereARA) print_message(-1053);
        output_newline();
    }
    const double* v = a->coefficients;
    switch (a->kind) {
    case kAsphereCNR:
        print_message(-724);
        real_cell(743, 0, v[0]);
        output_newline();
        // Coefficient 0 is already written above, so the list starts at 1.
        coefficient_lines(743, v, 1, a->count, -719, 3, false);
        break;
    case kAsphereCNX:
        print_message(-724);
        real_cell(743, 0, v[0]);
        print_message(-725);
        // The coefficients are shown in the order 0, 2, 1, each with its own index as the row. The
        // tests on the count keep a short record from being read past its end.
        if (a->count > 2) real_cell(743, 2, v[2]);
        print_message(-726);
        if (a->count > 1) real_cell(743, 1, v[1]);
        output_newline();
        coefficient_lines(743, v, 3, a->count, 0, 0, false);
        break;
    case kAsphereASR: coefficient_lines(743, v, 0, a->count, -556, 1, true); break;
    case kAsphereISR: coefficient_lines(743, v, 0, a->count, -719, 3, false); break;
    case kAsphereZSR: case kAsphereZSX: coefficient_lines(743, v, 0, a->count, -1049, 0, false); break;
    case kAsphereARA: coefficient_lines(743, v, 0, a->count, -1171, 0, false); break;
    default: coefficient_lines(743, v, 0, a->count, 0, 0, false); break;
    }
    message_button(kButtonAsphereRemove, 0, -558);
    output_newline();
}

void write_spline_rows()
{
    const SplineRecord* p = surface().spline;
    if (!p) return;
    put("Points after the vertex:");
    // The vertex is point 0 and is not counted: a table of 5 points shows 4, and the number typed
    // here goes to resize_spline in the same sense.
    int_cell(747, current(), p->point_count - 1);
    output_newline();
    for (int k = 0; k < p->point_count; k += 2) {
        // The inner limit lets the last line hold a single point when the count is odd.
        for (int j = k; j < std::min(k + 2, p->point_count); ++j) {
            putf_int("%3d ", j);
            // The height of the vertex is shown but locked, and value() ignores it as well; its
            // slope can be edited.
            real_cell(748, j, p->heights[j], j != 0);
            put(" ");
            real_cell(749, j, p->slopes[j]);
            put("   ");
        }
        output_newline();
    }
    message_button(kButtonSplineRemove, 0, -953);
    output_newline();
}

void write_grating_rows()
{
    const SurfaceRecord& r = surface();
    // On the image surface both cells are only shown; value() ignores entries there too.
    const bool selectable = current() != lens.image_surface;
    put("Grating order:");
    int_cell(722, current(), r.diffraction_order, selectable);
    output_newline();
    put("Grating spacing:");
    real_cell(723, current(), r.grating_spacing, selectable);
    output_newline();
}

void write_hologram_rows()
{
    const HologramRecord* h = surface().hologram;
    if (!h) return;
    const int s = current();
    put("Construction order:");
    int_cell(733, s, h->construction_order);
    put("  wavelength:");
    // Codes 734 to 740 follow the order of the field table in value(), which finds the field by
    // the code minus 734.
    real_cell(734, s, h->construction_wavelength);
    output_newline();
    put("Point 1:");
    button(731, s, h->point1_virtual ? " Virtual " : " Real ");
    real_cell(735, s, h->point1_x);
    real_cell(736, s, h->point1_y);
    real_cell(737, s, h->point1_z);
    output_newline();
    put("Point 2:");
    button(732, s, h->point2_virtual ? " Virtual " : " Real ");
    real_cell(738, s, h->point2_x);
    real_cell(739, s, h->point2_y);
    real_cell(740, s, h->point2_z);
    output_newline();
    message_button(kButtonHologramRemove, 0, -548);
    output_newline();
}

// Turns the size of the record back into the order for cell 751. Some kinds go by the capacity and
// others by the count in use.
int diffractive_order(const DiffractiveRecord& d)
{
    const int a = d.capacity, b = d.count;
    switch (d.kind) {
    case 0: return 2 * a - 2;
    // Solves (n + 1)(n + 2) / 2 = a for n, the number of terms of a two-variable polynomial of
    // order n. For a = 66 the root of 529 is 23, and (23 - 3) / 2 gives 10.
    case 1: case 3: return int(std::floor((std::sqrt(8.0 * a + 1) - 3) / 2));
    case 2: return a - 1;
    case 4: case 5: return b - 1;
    default: return a - 1;  // the unnamed kind holds order + 1 coefficients
    }
}

void write_diffractive_rows()
{
    const DiffractiveRecord* d = surface().diffractive;
    if (!d) return;
    const int s = current();
    const bool zoe = d->kind == 4 || d->kind == 5;
    static const char* const kLabels[6] = {"DOE DFR", "DOE DFX", "DOE DRA", "DOE DXA", "ZOE ZRR", "ZOE ZRX"};
    if (zoe) {
        print_message(-1092);
        output_newline();
    }
    // The label table ends at kind 5; kind 6 goes without a keyword, and the test keeps it from
    // being read past the end.
    if (d->kind < 6) {
        put(kLabels[d->kind]);
        put(" ");
    }
    int_cell(751, s, diffractive_order(*d));
    print_message(-580);
    int_cell(730, s, surface().diffraction_order);
    output_newline();
    print_message(-581);
    real_cell(753, s, d->design_wavelength);
    if (d->kind == 2) print_message(-1053);
    if (d->kind == 3) print_message(-1054);
    if (zoe) {
        print_message(-1186);
        button(kButtonZrt, 0, d->zrt ? " On " : " Off ");
    }
    output_newline();
    // Two codes for the same coefficient array; value() and selected() treat them alike.
    const int code = d->kind <= 3 ? 752 : 756;
    if (d->kind == 0) coefficient_lines(code, d->coefficients, 0, d->count, -577, 1, true);
    else if (d->kind == 2) coefficient_lines(code, d->coefficients, 0, d->count, -1051, 0, false);
    else coefficient_lines(code, d->coefficients, 0, d->count, -816, 0, false);
    message_button(kButtonDiffractiveRemove, 0, zoe ? -817 : -579);
    output_newline();
}

// A cell without storage still appears, with the value 0, so the columns stay in line.
void grin_value(int code, int row)
{
    const double* p = grin_cell(code, row);
    real_cell(code, row, p ? *p : 0.0);
    put(" ");
}

void write_grin_rows()
{
    const GrinRecord* g = surface().grin;
    if (!g) return;
    const int kind = g->kind;
    char keyword[32];
    // The keyword is padded to 18 characters so that the text after it starts in the same column
    // for each kind.
    std::snprintf(keyword, sizeof keyword, "%-18s", kind >= 1 && kind <= 13 ? kGrinKeywords[kind] : "");
    put(keyword);
    print_message(-593);
    grin_value(697, 0);
    if (kind == kGrinGrd || kind == kGrinGrm) {
        print_message(-1060);
        grin_value(711, 0);
        output_newline();
        print_message(-1111);
        grin_value(713, 0);
        print_message(-1112);
        grin_value(714, 0);
    }
    output_newline();
    auto wavelength_head = [&](int i) {
        putf_int("%3d ", i + 1);
        plain_real(lens.wavelength_table[i].wavelength);
    };
    // Held to max_wavelengths, the width grin_cell allows for these rows.
    const int w = std::min(lens.wavelength_count, max_wavelengths);
    if (kind == kGrinArg || kind == kGrinAeg || kind == kGrinSns || kind == kGrinTap) {
        print_message(-594);
        output_newline();
        for (int i = 0; i < w; ++i) {
            wavelength_head(i);
            for (int code = 698; code <= 701; ++code) grin_value(code, i);
            output_newline();
        }
    }
    // The kinds with one coefficient for each wavelength use column 702 alone; those with four use
    // 702 to 705. Kinds in neither group skip this block.
    const bool one = kind == kGrinWod || kind == kGrinMxf || kind == kGrinLbg;
    const bool four = kind == kGrinArg || kind == kGrinAeg || kind == kGrinSph || kind == kGrinSns ||
                      kind == kGrinTap || kind == kGrinSel;
    if (one || four) {
        print_message(one ? -596 : -595);
        output_newline();
        for (int i = 0; i < w; ++i) {
            wavelength_head(i);
            grin_value(702, i);
            if (four)
                for (int code = 703; code <= 705; ++code) grin_value(code, i);
            output_newline();
        }
    }
    if (kind == kGrinGrd || kind == kGrinGrm) {
        print_message(-1113);
        // Twelve values on two lines, with rows running on from 0 to 11 so that each keeps its own
        // element.
        for (int k = 0; k < 6; ++k) grin_value(712, k);
        output_newline();
        print_message(-1114);
        for (int k = 6; k < 12; ++k) grin_value(712, k);
        output_newline();
    }
    if (kind == kGrinGrd) {
        print_message(-1061);
        output_newline();
        for (int n = 1; n <= 4; ++n) {
            putf_int("%3d ", n);
            for (int code = 707; code <= 710; ++code) grin_value(code, n);
            output_newline();
        }
    }
    if (kind == kGrinGrm) {
        // The stored sizes are limited to the grid's width before they drive the loops.
        const int first = std::clamp(int(g->gds_rows), 0, grm_columns());
        const int second = std::clamp(int(g->gds_columns), 0, grm_columns());
        print_message(-1360);
        // The heading runs to the longer of the two sizes, because the first three lines below
        // have gds_rows values and the last three gds_columns.
        for (int n = 1; n <= std::max(first, second); ++n) putf_int("%10d  ", n);
        output_newline();
        const int messages[6] = {-1361, -1362, -1363, -1364, -1365, -1366};
        for (int k = 0; k < 6; ++k) {
            print_message(messages[k]);
            for (int n = 1; n <= (k < 3 ? first : second); ++n) grin_value(716 + k, n);
            output_newline();
        }
    }
    message_button(kButtonGrinRemove, 0, -597);
    output_newline();
}

void write_aperture_rows()
{
    const SurfaceRecord& r = surface();
    const int s = current();
    put("Number of apertures:");
    int_cell(kCellApertureCount, s, r.special_aperture_count);
    output_newline();
    static const int kTypes[4] = {-617, -618, -613, -614};
    static const int kActions[4] = {-626, -627, -628, -629};
    // The pointer is tested along with the count, so a count without an array writes no entry.
    for (int i = 0; i < r.special_aperture_count && r.special_apertures; ++i) {
        const SpecialApertureEntry& a = r.special_apertures[i];
        const bool pickup = a.pickup_surface != 0;
        char text[48];
        std::snprintf(text, sizeof text, "Ap Id:  %c  ", a.letter);
        put(text);
        if (a.pickup_surface == 0) std::snprintf(text, sizeof text, "Pickup Srf:   None ");
        else std::snprintf(text, sizeof text, "Pickup Srf:   %3d ", a.pickup_surface);
        button(kButtonAperturePickup, i, text);
        if (pickup) {
            std::snprintf(text, sizeof text, "  Pickup Ap Id:  %c", a.pickup_letter);
            put(text);
        }
        output_newline();
        // A number outside 1 to 4 shows the nearest text, and the record is left alone. Type 3
        // reads element 2 of the table.
        message_button(kButtonApertureType, i, kTypes[std::clamp<int>(a.type, 1, 4) - 1]);
        message_button(kButtonApertureAction, i, kActions[std::clamp<int>(a.action, 1, 4) - 1]);
        put("  Group:");
        int_cell(kCellApertureGroup, i, a.group);
        output_newline();
        // Values taken from another aperture are written as plain numbers without cells, so they
        // cannot be selected in this sheet.
        auto value = [&](int code) {
            const double v = a.values[aperture_slot(code)];
            if (pickup) plain_real(v);
            else real_cell(code, i, v);
        };
        // Types 3 and 4 list corners, first the x values and then the y values; type 4 adds the
        // fourth corner, codes 960 and 961. The other types show five values on one line.
        if (a.type == 3 || a.type == 4) {
            print_message(-624);
            put("X");
            for (int code : {954, 956, 958}) value(code);
            if (a.type == 4) value(960);
            output_newline();
            print_message(-623);
            put("Y");
            for (int code : {955, 957, 959}) value(code);
            if (a.type == 4) value(961);
        } else {
            print_message(-622);
            output_newline();
            for (int code : {954, 956, 955, 957, 962}) value(code);
        }
        output_newline();
    }
    message_button(kButtonAperturesDelete, 0, -619);
    output_newline();
}

// The object and the image surface are excluded. The buttons for total internal reflection and for
// the rod use this test too.
bool can_be_fresnel(int s) { return s != 0 && s != lens.image_surface; }

void write_properties_rows()
{
    const int s = current();
    const SurfaceRecord& r = surface();
    put("Fresnel surface:");
    button(724, s, r.fresnel ? " Yes " : " No ", can_be_fresnel(s));
    output_newline();
    put("Base curvature:");
    // The base curvature and conic stay visible but locked until the surface is made a Fresnel
    // surface.
    real_cell(725, s, r.fresnel_curvature, r.fresnel != 0);
    put("  Base conic constant:");
    real_cell(726, s, r.fresnel_conic, r.fresnel != 0);
    output_newline();
    put("Alternate surface intersection:");
    button(728, s, r.alternate_intersection ? " Yes " : " No ", s != 0 && !nss_member(s));
    output_newline();
    print_message(-1055);
    button(729, s, r.total_internal_reflection ? " Yes " : " No ", can_be_fresnel(s));
    output_newline();
    print_message(-1093);
    // A surface with a gradient-index record cannot be made a rod here.
    button(727, s, r.rod ? " Yes " : " No ", can_be_fresnel(s) && !r.grin);
    output_newline();
    static const int kModes[4] = {-1064, -1065, -1066, -1104};
    print_message(-1063);
    // A stored mode above 3 shows the last text instead of reading past the table.
    message_button(685, s, kModes[std::min<int>(r.drawing_mode, 3)]);
    put("  Pen:");
    output_field_tag(686, s);
    putf_int(" %3d ", r.drawing_pen);
    output_newline();
    print_message(r.air_space ? -1184 : -1183);
    real_cell(623, s, r.tce);
    output_newline();
}

}  // namespace

// Writes the title, the surface line and the rows from the records as they are now. It is used for
// the first showing and again after each change, so title and help follow a change of kind.
void write_special_sheet(int kind)
{
    const DiffractiveRecord* d = surface().diffractive;
    int help = kInfo[kind].help, title = kInfo[kind].window_title;
    if (kind == kSpecialDiffractive && d && d->kind > 3) {
        help = 1011;
        title = -828;
    }
    if (kind == kSpecialGrin && surface().grin) {
        switch (surface().grin->kind) {
        case kGrinWod: help = 1048; break;
        case kGrinSel: help = 1049; break;
        case kGrinGrd: help = 1050; break;
        case kGrinGrm: help = 1072; break;
        default: help = 1047; break;
        }
    }
    set_sheet_title_and_help(help, title);
    print_surface_group_line();
    switch (kind) {
    case kSpecialNote: write_note_rows(); break;
    case kSpecialProperties: write_properties_rows(); break;
    case kSpecialCoordinates: write_coordinate_rows(); break;
    case kSpecialPerfectLens: write_perfect_rows(); break;
    case kSpecialConic: write_conic_rows(); break;
    case kSpecialDeformation: write_deformation_rows(); break;
    case kSpecialAsphere: write_asphere_rows(); break;
    case kSpecialSpline: write_spline_rows(); break;
    case kSpecialGrating: write_grating_rows(); break;
    case kSpecialHologram: write_hologram_rows(); break;
    case kSpecialDiffractive: write_diffractive_rows(); break;
    case kSpecialGrin: write_grin_rows(); break;
    case kSpecialApertures: write_aperture_rows(); break;
    default: break;
    }
}

namespace {

// ---- Events ----

// What a sheet does when it opens or shows again: records it makes, switches it sets.
int open_records(int kind)
{
    // Runs at the first opening and again when a covering level closes, so each record is made
    // only where it is missing. A record that cannot be made returns an error, and the caller
    // gives up the opening; a lens setup that fails afterwards is reported, but the sheet opens.
    SurfaceRecord& r = surface();
    const int s = current();
    switch (kind) {
    case kSpecialCoordinates: {
        if (int e = ensure_coordinate_record(s)) return e;
        if (int e = sheet_lens_setup()) report_error(e);
        return 0;
    }
    case kSpecialDeformation:
        // An asphere of another kind counts as missing here and is replaced by a standard one.
        if (!r.asphere || r.asphere->kind != kAsphereStandard) {
            if (int e = set_asphere_kind(s, kAsphereStandard, 0)) return e;
            if (int e = sheet_lens_setup()) report_error(e);
        }
        return 0;
    case kSpecialHologram:
        if (!r.hologram) {
            // The block belongs to the surface record from here on, and free_hologram_record
            // releases it. It gets its starting values from init_hologram_record before the sheet
            // reads it.
            r.hologram = static_cast<HologramRecord*>(alloc_array(1, sizeof(HologramRecord)));
            if (!r.hologram) {
                format_message_string(-503, {fmt_int(s)});
                return kSheetFormatted;
            }
            init_hologram_record(s);
        }
        return 0;
    case kSpecialPerfectLens:
        if (!r.perfect_lens) {
            r.perfect_lens = static_cast<PerfectLensRecord*>(alloc_array(1, sizeof(PerfectLensRecord)));
            if (!r.perfect_lens) return -10;
            *r.perfect_lens = PerfectLensRecord{0.0, 0.0};
            // The surface is made flat just once, when the perfect lens is new; opening an
            // existing one leaves the curvature alone.
            set_curvature(s, kCurvatureGiven, 0, 0.0, 0.0);
            if (int e = sheet_lens_setup()) report_error(e);
        }
        return 0;
    case kSpecialConic:
        // A toric kind with zero x curvature opens as a cylinder, unless the asphere is one of the
        // kinds TRX to BIC.
        toric_display = r.toric_kind != 0 &&
                        (r.curvature_x != 0 || (r.asphere && r.asphere->kind >= kAsphereTRX && r.asphere->kind <= kAsphereBIC));
        return 0;
    default: return 0;
    }
}

// The drop rule of a sheet at closing (mode: 1 covered, -1 escaped, else closed).
int drop_on_close(int kind, int mode)
{
    // Removes a record that was made merely by opening the sheet and still holds nothing. A record
    // that existed before, or a value entered since, sets entered and stops most of these drops.
    // Where a record goes, the lens is set up again, because its derived data included it.
    SurfaceRecord& r = surface();
    const int s = current();
    const bool entered = states[kind].entered;
    const bool closing = mode != 1;
    switch (kind) {
    case kSpecialNote:
        // value() strips trailing blanks, so a note typed as blanks arrives here as an empty text
        // and is freed.
        if (r.note && r.note[0] == 0) free_note();
        return 0;
    case kSpecialCoordinates:
        // This case and the perfect lens do not ask whether the sheet is closing. An empty record
        // may also go when another level covers the sheet, and open_records then makes it again on
        // return.
        if (!entered && r.coordinates) return drop_empty_coordinates(s, 1);
        return 0;
    case kSpecialDeformation:
        // The four coefficients start at index 2, so the count must be at least 6 before they are
        // read.
        if (closing && !entered && r.asphere && r.asphere->kind == kAsphereStandard && r.asphere->count >= 6 &&
            all_zero(r.asphere->coefficients + 2, 4)) {
            free_asphere_record();
            return sheet_lens_setup();
        }
        return 0;
    case kSpecialAsphere:
        // The kinds TRX to BIC stay even with zero coefficients.
        if (closing && !entered && r.asphere && (r.asphere->kind < kAsphereTRX || r.asphere->kind > kAsphereBIC) &&
            all_zero(r.asphere->coefficients, r.asphere->count)) {
            free_asphere_record();
            return sheet_lens_setup();
        }
        return 0;
    case kSpecialSpline:
        if (closing && !entered && r.spline && all_zero(r.spline->heights, r.spline->point_count) &&
            all_zero(r.spline->slopes, r.spline->point_count))
            free_spline_table(s);
        // The setup runs here whether the spline was freed or not, and also when the sheet is just
        // covered.
        return sheet_lens_setup();
    case kSpecialHologram:
        if (closing && !entered && r.hologram) {
            const HologramRecord& h = *r.hologram;
            // The six point coordinates decide alone: a changed order or wavelength counts through
            // entered, since value() accepted it.
            const double p[6] = {h.point1_x, h.point1_y, h.point1_z, h.point2_x, h.point2_y, h.point2_z};
            if (all_zero(p, 6)) {
                free_hologram_record();
                return sheet_lens_setup();
            }
        }
        return 0;
    case kSpecialDiffractive:
        if (closing && !entered && r.diffractive && all_zero(r.diffractive->coefficients, r.diffractive->count)) {
            free_diffractive_record();
            return sheet_lens_setup();
        }
        return 0;
    case kSpecialGrin: {
        if (!closing || !r.grin) return 0;
        const GrinRecord& g = *r.grin;
        bool zero = true;
        const int w = std::min(lens.wavelength_count, max_wavelengths);
        // Looks at the first rows of the grid over the wavelengths in use. A missing grid leaves
        // zero true, so a record without coefficients can be dropped.
        auto rows_zero = [&](int rows) {
            for (int k = 0; k < rows; ++k)
                for (int i = 0; i < w; ++i)
                    if (g.coefficient_grid && g.coefficient_grid[k][i] != 0) zero = false;
        };
        switch (g.kind) {
        case kGrinWod: case kGrinMxf: case kGrinLbg: rows_zero(1); break;
        case kGrinSph: case kGrinSel: rows_zero(4); break;
        // GRD and GRM are judged by the coefficient array, up to 28 and 12 elements, and a missing
        // array counts as zero.
        case kGrinGrd: zero = !g.coefficient_array || all_zero(g.coefficient_array, std::min(28, g.coefficient_count)); break;
        case kGrinGrm: zero = !g.coefficient_array || all_zero(g.coefficient_array, std::min(12, g.coefficient_count)); break;
        default: rows_zero(std::min(8, grin_grid_rows(g.kind))); break;
        }
        // The kinds USR and UGR are kept even when their coefficients are zero.
        if (zero && !entered && g.kind != kGrinUsr && g.kind != kGrinUgr) {
            free_grin_record();
            return sheet_lens_setup();
        }
        // Reached when the record stays: its wavelength values are filled in as the sheet closes.
        fill_grin_wavelength_values(s);
        return 0;
    }
    case kSpecialApertures: {
        if (closing && r.special_apertures) {
            bool empty = true;
            // One entry with a nonzero value among slots 0 to 7, a pickup surface or a pickup
            // letter keeps the whole array. The flag entered is not consulted here.
            for (int i = 0; i < r.special_aperture_count; ++i) {
                const SpecialApertureEntry& a = r.special_apertures[i];
                const bool blank = a.pickup_letter == ' ' || a.pickup_letter == 0;
                if (!all_zero(a.values, 8) || a.pickup_surface != 0 || !blank) empty = false;
            }
            if (empty) free_apertures();
        }
        return sheet_lens_setup();
    }
    case kSpecialPerfectLens:
        if (!entered && r.perfect_lens && r.perfect_lens->focal_length == 0 && r.perfect_lens->magnification == 0) {
            free_perfect_lens();
            return sheet_lens_setup();
        }
        return 0;
    default: return 0;
    }
}

// Buttons that match a command go through the interpreter, so a pick and the typed command take
// the same path. The needs mask is 0 here, while typed text in special_event uses 1.
int run_lens_command(const char* text)
{
    const int r = execute_command_string(text, 0);
    return r;
}

// Picks: the sheet's action. *close is set for a button that removes the record.
int pick(int kind, const SheetEvent& e, bool* close, bool* setup)
{
    // *setup arrives true and is cleared where a pick changed nothing, which spares the lens setup
    // but still rewrites the rows. A nonzero result ends the event before after_change.
    SurfaceRecord& r = surface();
    const int s = current();
    const int f = e.field;
    switch (kind) {
    case kSpecialNote:
        if (f == kButtonNoteDelete) {
            free_note();
            *close = true;
        }
        return 0;
    case kSpecialCoordinates: {
        CoordinateRecord* c = r.coordinates;
        if (!c) return 0;
        // Each pick but the return button counts as an entry, so the record stays at closing even
        // if its values are zero.
        if (f != kCellReturn) states[kind].entered = true;
        switch (f) {
        case kButtonDt: c->decenter_mode = c->decenter_mode == -1 ? 1 : -1; return 0;
        case kCellReturn: return run_lens_command(r.return_link ? "rco_off" : "rco");
        case kButtonBcr: c->bcr = c->bcr ? 0 : 1; return 0;
        // The command may free the record, so c must not be used after it. after_change closes the
        // sheet when the record is gone.
        case kButtonDeleteCoordinates: return run_lens_command("dcr");
        case kButtonPickup: return run_lens_command("tdcpkpopt");
        case kButtonGlobal: return run_lens_command("gcoordopt");
        case kButtonBend: r.bend = r.bend ? 0 : 1; return 0;
        default: *setup = false; return 0;
        }
    }
    case kSpecialConic:
        switch (f) {
        case kButtonToricNone:
        case kButtonToricCylinder:
            // "None" clears the toric data, while "cylinder" keeps the surface toric with zero
            // curvature.
            if (f == kButtonToricNone) clear_toric_data(s);
            else set_toric_curvature(s, 0.0);
            toric_display = false;
            // The aspheres TRX to BIC go with a toric surface and are freed when the toric choice
            // is left.
            if (r.asphere && r.asphere->kind >= kAsphereTRX && r.asphere->kind <= kAsphereBIC) free_asphere_record();
            return 0;
        case kButtonToricOn:
            // Pressing the button a second time leaves the curvature that was entered meanwhile.
            if (!toric_display) set_toric_curvature(s, 0.0);
            toric_display = true;
            return 0;
        default: *setup = false; return 0;
        }
    case kSpecialDeformation:
        if (f == kButtonDeformationRemove) {
            free_asphere_record();
            *close = true;
        }
        return 0;
    case kSpecialAsphere:
        if (f == kButtonAsphereRemove && r.asphere) {
            // For these kinds the x curvature, the x conic and the toric kind are cleared along
            // with the asphere. The kind has to be read before the record is freed.
            if (r.asphere->kind >= kAsphereTRX && r.asphere->kind <= kAsphereBIC) {
                r.curvature_x = r.conic_x = 0;
                r.toric_kind = 0;
            }
            free_asphere_record();
            *close = true;
        }
        return 0;
    case kSpecialSpline:
        // The spline sheet has a single button, so a pick needs no test of its code.
        free_spline_table(s);
        *close = true;
        return 0;
    case kSpecialHologram:
        if (!r.hologram) return 0;
        if (f == 731) r.hologram->point1_virtual = r.hologram->point1_virtual ? 0 : 1;
        else if (f == 732) r.hologram->point2_virtual = r.hologram->point2_virtual ? 0 : 1;
        else if (f == kButtonHologramRemove) {
            free_hologram_record();
            *close = true;
        }
        return 0;
    case kSpecialDiffractive:
        if (!r.diffractive) return 0;
        if (f == kButtonZrt) r.diffractive->zrt = r.diffractive->zrt ? 0 : 1;
        else if (f == kButtonDiffractiveRemove) {
            free_diffractive_record();
            *close = true;
        }
        return 0;
    case kSpecialGrin:
        if (f == kButtonGrinRemove) {
            free_grin_record();
            *close = true;
        }
        return 0;
    case kSpecialPerfectLens:
        if (f == kButtonPerfectRemove) {
            free_perfect_lens();
            *close = true;
        }
        return 0;
    case kSpecialApertures: {
        if (f == kButtonAperturesDelete) {
            free_apertures();
            *close = true;
            return 0;
        }
        // The buttons of an entry carry its index as their row, which leads back to the entry
        // here.
        SpecialApertureEntry* a = aperture_entry(e.first_row);
        if (!a) {
            *setup = false;
            return 0;
        }
        char text[48];
        if (f == kButtonApertureType || f == kButtonApertureAction) {
            const int record = f == kButtonApertureType ? kApertureTypeRecord : kApertureActionRecord;
            // The list is loaded first, then the entry's present type or action becomes the
            // default, and only then is the user asked. A nonzero result from the question ends
            // the pick without a change.
            if (int e2 = load_argument_list(record)) return e2;
            ArgumentCell cell;
            cell.type = kTypeInt;
            cell.value.i = f == kButtonApertureType ? a->type : a->action;
            set_list_argument_default(record, cell);
            ArgumentCell answer;
            if (int e2 = ask_argument(record, answer)) return e2;
            // Builds a command such as "atp A 2", naming the entry by its letter. An answer that
            // is not an integer counts as 1.
            std::snprintf(text, sizeof text, "%s %c %d", f == kButtonApertureType ? "atp" : "aac", a->letter,
                          answer.type == kTypeInt ? answer.value.i : 1);
            return run_lens_command(text);
        }
        if (f == kButtonAperturePickup) {
            // The button works both ways: an existing pickup is removed at once, and without one
            // the command "apk" with the entry's letter is run. After removal the values stay and
            // become ordinary cells.
            if (a->pickup_surface != 0) {
                a->pickup_surface = 0;
                a->pickup_letter = ' ';
                return 0;
            }
            std::snprintf(text, sizeof text, "apk %c", a->letter);
            return run_lens_command(text);
        }
        *setup = false;
        return 0;
    }
    case kSpecialProperties:
        switch (f) {
        case 724: r.fresnel = r.fresnel ? 0 : 1; return 0;
        case 727: r.rod = r.rod ? 0 : 1; return 0;
        case 728: r.alternate_intersection = r.alternate_intersection ? 0 : 1; return 0;
        case 729: r.total_internal_reflection = r.total_internal_reflection ? 0 : 1; return 0;
        case 685: {
            if (int e2 = load_argument_list(kDrawingModeRecord)) return e2;
            ArgumentCell cell;
            cell.type = kTypeInt;
            cell.value.i = r.drawing_mode;
            set_list_argument_default(kDrawingModeRecord, cell);
            ArgumentCell answer;
            if (int e2 = ask_argument(kDrawingModeRecord, answer)) return e2;
            const int m = answer.type == kTypeInt ? answer.value.i : 0;
            // Held to 0 to 3, the range of the mode texts in write_properties_rows, before it is
            // narrowed to a byte.
            r.drawing_mode = std::uint8_t(std::clamp(m, 0, 3));
            return 0;
        }
        default: *setup = false; return 0;
        }
    default: *setup = false; return 0;
    }
}

// New values: stored into the record field of the cell.
int value(int kind, const SheetEvent& e, bool* setup)
{
    // Converts the entry before anything is stored, so a refused text leaves the record as it was.
    // A field or row that fits no cell is ignored with result 0.
    SurfaceRecord& r = surface();
    const int s = current();
    const int f = e.field;
    const int row = e.first_row;
    double v = 0;
    int n = 0, rc = 0;
    // Both helpers leave their number in v or n and their refusal in rc, so each case can return
    // rc on a false result.
    auto real = [&](const char* cell) { return sheet_value_real(e, cell, &v, &rc); };
    auto integer = [&](const char* cell) { return sheet_value_int(e, cell, &n, &rc); };
    switch (kind) {
    case kSpecialNote: {
        if (f != 659 || e.value_type != kCellText) {
            *setup = false;
            return 0;
        }
        if (!r.note) {
            // Room for 80 characters and the terminator, the same 81 as in the formatting below.
            r.note = static_cast<char*>(alloc_array(81, 1));
            if (!r.note) {
                format_message_string(-503, {fmt_int(s)});
                return kSheetFormatted;
            }
        }
        std::snprintf(r.note, 81, "%.80s", e.text_or_empty());
        std::string t(r.note);
        // For a note of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased. The work is done on a copy because snprintf must not read from the
        // buffer it writes.
        t.erase(t.find_last_not_of(' ') + 1);
        std::snprintf(r.note, 81, "%s", t.c_str());
        return 0;
    }
    case kSpecialCoordinates: {
        CoordinateRecord* c = r.coordinates;
        if (!c) return 0;
        // A pickup takes its values from another surface, so entries are refused with that surface
        // named.
        if (c->pickup_sign != 0) {
            format_message_string(kMsgPickedUpCoordinates, {fmt_int(c->link_surface)});
            return kSheetFormatted;
        }
        if (f == kCellReturn) {
            if (!integer("return surface")) return rc;
            // The return surface is set by the command, as the RCO button does it, and not written
            // into the link here.
            char text[32];
            std::snprintf(text, sizeof text, "rco %d", n);
            return run_lens_command(text);
        }
        if (!real("coordinate")) return rc;
        switch (f) {
        case kButtonDt: c->decenter_mode = v < 0 ? -1 : 1; break;
        case 664: c->decenter_x = v; break;
        case 665: c->decenter_y = v; break;
        case 666: c->decenter_z = v; break;
        case 667: c->tilt_a = v; break;
        case 668: c->tilt_b = v; break;
        case 669: c->tilt_c = v; break;
        case 676: c->tilt_origin_x = v; break;
        case 677: c->tilt_origin_y = v; break;
        case 678: c->tilt_origin_z = v; break;
        default: *setup = false; return 0;
        }
        return 0;
    }
    case kSpecialPerfectLens:
        if (!r.perfect_lens || (f != 801 && f != 802)) return 0;
        if (!real(f == 801 ? "PFL" : "PFM")) return rc;
        (f == 801 ? r.perfect_lens->focal_length : r.perfect_lens->magnification) = v;
        return 0;
    case kSpecialConic:
        if (!real(f == 632 ? "conic constant" : "toric curvature")) return rc;
        // These setters are used instead of plain stores, so what they keep in step with the value
        // is kept for the sheet as well.
        if (f == 632) set_conic_constant(s, v);
        else if (f == 660) set_toric_curvature(s, v);
        return 0;
    case kSpecialDeformation:
        if (f < 692 || f > 695) return 0;
        if (!real("deformation coefficient")) return rc;
        // The cell code becomes the order the setter expects: 692 is order 4, 693 is order 6 and
        // 695 is order 10.
        return set_asphere_coefficient(s, 4 + 2 * (f - 692), v);
    case kSpecialAsphere: {
        AsphereRecord* a = r.asphere;
        if (!a) return 0;
        if (f == 742) {
            if (!integer("polynomial order")) return rc;
            if (n < 0) {
                *setup = false;
                return refuse_out_of_range("the polynomial order (0 or more)", n);
            }
            // The kind stays and only the order changes. The call may replace the record, so the
            // next line reads r.asphere again instead of using a.
            if (int e2 = set_asphere_kind(s, a->kind, n)) return e2;
            if (r.asphere) r.asphere->changed = 1;
            return 0;
        }
        if (f != 743 || row < 0 || row >= a->count) return 0;
        if (!real("asphere coefficient")) return rc;
        a->coefficients[row] = v;
        a->changed = 1;
        return 0;
    }
    case kSpecialSpline: {
        SplineRecord* p = r.spline;
        if (!p) return 0;
        if (f == 747) {
            if (!integer("spline size")) return rc;
            if (n <= 0) {
                *setup = false;
                return refuse_out_of_range("the spline size (1 or more)", n);
            }
            if (int e2 = resize_spline(s, n)) return e2;
        } else if ((f == 748 || f == 749) && row >= 0 && row < p->point_count && !(f == 748 && row == 0)) {
            if (!real(f == 748 ? "spline height" : "spline slope")) return rc;
            (f == 748 ? p->heights : p->slopes)[row] = v;
        } else {
            return 0;
        }
        // Read from the surface again, since resize_spline may have replaced the table p pointed
        // to.
        if (r.spline) r.spline->changed = 1;
        return 0;
    }
    case kSpecialGrating:
        if (s == lens.image_surface) return 0;
        if (f == 722) {
            if (!integer("grating order")) return rc;
            // The same field as the diffraction order on the diffractive sheet.
            r.diffraction_order = n;
        } else if (f == 723) {
            if (!real("grating spacing")) return rc;
            r.grating_spacing = v;
        }
        return 0;
    case kSpecialHologram: {
        HologramRecord* h = r.hologram;
        if (!h) return 0;
        if (f == 733) {
            if (!integer("construction order")) return rc;
            h->construction_order = n;
            return 0;
        }
        if (f < 734 || f > 740) return 0;
        if (!real("hologram value")) return rc;
        // The order must match the codes 734 to 740: code 738 gives index 4, the x of point 2.
        double* fields[7] = {&h->construction_wavelength, &h->point1_x, &h->point1_y, &h->point1_z,
                             &h->point2_x, &h->point2_y, &h->point2_z};
        *fields[f - 734] = v;
        return 0;
    }
    case kSpecialDiffractive: {
        DiffractiveRecord* d = r.diffractive;
        if (!d) return 0;
        if (f == 751 || f == 730) {
            if (!integer(f == 751 ? "polynomial order" : "diffraction order")) return rc;
            if (f == 730) {
                r.diffraction_order = n;
            } else {
                if (n < 0) {
                    *setup = false;
                    return refuse_out_of_range("the polynomial order (0 or more)", n);
                }
                // Keeps the kind and asks for a new size. As the record may be replaced, the flag
                // below is set through r.diffractive and not through d.
                if (int e2 = set_doe_kind(s, d->kind, n)) return e2;
            }
        } else if (f == 753) {
            if (!real("design wavelength")) return rc;
            if (!(v > 0)) {
                *setup = false;
                return refuse_out_of_range("the design wavelength (above 0)", v);
            }
            d->design_wavelength = v;
        } else if ((f == 752 || f == 756) && row >= 0 && row < d->count) {
            if (!real("diffractive coefficient")) return rc;
            d->coefficients[row] = v;
        } else {
            return 0;
        }
        if (r.diffractive) r.diffractive->changed = 1;
        return 0;
    }
    case kSpecialGrin: {
        double* p = grin_cell(f, row);
        if (!p) return 0;
        if (!real("gradient-index value")) return rc;
        // The sign is dropped, so an entry of -0.1 is stored as 0.1.
        if (f == 697) v = std::fabs(v);
        // Zero and negative values are refused, and the stored value stays.
        if (f == 711 && !(v > kTiny)) {
            *setup = false;
            return refuse_out_of_range("GWV (above 1e-40)", v);
        }
        *p = v;
        lens.special_data_changed = 1;
        return 0;
    }
    case kSpecialApertures: {
        if (f == kCellApertureCount) {
            if (!integer("number of apertures")) return rc;
            if (!r.special_apertures) return 0;
            // A surface holds one or two of these apertures: 5 becomes 2 and 0 becomes 1, without
            // a refusal.
            const int want = std::clamp(n, 1, 2);
            const int had = r.special_aperture_count;
            if (want != had) {
                // The new array is allocated before the old one is released, so a failed
                // allocation leaves the entries as they were.
                auto* grown = static_cast<SpecialApertureEntry*>(alloc_array(std::size_t(want), sizeof(SpecialApertureEntry)));
                if (!grown) return -10;
                // Copies what both arrays have room for. Going from 2 to 1 drops the second entry;
                // going from 1 to 2 leaves the new one to be reset below.
                std::copy(r.special_apertures, r.special_apertures + std::min(had, want), grown);
                free_memory(r.special_apertures);
                r.special_apertures = grown;
                r.special_aperture_count = std::int16_t(want);
                // Pointer and count are in place before this, because reset_aperture_entry gets
                // just the surface and the index and has to find the entry through them.
                for (int i = had; i < want; ++i) reset_aperture_entry(s, i);
            }
            lens.special_data_changed = 1;
            return 0;
        }
        SpecialApertureEntry* a = aperture_entry(row);
        if (!a) return 0;
        if (f == kCellApertureGroup) {
            if (!integer("aperture group")) return rc;
            if (n < 0 || n > 99) {
                *setup = false;
                return refuse_out_of_range("the aperture group (0 to 99)", n);
            }
            a->group = std::uint8_t(n);
            return 0;
        }
        const int slot = aperture_slot(f);
        if (slot < 0) return 0;
        if (!real("aperture bound")) return rc;
        a->values[slot] = v;
        const double* x = a->values + 4;
        const double* y = a->values;
        // The sign of the cross product of the first three corners gives their turning sense.
        // Corners (0,0), (0,1), (1,0) give 1 * 1 - 0 * 0 = 1 and so 1; (0,0), (1,0), (0,1) give -1
        // and so 0. Corners on one line give 0. It is worked out again at each entry, since one
        // moved corner can turn the sense.
        a->orientation = (y[1] - y[0]) * (x[2] - x[0]) - (y[2] - y[0]) * (x[1] - x[0]) > 0 ? 1 : 0;
        lens.special_data_changed = 1;
        return 0;
    }
    case kSpecialProperties:
        switch (f) {
        case 623: case 725: case 726:
            if (!real(f == 623 ? "thermal expansion" : f == 725 ? "base curvature" : "base conic constant")) return rc;
            (f == 623 ? r.tce : f == 725 ? r.fresnel_curvature : r.fresnel_conic) = v;
            return 0;
        case 686:
            if (!integer("drawing pen")) return rc;
            if (n < 0 || n > 255) {
                *setup = false;
                return refuse_out_of_range("the drawing pen (0 to 255)", n);
            }
            r.drawing_pen = std::int16_t(n);
            return 0;
        default: *setup = false; return 0;
        }
    default: *setup = false; return 0;
    }
}

void selected(int kind, SheetEvent& e)
{
    // Supplies the text to edit when a cell is selected. Where nothing matches, the event is left
    // as it came. Rows are checked again here, as the record may have fewer entries than the row
    // asks for.
    const SurfaceRecord& r = surface();
    const int s = current();
    const int f = e.field;
    const int row = e.first_row;
    switch (kind) {
    case kSpecialNote:
        if (f == 659) e.set_text(r.note ? r.note : "");
        return;
    case kSpecialCoordinates:
        if (f == kCellReturn) {
            // The cell with the surface number carries the surface as its row; the button of the
            // same code has row 0.
            if (row == s && r.return_link) sheet_put_int(e, r.return_link->link_surface);
            return;
        }
        // For these cells the code is also the item code that get_item_value reads by.
        if ((f >= 664 && f <= 669) || (f >= 676 && f <= 678)) sheet_put_real(e, get_item_value(f, s));
        return;
    case kSpecialAsphere:
        if (f == 742 && r.asphere) sheet_put_int(e, asphere_order(*r.asphere));
        else if (f == 743 && r.asphere && row >= 0 && row < r.asphere->count) sheet_put_real(e, r.asphere->coefficients[row]);
        return;
    case kSpecialSpline:
        if (!r.spline) return;
        if (f == 747) sheet_put_int(e, r.spline->point_count - 1);
        else if ((f == 748 || f == 749) && row >= 0 && row < r.spline->point_count)
            sheet_put_real(e, (f == 748 ? r.spline->heights : r.spline->slopes)[row]);
        return;
    case kSpecialDiffractive:
        if (!r.diffractive) return;
        if (f == 751) sheet_put_int(e, diffractive_order(*r.diffractive));
        else if (f == 730) sheet_put_int(e, r.diffraction_order);
        else if (f == 753) sheet_put_real(e, r.diffractive->design_wavelength);
        else if ((f == 752 || f == 756) && row >= 0 && row < r.diffractive->count)
            sheet_put_real(e, r.diffractive->coefficients[row]);
        return;
    case kSpecialGrin:
        if (const double* p = grin_cell(f, row)) sheet_put_real(e, *p);
        return;
    case kSpecialPerfectLens:
        if (r.perfect_lens && (f == 801 || f == 802))
            sheet_put_real(e, f == 801 ? r.perfect_lens->focal_length : r.perfect_lens->magnification);
        return;
    case kSpecialGrating:
        if (f == 722) sheet_put_int(e, r.diffraction_order);
        else if (f == 723) sheet_put_real(e, r.grating_spacing);
        return;
    case kSpecialHologram:
        if (f == 733 && r.hologram) sheet_put_int(e, r.hologram->construction_order);
        else if (f >= 734 && f <= 740) sheet_put_real(e, get_item_value(f, s));
        return;
    case kSpecialApertures:
        if (f == kCellApertureCount) sheet_put_int(e, r.special_aperture_count);
        else if (const SpecialApertureEntry* a = aperture_entry(row)) {
            if (f == kCellApertureGroup) sheet_put_int(e, a->group);
            else if (aperture_slot(f) >= 0) sheet_put_real(e, a->values[aperture_slot(f)]);
        }
        return;
    case kSpecialProperties:
        if (f == 686) sheet_put_int(e, r.drawing_pen);
        else if (f == 623) sheet_put_real(e, r.tce);
        else if (f == 725 || f == 726) sheet_put_real(e, f == 725 ? r.fresnel_curvature : r.fresnel_conic);
        return;
    default:
        // Serves the conic and deformation sheets, whose cells can be read by item code.
        if (f == 632 || f == 660 || (f >= 692 && f <= 695)) sheet_put_real(e, get_item_value(f, s));
        return;
    }
}

// The row count is taken anew before writing, because a new order or kind changes the number of
// lines.
int rewrite(int kind)
{
    refresh_spreadsheet();
    set_spreadsheet_rows(sheet_rows(kind));
    write_special_sheet(kind);
    return refresh_output();
}

// The steps after an accepted pick or value: setup, then closing or writing again. Closing runs
// the setup even if setup is false, and it is requested even when the setup fails. If the sheet
// stays open, a failed setup is returned before the rows are rewritten.
int after_change(int kind, bool close, bool setup)
{
    int e = setup || close ? sheet_lens_setup() : 0;
    if (close) {
        request_close_spreadsheet();
        return e;
    }
    // Deleting the coordinates ("dcr") leaves the sheet nothing to show.
    if (kind == kSpecialCoordinates && !surface().coordinates) {
        request_close_spreadsheet();
        return 0;
    }
    if (e) return e;
    return rewrite(kind);
}

int special_event(int kind, SheetEvent& e)
{
    // The whole life of a sheet: copy and records at opening, one routine for picks and values,
    // and the drop rule, copy and context letter at closing. The result goes through sheet_shown,
    // which reports a formatted failure.
    SheetState& st = states[kind];
    const int revert = kSpecialRevertMessages[kind];
    switch (e.code) {
    case kSheetEventOpen: {
        // When the sheet shows again after being covered, its copy still exists and must not be
        // overwritten with the changed lens. Sheets without copy_on_open had theirs written by the
        // opening command.
        if (!st.covered && kInfo[kind].copy_on_open) {
            save_revert_copy(revert);
            st.entered = has_record(kind);
        }
        if (int r = open_records(kind)) {
            // At a first opening the copy goes with the sheet that failed to open. A sheet that
            // was covered keeps the copy it already had.
            if (!st.covered) restore_revert_copy(revert, 0);
            return r;
        }
        st.covered = false;
        flag_set(kBitLensSheetActive);
        // The letter is pushed once. A covered sheet keeps it, so showing again must not push a
        // second one.
        if (!st.context) push_command_context('L');
        st.context = true;
        write_special_sheet(kind);
        return refresh_output();
    }
    case kSheetEventEscape: return check_revert_copy_changed(revert);
    case kSheetEventSelected: selected(kind, e); return 0;
    case kSheetEventPick:
    case kSheetEventValue: {
        bool close = false, setup = true;
        const int r = e.code == kSheetEventPick ? pick(kind, e, &close, &setup) : value(kind, e, &setup);
        // An accepted value marks the sheet as entered even when the value is 0, so the record
        // survives closing.
        if (e.code == kSheetEventValue && r == 0) st.entered = true;
        if (r) return r;
        return after_change(kind, close, setup);
    }
    case kSheetEventTyped: {
        bool changed = false;
        const int r = sheet_run_typed(e, 1, &changed);
        // A command that failed or left the lens alone needs neither a setup nor new rows.
        if (r || !changed) return r;
        return after_change(kind, false, true);
    }
    case kSheetEventClose: {
        // A command may have left the current surface outside the lens, and then there is no
        // record to judge. The drop comes before the copy is handled, so on Escape the lens read
        // back has the last word.
        const int r = surface_in_lens(current()) ? drop_on_close(kind, e.mode) : 0;
        sheet_close_copy(revert, e.mode, &st.covered);
        if (!st.covered) {
            // Popped when the sheet really closes and not when it is covered, which balances the
            // single push at opening.
            if (st.context) pop_command_context();
            st.context = false;
        }
        return r;
    }
    default: return 0;
    }
}

// The spreadsheet calls back with the event alone, so the sheet kind is built into a separate
// function for each kind.
template <int K>
int special_callback(SheetEvent& e)
{
    return sheet_shown(special_event(K, e));
}

// The position must equal the template number, since open_level picks the callback by kind.
constexpr SheetCallback kCallbacks[kSpecialSheetCount] = {
    special_callback<0>, special_callback<1>, special_callback<2>,  special_callback<3>,
    special_callback<4>, special_callback<5>, special_callback<6>,  special_callback<7>,
    special_callback<8>, special_callback<9>, special_callback<10>, special_callback<11>,
    special_callback<12>,
};

// ---- Opening ----

struct AsphereChoice {
    int kind, order;
};
AsphereChoice asphere_choice(int choice)
{
    // Entry 0 belongs to choice 11, and the caller passes 11 to 22. Choice 13 gives kind 11 with
    // order 10, and choice 21 gives kind 9 with order 5.
    static const AsphereChoice kChoices[12] = {{1, 10}, {2, 10}, {11, 10}, {12, 10}, {3, 10}, {4, 10},
                                               {5, 10}, {6, 10}, {7, 10},  {8, 10},  {9, 5},  {10, 15}};
    return kChoices[choice - 11];
}

// Kinds that no Special choice makes: their sheet needs the record already there.
bool asphere_made_by_choice(int choice)
{
    return choice == 11 || choice == 13 || choice == 15 || choice == 19 || choice == 21;
}

int grin_kind_of_choice(int choice, int* count)
{
    // In the order of choices 35 to 47, which is not the order of the kind numbers: choice 37 is
    // SEL, kind 10.
    static const int kKinds[13] = {kGrinArg, kGrinWod, kGrinSel, kGrinGrd, kGrinGrm, kGrinAeg, kGrinSns,
                                   kGrinTap, kGrinSph, kGrinMxf, kGrinLbg, kGrinUsr, kGrinUgr};
    const int kind = kKinds[choice - 35];
    *count = kind == kGrinGrd ? 28 : kind == kGrinGrm ? 12 : kind == kGrinUgr ? 10 : 0;
    return kind;
}

// The number of rows is read from the record at this point, so for sheets whose length depends on
// it the record has to be made before this call.
void open_level(int kind)
{
    open_spreadsheet(kCallbacks[kind], sheet_rows(kind), 0);
    const DiffractiveRecord* d = surface().diffractive;
    const bool zoe = kind == kSpecialDiffractive && d && (d->kind == 4 || d->kind == 5);
    set_sheet_title_message(zoe ? -1335 : kInfo[kind].level_title);
}

// The copy of the sheets whose record the opening command makes (written before it is made).
bool copy_before_record(int kind)
{
    // Returns whether this call wrote a copy, so that a failing caller discards its own copy and
    // not the one of a covered sheet. has_record is asked here because afterwards the new record
    // would count as an old one.
    SheetState& st = states[kind];
    if (st.covered) return false;
    save_revert_copy(kSpecialRevertMessages[kind]);
    st.entered = has_record(kind);
    return true;
}

int setup_or_restore(int kind, bool copied)
{
    const int e = sheet_lens_setup();
    if (e && copied) restore_revert_copy(kSpecialRevertMessages[kind], 0);
    return e;
}

// An answer other than 0 keeps the spline and returns kSheetCancelled, which the callers turn into
// a plain 0, so declining is no error.
int spline_question(int s)
{
    // An asphere and a spline exclude each other: the user decides which one stays.
    if (!surface().spline) return 0;
    if (show_message_box(kMsgAsphereReplacesSpline, {fmt_int(s)}) != 0) return kSheetCancelled;
    free_spline_table(s);
    return 0;
}

int open_asphere(int choice)
{
    const int s = current();
    SurfaceRecord& r = surface();
    // A standard asphere belongs to the deformation sheet and counts as none here, so a choice may
    // replace it. An asphere of another kind is opened as it is, whichever choice was made.
    const bool none = !r.asphere || r.asphere->kind == kAsphereStandard;
    if (none && !asphere_made_by_choice(choice)) {
        format_message_string(kMsgNoAsphereOfKind, {fmt_int(s)});
        return kSheetFormatted;
    }
    if (int q = spline_question(s)) return q == kSheetCancelled ? 0 : q;
    const bool copied = copy_before_record(kSpecialAsphere);
    if (none) {
        const AsphereChoice c = asphere_choice(choice);
        if (int e = set_asphere_kind(s, c.kind, c.order)) {
            if (copied) restore_revert_copy(kSpecialRevertMessages[kSpecialAsphere], 0);
            return e;
        }
        // A CNR surface starts with its own curvature and conic at zero, in x as well, and without
        // a toric kind.
        if (c.kind == kAsphereCNR) {
            r.curvature = r.conic = r.curvature_x = r.conic_x = 0;
            r.toric_kind = 0;
        }
        if (int e = setup_or_restore(kSpecialAsphere, copied)) return e;
    }
    if (!r.asphere) {
        if (copied) restore_revert_copy(kSpecialRevertMessages[kSpecialAsphere], 0);
        return 0;
    }
    open_level(kSpecialAsphere);
    return 0;
}

int open_spline()
{
    const int s = current();
    SurfaceRecord& r = surface();
    if (r.asphere) {
        // Asked before the copy is written or a spline is made, so declining leaves the lens as it
        // was.
        if (show_message_box(kMsgSplineReplacesAsphere, {fmt_int(s)}) != 0) return 0;
        free_asphere_record();
    }
    const bool copied = copy_before_record(kSpecialSpline);
    if (!r.spline) {
        if (int e = create_spline(s, 4)) {
            if (copied) restore_revert_copy(kSpecialRevertMessages[kSpecialSpline], 0);
            return e;
        }
        if (int e = setup_or_restore(kSpecialSpline, copied)) return e;
    }
    open_level(kSpecialSpline);
    return 0;
}

int open_diffractive(int choice)
{
    const int s = current();
    SurfaceRecord& r = surface();
    const bool zoe = choice == 31 || choice == 32;
    const bool copied = copy_before_record(kSpecialDiffractive);
    const int kind = r.diffractive ? r.diffractive->kind : -1;
    // A record of the same family is kept and shown: choice 31 with a kind 5 record opens that
    // record, and choice 27 keeps kind 2. Choice 31 on kind 2 changes the family, so the record is
    // made again.
    const bool remake = zoe ? (kind < 0 || kind <= 3 || kind == 6) : (kind < 0 || kind == 4 || kind == 5);
    if (remake) {
        int doe_kind = 0, order = 10;
        switch (choice) {
        case 27: doe_kind = 0; break;
        case 28: doe_kind = 1; break;
        case 29: doe_kind = 2; break;
        case 30: doe_kind = 3; break;
        case 33: doe_kind = 6; break;
        // Choice 31 stands apart from the others with order 5, and choice 32, the default case,
        // asks for order 15; the rest use 10.
        case 31: doe_kind = 4; order = 5; break;
        default: doe_kind = 5; order = 15; break;
        }
        if (int e = set_doe_kind(s, doe_kind, order)) {
            if (copied) restore_revert_copy(kSpecialRevertMessages[kSpecialDiffractive], 0);
            return e;
        }
        if (int e = setup_or_restore(kSpecialDiffractive, copied)) return e;
    }
    if (!r.diffractive) {
        if (copied) restore_revert_copy(kSpecialRevertMessages[kSpecialDiffractive], 0);
        return 0;
    }
    open_level(kSpecialDiffractive);
    return 0;
}

int open_grin(int choice)
{
    const int s = current();
    SurfaceRecord& r = surface();
    const bool copied = copy_before_record(kSpecialGrin);
    // An existing record is opened whatever kind the choice names; the choice matters just for a
    // new one.
    if (!r.grin) {
        int count = 0;
        const int kind = grin_kind_of_choice(choice, &count);
        int e = set_grin_kind(s, kind, count);
        if (e == 0 && r.grin && kind == kGrinGrm) {
            GrinRecord& g = *r.grin;
            // GRM needs a grid of 6 rows besides its array. The fill runs from row 0 over 6 *
            // grm_columns() values in one go, which relies on the matrix being a single block.
            if (!g.coefficient_grid) {
                g.coefficient_grid = alloc_matrix_of<double>(6, std::size_t(grm_columns()));
                if (!g.coefficient_grid) e = -10;
                else std::fill(g.coefficient_grid[0], g.coefficient_grid[0] + 6 * grm_columns(), 0.0);
            }
            g.gds_rows = g.gds_columns = 6;
        }
        // A success without a record is treated as a cancelled command, so the sheet does not open
        // on nothing.
        if (e == 0 && !r.grin) e = kSheetCancelled;
        if (e) {
            if (copied) restore_revert_copy(kSpecialRevertMessages[kSpecialGrin], 0);
            return e;
        }
        if (int e2 = setup_or_restore(kSpecialGrin, copied)) return e2;
    }
    open_level(kSpecialGrin);
    return 0;
}

}  // namespace

// Maps the entry of the Special menu to its sheet; -1 means the entry has none here, as for 1 or
// 34. Several choices share a sheet and differ in the kind of record they make.
int special_sheet_of_choice(int choice)
{
    switch (choice) {
    case 0: return kSpecialNote;
    case 2: return kSpecialProperties;
    case 6: return kSpecialCoordinates;
    case 7: return kSpecialPerfectLens;
    case 9: return kSpecialConic;
    case 10: return kSpecialDeformation;
    case 23: return kSpecialSpline;
    case 25: return kSpecialGrating;
    case 26: return kSpecialHologram;
    default:
        if (choice >= 11 && choice <= 22) return kSpecialAsphere;
        if (choice >= 27 && choice <= 33) return kSpecialDiffractive;
        if (choice >= 35 && choice <= 47) return kSpecialGrin;
        return -1;
    }
}

// Without an argument the choice is -1, which leads to no sheet and the result 0.
int open_special_sheet() { return open_special_sheet_choice(argument_present(0) ? argument_int(0) : -1); }

int open_special_sheet_choice(int choice)
{
    const int s = current();
    if (!surface_in_lens(s)) return 0;
    // Choice 5 draws the element and opens no sheet, so it is dealt with before the lookup, which
    // would give -1 for it.
    if (choice == 5) return is_element_first_surface(s) ? open_element_drawing(s) : kMsgNoElementSurface;
    const int kind = special_sheet_of_choice(choice);
    if (kind < 0) return 0;
    switch (kind) {
    case kSpecialAsphere: return open_asphere(choice);
    case kSpecialSpline: return open_spline();
    case kSpecialDiffractive: return open_diffractive(choice);
    case kSpecialGrin: return open_grin(choice);
    case kSpecialDeformation:
        // The deformation sheet makes a standard asphere when it opens, so a spline has to be
        // settled first.
        if (int q = spline_question(s)) return q == kSheetCancelled ? 0 : q;
        break;
    default: break;
    }
    open_level(kind);
    // The note has one cell to edit, and the cursor is put on it at once.
    if (kind == kSpecialNote) set_spreadsheet_cursor(0x0800 | 659, s, 0);
    if (kind == kSpecialProperties || kind == kSpecialPerfectLens || kind == kSpecialConic ||
        kind == kSpecialDeformation || kind == kSpecialGrating)
        enable_cell_frames();
    return 0;
}

int open_lettered_aperture_sheet(int s)
{
    if (!surface_in_lens(s)) return 0;
    // The sheet's routines work on the current surface, so it is switched before the state and the
    // records are read.
    lens.current_surface = s;
    SheetState& st = states[kSpecialApertures];
    const int revert = kSpecialRevertMessages[kSpecialApertures];
    if (!st.covered) {
        save_revert_copy(revert);
        st.entered = surface().special_apertures != nullptr;
    }
    if (!surface().special_apertures) {
        // The command makes the first entry. The copy is written before it, so Escape also takes
        // back the new record. A command that succeeds without making an entry ends as cancelled.
        const int e = run_lens_command("apn 1");
        if (e || !surface().special_apertures) {
            if (!st.covered) restore_revert_copy(revert, 0);
            return e ? e : kSheetCancelled;
        }
    }
    open_level(kSpecialApertures);
    return 0;
}

// Forgets the flags of all sheets, so the next opening starts as a first one and writes its copy.
// No record is freed here.
void special_sheets_reset()
{
    for (SheetState& s : states) s = SheetState{};
    toric_display = false;
}

}  // namespace vr
