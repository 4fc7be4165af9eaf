// Any bytes as an index file and (after the first NUL byte) a type-name file: the loader either
// refuses them or builds a catalog whose every field lies within what its structures hold.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "optics/files/lens_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string_view index = all.substr(0, nul);
    const std::string_view types = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    const int e = vr::parse_lens_catalog(index, nul != std::string_view::npos, types);
    const vr::LensCatalog& c = vr::lens_catalog;
    if (e != 0) {
        if (e != vr::kMsgCatalogFormat || vr::lens_catalog_loaded())
            std::abort();
        return 0;
    }
    if (c.entries.empty() || c.entries.size() > vr::kCatalogMaxParts || c.order.size() != c.entries.size())
        std::abort();
    for (const vr::LensCatalogEntry& entry : c.entries) {
        if (entry.size < 0 || entry.offset < 0 || entry.type < 1 || entry.type > 3 || entry.name.size() > 9 ||
            entry.size + 8 > c.max_size)
            std::abort();
        for (char ch : entry.name)
            if (static_cast<unsigned char>(ch) <= ' ' || (ch >= 'a' && ch <= 'z'))
                std::abort();
        (void)vr::catalog_type_text(entry);
    }
    for (const vr::LensCatalogTypeName& t : c.types)
        if (t.code == 0 || t.text.size() > 38)
            std::abort();
    return 0;
}
