// Mouse input on the drawing surfaces of the graphics windows: presses and releases turned into
// single clicks, double clicks and drags with their timing, device points turned into fractions
// of the window's picture, the rubber band that zooms to a dragged rectangle, the wait for a
// click in the running command's window, and the scroll bars of a zoomed window. Also the
// terminal's mouse directions (\click, \dblclick, \drag).
#pragma once
#include <cstdint>
#include <string>

#include "platform/window_model.h"

namespace vr {

// Key flags of a mouse message, as the window system packs them into its wparam.
enum : int { kMkLButton = 1, kMkRButton = 2, kMkShift = 4, kMkControl = 8, kMkMButton = 16 };
constexpr unsigned kSingleClickTimer = 1008, kHoldTimer = 1009;

// The one program-wide click state.
struct ClickState {
    int pending_button = 0;  // 0 none, 1 left, 3 right
    int down_window = 0;     // graphics window number of the press
    pf::Point down_point, up_point;
    std::uint32_t down_time = 0;
    unsigned click_timer = 0, hold_timer = 0;
    bool direct_click = false;
    bool capturing = false;
};
extern ClickState click_state;

// The cursor the drawing surfaces show: 0 normal, 1 hold, 2 cross-hair.
extern int graphics_cursor;

// The rubber band of a drawing surface (client pixels).
struct RubberBand {
    bool active = false;
    int entry = 0;
    pf::Point anchor, corner;
};
extern RubberBand rubber_band;

// The point (x, y) of window n's client area as fractions of the whole picture, zoom and scroll
// taken into account; -1 when it lies outside the client area, else 0.
int device_to_fraction(int n, int x, int y, double& fx, double& fy);
// A button press, release or double click on the drawing surface of graphics window n.
void graphics_mouse_button(int n, unsigned message, int key_flags, pf::LParam point);
void single_click_timer(unsigned id);
void hold_timer(unsigned id);
// Handler entry 25: holds the program until a left click in the running command's window.
// 0, or -9999 when the input ended or the window was closed first.
int wait_for_graphics_click();
// A scroll message of the drawing surface of window n while it is zoomed.
void zoom_scroll(int n, pf::Win w, unsigned message, pf::WParam wp);
// Zooms graphics window n (entry n + 6) to the rubber band's rectangle.
void zoom_to_rubber_band(int n, pf::Point a, pf::Point b);
// What the drawing surface's procedure does with a mouse message (button or move).
void drawing_surface_mouse(pf::Win w, int entry, unsigned message, pf::WParam wp, pf::LParam lp);

// What outside modules tell the mouse code; each hook may be left empty.
struct MouseHooks {
    bool (*file_dialog_open)() = nullptr;
    void (*open_graphics_menu)(int n, int x, int y) = nullptr;
};
extern MouseHooks mouse_hooks;

// "click gfx N X Y [left|right|middle] [shift|ctrl]", "dblclick gfx ...", "rclick gfx N X Y",
// "drag gfx N X0 Y0 X1 Y1": the messages a real mouse would send to the drawing surface of
// graphics window N. "" or what was wrong.
std::string graphics_mouse_direction(const std::string& line);
// "gfx" or "text" for a mouse direction (click, rclick, dblclick, drag) on a graphics or a text
// window, else "".
std::string mouse_direction_target(const std::string& line);

void reset_mouse_input_for_tests();

}  // namespace vr
