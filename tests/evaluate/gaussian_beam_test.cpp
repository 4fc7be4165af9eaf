// Gaussian beams against closed forms and against a complex beam parameter carried through
// ray matrices written here: w(z) = w0 sqrt(1 + (z / zR)^2), R = z (1 + (zR / z)^2),
// zR = pi w0^2 n / (M^2 lambda); q = z + i zR transformed as (A q + B) / (C q + D). The lens
// is the thin singlet (radii 50 and -50, thickness 5, index 1.5, image at its paraxial focus),
// wavelength 0.58756 um, millimetres.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "optics/evaluate/gaussian_beam.h"
#include "optics/trace/system_matrix.h"
#include "tests/evaluate/beam_matrices.h"
#include "tests/evaluate/listing_capture.h"

namespace vr {
namespace {

using namespace test::beam;

constexpr double kLambda = 0.58756e-3;  // mm
constexpr double kEfl = 50.8474576271;
constexpr double kImage = 49.1525423729;

bool same(const BeamInput& a, const BeamInput& b)
{
    return a.beam.w == b.beam.w && a.beam.w0 == b.beam.w0 && a.beam.z == b.beam.z && a.beam.R == b.beam.R &&
           a.m2 == b.m2 && std::memcmp(a.given, b.given, 4) == 0;
}

double rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

class GaussianBeam : public test::CapturedListing {
protected:
    void SetUp() override
    {
        CapturedListing::SetUp();
        if (HasFatalFailure()) return;
        singlet();
        lens.wavelength_table[0].wavelength = 0.58756;
        load_beam_defaults();
        free_beam_plot_arrays();
    }
    void TearDown() override
    {
        free_paraxial_arrays();
        free_beam_plot_arrays();
        CapturedListing::TearDown();
    }
    // The input of the section in use given by two quantities (indices into w, w0, z, R).
    void give(int first, double a, int second, double b)
    {
        BeamInput& in = beam_input();
        in.beam = BeamState{};
        for (auto& g : in.given) g = 0;
        double* v[4] = {&in.beam.w, &in.beam.w0, &in.beam.z, &in.beam.R};
        *v[first] = a;
        *v[second] = b;
        in.given[first] = 2;
        in.given[second] = 1;
    }
};

enum { W = 0, W0 = 1, Z = 2, R = 3 };

TEST_F(GaussianBeam, EveryCaseSolvesToTheClosedForms)
{
    const double zr = M_PI / kLambda;  // of a 1 mm waist
    EXPECT_NEAR(zr, 5346.845690, 1e-6);
    const auto w_at = [&](double w0, double z) { return w0 * std::sqrt(1 + std::pow(z * kLambda / (M_PI * w0 * w0), 2)); };
    const auto R_at = [&](double w0, double z) { const double r = M_PI * w0 * w0 / kLambda; return z * (1 + (r / z) * (r / z)); };
    // Case 4's two waists from w and z: w^2 = w0^2 + (lambda z / (pi w0))^2.
    const double w4 = 2, z4 = 5000;
    const double R5 = R_at(1, 1000), z5 = (R5 + std::sqrt(R5 * R5 - 4 * zr * zr)) / 2;
    struct Case {
        const char* name;
        int first;
        double a;
        int second;
        double b;
        int expect_case;
        BeamState one, two;  // two.w0 == 0: no second solution
    } cases[] = {
        {"w0 and z", W0, 1, Z, 1000, 1, {1.0173390700, 1, 1000, 29588.758832}, {}},
        {"w and R", W, 1.0173390700, R, 29588.758832, 2, {1.0173390700, 1, 1000, 29588.758832}, {}},
        {"w and w0", W, 2, W0, 1, 3, {2, 1, 9261.008395, 12348.011194}, {2, 1, -9261.008395, -12348.011194}},
        {"w and z", W, w4, Z, z4, 4, {w4, 1.9411123026, z4, R_at(1.9411123026, z4)},
         {w4, 0.4817499649, z4, R_at(0.4817499649, z4)}},
        // Both waist distances of z^2 - R z + zR^2 = 0, the farther first.
        {"w0 and R", W0, 1, R, R_at(1, 1000), 5, {w_at(1, z5), 1, z5, R_at(1, 1000)}, {w_at(1, 1000), 1, 1000, R_at(1, 1000)}},
        {"z and R", Z, 1000, R, R_at(1, 1000), 6, {w_at(1, 1000), 1, 1000, R_at(1, 1000)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        give(c.first, c.a, c.second, c.b);
        int got = 0;
        BeamState second;
        ASSERT_EQ(select_beam_case(&got, beam_input(), second), 0);
        EXPECT_EQ(got, c.expect_case);
        const BeamState& b = beam_input().beam;
        EXPECT_LT(rel(b.w, c.one.w), 1e-9);
        EXPECT_LT(rel(b.w0, c.one.w0), 1e-9);
        EXPECT_LT(rel(b.z, c.one.z), 1e-9);
        EXPECT_LT(rel(b.R, c.one.R), 1e-9);
        if (c.two.w0 != 0) {
            EXPECT_LT(rel(second.w, c.two.w), 1e-9);
            EXPECT_LT(rel(second.w0, c.two.w0), 1e-9);
            EXPECT_LT(rel(second.z, c.two.z), 1e-9);
            EXPECT_LT(rel(second.R, c.two.R), 1e-9);
        }
        // Every solution is a beam: its radius follows from its waist and distance.
        EXPECT_LT(rel(w_at(b.w0, b.z), b.w), 1e-9);
    }
}

TEST_F(GaussianBeam, QuantitiesThatAdmitNoBeam)
{
    struct Case {
        const char* name;
        int first;
        double a;
        int second;
        double b;
    } cases[] = {
        {"waist larger than the beam", W, 1, W0, 2},
        {"beam too small for its distance", W, 0.1, Z, 5000},
        {"wavefront centre between the surface and the waist", Z, 1000, R, 500},
        {"wavefront radius of the other sign", Z, 1000, R, -5000},
        {"a radius too small for the wavefront", W0, 1, R, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        give(c.first, c.a, c.second, c.b);
        const BeamInput before = beam_input();
        int got = 0;
        BeamState second;
        EXPECT_EQ(select_beam_case(&got, beam_input(), second), kMsgNoBeam);
        EXPECT_EQ(beam_input().beam.w, before.beam.w);
        EXPECT_EQ(beam_input().beam.w0, before.beam.w0);
        EXPECT_EQ(beam_input().beam.z, before.beam.z);
        EXPECT_EQ(beam_input().beam.R, before.beam.R);
    }
    // A degenerate second root leaves one solution: case 4 at the waist itself.
    give(W, 2, Z, 0);
    EXPECT_EQ(solve_current_beam(), 0);
    EXPECT_FALSE(beam_two_solutions);
    give(W, 2, W0, 1);
    EXPECT_EQ(solve_current_beam(), 0);
    EXPECT_TRUE(beam_two_solutions);
}

TEST_F(GaussianBeam, DefaultsAndTheGivenPairOfEnteredValues)
{
    lens.image_surface = 3;
    beam_defaults_pending = true;
    load_beam_defaults();
    EXPECT_FALSE(beam_defaults_pending);
    EXPECT_EQ(beam_output_surface, 3);
    ASSERT_EQ(solve_current_beam(), 0);
    EXPECT_EQ(beam_input().beam.w, 1.0);
    EXPECT_EQ(beam_input().beam.R, 0.0);
    EXPECT_FALSE(beam_two_solutions);
    // Given: w0 (entered last) and z. z again keeps the pair; then w drops w0's partner... the
    // one entered first.
    const auto given = [] {
        std::string s;
        for (auto g : beam_input().given) s += char('0' + g);
        return s;
    };
    EXPECT_EQ(given(), "0120");
    ASSERT_EQ(beam_enter_value(503, 100), 0);
    EXPECT_EQ(given(), "0210");
    ASSERT_EQ(beam_enter_value(503, 200), 0);
    EXPECT_EQ(given(), "0210");
    ASSERT_EQ(beam_enter_value(501, 3), 0);
    EXPECT_EQ(given(), "1020");
    EXPECT_EQ(beam_input().beam.z, 200);
    // The other section keeps its own input.
    beam_section_yz = false;
    EXPECT_EQ(given(), "0120");
    beam_section_yz = true;
}

TEST_F(GaussianBeam, RefusedValuesChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        int code;
        double v;
    } cases[] = {{501, 0},   {501, -1},  {501, nan}, {502, 0},  {502, inf}, {503, nan}, {504, -inf},
                 {601, 0},   {601, 2.5}, {601, 99},  {602, nan}, {603, 0.5}, {603, nan}, {803, -1},
                 {804, 4},   {804, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.v);
        const BeamInput before = beam_input();
        const int wl = beam_wavelength, in = beam_input_surface, out = beam_output_surface;
        const double defocus = beam_defocus;
        EXPECT_EQ(beam_enter_value(c.code, c.v), kShownMessage);
        EXPECT_TRUE(same(before, beam_input()));
        EXPECT_EQ(beam_wavelength, wl);
        EXPECT_EQ(beam_input_surface, in);
        EXPECT_EQ(beam_output_surface, out);
        EXPECT_EQ(beam_defocus, defocus);
    }
    // A wavelength or M squared that is not positive and finite refuses the solving, and the
    // input stays as it was.
    give(W0, 1, Z, 1000);
    for (double bad : {0.0, -0.5, nan, inf}) {
        SCOPED_TRACE(bad);
        lens.wavelength_table[0].wavelength = bad;
        const BeamInput before = beam_input();
        EXPECT_EQ(solve_current_beam(), kShownMessage);
        EXPECT_EQ(propagate_beam(false, beam_input(), beam_second()), kShownMessage);
        EXPECT_TRUE(same(before, beam_input()));
        lens.wavelength_table[0].wavelength = 0.58756;
        beam_input().m2 = bad;
        EXPECT_EQ(solve_current_beam(), kShownMessage);
        beam_input().m2 = 1;
    }
}

TEST_F(GaussianBeam, TransferMatchesTheBeamParameterThroughRayMatrices)
{
    // A 1 mm waist at surface 1 (the object at infinity: the beam starts at surface 1's vertex)
    // focuses to lambda f / (pi w0) near the back focal plane, where the image surface is.
    give(W0, 1, Z, 0);
    ASSERT_EQ(solve_current_beam(), 0);
    beam_input_surface = 0;
    beam_output_surface = 3;
    ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
    EXPECT_LT(rel(beam_output.w0, kLambda * kEfl / M_PI), 1e-4);
    const BeamState ref = through(singlet_to(kImage), {0, 1, 0, 0}, 1, 1, kLambda);
    EXPECT_LT(rel(beam_output.w0, ref.w0), 1e-9);
    EXPECT_LT(rel(beam_output.z, ref.z), 1e-8);
    EXPECT_LT(rel(beam_output.w, ref.w), 1e-9);
    EXPECT_LT(rel(beam_output.R, ref.R), 1e-8);

    // With M squared 2 the beam behaves as one of twice the wavelength.
    beam_input().m2 = 2;
    ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
    const BeamState ref2 = through(singlet_to(kImage), {0, 1, 0, 0}, 1, 1, 2 * kLambda);
    EXPECT_LT(rel(beam_output.w0, ref2.w0), 1e-9);
    beam_input().m2 = 1;

    // A defocus moves the output point along the image space; inside the glass the index
    // shortens the Rayleigh range's reduced length.
    beam_defocus = 7.5;
    ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
    const BeamState ref3 = through(singlet_to(kImage + 7.5), {0, 1, 0, 0}, 1, 1, kLambda);
    EXPECT_LT(rel(beam_output.w, ref3.w), 1e-9);
    EXPECT_LT(rel(beam_output.z, ref3.z), 1e-8);
    beam_defocus = 0;
    beam_output_surface = 1;
    ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
    const BeamState ref4 = through(surface(0.02, 1, 1.5), {0, 1, 0, 0}, 1, 1.5, kLambda);
    EXPECT_LT(rel(beam_output.w0, ref4.w0), 1e-9);
    EXPECT_LT(rel(beam_output.z, ref4.z), 1e-9);
}

TEST_F(GaussianBeam, ForwardThenBackwardReturnsTheInput)
{
    surface_table[0].thickness = 200;  // a finite object: surface 0 has its own space
    ASSERT_EQ(lens_setup(), 0);
    struct Case {
        int from, to;
    } cases[] = {{0, 3}, {0, 1}, {1, 3}, {1, 2}, {2, 3}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        give(W0, 0.3, Z, 40);
        beam_input_surface = c.from;
        ASSERT_EQ(solve_current_beam(), 0);
        const BeamState start = beam_input().beam;
        beam_output_surface = c.to;
        ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
        const BeamState there = beam_output;
        give(W0, there.w0, Z, there.z);
        beam_input_surface = c.to;
        beam_output_surface = c.from;
        ASSERT_EQ(solve_current_beam(), 0);
        ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
        EXPECT_LT(rel(beam_output.w0, start.w0), 1e-10);
        EXPECT_LT(rel(beam_output.z, start.z), 1e-10);
        EXPECT_LT(rel(beam_output.w, start.w), 1e-10);
    }
    // Output at the input surface without defocus reproduces the input beam.
    give(W0, 0.3, Z, 40);
    beam_input_surface = beam_output_surface = 2;
    ASSERT_EQ(solve_current_beam(), 0);
    ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
    EXPECT_LT(rel(beam_output.w0, 0.3), 1e-12);
    EXPECT_LT(rel(beam_output.z, 40), 1e-12);
}

TEST_F(GaussianBeam, ListingFromALaterInputSurfaceCarriesTheBeamBackFirst)
{
    // The beam given after surface 1 or 2 (and with a finite object) is carried back to surface
    // 0 before the pass: each surface's radius then matches the direct transfer from the input.
    for (double object : {1e20, 300.0}) {
        surface_table[0].thickness = object;
        ASSERT_EQ(lens_setup(), 0);
        for (int input : {1, 2}) {
            SCOPED_TRACE(testing::Message() << object << " " << input);
            give(W0, 0.2, Z, 30);
            beam_input_surface = input;
            std::vector<double> radius;
            ASSERT_EQ(beam_surface_radii(false, &radius), 0);
            ASSERT_EQ(radius.size(), 4u);
            for (int s = input; s <= 3; ++s) {
                beam_output_surface = s;
                ASSERT_EQ(propagate_beam(false, beam_input(), beam_second()), 0);
                EXPECT_LT(rel(radius[std::size_t(s)], beam_output.w), 1e-9) << s;
            }
        }
    }
}

// The numbers of a listing row after its first field.
std::vector<double> numbers(const std::string& row)
{
    std::istringstream in(row.substr(4));
    std::vector<double> out;
    std::string t;
    while (in >> t) out.push_back(t == "--" ? 0.0 : std::strtod(t.c_str(), nullptr));
    return out;
}

TEST_F(GaussianBeam, ListingFollowsTheBeamSurfaceBySurface)
{
    give(W0, 1, Z, 0);
    beam_defocus = 2.5;
    lines.clear();
    ASSERT_EQ(list_beam(), 0);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "GAUSSIAN BEAM, Y-Z SECTION    Wavelength:    0.587560    M squared:    1.000000");
    EXPECT_EQ(lines[1], "SRF       RADIUS  DIVERGENCE       WAIST  WAIST DIST   WAVEFR IN  WAVEFR OUT    RAYLEIGH");
    // The object at infinity: the beam starts at surface 1; blank lines before the rows that
    // follow air.
    EXPECT_EQ(lines[2].substr(0, 4), "INF ");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4].substr(0, 4), "  1 ");
    EXPECT_EQ(lines[5].substr(0, 4), "  2 ");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7].substr(0, 4), "  3 ");
    EXPECT_EQ(lines[8].rfind("Defocus beyond the image:", 0), 0u);
    const BeamState in_glass = through(surface(0.02, 1, 1.5), {0, 1, 0, 0}, 1, 1.5, kLambda);
    const BeamState at_image = through(singlet_to(kImage + 2.5), {0, 1, 0, 0}, 1, 1, kLambda);
    const std::vector<double> r1 = numbers(lines[4]), r3 = numbers(lines[7]);
    ASSERT_EQ(r1.size(), 7u);
    ASSERT_EQ(r3.size(), 7u);
    EXPECT_NEAR(r1[0], in_glass.w, 1e-6);
    EXPECT_NEAR(r1[2], in_glass.w0, 1e-6);
    EXPECT_NEAR(r1[3], in_glass.z, 1e-6 * std::fabs(in_glass.z));
    EXPECT_NEAR(r3[0], at_image.w, 1e-6);
    EXPECT_NEAR(r3[1], std::atan(kLambda / (M_PI * at_image.w0)), 1e-6);
    EXPECT_NEAR(r3[2], at_image.w0, 1e-6);
    EXPECT_NEAR(r3[6], M_PI * at_image.w0 * at_image.w0 / kLambda, 1e-6);

    // Two solutions: each listed under its own heading.
    beam_defocus = 0;
    give(W, 2, W0, 1);
    lines.clear();
    ASSERT_EQ(list_beam(), 0);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "FIRST SOLUTION");
    int second = 0;
    for (const std::string& l : lines) second += l == "SECOND SOLUTION";
    EXPECT_EQ(second, 1);
}

