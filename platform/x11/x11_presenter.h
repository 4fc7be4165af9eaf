// The X presenter: each shown top-level window of the model is an X top-level showing its client
// picture with XPutImage (owned windows transient for their owner, pop-ups without a caption
// override-redirect); X input comes in through x11_translate; timers run from poll() on the
// connection; the model's capture is a pointer grab; the clipboard is offered as CLIPBOARD and
// PRIMARY and another program's text is read from CLIPBOARD. With VORN_PRESENT_DIR=DIR every
// idle pass writes the picture last put into each top-level as DIR/XID.png and the layout of
// every window, control and menu item in root coordinates as DIR/layout.txt.
#pragma once
#include <string>

#include "platform/raster.h"

namespace pf::x11 {

// Opens the display DISPLAY names and makes the X presenter the active one; false with the
// reason when there is none or it cannot show our pictures (no 24-bit true-colour visual).
bool start_x11_presenter(std::string& why);
void stop_x11_presenter();
bool x11_presenter_running();

// Called once when the connection to the display is lost, before the program ends: what must
// not be lost is saved there (the program's wiring fills it in).
extern void (*display_lost)();

// The bench: a window of the given size shown, and one raster put into it and synced; the time
// it took in milliseconds.
double bench_put_frame(const Raster& r);

}  // namespace pf::x11
