// The tip of the day: a window that shows one line of the tips file at a time, with Close,
// Next Tip and the box that switches the tips at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace vr {

// The non-empty lines of a tips file (line ends removed, each cut to 8191 characters).
std::vector<std::string> read_tips(const std::string& bytes);
extern std::vector<std::string> tips;
extern int shown_tip, next_tip;
extern bool tips_file_found;
constexpr int kTipClose = 31000, kTipNext = 31001, kTipBox = 31002, kTipFrame = 31003, kTipHeading = 31004,
              kTipText = 31005, kTipIcon = 31006;
constexpr int kTipTitle = -232, kTipCloseText = -233, kTipNextText = -234, kTipBoxText = -235, kTipHeadingText = -236,
              kTipNoFile = -237, kTipUserStartup = -247;
constexpr unsigned kTipNextControl = 1026, kTipPreviousControl = 1027, kTipPressControl = 1030;
// The window of the tip, and the text on show.
pf::Win tip_window();
std::string shown_tip_text();
bool tip_box_checked();
std::intptr_t tip_window_proc(pf::Win w, unsigned msg, pf::WParam wp, pf::LParam lp);
// A key in one of the three buttons (control identifier): true when the tip window took it.
bool tip_button_key(int control, int key, bool shift);
int tip_focus();  // the control identifier with the focus
// The tip window holds the keyboard from its showing until it closes: keys and characters go to
// its focused button (tip_window_key answers true for what it took). In terminal mode a script
// line is typed into the command line, so a printable character gives the keyboard back to the
// command line (typed_text_takes_keyboard; a presenter whose keys reach the focused window
// clears it) and then goes there.
bool tip_window_holds_keyboard();
bool tip_window_key(const pf::UiEvent& event);
extern bool typed_text_takes_keyboard;
// Where next_tip is kept between runs (the ini file) and the tips file (tests may set them).
extern std::string tips_file_override;
void reset_tip_of_day_for_tests();

}  // namespace vr
