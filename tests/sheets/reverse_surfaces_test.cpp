// Reversing a surface range: the exchange of surface and space fields, the release of pickups
// and solves, the refusals, the variables that follow their surfaces, gradient-index media
// described from their other end, and first-order checks of reversed lenses against the
// Double Gauss listing of tests/data/lenses/listings/ag_dblgauss.lis and y-nu traces written here.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/command/conditions.h"
#include "framework/command/error_reporting.h"
#include "optics/files/lens_file_writer.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_setup.h"
#include "optics/lens/reverse_surfaces.h"
#include "optics/optimize/opt_tables.h"
#include "optics/trace/paraxial_setup.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "tests/sheets/sheet_road.h"
#include "tests/sheets/surface_echo.h"

namespace vr {
namespace {

using test::SheetRoad;

std::vector<std::string> lens_echo() { return test::surface_echoes(0, lens.image_surface); }

// First-order data of a lens from surface 1 to the last surface before the image, by the 2x2
// matrix of refractions and transfers in reduced form (y, n u): EFL = -1/C, BFL = -A/C (from the
// last surface), FFL = D/C (from the first surface, negative in front of it).
struct FirstOrder {
    double efl, bfl, ffl;
};
struct Prescription {
    std::vector<double> curvature;  // surfaces 1 .. n
    std::vector<double> thickness;  // after surfaces 1 .. n - 1
    std::vector<double> index;      // after surfaces 0 .. n (index[0] object space)
};
FirstOrder first_order(const Prescription& p)
{
    double a = 1, b = 0, c = 0, d = 1;
    const std::size_t n = p.curvature.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double power = p.curvature[k] * (p.index[k + 1] - p.index[k]);
        // refraction: (y, nu) -> (y, nu - power y)
        c -= power * a;
        d -= power * b;
        if (k + 1 < n) {
            const double t = p.thickness[k] / p.index[k + 1];
            a += t * c;
            b += t * d;
        }
    }
    return {-1 / c, -a / c, d / c};
}

Prescription from_lens()
{
    Prescription p;
    const int w = lens.current_wavelength;
    p.index.push_back(surface_table[0].index_table[w]);
    for (int s = 1; s < lens.image_surface; ++s) {
        p.curvature.push_back(surface_table[s].curvature);
        if (s + 1 < lens.image_surface) p.thickness.push_back(surface_table[s].thickness);
        p.index.push_back(surface_table[s].index_table[w]);
    }
    return p;
}

// The prescription turned round by hand: the order of the surfaces and spaces reversed and
// every curvature negated.
Prescription turned(const Prescription& p)
{
    Prescription r;
    for (auto it = p.curvature.rbegin(); it != p.curvature.rend(); ++it) r.curvature.push_back(-*it);
    r.thickness.assign(p.thickness.rbegin(), p.thickness.rend());
    r.index.assign(p.index.rbegin(), p.index.rend());
    return r;
}

// Three-term Sellmeier of a catalog line: n^2 - 1 = sum B lambda^2 / (lambda^2 - C).
double sellmeier(const double b[3], const double c[3], double lambda)
{
    const double l2 = lambda * lambda;
    return std::sqrt(1 + b[0] * l2 / (l2 - c[0]) + b[1] * l2 / (l2 - c[1]) + b[2] * l2 / (l2 - c[2]));
}

class Reversal : public SheetRoad {
protected:
    // Reverses with the command, which must succeed.
    void reverse(int first, int last)
    {
        char line[64];
        std::snprintf(line, sizeof line, "reverse %d %d", first, last);
        ASSERT_EQ(run(line), 0) << take_output();
    }
    // A cemented doublet and a singlet behind it, every aperture given, a group around the
    // doublet, a conic, an asphere, a note and a thermal coefficient.
    void mixed_lens()
    {
        run_all({"len new \"Mixed\"", "ebr 8", "ang 3", "nxt", "rd 40", "th 4", "gla n-bk7", "ap 9", "nxt", "rd -30",
                 "th 2", "gla f2", "ap 9", "nxt", "rd -120", "th 10", "ap 9", "nxt", "rd 25", "th 3", "gla n-sk16",
                 "ap 7", "nxt", "rd 60", "th 20", "ap 7", "end 6", "make_group 1 3", "not 3 \"cemented; back\"",
                 "cc 4 -1", "ad 4 1e-6"});
        ASSERT_EQ(lens_setup(), 0);
        take_output();
    }
};

TEST_F(Reversal, TwiceGivesTheLensBackSurfaceBySurface)
{
    mixed_lens();
    const std::vector<std::string> before = lens_echo();
    for (auto [first, last] : {std::pair{1, 5}, {1, 3}, {4, 5}, {4, 4}, {5, 5}}) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        reverse(first, last);
        EXPECT_NE(lens_echo(), before);
        reverse(last, first);  // the ends in the other order name the same range
        EXPECT_EQ(lens_echo(), before);
    }
}

