/*
 * Wraps the C library's environment calls, which need zero-terminated text, so each view is copied
 * into a string first.
 */
#include "platform/env.h"

#include <cstdlib>

namespace pf {

std::optional<std::string> get_env(std::string_view name)
{
    std::string n(name);
    if (n.empty())
        return std::nullopt;
    const char* v = std::getenv(n.c_str());
    if (!v)
        return std::nullopt;
    return std::string(v);
}

bool set_env(std::string_view name, std::string_view value)
{
    std::string n(name), v(value);
    // The environment stores entries as NAME=value, so a name cannot hold an equals sign.
    if (n.empty() || n.find('=') != std::string::npos)
        return false;
    return ::setenv(n.c_str(), v.c_str(), 1) == 0;
}

bool unset_env(std::string_view name)
{
    std::string n(name);
    if (n.empty() || n.find('=') != std::string::npos)
        return false;
    return ::unsetenv(n.c_str()) == 0;
}

}  // namespace pf
