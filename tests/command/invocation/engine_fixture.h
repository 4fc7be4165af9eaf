// The test fixture over the engine set-up.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine_setup.h"

namespace enginetest {

class Engine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a typed line (its failure reported as a typed line's would be).
    void run(const std::string& line);
    // The global variable's value.
    int global_int(const char* name);
    double global_real(const char* name);
    void set_global_int(const char* name, int v);

    std::string top;
};

}  // namespace enginetest
