// The lens drawing in a graphics window: the set-up's surface range and ray lengths, the view
// matrices, the recorded picture of a small elevation and its regenerate record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/player.h"
#include "framework/windows/window_records.h"
#include "framework/command/command_line.h"
#include "platform/raster.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/lens/lens_data.h"
#include "tests/draw/display_records.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

TEST(ViewMatrix, AnglesGiveTheRotationOfTheView)
{
    struct Case { int a, b; };
    for (const Case c : {Case{30, 240}, Case{0, -90}, Case{90, -90}, Case{0, -180}, Case{360, 0}, Case{45, 10}}) {
        double m[3][3];
        view_rotation_matrix(c.a, c.b, m);
        const double a = c.a * M_PI / 180, b = c.b * M_PI / 180;
        const double want[3][3] = {{std::cos(b), 0, -std::sin(b)},
                                   {-std::sin(a) * std::sin(b), std::cos(a), -std::sin(a) * std::cos(b)},
                                   {std::cos(a) * std::sin(b), std::sin(a), std::cos(a) * std::cos(b)}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], want[i][j], 1e-10) << c.a << " " << c.b;
    }
    double m0[3][3], m360[3][3];
    view_rotation_matrix(0, 0, m0);
    view_rotation_matrix(360, 360, m360);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m0[i][j], m360[i][j]);
    view_rotation_matrix(0, -90, m0);
    EXPECT_EQ(m0[0][2], 1.0);  // sin(-90) is exactly -1, cos exactly 0
    EXPECT_EQ(m0[0][0], 0.0);
}

TEST(ProfilePoints, WholeDegreesOfTheProfileAngle)
{
    struct Case { double c, h; bool hatch; int shape; int want; };
    const Case cases[] = {
        {0.02, 10, false, 1, 11}, {0.0, 10, false, 0, 1}, {0.0, 10, true, 0, 21}, {0.001, 10, false, 1, 1},
        {0.02, 10, true, 1, 21}, {0.05, 19, false, 1, 71}, {0.2, 10, false, 1, 81}, {0.02, 10, false, 4, 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile_point_count(c.c, c.h, c.hatch, c.shape, false, 41), c.want) << c.c << " " << c.h;
}

class WindowDrawing : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        run_all({"len new", "ebr 10", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -50",
                 "ap 10", "th 45", "nxt", "end 3"});
        take_output();
    }
    void TearDown() override
    {
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        ProgramRoad::TearDown();
    }
    static int polylines() { return test::records_of(kOpPolyline); }
};

TEST_F(WindowDrawing, SingletInAirIsDrawnFromItsFirstRealSurface)
{
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    EXPECT_EQ(drawing.style, kStyleElevation);
    EXPECT_EQ(drawing.first_surface, 1);
    EXPECT_EQ(drawing.last_surface, 2);
    // Half the first aperture radius in front; behind, half the last one (below 45 + 0).
    EXPECT_DOUBLE_EQ(drawing.ray_start, 5);
    EXPECT_DOUBLE_EQ(drawing.ray_end, 5);
    // Two profile halves and two rims per surface.
    EXPECT_EQ(polylines(), 8);
    // The picture for eyes (build/bin root): the lens lies across the middle of the window.
    play_display_list(&gfx.ctx->surface_dc, kPlayAll);
    const pf::Raster& r = *graphics_surface(gfx.current);
    int inked = 0;
    const pf::Colour bg = r.pixels.front();
    for (const pf::Colour c : r.pixels) inked += c != bg;
    EXPECT_GT(inked, 100);
    pf::save_png(r, std::string(VORN_BUILD_ROOT) + "/draw_singlet_elevation.png");
}

TEST_F(WindowDrawing, EmptyRangeIsRefusedWithItsMessage)
{
    take_output();
    EXPECT_EQ(run("draw_lens elevation none 0 0 0 2 1"), 0);
    EXPECT_NE(take_output().find("before the first"), std::string::npos);
}

