// The wavefront character map and grid: the character of a step count, the grid's RMS and P-V
// against the ray set's wavefront statistics, and the map as the picture holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/wavefront_plot.h"
#include "tests/evaluate_plots/curve_plots.h"
#include "tests/evaluate_plots/display_items.h"

namespace vr {
namespace {

using test::DisplayItem;

class WavefrontPlot : public test::CurvePlots {
protected:
    // The f/5 paraboloid one degree off axis: coma and astigmatism, mirror-symmetric in x.
    void comatic(int divisions)
    {
        run_all({"len new", "ebr 10", "ang 1", "wv 0.5", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
        ASSERT_EQ(run("sdad " + std::to_string(divisions)), 0) << take_output();
        ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0"), 0) << take_output();
        take_output();
        ASSERT_EQ(require_ray_set(), 0);
    }
};

// Codes run on from "9": ten steps are ":", twelve "<" in pen 5.
TEST_F(WavefrontPlot, StepCountsGiveDigitsLettersAndPens)
{
    struct Case {
        double v;
        char ch;
        int pen;
    } cases[] = {{1.5, '2', 3}, {-1.5, 'B', 3}, {0.49, '0', 1}, {-0.49, '0', 1}, {10, ':', 3}, {12, '<', 5}, {-1, 'A', 2}, {8.4, '8', 1}};
    for (const Case& c : cases) {
        char ch = 0;
        int pen = 0;
        wavefront_map_character(c.v, ch, pen);
        EXPECT_EQ(ch, c.ch) << c.v;
        EXPECT_EQ(pen, c.pen) << c.v;
    }
}

// The grid holds the same path differences the title block's statistics sum: its RMS and P-V
// agree for every reference mode, and the shifts it reports are the ones it used.
TEST_F(WavefrontPlot, GridAgreesWithTheWavefrontStatistics)
{
    comatic(32);
    const int n = 32;
    for (int mode : {0, 1, 2}) {
        std::vector<std::vector<double>> grid(std::size_t(2 * n), std::vector<double>(std::size_t(n), 1e20));
        double lo = 0, hi = 0, b = 0, a = mode == 2 ? -0.002 : 0, c = 0.01, pv = 0, ratio = 0, rms = 0;
        // The statistics take the shifts before the reference sphere moves them with the focus.
        double a0 = a, b0 = b, c0 = c;
        if (mode == 0) fit_reference_tilt(0, a0, b0, c0);
        if (mode == 1) fit_reference_tilt_focus(0, a0, b0, c0, false);
        ASSERT_EQ(build_wavefront_grid(0, n, mode, n, grid, lo, hi, b, a, c, pv, ratio, rms), 0);
        EXPECT_NEAR(c, c0, 1e-12);
        const WavefrontStatistics st = ray_set_wavefront_statistics(c0, a0, b0, 0);
        EXPECT_NEAR(rms, st.rms, 1e-9 * std::max(1.0, st.rms)) << "mode " << mode;
        EXPECT_NEAR(pv, st.pv, 1e-9 * std::max(1.0, st.pv)) << "mode " << mode;
        EXPECT_GT(rms, 0);
        EXPECT_NEAR(ratio, 1, 0.02);
        // Only the patch's rows are written; every cell holds a value of the wavefront's range.
        int filled = 0;
        for (int i = 0; i < 2 * n; ++i)
            for (double v : grid[std::size_t(i)])
                if (v < 1e20) {
                    EXPECT_GE(i, n);
                    EXPECT_GE(v, lo - 1e-15);
                    EXPECT_LE(v, hi + 1e-15);
                    ++filled;
                }
        EXPECT_GE(filled, ray_set_count);
    }
}

// The map draws one character per ray (two with mirror symmetry); with increment 0 the
// increment is an eighth of P-V, so the characters span eight steps.
TEST_F(WavefrontPlot, MapDrawsEveryRayOverEightSteps)
{
    comatic(16);
    set_pref_flag(kPrefGraphicsLabels, 0);
    set_pref_flag(kPrefGraphicsAxes, 0);
    ASSERT_EQ(run("plot_wavefront map 0 0 0"), 0) << take_output();
    const auto texts = test::items_of(test::display_items(*gfx.ctx), DisplayItem::Text);
    EXPECT_EQ(int(texts.size()), ray_set_count * (ray_set_mirror ? 2 : 1));
    int lo = 1000, hi = -1000;
    for (const DisplayItem& t : texts) {
        ASSERT_EQ(t.text.size(), 1u);
        const int ch = (unsigned char)t.text[0];
        const int m = ch >= 65 ? 64 - ch : ch - 48;
        lo = std::min(lo, m);
        hi = std::max(hi, m);
        EXPECT_EQ(t.pen, std::abs(m) % 8 + 1) << t.text;
    }
    EXPECT_GE(hi - lo, 7);
    EXPECT_LE(hi - lo, 9);
    EXPECT_EQ(gfx.ctx->recorded_row, 879);
    EXPECT_EQ(gfx.ctx->title_suffix, "Wavefront");
    set_pref_flag(kPrefGraphicsLabels, 1);
    set_pref_flag(kPrefGraphicsAxes, 1);
    ASSERT_EQ(run("plot_wavefront map 0 0 0"), 0) << take_output();
    snapshot("evaluate_wavefront_map");
}

TEST_F(WavefrontPlot, BadArgumentsAreRefusedAndNothingIsDrawn)
{
    comatic(8);
    clear_graphics(1);
    const int before = gfx.ctx->dl_end;
    EXPECT_NE(run("plot_wavefront map 5"), 0);
    { const std::string o = take_output(); EXPECT_NE(o.find("Wavelength 5 has no rays"), std::string::npos) << o; }
    EXPECT_NE(run("plot_wavefront con none py 0 0 0 513"), 0);
    { const std::string o = take_output(); EXPECT_NE(o.find("grid size"), std::string::npos) << o; }
    EXPECT_EQ(gfx.ctx->dl_end, before);
    // A recorded window's cells are not checked on the way in.
    ArgumentCell cells[7];
    ArgumentCell* p[7];
    for (int i = 0; i < 7; ++i) {
        cells[i].type = i >= 4 && i <= 5 ? 2 : 1;
        cells[i].value.i = 0;
        if (cells[i].type == 2) cells[i].value.r = i == 5 ? std::numeric_limits<double>::quiet_NaN() : 0;
        p[i] = &cells[i];
    }
    arg_vector = p;
    arg_count = 7;
    current_command = kRowWavefrontPlot;
    EXPECT_EQ(wavefront_plot_command(), kShownMessage);
    EXPECT_NE(std::string(message_buffer()).find("focus shift"), std::string::npos) << message_buffer();
    arg_vector = nullptr;
    arg_count = 0;
    EXPECT_EQ(gfx.ctx->dl_end, before);
    set_graphics_window_lock(1, gfx.current);
    EXPECT_NE(run("plot_wavefront map"), 0);
    EXPECT_NE(take_output().find("is locked"), std::string::npos);
    set_graphics_window_lock(0, gfx.current);
}

}  // namespace
}  // namespace vr
