#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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

// The current-folder preferences enter the folder they name, as the program does; the fuzzer's
// own paths are relative to the folder it started in, which each input gets back.
int start_folder()
{
    static const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

}  // namespace

// The input is vorn.ini: every key is read into its preference; one input in eight is written
// back and read again, so that what the writer makes of a damaged file reads too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vr::preferences_reset();
    if (vr::layout_preferences() != 0) return 0;
    const std::string& path = ini_path();
    const int folder = start_folder();
    pf::write_file_atomic(path, std::string(reinterpret_cast<const char*>(data), size));
    vr::read_ini_file(path);
    if (size % 8 == 0) {
        vr::write_ini_file(path);
        vr::read_ini_file(path);
    }
    if (folder >= 0 && fchdir(folder) != 0) return 0;
    return 0;
}
