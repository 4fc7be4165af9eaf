// What the choices of the lens sheet's popup menus do: each choice comes back as the integer
// argument of one command row, and becomes a lens data command run on the current surface, an
// optimization variable, or a further sheet. Also the refresh other subsystems call after they
// changed the lens while the sheet is open, the redraw hook, and the solve cells' edit texts.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/graphics_windows.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/lens/surface_setters.h"
#include "optics/optimize/opt_tables.h"
#include "optics/sheets/lens_sheet.h"
#include "optics/files/lens_catalog_browser.h"
#include "optics/sheets/glass_sheets.h"
#include "optics/sheets/special_sheets.h"

namespace vr {

namespace {

// Returned after format_message_string has prepared the text, in place of a message number.
constexpr int kMsgFormatted = -9998;
constexpr double kTiny = 1e-40;
constexpr int kRowAperture = 633;
constexpr int kRowCoordinatePickup = 643;
constexpr int kRowGlobalCoordinatesSheet = 644;

int run(const char* text) { return run_sheet_command(text, 0); }

// Formats that use only one number simply ignore the second argument.
int runf(const char* format, int a, int b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return run(text);
}

// Commands of the optimization side run with the text output off.
int run_quiet(const char* text)
{
    // The former state is restored, so a caller that had the output off keeps it off.
    const bool was = text_output_enabled();
    set_text_output_enabled(false);
    int r = run(text);
    set_text_output_enabled(was);
    return r;
}

// A solve typed without its value only shows the present one here, so the action asks for the
// value with the command's own question and runs the command with it.
constexpr int kArgSolveValue = 3004;
// The second question of the ET command, which takes two values.
constexpr int kArgEdgeThickness = 3005;

int run_with_values(const char* command, int first_record, int second_record = 0)
{
    std::string text = command;
    // A record of 0 means that there is no second question. If a question fails, its error is
    // returned before the command has run, so the lens is untouched.
    for (int record : {first_record, second_record}) {
        if (record == 0)
            continue;
        ArgumentCell cell;
        int e = ask_argument(record, cell);
        if (e)
            return e;
        char value[40];
        // Seventeen significant digits bring a double back unchanged when the command text is read
        // again. Integer answers are converted first so that one format serves both.
        std::snprintf(value, sizeof value, " %.17g", cell.type == kTypeReal ? cell.value.r : static_cast<double>(cell.value.i));
        text += value;
    }
    return run(text.c_str());
}

int insertion_number()
{
    // One past the last variable, so a new variable is appended. Without the optimizer's service
    // the count is taken as 0.
    return (lens_services.opt_variable_count ? lens_services.opt_variable_count() : 0) + 1;
}

// The 1-based number of the optimization variable of that type on the surface, 0 when none.
int variable_number(int surface, int type)
{
    const int n = lens_services.opt_variable_count ? lens_services.opt_variable_count() : 0;
    for (int i = 0; i < n && lens_services.opt_variable; ++i) {
        int t = 0, s = 0, c = 0;
        // The configuration is fetched but not compared, so the first variable of the type on the
        // surface is found whatever its configuration.
        lens_services.opt_variable(i, &t, &s, &c);
        if (s == surface && t == type)
            return i + 1;
    }
    return 0;
}

// Deletes the first matching variable through the spreadsheet command and does nothing when there
// is none. The number is looked up at each call because a deletion renumbers the variables behind
// it.
void remove_variable(int surface, int type)
{
    const int n = variable_number(surface, type);
    if (n <= 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "add_variable_in_spreadsheet %d del", n);
    run_quiet(text);
}

int add_variable(int flag, const char* item, const char* bounds = "")
{
    char text[160];
    // With three variables and current surface 2, a curvature gives "add_variable_in_spreadsheet 4
    // set 2 0 CV". The bounds text must begin with a space of its own. The surface is the current
    // one, which is also the one the actions are called with.
    std::snprintf(text, sizeof text, "add_variable_in_spreadsheet %d set %d %d %s%s", insertion_number(),
                  lens.current_surface, flag, item, bounds);
    return run_quiet(text);
}

int surface_question(int record, int* n)
{
    ArgumentCell cell;
    int e = ask_argument(record, cell);
    if (e)
        return e;
    *n = cell.type == kTypeReal ? clamp_to_int(cell.value.r) : cell.value.i;
    return 0;
}

// Sets the lens up and turns a failure into a formatted message that names the surface where the
// setup stopped.
int setup_result()
{
    int e = lens_setup();
    if (e == 0)
        return 0;
    format_message_string(e, {fmt_int(lens.setup_surface)});
    return kMsgFormatted;
}

// Both kinds count as model glass, the given one and the resolved one.
bool model_glass(int s)
{
    const int k = surface_table[s].medium_kind;
    return k == kMediumModelGlass || k == kMediumModelResolved;
}

// Asks for the name, the index and, with two or more wavelengths, a second value, then passes them
// to the glass setter as if they were the arguments of a running command. All questions come
// before the first change, so a failed one leaves the glass as it was.
int model_glass_choice(int s)
{
    SurfaceRecord& r = surface_table[s];
    ArgumentCell name_cell, nd_cell, second_cell;
    int e = ask_argument(873, name_cell);
    if (e)
        return e;
    char name[kGlassNameLength + 1];
    const char* typed = name_cell.type == kTypeChar && name_cell.length > 0 && name_cell.value.p
                            ? static_cast<const char*>(name_cell.value.p) : "";
    char fallback[16];
    if (!typed[0]) {
        // Without a typed name the glass is named after its surface, such as GLASS7 on surface 7.
        std::snprintf(fallback, sizeof fallback, "GLASS%d", lens.current_surface);
        typed = fallback;
    }
    // Pads the name with blanks to ten characters or cuts it there, so "GLASS7" gets four blanks.
    std::snprintf(name, sizeof name, "%-10.10s", typed);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((e = ask_argument(871, nd_cell)))
        return e;
    auto real_of = [](const ArgumentCell& c) { return c.type == kTypeReal ? c.value.r : static_cast<double>(c.value.i); };
    const double* now = r.index_table;
    double nd = real_of(nd_cell);
    // An answer of zero or less keeps the present index, or 1 when the surface has no index table
    // yet.
    if (nd < kTiny)
        nd = now ? now[0] : 1.0;
    double second = 0;
    if (lens.wavelength_count >= 2) {
        // The second value depends on the number of wavelengths: with two it is the index at the
        // second one, with three or more it is the dispersion number.
        if (lens.wavelength_count == 2) {
            if ((e = ask_argument(876, second_cell)))
                return e;
            second = real_of(second_cell);
            if (second < kTiny)
                second = now ? now[1] : nd;
        } else {
            if ((e = ask_argument(875, second_cell)))
                return e;
            second = real_of(second_cell);
            // The dispersion number of the present glass: indices 1.5168, 1.52238 and 1.51432 give
            // 0.5168 / 0.00806, about 64.1. Equal indices give 0 rather than a division by zero.
            if (second < kTiny)
                second = now && now[1] != now[2] ? (now[0] - 1) / (now[1] - now[2]) : 0.0;
        }
    }
    // The model glass goes through the glass setter with its values as the running command's
    // arguments, as the model-glass command hands them over.
    static ArgumentCell cells[kGlassValueArgument + 2];
    static ArgumentCell* vector[kGlassValueArgument + 2];
    static char text[kGlassNameLength + 1];
    std::snprintf(text, sizeof text, "%s", name);
    // The cells are static, so each call clears them all; otherwise values of the previous call
    // would remain.
    for (int i = 0; i < kGlassValueArgument + 2; ++i) {
        cells[i] = ArgumentCell{};
        vector[i] = &cells[i];
    }
    cells[0].type = kTypeInt;
    cells[1].type = kTypeChar;
    cells[1].value.p = text;
    // The length includes the terminating zero.
    cells[1].length = static_cast<std::int16_t>(std::strlen(text) + 1);
    cells[kGlassValueArgument].type = kTypeReal;
    cells[kGlassValueArgument].value.r = nd;
    cells[kGlassValueArgument + 1].type = kTypeReal;
    cells[kGlassValueArgument + 1].value.r = second;
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    arg_vector = vector;
    // With a single wavelength the second value is left out of the argument count.
    arg_count = lens.wavelength_count >= 2 ? kGlassValueArgument + 2 : kGlassValueArgument + 1;
    e = set_glass(s, kMediumModelGlass, name, 0);
    // The running command's arguments are put back before the error is looked at, so they return
    // on failure as well.
    arg_vector = saved_vector;
    arg_count = saved_count;
    if (e)
        return e;
    // The surface now has a glass of its own, so the old pickup reference is cleared.
    r.glass_pickup_surface = 0;
    return setup_result();
}

}  // namespace

// ---- Solve texts ----

void aperture_solve_text(int s, SheetEvent& e)
{
    const SurfaceRecord& r = surface_table[s];
    char text[64];
    // Only a pickup has an edit text; for other kinds the event is left as it is.
    if (r.aperture_kind == kAperturePickup) {
        std::snprintf(text, sizeof text, "pk  ap  %d", r.aperture_pickup_surface);
        e.set_text(text);
    }
}

void curvature_solve_text(int s, SheetEvent& e)
{
    const SurfaceRecord& r = surface_table[s];
    char text[96];
    const char* v = format_real(r.curvature_solve_value, 2, 0);
    switch (r.curvature_solve_kind) {
    case 1: case 2: {
        const char* word = r.curvature_solve_kind == 1 ? "cv" : "cvm";
        // A zero value is left out of the text, so a plain pickup from surface 3 reads "pk cv 3".
        if (r.curvature_solve_value == 0)
            std::snprintf(text, sizeof text, "pk %s %d", word, r.curvature_pickup_surface);
        else
            std::snprintf(text, sizeof text, "pk %s %d  %s", word, r.curvature_pickup_surface, v);
        break;
    }
    case 3: std::snprintf(text, sizeof text, "pu  %s", v); break;
    case 4: std::snprintf(text, sizeof text, "puc  %s", v); break;
    case 8: std::snprintf(text, sizeof text, "pi  %s", v); break;
    case 9: std::snprintf(text, sizeof text, "pic  %s", v); break;
    case 10: std::snprintf(text, sizeof text, "al"); break;
    case 11: std::snprintf(text, sizeof text, "alc"); break;
    // Kinds without a text return before set_text, since the buffer has not been filled.
    default: return;
    }
    e.set_text(text);
}

void thickness_solve_text(int s, SheetEvent& e)
{
    const SurfaceRecord& r = surface_table[s];
    char text[128];
    char v[40];
    // The first value is copied into a buffer of its own, because the case with two values calls
    // format_real again before the text is put together.
    std::snprintf(v, sizeof v, "%s", format_real(r.thickness_solve_value, 2, 0));
    const bool zero = r.thickness_solve_value == 0;
    switch (r.thickness_solve_kind) {
    case 1: case 2: {
        const char* word = r.thickness_solve_kind == 1 ? "th" : "thm";
        if (zero) std::snprintf(text, sizeof text, "pk %s %d", word, r.thickness_pickup_surface);
        else std::snprintf(text, sizeof text, "pk %s %d  %s", word, r.thickness_pickup_surface, v);
        break;
    }
    case 3: case 4: {
        const char* word = r.thickness_solve_kind == 3 ? "ln" : "lnm";
        // These two kinds refer to two surfaces and always show both; only the value is dropped
        // when it is zero.
        if (zero) std::snprintf(text, sizeof text, "pk %s %d %d", word, r.thickness_pickup_surface, r.thickness_pickup_surface2);
        else std::snprintf(text, sizeof text, "pk %s %d %d  %s", word, r.thickness_pickup_surface, r.thickness_pickup_surface2, v);
        break;
    }
    case 5: std::snprintf(text, sizeof text, "py  %s", v); break;
    case 6: std::snprintf(text, sizeof text, "pyc  %s", v); break;
    case 9: std::snprintf(text, sizeof text, "et  %s %s", v, format_real(r.thickness_solve_value2, 2, 0)); break;
    default: return;
    }
    e.set_text(text);
}

void glass_solve_text(int s, SheetEvent& e)
{
    const SurfaceRecord& r = surface_table[s];
    if (r.medium_kind == kMediumGlassPickup) {
        char text[32];
        std::snprintf(text, sizeof text, "pk gla %d", r.glass_pickup_surface);
        e.set_text(text);
    }
}

// ---- Refresh and redraw ----

void refresh_lens_sheet(int reopen_catalog)
{
    // Other subsystems may call this at any time; with the sheet closed it does nothing.
    if (!lens_sheet.open)
        return;
    // The hook runs before the sheet is written, so changes it makes to the lens show up in the
    // cells. A callback level of 0 switches it off.
    if (lens.callback_level != 0) {
        push_command_context('L');
        lens_redraw_hook(1, lens.callback_level, 3);
    }
    refresh_spreadsheet();
    write_lens_sheet();
    refresh_output();
    if (reopen_catalog != 0)
        if (const int r = open_lens_catalog_browser())
            report_error(r);
}

int lens_redraw_hook(int changed, int level, int field)
{
    if (lens.image_surface < 2)
        return 0;
    // With more than one surface selected, a call with changed equal to 1 is passed over.
    if (changed == 1 && lens_sheet.last_selected_last > lens_sheet.last_selected_first)
        return 0;
    int r = 0;
    // An odd level draws the lens, so 1 and 3 draw while 2 does not. The level does not decide
    // about the user procedure: it runs whenever it is defined and receives the level as an
    // argument.
    if (level % 2 != 0) {
        // The drawing goes into graphics window 33 through the drawing command.
        r = execute_command_string("draw_lens", 0);
    }
    if (lens_services.user_procedure_defined && lens_services.user_procedure_defined("Lse_callback")) {
        char text[96];
        std::snprintf(text, sizeof text, "Lse_callback(%d, %d, %d)", changed, level, field);
        // The result of the user procedure takes the place of the drawing's result.
        return execute_command_string(text, 1);
    }
    return r;
}

// ---- Actions ----

int aperture_action(int s, int choice)
{
    SurfaceRecord& r = surface_table[s];
    switch (choice) {
    // The radius is handed over unchanged and only the kind becomes computed; choice 10 does the
    // same for a given aperture.
    case 0: set_aperture(s, kApertureComputed, 0, r.aperture_radius); return 0;
    case 1: r.aperture_checked = 0; return 0;
    case 2: {
        int n = 0;
        int e = surface_question(1058, &n);
        if (e)
            return e;
        // An aperture can be picked up only from an earlier surface: surface 5 accepts 0 to 4. The
        // message names the limit.
        if (n < 0 || n >= lens.current_surface) {
            format_message_string(-662, {fmt_int(lens.current_surface)});
            return kMsgFormatted;
        }
        set_aperture(s, kAperturePickup, n, 0.0);
        return 0;
    }
    case 3: r.aperture_checked = 1; return 0;
    case 4:
        // A reference surface that coincided with the old stop moves along with it. The test has
        // to come before the stop is changed.
        if (lens.aperture_stop_surface == lens.reference_surface)
            lens.reference_surface = s;
        lens.aperture_stop_surface = s;
        return 0;
    case 5: lens.reference_surface = s; return 0;
    case 6: return open_lettered_aperture_sheet(s);
    case 10:
        // The pickup is dropped first, then the aperture becomes a given one with the radius now
        // in the surface record.
        if (r.aperture_kind == kAperturePickup)
            drop_aperture_pickup(s);
        set_aperture(s, kApertureGiven, 0, r.aperture_radius);
        return 0;
    default: return 0;
    }
}

// Choices that set or drop a solve share the end of the function, which removes a curvature
// variable on the surface. The choices that add a variable return on their own, or that end would
// take away the variable they have just made.
int curvature_action(int s, int choice)
{
    SurfaceRecord& r = surface_table[s];
    int e = 0;
    switch (choice) {
    case 1: e = run("PK CV"); break;
    case 2: e = run("PK CVM"); break;
    case 3: e = run_with_values("PU", kArgSolveValue); break;
    case 4: e = run_with_values("PUC", kArgSolveValue); break;
    case 8: e = run_with_values("PI", kArgSolveValue); break;
    case 9: e = run_with_values("PIC", kArgSolveValue); break;
    case 10: e = run("AL"); break;
    case 11: e = run("ALC"); break;
    case 5:
        // This kind is reset directly in the record; the command that follows runs on every
        // surface but the object.
        if (r.curvature_solve_kind == kCurvatureRTF)
            r.curvature_solve_kind = kCurvatureGiven;
        if (s > 0)
            e = run("CSD");
        break;
    case 20: case 21: case 22:
        // CSD runs before the variable is added, and its failure ends the action with no variable
        // made.
        if (s > 0 && (e = run("CSD")))
            return e;
        e = add_variable(choice == 22 ? 1 : 0, "CV");
        if (e == 0 && choice == 21)
            e = run("VSE UPD");
        return e;
    default: return 0;
    }
    // Only a successful command costs the surface its variable; after a refused or cancelled
    // question it stays.
    if (e == 0 && surface_table[s].curvature_is_variable)
        remove_variable(s, kVariableCurvature);
    return e;
}

// Built like curvature_action: solve choices end in the removal of the thickness variable,
// variable choices return early. The focus choices also return early and leave the variable in
// place.
int thickness_action(int s, int choice)
{
    int e = 0;
    switch (choice) {
    case 1: e = run("PK TH"); break;
    case 2: e = run("PK THM"); break;
    case 3: e = run("PK LN"); break;
    case 4: e = run("PK LNM"); break;
    case 5: e = run_with_values("PY", kArgSolveValue); break;
    case 6: e = run_with_values("PYC", kArgSolveValue); break;
    case 7: if (s > 0) e = run("TSD"); break;
    case 9: e = run_with_values("ET", kArgSolveValue, kArgEdgeThickness); break;
    case 20: case 21: case 22: {
        if (s > 0 && (e = run("TSD")))
            return e;
        double lower = 0, upper = 0;
        // The image surface, and a lens without optimization conditions, get the bounds 0 and 0.
        if (s != lens.image_surface) {
            const OptConditions* c = lens.opt_conditions;
            if (c) {
                lower = surface_table[s].air_space ? c->omna : c->omng;
                upper = surface_table[s].air_space ? c->omxa : c->omxg;
            }
            // The same rule as in var_vary_all: reflections are counted up to and including this
            // surface, and after an odd number the range is mirrored. Behind one mirror, 1 to 10
            // becomes -10 to -1.
            int reflections = 0;
            for (int k = 1; k <= s; ++k)
                reflections += surface_table[k].medium_kind == kMediumMirror || surface_table[k].total_internal_reflection;
            if (reflections % 2 == 1) {
                const double l = lower;
                lower = -upper;
                upper = -l;
            }
        }
        char bounds[80];
        // The leading space separates the bounds from the item name that add_variable writes
        // before them.
        std::snprintf(bounds, sizeof bounds, " %.8e %.8e", lower, upper);
        e = add_variable(choice == 22 ? 1 : 0, "TH", bounds);
        if (e == 0 && choice == 21)
            e = run("VSE UPD");
        return e;
    }
    case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107: case 108: {
        // The focus command runs with its own argument; the running command is kept around it.
        ArgumentCell cell;
        cell.type = kTypeInt;
        cell.value.i = choice;
        // The cell and the vector are locals, so the globals must be set back before this case
        // returns.
        ArgumentCell* vector[1] = {&cell};
        ArgumentCell** saved_vector = arg_vector;
        const int saved_count = arg_count, saved_row = current_command;
        arg_vector = vector;
        arg_count = 1;
        current_command = 836;
        // Without a registered handler the choice does nothing and reports success.
        CommandHandler focus = handler_entry(handler_id::adjust_focus);
        e = focus ? focus() : 0;
        arg_vector = saved_vector;
        arg_count = saved_count;
        current_command = saved_row;
        return e;
    }
    default: return 0;
    }
    if (e == 0 && surface_table[s].thickness_is_variable)
        remove_variable(s, kVariableThickness);
    return e;
}

int glass_action(int s, int choice)
{
    // Read before the medium changes, because the clean-up at the end asks how the surface was
    // before.
    const bool was_variable = surface_table[s].glass_is_variable != 0;
    glass_resolve_needed = 1;
    int e = 0;
    bool glass_changed = true;
    switch (choice) {
    case 0: return open_table_glass_sheet();
    case 1: e = set_glass(s, kMediumAir, "AIR       ", 0); break;
    case 2:
        // Catalog number 2 - 100 names no catalog.
        format_message_string(kMsgNoCatalogTwo);
        return kMsgFormatted;
    case 3: e = model_glass_choice(s); break;
    case 4: case 30:
        // The object surface cannot be made a mirror.
        if (s == 0) {
            format_message_string(kMsgObjectSurface);
            return kMsgFormatted;
        }
        e = set_glass(s, kMediumMirror, choice == 4 ? "REFLECT" : "REFL_HATCH", 0);
        if (e == 0) e = setup_result();
        break;
    case 5: {
        int n = 0;
        if ((e = surface_question(1058, &n)))
            return e;
        // As with apertures, the glass must come from an earlier surface, and a mirror cannot be
        // picked up.
        if (n < 0 || n >= lens.current_surface) {
            format_message_string(-662, {fmt_int(lens.current_surface)});
            return kMsgFormatted;
        }
        if (surface_table[n].medium_kind == kMediumMirror) {
            format_message_string(-874, {fmt_int(lens.current_surface)});
            return kMsgFormatted;
        }
        char name[kGlassNameLength + 1];
        // The setter receives a copy of the name, not a pointer into the record of the other
        // surface.
        std::snprintf(name, sizeof name, "%s", surface_table[n].glass_name);
        e = set_glass(s, kMediumGlassPickup, name, n);
        if (e == 0) e = setup_result();
        break;
    }
    case 8: offer_catalog_glass(s, -1); e = setup_result(); break;
    case 20: case 21: case 22:
        glass_changed = false;
        // Index and dispersion can vary only on a model glass; on other media these choices
        // quietly do nothing.
        if (!model_glass(s))
            return 0;
        e = add_variable(choice == 22 ? 1 : 0, "RN");
        if (e == 0 && choice == 21) e = run("VSE UPD");
        return e;
    case 23: case 24: case 25:
        glass_changed = false;
        if (!model_glass(s))
            return 0;
        // The index is added first and the dispersion follows as the next variable, since
        // add_variable counts the variables again each time. If the index is refused, the
        // dispersion is not tried.
        e = add_variable(choice == 25 ? 1 : 0, "RN");
        if (e == 0) e = add_variable(choice == 25 ? 1 : 0, "DN");
        if (e == 0 && choice == 24) e = run("VSE UPD");
        return e;
    default:
        // The hundreds tell the two catalog ranges apart: 103 opens the glass list of catalog 3,
        // while 203 offers a glass of catalog 3 for this surface.
        if (choice >= 100 && choice <= 110) {
            return open_catalog_glass_list(choice - 100);
        } else if (choice >= 200 && choice <= 211) {
            offer_catalog_glass(s, choice - 200);
            e = setup_result();
        } else {
            return 0;
        }
        break;
    }
    // Index and dispersion variables lose their meaning once the surface has left the model glass.
    // A change from one model glass to another keeps them.
    if (glass_changed && was_variable && !model_glass(s)) {
        remove_variable(s, 5);
        remove_variable(s, 6);
    }
    return e;
}

// Entry for all the popup rows: the running command's row selects the kind of cell, and its first
// argument is the choice. The current surface is checked once here, so the actions can index the
// surface table directly.
int cell_action_command()
{
    if (!argument_present(0) || argument_type(0) != 1) {
        format_message_string(kMsgChoiceNeeded);
        return kMsgFormatted;
    }
    const int choice = argument_int(0);
    const int s = lens.current_surface;
    if (!surface_in_lens(s))
        return 0;
    switch (current_command) {
    case kRowAperture: return aperture_action(s, choice);
    case 634: case 635: case 636: return curvature_action(s, choice);
    case 637: case 638: case 639: return thickness_action(s, choice);
    case 640: case 641: return glass_action(s, choice);
    case kRowCoordinatePickup: {
        if (choice > 0) {
            int n = 0;
            int e = surface_question(1058, &n);
            if (e)
                return e;
            // Choice 2 runs PK TDM, the other positive choices PK TD; zero or less cuts the link
            // in the record directly.
            return runf(choice == 2 ? "PK TDM %d" : "PK TD %d", n);
        }
        if (CoordinateRecord* c = surface_table[s].coordinates) {
            c->link_surface = 0;
            c->pickup_sign = 0;
        }
        return 0;
    }
    case kRowGlobalCoordinatesSheet: {
        if (choice > 0) {
            int n = 0;
            int e = surface_question(1207, &n);
            if (e)
                return e;
            return runf("GC %d", n);
        }
        // Without a coordinate record there is nothing to drop, and the command is not run.
        if (surface_table[s].coordinates)
            return run("GCD");
        return 0;
    }
    default: return 0;
    }
}

}  // namespace vr

