// The drawing conditions as a user sets them: defaults of a new lens, the clamps and limits of
// the DL commands, the row commands, and the DL lines a lens file carries back.
#include <gtest/gtest.h>

#include <string>

#include "framework/command/interpreter.h"
#include "optics/draw/draw_conditions.h"
#include "optics/files/lens_file_commands.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_variables.h"
#include "platform/files.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

// Each test types command lines with run and then checks two things: the values stored in the
// lens's drawing conditions, read through dc(), and the text the program printed, read through
// take_output. SetUp first builds a small lens with a glass element between surfaces 1 and 2 and
// the image at surface 3, so surface limits can be tested against a known number. The tests go
// from the defaults through clamped, refused and resized values to a save and reopen, and end with
// scaling.
class DrawConditionsTest : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lens commands would run on a program that was not set up.
        if (HasFatalFailure()) return;
        run_all({"len new", "ebr 10", "nxt", "rd 50", "th 5", "gla tab 1.5 1.5 1.5", "nxt", "rd -50", "th 45",
                 "nxt", "end 3"});
        // Drops the text printed while building the lens, so a test's first take_output holds only
        // what its own commands wrote.
        take_output();
    }
    // Looked up anew on each call, so tests can go on using it after "len new" or after opening a
    // file.
    DrawConditions& dc() { return *lens.draw_conditions; }
};

TEST_F(DrawConditionsTest, NewLensHasThreeRowsOfWhichTheMiddleIsOff)
{
    ASSERT_NE(lens.draw_conditions, nullptr);
    // Fatal because the loop below reads rows 0 to 2.
    ASSERT_EQ(dc().row_count, 3);
    EXPECT_EQ(dc().row_capacity, 3);
    struct Row { double fp, mn, mx; int nr; };
    const Row want[] = {{0, -1, 1, 3}, {0.7, 0, 0, 0}, {1.0, -1, 1, 3}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(dc().rows[r].field_fraction, want[r].fp) << r;
        EXPECT_EQ(dc().rows[r].pupil_min, want[r].mn) << r;
        EXPECT_EQ(dc().rows[r].pupil_max, want[r].mx) << r;
        EXPECT_EQ(dc().rows[r].ray_count, want[r].nr) << r;
        EXPECT_EQ(dc().rows[r].wavelength, 1);
        EXPECT_EQ(dc().rows[r].y_fan, 1);
    }
    EXPECT_EQ(dc().view_angle_a, 30);
    EXPECT_EQ(dc().view_angle_b, 240);
    EXPECT_EQ(dc().points_per_profile, 41);
    EXPECT_EQ(dc().hatch_reflectors, 1);
    EXPECT_EQ(dc().solid_blue, 250);
}

TEST_F(DrawConditionsTest, ValuesAreClampedAsTheCommandsSay)
{
    struct Case { const char* line; int DrawConditions::*field; int want; };
    // The cases run one after another on the same lens. In the last one the second 1 asks for the
    // default, so the typed angle 1 is dropped and 45 goes back to 30.
    const Case cases[] = {
        {"dlfs 3", &DrawConditions::first_surface, 0},   // the image surface
        {"dlfs -2", &DrawConditions::first_surface, 0},
        {"dlfs 2", &DrawConditions::first_surface, 2},
        {"dlls 7", &DrawConditions::last_surface, 0},
        {"dlpp 1", &DrawConditions::points_per_profile, 2},
        {"dlpp 10000", &DrawConditions::points_per_profile, 10000},
        {"dlva 45", &DrawConditions::view_angle_a, 45},
        {"dlva 1 1", &DrawConditions::view_angle_a, 30},  // the reset flag
    };
    for (const Case& c : cases) {
        // A clamped value still counts as success and returns 0, unlike the refused sizes of the
        // next test.
        ASSERT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(dc().*c.field, c.want) << c.line;
    }
    struct ByteCase { const char* line; int want; };
    for (const ByteCase& c : {ByteCase{"dlsr 300", 255}, ByteCase{"dlsr -5", 0}, ByteCase{"dlsr 17", 17}}) {
        ASSERT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(dc().solid_red, c.want) << c.line;
    }
}

