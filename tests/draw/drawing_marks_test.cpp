// The decorations of a lens drawing in a graphics window: the title block with its paraxial
// line (compared with the paraxial constants), the unit codes, the scale bar's label, the marks
// at the aperture stop (through the DXF pen stream, where every move and draw is exact) and the
// annotation with its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/drawing_marks.h"
#include "optics/draw/lens_drawing.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_constants.h"
#include "optics/trace/surface_frames.h"
#include "platform/files.h"
#include "tests/draw/display_records.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

struct DrawnText {
    std::string text;
    int size;  // x10
};

// The texts of the current window's display list with the size each was drawn at.
std::vector<DrawnText> drawn_texts()
{
    std::vector<DrawnText> out;
    const GraphicsContext& c = *gfx.ctx;
    int size = 10;
    for (std::size_t w = 0; w < std::size_t(c.dl_end);) {
        const std::uint16_t* r = c.dl.data() + w;
        const int len = record_length(r, std::size_t(c.dl_end) - w);
        if (len <= 0) break;
        const int op = r[0] >> 11;
        if (op == kOpTextAttributes) size = (r[0] & 0x7FF) == 1 ? 10 : (r[4] & 0xFF);
        if (op == kOpText || op == kOpTextOffset) {
            const int head = op == kOpText ? 3 : 5;
            std::string s;
            for (int i = head; i < len; ++i)
                for (int b = 0; b < 2; ++b) {
                    const char ch = char((r[i] >> (8 * b)) & 0xFF);
                    if (!ch) i = len, b = 2;
                    else s += ch;
                }
            out.push_back({s, size});
        }
        w += std::size_t(len);
    }
    return out;
}

using test::records_of;

bool has_text(const std::vector<DrawnText>& t, const std::string& want)
{
    return std::any_of(t.begin(), t.end(), [&](const DrawnText& d) { return d.text == want; });
}

class Marks : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        set_pref_flag(42, 1);  // Graphics_labels: the title block
        set_pref_flag(41, 1);  // Graphics_axes: the scale bar
    }
    void TearDown() override
    {
        set_pref_flag(42, 0);
        set_pref_flag(41, 0);
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        ProgramRoad::TearDown();
    }
    void singlet(const std::string& title = "Singlet")
    {
        run_all({"len new \"" + title + "\"", "des \"ME\"", "ebr 10", "ang 2", "nxt", "rd 50", "th 5", "ap 10",
                 "gla tab 1.5 1.5 1.5", "nxt", "rd -50", "ap 10", "th 45", "nxt", "end 3", "dlnr 0 0", "dlnr 2 0"});
        take_output();
    }
};

TEST_F(Marks, FocalLensShowsItsFocalLengthAndNumericalApertureAndItsUnits)
{
    singlet();
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    ParaxialConstants k{};
    paraxial_constants(false, false, &k, nullptr);
    ASSERT_GT(k.value[0], 40);
    const TitleValues v = title_block_values();
    EXPECT_TRUE(v.simple);
    EXPECT_FALSE(v.afocal);
    EXPECT_NEAR(v.a, k.value[0], 1e-9 * k.value[0]);
    EXPECT_NEAR(v.b, k.value[1], 1e-12);
    const std::vector<DrawnText> t = drawn_texts();
    std::string a = format_real(k.value[0], 10, 0), b = format_real(k.value[1], 10, 0);
    EXPECT_TRUE(has_text(t, "Singlet   EFL " + a + "   NA " + b)) << a;
    EXPECT_TRUE(has_text(t, "MM   ME"));
    // The scale bar's label is the window width / 10 the drawing stores.
    EXPECT_TRUE(has_text(t, format_real(pref_real(1), 9, 0))) << pref_real(1);
}

