// Profile (ini) files with the rules programs on the original platform rely on: sections and
// keys match without regard to case, values lose surrounding blanks and one pair of quotes,
// writing keeps every other line and comment and adds a missing section or key at its end.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

std::string profile_get_string(std::string_view section, std::string_view key,
                               std::string_view fallback, std::string_view file);
// The same value, or nothing when the section or the key is missing.
std::optional<std::string> profile_find_string(std::string_view section, std::string_view key,
                                               std::string_view file);
// Leading blanks, an optional sign and decimal digits; anything else ends the number. A key
// that is missing or holds no digits gives the fallback.
int profile_get_int(std::string_view section, std::string_view key, int fallback,
                    std::string_view file);
// Sets a key, creating the file, the section and the key as needed. Returns false when the
// file cannot be written.
bool profile_write_string(std::string_view section, std::string_view key,
                          std::string_view value, std::string_view file);
// Removes a key; false when the file cannot be written.
bool profile_delete_key(std::string_view section, std::string_view key, std::string_view file);
// The keys of a section in file order.
std::vector<std::string> profile_section_keys(std::string_view section, std::string_view file);

// While a batch is open on a file, reads and writes of that file go to one copy in memory: the
// file is read once when the batch opens and written once, if anything changed, when it closes.
// Reading or writing every preference key on its own rewrote the whole file once per key.
class ProfileBatch {
public:
    explicit ProfileBatch(std::string_view file);
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;
    // Writes the copy now when it changed; false when the file cannot be written.
    bool flush();

private:
    bool owner_;
};

// The file that stands in for the system-wide profile: $XDG_CONFIG_HOME/vorn/win.ini, else
// ~/.config/vorn/win.ini.
std::string system_profile_path();

}  // namespace pf
