// The evaluation pictures typed as a user types them: the plot kit's scale choice, curves and
// perspective, the analysis window's regenerate record and its redraw, the ray fans against the
// fan listing and the field curves against the object-point listing and the third-order
// aberration. Each plot also leaves a PNG snapshot in the build root for eyes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "framework/command/stroke_font_file.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/player.h"
#include "framework/windows/window_records.h"
#include "optics/evaluate/analysis_frame.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "framework/windows/graphics_text.h"
#include "framework/command/output_layer.h"
#include "optics/lens/lens_data.h"
#include "platform/raster.h"
#include "tests/evaluate_plots/display_items.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

using test::DisplayItem;

const std::vector<std::string> kDoubleGauss = {
    "len new \"Double Gauss\"", "ebr 25", "ang 14", "wv 0.5876 0.4861 0.6563", "nxt",
    "cv 0.01779284094091543", "th 8.75", "gla NSSK2T 1.622292 1.630455 1.618769", "nxt",
    "cv 0.006566600536925569", "th 0.5", "nxt", "cv 0.02653743294670983", "th 12.5",
    "gla NSK2T 1.607379 1.614860 1.604134", "nxt", "cv 0", "th 3.8", "gla F5T 1.603417 1.614617 1.598744", "nxt",
    "cv 0.04126892878570084", "th 16.36944492653564", "nxt", "cv 0", "th 13.74795696388906", "ast", "nxt",
    "cv -0.03523942654429074", "th 3.8", "gla F5T 1.603417 1.614617 1.598744", "nxt", "cv 0", "th 11.0",
    "gla NSK16T 1.620408 1.627559 1.617271", "nxt", "cv -0.02636750828657709", "th 0.5", "nxt",
    "cv 0.005636604951748545", "th 7.0", "gla NSK16T 1.620408 1.627559 1.617271", "nxt",
    "cv -0.0125926458590576", "th 61.0872677726", "nxt", "end 12"};

class AnalysisPlots : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        // The graphics first: the program's wiring then fills their hooks.
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        reset_window_records_for_tests();
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(load_stroke_font_file(std::string(VORN_BUILD_ROOT) + "/bin/tvo/gsfont.tvo"), 0);
        set_pref_flag(kPrefGraphicsAutoclear, 1);
        set_pref_flag(kPrefGraphicsLabels, 1);
        set_pref_flag(kPrefGraphicsAxes, 1);
        set_pref_real(kPrefGraphicsScale, 0);
        set_pref_real(kPrefGraphicsMinimumScale, 0);
        ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
        // What start-up does for the ray set.
        ASSERT_EQ(alloc_ray_set(), 0);
    }
    void TearDown() override
    {
        reset_window_records_for_tests();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        ProgramRoad::TearDown();
    }
    void double_gauss() { run_all(kDoubleGauss); }
    // Singlet S: radii 50 and -50, thickness 5, index 1.5, beam radius 10, image at its focus.
    void singlet(const std::string& aperture = "")
    {
        run_all({"len new", "ebr 10", "ang 5", "wv 0.5876", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5"});
        if (!aperture.empty()) run_all({aperture});
        run_all({"nxt", "rd -50", "th 49.1525423729", "nxt", "end 3"});
    }
    // The rows of a listing: every output line whose first word is a ray number, as numbers
    // ("--" is a zero).
    std::vector<std::vector<double>> listing_rows(const std::string& text)
    {
        std::vector<std::vector<double>> rows;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string w;
            std::vector<double> v;
            bool numeric = true;
            while (words >> w) {
                if (w == "--") {
                    v.push_back(0);
                    continue;
                }
                char* end = nullptr;
                const double x = std::strtod(w.c_str(), &end);
                if (*end != 0) {
                    numeric = false;
                    break;
                }
                v.push_back(x);
            }
            if (numeric && v.size() >= 8) rows.push_back(v);
        }
        return rows;
    }
    // The numbers after a label of the object-point listing.
    std::vector<double> labelled(const std::string& text, const std::string& label)
    {
        const std::size_t at = text.find(label);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no " << label << " in\n" << text;
            return {};
        }
        std::istringstream in(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
        std::vector<double> v;
        std::string w;
        while (in >> w) v.push_back(w == "--" ? 0 : std::stod(w));
        return v;
    }
    static void snapshot(const std::string& name)
    {
        play_display_list(&gfx.ctx->surface_dc, kPlayAll);
        pf::save_png(*graphics_surface(gfx.current), std::string(VORN_BUILD_ROOT) + "/" + name + ".png");
    }
    static std::vector<DisplayItem> items() { return test::display_items(*gfx.ctx); }
};

// ---- Plot kit --------------------------------------------------------------------------------

TEST_F(AnalysisPlots, ScaleChoiceRoundsToTheModesMantissa)
{
    struct Case {
        double value;
        int mode;
        double want;
    } cases[] = {{0.034, 1, 0.05}, {0.05, 1, 0.05}, {0.0500001, 1, 0.1}, {1, 1, 1}, {73, 1, 100},
                 {7.3, 3, 7},      {7.6, 3, 8},     {7.6, 2, 7},         {-0.3, 1, 0.5}, {0, 1, 2e-40}};
    for (const Case& c : cases) {
        EXPECT_NEAR(plot_scale_nice(c.value, c.mode), c.want, 1e-12 * c.want) << c.value << " mode " << c.mode;
        EXPECT_NEAR(pref_real(kPrefGraphicsCurrentScale), c.want, 1e-12 * c.want);
    }
    // A fixed scale serves one plot, then the choice is made again; mode 10 ignores it.
    set_pref_real(kPrefGraphicsScale, 0.2);
    EXPECT_EQ(plot_scale_nice(5, 10), 5);
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0.2);
    EXPECT_EQ(plot_scale_nice(5, 1), 0.2);
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0);
    EXPECT_EQ(plot_scale_nice(5, 1), 5);
    // The minimum lifts a computed scale only.
    set_pref_real(kPrefGraphicsMinimumScale, 0.01);
    EXPECT_NEAR(plot_scale_nice(0.001, 1), 0.01, 1e-15);
    set_pref_real(kPrefGraphicsScale, 0.001);
    EXPECT_EQ(plot_scale_nice(0.5, 1), 0.001);
}