TEST_F(Marks, AfocalLensShowsItsAngularMagnification)
{
    // Two thin-ish lenses of focal lengths 100 and 50 a sum apart: a telescope of magnification -2.
    run_all({"len new \"Telescope\"", "ebr 10", "ang 1", "afo afocal", "nxt", "rd 100", "th 1", "ap 12",
             "gla tab 1.5 1.5 1.5", "nxt", "ap 12", "th 149.33", "nxt", "rd 50", "th 1", "ap 8", "gla tab 1.5 1.5 1.5",
             "nxt", "ap 8", "th 10", "nxt", "end 5", "dlnr 0 0", "dlnr 2 0"});
    take_output();
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    ParaxialConstants k{};
    paraxial_constants(false, false, &k, nullptr);
    const TitleValues v = title_block_values();
    EXPECT_TRUE(v.simple);
    EXPECT_TRUE(v.afocal);
    EXPECT_NEAR(v.b, k.value[0], 1e-9 * std::fabs(k.value[0]));
    EXPECT_GT(std::fabs(k.value[0]), 0.1);
    EXPECT_TRUE(has_text(drawn_texts(), "Telescope   Angular mag. " + std::string(format_real(v.b, 10, 0))));
}

TEST_F(Marks, DecenteredSurfaceLosesTheParaxialLineInEveryView)
{
    singlet();
    run_all({"dcy 2 0.5"});
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    EXPECT_FALSE(title_block_values().simple);
    EXPECT_TRUE(has_text(drawn_texts(), "Singlet"));
    ASSERT_EQ(run("draw_lens plan"), 0) << take_output();
    EXPECT_TRUE(has_text(drawn_texts(), "Singlet - PLAN VIEW"));
}

TEST_F(Marks, LongTitleInThePlanViewIsDrawnSmaller)
{
    // A title of 32 characters in configuration 2 is 40 long; " - PLAN VIEW" makes it 52.
    singlet();
    std::memset(lens.title, 'T', 32);
    lens.title[32] = 0;
    lens.current_configuration = 2;
    ASSERT_EQ(run("draw_lens plan"), 0) << take_output();
    const std::vector<DrawnText> t = drawn_texts();
    // The line is wider than its box: the window may clip words off its ends, so the test looks
    // for what stays.
    auto it = std::find_if(t.begin(), t.end(), [&](const DrawnText& d) { return d.text.find("CFG 2 - PLAN VIEW") != std::string::npos; });
    ASSERT_NE(it, t.end());
    EXPECT_EQ(it->size, 9);
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    const std::vector<DrawnText> e = drawn_texts();
    it = std::find_if(e.begin(), e.end(), [&](const DrawnText& d) { return d.text.find("CFG 2   EFL") != std::string::npos; });
    ASSERT_NE(it, e.end());
    EXPECT_EQ(it->size, 10);
    lens.current_configuration = 1;
    // In configuration 1 the plan title stays within 47 characters and keeps its size.
    ASSERT_EQ(run("draw_lens plan"), 0) << take_output();
    const std::vector<DrawnText> p = drawn_texts();
    it = std::find_if(p.begin(), p.end(), [&](const DrawnText& d) { return d.text.find("T - PLAN VIEW") != std::string::npos; });
    ASSERT_NE(it, p.end());
    EXPECT_EQ(it->size, 10);
}

TEST(UnitCodes, EachLensUnitHasItsCode)
{
    struct Case { double mm; const char* code; };
    for (const Case c : {Case{1, "MM"}, Case{10, "CM"}, Case{25.4, "IN"}, Case{1000, "M"}, Case{0.001, "UM"},
                         Case{2.5, "UNK"}, Case{25.41, "UNK"}})
        EXPECT_STREQ(lens_unit_code(c.mm), c.code) << c.mm;
}

// ---- Stop marks ------------------------------------------------------------------------------

struct Segment {
    double a[3], b[3];
};

