// The variables and operands spreadsheets. Each has an opening command, a writer that prints
// its rows as tagged output, and an event callback; the engine tells the callback what the user
// did, and every change goes through the editors of the commands, so that the limits and the
// refusals are the same whichever way a value comes in.
#include "optics/optimize/optimization_sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <new>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/operand_language.h"
#include "optics/optimize/opt_listings.h"
#include "optics/optimize/optimizer_engine.h"
#include "optics/optimize/variable_editor.h"
#include "optics/optimize/vary_all.h"

namespace vr {

namespace {

// A cell entry refused: the cell's name and the text typed (the evaluation sheets' message).
constexpr int kMsgCellRefused = -2157;
constexpr int kMsgSurfaceOutside = -2918;        // the image surface
constexpr int kMsgConfigurationOutside = -2919;  // the number of configurations
constexpr int kMsgNoSuchItem = -2920;
constexpr int kMsgNoItemValid = -2857;
constexpr int kMsgDuplicateVariable = -2859;
constexpr int kMsgVariablesFull = -2860;
constexpr int kMsgOperandsFull = -2866;
constexpr int kMsgNegativeWeight = -3058;
constexpr int kMsgReverseBlock = -2998;
constexpr int kMsgReverseReference = -2999;
constexpr int kMsgReverseReferenced = -3000;
constexpr int kMsgSubIndex = -3002;

constexpr int kItemRecord = 1399;      // the items valid on the row's surface (list builder)
constexpr int kItemListNumber = 1396;  // every item name
constexpr int kModeLabelList = 963;

// Set when a sheet closes with mode 1. The next opening then keeps the revert copy already saved,
// so that Escape still goes back to the state before the first opening.
bool var_sheet_covered = false;
bool ope_sheet_covered = false;
// The configuration current when the sheet was first opened; closing selects it again, since
// drawing the sheet switches configurations.
int var_sheet_configuration = 1;
// Rows held by Cut or Copy. Pasting variables empties this buffer, while the operands' buffer
// keeps its rows and can be pasted again.
std::vector<OptVariable> var_row_buffer;
// An operand outside the table, with both its components. The work pointers are null here, because
// a work record belongs to a table slot.
struct HeldOperand {
    Operand operand;
    OperandComponent first, second;
};
std::vector<HeldOperand> ope_row_buffer;

// The engine takes -9998 for a message that is still to be shown: it is shown here and the
// result becomes the silent -9999, so that the cell keeps its value and the sheet stays.
int shown(int result)
{
    if (result != kShownMessage) return result;
    report_error(kShownMessage);
    return -9999;
}

// Only prepares the message and returns kShownMessage; shown() reports it once the result has
// passed back through the event handler.
int refuse_cell(const char* cell, const char* typed)
{
    format_message_string(kMsgCellRefused, {fmt_text(cell), fmt_text(typed)});
    return kShownMessage;
}

double event_number(const SheetEvent& e) { return e.value_type == kCellInt ? double(e.int_value) : e.real_value; }

void selected_real(SheetEvent& e, double value) { e.set_text(format_real(value, 2, 0)); }

void selected_int(SheetEvent& e, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    e.set_text(text);
}

void sheet_print_cell(int code, int row, double value)
{
    output_text("|");
    output_field_tag(code, row);
    output_real(value);
}

void row_end() { output_text("@"), output_newline(); }

// The rows an event names, clamped to the rows that exist.
void event_rows(const SheetEvent& e, int last, int* first, int* end)
{
    *first = std::clamp(std::min(e.first_row, e.last_row), 0, std::max(last, 0));
    *end = std::clamp(std::max(e.first_row, e.last_row), 0, std::max(last, 0));
}

// ---- the variables sheet ----

const char* var_cell_name(int field)
{
    switch (field) {
    case kVarFieldValue: return "value";
    case kVarFieldMinimum: return "minimum";
    case kVarFieldMaximum: return "maximum";
    case kVarFieldDamping: return "damping weight";
    case kVarFieldIncrement: return "increment";
    case kVarFieldConfiguration: return "configuration";
    case kVarFieldSurface: return "surface";
    case kVarFieldOmna: return "OMNA";
    case kVarFieldOmxa: return "OMXA";
    case kVarFieldOmng: return "OMNG";
    case kVarFieldOmxg: return "OMXG";
    default: return "cell";
    }
}

// Null for a field that is not one of the four condition cells above the rows; callers use that to
// tell the two kinds of cell apart.
double* var_condition(int field)
{
    OptConditions& oc = opt_conditions();
    switch (field) {
    case kVarFieldOmna: return &oc.omna;
    case kVarFieldOmxa: return &oc.omxa;
    case kVarFieldOmng: return &oc.omng;
    case kVarFieldOmxg: return &oc.omxg;
    default: return nullptr;
    }
}

// The bounds vary-all gives a thickness on surface s: none at the image, the air or glass
// limits, mirrored after an odd number of reflections (the thicknesses are negative there).
void thickness_bounds(int s, double* lower, double* upper)
{
    *lower = *upper = 0;
    // Both limits stay 0 here, which bound_state turns into no bounds.
    if (s <= 0 || s >= lens.image_surface) return;
    // Each mirror or total internal reflection up to and including surface s flips the sign. With
    // omna 0.1 and omxa 10000, an air space after one mirror gets -10000 to -0.1; after two it
    // gets 0.1 to 10000 again.
    bool reversed = false;
    for (int k = 1; k <= s; ++k) {
        const SurfaceRecord& r = surface_table[k];
        if (r.medium_kind == kMediumMirror || r.total_internal_reflection) reversed = !reversed;
    }
    const OptConditions& oc = opt_conditions();
    const bool air = surface_table[s].air_space != 0;
    *lower = air ? oc.omna : oc.omng;
    *upper = air ? oc.omxa : oc.omxg;
    if (reversed) {
        // The old lower limit is saved because the next assignment overwrites it before it is
        // needed for the upper one.
        const double t = *lower;
        *lower = -*upper;
        *upper = -t;
    }
}

// Equal or reversed limits mean no bounds. The result 1 says only that bounds are in force; the
// value is not compared with them here.
void bound_state(OptVariable& v) { v.bound_state = v.minimum < v.maximum ? 1 : 0; }

void variable_name(OptVariable& v)
{
    std::snprintf(v.name, sizeof v.name, "%s", var_item_name(v.item));
    // The sub-index replaces the name from its '_' onward, so an item name ending in '_' with
    // sub-index 4 ends in 4. The length given is what remains of the buffer after that position.
    if (char* u = std::strchr(v.name, '_')) std::snprintf(u, sizeof v.name - std::size_t(u - v.name), "%d", v.sub_index);
}

// Two rows stand for the same lens quantity when these four fields agree; bounds, weight and
// increment do not count.
bool same_variable(const OptVariable& a, const OptVariable& b)
{
    return a.item == b.item && a.sub_index == b.sub_index && a.surface == b.surface &&
           a.configuration == b.configuration;
}

// The item list of the row's surface made current (the list builder reads the current surface
// when no surface argument is given).
int load_items_of_surface(int surface)
{
    // The current surface is put back whether or not the command succeeds, so that the user's
    // surface does not change behind the sheet.
    const int was = lens.current_surface;
    lens.current_surface = surface;
    const int rc = var_item_names_command();
    lens.current_surface = was;
    return rc;
}

// Leaves the variable's configuration selected, with 0 read as 1. Callers select the first
// configuration again when they are done.
double live_value(const OptVariable& v)
{
    if (v.configuration != lens.current_configuration) select_configuration(std::max<int>(1, v.configuration));
    return lens_item_get(v.item, v.surface, v.sub_index);
}

// Copies from the end downward, so that no row is overwritten before it has moved. The caller must
// have checked the capacity and must fill the opened rows, which still hold their old contents.
void var_insert_rows(int at, int n)
{
    for (int k = opt_variable_last; k >= at; --k) opt_variables[k + n] = opt_variables[k];
    opt_variable_last += n;
}

void var_remove_row(int i)
{
    for (int k = i; k < opt_variable_last; ++k) opt_variables[k] = opt_variables[k + 1];
    --opt_variable_last;
    if (var_next_number > 1) --var_next_number;
}

void var_delete_rows(int first, int end)
{
    // Going from the bottom up keeps the indices of the rows still to be deleted valid. The last
    // remaining row is cleared instead of removed, so the sheet always has a row to type in.
    for (int i = end; i >= first; --i) {
        if (opt_variable_last == 0) {
            var_clear(0);
            break;
        }
        var_remove_row(i);
    }
}

// Draws the sheet again after a change or a refusal and passes the result on unchanged, so a
// caller can return it in one step.
int var_redraw(int result)
{
    refresh_spreadsheet();
    var_sheet_header();
    refresh_output();
    return result;
}

// Stores a number typed into a cell. Condition cells are written directly, the fields from value
// to increment go through var_set_field, and surface and configuration are checked here because
// they decide which lens quantity the row means.
int var_row_value(SheetEvent& e, int row)
{
    double v = 0;
    int rc = 0;
    if (!sheet_cell_number(e, var_cell_name(e.field), &v, &rc)) return rc;
    if (double* c = var_condition(e.field)) {
        *c = v;
        return 0;
    }
    if (row < 0 || row > opt_variable_last) return 0;
    OptVariable& var = opt_variables[row];
    if (e.field >= kVarFieldValue && e.field <= kVarFieldIncrement) {
        // A row without an item has no lens quantity behind it, so its value and increment are
        // refused; bounds and damping weight may be typed beforehand.
        if ((e.field == kVarFieldValue || e.field == kVarFieldIncrement) && var.item == 0)
            return refuse_cell(var_cell_name(e.field), e.text_or_empty());
        VariableEdit edit;
        // The number goes into all five members, and the field passed to var_set_field picks the
        // one that is used.
        edit.value = edit.minimum = edit.maximum = edit.damping_weight = edit.increment = v;
        return var_set_field(row, e.field, edit);
    }
    if (e.field != kVarFieldSurface && e.field != kVarFieldConfiguration) return 0;
    const int n = int(v);
    if (e.field == kVarFieldSurface) {
        // The cell takes whole numbers from 0 to the image surface: 2.5 gives n = 2, differs from
        // it and is refused.
        if (v != n || n < 0 || n > lens.image_surface) {
            format_message_string(kMsgSurfaceOutside, {fmt_int(lens.image_surface)});
            return kShownMessage;
        }
        var.surface = std::int16_t(n);
    } else {
        // A lens that reports no configurations counts as having one; 0 is accepted as well.
        const int count = std::max<int>(1, lens.configuration_count);
        if (v != n || n < 0 || n > count) {
            format_message_string(kMsgConfigurationOutside, {fmt_int(count)});
            return kShownMessage;
        }
        var.configuration = std::int16_t(n);
    }
    if (var.item != 0) {
        // The item must still be valid where the row now points; if not, the row loses it.
        char name[sizeof var.name];
        std::snprintf(name, sizeof name, "%s", var.name);
        // A failure here also covers a move that makes the row a duplicate of another. The new
        // surface or configuration stays, the item is dropped and the row shows "?" until another
        // item is chosen.
        if (var_set_from_cell(kSheetEventValue, row, name) != 0) {
            var.item = 0;
            var.sub_index = 0;
            std::snprintf(var.name, sizeof var.name, "?");
            var.increment = 0;
        }
        // An unchanged item makes var_set_from_cell return before it sets bounds, but the limits
        // of a thickness depend on the medium and the mirrors up to its surface, so they are
        // worked out again here.
        if (e.field == kVarFieldSurface && var.item == 3) thickness_bounds(var.surface, &var.minimum, &var.maximum);
        if (var.item != 0) bound_state(var);
    }
    return 0;
}

int var_row_operation(SheetEvent& e)
{
    int first = 0, end = 0;
    event_rows(e, opt_variable_last, &first, &end);
    switch (e.code) {
    case kSheetEventInsert: {
        if (opt_variable_last + 1 >= var_capacity) return kMsgVariablesFull;
        // A nonzero mode inserts below the selected rows, mode 0 above them.
        const int at = e.mode != 0 ? std::min(end + 1, opt_variable_last + 1) : first;
        var_insert_rows(at, 1);
        var_clear(at);
        // var_clear keeps the value, which here is still that of the row shifted down, so it is
        // zeroed separately.
        opt_variables[at].value = 0;
        ++var_next_number;
        return 0;
    }
    case kSheetEventCopy:
    case kSheetEventCut: {
        var_row_buffer.clear();
        try {
            // Copying can run out of memory. Cut deletes its rows only after this has succeeded,
            // so a failure costs no variables.
            var_row_buffer.assign(opt_variables + first, opt_variables + end + 1);
        } catch (const std::bad_alloc&) {
            var_row_buffer.clear();
            return -10;
        }
        if (e.code == kSheetEventCut) var_delete_rows(first, end);
        return 0;
    }
    case kSheetEventDelete: var_delete_rows(first, end); return 0;
    case kSheetEventPaste: {
        // Last held row first at the same place, so that the rows keep their order.
        int rc = 0;
        for (auto it = var_row_buffer.rbegin(); it != var_row_buffer.rend(); ++it) {
            if (opt_variable_last + 1 >= var_capacity) {
                rc = kMsgVariablesFull;
                break;
            }
            bool duplicate = false;
            // A held row whose quantity is already in the table is passed over without a message,
            // since one quantity may be varied by one row only.
            for (int k = 0; k <= opt_variable_last && !duplicate; ++k) duplicate = same_variable(opt_variables[k], *it);
            if (duplicate) continue;
            var_insert_rows(first, 1);
            opt_variables[first] = *it;
            if (var_next_number < var_capacity) ++var_next_number;
        }
        var_row_buffer.clear();
        return rc;
    }
    case kSheetEventReverse: std::reverse(opt_variables + first, opt_variables + end + 1); return 0;
    default: return 0;
    }
}

// Carries out one event of the sheet. Open saves the revert copy and sets the entry state, Close
// tidies the table and undoes that state, and the events between them end in var_redraw when they
// can change what is shown.
int var_sheet_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        if (!var_sheet_covered) {
            save_revert_copy(kMsgVariablesSheetRevert);
            var_sheet_configuration = lens.current_configuration;
        }
        var_sheet_covered = false;
        // An empty table gets one blank row to type in, with 2 as the next number; if it stays
        // blank, var_compact removes it on closing.
        if (opt_variable_last < 0) {
            opt_variable_last = 0;
            var_next_number = 2;
            var_clear(0);
        }
        flag_set(kBitVariablesSheetOpen);
        flag_set(kBitVariablesEntry);
        if (!var_row_buffer.empty()) flag_set(kBitRowsHeld);
        else flag_clear(kBitRowsHeld);
        push_command_context('V');
        set_spreadsheet_header_rows(4);
        var_sheet_header();
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgVariablesSheetRevert);
    case kSheetEventClose:
        // Blank rows go first, because opt_data_changed reads the lens quantity of each entry that
        // is left and sorts them.
        var_compact();
        opt_data_changed(kRowVariablesChanged, 0);
        var_sheet_covered = e.mode == 1;
        if (!var_sheet_covered) {
            // The sheet's context letter goes with it, before the lens is read back, so neither
            // the lines of the copy nor the commands typed afterwards are taken as variables'.
            if (command_context.top() == 'v') pop_command_context();
            // After Escape the lens is read back and the copy, no longer needed, deleted.
            restore_revert_copy(kMsgVariablesSheetRevert, e.mode == -1 ? 1 : 0);
            // Only the Escape path has read a lens back, so only then are the lens's derived data
            // set up again.
            if (e.mode == -1) lens_setup();
            flag_clear(kBitVariablesSheetOpen);
            select_configuration(var_sheet_configuration);
        }
        return 0;
    case kSheetEventSelected: {
        if (double* c = var_condition(e.field)) {
            selected_real(e, *c);
            return 0;
        }
        if (e.first_row < 0 || e.first_row > opt_variable_last) return 0;
        const OptVariable& v = opt_variables[e.first_row];
        switch (e.field) {
        case kVarFieldValue:
            // live_value may have switched the configuration; the next line goes back to the
            // first.
            selected_real(e, v.item ? live_value(v) : 0.0);
            select_configuration(1);
            break;
        case kVarFieldMinimum: selected_real(e, v.minimum); break;
        case kVarFieldMaximum: selected_real(e, v.maximum); break;
        case kVarFieldDamping: selected_real(e, v.damping_weight); break;
        case kVarFieldIncrement: selected_real(e, v.increment); break;
        case kVarFieldItem: e.set_text(v.name); break;
        case kVarFieldConfiguration: selected_int(e, v.configuration); break;
        case kVarFieldSurface: selected_int(e, v.surface); break;
        default: break;
        }
        return 0;
    }
    case kSheetEventPick: {
        int rc = 0;
        if (e.field == kVarFieldItem) rc = var_set_from_cell(kSheetEventPick, e.first_row, nullptr);
        else if (e.field == kVaryCurvatures || e.field == kVaryThicknesses || e.field == kVaryAirSpaces)
            rc = var_vary_all(e.field);
        return var_redraw(rc);
    }
    case kSheetEventValue:
        if (e.field == kVarFieldItem) return var_redraw(var_set_from_cell(kSheetEventValue, e.first_row, e.text_or_empty()));
        return var_redraw(var_row_value(e, e.first_row));
    case kSheetEventTyped: {
        const int rc = execute_command_string(e.text_or_empty(), 2);
        if (rc != 0) return rc;
        return var_redraw(0);
    }
    case kSheetEventInsert:
    case kSheetEventDelete:
    case kSheetEventReverse:
    case kSheetEventCut:
    case kSheetEventCopy:
    case kSheetEventPaste: return var_redraw(var_row_operation(e));
    default: return 0;
    }
}

