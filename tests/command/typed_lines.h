// Lines typed as a user types them: the installation's own definitions, lists and message file
// (as the build made them from data/mpx), the real compiler, engine and dispatch, and a handler
// table holding the handlers under test, installed by name. What the user sees is recorded as
// line_records.h says.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "tests/command/installed_command_files.h"
#include "tests/command/line_records.h"

namespace vr::test {

class TypedLines : public LineRecords {
public:
    // Call from SetUp; a failure ends the test there.
    void open(std::initializer_list<NamedHandler> handlers)
    {
        files_.open();
        if (::testing::Test::HasFatalFailure()) return;
        install_handlers(handlers);
        start();
    }

    void close()
    {
        install_handler_table(nullptr);
        stop();
        files_.close();
    }

    // Runs one line; 0 or the failure it ended with. A line left open is shown too.
    int run(const std::string& line)
    {
        const int rc = execute_command_string(line.c_str(), 0);
        if (output_line_state.length > 0) output_flush_line();
        return rc;
    }

private:
    InstalledCommandFiles files_;
};

}  // namespace vr::test
