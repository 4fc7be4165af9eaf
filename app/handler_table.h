// The program's own handler table, installed at start-up before the first command runs.
#pragma once

namespace vr {

void install_program_handlers();

}  // namespace vr
