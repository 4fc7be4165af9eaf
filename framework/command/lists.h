// Lists: the lists file "ulists.tvo" / "alists.tvo" (choice lists, menus and button bars), the
// program-wide current list loaded through a small block cache, matching a typed text against
// its entries, and the reverse lookup from a command row or function to its name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace vr {

constexpr char kListsTag[8] = {'t', 'v', 'a', 'l', '_', '1', '1', 0};
constexpr char kUserListsFile[] = "ulists.tvo";
constexpr char kInstalledListsFile[] = "alists.tvo";
constexpr int kListCacheSize = 20000;
constexpr int kMaxListEntries = 1500;
constexpr int kPresetTextSlots = 52;
// The largest block the directory can describe (its size field has no bit 14).
constexpr int kMaxListBlock = 0x3fff;

struct ListDirectoryEntry {
    bool menu = false;
    int size = 0;  // 0 = the list does not exist
    std::uint32_t offset = 0;
};

// What is kept of the lists file while it is open.
struct ListsFile {
    pf::File file;
    std::vector<std::uint8_t> names;  // name table: list name -> list number
    std::vector<ListDirectoryEntry> directory;
    std::vector<int> cache_position;  // per list, -1 = not cached
    int pool_size = 0;
};
extern ListsFile lists_file;

extern std::uint8_t list_cache[kListCacheSize];
extern int list_cache_fill;
// How many blocks were read from the file (tests see the cache at work).
extern int list_block_reads;

// The current list: (name, value text) pairs pointing into the cache or into texts that
// run-time list builders set.
struct ListEntry {
    const char* name;
    const char* value;
};
extern int current_list_count;
extern ListEntry current_list[kMaxListEntries];
extern int current_list_number;  // -1 for none or a built list
// A builder's mark in the sixth character of current-list entry i's name (a check '*', plain
// '~', greyed '!'): the name is copied first, since loaded names point into the cache. Entries
// from 32 on and names of five characters or fewer are left as they are.
void mark_current_entry(int i, char mark);

// The menu-string pool that the lists file sizes; the menu items and preset texts in it are
// registered by the menu code.
struct PresetText {
    const char* text = nullptr;
    int value = 0;
};
struct MenuStringPool {
    std::vector<char> block;
    int fill = 0;
    int menu_item_count = 0;
    PresetText presets[kPresetTextSlots];
};
extern MenuStringPool menu_string_pool;

// Pick bits of the last value text parse_flag_bits saw: the complement of the argument
// positions named by its prefix, 0 without a prefix.
extern std::uint32_t list_pick_bits;
// The value text after its pick-bit prefix (byte 1 followed by argument positions below 24).
const char* parse_flag_bits(const char* value);

// mode 0 start-up (also resets the menu-string pool), 100 reopen without reading (the lists did
// not change), 102 read anew after the lists were recompiled. 0 or -1 (reported).
int open_lists_file(int mode);
void close_lists_file();
// 0 or -10.
int lists_reset_string_pool();
// List number of name when it exists and its menu bit equals menu (0 or 1), else -1.
int find_list(const char* name, int menu);
// Makes list n the current list; an unreadable list leaves it empty (count 0, number -1).
void load_list(int n);
int read_list_into_cache(int n);
// The value text of the current list's entry that text names, or null (index -1).
const char* match_list_entry(const char* text, int* index);
// The name of a command row or function value (prefer_short: the shorter of the first two
// synonyms; strip_context: a command's "_x" suffix removed). "?" when none has it.
const char* name_of_value(int value, int prefer_short, int strip_context);

// ---- Writing (our list compiler and tests) ----

struct ListSource {
    std::string name;
    int number = -1;
    bool menu = false;
    std::vector<std::pair<std::string, std::string>> entries;  // name, value text
};
// The complete lists file. Empty with a message in *error on a list number used twice, a
// block over the limits, or a file past the 24-bit offsets.
std::vector<std::uint8_t> encode_lists_file(int pool_size, const std::vector<ListSource>& lists,
                                            std::string* error);

}  // namespace vr
