/*
 * Finds commands, functions and variables by name through binary searches of packed byte tables,
 * and builds those tables from plain entries. Running code asks for a name-table value alone,
 * while the compiler goes through resolve_identifier, which also leaves the matching record in
 * resolved_name. Each side has its own context stack; begin_compile_context copies the run-time
 * one, so letters applied while compiling leave it unchanged. Variables are sought in the calling
 * function's symbols before the globals, and load_local_symbols must have fetched those from the
 * shared code file first. Builders and searches rely on one byte order of lower-case names, so the
 * sort and the comparison must change together.
 */
#include "framework/command/name_lookup.h"

#include <algorithm>
#include <cstring>

#include "framework/command/code_files.h"

namespace vr {

ContextStack command_context;
ContextStack compile_context;
bool slider_callback_active = false;
ResolvedName resolved_name;
SymbolTable local_symbols;
int local_symbols_owner = 0;
int local_symbol_reads = 0;

namespace {

// Reads an unsigned 16-bit value, so a real result is 0 to 65535 and -1 can only mean that the two
// bytes do not fit in the block.
int be16_at(const std::vector<std::uint8_t>& b, std::size_t at)
{
    if (at + 2 > b.size()) return -1;
    return (b[at] << 8) | b[at + 1];
}

int le16_at(const std::vector<std::uint8_t>& b, std::size_t at)
{
    if (at + 2 > b.size()) return -1;
    return b[at] | (b[at + 1] << 8);
}

// A NUL-terminated name starting at offset, or null when it runs past the block.
const char* name_at(const std::vector<std::uint8_t>& b, int offset)
{
    // The -1 of be16_at or le16_at arrives here as an offset and becomes null, so callers can nest
    // the calls without a check in between.
    if (offset < 0 || static_cast<std::size_t>(offset) >= b.size()) return nullptr;
    const void* end = std::memchr(b.data() + offset, 0, b.size() - offset);
    return end ? reinterpret_cast<const char*>(b.data() + offset) : nullptr;
}

int compare_names(const char* a, const char* b)
{
    return std::strcmp(a, b);  // strcmp compares as unsigned char
}

bool is_name_start(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// Reads a name from text as lookup_name does; false when there is none or it is too long.
bool read_name(const char* text, char (&buffer)[kNameLimit + 1])
{
    if (!text) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && *p <= ' ') ++p;
    if (!is_name_start(*p)) return false;
    int n = 0;
    while (is_name_char(*p)) {
        // A longer name is refused rather than cut, because a cut name could match a different
        // entry. Exactly kNameLimit characters still fit, with the last buffer byte left for the
        // NUL.
        if (n >= kNameLimit) return false;
        unsigned char c = *p++;
        buffer[n++] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
    // Reading stops at the first character that cannot belong to a name, so "Plot(1,2)" yields
    // "plot" and the rest of the text is ignored.
    buffer[n] = 0;
    return true;
}

// Lowers ASCII letters only, as read_name does, so that stored names and names read from text
// agree whatever the locale.
std::string lowered(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Sorts with the comparison the searches use; a different order here would make the binary
// searches miss names that are present.
bool less_bytes(const std::string& a, const std::string& b)
{
    return compare_names(a.c_str(), b.c_str()) < 0;
}

}  // namespace

int name_table_count(const std::vector<std::uint8_t>& table)
{
    int n = be16_at(table, 0);
    // The size test covers the count, the offsets and the values, so later reads of entries 1 to n
    // stay inside the block. The names themselves are checked one at a time by name_at.
    if (n <= 0 || table.size() < 2 + 4 * static_cast<std::size_t>(n)) return 0;
    return n;
}

const char* name_table_name(const std::vector<std::uint8_t>& table, int i)
{
    int n = name_table_count(table);
    if (i < 1 || i > n) return nullptr;
    return name_at(table, be16_at(table, 2 * i));
}

int name_table_value(const std::vector<std::uint8_t>& table, int i)
{
    int n = name_table_count(table);
    if (i < 1 || i > n) return -1;
    // Entries count from 1, which absorbs the two bytes of the count. With n = 3 the offset of
    // entry 1 is at byte 2 and its value at 2 * 3 + 2 = 8, just after the three offsets.
    return be16_at(table, 2 * n + 2 * i);
}

bool name_table_valid(const std::vector<std::uint8_t>& table)
{
    if (be16_at(table, 0) < 0) return false;
    int n = name_table_count(table);
    // A count of 0 has two causes: a stored count of zero, which is valid, and a block too short
    // for its stored count, which is not.
    if (n == 0) return be16_at(table, 0) == 0;
    for (int i = 1; i <= n; ++i)
        if (!name_table_name(table, i)) return false;
    return true;
}

// The name must already be lower-case, since the comparison is exact. With five entries the search
// starts at entry 3 and goes on to 4 for a greater name or to 1 for a smaller one.
int name_table_search(const std::vector<std::uint8_t>& table, const char* name)
{
    if (!name || !*name) return -1;
    int lo = 1, hi = name_table_count(table);
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const char* entry = name_table_name(table, mid);
        if (!entry) return -1;  // a damaged table finds nothing
        int c = compare_names(name, entry);
        if (c < 0)
            hi = mid - 1;
        else if (c > 0)
            lo = mid + 1;
        else
            return name_table_value(table, mid);
    }
    return -1;
}

std::vector<std::uint8_t> make_name_table(std::vector<std::pair<std::string, std::uint16_t>> entries,
                                          std::string* error)
{
    for (auto& e : entries) e.first = lowered(e.first);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return less_bytes(a.first, b.first); });
    // Sorting has put equal names side by side, so comparing neighbours finds them all. Names
    // differing only in case count as duplicates, being lowered beforehand.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].first == entries[i - 1].first) {
            if (error) *error = "duplicate name \"" + entries[i].first + "\"";
            return {};
        }
    }
    std::size_t n = entries.size();
    std::size_t size = 2 + 4 * n;
    for (const auto& e : entries) size += e.first.size() + 1;
    // Checked before anything is written, so that every name offset fits in its 16 bits.
    if (n > 0xffff || size > 0xffff) {
        if (error) *error = "name table larger than 65535 bytes";
        return {};
    }
    std::vector<std::uint8_t> t(2 + 4 * n);
    t[0] = static_cast<std::uint8_t>(n >> 8);
    t[1] = static_cast<std::uint8_t>(n);
    // Offsets are counted from the start of the table. A single entry "ab" with value 5 gives the
    // nine bytes 0 1, 0 6, 0 5, 'a' 'b' 0: its name starts at byte 6.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t off = t.size();
        t[2 * (i + 1)] = static_cast<std::uint8_t>(off >> 8);
        t[2 * (i + 1) + 1] = static_cast<std::uint8_t>(off);
        t[2 * n + 2 * (i + 1)] = static_cast<std::uint8_t>(entries[i].second >> 8);
        t[2 * n + 2 * (i + 1) + 1] = static_cast<std::uint8_t>(entries[i].second);
        t.insert(t.end(), entries[i].first.begin(), entries[i].first.end());
        t.push_back(0);
    }
    return t;
}

