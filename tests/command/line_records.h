// What the user sees of typed lines, recorded through the framework's own hooks: finished text
// lines, the message line and boxes in order (with their kinds), and the prompts asked with the
// default each showed. Prompts take the queued answers front first (none left: cancelled, as
// Escape is); OK / Cancel boxes take box_answer. The typed-line harness (typed_lines.h) and the
// engine set-up of the invocation tests and their fuzz target record through it; it needs no
// test framework.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/builtin_call.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"

namespace vr::test {

class LineRecords {
public:
    std::vector<std::string> lines;           // finished text lines
    std::string printed;                      // the same lines as one text, each ended by "\n"
    std::vector<std::string> messages;        // the message line and boxes, in order
    std::vector<int> message_kinds;           // the kind of each message; -1 for a box
    std::vector<std::string> prompts;
    std::vector<std::string> prompt_defaults;  // the default each prompt showed ("(none)" without)
    std::vector<std::string> answers;
    int box_answer = 0;  // 0 OK, -9999 Cancel
    int view_width = kLineCapacity;  // the width the text view reports, in characters

    // Clears the records and puts the hooks in place, with the main loop running, the output on
    // the first text window, every state bit clear and the interpreter joined to the engine's
    // own built-in calls, as the program joins them.
    void start()
    {
        clear();
        active() = this;
        builtin_call_hooks = kEngineBuiltinCalls;
        output_reset_for_tests();
        main_loop_running = true;
        output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
            active()->lines.push_back(text);
            active()->printed += text;
            active()->printed += '\n';
        };
        output_hooks.view_line_width = [](int) { return active()->view_width; };
        output_hooks.show_message_line = [](const char* text, int kind) { active()->shown(text, kind); };
        output_hooks.show_box = [](const char* text) { active()->shown(text, -1); };
        report_hooks.confirm_message = [](const char* text, int) {
            active()->shown(text, -1);
            return active()->box_answer;
        };
        prompt_hooks = PromptHooks{};
        prompt_hooks.prompt_for_input = [](const char* prompt, char* answer, const char* default_text, int) {
            LineRecords& r = *active();
            r.prompts.push_back(prompt ? prompt : "");
            r.prompt_defaults.push_back(default_text ? default_text : "(none)");
            if (r.answers.empty()) return kCancelled;
            std::snprintf(answer, kAnswerSize, "%s", r.answers.front().c_str());
            r.answers.erase(r.answers.begin());
            return 0;
        };
        clear_state_bits();
        evaluate_conditions();
    }

    void stop()
    {
        prompt_hooks = PromptHooks{};
        report_hooks = ReportHooks{};
        output_reset_for_tests();
        active() = nullptr;
    }

    void clear()
    {
        lines.clear();
        printed.clear();
        messages.clear();
        message_kinds.clear();
        prompts.clear();
        prompt_defaults.clear();
        answers.clear();
        box_answer = 0;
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
    void shown(const char* text, int kind)
    {
        messages.push_back(text);
        message_kinds.push_back(kind);
    }
    static LineRecords*& active()
    {
        static LineRecords* r = nullptr;
        return r;
    }
};

}  // namespace vr::test
