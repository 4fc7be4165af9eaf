// The report pages drawn through the program as a user draws them: the page frame's saved and
// restored settings, the title block, the field labels, the recorded "gwx" text and the redraw,
// each page's own texts and plots, checked from the decoded display list, with PNG snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/running_command.h"
#include "optics/evaluate/evaluation_arguments.h"
#include "optics/evaluate/front_ends.h"
#include "app/handler_table.h"
#include "framework/command/runtime_basics.h"
#include "framework/command/handler_table.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/analysis_plots.h"
#include "optics/evaluate/analysis_window.h"
#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/report_pages.h"
#include "optics/lens/lens_data.h"
#include "tests/evaluate_plots/curve_plots.h"
#include "tests/evaluate_plots/display_items.h"

namespace vr {
namespace {

using test::DisplayItem;

double seen_extent = -1;

class ReportPages : public test::CurvePlots {
protected:
    void TearDown() override
    {
        report_escape_poll = [] { return 0; };
        test::CurvePlots::TearDown();
    }
    // A singlet of focal length about 100 with a 5 degree field and one wavelength.
    void singlet(const std::string& wavelengths = "wv 0.5876")
    {
        run_all({"len new", "ebr 10", "ang 5", wavelengths, "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt",
                 "rd -50", "th 49.1525423729", "nxt", "end 3"});
        run_all({"sdad 12", "ref_ray_trace 0 0 0 0 0"});
        take_output();
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const DisplayItem& t : test::items_of(test::display_items(*gfx.ctx), DisplayItem::Text)) out.push_back(t.text);
        return out;
    }
    bool has_text(const std::string& s)
    {
        for (const std::string& t : texts())
            if (t == s) return true;
        return false;
    }
    std::string all_texts()
    {
        std::string s;
        for (const std::string& t : texts()) s += "[" + t + "] ";
        return s;
    }
};


struct Saved {
    int labels, autoclear, axes, output, opdw, apck, wavelength;
    double limit;
};
Saved settings_now()
{
    return {pref_flag(kPrefGraphicsLabels), pref_flag(kPrefGraphicsAutoclear), pref_flag(kPrefGraphicsAxes),
            pref_flag(kPrefTextOutput),      lens.opd_wavefront,                lens.aperture_check,
            lens.current_wavelength,         spot_conditions->mtf_wavefront_limit};
}
void expect_same(const Saved& a, const Saved& b, const std::string& what)
{
    EXPECT_EQ(a.labels, b.labels) << what;
    EXPECT_EQ(a.autoclear, b.autoclear) << what;
    EXPECT_EQ(a.axes, b.axes) << what;
    EXPECT_EQ(a.output, b.output) << what;
    EXPECT_EQ(a.opdw, b.opdw) << what;
    EXPECT_EQ(a.apck, b.apck) << what;
    EXPECT_EQ(a.wavelength, b.wavelength) << what;
    EXPECT_EQ(a.limit, b.limit) << what;
}

const char* const kPages[] = {"rptg_waves", "rptg_fans 0", "rptg_spots", "rptg_mtfs 0 11", "rptg_tf_mtfs 20 0 7",
                              "rptg_psfs"};

// After every page the graphics scale is 0 (even when one was set), text output is on, and the
// preferences and lens flags the page forced are back; state bit 87 is clear.
TEST_F(ReportPages, EveryPageRestoresWhatItForced)
{
    singlet("wv 0.5876 0.4861 0.6563");
    run_all({"opdw off", "apck off"});
    set_pref_flag(kPrefGraphicsAxes, 0);
    for (const char* page : kPages) {
        set_pref_real(kPrefGraphicsScale, 0.5);
        const Saved before = settings_now();
        EXPECT_EQ(run(page), 0) << page << take_output();
        take_output();
        const Saved after = settings_now();
        expect_same(before, after, page);
        if (std::string(page) != "rptg_waves") {
            EXPECT_EQ(pref_real(kPrefGraphicsScale), 0) << page;
        }
        EXPECT_EQ(flag_test(kBitSuppressWindowRecord), 0) << page;
        std::string name = page;
        name = name.substr(5, name.find(' ') == std::string::npos ? std::string::npos : name.find(' ') - 5);
        snapshot("evaluate_page_" + name);
    }
    // A locked window refuses every page with -220 and nothing changes.
    set_graphics_window_lock(1, gfx.current);
    const int words = gfx.ctx->dl_end;
    set_pref_real(kPrefGraphicsScale, 0.5);
    const Saved before = settings_now();
    for (const char* page : kPages) {
        EXPECT_NE(run(page), 0) << page;
        EXPECT_NE(take_output().find("locked"), std::string::npos) << page;
    }
    EXPECT_EQ(gfx.ctx->dl_end, words);
    expect_same(before, settings_now(), "locked");
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0.5);
    set_graphics_window_lock(0, gfx.current);
}

