// The object point and its reference ray on lenses built in memory and set up by lens setup:
// the thin singlet (radii 50 and -50, thickness 5, index 1.5, image at its paraxial focus
// 49.1525423729 behind surface 2) and a Cooke triplet with its stop moved to surface 4.
// Expected numbers come from an independent vector-Snell trace of the singlet (heights 10, 5, 1
// and the reference-sphere radius, the exit-pupil distance of the axial field fan) and from
// geometry (the aimed ray meets the stop centre).
#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "framework/command/invocation.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_trace.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr {
namespace {

using ObjectPointTest = test::EvaluationLens;

TEST_F(ObjectPointTest, SingletReferenceRayAndSphereRadius)
{
    singlet();
    ASSERT_EQ(aim(0), 0);
    EXPECT_TRUE(flag_test(kBitObjectPointSet));
    EXPECT_NEAR(reference_ray.ref_sphere_radius, 52.6008182349, 1e-6);
    EXPECT_NEAR(reference_ray.y, 0, 1e-12);
    // Off axis the stop (surface 1) centre is met and the chief ray lands at the traced height.
    ASSERT_EQ(aim(1), 0);
    EXPECT_NEAR(reference_ray.y, 4.4464205710, 1e-8);
    RayRecord r = ray_to(1, 0, 0);
    EXPECT_NEAR(r.y, 0, 1e-8);
}

// WRSP and the limits of the radius, by the reference ray's own data.
TEST_F(ObjectPointTest, SphereRadiusModesAndLimits)
{
    singlet();
    ASSERT_EQ(aim(0), 0);
    const RayRecord traced = reference_ray;
    struct Case {
        int wrsp;
        double units;
        int craft;  // 0 the traced ray, 1 no field derivatives, 2 opposite radii of the azimuths
        double expected;
    } cases[] = {
        {2, 1, 0, 49.1525423729},   // the last segment: surface 2's vertex to the image on axis
        {0, 1, 0, 9.9e7},           // a plane
        {1, 1, 1, 1e8},             // nothing measurable: 1e8 lens units of one millimetre
        {1, 25.4, 1, 1e8 / 25.4},
        {1, 1, 2, 9.9e7},           // +2 in x, -2 in y have no harmonic mean: a plane
    };
    for (const Case& c : cases) {
        reference_ray = traced;
        lens.wrsp = std::uint8_t(c.wrsp);
        lens.lens_units = c.units;
        if (c.craft != 0) {
            for (auto& d : differential_rays)
                for (double& e : d) e = 0;
            reference_ray.dir_k = reference_ray.dir_l = 0;
            reference_ray.dir_m = 1;
            reference_ray.normal_x = reference_ray.normal_y = 0;
            reference_ray.normal_z = reference_ray.cos_incidence = 1;
        }
        if (c.craft == 2) {
            reference_ray.fbx = 0;
            reference_ray.fby = 1;
            const double by_fbx[6] = {1, 0, 0, 0.5, 0, 0}, by_fby[6] = {0, 1, 0, 0, -0.5, 0};
            for (int i = 0; i < 6; ++i) differential_rays[2][i] = by_fbx[i], differential_rays[3][i] = by_fby[i];
        }
        set_reference_sphere_radius();
        EXPECT_NEAR(reference_ray.ref_sphere_radius, c.expected, 1e-9 * std::fabs(c.expected))
            << "wrsp " << c.wrsp << " case " << c.craft;
    }
}

TEST_F(ObjectPointTest, TripletAimsAtTheStopCentre)
{
    triplet();
    for (double f : {0.0, 0.7, 1.0}) {
        ASSERT_EQ(aim(f), 0) << f;
        EXPECT_EQ(reference_ray.error, 0);
        // Other rays are started relative to the reference ray: pupil (0, 0) is the chief ray.
        RayRecord r = ray_to(4, 0, 0);
        ASSERT_EQ(r.error, 0);
        EXPECT_NEAR(r.y, 0, 1e-8) << f;
        EXPECT_NEAR(r.x, 0, 1e-8) << f;
        // A ray aimed at the rim of the stop meets it there.
        RayRecord rim{};
        rim.fby = f;
        rim.fyrf = 0.5;
        aim_ray_at_reference_surface(rim, kModeAimed, 0, 0, 0, nullptr);
        ASSERT_EQ(rim.error, 0);
        EXPECT_NEAR(rim.y, 0.5 * surface_table[4].aperture_radius, 1e-8);
    }
}

TEST_F(ObjectPointTest, AFailedAimKeepsTheTargetsAndAZeroImagePoint)
{
    triplet();
    // Far outside the stop: no ray of the lens gets there.
    EXPECT_EQ(aim(0.5, 0, 0.3, 40), kMsgAimFailed);
    EXPECT_NE(reference_ray.error, 0);
    EXPECT_EQ(reference_ray.fyrf, 40);
    EXPECT_EQ(reference_ray.fxrf, 0.3);
    EXPECT_EQ(reference_ray.x, 0);
    EXPECT_EQ(reference_ray.y, 0);
    EXPECT_EQ(reference_ray.ref_sphere_radius, 1e8);
    EXPECT_TRUE(flag_test(kBitObjectPointSet));

    RayRecord ray{};
    ray.fby = 0.5;
    ray.fxrf = 0.3;
    ray.fyrf = 40;
    aim_ray_at_reference_surface(ray, kModeAimed, 0.1, 0.1, 0, nullptr);
    EXPECT_NE(ray.error, 0);
    EXPECT_EQ(ray.fyrf, 40);
    EXPECT_EQ(ray.fxrf, 0.3);
    EXPECT_EQ(ray.x, 0);
    EXPECT_EQ(ray.y, 0);
}

// All rays of the field point through one place (no marginal height): the pupil partials
// vanish, the iteration stops without a correction and the final trace decides: no error, and
// the pupil coordinates stay at the centre.
TEST_F(ObjectPointTest, ASingularJacobianEndsWithoutError)
{
    triplet();
    lens.start_axial_height = lens.start_axial_height_x = 0;
    entrance_pupil_radius = 0;
    EXPECT_EQ(aim(0.5, 0, 0, 0.5), 0);
    EXPECT_EQ(reference_ray.error, 0);
    EXPECT_EQ(reference_ray.fyrf, 0);
    EXPECT_EQ(reference_ray.fxrf, 0);

    RayRecord ray{};
    ray.fby = 0.5;
    ray.fyrf = 0.5;
    aim_ray_at_reference_surface(ray, kModeAimed, 0, 0, 0, nullptr);
    EXPECT_EQ(ray.error, 0);
    EXPECT_EQ(ray.fyrf, 0);
}

// A telecentric lens with a finite object starts its reference ray at the pupil centre without
// iterating; so does an aimed ray with force_aim, while without it the ray is aimed.
TEST_F(ObjectPointTest, TelecentricFiniteObjectIsNotIterated)
{
    singlet(100);
    lens.ray_aiming_mode = kAimTelecentric;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_TRUE(lens.telecentric_flag);
    EXPECT_EQ(aim(0.5, 0, 0, 0.7), 0);
    EXPECT_EQ(reference_ray.fyrf, 0);
    EXPECT_EQ(reference_ray.fxrf, 0);
    RayRecord forced{};
    forced.fby = 0.5;
    forced.fyrf = 0.7;
    aim_ray_at_reference_surface(forced, kModeAimed, 0, 0, 1, nullptr);
    EXPECT_EQ(forced.error, 0);
    EXPECT_EQ(forced.fyrf, 0);
}

TEST_F(ObjectPointTest, SasdAllowsOnlyTheAxialPointAndTracesNothing)
{
    singlet();
    ASSERT_EQ(aim(0), 0);
    const RayRecord before = reference_ray;
    lens.sasd = 1;
    object_point.fby = 1;
    clear_state_bits();
    EXPECT_EQ(retrace_reference_ray(), kMsgSasdOffAxis);
    EXPECT_FALSE(flag_test(kBitObjectPointSet));
    EXPECT_EQ(reference_ray.fby, before.fby);
    EXPECT_EQ(reference_ray.y, before.y);
    object_point.fby = 0;
    lens.sasd = 0;
    EXPECT_EQ(retrace_reference_ray(), 0);
}

// On axis a curved image of radius 1e6 with its frame gives the flat image's numbers, but for
// the sag z = c h^2 / 2 the ray travels past the plane: its height moves by z L/M.
TEST_F(ObjectPointTest, CurvedImageFrameHoldsTheImagePoint)
{
    singlet();
    ASSERT_EQ(aim(0), 0);
    std::vector<RayRecord> flat;
    for (double f : {1.0, 0.6, -0.8}) flat.push_back(ray_to(lens.image_surface, 0, f));
    for (RayRecord& r : flat) finish_ray_at_image(r);

    surface_table[lens.image_surface].curvature = 1e-6;
    lens.evza = 1;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_TRUE(curved_image_frame);
    ASSERT_EQ(aim(0), 0);
    ASSERT_NE(image_space_frame, nullptr);
    EXPECT_EQ(reference_ray.x, 0);
    EXPECT_EQ(reference_ray.y, 0);
    EXPECT_EQ(reference_ray.z, 0);
    EXPECT_TRUE(image_space_frame->in_use);
    EXPECT_EQ(image_space_frame->focus_scale, 1);
    EXPECT_NEAR(image_space_frame->origin[1], 0, 1e-12);
    int k = 0;
    for (double f : {1.0, 0.6, -0.8}) {
        RayRecord r = ray_to(lens.image_surface, 0, f);
        finish_ray_at_image(r);
        const RayRecord& p = flat[std::size_t(k++)];
        const double sag = 0.5e-6 * p.y * p.y;
        EXPECT_NEAR(r.res_y, p.res_y + sag * p.dir_l / p.dir_m, 1e-12) << f;
        EXPECT_NEAR(r.res_v, p.res_v, 1e-9) << f;
        EXPECT_NEAR(r.opd, p.opd, 1e-9 * std::max(1.0, std::fabs(p.opd))) << f;
    }
}

TEST_F(ObjectPointTest, SetupRayAimingScalesAndSetsAComputedStop)
{
    triplet();
    setup_ray_aiming();
    EXPECT_EQ(aiming_valid, 1);
    EXPECT_EQ(aiming_cache_stale, 1);
    EXPECT_TRUE(std::isfinite(pupil_scale_x));
    EXPECT_NE(pupil_scale_x, 1);
    EXPECT_GT(surface_table[4].aperture_radius, 0);
    // No marginal height (EBR 0): the division by the height is not made, the factors stay 1.
    lens.start_axial_height = 0;
    setup_ray_aiming();
    EXPECT_EQ(pupil_scale_x, 1);
    EXPECT_EQ(pupil_scale_y, 1);
    EXPECT_EQ(pupil_offset_x, 0);
}

// ---- trace arrays, by the handler on argument cells ----

struct ArrayArgs {
    std::vector<ArgumentCell> cells;
    std::vector<ArgumentCell*> pointers;
    std::vector<std::int32_t> wavelengths;
    std::vector<std::vector<double>> reals;
    ArrayArgs(int n, int length, int short_index = -1)
    {
        cells.resize(16);
        reals.assign(14, std::vector<double>(std::size_t(length), 0.0));
        wavelengths.assign(std::size_t(length), 1);
        cells[0].type = 1;
        cells[0].value.i = n;
        for (int k = 1; k < 16; ++k) {
            ArgumentCell& c = cells[std::size_t(k)];
            c.type = k == 1 ? 1 : 2;
            c.length = std::int16_t(k == short_index ? length - 1 : length);
            c.value.p = k == 1 ? static_cast<void*>(wavelengths.data()) : reals[std::size_t(k - 2)].data();
        }
        for (ArgumentCell& c : cells) pointers.push_back(&c);
    }
    std::vector<double>& at(int k) { return reals[std::size_t(k - 2)]; }
    int run()
    {
        arg_vector = pointers.data();
        arg_count = 16;
        command_result = CommandResult{};
        const int r = trace_ray_arrays_command();
        arg_vector = nullptr;
        arg_count = 0;
        EXPECT_EQ(r, 0);
        return command_result.value.i;
    }
};

TEST_F(ObjectPointTest, TraceArraysOfParallelRays)
{
    // A plane object surface 10 before the lens: rays along the axis are the rays of the object
    // at infinity.
    singlet(10);
    ArrayArgs a(4, 4);
    const double heights[4] = {10, 5, 1, 5};
    for (int i = 0; i < 4; ++i) {
        a.at(3)[std::size_t(i)] = heights[i];
        a.at(7)[std::size_t(i)] = i == 3 ? 0 : 1;  // the last with direction (0, 0, 0): the axis
        a.at(8)[std::size_t(i)] = 0.25;
    }
    a.wavelengths = {1, 0, 9, 1};
    EXPECT_EQ(a.run(), 0);
    const double expected[4] = {-0.6918359067, -0.0789746778, -0.0006148952, -0.0789746778};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a.at(10)[std::size_t(i)], expected[i], 1e-9) << i;
        EXPECT_EQ(a.at(15)[std::size_t(i)], 1) << "the start sets the intensity to 1";
    }
    EXPECT_NEAR(a.at(13)[0], -0.204801405274, 1e-9);  // L of the rim ray
}

