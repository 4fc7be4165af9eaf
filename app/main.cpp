// Entry of the main program: binds the subsystems to the framework and runs it in the terminal.
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/command/command_line.h"
#include "framework/command/handler_table.h"
#include "framework/command/history_commands.h"
#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/text_views.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_services.h"
#include "platform/ui_headless.h"
#include "raysource/kessra.h"

// The ray-source functions the program binds when it is loaded.
struct RaySourceBinding {
    int (*read_source_data)(const char*, double);
    int (*delete_source)();
    int (*get_random_ray)(ksRay*, int*);
    int (*prepare_ray_generation)(double*, int, double, double, double, double);
    int (*rotate)(double, double, double);
};
extern const RaySourceBinding ray_source;
const RaySourceBinding ray_source = {ksReadSourceData, ksDeleteSource, ksGetRandomRay,
                                     ksPrepareRayGeneration, ksRotate};

namespace {

using namespace vr;

constexpr int kQuitRow = 95;
constexpr int kQuitRowAlias = 96;

// The general commands: only the quit rows are part of this build.
int misc_command()
{
    if (current_command == kQuitRow || current_command == kQuitRowAlias)
        return quit_command();
    return handler_not_built();
}

// Terminal mode shows the about box as its revision line.
int show_about_box()
{
    char line[64];
    std::snprintf(line, sizeof line, "Revision %s", application_hooks.version_text);
    pf::ui_print_tagged("about", line);
    return 0;
}

// The first command after start-up. Of its work only the part this build has is done: the
// tables are in use from now on, and the default lens is built. Opening the lens named on the
// command line or last used waits for the lens files.
int startup_open_command()
{
    tables_in_use = 1;
    new_lens();
    return 0;
}

// Item codes of the status-bar fields: a negative argument leaves its field.
int set_status_bar_items()
{
    for (int i = 0; i < arg_count && i < 16; ++i)
        if (arg_vector[i] && arg_vector[i]->value.i >= 0)
            set_pref_int(kPrefStatusBarField, arg_vector[i]->value.i, i);
    return 0;
}

// The same with the fields listed in two columns: the arguments given in the order 2, 4, ...,
// 14, 1, 3, ..., 13 end up in fields 1 to 14.
int set_status_bar_items_swapped()
{
    static const int order[14] = {2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13};
    ArgumentCell* given[24] = {};
    for (int i = 0; i < arg_count && i < 24; ++i)
        given[i] = arg_vector[i];
    for (int k = 0; k < 14 && order[k] < arg_count && k + 1 < arg_count; ++k)
        arg_vector[order[k]] = given[k + 1];
    int r = set_status_bar_items();
    for (int i = 0; i < arg_count && i < 24; ++i)
        arg_vector[i] = given[i];
    return r;
}

void open_text_window()
{
    activate_text_window(1, 0, 0);
}

CommandHandler program_handlers[kHandlerCount];

void fill_handler_table()
{
    for (int n = 0; n < kHandlerCount; ++n)
        program_handlers[n] = handler_entry(n);
    program_handlers[12] = output_history_value;
    program_handlers[13] = output_history_count;
    program_handlers[14] = misc_command;
    program_handlers[28] = history_command;
    program_handlers[79] = set_preference_command;
    program_handlers[80] = settings_command;
    program_handlers[82] = show_preference_command;
    program_handlers[83] = preference_real_value;
    program_handlers[84] = preference_int_value;
    program_handlers[85] = preference_flag_value;
    program_handlers[87] = startup_open_command;
    program_handlers[93] = show_about_box;
    program_handlers[94] = set_status_bar_items;
    program_handlers[95] = set_status_bar_items_swapped;
    install_handler_table(program_handlers);
}

void print_text_window_line(int, const char* text, bool)
{
    std::FILE* out = pf::ui_output();
    std::fputs(text, out);
    std::fputc('\n', out);
    std::fflush(out);
}

void pen_sequence(const int* pens, int count)
{
    set_pen_sequence(std::vector<int>(pens, pens + count));
}

int lens_tables()
{
    lens_services.max_surfaces = pref_int(kPrefMaxSurfaces);
    lens_services.max_wavelengths = pref_int(kPrefMaxWavelengths);
    return allocate_lens();
}

}  // namespace

int main(int argc, char** argv)
{
    // There is no window-system front end: the program always runs in the terminal, with or
    // without --headless.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") != 0)
            args.push_back(argv[i]);
    args.push_back(nullptr);
    pf::ui_set_input(stdin);
    init_text_views();
    text_window_line_sink = print_text_window_line;
    open_first_windows = open_text_window;
    page_restart_hook = [] { page_restart = true; };
    fill_handler_table();
    preference_hooks.set_pen_sequence = pen_sequence;
    preference_hooks.set_pen_width = set_pen_width;
    startup_hooks.allocate_lens = lens_tables;
    int ok = win_main(static_cast<int>(args.size()) - 1, args.data());
    return ok ? 0 : 1;
}
