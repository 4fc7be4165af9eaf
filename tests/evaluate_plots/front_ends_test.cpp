// The evaluation front ends, and the command texts the report pages compose: every text is
// compiled and run as the program runs it, with a spy in place of the handler it names, so
// the test sees the row and the argument cells the handler would get.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/handler_table.h"
#include "framework/command/command_line.h"
#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"
#include "tests/evaluate_plots/curve_plots.h"
#include "tests/evaluate_plots/display_items.h"

namespace vr {
namespace {

using test::DisplayItem;

struct Seen {
    int row = -1;
    int count = -1;
    std::vector<ArgumentCell> cells;
};
Seen seen;
int (*spied_worker)() = nullptr;

int spy()
{
    seen.row = current_command;
    seen.count = arg_count;
    seen.cells.clear();
    for (int i = 0; i < arg_count; ++i) seen.cells.push_back(arg_vector[i] ? *arg_vector[i] : ArgumentCell{});
    return spied_worker ? spied_worker() : 0;
}

double value_of(const ArgumentCell& c)
{
    return c.type == 2 ? c.value.r : c.value.i;
}

class FrontEnds : public test::CurvePlots {
protected:
    void TearDown() override
    {
        install_program_handlers();
        spied_worker = nullptr;
        test::CurvePlots::TearDown();
    }
    // Runs line with handler number h replaced by the spy (which calls worker, when given).
    int run_spied(int h, const std::string& line, int (*worker)() = nullptr)
    {
        seen = Seen{};
        spied_worker = worker;
        add_handlers({{h, spy}});
        const int rc = run(line);
        install_program_handlers();
        spied_worker = nullptr;
        return rc;
    }
    void singlet()
    {
        run_all({"len new", "ebr 10", "ang 5", "wv 0.5876", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt",
                 "rd -50", "th 49.1525423729", "nxt", "end 3"});
        ASSERT_EQ(run("ref_ray_trace 0 0 0 0 0"), 0) << take_output();
        take_output();
    }
};

// Every text a page composes, with sample values: it compiles, names the row the page means and
// puts each value in the position whose meaning the page wants. The positions the kind words of
// "plm" leave out are taken silently (marked -1); the output form among them means graphics.
TEST_F(FrontEnds, EveryComposedTextLandsWhereThePageMeansIt)
{
    struct Case {
        const char* text;
        int handler;
        int row;
        std::vector<std::pair<int, double>> cells;
    };
    const Case cases[] = {
        {"spot_diagram mon none 17.03 2", 186, 837, {{0, 0}, {1, 0}, {2, 17.03}, {3, 2}}},
        {"plm tfr mon 2 0.0 50 -1 21 Yes", 222, 878, {{0, 0}, {1, 0}, {2, 2}, {5, 0}, {6, 50}, {7, -1}, {11, 21}, {13, 1}}},
        {"plm tfr mon 2 0.0 50 3 21 No", 222, 878, {{2, 2}, {6, 50}, {7, 3}, {11, 21}, {13, 0}}},
        {"plm tfr chr 0.0 50 5 21 No", 222, 878, {{0, 0}, {1, 1}, {2, 0}, {5, 0}, {6, 50}, {7, 5}, {11, 21}, {13, 0}}},
        {"plm tfo chr 25 0.125 -1 21 Yes", 222, 878, {{0, 1}, {1, 1}, {2, 0}, {8, 25}, {9, 0.125}, {10, -1}, {12, 21}, {13, 1}}},
        {"plm tfo mon 3 25 0.125 3 9 No", 222, 878, {{0, 1}, {1, 0}, {2, 3}, {8, 25}, {9, 0.125}, {10, 3}, {12, 9}, {13, 0}}},
        {"plot_ray_intercepts wvt yx 0.05 1", 207, 860, {{0, 1}, {1, 0}, {2, 0.05}, {3, 1}}},
        {"plot_opd_fans wvt 0 0.5", 207, 861, {{0, 1}, {1, 0}, {2, 0.5}}},
        {"plot_wavefront map 2 0.125 0.0", 218, 874, {{0, 0}, {3, 2}, {4, 0.125}, {5, 0}}},
        {"plot_wavefront con none px 2 0.5 0.0 32", 218, 874, {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 0.5}, {5, 0}, {6, 32}}},
        {"plot_rad_energy_dist geo smo 0.0 20 0.05 5", 212, 866, {{0, 0}, {1, 0}, {2, 0}, {3, 20}, {4, 0.05}, {5, 5}}},
        {"plot_spot_diagram cen sym -0.01 0.05", 216, 872, {{0, 0}, {1, 1}, {2, -0.01}, {3, 0.05}}},
        {"plot_spot_diagram cen spt 0.0 0.05", 216, 872, {{0, 0}, {1, 0}, {2, 0}, {3, 0.05}}},
        {"trr 0.7 0.0 0.0 0.0 0.0", 169, 808, {{0, 0.7}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"trace_ref_ray 1.0 0.0 0.0 0.0 0.0", 169, 810, {{0, 1}, {1, 0}, {4, 0}}},
        {"ref_ray_trace Trr_fby Trr_fbx Trr_fbz Trr_fyrf Trr_fxrf", 169, 808, {{0, 0.3}, {1, 0}, {2, 0}}},
        {"rptg_fans 1", 229, 6302, {{0, 1}}},
        {"rptg_waves", 228, 6301, {{0, 0}}},
        {"rptg_mtfs 50 21", 231, 6304, {{0, 50}, {1, 21}}},
        {"rptg_tf_mtfs 25 0.125 21", 231, 892, {{0, 25}, {1, 0.125}, {2, 21}}},
        {"rptg_spots 0.05", 230, 6303, {{0, 0.05}}},
        {"rptg_spots 1 0.1 0.05 0.01 0.02", 230, 6303, {{0, 1}, {1, 0.1}, {2, 0.05}, {3, 0.01}, {4, 0.02}}},
        {"rptg_psfs 64 32 63 1 0 0 0", 231 + 1, 6305, {{0, 64}, {6, 0}}},
        {"report_graphics rptg_waves", 233, 6306, {}},
        {"draw_lens", 246, 911, {}},
    };
    ASSERT_EQ(run("trr_fby = 0.3"), 0) << take_output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(run_spied(c.handler, c.text), 0) << take_output();
        EXPECT_EQ(seen.row, c.row);
        for (const auto& [k, v] : c.cells) {
            ASSERT_LT(k, int(seen.cells.size()));
            EXPECT_NEAR(value_of(seen.cells[std::size_t(k)]), v, 1e-12) << "position " << k;
        }
        if (c.row == 878) {
            EXPECT_LT(seen.cells.at(3).mark, 0);
        }
    }
    // The scale statement of recorded texts sets the graphics scale.
    ASSERT_EQ(run("stp gsca 0.5"), 0) << take_output();
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0.5);
    ASSERT_EQ(run("stp gsca 0"), 0) << take_output();
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0);
}

