// Lens-file tests that run lines the way the program runs them: the installation's definitions,
// lists and messages, the program's own handler table and lens wiring, a lens of the default
// size, and every text line and message kept (tests/command/line_records.h). Prompts are
// recorded and cancelled.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/command/installed_command_files.h"
#include "tests/command/line_records.h"

namespace vr::test {

class ProgramRoad : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one line at top level, as typed; 0 or its failure.
    int run(const std::string& line);
    // Runs each line in turn; fails the test at the first failing one.
    void run_all(const std::vector<std::string>& lines);
    // Everything printed and shown since the last call.
    std::string take_output();
    // The finished text lines kept since the last take_output, for tests that read rows one by one.
    std::vector<std::string>& printed_lines() { return records_.lines; }
    // The prompts asked, the answers queued for them and the answer of OK / Cancel boxes.
    LineRecords& records() { return records_; }

    std::string folder;  // a fresh folder of the test's own

private:
    InstalledCommandFiles files_;
    LineRecords records_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace vr::test
