// The commands of the trace subsystem run the way a typed line runs them: the installation's
// own definitions, lists and message file (as the build made them from data/mpx), the real
// compiler, engine and dispatch, and a handler table holding the trace handlers. Every line the
// output layer finishes is kept as text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/command/installed_command_files.h"

namespace vr::test {

class CommandRoad : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one command line; 0 or the failure it ended with.
    int run(const std::string& line);
    // The lines written since the last call, each ended by "\n", and forgets them.
    std::string take_output();

    std::vector<std::string> lines;
    // Texts of the failures the command layer reported (the message line).
    std::vector<std::string> shown;

private:
    InstalledCommandFiles files_;
};

}  // namespace vr::test