// ---- the operands sheet ----

bool first_class_block(int i)
{
    // Classes 9 and 11 open and close a group of operands in ope_print; such a row has no weight
    // of its own in the sheet.
    const int c = opt_components[2 * i].cls;
    return c == 9 || c == 11;
}

int ope_redraw(int result)
{
    refresh_spreadsheet();
    ope_sheet_header();
    refresh_output();
    return result;
}

const char* ope_cell_name(int field)
{
    switch (field) {
    case kOpeFieldWeight: return "weight";
    case kOpeFieldTarget: return "target";
    default: return "cell";
    }
}

// Copies operand i out of the table. Its work records stay behind, so the held copy remains valid
// after the row is deleted.
void ope_hold(int i, HeldOperand& h)
{
    h.operand = opt_operands[i];
    ope_copy_component(opt_components[2 * i], h.first);
    ope_copy_component(opt_components[2 * i + 1], h.second);
    h.first.work = h.second.work = nullptr;
}

// Overwrites operand i but leaves the work records of its slot alone. The evaluation plan no
// longer fits afterwards, so callers invalidate it once they have put all their rows.
void ope_put(int i, const HeldOperand& h)
{
    opt_operands[i] = h.operand;
    ope_copy_component(h.first, opt_components[2 * i]);
    ope_copy_component(h.second, opt_components[2 * i + 1]);
}

