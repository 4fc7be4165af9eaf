// Folder listings for file-name choice lists: see folder_listing.h.
#include "framework/command/folder_listing.h"

#include <cstring>
#include <optional>
#include <strings.h>
#include <vector>

#include "platform/files.h"

namespace vr {

namespace {

// Holds the listing between calls, so one listing is in progress at a time. Empty means none was
// started, the folder could not be listed, or the end was reached.
std::optional<std::vector<pf::DirEntry>> listing;
std::size_t listing_next = 0;

bool extension_matches(const std::string& name, const char* pattern)
{
    if (!pattern || !*pattern)
        return false;
    if (*pattern == '*')
        ++pattern;  // "*.len" -> ".len"
    std::size_t n = std::strlen(pattern);
    // Compares the end of the name without regard to case, so "*.len" fits "A.LEN".
    return name.size() >= n && strncasecmp(name.c_str() + name.size() - n, pattern, n) == 0;
}

}  // namespace

void list_directory(int next, std::string* out_text, int* out_length, const char* folder,
                    const char* extension1, const char* extension2)
{
    if (next == 0) {
        listing = pf::list_directory(folder ? folder : ".");
        listing_next = 0;
    }
    out_text->clear();
    *out_length = 0;
    if (!listing)
        return;
    // Just the first pattern can ask for all files.
    bool all = extension1 && std::strcmp(extension1, "*.*") == 0;
    while (listing_next < listing->size()) {
        // The position moves on before the entry is judged, so skipped and returned entries alike
        // are not seen again.
        const pf::DirEntry& e = (*listing)[listing_next++];
        if (e.is_dir) {
            *out_text = e.name[0] == '.' ? std::string(" .") : " " + e.name;
        } else if (all || extension_matches(e.name, extension1) || extension_matches(e.name, extension2)) {
            *out_text = e.name;
        } else {
            continue;
        }
        *out_length = static_cast<int>(out_text->size());
        return;
    }
    // Dropping the listing makes further continuing calls return the empty end entry too.
    listing.reset();
}

}  // namespace vr
