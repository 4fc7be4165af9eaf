// The solve and pickup commands driven as the command layer drives them (row, argument vector),
// and what lens setup makes of what they record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "framework/command/preferences.h"
#include "framework/command/conditions.h"
#include "framework/command/interpreter.h"
#include "optics/lens/coefficient_prep.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/pickups.h"
#include "optics/lens/solve_command.h"
#include "optics/lens/surface_editing.h"
#include "optics/lens/surface_renumbering.h"
#include "optics/lens/surface_setters.h"
#include "tests/lens/lens_fixture.h"
#include "tests/lens/singlet_lens.h"

namespace vr {
namespace {

// Drives the solve and pickup commands through their argument vector, then runs lens setup to see
// the recorded requests become curvatures, thicknesses, shapes and decenters. The tests share one
// fixture that builds a thin singlet and installs service hooks. This set plays the part of the
// optimization variables: the hooks read it, so inserting a (type, surface) pair makes a surface
// count as varied. The set and the setup counter sit outside the fixture because the hooks capture
// nothing, so SetUp has to clear both before each test.
std::set<std::pair<int, int>> variables;  // (type, surface)
int setup_runs = 0;  // full lens setups

// A thin singlet: radii 50 and -50, thickness 5, index 1.5, object at infinity, EBR 10,
// field 5 degrees, stop on surface 1, image surface 3.
class Solves : public LensFixture {
protected:
    void SetUp() override
    {
        LensFixture::SetUp();
        variables.clear();
        setup_runs = 0;
        // The table covers rows 646 to 658 in order, so row 652 gives "py". Names are lower case
        // here, yet the echoes expected below are upper case, so the command code does the
        // conversion.
        lens_services.command_name = [](int row) -> const char* {
            static const char* names[] = {"pu", "puc", "pi", "pic", "al", "alc", "py", "pyc", "eta", "et", "csd", "tsd", "tpd"};
            return row >= 646 && row <= 658 ? names[row - 646] : "?";
        };
        lens_services.opt_variable_count = [] {
            // The commands may ask for the count outside a setup as well, so the running flag
            // keeps those calls out of the tally.
            if (flag_test(kBitLensSetupRunning)) ++setup_runs;  // a full setup marks the variables once
            return int(variables.size());
        };
        // The index must stay below the count reported by the hook above, since advancing past the
        // end of a set is undefined. Variables come out ordered by type, then by surface.
        lens_services.opt_variable = [](int i, int* type, int* surface, int* configuration) {
            auto it = variables.begin();
            std::advance(it, i);
            *type = it->first;
            *surface = it->second;
            *configuration = 0;
        };
        make_thin_singlet(glass, air);
    }
    void TearDown() override
    {
        // The global vector points into this fixture's own pointer array, so it is cleared before
        // the fixture goes away.
        arg_vector = nullptr;
        arg_count = 0;
        LensFixture::TearDown();
    }
    // Runs a handler as the command layer would: row, arguments (reals or ints), not-given marks.
    struct Arg {
        int type;  // 1 int, 2 real, 0 not given
        double value;
    };
    // Builds the cells in the fixture's arrays, which hold at most eight arguments, and publishes
    // them through the globals before calling the handler. The arrays are members, so the global
    // pointers stay valid after this returns.
    int run(int (*handler)(), int row, std::initializer_list<Arg> args)
    {
        int i = 0;
        for (const Arg& a : args) {
            cells[i] = ArgumentCell{};
            // An argument that is not given still arrives as a real cell, but with its mark set. A
            // handler has to look at the mark, because the type alone does not show the absence.
            cells[i].type = std::int16_t(a.type == 0 ? 2 : a.type);
            cells[i].mark = a.type == 0 ? 1 : 0;
            if (a.type == 1) cells[i].value.i = int(a.value);
            else cells[i].value.r = a.value;
            pointers[i] = &cells[i];
            ++i;
        }
        arg_vector = pointers;
        arg_count = i;
        current_command = row;
        return handler();
    }
    // Passes two reals whatever the row, both marked as given. Rows that take one value or none
    // receive the extra ones too, which is how the aplanatic rows are shown to ignore them.
    int solve(int row, double value, double second = 0)
    {
        return run(solve_command, row, {{2, value}, {2, second}});
    }
    // The order is item code, source surface, second surface, offset. By default the second
    // surface is marked as not given and the offset is a given 0.
    int pickup(int code, int source, Arg second = {0, 0}, Arg offset = {2, 0})
    {
        return run(surface_pickup_command, 0, {{1, double(code)}, {1, double(source)}, second, offset});
    }
    // The surface table keeps pointers to these two index tables, so they must live as long as the
    // test does.
    double glass[6], air[6];
    ArgumentCell cells[8];
    ArgumentCell* pointers[8];
};

// Independent paraxial trace of the singlet: refraction n'u' = nu - y (n' - n) c, transfer.
struct Rays {
    double y2, u2;  // axial ray at surface 2 and after it
};
Rays trace_singlet()
{
    const double n = 1.5, c1 = 0.02, c2 = -0.02, y1 = 10;
    // With the singlet's numbers u1 is -0.066667 and the height at surface 2 is 9.666667. The
    // slope after surface 2 is then -0.1 - 0.096667 = -0.196667, taken in air, where the index is
    // 1.
    const double u1 = -y1 * (n - 1) * c1 / n;
    const double y2 = y1 + 5 * u1;
    return {y2, n * u1 - y2 * (1 - n) * c2};
}

TEST_F(Solves, HeightSolveOnTheLastSurfaceFindsTheParaxialFocus)
{
    lens.current_surface = 2;
    ASSERT_EQ(solve(kRowPY, 0), 0);
    EXPECT_EQ(printed, "PY   0\n");
    EXPECT_EQ(surface_table[2].thickness_solve_kind, kThicknessPY);
    EXPECT_EQ(surface_table[2].thickness, 45.0);  // recorded only; lens setup resolves it
    EXPECT_EQ(setup_runs, 0);
    ASSERT_EQ(lens_setup(), 0);
    const Rays r = trace_singlet();
    // The ray reaches the axis after 9.666667 / 0.196667 = 49.1525. The literal on the next line
    // pins the same figure, so a mistake in the helper trace cannot hide one in the setup.
    EXPECT_NEAR(surface_table[2].thickness, -r.y2 / r.u2, 1e-10);
    EXPECT_NEAR(surface_table[2].thickness, 49.1525423729, 1e-9);
    EXPECT_NEAR(surface_table[3].paraxial_axial_height, 0.0, 1e-12);

    // A height of 2 at the image: the axial ray is stopped 2 above the axis.
    ASSERT_EQ(solve(kRowPY, 2), 0);
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(surface_table[3].paraxial_axial_height, 2.0, 1e-12);
    // Stopping at height 2 leaves a drop of 7.666667 at the same slope, so the thickness is about
    // 38.983.
    EXPECT_NEAR(surface_table[2].thickness, (2 - r.y2) / r.u2, 1e-10);
}

TEST_F(Solves, EveryRowRecordsItsKindAndValues)
{
    struct Case {
        int row;
        double value, second;
        int curvature_kind, thickness_kind;
        double curvature_value, thickness_value, thickness_value2;
        const char* echo;
    };
    const Case cases[] = {
        {kRowPU, -0.2, 0, kCurvaturePU, 0, -0.2, 0, 0, "PU   -0.2\n"},
        {kRowPUC, 0.1, 0, kCurvaturePUC, 0, 0.1, 0, 0, "PUC  0.1\n"},
        {kRowPI, 0.3, 0, kCurvaturePI, 0, 0.3, 0, 0, "PI   0.3\n"},
        {kRowPIC, 0.4, 0, kCurvaturePIC, 0, 0.4, 0, 0, "PIC  0.4\n"},
        // Aplanatic solves keep no value, whatever is given.
        {kRowAL, 7, 0, kCurvatureAL, 0, 0, 0, 0, "AL\n"},
        {kRowALC, 7, 0, kCurvatureALC, 0, 0, 0, 0, "ALC\n"},
        {kRowPY, 1.5, 0, 0, kThicknessPY, 0, 1.5, 0, "PY   1.5\n"},
        {kRowPYC, -1, 0, 0, kThicknessPYC, 0, -1, 0, "PYC  -1\n"},
        {kRowET, 4, 0.5, 0, kThicknessET, 0, 4, 0.5, "ET   4 0.5\n"},
        // The edge of the aperture with edge thickness 0, echoed under the edge-thickness name.
        {kRowEdgeAtAperture, 4, 0.5, 0, kThicknessET, 0, 0, 0, "ET   0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        surface_table[2].curvature_solve_kind = 0;
        // The 9 is a marker. A row that must store 0, such as AL or the edge at the aperture,
        // fails if it merely leaves the old value in place.
        surface_table[2].curvature_solve_value = 9;
        surface_table[2].thickness_solve_kind = 0;
        surface_table[2].thickness_solve_value = surface_table[2].thickness_solve_value2 = 9;
        lens.current_surface = 2;
        printed.clear();
        ASSERT_EQ(solve(c.row, c.value, c.second), 0);
        const SurfaceRecord& s = surface_table[2];
        EXPECT_EQ(s.curvature_solve_kind, c.curvature_kind);
        EXPECT_EQ(s.thickness_solve_kind, c.thickness_kind);
        // Values are compared only on the side the row belongs to. The other side still holds the
        // marker, and only its kind has to stay 0.
        if (c.curvature_kind) {
            EXPECT_EQ(s.curvature_solve_value, c.curvature_value);
        }
        if (c.thickness_kind) {
            EXPECT_EQ(s.thickness_solve_value, c.thickness_value);
        }
        if (c.thickness_kind == kThicknessET) {
            EXPECT_EQ(s.thickness_solve_value2, c.thickness_value2);
        }
        EXPECT_EQ(printed, c.echo);
        EXPECT_EQ(s.curvature, -0.02);  // the solve is resolved by lens setup, not here
        EXPECT_EQ(s.thickness, 45.0);
    }
}

// Each case puts surface 2 into a state that forbids the solve, then expects the failure code, a
// message naming the surface, and an unchanged record.
TEST_F(Solves, RefusalsNameTheSurfaceAndChangeNothing)
{
    struct Case {
        int row;
        void (*prepare)();
        int message;
    };
    const Case cases[] = {
        {kRowPU, [] { variables.insert({kVariableCurvature, 2}); }, kMsgCurvatureVariable},
        {kRowALC, [] { surface_table[2].curvature_solve_kind = kCurvatureFixed; }, kMsgCurvatureFixed},
        {kRowPY, [] { variables.insert({kVariableThickness, 2}); }, kMsgThicknessVariable},
        {kRowET, [] { surface_table[2].thickness_solve_kind = kThicknessFixed; }, kMsgThicknessFixed},
        {kRowPYC, [] { surface_table[2].group_kind = kGroupNonSequential; surface_table[2].group_position = 2; },
         kMsgGroupThickness},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        variables.clear();
        surface_table[2].curvature_solve_kind = surface_table[2].thickness_solve_kind = 0;
        surface_table[2].group_kind = surface_table[2].group_position = 0;
        c.prepare();
        unsigned char before[sizeof(SurfaceRecord)];
        // The snapshot is taken after the case has prepared the surface, so the byte comparison
        // sees only what the command itself wrote. It covers the whole record, not just the solve
        // fields.
        std::memcpy(before, &surface_table[2], sizeof before);
        lens.current_surface = 2;
        message_buffer_text[0] = '\0';
        printed.clear();
        EXPECT_EQ(solve(c.row, 0.25), -9998);
        EXPECT_EQ(message_buffer(), message_with(c.message, 2));
        EXPECT_EQ(std::memcmp(before, &surface_table[2], sizeof before), 0);
        EXPECT_EQ(printed, "");
    }
    // The object surface, and a current surface outside the lens, take no solve.
    for (int s : {0, 7}) {
        // Surface 7 lies beyond image surface 3. It gets the same refusal as the object surface,
        // with its own number in the message.
        lens.current_surface = s;
        message_buffer_text[0] = '\0';
        EXPECT_EQ(solve(kRowPY, 0), -9998);
        EXPECT_EQ(message_buffer(), message_with(kMsgSolveOnObject, s));
    }
}

TEST_F(Solves, TheOpenLensSheetAcceptsVariablesAndSetsUpTheLens)
{
    variables.insert({kVariableThickness, 2});
    // With this flag set, a varied thickness no longer blocks the solve, although the same
    // variable is refused in the test above. The command also runs the lens setup itself instead
    // of leaving it to the caller.
    flag_set(kBitQuiet);
    lens.current_surface = 2;
    ASSERT_EQ(solve(kRowPY, 0), 0);
    EXPECT_EQ(setup_runs, 1);
    // Lens setup ran: the thickness is already solved, and the echo stayed off.
    EXPECT_NEAR(surface_table[2].thickness, 49.1525423729, 1e-9);
    EXPECT_TRUE(text_output_enabled());  // off while the sheet drove the solve, on again after
    EXPECT_EQ(printed, "");

    // A refusal in the sheet still sets up the lens; a setup failure replaces the refusal.
    surface_table[2].curvature_solve_kind = kCurvatureFixed;
    // With no beam radius the setup that follows the refusal fails too. The message left in the
    // buffer is then about the stop height, not about the fixed curvature.
    lens.entrance_beam_radius = 0;
    message_buffer_text[0] = '\0';
    EXPECT_EQ(solve(kRowPU, 0.1), -9998);
    EXPECT_TRUE(message_matches(message_buffer(), kMsgStopHeightZero)) << message_buffer();
}

TEST_F(Solves, RemovalRowsTakeOffOnlyTheirOwnKind)
{
    SurfaceRecord& s = surface_table[2];
    lens.current_surface = 2;
    // Curvature: a pickup and a ray solve both go; a given radius stays as it is.
    for (int kind : {kCurvaturePickup, kCurvaturePU, kCurvatureGiven}) {
        s.curvature_solve_kind = std::uint8_t(kind);
        s.curvature_solve_value = kind ? 0.5 : 0;
        s.curvature_pickup_surface = kind == kCurvaturePickup ? 1 : 0;
        ASSERT_EQ(solve(kRowDropCurvature, 0), 0);
        EXPECT_EQ(s.curvature_solve_kind, kCurvatureGiven);
        EXPECT_EQ(s.curvature_solve_value, 0.0);
        EXPECT_EQ(s.curvature_pickup_surface, 0);
        EXPECT_EQ(s.curvature, -0.02);
    }
    // A fixed curvature is not a solve, so the removal row succeeds and leaves it as it is.
    s.curvature_solve_kind = kCurvatureFixed;
    ASSERT_EQ(solve(kRowDropCurvature, 0), 0);
    EXPECT_EQ(s.curvature_solve_kind, kCurvatureFixed);
    // Thickness: LN pickups and ET solves go with both surfaces and values.
    for (int kind : {kThicknessLN, kThicknessET}) {
        s.thickness_solve_kind = std::uint8_t(kind);
        s.thickness_pickup_surface = 1;
        s.thickness_pickup_surface2 = 2;
        s.thickness_solve_value = s.thickness_solve_value2 = 3;
        // One row clears both kinds, along with the two source surfaces and the two values, so
        // nothing stale is left for a later solve or pickup to find.
        ASSERT_EQ(solve(kRowDropThickness, 0), 0);
        EXPECT_EQ(s.thickness_solve_kind, kThicknessGiven);
        EXPECT_EQ(s.thickness_pickup_surface + s.thickness_pickup_surface2, 0);
        EXPECT_EQ(s.thickness_solve_value + s.thickness_solve_value2, 0.0);
    }
    // The decenter pickup goes; the decenters stay.
    s.coordinates = static_cast<CoordinateRecord*>(std::calloc(1, sizeof(CoordinateRecord)));
    s.coordinates->link_surface = 1;
    s.coordinates->pickup_sign = -1;
    s.coordinates->decenter_y = 2;
    printed.clear();
    ASSERT_EQ(solve(kRowDropDecenterPickup, 0), 0);
    EXPECT_EQ(s.coordinates->link_surface + s.coordinates->pickup_sign, 0);
    EXPECT_EQ(s.coordinates->decenter_y, 2.0);
    EXPECT_EQ(printed, "TPD\n");
}

// ---------------------------------------------------------------------------------------------
// Pickups.

TEST_F(Solves, PickupCommandRecordsEveryKind)
{
    // The lens grows to five surfaces so that surface 4 has several earlier surfaces to pick up
    // from. The new surfaces get the air index table.
    lens.image_surface = 5;
    for (int s : {4, 5}) surface_table[s].index_table = air;
    lens.current_surface = 4;
    struct Case {
        int code, source;
        Arg second, offset;
        const char* echo;
        void (*check)();
    };
    // The cases run one after another on surface 4 with no reset between them, so each pickup also
    // has to replace the kind its predecessor left. A negative source counts back from the current
    // surface: -1 on surface 4 means surface 3.
    const Case cases[] = {
        {kPickupCurvature, -1, {0, 0}, {2, 0.25}, "PK CV  3  + 0.25\n", [] {
             const SurfaceRecord& s = surface_table[4];
             EXPECT_EQ(s.curvature_solve_kind, kCurvaturePickup);
             EXPECT_EQ(s.curvature_pickup_surface, 3);
             EXPECT_EQ(s.curvature_solve_value, 0.25);
         }},
        {kPickupCurvatureReversed, 1, {0, 0}, {2, 0}, "PK CVM 1\n", [] {
             EXPECT_EQ(surface_table[4].curvature_solve_kind, kCurvaturePickupReversed);
         }},
        {kPickupThickness, 2, {0, 0}, {2, 1}, "PK TH  2  + 1\n", [] {
             EXPECT_EQ(surface_table[4].thickness_solve_kind, kThicknessPickup);
             EXPECT_EQ(surface_table[4].thickness_pickup_surface, 2);
         }},
        {kPickupThicknessReversed, 2, {0, 0}, {2, 0}, "PK THM 2\n", [] {
             EXPECT_EQ(surface_table[4].thickness_solve_kind, kThicknessPickupReversed);
         }},
        // The second surface relative as well: 0 is the current surface.
        {kPickupDistance, 1, {1, -1}, {2, 0}, "PK LN  1 3\n", [] {
             EXPECT_EQ(surface_table[4].thickness_solve_kind, kThicknessLN);
             EXPECT_EQ(surface_table[4].thickness_pickup_surface2, 3);
         }},
        {kPickupDistanceReversed, 1, {1, 4}, {2, 0}, "PK LNM 1 4\n", [] {
             EXPECT_EQ(surface_table[4].thickness_solve_kind, kThicknessLNM);
             EXPECT_EQ(surface_table[4].thickness_pickup_surface2, 4);
         }},
        {kPickupAperture, 1, {0, 0}, {2, 0}, "PK AP  1\n", [] {
             EXPECT_EQ(surface_table[4].aperture_kind, kAperturePickup);
             EXPECT_EQ(surface_table[4].aperture_pickup_surface, 1);
             EXPECT_EQ(surface_table[4].aperture_checked, 0);
         }},
        {kPickupDecenterReversed, 2, {0, 0}, {2, 0}, "PK TDM 2\n", [] {
             ASSERT_NE(surface_table[4].coordinates, nullptr);
             EXPECT_EQ(surface_table[4].coordinates->link_surface, 2);
             EXPECT_EQ(surface_table[4].coordinates->pickup_sign, -1);
             // The command records the reversal in the sign alone. The mode is still 1 here, and
             // lens setup turns it to -1 when it resolves the pickup.
             EXPECT_EQ(surface_table[4].coordinates->decenter_mode, 1);
         }},
        {kPickupGlass, 1, {0, 0}, {2, 0}, "PK GLA 1\n", [] {
             EXPECT_EQ(surface_table[4].medium_kind, kMediumGlassPickup);
             EXPECT_EQ(surface_table[4].glass_pickup_surface, 1);
             EXPECT_EQ(glass_resolve_needed, 1);
         }},
    };
    // The source needs a glass name for the glass case. It is ten characters padded with blanks,
    // and the eleventh byte copied is the terminator.
    std::memcpy(surface_table[1].glass_name, "N-BK7     ", 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        printed.clear();
        // Cleared for each case, so the glass check proves that its own command asked for the
        // glasses to be resolved again.
        glass_resolve_needed = 0;
        ASSERT_EQ(pickup(c.code, c.source, c.second, c.offset), 0);
        EXPECT_EQ(printed, c.echo);
        c.check();
    }
}

TEST_F(Solves, PickupRefusalsLeaveTheSurfaceUnchanged)
{
    lens.image_surface = 5;
    lens.current_surface = 3;
    struct Case {
        int code, source;
        void (*prepare)();
        int message;
    };
    // A source has to lie before the current surface 3. Surface 3 itself fails, and -4 counts back
    // to -1, which is before the object.
    const Case cases[] = {
        {kPickupCurvature, 3, [] {}, kMsgPickupSource},  // not an earlier surface
        {kPickupCurvature, -4, [] {}, kMsgPickupSource},
        {8, 1, [] {}, kMsgPickupItem},
        {kPickupCurvature, 1, [] { variables.insert({kVariableCurvature, 3}); }, kMsgCurvatureVariable},
        {kPickupCurvatureReversed, 1, [] { surface_table[3].curvature_solve_kind = kCurvatureFixed; }, kMsgCurvatureFixed},
        {kPickupThickness, 1, [] { surface_table[3].thickness_solve_kind = kThicknessFixed; }, kMsgThicknessFixed},
        {kPickupDistance, 1, [] { variables.insert({kVariableThickness, 3}); }, kMsgThicknessVariable},
        {kPickupThickness, 1, [] { surface_table[3].group_kind = kGroupNonSequential; surface_table[3].group_position = 2; },
         kMsgGroupThickness},
        {kPickupAperture, 1, [] { surface_table[3].aperture_kind = kApertureFixed; }, kMsgApertureFixed},
        {kPickupGlass, 1, [] { surface_table[3].medium_kind = kMediumAirFixed; }, kMsgGlassFixed},
        {kPickupGlass, 2, [] { surface_table[2].medium_kind = kMediumMirror; }, kMsgPickupFromMirror},
        {kPickupGlass, 1, [] { variables.insert({6, 3}); }, kMsgGlassVariable},
        {kPickupDecenterReversed, 1, [] {
             // The reset after each case does not touch this link on surface 1, so a case added
             // after this one would still find it set.
             surface_table[1].global_link = static_cast<CoordinateRecord*>(std::calloc(1, sizeof(CoordinateRecord)));
         }, kMsgReversedDecenterGlobal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        variables.clear();
        c.prepare();
        unsigned char before[sizeof(SurfaceRecord)];
        std::memcpy(before, &surface_table[3], sizeof before);
        message_buffer_text[0] = '\0';
        printed.clear();
        EXPECT_EQ(pickup(c.code, c.source), -9998);
        // The message names the current surface 3, even where the obstacle is on the source, as
        // with the mirror on surface 2.
        EXPECT_EQ(message_buffer(), message_with(c.message, 3));
        EXPECT_EQ(std::memcmp(before, &surface_table[3], sizeof before), 0);
        EXPECT_EQ(printed, "");
        surface_table[3].curvature_solve_kind = surface_table[3].thickness_solve_kind = 0;
        surface_table[3].group_kind = surface_table[3].group_position = 0;
        surface_table[3].aperture_kind = 0;
        surface_table[3].medium_kind = kMediumAir;
        surface_table[2].medium_kind = kMediumAir;
    }
    lens.current_surface = 0;
    message_buffer_text[0] = '\0';
    // On the object surface the command returns the message number itself and leaves the buffer
    // empty, unlike the refusals above, which return -9998 and fill the buffer.
    EXPECT_EQ(pickup(kPickupCurvature, 0), kMsgPickupObject);
    EXPECT_STREQ(message_buffer(), "");
}

TEST_F(Solves, CurvaturePickupsFollowTheirSourceWithItsShape)
{
    // Surface 2 picks up surface 1 reversed: with offset 0 the singlet becomes symmetric.
    ASSERT_EQ(set_asphere_kind(1, kAsphereStandard, 0), 0);
    surface_table[1].asphere->coefficients[2] = 1e-6;
    surface_table[1].asphere->coefficients[3] = -2e-9;
    surface_table[1].conic = -0.5;
    surface_table[1].spline = nullptr;
    lens.current_surface = 2;
    ASSERT_EQ(pickup(kPickupCurvatureReversed, 1), 0);
    ASSERT_EQ(lens_setup(), 0);
    const SurfaceRecord& s = surface_table[2];
    // Reversal changes the sign of the curvature and of the asphere coefficients. The conic
    // constant keeps its sign, because mirroring a conic does not change its shape.
    EXPECT_EQ(s.curvature, -0.02);
    EXPECT_EQ(s.conic, -0.5);
    ASSERT_NE(s.asphere, nullptr);
    EXPECT_EQ(s.asphere->count, surface_table[1].asphere->count);
    EXPECT_EQ(s.asphere->coefficients[2], -1e-6);
    EXPECT_EQ(s.asphere->coefficients[3], 2e-9);
    // The working table is ready for the trace.
    EXPECT_EQ(s.asphere->work_coefficients[2], -1e-6);
    EXPECT_EQ(s.shape_code, kShapeAsphere);

    // The offset is added; a change of the source reaches the pickup on the next setup.
    ASSERT_EQ(pickup(kPickupCurvature, 1, {0, 0}, {2, 0.001}), 0);
    surface_table[1].curvature = 0.03;
    ASSERT_EQ(lens_setup(), 0);
    // The source's 0.03 plus the offset 0.001. The coefficient below is positive again, so the
    // plain pickup has overwritten what the reversed one left.
    EXPECT_NEAR(s.curvature, 0.031, 1e-15);
    EXPECT_EQ(s.asphere->coefficients[2], 1e-6);

    // Pickups resolve in every configuration, ray solves only in the first.
    lens.current_configuration = 2;
    surface_table[1].curvature = 0.01;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(s.curvature, 0.011, 1e-15);
    lens.current_configuration = 1;

    // A source that is no surface of the lens drops the pickup and keeps the curvature.
    surface_table[2].curvature_pickup_surface = 9;
    clear_shown();
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(s.curvature_solve_kind, kCurvatureGiven);
    EXPECT_NEAR(s.curvature, 0.011, 1e-15);
    EXPECT_EQ(shown, std::vector<std::string>{message_with(kMsgPickupSource, 2)});
}

TEST_F(Solves, SplineSlopesAreNegatedByAReversedPickup)
{
    // A spline of three knots on surface 1 (slopes of the sphere r / R near the axis).
    SplineRecord sp{};
    // The slopes are 0.02 times the height, which suits a radius of 50. Being nonzero beyond the
    // axis, they show whether the sign was really changed.
    double h[3] = {0, 1, 2}, sl[3] = {0, 0.02, 0.04}, k[3] = {}, z[3] = {};
    sp.heights = h;
    sp.slopes = sl;
    sp.knot_curvatures = k;
    sp.knot_sags = z;
    sp.point_count = 3;
    sp.changed = 1;
    surface_table[1].spline = &sp;
    surface_table[2].curvature_solve_kind = kCurvaturePickupReversed;
    surface_table[2].curvature_pickup_surface = 1;
    ASSERT_EQ(pickup_curvature_data(1, 2), 0);
    const SplineRecord* t = surface_table[2].spline;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->point_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t->heights[i], h[i]);
        // The source array is compared with its sign flipped, so the target must have slopes of
        // its own. Negating a shared array in place would fail here.
        EXPECT_EQ(t->slopes[i], -sl[i]);
    }
    EXPECT_EQ(t->changed, 1);
    // The record and its arrays are locals of this test, so the surface must let go of them before
    // the fixture is torn down.
    surface_table[1].spline = nullptr;
}

TEST_F(Solves, AperturePickupAndItsRemoval)
{
    lens.current_surface = 2;
    ASSERT_EQ(pickup(kPickupAperture, 1), 0);
    // The source gets its aperture only after the pickup was recorded, so the radius of 12 can
    // reach surface 2 only through lens setup.
    surface_table[1].aperture_kind = kApertureGiven;
    surface_table[1].aperture_radius = 12;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[2].aperture_radius, 12.0);
    // Removing the pickup keeps the radius as a given aperture.
    drop_aperture_pickup(2);
    // A changed source shows that the link is really gone: surface 2 keeps 12 and does not follow
    // to 8.
    surface_table[1].aperture_radius = 8;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[2].aperture_kind, kApertureGiven);
    EXPECT_EQ(surface_table[2].aperture_radius, 12.0);
}

