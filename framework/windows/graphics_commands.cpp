/*
 * Handlers that turn the arguments of the running command into calls on the graphics windows,
 * display list, sliders and menus. Apart from the zoom, they tell their rows apart by
 * current_command, so one function serves many commands. Arguments are checked before anything is
 * drawn or created, and the result is 0 when the row is done or a message code when it is refused.
 * Drawing and polyline rows test the window lock first, while window_command tests it only for the
 * rows listed in guarded_row.
 */
#include "framework/windows/graphics_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/windows/context_menus.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/sliders.h"
#include "framework/windows/window_records.h"

namespace vr {

namespace {

// The rows that draw into or change the window of the running command refuse a locked one.
bool guarded_row(int row)
{
    // Rows 69 and 70 are left out on purpose: they change the lock itself and must still run while
    // it is in force.
    switch (row) {
    case 27: case 28: case 29: case 42: case 43: case 44: case 51: case 68: case 74: case 78:
        return true;
    default:
        return false;
    }
}

// A command name kept in a 16-character slot: a longer one would run another command.
int refuse_long_name(const char* name, std::size_t limit)
{
    // A name of exactly limit characters passes. The message with its number is made here, so the
    // caller passes on kShownMessage instead of kMessageNameTooLong.
    if (std::strlen(name) <= limit)
        return 0;
    format_message_string(kMessageNameTooLong, {fmt_int(int(limit))});
    return kShownMessage;
}

// x_min, x_max, y_min, y_max from four real arguments from first on.
ViewportRect rect_from(int first)
{
    // extra is left alone: its argument lies after the four bounds in row 45 and before them in
    // row 46, so the caller fills it in.
    ViewportRect r;
    r.x_min = argument_real(first);
    r.x_max = argument_real(first + 1);
    r.y_min = argument_real(first + 2);
    r.y_max = argument_real(first + 3);
    return r;
}

void activate(int result)
{
    // Only a positive result is a window number to activate, and the hook may be unset.
    if (result > 0 && graphics_hooks.activate_window)
        graphics_hooks.activate_window(result);
}

// The points of a polyline row: the two arrays and the count, held to what both arrays have.
struct Points {
    const double* x = nullptr;
    const double* y = nullptr;
    int n = 0;
};
// Borrows the argument cells' arrays without copying, so the result is good only while the
// command's arguments are. Unusable arguments give n = 0, which polyline_command takes as nothing
// to draw.
Points polyline_points()
{
    Points p;
    const ArgumentCell* cx = argument_at(arg_vector, arg_count, 0);
    const ArgumentCell* cy = argument_at(arg_vector, arg_count, 1);
    // The cast to double further down holds only for cells of type 2, so both cells must have that
    // type, a positive length and a pointer.
    if (!cx || !cy || cx->type != 2 || cy->type != 2 || cx->length <= 0 || cy->length <= 0 || !cx->value.p ||
        !cy->value.p)
        return p;
    // A matrix counts with all its elements, and a second dimension of 0 counts as 1. With 10 x
    // values, 6 y values and a requested count of 8, n becomes 6; a negative count becomes 0.
    const int have = std::min<int>(cx->length * std::max<int>(cx->second_dimension, 1),
                                   cy->length * std::max<int>(cy->second_dimension, 1));
    p.x = static_cast<const double*>(cx->value.p);
    p.y = static_cast<const double*>(cy->value.p);
    p.n = std::clamp(argument_int(2), 0, have);
    return p;
}

// Numbers and name are checked before create_slider runs, so a refused command leaves no slider
// behind.
int create_slider_row()
{
    if (int e = refuse_non_finite_reals(5))
        return e;
    const char* name = argument_text(4);
    if (int e = refuse_long_name(name, kSliderNameLength))
        return e;
    const int row = create_slider(argument_int(1), argument_int(2), argument_int(0), argument_text(3),
                                  issue_int_command, argument_real(5), argument_real(6), argument_real(7),
                                  argument_int(8), argument_text(9));
    // A negative row is an error code and must not reach the index below.
    if (row < 0)
        return row;
    slider_command_names[row] = name;
    return 0;
}

}  // namespace

int window_command()
{
    // The row is read once and the lock is tested ahead of the switch, so a guarded row has no
    // effect at all on a locked window.
    const int row = current_command;
    if (guarded_row(row) && graphics_window_locked())
        return kMessageLocked;
    switch (row) {
    case 27: begin_overlay(); return 0;
    case 28: erase_overlay(); return 0;
    case 29: draw_frame(); return 0;
    case 30: end_picture(0); return 0;
    case 42: set_pen(argument_int(0)); return 0;
    case 43: set_line_style(argument_int(0)); return 0;
    case 44: draw_marker_at_current(argument_int(0), argument_real(1)); return 0;
    case 51:
        if (gfx.current)
            clear_graphics(0);
        return 0;
    case 52: {
        const char* name = argument_text(0);
        if (int e = refuse_long_name(name, kRegionNameLength))
            return e;
        // The bounds protect the index into region_command_names. Outside a graphics window the
        // row does nothing and still returns 0.
        const int n = graphics_window_of_command;
        if (n >= 1 && n <= kGraphicsWindows) {
            region_command_names[n] = name;
            set_window_region_callback(issue_real_command);
        }
        return 0;
    }
    case 53: return create_slider_row();
    case 54:
        if (int e = refuse_non_finite_reals(2))
            return e;
        return set_slider_by_key(argument_int(0), argument_int(1), argument_real(2), argument_real(3),
                                 argument_real(4));
    case 55: layout_sliders(); return 0;
    case 56: clear_sliders(); return 0;
    case 57: {
        double v = 0;
        if (int e = get_slider_value(argument_int(0), v))
            return e;
        return_real(v);
        return 0;
    }
    case 59: open_graphics_menu_at_centre(); return 0;
    case 68:
        if (gfx.current) {
            // A second argument other than 0 asks for clear mode 2, otherwise mode 1 is used.
            clear_graphics(argument_int(1) != 0 ? 2 : 1);
            const double aspect = argument_real(0);
            // An aspect of 0 or a non-finite one leaves the aspect as it stands after the clear;
            // set_device_aspect holds other values to 0.25 to 4.
            if (aspect != 0 && std::isfinite(aspect))
                set_device_aspect(aspect);
        }
        return 0;
    case 69: set_graphics_window_lock(1, argument_int(0)); return 0;
    case 70: set_graphics_window_lock(0, argument_int(0)); return 0;
    case 71: toggle_inverted_colours(argument_int(0)); return 0;
    case 72: {
        // Argument 0 stands for the current window.
        const int n = argument_int(0) == 0 ? gfx.current : argument_int(0);
        // Must be read before the close, since afterwards a window just closed looks like one that
        // was never open. Closing a number that was not open therefore leaves the sliders alone.
        const bool was_open = n >= 1 && n <= 32 && graphics_window_open(n);
        close_graphics_window(n);
        // The sliders drive what such a window shows: they go with it.
        if (was_open && !graphics_window_open(n))
            clear_sliders();
        return 0;
    }
    case 73: {
        // The command's argument order differs from the function's: arguments 3 and 4 go in ahead
        // of 1 and 2.
        const int r = open_graphics_window(argument_int(0), argument_int(3), argument_int(4), argument_int(1),
                                           argument_int(2));
        if (r < 0)
            return r;
        activate(r);
        return 0;
    }
    case 74: set_graphics_title_suffix(argument_text(0)); return 0;
    case 78: return rerun_window_command();
    default: return 0;
    }
}

int set_text_attribute_command()
{
    // The row number goes along as the selector, so set_text_attribute itself tells the attributes
    // apart.
    set_text_attribute(current_command, argument_real(0), argument_real(1));
    return 0;
}

int draw_command()
{
    if (graphics_window_locked())
        return kMessageLocked;
    if (int e = refuse_non_finite_reals(0))
        return e;
    switch (current_command) {
    case 38: draw_relative(argument_real(0), argument_real(1)); return 0;
    case 39: draw_to(argument_real(0), argument_real(1)); return 0;
    case 40: move_relative(argument_real(0), argument_real(1)); return 0;
    case 41: move_to(argument_real(0), argument_real(1)); return 0;
    case 45: {
        ViewportRect r = rect_from(0);
        // The viewport's extra is a character size in tenths, rounded by the added 0.5: 1.2 gives
        // 12.5 and is kept as 12. A 0 makes compute_clip_and_mapping use 10.
        r.extra = clamp_to_int(argument_real(4) * 10 + 0.5);
        window_viewport(1, 1, r);
        return 0;
    }
    case 46: {
        ViewportRect r = rect_from(1);
        // For the world window the same field is the equal-scale switch: any value but 0 makes
        // apply_equal_scale widen one axis.
        r.extra = argument_int(0);
        window_viewport(1, 2, r);
        return 0;
    }
    default: return 0;
    }
}

int polyline_command()
{
    if (graphics_window_locked())
        return kMessageLocked;
    const Points p = polyline_points();
    // All points are tested before the first is drawn, so a bad one leaves no partial line in the
    // picture. Values beyond the count are not looked at.
    for (int i = 0; i < p.n; ++i)
        if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i]))
            return kMessageBadPoint;
    if (p.n == 0)
        return 0;
    switch (current_command) {
    case 47: draw_polyline(p.x, p.y, p.n, argument_int(3)); return 0;
    case 48: draw_polyline_relative(p.x, p.y, p.n, argument_int(3)); return 0;
    case 49: draw_points(p.x, p.y, p.n); return 0;
    case 50: draw_markers(p.x, p.y, p.n, argument_int(3), argument_real(4)); return 0;
    default: return 0;
    }
}

int zoom_command()
{
    if (int e = refuse_non_finite_reals(0))
        return e;
    zoom_graphics(argument_real(0), argument_real(1), argument_real(2));
    return 0;
}

}  // namespace vr
