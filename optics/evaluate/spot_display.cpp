// The spot display: the ray set's rays at a focus shift, one pen (and optionally one marker
// symbol) per wavelength, with the Airy circle when the conditions ask for it and it fits.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

// Draws the spot picture in scaled coordinates, where the chosen scale lies at 1. The plot checks
// its arguments, makes sure of a window and a ray set, and reserves its buffers before it starts
// recording. It then settles the scale, with spot_scale_extent supplying the automatic one, and
// draws the frame, the rays wavelength by wavelength and last the Airy circle.
constexpr int kRowSpotFront = 876;

// The position kinds of the command and of ray_position_at_focus.
int focus_kind(int position_kind)
{
    // The command's kinds 0 and 1 pass through unchanged, and its kind 2 becomes 5.
    return position_kind == 0 ? 0 : position_kind == 1 ? 1 : 5;
}

}  // namespace

// Finds the largest |x| or |y| over the rays: points (0.3, -0.5) and (-0.2, 0.1) give 0.5, and an
// empty set gives 0. The position kind comes from argument 0, so the caller's argument vector must
// be in place. Mirrored rays need no pass of their own, since |-x| equals |x|.
void spot_scale_extent(double& extent, double dz)
{
    const int kind = focus_kind(arg_int(0));
    extent = 0;
    for (int i = 0; i < ray_set_count; ++i) {
        double x = 0, y = 0;
        ray_position_at_focus(kind, i, x, y, dz);
        extent = std::max({extent, std::fabs(x), std::fabs(y)});
    }
}

int spot_display_plot()
{
    if (int r = check_int_range(0, "position kind", 0, 2)) return r;
    if (int r = check_finite(2, "focus shift")) return r;
    if (int r = check_finite(3, "scale")) return r;
    const int position = arg_int(0);
    const bool markers = arg_int(1) != 0;
    const double dz = arg_real(2), scale_arg = arg_real(3);
    if (gfx.current == 0 && open_graphics_window(1, 0, 0, 0, 0) < 0) return kMessageLocked;
    if (graphics_window_locked()) return kMessageLocked;
    if (const int e = require_ray_set()) return e;
    // A mirrored set draws two points per ray, so 200 rays need room for 400. Reserving the total
    // here means the push_backs in the loop never reallocate.
    const int stored = ray_set_count * (ray_set_mirror ? 2 : 1);
    std::vector<double> xs, ys;
    try {
        xs.reserve(std::size_t(stored));
        ys.reserve(std::size_t(stored));
    } catch (const std::bad_alloc&) {
        return kMsgPlotNoMemory;
    }
    AnalysisRecord record;
    record.begin();

    const bool airy_shown = lens.spot_conditions && lens.spot_conditions->show_airy_disk;
    // With an empty table the clamp yields index 0, which the next line avoids reading.
    const int ref_w = std::clamp(ray_set_wavelength, 0, std::max(0, int(wavelength_airy_radius.size()) - 1));
    const double airy = wavelength_airy_radius.empty() ? 0 : wavelength_airy_radius[std::size_t(ref_w)];
    double scale;
    // Only a positive scale is taken as given and stored as a preference; zero or a negative one
    // selects the automatic scale.
    if (scale_arg > 0) {
        scale = scale_arg;
        set_pref_real(kPrefGraphicsCurrentScale, scale);
    } else {
        double extent = 0;
        spot_scale_extent(extent, dz);
        if (airy_shown) extent = std::max(extent, airy);
        scale = plot_scale_nice(extent, 1);
    }
    analysis_plot_frame(dz, 0, 0, scale, position == 2 ? -1 : 0);
    // A scale of 0.02 gives 50, which puts a ray at 0.01 halfway to the edge. A vanishing scale
    // falls back to 1 to avoid dividing by zero.
    const double inv = std::fabs(scale) < 1e-40 ? 1 : 1 / scale;
    const int kind = focus_kind(position);
    const int wavelengths = std::max(1, int(wavelength_ray_counts.size()));
    for (int w = 0; w < wavelengths; ++w) {
        bool any = false;
        xs.clear();
        ys.clear();
        for (int i = 0; i < ray_set_count; ++i) {
            if (ray_set[std::size_t(i)].wavelength != w) continue;
            any = true;
            double x = 0, y = 0;
            ray_position_at_focus(kind, i, x, y, dz);
            xs.push_back(x * inv);
            ys.push_back(y * inv);
            if (ray_set_mirror) {
                xs.push_back(-x * inv);
                ys.push_back(y * inv);
            }
        }
        // A wavelength without rays would otherwise pass empty arrays to draw_markers.
        if (!any) continue;
        set_pen(-1);
        draw_markers(xs.data(), ys.data(), int(xs.size()), markers ? curve_marker_symbol(w + 1) : 0, plot_marker_size());
    }
    if (airy_shown) {
        const double r = airy * inv;
        // A circle larger than the frame is left out. The table must reach index 450, because the
        // cosine is read 90 entries ahead of the sine.
        if (r <= 1 && degree_sine_table.size() >= 451) {
            double cx[361], cy[361];
            for (int i = 0; i <= 360; ++i) {
                // Uses cos(a) = sin(a + 90): at i = 0 the point is (r, 0), and i = 360 returns
                // there to close the circle.
                cx[i] = r * degree_sine_table[std::size_t(i + 90)];
                cy[i] = r * degree_sine_table[std::size_t(i)];
            }
            set_pen(1);
            draw_polyline(cx, cy, 361, 0);
        }
    }
    end_picture(0);
    record.finish(kRowSpotFront, 10, {{0, 1}, {1, position == 1 ? 1 : 0}, {3, markers ? 1 : 0}},
                  {{6, dz}, {9, scale_arg}}, "Spot Display");
    return 0;
}

}  // namespace vr