// Escape answered with Cancel after the first plot ends the page: one plot and the title block
// stay, and every saved setting is back. With labels off only the strip's top line is drawn.
TEST_F(ReportPages, EscapeAndLabels)
{
    singlet();
    set_pref_flag(kPrefCheckEscape, 1);
    report_escape_poll = [] { return -9999; };
    const auto confirm = report_hooks.confirm_message;
    report_hooks.confirm_message = [](const char*, int) { return -9999; };
    const Saved before = settings_now();
    ASSERT_EQ(run("rptg_waves"), 0) << take_output();
    take_output();
    int pv = 0;
    for (const std::string& t : texts()) pv += t.rfind("P-V ", 0) == 0;
    EXPECT_EQ(pv, 1) << all_texts();
    EXPECT_TRUE(has_text("WAVEFRONT ANALYSIS"));
    expect_same(before, settings_now(), "cancelled");
    // OK goes on to the end.
    report_hooks.confirm_message = confirm;
    ASSERT_EQ(run("rptg_waves"), 0) << take_output();
    pv = 0;
    for (const std::string& t : texts()) pv += t.rfind("P-V ", 0) == 0;
    EXPECT_EQ(pv, 3);
    report_escape_poll = [] { return 0; };
    set_pref_flag(kPrefCheckEscape, 0);

    set_pref_flag(kPrefGraphicsLabels, 0);
    ASSERT_EQ(run("rptg_spots"), 0) << take_output();
    EXPECT_FALSE(has_text("SPOT DIAGRAM ANALYSIS"));
    EXPECT_FALSE(has_text("WAVELENGTHS (microns)"));
    EXPECT_EQ(pref_flag(kPrefGraphicsLabels), 0);
    set_pref_flag(kPrefGraphicsLabels, 1);
}

// Date and time of the title block, and the designer's size by its length.
TEST_F(ReportPages, TitleBlockDateTimeAndDesigner)
{
    const struct {
        int hour, minute, day;
        const char* time;
        const char* date;
    } clock[] = {{9, 5, 7, "9:05 AM", "7 Mar 26"}, {12, 30, 17, "12:30 PM", "17 Mar 26"}, {0, 15, 1, "12:15 AM", "1 Mar 26"}};
    for (const auto& c : clock) {
        std::tm t{};
        t.tm_year = 126, t.tm_mon = 2, t.tm_mday = c.day, t.tm_hour = c.hour, t.tm_min = c.minute;
        EXPECT_EQ(report_time_text(t), c.time);
        EXPECT_EQ(report_date_text(t), c.date);
    }
    const struct {
        std::size_t length;
        double size;
    } sizes[] = {{0, 1.0}, {6, 1.0}, {7, 0.9}, {8, 0.8}, {9, 0.7}, {10, 0.6}};
    for (const auto& c : sizes) EXPECT_EQ(designer_text_size(c.length), c.size) << c.length;

    singlet();
    run_all({"des \"ABCDEFGHI\""});
    clear_graphics(1);
    draw_report_title_block("T", "S", true, 0.4);
    bool found = false;
    for (const DisplayItem& t : test::items_of(test::display_items(*gfx.ctx), DisplayItem::Text))
        if (t.text == "ABCDEFGHI") found = t.size == 7;
    EXPECT_TRUE(found) << all_texts();
    set_pref_flag(kPrefReportDateTime, 1);
    report_clock = [] {
        std::tm t{};
        t.tm_year = 126, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_isdst = -1;
        return std::mktime(&t);
    };
    clear_graphics(1);
    draw_report_title_block("T", "S", true, 0.4);
    EXPECT_TRUE(has_text("9:05 AM")) << all_texts();
    EXPECT_TRUE(has_text("7 Mar 26")) << all_texts();
    report_clock = [] { return std::time(nullptr); };
    set_pref_flag(kPrefReportDateTime, 0);
}

