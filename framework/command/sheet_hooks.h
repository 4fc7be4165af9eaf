// What the spreadsheet engine offers the main loop, the command line and the interpreter. The
// engine lives with the windows; the program fills these in. Without them no level is ever open.
#pragma once

namespace vr {

struct SheetHooks {
    int (*level_count)() = nullptr;
    // The main loop's action for states 106-112; for 110 the Escape result.
    int (*serve_state)(int state) = nullptr;
    // A current cell, a cell edit or a range selection is open.
    bool (*cell_context)() = nullptr;
    void (*accept_cell_entry)(int key) = nullptr;
    void (*switch_cell_edit)(int request) = nullptr;
    void (*cancel_cell_edit)() = nullptr;
    void (*edit_or_accept_cell)(int accept) = nullptr;
    void (*cell_key)(int key) = nullptr;          // arrow keys to the current cell
    void (*navigation_key)(int key) = nullptr;    // Page Up / Down and arrows on the sheet view
    // The cell cases of a command line: non-zero when the line was the cell's.
    int (*run_cell_line)(const char* text) = nullptr;
    void (*repaint_edited_cell)() = nullptr;
    // A click on line, column (1-based as printed); button 1 left, 2 right.
    void (*click)(int line, int column, int button, bool shift, bool ctrl) = nullptr;
    // 0 not editing, 1 in place, 2 step mode, -1 in the command line.
    int (*cell_edit_mode)() = nullptr;
    // An edit of the current cell holds something to keep or cancel: a number edited in place
    // or in step mode, or a command-line text that differs from the cell's.
    bool (*cell_edit_marked)() = nullptr;
    void (*timers_tick)() = nullptr;
};
extern SheetHooks sheet_hooks;

inline int sheet_levels_open() { return sheet_hooks.level_count ? sheet_hooks.level_count() : 0; }

}  // namespace vr