TEST_F(ObjectPointTest, TraceArraysRefuseBeforeTracing)
{
    singlet(10);
    struct Case {
        int n, length, short_index, value;
    } cases[] = {{0, 3, -1, -3199}, {-5, 3, -1, -3199}, {3, 3, 2, -3200}, {3, 3, 15, -3200}, {3, 3, 1, -3200},
                 {4, 3, -1, -3200}};
    for (const Case& c : cases) {
        ArrayArgs a(c.n, c.length, c.short_index);
        for (auto& r : a.reals) std::fill(r.begin(), r.end(), 7.0);
        EXPECT_EQ(a.run(), c.value) << c.n << " " << c.short_index;
        for (int k = 9; k <= 15; ++k)
            for (double v : a.at(k)) EXPECT_EQ(v, 7.0);
    }
    // A ray that misses gets 1e20 in all seven results; the batch goes on.
    ArrayArgs a(2, 2);
    a.at(3) = {60, 1};
    a.at(7) = {1, 1};
    EXPECT_EQ(a.run(), 0);
    for (int k = 9; k <= 15; ++k) EXPECT_EQ(a.at(k)[0], 1e20);
    EXPECT_NEAR(a.at(10)[1], -0.0006148952, 1e-9);
}

}  // namespace
}  // namespace vr
