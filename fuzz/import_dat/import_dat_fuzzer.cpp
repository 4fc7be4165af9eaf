// An arbitrary file read as a numeric ".dat" lens file: each input gives a lens or a failure
// message, never a crash, a prompt, a lens beyond its table or a count beyond its values.
#include <cstdint>
#include <string>

#include "fuzz/import_lns/import_road.h"
#include "optics/files/import_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ok = import_ready();
    if (!ok) std::abort();
    if (size > 16384) return 0;
    vr::import_dat_text(std::string(reinterpret_cast<const char*>(data), size));
    check_after_import();
    return 0;
}
