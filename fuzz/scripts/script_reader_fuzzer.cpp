// The script reader on any bytes: the first line names the procedure, the rest is the file.
// Whatever it finds keeps to its limits, and a refused file hands back no text to run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/command/script_procedures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    const std::string name = end == std::string::npos ? input : input.substr(0, end);
    const std::string file = end == std::string::npos ? "" : input.substr(end + 1);
    const vr::ScriptLookup found = vr::find_script_procedure(file, name);
    if (found.text.size() > std::size_t(vr::kScriptTextLength)) std::abort();
    if (found.result != vr::ScriptLookup::kFound && !found.text.empty()) std::abort();
    if (found.result == vr::ScriptLookup::kFound && found.first_line < 1) std::abort();
    vr::data_file_name_allowed(name, vr::kDataFileScript);
    return 0;
}
