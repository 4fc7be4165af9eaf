// The mouse and the selection in the two text windows: lines selected by dragging, by Shift
// clicks and by Shift with the paging keys; a printed number clicked to show which output value
// it is and its exact value; lines copied to the clipboard (optionally with every printed number
// in full precision); and the colours of selected lines.
#pragma once
#include <string>

#include "platform/window_model.h"

namespace vr {

constexpr unsigned kNumberClickTimer = 1011, kTextScrollTimer = 1012;

// Window 0 is the last activated text window. Mode 1: from the first shown line to the end; mode 2:
// the selected lines (all when nothing is selected); any other mode all lines (modes 1 and 2
// only for the last activated window). Every line ends with "\r\n". 0, or -9998 after the
// clipboard failed (message -159).
int copy_text_to_clipboard(int window, int mode, int full_precision);
// True when text window 1 or 2 (0: the last activated one) has selected lines.
bool text_window_has_selection(int window);
// The text copy_text_to_clipboard puts on the clipboard, and its line count.
std::string text_window_copy(int window, int mode, int full_precision, int* lines);
// The selection of the output text window removed (the window activated first).
void clear_output_selection();
// Choice 0x11 asks for a colour with the colour chooser; any other restores the window colour
// (background) or the window-text colour (text). The selection is removed afterwards.
int colour_selected_lines(int window, int choice);
int colour_selected_text(int window, int choice);
// A mouse message of text window 1 or 2 (client pixels of its text surface).
void text_window_mouse(int window, int key_flags, pf::LParam point, unsigned message);
// Page Up, Page Down, Up and Down on text window 1 or 2: with Shift they start or extend the
// selection by a page or a line, scrolling when it leaves the window; without Shift they scroll.
void text_view_key(int window, int key, bool shift);
// The line (0 = oldest stored) and column under a client point of text window w, false
// outside the stored lines.
bool text_point_to_line(int window, int x, int y, int* line, int* column);

// The colour chooser's custom colours (background and text), and the colour it answers: a
// dialog window of its own (the colour in a field as "#RRGGBB", a swatch of the starting colour,
// the 16 custom colours given, null: the background ones; OK and Cancel). In the terminal it
// takes a queued "#RRGGBB" answer (else the starting colour); at the front end the user's keys
// and clicks give the same answer. Either way it prints "[dialog Colour] START -> CHOSEN".
extern unsigned custom_background_colours[16], custom_text_colours[16];
bool choose_colour(unsigned start, unsigned* chosen, const unsigned* custom = nullptr);

// "click text N LINE COL [shift|ctrl]" and "rclick text N LINE COL": a click on a text
// window at the line and column its printed lines show (both from 1, counted from the first
// shown line). "" or what was wrong.
std::string text_mouse_direction(const std::string& line);

void reset_text_selection_for_tests();

}  // namespace vr
