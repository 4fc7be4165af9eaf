// The pause command: with the debug switch on, a procedure stops at it and the user types
// statements that run where it stopped (its local variables included), until an empty answer
// or Escape lets the procedure go on.
#pragma once

namespace vr {

// Handler of the pause command. Its arguments are a format and the values for it, the prompt
// of every line asked (the text "Value?" when the format gives nothing). 0 or the last line's
// result; without the debug switch, or while a spreadsheet level is open, it does nothing.
int command_prompt_loop();

}  // namespace vr