TEST_F(WindowDrawing, FullWindowDrawingRecordsItsRegenerateTextAndAPartialOneDoesNot)
{
    set_pref_flag(45, 1);  // Graphics_autoclear
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    const GraphicsContext& c = *gfx.ctx;
    EXPECT_EQ(c.recorded_row, kRowLensView);
    EXPECT_NE(c.recorded_command.find("draw_lens"), std::string::npos) << c.recorded_command;
    EXPECT_NE(c.recorded_command.find(";draw_default_rays;"), std::string::npos) << c.recorded_command;
    // The record is the lens-view row with its seven cells: the elevation (kind 0, view 1) and
    // no range of its own; rerunning it draws the same picture again.
    const ArgumentCell* saved = saved_window_arguments(gfx.current);
    EXPECT_EQ(c.recorded_arg_count, 7);
    EXPECT_EQ(saved[0].value.i, 0);
    EXPECT_EQ(saved[1].value.i, 1);
    EXPECT_EQ(saved[3].value.i, 0);
    const int words = gfx.ctx->dl_end;
    drawing.style = kStylePlan;
    ASSERT_EQ(rerun_window_command(), 0) << take_output();
    EXPECT_EQ(drawing.style, kStyleElevation);
    EXPECT_EQ(gfx.ctx->dl_end, words);
    // A range given to the drawing goes into the first and last cells.
    ASSERT_EQ(run("draw_lens elevation none 0 0 0 2 2"), 0) << take_output();
    EXPECT_EQ(saved_window_arguments(gfx.current)[3].value.i, 2);
    EXPECT_EQ(saved_window_arguments(gfx.current)[4].value.i, 2);
    clear_recorded_command(*gfx.ctx);
    ViewportRect half;
    half.x_min = 0, half.x_max = 0.5, half.y_min = 0, half.y_max = 0.5;
    window_viewport(1, 1, half);
    ASSERT_EQ(run("draw_lens elevation"), 0);
    EXPECT_TRUE(gfx.ctx->recorded_command.empty());
}

TEST_F(WindowDrawing, RewrittenCommandsAreKeptInTheHistoryAsTheyRan)
{
    set_pref_string(82, folder.c_str());
    struct Case { const char* typed; const char* kept; };
    const Case cases[] = {
        // The plan view (type 2) over surfaces 1 to 2 with the conditions' lengths and shifts.
        {"lens_view section plan", "draw_lens 2 0 0 0.000000 0.000000 1 2 0.000000 0.000000 0.000000"},
        // The wireframe (type 5), its option moved into place, the all flag cleared.
        {"export_cad dxf 5 1 0 1 2 \"h.dxf\" \"h.igs\"", "export_dxf 5 0 0 1 2 \"h.dxf\""},
    };
    for (const Case& c : cases) {
        set_pending_command(c.typed);
        ASSERT_EQ(run(c.typed), 0) << c.typed << take_output();
        EXPECT_STREQ(history_slot(), c.kept) << c.typed;
        // The kept line runs as it stands.
        const std::string kept = history_slot();
        drawing.style = 0;
        set_pending_command("");
        ASSERT_EQ(run(kept), 0) << kept << take_output();
        EXPECT_EQ(drawing.style, c.typed[0] == 'l' ? kStylePlan : kStyleWireframe);
    }
    set_pending_command("");
}

