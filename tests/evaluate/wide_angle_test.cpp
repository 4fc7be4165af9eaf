// Wide-angle aiming (RAIM Wrm) and the rim-ray pupil windows (RAIM Rrr) on lenses built in
// memory: a plane-parallel plate in front of a stop plane (closed form of the chief ray), the
// Double Gauss F/2 of tests/data/lenses/seq/ag_dblgauss.seq at its d-line indices, and an air
// space with a checked aperture in front of the stop of a singlet (window edges by geometry).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/command/definition_store.h"
#include "framework/command/message_texts.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/wide_angle_aiming.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_trace.h"
#include "tests/command/line_records.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr {
namespace {

constexpr double kDeg = M_PI / 180;

void* failing_allocation(std::size_t, std::size_t) { return nullptr; }

class WideAngleTest : public test::EvaluationLens {
protected:
    void SetUp() override
    {
        test::EvaluationLens::SetUp();
        lens_services.setup_ray_aiming = setup_ray_aiming;
        records.start();
        saved_root = root_dir;
        root_dir = VORN_BUILD_ROOT;
        tvo_set_app_prefix("vr");
        ASSERT_EQ(open_message_file(), 0);
        // Each test starts without the tables, as a fresh program does.
        std::free(surface_order_table);
        surface_order_table = nullptr;
        surface_order_count = 0;
        std::free(pupil_range_table);
        pupil_range_table = nullptr;
        aiming_table_allocate = std::calloc;
        aiming_cache_stale = 1;
    }
    void TearDown() override
    {
        aiming_table_allocate = std::calloc;
        close_message_file();
        root_dir = saved_root;
        records.stop();
        test::EvaluationLens::TearDown();
    }
    std::string saved_root;
    test::LineRecords records;  // what the user saw
    // Plate of index 1.6 and thickness 8, the stop plane (radius 2) 4 behind it, then a weak
    // plano-convex lens close behind, so that the 70-degree beam reaches the image. Field angle 70 degrees, object at infinity.
    void plate(double stop_curvature = 0)
    {
        build({{0, 8, 1.6}, {0, 4, 1}, {stop_curvature, 1, 1}, {0.001, 1, 1.5}, {0, 20, 1}, {0, 0, 1}});
        lens.entrance_beam_radius = 2;
        lens.field_angle = 70 * kDeg;
        lens.field_kind = 1;
        lens.aperture_stop_surface = 3;
        lens.reference_surface = 3;
        lens.ray_aiming_mode = kAimWideAngle;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(lens.wide_angle_flag, 1);
        ASSERT_EQ(lens.reference_surface, 3);
    }
    // The Double Gauss at the d line, 14 degrees, stop at surface 6.
    void double_gauss(int aiming)
    {
        const double nssk2 = 1.622292, nsk2 = 1.607379, f5 = 1.603417, nsk16 = 1.620408;
        build({{0.01779284094091543, 8.75, nssk2}, {0.006566600536925569, 0.5, 1},
               {0.02653743294670983, 12.5, nsk2}, {0, 3.8, f5}, {0.04126892878570084, 16.36944492653564, 1},
               {0, 13.74795696388906, 1}, {-0.03523942654429074, 3.8, f5}, {0, 11.0, nsk16},
               {-0.02636750828657709, 0.5, 1}, {0.005636604951748545, 7.0, nsk16},
               {-0.0125926458590576, 61.0872677726, 1}, {0, 0, 1}});
        lens.entrance_beam_radius = 25;
        lens.field_angle = 14 * kDeg;
        lens.field_kind = 1;
        lens.aperture_stop_surface = 6;
        lens.reference_surface = 6;
        lens.ray_aiming_mode = std::int32_t(aiming);
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(lens.reference_surface, 6);
    }
    RayRecord ray_at(int surface, double fby, double fx, double fy)
    {
        RayRecord r{};
        r.fby = fby;
        r.fxrf = fx;
        r.fyrf = fy;
        r.trace_mode = kModeImage;
        start_ray(r, nullptr);
        while (r.error == 0 && r.surface < surface) trace_to_next_surface(r);
        return r;
    }
};

// The chief ray through the centre of the stop meets the plate's front at
// s tan(theta) + t tan(asin(sin theta / n)) below the axis.
TEST_F(WideAngleTest, PlateChiefRayMeetsTheClosedFormHeight)
{
    plate();
    for (double theta : {20.0, 45.0, 70.0}) {
        const double fby = theta / 70;  // wide-angle fields are fractions of the angle
        ASSERT_EQ(aim(fby), 0) << theta;
        const double t = theta * kDeg;
        const double expected = 4 * std::tan(t) + 8 * std::tan(std::asin(std::sin(t) / 1.6));
        // The start: the field direction itself, on the plane through surface 1's vertex
        // normal to it, with no path run yet.
        RayRecord r{};
        r.fby = fby;
        r.trace_mode = kModeImage;
        start_ray(r, nullptr);
        ASSERT_EQ(r.error, 0);
        EXPECT_NEAR(r.dir_l, std::sin(t), 1e-15);
        EXPECT_NEAR(r.y * r.dir_l + r.z * r.dir_m, 0, 1e-12);
        EXPECT_EQ(r.optical_path, 0);
        trace_to_next_surface(r);
        ASSERT_EQ(r.error, 0);
        EXPECT_NEAR(std::fabs(r.y), expected, 1e-6) << theta;
        // A lens symmetric about the y-z plane and a field in it: the search keeps x at 0.
        EXPECT_EQ(r.x, 0);
        RayRecord s = ray_at(3, fby, 0, 0);
        EXPECT_NEAR(s.y, 0, 1e-8);
    }
}

// Pupil fractions are fractions of the stop radius: (fx, fy) crosses the stop at (fx a, fy a).
TEST_F(WideAngleTest, RaysCrossTheStopAtTheirFractionsOfItsRadius)
{
    struct Lens {
        bool gauss;
        std::vector<double> fields;
    } lenses[] = {{true, {0, 10.0 / 14, 1}}, {false, {1}}};
    const double pupils[][2] = {{0, 1}, {0, -1}, {1, 0}, {-0.7, 0.7}, {0.3, -0.5}};
    for (const Lens& l : lenses) {
        if (l.gauss)
            double_gauss(kAimWideAngle);
        else
            plate();
        const int stop = lens.reference_surface;
        const double a = surface_table[stop].aperture_radius;
        ASSERT_GT(a, 0);
        for (double fby : l.fields) {
            ASSERT_EQ(aim(fby), 0) << fby;
            for (const auto& p : pupils) {
                RayRecord r = ray_at(stop, fby, p[0], p[1]);
                ASSERT_EQ(r.error, 0) << fby << " " << p[0] << " " << p[1];
                EXPECT_NEAR(r.x, p[0] * a, 1e-8) << l.gauss << " " << fby;
                EXPECT_NEAR(r.y, p[1] * a, 1e-8) << l.gauss << " " << fby;
            }
        }
    }
}

// Both modes aim the chief ray at the centre of the stop: the same image point at 14 degrees.
TEST_F(WideAngleTest, WideAngleAndDefaultAimingShareTheChiefRay)
{
    double_gauss(kAimWideAngle);
    ASSERT_EQ(aim(1), 0);
    const double x = reference_ray.x, y = reference_ray.y;
    lens.ray_aiming_mode = kAimCentralReferenceRay;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(lens.wide_angle_flag, 0);
    ASSERT_EQ(aim(1), 0);
    EXPECT_NEAR(reference_ray.y, y, 1e-7);
    EXPECT_NEAR(reference_ray.x, x, 1e-7);
    EXPECT_GT(std::fabs(y), 20);  // a real off-axis image, not a zero from a failure
}

// The order table follows the links as a forward ray does, and turning the links around twice
// gives them back bit for bit, chains included.
TEST_F(WideAngleTest, SkipLinksComeBackExactlyAfterTheWideAngleStart)
{
    plate();
    const int image = lens.image_surface;
    struct Case {
        std::vector<std::pair<int, int>> links;
        std::vector<int> order;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4, 5, 6}},
        {{{1, 3}}, {0, 3, 4, 5, 6}},
        {{{1, 2}, {2, 4}}, {0, 4, 5, 6}},        // a chain: 1 -> 2 -> 4
        {{{1, 3}, {4, 6}}, {0, 3, 6}},
    };
    for (const Case& c : cases) {
        for (int s = 0; s <= image; ++s) surface_table[s].skip_to_surface = 0;
        for (auto [from, to] : c.links) surface_table[from].skip_to_surface = to;
        std::vector<int> before;
        for (int s = 0; s <= image; ++s) before.push_back(surface_table[s].skip_to_surface);
        ASSERT_EQ(set_surface_order(-1), 0);
        std::vector<int> order(surface_order_table, surface_order_table + surface_order_count);
        EXPECT_EQ(order, c.order);
        ASSERT_EQ(set_surface_order(1), 0);
        for (int s = 0; s <= image; ++s) EXPECT_EQ(surface_table[s].skip_to_surface, before[std::size_t(s)]) << s;
    }
    // Through a whole start: links on surfaces the ray never meets stay as they were.
    for (int s = 0; s <= image; ++s) surface_table[s].skip_to_surface = 0;
    surface_table[4].skip_to_surface = 5;
    surface_table[5].skip_to_surface = 6;
    RayRecord r{};
    r.fby = 0.5;
    r.fyrf = 0.5;
    r.trace_mode = kModeImage;
    start_ray(r, nullptr);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(surface_table[4].skip_to_surface, 5);
    EXPECT_EQ(surface_table[5].skip_to_surface, 6);
    for (int s : {0, 1, 2, 3, 6}) EXPECT_EQ(surface_table[s].skip_to_surface, 0) << s;
}

