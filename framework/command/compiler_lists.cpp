/*
 * Bridges the compiler to the shared list state: a list is loaded first, and words are then
 * matched against whichever list is current.
 */
#include "framework/command/compiler_lists.h"

#include "framework/command/lists.h"

namespace vr {

int find_list_for_compiler(const char* name) { return find_list(name, 0); }

bool load_list_for_compiler(int list_number)
{
    load_list(list_number);
    return current_list_number == list_number && current_list_count > 0;
}

int current_list_size() { return current_list_count; }

bool match_current_list(const char* text, std::string* value, std::uint32_t* pick_bits)
{
    int index = -1;
    // Cleared before matching, so bits from an earlier match are not handed out.
    list_pick_bits = 0;
    const char* v = match_list_entry(text, &index);
    if (!v)
        return false;
    *value = v;
    *pick_bits = list_pick_bits;
    return true;
}

}  // namespace vr