// Field labels: the full and 0.7-field angles atan(0.7 tan a) (0.7 a under wide-angle aiming)
// to three significant digits, or the object heights of a near object.
TEST_F(ReportPages, FieldLabels)
{
    run_all({"len new", "ebr 5", "ang 20", "wv 0.5876", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt",
             "rd -50", "th 49", "nxt", "end 3"});
    FieldLabels f = report_field_labels();
    EXPECT_TRUE(f.angles);
    EXPECT_EQ(f.full, "20.0");
    // atan(0.7 tan 20 deg) = 14.30 deg
    EXPECT_NEAR(std::atan(0.7 * std::tan(20 * M_PI / 180)) * 180 / M_PI, 14.294, 0.001);
    EXPECT_EQ(f.seventy, "14.3");
    lens.ray_aiming_mode = 3;  // wide-angle aiming
    EXPECT_EQ(report_field_labels().seventy, "14.0");
    lens.ray_aiming_mode = 0;
    run_all({"ang -20"});
    EXPECT_EQ(report_field_labels().full, "-20.0");
    run_all({"len new", "ebr 5", "obh 2", "wv 0.5876", "th 100", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt",
             "rd -50", "th 49", "nxt", "end 3"});
    f = report_field_labels();
    EXPECT_FALSE(f.angles);
    EXPECT_EQ(f.full, "2.00");
    EXPECT_EQ(f.seventy, "1.40");
    EXPECT_EQ(f.unit, "mm");
}


// The report command records the page in the window as a "gwx" text; the point current before
// the page is current again after it and after the window redraws itself.
TEST_F(ReportPages, ReportCommandRecordsThePageAndRestoresThePoint)
{
    singlet();
    run_all({"ref_ray_trace 0.3 0 0 0 0"});
    set_pref_real(kPrefGraphicsScale, 0.02);
    ASSERT_EQ(run("report_graphics rptg_spots"), 0) << take_output();
    take_output();
    EXPECT_EQ(gfx.ctx->recorded_command,
              "stp gsca 0.02;ref_ray_trace 0.3 0.0 0.0 0.0 0.0;rptg_spots;ref_ray_trace Trr_fby Trr_fbx Trr_fbz Trr_fyrf Trr_fxrf");
    EXPECT_EQ(object_point.fby, 0.3);
    EXPECT_TRUE(has_text("-0.020")) << all_texts();  // the scale set the page's focus range
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0);
    // Another point, then the redraw: the page again, and the point of now afterwards.
    run_all({"ref_ray_trace 0.5 0 0 0 0"});
    clear_graphics(0);
    ASSERT_EQ(run("redraw 1"), 0) << take_output();
    EXPECT_EQ(object_point.fby, 0.5);
    EXPECT_TRUE(has_text("SPOT DIAGRAM ANALYSIS"));
    EXPECT_TRUE(has_text("-0.020")) << all_texts();

    // The pages with fixed forms record their own texts; the calculated forms ask first.
    const struct {
        const char* line;
        std::vector<std::string> answers;
        const char* recorded;
    } forms[] = {
        {"report_graphics rptg_waves", {}, "rptg_waves;"},
        {"report_graphics calc_rptg_fans", {"1"}, "rptg_fans 1;"},
        {"report_graphics calc_rptg_mtfs", {"50", "11"}, "rptg_mtfs 50.0 11;"},
    };
    for (const auto& f : forms) {
        records().answers = f.answers;
        ASSERT_EQ(run(f.line), 0) << f.line << take_output();
        take_output();
        EXPECT_EQ(gfx.ctx->recorded_command,
                  std::string(f.recorded) + "ref_ray_trace Trr_fby Trr_fbx Trr_fbz Trr_fyrf Trr_fxrf") << f.line;
        EXPECT_EQ(object_point.fby, 0.5) << f.line;
    }
    // A cancelled prompt runs nothing.
    gfx.ctx->recorded_command.clear();
    EXPECT_EQ(run("report_graphics calc_rptg_mtfs"), 0);
    take_output();
    EXPECT_TRUE(gfx.ctx->recorded_command.empty());
}

