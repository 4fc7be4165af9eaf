// Prints how long loading a generated catalog of 5000 parts (index and type names) takes, the
// start-up cost of a large stock catalog, beside its bar.
#include <chrono>
#include <cstdio>
#include <string>

#include "optics/files/lens_catalog.h"
#include "platform/files.h"

using namespace vr;
using Clock = std::chrono::steady_clock;

// Two text files are generated in a private folder, loaded repeatedly through the catalog loader,
// and removed again. The bar is only printed: a slow load still exits with 0, while a file that
// cannot be written or loaded gives 1.
int main()
{
    const auto temp = pf::private_temp_directory();
    if (!temp)
        return 1;
    const std::string folder = *temp + "/bench_lmo";
    pf::make_directories(folder);
    constexpr int kParts = 5000;
    // The index opens with its part count and the names file with its type count, so kParts and
    // the 3 must agree with the lines that follow.
    std::string dir = std::to_string(kParts) + "\n", nam = "3\nPCX \"Plano-convex\"\nAC \"Achromats\"\nG \"Groups\"\n";
    static const char* const prefixes[] = {"PCX", "AC", "G"};
    for (int i = 0; i < kParts; ++i) {
        char line[160];
        // The type number 1 + i % 3 and the prefix come from the same remainder, so they agree
        // with the order of the names. Part 4 gives "240,60,2,AC00004,10.78924,10,4".
        std::snprintf(line, sizeof line, "%d,60,%d,%s%05d,%.10g,%.10g,%.10g\n", i * 60, 1 + i % 3, prefixes[i % 3], i,
                      10 + i * 0.19731, 6.0 + (i % 45), 2 + (i % 9) * 0.5);
        dir += line;
    }
    if (!pf::write_file_atomic(folder + "/big.dir", dir) || !pf::write_file_atomic(folder + "/big.nam", nam))
        return 1;
    constexpr int kRounds = 20;
    double best = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        // The catalog of the round before is freed ahead of the clock, so only the load is timed.
        free_lens_catalog();
        const auto t0 = Clock::now();
        if (load_lens_catalog_from(folder, "big") != 0)
            return 1;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms < best)
            best = ms;
    }
    // The entries of the last round are still loaded; the count shows whether the type names were
    // matched to the parts.
    int typed = 0;
    for (const LensCatalogEntry& e : lens_catalog.entries)
        typed += catalog_type_text(e) != nullptr;
    std::printf("load a %d-part catalog: %.2f ms (bar 50 ms), %d parts with a family text\n",
                static_cast<int>(lens_catalog.entries.size()), best, typed);
    for (const char* ext : {".dir", ".nam"})
        pf::remove_file(folder + "/big" + ext);
    pf::remove_directory(folder);
    return 0;
}
