/*
 * Finds named lists in a lists file and makes one of them current, so that its entries can be
 * matched against typed text. Opening reads a name table and a directory and keeps the file
 * handle; blocks are read one at a time into a shared byte cache when a list is loaded. The
 * current list is an array of pointers, normally into that cache, so its texts last only as long
 * as the cached bytes. Lookups run in the order open_lists_file, find_list, load_list,
 * match_list_entry. The last part of the code does the reverse and builds the bytes of a lists
 * file from list sources.
 */
#include "framework/command/lists.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "framework/command/command_model.h"
#include "framework/command/definition_store.h"
#include "framework/command/name_lookup.h"
#include "framework/command/runtime_basics.h"

namespace vr {

ListsFile lists_file;
std::uint8_t list_cache[kListCacheSize];
// Next free byte of list_cache. Blocks are appended here and are never evicted singly; when one
// does not fit, the whole cache starts again from 0.
int list_cache_fill = 0;
int list_block_reads = 0;
int current_list_count = 0;
ListEntry current_list[kMaxListEntries];

namespace {
// Holds the altered copies of marked names, one slot per entry index, so that marking leaves the
// cached block as it was read. current_list points into these strings.
std::string marked_entry_names[32];
}

// Overwrites the sixth character of an entry's name in a private copy and points the entry at it.
// Names of five characters or fewer are copied but stay unmarked, and entries from index 32 on are
// ignored. The mark stays until load_list fills the array again, which it does not do while the
// same list is current and still cached.
void mark_current_entry(int i, char mark)
{
    if (i < 0 || i >= current_list_count || i >= 32 || !current_list[i].name)
        return;
    marked_entry_names[i] = current_list[i].name;
    if (marked_entry_names[i].size() > 5)
        marked_entry_names[i][5] = mark;
    current_list[i].name = marked_entry_names[i].c_str();
}
// List whose entries fill current_list, or -1 when there is none. load_list compares against it to
// avoid rebuilding the pointers.
int current_list_number = -1;
MenuStringPool menu_string_pool;
std::uint32_t list_pick_bits = 0;

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

void empty_current_list()
{
    current_list_count = 0;
    current_list_number = -1;
}

// Forgets the cached blocks without touching current_list. Its pointers then refer to bytes that
// the next read may overwrite, so the list has to be loaded again before its entries are used.
void empty_cache()
{
    for (int& p : lists_file.cache_position) p = -1;
    list_cache_fill = 0;
}

int be16_at(const std::uint8_t* b) { return (b[0] << 8) | b[1]; }

// The block of list n in the cache, checked: every offset points at a NUL-terminated text
// inside it. False for a block the current list cannot take.
bool block_entries(int n, int* count)
{
    int pos = lists_file.cache_position[n];
    int size = lists_file.directory[n].size;
    if (pos < 0 || size < 2) return false;
    const std::uint8_t* b = list_cache + pos;
    int k = be16_at(b);
    // A block is a 16-bit count k, k name offsets, k value offsets and then the texts, with
    // offsets counted from the block's start. With k = 3 the texts can begin no earlier than byte
    // 2 + 4 * 3 = 14.
    if (k > kMaxListEntries || 2 + 4 * k > size) return false;
    for (int i = 0; i < 2 * k; ++i) {
        int off = be16_at(b + 2 + 2 * i);
        if (off >= size || !std::memchr(b + off, 0, size - off)) return false;
    }
    *count = k;
    return true;
}

bool letter(unsigned char c) { return std::isalpha(c) != 0; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Case-insensitive equality of a and the first n bytes of b (n < 0: all of b).
bool same_text(const char* a, const char* b, long n = -1)
{
    std::size_t bl = n < 0 ? std::strlen(b) : static_cast<std::size_t>(n);
    if (std::strlen(a) != bl) return false;
    for (std::size_t i = 0; i < bl; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Tells whether the lower-cased work text names entry i. A name such as "{len mm}Length" matches
// as "len", the first word in the braces, or as "Length", the text after them. Only entry 0 may
// carry a leading "@" that the typed text leaves out.
bool entry_matches(const char* work, const char* name, int i)
{
    if (i == 0 && name[0] == '@' && work[0] != '@') ++name;
    if (name[0] == '{') {
        const char* inner = name + 1;
        const char* stop = inner;
        while (*stop && *stop != '}' && *stop != ' ') ++stop;
        if (same_text(work, inner, stop - inner)) return true;
        const char* close = std::strchr(name, '}');
        if (!close) return false;
        name = close + 1;
        while (*name == ' ') ++name;
    }
    return same_text(work, name);
}

int find_entry(const char* work)
{
    for (int i = 0; i < current_list_count; ++i) {
        const ListEntry& e = current_list[i];
        // Entries whose value starts with "$" cannot be picked by name.
        if (!e.name || (e.value && e.value[0] == '$')) continue;
        if (entry_matches(work, e.name, i)) return i;
    }
    return -1;
}

}  // namespace

// Takes an optional flag prefix off a value: byte 1, then bytes 1 to 23 that each name a bit.
// list_pick_bits gets the complement of the named bits, or 0 without a prefix. For the bytes 1, 3,
// 5, "A" the named bits are 0x28, list_pick_bits becomes 0xFFFFFFD7 and the result points at "A".
// Each call replaces the bits of the one before.
const char* parse_flag_bits(const char* value)
{
    list_pick_bits = 0;
    if (!value || value[0] != 1) return value;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value) + 1;
    std::uint32_t named = 0;
    while (*p && *p < 24) named |= 1u << *p++;
    list_pick_bits = ~named;
    return reinterpret_cast<const char*>(p);
}

// Makes the pool at least lists_file.pool_size bytes long and marks it empty; it never shrinks.
// The new block is complete before it replaces the old one, so running out of memory leaves the
// pool unchanged. A file with pool size 0 leaves the pool as it is, fill included.
int lists_reset_string_pool()
{
    MenuStringPool& pool = menu_string_pool;
    if (lists_file.pool_size == 0) return 0;
    if (static_cast<int>(pool.block.size()) < lists_file.pool_size) {
        std::vector<char> grown;
        try {
            grown.assign(lists_file.pool_size, 0);
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        }
        pool.block = std::move(grown);
    }
    pool.fill = 0;
    pool.menu_item_count = 0;
    for (PresetText& t : pool.presets) t = PresetText{};
    return 0;
}

// The name table, directory and cached blocks stay, which is what lets open_lists_file in mode 100
// reopen without reading the header again.
void close_lists_file()
{
    lists_file.file.reset();
    empty_current_list();
}

namespace {

// Reads the header of the current file: pool size, list names, directory.
int read_lists_header(int mode)
{
    lists_file.pool_size = tvo_read_be16();
    // The pool is reset only in mode 0, and after pool_size is set, because the reset takes its
    // size from there.
    if (mode == 0 && lists_reset_string_pool() != 0) {
        tvo_close_error(kOutOfMemory);
        return -1;
    }
    std::size_t s = tvo_read_be16();
    // A size of 0 counts as damage only while the file is open; a short read has already closed
    // it, and then 0 is passed.
    if (s == 0) return tvo_close_error(tvo_is_open() ? kTvoDamaged : 0), -1;
    std::unique_ptr<void, FreeDeleter> names(tvo_read_alloc(s));
    if (!names) return -1;
    const auto* nb = static_cast<const std::uint8_t*>(names.get());
    lists_file.names.assign(nb, nb + s);
    if (!name_table_valid(lists_file.names)) return tvo_close_error(kTvoDamaged);
    int count = tvo_read_be16();
    lists_file.directory.clear();
    if (count > 0) {
        std::unique_ptr<void, FreeDeleter> dir(tvo_read_alloc(5 * static_cast<std::size_t>(count)));
        if (!dir) return -1;
        const auto* d = static_cast<const std::uint8_t*>(dir.get());
        lists_file.directory.resize(count);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* e = d + 5 * i;
            ListDirectoryEntry& entry = lists_file.directory[i];
            entry.menu = (e[0] & 0x40) != 0;
            // Bit 0x40 of the first byte is the menu flag and the other bits belong to the size.
            // The bytes 0x41 0x20 give a menu list of 0x0120 = 288 bytes.
            entry.size = ((e[0] & 0xbf) << 8) | e[1];
            entry.offset = (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[3]) << 8) | e[4];
        }
    }
    lists_file.cache_position.assign(lists_file.directory.size(), -1);
    list_cache_fill = 0;
    // A read that ran short closed the file.
    if (!tvo_is_open()) return tvo_close_error(0);
    // Every list block must lie inside the file: a file cut after its directory would
    // otherwise load, and the lists past the cut would read as missing.
    long size = tvo_current_size();
    for (const ListDirectoryEntry& e : lists_file.directory)
        if (e.size > 0 && static_cast<long>(e.offset) + e.size > size) return tvo_close_error(kTvoDamaged);
    return 0;
}

}  // namespace

