/*
 * Splits a command line into arguments and runs programs with posix_spawn, handing each argument
 * over as its own string. run_process prepares the redirections, directory and signal settings
 * first, then spawns, then waits according to the time limit. A child it does not wait for stays
 * unreaped until a later call sweeps up ended children before its own spawn. ignore_broken_pipe
 * changes the signal handling of the whole process, which run_process undoes for the children.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// POSIX leaves this declaration to the program; passing it on gives children the current
// environment.
extern char** environ;

namespace pf {

// For example, a "b ""c"" d" "" gives three arguments: a, then b "c" d, then an empty one.
std::vector<std::string> split_command_line(std::string_view line)
{
    std::vector<std::string> args;
    std::string cur;
    // in_arg is kept apart from cur being empty, so that a bare pair of quotes still yields an
    // empty argument.
    bool in_arg = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (in_arg) {
                args.push_back(std::move(cur));
                // A moved-from string has an unspecified value, so it is emptied before reuse.
                cur.clear();
                in_arg = false;
            }
        } else if (c == '"') {
            quoted = true;
            in_arg = true;
        } else {
            cur += c;
            in_arg = true;
        }
    }
    // An unclosed quote is no error: what was gathered up to the end becomes the last argument.
    if (in_arg)
        args.push_back(std::move(cur));
    return args;
}

namespace {

// Frees the spawn settings on every return path, the early failures included.
struct FileActions {
    posix_spawn_file_actions_t fa;
    FileActions() { posix_spawn_file_actions_init(&fa); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

struct SpawnAttr {
    posix_spawnattr_t at;
    SpawnAttr() { posix_spawnattr_init(&at); }
    ~SpawnAttr() { posix_spawnattr_destroy(&at); }
};

// Signal 9 gives 137, so a killed child stays distinct from the negative results.
int decode_status(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return kProcessStartFailed;
}

}  // namespace

int run_process(std::string_view program, const std::vector<std::string>& args,
                const ProcessOptions& options)
{
    std::string prog(program);
    if (prog.empty())
        return kProcessStartFailed;
    std::vector<std::string> argv_s;
    argv_s.push_back(prog);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // These pointers lead into argv_s, which must not grow or change from here until the spawn.
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    FileActions fa;
    if (!options.stdout_path.empty())
        posix_spawn_file_actions_addopen(&fa.fa, 1, options.stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.stderr_path.empty())
        posix_spawn_file_actions_addopen(&fa.fa, 2, options.stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so relative output paths are opened before
    // the directory changes.
    if (!options.working_directory.empty() &&
        posix_spawn_file_actions_addchdir_np(&fa.fa, options.working_directory.c_str()) != 0)
        return kProcessStartFailed;

    // The child leads a process group of its own, so a time-out can stop everything it started.
    SpawnAttr at;
    // The program ignores a broken pipe for itself; the programs it starts get the usual
    // default back, since an ignored signal would be inherited through the exec.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&at.at, &defaults);
    posix_spawnattr_setflags(&at.at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means the child's own pid becomes the group id, which the kill of -pid below relies
    // on.
    posix_spawnattr_setpgroup(&at.at, 0);

    // Reap children that were started without waiting and have ended since.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }

    pid_t pid = 0;
    int rc = prog.find('/') == std::string::npos
                 ? posix_spawnp(&pid, prog.c_str(), &fa.fa, &at.at, argv.data(), environ)
                 : posix_spawn(&pid, prog.c_str(), &fa.fa, &at.at, argv.data(), environ);
    // The spawn calls return the error number itself and do not report through errno.
    if (rc != 0)
        return kProcessStartFailed;

    if (options.timeout_ms == 0) {
        // Not waiting: the child runs on by itself; finished ones are reaped on the next call.
        return 0;
    }
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        // A negative limit blocks here; a positive one polls, with a 2 ms sleep between looks.
        pid_t r = ::waitpid(pid, &status, options.timeout_ms < 0 ? 0 : WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return kProcessStartFailed;
        if (options.timeout_ms > 0) {
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start).count();
            if (waited >= options.timeout_ms) {
                if (options.leave_running)
                    return kProcessTimedOut;
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                // SIGKILL cannot be caught, so this blocking wait collects the child and leaves no
                // zombie.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return kProcessTimedOut;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // posix_spawn reports a program that cannot be executed as exit status 127 of the child.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && prog.find('/') != std::string::npos &&
        ::access(prog.c_str(), X_OK) != 0)
        return kProcessStartFailed;
    return decode_status(status);
}

}  // namespace pf

namespace pf {

void ignore_broken_pipe()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace pf
