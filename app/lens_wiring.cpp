/*
 * Fills the lens code's service table and the hook tables around it with functions and variable
 * addresses from the trace, drawing, optimizer, tolerance and file code, so that these parts reach
 * one another through pointers. install_lens_wiring looks up the preference indexes first, because
 * some slots are filled only if their preference exists. Small adapters such as sag_at fit a
 * neighbour's signature to a slot. What is stored runs later, and so sees the preferences, the
 * current command and the lens as they are at the call. The two functions that run command text
 * put back the global state they switch.
 */
#include "app/lens_wiring.h"

#include "app/startup_command.h"

#include <cstring>
#include <span>
#include <vector>

#include "framework/command/checked_format.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/windows/sheet_commands.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/evaluate/paraxial_setup_cells.h"
#include "optics/evaluate/wide_angle_aiming.h"
#include "optics/evaluate/ray_set.h"
#include "optics/files/change_detection.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/lens_file_writer.h"
#include "optics/files/lens_listings.h"
#include "optics/files/startup_lens.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/lens_text_values.h"
#include "optics/lens/lens_variables.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/drawing_points.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/status_bar_texts.h"
#include "optics/trace/paraxial_media.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"
#include "optics/trace/surface_sag.h"
#include "optics/files/lens_catalog_commands.h"
#include "framework/windows/graphics_context.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/element_drawing.h"
#include "optics/draw/element_drawing_sheets.h"
#include "optics/draw/lens_drawing.h"
#include "optics/optimize/optimizer_commands.h"
#include "optics/optimize/opt_tables.h"
#include "optics/optimize/opt_file_lines.h"
#include "optics/optimize/vary_all.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/sheets/lens_sheet.h"
#include "framework/windows/spreadsheet.h"
#include "optics/tolerance/sensitivity.h"
#include "optics/tolerance/tolerance_data.h"

