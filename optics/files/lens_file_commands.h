// The lens rows of the File commands: save to a name, save to the current lens file, and open.
#pragma once
#include <string>

namespace vr {

constexpr int kRowSaveLens = 269;       // save to a name; recent files and lens folder follow
constexpr int kRowSaveLensCopy = 270;   // save to a name, nothing else changes
constexpr int kRowFileSave = 271;       // "file_save": to the current lens file
constexpr int kRowOpenLens = 273;       // open; recent files and lens folder follow
constexpr int kRowOpenLensQuiet = 274;  // open, nothing else changes

// Handler of the rows above (handler entry 97).
int file_command();

// Saves the lens to path; 0 or -9998 (reported through the message buffer).
int save_lens_to(const char* path);
// Opens path as the lens: 0, or the reader's failure.
int open_lens_from(const char* path);

// A file that is no lens file of this program is written over only when the user says so:
// true when the user refused.
bool lens_file_overwrite_refused(const std::string& path);

// Set when the last "file_save" or "file_save_as" saved nothing although it ended with 0 (its
// dialog was cancelled, or writing over a foreign file was refused): the save prompt then
// cancels the quit or the open it asked for instead of going on as if the lens were saved.
extern bool lens_save_declined;

// What the File rows need of their neighbours (null: not there yet).
struct LensFileCommandHooks {
    int (*prompt_save_changes)() = nullptr;        // 0, 1, -9999 or -9998
    void (*add_recent_file)(const char* path) = nullptr;
    void (*reset_object_point)() = nullptr;
    // The file dialog: type in and out, mode 0 open, 1 save, 2 erase; folder and path where it
    // starts and what was chosen. 0, -121 cancelled, or the dialog's failure.
    int (*file_dialog)(int& type, int mode, const char* title, std::string& folder, std::string& path) = nullptr;
    // The editor window's text (lines ended by LF), and its title from a file's title (empty:
    // the editor's own title alone).
    std::string (*editor_text)() = nullptr;
    void (*set_editor_title)(const char* file_title) = nullptr;
    // Opens a spreadsheet database file.
    int (*open_database)(const char* path) = nullptr;
    // The lens data sheet, where a lens built from a stock part is started.
    bool (*lens_sheet_open)() = nullptr;
    void (*open_lens_sheet)() = nullptr;
};
extern LensFileCommandHooks lens_file_command_hooks;

}  // namespace vr
