// Prints how long reading every catalog index at start-up takes, and how long one glass's
// lookup and indices at 24 wavelengths take (done once per change of glass or wavelength).
#include <chrono>
#include <cstdio>
#include <string>

#include "optics/lens/glass_cache.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "platform/files.h"

using namespace vr;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : VORN_GLC_FOLDER;
    const auto temp = pf::private_temp_directory();
    set_glass_catalog_folders(folder, temp ? *temp : "/tmp");
    lens_services.max_surfaces = 150;
    lens_services.max_wavelengths = 25;

    const auto t0 = Clock::now();
    if (allocate_lens() != 0) return 1;
    const auto t1 = Clock::now();
    int glasses = 0;
    for (int s = 0; s < kCatalogSlots; ++s) glasses += glass_catalogs[s].count;
    std::printf("catalog indexes: %d glasses in %.2f ms\n", glasses,
                std::chrono::duration<double, std::milli>(t1 - t0).count());

    new_lens();
    lens.wavelength_count = 24;
    for (int k = 0; k < 24; ++k) lens.wavelength_table[k] = {0.4 + 0.025 * k, 1.0};
    lens.temperature = 35.0;
    const char* names[] = {"N-BK7", "S-LAH66", "E-F2", "J-BK7A", "H-ZF52"};
    constexpr int kRounds = 2000;
    const auto t2 = Clock::now();
    double sum = 0;
    for (int r = 0; r < kRounds; ++r) {
        for (const char* n : names) {
            char name[kGlassNameLength + 1];
            pad_glass_name(n, name);
            const int e = load_catalog_glass(name);
            if (e > 0) sum += glass_cache[e].indices[23];
        }
        init_glass_cache();  // forget them, so the next round reads the records again
    }
    const auto t3 = Clock::now();
    std::printf("lookup, record and 24 indices: %.2f us per glass (check %.6f)\n",
                std::chrono::duration<double, std::micro>(t3 - t2).count() / (kRounds * 5.0), sum / kRounds);
    release_lens();
    return 0;
}
