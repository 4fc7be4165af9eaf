// The one file dialog every command that picks a file goes through: the file types and filters
// from two choice lists of the definitions, the two buttons that jump to the private and the
// public folder of the chosen type, and the chosen path and type handed back. In terminal mode
// the dialog is answered from the script.
#pragma once
#include <string>
#include <vector>

namespace vr {

constexpr int kFileDialogOpenMode = 0;
constexpr int kFileDialogSaveMode = 1;
constexpr int kFileDialogEraseMode = 2;
constexpr int kFileDialogDisableFrame = 4;  // added to a mode: the main frame is disabled meanwhile
// Added to the save mode: a name without an extension gets the chosen type's, and a file that
// exists already is replaced only when the user says so (no: the dialog stays open).
constexpr int kFileDialogDefaultExtension = 8;
constexpr int kFileDialogOverwritePrompt = 16;

constexpr int kMsgFileDialogCancelled = -121;
constexpr int kMsgFileDialogFailed = -123;     // values: the failure's code
constexpr int kMsgFileDialogHelp = -124;
constexpr int kMsgTemplateName = -284;
constexpr int kMsgFileDialogFolders = -417;
constexpr int kFileDialogHelpTopic = 501;
constexpr int kMsgFileDialogNoFile = -3530;    // values: path
constexpr int kMsgFileDialogBadAnswer = -3531; // values: answer
constexpr int kMsgFileDialogReplace = -3543;   // values: path

// The argument records of the file-type and filter lists and the types they hold.
constexpr int kFileTypeRecord = 12500;
constexpr int kFileFilterRecord = 12501;
enum FileType { kFileTypeLens = 1, kFileTypeCommands = 2, kFileTypeDatabase = 3, kFileTypeText = 4,
                kFileTypeBitmap = 5, kFileTypeAny = 6 };

constexpr const char* kTemplateFileName = "_dbtemplate.cdb";

// -1 while a dialog runs, else 0 (the input routines look at it).
extern int file_dialog_open;

// The texts stored at start-up: the folders label, the two buttons and their folders.
struct FileDialogTexts {
    std::string folders_label, private_button = "P&rivate", private_folder, public_button = "P&ublic", public_folder;
};
extern FileDialogTexts file_dialog_texts;
void set_file_dialog_texts(const char* folders_label, const char* private_button, const char* private_folder,
                           const char* public_button, const char* public_folder);

// What a button puts into the file-name field: the folder itself for a type whose extension is
// "*" (or has none), else the folder's subfolder named by the extension.
std::string file_dialog_target(const std::string& folder, const std::string& extension);

// One filter of the dialog: its description, its pattern and the file type it stands for.
struct FileFilter {
    std::string description, pattern;
    int type = 0;
};
// The filters of a filter list (argument record), split at the first comma of each name.
std::vector<FileFilter> load_file_filters(int filter_record);

// One entry of a folder as the dialog lists it: what is shown ('?' for each character that
// cannot be shown) and the real name it is opened by.
struct FolderEntry {
    std::string shown, name;
};
// The subfolders of a folder ("..", then by name) or its files that match a filter's pattern
// (patterns split at ';', case ignored).
std::vector<FolderEntry> folder_entries(const std::string& folder, bool folders, const std::string& pattern = "*");

// Runs the dialog. type: the file type in and out; mode 0 open, 1 save, 2 open for erasing (+4:
// the frame disabled; a save + 8 and + 16 as above); type_record and filter_record the argument
// records of the two lists; folder and path: where it starts and what was chosen. 0 (path,
// folder and type set), -121 cancelled, -284 a save name holding the template's name, -9998
// after message -123 (1: the type is not in the type list, 2: not in the filter list, 3: the
// mode is none of the three).
int run_file_dialog(int& type, int mode, int type_record, int filter_record, const char* title,
                    std::string& folder, std::string& path, const char* help_text = nullptr);

// The usual call of a command: the types and filters of the definitions, the folder from the
// path (or the data folder) and the title; 0 with path set, or what run_file_dialog answered.
int pick_file(int type, int mode, const char* title, std::string& path);

void reset_file_dialogs_for_tests();

}  // namespace vr
