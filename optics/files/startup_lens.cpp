/*
 * Makes the program's first lens and keeps the list of recent files. At start-up an empty lens is
 * built with output off and its sums become the baseline. Then the lens named on the command line,
 * or else the last one if automatic opening is on, is opened through the lens file preference, and
 * the user's own command runs last. The last name has to be saved before the empty lens is made,
 * because that changes the preference.
 */
#include "optics/files/startup_lens.h"

#include <strings.h>

#include <cstring>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/message_texts.h"
#include "framework/command/name_lookup.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "optics/files/change_detection.h"

namespace vr {

namespace {

const char* pref_text(int n)
{
    const char* t = pref_string(n);
    return t ? t : "";
}

bool names_lens_file(const char* a)
{
    const std::size_t n = std::strlen(a);
    return n >= 5 && (strcasecmp(a + n - 4, ".len") == 0 || strcasecmp(a + n - 4, ".vrn") == 0);
}

int run_quietly(const char* line)
{
    const std::uint8_t was = pref_flag(kPrefOutputEnabled);
    set_pref_flag(kPrefOutputEnabled, 0);
    const int r = execute_command_string(line, 0);
    if (was)
        set_pref_flag(kPrefOutputEnabled, 1);
    return r;
}

}  // namespace

std::string lens_argument_name(int argc, char** argv)
{
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        if (!names_lens_file(argv[i]))
            continue;
        if (i <= 1)
            return argv[i];
        std::string name = argv[1];
        // Arguments "my" and "lens.len" after the program name give "my lens.len".
        for (int k = 2; k <= i; ++k)
            name += std::string(" ") + argv[k];
        return name;
    }
    return "";
}

std::string lens_folder_of(const std::string& path)
{
    const std::size_t k = path.find_last_of("/\\");
    if (k == std::string::npos)
        return "";
    // "/a.len" gives "/" and "C:\a.len" gives "C:\", since a bare "C:" would not mean the root.
    if (k == 0 || path[k - 1] == ':')
        return path.substr(0, k + 1);
    return path.substr(0, k);
}

int startup_open_command()
{
    tables_in_use = 1;
    std::string name = pref_text(kPrefLensFile);
    int r = run_quietly("LEN NEW");
    if (r == 0)
        r = run_quietly("END");
    if (r != 0)
        return r;
    set_baseline_sums();
    // The empty lens took the name away; the last lens's name stays as the ini file gave it.
    if (name != pref_text(kPrefLensFile))
        set_pref_string(kPrefLensFile, name.c_str());

    const std::string argument = lens_argument_name(program_argc, program_argv);
    if (!argument.empty())
        name = argument;
    if ((pref_flag(kPrefLensAutoOpen) || !argument.empty()) && !name.empty()) {
        // The open command takes its file name from this preference, so it must be set first.
        set_pref_string(kPrefLensFile, name.c_str());
        r = execute_command_string("open . str_pref(lfil) no", 0);
        // A failed open also skips the folder change and the user's command.
        if (r != 0)
            return r;
        const std::string folder = lens_folder_of(name);
        if (!folder.empty())
            set_pref_string(kPrefCurrentDirectory, folder.c_str());
    }
    const char* user = message_text(kMsgUserStartupCommand);
    if (user && *user && lookup_name(user) >= 0)
        return execute_command_string(user, 0);
    return 0;
}

void mru_add(const char* path)
{
    if (!path)
        return;
    const std::string p = path;
    int k = 4;  // with no equal entry, entry 4 falls out
    for (int i = 1; i <= 4; ++i)
        if (strcasecmp(pref_text(kPrefRecentFile1 + i - 1), p.c_str()) == 0) {
            k = i;
            break;
        }
    // Moves entries down from the bottom, so none is overwritten before it is copied. Adding C to
    // A, B, C, D starts at k = 3 and leaves C, A, B, D.
    for (int i = k; i > 1; --i) {
        const std::string above = pref_text(kPrefRecentFile1 + i - 2);
        set_pref_string(kPrefRecentFile1 + i - 1, above.c_str());
    }
    set_pref_string(kPrefRecentFile1, p.c_str());
}

}  // namespace vr