// The chief solution of a field is kept: a second ray of the same field does not search for it
// again, a stale cache or a new field does, and only a failed chief search marks it stale.
TEST_F(WideAngleTest, ChiefSolutionIsCachedPerField)
{
    plate();
    ASSERT_EQ(aim(0.5), 0);
    long searches = wide_angle_chief_searches;
    long traces = wide_angle_backward_traces;
    RayRecord first = ray_at(3, 0.5, 0.4, 0.6);
    ASSERT_EQ(first.error, 0);
    EXPECT_EQ(wide_angle_chief_searches, searches);  // the reference ray left the solution
    const long reuse = wide_angle_backward_traces - traces;
    RayRecord again = ray_at(3, 0.5, 0.4, 0.6);
    EXPECT_EQ(again.y, first.y);
    EXPECT_EQ(wide_angle_chief_searches, searches);

    aiming_cache_stale = 1;
    traces = wide_angle_backward_traces;
    RayRecord stale = ray_at(3, 0.5, 0.4, 0.6);
    EXPECT_EQ(wide_angle_chief_searches, searches + 1);
    EXPECT_GT(wide_angle_backward_traces - traces, reuse);  // the chief and derivative searches
    EXPECT_EQ(aiming_cache_stale, 0);
    EXPECT_NEAR(stale.y, first.y, 1e-9);

    ray_at(3, 0.25, 0.4, 0.6);  // a new field
    EXPECT_EQ(wide_angle_chief_searches, searches + 2);
}