TEST_F(Reversal, SingletDoubletAndOneSurface)
{
    singlet();
    ASSERT_EQ(lens_setup(), 0);
    const double computed = surface_table[1].aperture_radius;
    EXPECT_EQ(surface_table[1].aperture_kind, kApertureComputed);
    reverse(1, 2);
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1.0 / 50);  // minus the old -1/50
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, -1.0 / 50);
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 5);
    EXPECT_STREQ(surface_table[1].glass_name, "N-BK7     ");
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 45);
    EXPECT_EQ(surface_table[2].medium_kind, kMediumAir);
    // Computed apertures became given ones with their last radius (surface 2 held surface
    // 1's).
    EXPECT_EQ(surface_table[1].aperture_kind, kApertureGiven);
    EXPECT_EQ(surface_table[2].aperture_kind, kApertureGiven);
    EXPECT_DOUBLE_EQ(surface_table[2].aperture_radius, computed);

    run_all({"len new \"Doublet\"", "ebr 8", "nxt", "rd 40", "th 4", "gla n-bk7", "nxt", "rd -30", "th 2", "gla f2",
             "nxt", "rd -120", "th 50", "end 4"});
    reverse(1, 3);
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1.0 / 120);
    EXPECT_DOUBLE_EQ(surface_table[2].curvature, 1.0 / 30);  // the middle one, negated in place
    EXPECT_DOUBLE_EQ(surface_table[3].curvature, -1.0 / 40);
    EXPECT_DOUBLE_EQ(surface_table[1].thickness, 2);
    EXPECT_STREQ(surface_table[1].glass_name, "F2        ");
    EXPECT_DOUBLE_EQ(surface_table[2].thickness, 4);
    EXPECT_STREQ(surface_table[2].glass_name, "N-BK7     ");
    EXPECT_DOUBLE_EQ(surface_table[3].thickness, 50);

    // One surface: its curvature negated, pickups and solves released but for a fixed
    // curvature and a fixed aperture, and its thickness given again, a fixed one too.
    SurfaceRecord& r = surface_table[2];
    r.curvature_solve_kind = kCurvatureFixed;
    r.aperture_kind = kApertureFixed;
    r.thickness_solve_kind = kThicknessFixed;
    r.glass_pickup_surface = 1;
    r.aperture_pickup_surface = 1;
    r.thickness_solve_value = 3;
    reverse(2, 2);
    EXPECT_DOUBLE_EQ(r.curvature, -1.0 / 30);
    EXPECT_EQ(r.curvature_solve_kind, kCurvatureFixed);
    EXPECT_EQ(r.aperture_kind, kApertureFixed);
    EXPECT_EQ(r.thickness_solve_kind, kThicknessGiven);
    EXPECT_EQ(r.glass_pickup_surface, 0);
    EXPECT_EQ(r.aperture_pickup_surface, 0);
    EXPECT_EQ(r.thickness_solve_value, 0);
}