int ope_delete_rows(int first, int end)
{
    // Works from the bottom up, so that the remaining indices stay valid, and stops at the first
    // row ope_delete refuses; rows below that one are already gone by then. A sole remaining
    // operand is cleared in place.
    for (int i = end; i >= first; --i) {
        if (opt_operand_count == 1) {
            ope_clear(0);
            break;
        }
        if (const int rc = ope_delete(i)) return rc;
    }
    return 0;
}

int ope_row_value(SheetEvent& e, int row)
{
    if (row < 0 || row >= opt_operand_count) return 0;
    Operand& o = opt_operands[row];
    OperandComponent& first = opt_components[2 * row];
    OperandComponent& second = opt_components[2 * row + 1];
    switch (e.field) {
    case kOpeFieldWeight: {
        double v = 0;
        int rc = 0;
        if (!sheet_cell_number(e, ope_cell_name(e.field), &v, &rc)) return rc;
        // A negative weight is refused and the old one kept. A row that opens or closes a group
        // ends up with weight 0 whatever was typed.
        if (v < 0) rc = kMsgNegativeWeight;
        else o.weight = v;
        if (first_class_block(row)) o.weight = 0;
        return rc;
    }
    case kOpeFieldTarget: {
        double v = 0;
        int rc = 0;
        if (!sheet_cell_number(e, ope_cell_name(e.field), &v, &rc)) return rc;
        o.target = v;
        return 0;
    }
    case kOpeFieldName: std::snprintf(o.name, sizeof o.name, "%s", e.text_or_empty()); return 0;
    case kOpeFieldDefinition: {
        const char* text = e.text_or_empty();
        // Emptying the definition does not remove the row at once: it stays blank in the sheet,
        // and ope_compact drops it on closing unless a new definition is typed.
        if (!*text) {
            ope_clear_component(first);
            ope_clear_component(second);
            o.defined = 0;
            ope_invalidate_plan();
            return 0;
        }
        if (std::strlen(text) > std::size_t(kMaxDefinitionLength)) {
            char limit[16];
            std::snprintf(limit, sizeof limit, "%d", kMaxDefinitionLength);
            return refuse_cell("definition (the limit is 255 characters)", limit);
        }
        // The text is parsed into local components, so a refused definition leaves the operand as
        // it was.
        OperandComponent a, b;
        if (const int rc = ope_parse_definition(a, b, text)) return rc;
        // A group row consists of its first component alone: operators, second class and weight
        // are set to 0.
        if (a.cls == 9 || a.cls == 11) {
            a.op = 0;
            b.op = 0;
            b.cls = 0;
            o.weight = 0;
        }
        a.work = b.work = nullptr;
        ope_copy_component(a, first);
        ope_copy_component(b, second);
        o.defined = 1;
        ope_invalidate_plan();
        return 0;
    }
    default: return 0;
    }
}