namespace vr {

// Makes the removal available outside this file. A surface without such variables is left as it
// is.
void remove_model_glass_variables(int surface)
{
    remove_variable(surface, 5);
    remove_variable(surface, 6);
}

// Mirrors the choices that the action functions act on, row by row. A choice added to one of their
// switches has to be added here too, or it will be reported as not handled.
bool cell_action_handles(int row, int choice)
{
    switch (row) {
    case kRowAperture:
        return (choice >= 0 && choice <= 6) || choice == 10;
    case 634: case 635: case 636:
        return (choice >= 1 && choice <= 5) || (choice >= 8 && choice <= 11) || (choice >= 20 && choice <= 22);
    case 637: case 638: case 639:
        return (choice >= 1 && choice <= 7) || choice == 9 || (choice >= 20 && choice <= 22) ||
               (choice >= 100 && choice <= 108);
    case 640: case 641:
        // Choice 2 is refused with a message of its own.
        return (choice >= 0 && choice <= 5) || choice == 8 || choice == 30 || (choice >= 20 && choice <= 25) ||
               (choice >= 100 && choice <= 110) || (choice >= 200 && choice <= 211);
    // These rows look only at the sign and value of the choice, so no number is excluded.
    case kRowCoordinatePickup: case kRowGlobalCoordinatesSheet:
        return true;
    default:
        return false;
    }
}

}  // namespace vr