TEST_F(Reversal, AsphereOfTheMiddleSurfaceChangesSignWithItsCurvature)
{
    // A surface turned round has the opposite sag everywhere: the middle surface of an odd
    // range as much as the exchanged ones.
    mixed_lens();
    ASSERT_NE(surface_table[4].asphere, nullptr);
    const std::vector<double> terms(surface_table[4].asphere->coefficients,
                                    surface_table[4].asphere->coefficients + surface_table[4].asphere->count);
    auto negated = [&](int s) {
        const AsphereRecord* a = surface_table[s].asphere;
        if (!a || a->count != static_cast<int>(terms.size())) return false;
        for (int k = 0; k < a->count; ++k)
            if (a->coefficients[k] != -terms[std::size_t(k)]) return false;
        return true;
    };
    ASSERT_NE(std::count(terms.begin(), terms.end(), 1e-6), 0);
    reverse(4, 4);
    EXPECT_DOUBLE_EQ(surface_table[4].curvature, -1.0 / 25);
    EXPECT_TRUE(negated(4));
    EXPECT_DOUBLE_EQ(surface_table[4].conic, -1);
    reverse(4, 4);
    reverse(4, 5);
    EXPECT_TRUE(negated(5));
    EXPECT_EQ(surface_table[4].asphere, nullptr);
}

TEST_F(Reversal, GroupsAndThicknessSolvesFollowTheSurfaces)
{
    mixed_lens();
    surface_table[2].thickness_solve_kind = kThicknessFixed;
    surface_table[5].thickness_solve_kind = kThicknessFixed;
    reverse(1, 5);
    // The doublet's group now spans 3 .. 5, starting at its lowest surface.
    for (auto [s, position] : {std::pair{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}}) {
        EXPECT_EQ(surface_table[s].group_position, position) << s;
        EXPECT_EQ(surface_table[s].group_kind != kGroupNone, position != 0) << s;
    }
    // The fixed thickness after surface 2 is now after surface 3; the last surface's space
    // stays, and its thickness is given.
    EXPECT_EQ(surface_table[3].thickness_solve_kind, kThicknessFixed);
    EXPECT_EQ(surface_table[2].thickness_solve_kind, kThicknessGiven);
    EXPECT_EQ(surface_table[5].thickness_solve_kind, kThicknessGiven);
    EXPECT_DOUBLE_EQ(surface_table[5].thickness, 20);
    EXPECT_DOUBLE_EQ(surface_table[3].thickness, 2);
}

TEST_F(Reversal, LetteredAperturePickupsInsideTheRangeFollowTheirSource)
{
    // Surface 2's lettered aperture picks up surface 1's; after reversing 1 .. 3 the source is
    // on surface 3 and the pickup names it, so the two stay tied to the same aperture.
    mixed_lens();
    for (int s : {1, 2}) {
        lens.current_surface = s;
        ASSERT_EQ(run("apn 1"), 0) << take_output();
    }
    surface_table[2].special_apertures[0].pickup_surface = 1;
    surface_table[1].special_apertures[0].values[0] = 4.5;
    reverse(1, 3);
    ASSERT_NE(surface_table[2].special_apertures, nullptr);
    ASSERT_NE(surface_table[3].special_apertures, nullptr);
    EXPECT_EQ(surface_table[2].special_apertures[0].pickup_surface, 3);
    EXPECT_EQ(surface_table[3].special_apertures[0].values[0], 4.5);
    EXPECT_EQ(surface_table[1].special_apertures, nullptr);
}

