// Folder listings for file-name choice lists.
#pragma once
#include <string>

namespace vr {

// One entry of a folder listing for file-name choices: next 0 starts the listing, later calls
// continue it. A folder comes back as a blank and its name (" ." for a name beginning with "."),
// a file when extension1 is "*.*" or its extension equals extension1 or extension2 (the
// patterns without their "*", any case). The end of the listing gives "" and length 0.
void list_directory(int next, std::string* out_text, int* out_length, const char* folder,
                    const char* extension1, const char* extension2);

}  // namespace vr
