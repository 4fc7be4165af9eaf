// Starts `vornapp --headless` with empty input (start-up and quit) in a copy of the built
// installation (or of the installation folder given as the argument, to compare two builds),
// 41 times after 3 starts not counted, and prints the median processor time
// (user + system) of the process beside the bar of 20 ms, with its median page faults. Not a
// test: run it by hand on a quiet machine; its spread says how quiet it was.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double cpu_ms = 0;
    long faults = 0;
};

// One start and quit; false when the program could not be started or failed.
bool run_once(const std::string& program, Run& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--headless"), nullptr};
    pid_t pid;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    out.cpu_ms = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    out.faults = use.ru_minflt + use.ru_majflt;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string installation = argc > 1 ? argv[1] : VORN_BUILD_ROOT;
    char tmpl[] = "/tmp/vorn-bench-startup-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string top = tmpl;
    if (installation.find('\'') != std::string::npos ||
        std::system(("cp -r '" + installation + "' '" + top + "/root'").c_str()) != 0)
        return 1;
    // The program finds its folders from its own path; the profile's data folder is not read.
    unsetenv("VRROOT");
    unsetenv("VRDATA");
    unsetenv("DISPLAY");
    const std::string program = top + "/root/vornapp";
    std::vector<Run> runs;
    for (int k = 0; k < 44; ++k) {
        Run r;
        if (!run_once(program, r)) {
            std::fprintf(stderr, "vornapp --headless did not start and quit cleanly\n");
            return 1;
        }
        if (k >= 3)
            runs.push_back(r);
    }
    std::system(("rm -rf '" + top + "'").c_str());
    std::vector<double> cpu;
    std::vector<long> faults;
    for (const Run& r : runs) {
        cpu.push_back(r.cpu_ms);
        faults.push_back(r.faults);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(faults.begin(), faults.end());
    const std::size_t mid = cpu.size() / 2;
    std::printf("start and quit: %.1f ms processor time at the median (%.1f to %.1f), bar 20 ms; %ld page faults\n",
                cpu[mid], cpu.front(), cpu.back(), faults[mid]);
    return 0;
}