TEST_F(Solves, DecenterPickupsCopyOrNegate)
{
    static int tilt_calls;
    tilt_calls = 0;
    // About x only: enough for these tilts.
    lens_services.tilt_matrix = [](double& a, double& b, double& c, double m[3][3], int) {
        ++tilt_calls;
        if (a == 0 && b == 0 && c == 0) return 0;
        const double r = a * M_PI / 180;
        m[1][1] = std::cos(r), m[1][2] = -std::sin(r), m[2][1] = std::sin(r), m[2][2] = std::cos(r);
        return 1;
    };
    lens.image_surface = 4;
    surface_table[4].index_table = air;
    auto* q = static_cast<CoordinateRecord*>(std::calloc(1, sizeof(CoordinateRecord)));
    surface_table[2].coordinates = q;
    reset_coordinate_record(2);
    q->decenter_y = 2;
    q->tilt_a = 5;
    q->tilt_origin_y = 1;
    lens.current_surface = 3;
    ASSERT_EQ(pickup(kPickupDecenterReversed, 2), 0);
    ASSERT_EQ(lens_setup(), 0);
    CoordinateRecord& k = *surface_table[3].coordinates;
    EXPECT_EQ(k.decenter_y, -2.0);
    EXPECT_EQ(k.tilt_a, -5.0);
    EXPECT_EQ(k.decenter_mode, -1);
    EXPECT_EQ(k.tilt_origin_y, 1.0);  // tilt origins are copied, not negated
    EXPECT_EQ(k.rotation_kind, 1);
    // The source tilt of 5 degrees arrives as -5, so the element -sin(a) is positive here, about
    // 0.0872.
    EXPECT_NEAR(k.rotation[1][2], std::sin(5 * M_PI / 180), 1e-15);
    EXPECT_EQ(k.rotation[0][0], 1.0);
    // The pivot: t - R^T t with t = (0, 1, 0).
    EXPECT_EQ(k.has_origin_offset, 1);
    // R^T t is the middle row of the rotation, since t has only a y part. The offset is therefore
    // 1 - 0.99619 = 0.0038 in y and -0.0872 in z.
    EXPECT_NEAR(k.origin_offset[1], 1 - std::cos(5 * M_PI / 180), 1e-15);
    EXPECT_NEAR(k.origin_offset[2], -k.rotation[1][2], 1e-15);
    EXPECT_EQ(k.origin_offset[0], 0.0);
    EXPECT_EQ(rotational_symmetry, 0);
    // A decenter in y and a tilt about x keep the y-z plane as a plane of symmetry, so only the
    // rotational symmetry is lost.
    EXPECT_EQ(meridional_symmetry, 1);
    EXPECT_GE(tilt_calls, 2);

    // TD copies; a source without a record gives zeros.
    k.pickup_sign = 1;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[3].coordinates->decenter_y, 2.0);
    EXPECT_EQ(surface_table[3].coordinates->decenter_mode, 1);
    // Surface 1 has no coordinate record. The pickup then resolves to zeros and does not keep the
    // 2 and 5 copied before.
    surface_table[3].coordinates->link_surface = 1;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[3].coordinates->decenter_y, 0.0);
    EXPECT_EQ(surface_table[3].coordinates->tilt_a, 0.0);
    EXPECT_EQ(rotational_symmetry, 0);  // surface 2 is still tilted
}

