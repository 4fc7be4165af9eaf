// The program's handler table: every built-in command's handler by number, the functions of
// framework/command/handler_table_list.h. A handler is built by naming its function on its line
// there and including its header here.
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
#include "framework/command/extension_libraries.h"
#include "framework/command/script_procedures.h"
#include "framework/command/system_commands.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_commands.h"
#include "framework/windows/picture_sequence.h"
#include "framework/windows/window_records.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/contour_map.h"
#include "framework/windows/colour_map.h"
#include "framework/windows/sheet_commands.h"
#include "framework/windows/spline_curve.h"
#include "framework/windows/window_table.h"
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
#include "optics/lens/reverse_surfaces.h"
#include "optics/lens/solve_command.h"
#include "optics/lens/surface_data_commands.h"
#include "optics/lens/surface_insert_command.h"
#include "optics/lens/wavelength_glass_commands.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/paraxial_commands.h"
#include "optics/trace/ray_source_commands.h"
#include "optics/trace/trace_speed_test.h"

#include "optics/files/lens_listings.h"
#include "optics/sheets/lens_sheet.h"
#include "optics/evaluate/choice_refreshers.h"
#include "optics/evaluate/astigmatic_beam.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/energy_curves.h"
#include "optics/evaluate/wavefront_plot.h"
#include "optics/evaluate/diffraction_commands.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/energy.h"
#include "optics/evaluate/transfer_function.h"
#include "optics/evaluate/zernike_fit.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_commands.h"
#include "optics/files/file_commands.h"
#include "optics/files/lens_catalog_commands.h"
#include "optics/files/lens_catalog_insert.h"
#include "optics/files/import_commands.h"
#include "optics/files/import_lns.h"
#include "optics/files/import_other.h"
#include "optics/files/import_seq.h"
#include "optics/files/import_zmx.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/ray_fans.h"
#include "optics/optimize/optimizer_commands.h"
#include "optics/optimize/opt_listings.h"
#include "optics/optimize/vary_all.h"
#include "optics/optimize/optimization_sheets.h"
#include "optics/slider/slider_wheel.h"
#include "optics/tolerance/tolerance_data.h"
#include "optics/tolerance/tolerance_listings.h"

namespace vr {

namespace {

// The list is expanded inside the initializer with VORN_HANDLER reduced to its third argument, so
// VORN_HANDLER(5, name, f) becomes just "f,". The number is dropped on the way: a handler's index
// is its position in the list, counted from zero. The list therefore has to stay in number order
// without gaps or repeats, because one line too many or too few shifts the handlers after it to
// other commands. More lines than kHandlerCount do not compile; fewer leave the remaining entries
// at the end zero-initialised. The macro is undefined afterwards so that another expansion can
// define it differently.
const CommandHandler program_handlers[kHandlerCount] = {
#define VORN_HANDLER(number, name, function) function,
#include "framework/command/handler_table_list.h"
#undef VORN_HANDLER
};

}  // namespace

// Passes the table to the framework, so the framework's dispatch code can reach handlers in the
// optics code without naming them. The array is constant and has static storage, so a pointer to
// it stays valid until the program ends. The table itself has internal linkage, which makes this
// function the way to it from other sources. install_program_wiring calls it before main enters
// win_main, so the handlers are in place before a command can run.
void install_program_handlers() { install_handler_table(program_handlers); }

}  // namespace vr
