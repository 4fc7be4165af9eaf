// The point-spread pictures and patches: sizes of the patches, the written-back cells of the grid
// pictures against the intensity they sample and against the Airy pattern of a perfect mirror,
// the profiles' 1/e^2 widths against Gaussian focusing, the energy and line-spread curves against
// the text reports, and the multi plot against single patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/psf_measures.h"
#include "optics/evaluate/psf_plots.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "optics/evaluate/spread_plots.h"
#include "optics/lens/lens_data.h"
#include "tests/evaluate_plots/curve_plots.h"
#include "tests/evaluate_plots/display_items.h"

namespace vr {
namespace {

using test::DisplayItem;

// Argument cells for a handler run as a recorded window would run it: int and real scalars and
// real arrays, with the running command's row.
class Cells {
public:
    Cells& i(int v)
    {
        ArgumentCell c;
        c.type = 1;
        c.value.i = v;
        cells_.push_back(c);
        return *this;
    }
    Cells& r(double v)
    {
        ArgumentCell c;
        c.type = 2;
        c.value.r = v;
        cells_.push_back(c);
        return *this;
    }
    Cells& array(std::vector<double> values)
    {
        arrays_.push_back(std::make_unique<std::vector<double>>(std::move(values)));
        ArgumentCell c;
        c.type = 2;
        c.length = std::int16_t(arrays_.back()->size());
        c.value.p = arrays_.back()->data();
        cells_.push_back(c);
        return *this;
    }
    int run(int row, int (*handler)())
    {
        pointers_.clear();
        for (ArgumentCell& c : cells_) pointers_.push_back(&c);
        arg_vector = pointers_.data();
        arg_count = int(pointers_.size());
        current_command = row;
        return handler();
    }
    double real(int k) const { return cells_[std::size_t(k)].value.r; }
    const std::vector<double>* find(int k) const
    {
        for (const auto& a : arrays_)
            if (a->data() == cells_[std::size_t(k)].value.p) return a.get();
        return nullptr;
    }

private:
    std::vector<ArgumentCell> cells_;
    std::vector<ArgumentCell*> pointers_;
    std::vector<std::unique_ptr<std::vector<double>>> arrays_;
};

class PsfPlots : public test::CurvePlots {
protected:
    // A paraboloid of focal length f at its focus, entrance beam radius 10, lambda 0.5 um.
    void mirror(double f, int divisions)
    {
        run_all({"len new", "ebr 10", "ang 0", "wv 0.5", "nxt", "rd " + std::to_string(-2 * f), "cc -1", "rfl",
                 "th " + std::to_string(-f), "nxt", "end 2"});
        ASSERT_EQ(run("sdad " + std::to_string(divisions)), 0) << take_output();
        ASSERT_EQ(run("ref_ray_trace 0 0 0 0 0"), 0) << take_output();
        take_output();
    }
    // The Cooke triplet (F, d, C) at the given field.
    void triplet(double fby)
    {
        const char* sk16 = "gla tab 1.62756 1.62041 1.61727";
        run_all({"len new", "ebr 5", "ang 14", "wv 0.4861 0.5876 0.6563", "nxt", "rd 22.01359", "th 3.259", sk16,
                 "nxt", "rd -435.7602", "th 6.008", "nxt", "rd -22.21328", "th 1", "gla tab 1.63208 1.62004 1.61503",
                 "nxt", "rd 20.29192", "th 4.75", "nxt", "rd 79.68360", "th 2.952", sk16, "nxt", "rd -18.39533",
                 "th 42.2", "nxt", "end 7"});
        take_output();
        ASSERT_EQ(run("sdad 24"), 0) << take_output();
        ASSERT_EQ(run("ref_ray_trace " + std::to_string(fby) + " 0 0 0 0"), 0) << take_output();
        take_output();
    }
    static double strehl_at(int w, double x, double y, double dz)
    {
        double norm = 0, phase = 0;
        return strehl_ratio(w, false, x, y, dz, norm, phase);
    }
    static std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const DisplayItem& d : test::items_of(test::display_items(*gfx.ctx), DisplayItem::Text)) out.push_back(d.text);
        return out;
    }
    // The value after `prefix` in the first text that holds `within`.
    static double value_after(const std::string& within, const std::string& prefix)
    {
        for (const std::string& t : texts()) {
            if (t.find(within) == std::string::npos) continue;
            const auto at = t.find(prefix);
            if (at != std::string::npos) return std::strtod(t.c_str() + at + prefix.size(), nullptr);
        }
        ADD_FAILURE() << "no text with " << prefix;
        return std::nan("");
    }
};

