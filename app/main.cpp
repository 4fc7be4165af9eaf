// Entry of the main program: joins the subsystems and runs the program in X windows when a
// display is set and --headless is not given, else in the terminal.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/presenter_wiring.h"
#include "app/program_wiring.h"
#include "framework/command/program_entry.h"
#include "platform/env.h"
#include "platform/event_log.h"
#include "platform/ui_headless.h"
#include "platform/x11/x11_presenter.h"

int main(int argc, char** argv)
{
    bool headless = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
        else
            args.push_back(argv[i]);
    }
    // Keeps the convention that a null pointer follows the last argument. The count given to
    // win_main leaves it out: a program name, --headless and one file name become three entries
    // and a count of 2.
    args.push_back(nullptr);
    if (!pf::event_log_open_from_env())
        std::fprintf(stderr, "vornapp: the event log %s cannot be written.\n", pf::get_env("VORN_EVENT_LOG")->c_str());
    // Has to come before win_main, which runs on the hooks filled here.
    vr::install_program_wiring();
    bool windows = false;
    std::string display = pf::get_env("DISPLAY").value_or("");
    if (!headless && !display.empty()) {
        std::string why;
        windows = pf::x11::start_x11_presenter(why);
        if (windows) {
            vr::use_window_presenter();
            pf::x11::display_lost = vr::rescue_after_lost_display;
        } else {
            std::fprintf(stderr, "vornapp: the display %s cannot be used (%s): the program runs in the terminal.\n",
                         display.c_str(), why.c_str());
        }
    }
    // Standard input feeds the program only in the terminal case, which includes a display that
    // was set but could not be used.
    if (!windows)
        pf::ui_set_input(stdin);
    int ok = vr::win_main(static_cast<int>(args.size()) - 1, args.data());
    pf::x11::stop_x11_presenter();
    // win_main reports success as non-zero, while a process reports it as 0, so the value is
    // turned round.
    return ok ? 0 : 1;
}
