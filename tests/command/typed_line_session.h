// Lines typed as a user types them: the installation's own definitions, lists and message file
// (as the build made them from data/mpx), the real compiler, engine and dispatch, and a handler
// table holding the handlers under test, installed by name (or a whole table of the caller's
// own). What the user sees is recorded as line_records.h says. Needs no test framework: the fuzz
// targets use it as it stands, the tests through typed_lines.h.
#pragma once
#include <initializer_list>
#include <string>

#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "tests/command/installation_files.h"
#include "tests/command/line_records.h"

namespace vr::test {

class TypedLineSession : public LineRecords {
public:
    // Opens the files, installs the handlers and starts the records; "" or what failed.
    std::string open_session(std::initializer_list<NamedHandler> handlers)
    {
        const std::string error = open_files();
        if (!error.empty()) return error;
        install_handlers(handlers);
        start();
        return "";
    }
    // The same with a whole handler table of the caller's own.
    std::string open_session_table(const CommandHandler* table)
    {
        const std::string error = open_files();
        if (!error.empty()) return error;
        install_handler_table(table);
        start();
        return "";
    }

    // Handlers, records and files back as they were; safe to call twice.
    void close()
    {
        install_handler_table(nullptr);
        stop();
        if (opened_) files_.close();
        opened_ = false;
    }

    bool is_open() const { return opened_; }

    // Runs one line; 0 or the failure it ended with. A line left open is shown too.
    int run(const std::string& line)
    {
        const int rc = execute_command_string(line.c_str(), 0);
        if (output_line_state.length > 0) output_flush_line();
        return rc;
    }

private:
    std::string open_files()
    {
        if (opened_) close();
        const std::string error = files_.open();
        opened_ = error.empty();
        if (!opened_) files_.close();  // the folders and files as they were
        return error;
    }

    InstallationFiles files_;
    bool opened_ = false;
};

}  // namespace vr::test
