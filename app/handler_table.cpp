// The program's handler table: every built-in command's handler by number. Entries of parts of
// the program not built yet fail with the not-available message naming the command; each is
// replaced here when its code arrives.
#include "app/handler_table.h"

#include "framework/command/array_commands.h"
#include "framework/command/file_commands.h"
#include "framework/command/handler_table.h"
#include "framework/command/history_commands.h"
#include "app/startup_command.h"
#include "framework/command/about.h"
#include "framework/command/command_line.h"
#include "framework/command/preferences.h"
#include "framework/command/pause_prompt.h"
#include "framework/command/program_entry.h"
#include "framework/command/print_scan_commands.h"
#include "framework/command/output_layer.h"
#include "framework/command/text_commands.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/asphere_commands.h"
#include "optics/lens/diffractive_commands.h"
#include "optics/lens/glass_catalog_commands.h"
#include "optics/lens/grin_commands.h"
#include "optics/lens/lens_text_values.h"
#include "optics/lens/numbered_surface_commands.h"
#include "optics/lens/operating_conditions.h"
#include "optics/lens/pickups.h"
#include "optics/lens/solve_command.h"
#include "optics/lens/surface_data_commands.h"
#include "optics/lens/surface_insert_command.h"
#include "optics/lens/wavelength_glass_commands.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/paraxial_commands.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_commands.h"

