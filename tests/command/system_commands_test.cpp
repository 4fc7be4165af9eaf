// The general commands' rows: the error hook's limit, the rows whose work is not in this build,
// the chain of calls at top level, help, and the rows that read their arguments' shapes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/command/dispatch.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/system_commands.h"
#include "tests/command/installed_command_files.h"
#include "tests/command/line_records.h"

namespace vr {
namespace {

class SystemCommands : public ::testing::Test {
protected:
    test::InstalledCommandFiles files;
    std::vector<ArgumentCell> cells;
    std::vector<ArgumentCell*> pointers;
    std::vector<std::string> texts;

    void SetUp() override
    {
        files.open();
        error_hook_command.clear();
    }
    void TearDown() override
    {
        error_hook_command.clear();
        arg_vector = nullptr;
        arg_count = 0;
        files.close();
    }
    // Runs handler as row with text arguments, as dispatch would.
    int run(int (*handler)(), int row, std::vector<std::string> args = {})
    {
        texts = std::move(args);
        cells.assign(texts.size(), ArgumentCell{});
        pointers.clear();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            cells[i].type = kTypeChar;
            cells[i].value.p = texts[i].data();
            cells[i].length = std::int16_t(texts[i].size() + 1);
            pointers.push_back(&cells[i]);
        }
        arg_vector = pointers.data();
        arg_count = int(pointers.size());
        current_command = row;
        message_buffer()[0] = 0;
        return handler();
    }
};

TEST_F(SystemCommands, ErrorHookHoldsAtMostItsLength)
{
    const std::string fits = "print " + std::string(41, '1');
    ASSERT_EQ(fits.size(), 47u);
    EXPECT_EQ(run(plot_and_hook_command, 99, {fits}), 0);
    EXPECT_EQ(error_hook_command, fits);
    // One more character would be cut into another command: refused whole, the old hook kept.
    EXPECT_EQ(run(plot_and_hook_command, 99, {fits + "2"}), kShownMessage);
    EXPECT_EQ(error_hook_command, fits);
    EXPECT_NE(std::string(message_buffer()).find("at most 47 characters"), std::string::npos)
        << message_buffer();
    EXPECT_EQ(run(misc_command, 100), 0);
    EXPECT_EQ(error_hook_command, "");
}

TEST_F(SystemCommands, RowsOfPartsNotBuiltSaySo)
{
    struct Case {
        int (*handler)();
        int row;
        const char* name;
    };
    const Case cases[] = {{misc_command, 66, "edit"},
                          {misc_command, 199, "companion"},
                          {misc_command, 63, "text_window"},   {plot_and_hook_command, 32, "hpgl_file"},
                          {plot_and_hook_command, 60, "title"}};
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.handler, c.row, {"x"}), kShownMessage) << c.name;
        EXPECT_EQ(std::string(message_buffer()), std::string(c.name) + " is not available in this build.");
    }
    // A row the entry does not know does nothing.
    EXPECT_EQ(run(misc_command, 5), 0);
}

TEST_F(SystemCommands, HelpIsPrintedAndFails)
{
    test::LineRecords records;
    records.view_width = 200;
    records.start();
    const std::vector<std::string>& lines = records.lines;
    const std::string file = help_file_path();
    EXPECT_NE(file.find("/hlp/_vornhelp.chm"), std::string::npos) << file;

    EXPECT_EQ(open_help(2, 0), kMessageNoHelpWindow);
    EXPECT_EQ(open_help(7, 0), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(open_help(1, 42), kMessageNoHelpWindow);
    EXPECT_EQ(run(help_topic_command, 1109, {"lens_data"}), kMessageNoHelpWindow);
    if (output_line_state.length > 0) output_flush_line();
    EXPECT_EQ(lines, (std::vector<std::string>{"[help] " + file + " 42", "[help] " + file + " lens_data"}));
    EXPECT_EQ(std::string(message_text(kMessageNoHelpWindow)), "No help window could be opened.");
    records.stop();
}

TEST(SystemCommandRows, LargestDimensionsOfTheArguments)
{
    ArgumentCell matrix, vector, scalar;
    matrix.type = vector.type = kTypeReal;
    matrix.length = 3;
    matrix.second_dimension = 4;
    vector.length = 10;
    scalar.type = kTypeInt;
    ArgumentCell* cells[] = {&matrix, &vector, &scalar};
    arg_vector = cells;
    arg_count = 3;
    struct Case {
        int row, expected;
    };
    for (const Case& c : {Case{157, 3}, Case{158, 10}}) {
        current_command = c.row;
        command_result = CommandResult{};
        EXPECT_EQ(misc_command(), 0);
        EXPECT_EQ(command_result.type, kTypeInt);
        EXPECT_EQ(command_result.value.i, c.expected) << c.row;
    }
    // Only scalars: no argument has a length.
    arg_vector = cells + 2;
    arg_count = 1;
    current_command = 157;
    EXPECT_EQ(misc_command(), 0);
    EXPECT_EQ(command_result.value.i, 0);
    arg_vector = nullptr;
    arg_count = 0;
}

}  // namespace
}  // namespace vr
