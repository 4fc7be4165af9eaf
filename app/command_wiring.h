// Binds the framework's own neighbours to each other: the built-in command engine to the
// command line and the message line, the preferences to the graphics, the graphics to the
// program state bits and the messages.
#pragma once

namespace vr {

void install_command_wiring();

}  // namespace vr
