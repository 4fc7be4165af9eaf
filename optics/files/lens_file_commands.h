// The lens rows of the File commands: save to a name, save to the current lens file, and open.
#pragma once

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

// What the File rows need of their neighbours (null: not there yet).
struct LensFileCommandHooks {
    int (*prompt_save_changes)() = nullptr;        // 0, 1, -9999 or -9998
    void (*add_recent_file)(const char* path) = nullptr;
    void (*reset_object_point)() = nullptr;
    int (*save_as_dialog)() = nullptr;             // the "file_save_as" row
    // The lens data sheet, where a lens built from a stock part is started.
    bool (*lens_sheet_open)() = nullptr;
    void (*open_lens_sheet)() = nullptr;
};
extern LensFileCommandHooks lens_file_command_hooks;

}  // namespace vr
