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
#include "framework/command/preferences.h"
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

        // The lens code's neighbours as the program joins them.
        lens_services.command_name = [](int row) { return vr::command_name(row); };
        lens_services.output_real = vr::output_real;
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
