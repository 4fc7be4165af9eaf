// Prints the time to import US08011793-1.zmx (30 KB, 591 lines of UTF-16, the largest shared
// foreign file) beside its bar: decoding, every line through the dictionary under the rule for
// outside files, the fixes and lens setup.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/lens_file/lens_file_bench_road.h"
#include "optics/files/import_frame.h"
#include "optics/files/import_zmx.h"
#include "optics/lens/glass_catalog.h"

using namespace vr;
using namespace vr::bench;

int main()
{
    std::string folder;
    if (!start_bench_program(&folder)) return 1;
    load_glass_catalogs();
    static int unknown = 0;
    output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
        if (std::string(text).find("Unknown command") != std::string::npos) ++unknown;
    };
    const std::string path = std::string(VORN_TEST_DATA) + "/lenses/zmx/US08011793-1.zmx";
    const auto bytes = pf::read_file(path);
    if (!bytes) {
        std::fprintf(stderr, "%s cannot be read\n", path.c_str());
        return 1;
    }
    const double ms = milliseconds(20, [&] { import_foreign_text(zmx_import_format, *bytes); });
    if (unknown || lens.image_surface < 3) {
        std::fprintf(stderr, "the file did not import cleanly (%d unknown lines, %d surfaces)\n", unknown,
                     lens.image_surface);
        return 1;
    }
    std::printf("import US08011793-1.zmx (%zu bytes, %d surfaces):  %7.2f ms   (bar 50 ms)\n", bytes->size(),
                lens.image_surface, ms);
    release_lens();
    return 0;
}
