// Starting outside programs from the command language.
#pragma once

namespace vr {

// Starts the command line (split into the program and its arguments: blanks separate them,
// double quotes keep blanks; no shell runs) from the current folder. wait_seconds 0 returns 0
// at once; otherwise waits up to that long and returns the program's exit code, or -1 when the
// time ran out (the program is left running) or the start failed.
int run_program(const char* command_line, int wait_seconds);

}  // namespace vr