// A class 10 component holds the index of another operand in item. Here c counts components and
// target counts operands, so c = 7 is the second component of operand 3.
bool refers_to(int c, int target) { return opt_components[c].cls == 10 && opt_components[c].item == target; }

int ope_row_operation(SheetEvent& e)
{
    int first = 0, end = 0;
    event_rows(e, opt_operand_count - 1, &first, &end);
    switch (e.code) {
    case kSheetEventInsert: {
        const int at = e.mode != 0 ? std::min(end + 1, opt_operand_count) : first;
        if (const int rc = ope_insert_slot(at)) return rc;
        ope_clear(at);
        return 0;
    }
    case kSheetEventCopy:
    case kSheetEventCut: {
        ope_row_buffer.clear();
        try {
            // All the space is taken before a row is copied or cut, so running out of memory
            // leaves the table unchanged.
            ope_row_buffer.resize(std::size_t(end - first + 1));
        } catch (const std::bad_alloc&) {
            ope_row_buffer.clear();
            return -10;
        }
        for (int i = first; i <= end; ++i) ope_hold(i, ope_row_buffer[std::size_t(i - first)]);
        if (e.code == kSheetEventCut) return ope_delete_rows(first, end);
        return 0;
    }
    case kSheetEventDelete: return ope_delete_rows(first, end);
    case kSheetEventPaste: {
        int at = first;
        // The rows go in from first to last at rising places, which keeps their order; held rows 1
        // and 2 pasted at index 4 land at 4 and 5.
        for (const HeldOperand& h : ope_row_buffer) {
            if (const int rc = ope_insert_slot(at)) return rc;
            ope_put(at, h);
            ++at;
        }
        ope_invalidate_plan();
        return 0;
    }
    case kSheetEventReverse: {
        // References and groups depend on the order of the operands, so a range containing either
        // is refused. This check and the next both finish before the first swap, so a refusal
        // leaves the table as it was.
        for (int i = first; i <= end; ++i)
            for (int c = 2 * i; c < 2 * i + 2; ++c) {
                if (opt_components[c].cls == 10) return kMsgReverseReference;
                if (opt_components[c].cls == 9 || opt_components[c].cls == 11) return kMsgReverseBlock;
            }
        // The whole table is searched, because an operand outside the range may refer to one
        // inside it by index, and after the swap that index would name a different operand.
        for (int c = 0; c < 2 * opt_operand_count; ++c)
            for (int i = first; i <= end; ++i)
                if (refers_to(c, i)) return kMsgReverseReferenced;
        // Swaps pairs from the outside inward: for rows 2 to 5 first 2 and 5, then 3 and 4. The
        // middle row of an odd count stays where it is.
        for (int a = first, b = end; a < b; ++a, --b) {
            HeldOperand x, y;
            ope_hold(a, x);
            ope_hold(b, y);
            ope_put(a, y);
            ope_put(b, x);
        }
        ope_invalidate_plan();
        return 0;
    }
    default: return 0;
    }
}

