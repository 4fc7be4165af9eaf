/*
 * Holds the one loaded definitions set and two bounds-checked lookups into it, so that an offset
 * outside the tables yields an empty name or -1.
 */
#include "framework/command/command_model.h"

#include <cstring>

namespace vr {

Definitions definitions;

const char* argument_name(const ArgumentDescriptor& record)
{
    const auto& pool = definitions.argument_names;
    if (record.name >= pool.size()) return "";
    if (!std::memchr(pool.data() + record.name, 0, pool.size() - record.name)) return "";
    return pool.data() + record.name;
}

int argument_index_entry(int argument_list, int argument_count, int i)
{
    if (i < 0 || i >= argument_count) return -1;
    // With one argument the field is the entry itself: 0x4005 means descriptor 5 by reference, not
    // position 0x4005.
    if (argument_count <= 1) return static_cast<std::uint16_t>(argument_list);
    std::size_t at = static_cast<std::size_t>(static_cast<std::uint16_t>(argument_list)) + i;
    if (at >= definitions.argument_index.size()) return -1;
    return definitions.argument_index[at];
}

}  // namespace vr
