#include "optics/lens/catalog_index_file.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "optics/lens/glass_catalog.h"

namespace vr {

namespace {

constexpr char kMagic[8] = {'V', 'R', 'G', 'L', 'C', 'I', 'D', 'X'};
constexpr std::uint32_t kFormat = 1;
constexpr std::size_t kMaxFolderLength = 4096;
constexpr std::size_t kEntryBytes = kGlassNameLength + 4 + 8 * 8 + 4 + 4 + 1;

void put_u32(std::string& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 0xff);
}
void put_u64(std::string& out, std::uint64_t v)
{
    for (int k = 0; k < 8; ++k) out += char((v >> (8 * k)) & 0xff);
}
void put_f64(std::string& out, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put_u64(out, bits);
}

// The file is little-endian; on such a machine a field is one load.
std::uint64_t little_u64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}
std::uint32_t little_u32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// A cursor over the file's bytes; every read is checked against what is left.
struct Bytes {
    std::string_view b;
    std::size_t at = 0;
    bool failed = false;

    bool take(std::size_t n)
    {
        if (failed || b.size() - at < n) {
            failed = true;
            return false;
        }
        return true;
    }
    std::uint32_t u32()
    {
        if (!take(4)) return 0;
        const std::uint32_t v = little_u32(b.data() + at);
        at += 4;
        return v;
    }
    std::uint64_t u64()
    {
        if (!take(8)) return 0;
        const std::uint64_t v = little_u64(b.data() + at);
        at += 8;
        return v;
    }
    double f64()
    {
        const std::uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string_view text(std::size_t n)
    {
        if (!take(n)) return {};
        const std::string_view s = b.substr(at, n);
        at += n;
        return s;
    }
};

void put_stamp(std::string& out, const pf::FileStamp& s)
{
    put_u64(out, std::uint64_t(s.size));
    put_u64(out, std::uint64_t(s.modified_ns));
    put_u64(out, std::uint64_t(s.changed_ns));
    put_u64(out, s.device);
    put_u64(out, s.inode);
}

bool same_stamp(Bytes& in, const pf::FileStamp& s)
{
    const std::uint64_t size = in.u64(), modified = in.u64(), changed = in.u64(), device = in.u64(),
                        inode = in.u64();
    return !in.failed && size == std::uint64_t(s.size) && modified == std::uint64_t(s.modified_ns) &&
           changed == std::uint64_t(s.changed_ns) && device == s.device && inode == s.inode;
}

// One entry as the catalog reader makes it, from its kEntryBytes at p (the caller has made sure
// they are there): a name without zero bytes, an offset inside the file, finite numbers, a
// bubble class of at most three characters.
bool read_entry(const char* p, const pf::FileStamp& stamp, CatalogGlassEntry& e)
{
    if (std::memchr(p, '\0', kGlassNameLength)) return false;
    std::memcpy(e.name, p, kGlassNameLength);
    e.name[kGlassNameLength] = '\0';
    p += kGlassNameLength;
    e.file_offset = std::int32_t(little_u32(p));
    if (e.file_offset < 0 || e.file_offset >= stamp.size) return false;
    p += 4;
    double* const reals[] = {&e.nd, &e.vd, &e.density, &e.dndt, &e.tce, &e.transmission, &e.cost, &e.hardness};
    for (double* r : reals) {
        const std::uint64_t bits = little_u64(p);
        std::memcpy(r, &bits, sizeof *r);
        if (!std::isfinite(*r)) return false;
        p += 8;
    }
    e.chemical = std::int32_t(little_u32(p));
    p += 4;
    std::memcpy(e.bubble, p, sizeof e.bubble);
    if (e.bubble[sizeof e.bubble - 1] != '\0') return false;
    // Whatever follows the class's end is zero, as the reader leaves it.
    for (std::size_t k = std::strlen(e.bubble); k < sizeof e.bubble; ++k)
        if (e.bubble[k] != '\0') return false;
    e.availability = p[sizeof e.bubble];
    return true;
}

bool decode(std::string_view bytes, std::string_view folder, const pf::FileStamp* stamps)
{
    if (bytes.size() < sizeof kMagic + 8) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Bytes tail{bytes, body.size()};
    if (tail.u64() != catalog_index_sum(body)) return false;
    Bytes in{body};
    if (in.text(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) || in.u32() != kFormat)
        return false;
    const std::uint32_t folder_length = in.u32();
    if (in.failed || folder_length > kMaxFolderLength || in.text(folder_length) != folder) return false;
    for (int s = 0; s < kSharedCatalogSlots; ++s)
        if (!same_stamp(in, stamps[s])) return false;
    for (int s = 0; s < kSharedCatalogSlots; ++s) {
        GlassCatalog& cat = glass_catalogs[s];
        cat.version = in.f64();
        const std::uint32_t count = in.u32();
        if (in.failed || !std::isfinite(cat.version) || count > std::uint32_t(kMaxCatalogGlasses) ||
            (body.size() - in.at) / kEntryBytes < count)
            return false;
        for (std::uint32_t i = 0; i < count; ++i, in.at += kEntryBytes) {
            CatalogGlassEntry& e = cat.entries[i];
            e = CatalogGlassEntry{};
            if (!read_entry(body.data() + in.at, stamps[s], e)) return false;
            // Lookup is a binary search: the entries are in order, as the reader leaves them.
            if (i > 0 && std::memcmp(cat.entries[i - 1].name, e.name, kGlassNameLength) > 0) return false;
        }
        cat.count = std::int32_t(count);
    }
    return !in.failed && in.at == body.size();
}

}  // namespace