// Counterpart of var_sheet_events for the operands, with the same pairing of Open and Close. No
// configuration is remembered, since drawing this sheet does not switch configurations itself.
int ope_sheet_events(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen:
        if (!ope_sheet_covered) save_revert_copy(kMsgOperandsSheetRevert);
        ope_sheet_covered = false;
        if (opt_operand_count == 0) {
            opt_operand_count = 1;
            ope_next_number = 2;
            ope_clear(0);
        }
        flag_set(kBitOperandsSheetOpen);
        flag_set(kBitOperandsEntry);
        if (!ope_row_buffer.empty()) flag_set(kBitRowsHeld);
        else flag_clear(kBitRowsHeld);
        push_command_context('O');
        ope_list_all = true;
        // Operands may change from here on, so the changes of the last iterate command and the
        // current plan no longer count as valid.
        opt_changes_valid = false;
        ope_list_values = false;
        ope_plan_valid = false;
        set_spreadsheet_header_rows(1);
        ope_sheet_header();
        return refresh_output();
    case kSheetEventEscape: return check_revert_copy_changed(kMsgOperandsSheetRevert);
    case kSheetEventClose:
        // Undefined rows must be gone before opt_data_changed builds the evaluation plan from the
        // operands.
        ope_compact();
        opt_data_changed(kRowOperandsChanged, 0);
        ope_sheet_covered = e.mode == 1;
        if (!ope_sheet_covered) {
            if (command_context.top() == 'o') pop_command_context();
            restore_revert_copy(kMsgOperandsSheetRevert, e.mode == -1 ? 1 : 0);
            if (e.mode == -1) lens_setup();
            flag_clear(kBitOperandsSheetOpen);
        }
        return 0;
    case kSheetEventSelected: {
        if (e.first_row < 0 || e.first_row >= opt_operand_count) return 0;
        const Operand& o = opt_operands[e.first_row];
        switch (e.field) {
        case kOpeFieldWeight: selected_real(e, o.weight); break;
        case kOpeFieldTarget: selected_real(e, o.target); break;
        case kOpeFieldDefinition: e.set_text(o.defined ? ope_definition_text(e.first_row).c_str() : ""); break;
        case kOpeFieldName: e.set_text(o.name); break;
        default: break;
        }
        return 0;
    }
    case kSheetEventPick:
        if (e.first_row >= 0 && e.first_row < opt_operand_count) {
            Operand& o = opt_operands[e.first_row];
            // Picking switches the row between minimization (0) and constraint (1). Weight and
            // target are both kept, and the redraw shows the one that fits the new mode.
            o.mode = o.mode ? 0 : 1;
        }
        return ope_redraw(0);
    case kSheetEventValue: return ope_redraw(ope_row_value(e, e.first_row));
    case kSheetEventTyped: {
        const int rc = execute_command_string(e.text_or_empty(), 0);
        if (rc == 0) return 0;
        return ope_redraw(rc);
    }
    case kSheetEventInsert:
    case kSheetEventDelete:
    case kSheetEventReverse:
    case kSheetEventCut:
    case kSheetEventCopy:
    case kSheetEventPaste: return ope_redraw(ope_row_operation(e));
    default: return 0;
    }
}

}  // namespace

