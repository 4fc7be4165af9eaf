// The object point, single-ray and fan commands called as the dispatcher calls them (row and
// argument cells), with the installation's message file and the text output captured: bad
// arguments are refused by name with nothing stored or traced, and the listings carry the
// numbers of the singlet (an independent vector-Snell trace).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/evaluation_commands.h"
#include "optics/evaluate/object_point.h"
#include "tests/command/typed_lines.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr {
namespace {

struct Arg {
    int type;  // 1 int, 2 real, 0 left out (a real cell holding its default)
    double value;
};
Arg I(int v) { return {1, double(v)}; }
Arg R(double v) { return {2, v}; }

class EvaluationCommands : public test::EvaluationLens {
protected:
    test::TypedLines typed;
    std::vector<std::string>& lines = typed.lines;

    void SetUp() override
    {
        EvaluationLens::SetUp();
        typed.view_width = 160;
        typed.open();
        if (HasFatalFailure()) return;
        lens_services.output_real = vr::output_real;
        singlet();
    }
    void TearDown() override
    {
        typed.close();
        EvaluationLens::TearDown();
    }
    int call(int (*handler)(), int row, const std::vector<Arg>& args)
    {
        std::vector<ArgumentCell> cells;
        for (const Arg& a : args) {
            ArgumentCell c{};
            c.type = std::int16_t(a.type == 0 ? 2 : a.type);
            c.mark = a.type == 0 ? 1 : 0;
            if (c.type == 1) c.value.i = int(a.value);
            if (c.type == 2) c.value.r = a.value;
            cells.push_back(c);
        }
        std::vector<ArgumentCell*> p;
        for (ArgumentCell& c : cells) p.push_back(&c);
        arg_vector = p.data();
        arg_count = int(p.size());
        current_command = row;
        lines.clear();
        const int r = handler();
        if (output_line_state.length > 0) output_flush_line();
        arg_vector = nullptr;
        arg_count = 0;
        return r;
    }
    // The numbers of the output line that starts with `head`.
    std::vector<double> numbers(const std::string& head)
    {
        for (const std::string& l : lines) {
            if (l.rfind(head, 0) != 0) continue;
            std::istringstream in(l.substr(head.size()));
            std::vector<double> v;
            std::string w;
            while (in >> w) v.push_back(w == "--" ? 0 : std::stod(w));
            return v;
        }
        ADD_FAILURE() << "no line " << head;
        return {};
    }
};

TEST_F(EvaluationCommands, ReferenceRayListingOfTheSinglet)
{
    ASSERT_EQ(call(object_point_command, 808, {R(0), R(0), R(0), R(0), R(0)}), 0);
    const std::vector<double> image = numbers("Image (Y, X, DY, DX, OPL, R):");
    ASSERT_EQ(image.size(), 6u);
    EXPECT_NEAR(image[5], 52.6008182, 1e-6);
    EXPECT_NEAR(image[0], 0, 1e-9);
    // Off axis: the chief ray through the stop centre lands at 4.4464205710.
    ASSERT_EQ(call(object_point_command, 808, {R(1), R(0), R(0), R(0), R(0)}), 0);
    EXPECT_NEAR(numbers("Image (Y, X, DY, DX, OPL, R):")[0], 4.446421, 1e-6);
    EXPECT_EQ(object_point.fby, 1);
}

TEST_F(EvaluationCommands, BadArgumentsAreRefusedByNameAndNothingChanges)
{
    ASSERT_EQ(call(object_point_command, 808, {R(0.5), R(0), R(0), R(0), R(0)}), 0);
    const ObjectPoint kept = object_point;
    const double kept_y = reference_ray.y;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int (*handler)();
        int row;
        std::vector<Arg> args;
        const char* named;
    } cases[] = {
        {object_point_command, 808, {R(nan), R(0), R(0), R(0), R(0)}, "fby"},
        {object_point_command, 810, {R(0), R(0), R(0), R(0), R(-inf)}, "fxrf"},
        {single_ray_command, 814, {I(0), I(0), R(0), R(0), R(0), R(1), R(0), I(4), I(1), I(3), I(0)}, "wavelength number"},
        {single_ray_command, 814, {I(0), I(0), R(0), R(0), R(0), R(1), R(0), I(0), I(1), I(3), I(0)}, "wavelength number"},
        {single_ray_command, 815, {I(0), I(0), R(0), R(0), R(0), R(0), R(0), R(1), I(-1), I(1), I(3), I(0)}, "wavelength number"},
        {single_ray_command, 814, {I(0), I(0), R(0), R(inf), R(0), R(1), R(0), I(1), I(1), I(3), I(0)}, "fbx"},
        {single_ray_command, 812, {I(0), I(0), I(0), R(1), R(0), I(0), I(9), I(0)}, "last surface"},
        {single_ray_command, 812, {I(0), I(0), I(1), R(nan), R(0), I(0), I(0), I(0)}, "fyrf"},
        {ray_fan_listing_command, 816, {I(0), I(0), I(20000), R(-1), R(1), R(0)}, "number of rays"},
        {ray_fan_listing_command, 816, {I(0), I(3), I(5), R(-1), R(1), R(0)}, "output kind"},
        {ray_fan_listing_command, 816, {I(0), I(0), I(5), R(-1), R(nan), R(0)}, "upper pupil limit"},
    };
    for (const Case& c : cases) {
        clear_state_bits();
        const int r = call(c.handler, c.row, c.args);
        EXPECT_EQ(r, kShownMessage) << c.named;
        EXPECT_NE(std::string(message_buffer()).find(c.named), std::string::npos) << message_buffer();
        EXPECT_TRUE(lines.empty()) << c.named;
        EXPECT_FALSE(flag_test(kBitObjectPointSet)) << c.named << ": nothing was traced";
        EXPECT_EQ(object_point.fby, kept.fby);
        EXPECT_EQ(reference_ray.y, kept_y);
        EXPECT_EQ(lens.current_wavelength, 0);
    }
    // SASD with an off-axis point: refused before the wavelength or the point change.
    lens.sasd = 1;
    EXPECT_EQ(call(object_point_command, 808, {R(1), R(0), R(0), R(0), R(0), I(2)}), kMsgSasdOffAxis);
    EXPECT_EQ(lens.current_wavelength, 0);
    EXPECT_EQ(object_point.fby, kept.fby);
    EXPECT_TRUE(lines.empty());
}

