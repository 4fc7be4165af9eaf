// Prints the time the save prompt takes for an unchanged lens of 150 surfaces (the count-only
// sums and the header of the lens's own file, which every quit and every open go through),
// beside its bar.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/lens_file/lens_file_bench_road.h"
#include "optics/files/change_detection.h"

using namespace vr;
using namespace vr::bench;

int main()
{
    std::string folder;
    if (!start_bench_program(&folder)) return 1;
    set_baseline_sums();

    open_read_text(lens_text());
    read_lens_file(nullptr);
    const std::string path = folder + "/bench_save_prompt.len";
    if (errors || lens.image_surface != 150 || save_lens_to(path.c_str()) != 0) {
        std::fprintf(stderr, "the lens did not read or save cleanly (%d failing lines)\n", errors);
        return 1;
    }
    int asked = 0;
    ask_yes_no_cancel = [](int) { return 1; };
    const double prompt_ms = milliseconds(50, [&] { asked += prompt_save_changes() != 0; });
    if (asked) {
        std::fprintf(stderr, "the unchanged lens was taken as changed\n");
        return 1;
    }
    std::printf("save prompt of an unchanged 150-surface lens:  %7.2f ms   (bar 10 ms)\n", prompt_ms);
    pf::remove_file(path);
    release_lens();
    return 0;
}
