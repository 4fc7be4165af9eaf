// Lens data commands typed as lines: the small lens of LensFixture, the definitions, lists and
// messages of the installation tree the build made, the real compiler, interpreter and
// engine, and a handler table holding the commands under test. What the user sees is
// recorded: text lines, shown messages and boxes, and the prompts asked.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_set.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "optics/lens/asphere_commands.h"
#include "optics/lens/diffractive_commands.h"
#include "optics/lens/glass_catalog_commands.h"
#include "optics/lens/grin_commands.h"
#include "tests/command/installed_command_files.h"
#include "tests/lens/lens_fixture.h"

namespace vr {

namespace road {
inline std::vector<std::string> lines;       // finished text lines
inline std::vector<std::string> messages;    // the message line and boxes, in order
inline std::vector<std::string> answers;     // prompt answers, front first; none: cancelled
inline std::vector<std::string> prompts;
inline int box_answer = 0;                   // OK / Cancel boxes: 0 OK, -9999 Cancel
inline bool text_output = true;

// The text of message n with the values a lens-code call offers (one int, one text).
inline std::string format_offered(int n, long long value, const char* text)
{
    const double number = static_cast<double>(value);
    const std::vector<FormatArg> args = offered_message_values(n, std::span<const double>(&number, 1), text);
    std::string out;
    checked_format(out, message_text(n), std::span<const FormatArg>(args.data(), args.size()));
    return out;
}
}  // namespace road

class CommandRoad : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        files.open();
        if (HasFatalFailure()) return;

install_handlers({
            {handler_id::grin_command, grin_command},
            {handler_id::asphere_command, asphere_command},
            {handler_id::diffractive_command, diffractive_command},
            {handler_id::glass_catalog_command, glass_catalog_command},
            {handler_id::glass_catalog_command_entry, glass_catalog_command_entry},
            {handler_id::private_glass_command, private_glass_command},
            {handler_id::private_glass_command_entry, private_glass_command_entry},
        });

        road::lines.clear();
        road::messages.clear();
        road::answers.clear();
        road::prompts.clear();
        road::box_answer = 0;
        road::text_output = true;
        output_reset_for_tests();
        main_loop_running = true;
        output_window = 1;
        output_text_window = 1;
        output_hooks = OutputViewHooks{};
        output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
            road::lines.push_back(text);
        };
        output_hooks.view_line_width = [](int) { return 128; };
        output_hooks.show_message_line = [](const char* text, int) { road::messages.push_back(text); };
        output_hooks.show_box = [](const char* text) { road::messages.push_back(text); };
        report_hooks.confirm_message = [](const char* text, int) {
            road::messages.push_back(text);
            return road::box_answer;
        };
        prompt_hooks = PromptHooks{};
        prompt_hooks.prompt_for_input = [](const char* prompt, char* answer, const char*, int) {
            road::prompts.push_back(prompt);
            if (road::answers.empty()) return 1;
            std::snprintf(answer, kAnswerSize, "%s", road::answers.front().c_str());
            road::answers.erase(road::answers.begin());
            return 0;
        };
        clear_state_bits();
        evaluate_conditions();

        // The lens code's neighbours as the program joins them.
        lens_services.print_text = output_text;
        lens_services.command_name = [](int row) { return vr::command_name(row); };
        lens_services.output_real = vr::output_real;
        lens_services.flag_test = vr::flag_test;
        lens_services.flag_set = vr::flag_set;
        lens_services.flag_clear = vr::flag_clear;
        lens_services.text_output_on = [] { return road::text_output; };
        lens_services.set_text_output = [](bool on) {
            road::text_output = on;
            output_prefs.output_text = on ? 1 : 0;
        };
        lens_services.show_message = [](int n, long long v, const char* t) {
            road::messages.push_back(road::format_offered(n, v, t));
        };
        lens_services.format_message = [](int n, long long v) {
            format_message_string(n, {fmt_int(v)});
            return kShownMessage;
        };
        lens_services.print_message_text = [](int n, const char* t, long long v) {
            output_text(road::format_offered(n, v, t).c_str());
        };
        lens.current_surface = 1;
    }
    void TearDown() override
    {
        install_handler_table(nullptr);
        prompt_hooks = PromptHooks{};
        report_hooks = ReportHooks{};
        output_hooks = OutputViewHooks{};
        output_reset_for_tests();
        main_loop_running = false;
        files.close();
        LensFixture::TearDown();
    }

    // Types a line; the lines it printed.
    std::vector<std::string> run(const std::string& line)
    {
        road::lines.clear();
        road::messages.clear();
        run_command_line(line.c_str());
        return road::lines;
    }
    std::string output(const std::string& line)
    {
        std::string all;
        for (const std::string& l : run(line)) all += l + "\n";
        return all;
    }
    std::string shown_text() const
    {
        std::string all;
        for (const std::string& m : road::messages) all += m + "\n";
        return all;
    }

    test::InstalledCommandFiles files;
};

}  // namespace vr