TEST_F(EvaluationCommands, WavelengthArgumentOfTheObjectPoint)
{
    struct Case {
        Arg wavelength;
        int current;  // 0-based afterwards
        bool note;
    } cases[] = {{I(2), 1, true}, {I(0), 0, false}, {I(9), 0, false}, {I(-2147483647 - 1), 0, false},
                 {Arg{0, 0}, 0, false}};
    for (const Case& c : cases) {
        lens.current_wavelength = 0;
        ASSERT_EQ(call(object_point_command, 808, {R(0), R(0), R(0), R(0), R(0), c.wavelength}), 0);
        EXPECT_EQ(lens.current_wavelength, c.current);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.note ? "REFERENCE RAY (WAVELENGTH 2)" : "REFERENCE RAY");
    }
}

TEST_F(EvaluationCommands, FanSizesAndColumns)
{
    ASSERT_EQ(call(object_point_command, 808, {R(0), R(0), R(0), R(0), R(0)}), 0);
    auto rows = [this] {
        int n = 0;
        for (const std::string& l : lines)
            if (l.size() > 3 && l[2] >= '0' && l[2] <= '9' && l.rfind("  N", 0) != 0) ++n;
        return n;
    };
    struct Case {
        std::vector<Arg> args;
        int rows;
        double first, last;  // pupil coordinate of the first and last row
    } cases[] = {
        {{I(0), I(0), I(0), Arg{0, -1}, R(1), R(0)}, 21, 1, -1},  // FANR
        {{I(1), I(0), I(0), Arg{0, -1}, R(1), R(0)}, 11, 1, 0},   // half x fan: FANR/2 made odd
        {{I(0), I(0), I(1), R(-1), R(0.7), R(0)}, 1, 0.7, 0.7},  // one ray: hi only
        {{I(0), I(0), I(2), R(-0.4), R(0.7), R(0)}, 2, 0.7, -0.4},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(call(ray_fan_listing_command, 816, c.args), 0);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_NEAR(numbers("  1")[0], c.first, 1e-12);
        std::ostringstream last;
        last.width(3);
        last << c.rows;
        EXPECT_NEAR(numbers(last.str())[0], c.last, 1e-12);
    }
    // On axis the wavefront fan is 0 at the centre and the same for +y and +x; the sine
    // condition column comes only with the axial y fan.
    ASSERT_EQ(call(ray_fan_listing_command, 816, {I(0), I(1), I(3), R(-1), R(1), R(0)}), 0);
    const std::vector<double> y = numbers("  1"), centre = numbers("  2");
    ASSERT_EQ(y.size(), 7u);  // pupil, height, two slopes, OPD, chromatic OPD, sine condition
    EXPECT_EQ(centre[4], 0);
    ASSERT_EQ(call(ray_fan_listing_command, 816, {I(1), I(1), I(3), R(-1), R(1), R(0)}), 0);
    const std::vector<double> x = numbers("  1");
    ASSERT_EQ(x.size(), 6u);
    EXPECT_NEAR(x[4], y[4], 1e-6);
    EXPECT_NEAR(y[4], 52.9143, 1e-3);  // waves at 0.58756 um
    // The rim ray's offence against the sine condition, by the textbook form
    // (h / (f sin U')) (l' - l_p) / (L' - l_p) - 1: h 10, f 50.8474576271, sin U' 0.204801405274,
    // paraxial focus l' 49.1525423729 and exit pupil l_p -3.4482758621 behind surface 2, and the
    // rim ray's own focus L' where it crosses the axis.
    const double sin_u = 0.204801405274, tan_u = sin_u / std::sqrt(1 - sin_u * sin_u);
    const double focus = 49.1525423729 - 0.6918359067 / tan_u;
    const double osc = 10 / (50.8474576271 * sin_u) * (49.1525423729 + 3.4482758621) / (focus + 3.4482758621) - 1;
    EXPECT_NEAR(y[6], osc, 2e-6);
}

