// The handlers as dispatch calls them: row, cells and count from the engine's globals, the
// value as the command's typed result, a refused conversion through the message buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/command/array_commands.h"
#include "framework/command/error_reporting.h"
#include "framework/command/file_commands.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "framework/command/output_layer.h"
#include "framework/command/print_scan_commands.h"
#include "framework/command/text_commands.h"
#include "tests/command/command_cells.h"

using cells::Args;
using cells::int_cell;
using cells::real_cell;
using cells::text_cell;

namespace {

int call(vr::CommandHandler h, int row, Args& a)
{
    vr::current_command = row;
    vr::arg_vector = a.ptr.data();
    vr::arg_count = a.n();
    vr::command_result = {};
    int rc = h();
    vr::arg_vector = nullptr;
    vr::arg_count = 0;
    return rc;
}

}  // namespace

TEST(RuntimeHandlers, ResultsAndFailuresReachTheEngine)
{
    std::vector<char> a, b;
    Args find{text_cell(a, "abcabc"), text_cell(b, "ca")};
    EXPECT_EQ(call(vr::string_command, 149, find), 0);
    EXPECT_EQ(vr::command_result.type, 1);
    EXPECT_EQ(vr::command_result.value.i, 2);

    Args root{real_cell(-4.0)};
    EXPECT_EQ(call(vr::math_command, 125, root), vr::kMathSqrtNegative);
    EXPECT_EQ(vr::command_result.type, 0);  // a failed command sets no value
    Args round{real_cell(-2.5)};
    EXPECT_EQ(call(vr::rounding_command, 135, round), 0);
    EXPECT_EQ(vr::command_result.type, 2);
    EXPECT_EQ(vr::command_result.value.r, -3.0);

    std::vector<double> xa{0, 1}, ya{1, 3};
    Args line{cells::array_cell(xa, 2), cells::array_cell(ya, 2), int_cell(2), real_cell(0.25)};
    EXPECT_EQ(call(vr::interpolate_command, 1106, line), 0);
    EXPECT_DOUBLE_EQ(vr::command_result.value.r, 1.5);

    Args no_file{int_cell(8)};
    EXPECT_EQ(call(vr::file_io_command, 177, no_file), 0);  // the failure is the value
    EXPECT_EQ(vr::command_result.value.i, vr::kFileCloseFailed);

    std::vector<char> f;
    Args bad{text_cell(f, "value %q"), int_cell(1)};
    EXPECT_EQ(call(vr::print_command, 92, bad), vr::kShownMessage);
    Args through_buffer{text_cell(a, "", 200), int_cell(vr::kShownMessage)};
    std::strcpy(vr::message_buffer(), "from the buffer");
    EXPECT_EQ(call(vr::print_command, 143, through_buffer), 0);
    EXPECT_EQ(vr::command_result.value.i, 0);
    EXPECT_STREQ(a.data(), "from the buffer");

    // The OK / Cancel box: its answer is the command's; an error kind is shown as information.
    static std::string asked;
    static int asked_kind;
    static int answer;
    vr::report_hooks.confirm_message = [](const char* text, int kind) {
        asked = text;
        asked_kind = kind;
        return answer;
    };
    answer = 1;
    Args sure{text_cell(f, "sure %d?"), int_cell(3)};
    EXPECT_EQ(call(vr::print_command, 98, sure), vr::kCancelled);
    EXPECT_EQ(asked, "sure 3?");
    EXPECT_EQ(asked_kind, 0);
    answer = 0;
    Args from_buffer{int_cell(vr::kShownMessage)};
    EXPECT_EQ(call(vr::print_command, 98, from_buffer), 0);
    EXPECT_EQ(asked, "from the buffer");
    EXPECT_EQ(asked_kind, 1);
    vr::report_hooks.confirm_message = nullptr;

    // Plotter and graphics text: empty texts are not drawn; the message buffer is no plotter text.
    static std::vector<std::string> drawn;
    drawn.clear();
    vr::output_hooks.plot_text = [](const char* text) { drawn.push_back(std::string("plot:") + text); };
    vr::output_hooks.draw_graphics_text = [](const char* text) { drawn.push_back(std::string("gfx:") + text); };
    Args plot{text_cell(f, "x=%d"), int_cell(5)};
    EXPECT_EQ(call(vr::print_command, 31, plot), 0);
    Args nothing{text_cell(b, "")};
    EXPECT_EQ(call(vr::print_command, 31, nothing), 0);
    EXPECT_EQ(call(vr::print_command, 33, nothing), 0);
    Args label{text_cell(b, "%.1f mm"), real_cell(2.25)};
    EXPECT_EQ(call(vr::print_command, 33, label), 0);
    EXPECT_EQ(call(vr::print_command, 33, from_buffer), 0);
    EXPECT_EQ(call(vr::print_command, 31, from_buffer), vr::kNoFormatText);
    EXPECT_EQ(drawn, (std::vector<std::string>{"plot:x=5", "gfx:2.2 mm", "gfx:from the buffer"}));
    vr::output_hooks.plot_text = nullptr;
    vr::output_hooks.draw_graphics_text = nullptr;

    // The question refuses an answer variable that is an array, and without a way to ask (no
    // definitions, no prompt here) it is cancelled.
    std::vector<double> grid(6, 0.0);
    Args to_grid{cells::array_cell(grid, 2, 3), text_cell(f, "how many?")};
    EXPECT_EQ(call(vr::print_command, 105, to_grid), vr::kBadAskVariable);
    Args ask{int_cell(0), text_cell(f, "how many?")};
    EXPECT_EQ(call(vr::print_command, 105, ask), -9999);
}