bool make_symbol_table(std::vector<SymbolEntry> entries, SymbolTable* out, std::string* error)
{
    for (auto& e : entries) e.name = lowered(e.name);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SymbolEntry& a, const SymbolEntry& b) { return less_bytes(a.name, b.name); });
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].name == entries[i - 1].name) {
            if (error) *error = "duplicate symbol \"" + entries[i].name + "\"";
            return false;
        }
    }
    std::size_t n = entries.size();
    std::vector<std::uint8_t> names(2 + 2 * n);
    names[0] = static_cast<std::uint8_t>(n);
    names[1] = static_cast<std::uint8_t>(n >> 8);
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t off = names.size();
        names[2 * (i + 1)] = static_cast<std::uint8_t>(off);
        names[2 * (i + 1) + 1] = static_cast<std::uint8_t>(off >> 8);
        names.insert(names.end(), entries[i].name.begin(), entries[i].name.end());
        names.push_back(0);
        values.push_back(static_cast<std::uint8_t>(entries[i].value.index));
        values.push_back(static_cast<std::uint8_t>(entries[i].value.index >> 8));
        values.push_back(entries[i].value.flags);
        values.push_back(entries[i].value.dimension);
    }
    // The tables are already built here, but *out has not been touched, so a failure leaves the
    // caller's table as it was. At four bytes a value record, the limit allows at most 8191
    // symbols.
    if (n > 0x7fff || names.size() > 0x7fff || values.size() > 0x7fff) {
        if (error) *error = "symbol table larger than 32767 bytes";
        return false;
    }
    // No symbols are stored as two empty vectors, the form symbol_table_valid accepts, rather than
    // as a names block holding a zero count.
    if (n == 0) {
        *out = SymbolTable{};
        return true;
    }
    out->names = std::move(names);
    out->values = std::move(values);
    return true;
}

