// What an edit control does with the keys its user types and the mouse: the caret keys move the caret (Shift
// extends the selection from its anchor, Ctrl with Left and Right moves by words, with Home and
// End to the ends of the text), Page Up and Page Down move by the lines the control shows, Back
// and Delete remove the selection or one character, Enter and Tab go into the text of a
// multi-line control, printable characters replace the selection, and Ctrl+A, C, X, V and Z
// select all, copy, cut, paste and undo. A line break is CR LF, and the caret never stops
// between its two characters; a paste into a one-line control keeps its first line.
#pragma once
#include "platform/ui_headless.h"
#include "platform/window_model.h"

namespace pf {

// A key-down or a character for edit control w: true when the control took it (a key it does not
// know, Escape or a key up is left to the caller).
bool edit_key(Win w, const UiEvent& e);

// The mouse on edit control w (its client coordinates in lparam, the mouse-key flags in wparam):
// a left press takes the keyboard and puts the caret under the pointer (with Shift, while the
// control had the keyboard, it extends the selection from its anchor), a move while the button
// is held selects from there to the pointer, and a double click selects what edit_word_at gives
// for the character under it. The parent hears kEnSetFocus at the press and kEnSelChange after
// each change. False for messages it does not take.
bool edit_mouse(Win w, unsigned message, WParam wp, LParam lp);
// What a double click on the character at position p of t selects, [start, end): its word, its
// run of blanks or the mark alone (past a line's end, what its last character gives).
void edit_word_at(const std::string& t, int p, int& start, int& end);

}  // namespace pf
