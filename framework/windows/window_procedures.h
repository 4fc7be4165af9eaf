// The window procedures of the program's classes (inside framework/windows only).
#pragma once
#include <string>
#include <vector>

#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace vr {

std::intptr_t main_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t splash_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t text_surface_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t text_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t editor_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t graphics_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t drawing_surface_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t preview_pane_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t pick_list_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t preview_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t sliders_frame_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t bar_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
std::intptr_t dialog_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);

// The status bar's panes from the 16 pane texts: right edges (-1 = to the right end) and the
// texts shown, for a frame of client width.
struct StatusPanes {
    std::vector<int> edges;
    std::vector<std::string> texts;
};
StatusPanes status_panes(const char (*texts)[128], int client_width);
// Three borders of 2 pixels around each text, one between panes.
constexpr int kStatusPanePadding = 6, kStatusPaneGap = 2;

// The wheel filter: true when this wheel message acts (every line_count-th one).
bool wheel_step_acts();
extern int wheel_line_count;
// The high word a presenter puts into a scroll message that comes from the wheel.
constexpr int kWheelMarker = 0x7FFF;

// A key while the keyboard is in an edit control other than the command line (the editor's
// text, a dialog's field) and no prompt is pending: the control takes it, except Shift+Escape,
// Shift or Ctrl with Enter, Ctrl+Space and the Alt keys; Enter in the editor starts the new line
// with the blanks that lead the current one. Shift+Tab moves the keyboard between the command
// line and the shown editor. True when the key was taken.
bool focused_edit_key(const pf::UiEvent& ev);
// A key the command line passes on, sent to the active MDI child as a key-down message.
void key_to_active_child(int key, bool shift);
// A wheel turn of delta (120 a notch, positive away from the user) with the pointer at screen
// point at (null: unknown): over a row of the shown sliders window it moves that slider (a page
// a notch, a step while the slow-wheel switch is on); on the current graphics window it zooms
// (pans with Shift+Ctrl), or scrolls a zoomed picture when the pointer is over its scroll bars;
// elsewhere it acts as Up or Down keys, one for each 120 / wheel_line_count of the delta (one
// line a notch while the slow-wheel switch is on).
void mouse_wheel(int delta, bool shift, bool ctrl, const pf::Point* at = nullptr);

void set_main_frame_handles(pf::Win frame, pf::Win mdi, pf::Win status);
pf::Win command_line_window();

}  // namespace vr
