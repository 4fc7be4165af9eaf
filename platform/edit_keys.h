// What an edit control does with the keys its user types: the caret keys move the caret (Shift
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

}  // namespace pf
