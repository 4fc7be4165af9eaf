// What a command that shows a list in the preview window needs beside opening it: the prompt
// label above the list, and the list's clicks.
#pragma once
#include <string>

namespace vr {

// The prompt label above the preview list; the text it shows last.
void set_preview_prompt_text(const std::string& text);
const std::string& preview_prompt_text();
// A line of the preview list clicked (code 3) or double-clicked (code 4): the callback is told
// the line; a failure is reported. Its result.
int preview_list_event(int code, int line);

}  // namespace vr
