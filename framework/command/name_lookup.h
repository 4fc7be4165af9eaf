// Name tables and name lookup: the binary search of a name table, the run-time lookup of command
// names (with and without a context letter), the compiler's resolution of an identifier under
// the compile-time context, the symbol lookup of variables and the local symbol tables of the
// function that called the running command.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/command/command_model.h"

namespace vr {

// ---- Name tables (BE16 N, N BE16 name offsets, N BE16 values, the names) ----

// Entry count, or 0 for a table too short to hold one.
int name_table_count(const std::vector<std::uint8_t>& table);
// Name and value of entry i (1 to N); null / -1 when i or the stored offset is out of range.
const char* name_table_name(const std::vector<std::uint8_t>& table, int i);
int name_table_value(const std::vector<std::uint8_t>& table, int i);
// True when every offset points at a NUL-terminated name inside the block.
bool name_table_valid(const std::vector<std::uint8_t>& table);
// The value of name (0 to 65535), or -1: also for an empty table or an empty name.
int name_table_search(const std::vector<std::uint8_t>& table, const char* name);
// Builds a table from (name, value) pairs: names lower-cased and sorted by unsigned bytes.
// Fails (empty result, message in *error) on a duplicate name or a table over 65535 bytes.
std::vector<std::uint8_t> make_name_table(std::vector<std::pair<std::string, std::uint16_t>> entries,
                                          std::string* error);

// ---- Symbol tables (LE16 count, LE16 offsets, names; 4-byte value records) ----

struct SymbolEntry {
    std::string name;
    SymbolValue value;
};
// Sorted by unsigned bytes; fails like make_name_table.
bool make_symbol_table(std::vector<SymbolEntry> entries, SymbolTable* out, std::string* error);
bool symbol_table_valid(const SymbolTable& table);
int symbol_table_count(const SymbolTable& table);

// ---- Context letters ----

constexpr int kMaxContextLetters = 5;
constexpr int kTooManyContexts = -45;
struct ContextStack {
    char letters[kMaxContextLetters] = {};
    int count = 0;
    char top() const { return count > 0 ? letters[count - 1] : 0; }
};
// The run-time stack, changed by the dispatcher around commands that carry a context letter.
extern ContextStack command_context;
// The compiler's copy, taken at the start of every compile unit.
extern ContextStack compile_context;

// An upper-case letter is lowered; the letter already on top changes nothing; a sixth letter
// is refused with -45 (stack unchanged). 0 on success.
int push_command_context(char letter);
// Removes the top letter when there is one; returns the letters left.
int pop_command_context();
// Start of a compile unit: the compile-time stack becomes a copy of the run-time stack.
void begin_compile_context();
// A compiled call of a command with this context letter: pushed unless it is on top already
// (and there is room); '!' pops one.
void apply_compile_context(char letter);

// ---- Lookups ----

// True while a slider's callback runs; commands marked slider-only are unknown otherwise.
extern bool slider_callback_active;

// Command row, 0x2000 + function number, or -1. Leading blanks and control characters are
// skipped; the name must start with a letter or '_' and is read (lower-cased) over letters,
// digits and '_'; 48 characters or more are not found.
int lookup_name(const char* text);
// As lookup_name, but when the plain name exists and is at most 45 characters, name + '_' +
// letter is tried first.
int lookup_name_with_context(const char* text, char letter);

// What resolve_identifier found, for the compiler: the name-table value and the record.
struct ResolvedName {
    int value = -1;
    const CommandRecord* command = nullptr;
    const FunctionRecord* function = nullptr;
};
extern ResolvedName resolved_name;
// Result type 0 to 3 of the command or function the token names under the compile-time
// context, or -1 for unknown (also for slider-only names outside a slider callback).
int resolve_identifier(const char* token);

// ---- Symbols ----

struct SymbolRef {
    SymbolValue value;
    const char* name = nullptr;  // the name inside its table
    bool local = false;
};
// The local table first (when with_locals and one is loaded), then the global table.
bool find_symbol(const char* name, bool with_locals, SymbolRef* out);

// The local tables of the running function's caller, read from the shared code file after the
// function's code. The caller's call-stack entry is passed in (a row, or 0x2000 | function
// number); call_depth below 2 or an entry that is no function drops the tables.
void load_local_symbols(int release, int call_depth, int caller_entry);
void drop_local_symbols();
extern SymbolTable local_symbols;
extern int local_symbols_owner;  // function number + 1 of the loaded tables, 0 = none
// How many times the local tables were read from the code file (tests see the caching).
extern int local_symbol_reads;

}  // namespace vr