TEST_F(WideAngleTest, SearchFailuresAndWhichOfThemMarkTheCacheStale)
{
    // A stop sphere of radius 3 and aperture 2: a point at 1.6 times the aperture lies off the
    // sphere, so only that ray's own search fails; the chief solution stays good.
    plate(1.0 / 3);
    ASSERT_EQ(aim(0.5), 0);
    const long searches = wide_angle_chief_searches;
    RayRecord off = ray_at(3, 0.5, 0, 1.6);
    EXPECT_EQ(off.error, kRayMissed);
    EXPECT_EQ(aiming_cache_stale, 0);
    RayRecord good = ray_at(3, 0.5, 0, 0.5);
    EXPECT_EQ(good.error, 0);
    EXPECT_EQ(wide_angle_chief_searches, searches);

    // Object space of index 1.6 in front of air: backward rays leave surface 1 within
    // asin(1 / 1.6) = 38.7 degrees of the axis, so a 60-degree field cannot be met. The search
    // runs out of passes, and the chief failure marks the cache stale.
    std::fill(index[0].begin(), index[0].end(), 1.6);
    std::fill(index[1].begin(), index[1].end(), 1.0);
    RayRecord far = ray_at(3, 60.0 / 70, 0, 0.5);
    EXPECT_EQ(far.error, kRayMissed);
    EXPECT_EQ(aiming_cache_stale, 1);
    RayRecord near = ray_at(3, 30.0 / 70, 0, 0);
    EXPECT_EQ(near.error, 0);
    EXPECT_NEAR(near.y, 0, 1e-8);
    EXPECT_EQ(aiming_cache_stale, 0);
}

