// The first command after start-up, as far as this build has its parts.
#pragma once

namespace vr {

int startup_open_command();

}  // namespace vr