// Tries the user's file in the data folder, then in the root folder, then the installed one, and
// keeps the first that loads. Returns 0 at once when a file is already open.
int open_lists_file(int mode)
{
    if (lists_file.file) return 0;
    struct Try {
        int folder;
        const char* name;
    } tries[] = {{kDataFolder, kUserListsFile}, {kRootFolder, kUserListsFile}, {kRootFolder, kInstalledListsFile}};
    // A copy that exists but is damaged is reported with its path and passed over, so that a
    // bad user file leaves the installation's lists in use instead of ending the start.
    std::string damaged;  // the first copy passed over; named again when no copy will do
    for (const Try& t : tries) {
        int r = tvo_open(t.folder, t.name, kListsTag);
        if (r == kTvoCannotOpen) continue;
        if (damaged.empty()) damaged = tvo_current_path();
        if (r != 0) {
            tvo_close_error(r);
            continue;
        }
        empty_current_list();
        // Mode 100 keeps the directory and cache positions from the earlier opening and only takes
        // the new file handle.
        if (mode == 100 && !lists_file.directory.empty()) {
            lists_file.file = tvo_take_file();
            return 0;
        }
        if (read_lists_header(mode) == 0) {
            lists_file.file = tvo_take_file();  // kept open for the block reads
            return 0;
        }
        // A header that failed part-way may have filled these tables. Left in place, they would
        // let mode 100 accept the next copy with this copy's directory.
        lists_file.directory.clear();
        lists_file.cache_position.clear();
        lists_file.names.clear();
    }
    if (damaged.empty()) return tvo_close_error(kTvoCannotOpen);
    tvo_make_path_text(damaged);
    return -1;
}