TEST_F(AnalysisPlots, CurveMarkersSitOnTheirSamples)
{
    set_plot_world(-1, 21, -2, 2, 0);
    std::vector<double> v(21);
    for (int i = 0; i < 21; ++i) v[std::size_t(i)] = std::sin(i * 0.3);
    struct Case {
        int count, marker;
        std::vector<int> marked;
        int draws;
    } cases[] = {{21, 3, {0, 5, 10, 15, 20}, 100}, {21, -3, {0, 10, 20}, 100}, {2, 4, {0, 1}, 1}, {3, 2, {0, 2}, 10}};
    for (const Case& c : cases) {
        clear_graphics(1);
        set_plot_world(-1, 21, -2, 2, 0);
        ASSERT_EQ(plot_curve(c.count, 0, 1, 5, 2, 0, c.marker, v.data(), nullptr), 0);
        const auto all = items();
        const auto markers = test::items_of(all, DisplayItem::Marker);
        ASSERT_EQ(markers.size(), c.marked.size()) << c.count << " " << c.marker;
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const int i = c.marked[k];
            const DevicePoint d = world_to_device(i, v[std::size_t(i)] / 2);
            EXPECT_EQ(markers[k].x, d.x);
            EXPECT_EQ(markers[k].y, d.y);
            EXPECT_EQ(markers[k].symbol, std::abs(c.marker));
        }
        // (count - 1) sub-steps drawn; the curve ends on the last sample.
        const auto draws = test::items_of(all, DisplayItem::Draw);
        EXPECT_EQ(int(draws.size()), c.draws) << c.count;
        const DevicePoint end = world_to_device(c.count - 1, v[std::size_t(c.count - 1)] / 2);
        EXPECT_EQ(draws.back().x, end.x);
        EXPECT_EQ(draws.back().y, end.y);
    }
}

// The spline with its one-sided end slopes reproduces a cubic; resampling keeps the length the
// drawing has.
TEST_F(AnalysisPlots, ResamplingFollowsTheSplineThroughTheSamples)
{
    auto f = [](double x) { return x * x * x - 2 * x * x + 0.5; };
    std::vector<double> v;
    for (int i = 0; i < 5; ++i) v.push_back(f(0.5 * i));
    std::vector<double> out(200, -1);
    ASSERT_EQ(plot_curve(5, 0, 0.5, 32, 4, 2, 0, v.data(), out.data()), 0);
    EXPECT_EQ(out[129], -1);
    for (int k = 0; k <= 128; ++k) EXPECT_NEAR(out[std::size_t(k)], f(k * 0.5 / 32) / 4, 1e-12) << k;
    EXPECT_DOUBLE_EQ(out[128], v[4] / 4);
    // Two samples are joined by a straight line.
    std::fill(out.begin(), out.end(), -1);
    const double two[2] = {1, 3};
    ASSERT_EQ(plot_curve(2, 0, 1, 4, 1, 2, 0, two, out.data()), 0);
    EXPECT_EQ(out[5], -1);
    for (int k = 0; k <= 4; ++k) EXPECT_DOUBLE_EQ(out[std::size_t(k)], 1 + 0.5 * k);
}

TEST_F(AnalysisPlots, PerspectiveHorizonNeverStoresAbove32767)
{
    const int n = 8;
    std::vector<std::vector<double>> g(n, std::vector<double>(n));
    std::vector<const double*> rows;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) g[std::size_t(i)][std::size_t(j)] = (i == 3 && j == 4) ? 100 : 0.1 * j;
        rows.push_back(g[std::size_t(i)].data());
    }
    // The peak reaches a million screen units, far above a 16-bit horizon.
    ASSERT_EQ(plot_perspective_grid(1, n, 0, rows.data(), 0, 100, 0.0005, 1, 0), 0);
    int count = 0;
    const short* h = last_perspective_horizon(count);
    ASSERT_GT(count, 0);
    EXPECT_EQ(*std::max_element(h, h + count), 32767);
    EXPECT_FALSE(test::items_of(items(), DisplayItem::Draw).empty());
    snapshot("evaluate_perspective");
}

// One square per cell in the pen of its level; fringes follow cos^2 of the phase; a missing
// value leaves its cell empty.
TEST_F(AnalysisPlots, LevelMapPens)
{
    const double r0[2] = {0, 0.5}, r1[2] = {1, 1e20};
    const double* grid[2] = {r0, r1};
    struct Case {
        int palette;
        double period;
        std::vector<int> pens;
    } cases[] = {{0, 0, {185, 162, 138}}, {1, 0, {9, 25, 41}}, {0, 1, {41, 9, 41}}, {0, 2, {41, 25, 9}}};
    // A pen table as long as the level pens (the test's default table folds them).
    std::vector<pf::Colour> colours(186);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = pf::Colour(i * 0x10101);
    set_pen_palette(colours);
    for (const Case& c : cases) {
        clear_graphics(1);
        set_plot_world(-1.2, 1.2, -1.2, 1.2, 0);
        ASSERT_EQ(plot_level_map(0, c.palette, 2, 0, grid, 0, 1, c.period, 0, 0, 1), 0);
        std::vector<int> pens;
        for (const DisplayItem& d : test::items_of(items(), DisplayItem::Move)) pens.push_back(d.pen);
        EXPECT_EQ(pens, c.pens) << c.palette << " " << c.period;
    }
    snapshot("evaluate_level_map");
}

