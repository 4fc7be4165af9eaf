#include <cstdint>
#include <string>

#include "framework/windows/button_bars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pf::Raster r;
    std::string why;
    if (vr::decode_bmp(data, size, r, &why)) {
        // A picture that was read holds exactly its pixels.
        if (r.pixels.size() != static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height))
            __builtin_trap();
    }
    return 0;
}
