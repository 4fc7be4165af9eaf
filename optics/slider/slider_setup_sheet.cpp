// The slider set-up sheet: the display mode, the companion plot's scale and field choice, the
// slots with their surface, configuration and item, the callback and the slider-set file. While
// the sheet is open every surface has a decenter and tilt record, so that a decenter or tilt
// item can be chosen anywhere; on close only the records a slider uses are kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/sheet_cells.h"
#include "framework/windows/spreadsheet.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/optimize/lens_items.h"
#include "optics/optimize/variable_editor.h"
#include "optics/slider/slider_internal.h"
#include "optics/slider/slider_wheel.h"

namespace vr {

namespace {

// Runs the set-up sheet as a set of event handlers that edit the shared slider_setup. The callback
// passes each event to setup_events, which hands it to the open, select, pick, value or close
// handler; after a successful change the lens is set up again and the rows are redrawn. Opening
// gives each surface without a coordinate record a temporary one and notes it in added_records,
// and closing uses those notes to free what no slider needs. Picked and typed items both go
// through sw_set_slider_item. A close with mode 0 goes on to open the wheel window.
constexpr int kBitSliderSetupOpen = 90;
constexpr int kMsgNoMemory = -10;
constexpr int kItemRecord = 1399;      // the items valid on a surface (list builder)

// These codes come back in e.field, while the event's row tells the slot. Codes 10 to 16 are the
// display modes themselves, so new fields must stay clear of them.
constexpr int kFieldSurface = 1, kFieldConfiguration = 2, kFieldItem = 3, kFieldValue = 4;
constexpr int kFieldOneField = 51, kFieldFraction = 52, kFieldAllFields = 53, kFieldPlotScale = 60;
constexpr int kFieldCallback = 61, kFieldCallbackNumber = 62, kFieldTrackDrag = 63, kFieldCount = 64;
constexpr int kFieldFile = 70, kFieldSave = 71;

constexpr int kMsgLevelTitle = -2290, kMsgSheetTitle = -2292, kHelpTopic = -1019;
constexpr int kMsgSurfaceRange = -2317, kMsgConfigurationRange = -2406;
constexpr int kMsgSubIndex = -2402, kMsgNoSuchItem = -2403, kMsgNoItemValid = -2404;
constexpr int kMsgSaved = -2412, kMsgAlsoVariable = -2413;

// One byte per surface: 1 where the sheet added the decenter and tilt record.
std::vector<std::uint8_t> added_records;

// A count of 0 is treated as one configuration.
int configurations() { return lens.configuration_count > 0 ? lens.configuration_count : 1; }

// Must follow any change to the slot's item, surface or sub-index, or the sheet shows the old
// number. A free slot reads 0.
void take_value(int i)
{
    SliderSlot& s = slider_setup.slots[i];
    s.value = s.item ? lens_item_get(s.item, s.surface, s.sub_index) : 0;
}

// A field, greyed (not selectable) when off.
int field(int code, bool greyed) { return greyed ? (kCellGreyed | code) : code; }

void choice(int code, int label, bool marked, bool greyed = false)
{
    output_label_message(field(code, greyed), 0, marked ? 1 : 0, label);
}

void free_added_records()
{
    // The second bound guards against a lens that has become shorter since the sheet opened.
    for (std::size_t s = 0; s < added_records.size() && int(s) <= lens.image_surface; ++s) {
        if (!added_records[s]) continue;
        SurfaceRecord& r = surface_table[s];
        free_memory(r.coordinates);
        // A null pointer is how sw_add_coordinate_record tells that a surface has no record.
        r.coordinates = nullptr;
    }
    // Emptying the list makes a second call do nothing.
    added_records.clear();
}

// The set-up of a lens file the sheet has not seen: two free slots, the lens drawing.
void start_new_setup()
{
    SliderSetup& w = slider_setup;
    // Clearing the item is enough here, because open_event afterwards clears each slot without one
    // completely.
    for (int i = 0; i < kSliderSlots; ++i) w.slots[i].item = 0;
    // Remembered so that the next opening with the same lens keeps the user's sliders.
    w.lens_file = sw_preference_text(kPrefLensFile);
    w.count = 2;
    w.callback_number = 0;
    w.display_mode = 11;
    w.all_fields = 0;
    w.track_drag = 1;
    w.decentered = 0;
    w.callback_enabled = 0;
    w.plot_scale = w.working_scale = w.field_fraction = 0;
    w.file_name.clear();
}

int open_event()
{
    // Surfaces run from 0 to the image surface inclusive: an image surface of 7 needs eight bytes.
    added_records.assign(std::size_t(lens.image_surface) + 1, 0);
    for (int s = 0; s <= lens.image_surface; ++s) {
        // A record that was already there is not marked, so closing leaves it in place.
        if (surface_table[s].coordinates) continue;
        if (sw_add_coordinate_record(s) != 0) return kMsgNoMemory;
        added_records[std::size_t(s)] = 1;
    }
    // The message text is prepared here and shown by sw_setup_sheet_callback, which turns
    // kShownMessage into -9999.
    if (const int rc = lens_setup()) {
        format_message_string(rc, {fmt_int(lens.setup_surface)});
        request_close_spreadsheet();
        return kShownMessage;
    }
    tolerance_results_stale = 1;
    flag_set(kBitSliderSetupOpen);
    if (slider_setup.lens_file != sw_preference_text(kPrefLensFile)) start_new_setup();
    // The lens may have changed since the last opening, so kept sliders read their values again.
    for (int i = 0; i < kSliderSlots; ++i) {
        if (slider_setup.slots[i].item) take_value(i);
        else sw_clear_slot(i);
    }
    std::memset(slider_setup.config_scales, 0, sizeof slider_setup.config_scales);
    sw_setup_sheet_layout();
    return refresh_output();
}

int close_event(int mode)
{
    // The order matters: slots on lost surfaces are cleared first, the records still in use are
    // unmarked, the rest are freed, and the lens is then set up without them.
    sw_fit_slots_to_lens();
    const SliderSetup& w = slider_setup;
    for (int i = 0; i < w.count; ++i) {
        const SliderSlot& s = w.slots[i];
        // Clearing the mark means the record stays with the lens. The size test covers a surface
        // for which no mark was made.
        if (s.item && sw_decenter_or_tilt_item(s.item) && std::size_t(s.surface) < added_records.size())
            added_records[std::size_t(s.surface)] = 0;
    }
    free_added_records();
    lens_setup();
    flag_clear(kBitSliderSetupOpen);
    return mode == 0 ? sw_open_window() : 0;
}

// A slot's surface or configuration typed; a negative number frees the slot.
int place_event(int slot, int code, int value)
{
    SliderSlot& s = slider_setup.slots[slot];
    // The message gets one more than the highest surface: with an image surface of 7 it is given
    // 8. The slot is left as it was.
    if (code == kFieldSurface && value > lens.image_surface) {
        show_message(kMsgSurfaceRange, {fmt_int(lens.image_surface + 1)});
        return -9999;
    }
    if (code == kFieldConfiguration && value > configurations()) {
        show_message(kMsgConfigurationRange, {fmt_int(configurations() + 1)});
        return -9999;
    }
    if (value < 0) {
        sw_clear_slot(slot);
        return 0;
    }
    if (code == kFieldSurface) s.surface = std::int16_t(value);
    else s.configuration = std::int16_t(value);
    // The same item on another surface or configuration may have another value.
    take_value(slot);
    return 0;
}

int count_event(int n)
{
    // A count outside 0 to kSliderSlots is ignored without a message, and the redraw shows the old
    // one.
    if (n < 0 || n > kSliderSlots) return 0;
    slider_setup.count = n;
    // Going from 5 sliders to 3 clears slots 3 and 4, so raising the count again brings back free
    // slots and not the old ones.
    for (int i = n; i < kSliderSlots; ++i) sw_clear_slot(i);
    return 0;
}

int value_event(SheetEvent& e, int slot, bool* loaded)
{
    const bool text = e.value_type == kCellText;
    // The cell may deliver an integer or a real; a real is cut towards zero for the whole-number
    // fields, so 2.7 counts as 2.
    const int n = e.value_type == kCellInt ? e.int_value : int(e.real_value);
    const double x = e.value_type == kCellInt ? double(e.int_value) : e.real_value;
    switch (e.field) {
    case kFieldSurface:
    case kFieldConfiguration: return text ? 0 : place_event(slot, e.field, n);
    case kFieldItem: return sw_set_slider_item(slot, nullptr, 5, e.text_or_empty());
    case kFieldFraction:
        if (!text) slider_setup.field_fraction = x;
        return 0;
    case kFieldPlotScale:
        // The sign is dropped, so -0.5 is stored as 0.5.
        if (!text) slider_setup.plot_scale = x < 0 ? -x : x;
        return 0;
    case kFieldCallbackNumber:
        if (!text) slider_setup.callback_number = n;
        return 0;
    case kFieldCount: return text ? 0 : count_event(n);
    case kFieldFile:
        *loaded = true;
        return sw_load_file(5, e.text_or_empty());
    default: return 0;
    }
}

int pick_event(SheetEvent& e, int slot, bool* loaded)
{
    SliderSetup& w = slider_setup;
    switch (e.field) {
    case kFieldItem: return sw_set_slider_item(slot, nullptr, 4, nullptr);
    case kFieldOneField: w.all_fields = 0; return 0;
    case kFieldAllFields: w.all_fields = 1; return 0;
    case kFieldCallback:
        w.callback_enabled = !w.callback_enabled;
        // Switching the callback off also forgets its number; switching it on again starts from 0.
        if (!w.callback_enabled) w.callback_number = 0;
        return 0;
    case kFieldTrackDrag: w.track_drag = !w.track_drag; return 0;
    case kFieldFile:
        *loaded = true;
        return sw_load_file(4, nullptr);
    case kFieldSave:
        if (const int rc = sw_save_file(w.file_name.c_str())) return rc;
        show_message(kMsgSaved, {fmt_text(w.file_name.c_str())});
        return 0;
    default:
        // The field code is the display mode, so picking cell 12 sets mode 12.
        if (e.field >= 10 && e.field <= 16) w.display_mode = e.field;
        return 0;
    }
}

// Supplies the present content of the selected cell as the text to edit. Whole numbers share the
// buffer and the call at the end; the other cases set their text and return.
void selected_event(SheetEvent& e, int slot)
{
    const SliderSetup& w = slider_setup;
    const SliderSlot& s = w.slots[slot];
    char text[32];
    switch (e.field) {
    case kFieldSurface: std::snprintf(text, sizeof text, "%d", s.surface); break;
    case kFieldConfiguration: std::snprintf(text, sizeof text, "%d", s.configuration); break;
    case kFieldCallbackNumber: std::snprintf(text, sizeof text, "%d", w.callback_number); break;
    case kFieldCount: std::snprintf(text, sizeof text, "%d", w.count); break;
    case kFieldItem: e.set_text(w.labels[slot].c_str()); return;
    case kFieldFraction: e.set_text(format_real(w.field_fraction, 2, 0)); return;
    case kFieldPlotScale: e.set_text(format_real(w.plot_scale, 2, 0)); return;
    case kFieldFile: e.set_text(w.file_name.c_str()); return;
    default: return;
    }
    e.set_text(text);
}

// After a pick, a value or a command that changed something: the rows again.
int rewrite(bool setup, bool loaded)
{
    if (setup) {
        // A failure is reported, but the sheet is still redrawn so that it shows what was stored.
        if (const int rc = lens_setup()) report_error(rc);
    }
    // The layout ends seven lines besides one per slider, so three sliders make ten rows. A line
    // added there needs this number changed, here and in sw_open_setup_sheet.
    set_spreadsheet_rows(slider_setup.count + 7);
    refresh_spreadsheet();
    // Puts the cursor on the file cell again after a set has been loaded.
    if (loaded) set_spreadsheet_cursor(kClassText | kFieldFile, 0, 0);
    sw_setup_sheet_layout();
    return refresh_output();
}

int setup_events(SheetEvent& e)
{
    // A row outside the slots falls back to slot 0, so the handlers can index with it unchecked.
    const int slot = e.first_row >= 0 && e.first_row < kSliderSlots ? e.first_row : 0;
    bool loaded = false;
    switch (e.code) {
    case kSheetEventOpen: return open_event();
    case kSheetEventSelected: selected_event(e, slot); return 0;
    case kSheetEventEscape: return 0;
    case kSheetEventClose: return close_event(e.mode);
    case kSheetEventPick: {
        const int rc = pick_event(e, slot, &loaded);
        // An error or a refused entry skips the redraw and goes back to the callback.
        if (rc) return rc;
        return rewrite(true, loaded);
    }
    case kSheetEventValue: {
        const int rc = value_event(e, slot, &loaded);
        if (rc) return rc;
        return rewrite(true, loaded);
    }
    default: {
        int rc = 0;
        // Text that arrives with another event code for the item or file cell is treated like a
        // value entered there; other typed text runs as a command.
        if (e.value_type == kCellText && e.field == kFieldItem && e.text && *e.text) {
            rc = sw_set_slider_item(slot, nullptr, 5, e.text);
        } else if (e.value_type == kCellText && e.field == kFieldFile && e.text && *e.text) {
            loaded = true;
            rc = sw_load_file(5, e.text);
        } else if (e.code == kSheetEventTyped) {
            // Cleared first, so that the bit tested below can only come from this command.
            needs_found = 0;
            rc = execute_command_string(e.text_or_empty(), 1);
            if (rc != 0 || !(needs_found & 1)) return rc;
            return rewrite(false, false);
        }
        if (rc) return rc;
        return rewrite(true, loaded);
    }
    }
}

}  // namespace

int sw_open_setup_sheet()
{
    open_spreadsheet(sw_setup_sheet_callback, slider_setup.count + 7, 0);
    enable_cell_frames();
    set_sheet_title_message(kMsgLevelTitle);
    return 0;
}

// kShownMessage is reported here in one place, so the handlers can simply return it; other codes
// pass through unchanged.
int sw_setup_sheet_callback(SheetEvent& e)
{
    const int rc = setup_events(e);
    if (rc != kShownMessage) return rc;
    report_error(kShownMessage);
    return -9999;
}

void sw_setup_sheet_row(int i)
{
    const SliderSlot& s = slider_setup.slots[i];
    // A tag applies to the output that follows it, so each one must come directly before its cell.
    output_field_tag(kFieldSurface, i);
    print_format(" %3d ", s.surface);
    output_field_tag(field(kFieldConfiguration, configurations() < 2), i);
    print_format(" %3d ", s.configuration);
    output_field_tag(kClassText | kFieldItem, i);
    print_format(" %-50s ", slider_setup.labels[i].c_str());
    output_text(" | ");
    if (s.item) {
        output_real(s.value);
    } else {
        // A free slot shows its value greyed.
        output_field_tag(kCellGreyed | kFieldValue, i);
        output_real(s.value);
    }
    output_newline();
}

void sw_setup_sheet_layout()
{
    set_sheet_title_and_help(kHelpTopic, kMsgSheetTitle);
    const SliderSetup& w = slider_setup;
    const int mode = w.display_mode;
    choice(10, -2303, mode == 10);
    output_newline();
    // The pairs stand in the order shown, which is not numerical; each first number serves both as
    // cell code and as display mode.
    const std::pair<int, int> modes[] = {{11, -2388}, {12, -2304}, {15, -2328}, {13, -2305}, {14, -2306}, {16, -2390}};
    for (const auto& [code, label] : modes) choice(code, label, mode == code);
    output_newline();

    // Modes 10 and 11 grey both the plot scale and the field choice. Modes 13 and 16 grey the
    // field choice alone.
    const bool no_plot = mode == 10 || mode == 11;
    const bool no_fields = no_plot || mode == 13 || mode == 16;
    print_message(-2301);
    output_field_tag(field(kFieldPlotScale, no_plot), 0);
    output_real(w.plot_scale);
    output_text(" | ");
    choice(kFieldOneField, -2307, w.all_fields == 0, no_fields);
    print_message(-2308);
    // The fraction applies to the one-field choice, so it is greyed as well when all fields are
    // chosen.
    output_field_tag(field(kFieldFraction, no_fields || w.all_fields != 0), 0);
    output_real(w.field_fraction);
    choice(kFieldAllFields, -2309, w.all_fields != 0, no_fields);
    output_newline();

    print_message(-2293);
    output_field_tag(kFieldCount, 0);
    print_format(" %2d ", w.count);
    choice(kFieldTrackDrag, -2318, w.track_drag != 0);
    output_newline();

    print_message(-2405);
    output_newline();
    for (int i = 0; i < w.count && i < kSliderSlots; ++i) sw_setup_sheet_row(i);

    choice(kFieldCallback, -2310, w.callback_enabled != 0);
    print_message(-2400);
    output_field_tag(field(kFieldCallbackNumber, !w.callback_enabled), 0);
    print_format(" %6d ", w.callback_number);
    output_newline();

    print_message(-2409);
    output_field_tag(kClassText | kFieldFile, 0);
    print_format(" %-50s ", w.file_name.c_str());
    // Saving uses the set's current name, so it stays greyed until there is one.
    choice(kFieldSave, -2410, false, w.file_name.empty());
    output_newline();
}

// Kind 4 lets the user pick from the list; other kinds match the given text against it. The slot
// is changed after the checks have passed, so an error leaves it as it was.
int sw_set_slider_item(int slot, const char* /*label*/, int kind, const char* text)
{
    SliderSlot& s = slider_setup.slots[slot];
    // The item list builder reads the surface from the third cell and the configuration from
    // the fourth, so a fresh vector of five cells stands in for the command's own meanwhile.
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    const int saved_row = current_command;
    ArgumentCell cells[5] = {};
    ArgumentCell* pointers[5];
    for (int k = 0; k < 5; ++k) {
        cells[k].type = kTypeInt;
        cells[k].mark = 1;
        pointers[k] = &cells[k];
    }
    cells[2].value.i = s.surface;
    cells[2].mark = 0;
    cells[3].value.i = s.configuration;
    cells[3].mark = 0;
    // These pointers lead to local arrays, so there must be no return between here and the
    // restoring lines below.
    arg_vector = pointers;
    arg_count = 5;
    int code = 0, rc = 0;
    if (kind == 4) {
        ArgumentCell answer{};
        rc = ask_argument(kItemRecord, answer);
        // The answer may come as a real or as an integer.
        if (!rc) code = answer.type == kTypeReal ? int(answer.value.r) : answer.value.i;
    } else {
        rc = load_argument_list(kItemRecord);
        // An empty list and the code -2857 lead to the same message, that no item is valid here.
        if (!rc && current_list_count == 0) rc = kMsgNoItemValid;
        if (rc == -2857) rc = kMsgNoItemValid;
        if (!rc) {
            const char* value = match_list_entry(text ? text : "", nullptr);
            if (!value || !*value) rc = kMsgNoSuchItem;
            else code = std::atoi(value);
        }
    }
    arg_vector = saved_vector;
    arg_count = saved_count;
    current_command = saved_row;
    if (rc) return rc;

    int item = code, sub = 0;
    // Codes above 1000 pack item and sub-index: 20003 gives item 20, sub-index 3, while 15 is item
    // 15 with sub-index 0.
    if (code > 1000) {
        item = code / 1000;
        sub = code % 1000;
        if (var_sub_index_invalid(item, s.surface, sub)) return kMsgSubIndex;
    }
    // With the callback on, a match with an optimization variable in item, sub-index, surface and
    // configuration is put to the user. A nonzero answer keeps the slot as it was and still
    // returns 0, so the sheet is redrawn.
    if (slider_setup.callback_enabled) {
        for (int k = 0; k <= opt_variable_last; ++k) {
            const OptVariable& v = opt_variables[k];
            if (v.item != item || v.sub_index != sub || v.surface != s.surface || v.configuration != s.configuration) continue;
            if (show_message_box(kMsgAlsoVariable, {fmt_text(var_item_name(item))}) != 0) return 0;
        }
    }
    s.item = std::int16_t(item);
    s.sub_index = std::int16_t(sub);
    // Both calls read the item and sub-index just stored, so they must come after them.
    sw_name_slot(slot);
    take_value(slot);
    // The range set for the former item does not carry over to the new one.
    slider_half_range(s) = 0;
    return 0;
}

// Frees the sheet's records and clears its flag; the slots themselves are reset by
// reset_slider_wheel_for_tests.
void reset_slider_setup_sheet_for_tests()
{
    free_added_records();
    flag_clear(kBitSliderSetupOpen);
}

}  // namespace vr
