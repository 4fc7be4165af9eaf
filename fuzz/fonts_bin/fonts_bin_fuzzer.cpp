/*
 * Searches the input bytes for font records under three names and creates a font from each one
 * found.
 */
#include <cstdint>
#include <string>

#include "platform/ui_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The third name reuses the input's own leading bytes: 40 bytes give a 32-byte name.
    std::string name = size > 0 ? std::string(reinterpret_cast<const char*>(data), size < 32 ? size : 32) : "";
    for (const std::string& n : {std::string("fixed"), std::string("variable"), name}) {
        pf::FontDescription d;
        if (pf::find_font_record(data, size, n, d)) {
            (void)pf::create_font(d);
            (void)d.face.size();
        }
    }
    return 0;
}