namespace vr {

namespace {

const CommandHandler program_handlers[kHandlerCount] = {
    handler_not_built,   //   0 graphics_menu_states
    handler_not_built,   //   1 text_menu_states
    handler_not_built,   //   2 spreadsheet_menu_states
    handler_not_built,   //   3 cdb_list_field_values
    handler_not_built,   //   4 cdb_mark_file_options
    handler_not_built,   //   5 cdb_mark_column_options
    handler_not_built,   //   6 cdb_list_group_entries
    handler_not_built,   //   7 cdb_list_columns
    handler_not_built,   //   8 cdb_list_slots
    handler_not_built,   //   9 cdb_list_column_widths
    handler_not_built,   //  10 cdb_list_column_visibility
    handler_not_built,   //  11 cdb_list_decimals
    output_history_value, //  12 output_history_value
    output_history_count, //  13 output_history_count
    quit_rows_command, //  14 misc_command
    handler_not_built,   //  15 edit_command
    handler_not_built,   //  16 window_command
    print_command,       //  17 print_command
    handler_not_built,   //  18 plot_and_hook_command
    handler_not_built,   //  19 set_text_attribute
    handler_not_built,   //  20 draw_command
    handler_not_built,   //  21 polyline_command
    handler_not_built,   //  22 update_window
    handler_not_built,   //  23 update_all_windows
    handler_not_built,   //  24 zoom_command
    handler_not_built,   //  25 wait_for_graphics_click
    handler_not_built,   //  26 picture_sequence_command
    handler_not_built,   //  27 graphics_movie_command
    history_command, //  28 history_command
    command_prompt_loop, //  29 command_prompt_loop
    handler_not_built,   //  30 run_script_procedure
    timer_command,       //  31 timer_command
    string_command,      //  32 string_command
    handler_not_built,   //  33 dll_command
    math_command,        //  34 math_command
    rounding_command,    //  35 rounding_command
    sort_index_command,  //  36 sort_index_command
    fft_command,         //  37 fft_command
    solve_linear_command, //  38 solve_linear_command
    matrix_product_command, //  39 matrix_product_command
    interpolate_command, //  40 interpolate_command
    handler_not_built,   //  41 contour_plot_command
    handler_not_built,   //  42 surface_plot_command
    handler_not_built,   //  43 spline_command
    table_interpolation_command, //  44 table_interpolation_command
    file_io_command,     //  45 file_io_command
    file_read_command,   //  46 file_read_command
    handler_not_built,   //  47 window_layout_command
    handler_not_built,   //  48 help_topic_command
    handler_not_built,   //  49 confirm_command
    handler_not_built,   //  50 cdb_command
    handler_not_built,   //  51 cdb_list_file_column
    handler_not_built,   //  52 cdb_path_command
    handler_not_built,   //  53 list_lens_catalogs
    handler_not_built,   //  54 aperture_menu
    handler_not_built,   //  55 curvature_menu
    handler_not_built,   //  56 refresh_choices_375
    folder_choice_list_command, //  57 folder_choice_list_command
    file_choice_list_command, //  58 file_choice_list_command
    handler_not_built,   //  59 glass_menu
    handler_not_built,   //  60 refresh_choices_609
    handler_not_built,   //  61 curvature_menu_3
    handler_not_built,   //  62 thickness_menu_2
    list_layout_files, //  63 list_layout_files
    handler_not_built,   //  64 element_list_menu
    handler_not_built,   //  65 special_popup_menu
    handler_not_built,   //  66 refresh_choices_750
    handler_not_built,   //  67 refresh_choices_757
    handler_not_built,   //  68 general_menu
    handler_not_built,   //  69 curvature_menu_2
    handler_not_built,   //  70 glass_menu_2
    handler_not_built,   //  71 thickness_menu_3
    handler_not_built,   //  72 refresh_choices_994
    handler_not_built,   //  73 refresh_choices_997
    handler_not_built,   //  74 refresh_choices_999
    handler_not_built,   //  75 refresh_choices_1003
    handler_not_built,   //  76 build_special_menu
    handler_not_built,   //  77 thickness_menu
    handler_not_built,   //  78 var_item_names_command
    set_preference_command, //  79 set_preference_command
    settings_command, //  80 settings_command
    handler_not_built,   //  81 command_arguments_sheet
    show_preference_command, //  82 show_preference_command
    preference_real_value, //  83 preference_real_value
    preference_int_value, //  84 preference_int_value
    preference_flag_value, //  85 preference_flag_value
    lens_setup_command, //  86 lens_setup_command
    startup_open_command, //  87 startup_open_command
    surface_glass_name_value, //  88 surface_glass_name_value
    surface_text_value, //  89 surface_text_value
    title_line_value, //  90 title_line_value
    handler_not_built,   //  91 select_lens_catalog_command
    handler_not_built,   //  92 sheet_request_command
    show_about_box, //  93 show_about_box
    set_status_bar_items, //  94 set_status_bar_items
    set_status_bar_items_swapped, //  95 set_status_bar_items_swapped
    handler_not_built,   //  96 ray_trace_speed_test_command
    file_command, //  97 file_command
    handler_not_built,   //  98 new_lens_command
    handler_not_built,   //  99 edit_file_or_revert_command
    handler_not_built,   // 100 lens_text_directory_command
    handler_not_built,   // 101 print_plot_destination_command
    handler_not_built,   // 102 print_plot_setup_command
    list_image_files, // 103 list_image_files
    handler_not_built,   // 104 list_lens_data_by_code
    handler_not_built,   // 105 current_wavelength_command
    handler_not_built,   // 106 list_special_command
    handler_not_built,   // 107 list_operating_conditions
    handler_not_built,   // 108 list_lens_command
    aberration_listing_command, // 109 aberration_listing_command
    paraxial_constants_command, // 110 paraxial_constants_command
    scale_lens_command, // 111 scale_lens_command
    paraxial_or_aberration_command, // 112 paraxial_or_aberration_command
    aberration_table_command, // 113 aberration_table_command
    handler_not_built,   // 114 open_paraxial_setup_sheet
    handler_not_built,   // 115 open_gaussian_beam_sheet
    handler_not_built,   // 116 paraxial_setup_listing_command
    handler_not_built,   // 117 astigmatic_beam_command
    surface_text_command, // 118 surface_text_command
    handler_not_built,   // 119 surface_value_command
    surface_glass_command, // 120 surface_glass_command
    surface_compound_command, // 121 surface_compound_command
    pickup_on_surface_command, // 122 pickup_on_surface_command
    general_data_command, // 123 general_data_command
    insert_delete_surface_command, // 124 insert_delete_surface_command
    wavelength_command, // 125 wavelength_command
    handler_not_built,   // 126 surface_tolerance_command
    operating_conditions_command, // 127 operating_conditions_command
    handler_not_built,   // 128 reverse_command
    invert_range_command, // 129 invert_range_command
    handler_not_built,   // 130 open_lens_catalog_command
    group_command, // 131 group_command
    handler_not_built,   // 132 draw_conditions_command
    handler_not_built,   // 133 opt_conditions_command
    handler_not_built,   // 134 ray_set_conditions_command
    lens_entry_command, // 135 lens_entry_command
    handler_not_built,   // 136 surface_sheet_command
    handler_not_built,   // 137 open_system_sheet
    handler_not_built,   // 138 open_wavelength_sheet
    handler_not_built,   // 139 open_element_defaults_sheet
    handler_not_built,   // 140 open_element_drawing_command
    handler_not_built,   // 141 reset_element_drawings
    extend_lens_command, // 142 extend_lens_command
    end_lens_entry_command, // 143 end_lens_entry_command
    surface_data_command, // 144 surface_data_command
    handler_not_built,   // 145 set_element_drawing_defaults
    handler_not_built,   // 146 set_element_drawing
    glass_command, // 147 glass_command
    nearest_catalog_glass_command, // 148 nearest_catalog_glass_command
    handler_not_built,   // 149 cell_action_command
    handler_not_built,   // 150 open_special_sheet
    surface_pickup_command, // 151 surface_pickup_command
    solve_command,       // 152 solve_command
    toric_curvature_command, // 153 toric_curvature_command
    coordinates_command, // 154 coordinates_command
    lens_module_command, // 155 lens_module_command
    surface_drawing_command, // 156 surface_drawing_command
    asphere_coefficient_command, // 157 asphere_coefficient_command
    grin_command,        // 158 grin_command
    hologram_command, // 159 hologram_command
    asphere_command,     // 160 asphere_command
    spline_table_command, // 161 spline_table_command
    diffractive_command, // 162 diffractive_command
    special_aperture_command, // 163 special_aperture_command
    perfect_lens_command, // 164 perfect_lens_command
    glass_catalog_command, // 165 glass_catalog_command
    glass_catalog_command_entry, // 166 glass_catalog_command_entry
    private_glass_command, // 167 private_glass_command
    private_glass_command_entry, // 168 private_glass_command_entry
    handler_not_built,   // 169 object_point_command
    handler_not_built,   // 170 single_ray_command
    handler_not_built,   // 171 ray_fan_listing_command
    handler_not_built,   // 172 trace_ray_arrays_command
    handler_not_built,   // 173 ope_command
    handler_not_built,   // 174 ope_command_body
    handler_not_built,   // 175 ope_list_command
    handler_not_built,   // 176 ope_open_sheet
    handler_not_built,   // 177 var_open_sheet
    handler_not_built,   // 178 var_list_command
    handler_not_built,   // 179 var_command
    handler_not_built,   // 180 var_vary_all_command
    handler_not_built,   // 181 var_increments_command
    handler_not_built,   // 182 var_command_body
    handler_not_built,   // 183 var_vary_all_quiet_command
    handler_not_built,   // 184 opt_iterate_command
    handler_not_built,   // 185 adjust_focus
    handler_not_built,   // 186 spot_diagram_command
    handler_not_built,   // 187 spot_size_command
    handler_not_built,   // 188 spot_report_command
    handler_not_built,   // 189 spot_through_focus_command
    handler_not_built,   // 190 spot_ray_list_command
    handler_not_built,   // 191 geo_energy_dist_command
    handler_not_built,   // 192 geo_energy_aperture_command
    handler_not_built,   // 193 transfer_function_command
    handler_not_built,   // 194 zernike_fit_command
    handler_not_built,   // 195 zernike_fit_poly_command
    handler_not_built,   // 196 geo_spread_profile_command
    handler_not_built,   // 197 spot_conditions_sheet_command
    handler_not_built,   // 198 spot_size_front_command
    handler_not_built,   // 199 spot_analysis_front_command
    handler_not_built,   // 200 print_ray_set_command
    handler_not_built,   // 201 psf_energy_report
    handler_not_built,   // 202 geo_lsf_report
    handler_not_built,   // 203 diff_lsf_report
    handler_not_built,   // 204 fiber_coupling_report
    handler_not_built,   // 205 fiber_coupling_alt_command
    handler_not_built,   // 206 field_point_sheet_command
    handler_not_built,   // 207 ray_fans_plot
    handler_not_built,   // 208 astigmatism_plot
    handler_not_built,   // 209 distortion_plot
    handler_not_built,   // 210 lateral_color_plot
    handler_not_built,   // 211 longitudinal_aberration_plot
    handler_not_built,   // 212 energy_mtf_plot
    handler_not_built,   // 213 geo_spread_plot
    handler_not_built,   // 214 geo_psf_plot
    handler_not_built,   // 215 geo_psf_profile_plot
    handler_not_built,   // 216 spot_display_plot
    handler_not_built,   // 217 spot_diagram_plot
    handler_not_built,   // 218 wavefront_plot_command
    handler_not_built,   // 219 ray_analysis_command
    handler_not_built,   // 220 spot_output_command
    handler_not_built,   // 221 spread_function_command
    handler_not_built,   // 222 mtf_command
    handler_not_built,   // 223 wavefront_command
    handler_not_built,   // 224 sw_open_setup_sheet
    handler_not_built,   // 225 sw_open_from_file
    handler_not_built,   // 226 spot_multi_plot
    handler_not_built,   // 227 psf_multi_plot
    handler_not_built,   // 228 report_wavefront_page
    handler_not_built,   // 229 report_ray_trace_page
    handler_not_built,   // 230 report_spot_page
    handler_not_built,   // 231 report_mtf_page
    handler_not_built,   // 232 report_psf_page
    handler_not_built,   // 233 report_graphics_command
    handler_not_built,   // 234 diff_psf_plot
    handler_not_built,   // 235 diff_spread_plot
    handler_not_built,   // 236 diff_energy_plot
    handler_not_built,   // 237 lsf_ked_plot
    handler_not_built,   // 238 geo_lsf_ked_command
    handler_not_built,   // 239 diff_lsf_ked_command
    handler_not_built,   // 240 energy_command
    handler_not_built,   // 241 psf_energy_command
    point_distance_command, // 242 point_distance_command
    surface_sag_command, // 243 surface_sag_command
    diffractive_phase_command, // 244 diffractive_phase_command
    grin_index_command, // 245 grin_index_command
    handler_not_built,   // 246 draw_lens_command
    handler_not_built,   // 247 draw_rays_command
    handler_not_built,   // 248 draw_lens_view_command
    handler_not_built,   // 249 draw_ray_sets
    handler_not_built,   // 250 export_dxf
    handler_not_built,   // 251 export_iges
    handler_not_built,   // 252 export_cad_command
    handler_not_built,   // 253 tol_list_surface_tolerances
    handler_not_built,   // 254 tol_open_surface_sheet
    handler_not_built,   // 255 tol_list_element_tolerances
    handler_not_built,   // 256 tol_open_element_sheet
    handler_not_built,   // 257 tol_sensitivity_command
    handler_not_built,   // 258 tol_inverse_sensitivity_command
    handler_not_built,   // 259 tol_command
    handler_not_built,   // 260 ray_source_command
    handler_not_built,   // 261 import_seq_keywords
    handler_not_built,   // 262 import_zmx_keywords
    handler_not_built,   // 263 import_other_keywords
    handler_not_built,   // 264 import_lns_keywords
    handler_not_built,   // 265 import_lens_file
    handler_not_built,   // 266 import_lens_file_dialog
};

}  // namespace

void install_program_handlers()
{
    install_handler_table(program_handlers);
    // The print rows' graphics destinations live in the graphics library.
    plot_text_hook = [](const char* text) { record_hpgl_text(text); };
    if (!output_hooks.draw_graphics_text)
        output_hooks.draw_graphics_text = [](const char* text) { draw_graphics_text(text); };
    install_geometry_services();
}

}  // namespace vr
