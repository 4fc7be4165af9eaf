/*
 * Reads one row's record of the command table on demand and keeps it, so the flags lookup for a
 * row has to run before the text lookups, which search the kept record only. The cached row number
 * and the record bytes change together; a failed load leaves both cleared, and text lookups then
 * give null. A record is checked once while loading, which lets the later searches follow its
 * offsets unchecked. The encoder builds the same layout from source records and shares no state
 * with the reader.
 */
#include "framework/command/command_table.h"

#include <algorithm>
#include <cstring>

#include "framework/command/definition_store.h"

namespace vr {

int ctable_cached_row = -1;
std::vector<std::uint8_t> ctable_record;
int ctable_file_opens = 0;

void clear_command_table_cache()
{
    ctable_cached_row = -1;
    ctable_record.clear();
}

namespace {

// Every key's offset must point at a NUL-terminated text inside the record.
bool record_valid(const std::vector<std::uint8_t>& r)
{
    // Byte 0 holds the flags and byte 1 the key count; four bytes per key follow, so 3 keys need
    // at least 2 + 12 = 14 bytes.
    if (r.size() < 2) return false;
    std::size_t k = r[1];
    if (2 + 4 * k > r.size()) return false;
    for (std::size_t i = 0; i < k; ++i) {
        std::size_t off = (r[2 + 4 * i + 2] << 8) | r[2 + 4 * i + 3];
        if (off >= r.size() || !std::memchr(r.data() + off, 0, r.size() - off)) return false;
    }
    return true;
}

}  // namespace

int command_table_flags(int row)
{
    if (row < 0) return -1;
    // A repeated row costs no file access. Failures are not cached, so a row without a record
    // opens the file again on each call.
    if (row == ctable_cached_row) return ctable_record[0] & 0x7f;
    clear_command_table_cache();
    ++ctable_file_opens;
    if (tvo_open(kRootFolder, kCommandTableFile, kCommandTableTag) != 0) return -1;
    pf::File file = tvo_take_file();
    std::FILE* f = file.get();
    std::uint8_t entry[3];
    // The row entries are 3-byte big-endian offsets after the 8-byte tag: row 5 is read at 8 + 15
    // = 23.
    if (std::fseek(f, 8 + 3L * row, SEEK_SET) != 0 || std::fread(entry, 1, 3, f) != 3) return -1;
    long offset = (long(entry[0]) << 16) | (entry[1] << 8) | entry[2];
    if (offset == 0 || std::fseek(f, offset, SEEK_SET) != 0) return -1;
    std::uint8_t len_bytes[2];
    if (std::fread(len_bytes, 1, 2, f) != 2) return -1;
    std::size_t length = (len_bytes[0] << 8) | len_bytes[1];
    if (length == 0 || length > static_cast<std::size_t>(kCommandTableRecordLimit)) return -1;
    std::vector<std::uint8_t> record(length);
    if (std::fread(record.data(), 1, length, f) != length || !record_valid(record)) return -1;
    // Only a complete, checked record gets here, because the readers index bytes 0 and 1 whenever
    // the cached row is not -1.
    ctable_record = std::move(record);
    ctable_cached_row = row;
    return ctable_record[0] & 0x7f;
}

int command_table_record_flags() { return ctable_cached_row >= 0 ? ctable_record[0] : 0; }

// The pointer returned points into the cached record, so it is good only until another row is
// loaded or the cache is cleared.
const char* ctable_find_text(int key_a, int key_b)
{
    if (ctable_cached_row < 0) return nullptr;
    const auto& r = ctable_record;
    for (std::size_t i = 0; i < r[1]; ++i) {
        const std::uint8_t* e = r.data() + 2 + 4 * i;
        if (e[0] == key_a && e[1] == key_b) return reinterpret_cast<const char*>(r.data() + ((e[2] << 8) | e[3]));
    }
    return nullptr;
}

std::vector<std::uint8_t> encode_command_table(const std::vector<CommandTableSource>& records,
                                               std::string* error)
{
    auto bad = [&](const std::string& e) {
        if (error) *error = e;
        return std::vector<std::uint8_t>{};
    };
    int rows = 0;
    for (const auto& r : records) {
        if (r.row < 0 || r.row > 0x1fff) return bad("command-table row out of range");
        // The offset table runs to the highest row given; gaps below it keep zero entries.
        rows = std::max(rows, r.row + 1);
    }
    std::vector<const CommandTableSource*> by_row(rows, nullptr);
    for (const auto& r : records) {
        if (by_row[r.row]) return bad("command-table row " + std::to_string(r.row) + " given twice");
        by_row[r.row] = &r;
    }
    std::vector<std::uint8_t> out(kCommandTableTag, kCommandTableTag + 8);
    out.resize(8 + 3 * static_cast<std::size_t>(rows), 0);
    for (int row = 0; row < rows; ++row) {
        const CommandTableSource* r = by_row[row];
        if (!r) continue;
        if (r->texts.size() > 255) return bad("command-table row " + std::to_string(row) + " has over 255 texts");
        std::vector<std::uint8_t> rec{r->flags, static_cast<std::uint8_t>(r->texts.size())};
        rec.resize(2 + 4 * r->texts.size());
        for (std::size_t i = 0; i < r->texts.size(); ++i) {
            // Offsets count from the start of the record: with two texts the first lies at 2 + 8 =
            // 10. A record that outgrows 16-bit offsets is dropped by the limit check after this
            // loop.
            std::size_t off = rec.size();
            rec[2 + 4 * i] = r->texts[i].key_a;
            rec[2 + 4 * i + 1] = r->texts[i].key_b;
            rec[2 + 4 * i + 2] = static_cast<std::uint8_t>(off >> 8);
            rec[2 + 4 * i + 3] = static_cast<std::uint8_t>(off);
            rec.insert(rec.end(), r->texts[i].text.begin(), r->texts[i].text.end());
            rec.push_back(0);
        }
        if (rec.size() > static_cast<std::size_t>(kCommandTableRecordLimit))
            return bad("command-table row " + std::to_string(row) + " is longer than 2600 bytes");
        std::size_t at = out.size();
        if (at > 0xffffff) return bad("command table larger than 16 MB");
        out[8 + 3 * row] = static_cast<std::uint8_t>(at >> 16);
        out[8 + 3 * row + 1] = static_cast<std::uint8_t>(at >> 8);
        out[8 + 3 * row + 2] = static_cast<std::uint8_t>(at);
        out.push_back(static_cast<std::uint8_t>(rec.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(rec.size()));
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

}  // namespace vr