// The display list's polylines: point counts and the world coordinates of their ends.
struct Polyline {
    int points;
    double x0, y0, x1, y1;
};
std::vector<Polyline> polylines()
{
    std::vector<Polyline> out;
    const GraphicsContext& c = *gfx.ctx;
    const auto wx = [&](std::uint16_t v) { return (std::int16_t(v) + gfx.X - c.offset_x) / c.scale_x; };
    const auto wy = [&](std::uint16_t v) { return (std::int16_t(v) + gfx.Y - c.offset_y) / c.scale_y; };
    std::size_t k = 0;
    while (k < std::size_t(c.dl_end)) {
        const std::uint16_t* w = c.dl.data() + k;
        const int len = record_length(w, std::size_t(c.dl_end) - k);
        if (len <= 0) break;
        if ((w[0] >> 11) == kOpPolyline) {
            const int n = w[0] & 0x7FF;
            out.push_back({n, wx(w[1]), wy(w[2]), wx(w[2 * n - 1]), wy(w[2 * n])});
        }
        k += std::size_t(len);
    }
    return out;
}

class BeamPlot : public GaussianBeam {
protected:
    void SetUp() override
    {
        GaussianBeam::SetUp();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        ASSERT_EQ(open_graphics_window(1, 0, 0, 0, 0), 0);
        ASSERT_EQ(layout_preferences(), 0);
    }
    void TearDown() override
    {
        preferences_reset();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        GaussianBeam::TearDown();
    }
};

