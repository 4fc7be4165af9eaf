// A surface's lines as a lens file writes them, for tests that compare surfaces one by one.
#pragma once
#include <string>
#include <vector>

#include "optics/files/lens_file_writer.h"

namespace vr::test {

inline std::string surface_echo(int s)
{
    string_mode_text.clear();
    string_mode = 1;
    write_surface(s, nullptr);
    string_mode = 0;
    return string_mode_text;
}

inline std::vector<std::string> surface_echoes(int first, int last)
{
    std::vector<std::string> all;
    for (int s = first; s <= last; ++s) all.push_back(surface_echo(s));
    return all;
}

}  // namespace vr::test
