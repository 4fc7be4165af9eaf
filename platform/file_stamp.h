// Telling whether a file has changed since it was last read, and writing a file that can be made
// again from others (an index, a cache).
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace pf {

// What tells one state of an open file from another: its size, the times its contents and its
// entry last changed (to the nanosecond) and which file it is. Nothing when it cannot be asked.
struct FileStamp {
    std::int64_t size = 0, modified_ns = 0, changed_ns = 0;
    std::uint64_t device = 0, inode = 0;
};
std::optional<FileStamp> file_stamp(std::FILE* f);

// As write_file_atomic, through a temporary copy and a rename, but without waiting for the data
// to reach the disk: after a crash the file may be damaged, so its reader must check it.
bool write_file_unsynced(std::string_view path, std::string_view data);

}  // namespace pf
