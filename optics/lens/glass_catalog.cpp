/*
 * Reads text glass catalogs, one glass to a line, into a sorted index per slot and fetches full
 * records later by file offset. load_glass_catalogs opens the files, takes the shared slots from a
 * kept index or from read_catalog_index, and converts an old binary private catalog before reading
 * it. find_in_catalog then searches a slot, and read_glass_record seeks in the same still-open
 * file and parses the line again. write_private_catalog produces such lines through
 * format_glass_line. Names are compared as blank-padded bytes, and sorting and searching rely on
 * that one order.
 */
#include "optics/lens/glass_catalog.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/runtime_basics.h"
#include "optics/lens/catalog_index_file.h"
#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_index.h"
#include "optics/lens/lens_services.h"
#include "platform/env.h"
#include "platform/files.h"

namespace vr {

GlassCatalog glass_catalogs[kCatalogSlots];
// Stay open after the index is read, because the index keeps only offsets and read_glass_record
// seeks in these handles.
std::FILE* glass_catalog_files[kCatalogSlots];
// The position in this list is the slot number, and find_catalog_glass searches from the last slot
// to the first, so reordering changes which catalog wins for a name found in several.
const char* const kCatalogFileNames[kCatalogSlots] = {
    "obsolete.glc", "misc.glc", "hikari.glc", "sumita.glc", "ohara.glc", "hoya.glc",
    "corning.glc", "schott_2000.glc", "schott.glc", "shared.glc", "private.glc"};

namespace {

std::string shared_folder;
std::string private_folder;
std::string private_path;
// Once set, ensure_folders no longer derives the folders from the environment.
bool folders_given = false;

// A cursor over the blank-separated values of one glass line.
struct Fields {
    const char* p;
    // The first failure sticks: later reads return zero or empty text without moving, so
    // parse_glass_line can read a run of fields and test once.
    const char* error = nullptr;
    const char* stop = nullptr;  // the end of the text, found once

