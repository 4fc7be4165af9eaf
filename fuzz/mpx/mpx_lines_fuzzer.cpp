// Compiles and runs one arbitrary command line, and compiles the same text as one expression and
// as a function source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/compiler.h"
#include "framework/command/interpreter.h"
#include "mpx_fixture.h"

namespace {

const char* kFunctions = R"(
function int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }
function real half(real v) { return v / 2; }
function int textlen(char t[]) { int k; k = 0; if (t[0]) k = 1; return k; }
function keep(int v[]) { v[0] = 7; }
function char tochar(int v) { return v; }
)";

// Loops run as long as their text says; a random line may say for ever. Lines that could loop
// are compiled but not run.
bool may_loop(const std::string& text)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    for (const char* word : {"while", "for", "do"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = false;
    if (!ready) {
        if (!mpxtest::install_fixture(kFunctions).empty())
            std::abort();
        ready = true;
    }
    if (size > 4096)
        return 0;
    // The text ends where a NUL in the input is; nothing past it is read.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();

    vr::cache_count = 0;
    vr::menu_mode = 0;
    vr::main_state = 0;
    if (may_loop(text)) {
        std::vector<std::uint8_t> area(0x8000);
        vr::compiler_reset(area.data(), static_cast<int>(area.size()));
        vr::compile_text(text.c_str(), vr::COMPILE_STATEMENTS, false, 1);
    } else {
        mpxtest::run_line(text);
        vr::execute_command_string(text.c_str(), -1);
    }
    std::vector<std::uint8_t> area(0x8000);
    vr::compiler_reset(area.data(), static_cast<int>(area.size()));
    vr::compile_text(text.c_str(), vr::COMPILE_EXPRESSION, false, 1);

    std::vector<vr::FunctionDeclaration> decls;
    vr::CompileDiagnostic diag;
    if (vr::parse_function_declarations(text.c_str(), &decls, &diag) == 0) {
        for (const vr::FunctionDeclaration& d : decls) {
            std::vector<std::uint8_t> code;
            std::vector<vr::SymbolEntry> locals;
            vr::compile_function_body(text.c_str(), d, &code, &locals, &diag);
        }
    }
    return 0;
}
