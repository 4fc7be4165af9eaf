// The general commands that belong to no optical subsystem: quitting, the error hook, random
// numbers, small queries of the arguments, the recompile request and help. Rows whose work lies
// in the window system or with outside programs answer that they are not available in this
// build until those parts exist.
#pragma once

namespace vr {

// The error hook holds a command of at most this many characters.
constexpr int kErrorHookLength = 47;
constexpr int kMessageErrorHookTooLong = -3101;  // values: int (the limit)
constexpr int kMessageNoProcedureRunning = -91;
constexpr int kMessageNoHelpWindow = -100;
constexpr int kMessageEditorNotStarted = -229;  // values: text (the editor's command line)
constexpr int kMessageCompanionPath = -243;
constexpr int kMessageCompanionNotStarted = -244;  // values: text (its path)

// The text-window and clipboard rows of entry 14 reach the window system through these (null:
// the row is not available).
struct ContextCommandHooks {
    void (*open_spreadsheet_menu_at_centre)() = nullptr;  // row 58
    void (*open_text_menu_at_centre)() = nullptr;         // row 62
    int (*copy_text_to_clipboard)(int window, int mode, int full_precision) = nullptr;  // rows 187-189
    int (*copy_picture)() = nullptr;                      // row 191
};
extern ContextCommandHooks context_command_hooks;

// Handler entry 14: the row in current_command chooses the command.
int misc_command();
// What the general commands need of the window system (null: not available).
struct SystemCommandHooks {
    int (*dump_font_info)() = nullptr;  // row 190: the font dialogs and the font file
    int (*close_text_window)(int window) = nullptr;                           // row 61
    int (*activate_text_window)(int window, int width, int height) = nullptr;  // row 63
    int (*activate_window)(int entry) = nullptr;                              // rows 63, 200
    void (*clear_text_window)() = nullptr;                                    // row 64
    void (*show_window_entry)(int show, int entry) = nullptr;                 // rows 65, 66
    // Row 66: the editor window to the front when it is shown, else shown with its text marked
    // unchanged.
    void (*show_editor)() = nullptr;
    int (*print_editor)() = nullptr;                                          // row 67
    void (*arrange_icons)() = nullptr;                                        // row 192
    int (*write_hpgl_file)(const char* name) = nullptr;                       // row 32
    void (*set_text_title_suffix)(const char* text) = nullptr;                // row 60
};
extern SystemCommandHooks system_command_hooks;
// Handler entry 18: a text argument (HPGL file name, title suffix or error-hook command).
int plot_and_hook_command();
// Handler entry 48: help at the topic given.
int help_topic_command();

// Opens help: kind 0 at its default topic, kind 1 at the numeric context; no help viewer exists
// on this system, so the request is printed ("[help] FILE TOPIC") and -100 returned. Kind 2
// returns -100 and any other kind does nothing (0).
int open_help(int kind, int context);
// The help command row, which the command layer runs without the handler table: a text topic
// given to it opens help there, anything else is open_help's kind.
int help_command_hook(int kind, int context);
// The help file of the installation.
const char* help_file_path();

}  // namespace vr
