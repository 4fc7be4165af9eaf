// The command line: its editing, Enter and Escape, the 40-entry command history with the
// prompted answers recorded into it, commands from menus and buttons, the echo of input lines,
// window titles asked for while the main loop runs, and the routing of every input event.
#pragma once
#include <string>

#include "platform/ui_headless.h"

namespace vr {

constexpr int kHistorySize = 40;
constexpr int kCommandLineLength = 255;

extern char history_ring[kHistorySize][kCommandLineLength + 1];
extern int history_count;
extern int history_start;
extern int history_browse;  // slot shown by the history keys, -1 when not browsing
// The command-line text saved while browsing; also the answer of a pending prompt.
extern char edit_save[kCommandLineLength + 1];
// 1 when the command came from a status-bar field or a window button (arguments take their
// defaults); cleared after each state pass of the main loop and by Escape.
extern int command_origin;
// Shift, Ctrl of the event being routed.
extern bool shift_down, ctrl_down;

// Window titles: stored while the main loop runs and applied at the start of its next pass.
extern std::string main_title, editor_title;
extern std::string pending_main_title, pending_editor_title;
extern bool has_pending_main_title, has_pending_editor_title;

// What the command line needs of its neighbours (null: the step is left out).
struct CommandLineHooks {
    // The argument engine's reset of its prompt flags after a cancel.
    void (*reset_prompt)() = nullptr;
    // The flag-preference toggle of option item i (the preferences).
    void (*toggle_option_item)(int item) = nullptr;
    // A slider's scroll message from the terminal (key, scroll code, thumb position).
    void (*slider_direction)(int key, int code, int position) = nullptr;
    // A window direction from the terminal ("snapshot ...", "resize ...", "close ...").
    void (*window_direction)(const char* line) = nullptr;
    // Alt+F11 and Alt+F12: a bitmap of the spreadsheet window (whole: with its frame).
    void (*save_window_bitmap)(int whole) = nullptr;
    // A key or character while a window other than the command line holds the keyboard (the
    // tip of the day): true when that window took it.
    bool (*window_holding_keyboard)(const pf::UiEvent& event) = nullptr;
    // A key the command line passes on to the active child window (scrolling a text window,
    // moving a zoomed picture).
    void (*key_to_active_child)(int key, bool shift) = nullptr;
    // Ctrl (and Shift+Ctrl) with an arrow: zoom the current graphics window in or out.
    void (*zoom_graphics_key)(int key) = nullptr;
};
extern CommandLineHooks command_line_hooks;

void dispatch_input_message(const pf::UiEvent& event);
void set_pending_command(const char* text);
char* history_slot();
void commit_history_entry();
// The next line to run is run_text; its history entry is history_text (a line too long for the
// history keeps a shorter form there).
void queue_command_line(const char* run_text, const char* history_text);
void replace_history_top(const char* text);
void drop_history_top();
void history_previous();
void history_next();
void set_command_line_text(const char* text);
void clear_command_line();
// Appends a prompted answer (quoted when quoted is set) to the typed line in its history slot.
int append_prompt_answer(const char* answer, int quoted);
void run_menu_command(const char* text);
void accept_or_close_level();
void enter_command_line();
void cancel_input();
void edit_command_line_key(int code);
void command_line_cursor_key(int key);
// Writes each line of text as ">> " (input) or "<< " (output) into the output text window.
void echo_lines(const char* text, int input);
// OK/Cancel box: 0 for OK, -9999 for Cancel.
int confirm_message(int kind, const char* text);
void beep();
void set_main_and_editor_titles(const char* main, const char* editor);
// The newest history entry first; i from 0.
const char* history_entry(int i);
// Handler of the history commands: row 103 clears the history, row 93 lists it.
int history_command();

// Back to the state at program start (tests).
void command_line_reset();

}  // namespace vr