// The patch routines' sizes: an even request is reduced to the odd count below it, a wanted width
// limits the count, and a ray-set grid is raised to even. Only the patch's own cells are written.
TEST_F(PsfPlots, PatchSizes)
{
    mirror(50, 32);
    const int N = 128;
    std::vector<double> source(std::size_t(N) * N), dest(std::size_t(N) * N, -7);
    std::vector<double*> src = grid_rows(source, N, N), dst = grid_rows(dest, N, N);
    PatchResult r;
    double size = 0;
    int points = 64;
    ASSERT_EQ(diffraction_psf_patch(0, src.data(), dst.data(), 0, 0, size, N, 0, points, r), 0);
    EXPECT_EQ(points, 63);
    const double d = size / 62;
    // The same function as the FFT routine gives, its central block turned so that row 0 is lowest.
    std::vector<double> grid;
    double spacing = 0, unit = 1;
    ASSERT_EQ(diffraction_psf(grid, spacing, unit, false, 0, N, N / 2), 0);
    EXPECT_NEAR(d, spacing, 1e-15);
    for (int t = 0; t < 63; t += 7)
        for (int c = 0; c < 63; c += 5)
            EXPECT_DOUBLE_EQ(dest[std::size_t(t) * N + std::size_t(c)], grid[std::size_t(64 + 31 - t) * N + std::size_t(64 - 31 + c)]);
    EXPECT_EQ(dest[63], -7);                        // beyond the patch's columns
    EXPECT_EQ(dest[std::size_t(63) * N], -7);       // beyond its rows
    EXPECT_NEAR(r.peak, *std::max_element(grid.begin(), grid.end()), 0);

    struct Case {
        int points;
        double size_in_steps;  // wanted size in grid steps (0: none)
        int points_out;
        double size_out_steps;
    } cases[] = {{0, 0, 127, 126}, {-3, 0, 127, 126}, {128, 0, 127, 126}, {500, 0, 127, 126}, {21, 0, 21, 20},
                 {64, 10, 11, 10}, {64, 9.4, 9, 8}, {5, 10, 5, 4}, {64, -2, 63, 62}};
    for (const Case& c : cases) {
        int p = c.points;
        double s = c.size_in_steps * d;
        ASSERT_EQ(diffraction_psf_patch(0, src.data(), dst.data(), 0, 0, s, N, 0, p, r), 0);
        EXPECT_EQ(p, c.points_out) << c.points << " " << c.size_in_steps;
        EXPECT_NEAR(s, c.size_out_steps * d, 1e-12 * d) << c.points << " " << c.size_in_steps;
    }

    // Ray set: 7 gives 8 x 8, the automatic width five Airy radii rounded by the plot-scale rule.
    std::vector<double> patch(64, -7), wide(100, -7);
    std::vector<double*> rows = grid_rows(patch, 8, 8);
    size = 0;
    ASSERT_EQ(ray_set_psf_patch(0, rows.data(), 0, 0, size, 7, r), 0);
    EXPECT_NEAR(size, 2 * plot_scale_nice(5 * wavelength_airy_radius[0], 2), 1e-15);
    EXPECT_TRUE(std::none_of(patch.begin(), patch.end(), [](double v) { return v == -7; }));
    // The centre cell [n'/2][n'/2] is the reference point; a perfect mirror peaks there at 1.
    EXPECT_NEAR(patch[4 * 8 + 4], 1, 1e-9);
    EXPECT_NEAR(r.peak, 1, 1e-9);
    std::vector<double*> wide_rows = grid_rows(wide, 10, 10);
    size = 0.01;
    ASSERT_EQ(ray_set_psf_patch(0, wide_rows.data(), 0, 0, size, 8, r), 0);
    EXPECT_EQ(size, 0.01);
    EXPECT_EQ(wide[8], -7);  // an 8 x 8 patch leaves the rest of a 10-column row alone
}

// The diffraction patch gives its centroid in lens units like its peak position and like the
// ray-set patch: the grid's centroid in steps times the step. An off-axis point of the triplet
// has coma, so the centroid is well off the reference ray.
TEST_F(PsfPlots, DiffractionPatchCentroidIsInLensUnits)
{
    triplet(1);
    const int N = 64;
    std::vector<double> source(std::size_t(N) * N), dest(std::size_t(N) * N);
    std::vector<double*> src = grid_rows(source, N, N), dst = grid_rows(dest, N, N);
    PatchResult r;
    double size = 0;
    int points = 0;
    ASSERT_EQ(diffraction_psf_patch(0, src.data(), dst.data(), 0, 1, size, N, 0, points, r), 0);
    std::vector<double> grid;
    double d = 0, unit = 1;
    ASSERT_EQ(diffraction_psf(grid, d, unit, false, 1, N, N / 2), 0);
    double cx = 0, cy = 0;
    psf_centroid(grid, cx, cy, N, points);
    ASSERT_GT(std::fabs(cy), 0.3);  // steps
    EXPECT_NEAR(r.centroid_y, cy * d, 1e-12);
    EXPECT_NEAR(r.centroid_x, cx * d, 1e-12);
    EXPECT_GT(std::fabs(r.centroid_y - cy), 0.1 * std::fabs(cy));
}

