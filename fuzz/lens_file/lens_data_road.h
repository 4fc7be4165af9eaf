// The lens-data road the lens-file fuzz targets share: the installation's real definitions,
// the lens data handlers and the pure functions (every other command a file could name is
// refused before its handler is reached), quiet output, and a prompt taken as a fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/builtin_call.h"
#include "framework/command/code_files.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/print_scan_commands.h"
#include "framework/command/runtime_basics.h"
#include "framework/command/text_commands.h"
#include "framework/command/file_trust.h"
#include "optics/lens/asphere_commands.h"
#include "optics/lens/diffractive_commands.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/glass_catalog_commands.h"
#include "optics/lens/glass_commands.h"
#include "optics/lens/grin_commands.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_text_values.h"
#include "optics/lens/numbered_surface_commands.h"
#include "optics/lens/operating_conditions.h"
#include "optics/lens/pickups.h"
#include "optics/lens/solve_command.h"
#include "optics/lens/surface_data_commands.h"
#include "optics/lens/surface_insert_command.h"
#include "optics/lens/wavelength_glass_commands.h"
#include "optics/optimize/opt_listings.h"
#include "optics/optimize/optimizer_commands.h"
#include "optics/optimize/vary_all.h"
#include "optics/draw/element_drawing.h"

namespace {

// The lens data handlers and the pure functions; every other command a file could name is
// refused before its handler is reached.
vr::CommandHandler table[vr::kHandlerCount];

// Every slot gets the refusing handler first and the listed handlers are then laid over it by
// number, so a command left out of the list stays refused. ready() calls this once the definitions
// are loaded and before it executes its first command.
void fill_table()
{
    using namespace vr;
    for (CommandHandler& h : table) h = handler_not_built;
    // Each number indexes table without a range check, so it must stay below kHandlerCount. The
    // numbers are all different, which leaves the order of the rows free; if two rows shared a
    // number, the later one would win.
    const std::pair<int, CommandHandler> entries[] = {
        {32, string_command}, {34, math_command}, {35, rounding_command},
        {86, lens_setup_command}, {88, surface_glass_name_value}, {89, surface_text_value},
        {90, title_line_value}, {118, surface_text_command}, {120, surface_glass_command},
        {121, surface_compound_command}, {122, pickup_on_surface_command}, {123, general_data_command},
        {124, insert_delete_surface_command}, {125, wavelength_command}, {127, operating_conditions_command},
        {129, invert_range_command}, {131, group_command}, {135, lens_entry_command},
        {142, extend_lens_command}, {143, end_lens_entry_command}, {144, surface_data_command},
        {147, glass_command}, {148, nearest_catalog_glass_command}, {151, surface_pickup_command},
        {152, solve_command}, {153, toric_curvature_command}, {154, coordinates_command},
        {155, lens_module_command}, {156, surface_drawing_command}, {157, asphere_coefficient_command},
        {158, grin_command}, {159, hologram_command}, {160, asphere_command}, {161, spline_table_command},
        {162, diffractive_command}, {163, special_aperture_command}, {164, perfect_lens_command},
        {133, opt_conditions_command}, {174, ope_command_handler_body}, {175, ope_list_command},
        {178, var_list_command}, {182, var_command_handler_body}, {183, var_vary_all_quiet_command},
        {145, set_element_drawing_defaults}, {146, set_element_drawing},
    };
    for (const auto& [n, h] : entries) table[n] = h;
    install_handler_table(table);
    builtin_call_hooks = kEngineBuiltinCalls;
}

// Sets up the whole process once: the targets keep the result in a function-local static and abort
// when it is false. Nothing here runs again between inputs, so the lens and the settings one input
// leaves behind are what the next one meets.
bool ready()
{
    using namespace vr;
    root_dir = VORN_BUILD_ROOT;
    // A made-up folder name, so that the run depends on the installation's files and not on what a
    // user's data folder happens to hold.
    data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
    use_root_copies = 0;
    tvo_set_app_prefix("vr");
    // The four steps run from left to right and stop at the first that fails. The message below
    // names only the build root, not which step it was.
    if (open_message_file() != 0 || open_lists_file(0) != 0 || load_definitions(0) != 0 || layout_preferences() != 0) {
        std::fprintf(stderr, "the installation in %s cannot be opened\n", VORN_BUILD_ROOT);
        return false;
    }
    fill_table();
    // Assigning a fresh object drops whatever hooks were set before; those not replaced below keep
    // their defaults.
    output_hooks = OutputViewHooks{};
    output_hooks.write_text_to_view = [](int, int, const char*, const std::uint8_t*) {};
    output_hooks.view_line_width = [](int) { return 128; };
    output_hooks.show_message_line = [](const char*, int) {};
    output_hooks.show_box = [](const char*) {};
    // Each confirmation is answered with 0 at once, so a question neither waits for a person nor
    // counts as a fault, unlike the input prompt below.
    report_hooks.confirm_message = [](const char*, int) { return 0; };
    // A prompt while a file is read is a fault of the rule.
    prompt_hooks.prompt_for_input = [](const char*, char*, const char*, int) -> int { std::abort(); };
    LensServices& s = lens_services;
    s.command_name = command_name;
    s.output_real = output_real;
    s.format_real = [](double v) { return format_real(v, 2, 0); };
    // Both limits are set before allocate_lens() is called below and must stay ahead of it. The
    // insertion target makes its lens afresh once the image surface passes 20, half of the 40
    // given here, so an insertion starts with room left.
    s.max_surfaces = 40;
    s.max_wavelengths = 10;
    s.free_element_drawing = free_element_drawing_record;
    main_loop_running = true;
    // These lines go through the interpreter, so the definitions, the handler table and the lens
    // services must all be in place by now.
    if (allocate_lens() != 0 || execute_command_string("LEN NEW", 0) != 0 || execute_command_string("END", 0) != 0) {
        std::fprintf(stderr, "no blank lens\n");
        return false;
    }
    return true;
}

// Statements that repeat could run for ever with nobody there to press Escape.
bool repeats(const std::string& text)
{
    // Only A to Z are changed, by adding 32 ('D', 68, becomes 'd', 100); other bytes pass through
    // as they are, whatever the locale.
    std::string lower;
    for (char c : text) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    // This looks for the letters anywhere, not for whole words: "WINDOW" holds "do" and "format"
    // holds "for", so such files are skipped too. That loses some harmless inputs but needs no
    // parsing.
    for (const char* word : {"while", "for", "do", "goto"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace
