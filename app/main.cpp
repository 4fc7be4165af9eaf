// Entry of the main program: joins the subsystems and runs the program in the terminal.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/program_wiring.h"
#include "framework/command/program_entry.h"
#include "platform/ui_headless.h"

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
    vr::install_program_wiring();
    int ok = vr::win_main(static_cast<int>(args.size()) - 1, args.data());
    return ok ? 0 : 1;
}