// The summed grid's written-back cells: the peak is the summed intensity at the reference point
// (1 for a perfect mirror; the defocus Strehl ratio on the set's grid otherwise), the width and
// the vertical scale as used; modes beyond 2 take the peak.
TEST_F(PsfPlots, SummedPsfPlotWritesItsResults)
{
    mirror(100, 64);
    struct Case {
        double dz;
        int mode;
        double value;
        double expected_scale;  // -1: the peak
    } cases[] = {{0, 0, 0, -1}, {0.025, 0, 0, -1}, {0.025, 1, 0, 1}, {0.025, 2, 0.5, 0.5},
                 {0.025, 2, 0, 1}, {0.025, 7, 0.5, -1}, {0.025, -1, 0.5, -1}};
    for (const Case& c : cases) {
        Cells cells;
        cells.i(0).i(0).i(0).i(0).r(0).i(31).r(c.dz).i(c.mode).r(c.value).r(-1).r(-1).r(-1).r(-1).r(-1);
        ASSERT_EQ(cells.run(7200, summed_psf_plot), 0) << message_buffer();
        double a = 0, b = 0;
        fit_reference_tilt(0, a, b, c.dz);
        const double peak = cells.real(9);
        EXPECT_NEAR(peak, strehl_at(0, b, a, c.dz), 1e-9) << c.dz;
        if (c.dz == 0) {
            EXPECT_NEAR(peak, 1, 1e-9);
        } else {
            EXPECT_NEAR(peak, 0.8106, 2e-3);  // [sin(pi W)/(pi W)]^2 at W020 0.249 on the set's grid
        }
        EXPECT_NEAR(cells.real(8), c.expected_scale < 0 ? peak : c.expected_scale, 1e-12) << c.mode;
        EXPECT_NEAR(cells.real(4), 2 * plot_scale_nice(5 * wavelength_airy_radius[0], 2), 1e-15);
        EXPECT_NEAR(cells.real(10), 0, 1e-12);
        EXPECT_NEAR(cells.real(11), 0, 1e-12);
        EXPECT_NEAR(cells.real(12), 0, 1e-9);
        EXPECT_NEAR(cells.real(13), 0, 1e-9);
        EXPECT_EQ(psf_plot_trace().n, 32);  // 31 raised to even
    }
    // The level map draws one square per cell.
    const auto draws = test::items_of(test::display_items(*gfx.ctx), DisplayItem::Move);
    EXPECT_GE(int(draws.size()), 32 * 32);
    snapshot("evaluate_summed_psf");
}

// On a perfect f/10 mirror the summed grid is the Airy pattern: the first zero at 1.22 lambda F.
TEST_F(PsfPlots, SummedPsfIsTheAiryPattern)
{
    mirror(200, 64);
    const double lambda = 0.5e-3, sinu = 10 / std::hypot(10.0, 200.0 - 100.0 / 800);
    const double zero = 0.61 * lambda / sinu;
    Cells cells;
    // 64 cells over 8 zero radii: the first zero falls on cell 8 from the centre.
    cells.i(2).i(0).i(0).i(0).r(8 * zero).i(64).r(0).i(1).r(0).r(0).r(0).r(0).r(0).r(0);
    ASSERT_EQ(cells.run(7200, summed_psf_plot), 0) << message_buffer();
    const PsfPlotTrace& t = psf_plot_trace();
    ASSERT_EQ(t.n, 64);
    auto at = [&](int j, int i) { return t.grid[std::size_t(j) * 64 + std::size_t(i)]; };
    auto airy = [&](double r) {
        const double v = 2 * M_PI / lambda * sinu * r;
        return v < 1e-12 ? 1.0 : std::pow(2 * std::cyl_bessel_j(1, v) / v, 2);
    };
    const double cell = 8 * zero / 64;
    for (int k : {0, 2, 4, 6, 8, 10, 12}) {
        EXPECT_NEAR(at(32, 32 + k), airy(k * cell), 0.01) << k;
        EXPECT_NEAR(at(32 + k, 32), airy(k * cell), 0.01) << k;
    }
    EXPECT_LT(at(32, 40), 0.003);
    EXPECT_LT(at(24, 32), 0.003);
    // The perspective's height bar shows a quarter of the unit scale; its arrow points along y.
    const std::vector<std::string> shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "0.25"), shown.end()) << ::testing::PrintToString(shown);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Y"), shown.end());
    snapshot("evaluate_summed_psf_perspective");
}