// The history line a front end leaves: the worker's command, for repeating it.
std::string history_line()
{
    return history_slot();
}

std::size_t words(const std::string& line)
{
    std::size_t n = 0;
    bool in = false;
    for (char ch : line) {
        const bool w = ch != ' ';
        n += w && !in;
        in = w;
    }
    return n;
}

// The ray-analysis front end stores the fan rays, runs the distortion curve with that many field
// points, records the distortion command (with its two arguments) in the history and leaves the
// window without a record of its own.
TEST_F(FrontEnds, RayAnalysisStoresFanRaysAndRecordsTheWorker)
{
    singlet();
    run_all({"fanr 15"});
    ASSERT_EQ(run("plot_distortion"), 0) << take_output();
    const std::size_t direct = analysis_plot_trace().curves.at(0).abscissa.size();
    run_all({"fanr 4"});
    clear_graphics(1);
    gfx.ctx->recorded_command.clear();
    history_commit = 1;
    ASSERT_EQ(run("ray_analysis 5 0 0 0 0 0 0 0 0 0 0 15"), 0) << take_output();
    history_commit = 0;
    EXPECT_EQ(lens.fan_rays, 15);
    EXPECT_EQ(analysis_plot_trace().row, 863);
    EXPECT_EQ(analysis_plot_trace().curves.at(0).abscissa.size(), direct);
    EXPECT_EQ(history_line().rfind("plot_distortion ", 0), 0u) << history_line();
    EXPECT_EQ(words(history_line()), 3u) << history_line();
    EXPECT_TRUE(gfx.ctx->recorded_command.empty()) << gfx.ctx->recorded_command;
    EXPECT_EQ(flag_test(kBitSuppressWindowRecord), 0);
    // Fan rays below 1 keep the lens's; beyond the limit they are refused with their name.
    ASSERT_EQ(run("ray_analysis 5"), 0) << take_output();
    EXPECT_EQ(lens.fan_rays, 15);
    EXPECT_NE(run("ray_analysis 5 0 0 0 0 0 0 0 0 0 0 20000"), 0);
    EXPECT_NE(take_output().find("number of fan rays"), std::string::npos);
    EXPECT_EQ(lens.fan_rays, 15);
}

