/*
 * Drives the lens entry commands through run, which passes a handler, its row and its arguments,
 * and checks the surface table, the echoed text and the messages. LEN starts a lens, NXT adds a
 * surface and END closes the entry; in between the tests write surface data directly, and derived
 * values such as indices, solved thicknesses and vertex positions appear only after END. Group,
 * inversion, spline, perfect-lens and boundary commands are then tested on the same table, some
 * during entry and some on a lens whose image surface is simply set.
 */
#include <cmath>
#include <cstring>

#include "framework/command/preferences.h"
#include "framework/command/conditions.h"
#include "optics/lens/general_data_commands.h"
#include "optics/lens/lens_entry_commands.h"
#include "optics/lens/lens_group_commands.h"
#include "tests/lens/entry_fixture.h"

namespace vr {
namespace {

constexpr int kRowLen = 1144, kRowNxt = 1145, kRowEnd = 1146;

class LensEntry : public EntryFixture {
protected:
    int len_new(const char* title) { return run(lens_entry_command, kRowLen, {1, title}); }
    int nxt() { return run(extend_lens_command, kRowNxt); }
    int end(Arg n) { return run(end_lens_entry_command, kRowEnd, {n}); }
    // Leaves the entry open with the image at surface count, because LEN already provides surface
    // 0. It returns void since the ASSERT macros need that, and a failure inside leaves only this
    // helper, not the calling test.
    void enter_surfaces(int count)
    {
        ASSERT_EQ(len_new("T"), 0);
        for (int i = 0; i < count; ++i) ASSERT_EQ(nxt(), 0);
    }
    void glass(int s, const char* name)
    {
        surface_table[s].medium_kind = kMediumCatalogGlass;
        // Catalog names are stored padded with blanks to ten characters, like the default AIR
        // entry, so the padding belongs to the name.
        std::snprintf(surface_table[s].glass_name, sizeof surface_table[s].glass_name, "%-10s", name);
    }
};

TEST_F(LensEntry, ASingletIsSetUpOnceAtTheEnd)
{
    ASSERT_EQ(len_new("A singlet whose title is longer than thirty-two characters"), 0);
    // The title is cut after 32 characters, which here keeps the blank behind the word longer.
    EXPECT_STREQ(lens.title, "A singlet whose title is longer ");
    EXPECT_STREQ(lens.title_saved, lens.title);
    EXPECT_EQ(flag_test(kBitLensEntry), 1);
    EXPECT_EQ(flag_test(24), 1);
    EXPECT_EQ(run(general_data_command, kRowBeamRadius, {10.0}), 0);
    ASSERT_EQ(nxt(), 0);
    surface_table[1].curvature = 1.0 / 50;
    surface_table[1].thickness = 5;
    glass(1, "N-BK7");
    ASSERT_EQ(nxt(), 0);
    surface_table[2].curvature = -1.0 / 50;
    surface_table[2].thickness = 45;
    // The solve replaces the 45 entered above once END sets the lens up, so the two values must
    // differ for the test to mean anything.
    surface_table[2].thickness_solve_kind = kThicknessPY;  // image at the paraxial focus
    ASSERT_EQ(nxt(), 0);
    EXPECT_EQ(lens.image_surface, 3);
    EXPECT_EQ(printed, "New lens\nSurface 0\nEBR  10\nSurface 1\nSurface 2\nSurface 3\n");

    // Nothing has been derived yet: no vertex positions, the solve still unresolved.
    EXPECT_EQ(surface_table[3].vertex_z, 0.0);
    EXPECT_EQ(surface_table[2].thickness, 45.0);

    printed.clear();
    ASSERT_EQ(end(3), 0);
    EXPECT_EQ(printed, "END          3\n");
    EXPECT_EQ(flag_test(kBitLensEntry), 0);
    EXPECT_EQ(lens.image_surface, 3);
    ASSERT_NE(surface_table[1].index_table, nullptr);
    const double n = surface_table[1].index_table[0];
    EXPECT_NEAR(n, 1.5168, 2e-4);
    // The back focal distance by the textbook trace of the axial ray at the glass's own index.
    const double u1 = -10 * (n - 1) * 0.02 / n;
    const double y2 = 10 + 5 * u1;
    const double u2 = n * u1 - y2 * (1 - n) * -0.02;
    EXPECT_NEAR(surface_table[2].thickness, -y2 / u2, 1e-9);
    EXPECT_NEAR(surface_table[3].vertex_z, 5 - y2 / u2, 1e-9);
    EXPECT_EQ(tolerance_results_stale, 1);
}

TEST_F(LensEntry, EndPlacesTheImageSurface)
{
    struct Case {
        int entered;
        Arg n;
        bool output;
        int image;
    };
    // Each case starts again with LEN, so none sees the surfaces of the one before. The table ends
    // at surface 8, as the limit test below shows, which is why 6 is accepted after only four NXT
    // and 9 is not.
    const Case cases[] = {
        {7, 5, true, 5},          // surfaces 6 and 7 stay as spare slots
        {7, 5, false, 7},         // read from a lens file: the number is ignored
        {4, 6, true, 6},          // beyond what NXT reached
        {4, 0, true, 4},          // not a surface: ignored
        {4, 9, true, 4},          // beyond the table: ignored
        {4, NotGiven{}, true, 4}, // no number given
    };
    for (const Case& c : cases) {
        enter_surfaces(c.entered);
        // Switched off only after the surfaces are entered, and switched on again at the end of
        // the loop, because END ignores its number while output is off and the later cases need it
        // obeyed.
        set_text_output_enabled(c.output);
        EXPECT_EQ(end(c.n), 0);
        EXPECT_EQ(lens.image_surface, c.image) << c.entered << " " << c.output;
        set_text_output_enabled(true);
    }
}

TEST_F(LensEntry, NxtAtTheTableLimitChangesNothing)
{
    enter_surfaces(8);
    ASSERT_EQ(lens.image_surface, max_surfaces);
    // The command is refused with a message before it moves either the image or the current
    // surface, so the entry can still be closed normally.
    EXPECT_EQ(nxt(), kShownMessage);
    EXPECT_EQ(lens.image_surface, max_surfaces);
    EXPECT_EQ(lens.current_surface, max_surfaces);
    EXPECT_EQ(end(8), 0);
}

TEST_F(LensEntry, ModulesBecomeGroupsAndEndSkipsTheirMembers)
{
    enter_surfaces(3);
    // The module opens at the current surface 3, and each NXT until LME adds a member, which makes
    // 3 to 5 the group.
    ASSERT_EQ(run(lens_module_command, kRowLensModule, {2}), 0);
    ASSERT_EQ(nxt(), 0);
    ASSERT_EQ(nxt(), 0);
    ASSERT_EQ(run(lens_module_command, kRowLensModuleEnd), 0);
    for (int s = 3; s <= 5; ++s) EXPECT_EQ(surface_table[s].group_kind, kGroupElement) << s;
    EXPECT_EQ(surface_table[3].group_position, 1);
    EXPECT_EQ(surface_table[4].group_position, 2);
    EXPECT_EQ(surface_table[5].group_position, 3);
    EXPECT_EQ(group_start(4), 3);
    EXPECT_EQ(group_end(3), 5);
    EXPECT_NE(printed.find("LMO ELE\n"), std::string::npos);
    ASSERT_EQ(nxt(), 0);
    ASSERT_EQ(nxt(), 0);  // surfaces 0 to 7
    // An image number inside the group moves to the first surface after it.
    EXPECT_EQ(end(4), 0);
    EXPECT_EQ(lens.image_surface, 6);

    // "LMO" then "LME" on one surface leaves no group.
    enter_surfaces(2);
    ASSERT_EQ(run(lens_module_command, kRowLensModule, {3}), 0);
    ASSERT_EQ(run(lens_module_command, kRowLensModuleEnd), 0);
    EXPECT_EQ(surface_table[2].group_kind, kGroupNone);
    EXPECT_EQ(flag_test(kBitGroupEntry), 0);
}

TEST_F(LensEntry, NonSequentialGroupThicknessMovesIntoTheLastDecenter)
{
    enter_surfaces(2);
    surface_table[2].thickness = 10;
    // Written while surface 3 is still a spare slot, so that the NXT which makes it a member has a
    // solve to drop.
    surface_table[3].thickness_solve_kind = kThicknessPY;
    ASSERT_EQ(run(lens_module_command, kRowLensModule, {1}), 0);
    ASSERT_EQ(nxt(), 0);
    EXPECT_EQ(surface_table[3].thickness_solve_kind, kThicknessGiven);  // members drop solves
    EXPECT_EQ(flag_test(kBitNssMemberEntry), 1);
    ASSERT_EQ(nxt(), 0);
    ASSERT_EQ(run(lens_module_command, kRowLensModuleEnd), 0);
    ASSERT_EQ(nxt(), 0);
    end(5);
    // The 10 entered on the first member, surface 2, is now the z decenter of the last member,
    // surface 4. Surface 3 in between gets a coordinate record too, but with no shift in it.
    EXPECT_EQ(surface_table[2].thickness, 0.0);
    ASSERT_NE(surface_table[3].coordinates, nullptr);
    ASSERT_NE(surface_table[4].coordinates, nullptr);
    EXPECT_EQ(surface_table[4].coordinates->decenter_z, 10.0);
    EXPECT_EQ(surface_table[3].coordinates->decenter_z, 0.0);

    // Dissolving drops the empty record of the inner member and keeps the one that holds data.
    dissolve_group(3);
    EXPECT_EQ(surface_table[3].coordinates, nullptr);
    ASSERT_NE(surface_table[4].coordinates, nullptr);
    EXPECT_EQ(surface_table[2].group_kind, kGroupNone);
}

TEST_F(LensEntry, MakeAndDissolveGroups)
{
    lens.image_surface = 7;
    surface_table[3].medium_kind = kMediumAir;
    surface_table[2].curvature_solve_kind = kCurvatureFixed;
    surface_table[4].medium_kind = kMediumCatalogFixed;
    surface_table[5].medium_kind = kMediumCatalogGlass;
    struct Case {
        int a, b, result, kind;
    };
    // The cases share one lens and run in order, since the second must meet the group left by the
    // first. The two numbers may come in either order, so 5 and 2 make the group 2 to 5. A single
    // surface is refused, and so is a range that reaches the image at 7.
    const Case cases[] = {
        {5, 2, 0, kGroupElementGroup},  // surface 3 is in air
        {4, 6, 0, kGroupElement},
        {3, 3, kMsgGroupOfOne, -1},
        {5, 7, kMsgGroupAtImage, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(group_command, kRowMakeGroup, {c.a, c.b}), c.result) << c.a;
        if (c.kind >= 0) {
            EXPECT_EQ(surface_table[std::min(c.a, c.b)].group_kind, c.kind) << c.a;
        }
    }
    // 4..6 replaced the 2..5 group: surfaces 2 and 3 went back to plain kinds.
    EXPECT_EQ(surface_table[2].group_kind, kGroupNone);
    // Dissolving turns a fixed curvature back into a given one, and below it likewise turns the
    // fixed catalog glass of surface 4 into an ordinary one.
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(surface_table[4].group_position, 1);
    // Surface 5 is a member of the group 4 to 6 but not its start, so the command refuses it.
    EXPECT_EQ(run(group_command, kRowDissolveGroup, {5}), kShownMessage);
    EXPECT_EQ(buffer(), "No group starts at surface 5.");
    EXPECT_EQ(run(group_command, kRowDissolveGroup, {4}), 0);
    EXPECT_EQ(surface_table[4].medium_kind, kMediumCatalogGlass);
    for (int s = 4; s <= 6; ++s) EXPECT_EQ(surface_table[s].group_kind, kGroupNone);
    EXPECT_EQ(run(group_command, kRowMakeGroup, {2, 40}), kShownMessage);
}

TEST_F(LensEntry, InvertingTwiceRestoresTheShape)
{
    lens.image_surface = 4;
    surface_table[1].curvature = 0.02;
    surface_table[1].thickness = 5;
    surface_table[2].curvature = -0.01;
    surface_table[2].curvature_solve_kind = kCurvaturePU;
    surface_table[2].curvature_solve_value = 0.1;
    surface_table[3].thickness_solve_kind = kThicknessFixed;
    surface_table[3].thickness = 7;
    ASSERT_EQ(create_spline(3, 2), 0);
    surface_table[3].spline->heights[1] = 4;
    flag_set(kBitLensEntry);  // no lens setup while entering
    // The range may be given backwards. Inverting changes the signs of curvatures, thicknesses and
    // spline heights, so a second pass brings the numbers back.
    ASSERT_EQ(run(invert_range_command, 1147, {3, 1}), 0);
    EXPECT_EQ(surface_table[1].curvature, -0.02);
    EXPECT_EQ(surface_table[1].thickness, -5);
    // The solve is dropped because its result would overwrite the inverted curvature, and the
    // second inversion does not bring it back. A fixed thickness keeps its kind.
    EXPECT_EQ(surface_table[2].curvature_solve_kind, kCurvatureGiven);
    EXPECT_EQ(surface_table[3].thickness_solve_kind, kThicknessFixed);
    EXPECT_EQ(surface_table[3].spline->heights[1], -4);
    ASSERT_EQ(run(invert_range_command, 1147, {1, 3}), 0);
    EXPECT_EQ(surface_table[1].curvature, 0.02);
    EXPECT_EQ(surface_table[2].curvature, -0.01);
    EXPECT_EQ(surface_table[3].thickness, 7);
    EXPECT_EQ(surface_table[3].spline->heights[1], 4);
    EXPECT_EQ(surface_table[2].aperture_kind, kApertureGiven);
    // A first number outside the lens does nothing.
    EXPECT_EQ(run(invert_range_command, 1147, {9, 1}), 0);
    EXPECT_EQ(surface_table[1].curvature, 0.02);
}

TEST_F(LensEntry, SplineTables)
{
    lens.image_surface = 3;
    lens.current_surface = 2;
    EXPECT_EQ(run(spline_table_command, kRowSplineHeight, {0, 1.0}), kShownMessage);
    EXPECT_EQ(buffer(), "The surface has no spline table.");
    // The argument is the number of the last point, not the count: 3 makes the four points 0 to 3.
    ASSERT_EQ(run(spline_table_command, kRowSpline, {3}), 0);
    ASSERT_NE(surface_table[2].spline, nullptr);
    EXPECT_EQ(surface_table[2].spline->point_count, 4);
    ASSERT_EQ(run(spline_table_command, kRowSplineHeight, {3, 2.5}), 0);
    for (int i : {4, -1}) {
        EXPECT_EQ(run(spline_table_command, kRowSplineSlope, {i, 1.0}), kShownMessage);
        EXPECT_EQ(buffer(), "Spline points are numbered 0 to 3.");
    }
    // Growing keeps the points and adds zeros; shrinking keeps the first ones.
    ASSERT_EQ(run(spline_table_command, kRowSpline, {5}), 0);
    // 5 asks for points 0 to 5; the height entered at point 3 must survive the larger table.
    EXPECT_EQ(surface_table[2].spline->point_count, 6);
    EXPECT_EQ(surface_table[2].spline->heights[3], 2.5);
    EXPECT_EQ(surface_table[2].spline->heights[5], 0.0);
    ASSERT_EQ(run(spline_table_command, kRowSpline, {1}), 0);
    EXPECT_EQ(surface_table[2].spline->point_count, 2);
    ASSERT_EQ(run(spline_table_command, kRowSplineRemove), 0);
    EXPECT_EQ(surface_table[2].spline, nullptr);
}

TEST_F(LensEntry, PerfectLensData)
{
    lens.image_surface = 3;
    lens.current_surface = 0;
    // Surface 0 cannot be a perfect lens, and the refusal must come before a record is allocated.
    EXPECT_EQ(run(perfect_lens_command, kRowPerfectFocal, {100.0}), kShownMessage);
    EXPECT_EQ(surface_table[0].perfect_lens, nullptr);
    lens.current_surface = 1;
    surface_table[1].curvature = 0.05;
    ASSERT_EQ(run(perfect_lens_command, kRowPerfectFocal, {100.0}), 0);
    ASSERT_NE(surface_table[1].perfect_lens, nullptr);
    EXPECT_EQ(surface_table[1].perfect_lens->focal_length, 100.0);
    // The 0.05 set above is cleared together with the creation of the record.
    EXPECT_EQ(surface_table[1].curvature, 0.0);
    EXPECT_EQ(printed, "PFL  100\n");
    ASSERT_EQ(run(perfect_lens_command, kRowPerfectRemove), 0);
    EXPECT_EQ(surface_table[1].perfect_lens, nullptr);
}

TEST_F(LensEntry, BoundaryVerticesAndFaces)
{
    lens.image_surface = 3;
    lens.current_surface = 1;
    EXPECT_EQ(run(surface_drawing_command, kRowVertex, {1, 0.0, 0.0, 0.0, 0}), kMsgNoBoundary);
    // Room for three vertices and four faces; both are numbered from 1 in commands but stored from
    // index 0.
    ASSERT_EQ(run(surface_drawing_command, kRowBoundary, {3, 4}), 0);
    for (int v = 1; v <= 3; ++v) ASSERT_EQ(run(surface_drawing_command, kRowVertex, {v, 1.0 * v, 2.0, 3.0, 0}), 0);
    EXPECT_EQ(run(surface_drawing_command, kRowVertex, {4, 0.0, 0.0, 0.0, 0}), kShownMessage);
    EXPECT_EQ(buffer(), "The vertex number is above the vertex count 3.");
    printed.clear();
    // The minus sign on vertex 2 is stored as given, yet the vertex still counts as used, which is
    // why deleting it is refused further down.
    ASSERT_EQ(run(surface_drawing_command, kRowFace, {2, 1, -2, 3, 0}), 0);
    const BoundaryFace& f = surface_table[1].boundary->faces[1];
    EXPECT_EQ(f.vertex[0], 1);
    EXPECT_EQ(f.vertex[1], -2);
    EXPECT_EQ(f.vertex[3], 1);  // a fourth number 0 repeats the first
    EXPECT_EQ(printed, "PF 2 1 -2 3 1\n");
    // The first number selects what to delete: 1 a vertex named by the second argument, 2 a face
    // named by the third, 0 the whole boundary.
    EXPECT_EQ(run(surface_drawing_command, kRowBoundaryDelete, {1, 2, NotGiven{}}), kShownMessage);
    EXPECT_EQ(buffer(), "The vertex is still used by face 2.");
    // A face naming a vertex that is not defined is cleared.
    ASSERT_EQ(run(surface_drawing_command, kRowFace, {3, 1, 2, 3, 0}), 0);
    EXPECT_EQ(run(surface_drawing_command, kRowFace, {3, 1, 2, 5, 0}), kShownMessage);
    EXPECT_EQ(buffer(), "Vertex 5 is not defined.");
    EXPECT_EQ(surface_table[1].boundary->faces[2].vertex[0], 0);
    EXPECT_EQ(run(surface_drawing_command, kRowBoundaryDelete, {2, NotGiven{}, 3}), kShownMessage);
    // Face 2 has to go before vertex 2, since a vertex in use cannot be deleted.
    ASSERT_EQ(run(surface_drawing_command, kRowBoundaryDelete, {2, NotGiven{}, 2}), 0);
    ASSERT_EQ(run(surface_drawing_command, kRowBoundaryDelete, {1, 2, NotGiven{}}), 0);
    // The vertex keeps its slot in the array, and an offset of -1 marks it as undefined.
    EXPECT_EQ(surface_table[1].boundary->vertices[1].surface_offset, -1);
    ASSERT_EQ(run(surface_drawing_command, kRowBoundaryDelete, {0, NotGiven{}, NotGiven{}}), 0);
    EXPECT_EQ(surface_table[1].boundary, nullptr);
}

}  // namespace
}  // namespace vr