TEST_F(DrawConditionsTest, SizesBeyondTheirLimitsAreRefusedWithTheLimitAndNothingAllocated)
{
    struct Case { const char* line; const char* limit; };
    // DLPP has both behaviours: 1 is raised to 2, while 10001, one above the maximum, is refused.
    const Case cases[] = {
        {"dlnf 1000000", "from 0 to 100"}, {"dlri -5", "from 0 to 50"}, {"dlsp 51", "from 0 to 50"},
        {"dlpp 10001", "from 2 to 10000"}, {"dlnr 0 1001", "from 0 to 1000"},
    };
    for (const Case& c : cases) {
        take_output();
        EXPECT_NE(run(c.line), 0) << c.line;
        const std::string out = take_output();
        EXPECT_NE(out.find(c.limit), std::string::npos) << c.line << ": " << out;
    }
    // Capacity is checked beside the count, since a refused size must leave the allocated table
    // alone too.
    EXPECT_EQ(dc().row_capacity, 3);
    EXPECT_EQ(dc().row_count, 3);
    EXPECT_EQ(dc().rings, 3);
    EXPECT_EQ(dc().spokes, 4);
    EXPECT_EQ(dc().points_per_profile, 41);
    EXPECT_EQ(dc().rows[0].ray_count, 3);
}

TEST_F(DrawConditionsTest, GrowingTheTableAddsBlankRowsAndLoweringKeepsThem)
{
    ASSERT_EQ(run("dlnf 5"), 0);
    ASSERT_EQ(dc().row_capacity, 5);
    // The drawing's row variables of the command language now index five rows.
    int row_variables = 0;
    for (int n = 0; n < kLensVariableCount; ++n)
        if (lens_variable_extent_kinds(n).kinds[0] == 7) {
            ++row_variables;
            EXPECT_EQ(builtin_variables[n].dim1, 5) << n;
        }
    // Without this, the loop would pass even if no variable had extent kind 7.
    EXPECT_GT(row_variables, 0);
    for (int r = 3; r < 5; ++r) {
        EXPECT_EQ(dc().rows[r].field_fraction, 0);
        EXPECT_EQ(dc().rows[r].ray_count, 0);
        EXPECT_EQ(dc().rows[r].wavelength, 1);
        EXPECT_EQ(dc().rows[r].y_fan, 1);
    }
    // Marks the last of the five rows, so that its 7 can show below that lowering the count to 2
    // kept the row's contents.
    ASSERT_EQ(run("dlnr 4 7"), 0);
    ASSERT_EQ(run("dlnf 2"), 0);
    EXPECT_EQ(dc().row_capacity, 5);
    EXPECT_EQ(dc().rows[4].ray_count, 7);
    take_output();
    // Row numbers are checked against row_count, not row_capacity: row 3 is still stored, but with
    // a count of 2 only rows 0 and 1 are accepted.
    EXPECT_NE(run("dlnr 3 5"), 0);
    EXPECT_NE(take_output().find("rows go from 0 to 1"), std::string::npos);
}

TEST_F(DrawConditionsTest, RowOutOfRangeNamesTheHighestRow)
{
    EXPECT_NE(run("dlfp 3 0.5"), 0);
    EXPECT_NE(take_output().find("rows go from 0 to 2"), std::string::npos);
    EXPECT_NE(run("dlfp -1 0.5"), 0);
    ASSERT_EQ(run("dlfp 1 0.5"), 0);
    EXPECT_EQ(dc().rows[1].field_fraction, 0.5);
    ASSERT_EQ(run("dlfp 1 0 1"), 0);  // the reset gives 0.7 back to row 1
    EXPECT_EQ(dc().rows[1].field_fraction, 0.7);
}

