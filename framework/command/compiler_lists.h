// What the compiler needs of the lists: a static list made current, and a word matched against
// it, giving the entry's value text and the pick bits of later arguments to take silently.
#pragma once
#include <cstdint>
#include <string>

namespace vr {

int find_list_for_compiler(const char* name);
bool load_list_for_compiler(int list_number);
int current_list_size();
// pick_bits: bit i = argument position i is taken silently.
bool match_current_list(const char* text, std::string* value, std::uint32_t* pick_bits);

}  // namespace vr