TEST_F(Solves, DiffractivePickupCopiesTheRecord)
{
    lens.image_surface = 4;
    surface_table[4].index_table = air;
    // Creates the record that the reference below is bound to, so it has to come first.
    ASSERT_EQ(set_doe_kind(1, 0, 4), 0);
    DiffractiveRecord& d = *surface_table[1].diffractive;
    d.coefficients[1] = -1e-4;
    d.design_wavelength = 0.55;
    lens.current_surface = 3;
    ASSERT_EQ(pickup(kPickupDiffractive, 1), 0);
    ASSERT_NE(surface_table[3].diffractive, nullptr);
    EXPECT_EQ(surface_table[3].diffractive->pickup_surface, 1);
    // The command already copies the size of the record. The coefficients and the design
    // wavelength are checked only after lens setup, which also fills the working table and leaves
    // the changed mark at 0.
    EXPECT_EQ(surface_table[3].diffractive->count, d.count);
    ASSERT_EQ(lens_setup(), 0);
    const DiffractiveRecord& t = *surface_table[3].diffractive;
    EXPECT_EQ(t.coefficients[1], -1e-4);
    EXPECT_EQ(t.work_coefficients[1], -1e-4);
    EXPECT_EQ(t.design_wavelength, 0.55);
    EXPECT_EQ(t.changed, 0);
    // From a surface without a record the current surface loses its own.
    ASSERT_EQ(pickup(kPickupDiffractive, 2), 0);
    EXPECT_EQ(surface_table[3].diffractive, nullptr);
}

