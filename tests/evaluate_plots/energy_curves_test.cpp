// The energy and transfer-function curves typed as a user types them, compared with the text
// reports of the same ray set, with the geometric blur of a defocused perfect mirror, and with the
// markers the picture itself holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/command/stroke_font_file.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/player.h"
#include "framework/windows/window_records.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/energy_curves.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_data.h"
#include "platform/raster.h"
#include "tests/evaluate_plots/display_items.h"
#include "tests/evaluate_plots/curve_plots.h"

namespace vr {
namespace {

using test::DisplayItem;

class EnergyCurves : public test::CurvePlots {};

// The smooth radial curve is the radial energy table at its fractions; on a defocused perfect
// mirror the rays fill a disc of radius dz tan u, so the fraction F lies inside R sqrt(F).
TEST_F(EnergyCurves, RadialEnergyEqualsTheTableAndTheDefocusedDisc)
{
    paraboloid(64);
    ASSERT_EQ(run("radial_energy 0.05 0.2"), 0) << take_output();
    const auto table = numeric_rows(take_output(), 2);
    ASSERT_EQ(table.size(), 20u);
    ASSERT_EQ(run("plot_rad_energy_dist geo smo 0.2 20 0 5"), 0) << take_output();
    const AnalysisPlotTrace t = analysis_plot_trace();
    ASSERT_EQ(t.row, 866);
    ASSERT_EQ(t.curves.size(), 1u);
    const std::vector<double>& radii = t.curves[0].first;
    ASSERT_EQ(radii.size(), 21u);
    EXPECT_EQ(radii[0], 0);
    const double h = 10, f = 100, sag = h * h / (4 * f);
    const double blur = 0.2 * h / (f - sag);
    for (int j = 1; j <= 20; ++j) {
        const auto& row = table[std::size_t(j - 1)];
        EXPECT_NEAR(row[0], j / 20.0, 1e-9);
        EXPECT_NEAR(radii[std::size_t(j)], row[1], 5.01e-7) << "fraction " << row[0];
        EXPECT_NEAR(radii[std::size_t(j)], blur * std::sqrt(j / 20.0), 0.01 * blur * std::sqrt(j / 20.0)) << j;
    }
    // The automatic scale is the nice value above the farthest ray: 0.05 for a 0.02 disc.
    EXPECT_NEAR(t.scale, 0.05, 1e-12);
    // Marker 5 on every fifth sample, at (radius / scale, fraction) in the unit box.
    const auto markers = test::items_of(test::display_items(*gfx.ctx), DisplayItem::Marker);
    ASSERT_EQ(markers.size(), 5u);
    set_plot_world(-0.2, 1.15, -0.2, 1.3, 0);
    for (int k = 0; k < 5; ++k) {
        const int j = 5 * k;
        const DevicePoint d = world_to_device(radii[std::size_t(j)] / t.scale, j / 20.0);
        EXPECT_EQ(markers[std::size_t(k)].x, d.x) << j;
        EXPECT_EQ(markers[std::size_t(k)].y, d.y) << j;
        EXPECT_EQ(markers[std::size_t(k)].symbol, 5);
    }
    EXPECT_EQ(gfx.ctx->recorded_row, 905);
    EXPECT_EQ(gfx.ctx->title_suffix, "Geometrical Energy Distribution");
    snapshot("evaluate_radial_energy");

    // The ensquared curve is the square energy table; the exact form runs through every ray.
    ASSERT_EQ(run("square_energy 0.1 0.2"), 0) << take_output();
    const auto square = numeric_rows(take_output(), 2);
    ASSERT_EQ(square.size(), 10u);
    ASSERT_EQ(run("plot_sq_energy_dist smo 0.2 10 0"), 0) << take_output();
    const std::vector<double> widths = analysis_plot_trace().curves.at(0).first;
    ASSERT_EQ(widths.size(), 11u);
    for (int j = 1; j <= 10; ++j) EXPECT_NEAR(widths[std::size_t(j)], square[std::size_t(j - 1)][1], 5.01e-7) << j;
    ASSERT_EQ(run("plot_sq_energy_dist ray 0.2 10 0"), 0) << take_output();
    const PlotCurveSamples every = analysis_plot_trace().curves.at(0);
    ASSERT_EQ(int(every.first.size()), ray_set_count + 1);
    EXPECT_NEAR(every.abscissa.back(), 1, 1e-12);
}

// Against frequency the y and x curves are the transfer-function report's moduli at the same
// frequencies, wave-optical near focus and geometric far from it; the diffraction-limited curve
// of a perfect image is the image's own curve.
TEST_F(EnergyCurves, TransferCurvesEqualTheReport)
{
    paraboloid(32);
    struct Case {
        double dz;
        const char* direction;
    } cases[] = {{0.002, "ydir"}, {0.002, "xdir"}, {0.3, "ydir"}};
    for (const Case& c : cases) {
        const std::string shift = std::to_string(c.dz);
        ASSERT_EQ(run("plot_transfer_function frq 0 0 " + shift + " 0 0 0 0 21 0 1"), 0) << take_output();
        const AnalysisPlotTrace t = analysis_plot_trace();
        ASSERT_EQ(t.curves.size(), 2u);
        const PlotCurveSamples& curve = t.curves[1];
        ASSERT_EQ(curve.first.size(), 21u);
        std::ostringstream line;
        line.precision(17);
        line << "transfer_function 0 0 0 " << c.direction << " " << t.scale << " " << t.scale / 20 << " " << c.dz;
        ASSERT_EQ(run(line.str()), 0) << take_output();
        const std::string report = take_output();
        const auto rows = numeric_rows(report, 3);
        ASSERT_EQ(rows.size(), 21u) << line.str() << "\n" << report;
        const std::vector<double>& v = std::string(c.direction) == "ydir" ? curve.first : curve.second;
        for (std::size_t i = 0; i < 21; ++i) {
            EXPECT_NEAR(rows[i][1], curve.abscissa[i], 1e-6 * t.scale) << i;
            EXPECT_NEAR(v[i], rows[i][2], 5.01e-7) << c.dz << " " << c.direction << " frequency " << rows[i][1];
        }
        EXPECT_NEAR(v[0], 1, 1e-9);
        if (c.dz < 0.01) {
            // Nearly perfect: the limit curve lies on or above the image's.
            ASSERT_EQ(t.curves[0].wavelength, -1);
            for (std::size_t i = 0; i < 21; ++i) EXPECT_GE(t.curves[0].first[i] + 1e-9, v[i]) << i;
        }
    }
    EXPECT_EQ(gfx.ctx->recorded_row, 878);
    EXPECT_EQ(gfx.ctx->title_suffix, "Transfer Function");
    snapshot("evaluate_transfer_function");
}

// A perfect mirror through focus: the curve falls off equally on both sides of its focus.
TEST_F(EnergyCurves, ThroughFocusOfAPerfectImageIsSymmetric)
{
    paraboloid(32);
    ASSERT_EQ(run("plot_transfer_function thf 0 0 0 50 0 0 0 0 9 0"), 0) << take_output();
    const AnalysisPlotTrace t = analysis_plot_trace();
    ASSERT_EQ(t.curves.size(), 1u);
    const PlotCurveSamples& c = t.curves[0];
    ASSERT_EQ(c.first.size(), 9u);
    EXPECT_NEAR(c.abscissa.front(), -t.scale, 1e-12);
    EXPECT_NEAR(c.abscissa.back(), t.scale, 1e-12);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.first[i], c.first[8 - i], 2e-4) << i;
        EXPECT_LT(c.first[i], c.first[4]) << i;
    }
    // At best focus the modulus of a perfect f/5 image at 50 cycles/mm (cutoff 400 at 0.5 um).
    const double s = 50 * 0.5e-3 * 5;
    EXPECT_NEAR(c.first[4], 2 / M_PI * (std::acos(s) - s * std::sqrt(1 - s * s)), 2e-3);
    snapshot("evaluate_through_focus");
}

