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
        // A memory file system where there is one: every input writes (and syncs) the file.
        std::string base = pf::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/vorn-fuzz-glass-XXXXXX";
        std::string t = mkdtemp(tmpl.data()) ? tmpl : base;
        pf::make_directories(t + "/glc");
        pf::make_directories(t + "/private");
        // Only the private slot is read: the shared catalogs are there but empty, since a
        // missing one is looked for under every spelling of its name, which cost more than
        // reading the private file.
        for (int s = 0; s < vr::kPrivateSlot; ++s)
            pf::write_file_atomic(t + "/glc/" + vr::kCatalogFileNames[s], "");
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