// A derivative ray that fails leaves the neutral derivatives: a stop sphere of radius 1e-4 has
// no point at 1e-4 of the aperture 2, while the chief ray at its centre is found.
TEST_F(WideAngleTest, FailedDerivativeRaysGiveNeutralScales)
{
    plate(1e4);
    surface_table[3].aperture_radius = 2;
    pupil_scale_x = pupil_scale_y = 7;
    pupil_offset_x = pupil_offset_y = 3;
    aiming_cache_stale = 1;
    RayRecord r{};
    r.fby = 0.5;
    r.trace_mode = kModeImage;
    start_ray(r, nullptr);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(pupil_scale_x, 1);
    EXPECT_EQ(pupil_scale_y, 1);
    EXPECT_EQ(pupil_offset_x, 0);
    EXPECT_EQ(pupil_offset_y, 0);
}

// Without memory for the order table the wide-angle start ends its ray with -10, shown once,
// and the links stay as they are.
TEST_F(WideAngleTest, OrderTableWithoutMemoryEndsTheRayWithMinusTen)
{
    plate();
    surface_table[4].skip_to_surface = 5;
    aiming_table_allocate = failing_allocation;
    RayRecord r{};
    r.fby = 0.5;
    r.trace_mode = kModeListed;
    int printed = 0;
    static int* printed_ptr;
    printed_ptr = &printed;
    trace_hooks.print_failure = [](int, int) { ++*printed_ptr; };
    start_ray(r, nullptr);
    EXPECT_EQ(r.error, kMsgNoMemory);
    EXPECT_EQ(records.messages, (std::vector<std::string>{message_text(kMsgNoMemory)}));
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(surface_table[4].skip_to_surface, 5);
    EXPECT_EQ(surface_table[5].skip_to_surface, 0);
    // The object point gives -3137 and keeps the target fractions.
    EXPECT_EQ(aim(0.5), kMsgAimFailed);
    aiming_table_allocate = std::calloc;
    EXPECT_EQ(aim(0.5), 0);
}

// The finite-object form: the ray leaves the object point and crosses the stop at its
// fraction of the radius; its path starts with the distance from the object point.
TEST_F(WideAngleTest, FiniteObjectRaysLeaveTheObjectPoint)
{
    build({{0, 8, 1.6}, {0, 4, 1}, {0, 10, 1}, {0.02, 5, 1.5}, {-0.02, 45, 1}, {0, 0, 1}}, 50);
    lens.entrance_beam_radius = 2;
    lens.object_height = 30;
    lens.field_kind = 0;
    lens.aperture_stop_surface = 3;
    lens.reference_surface = 3;
    lens.ray_aiming_mode = kAimWideAngle;
    ASSERT_EQ(lens_setup(), 0);
    ASSERT_EQ(lens.wide_angle_flag, 1);
    const double a = surface_table[3].aperture_radius;
    ASSERT_EQ(aim(1), 0);
    for (auto [fx, fy] : {std::pair{0.0, 0.0}, {0.0, 1.0}, {0.6, -0.6}}) {
        RayRecord r{};
        r.fby = 1;
        r.fxrf = fx;
        r.fyrf = fy;
        r.trace_mode = kModeImage;
        start_ray(r, nullptr);
        ASSERT_EQ(r.error, 0);
        // Back along the start direction to the object plane, 50 in front of surface 1.
        const double q = -(50 + r.z) / r.dir_m;
        EXPECT_NEAR(r.x + q * r.dir_k, 0, 1e-5);
        EXPECT_NEAR(r.y + q * r.dir_l, 30, 1e-5);
        EXPECT_NEAR(r.optical_path, std::hypot(r.x, r.y - 30, 50) - std::hypot(30, 50), 1e-9);
        while (r.error == 0 && r.surface < 3) trace_to_next_surface(r);
        EXPECT_NEAR(r.x, fx * a, 1e-7);
        EXPECT_NEAR(r.y, fy * a, 1e-7);
    }
}

