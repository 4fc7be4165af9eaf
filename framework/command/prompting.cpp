// Prompting for input: see prompting.h.
#include "framework/command/prompting.h"

#include <cstring>

#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "platform/ui_headless.h"

namespace vr {

int bar_label_state = 0;
std::string bar_label_text(1, ' ');
std::string pending_level_title;
bool context_flags[3] = {false, false, false};
int context_point_x = 0, context_point_y = 0;
int (*context_popup_menu)(int x, int y) = nullptr;

namespace {
constexpr int kCancelKeywordMessage = -39;
constexpr int kNoAnswerKeywordMessage = -58;
constexpr int kAnswerLimit = 256;
constexpr int kQuestionRow = 105;  // the print command's question: asks with its own proposed answer

bool context_start()
{
    return context_flags[0] || context_flags[1] || context_flags[2];
}
}  // namespace

const char* product_name_text()
{
    return "VORN Pell";
}

char* trim_quotes(char* text)
{
    while (*text && static_cast<unsigned char>(*text) <= 32)
        ++text;
    std::size_t n = std::strlen(text);
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32)
        text[--n] = 0;
    if (*text == '"') {
        ++text;
        --n;
    }
    if (n > 1 && text[n - 1] == '"' && text[n - 2] != '\\')
        text[--n] = 0;
    return text;
}

void set_prompt_window(const char* text)
{
    if (text && prompt_pending) {
        show_bar_text(text);
        if (prompt_pending > 0)
            ++prompt_pending;
    }
}

static void bar_label_changed()
{
    if (prompt_hooks.bar_label_changed)
        prompt_hooks.bar_label_changed(bar_label_text.c_str());
}

void show_bar_text(const char* text)
{
    bar_label_text = text ? text : "";
    bar_label_state = 1;
    bar_label_changed();
    pf::ui_print_tagged("prompt", bar_label_text.c_str());
    if (output_prefs.output_echo && prompt_pending < 3)
        echo_lines(text, 0);
}

void show_prompt_text()
{
    if (bar_label_state != 0) {
        bar_label_text.assign(1, ' ');
        bar_label_state = 0;
        bar_label_changed();
    }
}

void apply_level_title()
{
    if (bar_label_state < 0)
        return;
    bar_label_text = pending_level_title;
    bar_label_state = -1;
    bar_label_changed();
}

namespace {
// The answer of a context menu or of its prompt dialog, taken as a typed answer would be.
void take_context_answer(const std::string& text, char* answer, bool accept_empty)
{
    std::snprintf(edit_save, sizeof edit_save, "%s", text.c_str());
    char* t = trim_quotes(edit_save);
    if (answer && (*t || accept_empty))
        std::snprintf(answer, kAnswerLimit, "%s", t);
    prompt_pending = 0;
    clear_command_line();
}
}  // namespace

int prompt_for_input(const char* prompt, char* answer, const char* default_text, int flags)
{
    pending_error = 0;
    if (!prompt_pending)
        prompt_pending = 1;
    poll_escape();
    bool accept_empty = (flags & 8) && !(flags & 2);
    if (context_start() && current_list_count > 0 && context_popup_menu) {
        // A context menu: the list as a pop-up at the click point; the chosen entry's text is the
        // answer (a brace prefix gives its inner text).
        int id = context_popup_menu(context_point_x, context_point_y);
        const char* name = id >= 1 && id <= current_list_count ? current_list[id - 1].name : nullptr;
        if (!name) {
            cancel_input();
        } else {
            std::string text = name;
            if (text[0] == '{') {
                std::size_t stop = text.find_first_of("} ", 1);
                text = text.substr(1, stop == std::string::npos ? std::string::npos : stop - 1);
            }
            take_context_answer(text, answer, accept_empty);
        }
    } else if (context_start()) {
        // The prompt dialog: answered from the script, or by its default text.
        std::string text;
        bool given = pf::ui_take_text_answer(text);
        if (!given)
            text = default_text ? default_text : "";
        bool cancelled = given && text == "cancel";
        std::string shown = std::string(prompt ? prompt : "") + " -> " + (cancelled ? "Cancel" : text);
        pf::ui_print_tagged("dialog", shown.c_str());
        if (cancelled) {
            cancel_input();
        } else {
            take_context_answer(text, answer, accept_empty);
        }
    } else {
        set_prompt_window(prompt);
        // The question row has put its proposed answer on the command line already.
        if (default_text && *default_text)
            set_command_line_text(default_text);
        else if (prompt_pending && current_command != kQuestionRow)
            clear_command_line();
        for (;;) {
            pf::UiEvent ev = pf::ui_wait_event();
            if (ev.kind == pf::kUiQuit) {
                // The end of the input answers every prompt with Escape, so that a script can
                // never keep a refused answer asking for ever.
                cancel_input();
            } else {
                dispatch_input_message(ev);
            }
            if (prompt_pending != 0)
                continue;
            if (pending_error || !answer)
                break;
            char* t = trim_quotes(edit_save);
            if (*t || accept_empty) {
                std::memmove(answer, t, std::strlen(t) + 1);
                break;
            }
            prompt_pending = 1;
        }
        set_prompt_window(nullptr);
    }
    if (output_prefs.output_echo) {
        if (pending_error)
            echo_lines(message_text(kCancelKeywordMessage), 1);
        else if (!answer)
            echo_lines(message_text(kNoAnswerKeywordMessage), 1);
        else
            echo_lines(answer, 1);
    }
    cell_repaint_request = 0;
    return pending_error;
}

void prompting_reset()
{
    prompt_pending = 0;
    bar_label_state = 0;
    bar_label_text.assign(1, ' ');
    pending_level_title.clear();
    context_flags[0] = context_flags[1] = context_flags[2] = false;
    context_point_x = context_point_y = 0;
}

}  // namespace vr