// The FFT picture of a perfect mirror peaks at 1 and plots the FFT function's own values; a
// width of 10 grid steps gives a window of 11.
TEST_F(PsfPlots, DiffPsfPlotShowsTheFftGrid)
{
    mirror(50, 32);
    Cells cells;
    cells.i(0).i(0).i(0).i(0).i(128).i(0).i(0).r(0).i(0).r(0).r(0).r(0).r(0).r(0).r(0);
    ASSERT_EQ(cells.run(898, diff_psf_plot), 0) << message_buffer();
    EXPECT_NEAR(cells.real(10), 1, 1e-9);
    EXPECT_NEAR(cells.real(7), 1, 1e-9);  // the automatic scale is the largest value
    std::vector<double> grid;
    double d = 0, unit = 1;
    ASSERT_EQ(diffraction_psf(grid, d, unit, false, 0, 128, 64), 0);
    const PsfPlotTrace& t = psf_plot_trace();
    ASSERT_EQ(t.n, 127);
    EXPECT_NEAR(cells.real(9), 126 * d, 1e-15);
    for (int j = 0; j < 127; j += 9)
        for (int i = 0; i < 127; i += 11)
            EXPECT_DOUBLE_EQ(t.grid[std::size_t(j) * 127 + std::size_t(i)], grid[std::size_t(127 - j) * 128 + std::size_t(1 + i)]);
    Cells narrow;
    narrow.i(2).i(0).i(0).i(0).i(128).i(0).i(1).r(0).i(0).r(10 * d).r(0).r(0).r(0).r(0).r(0);
    ASSERT_EQ(narrow.run(898, diff_psf_plot), 0) << message_buffer();
    EXPECT_EQ(psf_plot_trace().n, 11);
    EXPECT_NEAR(narrow.real(9), 10 * d, 1e-15);
    EXPECT_EQ(narrow.real(7), 1);
    snapshot("evaluate_diff_psf");
}

// The axis letters follow the orientation: "Y" then "X", exchanged with orientation 1.
TEST_F(PsfPlots, AxisLettersFollowTheOrientation)
{
    mirror(50, 16);
    for (int orientation : {0, 1}) {
        Cells cells;
        cells.i(0).i(orientation).i(0).i(0).i(64).i(0).i(0).r(0).i(0).r(0).r(0).r(0).r(0).r(0).r(0);
        ASSERT_EQ(cells.run(898, diff_psf_plot), 0) << message_buffer();
        std::vector<std::string> letters;
        for (const std::string& s : texts())
            if (s == "X" || s == "Y") letters.push_back(s);
        ASSERT_EQ(letters.size(), 2u);
        EXPECT_EQ(letters[0], orientation ? "X" : "Y");
        EXPECT_EQ(letters[1], orientation ? "Y" : "X");
    }
}

// The section stacks of a perfect mirror: the peak of the middle section stands 10000 / 0.6 above
// its base (the full scale is 0.6 of the vertical scale), and nothing behind it rises over it; each
// stack records the spread-function front end's row for its window.
TEST_F(PsfPlots, SpreadStacksHideWhatLiesBehindThePeak)
{
    mirror(50, 16);
    Cells sections;
    sections.i(0).i(0).i(0).r(0).i(15).r(0).r(1);
    ASSERT_EQ(sections.run(870, summed_spread_plot), 0) << message_buffer();
    {
        const std::vector<short>& h = last_spread_horizon();
        // 16 sections: the middle one (t = 0, base 5000) starts at column 9 and its sample on the
        // reference point is resampled point 32.
        ASSERT_GT(h.size(), 41u);
        EXPECT_EQ(h[41], 21667);
        EXPECT_EQ(*std::max_element(h.begin(), h.end()), 21667);
    }
    EXPECT_EQ(gfx.ctx->recorded_row, 877);
    EXPECT_NE(gfx.ctx->recorded_command.find(";summed_spread_plot "), std::string::npos) << gfx.ctx->recorded_command;
    EXPECT_EQ(gfx.ctx->title_suffix, "Spread Function");
    snapshot("evaluate_spread_sections");

    Cells fft;
    fft.i(1).i(0).i(0).i(64).i(0).i(1).r(0).i(15).r(0);
    ASSERT_EQ(fft.run(897, diff_spread_plot), 0) << message_buffer();
    const std::vector<short>& h = last_spread_horizon();
    // 15 profiles: the middle one (k 7, base 10000 * 7 / 15) starts 14 steps in; its centre is
    // resampled point 56; the automatic scale is the window's peak, 1.
    ASSERT_EQ(h.size(), 142u);
    EXPECT_EQ(h[70], 21333);
    EXPECT_EQ(*std::max_element(h.begin(), h.end()), 21333);
    EXPECT_EQ(gfx.ctx->recorded_row, 877);
    EXPECT_NE(gfx.ctx->recorded_command.find(";diff_spread_plot "), std::string::npos) << gfx.ctx->recorded_command;
    snapshot("evaluate_diff_spread");
}

