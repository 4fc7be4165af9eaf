// The program's entry and its orderly end: the folders, the start of the command layer, the
// start-up, the main loop, and the exit routine that may refuse the exit.
#pragma once
#include <string>

namespace vr {

// The fixed identity of the application that the framework reads.
struct ApplicationHooks {
    const char* version_text;
    const char* product_name;
    const char* file_prefix;
    int (*exit_routine)();
    // Fills the main loop's 16 status-bar texts from their item codes; returns the number of the
    // last field that got a text. A null argument opens the status-bar configuration instead.
    int (*status_texts)(char (*texts)[128]);
    // The help command does not go through the handler table: it opens help by the kind given as
    // its first argument (null: the help opener is not there, nothing happens).
    int (*open_help)(int kind, int context);
};
extern ApplicationHooks application_hooks;

// What start-up and the exit routine need of the optical subsystems; the program's entry files
// install them. A null entry is a subsystem that is not built: its step is left out.
struct StartupHooks {
    int (*allocate_lens)() = nullptr;        // 0 or a failure
    int (*alloc_ray_set)() = nullptr;        // 0 or a failure
    int (*lensdraw_init)() = nullptr;        // 0 or a failure
    void (*bind_general_data_items)() = nullptr;
    void (*load_lens_catalog)(const char* name) = nullptr;
    void (*set_window_geometry)(int entry, const int* values) = nullptr;
    // The exit: lens entry mode ended, the save prompt (0, 1 declined, -9999/-9998 cancelled),
    // the image surface number of the lens.
    int (*end_lens_entry)() = nullptr;
    int (*prompt_save_changes)() = nullptr;
    int (*image_surface)() = nullptr;
    // The window system's start after the placements are restored (0, or -1 after reporting
    // what could not be created: start-up ends), and its placements taken back at exit.
    int (*create_windows)() = nullptr;
    void (*store_window_placements)() = nullptr;
    // The print and plot set-up from preferences 11, 12, 48 and 49 at start, and back at exit.
    void (*print_setup_from_preferences)() = nullptr;
    void (*print_setup_to_preferences)() = nullptr;
};
extern StartupHooks startup_hooks;

// The ini path (data folder + "vorn.ini"), the program's arguments, the help name.
extern std::string ini_file_path;
extern std::string help_name;
extern int program_argc;
extern char** program_argv;
// The current folder when the program started (relative file names of the arguments mean it).
extern std::string start_directory;

// A program argument that names a lens file to open: longer than 4 characters, ending in
// ".len" or ".vrn" in any case.
bool lens_file_argument(const char* arg);

// The text of the box that reports a failure n of the command layer's start.
std::string init_failure_text(int n);

// The whole program: folders, command layer, start-up, main loop. 1 after a normal end, 0 when
// start-up failed. The installation folder is that of the program file.
int win_main(int argc, char** argv);
// The same with the installation folder given (a test or fuzz target runs against a tree of its
// own).
int run_program(int argc, char** argv, const std::string& root);
// Preferences, ini file, folders, tables. 0 or a negative message number.
int startup();
// The exit routine: 0 when the program may end, -9999 or -9998 when the user cancelled.
int exit_program();
// Handler of the quit rows: ends the main loop unless the exit routine refuses.
int quit_command();
// The general commands' entry while only its quit rows (95, 96) are built; other rows fail
// with the not-available message.
int quit_rows_command();

}  // namespace vr
