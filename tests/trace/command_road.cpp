#include "command_road.h"

#include "framework/command/code_files.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/paraxial_commands.h"
#include "optics/trace/ray_source_commands.h"
#include "optics/trace/trace_speed_test.h"

namespace vr::test {

namespace {

std::vector<std::string>* sink = nullptr;
std::vector<std::string>* shown_sink = nullptr;

void capture(int, int, const char* text, const std::uint8_t*)
{
    if (sink) sink->push_back(text);
}

void show(const char* text, int)
{
    if (shown_sink) shown_sink->push_back(text);
}

int wide(int)
{
    return 128;
}

}  // namespace

void CommandRoad::SetUp()
{
    files_.open();
    if (HasFatalFailure()) return;

install_handlers({
        {handler_id::aberration_listing_command, aberration_listing_command},
        {handler_id::paraxial_constants_command, paraxial_constants_command},
        {handler_id::scale_lens_command, scale_lens_command},
        {handler_id::paraxial_or_aberration_command, paraxial_or_aberration_command},
        {handler_id::aberration_table_command, aberration_table_command},
        {handler_id::point_distance_command, point_distance_command},
        {handler_id::surface_sag_command, surface_sag_command},
        {handler_id::diffractive_phase_command, diffractive_phase_command},
        {handler_id::grin_index_command, grin_index_command},
        {handler_id::ray_trace_speed_test_command, ray_trace_speed_test_command},
        {handler_id::ray_source_command, ray_source_command},
    });

    output_reset_for_tests();
    sink = &lines;
    main_loop_running = true;
    output_hooks.write_text_to_view = capture;
    output_hooks.view_line_width = wide;
    shown_sink = &shown;
    output_hooks.show_message_line = show;
}

void CommandRoad::TearDown()
{
    output_reset_for_tests();
    output_hooks = OutputViewHooks{};
    main_loop_running = false;
    sink = nullptr;
    shown_sink = nullptr;
    install_handler_table(nullptr);
    files_.close();
}

int CommandRoad::run(const std::string& line)
{
    const int rc = execute_command_string(line.c_str(), 0);
    // A listing that left its last line open still shows it.
    if (output_line_state.length > 0) output_flush_line();
    return rc;
}

std::string CommandRoad::take_output()
{
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    lines.clear();
    return text;
}

}  // namespace vr::test