// The 1/e^2 width of a sampled profile: a Gaussian exp(-2 x^2 / w^2) gives 2 w; a profile that
// stays above the level on one side gives 0.
TEST_F(PsfPlots, ProfileWidthAtOneOverESquared)
{
    struct Case {
        double w, step, centre;
        int count;
    } cases[] = {{1, 0.05, 0, 121}, {0.3, 0.01, 0.13, 201}, {2, 0.25, -1.1, 61}};
    for (const Case& c : cases) {
        std::vector<double> v(std::size_t(c.count));
        for (int i = 0; i < c.count; ++i) {
            const double x = (i - c.count / 2) * c.step - c.centre;
            v[std::size_t(i)] = 3 * std::exp(-2 * x * x / (c.w * c.w));
        }
        EXPECT_NEAR(profile_e2_width(c.count, c.step, v.data()), 2 * c.w, 0.01 * 2 * c.w) << c.w;
    }
    const double falling[] = {1, 0.9, 0.5, 0.1, 0.01};
    EXPECT_EQ(profile_e2_width(5, 1, falling), 0);
    const double tent[] = {0, 0.5, 1, 0.5, 0};
    // Crossings at 0.1353 on straight pieces: 1.7293 steps each side.
    EXPECT_NEAR(profile_e2_width(5, 2, tent), 2 * 2 * (1 + (0.5 - 0.1353352832366127) / 0.5), 1e-12);
}

// A Gaussian pupil of 1/e amplitude radius 2 mm focused by f = 200 mm: the image is a Gaussian
// of 1/e^2 intensity radius lambda f / (pi 2 mm), which the profile plot prints for y and x. Its
// x profile is symmetric on the mirror-symmetric set; without apodization no width is printed.
TEST_F(PsfPlots, ProfileWidthsOfAGaussianBeam)
{
    mirror(200, 64);
    run_all({"sdas sps", "sdgx 2", "sdgy 2"});
    take_output();
    Cells cells;
    cells.i(0).i(0).r(0).i(64).r(0).r(1);
    ASSERT_EQ(cells.run(871, summed_psf_profile_plot), 0) << message_buffer();
    ASSERT_TRUE(ray_set_apodized);
    const double expected = 0.5e-3 * 200 / (M_PI * 2);
    EXPECT_NEAR(value_after("HALF WIDTHS", "  Y "), expected, 0.01 * expected);
    EXPECT_NEAR(value_after("HALF WIDTHS", "  X "), expected, 0.01 * expected);
    const AnalysisPlotTrace& t = analysis_plot_trace();
    ASSERT_EQ(t.curves.size(), 1u);
    const std::vector<double>& x = t.curves[0].second;
    ASSERT_EQ(x.size(), 65u);  // 64 raised to odd: a sample on the reference point
    EXPECT_NEAR(t.curves[0].abscissa[32], 0, 1e-15);
    ASSERT_TRUE(ray_set_mirror);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_NEAR(x[i], x[64 - i], 1e-12) << i;
    snapshot("evaluate_psf_profiles");

    run_all({"sdas none"});
    take_output();
    ASSERT_EQ(cells.run(871, summed_psf_profile_plot), 0) << message_buffer();
    for (const std::string& s : texts()) EXPECT_EQ(s.find("HALF WIDTHS"), std::string::npos) << s;
}

