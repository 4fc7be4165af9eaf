// One value event on the lens data sheet of a 200-surface lens: the entrance beam radius typed
// into its cell, lens setup, every row written again and the sheet painted. Prints the time per
// event beside the bar.
#include <chrono>
#include <cstdio>

#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/sheet_hooks.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "optics/lens/glass_catalog.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/sheets/lens_sheet.h"
#include "platform/files.h"

using namespace vr;

namespace {
constexpr int kSurfaces = 200;
constexpr double kBarMs = 10.0;
}  // namespace

// A synthetic lens is built, its sheet is opened once outside the clock, and the same cell is then
// edited repeatedly. The exit code is 0 only when the sheet opened, the last typed value reached
// the lens and the mean time is within kBarMs.
int main()
{
    const auto temp = pf::private_temp_directory();
    set_glass_catalog_folders("/nonexistent", temp ? *temp : "/tmp");
    // The limit has to cover the image at surface 201 as well as the 200 surfaces before it.
    lens_services.max_surfaces = 250;
    lens_services.max_wavelengths = 25;
    if (allocate_lens() != 0) return 1;
    new_lens();
    // The records hold pointers to these two shared tables, which is why they are static and not
    // rebuilt per surface.
    static double glass[25], air[25];
    for (int k = 0; k < 25; ++k) glass[k] = 1.6, air[k] = 1.0;
    lens.image_surface = kSurfaces + 1;
    for (int s = 0; s <= kSurfaces + 1; ++s) {
        SurfaceRecord& r = surface_table[s];
        const bool in_glass = s >= 1 && s <= kSurfaces && s % 2 == 1;
        r.index_table = in_glass ? glass : air;
        r.medium_kind = in_glass ? kMediumCatalogGlass : kMediumAir;
        if (s >= 1 && s <= kSurfaces) {
            r.curvature = (s % 2 ? 1.0 : -1.0) / (200.0 + s);
            r.thickness = in_glass ? 2.0 : 0.5;
        }
    }
    glass_resolve_needed = 0;
    lens.entrance_beam_radius = 5;

    init_text_views();
    main_loop_running = true;
    // The paint and sheet hooks are connected before the sheet opens, since the sheet is served
    // and painted through them.
    text_view_hooks.paint_sheet = paint_sheet_view;
    sheet_hooks.level_count = sheet_level_count_now;
    sheet_hooks.serve_state = serve_sheet_state;
    open_spreadsheet(surface_sheet_callback, 30, 1);
    // The cursor is placed on the beam radius cell once; no later step moves it explicitly, so the
    // edits in the loop rely on it staying there.
    set_spreadsheet_cursor(kFieldEntranceBeam, 0, 0);
    act_on_main_state();
    // An empty or partly written sheet would make the events look fast, so the row count is
    // checked before timing starts.
    if (sheet_level_count != 1 || text_views[3].count < kSurfaces) {
        std::printf("the lens sheet did not open with its rows (%d levels, %d rows)\n", sheet_level_count,
                    text_views[3].count);
        return 1;
    }
    const int rounds = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        // The typed values cycle through 5, 6, 7, 8 and 9, so each event after the first changes
        // the radius, also when the cycle wraps from 9 to 5.
        set_current_cell_real(5.0 + (i % 5));
        // The value is first put into the cell, then accepted, and the main state is then served;
        // the picture is taken last so that painting is part of the event.
        edit_or_accept_cell(0);
        act_on_main_state();
        (void)text_view_picture(3);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
    // The last round has i = 49, and 49 % 5 is 4, so the radius must be 9. Small whole numbers are
    // exact in doubles, which makes the direct comparison valid.
    if (lens.entrance_beam_radius != 5.0 + ((rounds - 1) % 5)) {
        std::printf("the value events did not reach the lens (beam radius %g)\n", lens.entrance_beam_radius);
        return 1;
    }
    std::printf("value event on the lens sheet of %d surfaces, setup, rows written and painted: %.3f ms (bar %.0f ms)\n",
                kSurfaces, ms, kBarMs);
    release_lens();
    return ms <= kBarMs ? 0 : 1;
}
