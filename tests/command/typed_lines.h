// Lines typed as a user types them: the installation's own definitions, lists and message file
// (as the build made them from data/mpx), the real compiler, engine and dispatch, and a handler
// table holding the handlers under test, installed by name. What the user sees is recorded:
// finished text lines, the message line and boxes in order, and the prompts asked. Prompts take
// the queued answers front first (none left: cancelled); OK / Cancel boxes take box_answer.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "tests/command/installed_command_files.h"

namespace vr::test {

class TypedLines {
public:
    std::vector<std::string> lines;     // finished text lines
    std::vector<std::string> messages;  // the message line and boxes, in order
    std::vector<std::string> prompts;
    std::vector<std::string> answers;
    int box_answer = 0;  // 0 OK, -9999 Cancel

    // Call from SetUp; a failure ends the test there.
    void open(std::initializer_list<NamedHandler> handlers)
    {
        files_.open();
        if (::testing::Test::HasFatalFailure()) return;
        install_handlers(handlers);
        lines.clear();
        messages.clear();
        prompts.clear();
        answers.clear();
        box_answer = 0;
        active() = this;
        output_reset_for_tests();
        main_loop_running = true;
        output_window = 1;
        output_text_window = 1;
        output_hooks = OutputViewHooks{};
        output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
            active()->lines.push_back(text);
        };
        output_hooks.view_line_width = [](int) { return 128; };
        output_hooks.show_message_line = [](const char* text, int) { active()->messages.push_back(text); };
        output_hooks.show_box = [](const char* text) { active()->messages.push_back(text); };
        report_hooks.confirm_message = [](const char* text, int) {
            active()->messages.push_back(text);
            return active()->box_answer;
        };
        prompt_hooks = PromptHooks{};
        prompt_hooks.prompt_for_input = [](const char* prompt, char* answer, const char*, int) {
            TypedLines& t = *active();
            t.prompts.push_back(prompt);
            if (t.answers.empty()) return 1;
            std::snprintf(answer, kAnswerSize, "%s", t.answers.front().c_str());
            t.answers.erase(t.answers.begin());
            return 0;
        };
        clear_state_bits();
        evaluate_conditions();
    }

    void close()
    {
        install_handler_table(nullptr);
        prompt_hooks = PromptHooks{};
        report_hooks = ReportHooks{};
        output_hooks = OutputViewHooks{};
        output_reset_for_tests();
        main_loop_running = false;
        active() = nullptr;
        files_.close();
    }

    // Runs one line; 0 or the failure it ended with. A line left open is shown too.
    int run(const std::string& line)
    {
        const int rc = execute_command_string(line.c_str(), 0);
        if (output_line_state.length > 0) output_flush_line();
        return rc;
    }
    // The lines written since the last call, each ended by "\n", and forgets them.
    std::string take_output()
    {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        lines.clear();
        return text;
    }
    std::string shown_text() const
    {
        std::string all;
        for (const std::string& m : messages) all += m + "\n";
        return all;
    }

private:
    static TypedLines*& active()
    {
        static TypedLines* t = nullptr;
        return t;
    }
    InstalledCommandFiles files_;
};

}  // namespace vr::test
