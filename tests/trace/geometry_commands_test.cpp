// The geometry probes typed as lines, on the thin singlet (radii 50 and -50, thickness 5): the
// numbers are checked against the sphere's own sag z = R - sqrt(R^2 - r^2) and normal
// (-x, -y, R - z)/R, the grating phase y m / d, and the distances of points placed by hand.
// A listed ray that fails prints its message with the surface through the same output.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "command_road.h"
#include "framework/command/output_history.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/geometry_commands.h"
#include "optics/trace/ray_trace.h"

namespace vr::test {
namespace {

class GeometryCommands : public CommandRoad {
protected:
    std::vector<std::array<double, 6>> indices;

    void SetUp() override
    {
        CommandRoad::SetUp();
        lens_services = LensServices{};
        lens_services.max_surfaces = 10;
        lens_services.max_wavelengths = 6;
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
        indices.assign(11, {});
        const double rows[3][3] = {{0.02, 5, 1.5}, {-0.02, 49.1525423729, 1.0}, {0, 0, 1.0}};
        surface_table[0].thickness = 1e20;
        for (int s = 0; s <= 10; ++s) set_index(s, 1.0);
        lens.image_surface = 3;
        double z = 0;
        for (int s = 1; s <= 3; ++s) {
            SurfaceRecord& r = surface_table[s];
            r.curvature = rows[s - 1][0];
            r.thickness = rows[s - 1][1];
            r.shape_code = r.curvature == 0 ? kShapePlane : kShapeSphere;
            r.vertex_z = z;
            z += r.thickness;
            set_index(s, rows[s - 1][2]);
        }
        lens.start_axial_height = 10;
        lens.entrance_beam_radius = 10;
        lens.object_height = -1e20 * std::tan(5 * M_PI / 180);
        lens.ray_aiming_mode = kAimEntrancePupil;
        lens.opd_wavefront = 0;
        reference_ray = RayRecord{};
        fast_trace_enabled = 0;
        global_frames_valid = 0;
        trace_hooks = TraceHooks{};
        trace_hooks.print_failure = print_ray_failure;
        lens_services.surface_points_distance = surface_points_distance;
        output_history_set(-1, -1, 0);
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
        trace_hooks = TraceHooks{};
        CommandRoad::TearDown();
    }
    void set_index(int s, double n)
    {
        indices[static_cast<std::size_t>(s)].fill(n);
        surface_table[s].index_table = indices[static_cast<std::size_t>(s)].data();
    }
    // The numbers of output row r (1-based, counting only rows that hold numbers).
    std::vector<double> row(int r, int n)
    {
        std::vector<double> v;
        for (int c = 1; c <= n; ++c) v.push_back(get_output_value(r, c));
        return v;
    }
};

double sag50(double r)
{
    return 50 - std::sqrt(2500 - r * r);
}

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol,
                     const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " column " << i + 1;
}

TEST_F(GeometryCommands, PointDistanceBetweenAndOnSurfaces)
{
    // The two vertices: the distance is the thickness.
    ASSERT_EQ(run("point_distance 1 2"), 0);
    EXPECT_EQ(take_output(),
              "Points on surface 1 and surface 2\n"
              "          YA          YB          XA          XB          ZA          ZB\n"
              "      --          --          --          --          --          --    \n"
              "          DX          DY          DZ    DISTANCE\n"
              "      --          --        5.000000    5.000000\n");
    expect_near_all(row(2, 4), {0, 0, 5, 5}, 1e-12, "vertices");

    struct Case {
        const char* line;
        std::vector<double> points, result;
    } cases[] = {
        // Both points 10 above the axis: each sag bends toward the other surface.
        {"point_distance 1 2 10 10", {10, 10, 0, 0, sag50(10), -sag50(10)},
         {0, 0, 5 - 2 * sag50(10), 5 - 2 * sag50(10)}},
        // Across the axis and in x: b - a in the lens system.
        {"point_distance 1 2 6 -6 0 8", {6, -6, 0, 8, sag50(6), -sag50(10)},
         {8, -12, 5 - sag50(10) - sag50(6), std::sqrt(64 + 144 + std::pow(5 - sag50(10) - sag50(6), 2))}},
        // The same surface twice is measured in its own system.
        {"point_distance 1 1 0 10", {0, 10, 0, 0, 0, sag50(10)},
         {0, 10, sag50(10), std::sqrt(100 + sag50(10) * sag50(10))}},
    };
    for (const Case& c : cases) {
        output_history_set(-1, -1, 0);
        ASSERT_EQ(run(c.line), 0) << c.line;
        take_output();
        expect_near_all(row(1, 6), c.points, 1e-12, c.line);
        expect_near_all(row(2, 4), c.result, 1e-12, c.line);
    }

    // The two points are left in point slots 0 and 1, in the lens system (surface 1's).
    static double slots[2][3];
    trace_hooks.set_point_slot = [](int slot, double x, double y, double z) {
        slots[slot][0] = x;
        slots[slot][1] = y;
        slots[slot][2] = z;
    };
    ASSERT_EQ(run("point_distance 1 2 6 -6 0 8"), 0);
    take_output();
    trace_hooks.set_point_slot = nullptr;
    expect_near_all({slots[0][0], slots[0][1], slots[0][2]}, {0, 6, sag50(6)}, 1e-12, "slot 0");
    expect_near_all({slots[1][0], slots[1][1], slots[1][2]}, {8, -6, 5 - sag50(10)}, 1e-12, "slot 1");
}

TEST_F(GeometryCommands, SurfaceNumbersOutsideTheLensAreRefused)
{
    for (const char* line : {"point_distance 1 4", "point_distance 9 1", "surface_sag 4", "diffractive_phase 7",
                             "grin_index 5"}) {
        shown.clear();
        EXPECT_NE(run(line), 0) << line;
        EXPECT_EQ(take_output(), "") << line;
        ASSERT_EQ(shown.size(), 1u) << line;
        EXPECT_NE(shown[0].find("The surface numbers must lie from 0 to 3."), std::string::npos) << shown[0];
    }
    // A medium without an index table is refused as well, not read.
    double* table = surface_table[1].index_table;
    surface_table[1].index_table = nullptr;
    shown.clear();
    EXPECT_NE(run("grin_index 1"), 0);
    surface_table[1].index_table = table;
    EXPECT_EQ(take_output(), "");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(GeometryCommands, SagNormalPhaseAndIndexAtAPoint)
{
    ASSERT_EQ(run("surface_sag 1 10"), 0);
    EXPECT_EQ(take_output(),
              "SAG AND NORMAL OF SURFACE 1\n"
              "           Y           X         SAG          NY          NX          NZ\n"
              "   10.000000      --        1.010205   -0.200000      --        0.979796\n");
    expect_near_all(row(1, 6), {10, 0, sag50(10), -0.2, 0, (50 - sag50(10)) / 50}, 1e-12, "sag");

    // Surface 2 (R = -50) at y = 6, x = 8: the point lies 10 from the axis.
    output_history_set(-1, -1, 0);
    ASSERT_EQ(run("surface_sag 2 6 8"), 0);
    take_output();
    expect_near_all(row(1, 6), {6, 8, -sag50(10), 6.0 / 50, 8.0 / 50, (50 - sag50(10)) / 50}, 1e-12, "sag 2");

    // A linear grating of spacing 0.5 in order 1: phase y m / d, period d along y.
    surface_table[1].grating_spacing = 0.5;
    surface_table[1].diffraction_order = 1;
    output_history_set(-1, -1, 0);
    ASSERT_EQ(run("diffractive_phase 1 2"), 0);
    EXPECT_EQ(take_output(),
              "PHASE OF SURFACE 1\n"
              "           Y           X       PHASE    PERIOD Y    PERIOD X\n"
              "    2.000000      --        4.000000    0.500000      --    \n");

    // No gradient record: the medium's own index; wavelength 0 is taken as wavelength 1.
    output_history_set(-1, -1, 0);
    ASSERT_EQ(run("grin_index 1 0 3 4 2"), 0);
    EXPECT_EQ(take_output(),
              "INDEX OF THE MEDIUM AFTER SURFACE 1 AT WAVELENGTH 1\n"
              "           Y           X           Z       INDEX\n"
              "    3.000000    4.000000    2.000000    1.500000\n");
}

TEST_F(GeometryCommands, AFailedListedRayPrintsItsMessageWithTheSurface)
{
    // Radius 2 on surface 1 cannot be reached at a height of 5; the next ray at 1 passes.
    surface_table[1].curvature = 0.5;
    RayRecord missed{};
    missed.fyrf = 0.5;
    missed.trace_mode = kModeListed;
    trace_ray(missed);
    EXPECT_EQ(missed.error, kRayMissed);
    RayRecord passes{};
    passes.fyrf = 0.1;
    passes.trace_mode = kModeListed;
    trace_ray(passes);
    EXPECT_EQ(passes.error, 0);
    EXPECT_EQ(take_output(), "The ray misses surface 1.\n");
}

}  // namespace
}  // namespace vr::test