// During a window redraw (state bit 7) the rows trace the window's point without keeping it;
// row 811 keeps the current point aside on its first redraw and returns to it on the next.
TEST_F(EvaluationCommands, RedrawsAndTheToggleRow)
{
    auto point = [this](int row, double fby) {
        EXPECT_EQ(call(object_point_command, row, {R(fby), R(0), R(0), R(0), R(0)}), 0);
        return reference_ray.fby;
    };
    point(808, 0.2);
    flag_set(7);
    struct Step {
        int row;
        double given, traced, stored;
    } steps[] = {
        {808, 0.3, 0.3, 0.2}, {810, 0.4, 0.4, 0.2},  // traced, not kept
        {811, 0.5, 0.5, 0.5},                        // first toggle: 0.2 set aside, 0.5 current
        {811, 0.9, 0.2, 0.2},                        // second: back to the point set aside
        {811, 0.6, 0.6, 0.6},                        // and again
    };
    for (const Step& s : steps) {
        EXPECT_EQ(point(s.row, s.given), s.traced) << s.row << " " << s.given;
        EXPECT_EQ(object_point.fby, s.stored) << s.row << " " << s.given;
    }
    flag_clear(7);
    point(811, 0.7);
    EXPECT_EQ(object_point.fby, 0.7);
}

// The rows with their own start trace the given ray: parallel rays at height 10 (from a plane
// object surface 10 before the lens) and the 5 degree chief ray through the stop centre.
TEST_F(EvaluationCommands, SingleRaysOfTheirOwn)
{
    singlet(10);
    ASSERT_EQ(call(single_ray_command, 815, {I(0), I(0), R(10), R(0), R(0), R(0), R(0), R(1), I(1), I(1), I(3), I(0)}), 0);
    EXPECT_NEAR(numbers("  3")[0], -0.6918359067, 1e-6);
    // The closing line gives the start back: y, x, z, L, K, M.
    EXPECT_EQ(numbers("       ").size(), 6u);
    singlet();
    ASSERT_EQ(call(single_ray_command, 814, {I(0), I(0), R(0), R(0), R(0), R(1), R(0), I(1), I(1), I(3), I(0)}), 0);
    EXPECT_NEAR(numbers("  3")[0], -0.6918359067, 1e-6);
    EXPECT_EQ(numbers("       ").size(), 5u);  // fby, fbx, fbz, fyrf, fxrf
    ASSERT_EQ(call(single_ray_command, 814, {I(0), I(0), R(1), R(0), R(0), R(0), R(0), I(1), I(1), I(3), I(0)}), 0);
    EXPECT_NEAR(numbers("  1")[0], 0, 1e-9);
    EXPECT_NEAR(numbers("  3")[0], 4.4464205710, 1e-6);
}