TEST_F(AnalysisPlots, MarkerSymbolsAndWavelengthLabels)
{
    const int want[8] = {1, 3, 5, 2, 4, 6, 7, 8};
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(curve_marker_symbol(k), want[k - 1]);
    EXPECT_EQ(wavelength_label(3), "WV1-3 @1@3@5");
    EXPECT_EQ(wavelength_label(11), "WV1-11 @1@3@5@2@4@6@7@8@9@j@k");
    lens.current_wavelength = 1;
    EXPECT_EQ(wavelength_label(1), "WV2 @3");
    lens.current_wavelength = 0;
}

TEST_F(AnalysisPlots, EqualUnitWorldWindow)
{
    fit_world_window(-1, 1, -1, 1, 0);
    ViewportRect w;
    window_viewport(2, 2, w);
    // The full window is 0.618 as high as wide: a square box widens in x.
    EXPECT_NEAR((w.y_max - w.y_min) / (w.x_max - w.x_min), 0.618034, 1e-9);
    EXPECT_NEAR(w.y_min, -1, 1e-12);
    EXPECT_NEAR(w.x_min + w.x_max, 0, 1e-12);
}

// ---- The analysis window record ---------------------------------------------------------------

TEST_F(AnalysisPlots, RecordTextFramesTheCommandWithTheObjectPoint)
{
    double_gauss();
    ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0"), 0);
    take_output();
    ASSERT_EQ(run("plot_ray_intercepts"), 0) << take_output();
    const GraphicsContext& c = *gfx.ctx;
    const std::string head = "ref_ray_trace 1.000000 0.000000 0.000000 0.000000 0.000000;plot_ray_intercepts";
    EXPECT_EQ(c.recorded_command.substr(0, head.size()), head) << c.recorded_command;
    const std::string tail = ";ref_ray_trace Trr_fby Trr_fbx Trr_fbz Trr_fyrf Trr_fxrf;";
    ASSERT_GT(c.recorded_command.size(), tail.size());
    EXPECT_EQ(c.recorded_command.substr(c.recorded_command.size() - tail.size()), tail);
    EXPECT_EQ(c.recorded_command.find("stp gsca"), std::string::npos);
    EXPECT_EQ(c.recorded_row, kRowRayAnalysis);
    EXPECT_EQ(c.title_suffix, "Ray Analysis");
    snapshot("evaluate_ray_intercepts");

    // A pending scale that the plot did not take (its own scale argument) follows the command.
    set_pref_real(kPrefGraphicsScale, 0.5);
    ASSERT_EQ(run("plot_opd_fans cur 2"), 0) << take_output();
    EXPECT_NE(gfx.ctx->recorded_command.find(";stp gsca 0.5;;ref_ray_trace Trr_fby"), std::string::npos)
        << gfx.ctx->recorded_command;
    set_pref_real(kPrefGraphicsScale, 0);

    // A text the record cannot hold makes none.
    take_output();
    EXPECT_EQ(analysis_record_text(std::string(200, 'x')), "");
    clear_recorded_command(*gfx.ctx);
    EXPECT_EQ(record_analysis_window(std::string(200, 'x'), kRowRayAnalysis, 0, nullptr), 0);
    EXPECT_TRUE(gfx.ctx->recorded_command.empty());
    EXPECT_NE(take_output().find("longer than 255"), std::string::npos);
}

