#include "framework/command/handler_table.h"

#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"

namespace vr {

const char* const handler_names[kHandlerCount] = {
    "graphics_menu_states", "text_menu_states", "spreadsheet_menu_states", "cdb_list_field_values",
    "cdb_mark_file_options", "cdb_mark_column_options", "cdb_list_group_entries", "cdb_list_columns",
    "cdb_list_slots", "cdb_list_column_widths", "cdb_list_column_visibility", "cdb_list_decimals",
    "output_history_value", "output_history_count", "misc_command", "edit_command",
    "window_command", "print_command", "plot_and_hook_command", "set_text_attribute",
    "draw_command", "polyline_command", "update_window", "update_all_windows",
    "zoom_command", "wait_for_graphics_click", "picture_sequence_command", "graphics_movie_command",
    "history_command", "command_prompt_loop", "run_script_procedure", "timer_command",
    "string_command", "dll_command", "math_command", "rounding_command",
    "sort_index_command", "fft_command", "solve_linear_command", "matrix_product_command",
    "interpolate_command", "contour_plot_command", "surface_plot_command", "spline_command",
    "table_interpolation_command", "file_io_command", "file_read_command", "window_layout_command",
    "help_topic_command", "confirm_command", "cdb_command", "cdb_list_file_column",
    "cdb_path_command", "list_lens_catalogs", "aperture_menu", "curvature_menu",
    "refresh_choices_375", "folder_choice_list_command", "file_choice_list_command", "glass_menu",
    "refresh_choices_609", "curvature_menu_3", "thickness_menu_2", "list_layout_files",
    "element_list_menu", "special_popup_menu", "refresh_choices_750", "refresh_choices_757",
    "general_menu", "curvature_menu_2", "glass_menu_2", "thickness_menu_3",
    "refresh_choices_994", "refresh_choices_997", "refresh_choices_999", "refresh_choices_1003",
    "build_special_menu", "thickness_menu", "var_item_names_command", "set_preference_command",
    "settings_command", "command_arguments_sheet", "show_preference_command", "preference_real_value",
    "preference_int_value", "preference_flag_value", "lens_setup_command", "startup_open_command",
    "surface_glass_name_value", "surface_text_value", "title_line_value", "select_lens_catalog_command",
    "sheet_request_command", "show_about_box", "set_status_bar_items", "set_status_bar_items_swapped",
    "ray_trace_speed_test_command", "file_command", "new_lens_command", "edit_file_or_revert_command",
    "lens_text_directory_command", "print_plot_destination_command", "print_plot_setup_command", "list_image_files",
    "list_lens_data_by_code", "current_wavelength_command", "list_special_command", "list_operating_conditions",
    "list_lens_command", "aberration_listing_command", "paraxial_constants_command", "scale_lens_command",
    "paraxial_or_aberration_command", "aberration_table_command", "open_paraxial_setup_sheet", "open_gaussian_beam_sheet",
    "paraxial_setup_listing_command", "astigmatic_beam_command", "surface_text_command", "surface_value_command",
    "surface_glass_command", "surface_compound_command", "pickup_on_surface_command", "general_data_command",
    "insert_delete_surface_command", "wavelength_command", "surface_tolerance_command", "operating_conditions_command",
    "reverse_command", "invert_range_command", "open_lens_catalog_command", "group_command",
    "draw_conditions_command", "opt_conditions_command", "ray_set_conditions_command", "lens_entry_command",
    "surface_sheet_command", "open_system_sheet", "open_wavelength_sheet", "open_element_defaults_sheet",
    "open_element_drawing_command", "reset_element_drawings", "extend_lens_command", "end_lens_entry_command",
    "surface_data_command", "set_element_drawing_defaults", "set_element_drawing", "glass_command",
    "variable_command", "cell_action_command", "open_special_sheet", "surface_pickup_command",
    "solve_command", "toric_curvature_command", "coordinates_command", "lens_module_command",
    "surface_drawing_command", "asphere_coefficient_command", "grin_command", "hologram_command",
    "asphere_command", "spline_table_command", "diffractive_command", "special_aperture_command",
    "perfect_lens_command", "glass_catalog_command", "glass_catalog_command_entry", "private_glass_command",
    "private_glass_command_entry", "object_point_command", "single_ray_command", "ray_fan_listing_command",
    "trace_ray_arrays_command", "ope_command", "ope_command_body", "ope_list_command",
    "ope_open_sheet", "var_open_sheet", "var_list_command", "var_command",
    "var_vary_all_command", "var_increments_command", "var_command_body", "var_vary_all_quiet_command",
    "opt_iterate_command", "adjust_focus", "spot_diagram_command", "spot_size_command",
    "spot_report_command", "spot_through_focus_command", "spot_ray_list_command", "geo_energy_dist_command",
    "geo_energy_aperture_command", "transfer_function_command", "zernike_fit_command", "zernike_fit_poly_command",
    "geo_spread_profile_command", "spot_conditions_sheet_command", "spot_size_front_command", "spot_analysis_front_command",
    "print_ray_set_command", "psf_energy_report", "geo_lsf_report", "diff_lsf_report",
    "fiber_coupling_report", "fiber_coupling_alt_command", "field_point_sheet_command", "ray_fans_plot",
    "astigmatism_plot", "distortion_plot", "lateral_color_plot", "longitudinal_aberration_plot",
    "energy_mtf_plot", "geo_spread_plot", "geo_psf_plot", "geo_psf_profile_plot",
    "spot_display_plot", "spot_diagram_plot", "wavefront_plot_command", "ray_analysis_command",
    "spot_output_command", "spread_function_command", "mtf_command", "wavefront_command",
    "sw_open_setup_sheet", "sw_open_from_file", "spot_multi_plot", "psf_multi_plot",
    "report_wavefront_page", "report_ray_trace_page", "report_spot_page", "report_mtf_page",
    "report_psf_page", "report_graphics_command", "diff_psf_plot", "diff_spread_plot",
    "diff_energy_plot", "lsf_ked_plot", "geo_lsf_ked_command", "diff_lsf_ked_command",
    "energy_command", "psf_energy_command", "point_distance_command", "surface_sag_command",
    "diffractive_phase_command", "grin_index_command", "draw_lens_command", "draw_rays_command",
    "draw_lens_view_command", "draw_ray_sets", "export_dxf", "export_iges",
    "export_cad_command", "tol_list_surface_tolerances", "tol_open_surface_sheet", "tol_list_element_tolerances",
    "tol_open_element_sheet", "tol_sensitivity_command", "tol_inverse_sensitivity_command", "tol_command",
    "ray_source_command", "import_seq_keywords", "import_zmx_keywords", "import_other_keywords",
    "import_lns_keywords", "import_lens_file", "import_lens_file_dialog",
};

int handler_not_built()
{
    format_message_string(kNotBuiltMessage, {fmt_text(command_name(current_command))});
    return kShownMessage;
}

namespace {

struct NotBuiltTable {
    CommandHandler entries[kHandlerCount];
    NotBuiltTable()
    {
        for (CommandHandler& h : entries)
            h = handler_not_built;
    }
};
const NotBuiltTable not_built_table;

}  // namespace

const CommandHandler* handler_table = not_built_table.entries;

void install_handler_table(const CommandHandler* table)
{
    handler_table = table ? table : not_built_table.entries;
}

CommandHandler handler_entry(int n)
{
    if (n < 0 || n >= kHandlerCount)
        return nullptr;
    return handler_table[n];
}

}  // namespace vr
