#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "optics/lens/glass_catalog.h"
#include "platform/files.h"

namespace {

const std::string& folder()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vorn-fuzz-glass-XXXXXX";
        std::string t = mkdtemp(tmpl) ? tmpl : "/tmp";
        pf::make_directories(t + "/glc");
        pf::make_directories(t + "/private");
        // No shared catalogs: only the private slot is read.
        vr::set_glass_catalog_folders(t + "/glc", t + "/private");
        return t;
    }();
    return dir;
}

}  // namespace

// The input is the data folder's private.glc, in the text form or the old binary form: the
// catalogs are loaded as at start-up (converting an old file) and every private glass is read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string dir = folder() + "/private";
    std::remove((dir + "/private.old").c_str());
    pf::write_file_atomic(dir + "/private.glc", std::string(reinterpret_cast<const char*>(data), size));
    vr::load_glass_catalogs();
    const vr::GlassCatalog& cat = vr::glass_catalogs[vr::kPrivateSlot];
    for (int i = 0; i < cat.count; ++i) {
        vr::GlassCacheEntry r{};
        vr::read_glass_record(cat.entries[i].file_offset, vr::kPrivateSlot, &r);
    }
    vr::close_glass_catalogs();
    return 0;
}