// "rptg_tf_mtfs" without a through-focus frequency asks once, keeps the answer in the lens and
// records it; the next run asks nothing.
TEST_F(ReportPages, ThroughFocusFrequencyIsAskedOnce)
{
    singlet();
    spot_conditions->through_focus_frequency = 0;
    records().answers = {"25"};
    ASSERT_EQ(run("report_graphics rptg_tf_mtfs"), 0) << take_output();
    EXPECT_EQ(records().prompts.size(), 1u);
    take_output();
    EXPECT_EQ(spot_conditions->through_focus_frequency, 25);
    EXPECT_EQ(gfx.ctx->recorded_command.rfind("stp gsca 0.0;rptg_tf_mtfs 25.0;", 0), 0u) << gfx.ctx->recorded_command;
    EXPECT_TRUE(has_text("THROUGH-FOCUS MTF AT 25 CYCLES/MM")) << all_texts();
    ASSERT_EQ(run("report_graphics rptg_tf_mtfs"), 0) << take_output();
    EXPECT_TRUE(records().prompts.empty());
}

// A page name goes inside the quoted text: quotes, semicolons and control characters are
// refused with a message naming the page, and nothing runs.
TEST_F(ReportPages, PageNamesThatWouldEndTheTextAreRefused)
{
    singlet();
    gfx.ctx->recorded_command.clear();
    for (const char* line : {"report_graphics \"rptg_waves\\\";del x\"", "report_graphics \"rptg_waves;quit\"",
                             "report_graphics \"\""}) {
        EXPECT_NE(run(line), 0) << line;
        const std::string out = take_output();
        EXPECT_NE(out.find("is refused"), std::string::npos) << line << out;
        EXPECT_TRUE(gfx.ctx->recorded_command.empty()) << line << ": " << gfx.ctx->recorded_command;
    }
    EXPECT_TRUE(report_command_text("a\"b").empty());
    EXPECT_TRUE(report_command_text("rptg\twaves").empty());
    EXPECT_TRUE(report_command_text("rptg\x7f").empty());
    EXPECT_FALSE(report_command_text("rptg_waves").empty());
}

// A plot recorded while a graphics scale is pending carries "stp gsca" in its text, and the
// window redraws it with that scale.
TEST_F(ReportPages, RecordedScaleStatementRedraws)
{
    singlet();
    set_pref_real(kPrefGraphicsScale, 0.5);
    ASSERT_EQ(run("plot_astigmatism 0 0.1"), 0) << take_output();
    const std::string text = gfx.ctx->recorded_command;
    EXPECT_NE(text.find(";stp gsca 0.5;"), std::string::npos) << text;
    set_pref_real(kPrefGraphicsScale, 0);
    clear_graphics(0);
    gfx.ctx->recorded_command = text;
    ASSERT_EQ(run("redraw 1"), 0) << take_output();
    EXPECT_EQ(pref_real(kPrefGraphicsScale), 0.5);
    EXPECT_EQ(gfx.ctx->recorded_command, text);
    set_pref_real(kPrefGraphicsScale, 0);
}


