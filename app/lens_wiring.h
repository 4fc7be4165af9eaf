// Binds the lens data code to the running program: its table of neighbour services, the lens
// variables of the command language and the lens steps of start-up and exit.
#pragma once

namespace vr {

void install_lens_wiring();
// "LEN NEW" and "END" with the text output off: the blank lens of a new start.
int enter_blank_lens();

}  // namespace vr