    bool at_end()
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        return *p == '\0';
    }
    double real()
    {
        if (error) return 0.0;
        if (at_end()) {
            error = "short";
            return 0.0;
        }
        // The catalogs hold thousands of numbers and are read at every start, so the values are
        // converted by from_chars (correctly rounded, as strtod is in the C locale, and several
        // times faster). Whatever it does not take whole (a leading '+', a hexadecimal value,
        // an underflow) goes to strtod, so every text reads as it always has.
        if (!stop) stop = p + std::strlen(p);
        double v = 0.0;
        const std::from_chars_result r = std::from_chars(p, stop, v);
        const char* end = r.ptr;
        if (r.ec != std::errc{} || (end != stop && !std::isspace(static_cast<unsigned char>(*end)))) {
            char* e = nullptr;
            v = std::strtod(p, &e);
            end = e;
        }
        // A value has to end at white space or at the end of the text, so 1.5x is refused whole
        // instead of being read as 1.5; infinities and NaN are refused as well.
        if (end == p || (*end && !std::isspace(static_cast<unsigned char>(*end))) ||
            !std::isfinite(v)) {
            error = "not a number";
            return 0.0;
        }
        p = end;
        return v;
    }
    long integer()
    {
        if (error) return 0;
        if (at_end()) {
            error = "short";
            return 0;
        }
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || (*end && !std::isspace(static_cast<unsigned char>(*end)))) {
            error = "not a number";
            return 0;
        }
        p = end;
        return v;
    }
    // The number of blank-separated values left on the line.
    long remaining_values() const
    {
        long n = 0;
        for (const char* q = p; *q;) {
            while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n') ++q;
            if (!*q) break;
            ++n;
            while (*q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') ++q;
        }
        return n;
    }
    std::string word()
    {
        if (error) return {};
        if (at_end()) {
            error = "short";
            return {};
        }
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        return std::string(start, p);
    }
};

// The old binary private catalog: 14 header bytes, then 400 directory entries of 14 bytes.
constexpr std::size_t kOldRecordStart = 5614;
// 14 + 400 * 14 = 5614, so the directory ends exactly where the first record begins.
constexpr std::size_t kOldDirectoryEnd = kOldRecordStart;

void show_bad_line(const char* file_label, int line, const char* reason)
{
    std::string text = std::string(file_label) + ": " + reason;
    show_offered_message(kMsgBadCatalogLine, line, text.c_str());
}

// Both names must have the full padded width. The sort check, the sort and the binary search share
// this order; changing it for one of them would make lookups miss.
int compare_names(const char* a, const char* b)
{
    return std::memcmp(a, b, kGlassNameLength);  // memcmp compares unsigned bytes
}

std::string slot_path(int slot)
{
    if (slot == kPrivateSlot) return private_path;
    return pf::join_path({shared_folder, kCatalogFileNames[slot]});
}

void ensure_folders()
{
    if (folders_given) return;
    const std::string root = pf::get_env("VRROOT").value_or(".");
    const std::string data = pf::get_env("VRDATA").value_or(root + "/private");
    shared_folder = pf::join_path({root, "bin", "glc"});
    private_folder = pf::join_path({data, "bin", "glc"});
    private_path = pf::join_path({private_folder, "private.glc"});
}

void air_record(GlassCacheEntry* record)
{
    // The assignment below copies the whole struct, pointers included. Saving and restoring these
    // four lets the record keep its own arrays; otherwise it would share those of entry 0 and lose
    // its own.
    double* indices = record->indices;
    double* transmittances = record->transmittances;
    double* tw = record->table_wavelengths;
    double* tv = record->table_values;
    if (glass_cache_count > 0) {
        *record = glass_cache[0];
    } else {
        *record = GlassCacheEntry{};
        std::memcpy(record->name, "AIR       ", kGlassNameLength + 1);
    }
    record->indices = indices;
    record->transmittances = transmittances;
    record->table_wavelengths = tw;
    record->table_values = tv;
}

// Reads one line of at most kMaxGlassLine characters; a longer line is consumed whole and
// reported as too long.
// Reads one line without its line end, keeping at most one character more than a glass line
// may have (so that a longer line is seen as too long). *consumed gets the bytes taken from the
// file, line end included, so the index keeps each line's offset without asking the file.
bool read_line(std::FILE* f, std::string& line, bool* too_long, long* consumed = nullptr)
{
    // One character more than allowed is enough to tell a long line: parse_glass_line sees its
    // length and refuses it, while the rest is read and dropped.
    constexpr int kKept = kMaxGlassLine + 1;
    char kept[kKept];
    int n = 0;
    long taken = 0;
    bool ended = false;
    *too_long = false;
    int c;
    while ((c = getc_unlocked(f)) != EOF) {  // the catalog files are read by this thread only
        ++taken;
        if (c == '\n') {
            ended = true;
            break;
        }
        if (n < kKept) kept[n++] = char(c);
    }
    line.assign(kept, std::size_t(n));
    // Counts dropped characters and the line end too; counting only the kept ones would shift the
    // offsets of the lines after a long one.
    if (consumed) *consumed = taken;
    if (ended) return true;
    if (line.size() > std::size_t(kMaxGlassLine)) *too_long = true;
    return !line.empty();
}

}  // namespace