// ---- the variables sheet ----

namespace {

constexpr int kRowAddVariable = 8187;  // "Add_variable_in_spreadsheet", run by the lens editors

// "Add_variable_in_spreadsheet N del" drops variable N; "... N set S ALL ITEM [MIN MAX]" makes
// ITEM of surface S variable N (N is the variables' insertion number, so a new one goes at the
// end). The editors run these with text output off and read only the result.
int add_variable_from_editor()
{
    VariableEdit e;
    e.number = argument_int(0);
    const std::string action = argument_text(1);
    if (strcasecmp(action.c_str(), "del") == 0) {
        e.action = 1;
        return var_command_body(e);
    }
    if (strcasecmp(action.c_str(), "set") != 0) return kMsgNoSuchItem;
    e.action = 0;
    e.surface = argument_int(2);
    if (e.surface < 0 || e.surface > lens.image_surface) return -2858;
    const std::string name = argument_text(4);
    // The list is loaded for the surface given, so a name is matched only against what the list
    // builder offers there.
    if (load_items_of_surface(e.surface) != 0 || current_list_count == 0) return kMsgNoItemValid;
    const char* value = match_list_entry(name.c_str(), nullptr);
    if (!value || !*value) return kMsgNoSuchItem;
    e.item = std::atoi(value);
    e.minimum = argument_real(5);
    e.maximum = argument_real(6);
    // A code above 1000 packs item and sub-index as item * 1000 + sub-index: 12003 is item 12 with
    // sub-index 3. It is split for the default increment only; e.item goes on to var_command_body
    // still packed.
    e.increment = var_default_increment_by_type(e.item > 1000 ? e.item / 1000 : e.item, e.surface,
                                                e.item > 1000 ? e.item % 1000 : 0);
    return var_command_body(e);
}

}  // namespace

int var_open_sheet()
{
    if (const int rc = opt_alloc_tables(kRowAllocVariables)) return rc;
    // The lens editors' command shares this handler and needs the table too, but must not open a
    // sheet, so it branches off after the allocation.
    if (current_command == kRowAddVariable) return add_variable_from_editor();
    int rows = 7;
    // Argument 1 starts with an empty table; the Open event then adds the blank row.
    if (argument_int_or(0, 0) == 1) opt_variable_last = -1;
    else if (opt_variable_last >= 0) rows = opt_variable_last + 1 + 4;
    open_spreadsheet(var_sheet_callback, rows, 1);
    set_spreadsheet_cursor(kVarFieldSurface, 0, 0);
    set_sheet_title_message(-2915);
    return 0;
}

int var_sheet_callback(SheetEvent& e) { return shown(var_sheet_events(e)); }

