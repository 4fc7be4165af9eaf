// Shared libraries loaded on request. Libraries and the functions found in them are named by
// small ids from a table; an id that is not in the table is refused and nothing is called.
#pragma once
#include <string>
#include <string_view>

namespace pf {

int load_library(std::string_view path);                   // library id > 0, or 0
bool free_library(int library_id);                         // its symbol ids become invalid
int find_library_symbol(int library_id, std::string_view name);  // symbol id > 0, or 0
// The address behind a symbol id, for the one caller that knows its signature; null for an
// unknown or released id.
void* library_symbol_address(int symbol_id);
std::string library_error();                               // the last loader message

}  // namespace pf
