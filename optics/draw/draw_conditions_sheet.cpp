// The drawing-conditions sheet: the ray lengths, shifts, surface range, 3-D view, facets, CAD
// coordinates, colours and the ray-set rows of the lens drawing as cells. A typed value outside
// what the sheet takes is ignored, as the sheet has always done; the sizes beyond which a drawing
// would run away (rows, rings and spokes, rays, profile points) are refused with the limit.
#include <cmath>
#include <cstdio>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/sheet_cells.h"
#include "framework/windows/spreadsheet.h"
#include "optics/draw/draw_conditions.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_text_values.h"

namespace vr {

namespace {

// Set when the sheet opens and cleared when it closes for good; a sheet that is merely covered
// keeps it set.
constexpr int kBitDrawConditionsSheetOpen = 55;
// Keys the revert copy: saving, restoring and the change check must pass this same number to act
// on one copy.
constexpr int kMsgRevertCopy = -1479;
constexpr int kMsgLevelTitle = -708;
// These two codes lie outside the command rows 521 to 548, so pick_event can tell them from the
// DL.. fields. Both stand for the one y_fan byte of a row.
constexpr int kFieldYFan = 10, kFieldXFan = 11;
constexpr int kMsgYFan = -3720, kMsgXFan = -3721;
// The choice lists of the three pick fields (portion, ray ends, export coordinates).
constexpr int kRecordPortion = 5365, kRecordRayEnds = 5366, kRecordCoordinates = 5367;

// True between a close event with mode 1 and the next open. While it is true the revert copy from
// the first opening stays valid and must not be taken again.
bool sheet_covered = false;

// Dereferences without a test. sheet_events turns away a null record before it calls the handlers
// that use this.
DrawConditions& conditions() { return *current_draw_conditions(); }

// Keeps the cell three characters wide for 0 to 999: 7 gives " 7 " and 100 gives "100".
const char* count_format(int v) { return v < 100 ? " %-2d" : "%3d"; }
// Keeps the table columns aligned at four characters for 0 to 9999: 7 gives "  7 ", 250 gives "250
// " and 1000 gives "1000".
const char* ray_format(int v) { return v < 100 ? " %2d " : v < 1000 ? "%3d " : "%4d"; }

// The tag has to come just before the number it belongs to. Its code and row are what the handlers
// later read from an event as field and first_row.
void real_field(int code, int row, double v)
{
    output_field_tag(code, row);
    output_real(v);
}

void int_field(int code, int row, const char* format, int v)
{
    output_field_tag(code, row);
    print_format(format, v);
}

// A button that shows the current choice's text.
void pick_field(int code, int label)
{
    output_label_message(kClassHeading | code, 0, 0, label);
}

void option(int code, int row, int label, bool selected)
{
    output_label_message(code, row, selected ? 1 : 0, label);
}

// With the labels {-2192, -2193, -2194}, value 2 gives -2193, while 3, 0 and 9 all give -2194. A
// stored value outside the list therefore still shows a text.
int choice_label(int value, std::initializer_list<int> labels)
{
    // labels: one per value 1, 2, ... and the last for any other value.
    int i = 1;
    int last = 0;
    for (int label : labels) {
        last = label;
        if (i == value && i < int(labels.size())) return label;
        ++i;
    }
    return last;
}

// Maps a field code to its place in the record, so that showing and storing use the same table.
// Null means the code is not one of these integers; value_event dereferences the result only for
// codes listed here.
std::int32_t* int_item(DrawConditions& c, int code)
{
    switch (code) {
    case kRowDLFS: return &c.first_surface;
    case kRowDLLS: return &c.last_surface;
    case kRowDLVA: return &c.view_angle_a;
    case kRowDLHA: return &c.view_angle_b;
    case kRowDLAP: return &c.portion;
    case kRowDLRI: return &c.rings;
    case kRowDLSP: return &c.spokes;
    case kRowDLRS: return &c.ray_end_mode;
    case kRowDLNF: return &c.row_count;
    case kRowDLCV: return &c.export_coordinates;
    case kRowDLPP: return &c.points_per_profile;
    default: return nullptr;
    }
}

// The four lens-wide distances ignore the row. The ray-set fields need a row in use, and null
// means either a row outside the table or a code that is not a real.
double* real_item(DrawConditions& c, int code, int row)
{
    switch (code) {
    case kRowDLID: return &c.ray_start_distance;
    case kRowDLFD: return &c.ray_end_distance;
    case kRowDLXS: return &c.x_shift;
    case kRowDLYS: return &c.y_shift;
    default: break;
    }
    // Has to stand before the indexing below: with a row count of 0 there is no element to refer
    // to.
    if (row < 0 || row >= c.row_count) return nullptr;
    RaySetRow& r = c.rows[row];
    switch (code) {
    case kRowDLFP: return &r.field_fraction;
    case kRowDLXF: return &r.x_field_fraction;
    case kRowDLMN: return &r.pupil_min;
    case kRowDLMX: return &r.pupil_max;
    case kRowDLOS: return &r.pupil_offset;
    default: return nullptr;
    }
}

std::uint8_t* colour_item(DrawConditions& c, int code)
{
    return code == kRowDLSR ? &c.solid_red : code == kRowDLSG ? &c.solid_green : code == kRowDLSB ? &c.solid_blue : nullptr;
}

// Hands the stored value back as the text of the selected cell. Reals are tried first, then the
// lens-wide integers, the colours and the two integers of a row; for other fields the event's text
// is left alone.
void selected_event(SheetEvent& e)
{
    DrawConditions& c = conditions();
    char text[32];
    if (double* r = real_item(c, e.field, e.first_row)) {
        e.set_text(format_real(*r, 2, 0));
        return;
    }
    int v = 0;
    if (std::int32_t* i = int_item(c, e.field)) v = *i;
    else if (std::uint8_t* b = colour_item(c, e.field)) v = *b;
    else if ((e.field == kRowDLNR || e.field == kRowDLWN) && e.first_row >= 0 && e.first_row < c.row_count)
        v = e.field == kRowDLNR ? c.rows[e.first_row].ray_count : c.rows[e.first_row].wavelength;
    else return;
    std::snprintf(text, sizeof text, "%d", v);
    e.set_text(text);
}

// The current value goes in as the starting answer. A nonzero return leaves the stored value as it
// was, and an answer given as a real is cut to its whole part, so 2.9 becomes 2.
int ask_choice(int record, std::int32_t* value)
{
    ArgumentCell answer{};
    answer.type = kTypeInt;
    answer.value.i = *value;
    if (const int rc = ask_argument(record, answer)) return rc;
    *value = answer.type == kTypeReal ? std::int32_t(answer.value.r) : answer.value.i;
    return 0;
}

int pick_event(SheetEvent& e)
{
    DrawConditions& c = conditions();
    switch (e.field) {
    case kFieldYFan:
    case kFieldXFan:
        // The two fan buttons write one byte, so picking one deselects the other at the next
        // layout.
        if (e.first_row >= 0 && e.first_row < c.row_count) c.rows[e.first_row].y_fan = e.field == kFieldYFan ? 1 : 0;
        return 0;
    // The layout gives the two options of a flag the rows 0 and 1, so the picked row is itself the
    // new value.
    case kRowDLAS: c.mark_aperture_stop = e.first_row == 1; return 0;
    case kRowDLHR: c.hatch_reflectors = e.first_row == 1; return 0;
    case kRowDLAP: return ask_choice(kRecordPortion, &c.portion);
    case kRowDLRS: return ask_choice(kRecordRayEnds, &c.ray_end_mode);
    case kRowDLCV: return ask_choice(kRecordCoordinates, &c.export_coordinates);
    default: return 0;
    }
}

// Formats the message and returns kShownMessage, which draw_conditions_sheet_callback reports. The
// caller must return this result before it stores anything.
int refuse_size(int code, long low, long high)
{
    format_message_string(kMsgDrawValueLimit, {fmt_text(command_name(code)), fmt_int(low), fmt_int(high)});
    return kShownMessage;
}

// Stores a typed number. A return of 0 covers both a stored and an ignored value; the redraw that
// follows shows which one it was by printing the record again.
int value_event(SheetEvent& e)
{
    DrawConditions& c = conditions();
    if (e.value_type == kCellText) return 0;
    const double x = e.value_type == kCellInt ? double(e.int_value) : e.real_value;
    // Must come before the rounding, because lround has no defined result for infinities and NaN.
    if (!std::isfinite(x)) return 0;
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const long n = e.value_type == kCellInt ? long(e.int_value) : std::lround(x);
    const int code = e.field;
    if (double* r = real_item(c, code, e.first_row)) {
        *r = x;
        return 0;
    }
    switch (code) {
    case kRowDLFS:
    case kRowDLLS:
        // The image surface itself is not accepted: with the image at 12, 0 to 11 are stored and
        // 12 is ignored.
        if (n >= 0 && n <= lens.image_surface - 1) *int_item(c, code) = std::int32_t(n);
        return 0;
    case kRowDLVA:
    case kRowDLHA:
        *int_item(c, code) = std::int32_t(n);
        return 0;
    case kRowDLRI:
    case kRowDLSP:
        if (n > kMaxRingsOrSpokes) return refuse_size(code, 0, kMaxRingsOrSpokes);
        *int_item(c, code) = std::int32_t(n);
        return 0;
    case kRowDLNF:
        if (n < 0) return 0;
        if (n > kMaxRaySetRows) return refuse_size(code, 0, kMaxRaySetRows);
        // The table grows before the count changes, because the layout and the handlers index rows
        // up to row_count. If memory runs out the old count still matches the old table.
        if (!draw_conditions_grow_rows(c, int(n))) return -10;
        c.row_count = std::int32_t(n);
        refresh_lens_variable_dims();
        return 0;
    case kRowDLNR: {
        if (e.first_row < 0 || e.first_row >= c.row_count) return 0;
        if (n > kMaxDrawFanRays) return refuse_size(code, 0, kMaxDrawFanRays);
        if (n < 0) return 0;
        RaySetRow& r = c.rows[e.first_row];
        // A row switched on from nothing gets the whole pupil.
        if (r.ray_count == 0 && n >= 2 && r.pupil_min == 0 && r.pupil_max == 0) {
            // Typing 11 into a row with 0 rays and limits 0 and 0 gives -1 to 1. Typing 1 leaves
            // the limits at 0, and a row with a limit already set keeps its own.
            r.pupil_min = -1;
            r.pupil_max = 1;
        }
        // Stored last, since the test above needs the old count to see that the row was off.
        r.ray_count = std::int32_t(n);
        return 0;
    }
    case kRowDLWN:
        if (e.first_row >= 0 && e.first_row < c.row_count && n >= 0 && n <= pref_int(kPrefMaxWavelengths))
            c.rows[e.first_row].wavelength = std::int32_t(n);
        return 0;
    case kRowDLPP:
        // A profile needs at least two points: 1 or less is ignored without a message, while more
        // than 10000 is refused with one.
        if (n <= 1) return 0;
        if (n > kMaxProfilePoints) return refuse_size(code, 2, kMaxProfilePoints);
        c.points_per_profile = std::int32_t(n);
        return 0;
    default:
        if (std::uint8_t* b = colour_item(c, code)) {
            // The range test prevents a wrap in the byte, where 256 would become 0.
            if (n >= 0 && n <= 255) *b = std::uint8_t(n);
        }
        return 0;
    }
}

// The event has already run when this is called, so the layout prints the new values, or the old
// ones after a refusal. The event's own error takes precedence over one from the output refresh.
int redraw(int result)
{
    refresh_spreadsheet();
    draw_conditions_sheet_layout();
    const int rc = refresh_output();
    return result ? result : rc;
}

int sheet_events(SheetEvent& e)
{
    // Guards the whole sheet: the handlers and the layout below dereference the record without a
    // test of their own.
    if (!current_draw_conditions()) return -10;
    switch (e.code) {
    case kSheetEventSelected:
        selected_event(e);
        return 0;
    case kSheetEventPick: return redraw(pick_event(e));
    case kSheetEventValue: return redraw(value_event(e));
    case kSheetEventTyped: return execute_command_string(e.text_or_empty(), 0);
    case kSheetEventClose:
        // Mode 1 means the sheet is only covered, so the revert copy and the open flag are kept
        // for its return.
        sheet_covered = e.mode == 1;
        if (!sheet_covered) {
            restore_revert_copy(kMsgRevertCopy, e.mode == -1 ? 1 : 0);
            flag_clear(kBitDrawConditionsSheetOpen);
        }
        return 0;
    case kSheetEventOpen:
        // A sheet that comes back from being covered keeps its first copy. A new one would hold
        // the edits made so far, and a revert could no longer undo them.
        if (!sheet_covered) save_revert_copy(kMsgRevertCopy);
        sheet_covered = false;
        flag_set(kBitDrawConditionsSheetOpen);
        set_spreadsheet_header_rows(9);
        draw_conditions_sheet_layout();
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgRevertCopy);
    default: return redraw(0);
    }
}

}  // namespace

