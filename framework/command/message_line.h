// The message line under the command line, where messages of the running program appear, and
// the warning box that takes its place for errors unless error boxes are switched off.
#pragma once
#include <cstdint>
#include <string>

namespace vr {

// The window-table entry whose message line the next message goes to (0 the main frame, 5 the
// editor); the caller sets it just before the call, and every call resets it to 0.
extern int message_line_target;
// The no-error-boxes switch (set by its preference).
extern std::uint8_t no_error_boxes_switch;

// The state of one message line: in use, and its one or two lines.
struct MessageLine {
    bool in_use = false;
    std::string line1 = " ";
    std::string line2;
};
// Entries 0 (main frame) and 5 (editor).
MessageLine& message_line_of(int entry);

// Kind 1 information, 2 warning/error. Returns 0, or the warning box's answer.
int show_message_line(int kind, const char* text);
void clear_message_line(int entry);

}  // namespace vr
