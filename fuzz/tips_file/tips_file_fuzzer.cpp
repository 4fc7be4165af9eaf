/*
 * Hands the input to read_tips as one string and traps when a returned tip is empty or longer than
 * 8191 bytes.
 */
#include <cstdint>
#include <string>

#include "framework/windows/tip_of_day.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> tips = vr::read_tips(std::string(reinterpret_cast<const char*>(data), size));
    for (const std::string& t : tips)
        if (t.empty() || t.size() > 8191)
            __builtin_trap();
    return 0;
}
