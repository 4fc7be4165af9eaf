/*
 * Inserts a surface, deletes a range of surfaces or moves the current surface, depending on the
 * row. The entry function silences text output when quiet, closes a pending group end, runs the
 * row and switches output on again. Lens setup then follows if the row succeeded and no lens entry
 * is in progress; a quiet call gets it even during entry.
 */
#include "optics/lens/surface_insert_command.h"

#include <algorithm>
#include <cstdio>

#include "framework/command/arguments.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_group_commands.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/surface_renumbering.h"

namespace vr {
namespace {

void print_line(const char* text)
{
    output_text(text);
}

int insert_row(int p)
{
    if (lens.image_surface >= max_surfaces) return format_offered_message(kMsgTableFull, max_surfaces);
    // Position 0 is refused, so the object surface stays first; the image surface's own number is
    // the highest allowed.
    if (p <= 0 || p > lens.image_surface) return format_offered_message(kMsgBadInsertPosition, p);
    print_offered_message(kMsgInsertedSurface, p);
    print_line("\n");
    const int r = insert_surface(p);
    set_current_surface(p);
    return r;
}

int delete_row(int a, int b)
{
    // A second number below the first is treated as a single deletion: 5 and 3 delete surface 5
    // only.
    if (b < a) b = a;
    // Both ends must lie strictly between object and image, so neither of these can be deleted.
    if (a > 0 && a < lens.image_surface && b < lens.image_surface) {
        print_offered_message(kMsgDeletedSurface);
        char buf[48];
        if (a == b) std::snprintf(buf, sizeof buf, " %d\n", a);
        else std::snprintf(buf, sizeof buf, " %d %d\n", a, b);
        print_line(buf);
        // Runs from the back, because a deletion renumbers the surfaces behind it: for 3 to 5,
        // starting at 3 would turn the old 4 into 3.
        for (int s = b; s >= a; --s) delete_surface(s);
        set_current_surface(a);
        return 0;
    }
    if (a == b) return format_offered_message(kMsgBadDeleteSurface, a);
    format_message_string(kMsgBadDeleteRange, {fmt_int(a), fmt_int(b)});
    return kShownMessage;
}

}  // namespace

int insert_delete_surface_command()
{
    // Read once, so that switching output off and on depends on the same value.
    const bool quiet = flag_test(kBitQuiet);
    if (quiet) set_text_output_enabled(false);
    close_pending_group_end();
    int result = 0;
    switch (current_command) {
    case kRowInsertSurface:
    case kRowInsertSurfaceInSheet: result = insert_row(argument_int_settled(0)); break;
    case kRowDeleteSurfaces:
    case kRowDeleteSurfacesInSheet: result = delete_row(argument_int_settled(0), argument_int_settled(1)); break;
    case kRowGoToSurface: {
        const int s = argument_int_settled(0);
        // A surface number indexes the table: outside 0 .. Max_surfaces it is refused.
        if (s > max_surfaces || s < 0) result = format_offered_message(kMsgTableFull, max_surfaces);
        else set_current_surface(s);
        break;
    }
    default: break;
    }
    if (quiet) set_text_output_enabled(true);
    const bool entry_mode = flag_test(kBitLensEntry) && !quiet;
    if (result == 0 && !entry_mode) {
        const int setup = lens_setup();
        if (setup != 0) return format_offered_message(setup, lens.setup_surface);
    }
    return result;
}

}  // namespace vr