TEST_F(Solves, LetteredAperturePickups)
{
    auto give = [](int s, int n) {
        // The array and its count are in place before the entries are reset, because the reset
        // finds an entry by surface and index.
        surface_table[s].special_apertures = static_cast<SpecialApertureEntry*>(std::calloc(n, sizeof(SpecialApertureEntry)));
        surface_table[s].special_aperture_count = std::int16_t(n);
        for (int i = 0; i < n; ++i) reset_aperture_entry(s, i);
    };
    give(1, 2);
    give(2, 1);
    SpecialApertureEntry& b = surface_table[1].special_apertures[1];
    b.type = 2;
    b.action = 2;
    for (int i = 0; i < 9; ++i) b.values[i] = i + 1;
    SpecialApertureEntry& e = surface_table[2].special_apertures[0];
    e.pickup_surface = 1;
    // Letters count from A, so B is entry 1 of the source. Surface 1 has two entries, so C, used
    // further down, has no match.
    e.pickup_letter = 'B';
    pickup_special_aperture(2, 0);
    EXPECT_EQ(e.type, 2);
    EXPECT_EQ(e.action, 2);
    EXPECT_EQ(e.values[8], 9.0);
    // A letter the source does not have ends the pickup.
    e.pickup_letter = 'C';
    pickup_special_aperture(2, 0);
    EXPECT_EQ(e.pickup_surface, 0);
    EXPECT_EQ(e.pickup_letter, ' ');
}

