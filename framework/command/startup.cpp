// Start-up of the preferences, the ini file, the folders and the program-wide tables.
#include <algorithm>
#include <clocale>
#include <cstring>
#include <strings.h>

#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/ini_file.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_texts.h"
#include "framework/command/preferences.h"
#include "framework/command/program_entry.h"
#include "framework/command/script_procedures.h"
#include "platform/files.h"

namespace vr {

namespace {

// These codes are what startup() returns when a stage fails, one per stage, except the first,
// which is a message number whose text names the public folder under root_dir.
constexpr int kPublicFolderMessage = -418;
constexpr int kLayoutFailure = -444;
constexpr int kLensTablesFailure = -445;
constexpr int kRaySetFailure = -446;
constexpr int kDrawingFailure = -447;
constexpr int kLensFileBit = 26;
constexpr int kTableFallbackMessage = -2947;  // values: int, int, int, int

}  // namespace

// Only the last four characters are compared, ignoring case. The test n > 4 keeps the pointer
// inside the text and demands at least one character before the extension: "A.LEN" has n = 5 and
// is compared from offset 1, while a bare ".len" is refused.
bool lens_file_argument(const char* arg)
{
    std::size_t n = std::strlen(arg);
    return n > 4 && (strcasecmp(arg + n - 4, ".len") == 0 || strcasecmp(arg + n - 4, ".vrn") == 0);
}


// Returns 0, or the code of the first stage that fails, after which no later stage runs. The
// preferences are laid out before the ini file fills them, and the ini file is read before the
// tables are allocated, because the table sizes are preferences. A null hook counts as a stage
// that succeeded.
int startup()
{
    std::string root = root_dir, data = data_dir;
    if (layout_preferences() != 0)
        return kLayoutFailure;
    std::string public_folder = pf::join_path({root, message_text(kPublicFolderMessage)});
    std::setlocale(LC_TIME, "");
    ini_file_path = pf::join_path({data, kIniFileName});
    read_ini_file(ini_file_path);
    // The default folder is filled in only when the ini file left the text empty, so a folder
    // chosen earlier survives.
    if (!*pref_string(kPrefCurrentTextDirectory))
        set_pref_string(kPrefCurrentTextDirectory, pf::join_path({data, "mpx"}).c_str());
    if (!*pref_string(kPrefCurrentDirectory))
        set_pref_string(kPrefCurrentDirectory, pf::join_path({public_folder, "len"}).c_str());
    // The pending sizes start equal to the preferences just read; the fallback below has to change
    // both together to keep them so.
    pending_max_surfaces = pref_int(kPrefMaxSurfaces);
    pending_max_wavelengths = pref_int(kPrefMaxWavelengths);
    pending_max_spd_rays = pref_int(kPrefMaxSpdRays);
    // Set after the ini file is read, so these values win over whatever it held for them.
    set_pref_flag(kPrefRevertEnable, 1);
    set_pref_flag(kPrefOutputEnabled, 1);
    set_pref_flag(kPrefDebugMode, 0);
    set_pref_flag(kPrefOutputLog, 0);
    set_pref_flag(kPrefOutputText, 1);
    set_pref_string(kPrefDataDirectory, data.c_str());
    set_pref_string(kPrefPrivateDirectory, data.c_str());
    set_pref_string(kPrefPublicDirectory, public_folder.c_str());
    set_pref_string(kPrefTempDirectory, get_temp_dir());
    std::string options = pref_string(kPrefCompilerOptions);
    set_pref_string(kPrefCompilerOptions, options.c_str());
    set_pref_string(kPrefEditFile, "");
    if (startup_hooks.allocate_lens && startup_hooks.allocate_lens() != 0) {
        // Sizes that cannot be allocated would fail every later start too: try the default
        // sizes once, and say so.
        const int surfaces = pref_int(kPrefMaxSurfaces), wavelengths = pref_int(kPrefMaxWavelengths);
        bool started = false;
        // With both sizes already at their defaults a second attempt would repeat the same
        // request, so it is skipped and started stays false.
        if (surfaces != kDefaultMaxSurfaces || wavelengths != kDefaultMaxWavelengths) {
            show_message(kTableFallbackMessage, {fmt_int(surfaces), fmt_int(wavelengths),
                                                 fmt_int(kDefaultMaxSurfaces), fmt_int(kDefaultMaxWavelengths)});
            set_pref_int(kPrefMaxSurfaces, kDefaultMaxSurfaces);
            set_pref_int(kPrefMaxWavelengths, kDefaultMaxWavelengths);
            pending_max_surfaces = kDefaultMaxSurfaces;
            pending_max_wavelengths = kDefaultMaxWavelengths;
            started = startup_hooks.allocate_lens() == 0;
        }
        if (!started) {
            int low = 0, high = 0;
            table_size_limits(kPrefMaxSurfaces, &low, &high);
            // The halved limit never goes below low: a preference of 300 with a low of 200 gives
            // max(150, 200) = 200. After a failed fallback it is the default that is halved. The
            // ini file is written at once because this start ends here and the next one reads the
            // smaller size.
            set_pref_int(kPrefMaxSurfaces, std::max(pref_int(kPrefMaxSurfaces) / 2, low));
            write_ini_file(ini_file_path);
            return kLensTablesFailure;
        }
    }
    if (startup_hooks.alloc_ray_set && startup_hooks.alloc_ray_set() != 0) {
        // There is no second attempt in this run; the smaller limit is saved for the next start.
        set_pref_int(kPrefMaxSpdRays, pref_int(kPrefMaxSpdRays) / 2);
        write_ini_file(ini_file_path);
        return kRaySetFailure;
    }
    if (startup_hooks.lensdraw_init && startup_hooks.lensdraw_init() != 0)
        return kDrawingFailure;
    set_pref_string(kPrefVersionNumber, application_hooks.version_text);
    if (startup_hooks.bind_general_data_items)
        startup_hooks.bind_general_data_items();
    bind_script_parameters();
    bool lens_named = false;
    for (int i = 0; i < program_argc && !lens_named; ++i)
        lens_named = program_argv[i] && lens_file_argument(program_argv[i]);
    // A lens file named on the command line sets this even when the auto-open preference is off.
    open_lens_at_start = pref_flag(kPrefLensAutoOpen) || lens_named;
    static const int again[15][2] = {{32, 2},  {33, 3},  {34, 4},  {30, 5},  {47, 6},
                                     {46, 7},  {51, 8},  {54, 11}, {53, 10}, {59, 12},
                                     {63, 13}, {64, 14}, {66, 16}, {68, 18}, {80, 19}};
    // Each flag is passed back as its own new value: the pair {32, 2} reads flag 32 and calls
    // set_boolean_preference(32, 2, that flag).
    for (const auto& a : again)
        set_boolean_preference(a[0], a[1], pref_flag(a[0]));
    if (startup_hooks.set_window_geometry)
        for (int i = 0; i <= 40; ++i)
            startup_hooks.set_window_geometry(i, static_cast<const int*>(pref_element_address(kPrefWindowGeometry, i, 0)));
    if (startup_hooks.print_setup_from_preferences)
        startup_hooks.print_setup_from_preferences();
    if (startup_hooks.create_windows && startup_hooks.create_windows() != 0)
        return -1;
    if (preference_hooks.set_pen_sequence)
        preference_hooks.set_pen_sequence(static_cast<const int*>(pref_element_address(kPrefPenSequence, 0, 0)), 256);
    if (preference_hooks.set_pen_width)
        preference_hooks.set_pen_width(pref_int(kPrefPenWidth));
    if (startup_hooks.load_lens_catalog)
        startup_hooks.load_lens_catalog("mg_pos");
    // Done last, so a successful start ends with this bit clear whatever the hooks above did to
    // it.
    flag_clear(kLensFileBit);
    return 0;
}

}  // namespace vr
