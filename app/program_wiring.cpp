// The check that the program's wiring leaves no hook or service empty by accident: every slot
// of the neighbour tables and every loose hook the program has, and whether app/ fills it. A
// slot whose subsystem is not built yet stays empty on purpose and says which subsystem fills it.
#include "app/program_wiring.h"

#include "app/command_wiring.h"
#include "app/handler_table.h"
#include "app/lens_wiring.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/condition_registry.h"
#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/print_scan_commands.h"
#include "framework/command/program_entry.h"
#include "framework/command/prompting.h"
#include "framework/command/recompile.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/text_views.h"
#include "optics/files/lens_file_commands.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/paraxial_media.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/scale_lens.h"

namespace vr {

// A new slot in a table fails to build here until it is listed below.
static_assert(sizeof(LensServices) == 48 * sizeof(void*) + 2 * sizeof(int), "a slot added to LensServices: fill it in app/ and list it here");
static_assert(sizeof(ParaxialServices) == 2 * sizeof(void*), "a slot added to ParaxialServices: fill it in app/ and list it here");
static_assert(sizeof(TraceHooks) == 3 * sizeof(void*), "a slot added to TraceHooks: fill it in app/ and list it here");
static_assert(sizeof(ButtonHooks) == 5 * sizeof(void*), "a slot added to ButtonHooks: fill it in app/ and list it here");
static_assert(sizeof(ApplicationHooks) == 5 * sizeof(void*), "a slot added to ApplicationHooks: fill it in app/ and list it here");
static_assert(sizeof(StartupHooks) == 9 * sizeof(void*), "a slot added to StartupHooks: fill it in app/ and list it here");
static_assert(sizeof(PromptHooks) == 4 * sizeof(void*), "a slot added to PromptHooks: fill it in app/ and list it here");
static_assert(sizeof(OutputViewHooks) == 8 * sizeof(void*), "a slot added to OutputViewHooks: fill it in app/ and list it here");
static_assert(sizeof(PreferenceHooks) == 8 * sizeof(void*), "a slot added to PreferenceHooks: fill it in app/ and list it here");
static_assert(sizeof(ReportHooks) == 1 * sizeof(void*), "a slot added to ReportHooks: fill it in app/ and list it here");
static_assert(sizeof(LensFileCommandHooks) == 4 * sizeof(void*), "a slot added to LensFileCommandHooks: fill it in app/ and list it here");
static_assert(sizeof(GraphicsHooks) == 8 * sizeof(void*), "a slot added to GraphicsHooks: fill it in app/ and list it here");

void install_program_wiring()
{
    init_text_views();
    install_program_handlers();
    install_command_wiring();
    install_lens_wiring();
}

std::vector<WiringSlot> program_wiring_slots()
{
#define SLOT(slot) WiringSlot{#slot, (slot) != nullptr, nullptr}
#define NOT_BUILT(slot, filled_by) WiringSlot{#slot, (slot) != nullptr, filled_by}
    return {
        // LensServices
        SLOT(lens_services.wavelength_default),
        SLOT(lens_services.weight_default),
        SLOT(lens_services.designer),
        SLOT(lens_services.set_lens_file_name),
        SLOT(lens_services.glass_warnings),
        SLOT(lens_services.version_text),
        SLOT(lens_services.flag_test),
        SLOT(lens_services.flag_set),
        SLOT(lens_services.flag_clear),
        SLOT(lens_services.text_output_on),
        SLOT(lens_services.set_text_output),
        SLOT(lens_services.show_message),
        SLOT(lens_services.format_message),
        SLOT(lens_services.print_message),
        SLOT(lens_services.print_message_text),
        NOT_BUILT(lens_services.catalog_display_name, "the glass catalog names of the definitions"),
        SLOT(lens_services.print_text),
        SLOT(lens_services.command_name),
        SLOT(lens_services.output_real),
        SLOT(lens_services.format_real),
        SLOT(lens_services.beep),
        SLOT(lens_services.surface_points_distance),
        SLOT(lens_services.surface_sag),
        SLOT(lens_services.compute_global_coordinates),
        SLOT(lens_services.grin_index_at),
        NOT_BUILT(lens_services.opt_variable_count, "optimization"),
        NOT_BUILT(lens_services.opt_variable, "optimization"),
        SLOT(lens_services.tilt_matrix),
        SLOT(lens_services.rebase_surface_decenter),
        SLOT(lens_services.setup_ray_aiming),
        SLOT(lens_services.entrance_pupil_radius),
        SLOT(lens_services.fast_trace_enabled),
        SLOT(lens_services.aiming_valid),
        SLOT(lens_services.diagnostics_on),
        SLOT(lens_services.user_procedure_defined),
        SLOT(lens_services.run_user_procedure),
        NOT_BUILT(lens_services.default_draw_conditions, "drawing"),
        NOT_BUILT(lens_services.opt_default_conditions, "optimization"),
        SLOT(lens_services.default_spot_conditions),
        SLOT(lens_services.reset_neighbours_for_new_lens),
        NOT_BUILT(lens_services.free_element_drawing, "drawing"),
        SLOT(lens_services.condition_item_address),
        SLOT(lens_services.variable_table_address),
        NOT_BUILT(lens_services.tolerance_index_table, "tolerancing"),
        NOT_BUILT(lens_services.ray_fan_rows, "drawing"),
        NOT_BUILT(lens_services.tolerance_default, "tolerancing"),
        NOT_BUILT(lens_services.surface_inserted, "optimization and drawing"),
        NOT_BUILT(lens_services.surface_deleted, "optimization and drawing"),
        // ParaxialServices
        SLOT(paraxial_services.grin_index_at),
        SLOT(paraxial_services.lens_setup),
        // TraceHooks
        SLOT(trace_hooks.command_row),
        SLOT(trace_hooks.print_failure),
        SLOT(trace_hooks.wide_angle_start),
        // ButtonHooks
        NOT_BUILT(button_hooks.destroy_button, "the window system"),
        NOT_BUILT(button_hooks.delete_tool_tip, "the window system"),
        NOT_BUILT(button_hooks.button_corner, "the window system"),
        NOT_BUILT(button_hooks.run_menu_command, "the window system"),
        NOT_BUILT(button_hooks.spreadsheet_level_open, "spreadsheets"),
        // ApplicationHooks
        SLOT(application_hooks.version_text),
        SLOT(application_hooks.product_name),
        SLOT(application_hooks.file_prefix),
        SLOT(application_hooks.exit_routine),
        SLOT(application_hooks.status_texts),
        // StartupHooks
        SLOT(startup_hooks.allocate_lens),
        SLOT(startup_hooks.alloc_ray_set),
        NOT_BUILT(startup_hooks.lensdraw_init, "drawing"),
        SLOT(startup_hooks.bind_general_data_items),
        SLOT(startup_hooks.load_lens_catalog),
        NOT_BUILT(startup_hooks.set_window_geometry, "the window system"),
        SLOT(startup_hooks.end_lens_entry),
        SLOT(startup_hooks.prompt_save_changes),
        SLOT(startup_hooks.image_surface),
        // PromptHooks
        SLOT(prompt_hooks.prompt_for_input),
        SLOT(prompt_hooks.append_prompt_answer),
        SLOT(prompt_hooks.show_prompt_text),
        SLOT(prompt_hooks.clear_message_line),
        // OutputViewHooks
        SLOT(output_hooks.write_text_to_view),
        SLOT(output_hooks.view_line_width),
        NOT_BUILT(output_hooks.write_to_editor, "the text editor"),
        NOT_BUILT(output_hooks.refresh_output, "the text editor"),
        NOT_BUILT(output_hooks.redirect_output_to_editor, "the text editor"),
        SLOT(output_hooks.draw_graphics_text),
        SLOT(output_hooks.show_message_line),
        SLOT(output_hooks.show_box),
        // PreferenceHooks
        SLOT(preference_hooks.set_pen_sequence),
        SLOT(preference_hooks.set_pen_width),
        SLOT(preference_hooks.resize_ray_set),
        SLOT(preference_hooks.read_test_glass_file),
        SLOT(preference_hooks.test_glass_count),
        SLOT(preference_hooks.lens_title),
        NOT_BUILT(preference_hooks.set_recent_file, "the window system"),
        NOT_BUILT(preference_hooks.build_pen_palette, "the window system"),
        // ReportHooks
        SLOT(report_hooks.confirm_message),
        // GraphicsHooks
        SLOT(graphics_hooks.report_message),
        SLOT(graphics_hooks.set_state_bit),
        SLOT(graphics_hooks.activate_window),
        SLOT(graphics_hooks.is_active_window),
        SLOT(graphics_hooks.keep_recorded_command),
        SLOT(graphics_hooks.update_window_title),
        SLOT(graphics_hooks.sliders_window_open),
        SLOT(graphics_hooks.debug_print),
        // LensFileCommandHooks
        SLOT(lens_file_command_hooks.prompt_save_changes),
        SLOT(lens_file_command_hooks.add_recent_file),
        SLOT(lens_file_command_hooks.reset_object_point),
        NOT_BUILT(lens_file_command_hooks.save_as_dialog, "the file dialog"),
        // Loose hooks
        SLOT(reset_prompt_hook),
        SLOT(preference_variable_hook),
        SLOT(toggle_option_item),
        SLOT(open_help_hook),
        NOT_BUILT(argument_dialog_visible_hook, "the window system"),
        NOT_BUILT(open_function_dialog_hook, "the window system"),
        SLOT(plot_text_hook),
        NOT_BUILT(message_window_visible, "the window system"),
        NOT_BUILT(stale_user_files, "recompiling the definitions"),
        SLOT(recompile_hook),
        NOT_BUILT(rebuild_menus_hook, "the menus and button bars"),
        SLOT(open_first_windows),
        SLOT(page_restart_hook),
        SLOT(lens_item_address_hook),
        SLOT(text_window_line_sink),
        NOT_BUILT(scale_drawing_distances, "drawing"),
        NOT_BUILT(set_point_slot, "drawing"),
        SLOT(list_whole_lens_hook),
    };
#undef SLOT
#undef NOT_BUILT
}

}  // namespace vr
