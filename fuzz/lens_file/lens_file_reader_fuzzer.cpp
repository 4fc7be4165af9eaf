// An arbitrary file read as a lens file, the way the program reads one from someone else: every
// line runs under the rule for outside files with the installation's own definitions. Each input
// gives a lens or failure messages, never a crash, a prompt or a command a file may not run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/engine_hooks.h"
#include "app/handler_table.h"
#include "app/lens_wiring.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/code_files.h"
#include "framework/command/conditions.h"
#include "framework/command/definition_store.h"
#include "framework/command/definitions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_services.h"

namespace vr {
int startup_open_command() { return 0; }
}  // namespace vr

namespace {

bool ready()
{
    using namespace vr;
    root_dir = VORN_BUILD_ROOT;
    data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
    use_root_copies = 0;
    tvo_set_app_prefix("vr");
    if (open_message_file() != 0 || open_lists_file(0) != 0 || load_definitions(0) != 0)
        return false;
    if (layout_preferences() != 0)
        return false;
    install_program_handlers();
    install_engine_hooks();
    install_lens_wiring();
    output_hooks = OutputViewHooks{};
    output_hooks.write_text_to_view = [](int, int, const char*, const std::uint8_t*) {};
    output_hooks.view_line_width = [](int) { return 128; };
    output_hooks.show_message_line = [](const char*, int) {};
    output_hooks.show_box = [](const char*) {};
    report_hooks.confirm_message = [](const char*, int) { return 0; };
    // A prompt while a file is read is a fault of the rule.
    prompt_hooks.prompt_for_input = [](const char*, char*, const char*, int) -> int { std::abort(); };
    main_loop_running = true;
    lens_services.max_surfaces = 40;
    lens_services.max_wavelengths = 10;
    return allocate_lens() == 0 && enter_blank_lens() == 0;
}

// Statements that repeat could run for ever with nobody there to press Escape.
bool repeats(const std::string& text)
{
    std::string lower;
    for (char c : text) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    for (const char* word : {"while", "for", "do", "goto"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ok = ready();
    if (!ok)
        std::abort();
    if (size > 8192)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (repeats(text))
        return 0;
    vr::open_read_text(text);
    vr::read_lens_file(nullptr);
    if (vr::flag_test(vr::kBitReadingFile) || vr::reading_lens_file)
        std::abort();
    return 0;
}