TEST_F(Reversal, RefusalsNameTheirSurfaceAndChangeNothing)
{
    struct Case {
        const char* what;
        int first, last;
        std::function<void()> set;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the object", 0, 2, [] {}, "Surface 0: a reversed range must start after the object and before the image."},
        {"the image", 2, 6, [] {}, "Surface 6: a reversed range must end before the image surface (6)."},
        {"beyond the image", 7, 1, [] {}, "Surface 7: a reversed range must end before the image surface (6)."},
        {"a mirror", 1, 4, [] { surface_table[2].medium_kind = kMediumMirror; },
         "Surface 2 reflects or picks up its glass: the range cannot be reversed."},
        {"a group cut", 2, 5, [] {}, "The range cuts a surface group: reverse the whole group or none of it."},
        {"a later curvature pickup", 4, 4,
         [] {
             surface_table[5].curvature_pickup_surface = 4;
             surface_table[5].curvature_solve_kind = kCurvaturePickup;
         },
         "Surface 5 picks up a curvature inside the range: the range cannot be reversed."},
        {"a later thickness pickup", 1, 3,
         [] {
             surface_table[4].thickness_pickup_surface = 1;
             surface_table[4].thickness_solve_kind = kThicknessPickup;
         },
         "The thickness after surface 4 picks up a thickness inside the range: the range cannot be reversed."},
        {"a later glass pickup", 4, 4, [] { surface_table[5].glass_pickup_surface = 4; },
         "Surface 5 picks up a glass inside the range: the range cannot be reversed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mixed_lens();
        c.set();
        const std::vector<std::string> before = lens_echo();
        const SurfaceRecord second = surface_table[2];
        char line[64];
        std::snprintf(line, sizeof line, "reverse %d %d", c.first, c.last);
        EXPECT_NE(run(line), 0);
        EXPECT_NE(take_output().find(c.message), std::string::npos) << c.message;
        EXPECT_EQ(lens_echo(), before);
        EXPECT_EQ(surface_table[2].curvature, second.curvature);
    }
    // A pickup inside the range is released rather than refused.
    mixed_lens();
    surface_table[3].curvature_pickup_surface = 1;
    surface_table[3].curvature_solve_kind = kCurvaturePickup;
    reverse(1, 3);
    EXPECT_EQ(surface_table[1].curvature_pickup_surface, 0);
    EXPECT_EQ(surface_table[1].curvature_solve_kind, kCurvatureGiven);
}

TEST_F(Reversal, CommandNamesTheRangeOnlyOutsideTheSheet)
{
    singlet();
    take_output();
    ASSERT_EQ(run("reverse 2 1"), 0);
    EXPECT_NE(take_output().find("Surfaces 1 to 2 were reversed."), std::string::npos);
    EXPECT_EQ(event(kSheetEventOpen, 0, 0), 0);
    take_output();
    EXPECT_EQ(range_event(12, 1, 2), 0);
    EXPECT_EQ(take_output().find("were reversed"), std::string::npos);
    EXPECT_DOUBLE_EQ(surface_table[1].curvature, 1.0 / 50);
    // The sheet's range may not reach the image surface either.
    EXPECT_EQ(range_event(12, 1, 3), -9998);
    EXPECT_STREQ(message_buffer(), "Surface 3: a reversed range must end before the image surface (3).");
    event(kSheetEventClose, 0, 0, 0, 0);
}

TEST_F(Reversal, VariablesFollowTheirSurfacesAndSpaces)
{
    mixed_lens();
    run_all({"variable 1 0 1 0 CV", "variable 2 0 1 0 TH", "variable 3 0 5 0 TH", "variable 4 0 2 0 CV",
             "variable 5 0 6 0 CV"});
    ASSERT_EQ(opt_variable_last, 4);
    reverse(1, 5);
    // The curvature on surface 1 moves to 5, the thickness after 1 to the space after 4; the
    // thickness after the last surface stays; surfaces outside the range keep theirs.
    std::vector<std::pair<int, int>> found;
    for (int k = 0; k <= opt_variable_last; ++k) found.push_back({opt_variables[k].item, opt_variables[k].surface});
    const std::vector<std::pair<int, int>> wanted = {{1, 5}, {3, 4}, {3, 5}, {1, 4}, {1, 6}};
    for (const auto& w : wanted)
        EXPECT_NE(std::find(found.begin(), found.end(), w), found.end()) << w.first << " on " << w.second;
    EXPECT_EQ(found.size(), wanted.size());
}

TEST_F(Reversal, GradientMediaAreDescribedFromTheirOtherEnd)
{
    // ARG: NZ1 = 0.01 over 5 with a base index of 1.5 ends at 1.55; the medium reversed starts
    // with that index and falls again.
    run_all({"len new \"Gradient\"", "ebr 5", "wv 0.58756 0.48613 0.65627", "nxt", "rd 30", "th 5",
             "gla base 1.5 1.5 1.5", "gdt arg", "nz1 1 0.01", "nz1 2 0.01", "nz1 3 0.01", "nr1 1 -0.001",
             "nxt", "rd -30", "th 5", "gla radial 1.6 1.6 1.6", "gdt arg", "nr1 1 -0.002", "nxt", "rd -80",
             "th 40", "end 4"});
    ASSERT_EQ(lens_setup(), 0) << take_output();
    reverse(1, 3);
    const GrinRecord* g = surface_table[2].grin;
    ASSERT_NE(g, nullptr);
    for (int w = 0; w < 3; ++w) EXPECT_NEAR(g->coefficient_grid[4][w], -0.01, 1e-15) << w;
    EXPECT_DOUBLE_EQ(g->coefficient_grid[0][0], -0.001);
    EXPECT_STREQ(surface_table[2].glass_name, "GLASS2    ");
    ASSERT_NE(surface_table[2].index_table, nullptr);
    for (int w = 0; w < 3; ++w) EXPECT_NEAR(surface_table[2].index_table[w], 1.55, 1e-12) << w;
    // Without axial terms the medium keeps its glass and coefficients.
    ASSERT_NE(surface_table[1].grin, nullptr);
    EXPECT_STREQ(surface_table[1].glass_name, "RADIAL    ");
    EXPECT_DOUBLE_EQ(surface_table[1].grin->coefficient_grid[0][0], -0.002);
    EXPECT_DOUBLE_EQ(surface_table[1].index_table[0], 1.6);
}

// A ray traced through a lens with a gradient medium, then backwards through the reversed lens
// (the mirror image of the first), retraces its path: it starts where the first one ended, with
// the mirrored direction, and ends where the first one started, over the same optical path.
TEST_F(Reversal, GradientMediumReversedCarriesTheRayBackAlongItsPath)
{
    run_all({"len new \"Gradient\"", "ebr 2", "wv 0.58756 0.48613 0.65627", "nxt", "rd 30", "th 5",
             "gla base 1.5 1.5 1.5", "gdt arg", "dth 0.01", "nz1 1 0.01", "nz2 1 -0.0004", "nr1 1 -0.002", "nxt",
             "rd -40", "th 12", "nxt", "end 3"});
    surface_table[0].thickness = 12;
    ASSERT_EQ(lens_setup(), 0) << take_output();
    auto trace = [](double x, double y, double k, double l) {
        RayRecord ray{};
        ray.fbx = x;
        ray.fby = y;
        ray.fxrf = k;
        ray.fyrf = l;
        ray.dir_m_in = std::sqrt(1 - k * k - l * l);
        ray.trace_mode = kModeScratch;
        start_ray_from_coordinates(ray);
        while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
        return ray;
    };
    const RayRecord forward = trace(0.3, 1.0, 0.01, 0.05);
    ASSERT_EQ(forward.error, 0);
    reverse(1, 2);
    lens.current_surface = 1;
    const RayRecord back = trace(forward.x, forward.y, -forward.dir_k, -forward.dir_l);
    ASSERT_EQ(back.error, 0);
    EXPECT_NEAR(back.x, 0.3, 1e-7);
    EXPECT_NEAR(back.y, 1.0, 1e-7);
    EXPECT_NEAR(back.dir_k, -0.01, 1e-8);
    EXPECT_NEAR(back.dir_l, -0.05, 1e-8);
    EXPECT_NEAR(back.optical_path, forward.optical_path, 1e-7);
    // Without its gradient the reversed lens sends the ray elsewhere: the check above sees the
    // medium.
    ASSERT_EQ(run("gdt_off"), 0) << take_output();
    ASSERT_EQ(lens_setup(), 0);
    const RayRecord plain = trace(forward.x, forward.y, -forward.dir_k, -forward.dir_l);
    EXPECT_GT(std::fabs(plain.y - 1.0), 1e-3);
}

TEST_F(Reversal, ProfileParametersAreMeasuredFromTheOtherEnd)
{
    // Each kind over a medium 5 long with a base index of 1.5: what its parameters become.
    struct Case {
        const char* kind;
        std::function<void(GrinRecord&)> set;
        std::function<void(const GrinRecord&)> check;
        const char* glass;  // the start glass afterwards
        double index;       // its index at every wavelength
    };
    const std::vector<Case> cases = {
        {"sns", [](GrinRecord& g) { g.profile_a = 0.5, g.profile_b = 0.2, g.profile_c = 0.1; },
         [](const GrinRecord& g) {
             EXPECT_DOUBLE_EQ(g.profile_c, 0.1 + 0.2 * 5);
             EXPECT_DOUBLE_EQ(g.profile_b, 0.2);
             EXPECT_DOUBLE_EQ(g.profile_a, 0.5);
         },
         "BASE      ", 1.5},
        {"tap", [](GrinRecord& g) { g.profile_d = 0.01, g.profile_e = 0.3; },
         [](const GrinRecord& g) {
             EXPECT_DOUBLE_EQ(g.profile_e, 0.3 + 0.01 * 5);
             EXPECT_DOUBLE_EQ(g.profile_d, -0.01);
         },
         "BASE      ", 1.5},
        {"sph",
         [](GrinRecord& g) {
             g.profile_r = 20;
             for (int w = 0; w < 3; ++w) g.coefficient_grid[0][w] = 0.001, g.coefficient_grid[1][w] = 1e-5;
         },
         [](const GrinRecord& g) { EXPECT_DOUBLE_EQ(g.profile_r, 5 - 20); },
         // d = |R| - |t - R| = 5: the index 5 from the centre's sphere through the old start
         "GLASS1    ", 1.5 + 5 * (0.001 + 5 * 1e-5)},
        {"mxf", [](GrinRecord& g) { g.profile_r = 3; }, [](const GrinRecord& g) { EXPECT_DOUBLE_EQ(g.profile_r, 2); },
         "BASE      ", 1.5},
        {"wod", [](GrinRecord& g) { g.profile_r = 3; }, [](const GrinRecord& g) { EXPECT_DOUBLE_EQ(g.profile_r, 3); },
         "BASE      ", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        run_all({"len new \"Kinds\"", "ebr 2", "wv 0.58756 0.48613 0.65627", "nxt", "rd 30", "th 5",
                 "gla base 1.5 1.5 1.5", std::string("gdt ") + c.kind, "nxt", "rd -30", "th 20", "end 3"});
        ASSERT_NE(surface_table[1].grin, nullptr);
        c.set(*surface_table[1].grin);
        ASSERT_EQ(lens_setup(), 0) << take_output();
        reverse(1, 2);
        ASSERT_NE(surface_table[1].grin, nullptr);
        c.check(*surface_table[1].grin);
        EXPECT_STREQ(surface_table[1].glass_name, c.glass);
        for (int w = 0; w < 3; ++w) EXPECT_NEAR(surface_table[1].index_table[w], c.index, 1e-12) << w;
    }
}

TEST_F(Reversal, NormalisedGradientTermsComeBackAfterTwoReversals)
{
    run_all({"len new \"GRD\"", "ebr 5", "nxt", "rd 30", "th 6", "gla tesn 1.6", "gdt grd", "gnz0 1.6", "gnz1 -0.02",
             "gnz2 0.003", "gnz5 1e-4", "gnz11 2e-6", "gmz 10", "goz 1", "nxt", "rd -30", "th 40", "end 3"});
    const GrinRecord* g = surface_table[1].grin;
    ASSERT_NE(g, nullptr);
    const std::vector<double> before(g->coefficient_array + 16, g->coefficient_array + 28);
    reverse(1, 2);
    g = surface_table[1].grin;
    ASSERT_NE(g, nullptr);
    // p(1 - z): c0 is the sum of all terms, c1 minus the derivative at z = 1, c11 changes sign.
    double sum = 0, slope = 0;
    for (int m = 0; m < 12; ++m) sum += before[std::size_t(m)], slope += m * before[std::size_t(m)];
    EXPECT_NEAR(g->coefficient_array[16], sum, 1e-15);
    EXPECT_NEAR(g->coefficient_array[17], -slope, 1e-15);
    EXPECT_DOUBLE_EQ(g->coefficient_array[27], -2e-6);
    EXPECT_DOUBLE_EQ(g->goz, 10 - 1 - 6);
    // No twin glass "TESP" exists: a table glass of that name with the new c0 everywhere.
    EXPECT_STREQ(surface_table[1].glass_name, "TESP      ");
    reverse(1, 2);
    g = surface_table[1].grin;
    for (int m = 0; m < 12; ++m) EXPECT_NEAR(g->coefficient_array[16 + m], before[std::size_t(m)], 1e-15) << m;
    EXPECT_DOUBLE_EQ(g->goz, 1);
    EXPECT_STREQ(surface_table[1].glass_name, "TESN      ");
    // A twin that a catalog holds is taken from the catalog; a blank name gives GLASS and the
    // surface number.
    ASSERT_EQ(run("gla 0 1 l-bal35n 1.6"), 0) << take_output();
    reverse(1, 2);
    EXPECT_STREQ(surface_table[1].glass_name, "L-BAL35P  ");
    EXPECT_EQ(surface_table[1].medium_kind, kMediumCatalogGlass);
    std::memset(surface_table[1].glass_name, ' ', kGlassNameLength);
    reverse(1, 2);
    EXPECT_STREQ(surface_table[1].glass_name, "GLASS1    ");
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_DOUBLE_EQ(surface_table[1].index_table[0], surface_table[1].grin->coefficient_array[16]);

    // GRM keeps its twelve terms at the start of its array.
    run_all({"len new \"GRM\"", "ebr 5", "nxt", "rd 30", "th 6", "gla grmn 1.6", "gdt grm", "gnz0 1.6", "gnz1 0.03",
             "gnz4 -0.002", "gnz11 5e-7", "gmz 8", "goz 0.5", "nxt", "rd -30", "th 40", "end 3"});
    ASSERT_NE(surface_table[1].grin, nullptr);
    const std::vector<double> grm(surface_table[1].grin->coefficient_array, surface_table[1].grin->coefficient_array + 12);
    reverse(1, 2);
    EXPECT_NEAR(surface_table[1].grin->coefficient_array[0], 1.6 + 0.03 - 0.002 + 5e-7, 1e-15);
    EXPECT_DOUBLE_EQ(surface_table[1].grin->goz, 8 - 0.5 - 6);
    reverse(1, 2);
    for (int m = 0; m < 12; ++m) EXPECT_NEAR(surface_table[1].grin->coefficient_array[m], grm[std::size_t(m)], 1e-15) << m;
    EXPECT_DOUBLE_EQ(surface_table[1].grin->goz, 0.5);
}

TEST_F(Reversal, DoubleGaussKeepsItsFocalLengthAndSwapsItsFocalDistances)
{
    // Curvatures and thicknesses of tests/data/lenses/seq/ag_dblgauss.seq. The listing prints
    // its indices to six decimals, too few for its focal data to four; the indices here come
    // from the Schott catalog's Sellmeier terms and agree with the printed ones.
    struct Glass {
        double b[3], c[3];
        double listed[3];  // at 656.3, 587.6 and 486.1 nm
    };
    const Glass nssk2 = {{1.43060270, 0.153150554, 1.01390904}, {0.00823982975, 0.0333736841, 106.870822},
                         {1.618769, 1.622292, 1.630455}};
    const Glass nsk2 = {{1.28189012, 0.257738258, 0.968186040}, {0.0072719164, 0.0242823527, 110.377773},
                        {1.604134, 1.607379, 1.614860}};
    const Glass f5 = {{1.31044630, 0.196034260, 0.966129770}, {0.00958633048, 0.0457627627, 115.011883},
                      {1.598744, 1.603417, 1.614617}};
    const Glass nsk16 = {{1.34317774, 0.241144399, 0.994317969}, {0.00704687339, 0.0229005, 92.7508526},
                         {1.617271, 1.620408, 1.627559}};
    struct Row {
        double cv, th;
        const Glass* glass;
    };
    const Row rows[11] = {
        {0.01779284094091543, 8.75, &nssk2},  {0.006566600536925569, 0.5, nullptr},
        {0.02653743294670983, 12.5, &nsk2},   {0.0, 3.8, &f5},
        {0.04126892878570084, 16.36944492653564, nullptr}, {0.0, 13.74795696388906, nullptr},
        {-0.03523942654429074, 3.8, &f5},     {0.0, 11.0, &nsk16},
        {-0.02636750828657709, 0.5, nullptr}, {0.005636604951748545, 7.0, &nsk16},
        {-0.0125926458590576, 61.4875364179821, nullptr},
    };
    const double wavelengths[3] = {0.6563, 0.5876, 0.4861};
    std::vector<std::string> lines = {"len new \"Double Gauss\"", "ebr 25", "ang 14", "wv 0.6563 0.5876 0.4861", "nxt"};
    char buf[160];
    // Each table glass needs a name of its own: the glass cache holds one entry per name.
    int number = 0;
    for (const Row& r : rows) {
        ++number;
        std::snprintf(buf, sizeof buf, "cv %.17g", r.cv);
        lines.push_back(buf);
        std::snprintf(buf, sizeof buf, "th %.17g", r.th);
        lines.push_back(buf);
        if (r.glass) {
            double n[3];
            for (int w = 0; w < 3; ++w) {
                n[w] = sellmeier(r.glass->b, r.glass->c, wavelengths[w]);
                EXPECT_NEAR(n[w], r.glass->listed[w], 1e-6) << number << " " << w;
            }
            std::snprintf(buf, sizeof buf, "gla dg%d %.12f %.12f %.12f", number, n[0], n[1], n[2]);
            lines.push_back(buf);
        }
        lines.push_back("nxt");
    }
    lines.push_back("end 12");
    lines.push_back("ast 6");
    run_all(lines);
    lens.current_wavelength = 1;  // 587.6 nm
    ASSERT_EQ(lens_setup(), 0) << take_output();
    const FirstOrder before = first_order(from_lens());
    EXPECT_NEAR(before.efl, 100.0038, 5e-5);
    EXPECT_NEAR(before.bfl, 61.4875, 5e-5);
    EXPECT_NEAR(before.ffl, -29.3208, 5e-5);
    reverse(1, 11);
    const FirstOrder after = first_order(from_lens());
    EXPECT_NEAR(after.efl, 100.0038, 5e-5);
    EXPECT_NEAR(after.bfl, 29.3208, 5e-5);
    EXPECT_NEAR(after.ffl, -61.4875, 5e-5);
}

TEST_F(Reversal, CookeTripletAgainstAYNuTraceOfTheCatalogIndices)
{
    // tests/data/lenses/seq/cooke_triplet.seq at the d line, N-SK16 and F2 from the Schott
    // catalog; their Sellmeier terms as the catalog file gives them.
    const double sk16_b[3] = {1.34317774, 0.241144399, 0.994317969}, sk16_c[3] = {0.00704687339, 0.0229005, 92.7508526};
    const double f2_b[3] = {1.34533359, 0.209073176, 0.937357162}, f2_c[3] = {0.00997743871, 0.0470450767, 111.886764};
    const double d_line = 0.5875618;
    const double n_sk16 = sellmeier(sk16_b, sk16_c, d_line), n_f2 = sellmeier(f2_b, f2_c, d_line);
    run_all({"len new \"Cooke\"", "ebr 5", "ang 14", "wv 0.5875618", "nxt", "rd 22.01359", "th 3.795568",
             "gla n-sk16", "nxt", "rd -435.7602", "th 6.0", "nxt", "rd -22.21328", "th 2.0", "gla f2", "nxt",
             "rd 20.29192", "th 4.750246", "nxt", "rd 79.68360", "th 2.720573", "gla n-sk16", "nxt",
             "rd -18.39533", "th 42.20170", "end 7", "ast 1"});
    ASSERT_EQ(lens.wavelength_count, 1);
    ASSERT_EQ(lens_setup(), 0) << take_output();
    EXPECT_NEAR(surface_table[1].index_table[0], n_sk16, 1e-7);
    EXPECT_NEAR(surface_table[3].index_table[0], n_f2, 1e-7);
    const Prescription p = {{1 / 22.01359, 1 / -435.7602, 1 / -22.21328, 1 / 20.29192, 1 / 79.68360, 1 / -18.39533},
                            {3.795568, 6.0, 2.0, 4.750246, 2.720573},
                            {1, n_sk16, 1, n_f2, 1, n_sk16, 1}};
    // The program's own first-order values before and after, against the trace of the
    // prescription as given and as turned round by hand.
    const Prescription turned_round = turned(p);
    for (const Prescription* expected : {&p, &turned_round}) {
        if (expected != &p) reverse(1, 6);
        ASSERT_EQ(compute_paraxial_setup(), 0);
        const FirstOrder f = first_order(*expected);
        EXPECT_NEAR(paraxial_setup_values.focal_length, f.efl, 1e-6);
        EXPECT_NEAR(paraxial_setup_values.image_distance, f.bfl, 1e-6);
    }
}

}  // namespace
}  // namespace vr