TEST_F(WindowDrawing, BoundsOfFlatZeroApertureAndRectangularSurfaces)
{
    // A single plane of aperture 0: no y extent, widened by half the beam radius each side.
    run_all({"len new", "ebr 10", "nxt", "th 10", "nxt", "end 2"});
    surface_table[1].aperture_radius = 0;
    ASSERT_EQ(run("draw_lens elevation all 0 0 0 1 1"), 0) << take_output();
    EXPECT_DOUBLE_EQ(drawing.y_min, -5);
    EXPECT_DOUBLE_EQ(drawing.y_max, 5);
    // A rectangular outer aperture (y -3..3, x -4..7) bounds the plan by its corners, not the
    // aperture radius of 10.
    run_all({"len new", "ebr 2", "nxt", "ap 10", "th 5", "gla tab 1.5 1.5 1.5", "apn 1", "atp a 2", "aac a 4",
             "ay1 a -3", "ay2 a 3", "ax1 a -4", "ax2 a 7", "nxt", "ap 10", "th 20", "nxt", "end 3"});
    ASSERT_EQ(surface_table[1].special_aperture_count, 1);
    ASSERT_EQ(run("draw_lens plan none 0 0 0 1 1"), 0) << take_output();
    // In the plan view, view y is global x.
    EXPECT_NEAR(drawing.y_min, -4, 1e-12);
    EXPECT_NEAR(drawing.y_max, 7, 1e-12);
    ASSERT_EQ(run("draw_lens elevation none 0 0 0 1 1"), 0) << take_output();
    EXPECT_NEAR(drawing.y_min, -3, 1e-12);
    EXPECT_NEAR(drawing.y_max, 3, 1e-12);
}

TEST_F(WindowDrawing, LensViewDrawsThePlanViewAndTheConditionsRange)
{
    ASSERT_EQ(run("lens_view section plan"), 0) << take_output();
    EXPECT_EQ(drawing.style, kStylePlan);
    ASSERT_EQ(run("dlfs 2"), 0);
    ASSERT_EQ(run("lens_view section elevation on"), 0) << take_output();
    EXPECT_EQ(drawing.style, kStyleElevation);
    EXPECT_EQ(drawing.first_surface, 2);
    ASSERT_EQ(run("draw_lens pre"), 0);
    EXPECT_EQ(drawing.style, kStyleElevation);
    EXPECT_TRUE(drawing.continue_drawing);
}


TEST_F(WindowDrawing, SurfaceRangeFollowsTheDummiesTheOptionAndTheImageMode)
{
    // A dummy plane in air in front of the singlet.
    run_all({"len new", "ebr 10", "nxt", "th 10", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt",
             "rd -50", "ap 10", "th 45", "nxt", "end 4"});
    struct Case { const char* line; int first, last; bool image_visited; };
    const Case cases[] = {
        {"draw_lens elevation", 2, 3, false},
        {"draw_lens elevation all", 1, 3, false},
        {"draw_lens elevation none 0 0 0 3 0", 3, 3, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(drawing.first_surface, c.first) << c.line;
        EXPECT_EQ(drawing.last_surface, c.last) << c.line;
    }
    // The image surface is walked after the last surface only with ray end mode 3 and its
    // drawing mode ON.
    surface_table[4].drawing_mode = 3;
    for (int mode : {0, 3}) {
        ASSERT_EQ(run("dlrs " + std::to_string(mode)), 0);
        ASSERT_EQ(run("draw_lens elevation"), 0);
        drawing.current = -1;
        int visited = -1;
        while (next_drawn_surface()) visited = drawing.current;
        EXPECT_EQ(visited, mode == 3 ? 4 : 3) << mode;
    }
}

TEST_F(WindowDrawing, LightLeavingTowardMinusZGetsANegativeRayEnd)
{
    // A plane mirror folds the beam back: the drawn rays end toward -z.
    run_all({"len new", "ebr 10", "nxt", "ap 10", "th -20", "nxt", "end 2"});
    surface_table[1].medium_kind = kMediumMirror;
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    EXPECT_LT(drawing.ray_end, 0);
}

TEST_F(WindowDrawing, GraphicsScaleFixesTheWindowWidthOnce)
{
    set_pref_real(0, 5);  // Graphics_scale: a tenth of the window width, in lens units
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    EXPECT_TRUE(drawing.scale_fixed);
    EXPECT_EQ(pref_real(0), 0.0);
    EXPECT_EQ(pref_real(1), 5.0);  // Graphics_current_scale
    ASSERT_EQ(run("draw_lens elevation"), 0);
    // Without a scale the picture fills 90 % of the drawing area again.
    EXPECT_NEAR(drawing.drawing_scale, 0.9 * drawing.fit_scale, 1e-12 * drawing.fit_scale);
    EXPECT_NE(pref_real(1), 5.0);
}

}  // namespace
}  // namespace vr
