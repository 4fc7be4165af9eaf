// The texts of the main frame's status bar: each of the 16 fields shows the item its code in
// the preference Status_bar_field names (switch states, lens data, paraxial constants, folders,
// open files, or the user's own text).
#pragma once

namespace vr {

// Fills the 16 fields of 128 bytes; returns the number of the last field that got a text (0
// when none). A null texts runs the status-bar command instead and returns 0.
int status_bar_texts(char (*texts)[128]);

}  // namespace vr