// The energy front end's radial curve takes the count when it is above 5, else 12 radii.
TEST_F(FrontEnds, EnergyRadiiBelowSixBecomeTwelve)
{
    paraboloid(32);
    const struct {
        const char* line;
        std::size_t samples;
    } cases[] = {{"energy 2 0 0 4 0.1 0", 13}, {"energy 2 0 0 8 0.1 0", 9}};
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.line), 0) << c.line << take_output();
        EXPECT_EQ(analysis_plot_trace().curves.at(0).first.size(), c.samples) << c.line;
    }
}

// The diffraction spread function works without a valid ray set (none is made for it); the
// transfer function refuses a wavelength without rays and draws nothing, and takes the ray
// set's own wavelength for an all-wavelengths request on a monochromatic set.
TEST_F(FrontEnds, WavelengthChecksAndTheRaySetTheyNeed)
{
    run_all({"len new", "ebr 10", "ang 0", "wv 0.5 0.6", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
    run_all({"sdad 16", "sdpc off", "ref_ray_trace 0 0 0 0 0"});
    take_output();
    flag_clear(kBitRaySetValid);
    clear_graphics(1);
    const int empty = gfx.ctx->dl_end;
    ASSERT_EQ(run("spread_function 1 1 0 0 1 0 0 0 0 0 32 1 1 64 16 0"), 0) << take_output();
    EXPECT_EQ(flag_test(kBitRaySetValid), 0);
    EXPECT_GT(gfx.ctx->dl_end, empty);

    ASSERT_EQ(run("spot_diagram mon none 16 1"), 0) << take_output();
    take_output();
    clear_graphics(1);
    const int before = gfx.ctx->dl_end;
    EXPECT_NE(run("plm frq mon 2 1"), 0);
    EXPECT_NE(take_output().find("2"), std::string::npos);
    EXPECT_EQ(gfx.ctx->dl_end, before);
    history_commit = 1;
    ASSERT_EQ(run("plm frq chr 1"), 0) << take_output();
    history_commit = 0;
    EXPECT_EQ(analysis_plot_trace().row, 868);
    EXPECT_EQ(history_line().rfind("plot_transfer_function 0 0 1 ", 0), 0u) << history_line();
}

// The marker of a page's curve travels through the front end to the plot: "3" draws the 0.7
// field's tangential curve with marker 3 and its sagittal one with marker 4, no ideal curve.
TEST_F(FrontEnds, TransferCurvesKeepThePagesMarkers)
{
    paraboloid(16);
    ASSERT_EQ(run("plm tfr mon 1 0.0 0 3 11 No"), 0) << take_output();
    std::vector<int> symbols;
    for (const DisplayItem& m : test::items_of(test::display_items(*gfx.ctx), DisplayItem::Marker))
        if (std::find(symbols.begin(), symbols.end(), m.symbol) == symbols.end()) symbols.push_back(m.symbol);
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, (std::vector<int>{3, 4}));
}

}  // namespace
}  // namespace vr