// Returns the list's number, or -1. Names are searched in lower case, and a menu list is found
// only when a menu is asked for, and the reverse. Size 0 marks a number that has no list.
int find_list(const char* name, int menu)
{
    if (!name) return -1;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int n = name_table_search(lists_file.names, lower.c_str());
    if (n < 0 || n >= static_cast<int>(lists_file.directory.size())) return -1;
    const ListDirectoryEntry& e = lists_file.directory[n];
    if (e.size == 0 || e.menu != (menu != 0)) return -1;
    return n;
}

int read_list_into_cache(int n)
{
    if (n < 0 || n >= static_cast<int>(lists_file.directory.size()) || !lists_file.file) return -1;
    const ListDirectoryEntry& e = lists_file.directory[n];
    if (e.size == 0 || e.size >= kListCacheSize) return -1;
    if (e.size >= kListCacheSize - list_cache_fill) empty_cache();
    std::FILE* f = lists_file.file.get();
    ++list_block_reads;
    if (std::fseek(f, static_cast<long>(e.offset), SEEK_SET) != 0) return -1;
    if (std::fread(list_cache + list_cache_fill, 1, e.size, f) != static_cast<std::size_t>(e.size)) return -1;
    // The position is recorded and the fill moved on only after a complete read, so the bytes of a
    // failed read are simply overwritten by the next block.
    lists_file.cache_position[n] = list_cache_fill;
    list_cache_fill += e.size;
    return 0;
}

// Makes list n current, reading its block if it is not cached. Any failure leaves the current list
// empty, so callers can tell by current_list_count.
void load_list(int n)
{
    if (n < 0 || n >= static_cast<int>(lists_file.directory.size())) {
        empty_current_list();
        return;
    }
    int count = 0;
    // For the list already current only the count is refreshed; the entry pointers, including
    // those to marked names, are kept.
    if (n == current_list_number && lists_file.cache_position[n] >= 0 && block_entries(n, &count)) {
        current_list_count = count;  // a run-time builder may have changed the count
        return;
    }
    if (lists_file.cache_position[n] < 0 && read_list_into_cache(n) != 0) {
        empty_current_list();
        return;
    }
    if (!block_entries(n, &count)) {
        empty_current_list();
        return;
    }
    const std::uint8_t* b = list_cache + lists_file.cache_position[n];
    for (int i = 0; i < count; ++i) {
        current_list[i].name = reinterpret_cast<const char*>(b + be16_at(b + 2 + 2 * i));
        // Value offsets follow all the name offsets, so the value of entry i is offset number
        // count + i.
        current_list[i].value = reinterpret_cast<const char*>(b + be16_at(b + 2 + 2 * (count + i)));
    }
    current_list_count = count;
    current_list_number = n;
}