TEST_F(DrawConditionsTest, LensFileCarriesTheConditionsBack)
{
    // "dlnf 4" has to come before the lines for row 3, which a new lens with three rows does not
    // have.
    run_all({"dlid 2.5", "dlva 45", "dlnf 4", "dlnr 3 5", "dlfp 3 0.25", "dlyf 2 off", "dlwn 0 2", "dlas on",
             "dlhr off", "dlpp 81", "dlcv 2", "dlsb 100"});
    const std::string a = folder + "/dl.len";
    ASSERT_EQ(save_lens_to(a.c_str()), 0);
    const auto text = pf::read_file(a);
    ASSERT_TRUE(text);
    for (const char* line : {"DLID 2.5\r\n", "DLVA 45\r\n", "DLNF 4\r\n", "DLNR  3 5\r\n", "DLFP  3 0.25\r\n",
                             "DLYF  2 Off\r\n", "DLWN  0 2\r\n", "DLCV 2\r\n", "DLAS On\r\n", "DLHR Off\r\n",
                             "DLPP 81\r\n", "DLSB 100\r\n"})
        EXPECT_NE(text->find(line), std::string::npos) << line;
    EXPECT_EQ(text->find("DLRI"), std::string::npos);  // defaults are not written
    // Back to the defaults, so the values checked after opening can only have come from the file.
    ASSERT_EQ(run("len new"), 0);
    ASSERT_EQ(dc().points_per_profile, 41);
    ASSERT_EQ(open_lens_from(a.c_str()), 0);
    const std::string out = take_output();
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(dc().ray_start_distance, 2.5);
    EXPECT_EQ(dc().view_angle_a, 45);
    EXPECT_EQ(dc().row_count, 4);
    EXPECT_EQ(dc().rows[3].ray_count, 5);
    EXPECT_EQ(dc().rows[3].field_fraction, 0.25);
    EXPECT_EQ(dc().rows[2].y_fan, 0);
    EXPECT_EQ(dc().rows[0].wavelength, 2);
    EXPECT_EQ(dc().mark_aperture_stop, 1);
    EXPECT_EQ(dc().hatch_reflectors, 0);
    EXPECT_EQ(dc().points_per_profile, 81);
    EXPECT_EQ(dc().export_coordinates, 2);
    EXPECT_EQ(dc().solid_blue, 100);
}

TEST_F(DrawConditionsTest, LensFileWithSizesBeyondTheLimitsIsReadWithThoseLinesRefused)
{
    const std::string a = folder + "/bad.len";
    ASSERT_EQ(save_lens_to(a.c_str()), 0);
    auto text = pf::read_file(a);
    ASSERT_TRUE(text);
    // Lines added after the lens data; the sums no longer match, which the reader only notes.
    const std::size_t end = text->rfind("END");
    ASSERT_NE(end, std::string::npos);
    std::string body = *text;
    // The two refused sizes and the export command stand before a valid DLPP, whose 99 shows that
    // reading went on past them.
    body.insert(end, "DLNF 1000000\r\nDLRI -5\r\nexport_dxf 1 0 0 0 0 \"x.dxf\"\r\nDLPP 99\r\n");
    ASSERT_TRUE(pf::write_file_atomic(a, body));
    ASSERT_EQ(run("len new"), 0);
    open_lens_from(a.c_str());
    const std::string out = take_output();
    EXPECT_NE(out.find("from 0 to 100"), std::string::npos) << out;
    EXPECT_NE(out.find("from 0 to 50"), std::string::npos) << out;
    EXPECT_EQ(dc().row_capacity, 3);
    EXPECT_EQ(dc().rings, 3);
    EXPECT_EQ(dc().points_per_profile, 99);  // the rest of the file is read
    // The export line inside the lens file must not have written a drawing, neither beside the
    // lens nor in the dwg folder.
    EXPECT_FALSE(pf::read_file(folder + "/x.dxf"));
    EXPECT_FALSE(pf::read_file(folder + "/dwg/x.dxf"));
}

TEST_F(DrawConditionsTest, ScalingTheLensScalesTheRayDistancesThatAreSet)
{
    ASSERT_EQ(run("dlid 12.5"), 0) << take_output();
    ASSERT_EQ(run("dlfd 0"), 0) << take_output();
    ASSERT_EQ(run("scale_lens_efl by 2"), 0) << take_output();
    EXPECT_DOUBLE_EQ(dc().ray_start_distance, 25.0);
    EXPECT_EQ(dc().ray_end_distance, 0.0);  // not set: stays where the drawing ends on its own
    // Shows that the lens itself was scaled: the radius of 50 doubles to 100, as the start
    // distance went from 12.5 to 25.
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1 / 100.0);
}

}  // namespace
}  // namespace vr