int symbol_table_count(const SymbolTable& table)
{
    int n = le16_at(table.names, 0);
    if (n <= 0 || n > 0x7fff) return 0;
    if (table.names.size() < 2 + 2 * static_cast<std::size_t>(n)) return 0;
    // Requiring four value bytes per name lets search_symbols index the records without checks of
    // its own.
    if (table.values.size() < 4 * static_cast<std::size_t>(n)) return 0;
    return n;
}

bool symbol_table_valid(const SymbolTable& table)
{
    if (table.names.empty() && table.values.empty()) return true;
    int n = symbol_table_count(table);
    if (n == 0) return false;
    for (int i = 1; i <= n; ++i)
        if (!name_at(table.names, le16_at(table.names, 2 * i))) return false;
    return true;
}

int push_command_context(char letter)
{
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);
    // A repeated letter also returns 0 although no level was added, so the result does not tell a
    // caller whether a matching pop is due; the change in count does.
    if (command_context.count > 0 && command_context.top() == letter) return 0;
    if (command_context.count >= kMaxContextLetters) return kTooManyContexts;
    command_context.letters[command_context.count++] = letter;
    return 0;
}

int pop_command_context()
{
    if (command_context.count > 0) --command_context.count;
    return command_context.count;
}

void begin_compile_context() { compile_context = command_context; }

void apply_compile_context(char letter)
{
    if (letter == '!') {
        if (compile_context.count > 0) --compile_context.count;
        return;
    }
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);
    if (compile_context.count > 0 && compile_context.top() == letter) return;
    // The compiler's copy is bounded like the run-time stack; a further letter is not kept.
    if (compile_context.count >= kMaxContextLetters) return;
    compile_context.letters[compile_context.count++] = letter;
}

int lookup_name(const char* text)
{
    char name[kNameLimit + 1];
    if (!read_name(text, name)) return -1;
    return name_table_search(definitions.names, name);
}

int lookup_name_with_context(const char* text, char letter)
{
    char name[kNameLimit + 1];
    if (!read_name(text, name)) return -1;
    int plain = name_table_search(definitions.names, name);
    // The variant is only a refinement of an existing plain name: if "plot" is missing, "plot_x"
    // is not tried.
    if (plain < 0) return -1;
    std::size_t n = std::strlen(name);
    // The suffix takes two characters, so the plain name must leave room for them within
    // kNameLimit. A letter of 0 means no context.
    if (n <= kNameLimit - 2 && letter) {
        char l = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter + 32) : letter;
        name[n] = '_';
        name[n + 1] = l;
        name[n + 2] = 0;
        int variant = name_table_search(definitions.names, name);
        if (variant >= 0) return variant;
    }
    return plain;
}

// The token is searched as given, without the trimming and lowering of lookup_name, so it must
// already be a bare lower-case name. The record pointers left in resolved_name point into
// definitions and hold only while its records stay in place.
int resolve_identifier(const char* token)
{
    resolved_name = ResolvedName{};
    if (!token || std::strlen(token) > static_cast<std::size_t>(kNameLimit)) return -1;
    int value = -1;
    if (compile_context.count > 0) {
        std::string variant = std::string(token) + "_" + compile_context.top();
        value = name_table_search(definitions.names, variant.c_str());
    }
    // Under the letters of the import dictionaries a name means only the dictionary's command:
    // a foreign keyword never falls through to a program command of the same name.
    const char top = compile_context.top();
    const bool dictionary_only = top == 'z' || top == 'i' || top == 'g' || top == 'k';
    if (value < 0 && !dictionary_only) value = name_table_search(definitions.names, token);
    if (value < 0) return -1;
    std::uint8_t result;
    // One value space serves both kinds: with kFunctionValue set, the masked bits are an index
    // into the functions, otherwise the whole value is a command row. Either index is checked
    // against the loaded records before use.
    if (value & kFunctionValue) {
        std::size_t fn = static_cast<std::size_t>(value & kFunctionNumberMask);
        if (fn >= definitions.functions.size()) return -1;
        resolved_name.function = &definitions.functions[fn];
        result = resolved_name.function->result;
    } else {
        if (static_cast<std::size_t>(value) >= definitions.commands.size()) return -1;
        resolved_name.command = &definitions.commands[value];
        result = resolved_name.command->result;
    }
    // The record was already stored to read its flags, so it is cleared again; a caller must not
    // see a command that was reported as unknown.
    if ((result & kResultSliderOnly) && !slider_callback_active) {
        resolved_name = ResolvedName{};
        return -1;
    }
    resolved_name.value = value;
    return result & kResultTypeMask;
}