class StopMarks : public Marks {
protected:
    // The marks drawn into a DXF file: every polyline is one move and one draw.
    std::vector<Segment> marks_of(int style)
    {
        drawing.style = style;
        const std::string path = folder + "/marks.dxf";
        drawing.export_file = std::fopen(path.c_str(), "wb");
        drawing.device = kDeviceDxf;
        drawing.export_coordinates = 0;
        draw_stop_marks();
        dxf_section(12);
        std::fclose(drawing.export_file);
        drawing.export_file = nullptr;
        drawing.device = kDeviceWindow;
        const std::string raw = pf::read_file(path).value_or("");
        std::vector<std::vector<double>> polylines;
        std::vector<std::string> lines;
        for (std::size_t p = 0, q; (q = raw.find("\r\n", p)) != std::string::npos; p = q + 2) lines.push_back(raw.substr(p, q - p));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == "POLYLINE") polylines.emplace_back();
            // VERTEX, layer code and layer, then the codes 10, 20, 30 each with its value.
            if (lines[i] == "VERTEX" && i + 8 < lines.size())
                for (std::size_t k : {i + 4, i + 6, i + 8}) polylines.back().push_back(std::atof(lines[k].c_str()));
        }
        std::vector<Segment> out;
        for (const auto& p : polylines) {
            EXPECT_EQ(p.size(), 6u);
            if (p.size() != 6) continue;
            out.push_back({{p[0], p[1], p[2]}, {p[3], p[4], p[5]}});
        }
        return out;
    }
};

TEST_F(StopMarks, EachViewMarksItsSectionOfTheStop)
{
    singlet();
    compute_global_coordinates(0);
    ASSERT_EQ(lens.aperture_stop_surface, 1);
    const double r = 10, d = 0.5;
    // Elevation: ticks along y and z, the edge marks at +-y. Plan: along x and z, marks at +-x.
    const std::vector<Segment> elevation = {
        {{0, d, 0}, {0, -d, 0}},         {{0, 0, -d}, {0, 0, d}},
        {{0, 1.15 * r, 0}, {0, r, 0}},   {{0, r, -d}, {0, r, d}},
        {{0, -1.15 * r, 0}, {0, -r, 0}}, {{0, -r, -d}, {0, -r, d}},
    };
    const std::vector<Segment> plan = {
        {{d, 0, 0}, {-d, 0, 0}},         {{0, 0, -d}, {0, 0, d}},
        {{1.15 * r, 0, 0}, {r, 0, 0}},   {{r, 0, -d}, {r, 0, d}},
        {{-1.15 * r, 0, 0}, {-r, 0, 0}}, {{-r, 0, -d}, {-r, 0, d}},
    };
    struct Case { int style; const std::vector<Segment>* want; };
    for (const Case c : {Case{kStyleElevation, &elevation}, Case{kStylePlan, &plan}}) {
        SCOPED_TRACE(c.style);
        const std::vector<Segment> got = marks_of(c.style);
        ASSERT_EQ(got.size(), c.want->size());
        for (std::size_t k = 0; k < got.size(); ++k)
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(got[k].a[i], (*c.want)[k].a[i], 1e-12) << k;
                EXPECT_NEAR(got[k].b[i], (*c.want)[k].b[i], 1e-12) << k;
            }
    }
    // A stop turned a quarter about the axis gets both sections' marks in either view: the
    // turned x marks land on y and the y marks on x, so together they are the union.
    run_all({"tlc 1 90"});
    compute_global_coordinates(0);
    ASSERT_TRUE(surface_is_quarter_turn(1));
    for (int style : {kStyleElevation, kStylePlan}) {
        SCOPED_TRACE(style);
        const std::vector<Segment> got = marks_of(style);
        ASSERT_EQ(got.size(), 3u + 8u);  // three centre ticks, four edge marks of two lines
        auto near_axis_end = [&](double x, double y) {
            int n = 0;
            for (const Segment& s : got) n += std::fabs(s.b[0] - x) < 1e-9 && std::fabs(s.b[1] - y) < 1e-9 && std::fabs(s.b[2]) < 1e-9;
            return n;
        };
        for (const auto& e : {std::pair{r, 0.0}, std::pair{-r, 0.0}, std::pair{0.0, r}, std::pair{0.0, -r}})
            EXPECT_EQ(near_axis_end(e.first, e.second), 1) << e.first << " " << e.second;
    }
}

