// Binds the built-in command engine to the command line, the message line and the preferences.
#pragma once

namespace vr {

void install_engine_hooks();

}  // namespace vr
