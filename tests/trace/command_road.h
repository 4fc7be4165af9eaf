// The commands of the trace subsystem typed as lines (tests/command/typed_lines.h) with the trace
// handlers installed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/command/typed_lines.h"

namespace vr::test {

class CommandRoad : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one command line; 0 or the failure it ended with.
    int run(const std::string& line) { return typed_.run(line); }
    // The lines written since the last call, each ended by "\n", and forgets them.
    std::string take_output() { return typed_.take_output(); }

    TypedLines typed_;
    std::vector<std::string>& lines = typed_.lines;
    // Texts of the failures the command layer reported (the message line and boxes).
    std::vector<std::string>& shown = typed_.messages;
};

}  // namespace vr::test
