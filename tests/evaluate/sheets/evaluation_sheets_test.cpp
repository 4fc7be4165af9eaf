// The four sheets of the evaluation and beam tools driven the way the main loop drives them:
// opened by their typed commands, cells made current and given values, buttons and labels
// activated, levels closed normally, with Escape or covered by another level. The lens is the
// thin singlet (radii 50 and -50, thickness 5, index 1.5) typed as lines, at 0.58756 um in mm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/command/argument_acquisition.h"
#include "framework/command/interpreter.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/sliders.h"
#include "framework/windows/sheet_commands.h"
#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"
#include "optics/evaluate/evaluation_sheets.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/files/change_detection.h"
#include "optics/files/lens_listings.h"
#include "optics/files/revert_copies.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/paraxial_setup.h"
#include "platform/files.h"
#include "tests/sheets/sheet_steps.h"

namespace vr {
namespace {

constexpr double kLambda = 0.58756e-3;  // mm

// The yes/no/cancel boxes the sheets asked, and the answer they get.
std::vector<int>& asked = test::step_boxes;
int& answer = test::step_box_answer;
std::vector<std::string> typed_answers;
std::vector<std::string> tagged_lines;
void (*road_writer)(int, int, const char*, const std::uint8_t*) = nullptr;
void (*view_writer)(int, int, const char*, const std::uint8_t*) = nullptr;  // what the sheets print in terminal mode: rows, boxes
std::vector<std::string> prompts_seen;

// The texts a window's display list holds, in drawing order.
std::vector<std::string> drawn_texts(int window)
{
    std::vector<std::string> out;
    const GraphicsContext& c = graphics_context(window);
    std::size_t i = 0;
    while (i < std::size_t(c.dl_end)) {
        const int len = record_length(c.dl.data() + i, std::size_t(c.dl_end) - i);
        if (len <= 0) break;
        const int op = (c.dl[i] >> 11) & 0xF;
        if (op == kOpText || op == kOpTextOffset) {
            const int head = op == kOpText ? 3 : 5;
            std::string t;
            // Two characters a word, low byte first, up to the NUL.
            for (int k = head; k < len; ++k) {
                const char a = char(c.dl[i + std::size_t(k)] & 0xFF), b = char(c.dl[i + std::size_t(k)] >> 8);
                if (!a) break;
                t += a;
                if (!b) break;
                t += b;
            }
            out.push_back(t);
        }
        i += std::size_t(len);
    }
    return out;
}

class Sheets : public test::SheetSteps {
protected:
    // The sheets' rows live in the text views; the text window's lines still reach the road's
    // capture.
    void before_text_views() override { road_writer = output_hooks.write_text_to_view; }
    void SetUp() override
    {
        SheetSteps::SetUp();
        if (HasFatalFailure()) return;
        view_writer = output_hooks.write_text_to_view;
        output_hooks.write_text_to_view = [](int view, int n, const char* text, const std::uint8_t* d) {
            view_writer(view, n, text, d);
            if (view != 3 && view != 4) road_writer(view, n, text, d);
        };
        // Graphics texts go into the display lists, as the program wires them.
        output_hooks.draw_graphics_text = [](const char* text) { draw_graphics_text(text); };
        reset_sliders_for_tests();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        typed_answers.clear();
        prompts_seen.clear();
        prompt_hooks.prompt_for_input = [](const char* prompt, char* out, const char*, int) {
            prompts_seen.push_back(prompt ? prompt : "");
            if (typed_answers.empty()) return -9999;
            std::snprintf(out, 256, "%s", typed_answers.front().c_str());
            typed_answers.erase(typed_answers.begin());
            return 0;
        };
        tagged_lines.clear();
        spreadsheet_hooks.print_tagged = [](const char* tag, const char* text) {
            tagged_lines.push_back(std::string("[") + tag + "] " + text);
        };
        revert_copies_used = {kMsgParaxialSheetRevert, kMsgBeamSheetRevert, kMsgConditionsSheetRevert,
                              kMsgFieldSheetRevert};
        run_all({"len new", "wv 0.58756", "ebr 10", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt",
                 "rd -50", "th 49.1525423729", "nxt", "end"});
        ASSERT_EQ(lens.image_surface, 3);
        take_output();
    }
    void TearDown() override
    {
        reset_sliders_for_tests();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        SheetSteps::TearDown();
    }
    // Everything printed and shown since the last call, the sheets' terminal lines included.
    std::string output()
    {
        std::string text = take_output();
        for (const std::string& l : tagged_lines) text += l + "\n";
        tagged_lines.clear();
        return text;
    }
};

// ---- Revert copies, alike for the four sheets ----

struct SheetCase {
    const char* command;
    int revert;
};
constexpr SheetCase kSheets[] = {
    {"paraxial_sheet", kMsgParaxialSheetRevert},
    {"beam_sheet", kMsgBeamSheetRevert},
    {"spot_conditions_sheet", kMsgConditionsSheetRevert},
    {"field_point_sheet", kMsgFieldSheetRevert},
};

TEST_F(Sheets, EscapeUndoesTheChangesANormalCloseKeepsThemAndDeletesTheCopy)
{
    const double before = surface_table[2].thickness;
    for (const SheetCase& s : kSheets) {
        SCOPED_TRACE(s.command);
        // Escape, and Yes to undoing the changes: the lens comes back from the copy.
        open(s.command);
        EXPECT_TRUE(copy_exists(s.revert));
        surface_table[2].thickness = 30;
        asked.clear();
        answer = 0;
        escape();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_EQ(asked, std::vector<int>{kMsgKeepChanges});
        EXPECT_DOUBLE_EQ(surface_table[2].thickness, before) << take_output();
        // Escape, and No: the changes stay.
        open(s.command);
        surface_table[2].thickness = 30;
        answer = 1;
        escape();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_DOUBLE_EQ(surface_table[2].thickness, 30);
        EXPECT_FALSE(copy_exists(s.revert));
        // Cancel keeps the sheet open.
        open(s.command);
        surface_table[2].thickness = 31;
        answer = -9999;
        escape();
        EXPECT_EQ(sheet_level_count, 1);
        // A normal close keeps the changes and deletes the copy.
        close_normally();
        EXPECT_EQ(sheet_level_count, 0);
        EXPECT_DOUBLE_EQ(surface_table[2].thickness, 31);
        EXPECT_FALSE(copy_exists(s.revert));
        surface_table[2].thickness = before;
        output();
    }
}

TEST_F(Sheets, ASheetOnlyCoveredByAnotherLevelKeepsItsCopy)
{
    open("paraxial_sheet");
    surface_table[2].thickness = 30;
    open("field_point_sheet");
    ASSERT_EQ(sheet_level_count, 2);
    EXPECT_TRUE(copy_exists(kMsgParaxialSheetRevert)) << "covered, not closed";
    EXPECT_TRUE(flag_test(kBitParaxialSheetOpen));
    close_normally();
    ASSERT_EQ(sheet_level_count, 1);
    EXPECT_FALSE(copy_exists(kMsgFieldSheetRevert));
    // Shown again, the paraxial sheet still undoes what was changed before it was covered.
    answer = 0;
    escape();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_NEAR(surface_table[2].thickness, 49.1525423729, 1e-9);
    EXPECT_FALSE(flag_test(kBitParaxialSheetOpen));
}

// ---- The paraxial set-up sheet ----

TEST_F(Sheets, ParaxialSheetMovesTheImageWithTheObjectByTheThickLensFormula)
{
    open("paraxial_sheet");
    // At infinity the object-side quantities are read-only and the field angle takes values.
    EXPECT_TRUE(read_only(102));
    EXPECT_TRUE(read_only(202));
    EXPECT_TRUE(read_only(1001));
    EXPECT_TRUE(read_only(1002));
    EXPECT_FALSE(read_only(204));
    enter(301, 200);
    // Thick lens: powers 0.01 each, separation t/n; principal planes 1.6949 mm inside each vertex.
    const double n = 1.5, t = 5, p1 = (n - 1) / 50, p2 = (1 - n) / -50;
    const double power = p1 + p2 - t / n * p1 * p2, f = 1 / power;
    const double front = f * (t / n) * p2, rear = -f * (t / n) * p1;
    const double s = 200 + front, s_image = 1 / (power - 1 / s);
    const double image_distance = s_image + rear, m = -s_image / s;
    EXPECT_NEAR(paraxial_setup_values.image_distance, image_distance, 1e-8);
    EXPECT_NEAR(paraxial_setup_values.magnification, m, 1e-10);
    EXPECT_NEAR(surface_table[2].thickness, image_distance, 1e-8) << "the image plane follows";
    // The sheet shows them.
    bool shown = false;
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", image_distance);
    for (const std::string& r : rows()) shown = shown || r.find(text) != std::string::npos;
    EXPECT_TRUE(shown) << text;
    // A finite object: object NA and height take values, the field angle does not.
    EXPECT_FALSE(read_only(102));
    EXPECT_FALSE(read_only(202));
    EXPECT_TRUE(read_only(204));
    // Magnification 0 puts the object at 1e20.
    enter(303, 0);
    EXPECT_EQ(surface_table[0].thickness, 1e20);
    // An image-side value replaces the angle solve of the last surface.
    surface_table[2].curvature_solve_kind = 3;
    surface_table[2].curvature_solve_value = 0.1;
    enter(104, 0.1);
    EXPECT_EQ(surface_table[2].curvature_solve_kind, 0);
    EXPECT_EQ(lens.aperture_spec_kind, 3);
    // AFO: the image side is shown only.
    lens.afocal = 1;
    refresh_spreadsheet();
    write_paraxial_setup_sheet();
    refresh_output();
    for (int code : {104, 105, 107, 203, 302, 303, 305}) EXPECT_TRUE(read_only(code)) << code;
    EXPECT_FALSE(read_only(301));
}

TEST_F(Sheets, ParaxialSheetRefusesValuesNamingTheCellAndKeepsTheLens)
{
    open("paraxial_sheet");
    enter(301, 200);
    const double na = lens.na_object;
    output();
    struct Case {
        int code;
        double v;
        const char* named;
    } cases[] = {
        {102, 1.7, "object NA"},          // beyond the object-space index
        {401, 5000, "4096"},              // the ray set's division limit
        {104, 0, "image NA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const double T = surface_table[0].thickness;
        const double divisions = current_spot_conditions().aperture_divisions;
        enter(c.code, c.v);
        const std::string out = output();
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_EQ(sheet_level_count, 1) << "the sheet stays";
        EXPECT_EQ(surface_table[0].thickness, T);
        EXPECT_EQ(current_spot_conditions().aperture_divisions, divisions);
    }
    EXPECT_EQ(lens.na_object, na);
}

TEST_F(Sheets, ParaxialSheetPicksDivisionsFromTheListAndInvalidatesTheRaySet)
{
    open("paraxial_sheet");
    flag_set(kBitRaySetValid);
    typed_answers = {"32"};
    activate(401);
    ASSERT_EQ(prompts_seen.size(), 1u) << output() << prompts_seen[0];
    EXPECT_EQ(current_spot_conditions().aperture_divisions, 32);
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    // The apodization button offers none, Sps and Nap.
    typed_answers = {"nap"};
    activate(402);
    EXPECT_EQ(current_spot_conditions().apodization, 2);
    EXPECT_FALSE(read_only(403)) << "the Gaussian sizes take values once apodized";
}

// ---- The Gaussian beam sheet ----

TEST_F(Sheets, BeamSheetStartsFromAWaistAndSolvesBothSolutionsOfCaseThree)
{
    ASSERT_EQ(run("len new"), 0);
    run_all({"wv 0.58756", "ebr 10", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt", "rd -50",
             "th 49.1525423729", "nxt", "end"});
    EXPECT_TRUE(beam_defaults_pending);
    open("beam_sheet");
    // A waist of radius 1 at surface 0 (case 1): beam radius 1, plane wavefront.
    EXPECT_DOUBLE_EQ(beam_input().beam.w, 1.0);
    EXPECT_DOUBLE_EQ(beam_input().beam.R, 0.0);
    EXPECT_EQ(beam_output_surface, lens.image_surface);
    EXPECT_FALSE(beam_two_solutions);
    enter(501, 2);
    enter(502, 1);
    // z = (pi w0 / lambda) sqrt(w^2 - w0^2), R = z (1 + (pi w0^2 / (lambda z))^2).
    const double z = M_PI / kLambda * std::sqrt(3.0), t = M_PI / (kLambda * z);
    const double R = z * (1 + t * t);
    EXPECT_NEAR(z, 9261.008395, 1e-6);
    EXPECT_NEAR(R, 12348.011194, 1e-6);
    EXPECT_TRUE(beam_two_solutions);
    EXPECT_NEAR(beam_input().beam.z, z, 1e-6);
    EXPECT_NEAR(beam_input().beam.R, R, 1e-6);
    EXPECT_NEAR(beam_second().z, -z, 1e-6);
    EXPECT_NEAR(beam_second().R, -R, 1e-6);
    bool both = false;
    for (const std::string& r : rows())
        both = both || r.find("9.2610e+03 -9.2610e+03") != std::string::npos ||
               r.find("1.2348e+04 -1.2348e+04") != std::string::npos;
    std::string all;
    for (const std::string& r : rows()) all += r + "\n";
    EXPECT_TRUE(both) << "both solutions on the waist-distance and wavefront rows\n" << all;
}

TEST_F(Sheets, BeamSheetEntriesKeepTheGivenPairAndRefuseWhatNoBeamHas)
{
    open("beam_sheet");
    BeamInput& in = beam_input();
    // Defaults: w0 entered last, z before it. w0 again keeps the pair.
    enter(502, 0.5);
    EXPECT_EQ(in.given[1], 1);
    EXPECT_EQ(in.given[2], 2);
    // A third quantity drops the one entered first (z).
    enter(501, 0.8);
    EXPECT_EQ(in.given[0], 1);
    EXPECT_EQ(in.given[1], 2);
    EXPECT_EQ(in.given[2], 0);
    EXPECT_TRUE(beam_two_solutions);
    // The x-z section has an input set of its own, still the defaults.
    activate(852);
    EXPECT_FALSE(beam_section_yz);
    EXPECT_EQ(beam_input().beam.w0, 1.0);
    EXPECT_FALSE(beam_two_solutions);
    activate(851);
    EXPECT_TRUE(beam_section_yz);
    output();
    // A waist larger than the beam: no beam; the inputs stay as entered.
    enter(502, 2);
    EXPECT_NE(output().find("No Gaussian beam"), std::string::npos);
    EXPECT_EQ(in.beam.w0, 2);
    // Output surface 0 with no defocus is the input beam (case 1 again: w0 1 at z 0).
    enter(503, 0);
    enter(502, 1);
    enter(804, 0);
    EXPECT_NEAR(beam_output.w0, 1, 1e-12);
    EXPECT_NEAR(beam_output.z, 0, 1e-12);
    // Out of range: wavelength number, surfaces, M squared below 1, negative radii.
    struct Case {
        int code;
        double v;
    } refused[] = {{601, 2}, {803, 9}, {603, 0.5}, {501, -1}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.code);
        const BeamInput kept = in;
        const int surfaces[2] = {beam_input_surface, beam_output_surface};
        enter(c.code, c.v);
        EXPECT_NE(output().find("Gaussian beam"), std::string::npos);
        EXPECT_EQ(in.m2, kept.m2);
        EXPECT_EQ(in.beam.w, kept.beam.w);
        EXPECT_EQ(beam_wavelength, 1);
        EXPECT_EQ(beam_input_surface, surfaces[0]);
        EXPECT_EQ(sheet_level_count, 1);
    }
}

TEST_F(Sheets, BeamSheetButtonsListAndPlotTheBeamAndTheSliderReadsItsRadius)
{
    // A finite object: a waist of radius 0.01 at surface 0 spreads over the 100 mm object space.
    ASSERT_EQ(run("th 0 100"), 0) << take_output();
    open("beam_sheet");
    enter(502, 0.01);
    output();
    activate(701);
    const std::string listing = output();
    EXPECT_NE(listing.find("GAUSSIAN BEAM, Y-Z SECTION"), std::string::npos) << listing << sheet_level_count;
    // The plot with its slider: window 32, the "Position" row of key 871 over the whole length.
    activate(861);
    ASSERT_TRUE(graphics_window_open(32));
    const int drawn = graphics_context(32).dl_end;
    EXPECT_GT(drawn, 400) << "two spaces of 101 points each, mirrored, and the outline";
    int row = -1;
    for (int i = 0; i < kSliderRows; ++i)
        if (sliders[i].key == 871) row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(sliders[row].label, "Position");
    EXPECT_NEAR(beam_plot_length(), 100 + 5 + 49.1525423729, 1e-9);
    // Moving it: the value line under the plot shows the radius in object space,
    // w0 sqrt(1 + (lambda u / (pi w0^2))^2).
    for (double u : {0.0, 50.0, 99.0}) {
        SCOPED_TRACE(u);
        ASSERT_EQ(beam_plot_position_callback(u), 0);
        const double g = kLambda / (M_PI * 0.01 * 0.01);
        char expected[40];
        std::snprintf(expected, sizeof expected, "           %8.4f", 0.01 * std::sqrt(1 + g * u * g * u));
        const std::vector<std::string> texts = drawn_texts(32);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), expected);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), texts.back()), 1) << "the previous line was erased";
    }
    EXPECT_EQ(slider_scroll(row, 4, 50, 0), 0) << "the slider runs the readout";
    // Degenerate waist data reads as a radius of 0.
    beam_plot_arrays.waist_1.assign(beam_plot_arrays.waist_1.size(), 0.0);
    ASSERT_EQ(beam_plot_position_callback(20), 0);
    EXPECT_EQ(drawn_texts(32).back(), "             0.0000");
    // Without the slider the plot goes into graphics window 1.
    activate(891);
    EXPECT_FALSE(beam_slider_enabled);
    activate(861);
    ASSERT_TRUE(graphics_window_open(1));
    EXPECT_GT(graphics_context(1).dl_end, 400);
    // Closing the sheet closes the slider the plot made.
    close_normally();
    EXPECT_EQ(sheet_level_count, 0);
    for (const SliderRecord& s : sliders) EXPECT_NE(s.key, 871);
}