TEST_F(AnalysisPlots, RedrawRerunsTheWindowsPointAndKeepsTheStoredOne)
{
    double_gauss();
    ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0"), 0);
    ASSERT_EQ(run("plot_ray_intercepts"), 0) << take_output();
    const std::string record = gfx.ctx->recorded_command;
    const std::vector<double> drawn = analysis_plot_trace().curves.at(0).first;
    ASSERT_EQ(run("ref_ray_trace 0.5 0 0 0 0"), 0);
    take_output();
    analysis_plot_trace() = AnalysisPlotTrace{};
    ASSERT_EQ(run("redraw 0"), 0) << take_output();
    // The fans were traced for the window's point again ...
    ASSERT_EQ(analysis_plot_trace().curves.size(), 1u);
    const std::vector<double>& again = analysis_plot_trace().curves[0].first;
    ASSERT_EQ(again.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_DOUBLE_EQ(again[i], drawn[i]);
    // ... the stored point is the one set after the plot, and the record is the same.
    EXPECT_EQ(object_point.fby, 0.5);
    EXPECT_EQ(reference_ray.fby, 0.5);
    EXPECT_EQ(gfx.ctx->recorded_command, record);
}

TEST_F(AnalysisPlots, OnlyAFullDefaultWindowIsRecorded)
{
    singlet();
    set_pref_flag(kPrefGraphicsAutoclear, 0);
    ASSERT_EQ(run("plot_ray_intercepts"), 0) << take_output();
    EXPECT_TRUE(gfx.ctx->recorded_command.empty());
    set_pref_flag(kPrefGraphicsAutoclear, 1);
    ViewportRect half;
    half.x_max = 0.5;
    window_viewport(1, 1, half);
    ASSERT_EQ(run("plot_astigmatism"), 0) << take_output();
    EXPECT_TRUE(gfx.ctx->recorded_command.empty());
    ViewportRect full;
    window_viewport(1, 1, full);
    flag_set(kBitSuppressWindowRecord);
    ASSERT_EQ(run("plot_astigmatism"), 0) << take_output();
    EXPECT_TRUE(gfx.ctx->recorded_command.empty());
    flag_clear(kBitSuppressWindowRecord);
    ASSERT_EQ(run("plot_astigmatism"), 0) << take_output();
    EXPECT_NE(gfx.ctx->recorded_command.find(";plot_astigmatism"), std::string::npos);
}

// ---- Ray fans ---------------------------------------------------------------------------------

TEST_F(AnalysisPlots, FanSizesAndTheHalfSagittalFan)
{
    singlet();
    run_all({"fanr 10"});
    ASSERT_EQ(run("plot_ray_intercepts"), 0) << take_output();
    const AnalysisPlotTrace& t = analysis_plot_trace();
    ASSERT_EQ(t.curves.size(), 1u);
    EXPECT_EQ(t.curves[0].first.size(), 11u);
    // On axis a symmetric lens needs only half the sagittal fan.
    EXPECT_TRUE(t.half_sagittal);
    ASSERT_EQ(t.sagittal_abscissa.size(), 6u);
    EXPECT_EQ(t.sagittal_abscissa.front(), 0);
    EXPECT_DOUBLE_EQ(t.sagittal_abscissa.back(), 1);
    ASSERT_EQ(run("plot_ray_intercepts cur yx 0 0 4"), 0) << take_output();
    EXPECT_EQ(analysis_plot_trace().curves[0].first.size(), 7u);
    ASSERT_EQ(run("ref_ray_trace 0 1 0 0 0"), 0);
    ASSERT_EQ(run("plot_ray_intercepts cur yx 0 0 4"), 0) << take_output();
    EXPECT_FALSE(analysis_plot_trace().half_sagittal);
    EXPECT_EQ(analysis_plot_trace().curves[0].second.size(), 7u);
}

// Every plotted sample is the fan listing's value at the same pupil coordinate: transverse
// errors and path differences at the first wavelength, and the path differences of the others,
// which both refer to the first wavelength's reference sphere. (The intercept fans of the other
// wavelengths are traced about the first wavelength's chief ray, the listing's about their own.)
TEST_F(AnalysisPlots, FansEqualTheFanListing)
{
    double_gauss();
    for (int wave : {1, 2}) {
        ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0 " + std::to_string(wave)), 0);
        take_output();
        ASSERT_EQ(run("ray_fan 0 2 11 -1 1"), 0);
        const auto y_fan = listing_rows(take_output());
        ASSERT_EQ(run("ray_fan 1 2 6 0 1"), 0);
        const auto x_fan = listing_rows(take_output());
        ASSERT_EQ(y_fan.size(), 11u);
        ASSERT_EQ(x_fan.size(), 6u);
        const std::string sel = wave == 1 ? "cur" : "wvt";
        ASSERT_EQ(run("plot_ray_intercepts " + sel + " yx 0 0 11"), 0) << take_output();
        const AnalysisPlotTrace intercepts = analysis_plot_trace();
        ASSERT_EQ(run("plot_opd_fans " + sel + " 0 0 11"), 0) << take_output();
        const AnalysisPlotTrace paths = analysis_plot_trace();
        auto curve = [wave](const AnalysisPlotTrace& t) {
            for (const PlotCurveSamples& c : t.curves)
                if (c.wavelength == wave - 1) return c;
            ADD_FAILURE() << "wavelength " << wave << " not drawn";
            return PlotCurveSamples{};
        };
        const PlotCurveSamples ti = curve(intercepts), to = curve(paths);
        ASSERT_TRUE(intercepts.half_sagittal);
        ASSERT_EQ(ti.first.size(), 11u);
        for (const auto& row : y_fan) {
            // The listing runs from the top of the pupil down.
            const int i = int(std::lround((row[1] + 1) * 5));
            if (wave == 1) { EXPECT_NEAR(ti.first[std::size_t(i)], row[5], 1.5e-6) << "DY at " << row[1]; }
            EXPECT_NEAR(to.first[std::size_t(i)], row[8], 1.5e-6) << "OPD at " << row[1] << " wave " << wave;
        }
        ASSERT_EQ(ti.second.size(), 6u);
        for (const auto& row : x_fan) {
            const int j = int(std::lround(row[1] * 5));
            if (wave == 1) { EXPECT_NEAR(ti.second[std::size_t(j)], row[6], 1.5e-6) << "DX at " << row[1]; }
            EXPECT_NEAR(to.second[std::size_t(j)], row[8], 1.5e-6) << "OPD at " << row[1];
        }
    }
    // The plot leaves the current wavelength and the point as they were.
    EXPECT_EQ(lens.current_wavelength, 1);
    EXPECT_EQ(object_point.fby, 1);
    snapshot("evaluate_opd_fans");
}

// The picture itself: each tangential marker sits at its sample over the ordinate scale in the
// tangential panel.
TEST_F(AnalysisPlots, FanMarkersSitAtTheirValues)
{
    double_gauss();
    ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0"), 0);
    set_pref_flag(kPrefGraphicsLabels, 0);
    set_pref_flag(kPrefGraphicsAxes, 0);
    ASSERT_EQ(run("plot_ray_intercepts cur yx 0 0 21"), 0) << take_output();
    const AnalysisPlotTrace& t = analysis_plot_trace();
    const auto markers = test::items_of(items(), DisplayItem::Marker);
    set_plot_world(-1.2, 2.6, -1.1, 1.4, 0);
    const std::vector<double>& v = t.curves[0].first;
    ASSERT_GE(markers.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        const int i = 5 * k;
        const DevicePoint d = world_to_device(-1 + i * 0.1, v[std::size_t(i)] / t.scale);
        EXPECT_EQ(markers[std::size_t(k)].x, d.x) << i;
        EXPECT_EQ(markers[std::size_t(k)].y, d.y) << i;
        EXPECT_EQ(markers[std::size_t(k)].symbol, 1);
    }
}

TEST_F(AnalysisPlots, VignettedRaysLeaveGapsOrZeros)
{
    singlet("ap chk 8");
    ASSERT_EQ(run("apck on"), 0) << take_output();
    ASSERT_EQ(run("plot_ray_intercepts cur yx 0 0 11"), 0) << take_output();
    std::vector<double> v = analysis_plot_trace().curves[0].first;
    auto missing = [](double x) { return x >= 1e20; };
    EXPECT_TRUE(missing(v.front()));
    EXPECT_TRUE(missing(v.back()));
    EXPECT_FALSE(missing(v[5]));
    EXPECT_EQ(std::count_if(v.begin(), v.end(), missing), 2);
    // Nothing is drawn at the vignetted rays: every drawn point lies inside the window.
    for (const DisplayItem& d : items()) {
        EXPECT_LT(std::abs(d.x - gfx.X), 20000);
        EXPECT_LT(std::abs(d.y - gfx.Y), 20000);
    }
    snapshot("evaluate_vignetted_fans");
    // Rays that miss a surface fail whatever the aperture check: with APCK off they plot as 0.
    run_all({"len new", "ebr 60", "ang 5", "wv 0.5876", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt",
             "rd -50", "th 49.1525423729", "nxt", "end 3", "apck off"});
    ASSERT_EQ(run("plot_ray_intercepts cur yx 0 0 11"), 0) << take_output();
    v = analysis_plot_trace().curves[0].first;
    EXPECT_EQ(v.front(), 0);
    EXPECT_EQ(v.back(), 0);
    EXPECT_NE(v[6], 0);
    EXPECT_EQ(std::count_if(v.begin(), v.end(), missing), 0);
}

TEST_F(AnalysisPlots, AParaboloidOnAxisPlotsZeroFans)
{
    run_all({"len new", "ebr 10", "ang 0", "wv 0.5", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
    for (const std::string plot : {"plot_ray_intercepts", "plot_opd_fans"}) {
        ASSERT_EQ(run(plot), 0) << take_output();
        const PlotCurveSamples& c = analysis_plot_trace().curves.at(0);
        for (double x : c.first) EXPECT_NEAR(x, 0, 1e-9) << plot;
        for (double x : c.second) EXPECT_NEAR(x, 0, 1e-9) << plot;
    }
}

TEST_F(AnalysisPlots, BadArgumentsAreRefusedAndNothingChanges)
{
    singlet();
    ASSERT_EQ(run("ref_ray_trace 0.5 0 0 0 0"), 0);
    take_output();
    const int drawn = gfx.ctx ? gfx.ctx->dl_end : 0;
    EXPECT_NE(run("plot_ray_intercepts cur yx 0 0 20000"), 0);
    EXPECT_NE(take_output().find("number of rays"), std::string::npos);
    // Cells as a re-run hands them over, without the argument records' checks.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int (*handler)();
        int row;
        std::vector<double> reals;  // cell values; index 0 an int
        const char* named;
    } cases[] = {{ray_fans_plot, 860, {0, 0, nan, 0, 5}, "ordinate scale"},
                 {ray_fans_plot, 861, {0, 0, INFINITY, 5}, "abscissa scale"},
                 {astigmatism_plot, 862, {0, nan}, "scale"},
                 {lateral_color_plot, 864, {-INFINITY}, "scale"}};
    for (const Case& c : cases) {
        std::vector<ArgumentCell> cells(c.reals.size());
        std::vector<ArgumentCell*> p;
        for (std::size_t i = 0; i < c.reals.size(); ++i) {
            const bool is_int = (i == 0 && c.row != 864) || (c.row == 860 && (i == 1 || i == 4)) || (c.row == 861 && i == 3);
            cells[i].type = is_int ? 1 : 2;
            if (is_int)
                cells[i].value.i = int(c.reals[i]);
            else
                cells[i].value.r = c.reals[i];
            p.push_back(&cells[i]);
        }
        arg_vector = p.data();
        arg_count = int(p.size());
        current_command = c.row;
        EXPECT_EQ(c.handler(), kShownMessage) << c.named;
        EXPECT_NE(std::string(message_buffer()).find(c.named), std::string::npos) << message_buffer();
        arg_vector = nullptr;
        arg_count = 0;
    }
    EXPECT_EQ(object_point.fby, 0.5);
    EXPECT_EQ(gfx.ctx ? gfx.ctx->dl_end : 0, drawn);
    // A locked window refuses every plot.
    ASSERT_EQ(run("plot_astigmatism"), 0);
    set_graphics_window_lock(1, gfx.current);
    for (const std::string plot : {"plot_ray_intercepts", "plot_opd_fans", "plot_astigmatism", "plot_distortion",
                                    "plot_lateral_color", "plot_longitudinal"}) {
        take_output();
        EXPECT_NE(run(plot), 0) << plot;
        EXPECT_NE(take_output().find("is locked"), std::string::npos) << plot;
    }
    set_graphics_window_lock(0, gfx.current);
    EXPECT_EQ(object_point.fby, 0.5);
}

// ---- Field curves -----------------------------------------------------------------------------

TEST_F(AnalysisPlots, FieldPointsFromFanr)
{
    singlet();
    run_all({"fanr 3"});
    ASSERT_EQ(run("plot_distortion"), 0) << take_output();
    const std::vector<double>& a = analysis_plot_trace().curves.at(0).abscissa;
    ASSERT_EQ(a.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[std::size_t(k)], 0.2 * k, 1e-15);
}

TEST_F(AnalysisPlots, LateralColourNeedsThreeWavelengths)
{
    run_all({"len new", "ebr 10", "ang 5", "wv 0.5876 0.4861", "nxt", "rd 50", "th 5", "gla tab 1.5 1.51 1.49", "nxt",
             "rd -50", "th 49", "nxt", "end 3"});
    ASSERT_EQ(run("plot_astigmatism"), 0) << take_output();
    take_output();
    const std::string kept = gfx.ctx->recorded_command;
    const int words = gfx.ctx->dl_end;
    EXPECT_NE(run("plot_lateral_color"), 0);
    EXPECT_NE(take_output().find("three wavelengths"), std::string::npos);
    EXPECT_EQ(gfx.ctx->dl_end, words);
    EXPECT_EQ(gfx.ctx->recorded_command, kept);
}

TEST_F(AnalysisPlots, ADistortionFreeLensGetsTheSmallestScale)
{
    run_all({"len new", "ebr 10", "ang 0", "wv 0.5", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
    ASSERT_EQ(run("plot_distortion"), 0) << take_output();
    EXPECT_NEAR(pref_real(kPrefGraphicsCurrentScale), 1e-8, 1e-20);
    set_pref_real(kPrefGraphicsMinimumScale, 0.01);
    ASSERT_EQ(run("plot_distortion"), 0) << take_output();
    EXPECT_EQ(pref_real(kPrefGraphicsCurrentScale), 0.01);
}

// The field curves at each field point are the focus shifts and image heights of that point's
// own reference-ray listing.
TEST_F(AnalysisPlots, FieldCurvesEqualTheObjectPointListing)
{
    double_gauss();
    run_all({"fanr 4"});
    ASSERT_EQ(run("plot_astigmatism"), 0) << take_output();
    const PlotCurveSamples astig = analysis_plot_trace().curves.at(0);
    snapshot("evaluate_astigmatism");
    ASSERT_EQ(run("plot_distortion"), 0) << take_output();
    const PlotCurveSamples dist = analysis_plot_trace().curves.at(0);
    snapshot("evaluate_distortion");
    ASSERT_EQ(astig.first.size(), 6u);
    take_output();
    ASSERT_EQ(run("ref_ray_partials 0 0 0 0 0"), 0);
    const std::string axial = take_output();
    const double y0 = labelled(axial, "Image (Y, X, DY, DX, OPL, R):").at(0);
    const double D = labelled(axial, "dY dX by FBY, dY dX by FBX:").at(0);
    for (int k = 0; k < 6; ++k) {
        const double fby = 0.2 * k;
        ASSERT_EQ(run("ref_ray_trace " + std::to_string(fby) + " 0 0 0 0"), 0);
        const std::vector<double> image = labelled(take_output(), "Image (Y, X, DY, DX, OPL, R):");
        ASSERT_EQ(image.size(), 6u);
        EXPECT_NEAR(astig.first[std::size_t(k)], image[2], 1.5e-6) << "tangential at " << fby;
        EXPECT_NEAR(astig.second[std::size_t(k)], image[3], 1.5e-6) << "sagittal at " << fby;
        const double want = k == 0 ? 0 : 100 * (image[0] - y0 - D * fby) / (D * fby);
        EXPECT_NEAR(dist.first[std::size_t(k)], want, 1e-4) << "distortion at " << fby;
    }
    ASSERT_EQ(run("plot_lateral_color"), 0) << take_output();
    snapshot("evaluate_lateral_color");
}

// Under RAIM Wrm the ideal height follows the tangent of the field angle: the distortion is
// 100 (y - y0 - D t)/(D t) with t = tan(fby theta)/tan(theta), D the listed derivative.
TEST_F(AnalysisPlots, WideAngleDistortionFollowsTheTangentLaw)
{
    double_gauss();
    run_all({"fanr 4", "raim wrm"});
    ASSERT_EQ(run("plot_distortion"), 0) << take_output();
    const PlotCurveSamples dist = analysis_plot_trace().curves.at(0);
    take_output();
    ASSERT_EQ(run("ref_ray_partials 0 0 0 0 0"), 0);
    const std::string axial = take_output();
    const double y0 = labelled(axial, "Image (Y, X, DY, DX, OPL, R):").at(0);
    const double D = labelled(axial, "dY dX by FBY, dY dX by FBX:").at(0);
    const double theta = 14 * M_PI / 180;
    for (int k = 1; k < 6; ++k) {
        const double fby = 0.2 * k;
        ASSERT_EQ(run("ref_ray_trace " + std::to_string(fby) + " 0 0 0 0"), 0);
        const double y = labelled(take_output(), "Image (Y, X, DY, DX, OPL, R):").at(0);
        const double ideal = D * std::tan(fby * theta) / std::tan(theta);
        EXPECT_NEAR(dist.first[std::size_t(k)], 100 * (y - y0 - ideal) / ideal, 1e-4) << fby;
    }
}

// Selection 1 on a lens of five wavelengths draws the first three, each wavelength's two field
// curves in the line style of its index and its own pen.
TEST_F(AnalysisPlots, FirstThreeWavelengthsInTheirLineStyles)
{
    run_all({"len new", "ebr 10", "ang 5", "wv 0.5876 0.4861 0.6563 0.4358 0.7065", "nxt", "rd 50", "th 5",
             "gla tab 1.5 1.51 1.49 1.52 1.48", "nxt", "rd -50", "th 49.1525423729", "nxt", "end 3"});
    ASSERT_EQ(run("plot_astigmatism wvt"), 0) << take_output();
    const AnalysisPlotTrace& t = analysis_plot_trace();
    ASSERT_EQ(t.curves.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.curves[std::size_t(k)].wavelength, k);
    // The curves are the draws after the axes, 5 sub-steps over 20 intervals each.
    std::vector<std::pair<int, int>> runs;  // (style, pen) of each curve's draws
    for (const DisplayItem& d : test::items_of(items(), DisplayItem::Draw))
        if (runs.empty() || runs.back() != std::make_pair(d.style, d.pen)) runs.push_back({d.style, d.pen});
    ASSERT_GE(runs.size(), 3u);
    const std::vector<std::pair<int, int>> curves(runs.end() - 3, runs.end());
    EXPECT_EQ(curves[0].first, 0);
    EXPECT_EQ(curves[1].first, 1);
    EXPECT_EQ(curves[2].first, 2);
    EXPECT_NE(curves[0].second, curves[1].second);
    EXPECT_NE(curves[1].second, curves[2].second);
    const auto labels = test::items_of(items(), DisplayItem::Text);
    bool titled = false;
    for (const DisplayItem& d : labels) titled = titled || d.text.find("FIELD CURVES") != std::string::npos;
    EXPECT_TRUE(titled);
}

// A plano-convex lens at a small aperture: the longitudinal aberration follows the third-order
// value of the two surfaces (Seidel sum of a paraxial marginal ray) to about the size of the
// next order, from just off the axis to the rim itself, which a checked aperture of the beam's
// own radius lets through.
TEST_F(AnalysisPlots, LongitudinalAberrationOfAPlanoConvexLens)
{
    const double h = 2, R = 50, n = 1.5, t = 3;
    const double f = R / (n - 1);
    const double back = f - t / n;  // paraxial back focal distance
    run_all({"len new", "ebr 2", "ang 0", "wv 0.5876", "nxt", "rd 50", "th 3", "gla tab 1.5 1.5 1.5", "ap chk 2", "nxt",
             "cv 0", "th " + std::to_string(back), "nxt", "end 3", "apck on", "fanr 11"});
    ASSERT_EQ(run("plot_longitudinal"), 0) << take_output();
    const PlotCurveSamples c = analysis_plot_trace().curves.at(0);
    ASSERT_EQ(c.first.size(), 11u);
    EXPECT_DOUBLE_EQ(c.abscissa.front(), 0.0001);
    EXPECT_DOUBLE_EQ(c.abscissa.back(), 1.0);
    // Seidel: S = -sum A^2 y delta(u/n) over the surfaces, longitudinal aberration -S/(2 n' u'^2).
    auto third_order = [&](double y1) {
        double S = 0;
        double y = y1, u = 0, nn = 1;
        const double curv[2] = {1 / R, 0}, after[2] = {n, 1};
        for (int s = 0; s < 2; ++s) {
            const double A = nn * (y * curv[s] + u);
            const double nu = nn * u - y * curv[s] * (after[s] - nn);
            const double u2 = nu / after[s];
            S += -A * A * y * (u2 / after[s] - u / nn);
            u = u2;
            nn = after[s];
            if (s == 0) y += t * u;
        }
        return -S / (2 * u * u);
    };
    for (std::size_t k = 1; k < 11; ++k) {
        const double third = third_order(h * c.abscissa[k]);
        EXPECT_LT(c.first[k], 0) << k;  // undercorrected: the rim crosses the axis first
        EXPECT_NEAR(c.first[k], third, 2e-3 * std::fabs(third)) << k;
    }
    snapshot("evaluate_longitudinal");
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// ---- The title block of the spot and wavefront pictures --------------------------------------

class TitleBlock : public AnalysisPlots {
protected:
    std::vector<ArgumentCell> cells{4};
    std::vector<ArgumentCell*> vector;
    void SetUp() override
    {
        AnalysisPlots::SetUp();
        if (HasFatalFailure()) return;
        // The tests fill the ray set by hand: whatever an earlier test of the binary left in
        // it (a mirror-symmetric set among others) goes first.
        ray_set.clear();
        ray_set_count = 0;
        ray_set_mirror = false;
        for (ArgumentCell& c : cells) {
            c.type = 1;
            vector.push_back(&c);
        }
        arg_vector = vector.data();
        arg_count = 4;
    }
    void TearDown() override
    {
        arg_vector = nullptr;
        arg_count = 0;
        ray_set.clear();
        ray_set_count = 0;
        ray_set_mirror = false;
        AnalysisPlots::TearDown();
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const DisplayItem& d : test::items_of(items(), DisplayItem::Text)) out.push_back(d.text);
        return out;
    }
    bool has_text(const std::string& t)
    {
        const auto all = texts();
        return std::find(all.begin(), all.end(), t) != all.end();
    }
};

TEST_F(TitleBlock, UnitNamesAndTitleSize)
{
    singlet();
    current_command = 872;
    cells[1].value.i = 0;
    struct Case {
        double units;
        const char* text;
    } cases[] = {{25.4, "UNITS: in"}, {1, "UNITS: mm"}, {1000, "UNITS: m "}, {2, "UNITS: 2 mm"}};
    for (const Case& c : cases) {
        lens.lens_units = c.units;
        analysis_plot_frame(0, 0, 0, 0, 0);
        EXPECT_TRUE(has_text(c.text)) << c.units;
    }
    lens.lens_units = 1;
    auto title_size = [] {
        for (const DisplayItem& d : test::items_of(items(), DisplayItem::Text))
            if (d.text.find("SPOT DIAGRAM") != std::string::npos) return d.size;
        return 0;
    };
    // The title field holds 32 characters: at most that, the title keeps the normal size.
    std::memset(lens.title, 'T', 32);
    lens.title[32] = 0;
    analysis_plot_frame(0, 0, 0, 0, 0);
    EXPECT_EQ(title_size(), 10);
    // A configuration suffix makes the title longer than 32 characters.
    lens.configuration_count = 2;
    analysis_plot_frame(0, 0, 0, 0, 0);
    EXPECT_EQ(title_size(), 7);
    lens.configuration_count = 1;
    // Without labels nothing is written, and the square plot area is still fitted.
    set_pref_flag(kPrefGraphicsLabels, 0);
    analysis_plot_frame(0, 0, 0, 0, 0);
    EXPECT_TRUE(texts().empty());
    ViewportRect w;
    window_viewport(2, 2, w);
    EXPECT_NEAR((w.y_max - w.y_min) / (w.x_max - w.x_min), 0.625, 1e-9);
    snapshot("evaluate_title_block");
}

// Three rays of known path difference: P-V and RMS over them, every ray counted twice in a
// mirror-symmetric set (which leaves both unchanged for a tilt-free focus), and in waves.
TEST_F(TitleBlock, WavefrontStatisticsOfTheRaySet)
{
    singlet();
    ASSERT_EQ(run("ref_ray_trace 0 0 0 0 0"), 0);
    ray_set.assign(3, RaySetRay{});
    const double opd[3] = {0, 0.001, -0.002};
    for (int i = 0; i < 3; ++i) {
        ray_set[std::size_t(i)].opd = opd[i];
        ray_set[std::size_t(i)].pupil_point[0] = 0.5 * i;
    }
    ray_set_count = 3;
    const double waves = 1000 / 0.5876;
    const double mean = -0.001 / 3;
    double var = 0;
    for (double p : opd) var += (p - mean) * (p - mean);
    const double rms = std::sqrt(var / 3) * waves;
    WavefrontStatistics s = ray_set_wavefront_statistics(0, 0, 0, 0);
    EXPECT_EQ(s.rays, 3);
    EXPECT_NEAR(s.pv, 0.003 * waves, 1e-9);
    EXPECT_NEAR(s.rms, rms, 1e-9);
    ray_set_mirror = true;
    s = ray_set_wavefront_statistics(0, 0, 0, 0);
    EXPECT_EQ(s.rays, 6);
    EXPECT_NEAR(s.rms, rms, 1e-9);
    // A reference point moved in x tilts the two halves apart.
    s = ray_set_wavefront_statistics(0, 0, 0.01, 0);
    EXPECT_GT(s.pv, 0.003 * waves);
    current_command = 874;
    analysis_plot_frame(0, 0, 0, 0.5, 0);
    const std::string pv_text = format_real(0.003 * waves, 7, 0);
    EXPECT_TRUE(has_text("P-V " + pv_text + " RMS " + std::string(format_real(rms, 7, 0))));
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// ---- The spot display -----------------------------------------------------------------------

TEST_F(AnalysisPlots, SpotDisplayDrawsEveryRayAndTheAiryCircleWhenItFits)
{
    run_all({"len new", "ebr 10", "ang 0", "wv 0.5", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
    for (const char* axis : {"0 0 0", "0.5 0 0"}) {
        ASSERT_EQ(run(std::string("ref_ray_trace ") + axis + " 0 0"), 0);
        ASSERT_EQ(run("plot_spot_diagram cen spt 0.2 0"), 0) << take_output();
        ASSERT_GT(ray_set_count, 0);
        const int rays = ray_set_count * (ray_set_mirror ? 2 : 1);
        int points = 0;
        for (const DisplayItem& d : test::items_of(items(), DisplayItem::Marker)) points += d.symbol == 0;
        EXPECT_EQ(points, rays) << axis;
    }
    // On axis the set is mirror-symmetric: every stored ray is drawn twice.
    ASSERT_EQ(run("ref_ray_trace 0 0 0 0 0"), 0);
    ASSERT_EQ(run("plot_spot_diagram cen sym 0 0"), 0) << take_output();
    EXPECT_TRUE(ray_set_mirror);
    const auto markers = test::items_of(items(), DisplayItem::Marker);
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers.front().symbol, 1);
    EXPECT_EQ(gfx.ctx->recorded_row, 876);
    EXPECT_EQ(gfx.ctx->title_suffix, "Spot Display");
    // The Airy circle: 360 strokes in pen 1, only with SDSA on and only when it fits the scale.
    auto circle_strokes = [] {
        // A long polyline is recorded in pieces, each starting where the last one ended.
        int longest = 0, run_length = 0, x = 0, y = 0;
        for (const DisplayItem& d : test::display_items(*gfx.ctx)) {
            if (d.kind == DisplayItem::Draw && d.pen == 1)
                longest = std::max(longest, ++run_length);
            else if (!(d.kind == DisplayItem::Move && d.x == x && d.y == y))
                run_length = 0;
            x = d.x, y = d.y;
        }
        return longest;
    };
    EXPECT_LT(circle_strokes(), 360);
    ASSERT_EQ(run("sdsa on"), 0) << take_output();
    ASSERT_EQ(run("plot_spot_diagram cen spt 0 0"), 0) << take_output();
    EXPECT_GE(circle_strokes(), 360);
    snapshot("evaluate_spot_display");
    const double airy = wavelength_airy_radius.at(std::size_t(ray_set_wavelength));
    ASSERT_GT(airy, 0);
    ASSERT_EQ(run("plot_spot_diagram cen spt 0 " + std::to_string(airy / 2)), 0) << take_output();
    EXPECT_LT(circle_strokes(), 360);
}

}  // namespace
}  // namespace vr
