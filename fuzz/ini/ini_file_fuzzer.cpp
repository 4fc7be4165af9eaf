#include <stdlib.h>

#include <cstdint>
#include <string>

#include "framework/command/ini_file.h"
#include "framework/command/preferences.h"
#include "platform/files.h"

namespace {

const std::string& ini_path()
{
    static const std::string path = [] {
        // A memory file system where there is one: the file is written (and synced) per input.
        std::string base = pf::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/vorn-fuzz-ini-XXXXXX";
        std::string t = mkdtemp(tmpl.data()) ? tmpl : base;
        return t + "/vorn.ini";
    }();
    return path;
}

}  // namespace

// The input is vorn.ini: every key is read into its preference; one input in eight is written
// back and read again, so that what the writer makes of a damaged file reads too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vr::preferences_reset();
    if (vr::layout_preferences() != 0) return 0;
    const std::string& path = ini_path();
    pf::write_file_atomic(path, std::string(reinterpret_cast<const char*>(data), size));
    vr::read_ini_file(path);
    if (size % 8 == 0) {
        vr::write_ini_file(path);
        vr::read_ini_file(path);
    }
    return 0;
}
