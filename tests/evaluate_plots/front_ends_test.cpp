// The evaluation front ends, and the command texts the report pages compose: every text is
// compiled and run as the program runs it, with a spy in place of the handler it names, so
// the test sees the row and the argument cells the handler would get.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/handler_table.h"
#include "framework/command/command_line.h"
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

}  // namespace
}  // namespace vr