TEST_F(StopMarks, StopWithoutApertureGetsOnlyTheCentreMarker)
{
    singlet();
    compute_global_coordinates(0);
    surface_table[1].aperture_radius = 0;
    const std::vector<Segment> got = marks_of(kStyleElevation);
    // The lone move of the marker leaves one polyline of its point twice; no mark lines.
    ASSERT_EQ(got.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[0].a[i], got[0].b[i]);
    // In a window drawing that asks for the stop marks, that is its one marker record.
    ASSERT_EQ(run("dlas on"), 0);
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    EXPECT_EQ(records_of(kOpMarkers), 1);
}

// ---- Annotation ------------------------------------------------------------------------------

TEST_F(Marks, AnnotationDrawsOnTheDrawingAndRefusesWhatItCannotPlace)
{
    singlet();
    take_output();
    EXPECT_EQ(run("annotate_lens 9 0 0 0 1"), 0);
    EXPECT_NE(take_output().find("Draw the lens first"), std::string::npos);
    ASSERT_EQ(run("draw_lens elevation"), 0) << take_output();
    const int polylines = records_of(kOpPolyline);
    ASSERT_EQ(run("annotate_lens 9 0 5 0 1"), 0) << take_output();
    EXPECT_EQ(records_of(kOpPolyline), polylines);
    // Kind 0 draws from there to a point on surface 2.
    ASSERT_EQ(run("annotate_lens 0 0 -5 0 2"), 0) << take_output();
    EXPECT_EQ(records_of(kOpPolyline), polylines + 1);
    {
        // The line runs from (0, 5) on surface 1 to (0, -5) on surface 2, 5 behind it: in the
        // elevation, view x is global z and view y global y, placed in the drawing's window.
        const GraphicsContext& c = *gfx.ctx;
        std::size_t last = 0;
        for (std::size_t w = 0; w < std::size_t(c.dl_end);) {
            const int len = record_length(c.dl.data() + w, std::size_t(c.dl_end) - w);
            if (len <= 0) break;
            if ((c.dl[w] >> 11) == kOpPolyline) last = w;
            w += std::size_t(len);
        }
        ASSERT_EQ(c.dl[last] & 0x7FF, 2);
        drawdetail::scale_viewport_height(drawing.viewport_factor);
        set_drawing_window();
        const DevicePoint a = world_to_device(0, 5), b = world_to_device(5, -5);
        drawdetail::scale_viewport_height(1.0 / drawing.viewport_factor);
        EXPECT_NEAR(std::int16_t(c.dl[last + 1]) + gfx.X, a.x, 1);
        EXPECT_NEAR(std::int16_t(c.dl[last + 2]) + gfx.Y, a.y, 1);
        EXPECT_NEAR(std::int16_t(c.dl[last + 3]) + gfx.X, b.x, 1);
        EXPECT_NEAR(std::int16_t(c.dl[last + 4]) + gfx.Y, b.y, 1);
        EXPECT_GT(std::abs(a.x - b.x), 10);
    }
    // A text reaches the window as it was typed, never as a format.
    ASSERT_EQ(run("annotate_lens 8 0 0 0 1 \"50% %s %d\" 1 1.5"), 0) << take_output();
    EXPECT_TRUE(has_text(drawn_texts(), "50% %s %d"));
    const int markers = records_of(kOpMarkers);
    ASSERT_EQ(run("annotate_lens 10 0 0 0 1 \"\" 3 0 2"), 0) << take_output();
    EXPECT_EQ(records_of(kOpMarkers), markers + 1);
    // A surface outside the lens has no frame to read the point in.
    for (const char* bad : {"annotate_lens 9 0 0 0 4", "annotate_lens 9 0 0 0 -1", "annotate_lens 0 0 0 0 99999"}) {
        EXPECT_NE(run(bad), 0) << bad;
        EXPECT_NE(take_output().find("from 0 to 3"), std::string::npos) << bad;
    }
    // Only a graphics window takes annotation.
    drawing.device = kDeviceDxf;
    EXPECT_EQ(run("annotate_lens 9 0 0 0 1"), 0);
    drawing.device = kDeviceWindow;
    EXPECT_NE(take_output().find("only in a graphics window"), std::string::npos);
}

}  // namespace
}  // namespace vr