TEST_F(BeamPlot, EachSpaceIsSampledAtOneHundredAndOnePoints)
{
    give(W0, 1, Z, 0);
    double r1 = -1, r2 = -1;
    ASSERT_EQ(plot_beam(&r1, &r2), 0);
    EXPECT_NEAR(r1, 1.0, 1e-12);  // the waist at surface 1
    EXPECT_EQ(r2, 0.0);
    // Two spaces (surface 1 to 2, 2 to the image), each drawn above and below the axis from
    // the previous end point: 102 points; the axis and the two surface lines: 2 points.
    int envelopes = 0, lines2 = 0;
    for (const Polyline& p : polylines()) {
        if (p.points >= 101) ++envelopes;
        else if (p.points == 2) ++lines2;
    }
    EXPECT_EQ(envelopes, 4);
    EXPECT_EQ(lines2, 3);
    EXPECT_EQ(beam_plot_arrays.waist_1.size(), std::size_t(max_surfaces) + 1);
    // Without a graphics window nothing is drawn and nothing fails.
    reset_graphics_windows_for_tests();
    reset_graphics_for_tests();
    EXPECT_EQ(plot_beam(&r1, &r2), 0);
    EXPECT_EQ(r1, 0.0);
}

TEST_F(BeamPlot, OutlineScaleAndDefocus)
{
    give(W0, 1, Z, 0);
    beam_defocus = 2.5;
    double r1, r2;
    ASSERT_EQ(plot_beam(&r1, &r2), 0);
    // The widest beam is the waist at surface 1: surfaces whose apertures are wider are drawn
    // at 1.025 times it. The axis runs over the lens and the defocus past the image.
    const double L = 5 + kImage + 2.5;
    int outlines = 0;
    bool axis = false;
    for (const Polyline& p : polylines()) {
        if (p.points != 2) continue;
        if (std::fabs(p.x0 - p.x1) < 1e-6 && std::fabs(p.y0 + p.y1) < 1e-3) {
            EXPECT_NEAR(p.y0, 1.025, 2e-3);
            ++outlines;
        }
        if (std::fabs(p.y0) < 1e-3 && std::fabs(p.y1) < 1e-3 && std::fabs(p.x1 - L) < 1e-2) axis = true;
    }
    EXPECT_EQ(outlines, 2);
    EXPECT_TRUE(axis);
    EXPECT_NEAR(gfx.ctx->world.x_max, 1.1 * L, 1e-9);
    EXPECT_NEAR(gfx.ctx->world.y_max, 1.1 * 1.3 * 1.0, 1e-9);
    EXPECT_NEAR(pref_real(1), 1.0, 1e-12);
    // A fixed vertical scale serves one plot and is then given up.
    ASSERT_EQ(set_pref_real(0, 4.0), 0);
    ASSERT_EQ(plot_beam(&r1, &r2), 0);
    EXPECT_NEAR(gfx.ctx->world.y_max, 1.1 * 1.3 * 4.0, 1e-9);
    EXPECT_EQ(pref_real(0), 0.0);
    EXPECT_EQ(pref_real(1), 4.0);
}

