/*
 * Binds the ids of the trace commands to their handlers in the typed-line session before a test
 * and closes that session after it, so that a derived fixture can run command lines and collect
 * their output.
 */
#include "command_road.h"

#include "optics/trace/geometry_commands.h"
#include "optics/trace/paraxial_commands.h"
#include "optics/trace/ray_source_commands.h"
#include "optics/trace/trace_speed_test.h"

namespace vr::test {

// A derived fixture with its own SetUp must call this one: gtest runs the most derived override
// alone, and the handlers are installed here.
void CommandRoad::SetUp()
{
    typed_.open({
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
}

void CommandRoad::TearDown() { typed_.close(); }

}  // namespace vr::test
