// One arbitrary text as the answer to every prompt of a few commands, as the value of a text
// variable passed to a command with a built list, and written after a command on its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine_setup.h"
#include "framework/command/interpreter.h"
#include "framework/command/lists.h"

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
        if (!enginetest::setup_engine(&top).empty())
            std::abort();
        ready = true;
    }
    if (size > 2048)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();

    for (const char* line : {"lim", "limr", "ch", "txt", "colour", "say", "strp", "pick3", "askd"}) {
        enginetest::reset_engine();
        enginetest::answers = {text, text, text};
        vr::run_command_line(line);
    }
    enginetest::reset_engine();
    enginetest::set_handler(enginetest::kBuilderHandler, [] {
        static const char* names[] = {"fast", "slow"};
        vr::current_list[0] = {names[0], ""};
        vr::current_list[1] = {names[1], ""};
        vr::current_list_count = 2;
        return 0;
    });
    // The text variable s holds 32 characters.
    std::uint8_t* s = vr::definitions.global_pointers[4] + 4;
    std::memset(s, 0, 32);
    std::memcpy(s, text.data(), text.size() < 31 ? text.size() : 31);
    enginetest::answers = {text};
    vr::run_command_line("passon &s");
    if (!runs_statements(text)) {
        for (const char* command : {"lim ", "txt ", "say ", "strp ", "many "}) {
            enginetest::reset_engine();
            vr::run_command_line((command + text).c_str());
        }
    }
    return 0;
}
