#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "optics/lens/glass_catalog.h"

// The input is a glass catalog file: its first line is parsed on its own, then the whole file is
// read as a catalog's index and every glass it lists is read back as a full record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string first = text.substr(0, text.find('\n'));
    vr::CatalogGlassEntry entry{};
    vr::GlassCacheEntry record{};
    if (!vr::parse_glass_line(first.c_str(), &entry, &record))
        (void)vr::format_glass_line(entry, record);

    std::FILE* f = size > 0 ? fmemopen(const_cast<char*>(text.data()), size, "rb") : nullptr;
    if (!f) return 0;
    constexpr int slot = vr::kObsoleteSlot;
    vr::read_catalog_index(slot, f, "fuzz.glc");
    vr::glass_catalog_files[slot] = f;
    const vr::GlassCatalog& cat = vr::glass_catalogs[slot];
    for (int i = 0; i < cat.count; ++i) {
        vr::GlassCacheEntry r{};
        vr::read_glass_record(cat.entries[i].file_offset, slot, &r);
        (void)vr::find_in_catalog(slot, cat.entries[i].name);
    }
    vr::glass_catalog_files[slot] = nullptr;
    vr::glass_catalogs[slot].count = 0;
    std::fclose(f);
    return 0;
}
