// Lens data commands typed as lines (tests/command/typed_lines.h) on the small lens of
// LensFixture, with the lens's neighbours joined as the program joins them.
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
#include "tests/command/typed_lines.h"
#include "tests/lens/lens_fixture.h"

namespace vr {

namespace road {
// The typed lines of the running test; the names below are its records.
inline test::TypedLines typed;
inline std::vector<std::string>& lines = typed.lines;
inline std::vector<std::string>& messages = typed.messages;
inline std::vector<std::string>& answers = typed.answers;
inline std::vector<std::string>& prompts = typed.prompts;
inline int& box_answer = typed.box_answer;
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
        road::typed.open({
            {handler_id::grin_command, grin_command},
            {handler_id::asphere_command, asphere_command},
            {handler_id::diffractive_command, diffractive_command},
            {handler_id::glass_catalog_command, glass_catalog_command},
            {handler_id::glass_catalog_command_entry, glass_catalog_command_entry},
            {handler_id::private_glass_command, private_glass_command},
            {handler_id::private_glass_command_entry, private_glass_command_entry},
        });
        if (HasFatalFailure()) return;
        road::text_output = true;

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
        road::typed.close();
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
};

}  // namespace vr
