// An arbitrary file read as a lens file, the way the program reads one from someone else: every
// line runs under the rule for outside files with the installation's own definitions. Each input
// gives a lens or failure messages, never a crash, a prompt or a command a file may not run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "optics/files/file_layer.h"
#include "optics/files/lens_file_reader.h"
#include "fuzz/lens_file/lens_data_road.h"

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
