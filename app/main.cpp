// Entry of the main program: binds the subsystems to the framework and runs it in the terminal.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/engine_hooks.h"
#include "app/handler_table.h"
#include "app/lens_wiring.h"
#include "app/startup_command.h"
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
#include "optics/lens/test_glass.h"
#include "optics/trace/status_bar_texts.h"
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

void open_text_window()
{
    activate_text_window(1, 0, 0);
}

int lens_tables()
{
    lens_services.max_surfaces = pref_int(kPrefMaxSurfaces);
    lens_services.max_wavelengths = pref_int(kPrefMaxWavelengths);
    return allocate_lens();
}

}  // namespace

namespace vr {

// The first command after start-up. Of its work only the part this build has is done: the
// tables are in use from now on, and the default lens is entered and set up quietly. Opening
// the lens named on the command line or last used waits for the lens files.
int startup_open_command()
{
    tables_in_use = 1;
    return enter_blank_lens();
}

}  // namespace vr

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
    install_program_handlers();
    install_engine_hooks();
    install_lens_wiring();
    preference_hooks.set_pen_sequence = pen_sequence;
    preference_hooks.set_pen_width = set_pen_width;
    preference_hooks.read_test_glass_file = [](const char* name) { return read_test_glass_file(name); };
    preference_hooks.test_glass_count = [] { return static_cast<int>(test_glass_radii.size()); };
    application_hooks.status_texts = status_bar_texts;
    startup_hooks.allocate_lens = lens_tables;
    int ok = win_main(static_cast<int>(args.size()) - 1, args.data());
    return ok ? 0 : 1;
}
