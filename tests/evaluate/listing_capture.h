// The evaluation lens with the installation's message file and definitions open and the text
// output captured line by line (the typed-line session), for tests that read what a listing printed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/output_layer.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr::test {

class CapturedListing : public EvaluationLens {
protected:
    TypedLines typed;
    std::vector<std::string>& lines = typed.lines;

    void SetUp() override
    {
        EvaluationLens::SetUp();
        typed.view_width = 160;
        typed.open();
        if (HasFatalFailure()) return;
        lens_services.output_real = vr::output_real;
    }
    void TearDown() override
    {
        typed.close();
        EvaluationLens::TearDown();
    }
};

}  // namespace vr::test