// Bad arguments are refused with a message naming them, before anything is traced or drawn;
// a recorded window hands its cells over without the argument records' checks.
TEST_F(EnergyCurves, BadArgumentsAreRefusedAndNothingIsDrawn)
{
    paraboloid(16);
    const char* const lines[][2] = {
        {"plot_rad_energy_dist geo smo 0 10001", "number of radii"},
        {"plot_rad_energy_dist dif smo 0 10 0 1 0 0 0 513", "number of samples"},
        {"plot_sq_energy_dist smo 0 20000", "number of half-widths"},
        {"plot_transfer_function frq 0 0 0 0 0 0 0 10001", "number of frequencies"},
        {"plot_transfer_function thf 0 0 0 0 0 0 0 0 10001", "number of focus positions"},
    };
    for (const auto& c : lines) {
        clear_graphics(1);
        const int before = gfx.ctx->dl_end;
        EXPECT_NE(run(c[0]), 0) << c[0];
        EXPECT_NE(take_output().find(c[1]), std::string::npos) << c[0];
        EXPECT_EQ(gfx.ctx->dl_end, before) << c[0];
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int row;
        std::vector<double> values;
        std::vector<int> ints;  // positions of the int cells
        const char* named;
    } cases[] = {{866, {0, 0, nan, 10, 0, 1, 0, 0, 0, 24}, {0, 1, 3, 5, 6, 7, 8, 9}, "focus shift"},
                 {866, {0, 0, 0, 10, INFINITY, 1, 0, 0, 0, 24}, {0, 1, 3, 5, 6, 7, 8, 9}, "full scale"},
                 {867, {0, 0, 10, -INFINITY}, {0, 2}, "full scale"},
                 {868, {0, 0, 0, nan, 0, 0, 0, 1, 21, 7, 0}, {0, 1, 2, 7, 8, 9, 10}, "focus shift"},
                 {868, {1, 0, 0, 0, 0, 0, INFINITY, 1, 21, 7, 0}, {0, 1, 2, 7, 8, 9, 10}, "focus range"}};
    clear_graphics(1);
    const int before = gfx.ctx->dl_end;
    for (const Case& c : cases) {
        std::vector<ArgumentCell> cells(c.values.size());
        std::vector<ArgumentCell*> p;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const bool is_int = std::find(c.ints.begin(), c.ints.end(), int(i)) != c.ints.end();
            cells[i].type = is_int ? 1 : 2;
            if (is_int) cells[i].value.i = int(c.values[i]);
            else cells[i].value.r = c.values[i];
            p.push_back(&cells[i]);
        }
        arg_vector = p.data();
        arg_count = int(p.size());
        current_command = c.row;
        EXPECT_EQ(energy_mtf_plot(), kShownMessage) << c.named;
        EXPECT_NE(std::string(message_buffer()).find(c.named), std::string::npos) << message_buffer();
        arg_vector = nullptr;
        arg_count = 0;
    }
    EXPECT_EQ(gfx.ctx->dl_end, before);
    // A locked window refuses every curve.
    set_graphics_window_lock(1, gfx.current);
    for (const char* plot : {"plot_rad_energy_dist", "plot_sq_energy_dist", "plot_transfer_function"}) {
        take_output();
        EXPECT_NE(run(plot), 0) << plot;
        EXPECT_NE(take_output().find("is locked"), std::string::npos) << plot;
    }
    set_graphics_window_lock(0, gfx.current);
    // A polychromatic curve needs a polychromatic ray set.
    run_all({"wv 0.5 0.6"});
    EXPECT_NE(run("plot_transfer_function frq 0 5"), 0);
    EXPECT_NE(take_output().find("wavelength"), std::string::npos);
    current_spot_conditions().polychromatic = 0;
    invalidate_ray_set();
    EXPECT_NE(run("plot_transfer_function frq 1"), 0);
    EXPECT_NE(take_output().find("polychromatic ray set"), std::string::npos);
}

}  // namespace
}  // namespace vr
