// The event log of the test hooks: with VORN_EVENT_LOG=FILE the program writes one line for each
// input message it handles, each command it runs, each tagged output line and each idle pass,
// each line led by the milliseconds since the log was opened. Tests read it to know when the
// program has settled and what it did; without the variable nothing is written.
#pragma once
#include <string>

namespace pf {

// Opens the log named by VORN_EVENT_LOG (nothing when unset); false when it cannot be written.
bool event_log_open_from_env();
bool event_log_open(const std::string& path);
bool event_log_on();
// "MS KIND TEXT", flushed at once so that a reader sees it while the program waits.
void event_log(const char* kind, const std::string& text);
void event_log_close();

}  // namespace pf
