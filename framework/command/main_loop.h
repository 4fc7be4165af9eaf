// The main loop: the only loop of the program. Each pass applies the pending titles, waits for
// one input event when no command is pending, runs a pending command line, and acts on the
// request (main_state) that other code leaves for it.
#pragma once
#include <cstdint>

#include "platform/ui_headless.h"

namespace vr {

// The command line to run next; null when none.
extern const char* pending_command;
// Set while the main loop runs its pending line; a command that queues a line meanwhile sets
// follow_up_queued, and the queued line runs on the next pass.
extern bool running_pending_line;
extern bool follow_up_queued;
// Levels still to close: positive n closes n more, negative -n closes n - 1 and then delivers
// the Escape event to the last.
extern int close_count;
// 0 none; a request code for the recompile (113 recompiles everything).
extern int recompile_request;
extern int busy_state;
// Set by the command-line history keys; the loop repaints the cell being edited.
extern int cell_repaint_request;
// What the main loop needs of its neighbours (null: the step is left out).
struct MainLoopHooks {
    // Recompiles everything for the private folder (request 113).
    void (*recompile)(int request) = nullptr;
    // Opens the first windows (text window 1 as the output window).
    void (*open_first_windows)() = nullptr;
    // Marks the start of a pass for the text views: in page mode the next line starts a new page.
    void (*page_restart)() = nullptr;
    // The window system taken down after the last pass.
    void (*shutdown_windows)() = nullptr;
    // Menu items and bar buttons greyed or enabled: mode 1 on every idle pass, 0 at the start.
    void (*refresh_command_states)(int mode) = nullptr;
    // The status bar's panes from the status texts (count of them).
    void (*update_status_panes)(int count, const char (*texts)[128]) = nullptr;
    // Offers an input event to the shortcut tables first: true when it was a shortcut.
    bool (*translate_accelerator)(const pf::UiEvent& event) = nullptr;
    // The tip-of-the-day window asked to show itself (run_startup_after: the user start-up
    // command runs when it closes).
    void (*show_tip_of_day)(int run_startup_after) = nullptr;
    // After each command line: the line that ran and the line queued to run next (null when
    // none). The graphics windows end the marker of that line here.
    void (*command_line_done)(const char* ran, const char* next) = nullptr;
};
extern MainLoopHooks main_loop_hooks;
// Whether a lens is opened at start (set by start-up).
extern std::uint8_t open_lens_at_start;
// The tips-at-start and start-up-command switches (set by their preferences).
extern std::uint8_t tips_at_start_switch;
extern std::uint8_t startup_command_switch;
// The status-bar switch and the 16 x 128-byte status texts the status hook fills.
extern std::uint8_t status_bar_switch;
extern char status_texts[16][128];

// Runs the loop until app_running is cleared.
void run_main_loop(int show_command);
// One pass of the loop (the loop body; tests drive it).
void main_loop_pass();
// Start of the loop up to the first pass: the recompile offer, the start-up command.
void main_loop_start();
// Acts on main_state as the last step of a pass.
void act_on_main_state();
void set_busy_cursor(int busy);
// -9999 when an Escape key was released (or Ctrl-C pressed in the terminal) since the last
// poll, else 0. Empties the keyboard queue.
int poll_escape();

void main_loop_reset();

}  // namespace vr
