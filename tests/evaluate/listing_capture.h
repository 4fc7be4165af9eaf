// The evaluation lens with the installation's message file and definitions open and the text
// output captured line by line, for tests that read what a listing printed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/output_layer.h"
#include "tests/command/installed_command_files.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr::test {

inline std::vector<std::string>* captured_lines = nullptr;

class CapturedListing : public EvaluationLens {
protected:
    std::vector<std::string> lines;
    InstalledCommandFiles files;

    void SetUp() override
    {
        EvaluationLens::SetUp();
        files.open();
        if (HasFatalFailure()) return;
        output_reset_for_tests();
        captured_lines = &lines;
        main_loop_running = true;
        output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
            if (captured_lines) captured_lines->push_back(text);
        };
        output_hooks.view_line_width = [](int) { return 160; };
        lens_services.output_real = vr::output_real;
    }
    void TearDown() override
    {
        output_reset_for_tests();
        output_hooks = OutputViewHooks{};
        main_loop_running = false;
        captured_lines = nullptr;
        files.close();
        EvaluationLens::TearDown();
    }
};

}  // namespace vr::test