// ---- Rim-ray windows --------------------------------------------------------------------------

class PupilWindowTest : public WideAngleTest {};

TEST_F(PupilWindowTest, WindowsFromTheStopAndACheckedAperture)
{
    const double dt = 10 * std::tan(10 * kDeg);
    struct Case {
        bool checked;
        double fby;
        PupilRange expected;
    } cases[] = {
        {false, 0, {-1, 1, -1, 1, 1}},
        {false, 1, {-1, 1, -1, 1, 1}},
        {true, 0, {-1, 1, -1, 1, 1}},                        // radius 6 does not cut the axial beam
        {true, 1, {-1, 1, (dt - 6) / 5, 1, 2 * (1 - (dt - 6) / 5) / 4}},  // it cuts the lower rim
    };
    for (const Case& c : cases) {
        checked_front(c.checked);
        ASSERT_EQ(aim(c.fby), 0) << c.checked << " " << c.fby;
        ASSERT_NE(pupil_range_table, nullptr);
        EXPECT_EQ(reference_ray.aim_ranges, pupil_range_table);
        const PupilRange& e = pupil_range_table[reference_ray.wavelength];
        EXPECT_NEAR(e.x_lo, c.expected.x_lo, 1e-8) << c.checked << " " << c.fby;
        EXPECT_NEAR(e.x_hi, c.expected.x_hi, 1e-8) << c.checked << " " << c.fby;
        EXPECT_NEAR(e.y_lo, c.expected.y_lo, 1e-8) << c.checked << " " << c.fby;
        EXPECT_NEAR(e.y_hi, c.expected.y_hi, 1e-8) << c.checked << " " << c.fby;
        EXPECT_NEAR(e.area_fraction, c.expected.area_fraction, 1e-8) << c.checked << " " << c.fby;
        EXPECT_LE(std::fabs(reference_ray.found_fyrf), 1 + 1e-12);
        // A ray at the window's lower edge just grazes the checked rim.
        if (c.checked && c.fby == 1) {
            RayRecord r = ray_at(1, 1, 0, -1);
            ASSERT_EQ(r.error, 0);
            EXPECT_NEAR(r.y, -6, 1e-7);
        }
    }
}

// Targets beyond the stop sphere's own extent: no marginal ray can be aimed, so -3189 and
// every window neutral; the reference ray keeps its unscaled found coordinates.
TEST_F(PupilWindowTest, NoMarginalRayGivesMinus3189AndNeutralWindows)
{
    singlet();
    lens.ray_aiming_mode = kAimRimReferenceRays;
    lens.wavelength_count = 2;
    surface_table[1].aperture_radius = 60;  // the sphere of radius 50 has no point at 60
    surface_table[1].aperture_kind = kApertureGiven;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_EQ(aim(0), kMsgPupilRangesFailed);
    for (int w = 0; w < 2; ++w) {
        const PupilRange& e = pupil_range_table[w];
        EXPECT_EQ(e.x_lo, -1);
        EXPECT_EQ(e.x_hi, 1);
        EXPECT_EQ(e.y_lo, -1);
        EXPECT_EQ(e.y_hi, 1);
    }
    EXPECT_EQ(reference_ray.found_fxrf, 0);
    EXPECT_EQ(reference_ray.found_fyrf, 0);
    // Without memory for the table: -10, and nothing else is touched.
    std::free(pupil_range_table);
    pupil_range_table = nullptr;
    aiming_table_allocate = failing_allocation;
    EXPECT_EQ(aim(0), kMsgNoMemory);
    EXPECT_EQ(pupil_range_table, nullptr);
}

}  // namespace
}  // namespace vr
