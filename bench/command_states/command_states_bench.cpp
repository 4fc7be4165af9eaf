// The refresh that runs on every idle pass of the main loop, when the state bits changed: 300
// menu items in 30 submenus and 100 bar buttons, half of them needing a lens, with the lens
// appearing and going away between passes so that every one of those changes state. Prints the
// time per refresh beside the bar.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/command/condition_registry.h"
#include "framework/command/conditions.h"
#include "framework/command/lists.h"
#include "framework/command/name_lookup.h"
#include "framework/windows/menus.h"
#include "tests/command/installation_files.h"

namespace {

constexpr double kBarMs = 0.5;

}  // namespace

int main()
{
    vr::test::InstallationFiles files;
    std::string failed = files.open();
    if (!failed.empty()) {
        std::printf("%s\n", failed.c_str());
        return 1;
    }
    // Two commands that need a lens (state bit 24), two that always run.
    for (const char* name : {"lis", "paraxial_constants"})
        vr::definitions.commands[static_cast<std::size_t>(vr::lookup_name(name))].condition = 0;
    const char* texts[4] = {"lis", "paraxial_constants", "history", "beep"};
    vr::lists_reset_string_pool();
    vr::menu_string_pool.block.assign(1 << 16, 0);
    vr::main_menu = vr::create_menu(true);
    std::uint32_t id = 1;
    for (int s = 0; s < 30; ++s) {
        int sub = vr::create_menu(false);
        vr::MenuItem title;
        title.text = "Menu " + std::to_string(s);
        title.submenu = sub;
        vr::menu_of(vr::main_menu)->items.push_back(title);
        vr::SubmenuRecord r;
        r.holder = vr::main_menu;
        r.position = static_cast<std::uint16_t>(s);
        r.menu = sub;
        r.entries = 10;
        vr::submenus.push_back(r);
        for (int i = 0; i < 10; ++i, ++id) {
            vr::MenuItem it;
            it.text = "Item " + std::to_string(id);
            it.id = id;
            // Every third submenu needs a lens for all its items, so it greys as a whole.
            const char* t = s % 3 == 0 ? texts[i % 2] : texts[i % 4];
            vr::menu_commands.push_back(t);
            vr::register_menu_item(id, sub, s, t);
            vr::menu_of(sub)->items.push_back(it);
        }
    }
    for (int b = 0; b < 100; ++b)
        vr::add_window_button(0, b % 4, 1000 + b, 0, texts[b % 4], b);
    vr::refresh_command_states(1);
    const int rounds = 2000;
    double best = 1e9, total = 0;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2)
            vr::flag_set(24);
        else
            vr::flag_clear(24);
        auto start = std::chrono::steady_clock::now();
        vr::refresh_command_states(1);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ms);
        total += ms;
    }
    std::printf("refresh_command_states with %zu menu items and 100 buttons: %.4f ms best, %.4f ms mean (bar %.1f ms)\n",
                vr::menu_items.size(), best, total / rounds, kBarMs);
    files.close();
    return best <= kBarMs ? 0 : 1;
}
