// About box and status-bar item commands: see about.h.
#include "framework/command/about.h"

#include <cstdio>

#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "platform/ui_headless.h"

namespace vr {

int show_about_box()
{
    char line[64];
    std::snprintf(line, sizeof line, "Revision %s", application_hooks.version_text);
    pf::ui_print_tagged("about", line);
    return 0;
}

int set_status_bar_items()
{
    for (int i = 0; i < arg_count && i < 16; ++i)
        if (arg_vector[i] && arg_vector[i]->value.i >= 0)
            set_pref_int(kPrefStatusBarField, arg_vector[i]->value.i, i);
    return 0;
}

int set_status_bar_items_swapped()
{
    // Field f (1 to 14) takes the argument given in position order[f - 1].
    static const int order[14] = {2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13};
    ArgumentCell* given[24] = {};
    int n = arg_count < 24 ? arg_count : 24;
    for (int i = 0; i < n; ++i)
        given[i] = arg_vector[i];
    // With n = 5, slots 1 and 2 take arguments 2 and 4, while slots 3 and 4 want positions 6 and
    // 8, which were not given, so they become null and set_status_bar_items skips them. Slot 0
    // stays as it was.
    for (int f = 1; f <= 14 && f < n; ++f)
        arg_vector[f] = order[f - 1] < n ? given[order[f - 1]] : nullptr;
    int r = set_status_bar_items();
    // The arguments go back to their given order, since arg_vector is shared and was rearranged
    // just for the call above.
    for (int i = 0; i < n; ++i)
        arg_vector[i] = given[i];
    return r;
}

}  // namespace vr