TEST_F(BeamPlot, AcrossAMirrorTheWaistDistanceFollowsTheReflectedLight)
{
    // A plane in air, 50 to a plane mirror, 60 back to the image. A waist of 0.05 lies 70
    // behind surface 1: 20 after the mirror along the reflected light.
    build({{0, 50, 1}, {0, -60, 1}, {0, 0, 1}});
    surface_table[2].medium_kind = kMediumMirror;
    lens.entrance_beam_radius = 1;
    ASSERT_EQ(lens_setup(), 0);
    load_beam_defaults();
    give(W0, 0.05, Z, 70);
    // The mirror's medium carries the index before it, so the paraxial transfer already gives
    // the waist distance after the mirror along the reflected light (20); the plot's sign check
    // (the envelope must meet the next surface's radius) keeps it.
    lines.clear();
    ASSERT_EQ(list_beam(), 0);
    std::vector<double> after_mirror;
    for (const std::string& l : lines)
        if (l.rfind("  2 ", 0) == 0) after_mirror = numbers(l);
    ASSERT_EQ(after_mirror.size(), 7u);
    EXPECT_NEAR(after_mirror[3], 20, 1e-6);
    double r1, r2;
    ASSERT_EQ(plot_beam(&r1, &r2), 0);
    EXPECT_NEAR(beam_plot_arrays.distance_1[1], 70, 1e-9);
    EXPECT_NEAR(beam_plot_arrays.distance_1[2], 20, 1e-9);
    // The readout then follows the same beam on both sides of the mirror: 40 before and 40
    // after the waist have one radius.
    const double zr = M_PI * 0.05 * 0.05 / kLambda;
    const double w40 = 0.05 * std::sqrt(1 + (40 / zr) * (40 / zr));
    struct Case {
        double position, radius;
    } cases[] = {{30, w40}, {110, w40}, {70, 0.05}, {0, 0.05 * std::sqrt(1 + (70 / zr) * (70 / zr))},
                 {130, 0.05 * std::sqrt(1 + (60 / zr) * (60 / zr))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(beam_radius_at_position(c.position, &r1, &r2), 0);
        EXPECT_LT(rel(r1, c.radius), 1e-9);
        EXPECT_EQ(r2, 0.0);
    }
}

TEST_F(BeamPlot, ReadoutOfBothSolutionsAndItsText)
{
    give(W, 2, W0, 1);
    double r1, r2;
    ASSERT_EQ(plot_beam(&r1, &r2), 0);
    ASSERT_TRUE(beam_two_solutions);
    EXPECT_NEAR(r1, 2.0, 1e-12);
    EXPECT_NEAR(r2, 2.0, 1e-12);
    // Inside the glass each solution has the radius its own beam parameter gives there: the
    // waist 9261 behind surface 1 and the one 9261 in front of it.
    const double zr = M_PI / kLambda, z3 = zr * std::sqrt(3.0);
    const M2 m = space(4.0, 1.5) * surface(0.02, 1, 1.5);
    const BeamState one = through(m, {0, 1, z3, 0}, 1, 1.5, kLambda);
    const BeamState two = through(m, {0, 1, -z3, 0}, 1, 1.5, kLambda);
    ASSERT_EQ(beam_radius_at_position(4.0, &r1, &r2), 0);
    EXPECT_LT(rel(r1, one.w), 1e-9);
    EXPECT_LT(rel(r2, two.w), 1e-9);
    EXPECT_GT(std::fabs(r1 - r2), 1e-4);
    char text[80];
    beam_readout_text(1.5, 0.25, text, sizeof text);
    EXPECT_STREQ(text, "                1.5000         0.2500");
    beam_two_solutions = false;
    beam_readout_text(1.5, 0, text, sizeof text);
    EXPECT_STREQ(text, "             1.5000");
    // A waist of radius 0 has no Rayleigh range: its radius reads 0.
    beam_plot_arrays.waist_1.assign(beam_plot_arrays.waist_1.size(), 0.0);
    ASSERT_EQ(beam_radius_at_position(4.0, &r1, &r2), 0);
    EXPECT_EQ(r1, 0.0);
}

}  // namespace
}  // namespace vr
