// Environment variables.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pf {

// An unset variable gives nullopt, one set to nothing an empty string.
std::optional<std::string> get_env(std::string_view name);
bool set_env(std::string_view name, std::string_view value);
bool unset_env(std::string_view name);

}  // namespace pf