namespace vr {

namespace {

// Preferences the lens code reads, looked up once by their names.
int pref_wavelength_default = -1;
// An index stays at -1 until install_lens_wiring has run, and also when no preference has the
// name; the slot that would use it is then not assigned.
int pref_weight_default = -1;
int pref_designer = -1;
int pref_glass_warnings = -1;
int pref_diagnostics = -1;

// Searches the descriptor table from the start and returns the index of the first exact,
// case-sensitive match, or -1 if there is none. Entries without a name are skipped, because strcmp
// must not get a null pointer.
int preference_number(const char* name)
{
    for (int n = 0; n < kPreferenceCount; ++n)
        if (pref_descriptors[n].name && std::strcmp(pref_descriptors[n].name, name) == 0)
            return n;
    return -1;
}

// The table sizes come from the preferences as they stand when the tables are made.
int lens_tables()
{
    // allocate_lens takes no sizes as arguments, so both limits are stored in the service table
    // before it is called.
    lens_services.max_surfaces = pref_int(kPrefMaxSurfaces);
    lens_services.max_wavelengths = pref_int(kPrefMaxWavelengths);
    return allocate_lens();
}

// Adapts surface_sag_normal to the service slot. A surface number outside the lens returns 1
// before the surface table is indexed, and *z is then left untouched. Otherwise *z is written even
// when the point is reported as outside, so the caller has to look at the return value before
// using the height.
int sag_at(int surface, double x, double y, double* z)
{
    if (!surface_in_lens(surface)) return 1;
    SagPoint p{};
    surface_sag_normal(surface_table[surface], x, y, p);
    *z = p.z;
    return p.outside;
}

// Lens setup asks for the axial index of a gradient medium at the first wavelength.
int axial_grin_index(int surface, double z, double* index)
{
    return grin_index_at(surface, 0, 0.0, 0.0, z, *index);
}

// Like axial_grin_index it looks on the axis, with x and y both 0, but the caller chooses the
// wavelength instead of getting index 0.
int paraxial_grin_index(int surface, int wavelength, double z, double* index)
{
    return grin_index_at(surface, wavelength, 0.0, 0.0, z, *index);
}

}  // namespace

// END runs only if LEN NEW returned 0, and the first non-zero code is the one returned. The output
// flag is put back on the failure path too; if output was already off at the start, it stays off.
int enter_blank_lens()
{
    const std::uint8_t was = pref_flag(kPrefOutputEnabled);
    set_pref_flag(kPrefOutputEnabled, 0);
    int r = execute_command_string("LEN NEW", 0);
    if (r == 0) r = execute_command_string("END", 0);
    if (was) set_pref_flag(kPrefOutputEnabled, 1);
    return r;
}

// Names at or above this value are the user's procedures (functions of the command language).
constexpr int kUserProcedureValue = 8191;

// A user procedure run from the lens code ("opc_init" after a new lens): the running command's
// row and arguments are the caller's, so they are kept, and the procedure gets a vector of its own.
int run_user_procedure(const char* name)
{
    // Only the pointer to the caller's vector is kept, not a copy of its cells; the cells stay
    // where they are while the procedure works in another array.
    const int saved_command = current_command;
    const int saved_count = arg_count;
    ArgumentCell** const saved_vector = arg_vector;
    // The braces set the whole array to null, so the procedure starts without left-over arguments.
    ArgumentCell* fresh[kMaxArguments] = {};
    arg_vector = fresh;
    arg_count = 0;
    const int r = execute_command_string(name, 1);
    // Restored whether the command succeeded or returned an error. The fresh array lives in this
    // stack frame, so arg_vector has to leave it before the function returns.
    current_command = saved_command;
    arg_count = saved_count;
    arg_vector = saved_vector;
    return r;
}

// Needs the preference descriptors and their names in place, since it searches them at once. Apart
// from those lookups and the two bind calls it only stores pointers, so a slot may refer to
// something that start-up sets up later.
void install_lens_wiring()
{
    pref_wavelength_default = preference_number("Wavelength_default");
    pref_weight_default = preference_number("Weight_default");
    pref_designer = preference_number("Designer");
    pref_glass_warnings = preference_number("Glass_warning_messages");
    pref_diagnostics = preference_number("Diagnostic_output");

    LensServices& s = lens_services;
    // With an index of -1 the slot keeps its earlier value instead of getting a function that
    // would read a preference at -1. The lambdas take the index from a file-level variable because
    // a lambda with captures does not convert to a plain function pointer.
    if (pref_wavelength_default >= 0)
        s.wavelength_default = [](int i) { return pref_real(pref_wavelength_default, i); };
    if (pref_weight_default >= 0)
        s.weight_default = [](int i) { return pref_real(pref_weight_default, i); };
    if (pref_designer >= 0)
        s.designer = []() -> const char* { return pref_string(pref_designer); };
    // Setting the name also retitles the main window; the same name again changes nothing.
    s.set_lens_file_name = [](const char* text) {
        // A null argument counts as an empty name. A stored name that is null counts as different
        // from every text, so even the empty name is then written once.
        const char* now = pref_string(kPrefLensFile);
        if (!text) text = "";
        if (!now || std::strcmp(now, text) != 0) set_pref_string(kPrefLensFile, text);
    };
    if (pref_glass_warnings >= 0)
        s.glass_warnings = [] { return pref_flag(pref_glass_warnings) != 0; };
    if (pref_diagnostics >= 0)
        s.diagnostics_on = [] { return pref_flag(pref_diagnostics) != 0; };
    // Reads the application's text at each call, so a version text set after the wiring is still
    // seen.
    s.version_text = [] { return application_hooks.version_text; };

    // The comparison includes the limit: a lookup result of 8190 gives false, 8191 gives true.
    s.user_procedure_defined = [](const char* name) { return lookup_name(name) >= kUserProcedureValue; };
    s.run_user_procedure = run_user_procedure;

    s.beep = beep;
    s.command_name = command_name;
    s.output_real = output_real;
    s.format_real = [](double v) { return format_real(v, 2, 0); };

    s.surface_sag = sag_at;
    s.surface_points_distance = surface_points_distance;
    // The same function was already put here at load time by the initializer in
    // app/frame_services.cpp, so this assignment leaves the slot unchanged.
    s.tilt_matrix = tilt_matrix;
    s.compute_global_coordinates = compute_global_coordinates;
    s.rebase_surface_decenter = rebase_surface_decenter;
    s.grin_index_at = axial_grin_index;
    // The next three slots hold addresses, so the lens code works with the current values and not
    // with copies taken during the wiring.
    s.entrance_pupil_radius = &entrance_pupil_radius;
    s.fast_trace_enabled = &fast_trace_enabled;
    s.aiming_valid = &aiming_valid;
    s.setup_ray_aiming = setup_ray_aiming;
    s.reset_neighbours_for_new_lens = [] {
        reset_object_point();
        // The beam defaults are not set here; the flag only marks them as still to be done.
        beam_defaults_pending = true;
        tol_free_compensator_arrays();
        tol_free_results();
        reset_element_drawing_defaults();
    };
    s.free_element_drawing = free_element_drawing_record;
    lens_file_writer_hooks.element_drawing_defaults = write_element_drawing_defaults;
    lens_file_writer_hooks.element_drawing = write_element_drawing_lines;
    s.default_spot_conditions = default_spot_conditions;
    s.default_draw_conditions = default_draw_conditions;
    s.ray_fan_rows = draw_conditions_row_count;
    lens_file_writer_hooks.draw_conditions = write_draw_conditions;
    startup_hooks.lensdraw_init = lensdraw_init;
    // The lens drawing's regenerate record goes into the current window's recorded command.
    lens_drawing_hooks.record_regenerate = record_lens_regenerate;
    // A window's redraw hands the point current before it back through the Trr_ variables.
    graphics_hooks.before_recorded_text = store_object_point_in_trr_variables;
    // The header button of an evaluation's argument sheet pushes the ray-set conditions sheet.
    spreadsheet_hooks.open_ray_set_conditions = [] { return open_spot_conditions_sheet(false); };
    spreadsheet_hooks.open_drawing_conditions = open_draw_conditions_sheet;
    // An element's drawing data open in the element sheet.
    lens_drawing_hooks.open_element_sheet = open_element_sheet;
    lens_drawing_hooks.dashed_surface = lens_sheet_dashed_surface;
    // A command sheet's "trr;" record starts from the stored object point.
    command_sheet_hooks.object_point = [](double p[5]) {
        // The y member comes before the x member in both pairs: p[0] is fby, p[1] is fbx, p[3] is
        // fyrf and p[4] is fxrf. The parameter is really a pointer, so the caller has to supply
        // room for five doubles.
        const double v[5] = {object_point.fby, object_point.fbx, object_point.fbz, object_point.fyrf, object_point.fxrf};
        for (int i = 0; i < 5; ++i) p[i] = v[i];
    };
    // Numbers 300 to 315, both ends included, belong to the optimizer's conditions, which ignore i
    // and j. Others, such as 299 or 316, go to the spot conditions together with both indexes.
    s.condition_item_address = [](int number, int i, int j) -> void* {
        if (number >= 300 && number <= 315) return opt_condition_address(number);
        return spot_condition_item_address(number, i, j);
    };
    s.opt_default_conditions = opt_new_lens_conditions;
    s.opt_variable_count = opt_variable_count_hook;
    s.opt_variable = opt_variable_hook;
    s.surface_inserted = opt_surface_inserted;
    s.surface_deleted = opt_surface_deleted;
    s.surfaces_reversed = opt_surfaces_reversed;
    s.refresh_lens_sheet = refresh_lens_sheet;
    lens_file_writer_hooks.opt_conditions = opt_write_conditions;
    lens_file_writer_hooks.variables = var_write_file_block;
    lens_file_writer_hooks.operands = [] { ope_write_file_block(); };
    s.tolerance_default = tol_default_value;
    s.tolerance_index_table = tol_index_table;
    lens_file_writer_hooks.tolerances = tol_write_surface_lines;

    // The slot has the same name as the one in lens_services but another signature: this one takes
    // a wavelength, so it gets the paraxial adapter and not the axial one.
    paraxial_services.grin_index_at = paraxial_grin_index;
    paraxial_services.lens_setup = lens_setup;
    trace_hooks.print_failure = print_ray_failure;
    // Reads the variable at the time of the trace, so it follows the changes run_user_procedure
    // makes and undoes.
    trace_hooks.command_row = [] { return current_command; };
    trace_hooks.wide_angle_start = start_ray_wide_angle;
    trace_hooks.scale_drawing_distances = scale_draw_distances;
    trace_hooks.set_point_slot = set_point_slot;

    bind_lens_variables();
    interpreter_hooks.lens_item_address = lens_item_address;
    bind_optimizer_variables();
    s.variable_table_address = variable_table_address;

    // Stored and not called here: lens_tables reads the size preferences when start-up asks for
    // the allocation, not while the wiring runs.
    startup_hooks.allocate_lens = lens_tables;
    startup_hooks.bind_general_data_items = bind_general_data_items;
    startup_hooks.end_lens_entry = end_lens_entry_command;
    // Answers 0 while there is no surface table, so the question can be asked before the lens has
    // been allocated.
    startup_hooks.image_surface = [] { return surface_table ? lens.image_surface : 0; };
    startup_hooks.alloc_ray_set = alloc_ray_set;
    lens_file_writer_hooks.spot_conditions = write_spot_conditions;
    preference_hooks.resize_ray_set = resize_ray_set;
    // The same function also goes into the file commands' table below, so both places ask about
    // unsaved changes in the same way.
    startup_hooks.prompt_save_changes = prompt_save_changes;
    lens_file_command_hooks.prompt_save_changes = prompt_save_changes;
    lens_file_command_hooks.add_recent_file = mru_add;
    lens_file_command_hooks.reset_object_point = reset_object_point;
    lens_file_command_hooks.lens_sheet_open = [] { return lens_sheet.open; };
    lens_file_command_hooks.open_lens_sheet = open_surface_sheet;
    startup_hooks.load_lens_catalog = load_startup_lens_catalog;
    preference_hooks.lens_title = []() -> const char* { return lens.title; };
    s.list_whole_lens = list_whole_lens;
    listing_hooks.ray_set_apodization = spot_apodization_settings;
    application_hooks.status_texts = status_bar_texts;
}

}  // namespace vr
