#include <cstdint>
#include <cstring>
#include <string>

#include "optics/lens/catalog_index_file.h"
#include "optics/lens/glass_catalog.h"

// The input is a kept index of the shared catalogs. Its closing sum is put right first, so that
// the fields behind it are reached and not only the sum's check; the catalog folder is "glc"
// and every catalog's stamp is of size 1000 with the other fields zero (an input must hold
// those to get past them). Whatever is accepted must be an index the program can search: each
// slot in order and every glass found by its own name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 8) {
        std::uint64_t sum = vr::catalog_index_sum(std::string_view(bytes).substr(0, bytes.size() - 8));
        for (std::size_t k = 0; k < 8; ++k, sum >>= 8) bytes[bytes.size() - 8 + k] = char(sum & 0xff);
    }
    pf::FileStamp stamps[vr::kSharedCatalogSlots];
    for (pf::FileStamp& s : stamps) s.size = 1000;
    if (vr::decode_catalog_index(bytes, "glc", stamps)) {
        for (int s = 0; s < vr::kSharedCatalogSlots; ++s) {
            const vr::GlassCatalog& cat = vr::glass_catalogs[s];
            for (int i = 0; i < cat.count; ++i)
                if (vr::find_in_catalog(s, cat.entries[i].name) < 0) __builtin_trap();
        }
        // What was accepted is written back the same.
        if (vr::encode_catalog_index("glc", stamps) != bytes) __builtin_trap();
    }
    for (int s = 0; s < vr::kSharedCatalogSlots; ++s) vr::glass_catalogs[s].count = 0;
    return 0;
}
