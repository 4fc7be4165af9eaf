// The presenter shows the program's windows and brings the user's input in. Two stand behind
// this one interface: the headless presenter of terminal mode (tagged lines on stdout, script
// lines as typed keys, pictures on request) and the X presenter (platform/x11/). The window
// model, the event queue and the pictures are the same under both; only how they reach the user
// differs. The pointer routing below is the window layer's own and serves every presenter with a
// pointer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace pf {

struct Presenter {
    const char* name = "headless";
    // Brings the input that has arrived into the event queue and the window procedures; waits up
    // to wait_ms for some when nothing is queued (-1: until input comes or a timer is due).
    void (*take_input)(int wait_ms) = nullptr;
    // The idle pass: shows every window whose picture changed.
    void (*present)() = nullptr;
    void (*beep)() = nullptr;
    // The program placed a copy (text, or a picture in its formats) on its clipboard: offer it
    // to the other programs.
    void (*clipboard_placed)() = nullptr;
    // Text another program holds on the system clipboard, converted; false when the program's
    // own clipboard is the one to read.
    bool (*foreign_clipboard_text)(std::string& text) = nullptr;
    // The pointer's shape changed (shown at once, a command may run long).
    void (*cursor_changed)() = nullptr;
};
// Queues an event for the main loop (a presenter's translated keys).
void ui_push_event(const UiEvent& e);
// Milliseconds until the next timer of the window layer is due (0 when one is), -1 when none runs.
int ms_until_next_timer();

// The pointer's shape over the program's windows: the arrow, the busy watch while a command
// runs, the cross, and our own zoom and hold pictures.
enum PointerShape : int { kCursorArrow = 0, kCursorWait, kCursorCross, kCursorZoom, kCursorHold };
void set_cursor_shape(int shape);
int cursor_shape();

// Null goes back to the headless presenter.
void set_presenter(const Presenter* p);
const Presenter* active_presenter();  // null while headless
void ui_beep();

// What the program adds to a top-level window's picture and pointer input that is not a window
// of the model: the menu bar and its drop-down (filled in by the program's wiring).
struct PresenterHooks {
    // Called at each idle pass before the pictures are composed: the program brings the
    // controls that show its own data (the command line, the prompt and message lines) up to date.
    void (*before_present)() = nullptr;
    // Paints over the top-level's composed client picture, whose top-left lies at origin on the
    // screen.
    void (*paint_over)(Win top, Raster& client, Point origin) = nullptr;
    // A button pressed (down) or released at a screen point: true when the program took it.
    bool (*pointer_button)(Win top, Point screen, int button, bool down) = nullptr;
    // The pointer moved to a screen point over top: true when the program took it (an open
    // drop-down marks the row under it).
    bool (*pointer_motion)(Win top, Point screen) = nullptr;
    // A key event, before the shortcut tables and the event queue see it: true when the program
    // took it (the keys of an open drop-down).
    bool (*key)(const UiEvent& e) = nullptr;
    // A notch of the wheel (up > 0) at a screen point with the mouse-key flags: true when the
    // program took it (else route_wheel sends it to the window under the point).
    bool (*wheel)(Win top, Point screen, int up, unsigned keys) = nullptr;
    // Lines of the layout dump for what paint_over shows on top: text and screen rectangle.
    struct Item {
        std::string what;
        Rect rect;
    };
    std::vector<Item> (*layout_items)(Win top) = nullptr;
    // The program's number for a window in the layout dump (its window-table entry), -1 for none.
    int (*entry_of)(Win w) = nullptr;
};
extern PresenterHooks presenter_hooks;

// The picture a presenter shows for a top-level window: its client area as composed, with what
// the program paints over it.
void compose_client(Raster& out, Win top);

// The MDI system keys: Ctrl+F6 activates the next MDI child, Ctrl+F4 closes the active one.
// True when the key down was one of them (it is not passed on).
bool mdi_system_key(const UiEvent& e);

// ---- Pointer routing ----
// The deepest shown window under a point of top's client area (top itself when no child is
// there), and the point in that window's outer rectangle.
Win window_at(Win top, Point client, Point* in_window);

// Mouse-key flags of the button messages' wparam.
enum : unsigned { kMkLButton = 1, kMkRButton = 2, kMkShift = 4, kMkControl = 8, kMkMButton = 16 };

// The double-click rule: a press of the same button on the same window within the double-click
// time and the drag rectangle of the press before it is a double click (for windows whose class
// takes them); the press after a double click starts again.
struct ClickState {
    int button = 0;
    std::uint32_t time = 0;
    Point at;
    Win window = 0;
};
// The message of a press of button (1 left, 2 middle, 3 right): down or double click.
unsigned press_message(ClickState& s, int button, std::uint32_t time, Point screen, Win window, bool takes_double_clicks);
unsigned release_message(int button);

// Routes a button press or release at a point of top's client area: to the capture window when
// one is set, else to the window under the point (activating the MDI child it lies in); on a
// window's frame the caption activates, the close box closes and the scroll-bar arrows and
// tracks scroll. What was sent, for the event log.
struct Routed {
    Win window = 0;
    unsigned message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
};
Routed route_button(ClickState& s, Win top, Point client, int button, bool down, unsigned keys, std::uint32_t time);
// A pointer move: kWmMouseMove to the capture window or the window under the point (its client
// area only).
Routed route_motion(Win top, Point client, unsigned keys);
// One notch of the wheel (up > 0): line-scroll messages marked as the wheel's to the nearest
// window under the point that has a vertical scroll bar, as many as the wheel's line count.
constexpr int kWheelLines = 3, kWheelScrollMarker = 0x7FFF;
Routed route_wheel(Win top, Point client, int up);

}  // namespace pf
