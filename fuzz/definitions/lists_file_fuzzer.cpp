#include <cstdint>

#include "framework/command/lists.h"
#include "fuzz/definitions/fuzz_folders.h"

// The input is a lists file: every list is loaded and matched against a few texts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vr_fuzz::folders();
    vr_fuzz::put_root_file(vr::kInstalledListsFile, data, size);
    vr::close_lists_file();
    vr::lists_file = vr::ListsFile{};
    if (vr::open_lists_file(0) == 0) {
        int n = static_cast<int>(vr::lists_file.directory.size());
        for (int i = 0; i < n && i < 64; ++i) {
            vr::load_list(i);
            int index;
            for (const char* t : {"a", "beam12", "ab", "@x", "x_"}) vr::match_list_entry(t, &index);
        }
        vr::find_list("a", 0);
        vr::find_list("a", 1);
    }
    vr::close_lists_file();
    return 0;
}