std::string f3(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// Spot page: a single real argument is the through-focus range; without arguments and without a
// graphics scale the range is 20 Airy radii; the Airy texts follow the lens's condition.
TEST_F(ReportPages, SpotPageRangeAndAiryTexts)
{
    singlet();
    ASSERT_EQ(run("rptg_spots 0.05"), 0) << take_output();
    for (const char* v : {"-0.050", "-0.025", "0.000", "0.025", "0.050"}) EXPECT_TRUE(has_text(v)) << v << all_texts();
    EXPECT_FALSE(has_text("DIFFRACTION"));
    spot_conditions->show_airy_disk = 1;
    set_pref_real(kPrefGraphicsScale, 0);
    ASSERT_EQ(run("rptg_spots"), 0) << take_output();
    EXPECT_TRUE(has_text("DIFFRACTION"));
    // The range comes from the full field's ray set, the first the page makes.
    const std::vector<std::string> page = texts();
    ASSERT_EQ(run("trace_ref_ray 1 0 0 0 0"), 0);
    ASSERT_EQ(run("spot_diagram"), 0);
    take_output();
    const double R = 20 * wavelength_airy_radius.at(std::size_t(lens.current_wavelength));
    // About 20 x 1.22 lambda F of the f/2.5 beam; the ray set measures the real cone.
    EXPECT_NEAR(R, 20 * 1.22 * 0.5876e-3 * 2.5, 0.15 * R);
    for (double v : {-R, -R / 2, 0.0, R / 2, R})
        EXPECT_NE(std::find(page.begin(), page.end(), f3(v)), page.end()) << f3(v);
    EXPECT_TRUE(has_text("DIFFRACTION"));
    EXPECT_TRUE(has_text("LIMIT"));
}

// Transfer-function page: fewer than 2 points give 21; a wavefront limit below the on-axis P-V
// makes every curve geometric, and the limit is back afterwards.
TEST_F(ReportPages, MtfPagePointsAndKind)
{
    singlet();
    ASSERT_EQ(run("rptg_mtfs 0 1"), 0) << take_output();
    EXPECT_EQ(analysis_plot_trace().curves.at(0).first.size(), 21u);
    EXPECT_TRUE(has_text("DIFFRACTION")) << all_texts();
    spot_conditions->mtf_wavefront_limit = 0.001;
    ASSERT_EQ(run("rptg_tf_mtfs 20 0 0"), 0) << take_output();
    EXPECT_TRUE(has_text("GEOMETRICAL")) << all_texts();
    EXPECT_TRUE(has_text("THROUGH-FOCUS MTF AT 20 CYCLES/MM"));
    EXPECT_EQ(spot_conditions->mtf_wavefront_limit, 0.001);
}

// Point-spread page: the grid, samples and patch points of its arguments, seen in the patch
// size it prints ((points - 1) grid steps of the on-axis PSF); normalisation 0 prints 0.25.
TEST_F(ReportPages, PsfPageGridAndPatch)
{
    singlet();
    ASSERT_EQ(run("trr 0 0 0 0 0"), 0);
    std::vector<double> grid;
    double d64 = 0, unit = 0;
    ASSERT_EQ(diffraction_psf(grid, d64, unit, false, 0, 64, 32), 0);
    const auto patch_text = [](double size) {
        std::string v = format_real(size, 0, 0);
        v.erase(0, v.find_first_not_of(' '));
        return "IMAGE PATCH SIZE: " + v + " mm";
    };
    const struct {
        const char* line;
        double size;
        int quarter_texts;
    } cases[] = {
        {"rptg_psfs", 62 * d64, 0},                     // defaults: 64 grid, 32 samples, 63 points
        {"rptg_psfs 100 0 20 0 0 0 0", 18 * d64, 3},    // 64 grid, 19 points, heights of 1.0
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.line), 0) << c.line << take_output();
        take_output();
        EXPECT_TRUE(has_text(patch_text(c.size))) << c.line << all_texts();
        int quarters = 0;
        for (const std::string& t : texts()) quarters += t == "0.25";
        EXPECT_EQ(quarters, c.quarter_texts) << c.line;
    }
}