// The row count is the ray-set rows in use plus the caller's fixed rows. The cells are laid out
// when the open event reaches the callback.
int open_draw_conditions_sheet(int extra_rows)
{
    open_spreadsheet(draw_conditions_sheet_callback, draw_conditions_row_count() + extra_rows, 0);
    enable_cell_frames();
    set_sheet_title_message(kMsgLevelTitle);
    return 0;
}

// A refusal is reported here and leaves as -9999; other results pass through unchanged.
int draw_conditions_sheet_callback(SheetEvent& e)
{
    const int rc = sheet_events(e);
    if (rc != kShownMessage) return rc;
    report_error(kShownMessage);
    return -9999;
}

// Prints the whole sheet from the record, in screen order. The record must exist when this is
// called.
void draw_conditions_sheet_layout()
{
    set_sheet_title_and_help(-1029, -2177);
    const DrawConditions& c = *current_draw_conditions();
    print_message(-2183);
    real_field(kRowDLID, 0, c.ray_start_distance);
    print_message(-2184);
    real_field(kRowDLFD, 0, c.ray_end_distance);
    output_newline();

    print_message(-2185);
    // DLHA belongs to view_angle_b and DLVA to view_angle_a, the same pairing as in int_item;
    // swapping one of them alone would show one angle and edit the other.
    int_field(kRowDLHA, 0, " %3d ", c.view_angle_b);
    print_message(-2186);
    int_field(kRowDLVA, 0, " %3d ", c.view_angle_a);
    output_newline();

    print_message(-2187);
    int_field(kRowDLFS, 0, " %3d ", c.first_surface);
    output_text("    ");
    print_message(-2188);
    int_field(kRowDLLS, 0, " %3d ", c.last_surface);
    output_newline();

    print_message(-2189);
    real_field(kRowDLXS, 0, c.x_shift);
    print_message(-2190);
    real_field(kRowDLYS, 0, c.y_shift);
    output_newline();

    print_message(-2191);
    pick_field(kRowDLCV, choice_label(c.export_coordinates, {-2192, -2193, -2194}));
    output_newline();

    print_message(-2195);
    pick_field(kRowDLAP, choice_label(c.portion, {-2196, -2197, -2198, -2199}));
    print_message(-2200);
    int_field(kRowDLRI, 0, count_format(c.rings), c.rings);
    print_message(-2201);
    int_field(kRowDLSP, 0, count_format(c.spokes), c.spokes);
    print_message(-2202);
    pick_field(kRowDLRS, choice_label(c.ray_end_mode, {-2203, -2204, -2205, -2206}));
    output_newline();

    print_message(-2207);
    option(kRowDLAS, 0, -2208, c.mark_aperture_stop == 0);
    output_text(" ");
    option(kRowDLAS, 1, -2209, c.mark_aperture_stop != 0);
    output_text("        ");
    print_message(-2210);
    option(kRowDLHR, 0, -2208, c.hatch_reflectors == 0);
    output_text(" ");
    option(kRowDLHR, 1, -2209, c.hatch_reflectors != 0);
    output_newline();

    print_message(-2213);
    int_field(kRowDLSR, 0, " %3d ", c.solid_red);
    print_message(-2214);
    int_field(kRowDLSG, 0, " %3d ", c.solid_green);
    print_message(-2215);
    int_field(kRowDLSB, 0, " %3d ", c.solid_blue);
    output_newline();

    print_message(-2211);
    int_field(kRowDLNF, 0, count_format(c.row_count), c.row_count);
    print_message(-2216);
    int_field(kRowDLPP, 0, " %5d ", c.points_per_profile);
    output_newline();

    // Without ray-set rows the table heading is left out as well.
    if (c.row_count <= 0) return;
    print_message(-2212);
    output_newline();
    // The index r goes into each tag, which is how an edit finds its way back to the same element
    // of rows.
    for (int r = 0; r < c.row_count; ++r) {
        const RaySetRow& row = c.rows[r];
        real_field(kRowDLFP, r, row.field_fraction);
        output_text("  ");
        real_field(kRowDLXF, r, row.x_field_fraction);
        output_text("  ");
        int_field(kRowDLNR, r, ray_format(row.ray_count), row.ray_count);
        output_text("  ");
        real_field(kRowDLMN, r, row.pupil_min);
        output_text("  ");
        real_field(kRowDLMX, r, row.pupil_max);
        output_text("  ");
        real_field(kRowDLOS, r, row.pupil_offset);
        output_text(" ");
        option(kFieldYFan, r, kMsgYFan, row.y_fan != 0);
        output_text(" ");
        option(kFieldXFan, r, kMsgXFan, row.y_fan == 0);
        output_text(" ");
        int_field(kRowDLWN, r, ray_format(row.wavelength), row.wavelength);
        output_newline();
    }
}

// Forgets a covered sheet, so the next opening takes a fresh revert copy.
void draw_conditions_sheet_reset() { sheet_covered = false; }

}  // namespace vr
