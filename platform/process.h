// Starting other programs. Arguments go to the program as they are: no shell ever runs, so
// blanks, quotes and shell characters in them have no effect of their own.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// Splits a command line into arguments: blanks and tabs separate them, a double quote starts or
// ends a quoted stretch in which blanks are kept, and two double quotes inside a quoted stretch
// stand for one. Nothing else is special.
std::vector<std::string> split_command_line(std::string_view line);

enum : int {
    kProcessStartFailed = -1,  // the program could not be started
    kProcessTimedOut = -2,     // it did not end in time (and was stopped unless left running)
};

struct ProcessOptions {
    int timeout_ms = -1;          // -1 waits for ever; 0 does not wait at all
    std::string stdout_path;      // empty: inherited
    std::string stderr_path;      // empty: inherited
    std::string working_directory;
    // A program that outlives its wait keeps running (the caller only stops waiting); it is
    // reaped by a later call once it has ended.
    bool leave_running = false;
};

// Runs a program (found through PATH when it holds no '/') with the given arguments. Returns its
// exit status (0..255), 128 + the signal number when a signal ended it, 0 when not waiting, or
// one of the negative results above. A program that outlives its wait is killed with all the
// processes it started and reaped, so nothing is left running.
int run_process(std::string_view program, const std::vector<std::string>& args,
                const ProcessOptions& options = {});

// Output to a pipe whose reader has gone (`vornapp | head -1`) then fails with an error
// instead of ending the program before it has saved its settings. Programs started by
// run_process get the default action back.
void ignore_broken_pipe();

}  // namespace pf
