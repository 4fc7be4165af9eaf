// The lens data spreadsheet's callback: opening and closing (with the revert copy behind
// Escape), the field-selected, pick, value and typed-command events, the row operations of the
// sheet's menus and buttons, and the step keys over the shop's test plates.
#include "optics/sheets/lens_sheet.h"
#include "optics/sheets/surface_clipboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/arguments.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_line.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/running_command.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/files/change_detection.h"
#include "optics/files/lens_file_writer.h"
#include "optics/files/revert_copies.h"
#include "optics/files/text_file_commands.h"
#include "optics/lens/entry_arguments.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_item_codes.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/lens_text_values.h"
#include "optics/lens/reverse_surfaces.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/files/lens_catalog_browser.h"
#include "optics/lens/test_glass.h"
#include "optics/optimize/optimization_sheets.h"
#include "optics/tolerance/tolerance_sheets.h"
#include "optics/sheets/system_sheets.h"

namespace vr {

// Turns spreadsheet events into edits of the shared `lens` and `surface_table`.
// `surface_sheet_callback` picks a handler by event code, and handlers that change the lens
// usually end in `common_tail`, which runs the setup, writes the rows again and calls the redraw
// hook. `lens_sheet` carries the selected range and the open and covered state from one event to
// the next. An opening that is not a return from cover saves a revert copy, and the closing mode
// decides whether that copy is put back. Typed text and many picks run as commands, so the
// handlers also keep the 'L' command context in step around them.
LensSheetState lens_sheet;

// True only while the callback level is odd, the surface lies in the last selected range (both
// ends count) and graphics window 33 is current. A negative odd level counts too, since -3 % 2 is
// -1 and not 0.
int lens_sheet_dashed_surface(int s)
{
    return lens.callback_level % 2 != 0 && lens_sheet.last_selected_first <= s && s <= lens_sheet.last_selected_last &&
           gfx.current == 33;
}

namespace {

constexpr int kSheetRowsSmall = 9;
// Returned in place of a message number once `format_message_string` has filled in the text, so
// that the values already put into the message are kept for the report.
constexpr int kMsgFormatted = -9998;
constexpr int kCancelled = -9999;
// Magnitudes at or below this are taken as zero, mostly to keep 1/v from being formed for a flat
// surface.
constexpr double kTiny = 1e-40;
// An object distance whose magnitude is above this counts as infinite: 1e8 does, 9.9e7 itself does
// not.
constexpr double kInfiniteObject = 9.9e7;

bool object_at_infinity() { return std::fabs(surface_table[0].thickness) > kInfiniteObject; }

// An image surface of 2 or less gets the small sheet; above that there are five rows beyond the
// image surface's number, so image surface 10 gives 15 rows.
int sheet_rows_for_lens()
{
    return lens.image_surface <= 2 ? kSheetRowsSmall : lens.image_surface + 5;
}

void push_lens_context() { push_command_context('L'); }

// A row outside 0 to the image surface is ignored and the current surface stays as it was, so
// callers can pass an event's row unchecked.
void make_current(int surface)
{
    if (surface >= 0 && surface <= lens.image_surface)
        lens.current_surface = surface;
}

// A failure with the surface it concerns, formatted for the engine's one report.
int surface_message(int n, int surface)
{
    format_message_string(n, {fmt_int(surface)});
    return kMsgFormatted;
}

// Position 1 marks the first surface of a group. The kind is tested as well, so a position left in
// an ungrouped record does not count.
bool starts_group(int s)
{
    const SurfaceRecord& r = surface_table[s];
    return r.group_kind != kGroupNone && r.group_position == 1;
}

// The bit is rewritten on every call, so it never keeps the state of the row selected before. It
// is set only during cell editing, and only for rows strictly between the object and image
// surfaces.
void update_group_start_bit(int row)
{
    if (flag_test(kBitCellEdit) && row >= 1 && row < lens.image_surface && starts_group(row))
        flag_set(kBitSheetRowStartsGroup);
    else
        flag_clear(kBitSheetRowStartsGroup);
}

// The lens changed when a command with the lens-data need ran, or when the sums a lens file
// written now would carry differ (our lens data commands carry no needs flags).
struct ChangeWatch {
    // The sums are taken when the object is constructed, so it must be declared before the command
    // runs. The caller also has to zero `needs_found` first, or a need left by an earlier command
    // would read as a change.
    LensFileSums before = count_lens_file_sums();
    bool changed() const { return (needs_found & 1) != 0 || !same_sums(before, count_lens_file_sums()); }
};

// The sheet cursor's start for a lens: the numerical-aperture cell for a finite object, else the
// entrance-beam-radius cell.
void place_cursor_for_lens()
{
    set_spreadsheet_cursor(object_at_infinity() ? kFieldEntranceBeam : kFieldObjectNa, 0, 0);
}

// Relies on `lens_setup` leaving the surface it stopped at in `lens.setup_surface`, which then
// goes into the message.
int run_setup_reported()
{
    int e = lens_setup();
    if (e == 0)
        return 0;
    return surface_message(e, lens.setup_surface);
}

// The rest of every event that changed the lens: setup, rows again, the redraw hook.
int common_tail(int result, int field, bool skip_setup)
{
    // A failed edit leaves here with its own code: no setup, no new rows, no redraw, and the
    // tolerance results are not marked stale.
    if (result != 0)
        return result;
    // Skipping concerns only the setup. Rows, redraw and the stale mark below still follow, as for
    // a new title.
    if (!skip_setup) {
        int e = run_setup_reported();
        if (e)
            return e;
    }
    refresh_spreadsheet();
    write_lens_sheet();
    int r = refresh_output();
    push_lens_context();
    // When a callback level is set, the hook's result replaces that of `refresh_output`. The
    // tolerance results are marked stale whichever result is returned.
    if (lens.callback_level != 0)
        r = lens_redraw_hook(1, lens.callback_level, field);
    tolerance_results_stale = 1;
    return r;
}

// ---- Events ----

int open_event()
{
    // Text output is off while the setups run and is turned on again before the rows are written.
    lens_sheet.open = true;
    lens_sheet.in_use = true;
    flag_clear(kBitSpecialMenuPending);
    set_text_output_enabled(false);
    flag_set(kBitLensSheetActive);
    // A sheet coming back from being covered keeps the copy saved earlier, so reverting still
    // leads to the lens as it was before the cover. Otherwise the setup runs first, so the copy is
    // taken of a lens that has been through it.
    if (!lens_sheet.covered) {
        lens_setup();
        save_revert_copy(kMsgLensSheetRevertCopy);
    }
    lens_setup();
    set_text_output_enabled(true);
    set_spreadsheet_header_rows(4);
    lens_sheet.last_selected_first = lens_sheet.last_selected_last = 0;
    flag_set(kBitLensSheetActive);
    flag_set(kBitLensSheetContext);
    // Surfaces copied earlier, in this program or another, can be pasted.
    if (read_surface_clipboard(string_buffer))
        flag_set(kBitPasteAvailable);
    else
        flag_clear(kBitPasteAvailable);
    push_lens_context();
    write_lens_sheet();
    int r = refresh_output();
    if (r == 0 && lens.callback_level != 0)
        r = lens_redraw_hook(1, lens.callback_level, 1);
    lens_sheet.opened_once = true;
    return r;
}

// Mode 1 means the sheet is only covered: it returns early, keeping the revert copy, the active
// bit and window 33 for the next opening. Mode -1 puts the saved lens back. Other modes pass 0 to
// `restore_revert_copy`, as a successful file command does, and the edited lens stays.
int close_event(int mode)
{
    lens_sheet.open = false;
    lens_sheet.last_selected_first = lens_sheet.last_selected_last = 0;
    pop_command_context();
    flag_clear(kBitLensSheetContext);
    lens_sheet.covered = mode == 1;
    if (lens_sheet.covered) {
        // The configuration is recorded only if an opening has run to its end at least once.
        if (lens_sheet.opened_once) {
            lens_sheet.saved_configuration = lens.current_configuration;
            lens_sheet.saved_configuration_count = lens.configuration_count;
        }
        return 0;
    }
    restore_revert_copy(kMsgLensSheetRevertCopy, mode == -1 ? 1 : 0);
    // The lens read back gets its derived data again (glasses, computed apertures), as it had
    // them when the sheet opened.
    if (mode == -1)
        lens_setup();
    flag_clear(kBitLensSheetActive);
    close_graphics_window(33);
    reset_insert_state();
    show_message(kMsgSheetClosed);
    lens_sheet.in_use = false;
    return 0;
}

void put_real_text(SheetEvent& e, double v) { e.set_text(format_real(v, 2, 0)); }

int selected_event(SheetEvent& e)
{
    const int f = e.field;
    // Row 0 is ambiguous: it is the object surface for a row field but also the row of fields
    // outside the surface rows. Only row fields may therefore select surface 0; other fields with
    // row 0 leave the last selection alone.
    const bool row_field = (f >= 1 && f <= 10) || (f >= 14 && f <= 19) || f == kFieldSurfaceRow;
    int first = lens_sheet.last_selected_first, last = lens_sheet.last_selected_last;
    // This call also makes the event's row the current surface, so it has to come before `s` is
    // read. The wavelength cell is left out because its row counts wavelengths.
    if (f != kFieldWavelength && (e.first_row != 0 || row_field))
        event_surface_range(e, &first, &last);
    const int s = lens.current_surface;
    switch (f) {
    case kFieldRadius: case kFieldThickness: case kFieldAperture: case kFieldCurvature:
        put_real_text(e, get_item_value(f, s));
        break;
    case kFieldCurvatureChoice: case kFieldObjectCurvatureChoice: case kFieldImageCurvatureChoice:
        curvature_solve_text(s, e);
        break;
    case kFieldThicknessChoice: case kFieldImageThicknessChoice: case kFieldObjectThicknessChoice:
        thickness_solve_text(s, e);
        break;
    case kFieldApertureChoice: aperture_solve_text(s, e); break;
    case kFieldGlass: {
        char name[kGlassNameLength + 1];
        std::snprintf(name, sizeof name, "%s", surface_table[s].glass_name);
        // Stored names are padded with blanks; the padding is cut here so that the edit field
        // holds just the name.
        for (int i = static_cast<int>(std::strlen(name)) - 1; i >= 0 && name[i] == ' '; --i) name[i] = 0;
        e.set_text(name);
        break;
    }
    case kFieldGlassChoice: case kFieldObjectGlassChoice: glass_solve_text(s, e); break;
    case kFieldSpecial: {
        std::string summary;
        const bool any = special_data_summary(s, summary) != 0;
        const char* note = surface_table[s].note;
        const bool has_note = note && note[0];
        // With both present, the note comes first and the summary follows on a new line. A note
        // alone still ends in a line break, and a summary alone is shown as it is.
        std::string line = has_note && any ? std::string(note) + "\n" + summary
                           : has_note      ? std::string(note) + "\n"
                                           : summary;
        if (has_note || any)
            show_message_line(1, line.c_str());
        break;
    }
    case kFieldObjectHeight: case kFieldFieldAngle: case kFieldEntranceBeam: case kFieldObjectNa:
        put_real_text(e, get_item_value(f, 0));
        break;
    case kFieldTitle: e.set_text(lens.title); break;
    case kFieldWavelength: put_real_text(e, get_item_value(kFieldWavelength, e.first_row)); break;
    default: break;
    }
    // Redraws only when the range really changed, so moving between cells of one row costs no
    // drawing. The hook gets 0 as its first argument here, where a changed lens passes 1.
    if (first != lens_sheet.last_selected_first || last != lens_sheet.last_selected_last) {
        lens_sheet.last_selected_first = first;
        lens_sheet.last_selected_last = last;
        if (lens.callback_level != 0) {
            push_lens_context();
            lens_redraw_hook(0, lens.callback_level, f);
        }
    }
    update_group_start_bit(e.first_row);
    return 0;
}

// Offers the wavelengths of list 1437 with the present one as default, then stores the answer. A
// row without a wavelength, or a list that cannot be loaded, ends the pick with 0 and no change.
int pick_wavelength(int row)
{
    if (row < 0 || row >= lens.wavelength_count)
        return 0;
    const int record = 1437;
    if (load_argument_list(record) != 0)
        return 0;
    const double present = lens.wavelength_table[row].wavelength;
    double fallback = 0.54607;
    ArgumentCell cell;
    cell.type = kTypeReal;
    cell.value.r = fallback;
    for (int i = 0; i < current_list_count; ++i) {
        const char* v = current_list[i].value ? current_list[i].value : "";
        // With so small a tolerance the two numbers must in practice be the same double. A
        // wavelength typed by hand that is not in the list therefore leaves the fallback as the
        // default.
        if (std::fabs(std::atof(v) - present) <= kTiny) {
            cell.value.r = std::atof(v);
            break;
        }
    }
    set_list_argument_default(record, cell);
    ArgumentCell answer;
    int e = ask_argument(record, answer);
    if (e)
        return e;
    // An answer that is neither real nor integer becomes 0 and is dropped by the test below, so
    // the table keeps its old value.
    double w = answer.type == kTypeReal ? answer.value.r : answer.type == kTypeInt ? answer.value.i : 0.0;
    if (w > 0) {
        w = std::fabs(w);
        lens.wavelength_table[row].wavelength = w;
        // The glass indices depend on wavelength, so they are marked stale with the new value. A
        // wavelength outside 0.24 to 2.4 is still stored; the message only warns.
        glass_indices_stale = 1;
        lens.special_data_changed = 1;
        if (w < 0.24 || w > 2.4)
            show_message(kMsgWavelengthRange);
    }
    return 0;
}

// The variables and operands sheets read their first argument (1: start empty); the buttons
// open them as they stand, with a vector of their own holding 0.
int open_with_argument_zero(int (*open)())
{
    // The running command's own argument vector and count are saved and put back after the call,
    // so the opened sheet sees exactly one integer argument while the caller's arguments survive.
    ArgumentCell** cells = reset_value_slots();
    cells[0]->type = kTypeInt;
    cells[0]->value.i = 0;
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    arg_vector = cells;
    arg_count = 1;
    const int result = open();
    arg_vector = saved_vector;
    arg_count = saved_count;
    return result;
}

int pick_event(SheetEvent& e)
{
    push_lens_context();
    const int f = e.field;
    // A wavelength row is not a surface number, so it must not move the current surface.
    if (f != kFieldWavelength)
        make_current(e.first_row);
    const int s = lens.current_surface;
    int r = 0;
    bool skip_setup = false;
    switch (f) {
    case kFieldSpecial:
        r = execute_command_string("SPECIALSPR", 0);
        if (r == 0) {
            // Set only if the command succeeded; the next opening of this sheet clears it. The
            // lens has not changed yet, so `common_tail` is not run.
            flag_set(kBitSpecialMenuPending);
            return 0;
        }
        return r;
    case kFieldGroup:
        // A nonzero answer keeps the group. After a zero answer the group is dissolved only if the
        // current surface is its first.
        if (show_message_box(kMsgDissolveGroup, {fmt_int(s)}) != 0) {
            show_message(kMsgGroupKept, {fmt_int(s)});
            return 0;
        }
        if (starts_group(s))
            dissolve_group(s);
        break;
    case kFieldGroupMembers: {
        bool any = false;
        for (int k = 0; k <= lens.image_surface; ++k) any = any || surface_table[k].group_kind != kGroupNone;
        lens.gprt = lens.gprt ? 0 : 1;
        if (!any)
            show_message(kMsgNoGroups);
        skip_setup = true;
        break;
    }
    case kFieldRedraw:
        // Odd levels mean drawing is on. The step goes away from zero to switch on and towards
        // zero to switch off, which keeps the sign and the even base: 2 becomes 3 and then 2
        // again, -2 becomes -3 and then -2. Switching off also closes the window.
        if (lens.callback_level % 2 == 0) {
            lens.callback_level += lens.callback_level < 0 ? -1 : 1;
        } else {
            lens.callback_level += lens.callback_level < 0 ? 1 : -1;
            close_graphics_window(33);
        }
        skip_setup = true;
        break;
    case kFieldGeneralData:
        if (lens.current_configuration > 1) {
            show_message(kMsgOnlyFirstConfiguration);
            return 0;
        }
        return open_system_sheet_choice(6);
    case kFieldOptimization: {
        ArgumentCell answer;
        r = ask_argument(735, answer);
        if (r)
            return r;
        // Answers 2 to 5 open a sheet, and those sheets return directly without the redraw here.
        // Any other answer, or one that is not an integer, does nothing.
        switch (answer.type == kTypeInt ? answer.value.i : 0) {
        case 2: return open_with_argument_zero(ope_open_sheet);
        case 3: return opt_open_conditions_sheet();
        case 4: return tol_open_surface_sheet();
        case 5: return tol_open_element_sheet();
        default: return 0;
        }
    }
    case kFieldNotes: return open_system_sheet_choice(7);
    case kFieldWavelength: r = pick_wavelength(e.first_row); break;
    case kFieldVariables: return open_with_argument_zero(var_open_sheet);
    case kFieldParaxialSetup: return open_paraxial_setup_sheet();
    case kFieldWavelengths: return open_wavelength_sheet();
    default:
        // Fields handled by their own case above never get this far. For the rest, the choice
        // command is looked up, and a field without one is ignored.
        if (const char* text = pick_command_text(f)) {
            r = execute_command_string(text, 0);
            break;
        }
        return 0;
    }
    return common_tail(r, f, skip_setup);
}

// Tries the typed text as a mirror, as air, as a catalog glass and last as a command. The name is
// padded or cut to ten characters and put in capitals, so "bk7" is looked up as "BK7" and seven
// blanks.
int glass_name_value(const char* typed)
{
    char name[kGlassNameLength + 1];
    std::snprintf(name, sizeof name, "%-10.10s", typed);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int s = lens.current_surface;
    int r;
    if (std::strncmp(name, "RFL", 3) == 0) {
        if (s == 0)
            return surface_message(kMsgObjectSurface, s);
        r = set_glass(s, kMediumMirror, "REFLECT", 0);
    } else if (std::strncmp(name, "AIR", 3) == 0 && (name[3] == ' ' || name[3] == 0)) {
        // The fourth character must be blank or the end, so a longer name that begins with AIR
        // still reaches the catalog search. RFL needs no such end and matches as a prefix.
        r = set_glass(s, kMediumAir, "AIR", 0);
    } else {
        int catalog = 0;
        char lookup[kGlassNameLength + 1];
        // The search takes a writable buffer, so it gets a copy and `name` stays intact for
        // `set_glass`.
        std::memcpy(lookup, name, sizeof lookup);
        if (find_catalog_glass(lookup, &catalog) >= 0) {
            r = set_glass(s, kMediumCatalogGlass, name, 0);
        } else {
            ChangeWatch watch;
            needs_found = 0;
            // The command gets the text as typed, not the padded capitals. If it fails without
            // touching the lens, the text is reported as an unknown glass; if it changed something
            // before failing, its own code is returned.
            r = execute_command_string(typed, 1);
            push_lens_context();
            if (r != 0 && !watch.changed()) {
                format_message_string(kMsgSheetGlassUnknown, {fmt_text(typed)});
                return kMsgFormatted;
            }
            return r;
        }
    }
    glass_resolve_needed = 1;
    return r;
}

// Converts the typed angle in degrees, taken at the entrance pupil, to radians at the object
// distance: tan(angle) times the distance from object to pupil is a height, and the result is the
// angle of that height over t0. With 45 degrees, t0 = 100 and the pupil at 20, atan2(120, 100)
// gives about 0.876. An angle of zero is stored as a tiny nonzero one.
double stored_field_angle(double degrees)
{
    if (std::fabs(degrees) <= kTiny)
        return 9.999999999462034e-07;
    const double t0 = surface_table[0].thickness;
    return std::atan2(std::tan(degrees * M_PI / 180.0) * (t0 + lens.entrance_pupil_distance), t0);
}

double event_real(const SheetEvent& e)
{
    return e.value_type == kCellInt ? static_cast<double>(e.int_value) : e.real_value;
}

int value_event(SheetEvent& e)
{
    const int f = e.field;
    // The wavelength cell's row is the wavelength's, not a surface.
    if (f != kFieldWavelength)
        make_current(e.first_row);
    const int s = lens.current_surface;
    const double v = event_real(e);
    int r = 0;
    bool skip_setup = false;
    switch (f) {
    case kFieldGlass:
        r = glass_name_value(e.text_or_empty());
        break;
    case kFieldTitle:
        std::snprintf(lens.title, sizeof lens.title, "%s", e.text_or_empty());
        std::snprintf(lens.title_saved, sizeof lens.title_saved, "%s", e.text_or_empty());
        skip_setup = true;
        break;
    // Height and angle are two ways to give the same field, and `field_kind` records which was
    // typed last. `aperture_spec_kind` does the same for beam radius and numerical aperture below.
    case kFieldObjectHeight:
        lens.object_height = std::fabs(v) <= kTiny ? -1e14 : v;
        lens.field_kind = 0;
        break;
    case kFieldFieldAngle:
        lens.field_kind = 1;
        lens.field_angle = stored_field_angle(v);
        break;
    case kFieldEntranceBeam:
        // The radius is kept positive: -5 is stored as 5, and 0 becomes 1.
        lens.entrance_beam_radius = std::fabs(v) < kTiny ? 1.0 : std::fabs(v);
        lens.aperture_spec_kind = 0;
        break;
    case kFieldObjectNa: {
        // A numerical aperture cannot exceed the index of the object space, taken at the first
        // wavelength, or 1 without an index table. With the limit at 1, a typed 1.2 is not stored
        // and the old value stands.
        const double limit = surface_table[0].index_table ? surface_table[0].index_table[0] : 1.0;
        if (std::fabs(v) <= limit) {
            lens.na_object = v;
            lens.aperture_spec_kind = 1;
        }
        break;
    }
    case kFieldWavelength: {
        const int row = e.first_row;
        if (row >= 0 && row < lens.wavelength_count) {
            if (v > 0) {
                lens.wavelength_table[row].wavelength = v;
                if (v < 0.24 || v > 2.4)
                    show_message(kMsgWavelengthRange);
            } else {
                show_message(-514);
            }
            glass_indices_stale = 1;
            lens.special_data_changed = 1;
        }
        break;
    }
    case kFieldRadius:
    case kFieldCurvature:
        if (e.mode == 1) {
            // In mode 1 both cells end as a curvature: a radius of 50 becomes 0.02, and a radius
            // of 0 means flat and becomes 0. In other modes `set_item_value` gets the typed number
            // unconverted.
            double c = f == kFieldCurvature ? v : (std::fabs(v) <= kTiny ? 0.0 : 1.0 / v);
            set_curvature(s, kCurvatureRTF, 0, 0.0, c);
        } else {
            set_item_value(f, s, v);
        }
        break;
    default:
        set_item_value(f, s, v);
        break;
    }
    return common_tail(r, f, skip_setup);
}

// These are rows as `lookup_name_with_context` returns them, so the numbers must follow the
// command table if its rows move. The commands concerned can replace the whole lens.
bool is_file_command_row(int row)
{
    return row == 273 || row == 276 || row == 284 || row == 1068 || row == 1069;
}

// Takes away the context letter and both sheet bits so that a command runs as if no lens sheet
// were there. `enter_lens_context` must follow on every path, failure included, or the sheet loses
// its context.
void leave_lens_context()
{
    pop_command_context();
    flag_clear(kBitLensSheetContext);
    flag_clear(kBitLensSheetActive);
}

void enter_lens_context()
{
    flag_set(kBitLensSheetActive);
    flag_set(kBitLensSheetContext);
    push_lens_context();
}

int typed_event(SheetEvent& e)
{
    const char* text = e.text_or_empty();
    const int row = lookup_name_with_context(text, 'l');
    if (is_file_command_row(row)) {
        // A second copy, separate from the sheet's own, guards the lens while the command may
        // replace it. On success the sheet's copy is saved anew, so Escape leads back to the lens
        // just read and not to the one before. On failure the guarded lens is put back.
        save_revert_copy(kMsgNewLensRevertCopy);
        lens_sheet.last_selected_first = lens_sheet.last_selected_last = 0;
        leave_lens_context();
        close_graphics_window(33);
        reset_insert_state();
        int r = execute_command_string(text, 0);
        if (r == 0) {
            restore_revert_copy(kMsgNewLensRevertCopy, 0);
            save_revert_copy(kMsgLensSheetRevertCopy);
            set_spreadsheet_rows(sheet_rows_for_lens());
            place_cursor_for_lens();
        } else {
            restore_revert_copy(kMsgNewLensRevertCopy, 1);
        }
        enter_lens_context();
        // A failure code passes straight through `common_tail`, but only after the context has
        // been restored above.
        return common_tail(r, 0, true);
    }
    bool script = text[0] == '*' || (row >= 0 && row == lookup_name("execute_scpfile"));
    // Both lookups may find nothing, so the row is tested for being found before the two are
    // compared.
    if (script) {
        leave_lens_context();
        int r = execute_command_string(text, 0);
        enter_lens_context();
        if (r)
            return r;
        return common_tail(0, 0, true);
    }
    // A numbered-surface form typed with its surface: the context letter stays off for the run.
    bool numbered = false;
    if (row >= 0) {
        const char* full = command_name_full(row);
        std::size_t n = std::strlen(full);
        int words = 0;
        bool in_word = false;
        for (const char* p = text; *p; ++p) {
            bool blank = *p == ' ' || *p == '\t' || *p == ',';
            if (!blank && !in_word) ++words;
            in_word = !blank;
        }
        // More than two words means that both a surface and a value follow the name. For a name
        // ending in _L, "name 3 25" or "name 3,25" counts as numbered, while "name 25" takes its
        // surface from the current row.
        numbered = n > 2 && (std::strcmp(full + n - 2, "_L") == 0 || std::strcmp(full + n - 2, "_l") == 0) && words > 2;
    }
    if (numbered)
        pop_command_context();
    const int configuration = lens.current_configuration;
    make_current(e.first_row);
    ChangeWatch watch;
    needs_found = 0;
    int r = execute_command_string(text, 1);
    // Read before the configuration is put back, so that the switch back cannot pass for a change
    // made by the command.
    const bool changed = watch.changed();
    // The sheet stays in the configuration it was showing even if the command moved to another.
    if (lens.current_configuration != configuration)
        select_configuration(configuration);
    push_lens_context();
    // A command that altered nothing, such as a query, returns here and spares the rows and the
    // drawing.
    if (!changed && lens.current_configuration == configuration)
        return r;
    if (r)
        return r;
    return common_tail(0, 0, true);
}

// ---- Row operations ----

bool holds_nss_last_without_first(int first, int last)
{
    // Position 3 is a group's last surface. If its group starts before `first`, deleting the range
    // would leave a non-sequential group with a beginning and no end.
    for (int s = first; s <= last; ++s) {
        const SurfaceRecord& r = surface_table[s];
        if (r.group_kind == kGroupNonSequential && r.group_position == 3 && group_start(s) < first)
            return true;
    }
    return false;
}

// Goes from the upper end down because each deletion renumbers the surfaces above it: for 3 to 5
// it deletes 5, 4, 3. A failure stops the loop, and the surfaces already deleted stay deleted.
int delete_range(int first, int last)
{
    for (int s = last; s >= first; --s) {
        int e = delete_surface(s);
        if (e)
            return surface_message(e, s);
    }
    return 0;
}

int row_operation(SheetEvent& e)
{
    int first = 0, last = 0;
    event_surface_range(e, &first, &last);
    const int code = e.code;
    int r = 0;
    if ((code == 2 || code == 13) && holds_nss_last_without_first(first, last))
        return kMsgNssLastWithoutFirst;
    // Deleting, cutting and copying work only on surfaces strictly between object and image.
    if ((code == 2 || code == 13 || code == 14) && !(first >= 1 && last < lens.image_surface))
        return surface_message(kMsgBadDeleteSurface, first);
    switch (code) {
    case 1: {
        if (lens.image_surface >= max_surfaces) {
            format_message_string(kMsgTableFull, {fmt_int(max_surfaces)});
            return kMsgFormatted;
        }
        // For a selection of 3 to 5, mode 0 inserts at 3 and other modes at 6. The lower limit of
        // 1 keeps the object surface first.
        int at = e.mode == 0 ? std::max(first, 1) : last + 1;
        // Inserting behind the image surface lengthens the lens, and the new surface becomes the
        // image. `insert_surface` is not used for this, so the reset, the variable dimensions and
        // the insertion service are handled here.
        if (at > lens.image_surface) {
            lens.image_surface += 1;
            reset_surface(lens.image_surface);
            glass_resolve_needed = 1;
            refresh_lens_variable_dims();
            if (lens_services.surface_inserted)
                r = lens_services.surface_inserted(lens.image_surface);
        } else {
            r = insert_surface(at);
            if (r == kMsgTableFull) {
                format_message_string(kMsgTableFull, {fmt_int(max_surfaces)});
                r = kMsgFormatted;
            }
        }
        break;
    }
    case 2: r = delete_range(first, last); break;
    case 13:
        // The copy has to be made before the surfaces are gone. The paste bit is set at once, so
        // the clipboard can be used even if the deletion then fails.
        copy_surfaces_to_clipboard(first, last);
        flag_set(kBitPasteAvailable);
        r = delete_range(first, last);
        break;
    case 14:
        copy_surfaces_to_clipboard(first, last);
        flag_set(kBitPasteAvailable);
        break;
    case 12: {
        if (first < 1 || first >= lens.image_surface)
            return surface_message(kMsgReverseRange, first);
        if (last >= lens.image_surface) {
            format_message_string(kMsgReverseLastEnd, {fmt_int(last), fmt_int(lens.image_surface)});
            return kMsgFormatted;
        }
        int message = 0, at = -1;
        if (!check_reverse_range(first, last, &message, &at)) {
            // A negative `at` means the refusal concerns the range as a whole, so the message is
            // returned without a surface number.
            if (at < 0)
                return message;
            return surface_message(message, at);
        }
        reverse_surface_range(first, last);
        break;
    }
    case 15:
        if (!flag_test(kBitPasteAvailable))
            return kMsgClipboardEmpty;
        // The surfaces go in before the upper end of the selection.
        r = paste_surfaces(first - 1);
        break;
    case 16: invert_surface_range(first, last); break;
    case 17:
        // The part goes in front of the row's surface; the object surface takes none.
        lens.current_surface = std::max(first, 1);
        return open_lens_catalog_browser();
    case 18:
        lens.current_surface = std::max(first, 1);
        r = insert_lens_file_dialog();
        break;
    case 20:
        r = make_group(first, last);
        if (r)
            r = surface_message(r, first);
        break;
    case 21:
        if (!starts_group(std::max(first, 0)))
            return surface_message(kMsgNoGroupStart, first);
        dissolve_group(first);
        break;
    case 23: {
        char text[128];
        if (e.mode == 1) {
            std::snprintf(text, sizeof text, "scale_lens_efl");
        } else if (e.mode == 2) {
            std::snprintf(text, sizeof text, "scale_lens_efl to");
        } else if (e.mode == 3) {
            std::snprintf(text, sizeof text, "scale_lens_efl by");
        } else {
            // Outside modes 1 to 3 the factor is asked for and only the selected surfaces are
            // scaled; cancelling the question leaves the lens alone.
            ArgumentCell factor;
            r = ask_argument(1180, factor);
            if (r)
                return r;
            double f = factor.type == kTypeReal ? factor.value.r : factor.value.i;
            std::snprintf(text, sizeof text, "scl srf %d %d %s", first, last, format_real(f, 2, 0));
        }
        // The command's text output is suppressed, and turned on again whatever the result.
        set_text_output_enabled(false);
        r = execute_command_string(text, 1);
        set_text_output_enabled(true);
        break;
    }
    default: return 0;
    }
    return common_tail(r, 0, false);
}

}  // namespace

// ---- Public ----

void event_surface_range(const SheetEvent& e, int* first, int* last)
{
    // The engine hands the range in order already: the rows from the upper end to the lower.
    int a = e.first_row, b = e.last_row;
    // A negative row stands for the image surface, at either end of the range.
    if (a < 0)
        a = lens.image_surface;
    if (b < 0)
        b = lens.image_surface;
    if (a > b)
        std::swap(a, b);
    make_current(e.range == 0 ? e.first_row : a);
    *first = a;
    *last = b;
}

// Finds the plate nearest to the radius and moves one plate up or down from it. `plates` must be
// in ascending order, in ten-thousandths of the radius unit, so 25.0 is compared as 250000. With
// fewer than two plates the radius comes back unchanged.
double test_plate_step(double radius, int event, const std::vector<std::int32_t>& plates)
{
    const int n = static_cast<int>(plates.size());
    if (n < 2)
        return radius;
    const double v = std::fabs(radius) * 10000.0 + 0.5;
    int index;
    // Index n stands for flat. It is chosen when the radius lies beyond the last plate by more
    // than the last gap: with plates ending in 900000 and 1000000 the limit is 1100000, so a
    // radius of 120 counts as flat.
    if (v > 2.0 * plates[n - 1] - plates[n - 2]) {
        index = n;
    } else {
        const long long iv = static_cast<long long>(v);
        int lo, hi;
        if (iv < plates[n / 2]) {
            lo = 0, hi = n / 2;
        } else {
            lo = std::max(0, n / 2 - 1), hi = n - 1;
        }
        index = lo;
        long long best = std::llabs(plates[lo] - iv);
        for (int k = lo + 1; k <= hi; ++k) {
            long long d = std::llabs(plates[k] - iv);
            // In a sorted list the distance falls and then rises, so the search can stop once it
            // no longer shrinks.
            if (d >= best)
                break;
            best = d;
            index = k;
        }
    }
    const bool negative = radius < 0;
    // The index follows the magnitude, so the directions swap for negative radii and a step up
    // raises the signed value. With plates for 20, 25 and 30, a step up takes 25 to 30 but -25 to
    // -20. The start event moves nothing and snaps to the nearest plate.
    if (event == kSheetEventStepDown) {
        if (negative) {
            if (index < n) ++index;
        } else if (index > 0) {
            --index;
        }
    } else if (event == kSheetEventStepUp) {
        if (negative) {
            if (index > 0) --index;
        } else if (index < n) {
            ++index;
        }
    }
    // A step past the largest plate ends at a flat surface, written as radius 0.
    if (index >= n)
        return 0.0;
    const double r = plates[index] * 0.0001;
    return negative ? -r : r;
}

void step_to_test_plate(SheetEvent& e)
{
    std::vector<std::int32_t> plates;
    // A damaged list leaves `plates` empty, and the stepping then keeps the value. The sort below
    // works on this copy, so the shared list keeps its order.
    if (!test_glass_list_damaged)
        plates = test_glass_radii;
    std::sort(plates.begin(), plates.end());
    double v = event_real(e);
    const bool curvature = e.field == kFieldCurvature;
    // Plates are radii, so a curvature is inverted for the search and inverted back at the end. A
    // flat surface is 0 in both forms and is not inverted.
    if (curvature && std::fabs(v) > kTiny)
        v = 1.0 / v;
    // Brings the radius to the unit of the plate list; the division after the search undoes it.
    if (lens.lens_units != 1.0)
        v *= lens.lens_units;
    double r = test_plate_step(v, e.code, plates);
    if (lens.lens_units != 1.0 && lens.lens_units != 0.0)
        r /= lens.lens_units;
    if (curvature && std::fabs(r) > kTiny)
        r = 1.0 / r;
    // Written back to the same member that `event_real` read, according to the cell's type.
    if (e.value_type == kCellInt)
        e.int_value = static_cast<int>(r);
    else
        e.real_value = r;
}

// The row operations share one case list, so a new operation code must be added both here and in
// `row_operation`. Codes not listed return 0.
int surface_sheet_callback(SheetEvent& e)
{
    switch (e.code) {
    case kSheetEventOpen: return open_event();
    case kSheetEventClose: return close_event(e.mode);
    case kSheetEventEscape: return check_revert_copy_changed(kMsgLensSheetRevertCopy);
    case kSheetEventSelected: return selected_event(e);
    case kSheetEventPick: return pick_event(e);
    case kSheetEventValue: return value_event(e);
    case kSheetEventTyped: return typed_event(e);
    case kSheetEventStepDown:
    case kSheetEventStepUp:
    case kSheetEventStepStart:
        if (e.field == kFieldRadius || e.field == kFieldCurvature)
            step_to_test_plate(e);
        return 0;
    case 1: case 2: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 20: case 21: case 23:
        return row_operation(e);
    default: return 0;
    }
}

// Opens the sheet on the present lens, showing radii when the preference is 0, with the cursor on
// the row of surface 1.
void open_surface_sheet()
{
    lens_sheet.shows_radii = pref_flag(kPrefSheetCurvatureMode) == 0;
    lens.current_surface = 0;
    open_spreadsheet(surface_sheet_callback, kSheetRowsSmall, 1);
    set_sheet_title_message(kMsgSheetTitle);
    set_spreadsheet_cursor(kFieldSurfaceRow, 1, 0);
}

// Argument 0 equal to 1 starts a new lens, argument 1 chooses radii (above 0) or curvatures,
// argument 2 is the number of surfaces between object and image, and argument 3 is the title. The
// last two are read only for a new lens.
int surface_sheet_command()
{
    const bool make_new = argument_present(0) && argument_int(0) == 1;
    if (make_new) {
        new_lens();
        const int between = argument_present(2) ? argument_int(2) : 1;
        // One surface between object and image puts the image at 2. The result is held between 1
        // and `max_surfaces`, so a negative count still gives a lens with an image surface.
        const int image = std::max(1, std::min(between + 1, max_surfaces));
        lens.image_surface = image;
        refresh_lens_variable_dims();
        if (argument_present(3)) {
            std::snprintf(lens.title, sizeof lens.title, "%.32s", argument_text(3));
            std::snprintf(lens.title_saved, sizeof lens.title_saved, "%s", lens.title);
        }
        flag_set(kBitLensExists);
    } else {
        // Without a lens the command stops before the sheet is opened.
        if (!flag_test(kBitLensExists))
            return kMsgNoLens;
        lens.current_surface = 0;
    }
    if (argument_given(1))
        lens_sheet.shows_radii = argument_int(1) > 0;
    else
        lens_sheet.shows_radii = pref_flag(kPrefSheetCurvatureMode) == 0;
    const int rows = make_new || lens.image_surface < 4 ? kSheetRowsSmall : lens.image_surface + 5;
    open_spreadsheet(surface_sheet_callback, rows, 1);
    place_cursor_for_lens();
    set_sheet_title_message(kMsgSheetTitle);
    return 0;
}

int run_sheet_command(const char* text, int mode)
{
    int r = execute_command_string(text, mode);
    // The context is pushed again even after a failed command, as long as the sheet is open, so
    // that the next typed text is looked up as a lens command.
    if (lens_sheet.open)
        push_lens_context();
    return r;
}

// A null result tells `pick_event` that the field has no choice command, and the pick is then
// ignored.
const char* pick_command_text(int field)
{
    switch (field) {
    case kFieldCurvatureChoice: return "CURVOPT";
    case kFieldThicknessChoice: return "THKOPT";
    case kFieldApertureChoice: return "APEROPT";
    case kFieldGlassChoice: return "GLASSOPT";
    case kFieldSpecial: return "SPECIALSPR";
    case kFieldImageThicknessChoice: return "IMSTHKOPT";
    case kFieldObjectGlassChoice: return "OBJGLASSOPT";
    case kFieldObjectCurvatureChoice: return "OBJCURVOPT";
    case kFieldObjectThicknessChoice: return "OBJTHKOPT";
    case kFieldImageCurvatureChoice: return "IMGCURVOPT";
    default: return nullptr;
    }
}

}  // namespace vr