// Finds the current list's entry for text and returns its value with flag bytes removed, or null.
// The result may lie in a static buffer that the next call overwrites, or in the list's own block.
// A text ending in "_" is refused, since it would otherwise match a digit-pattern entry without
// any digits.
const char* match_list_entry(const char* text, int* index)
{
    static char result[300];
    if (index) *index = -1;
    if (!text) return nullptr;
    std::size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] == '_' || n > 255) return nullptr;
    char work[256];
    for (std::size_t i = 0; i <= n; ++i)
        work[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));

    // A name, letters and then one to three digits at its end: "beam12" is looked for as the
    // entry "beam_", whose value gets the digits padded to three.
    char digits[4] = {};
    std::size_t end = n, d = n;
    while (d > 1 && digit(work[d - 1])) --d;
    std::size_t l = d;
    while (l > 1 && letter(work[l - 1])) --l;
    // For "beam12", d is 4 and l falls to 1, so the suffix form applies with digits "012". At
    // least two characters must precede the digits, and all but the first of them must be letters.
    // "beam1234" has four digits and is looked up as written.
    bool suffix = end - d >= 1 && end - d <= 3 && l == 1 && d > 1;
    if (suffix) {
        std::snprintf(digits, sizeof digits, "%03d", std::atoi(work + d));
        work[d] = '_';
        work[d + 1] = 0;
    }
    int i = find_entry(work);
    if (i >= 0 && suffix) {
        const char* value = current_list[i].value;
        if (value && *value)
            std::snprintf(result, sizeof result, "%s%s", value, digits);
        else
            std::snprintf(result, sizeof result, "%d%s", i, digits);
        if (index) *index = i;
        return parse_flag_bits(result);
    }
    if (i < 0 && suffix) {
        // No pattern entry exists, so the digits and the closing NUL are put back over the "_" and
        // the full name is tried. A pattern entry therefore wins over one spelled "beam12".
        std::memcpy(work + d, text + d, end - d + 1);
        i = find_entry(work);
    }
    if (i < 0) return nullptr;
    if (index) *index = i;
    return parse_flag_bits(current_list[i].value ? current_list[i].value : "");
}

// Returns a name defined with this value, or "?". Only the first two names found are compared:
// prefer_short takes the shorter and, on a tie, the second; otherwise the longer wins and a tie
// goes to the first. The text is in a static buffer reused by each call.
const char* name_of_value(int value, int prefer_short, int strip_context)
{
    static char buffer[kNameLimit + 1];
    const auto& t = definitions.names;
    const char* first = nullptr;
    const char* chosen = nullptr;
    int n = name_table_count(t);
    for (int i = 1; i <= n && !chosen; ++i) {
        if (name_table_value(t, i) != value) continue;
        const char* name = name_table_name(t, i);
        if (!name) continue;
        if (!first) {
            first = name;
            continue;
        }
        std::size_t a = std::strlen(first), b = std::strlen(name);
        if (prefer_short)
            chosen = b <= a ? name : first;
        else
            chosen = a >= b ? first : name;
    }
    if (!chosen) chosen = first;
    if (!chosen) return "?";
    std::snprintf(buffer, sizeof buffer, "%s", chosen);
    std::size_t len = std::strlen(buffer);
    // Cuts a one-character ending after an underscore, so "beam_v" becomes "beam". Values from
    // kFunctionValue up keep their full name.
    if (strip_context && value < kFunctionValue && len >= 3 && buffer[len - 2] == '_') buffer[len - 2] = 0;
    return buffer;
}