// Prints the four condition cells, the headings for varying all curvatures, thicknesses or air
// spaces, and one line per variable. The field codes in the tags are those the event handler tests
// in e.field, so the two have to change together.
void var_sheet_header()
{
    set_sheet_title_and_help(-1031, -2986);
    const OptConditions& oc = opt_conditions();
    print_message(-3088);
    sheet_print_cell(kVarFieldOmna, 0, oc.omna);
    print_message(-3089);
    sheet_print_cell(kVarFieldOmxa, 0, oc.omxa);
    row_end();
    print_message(-3090);
    sheet_print_cell(kVarFieldOmng, 0, oc.omng);
    print_message(-3091);
    sheet_print_cell(kVarFieldOmxg, 0, oc.omxg);
    row_end();
    output_text("\\4");
    output_field_tag(kClassHeading | kVaryCurvatures, 0);
    print_message(-3059);
    output_text("   ");
    output_field_tag(kClassHeading | kVaryThicknesses, 0);
    print_message(-3060);
    output_text("   ");
    output_field_tag(kClassHeading | kVaryAirSpaces, 0);
    print_message(-3061);
    output_text("@@");
    output_newline();
    print_message(-3092);
    row_end();
    for (int i = 0; i <= opt_variable_last; ++i) {
        OptVariable& v = opt_variables[i];
        // Greys the increment and value cells of a blank row, the same two that var_row_value
        // refuses there.
        const int empty = v.item == 0 ? kCellGreyed : 0;
        output_field_tag(kClassRowField, i);
        print_format("%4d", i + 1);
        output_text("|");
        output_field_tag(kVarFieldSurface, i);
        print_format("%4d", int(v.surface));
        output_text("|");
        output_field_tag(kCellGreyed | kVarFieldConfiguration, i);
        print_format("%4d", int(v.configuration));
        output_text("|");
        output_field_tag(kClassPickNumber | kVarFieldItem, i);
        if (std::strlen(v.name) < 5) print_format(" %-4s", v.name);
        else print_format("%s", v.name);
        sheet_print_cell(kVarFieldMinimum, i, v.minimum);
        sheet_print_cell(kVarFieldMaximum, i, v.maximum);
        // With opvd set the damping weight is still shown, but greyed.
        sheet_print_cell(kVarFieldDamping | (oc.opvd ? kCellGreyed : 0), i, v.damping_weight);
        sheet_print_cell(kVarFieldIncrement | empty, i, v.increment);
        // Drawing also refreshes the stored value from the lens, in the variable's own
        // configuration.
        if (v.item) v.value = live_value(v);
        sheet_print_cell(kVarFieldValue | empty, i, v.item ? v.value : 0.0);
        row_end();
    }
    // The loop leaves the configuration of the last variable read; the sheet returns to the first.
    select_configuration(1);
}

// Gives row index the item picked from a list or named in text. All checks come before the row is
// touched, so a refusal leaves it unchanged. An index outside the table, or a missing text, does
// nothing and returns 0.
int var_set_from_cell(int event, int index, const char* text)
{
    if (index < 0 || index > opt_variable_last) return 0;
    OptVariable& v = opt_variables[index];
    int code = 0;
    if (event == kSheetEventPick) {
        const int was = lens.current_surface;
        // The question is asked with the row's surface as the current one, and the old surface is
        // restored before the result is tested.
        lens.current_surface = v.surface;
        ArgumentCell answer;
        const int rc = ask_argument(kItemRecord, answer);
        lens.current_surface = was;
        if (rc) return rc;
        code = answer.type == kTypeReal ? int(answer.value.r) : answer.value.i;
    } else {
        if (!text) return 0;
        if (load_items_of_surface(v.surface) != 0 || current_list_count == 0) return kMsgNoItemValid;
        const char* value = match_list_entry(text, nullptr);
        if (!value || !*value) return kMsgNoSuchItem;
        code = std::atoi(value);
    }
    int item = code, sub = 0;
    // Codes above 1000 carry a sub-index in the last three digits, which must also be valid on the
    // row's surface.
    if (code > 1000) {
        item = code / 1000;
        sub = code % 1000;
        if (var_sub_index_invalid(item, v.surface, sub)) return kMsgSubIndex;
    }
    // The row as it would become is compared with all the others; its own index is left out, so
    // choosing the same item again is not a duplicate.
    OptVariable probe = v;
    probe.item = std::int16_t(item);
    probe.sub_index = std::int16_t(sub);
    for (int k = 0; k <= opt_variable_last; ++k)
        if (k != index && same_variable(opt_variables[k], probe)) return kMsgDuplicateVariable;
    // Choosing the same item again ends here and so keeps bounds the user has typed.
    if (v.item == item && v.sub_index == sub) return 0;
    v.item = std::int16_t(item);
    v.sub_index = std::int16_t(sub);
    variable_name(v);
    if (v.increment == 0) {
        VariableEdit edit;
        var_set_field(index, kVarFieldIncrement, edit);
    }
    // The bounds of the former item mean nothing for the new one: a thickness gets the limits of
    // its medium, anything else starts without bounds.
    if (item == 3) thickness_bounds(v.surface, &v.minimum, &v.maximum);
    else v.minimum = v.maximum = 0;
    bound_state(v);
    return 0;
}