// Turns text of any length into the fixed form used for comparing: "n-bk7" becomes "N-BK7"
// followed by blanks, longer text is cut at kGlassNameLength, and null gives an all-blank name.
void pad_glass_name(const char* text, char out[kGlassNameLength + 1])
{
    int i = 0;
    for (; i < kGlassNameLength && text && text[i]; ++i)
        out[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    for (; i < kGlassNameLength; ++i) out[i] = ' ';
    out[kGlassNameLength] = '\0';
}

std::string trimmed_glass_name(const char* padded)
{
    std::string s(padded, strnlen(padded, kGlassNameLength));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Returns null on success, else a short reason. Either output may be null, and both are written
// only after the whole line has passed, so a bad line leaves them untouched.
const char* parse_glass_line(const char* line, CatalogGlassEntry* entry, GlassCacheEntry* record)
{
    const std::size_t length = std::strlen(line);
    if (length > std::size_t(kMaxGlassLine)) return "too long";
    if (length < std::size_t(kGlassNameLength)) return "short";
    CatalogGlassEntry e{};
    std::memcpy(e.name, line, kGlassNameLength);
    e.name[kGlassNameLength] = '\0';
    // A tab or carriage return inside the name columns would break the byte comparison with names
    // padded by blanks.
    for (char& c : e.name)
        if (c == '\t' || c == '\r') c = ' ';
    Fields f{line + kGlassNameLength};
    e.nd = f.real();
    e.vd = f.real();
    e.density = f.real();
    e.dndt = f.real();
    e.tce = f.real();
    e.transmission = f.real();
    e.cost = f.real();
    e.hardness = f.real();
    e.chemical = std::int32_t(f.integer());
    const std::string bubble = f.word();
    const std::string avail = f.word();
    if (f.error) return f.error;
    if (bubble.size() > 3 || avail.size() != 1) return "not a number";
    std::snprintf(e.bubble, sizeof e.bubble, "%s", bubble.c_str());
    e.availability = avail[0];

    GlassCacheEntry r{};
    std::memcpy(r.name, e.name, sizeof r.name);
    r.tce = e.tce;
    r.dispersion_kind = std::int32_t(f.integer());
    r.dispersion_count = std::int32_t(f.integer());
    // The kind decides how many numbers follow: six for 1 and 2, three for 3, none otherwise. The
    // stored count plays no part in this.
    const int nd = (r.dispersion_kind == 1 || r.dispersion_kind == 2) ? 6 : (r.dispersion_kind == 3 ? 3 : 0);
    for (int i = 0; i < nd; ++i) r.coefficients[i] = f.real();
    r.thermal_kind = std::int32_t(f.integer());
    r.thermal_count = std::int32_t(f.integer());
    const int nt = r.thermal_kind == 1 ? 6 : (r.thermal_kind == 2 ? 1 : 0);
    for (int i = 0; i < nt; ++i) r.thermal[i] = f.real();
    r.transmission_kind = std::int32_t(f.integer());
    const long pairs = f.integer();
    if (f.error) return f.error;
    if (pairs < 0) return "not a number";
    r.transmission_count = std::int32_t(std::min<long>(pairs, kMaxTransmissionPairs));
    // The count comes from the file: a line cannot hold more pairs than it has values, and a
    // count that promises more (9e18 once hung start-up here) is a short line.
    if (r.transmission_kind == 1 && pairs > f.remaining_values() / 2) return "short";
    if (r.transmission_kind == 1) {
        for (long i = 0; i < pairs; ++i) {
            const double w = f.real();
            const double t = f.real();
            // Pairs beyond the limit are still read, then dropped; left unread they would make the
            // line fail as having too many values.
            if (i < kMaxTransmissionPairs) {
                r.trans_wavelengths[i] = w;
                r.trans_values[i] = t;
            }
        }
    }
    if (f.error) return f.error;
    if (!f.at_end()) return "too many values";
    if (entry) *entry = e;
    if (record) {
        // The same care as in air_record: the caller's record keeps its own arrays, which matters
        // when it is a live cache entry that surfaces point into.
        double* indices = record->indices;
        double* transmittances = record->transmittances;
        double* tw = record->table_wavelengths;
        double* tv = record->table_values;
        *record = r;
        record->indices = indices;
        record->transmittances = transmittances;
        record->table_wavelengths = tw;
        record->table_values = tv;
    }
    return nullptr;
}

std::string format_glass_line(const CatalogGlassEntry& e, const GlassCacheEntry& r)
{
    char buf[2048];
    // The name is padded to the columns the reader cuts it from. A zero availability becomes '?',
    // since the reader needs exactly one character there.
    int n = std::snprintf(buf, sizeof buf, "%-10s %.6f %.2f %.2f %.1f %.0f %.3f %.2f %.0f %5d %s %c",
                          e.name, e.nd, e.vd, e.density, e.dndt, e.tce, e.transmission, e.cost,
                          e.hardness, int(e.chemical), e.bubble, e.availability ? e.availability : '?');
    std::string line(buf, std::size_t(std::max(n, 0)));
    const double* c = r.coefficients;
    if (r.dispersion_kind == 1 || r.dispersion_kind == 2)
        n = std::snprintf(buf, sizeof buf, " %d %d %.8e %.8e %.8e %.8e %.8e %.8e", int(r.dispersion_kind),
                          int(r.dispersion_count), c[0], c[1], c[2], c[3], c[4], c[5]);
    else
        n = std::snprintf(buf, sizeof buf, " %d %d %.8e %.8e %.8e", int(r.dispersion_kind),
                          int(r.dispersion_count), c[0], c[1], c[2]);
    line.append(buf, std::size_t(std::max(n, 0)));
    const double* t = r.thermal;
    if (r.thermal_kind == 1)
        n = std::snprintf(buf, sizeof buf, " %d %d %.2e %.2e %.2e %.2e %.2e %.2e", int(r.thermal_kind),
                          int(r.thermal_count), t[0], t[1], t[2], t[3], t[4], t[5]);
    else if (r.thermal_kind == 2)
        n = std::snprintf(buf, sizeof buf, " %d %d %.2e", int(r.thermal_kind), int(r.thermal_count), t[0]);
    else
        n = std::snprintf(buf, sizeof buf, " %d %d", int(r.thermal_kind), int(r.thermal_count));
    line.append(buf, std::size_t(std::max(n, 0)));
    const int pairs = std::clamp<int>(r.transmission_count, 0, kMaxTransmissionPairs);
    n = std::snprintf(buf, sizeof buf, " %d %d", int(r.transmission_kind), pairs);
    line.append(buf, std::size_t(std::max(n, 0)));
    // The reader takes pairs only for kind 1; writing them for another kind would make the
    // line unreadable, so they follow the kind.
    if (r.transmission_kind == 1) {
        for (int i = 0; i < pairs; ++i) {
            n = std::snprintf(buf, sizeof buf, " %f %f", r.trans_wavelengths[i], r.trans_values[i]);
            line.append(buf, std::size_t(std::max(n, 0)));
        }
    }
    return line;
}

void set_glass_catalog_folders(const std::string& shared, const std::string& priv)
{
    shared_folder = shared;
    private_folder = priv;
    private_path = pf::join_path({private_folder, "private.glc"});
    folders_given = true;
}

const std::string& private_catalog_path()
{
    ensure_folders();
    return private_path;
}

// Returns the number of bad lines, and 0 is what lets the shared index be kept. Expects f at the
// start of the file and leaves it open. An empty file gives an empty catalog without a message.
int read_catalog_index(int slot, std::FILE* f, const char* file_label)
{
    GlassCatalog& cat = glass_catalogs[slot];
    cat.count = 0;
    cat.version = 0.0;
    std::string line;
    bool too_long = false;
    if (!read_line(f, line, &too_long)) return 0;
    Fields h{line.c_str()};
    cat.version = h.real();
    const long count = h.integer();
    if (h.error || count < 0) {
        show_bad_line(file_label, 1, "header");
        cat.version = 0.0;
        return 1;
    }
    int reported = 0;
    int line_number = 1;
    int stored = 0;
    bool sorted = true;
    // Asked once after the header; from here on the offsets are summed from the bytes read. A
    // header of 18 bytes and a first line of 200 give offsets 18 and 218.
    long next_offset = std::ftell(f);
    for (long i = 0; i < count; ++i) {
        const long offset = next_offset;
        long consumed = 0;
        // Running out of lines before the promised count ends the reading, but the glasses already
        // stored are kept. Lines beyond the promised count are not looked at.
        if (!read_line(f, line, &too_long, &consumed)) {
            show_bad_line(file_label, line_number + 1, "short");
            ++reported;
            break;
        }
        // Advanced before the line is judged, so a refused line does not disturb the offsets of
        // those after it.
        next_offset += consumed;
        ++line_number;
        const char* error = too_long ? "too long" : nullptr;
        CatalogGlassEntry e{};
        if (!error) error = parse_glass_line(line.c_str(), &e, nullptr);
        if (!error && stored >= kMaxCatalogGlasses) error = "more than 400 glasses";
        if (error) {
            show_bad_line(file_label, line_number, error);
            ++reported;
            continue;
        }
        e.file_offset = std::int32_t(offset);
        // An equal name also counts as out of order. The stable sort then keeps duplicates in file
        // order, and each entry takes its file offset along.
        if (stored > 0 && compare_names(cat.entries[stored - 1].name, e.name) >= 0) sorted = false;
        cat.entries[stored++] = e;
    }
    // Lookup is a binary search: a file out of order is put in order here rather than letting
    // its glasses go missing.
    if (!sorted) {
        std::stable_sort(cat.entries, cat.entries + stored, [](const CatalogGlassEntry& a, const CatalogGlassEntry& b) {
            return compare_names(a.name, b.name) < 0;
        });
    }
    cat.count = stored;
    return reported;
}

// Needs the slot sorted by compare_names. An empty slot starts with hi = -1 and finds nothing.
// With five entries the first probe is index 2; if the name there is smaller, lo becomes 3 and the
// next probe is 3.
int find_in_catalog(int slot, const char* padded_name)
{
    const GlassCatalog& cat = glass_catalogs[slot];
    int lo = 0, hi = cat.count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare_names(cat.entries[mid].name, padded_name);
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void close_glass_catalogs()
{
    for (int s = 0; s < kCatalogSlots; ++s) {
        if (glass_catalog_files[s]) std::fclose(glass_catalog_files[s]);
        glass_catalog_files[s] = nullptr;
        glass_catalogs[s].count = 0;
    }
}

static_assert(kSharedCatalogSlots == kPrivateSlot, "the kept index holds every slot but the private one");

namespace {

std::string kept_index_path()
{
    return pf::join_path({private_folder, kCatalogIndexName});
}

// The shared catalogs from the index kept in the data folder while they are unchanged, else
// from their lines; a fresh index is kept when every catalog was there and read without a
// bad line (so that the messages of a damaged catalog come at every start, as they did).
void read_shared_catalogs()
{
    pf::FileStamp stamps[kSharedCatalogSlots];
    bool all_there = true;
    for (int s = 0; s < kSharedCatalogSlots; ++s) {
        // The stamps come from the open handles, so they describe the very files that the offsets
        // will be used on.
        const std::optional<pf::FileStamp> stamp = pf::file_stamp(glass_catalog_files[s]);
        if (!stamp) all_there = false;
        else stamps[s] = *stamp;
    }
    if (all_there) {
        const std::optional<std::string> kept = pf::read_file(kept_index_path());
        if (kept && decode_catalog_index(*kept, shared_folder, stamps)) return;
    }
    int reported = 0;
    for (int s = 0; s < kSharedCatalogSlots; ++s)
        if (glass_catalog_files[s])
            reported += read_catalog_index(s, glass_catalog_files[s], kCatalogFileNames[s]);
    if (!all_there || reported > 0) {
        pf::remove_file(kept_index_path());
        return;
    }
    // The index can always be made again from the catalogs, so it is not waited for on disk;
    // a data folder that cannot be written only costs the time of reading the catalogs.
    pf::write_file_unsynced(kept_index_path(), encode_catalog_index(shared_folder, stamps));
}

}  // namespace

void load_glass_catalogs()
{
    ensure_folders();
    for (int s = 0; s < kPrivateSlot; ++s) {
        if (glass_catalog_files[s]) std::fclose(glass_catalog_files[s]);
        glass_catalog_files[s] = pf::open_file(slot_path(s), "rb").release();
        glass_catalogs[s].count = 0;
        if (!glass_catalog_files[s]) show_offered_message(kMsgCatalogMissing, s, kCatalogFileNames[s]);
    }
    read_shared_catalogs();
    glass_catalogs[kPrivateSlot].count = 0;
    char head[8] = {};
    bool opened = false;
    {
        // Opened here only for the first bytes and closed at the end of the block, before a
        // conversion renames the file. A file shorter than seven bytes leaves zeros in head and
        // does not match.
        pf::File f = pf::open_file(private_path, "rb");
        if (f) {
            opened = true;
            (void)std::fread(head, 1, 7, f.get());
        }
    }
    if (!opened) {
        show_offered_message(kMsgCatalogMissing, kPrivateSlot, kCatalogFileNames[kPrivateSlot]);
        return;
    }
    if (std::memcmp(head, "PRIVATE", 7) == 0) {
        const int converted = convert_old_private_catalog();
        if (converted != 0) {
            // A file that is no old catalog has been named already.
            if (converted != 4) show_offered_message(kMsgCatalogMissing, kPrivateSlot, kCatalogFileNames[kPrivateSlot]);
            return;
        }
    }
    read_private_catalog_index();
}

// Falls back to the air record when the file is not open, the seek fails or the line cannot be
// parsed, so the record is filled in either case.
void read_glass_record(std::int32_t file_offset, int slot, GlassCacheEntry* record)
{
    std::FILE* f = (slot >= 0 && slot < kCatalogSlots) ? glass_catalog_files[slot] : nullptr;
    if (!f || std::fseek(f, file_offset, SEEK_SET) != 0) {
        air_record(record);
        return;
    }
    std::string line;
    bool too_long = false;
    if (!read_line(f, line, &too_long) || too_long || parse_glass_line(line.c_str(), nullptr, record)) {
        air_record(record);
    }
}

// Reloads the private catalog and brings cached glasses of the same names up to date. The result
// says whether the lens uses one of them, not whether the reading worked: a missing file gives
// false too.
bool read_private_catalog_index()
{
    ensure_folders();
    if (glass_catalog_files[kPrivateSlot]) std::fclose(glass_catalog_files[kPrivateSlot]);
    glass_catalog_files[kPrivateSlot] = pf::open_file(private_path, "rb").release();
    if (!glass_catalog_files[kPrivateSlot]) return false;
    read_catalog_index(kPrivateSlot, glass_catalog_files[kPrivateSlot], "private.glc");

    bool used_by_lens = false;
    const GlassCatalog& cat = glass_catalogs[kPrivateSlot];
    for (int i = 0; i < cat.count; ++i) {
        const int cached = find_cached_glass(cat.entries[i].name);
        // Skips both names that are not in the cache (-1) and air (0), whose entry must stay as it
        // is.
        if (cached <= 0) continue;
        read_glass_record(cat.entries[i].file_offset, kPrivateSlot, &glass_cache[cached]);
        refresh_cached_glass(cached);
        if (surface_table) {
            for (int s = 0; s < lens.image_surface && s <= max_surfaces; ++s) {
                if (std::memcmp(surface_table[s].glass_name, cat.entries[i].name, kGlassNameLength) == 0)
                    used_by_lens = true;
            }
        }
    }
    // The caller runs lens setup: the catalog reader knows nothing of setting up a lens.
    if (used_by_lens) glass_indices_stale = 1;
    return used_by_lens;
}

// entries and records run in parallel, count of each. Returns 0, or 3 when writing fails. Only the
// file changes; read_private_catalog_index must run afterwards to bring the index into line with
// it.
int write_private_catalog(const CatalogGlassEntry* entries, const GlassCacheEntry* records, int count)
{
    ensure_folders();
    pf::make_directories(private_folder);
    std::string text;
    char head[128];
    const char* version = lens_services.version_text ? lens_services.version_text() : "1.0";
    // read_catalog_index takes only the version and the count from this line and ignores the word
    // behind them. The version text has to begin with a number, or the header is refused.
    std::snprintf(head, sizeof head, "%s %5d Private\n", version, count);
    text += head;
    for (int i = 0; i < count; ++i) {
        text += format_glass_line(entries[i], records[i]);
        text += '\n';
    }
    return pf::write_file_atomic(private_path, text) ? 0 : 3;
}

// Moves the old file aside as private.old, then writes its glasses as a text catalog at the first
// path. Returns 0 on success, 1 when the rename fails, 2 when the file cannot be read, 3 when
// writing fails and 4 when it is no old catalog; for 2, 3 and 4 the old file is moved back. After
// success private.old remains.
int convert_old_private_catalog()
{
    ensure_folders();
    const std::string old_path = pf::join_path({private_folder, "private.old"});
    if (!pf::rename_file(private_path, old_path)) return 1;
    const std::optional<std::string> bytes = pf::read_file(old_path);
    if (!bytes) {
        pf::rename_file(old_path, private_path);
        return 2;
    }
    const std::string& b = *bytes;
    // Signed 16-bit value, low byte first: bytes 0x90 0x01 give 400, and 0xFF 0xFF give -1, which
    // the range tests refuse. Beyond the end it gives 0.
    auto u16 = [&](std::size_t at) -> int {
        if (at + 2 > b.size()) return 0;
        return std::int16_t(std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8)));
    };
    auto f64 = [&](std::size_t at) -> double {
        if (at + 8 > b.size()) return 0.0;
        std::uint64_t bits = 0;
        for (int k = 7; k >= 0; --k) bits = (bits << 8) | std::uint8_t(b[at + std::size_t(k)]);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    // A file that only begins like the old form (the header and the whole directory missing,
    // a count the directory cannot hold) is no old catalog: it is left as it is.
    const int header_count = u16(12);
    // Once the size reaches 5614 and the count is at most 400, the directory reads below stay
    // inside the data: the last possible entry covers bytes 5600 to 5613.
    const char* not_old = b.size() < kOldDirectoryEnd ? "shorter than its directory"
                          : header_count < 0 || header_count > kMaxCatalogGlasses ? "glass count outside 0 to 400"
                                                                                 : nullptr;
    if (not_old) {
        pf::rename_file(old_path, private_path);
        show_offered_message(kMsgNotOldCatalog, 0, not_old);
        return 4;
    }
    const int count = header_count;
    std::vector<CatalogGlassEntry> entries;
    std::vector<GlassCacheEntry> records;
    entries.reserve(std::size_t(count));
    records.reserve(std::size_t(count));
    std::string refused;
    int refused_count = 0;
    auto refuse = [&](int i, const char* why) {
        if (refused_count++ < 5) {
            if (!refused.empty()) refused += ", ";
            refused += "entry " + std::to_string(i + 1) + " " + why;
        }
    };
    // The order matters: the first gives nd, and the other two give the index difference that vd
    // divides by.
    static const double conversion[3] = {0.58756, 0.48613, 0.65627};
    for (int i = 0; i < count; ++i) {
        const std::size_t dir = 14 + 14 * std::size_t(i);
        CatalogGlassEntry e{};
        GlassCacheEntry r{};
        // A name of printable characters, blank or zero padded.
        char raw[kGlassNameLength + 1] = {};
        bool padding = false, name_ok = true;
        for (int k = 0; k < kGlassNameLength; ++k) {
            const unsigned char c = static_cast<unsigned char>(b[dir + std::size_t(k)]);
            if (c == 0 || c == ' ') {
                // After the first blank or zero only padding may follow, so "AB C" is refused.
                padding = true;
                raw[k] = ' ';
            } else if (c < 0x21 || c > 0x7e || padding) {
                name_ok = false;
            } else {
                raw[k] = char(std::toupper(c));
            }
        }
        if (!name_ok || raw[0] == ' ') {
            refuse(i, "(name)");
            continue;
        }
        std::memcpy(e.name, raw, sizeof e.name);
        const int number = u16(dir + 12);
        // Each record is six doubles, 48 bytes. Record number 2 needs 5614 + 48 * 3 = 5758 bytes,
        // so with a shorter file the entry is refused instead of taking zeros from f64.
        if (number < 0 || kOldRecordStart + 48 * (std::size_t(number) + 1) > b.size()) {
            refuse(i, "(record number)");
            continue;
        }
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const CatalogGlassEntry& x) { return compare_names(x.name, e.name) == 0; })) {
            refuse(i, "(name twice)");
            continue;
        }
        e.transmission = 1.0;
        // The conversion takes no such data from the old file, but the text line needs a word in
        // each place; an empty one would shift the fields behind it.
        std::snprintf(e.bubble, sizeof e.bubble, "?");
        e.availability = '?';
        std::memcpy(r.name, e.name, sizeof r.name);
        double d[6];
        for (int k = 0; k < 6; ++k) d[k] = f64(kOldRecordStart + 48 * std::size_t(number) + 8 * std::size_t(k));
        if (d[3] == 0.0) {
            r.dispersion_kind = kDispersionConrady;
            r.dispersion_count = 3;
            std::copy(d, d + 3, r.coefficients);
        } else {
            r.dispersion_kind = kDispersionSchott;
            r.dispersion_count = 6;
            std::copy(d, d + 6, r.coefficients);
        }
        double n[3];
        // Needs the kind and coefficients set above, since the indices are computed from the
        // record itself.
        for (int k = 0; k < 3; ++k) n[k] = catalog_formula_index(r, conversion[k]);
        e.nd = n[0];
        // With indices 1.5168, 1.52238 and 1.51432 this gives 0.5168 / 0.00806, about 64.1. Equal
        // indices would divide by zero, so vd becomes 0.
        e.vd = std::fabs(n[1] - n[2]) <= 1e-40 ? 0.0 : (n[0] - 1.0) / (n[1] - n[2]);
        // What the old program could hold: finite coefficients giving a glass's index.
        const bool finite = std::all_of(d, d + 6, [](double v) { return std::isfinite(v); }) &&
                            std::isfinite(e.vd) && std::isfinite(n[1]) && std::isfinite(n[2]);
        // Written as a negated range so that a NaN index, for which the comparisons are false, is
        // refused as well.
        if (!finite || !(e.nd > 1.0 && e.nd < 4.0)) {
            refuse(i, "(no glass's index)");
            continue;
        }
        entries.push_back(e);
        records.push_back(r);
    }
    if (refused_count > 0) {
        if (refused_count > 5) refused += ", ...";
        show_offered_message(kMsgOldGlassesRefused, refused_count, refused.c_str());
    }
    const int result = write_private_catalog(entries.data(), records.data(), int(entries.size()));
    // Puts the old file back after a failed write, so the next load finds it and can try again.
    if (result != 0) pf::rename_file(old_path, private_path);
    return result;
}

}  // namespace vr
