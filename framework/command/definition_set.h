// A definitions file as data: every record the file holds, in source form (names as texts,
// symbols as entries, conditions as expression bytes). Our mpx compiles its sources into one of
// these and writes it; tests build small ones and install them straight into the loaded
// definitions, without files.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/command/command_model.h"
#include "framework/command/name_lookup.h"

namespace vr {

struct ConditionSource {
    int message_code = 0;               // 0 default refusal, 1 message -14, n message -n
    std::vector<std::uint8_t> expression;  // expression bytes, terminator included
};

struct DefinitionSet {
    std::string version;
    std::vector<std::pair<std::string, std::uint16_t>> names;  // name -> row or 0x2000 + n
    std::vector<CommandRecord> commands;
    std::vector<ArgumentDescriptor> arguments;
    std::vector<double> constants;
    std::vector<std::uint16_t> argument_index;
    std::vector<char> argument_names;
    std::vector<SymbolEntry> globals;
    std::vector<FunctionRecord> functions;
    int local_symbols_flag = 0;
    int global_count = 0;
    std::uint32_t code_area_size = 0x8000 + 0x8000;
    std::uint32_t data_area_size = 0x4000;
    std::vector<std::uint8_t> global_data;
    std::vector<std::uint32_t> global_offsets;
    std::vector<ConditionSource> conditions;
};

// ---- Building (for the compiler and for tests) ----

// The offset of name in the argument-name pool (added when missing).
std::uint16_t add_argument_name(DefinitionSet& set, const std::string& name);
// Argument record number of a new descriptor (numbers 0 and 1 are kept free: 0 = open list,
// 1 = no record, so the first descriptor added is 2).
std::uint16_t add_argument(DefinitionSet& set, const std::string& name, ArgumentDescriptor record);
// Sets command row `row` (rows below it that are not defined yet stay empty: no handler) and
// names it; entries are the argument-index entries of its arguments, in order.
void set_command(DefinitionSet& set, int row, const std::string& name, CommandRecord record,
                 std::initializer_list<std::uint16_t> entries = {});
void set_command(DefinitionSet& set, int row, const std::string& name, CommandRecord record,
                 const std::vector<std::uint16_t>& entries);
// Another name for a row or function value.
void add_name(DefinitionSet& set, const std::string& name, std::uint16_t value);
// Adds function number n (the next one) under name; returns n.
int add_function(DefinitionSet& set, const std::string& name, FunctionRecord record,
                 const std::vector<std::uint16_t>& entries = {});
// A real constant's reference (0x2000 + its number); equal values share one constant.
std::uint16_t constant_reference(DefinitionSet& set, double value);
// A global variable of the command language: type 1-3, dims 0 (scalar), 1 or 2 dimensions
// (dim1, dim2). Its data starts with the array header for arrays and texts. Returns its number.
int add_global(DefinitionSet& set, const std::string& name, int type, int dim1 = 0, int dim2 = 0);
// A built-in variable symbol (the address comes from the built-in variable table at run time).
void add_builtin_variable(DefinitionSet& set, const std::string& name, int number, int type,
                          bool read_only, int dimension_code = kDimScalar);
// Adds a condition; returns its number.
int add_condition(DefinitionSet& set, int message_code, std::vector<std::uint8_t> expression);
// Expression bytes of a condition text: state bits written "bN", "&" and "|" (and binds
// tighter), "!" for not, parentheses. False with a message in *error on a bad text.
bool compile_condition_text(const std::string& text, std::vector<std::uint8_t>* out, std::string* error);

// ---- Files and installing ----

// The ConditionTable block: one LE16 offset per condition, then per condition the result byte,
// the two message bytes and the expression.
std::vector<std::uint8_t> encode_condition_table(const std::vector<ConditionSource>& conditions);
// The message bytes (b1, b2) of a message code, so that b1 * 64 + b2 - 65 gives it back.
std::pair<std::uint8_t, std::uint8_t> condition_message_bytes(int message_code);

// The complete definitions file "rtdefs.tvo", tag and version text first. Empty with a message
// in *error when the set cannot be written (a table over its size limit, a version over 31
// characters, a code area of 0x8000 bytes or less).
std::vector<std::uint8_t> encode_definitions_file(const DefinitionSet& set, std::string* error);

// Makes the set the loaded definitions (the global `definitions`), as a load of its file would:
// tables, areas and frame slots, global data, conditions (evaluated against the current state
// bits). 0, or -1 with a message in *error.
int install_definitions(const DefinitionSet& set, std::string* error = nullptr);
// Empties the loaded definitions.
void clear_definitions();

}  // namespace vr
