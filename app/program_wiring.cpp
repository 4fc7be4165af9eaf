// The check that the program's wiring leaves no hook or service empty by accident: every slot
// of the neighbour tables, and whether app/ fills it.
#include "app/program_wiring.h"

#include "app/command_wiring.h"
#include "app/file_command_wiring.h"
#include "app/handler_table.h"
#include "app/lens_wiring.h"
#include "app/window_wiring.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/builtin_call.h"
#include "framework/command/command_line.h"
#include "framework/command/system_commands.h"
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
#include "framework/windows/sliders.h"
#include "framework/windows/text_views.h"
#include "framework/command/sheet_hooks.h"
#include "framework/windows/sheet_commands.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/mouse_input.h"
#include "framework/command/system_commands.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/lens_listings.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/paraxial_media.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/scale_lens.h"

namespace vr {

// A new slot in a table fails to build here until it is listed below.
static_assert(sizeof(LensServices) == 40 * sizeof(void*) + 2 * sizeof(int), "a slot added to LensServices: fill it in app/ and list it here");
// The check works because the table holds nothing but pointers, so its size is the slot count
// times the pointer size. With 8-byte pointers two slots make 16 bytes; a third makes 24 and stops
// the build. Both slots are filled by install_lens_wiring.
static_assert(sizeof(ParaxialServices) == 2 * sizeof(void*), "a slot added to ParaxialServices: fill it in app/ and list it here");
// The lens wiring fills these five slots, one of them with a lambda that returns the current
// command's row.
static_assert(sizeof(TraceHooks) == 5 * sizeof(void*), "a slot added to TraceHooks: fill it in app/ and list it here");
// The command wiring supplies spreadsheet_level_open, which is true while the sheet level count is
// above zero.
static_assert(sizeof(ButtonHooks) == 5 * sizeof(void*), "a slot added to ButtonHooks: fill it in app/ and list it here");
// Here open_help comes from the command wiring and status_texts from the lens wiring. The version
// text needs its own line in the list, because the lens service of that name is a function that
// merely returns it: the function can be present while the text is still null.
static_assert(sizeof(ApplicationHooks) == 6 * sizeof(void*), "a slot added to ApplicationHooks: fill it in app/ and list it here");
// Eight of the thirteen come from the lens wiring, among them the allocation of the lens and the
// save prompt. store_window_placements may be empty as far as the display rescue goes, which tests
// it before calling.
static_assert(sizeof(StartupHooks) == 13 * sizeof(void*), "a slot added to StartupHooks: fill it in app/ and list it here");
// Five slots are filled by the command wiring and two, for the argument dialog, by
// install_dialog_wiring.
static_assert(sizeof(PromptHooks) == 8 * sizeof(void*), "a slot added to PromptHooks: fill it in app/ and list it here");
// The command wiring fills five of these: the message line, the box, the plotted text, the
// graphics text and the refresh.
static_assert(sizeof(OutputViewHooks) == 10 * sizeof(void*), "a slot added to OutputViewHooks: fill it in app/ and list it here");
// Shared by two installers: the pens and the test glasses come from the command wiring, the
// ray-set resize and the lens title from the lens wiring.
static_assert(sizeof(PreferenceHooks) == 8 * sizeof(void*), "a slot added to PreferenceHooks: fill it in app/ and list it here");
// The one slot takes text and then kind, while confirm_message takes them the other way round, so
// it is filled with a lambda that swaps them.
static_assert(sizeof(ReportHooks) == 1 * sizeof(void*), "a slot added to ReportHooks: fill it in app/ and list it here");
// Filled from two sides: five slots by the lens wiring and four by the file command wiring, 5 + 4
// = 9. A new slot belongs in whichever of the two can reach its function.
static_assert(sizeof(LensFileCommandHooks) == 9 * sizeof(void*), "a slot added to LensFileCommandHooks: fill it in app/ and list it here");
// Eight slots come from the command wiring and before_recorded_text from the lens wiring. Some of
// the eight are lambdas that do nothing, such as activate_window; they still count as filled,
// since the list tests only for null.
static_assert(sizeof(GraphicsHooks) == 9 * sizeof(void*), "a slot added to GraphicsHooks: fill it in app/ and list it here");
// The command wiring fills the whole table, mostly with functions of the spreadsheet engine stored
// directly.
static_assert(sizeof(SheetHooks) == 15 * sizeof(void*), "a slot added to SheetHooks: fill it in app/ and list it here");
// Seven of the eight are listed under this table's heading below; the eighth, save_window_bitmap,
// stands further down among the spreadsheet and system command slots. Count it in when comparing
// the list with this number.
static_assert(sizeof(CommandLineHooks) == 8 * sizeof(void*), "a slot added to CommandLineHooks: fill it in app/ and list it here");
// Four of the nine come from the command wiring: recompile, open_first_windows, page_restart and
// command_line_done.
static_assert(sizeof(MainLoopHooks) == 9 * sizeof(void*), "a slot added to MainLoopHooks: fill it in app/ and list it here");
// Filled by the lens wiring right after it has bound the lens variables.
static_assert(sizeof(InterpreterHooks) == 1 * sizeof(void*), "a slot added to InterpreterHooks: fill it in app/ and list it here");
// The command wiring sets line_stored, which prints finished text lines to the program's output,
// and paint_sheet.
static_assert(sizeof(TextViewHooks) == 4 * sizeof(void*), "a slot added to TextViewHooks: fill it in app/ and list it here");
// This table is copied whole from kEngineBuiltinCalls, not slot by slot, so a new slot gets its
// function in that constant.
static_assert(sizeof(BuiltinCallHooks) == 8 * sizeof(void*), "a slot added to BuiltinCallHooks: fill it in app/ and list it here");
// Six of the seven stand under this table's heading in the list; open_context_menu comes after the
// system command slots.
static_assert(sizeof(SpreadsheetHooks) == 7 * sizeof(void*), "a slot added to SpreadsheetHooks: fill it in app/ and list it here");
static_assert(sizeof(ListingHooks) == 1 * sizeof(void*), "a slot added to ListingHooks: fill it in app/ and list it here");
// The lens wiring fills the three slots: the regenerate record, the dashed surface and the element
// sheet.
static_assert(sizeof(LensDrawingHooks) == 3 * sizeof(void*), "a slot added to LensDrawingHooks: fill it in app/ and list it here");
static_assert(sizeof(RecompileHooks) == 1 * sizeof(void*), "a slot added to RecompileHooks: fill it in app/ and list it here");
// The command wiring gives the row printing and the counter reset, and the dialog wiring gives the
// test for an open file dialog.
static_assert(sizeof(SliderHooks) == 5 * sizeof(void*), "a slot added to SliderHooks: fill it in app/ and list it here");
// Its single slot copies five numbers of the object point into the caller's array, in the order
// set by the lens wiring.
static_assert(sizeof(CommandSheetHooks) == 1 * sizeof(void*), "a slot added to CommandSheetHooks: fill it in app/ and list it here");
// dump_font_info comes from the dialog wiring. The eleven slots are listed among the spreadsheet
// ones, without a heading of their own.
static_assert(sizeof(SystemCommandHooks) == 11 * sizeof(void*), "a slot added to SystemCommandHooks: fill it in app/ and list it here");
// file_dialog_open asks the same question as the slider slot of that name, and both get a lambda
// testing the same variable.
static_assert(sizeof(MouseHooks) == 2 * sizeof(void*), "a slot added to MouseHooks: fill it in app/ and list it here");
static_assert(sizeof(ContextCommandHooks) == 4 * sizeof(void*), "a slot added to ContextCommandHooks: fill it in app/ and list it here");

// Fills the hook tables by running the installers in turn; main calls it before it tries the
// display and before win_main. The tables are global and the installers assign to them directly,
// so if two of them set the same slot, the later call decides. A new installer that is meant to
// replace a binding therefore has to come after the one that made it.
void install_program_wiring()
{
    init_text_views();
    install_program_handlers();
    install_command_wiring();
    // Looks up preferences by name while it runs, so the descriptor table must already hold its
    // names.
    install_lens_wiring();
    install_window_wiring();
    install_file_command_wiring();
}

// Takes a snapshot of the slots at the moment of the call, so it belongs after
// install_program_wiring. Before that, slots filled only by the installers show as empty, while
// lens_services.tilt_matrix is already set by its load-time initializer. The function passes no
// judgement: an empty slot is returned with false, and the caller decides whether that slot is
// allowed to be empty.
std::vector<WiringSlot> program_wiring_slots()
{
// A macro is needed because the slot's name is wanted as text, and a function would receive only
// its value. SLOT(report_hooks.confirm_message) becomes the string "report_hooks.confirm_message"
// and true once the hook is set. The comparison with nullptr suits function pointers and data
// pointers alike.
#define SLOT(slot) WiringSlot{#slot, (slot) != nullptr}
    // The entries are kept by hand, and their order need not follow the members of the tables. The
    // size checks above see only the number of slots, so a new slot needs both a higher count
    // there and a line here. Exchanging one slot for another leaves the size equal, but the line
    // with the removed name then no longer compiles.
    return {
        // LensServices
        SLOT(lens_services.wavelength_default),
        SLOT(lens_services.weight_default),
        SLOT(lens_services.designer),
        SLOT(lens_services.set_lens_file_name),
        SLOT(lens_services.glass_warnings),
        SLOT(lens_services.version_text),
        SLOT(lens_services.command_name),
        SLOT(lens_services.output_real),
        SLOT(lens_services.format_real),
        SLOT(lens_services.beep),
        SLOT(lens_services.surface_points_distance),
        SLOT(lens_services.surface_sag),
        SLOT(lens_services.compute_global_coordinates),
        SLOT(lens_services.grin_index_at),
        SLOT(lens_services.opt_variable_count),
        SLOT(lens_services.opt_variable),
        SLOT(lens_services.tilt_matrix),
        SLOT(lens_services.rebase_surface_decenter),
        SLOT(lens_services.setup_ray_aiming),
        SLOT(lens_services.entrance_pupil_radius),
        SLOT(lens_services.fast_trace_enabled),
        SLOT(lens_services.aiming_valid),
        SLOT(lens_services.diagnostics_on),
        SLOT(lens_services.user_procedure_defined),
        SLOT(lens_services.run_user_procedure),
        SLOT(lens_services.default_draw_conditions),
        SLOT(lens_services.opt_default_conditions),
        SLOT(lens_services.default_spot_conditions),
        SLOT(lens_services.reset_neighbours_for_new_lens),
        SLOT(lens_services.free_element_drawing),
        SLOT(lens_services.condition_item_address),
        SLOT(lens_services.variable_table_address),
        SLOT(lens_services.tolerance_index_table),
        SLOT(lens_services.ray_fan_rows),
        SLOT(lens_services.tolerance_default),
        SLOT(lens_services.surface_inserted),
        SLOT(lens_services.surface_deleted),
        SLOT(lens_services.surfaces_reversed),
        SLOT(lens_services.refresh_lens_sheet),
        SLOT(lens_services.list_whole_lens),
        // ParaxialServices
        SLOT(paraxial_services.grin_index_at),
        SLOT(paraxial_services.lens_setup),
        // TraceHooks
        SLOT(trace_hooks.command_row),
        SLOT(trace_hooks.print_failure),
        SLOT(trace_hooks.wide_angle_start),
        SLOT(trace_hooks.scale_drawing_distances),
        SLOT(trace_hooks.set_point_slot),
        // ButtonHooks
        SLOT(button_hooks.destroy_button),
        SLOT(button_hooks.delete_tool_tip),
        SLOT(button_hooks.button_corner),
        SLOT(button_hooks.run_menu_command),
        SLOT(button_hooks.spreadsheet_level_open),
        // ApplicationHooks
        SLOT(application_hooks.version_text),
        SLOT(application_hooks.product_name),
        SLOT(application_hooks.file_prefix),
        SLOT(application_hooks.exit_routine),
        SLOT(application_hooks.status_texts),
        SLOT(application_hooks.open_help),
        // StartupHooks
        SLOT(startup_hooks.allocate_lens),
        SLOT(startup_hooks.alloc_ray_set),
        SLOT(startup_hooks.lensdraw_init),
        SLOT(startup_hooks.bind_general_data_items),
        SLOT(startup_hooks.load_lens_catalog),
        SLOT(startup_hooks.set_window_geometry),
        SLOT(startup_hooks.end_lens_entry),
        SLOT(startup_hooks.prompt_save_changes),
        SLOT(startup_hooks.image_surface),
        SLOT(startup_hooks.create_windows),
        SLOT(startup_hooks.store_window_placements),
        SLOT(startup_hooks.print_setup_from_preferences),
        SLOT(startup_hooks.print_setup_to_preferences),
        // PromptHooks
        SLOT(prompt_hooks.prompt_for_input),
        SLOT(prompt_hooks.append_prompt_answer),
        SLOT(prompt_hooks.show_prompt_text),
        SLOT(prompt_hooks.clear_message_line),
        SLOT(prompt_hooks.preference_variable),
        SLOT(prompt_hooks.bar_label_changed),
        SLOT(prompt_hooks.argument_dialog_visible),
        SLOT(prompt_hooks.open_function_dialog),
        // OutputViewHooks
        SLOT(output_hooks.write_text_to_view),
        SLOT(output_hooks.view_line_width),
        SLOT(output_hooks.write_to_editor),
        SLOT(output_hooks.refresh_output),
        SLOT(output_hooks.redirect_output_to_editor),
        SLOT(output_hooks.draw_graphics_text),
        SLOT(output_hooks.show_message_line),
        SLOT(output_hooks.show_box),
        SLOT(output_hooks.plot_text),
        SLOT(output_hooks.message_window_visible),
        // PreferenceHooks
        SLOT(preference_hooks.set_pen_sequence),
        SLOT(preference_hooks.set_pen_width),
        SLOT(preference_hooks.resize_ray_set),
        SLOT(preference_hooks.read_test_glass_file),
        SLOT(preference_hooks.test_glass_count),
        SLOT(preference_hooks.lens_title),
        SLOT(preference_hooks.set_recent_file),
        SLOT(preference_hooks.build_pen_palette),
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
        SLOT(graphics_hooks.before_recorded_text),
        // LensFileCommandHooks
        SLOT(lens_file_command_hooks.prompt_save_changes),
        SLOT(lens_file_command_hooks.add_recent_file),
        SLOT(lens_file_command_hooks.reset_object_point),
        SLOT(lens_file_command_hooks.lens_sheet_open),
        SLOT(lens_file_command_hooks.open_lens_sheet),
        SLOT(lens_file_command_hooks.file_dialog),
        SLOT(lens_file_command_hooks.editor_text),
        SLOT(lens_file_command_hooks.set_editor_title),
        SLOT(lens_file_command_hooks.open_database),
        // SheetHooks
        SLOT(sheet_hooks.level_count),
        SLOT(sheet_hooks.serve_state),
        SLOT(sheet_hooks.cell_context),
        SLOT(sheet_hooks.accept_cell_entry),
        SLOT(sheet_hooks.switch_cell_edit),
        SLOT(sheet_hooks.cancel_cell_edit),
        SLOT(sheet_hooks.edit_or_accept_cell),
        SLOT(sheet_hooks.cell_key),
        SLOT(sheet_hooks.navigation_key),
        SLOT(sheet_hooks.run_cell_line),
        SLOT(sheet_hooks.repaint_edited_cell),
        SLOT(sheet_hooks.click),
        SLOT(sheet_hooks.cell_edit_mode),
        SLOT(sheet_hooks.cell_edit_marked),
        SLOT(sheet_hooks.timers_tick),
        // CommandLineHooks
        SLOT(command_line_hooks.reset_prompt),
        SLOT(command_line_hooks.toggle_option_item),
        SLOT(command_line_hooks.slider_direction),
        SLOT(command_line_hooks.window_direction),
        SLOT(command_line_hooks.window_holding_keyboard),
        SLOT(command_line_hooks.key_to_active_child),
        SLOT(command_line_hooks.zoom_graphics_key),
        // MainLoopHooks
        SLOT(main_loop_hooks.recompile),
        SLOT(main_loop_hooks.open_first_windows),
        SLOT(main_loop_hooks.page_restart),
        SLOT(main_loop_hooks.shutdown_windows),
        SLOT(main_loop_hooks.refresh_command_states),
        SLOT(main_loop_hooks.update_status_panes),
        SLOT(main_loop_hooks.translate_accelerator),
        SLOT(main_loop_hooks.show_tip_of_day),
        SLOT(main_loop_hooks.command_line_done),
        // RecompileHooks
        SLOT(recompile_hooks.rebuild_menus),
        // InterpreterHooks
        SLOT(interpreter_hooks.lens_item_address),
        // TextViewHooks
        SLOT(text_view_hooks.line_stored),
        SLOT(text_view_hooks.paint_sheet),
        SLOT(text_view_hooks.paint_glyph),
        SLOT(text_view_hooks.window_opened),
        // BuiltinCallHooks
        SLOT(builtin_call_hooks.call_builtin_command),
        SLOT(builtin_call_hooks.acquire_parameter),
        SLOT(builtin_call_hooks.store_parameter_value),
        SLOT(builtin_call_hooks.check_parameter_text),
        SLOT(builtin_call_hooks.show_value),
        SLOT(builtin_call_hooks.report_command_error),
        SLOT(builtin_call_hooks.run_error_hook),
        SLOT(builtin_call_hooks.string_preference_text),
        // SpreadsheetHooks
        SLOT(spreadsheet_hooks.print_tagged),
        SLOT(spreadsheet_hooks.show_argument_dialog),
        SLOT(spreadsheet_hooks.size_window),
        SLOT(spreadsheet_hooks.hide_window),
        SLOT(spreadsheet_hooks.open_ray_set_conditions),
        SLOT(spreadsheet_hooks.open_drawing_conditions),
        SLOT(command_sheet_hooks.object_point),
        SLOT(command_line_hooks.save_window_bitmap),
        SLOT(system_command_hooks.dump_font_info),
        SLOT(system_command_hooks.close_text_window),
        SLOT(system_command_hooks.activate_text_window),
        SLOT(system_command_hooks.activate_window),
        SLOT(system_command_hooks.clear_text_window),
        SLOT(system_command_hooks.show_window_entry),
        SLOT(system_command_hooks.show_editor),
        SLOT(system_command_hooks.print_editor),
        SLOT(system_command_hooks.arrange_icons),
        SLOT(system_command_hooks.write_hpgl_file),
        SLOT(system_command_hooks.set_text_title_suffix),
        SLOT(spreadsheet_hooks.open_context_menu),
        // MouseHooks
        SLOT(mouse_hooks.file_dialog_open),
        SLOT(mouse_hooks.open_graphics_menu),
        // ContextCommandHooks
        SLOT(context_command_hooks.open_spreadsheet_menu_at_centre),
        SLOT(context_command_hooks.open_text_menu_at_centre),
        SLOT(context_command_hooks.copy_text_to_clipboard),
        SLOT(context_command_hooks.copy_picture),
        // ListingHooks
        SLOT(listing_hooks.ray_set_apodization),
        // SliderHooks
        SLOT(slider_hooks.print_row),
        SLOT(slider_hooks.window_shown),
        SLOT(slider_hooks.click_pending),
        SLOT(slider_hooks.file_dialog_open),
        SLOT(slider_hooks.reset_compile_counters),
        // LensDrawingHooks
        SLOT(lens_drawing_hooks.record_regenerate),
        SLOT(lens_drawing_hooks.dashed_surface),
        SLOT(lens_drawing_hooks.open_element_sheet),
    };
#undef SLOT
}

}  // namespace vr
