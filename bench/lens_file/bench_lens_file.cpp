// Prints the time to open, save and sum (count only) a lens of 150 surfaces with glasses,
// conics, aspheres, decenters and tilts, beside the bar each should stay under. The lens is read
// the way a lens file is: every line through the command interpreter under the rule for
// outside files.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/lens_file/lens_file_bench_road.h"

using namespace vr;
using namespace vr::bench;

int main()
{
    std::string folder;
    if (!start_bench_program(&folder)) return 1;

    const std::string text = lens_text();
    const std::string path = folder + "/bench_lens_file.len";
    const double open_ms = milliseconds(20, [&] {
        open_read_text(text);
        read_lens_file(nullptr);
    });
    if (errors || lens.image_surface != 150) {
        std::fprintf(stderr, "the lens did not read cleanly (%d failing lines)\n", errors);
        return 1;
    }
    const double save_ms = milliseconds(20, [&] { save_lens_to(path.c_str()); });
    const double sums_ms = milliseconds(50, [] { count_lens_file_sums(); });
    const auto size = pf::file_size(path);
    std::printf("open a 150-surface lens file (%lld bytes):  %7.2f ms   (bar 50 ms)\n",
                static_cast<long long>(size ? *size : 0), open_ms);
    std::printf("save it:                                  %7.2f ms   (bar 20 ms)\n", save_ms);
    std::printf("count-only sums of it:                    %7.2f ms   (bar 10 ms)\n", sums_ms);
    pf::remove_file(path);
    release_lens();
    return 0;
}
