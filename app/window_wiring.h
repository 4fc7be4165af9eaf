// Binds the window table to the rest of the program: start-up creates the windows and restores
// their placements, the exit routine keeps them, the graphics windows, the editor output, the
// pen colours and the terminal's window directions go through it.
#pragma once

namespace vr {

void install_window_wiring();
// Start-up's window system: the UI fonts, the main frame, the classes and the first windows,
// the preview window. 0, or -1 after reporting what failed.
int start_window_system();
// The main loop's first windows: the frame placed, the others laid out, text window 1 and the
// command window shown.
void open_first_windows();

}  // namespace vr