// Eight bytes a step (a byte at a time was half of what reading the index cost). Each step,
// the word xored in, an odd multiplier and a right shift xored back, is a one-to-one map of the
// running value, so any change confined to one word always changes the sum; the shift carries
// the high bits the multiplier makes down into the low ones, so changes in several words do not
// cancel as they would under the multiplier alone. The length goes in first.
std::uint64_t catalog_index_sum(std::string_view bytes)
{
    auto step = [](std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        return h ^ (h >> 33);
    };
    std::uint64_t h = step(0xcbf29ce484222325ULL, bytes.size());
    std::size_t at = 0;
    for (; bytes.size() - at >= 8; at += 8) h = step(h, little_u64(bytes.data() + at));
    if (at < bytes.size()) {
        char last[8] = {};
        std::memcpy(last, bytes.data() + at, bytes.size() - at);
        h = step(h, little_u64(last));
    }
    return step(h, 0x9e3779b97f4a7c15ULL);
}

std::string encode_catalog_index(std::string_view folder, const pf::FileStamp* stamps)
{
    std::string out(kMagic, sizeof kMagic);
    put_u32(out, kFormat);
    put_u32(out, std::uint32_t(folder.size()));
    out.append(folder);
    for (int s = 0; s < kSharedCatalogSlots; ++s) put_stamp(out, stamps[s]);
    for (int s = 0; s < kSharedCatalogSlots; ++s) {
        const GlassCatalog& cat = glass_catalogs[s];
        put_f64(out, cat.version);
        put_u32(out, std::uint32_t(cat.count));
        for (int i = 0; i < cat.count; ++i) {
            const CatalogGlassEntry& e = cat.entries[i];
            out.append(e.name, kGlassNameLength);
            put_u32(out, std::uint32_t(e.file_offset));
            for (const double r : {e.nd, e.vd, e.density, e.dndt, e.tce, e.transmission, e.cost, e.hardness})
                put_f64(out, r);
            put_u32(out, std::uint32_t(e.chemical));
            out.append(e.bubble, sizeof e.bubble);
            out += e.availability;
        }
    }
    put_u64(out, catalog_index_sum(out));
    return out;
}

bool decode_catalog_index(std::string_view bytes, std::string_view folder, const pf::FileStamp* stamps)
{
    if (decode(bytes, folder, stamps)) return true;
    for (int s = 0; s < kSharedCatalogSlots; ++s) {
        glass_catalogs[s].count = 0;
        glass_catalogs[s].version = 0.0;
    }
    return false;
}

}  // namespace vr