TEST_F(Solves, ThicknessPickupsOfTheSpaceBetweenTwoSurfaces)
{
    lens.image_surface = 4;
    surface_table[4].index_table = air;
    surface_table[2].thickness = 20;
    surface_table[3].thickness = 10;
    lens.current_surface = 3;
    // LN: the offset plus the axial distance from surface 1 to surface 3.
    ASSERT_EQ(pickup(kPickupDistance, 1, {1, 3}, {2, 1}), 0);
    ASSERT_EQ(lens_setup(), 0);
    // The sum covers the thicknesses of surfaces 1 and 2, that is 5 and 20. The space after
    // surface 3 is the one being solved, so its old value of 10 plays no part.
    EXPECT_EQ(surface_table[3].thickness, 1 + 5 + 20.0);
    ASSERT_EQ(pickup(kPickupDistanceReversed, 1, {1, 3}, {2, 1}), 0);
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(surface_table[3].thickness, 1 - 25.0);
    ASSERT_EQ(pickup(kPickupThicknessReversed, 2, {0, 0}, {2, 30}), 0);
    ASSERT_EQ(lens_setup(), 0);
    // The offset less the source thickness, 30 - 20. The previous setup left -24 here, so the 10
    // is newly computed and not the starting value.
    EXPECT_EQ(surface_table[3].thickness, 10.0);
}

TEST_F(Solves, ASetupCalledFromInsideASetupDoesNotStartAgain)
{
    // The ray-aiming step calls back into lens setup, as a message box pumping messages could.
    static int inner_results, calls;
    inner_results = calls = 0;
    lens.ray_aiming_mode = kAimWideAngle;
    lens.reference_surface = 2;
    lens_services.setup_ray_aiming = [] {
        ++calls;
        // A successful inner call adds 1 and a failing one adds 100, so a total of 1 means exactly
        // one inner call, and that it succeeded.
        inner_results += lens_setup() == 0 ? 1 : 100;
        // The inner call must leave the running flag set, because the outer setup is still at
        // work. Only the outer one clears it at its end.
        EXPECT_EQ(flag_test(kBitLensSetupRunning), 1);
    };
    surface_table[2].thickness_solve_kind = kThicknessPY;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(inner_results, 1);
    EXPECT_EQ(flag_test(kBitLensSetupRunning), 0);
    // The outer setup still finishes its own work after the nested call: the height solve has
    // value 0, so the thickness is the paraxial focus again.
    EXPECT_NEAR(surface_table[2].thickness, 49.1525423729, 1e-9);
}

}  // namespace
}  // namespace vr
