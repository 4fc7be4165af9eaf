// Outside programs: the exit code within the wait, no wait at all, a start that fails, and a
// program that outlives its wait, which keeps running (the test stops and reaps it).
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/command/outside_programs.h"
#include "platform/files.h"

namespace vr {
namespace {

TEST(OutsidePrograms, ResultsWithinAndWithoutTheWait)
{
    struct Case {
        const char* line;
        int wait_seconds;
        int expected;
    };
    const Case cases[] = {
        {"sh -c \"exit 3\"", 5, 3},
        {"sh -c \"exit 0\"", 5, 0},
        {"sh -c \"sleep 1\"", 0, 0},  // no wait: 0 at once
        {"/no/such/program", 1, -1},
        {"", 1, -1},
        {"   ", 1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(run_program(c.line, c.wait_seconds), c.expected) << c.line;
}

TEST(OutsidePrograms, AProgramOutlivingItsWaitKeepsRunning)
{
    char tmpl[] = "/tmp/vorn-outside-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string pid_file = std::string(tmpl) + "/pid";
    const std::string line = "sh -c \"echo $$ > " + pid_file + "; exec sleep 30\"";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_program(line.c_str(), 1), -1);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 10.0);
    const auto text = pf::read_file(pid_file);
    ASSERT_TRUE(text);
    const pid_t pid = std::atoi(text->c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0) << "the program was stopped";
    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    pf::remove_file(pid_file);
    pf::remove_directory(tmpl);
}

}  // namespace
}  // namespace vr
