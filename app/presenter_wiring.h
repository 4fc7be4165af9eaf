// What the program adds to a presenter with real windows (the X presenter): the menu bar and its
// clicks, and the rescue when the display goes away. Free of Xlib, so the wiring tests link it.
#pragma once

namespace vr {

// The menus shown and clicked as a windowed presenter shows them.
void use_window_presenter();
// The connection to the display is lost: the ini file is written and a changed lens kept as a
// revert copy; what was kept (or not) is told on stderr.
void rescue_after_lost_display();

}  // namespace vr
