// The main menu under a presenter with a pointer: the menu bar shown across the top of the main
// frame's client area at all times, a press on a title opening its drop-down and a press on an
// item choosing it, and the titles and items listed for the presenter's layout dump. Before each
// picture the command bar's controls are given the texts of the command line, the prompt and the
// message line, which the terminal prints instead.
#pragma once

namespace vr {

void install_presented_menus();
// Set by install_presented_menus: the menu bar is painted with or without an open drop-down.
extern bool menu_bar_always_shown;
// The height the menu bar takes at the top of the main frame's client area while it is always
// shown (the frame's bar and MDI client lie below it), else 0.
int presented_menu_strip();

}  // namespace vr
