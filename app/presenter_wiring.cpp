/*
 * Sets up the menus for real windows and saves what it can when the display is lost. The rescue
 * runs the ordinary save prompt with a substitute question to learn whether the lens changed,
 * keeps a copy if it did, then writes the ini file and reports through tell.
 */
#include "app/presenter_wiring.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "framework/command/checked_format.h"
#include "framework/command/ini_file.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/windows/presented_menus.h"
#include "optics/files/change_detection.h"
#include "optics/files/revert_copies.h"

namespace vr {

namespace {

constexpr int kMsgDisplayLost = -3490, kMsgLensKept = -3491, kMsgLensNotSaved = -3492, kMsgLostDisplayCopy = -3493;

bool lens_changed_asked = false;

// With a value the message text serves as a format for it; with null it is printed as it stands. A
// missing text counts as empty.
void tell(int message, const char* value)
{
    const char* text = message_text(message);
    std::string line;
    if (value)
        checked_format(line, text ? text : "", {fmt_text(value)});
    else
        line = text ? text : "";
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

void use_window_presenter()
{
    install_presented_menus();
}

void rescue_after_lost_display()
{
    // The save prompt's own test of a changed lens, with its question answered "No" and noted.
    int (*saved_ask)(int) = ask_yes_no_cancel;
    // Cleared first, because the substitute question can report back only through this file-level
    // flag.
    lens_changed_asked = false;
    ask_yes_no_cancel = [](int) {
        lens_changed_asked = true;
        return 1;
    };
    prompt_save_changes();
    ask_yes_no_cancel = saved_ask;
    if (lens_changed_asked) {
        // The copy is made even if the user has turned revert copies off. The user's setting
        // returns before the ini file is written.
        std::uint8_t revert = pref_flag(kPrefRevertEnable);
        set_pref_flag(kPrefRevertEnable, 1);
        save_revert_copy(kMsgLostDisplayCopy);
        set_pref_flag(kPrefRevertEnable, revert);
        auto path = revert_copy_path(kMsgLostDisplayCopy);
        struct stat st {};
        if (path && ::stat(path->c_str(), &st) == 0)
            tell(kMsgLensKept, path->c_str());
        else
            tell(kMsgLensNotSaved, nullptr);
    }
    // The placements are stored before the ini file is written, so that they can go into it.
    if (startup_hooks.store_window_placements)
        startup_hooks.store_window_placements();
    write_ini_file(ini_file_path);
    tell(kMsgDisplayLost, ini_file_path.c_str());
}

}  // namespace vr
