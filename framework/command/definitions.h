// The definitions file "rtdefs.tvo": loading it at start-up and after a recompile, and the start
// of the whole command layer.
#pragma once
#include <string>

#include "framework/command/command_model.h"

namespace vr {

constexpr char kDefinitionsTag[8] = {'t', 'v', 'd', 'o', '_', '0', '1', 0};
constexpr char kDefinitionsFile[] = "rtdefs.tvo";
constexpr char kStrokeFontFile[] = "gsfont.tvo";
constexpr std::size_t kMaxVersionText = 31;
// The program's release number; the definitions file must carry the same text.
constexpr char kProgramVersionText[] = "6.00";

// The version text a definitions file must carry (the program's, unless a test sets another).
extern std::string definitions_version;
// Where the definitions were read from: 0 data folder, 1 root folder, -1 failed.
extern int definitions_folder;
// Cleared by a recompile before the reload, set again when the reload succeeds.
extern int app_running;

constexpr int kMissingFolders = -168;
constexpr int kRequiredFileMissing = -169;

// Opens the definitions (data folder unless use_root_copies, else root) and checks the version
// text; -1 (message -6 with the path) when it differs.
int open_definitions_file();
// mode 0 start-up, 100 reload after a recompile. 0 or -1 (the message was reported).
int load_definitions(int mode);
int reload_definitions();
// The option items of the system menus: flag preferences with their labels, taken from the list
// that message -71 names (at most 6; count -1 before the list was read).
constexpr int kMaxOptionItems = 6;
struct OptionItem {
    int preference = 0;
    int state = 0;
    char label[16] = {};
};
extern OptionItem option_items[kMaxOptionItems];
extern int option_item_count;

// Folders, message file, definitions, conditions, the help row and (the first time) the option
// items: 0, -168 or -169. The frame and splash window are created by the caller afterwards.
int command_system_init();

}  // namespace vr
