#include "tests/files/program_road.h"

#include <cstdlib>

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
ProgramRoad* road = nullptr;
}

void ProgramRoad::SetUp()
{
    char dir[] = "/tmp/vorn-files-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    files_.open();
    if (HasFatalFailure()) return;
    preferences_reset();
    ASSERT_EQ(layout_preferences(), 0);
    set_pref_flag(kPrefOutputEnabled, 1);
    set_pref_string(kPrefCurrentDirectory, folder.c_str());
    install_program_wiring();
    road = this;
    output_reset_for_tests();
    main_loop_running = true;
    output_window = 1;
    output_text_window = 1;
    output_hooks = OutputViewHooks{};
    output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) { road->lines.push_back(text); };
    output_hooks.view_line_width = [](int) { return 128; };
    output_hooks.show_message_line = [](const char* text, int) { road->shown.push_back(text); };
    output_hooks.show_box = [](const char* text) { road->shown.push_back(text); };
    report_hooks.confirm_message = [](const char* text, int) {
        road->shown.push_back(std::string("[asked] ") + text);
        return 0;
    };
    prompt_hooks.prompt_for_input = [](const char* prompt, char*, const char*, int) {
        road->prompts.push_back(prompt ? prompt : "");
        return -9999;
    };
    clear_state_bits();
    evaluate_conditions();
    lens_services.max_surfaces = 150;
    lens_services.max_wavelengths = 10;
    // The installation's glass catalogs, whatever folders an earlier test of the binary chose.
    close_glass_catalogs();
    set_glass_catalog_folders(std::string(VORN_BUILD_ROOT) + "/bin/glc", folder);
    load_glass_catalogs();
    ASSERT_EQ(allocate_lens(), 0);
    ASSERT_EQ(enter_blank_lens(), 0);
    take_output();
}

void ProgramRoad::TearDown()
{
    release_lens();
    install_handler_table(nullptr);
    prompt_hooks = PromptHooks{};
    report_hooks = ReportHooks{};
    output_hooks = OutputViewHooks{};
    output_reset_for_tests();
    main_loop_running = false;
    files_.close();
    preferences_reset();
    road = nullptr;
    if (auto entries = pf::list_directory(folder))
        for (const auto& e : *entries) pf::remove_file(folder + "/" + e.name);
    pf::remove_directory(folder);
}

int ProgramRoad::run(const std::string& line)
{
    run_command_line(line.c_str());
    const int e = pending_error;
    if (output_line_state.length > 0) output_flush_line();
    return e;
}

void ProgramRoad::run_all(const std::vector<std::string>& all)
{
    for (const std::string& l : all) {
        ASSERT_EQ(run(l), 0) << l << "\n" << take_output();
    }
}

std::string ProgramRoad::take_output()
{
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    for (const std::string& s : shown) text += "[shown] " + s + "\n";
    for (const std::string& p : prompts) text += "[prompt] " + p + "\n";
    lines.clear();
    shown.clear();
    prompts.clear();
    return text;
}

}  // namespace vr::test
