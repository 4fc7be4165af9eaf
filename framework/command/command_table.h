// The command table "ctable.tvo" (installation folder only): per command row a flag byte and
// keyed texts (dialog titles, labels, column headings) that handlers print. Optional: every
// failure reads as a row without flags and texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vr {

constexpr char kCommandTableTag[8] = {'t', 'v', 'c', 't', '_', '0', '1', 0};
constexpr char kCommandTableFile[] = "ctable.tvo";
constexpr int kCommandTableRecordLimit = 2600;
constexpr std::uint8_t kTaggedHeadings = 0x80;

// The row whose record is cached (-1 none) and the record itself.
extern int ctable_cached_row;
extern std::vector<std::uint8_t> ctable_record;
// How many times the file was opened (tests see the cache).
extern int ctable_file_opens;

// The row's flags AND 0x7f, or -1 (no file, no entry, an empty record, a damaged one).
int command_table_flags(int row);
// The cached record's flag byte with bit 7, or 0 when none is cached.
int command_table_record_flags();
// The text of key (a, b) in the cached record, or null.
const char* ctable_find_text(int key_a, int key_b);
void clear_command_table_cache();

// ---- Writing ----
struct CommandTableText {
    std::uint8_t key_a = 0;
    std::uint8_t key_b = 0;
    std::string text;
};
struct CommandTableSource {
    int row = 0;
    std::uint8_t flags = 0;  // bit 7 tagged headings, bits 0-6 the flags value
    std::vector<CommandTableText> texts;
};
// The complete file; rows without a record get a zero entry. Empty with a message in *error on
// a row given twice, a record over 2600 bytes or past the 24-bit offsets.
std::vector<std::uint8_t> encode_command_table(const std::vector<CommandTableSource>& records,
                                               std::string* error);

}  // namespace vr
