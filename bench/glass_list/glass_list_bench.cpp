// The catalog-glass list of the largest catalog: the sheet opened, its display order sorted by
// vd and its rows written. Prints the time per opening beside the bar.
#include <chrono>
#include <cstdio>

#include "framework/command/interpreter.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/sheet_hooks.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/sheets/glass_sheets.h"
#include "platform/files.h"

using namespace vr;

namespace {
constexpr double kBarMs = 20.0;
}  // namespace

// The limits, folders and hooks are set first, then each round opens the list, sorts it and takes
// its picture inside the timer. The exit code is 0 only if the mean over the rounds stays within
// kBarMs; a failed allocation or a list that did not open as expected gives 1.
int main()
{
    const auto temp = pf::private_temp_directory();
    set_glass_catalog_folders(VORN_GLC_FOLDER, temp ? *temp : "/tmp");
    lens_services.max_surfaces = 150;
    lens_services.max_wavelengths = 25;
    if (allocate_lens() != 0) return 1;
    new_lens();
    lens.wavelength_count = 3;
    lens.wavelength_table[0] = {0.58756, 1};
    lens.wavelength_table[1] = {0.48613, 1};
    lens.wavelength_table[2] = {0.65627, 1};
    // The comparison is strict, so of two equally large catalogs the lower slot wins, and slot 0
    // stays chosen when every count is zero.
    int largest = 0;
    for (int c = 0; c < kCatalogSlots; ++c)
        if (glass_catalogs[c].count > glass_catalogs[largest].count) largest = c;

    init_text_views();
    main_loop_running = true;
    text_view_hooks.paint_sheet = paint_sheet_view;
    sheet_hooks.level_count = sheet_level_count_now;
    sheet_hooks.serve_state = serve_sheet_state;
    lens.current_surface = 1;
    const int rounds = 50;
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        open_catalog_glass_list(largest);
        act_on_main_state();
        // The vd label: the order is sorted again and the rows written again.
        SheetEvent e;
        e.code = kSheetEventPick;
        e.field = kGlassFieldSortVd;
        // The event goes straight to the callback of the innermost level, at index
        // sheet_level_count - 1, so the list has to be open by now.
        sheet_levels[sheet_level_count - 1].callback(e);
        (void)text_view_picture(3);
        // The clock stops here, so the check and the Escape below cost nothing in the result.
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Exactly one level also shows that the Escape of the round before closed its list; a list
        // left open would make the count 2 in the second round.
        if (catalog_list_sort_mode() != kGlassSortVd || sheet_level_count != 1) {
            std::printf("the list did not open sorted by vd\n");
            return 1;
        }
        main_state = 110;  // Escape: no glass is assigned
        act_on_main_state();
    }
    const double ms = total / rounds;
    std::printf("catalog list of %d glasses opened, sorted by vd and written: %.3f ms (bar %.0f ms)\n",
                glass_catalogs[largest].count, ms, kBarMs);
    release_lens();
    return ms <= kBarMs ? 0 : 1;
}