TEST_F(Sheets, TheSliderReadsALensOfTheLargestSize)
{
    // As many surfaces as Max_surfaces allows: the plot's arrays hold one element per surface.
    run_all({"len new", "wv 0.58756"});
    for (int s = 1; s < max_surfaces; ++s) ASSERT_EQ(run("nxt"), 0) << s << take_output();
    run_all({"th 1", "end"});
    ASSERT_EQ(lens.image_surface, max_surfaces - 1) << take_output();
    open("beam_sheet");
    activate(861);
    EXPECT_GE(beam_plot_arrays.waist_1.size(), std::size_t(lens.image_surface) + 1);
    const double L = beam_plot_length();
    for (double p : {0.0, 0.5 * L, L, 2 * L}) EXPECT_EQ(beam_plot_position_callback(p), 0);
}

// ---- The conditions sheet ----

TEST_F(Sheets, ConditionsSheetEditsAndWhichOfThemKeepTheRaySet)
{
    open("spot_conditions_sheet");
    RaySetConditions& c = current_spot_conditions();
    EXPECT_TRUE(read_only(582)) << "no Gaussian sizes without apodization";
    struct Case {
        const char* name;
        int code, ident;  // ident >= 0: a label
        double v;
        bool keeps_valid;
        double* field;
        double expected;
    } cases[] = {
        {"divisions", 581, -1, 24, false, &c.aperture_divisions, 24},
        {"divisions 0 ignored", 581, -1, 0, false, &c.aperture_divisions, 24},
        {"MTF limit", 587, -1, 0.5, true, &c.mtf_wavefront_limit, 0.5},
        {"focus frequency", 588, -1, 30, true, &c.through_focus_frequency, 30},
        {"focus frequency below 0 ignored", 588, -1, -3, false, &c.through_focus_frequency, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        flag_set(kBitRaySetValid);
        enter(k.code, k.v);
        EXPECT_EQ(*k.field, k.expected);
        EXPECT_EQ(flag_test(kBitRaySetValid) != 0, k.keeps_valid);
        EXPECT_EQ(sheet_level_count, 1);
    }
    // The labels: apodization only between none and Sps; the Airy disk keeps the set.
    c.apodization = 2;
    flag_set(kBitRaySetValid);
    activate(585, 1);
    EXPECT_EQ(c.apodization, 1);
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    EXPECT_FALSE(read_only(582));
    enter(582, 0.7);
    EXPECT_EQ(c.gaussian_x, 0.7);
    activate(585, 0);
    EXPECT_EQ(c.apodization, 0);
    activate(584, 1);
    EXPECT_EQ(c.polychromatic, 1);
    flag_set(kBitRaySetValid);
    activate(589, 1);
    EXPECT_EQ(c.show_airy_disk, 1);
    EXPECT_TRUE(flag_test(kBitRaySetValid));
    // Divisions above the limit are refused with the limit.
    output();
    enter(581, 5000);
    EXPECT_NE(output().find("4096"), std::string::npos);
    EXPECT_EQ(c.aperture_divisions, 24);
}

TEST_F(Sheets, ConditionsSheetDrawsTheSpotDiagramWhenClosedNormallyOnly)
{
    open("spot_conditions_sheet");
    escape();  // unchanged: closes as a normal close
    const std::string normal = take_output();
    open("spot_conditions_sheet");
    current_spot_conditions().aperture_divisions = 12;
    answer = 0;  // Yes: undo
    escape();
    const std::string escaped = take_output();
    EXPECT_EQ(sheet_level_count, 0);
    EXPECT_EQ(current_spot_conditions().aperture_divisions, 17.03) << "undone from the copy";
    EXPECT_TRUE(flag_test(kBitRaySetValid) || normal.size() > escaped.size()) << normal;
    EXPECT_GT(normal.size(), escaped.size()) << "the spot diagram printed only after the normal close\n"
                                             << normal << "----\n" << escaped;
}

TEST_F(Sheets, TheHeaderButtonOfARaySetCommandsArgumentSheetPushesTheConditionsSheet)
{
    current_command = 850;  // a ray-set command: its argument sheet carries the conditions button
    ASSERT_EQ(command_arguments_sheet(), 0);
    passes();
    ASSERT_EQ(sheet_level_count, 1);
    SheetEvent pick;
    pick.code = 4;
    pick.element = -1;
    pick.field = 2003;
    EXPECT_EQ(command_arguments_callback(pick), 0);
    passes();
    EXPECT_EQ(sheet_level_count, 2) << output();
    EXPECT_TRUE(flag_test(kBitConditionsSheetOpen));
    close_normally();
    EXPECT_EQ(sheet_level_count, 1);
    EXPECT_FALSE(flag_test(kBitConditionsSheetOpen));
}

// ---- The field-point sheet ----

TEST_F(Sheets, FieldPointSheetIgnoresAWavelengthOutsideTheListAndInvalidatesOnANewPoint)
{
    run_all({"wv 0.48613 0.58756 0.65627"});
    open("field_point_sheet");
    flag_set(kBitObjectPointSet);
    flag_set(kBitRaySetValid);
    for (int w : {0, 4}) {
        SCOPED_TRACE(w);
        output();
        enter(6, w);
        EXPECT_NE(output().find("wavelength number"), std::string::npos);
        EXPECT_EQ(lens.current_wavelength, 0);
        EXPECT_TRUE(flag_test(kBitRaySetValid));
        EXPECT_TRUE(flag_test(kBitObjectPointSet));
    }
    enter(6, 3);
    EXPECT_EQ(lens.current_wavelength, 2);
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    flag_set(kBitObjectPointSet);
    flag_set(kBitRaySetValid);
    enter(2, 0.7);
    EXPECT_EQ(object_point.fby, 0.7);
    EXPECT_FALSE(flag_test(kBitRaySetValid));
    EXPECT_FALSE(flag_test(kBitObjectPointSet));
    // A point with a wavelength of its own shows its heights read-only.
    object_point.own_wavelength = 1;
    close_normally();
    open("field_point_sheet");
    EXPECT_TRUE(read_only(2));
    EXPECT_FALSE(read_only(6));
}

}  // namespace
}  // namespace vr
