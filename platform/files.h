// Files and folders. Paths inside the program are built with '/', and every name that comes
// from a file or the user has its '\' turned into '/' first. Opening an existing file falls
// back to a case-insensitive match of each name, so lens and data files keep working when
// their names were written in another case.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// '\' becomes '/'.
std::string native_path(std::string_view path);

// Joins parts with single '/' separators; each part may carry '\' or '/' separators of its own
// and leading or trailing ones. A leading separator of the first part is kept (absolute path).
std::string join_path(std::initializer_list<std::string_view> parts);

// The path of an existing file or folder: the path itself if it exists, else the first
// case-insensitive match of each of its names in turn. Empty when nothing matches.
std::optional<std::string> find_existing(std::string_view path);

// Opens a file with an fopen mode. Reading modes find the file through find_existing; writing
// modes resolve the folder the same way and keep the file name as given when it does not exist.
File open_file(std::string_view path, const char* mode);

// Creates a new file that must not exist yet (O_EXCL), with the given permission bits.
File create_exclusive(std::string_view path, unsigned mode = 0600);

bool file_exists(std::string_view path);        // a regular file (case-insensitive)
bool is_directory(std::string_view path);       // a folder (case-insensitive)
std::optional<std::int64_t> file_mtime(std::string_view path);  // seconds since the epoch
std::optional<std::int64_t> file_size(std::string_view path);
bool make_directory(std::string_view path, unsigned mode = 0755);
bool make_directories(std::string_view path, unsigned mode = 0755);
bool remove_file(std::string_view path);
bool remove_directory(std::string_view path);
bool rename_file(std::string_view from, std::string_view to);  // replaces an existing target
bool copy_file(std::string_view from, std::string_view to);

struct DirEntry {
    std::string name;
    bool is_dir = false;
};
// The entries of a folder except "." and "..", sorted by name; empty when unreadable.
std::optional<std::vector<DirEntry>> list_directory(std::string_view path);

std::string current_directory();
bool change_directory(std::string_view path);

// The path of a name joined under a folder, or nothing when the name is absolute, has a drive
// letter or climbs out of the folder through "..".
std::optional<std::string> join_inside(std::string_view folder, std::string_view name);

// The folder and the name of a path, and a name's extension without the dot.
std::string directory_of(std::string_view path);
std::string file_name_of(std::string_view path);
std::string extension_of(std::string_view path);

// A folder of the user's own (mode 0700) for temporary and revert copies, made on first use:
// $XDG_RUNTIME_DIR/vorn, else $TMPDIR or /tmp under a name holding the user id. When that name
// is taken by another user's folder, a link or a file, a fresh folder (the name and six
// random characters) is made for this run and removed at exit if it is empty. Nothing when
// neither can be had. tried, when given, receives the usual folder's path.
std::optional<std::string> private_temp_directory(std::string* tried = nullptr);

// Where this executable lies, from /proc/self/exe.
std::string executable_path();

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> read_file(std::string_view path);
// Writes a whole file through a temporary copy and a rename, so a failure never leaves it half
// written.
bool write_file_atomic(std::string_view path, std::string_view data);

}  // namespace pf
