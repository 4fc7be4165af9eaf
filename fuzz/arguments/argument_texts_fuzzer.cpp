// One arbitrary text as the answer to every prompt of a few of the installation's commands, as
// the value of a text variable passed to a command with a list that may pass on, and written
// after a command on its line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine_setup.h"
#include "framework/command/interpreter.h"

namespace {

// A line whose text could loop or run statements of its own is not run.
bool runs_statements(const std::string& text)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    for (const char* word : {"while", "for", "do", ";", "{", "}", "\n", "\r"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::string top;
    static bool ready = false;
    if (!ready) {
        const std::string error = enginetest::setup_engine(&top);
        if (!error.empty()) {
            std::fprintf(stderr, "the installation in %s: %s\n", VORN_BUILD_ROOT, error.c_str());
            std::abort();
        }
        ready = true;
    }
    if (size > 2048)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();

    for (const char* line : {"get_title_line", "text_size", "dlas", "lens_title", "lmo", "region_command",
                             "movie_record", "scale_lens_efl", "scl", "select_lens_catalog"}) {
        enginetest::reset_engine();
        enginetest::answers = {text, text, text};
        vr::run_command_line(line);
    }
    enginetest::reset_engine();
    enginetest::set_text_global("str1", text);
    enginetest::answers = {text};
    vr::run_command_line("gla_l &str1");
    if (!runs_statements(text)) {
        for (const char* command : {"get_title_line ", "lens_title ", "region_command ", "movie_record ", "tn5 "}) {
            enginetest::reset_engine();
            vr::run_command_line((command + text).c_str());
        }
    }
    return 0;
}
