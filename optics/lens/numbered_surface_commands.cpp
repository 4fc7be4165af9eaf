#include "optics/lens/numbered_surface_commands.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/surface_data_commands.h"
#include "optics/lens/wavelength_glass_commands.h"

namespace vr {

namespace {

constexpr int kPickupHandler = handler_id::surface_pickup_command;

// A real as the shortest text that reads back as the same number, so that a command rebuilt as
// text changes the surface by exactly the value that was given.
std::string exact_real(double v)
{
    char buf[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

void append_argument(std::string& text, const ArgumentCell& c)
{
    text += ' ';
    if (c.type == kTypeReal) {
        text += exact_real(c.value.r);
    } else if (c.type == kTypeChar && c.length > 0) {
        text += '"';
        for (const char* p = static_cast<const char*>(c.value.p); p && *p; ++p) {
            if (*p == '"' || *p == '\\') text += '\\';
            text += *p;
        }
        text += '"';
    } else if (c.type == kTypeChar) {
        text += std::to_string(static_cast<unsigned char>(c.value.c));
    } else {
        text += std::to_string(c.value.i);
    }
}

// The running command's name followed by its arguments from `first` on, at most `limit`
// characters (longer texts are refused rather than cut, which would change the command).
bool command_text(int first, std::size_t limit, std::string* text)
{
    *text = command_name(current_command);
    for (int i = first; i < arg_count && arg_vector && arg_vector[i]; ++i) {
        if (!argument_given(i) && arg_vector[i]->mark > 0) break;
        append_argument(*text, *arg_vector[i]);
    }
    return text->size() <= limit;
}

bool surface_number_usable(int surface) { return surface >= 0 && surface <= max_surfaces; }

// The lens context around a nested command: bits 28 and 70 and the letter 'L', each put back as
// it was before, so that a numbered-surface command inside lens entry keeps entry mode.
struct SurfaceContext {
    int had_entry = 0, had_surface_command = 0;
    bool pushed = false;
    explicit SurfaceContext(bool surface_command)
    {
        had_entry = flag_test(kBitLensEntry);
        had_surface_command = flag_test(kBitSurfaceCommand);
        flag_set(kBitLensEntry);
        if (surface_command) flag_set(kBitSurfaceCommand);
        const int before = command_context.count;
        pushed = push_command_context('L') == 0 && command_context.count > before;
    }
    ~SurfaceContext()
    {
        reset_insert_state();
        if (pushed) pop_command_context();
        if (!had_entry) flag_clear(kBitLensEntry);
        if (!had_surface_command) flag_clear(kBitSurfaceCommand);
    }
};

void end_pending_line()
{
    if (!lens_sheet_mode() && output_line_state.length > 0) output_newline();
}

bool grin_wavelength_row(int row) { return (row >= 456 && row <= 463) || (row >= 698 && row <= 705); }

// Lens setup after a successful change, and the tolerance results to be recomputed.
int finish(int result)
{
    if (result == 0) result = setup_then(0);
    tolerance_results_stale = 1;
    return result;
}

// The running command's own arguments, restored after a nested run.
struct SavedCommand {
    int row = current_command;
    ArgumentCell** vector = arg_vector;
    int count = arg_count;
    ~SavedCommand()
    {
        current_command = row;
        arg_vector = vector;
        arg_count = count;
    }
};

}  // namespace

int run_on_surface(int surface, const char* text)
{
    if (!surface_number_usable(surface)) return refuse(kMsgSurfaceNumber, {fmt_int(surface), fmt_int(max_surfaces)});
    int result = 0;
    int last_row = -1;
    {
        SurfaceContext context(true);
        end_pending_line();
        set_current_surface(surface);
        SavedCommand saved;
        result = execute_command_string(text, 0);
        last_row = current_command;
    }
    if (grin_wavelength_row(last_row)) fill_grin_wavelength_values(surface);
    return finish(result);
}

int surface_text_command()
{
    std::string text;
    if (!command_text(1, kSurfaceTextLimit, &text)) return refuse(ERR_TEXT_TOO_LONG, {fmt_int(int(kSurfaceTextLimit))});
    return run_on_surface(argument_int(0), text.c_str());
}

int surface_value_command()
{
    const int surface = argument_int_or(1, -1);
    if (arg_count < 2 || !arg_vector || !arg_vector[1] || !surface_number_usable(surface))
        return refuse(kMsgSurfaceNumber, {fmt_int(surface), fmt_int(max_surfaces)});
    // The value takes the surface's place, so the rebuilt text reads "name value".
    ArgumentCell& cell = *arg_vector[1];
    cell.type = kTypeInt;
    cell.value.i = argument_int(0);
    cell.mark = 0;
    cell.length = 0;
    std::string text;
    if (!command_text(1, kCompoundTextLimit, &text)) return refuse(ERR_TEXT_TOO_LONG, {fmt_int(int(kCompoundTextLimit))});
    return run_on_surface(surface, text.c_str());
}

// Runs a handler directly on a surface, with the surface number (argument `surface_position`)
// taken out of the argument vector so that the handler sees its own layout.
static int run_handler_on_surface(int surface_position, int row, CommandHandler handler)
{
    const int surface = argument_int(surface_position);
    if (!surface_number_usable(surface)) return refuse(kMsgSurfaceNumber, {fmt_int(surface), fmt_int(max_surfaces)});
    int result;
    {
        SurfaceContext context(false);
        end_pending_line();
        set_current_surface(surface);
        SavedCommand saved;
        ArgumentCell* vector[kMaxArguments];
        int n = 0;
        for (int i = 0; i < arg_count && n < kMaxArguments; ++i)
            if (i != surface_position) vector[n++] = arg_vector[i];
        arg_vector = vector;
        arg_count = n;
        if (row >= 0) current_command = row;
        result = handler();
        if (row == kRowGlass) glass_resolve_needed = 1;
    }
    return finish(result);
}

int surface_glass_command() { return run_handler_on_surface(1, kRowGlass, glass_command); }

int surface_compound_command()
{
    // name radius thickness   glass   aperture
    std::string text = command_name(current_command);
    text += ' ' + exact_real(argument_real(1)) + ' ' + exact_real(argument_real(2)) + "   ";
    text += argument_text(3);
    text += "   " + exact_real(argument_real(4));
    if (text.size() > kCompoundTextLimit) return refuse(ERR_TEXT_TOO_LONG, {fmt_int(int(kCompoundTextLimit))});
    glass_resolve_needed = 1;
    return run_on_surface(argument_int(0), text.c_str());
}

int pickup_on_surface_command() { return run_handler_on_surface(0, -1, handler_entry(kPickupHandler)); }

}  // namespace vr
