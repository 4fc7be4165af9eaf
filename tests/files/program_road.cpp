/*
 * Builds the surroundings a lens-file test needs and takes them down again. Set-up makes a
 * temporary folder, redirects the environment to it, installs the wiring and the recording hooks,
 * and ends with a blank lens. A test then passes lines to run, and whatever they print, show or
 * ask gathers in the records until take_output hands it over and empties them. The state touched
 * is global to the process, so tear-down has to undo it before the next test.
 */
#include "tests/files/program_road.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/lens_wiring.h"
#include "app/program_wiring.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/prompting.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_services.h"
#include "platform/files.h"

namespace vr::test {

namespace {
// The message hook below captures nothing and reaches the running fixture through this pointer, so
// one fixture can be active at a time.
ProgramRoad* road = nullptr;
}

void ProgramRoad::SetUp()
{
    char dir[] = "/tmp/vorn-files-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    // The revert copies and other temporary files go to the test's own folder: tests of other
    // processes run at the same time and would share /tmp/vorn-UID.
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* v = std::getenv(name);
        // nullopt marks a variable that was not set, so tear-down unsets it instead of leaving it
        // empty.
        saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("TMPDIR", folder.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    files_.open();
    // A fatal failure inside open() ends only that call, so it has to be checked here.
    if (HasFatalFailure()) return;
    preferences_reset();
    ASSERT_EQ(layout_preferences(), 0);
    set_pref_flag(kPrefOutputEnabled, 1);
    set_pref_string(kPrefCurrentDirectory, folder.c_str());
    install_program_wiring();
    // The program's prompt hooks stay; only the answers come from the records (none: cancelled).
    const PromptHooks program_prompts = prompt_hooks;
    records_.start();
    const auto recorded_prompt = prompt_hooks.prompt_for_input;
    prompt_hooks = program_prompts;
    prompt_hooks.prompt_for_input = recorded_prompt;
    // A question is told apart from the messages shown.
    road = this;
    report_hooks.confirm_message = [](const char* text, int) {
        road->records_.messages.push_back(std::string("[asked] ") + text);
        road->records_.message_kinds.push_back(-1);
        return 0;
    };
    lens_services.max_surfaces = 150;
    lens_services.max_wavelengths = 10;
    // The installation's glass catalogs, whatever folders an earlier test of the binary chose.
    close_glass_catalogs();
    set_glass_catalog_folders(std::string(VORN_BUILD_ROOT) + "/bin/glc", folder);
    load_glass_catalogs();
    ASSERT_EQ(allocate_lens(), 0);
    ASSERT_EQ(enter_blank_lens(), 0);
    // Drops what the set-up itself printed.
    take_output();
}

void ProgramRoad::TearDown()
{
    release_lens();
    install_handler_table(nullptr);
    records_.stop();
    main_loop_running = false;
    files_.close();
    preferences_reset();
    road = nullptr;
    for (const auto& [name, value] : saved_env_) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    saved_env_.clear();
    // With an error code, a folder that cannot be removed does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

int ProgramRoad::run(const std::string& line)
{
    run_command_line(line.c_str());
    // Copied before the flush, so that nothing done there can alter the result.
    const int e = pending_error;
    if (output_line_state.length > 0) output_flush_line();
    return e;
}

void ProgramRoad::run_all(const std::vector<std::string>& all)
{
    for (const std::string& l : all) {
        // The output is taken only on failure; after success it stays for the caller. The
        // assertion leaves run_all, not the calling test.
        ASSERT_EQ(run(l), 0) << l << "\n" << take_output();
    }
}

std::string ProgramRoad::take_output()
{
    std::string text;
    for (const std::string& l : records_.lines) text += l + "\n";
    // Grouped by kind, not by time: line "a" and message "b" give "a", then "[shown] b".
    for (const std::string& m : records_.messages) text += (m.rfind("[asked] ", 0) == 0 ? "" : "[shown] ") + m + "\n";
    for (const std::string& p : records_.prompts) text += "[prompt] " + p + "\n";
    records_.clear();
    return text;
}

}  // namespace vr::test