namespace {

void put_be16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

// Builds a complete lists file in memory, in the layout read_lists_header and block_entries
// expect. On failure it returns an empty vector and, if error is given, stores the reason there.
std::vector<std::uint8_t> encode_lists_file(int pool_size, const std::vector<ListSource>& lists,
                                            std::string* error)
{
    auto bad = [&](const std::string& e) {
        if (error) *error = e;
        return std::vector<std::uint8_t>{};
    };
    if (pool_size < 0 || pool_size > 0xffff) return bad("menu-string pool size out of range 0 to 65535");
    int count = 0;
    std::vector<std::pair<std::string, std::uint16_t>> names;
    for (const ListSource& l : lists) {
        if (l.number < 0 || l.number > 0x1fff) return bad("list \"" + l.name + "\": number out of range 0 to 8191");
        // The directory is indexed by list number, so it reaches to the highest number used: lists
        // 0 and 4 give five entries.
        count = std::max(count, l.number + 1);
        names.emplace_back(l.name, static_cast<std::uint16_t>(l.number));
    }
    std::vector<const ListSource*> by_number(count, nullptr);
    for (const ListSource& l : lists) {
        if (by_number[l.number]) return bad("list number " + std::to_string(l.number) + " used twice");
        by_number[l.number] = &l;
    }
    std::string e;
    std::vector<std::uint8_t> name_table = make_name_table(names, &e);
    if (name_table.empty()) return bad(e.empty() ? "no lists" : e);

    std::vector<std::uint8_t> blocks;
    std::vector<ListDirectoryEntry> dir(count);
    // File position of the first block: tag, pool size, name table size, name table, list count,
    // directory. With a 40-byte name table and 3 lists it is 8 + 2 + 2 + 40 + 2 + 15 = 69.
    std::size_t base = 8 + 2 + 2 + name_table.size() + 2 + 5 * static_cast<std::size_t>(count);
    for (int n = 0; n < count; ++n) {
        const ListSource* l = by_number[n];
        if (!l) continue;
        std::size_t k = l->entries.size();
        if (k == 0) return bad("list \"" + l->name + "\" has no entries");
        if (k > kMaxListEntries) return bad("list \"" + l->name + "\" has more than 1500 entries");
        std::vector<std::uint8_t> b(2 + 4 * k);
        b[0] = static_cast<std::uint8_t>(k >> 8);
        b[1] = static_cast<std::uint8_t>(k);
        // The first pass writes the names and the second the values, each storing its text's
        // offset before appending the text. Offsets have 16 bits, so a pass stops once the block
        // has outgrown them.
        for (int half = 0; half < 2; ++half) {
            for (std::size_t i = 0; i < k; ++i) {
                std::size_t off = b.size();
                if (off > 0xffff) break;
                b[2 + 2 * (half * k + i)] = static_cast<std::uint8_t>(off >> 8);
                b[2 + 2 * (half * k + i) + 1] = static_cast<std::uint8_t>(off);
                const std::string& s = half == 0 ? l->entries[i].first : l->entries[i].second;
                b.insert(b.end(), s.begin(), s.end());
                b.push_back(0);
            }
        }
        if (b.size() > static_cast<std::size_t>(kMaxListBlock))
            return bad("list \"" + l->name + "\" is larger than " + std::to_string(kMaxListBlock) + " bytes");
        dir[n].menu = l->menu;
        dir[n].size = static_cast<int>(b.size());
        dir[n].offset = static_cast<std::uint32_t>(base + blocks.size());
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    // Directory offsets have three bytes, so the whole file must stay within 0xffffff bytes.
    if (base + blocks.size() > 0xffffff) return bad("lists file larger than 16 MB");

    std::vector<std::uint8_t> out(kListsTag, kListsTag + 8);
    put_be16(out, static_cast<unsigned>(pool_size));
    put_be16(out, static_cast<unsigned>(name_table.size()));
    out.insert(out.end(), name_table.begin(), name_table.end());
    put_be16(out, static_cast<unsigned>(count));
    for (const ListDirectoryEntry& d : dir) {
        out.push_back(static_cast<std::uint8_t>(((d.size >> 8) & 0xbf) | (d.menu ? 0x40 : 0)));
        out.push_back(static_cast<std::uint8_t>(d.size));
        out.push_back(static_cast<std::uint8_t>(d.offset >> 16));
        out.push_back(static_cast<std::uint8_t>(d.offset >> 8));
        out.push_back(static_cast<std::uint8_t>(d.offset));
    }
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

}  // namespace vr