// The diffraction energy curves are the energy report at the same sizes; on a perfect mirror the
// encircled energy at the first dark ring is 0.838.
TEST_F(PsfPlots, EnergyCurvesEqualTheReport)
{
    // f/10: the pupil on the reference sphere is nearly flat, as the textbook value assumes.
    mirror(200, 32);
    const double lambda = 0.5e-3, sinu = 10 / std::hypot(10.0, 200.0 - 100.0 / 800);
    const double ring = 0.61 * lambda / sinu;
    for (int row : {899, 900}) {
        const double size = 2 * ring;
        Cells cells;
        cells.i(0).i(0).i(256).i(64).i(0).r(size);
        ASSERT_EQ(cells.run(row, diff_energy_plot), 0) << message_buffer();
        const AnalysisPlotTrace t = analysis_plot_trace();
        ASSERT_EQ(t.curves.size(), 1u);
        ASSERT_EQ(t.curves[0].first.size(), 41u);
        std::ostringstream line;
        line.precision(17);
        line << (row == 899 ? "diff_encircled_energy" : "diff_ensquared_energy") << " 0 0 256 64 0 1 0 "
             << size * 0.025 << " 41";
        ASSERT_EQ(run(line.str()), 0) << take_output();
        const auto rows = numeric_rows(take_output(), 2);
        ASSERT_GE(rows.size(), 41u);
        for (std::size_t i = 0; i < 41; ++i) {
            EXPECT_NEAR(rows[i][0], t.curves[0].abscissa[i], 5.01e-7) << i;  // printed to 6 places
            EXPECT_NEAR(rows[i][1], t.curves[0].first[i], 5.01e-7) << row << " " << i;
        }
        // With 64 pupil samples on a 256 grid a ring radius spans about five steps, fine enough
        // for the grid's energy to meet 1 - J0^2 - J1^2 (coarser grids read about 2 % high).
        if (row == 899) {
            EXPECT_NEAR(t.curves[0].first[20], 0.838, 0.006);
        }
        EXPECT_EQ(gfx.ctx->recorded_row, 906);
        EXPECT_EQ(gfx.ctx->title_suffix, "Diffraction Energy Distribution");
    }
    snapshot("evaluate_diff_energy");
}

// The line-spread and knife-edge curves are the report's at its positions; on a perfect mirror
// the knife edge crosses 0.5 at the centre. Curve set 1 draws the knife edges only, solid.
TEST_F(PsfPlots, LineSpreadCurvesEqualTheReport)
{
    mirror(50, 32);
    Cells cells;
    cells.i(2).i(0).i(0).r(0.01).i(128).i(0).i(0);
    ASSERT_EQ(cells.run(902, lsf_ked_plot), 0) << message_buffer();
    const AnalysisPlotTrace t = analysis_plot_trace();
    ASSERT_EQ(t.curves.size(), 1u);
    const PlotCurveSamples& c = t.curves[0];
    ASSERT_EQ(c.first.size(), 41u);
    for (int direction : {0, 1}) {
        ASSERT_EQ(run("diff_lsf " + std::to_string(direction) + " 0 0 -0.01 0.01 41 128 64 0"), 0) << take_output();
        const auto rows = numeric_rows(take_output(), 3);
        ASSERT_EQ(rows.size(), 41u);
        const std::vector<double>& lsf = direction ? c.second : c.first;
        const std::vector<double>& ked = direction ? c.second_cross : c.first_cross;
        for (std::size_t i = 0; i < 41; ++i) {
            EXPECT_NEAR(rows[i][0], c.abscissa[i], 1e-9) << i;
            EXPECT_NEAR(rows[i][1], lsf[i], 5.01e-7) << direction << " " << i;
            EXPECT_NEAR(rows[i][2], ked[i], 5.01e-7) << direction << " " << i;
        }
        EXPECT_NEAR(ked[20], 0.5, 1e-4);
    }
    EXPECT_EQ(gfx.ctx->recorded_row, 904);
    EXPECT_EQ(gfx.ctx->title_suffix, "Diffraction LSF/KED");

    // The geometric form of a defocused perfect mirror: a uniform disc of radius R, so the
    // knife edge is 1/2 + (asin u + u sqrt(1 - u^2)) / pi at u = x / R.
    Cells geo;
    geo.i(1).r(0).r(0).r(0.2).i(0);
    ASSERT_EQ(geo.run(901, lsf_ked_plot), 0) << message_buffer();
    const AnalysisPlotTrace g = analysis_plot_trace();
    ASSERT_TRUE(g.curves[0].first.empty());
    const double R = 0.2 * std::tan(2 * std::atan(0.1));
    for (std::size_t i = 0; i < 41; ++i) {
        const double u = std::clamp(g.curves[0].abscissa[i] / R, -1.0, 1.0);
        EXPECT_NEAR(g.curves[0].first_cross[i], 0.5 + (std::asin(u) + u * std::sqrt(1 - u * u)) / M_PI, 0.03) << i;
    }
    for (const DisplayItem& d : test::display_items(*gfx.ctx)) EXPECT_EQ(d.style, 0);
    EXPECT_EQ(gfx.ctx->recorded_row, 903);
    snapshot("evaluate_geo_ked");
}