// At the second wavelength a fan is measured against the first wavelength's reference ray unless
// NOLC is on; the chromatic OPD column comes only at the first wavelength.
TEST_F(EvaluationCommands, FansAtAnotherWavelength)
{
    const double n[3] = {1.5, 1.51, 1.49};
    for (int w = 0; w < 3; ++w) index[1][std::size_t(w)] = n[w];
    ASSERT_EQ(lens_setup(), 0);
    // The chief rays of both wavelengths by hand: their image heights differ by the lateral colour.
    double chief[2];
    for (int w = 0; w < 2; ++w) {
        lens.current_wavelength = w;
        ASSERT_EQ(call(object_point_command, 808, {R(1), R(0), R(0), R(0), R(0)}), 0);
        chief[w] = reference_ray.y;
    }
    ASSERT_GT(std::fabs(chief[1] - chief[0]), 1e-4);
    struct Case {
        int wavelength;
        int nolc;
        double centre_dy;
        std::size_t columns;
    } cases[] = {{1, 0, chief[1] - chief[0], 7}, {1, 1, 0, 7}, {0, 0, 0, 7}};
    for (const Case& c : cases) {
        lens.current_wavelength = c.wavelength;
        lens.nolc = std::uint8_t(c.nolc);
        ASSERT_EQ(call(object_point_command, 808, {R(1), R(0), R(0), R(0), R(0)}), 0);
        ASSERT_EQ(call(ray_fan_listing_command, 816, {I(0), I(0), I(3), R(-1), R(1), R(0)}), 0);
        const std::vector<double> centre = numbers("  2");
        ASSERT_EQ(centre.size(), c.columns);
        EXPECT_NEAR(centre[4], c.centre_dy, 1e-6) << c.wavelength << " " << c.nolc;
        EXPECT_EQ(lens.current_wavelength, c.wavelength);
        ASSERT_EQ(call(ray_fan_listing_command, 816, {I(0), I(1), I(3), R(-1), R(1), R(0)}), 0);
        EXPECT_EQ(numbers("  2").size(), c.wavelength == 0 ? 6u : 5u) << "chromatic OPD column";
    }
}

}  // namespace
}  // namespace vr

namespace vr {
namespace {

// RAIM Wrm and Rrr lenses are traced by the object-point command; a failure of the rim-ray
// windows comes back as -3189 and leaves the lens as it was.
TEST_F(EvaluationCommands, WideAngleAndRimRayLensesAtTheObjectPoint)
{
    lens_services.setup_ray_aiming = setup_ray_aiming;
    struct Case {
        int aiming;
        int stop;
        double stop_aperture;  // 0: computed
        int expected;
    } cases[] = {
        {kAimWideAngle, 2, 0, 0},
        {kAimRimReferenceRays, 1, 0, 0},
        {kAimRimReferenceRays, 1, 60, kMsgPupilRangesFailed},  // no point of the sphere at 60
    };
    for (const Case& c : cases) {
        lens.ray_aiming_mode = c.aiming;
        lens.aperture_stop_surface = lens.reference_surface = c.stop;
        surface_table[c.stop].aperture_kind = c.stop_aperture > 0 ? kApertureGiven : kApertureComputed;
        if (c.stop_aperture > 0) surface_table[c.stop].aperture_radius = c.stop_aperture;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(lens.wide_angle_flag, c.aiming == kAimWideAngle ? 1 : 0);
        const int image = lens.image_surface;
        const double thickness = surface_table[c.stop].thickness;
        EXPECT_EQ(call(object_point_command, 808, {R(1), R(0), R(0), R(0), R(0)}), c.expected) << c.aiming;
        EXPECT_EQ(lens.ray_aiming_mode, c.aiming);
        EXPECT_EQ(lens.reference_surface, c.stop);
        EXPECT_EQ(lens.image_surface, image);
        EXPECT_EQ(surface_table[c.stop].thickness, thickness);
        EXPECT_EQ(object_point.fby, 1);
        if (c.aiming == kAimWideAngle) {
            // The chief ray of the 5-degree field meets the centre of the stop.
            RayRecord r = ray_to(c.stop, 0, 0);
            EXPECT_NEAR(r.y, 0, 1e-8) << c.aiming;
        }
    }
}

}  // namespace
}  // namespace vr
