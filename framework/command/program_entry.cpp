// Program entry and shut-down: see program_entry.h.
#include "framework/command/program_entry.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

#include "framework/command/argument_acquisition.h"
#include "framework/command/conditions.h"
#include "framework/command/invocation.h"
#include "framework/command/command_line.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/ini_file.h"
#include "framework/command/main_loop.h"
#include "framework/command/message_line.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/prompting.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/ui_headless.h"

namespace vr {

ApplicationHooks application_hooks = {
    kProgramVersionText, "VORN Pell", "vr", exit_program, nullptr, nullptr,
};
StartupHooks startup_hooks;
std::string ini_file_path;
std::string help_name;
int program_argc = 0;
char** program_argv = nullptr;
std::string start_directory;

namespace {

constexpr int kMainTitleMessage = -420;
constexpr int kEditorTitleMessage = -421;
constexpr int kLensFileEntryModeBit = 28;

std::string program_folder()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// A report of the definition store: its message with the file's path. Without a message file
// there is no text to show; the box that ends the start names the file then.
void file_report(int message, const char* path)
{
    if (message_file_is_open())
        show_message(message, {fmt_text(path)});
}

// The data folder as the program will use it: absolute (taken against the folder the program
// was started in, once, so that the ini file is read and written in the same place whatever
// the current folder later is). Empty with *why set when the folder cannot be used: a path
// longer than the system takes would have every file in it fail, and creating it would make
// folder after folder.
std::string usable_data_folder(std::string data, std::string* why)
{
    if (!data.empty() && data[0] != '/')
        data = pf::join_path({pf::current_directory(), data});
    if (data.size() >= PATH_MAX) {
        *why = "The data folder's path is longer than " + std::to_string(PATH_MAX - 1) +
               " characters: ..." + data.substr(data.size() - 40);
        return "";
    }
    return data;
}

}  // namespace

std::string init_failure_text(int n)
{
    if (n == kRequiredFileMissing)
        return "Can't open a required file.\nPlease contact Tarvel Labworks.";
    if (n == kMissingFolders)
        return "Can't find environment definitions.\nPlease contact Tarvel Labworks.";
    char buf[96];
    std::snprintf(buf, sizeof buf, "Initialization error %d.\nPlease contact Tarvel Labworks.", n);
    return buf;
}

int win_main(int argc, char** argv)
{
    return run_program(argc, argv, program_folder());
}

int run_program(int argc, char** argv, const std::string& root)
{
    program_argc = argc;
    program_argv = argv;
    start_directory = pf::current_directory();
    pf::ignore_broken_pipe();
    std::string section = std::string(application_hooks.product_name) + " " + application_hooks.version_text;
    std::string why;
    std::string data = usable_data_folder(
        pf::profile_get_string(section, "VRDATA", pf::join_path({root, "private"}), pf::system_profile_path()), &why);
    if (data.empty()) {
        // No message file can be found before the folders are known: the text is the program's.
        std::string text = init_failure_text(kMissingFolders) + "\n" + why;
        pf::ui_message_box(application_hooks.product_name, text.c_str(), pf::kBoxOk, pf::kAnswerOk);
        return 0;
    }
    pf::set_env("VRROOT", root);
    pf::set_env("VRDATA", pf::native_path(data));
    tvo_set_app_prefix(application_hooks.file_prefix);
    tvo_set_reporter(file_report);
    int e = command_system_init();
    if (e != 0) {
        // The file that failed (the last one named) follows the text, so that the user knows
        // which one to mend.
        std::string text = init_failure_text(e);
        if (e == kRequiredFileMissing && !tvo_current_path().empty())
            text += "\n" + tvo_current_path();
        pf::ui_message_box(application_hooks.product_name, text.c_str(), pf::kBoxOkCancel, pf::kAnswerOk);
        return 0;
    }
    help_name = "_vornhelp";
    e = startup();
    if (e == 0) {
        set_main_and_editor_titles(message_text(kMainTitleMessage), message_text(kEditorTitleMessage));
        run_main_loop(1);
        return 1;
    }
    pf::ui_message_box(application_hooks.product_name, message_text(e), pf::kBoxOk, pf::kAnswerOk);
    return 0;
}

int exit_program()
{
    if (flag_test(kLensFileEntryModeBit) && startup_hooks.end_lens_entry) {
        std::uint8_t was = pref_flag(kPrefOutputEnabled);
        set_pref_flag(kPrefOutputEnabled, 0);
        startup_hooks.end_lens_entry();
        if (was)
            set_pref_flag(kPrefOutputEnabled, 1);
    }
    int r = startup_hooks.prompt_save_changes ? startup_hooks.prompt_save_changes() : 0;
    if (r == -9999 || r == -9998)
        return r;
    int image = startup_hooks.image_surface ? startup_hooks.image_surface() : 0;
    if (image <= 1 || r == 1)
        set_pref_string(kPrefLensFile, "");
    if (startup_hooks.print_setup_to_preferences)
        startup_hooks.print_setup_to_preferences();
    if (startup_hooks.store_window_placements)
        startup_hooks.store_window_placements();
    tables_in_use = 0;
    set_pref_int(kPrefMaxSurfaces, pending_max_surfaces);
    set_pref_int(kPrefMaxWavelengths, pending_max_wavelengths);
    set_pref_int(kPrefMaxSpdRays, pending_max_spd_rays);
    write_ini_file(ini_file_path);
    return 0;
}

int quit_rows_command()
{
    if (current_command == 95 || current_command == 96)
        return quit_command();
    return handler_not_built();
}

int quit_command()
{
    int r = application_hooks.exit_routine ? application_hooks.exit_routine() : 0;
    if (r != 0)
        return r;
    app_running = 0;
    return -9999;
}

}  // namespace vr