// Three points of the triplet side by side with a common scale: each patch and its results are
// the single-point patch of that point; the entries are taken in reverse order.
TEST_F(PsfPlots, MultiPlotEqualsSinglePatches)
{
    triplet(0);
    const std::vector<double> ys = {0, 0.7, 1};
    for (int method : {0, 1}) {
        Cells cells;
        cells.i(0).i(2).i(3).array({0, 0, 0}).array(ys).array({0, 1, 2}).array({0, 0, 0}).array({0, 0, 0})
            .array({0, 0, 0}).array({0, 0, 0}).i(0).r(0).r(0).i(method).i(64).i(0).i(31).i(16).r(0)
            .array({0, 0, 0}).array({0, 0, 0}).array({0, 0, 0}).array({0, 0, 0}).array({0, 0, 0});
        ASSERT_EQ(cells.run(7201, psf_multi_plot), 0) << message_buffer();
        const double size = cells.real(12);
        const double scale = cells.real(11);
        EXPECT_EQ(object_point.fby, 0);  // the point before the plot is given back
        double largest = 0;
        // Each point's patch routine receives the size the previous one delivered.
        double carried = 0;
        for (int i = 0; i < 3; ++i) {
            object_point.fby = ys[std::size_t(2 - i)];
            ASSERT_EQ(retrace_reference_ray(), 0);
            PatchResult r;
            const int S = method ? 64 : 16;
            std::vector<double> a(std::size_t(S) * S), b(std::size_t(S) * S);
            std::vector<double*> ar = grid_rows(a, S, S), br = grid_rows(b, S, S);
            double s = carried;
            if (method) {
                int m = 31;
                ASSERT_EQ(diffraction_psf_patch(0, ar.data(), br.data(), 0, 1, s, 64, 0, m, r), 0);
            } else {
                ASSERT_EQ(ray_set_psf_patch(0, br.data(), 0, 1, s, 16, r), 0);
            }
            carried = s;
            largest = std::max(largest, r.peak);
            EXPECT_NEAR(cells.find(19)->at(std::size_t(i)), r.peak, 1e-12) << method << " " << i;
            EXPECT_NEAR(cells.find(20)->at(std::size_t(i)), r.peak_x, 1e-12);
            EXPECT_NEAR(cells.find(21)->at(std::size_t(i)), r.peak_y, 1e-12);
            EXPECT_NEAR(cells.find(22)->at(std::size_t(i)), r.centroid_x, 1e-12);
            EXPECT_NEAR(cells.find(23)->at(std::size_t(i)), r.centroid_y, 1e-12);
            const PsfPlotTrace& t = psf_plot_trace();
            const int m = t.patch_points[std::size_t(i)];
            for (int j = 0; j < m; j += 3)
                for (int k = 0; k < m; k += 4)
                    EXPECT_DOUBLE_EQ(t.grid[(std::size_t(i) * S + std::size_t(j)) * S + std::size_t(k)],
                                     b[std::size_t(j) * S + std::size_t(k)]);
        }
        EXPECT_NEAR(size, carried, 1e-15);
        EXPECT_NEAR(cells.real(18), largest, 1e-12);
        EXPECT_NEAR(scale, largest, 1e-12);
        object_point.fby = 0;
        retrace_reference_ray();
    }
    snapshot("evaluate_psf_multi");
}

// A point whose reference ray cannot be traced shows "N/A", gets zero results and takes no part
// in the automatic scale; the patches of the automatic layout sit side by side.
TEST_F(PsfPlots, MultiPlotMarksAPointThatCannotBeTraced)
{
    triplet(0);
    Cells cells;
    cells.i(0).i(2).i(2).array({0, 0}).array({0, 50}).array({0, 0}).array({0, 0}).array({0, 0}).array({0, 0})
        .array({0, 0}).i(0).r(0).r(0).i(0).i(64).i(0).i(0).i(8).r(0)
        .array({-1, -1}).array({-1, -1}).array({-1, -1}).array({-1, -1}).array({-1, -1});
    ASSERT_EQ(cells.run(7201, psf_multi_plot), 0) << message_buffer();
    // Entries in reverse: point 0 is the untraceable entry 1, point 1 the axial entry 0.
    for (int k = 19; k <= 23; ++k) EXPECT_EQ(cells.find(k)->at(0), 0) << k;
    EXPECT_GT(cells.find(19)->at(1), 0.1);
    EXPECT_EQ(cells.real(18), cells.find(19)->at(1));
    EXPECT_EQ(cells.real(11), cells.find(19)->at(1));
    const std::vector<std::string> shown = texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "N/A"), 1);
    EXPECT_EQ(object_point.fby, 0);
}

