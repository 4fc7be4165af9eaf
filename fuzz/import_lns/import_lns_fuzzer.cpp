// An arbitrary file read as a ".len" or ".lns" keyword file, or as a lens file of the other
// family (the first byte chooses): its lines pre-processed and run through the dictionary, then
// post-processed. Each input gives a lens or a failure message, never a crash, a prompt or a
// program command run from the file.
#include <cstdint>
#include <string>

#include "fuzz/import_lns/import_road.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ok = import_ready();
    if (!ok) std::abort();
    if (size < 1 || size > 16384) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (repeats(text)) return 0;
    if (data[0] & 2) vr::import_foreign_text(vr::other_import_format, text);
    else vr::import_lns_text(text, (data[0] & 1) != 0);
    check_after_import();
    return 0;
}