namespace {

bool search_symbols(const SymbolTable& table, const char* name, SymbolRef* out)
{
    int lo = 1, hi = symbol_table_count(table);
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const char* entry = name_at(table.names, le16_at(table.names, 2 * mid));
        if (!entry) return false;
        int c = compare_names(name, entry);
        if (c < 0)
            hi = mid - 1;
        else if (c > 0)
            lo = mid + 1;
        else {
            // Value records run parallel to the sorted names, counted from 0: entry 3 has its four
            // bytes at 8 to 11.
            std::size_t at = 4 * static_cast<std::size_t>(mid - 1);
            out->value.index = static_cast<std::uint16_t>(table.values[at] | (table.values[at + 1] << 8));
            out->value.flags = table.values[at + 2];
            out->value.dimension = table.values[at + 3];
            // The name is not copied; it points into the table and is lost when that table is
            // replaced or dropped.
            out->name = entry;
            return true;
        }
    }
    return false;
}

}  // namespace

bool find_symbol(const char* name, bool with_locals, SymbolRef* out)
{
    if (!name || !*name || !out) return false;
    // A local symbol hides a global one of the same name, as the globals are searched only when
    // this fails.
    if (with_locals && !local_symbols.empty() && search_symbols(local_symbols, name, out)) {
        out->local = true;
        return true;
    }
    out->local = false;
    return search_symbols(definitions.globals, name, out);
}

void drop_local_symbols()
{
    local_symbols = SymbolTable{};
    local_symbols_owner = 0;
}

namespace {

bool read_sized_block(std::FILE* f, std::vector<std::uint8_t>* block)
{
    std::uint8_t size_bytes[2];
    if (std::fread(size_bytes, 1, 2, f) != 2) return false;
    std::size_t size = size_bytes[0] | (size_bytes[1] << 8);
    // An empty block counts as a failed read, since even the smallest names block holds its two
    // count bytes.
    if (size == 0) return false;
    block->resize(size);
    return std::fread(block->data(), 1, size, f) == size;
}

}  // namespace

void load_local_symbols(int release, int call_depth, int caller_entry)
{
    if (release || definitions.local_symbols_flag == 0 || call_depth < 2 || caller_entry < 0 ||
        !(caller_entry & kFunctionValue)) {
        drop_local_symbols();
        return;
    }
    int fn = caller_entry & kFunctionNumberMask;
    if (static_cast<std::size_t>(fn) >= definitions.functions.size()) {
        drop_local_symbols();
        return;
    }
    // The match is by function number alone, without a look at the record or the file, so the
    // tables must be dropped when the definitions change. The + 1 keeps function 0 apart from the
    // 0 that means none.
    if (local_symbols_owner == fn + 1) return;
    drop_local_symbols();
    std::FILE* f = shared_code_file.get();
    const FunctionRecord& record = definitions.functions[fn];
    // Private code files carry no local symbol tables: what follows a private function's offset
    // in the shared file belongs to another function.
    if (!f || record.private_flag || record.code_offset < 0 || record.code_length < 0) return;
    ++local_symbol_reads;
    // The names block follows the code directly: offset 1000 and length 200 put its size at byte
    // 1200. This moves the position of the shared file, so other readers must seek for themselves.
    if (std::fseek(f, static_cast<long>(record.code_offset) + record.code_length, SEEK_SET) != 0) return;
    SymbolTable table;
    if (!read_sized_block(f, &table.names) || !read_sized_block(f, &table.values)) return;
    if (!symbol_table_valid(table)) return;
    // Only a complete, valid pair of blocks gets here. After a failure the tables stay empty and
    // the owner 0, so the next call for the same function tries the file again.
    local_symbols = std::move(table);
    local_symbols_owner = fn + 1;
}

}  // namespace vr
