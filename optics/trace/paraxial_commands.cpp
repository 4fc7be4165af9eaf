/*
 * Runs the paraxial and aberration commands from the command line. Each handler copies the running
 * command's arguments into reals and passes them to a run function, together with text_output, a
 * table of callbacks through which results reach the output layer. The two combined handlers also
 * get back the row of the command that was run, and record_as then rewrites the pending history
 * line as that command. The argument cells and the current row are shared globals, which record_as
 * replaces for a moment and restores.
 */
#include "optics/trace/paraxial_commands.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/running_command.h"
#include "framework/command/invocation.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_constants.h"
#include "optics/trace/scale_lens.h"

namespace vr {

namespace {

void write_text(void*, const char* text)
{
    output_text(text);
}

void write_real(void*, double value)
{
    output_real(value);
}

void write_message(void*, int number, const double* values, int count)
{
    // A null pointer or a negative count becomes an empty span, so a message without values can be
    // sent.
    print_message(number, offered_message_values(number, std::span<const double>(values, values ? std::size_t(count > 0 ? count : 0) : 0)));
}

void write_notice(void*, int number)
{
    show_message(number);
}

void write_end_line(void*)
{
    output_newline();
}

// The order has to match the members of ParaxialOutput. The null context is never read by these
// callbacks.
ParaxialOutput text_output = {nullptr, write_text, write_real, write_message, write_notice, write_end_line};

std::vector<double> argument_values()
{
    std::vector<double> values(static_cast<std::size_t>(arg_count > 0 ? arg_count : 0));
    for (int k = 0; k < arg_count; ++k) values[static_cast<std::size_t>(k)] = argument_real(k);
    return values;
}

// The combined commands stand for the command they ran: the history keeps that command with
// the arguments it got (cells first..first + count - 1 of the running command).
void record_as(int row, int first, int count)
{
    // Nothing is rewritten when no history line is to be committed, or when the row is 0 because
    // no command was reported.
    if (history_commit == 0 || row <= 0) return;
    std::vector<ArgumentCell*> cells;
    for (int k = first; k < first + count && k < arg_count; ++k) cells.push_back(arg_vector[k]);
    // format_current_command takes the command from these globals. They have to be restored before
    // returning, since arg_vector points into the local vector, which dies with this call.
    const int saved_row = current_command;
    ArgumentCell** saved_vector = arg_vector;
    const int saved_count = arg_count;
    current_command = row;
    arg_vector = cells.data();
    arg_count = static_cast<int>(cells.size());
    std::string text;
    format_current_command(&text, 0);
    current_command = saved_row;
    arg_vector = saved_vector;
    arg_count = saved_count;
    // The pending line is the slot the history commits after the command.
    if (!text.empty()) std::snprintf(history_slot(), kCommandLineLength + 1, "%s", text.c_str());
}

}  // namespace

ParaxialOutput* paraxial_text_output()
{
    return &text_output;
}

int aberration_listing_command()
{
    std::vector<double> a = argument_values();
    return aberration_listing_run(current_command, a.data(), static_cast<int>(a.size()), &text_output);
}

int paraxial_constants_command()
{
    std::vector<double> a = argument_values();
    return paraxial_constants_command_run(a.data(), static_cast<int>(a.size()), &text_output);
}

int scale_lens_command()
{
    std::vector<double> a = argument_values();
    // A surface range reaching past the image surface would have the range checks read records
    // that are not part of the lens: it cannot be scaled.
    if (current_command != kRowScaleEfl && a.size() >= 4 && static_cast<int>(a[0]) == kScaleSurfaces) {
        // Compared as reals before any conversion to a surface number; with image surface 10, a
        // range from 0 to 11 is refused.
        const double image = lens.image_surface;
        if (a[2] < 0 || a[3] < 0 || a[2] > image || a[3] > image) return kScaleRefused;
    }
    return scale_lens_run(current_command, a.data(), static_cast<int>(a.size()), &text_output);
}

int paraxial_or_aberration_command()
{
    std::vector<double> a = argument_values();
    int row = 0;
    const int rc = paraxial_or_aberration_run(a.data(), static_cast<int>(a.size()), &text_output, &row);
    // The constants command got cells 4 to 7 and the ray command cells 1 to 7; cell 0 is left out
    // of both. The history is rewritten whatever rc says.
    if (row == kRowParaxialConstants)
        record_as(row, 4, 4);
    else if (row == kRowParaxialRays)
        record_as(row, 1, 7);
    return rc;
}

int aberration_table_command()
{
    std::vector<double> a = argument_values();
    int row = 0;
    const int rc = aberration_table_run(a.data(), static_cast<int>(a.size()), &text_output, &row);
    // The chromatic table took cells 1 to 3, the others 1 to 4.
    if (row != 0) record_as(row, 1, row == kRowChromatic ? 3 : 4);
    return rc;
}

}  // namespace vr
