// The pause command: see pause_prompt.h.
#include "framework/command/pause_prompt.h"

#include <string>

#include "framework/command/argument_acquisition.h"
#include "framework/command/checked_format.h"
#include "framework/command/compiler.h"
#include "framework/command/condition_registry.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/output_layer.h"
#include "framework/command/print_scan_commands.h"

namespace vr {

namespace {

// Builds one prompt from the command's arguments, then asks for lines and runs each as nested
// statements with the caller's local variables loaded, until the answer is empty or cancelled.
// While the main loop runs, a failed line is reported and the asking goes on. The result is
// overwritten by the next question, so an empty answer after a failed line still returns 0.
constexpr int kEmptyPromptMessage = -47;
constexpr int kPromptLength = 255;  // the command line's length
constexpr int kAskEmptyAccepted = 8;

bool spreadsheet_level_open()
{
    return button_hooks.spreadsheet_level_open && button_hooks.spreadsheet_level_open();
}

}  // namespace

int command_prompt_loop()
{
    if (!debug_mode || spreadsheet_level_open())
        return 0;
    std::string prompt;
    if (const char* format = string_argument(arg_vector, arg_count, 0, nullptr)) {
        PrintFormatting how;
        if (format_print_text(format, arg_vector, arg_count, 1, how, prompt) != 0) {
            format_message_string(kUnknownConversion, {fmt_char(static_cast<unsigned char>(how.bad_letter))});
            return kMessageShownFromBuffer;
        }
    }
    if (prompt.size() > static_cast<std::size_t>(kPromptLength))
        prompt.resize(kPromptLength);
    if (prompt.empty())
        prompt = message_text(kEmptyPromptMessage);

    int result = 0;
    char answer[kAnswerSize];
    // The switch is tested again before each question, so a typed line that turns debugging off
    // ends the pause too.
    while (debug_mode) {
        // The caller's local variables can be named in the typed lines.
        load_local_symbols(0, call_depth, call_depth >= 1 ? call_stack[call_depth - 1] : -1);
        current_list_count = 0;
        // Cleared first, so that a hook that writes nothing counts as an empty answer and not as
        // the previous line again.
        answer[0] = 0;
        result = prompt_hooks.prompt_for_input
                     ? prompt_hooks.prompt_for_input(prompt.c_str(), answer, nullptr, kAskEmptyAccepted)
                     : kCancelled;
        answer[kAnswerSize - 1] = 0;
        if (result != 0 || answer[0] == 0)
            break;
        // Saved and restored around the nested run, because this function may itself have been
        // entered with the locals already visible.
        bool saved_visible = locals_visible;
        locals_visible = true;
        result = run_nested_command(COMPILE_STATEMENTS, answer, nullptr, 0);
        locals_visible = saved_visible;
        if (result == 0)
            continue;
        // A line that does not compile was reported by the compiler; it is a typing mistake
        // and the next line is asked, as after any other failure.
        bool typing_mistake = result == kCancelled && nested_compile_error != 0;
        if ((result != kCancelled || typing_mistake) && main_loop_running) {
            prompt_pending = 1;
            if (!typing_mistake)
                report_error(result);
        }
        // A real cancel ends the pause. Without a main loop any failure does, since nothing was
        // reported and the caller has to get the code.
        if ((result == kCancelled && !typing_mistake) || !main_loop_running)
            break;
    }
    if (main_loop_running) {
        if (prompt_hooks.show_prompt_text)
            prompt_hooks.show_prompt_text();
        if (prompt_hooks.clear_message_line)
            prompt_hooks.clear_message_line();
    }
    load_local_symbols(1, 0, 0);
    return result;
}

}  // namespace vr
