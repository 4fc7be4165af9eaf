// Directives after "#", the symbol tables and the constant expressions that number strings.
#pragma once
#include <string>

namespace vr {

constexpr int kSymbolTables = 12;

int symbol_table_create(int table, int granularity, int capacity);
int symbol_insert(const std::string& name, const std::string& data, int table);
int symbol_delete(const std::string& name, int table);
// The data of a name, or null.
const std::string* symbol_lookup_value(const std::string& name, int table);
int symbol_table_clear(int table);

// 999 when a name equal to its value is ignored, 0 when defined, -10 table full, -11 defined.
int define_symbol(const std::string& name, const std::string& value);

// Parses a constant expression starting at the current token (token, value), leaving the token
// after it current. 0 or -1.
int parse_constant_expression(int& token, long& token_value, long& result, int level);

// After "#": 999 or an error code.
int read_directive();

void reset_preprocessor();

}  // namespace vr
