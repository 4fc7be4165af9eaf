/*
 * Points the prompt, report and output hooks at the prompting, message-line and preference
 * functions, so code that calls through a hook reaches them without naming them.
 */
#include "app/engine_hooks.h"

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/error_reporting.h"
#include "framework/command/invocation.h"
#include "framework/command/message_line.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/prompting.h"

namespace vr {

void install_engine_hooks()
{
    prompt_hooks.prompt_for_input = prompt_for_input;
    prompt_hooks.append_prompt_answer = [](const char* answer, int quoted) { append_prompt_answer(answer, quoted); };
    prompt_hooks.show_prompt_text = show_prompt_text;
    prompt_hooks.clear_message_line = [] { clear_message_line(0); };
    reset_prompt_hook = reset_prompt_state;
    report_hooks.confirm_message = [](const char* text, int kind) { return confirm_message(kind, text); };
    // A message-line display bound earlier stays; an empty slot gets this one. The lambda swaps
    // the arguments, because the hook passes the text first and show_message_line takes the kind
    // first.
    if (!output_hooks.show_message_line)
        output_hooks.show_message_line = [](const char* text, int kind) { show_message_line(kind, text); };
    preference_variable_hook = preference_variable_address;
}

}  // namespace vr
