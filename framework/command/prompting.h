// Prompting for input: the value a command needs and the user did not give is asked on the
// command line while a nested input loop runs; the prompt label left of the command line shows
// the prompt texts and the title of the top spreadsheet level.
#pragma once
#include <string>

namespace vr {

// 0 no prompt; positive while a typed answer is awaited (counted up for each prompt text
// shown); -1 while a file dialog is open.
extern int prompt_pending;
// 1 a prompt or message text is in the label, 0 the default label, -1 the top level's title.
extern int bar_label_state;
extern std::string bar_label_text;
extern std::string pending_level_title;
// Set while the context menu of a graphics window, a text window or the spreadsheet started the
// command: the prompt dialog is used instead of the command line.
extern bool context_flags[3];
// The click point (client x, y) of the context menu whose flag is set.
extern int context_point_x, context_point_y;
// Shows the current list as a pop-up menu at the click point and returns the chosen entry's
// number (from 1), 0 when nothing was chosen; set by the window layer (null: the prompt dialog
// takes the answer).
extern int (*context_popup_menu)(int x, int y);

// Asks with the prompt text; the answer goes into answer (256 bytes). Flag 8 without flag 2
// accepts an empty answer; otherwise an empty answer asks again. 0, or -9999 when cancelled.
int prompt_for_input(const char* prompt, char* answer, const char* default_text, int flags);
// Cuts blanks around text and one pair of double quotes (a closing quote after a backslash
// stays); returns the new start.
char* trim_quotes(char* text);
void set_prompt_window(const char* text);
void show_bar_text(const char* text);
void show_prompt_text();
void apply_level_title();
// The product name, title of every box.
const char* product_name_text();

void prompting_reset();

}  // namespace vr