// Ray trace page with two wavelengths: no lateral colour, the wavelength line of two; the
// wavefront page's wavelength argument out of range takes the current wavelength.
TEST_F(ReportPages, RayTraceAndWavefrontPageTexts)
{
    singlet("wv 0.5876 0.4861");
    ASSERT_EQ(run("rptg_fans 0"), 0) << take_output();
    EXPECT_FALSE(has_text("LATERAL COLOR"));
    EXPECT_TRUE(has_text("@1:0.588 @3:0.486")) << all_texts();
    EXPECT_TRUE(has_text("RAY INTERCEPT CURVES (mm)"));
    ASSERT_EQ(run("rptg_fans 1"), 0) << take_output();
    EXPECT_TRUE(has_text("OPTICAL PATH DIFFERENCE CURVES (waves)"));
    for (const char* line : {"rptg_waves 0", "rptg_waves 3"}) {
        ASSERT_EQ(run(line), 0) << take_output();
        EXPECT_TRUE(has_text("WAVELENGTH 0.5876 MICRONS")) << line;
    }
    ASSERT_EQ(run("rptg_waves 2 0.25"), 0) << take_output();
    EXPECT_TRUE(has_text("WAVELENGTH 0.4861 MICRONS"));
    EXPECT_TRUE(has_text("OPD INCREMENT 0.25*WAVES")) << all_texts();
    EXPECT_EQ(lens.current_wavelength, 0);
}


// Every front end and page refuses a real that is not finite with a message naming its
// position, before anything is traced or drawn (a recorded window hands cells over unchecked).
TEST_F(ReportPages, NotFiniteRealsAreRefused)
{
    singlet();
    clear_graphics(1);
    const int before = gfx.ctx->dl_end;
    const struct {
        int (*handler)();
        int row;
    } cases[] = {{ray_analysis_command, 875}, {spot_output_command, 876}, {spread_function_command, 877},
                 {mtf_command, 878},          {wavefront_command, 879},   {geo_lsf_ked_command, 903},
                 {diff_lsf_ked_command, 904}, {energy_command, 905},      {psf_energy_command, 906},
                 {report_wavefront_page, 6301}, {report_ray_trace_page, 6302}, {report_spot_page, 6303},
                 {report_mtf_page, 6304},     {report_psf_page, 6305}};
    for (const auto& c : cases) {
        ArgumentCell cells[3]{};
        ArgumentCell* p[3] = {&cells[0], &cells[1], &cells[2]};
        cells[0].type = 1;
        cells[0].value.i = 2;
        cells[1].type = 2;
        cells[1].value.r = std::nan("");
        cells[2].type = 2;
        cells[2].value.r = 0;
        arg_vector = p;
        arg_count = 3;
        current_command = c.row;
        EXPECT_EQ(c.handler(), kShownMessage) << c.row;
        EXPECT_NE(std::string(message_buffer()).find("2"), std::string::npos) << c.row << message_buffer();
        arg_vector = nullptr;
        arg_count = 0;
        EXPECT_EQ(gfx.ctx->dl_end, before) << c.row;
    }
}

// With HTNU on and no extent given, the ray-trace page measures the pupil-axis extent from the
// on-axis marginal rays: about the image-space slope of the marginal ray (tan u' = 10 / 49.15
// paraxially; the real marginal ray of this singlet is steeper).
TEST_F(ReportPages, RayTracePageMeasuresThePupilExtent)
{
    singlet();
    run_all({"htnu on"});
    seen_extent = -1;
    add_handlers({{207, [] {
                       seen_extent = arg_real(3);
                       return ray_fans_plot();
                   }}});
    ASSERT_EQ(run("rptg_fans 0 0 0"), 0) << take_output();
    install_program_handlers();
    const double paraxial = 10 / 49.1525423729;
    EXPECT_GT(seen_extent, paraxial);
    EXPECT_LT(seen_extent, 1.3 * paraxial);
    EXPECT_EQ(seen_extent, round_significant(seen_extent, 3));
    run_all({"htnu off"});
    ASSERT_EQ(run("rptg_fans 0 0 0"), 0) << take_output();
}

}  // namespace
}  // namespace vr