// ---- the operands sheet ----

int ope_open_sheet()
{
    if (const int rc = opt_alloc_tables(kRowAllocOperands)) return rc;
    int rows = 5;
    // Argument 1 discards the operands already entered.
    if (argument_int_or(0, 0) == 1 || opt_operand_count == 0) {
        opt_operand_count = 0;
        ope_next_number = 1;
    } else {
        // Operands already in the table are marked as defined, or ope_compact would drop them when
        // the sheet closes.
        for (int i = 0; i < opt_operand_count; ++i) opt_operands[i].defined = 1;
        rows = opt_operand_count + 1;
    }
    open_spreadsheet(ope_sheet_callback, rows, 1);
    set_spreadsheet_cursor(kClassStepText | kOpeFieldDefinition, 0, 0);
    set_sheet_title_message(-2929);
    return 0;
}

int ope_sheet_callback(SheetEvent& e) { return shown(ope_sheet_events(e)); }

void ope_sheet_header()
{
    set_sheet_title_and_help(-1035, -2987);
    load_list(kModeLabelList);
    std::string labels[2];
    for (int i = 0; i < current_list_count; ++i) {
        const char* value = current_list[i].value;
        // Only the list values "0" and "1" are taken, because the digit is used directly as the
        // index into the two labels.
        if (value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0))
            labels[value[0] - '0'] = current_list[i].name ? current_list[i].name : "";
    }
    print_message(-2930);
    output_newline();
    for (int i = 0; i < opt_operand_count; ++i) {
        const Operand& o = opt_operands[i];
        output_field_tag(kClassRowField, i);
        print_format("%5d", i + 1);
        output_text("|");
        output_field_tag(kCellGreyed, i);
        print_format("%3s", labels[o.mode ? 1 : 0].c_str());
        // One column serves both modes: the weight for minimization, the target for a constraint.
        // A target of 0 is printed as a blank field.
        if (o.mode == 0) {
            sheet_print_cell(kOpeFieldWeight | (first_class_block(i) ? kCellGreyed : 0), i, o.weight);
        } else if (o.target != 0) {
            sheet_print_cell(kOpeFieldTarget, i, o.target);
        } else {
            output_text("|");
            output_field_tag(kCellGreyed, i);
            output_spaces(11);
        }
        output_text("|");
        output_field_tag(kClassStepText | kOpeFieldName, i);
        print_format("%-10s", o.name);
        output_text("|");
        output_field_tag(kClassStepText | kOpeFieldDefinition, i);
        print_format("%-46s", o.defined ? ope_definition_text(i).c_str() : "");
        row_end();
    }
}

// Removes the undefined operands and returns how many went. If operand 0 is undefined and operand
// 1 refers to it, 1 loses the reference, becomes undefined and goes on the next pass, so the
// result is 2.
int ope_compact()
{
    int removed = 0;
    int i = 0;
    while (i < opt_operand_count) {
        if (opt_operands[i].defined) {
            ++i;
            continue;
        }
        // An operand that refers to one about to go loses that reference and goes in turn.
        for (int c = 2 * (i + 1); c < 2 * opt_operand_count; ++c)
            if (refers_to(c, i)) {
                ope_clear_component(opt_components[c]);
                opt_operands[c / 2].defined = 0;
            }
        // The last operand is dropped here by resetting the counters, without going through
        // ope_delete.
        if (opt_operand_count == 1) {
            opt_operand_count = 0;
            ope_next_number = 1;
        } else if (ope_delete(i) != 0) {
            ++i;  // cannot happen once the references are cleared; never loop on it
            continue;
        }
        ++removed;
    }
    return removed;
}

// Forgets the held rows and the covered marks, so the next opening of either sheet saves a new
// revert copy.
void optimization_sheets_reset()
{
    var_sheet_covered = ope_sheet_covered = false;
    var_row_buffer.clear();
    ope_row_buffer.clear();
}

int var_rows_held() { return int(var_row_buffer.size()); }
int ope_rows_held() { return int(ope_row_buffer.size()); }

// Reads a cell as a finite number into v. On false, rc holds the result the caller has to return
// and the refusal message is already prepared; on true, rc is left as it was.
bool sheet_cell_number(const SheetEvent& e, const char* cell, double* v, int* rc)
{
    if (e.value_type == kCellText) {
        // A text where a number belongs: read as a number only when all of it is one.
        const char* t = e.text_or_empty();
        char* end = nullptr;
        const double x = std::strtod(t, &end);
        // Refuses an empty text, one with characters left over such as "12abc", and "inf" or
        // "nan", which strtod accepts as numbers.
        if (end == t || *end != 0 || !std::isfinite(x)) {
            *rc = refuse_cell(cell, t);
            return false;
        }
        *v = x;
        return true;
    }
    *v = event_number(e);
    // A number delivered as such can also be infinite or NaN; it is turned into text so that the
    // message can quote it.
    if (!std::isfinite(*v)) {
        char typed[40];
        std::snprintf(typed, sizeof typed, "%g", *v);
        *rc = refuse_cell(cell, typed);
        return false;
    }
    return true;
}

}  // namespace vr
