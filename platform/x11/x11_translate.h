// X input in the window layer's terms: each X event becomes the key events of the program's
// event queue, or a button, wheel, size, activation or close for a top-level window, which
// apply_input then routes into the window model. Nothing here talks to the server, so the whole
// translation can be checked with synthesised events.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "platform/presenter.h"
#include "platform/ui_headless.h"

namespace pf::x11 {

struct XInput {
    enum Kind { kKey, kButton, kWheel, kMotion, kSize, kActivate, kClose, kExpose } kind = kKey;
    Window window = 0;
    UiEvent key;               // kKey: a key down, its character or a key up
    int button = 0;            // kButton: 1 left, 2 middle, 3 right
    bool down = false;         // kButton: pressed; kActivate: gained the focus
    int wheel = 0;             // kWheel: +1 a notch up, -1 down
    Point at;                  // kButton, kWheel, kMotion: in the window; kSize: its position
    unsigned keys = 0;         // the mouse-key flags (kMk*) with the button's own state after the event
    std::uint32_t time = 0;
    int width = 0, height = 0; // kSize
};

// The keysym and Latin-1 text of a key event (XLookupString; tests give their own).
using KeyLookup = int (*)(XKeyEvent* e, char* buffer, int size, KeySym* sym);

// The atoms a ClientMessage close request carries.
struct CloseAtoms {
    Atom protocols = 0, delete_window = 0;
};

// The virtual key of a keysym (0 for none).
int virtual_key(KeySym sym);
std::vector<XInput> translate_event(const XEvent& e, const CloseAtoms& atoms, KeyLookup lookup);

// Routes one input to the model: key events into the event queue, the rest to top (the model's
// top-level window of the X window). What was routed, for the event log.
Routed apply_input(const XInput& in, Win top, ClickState& clicks);
// A line of the event log for an input.
std::string describe_input(const XInput& in, const Routed& r);

}  // namespace pf::x11
