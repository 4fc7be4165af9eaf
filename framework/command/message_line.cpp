// Message line: see message_line.h.
#include "framework/command/message_line.h"

#include <cstring>

#include "framework/command/command_line.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "platform/ui_headless.h"

namespace vr {

// Sends a message either to a warning box or to one of two stored message lines with a tagged
// printout, and uses up the chosen target on both paths.
int message_line_target = 0;
std::uint8_t no_error_boxes_switch = 0;

namespace {
MessageLine lines[2];
constexpr int kWarningTitleMessage = -109;
}  // namespace

MessageLine& message_line_of(int entry)
{
    // Every entry other than 5 shares the main frame's line.
    return lines[entry == 5 ? 1 : 0];
}

int show_message_line(int kind, const char* text)
{
    if (!text)
        text = "";
    int target = message_line_target;
    // Without the visibility hook, or with its window hidden, the message falls back to the main
    // frame.
    if (target != 0 && !(output_hooks.message_window_visible && output_hooks.message_window_visible(target)))
        target = 0;
    if (output_prefs.output_echo)
        echo_lines(text, 0);
    MessageLine& line = message_line_of(target);
    // Set before the box branch, so a later clear also blanks the line after a boxed warning.
    line.in_use = true;
    if (kind == 2 && !no_error_boxes_switch) {
        // Empties the keyboard queue so that keys typed ahead cannot answer the box.
        poll_escape();
        int answer = pf::ui_message_box(message_text(kWarningTitleMessage), text, pf::kBoxOk,
                                        pf::kAnswerOk);
        message_line_target = 0;
        return answer;
    }
    // A line feed with at least one character after it splits the text over two lines; a text
    // that begins with the line feed keeps that first character as its first line.
    const char* lf = std::strchr(text, '\n');
    if (lf && lf[1]) {
        // "ab\ncd" gives first = 2, hence "ab" and "cd"; "\ncd" gives 1, hence "\n" and "cd".
        std::size_t first = lf == text ? 1 : static_cast<std::size_t>(lf - text);
        line.line1.assign(text, first);
        line.line2 = lf + 1;
    } else {
        line.line1.assign(text, lf ? static_cast<std::size_t>(lf - text) : std::strlen(text));
        line.line2.clear();
    }
    // A lone line feed prints as empty, otherwise "\ncd" would show two breaks.
    std::string shown = line.line1 == "\n" ? std::string() : line.line1;
    if (!line.line2.empty())
        shown += "\n" + line.line2;
    pf::ui_print_tagged(target == 5 ? "msg editor" : "msg", shown.c_str());
    message_line_target = 0;
    return 0;
}

void clear_message_line(int entry)
{
    MessageLine& line = message_line_of(entry);
    if (!line.in_use)
        return;
    line.in_use = false;
    line.line1 = " ";
    line.line2.clear();
}

}  // namespace vr
