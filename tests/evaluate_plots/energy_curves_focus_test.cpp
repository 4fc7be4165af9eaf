// The focus of the energy and transfer-function curves: the through-focus range from the image
// slope of the reference ray's pupil derivatives (against finite differences of traced rays),
// focus shifts along a curved image's frame, and the arguments a recorded transfer-function
// picture leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/command/interpreter.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/energy_curves.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/plot_kit.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "tests/evaluate_plots/curve_plots.h"
#include "tests/evaluate_plots/display_items.h"

namespace vr {
namespace {

using test::DisplayItem;

class CurveFocus : public test::CurvePlots {
protected:
    void triplet_at_full_field()
    {
        run_all({"len new", "ebr 5", "ang 14", "wv 0.5876", "nxt", "rd 22.01359", "th 3.795568",
                 "gla tab 1.620408 1.620408 1.620408", "nxt", "rd -435.7602", "th 6.0", "nxt", "rd -22.21328",
                 "th 2.0", "gla tab 1.620041 1.620041 1.620041", "nxt", "rd 20.29192", "th 4.750246", "nxt",
                 "rd 79.68360", "th 2.720573", "gla tab 1.620408 1.620408 1.620408", "nxt", "rd -18.39533",
                 "th 42.20170", "nxt", "end 7"});
        ASSERT_EQ(run("sdad 16"), 0) << take_output();
        ASSERT_EQ(run("ref_ray_trace 1 0 0 0 0"), 0) << take_output();
        take_output();
        ASSERT_EQ(require_ray_set(), 0);
    }
    // The image-space slope of a ray of the reference ray's start at pupil (px, py): (x, y).
    static void slopes(double px, double py, double& sx, double& sy)
    {
        RayRecord r{};
        r.fbx = reference_ray.fbx;
        r.fby = reference_ray.fby;
        r.fbz = reference_ray.fbz;
        r.fxrf = px;
        r.fyrf = py;
        r.wavelength = reference_ray.wavelength;
        r.trace_mode = kModeImageSphere;
        trace_ray(r);
        ASSERT_EQ(r.error, 0);
        sx = r.dir_k / r.dir_m;
        sy = r.dir_l / r.dir_m;
    }
};

// At the triplet's full field the image slope per unit pupil differs from the paraxial marginal
// slope; the automatic range is 1 / (unit frequency K) rounded, with K the mean of the y and x
// slope derivatives, here worked by central differences of traced rays.
TEST_F(CurveFocus, ThroughFocusRangeFollowsTheReferenceRaysSlopes)
{
    triplet_at_full_field();
    const double e = 1e-5, px = reference_ray.fxrf, py = reference_ray.fyrf;
    double sx1, sy1, sx0, sy0, tx1, ty1, tx0, ty0;
    slopes(px, py + e, sx1, sy1);
    slopes(px, py - e, sx0, sy0);
    slopes(px + e, py, tx1, ty1);
    slopes(px - e, py, tx0, ty0);
    const double K = std::fabs(((sy1 - sy0) + (tx1 - tx0)) / (2 * e) / 2);
    const double paraxial = std::fabs(setup_axial_slope);
    ASSERT_GT(std::fabs(K / paraxial - 1), 0.02) << K << " " << paraxial;
    // A frequency at which the two slopes give different rounded ranges.
    double nu = 0, expected = 0;
    for (double f : {10.0, 12.0, 15.0, 18.0, 20.0, 25.0, 30.0, 35.0, 40.0, 45.0, 50.0, 60.0, 70.0, 80.0}) {
        const double a = plot_scale_nice(1 / (lens.lens_units * f * K), 3);
        const double b = plot_scale_nice(1 / (lens.lens_units * f * paraxial), 3);
        if (a != b) {
            nu = f, expected = a;
            break;
        }
    }
    ASSERT_GT(nu, 0);
    ASSERT_EQ(run("plot_transfer_function thf 0 0 0 " + std::to_string(nu) + " 0 0 0 0 5 0"), 0) << take_output();
    EXPECT_DOUBLE_EQ(analysis_plot_trace().scale, expected);
    EXPECT_DOUBLE_EQ(pref_real(kPrefGraphicsCurrentScale), expected);
}

// A focus shift given to the energy curves is along a rotated image frame's axis: the curve is
// that of the shift times the frame's factor, and the shift printed is the one given.
TEST_F(CurveFocus, FocusShiftIsScaledByTheImageFrame)
{
    paraboloid(32);
    ASSERT_EQ(require_ray_set(), 0);
    ASSERT_EQ(run("plot_rad_energy_dist geo smo 0.2 10 0.05 1"), 0) << take_output();
    const std::vector<double> plain = analysis_plot_trace().curves.at(0).first;
    ImageSpaceFrame frame{};
    frame.in_use = 1;
    frame.rotated = 1;
    frame.focus_scale = 2;
    frame.rotation[0][0] = frame.rotation[1][1] = frame.rotation[2][2] = 1;
    ImageSpaceFrame* kept = image_space_frame;
    image_space_frame = &frame;
    const int result = run("plot_rad_energy_dist geo smo 0.1 10 0.05 1");
    const std::vector<double> framed = analysis_plot_trace().curves.at(0).first;
    const auto texts = test::items_of(test::display_items(*gfx.ctx), DisplayItem::Text);
    image_space_frame = kept;
    ASSERT_EQ(result, 0) << take_output();
    ASSERT_EQ(framed.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(framed[i], plain[i], 1e-12) << i;
    bool printed = false;
    for (const DisplayItem& t : texts)
        if (t.text.find("FOCUS SHIFT") != std::string::npos) {
            EXPECT_NE(t.text.find("0.1"), std::string::npos) << t.text;
            EXPECT_EQ(t.text.find("0.2"), std::string::npos) << t.text;
            printed = true;
        }
    EXPECT_TRUE(printed);
}

// Before a transfer-function picture is recorded, the arguments its form does not read (and the
// wavelength of an all-wavelength curve) are marked as silently taken.
TEST_F(CurveFocus, RecordedTransferCurveMarksWhatItsFormLeavesOut)
{
    run_all({"len new", "ebr 10", "ang 0", "wv 0.5 0.6", "nxt", "rd -200", "cc -1", "rfl", "th -100", "nxt", "end 2"});
    ASSERT_EQ(run("sdad 16"), 0) << take_output();
    ASSERT_EQ(run("ref_ray_trace 0 0 0 0 0"), 0) << take_output();
    take_output();
    struct Case {
        int through_focus, poly;
        std::vector<int> unused;
    } cases[] = {{1, 0, {3, 5, 8}}, {0, 0, {4, 6, 9}}, {1, 1, {2, 3, 5, 8}}};
    for (const Case& k : cases) {
        SCOPED_TRACE("through focus " + std::to_string(k.through_focus) + " poly " + std::to_string(k.poly));
        ASSERT_EQ(run(k.poly ? "sdpc on" : "sdpc off"), 0) << take_output();
        ASSERT_EQ(require_ray_set(), 0);
        std::vector<ArgumentCell> cells(11);
        std::vector<ArgumentCell*> p;
        for (ArgumentCell& c : cells) {
            c.type = 1;
            c.mark = 0;
            p.push_back(&c);
        }
        cells[0].value.i = k.through_focus;
        cells[1].value.i = k.poly;
        cells[2].value.i = 1;
        cells[4].type = 2;
        cells[4].value.r = 50;
        cells[9].value.i = 5;
        cells[8].value.i = 5;
        arg_vector = p.data();
        arg_count = 11;
        current_command = 868;
        const int result = energy_mtf_plot();
        arg_vector = nullptr;
        arg_count = 0;
        ASSERT_EQ(result, 0) << take_output();
        for (int i = 0; i < 11; ++i) {
            const bool unused = std::find(k.unused.begin(), k.unused.end(), i) != k.unused.end();
            EXPECT_EQ(cells[std::size_t(i)].mark, unused ? -1 : 0) << "argument " << i;
        }
        EXPECT_EQ(gfx.ctx->recorded_row, 878);
    }
    // Drawn into a part of the window the picture is not recorded, and nothing is marked.
    ViewportRect v;
    v.x_max = 0.5;
    window_viewport(1, 1, v);
    std::vector<ArgumentCell> cells(11);
    std::vector<ArgumentCell*> p;
    for (ArgumentCell& c : cells) p.push_back(&c), c.type = 1;
    cells[0].value.i = 1;
    cells[9].value.i = 5;
    arg_vector = p.data();
    arg_count = 11;
    current_command = 868;
    EXPECT_EQ(energy_mtf_plot(), 0);
    arg_vector = nullptr;
    arg_count = 0;
    for (const ArgumentCell& c : cells) EXPECT_EQ(c.mark, 0);
}

}  // namespace
}  // namespace vr
