#include "framework/command/outside_programs.h"

#include <string>
#include <vector>

#include "platform/process.h"

namespace vr {

int run_program(const char* command_line, int wait_seconds)
{
    std::vector<std::string> words = pf::split_command_line(command_line ? command_line : "");
    if (words.empty() || words[0].empty())
        return -1;
    const std::string program = words[0];
    words.erase(words.begin());
    pf::ProcessOptions options;
    // A longer wait than a day is as good as waiting for ever, and keeps the product in range.
    const int seconds = wait_seconds < 0 ? 0 : (wait_seconds > 86400 ? 86400 : wait_seconds);
    options.timeout_ms = seconds * 1000;
    options.leave_running = true;
    const int r = pf::run_process(program, words, options);
    return r < 0 ? -1 : r;
}

}  // namespace vr
