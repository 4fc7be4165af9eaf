// Any bytes as a part's data: every command the walk hands on is non-empty, trimmed, holds no
// ';' outside double quotes, and the surface count is one more than its "NXT" commands.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "optics/files/lens_catalog_insert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto commands = vr::split_part_commands(text);
    int nxt = 0;
    std::size_t kept = 0;
    for (const std::string& c : commands) {
        if (c.empty() || std::isspace(static_cast<unsigned char>(c.front())) ||
            std::isspace(static_cast<unsigned char>(c.back())))
            std::abort();
        bool quoted = false;
        for (char ch : c) {
            if (ch == '"')
                quoted = !quoted;
            if (ch == ';' && !quoted)
                std::abort();
            if (ch == '\n' || ch == '\r')
                std::abort();
        }
        if (c.size() >= 3 && std::toupper(static_cast<unsigned char>(c[0])) == 'N' &&
            std::toupper(static_cast<unsigned char>(c[1])) == 'X' && std::toupper(static_cast<unsigned char>(c[2])) == 'T')
            ++nxt;
        kept += c.size();
    }
    if (kept > size || vr::part_surface_count(commands) != nxt + 1)
        std::abort();
    return 0;
}
