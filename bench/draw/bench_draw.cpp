// The wireframe drawing and the DXF export of a 40-surface lens (twenty thick meniscus
// elements, DLPP 41), in elevation and 3-D wireframe, and its solid views: the hidden-line view
// with 3 rings and 4 spokes (and 7 and 12, printed) and the shaded OpenGL view after its first
// frame, each figure beside its bar.
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/windows/graphics_windows.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"

using namespace vr;

namespace {

// Owns the index rows that the surface records point at through raw pointers, so it must outlive
// the lens and must not be resized once the pointers are set.
std::vector<std::vector<double>> index_tables;

void build_lens()
{
    lens_services.max_surfaces = 45;
    lens_services.max_wavelengths = 6;
    lens_services.default_draw_conditions = default_draw_conditions;
    allocate_lens();
    new_lens();
    // One row for each surface 0 to 45 and one entry for each of the six wavelengths; 1.0 stands
    // for air until a front surface overwrites its row with glass.
    index_tables.assign(46, std::vector<double>(6, 1.0));
    surface_table[0].thickness = 1e20;
    // Odd surfaces are element fronts, with 4 of glass behind them, and even ones are backs, with
    // 2 of air. Surfaces 1 and 2 thus make the first element, 39 and 40 the twentieth.
    for (int s = 1; s <= 40; ++s) {
        SurfaceRecord& r = surface_table[s];
        const bool front = s % 2 == 1;
        r.curvature = front ? 1.0 / 60 : 1.0 / 90;
        r.thickness = front ? 4 : 2;
        r.aperture_radius = 12;
        if (front) {
            std::fill(index_tables[std::size_t(s)].begin(), index_tables[std::size_t(s)].end(), 1.6);
            r.medium_kind = kMediumCatalogGlass;
        }
    }
    for (int s = 0; s <= 41; ++s) surface_table[s].index_table = index_tables[std::size_t(s)].data();
    lens.image_surface = 41;
    lens.entrance_beam_radius = 5;
    glass_resolve_needed = 0;
    lens_setup();
}

// Calls the command handler directly, with its arguments laid out in the global argument vector,
// and returns the mean time of a call in milliseconds, not the best. The vector points at locals
// of this function, so every call fills it again.
double run(int type, bool dxf, int repeats)
{
    ArgumentCell cells[6] = {};
    ArgumentCell* vec[6];
    for (int i = 0; i < 6; ++i) vec[i] = &cells[i], cells[i].type = 1;
    cells[0].value.i = type;
    static char name[] = "/tmp/vorn-bench-draw.dxf";
    cells[5].type = 3;
    // The length counts the terminating zero: the 24 characters of the path give 25.
    cells[5].length = std::int16_t(std::strlen(name) + 1);
    cells[5].value.p = name;
    arg_vector = vec;
    // A drawing takes the view type alone; an export takes all six cells, with the file name last
    // and the four between left at integer 0.
    arg_count = dxf ? 6 : 1;
    current_command = dxf ? kRowExportDxf : kRowDrawLens;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < repeats; ++k) dxf ? export_dxf() : draw_lens_command();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count() / repeats;
}

}  // namespace

int main()
{
    // One rasterizer thread, as the figures were measured.
    setenv("LP_NUM_THREADS", "1", 0);
    build_lens();
    open_graphics_window(1, 0, 0, 0, 0);
    bool ok = true;
    for (int type : {1, 5}) {
        const char* view = type == 1 ? "elevation" : "3-D wireframe";
        const double draw_ms = run(type, false, 20);
        const double dxf_ms = run(type, true, 20);
        std::printf("%-14s drawing %7.3f ms  (bar 20 ms)   DXF export %7.3f ms  (bar 50 ms)\n", view, draw_ms, dxf_ms);
        ok = ok && draw_ms <= 20 && dxf_ms <= 50;
    }
    // A reference into the lens itself, so the ring and spoke counts set below reach the next
    // drawing.
    DrawConditions& dc = *lens.draw_conditions;
    for (const auto& [rings, spokes] : {std::pair{3, 4}, std::pair{7, 12}}) {
        dc.rings = rings, dc.spokes = spokes;
        const double ms = run(4, false, rings == 3 ? 10 : 3);
        const bool barred = rings == 3;
        std::printf("hidden lines   DLRI %d DLSP %-2d %7.3f ms  %s  (%d facets, %d edges drawn)\n", rings, spokes, ms,
                    barred ? "(bar 100 ms)" : "(printed)   ", facet_model.face_count, rendered_edge_count());
        // The finer 7 by 12 model is timed and printed but cannot fail the benchmark.
        if (barred) ok = ok && ms <= 100;
    }
    // The loop above left 7 rings and 12 spokes behind.
    dc.rings = 3, dc.spokes = 4;
    run(12, false, 1);  // the first frame compiles the shaders
    const double shaded_ms = run(12, false, 10);
    std::printf("shaded view    DLRI 3 DLSP 4  %7.3f ms  (bar 50 ms after the first frame, %d triangles)\n", shaded_ms,
                rendered_triangle_count());
    ok = ok && shaded_ms <= 50;
    std::remove("/tmp/vorn-bench-draw.dxf");
    return ok ? 0 : 1;
}