// Bad arguments are refused with a message naming them before anything is traced or drawn: an
// array shorter than the point count, a count beyond 100, sizes beyond their limits, NaN and
// infinities. A locked window answers -220.
TEST_F(PsfPlots, BadArgumentsAreRefused)
{
    mirror(50, 16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto multi = [](int k, std::size_t short_cell, double x) {
        auto c = std::make_unique<Cells>();
        c->i(0).i(0).i(k);
        for (std::size_t a = 3; a <= 9; ++a) c->array(std::vector<double>(a == short_cell ? 2 : 3, a == 3 ? x : 0));
        c->i(0).r(0).r(0).i(0).i(64).i(0).i(0).i(16).r(0);
        for (std::size_t a = 19; a <= 23; ++a) c->array(std::vector<double>(a == short_cell ? 2 : 3, 0));
        return c;
    };
    struct Case {
        std::unique_ptr<Cells> cells;
        int row;
        int (*handler)();
        const char* named;
    };
    std::vector<Case> cases;
    cases.push_back({multi(3, 4, 0), 7201, psf_multi_plot, "y coordinates"});
    cases.push_back({multi(3, 21, 0), 7201, psf_multi_plot, "peak y"});
    cases.push_back({multi(101, 99, 0), 7201, psf_multi_plot, "number of points"});
    cases.push_back({multi(3, 99, nan), 7201, psf_multi_plot, "x coordinates"});
    auto grid = std::make_unique<Cells>();
    grid->i(0).i(0).i(0).i(0).r(0).i(513).r(0).i(0).r(0).r(0).r(0).r(0).r(0).r(0);
    cases.push_back({std::move(grid), 7200, summed_psf_plot, "grid size"});
    auto focus = std::make_unique<Cells>();
    focus->i(0).i(0).i(0).i(0).r(0).i(16).r(INFINITY).i(0).r(0).r(0).r(0).r(0).r(0).r(0);
    cases.push_back({std::move(focus), 7200, summed_psf_plot, "focus shift"});
    auto sections = std::make_unique<Cells>();
    sections->i(0).i(0).i(0).r(0).i(100000).r(0).r(1);
    cases.push_back({std::move(sections), 870, summed_spread_plot, "number of sections"});
    auto profile = std::make_unique<Cells>();
    profile->i(0).i(0).r(nan).i(65).r(0).r(1);
    cases.push_back({std::move(profile), 871, summed_psf_profile_plot, "full width"});
    auto width = std::make_unique<Cells>();
    width->i(0).i(0).i(0).i(0).i(64).i(0).i(0).r(0).i(0).r(-INFINITY);
    cases.push_back({std::move(width), 898, diff_psf_plot, "plot width"});
    auto spread = std::make_unique<Cells>();
    spread->i(0).i(0).i(0).i(64).i(0).i(1).r(nan).i(0).r(0);
    cases.push_back({std::move(spread), 897, diff_spread_plot, "scale"});
    auto energy = std::make_unique<Cells>();
    energy->i(0).i(0).i(64).i(0).i(0).r(nan);
    cases.push_back({std::move(energy), 899, diff_energy_plot, "plot size"});
    auto bins = std::make_unique<Cells>();
    bins->i(0).r(0).r(0).r(0).i(20000);
    cases.push_back({std::move(bins), 901, lsf_ked_plot, "number of bins"});
    auto set = std::make_unique<Cells>();
    set->i(3).i(0).i(0).r(0).i(64).i(0).i(0);
    cases.push_back({std::move(set), 902, lsf_ked_plot, "curve set"});
    const ObjectPoint before = object_point;
    for (Case& c : cases) {
        clear_graphics(1);
        const int dl = gfx.ctx->dl_end;
        EXPECT_EQ(c.cells->run(c.row, c.handler), kShownMessage) << c.named;
        EXPECT_NE(std::string(message_buffer()).find(c.named), std::string::npos) << message_buffer();
        EXPECT_EQ(gfx.ctx->dl_end, dl) << c.named;
        EXPECT_EQ(object_point.fby, before.fby);
    }
    graphics_context(gfx.current).locked = true;
    graphics_window_of_command = gfx.current;
    struct Locked {
        int row;
        int (*handler)();
    } locked[] = {{870, summed_spread_plot}, {871, summed_psf_profile_plot}, {7200, summed_psf_plot},
                  {898, diff_psf_plot},      {897, diff_spread_plot},       {899, diff_energy_plot},
                  {901, lsf_ked_plot},       {902, lsf_ked_plot}};
    const int dl = gfx.ctx->dl_end;
    for (const Locked& l : locked) {
        Cells ok;
        for (int k = 0; k < 15; ++k) ok.i(k == 4 || k == 5 || k == 3 ? 16 : 0);
        EXPECT_EQ(ok.run(l.row, l.handler), kMessageLocked) << l.row;
    }
    EXPECT_EQ(multi(3, 99, 0)->run(7201, psf_multi_plot), kMessageLocked);
    EXPECT_EQ(gfx.ctx->dl_end, dl);
    graphics_context(gfx.current).locked = false;
}

}  // namespace
}  // namespace vr
