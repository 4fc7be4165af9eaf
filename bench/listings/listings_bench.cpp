// Prints the time of the whole-lens listing ("LEN -1") of a 150-surface lens, the Max_surfaces
// default, written into the text output (the view takes the finished lines), beside its bar.
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/command/definition_store.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/files/lens_listings.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "platform/files.h"

using namespace vr;

namespace {
long long characters = 0;
// Grows by one per call of the view hook, across all listings since the program started.
long long line_count = 0;
}  // namespace

// The message file and preferences are made ready first, then the lens, then the output hooks, and
// only then is the listing run. The bar is printed for comparison and does not affect the exit
// code; only a message file that cannot be opened or a failed allocation gives 1.
int main()
{
    root_dir = VORN_BUILD_ROOT;
    data_dir = std::string(VORN_BUILD_ROOT) + "/no-such-data-folder";
    tvo_set_app_prefix("vr");
    // The root folder and the prefix are set before this call, which opens the installation's
    // message file.
    if (open_message_file() != 0) {
        std::printf("the message file of %s cannot be opened\n", VORN_BUILD_ROOT);
        return 1;
    }
    layout_preferences();
    const auto temp = pf::private_temp_directory();
    set_glass_catalog_folders("/nonexistent", temp ? *temp : "/tmp");
    lens_services.max_surfaces = 150;
    lens_services.output_real = output_real;
    if (allocate_lens() != 0) return 1;
    new_lens();

    static double glass[25], air[25];
    // The glass index rises from 1.600 to 1.624 over the 25 entries, so the wavelengths have
    // different values, while air stays at 1.
    for (int k = 0; k < 25; ++k) glass[k] = 1.6 + 0.001 * k, air[k] = 1.0;
    const int image = 150;
    lens.image_surface = image;
    for (int s = 0; s <= image; ++s) {
        SurfaceRecord& r = surface_table[s];
        // Odd surfaces from 1 to 149 are followed by glass, so the last space before the image is
        // glass with a starting thickness of 4.0.
        const bool in_glass = s >= 1 && s < image && s % 2 == 1;
        r.index_table = in_glass ? glass : air;
        r.medium_kind = in_glass ? kMediumCatalogGlass : kMediumAir;
        if (s >= 1 && s < image) {
            r.curvature = (s % 2 ? 1.0 : -1.0) / (60.0 + s);
            r.thickness = in_glass ? 4.0 : 1.0;
        }
    }
    // The thickness before the image is left to a solve, so setup must run before the listing to
    // replace the starting value.
    surface_table[image - 1].thickness_solve_kind = kThicknessPY;
    glass_resolve_needed = 0;
    lens.entrance_beam_radius = 5;
    lens.aperture_stop_surface = 10;
    lens_setup();

    main_loop_running = true;
    output_window = 1;
    output_text_window = 1;
    // The hook only counts and draws nothing, so the time is that of producing the text. The
    // lambda captures nothing, which is why its counters live at file scope.
    output_hooks.write_text_to_view = [](int, int, const char* text, const std::uint8_t*) {
        characters += static_cast<long long>(std::char_traits<char>::length(text));
        ++line_count;
    };
    output_hooks.view_line_width = [](int) { return 160; };

    constexpr int kRuns = 50;
    // This first listing is untimed and gives the lines per run. The count is copied at once,
    // because the 50 timed listings go on adding to line_count.
    list_whole_lens();
    const long long lines_per_run = line_count;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) list_whole_lens();
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("LEN -1 of a 150-surface lens: %.2f ms per listing (bar 50 ms), %lld lines\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count() / kRuns, lines_per_run);
    release_lens();
    return 0;
}
