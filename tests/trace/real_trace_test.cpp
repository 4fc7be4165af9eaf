// The trace loop against an independent Snell's-law trace, and its handling of failures,
// skips, apertures, image quantities and rods.
#include <string>
#include <utility>
#include <vector>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

// Our own trace through spheres: P and D in 3-D, each sphere given by its vertex z, curvature
// and the index after it; the nearer crossing to the vertex is taken.
struct Sphere {
    double vertex, curvature, n_after;
};

// Returns the optical path from the start point to the image plane.
double snell_trace(double P[3], double D[3], const std::vector<Sphere>& surfaces, double n0,
                   double image_z)
{
    double n = n0, path = 0;
    for (const Sphere& s : surfaces) {
        double t;
        double nrm[3];
        if (s.curvature == 0) {
            t = (s.vertex - P[2]) / D[2];
            for (int i = 0; i < 3; ++i) P[i] += t * D[i];
            nrm[0] = nrm[1] = 0;
            nrm[2] = 1;
        } else {
            double r = 1 / s.curvature;
            double C[3] = {0, 0, s.vertex + r};
            double oc[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
            double b = oc[0] * D[0] + oc[1] * D[1] + oc[2] * D[2];
            double c = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - r * r;
            double root = std::sqrt(b * b - c);
            double t1 = -b - root, t2 = -b + root;
            double z1 = P[2] + t1 * D[2], z2 = P[2] + t2 * D[2];
            t = std::fabs(z1 - s.vertex) < std::fabs(z2 - s.vertex) ? t1 : t2;
            for (int i = 0; i < 3; ++i) P[i] += t * D[i];
            for (int i = 0; i < 3; ++i) nrm[i] = (C[i] - P[i]) / r;
        }
        path += n * t;
        snell(D, nrm, n, s.n_after);
        n = s.n_after;
    }
    double t = (image_z - P[2]) / D[2];
    for (int i = 0; i < 3; ++i) P[i] += t * D[i];
    return path + n * t;
}

class SingletTrace : public TraceFixture {
protected:
    void SetUp() override
    {
        TraceFixture::SetUp();
        make_singlet();
    }
    const std::vector<Sphere> spheres{{0, 0.02, 1.5}, {5, -0.02, 1.0}};
    const double image_z = 5 + 49.1525423729;
};

TEST_F(SingletTrace, ParallelRaysMatchSnellTraceAndTheIssueFigures)
{
    struct Case {
        double height, y, l;
    };
    const Case cases[] = {{10, -0.6918359067, -0.204801405274},
                          {5, -0.0789746778, -0.099286429145},
                          {1, -0.0006148952, -0.019674144736}};
    for (const Case& c : cases) {
        double P[3] = {0, c.height, 0}, D[3] = {0, 0, 1};
        snell_trace(P, D, spheres, 1.0, image_z);
        EXPECT_NEAR(P[1], c.y, 5e-11) << c.height;
        EXPECT_NEAR(D[1], c.l, 5e-13) << c.height;

        RayRecord ray = ray_at(0, c.height / 10);
        trace_ray(ray);
        ASSERT_EQ(ray.error, 0);
        EXPECT_EQ(ray.surface, 3);
        EXPECT_NEAR(ray.y, P[1], 1e-10) << c.height;
        EXPECT_NEAR(ray.dir_l, D[1], 1e-12) << c.height;
        EXPECT_NEAR(ray.dir_k, 0, 1e-15);
        EXPECT_NEAR(ray.z, 0, 1e-9);
    }
}

TEST_F(SingletTrace, ChiefRayAtFiveDegreesThroughTheStopCentre)
{
    double a = 5 * M_PI / 180;
    double P[3] = {0, 0, 0}, D[3] = {0, std::sin(a), std::cos(a)};
    snell_trace(P, D, spheres, 1.0, image_z);
    EXPECT_NEAR(P[1], 4.4464205710, 5e-10);

    RayRecord ray = ray_at(1, 0);
    trace_ray(ray);
    ASSERT_EQ(ray.error, 0);
    EXPECT_NEAR(ray.y, P[1], 1e-9);
    EXPECT_NEAR(ray.dir_l, D[1], 1e-12);
}

TEST_F(SingletTrace, SkewRayMatchesSnellTraceInThreeDimensions)
{
    lens.start_chief_height_x = 0;
    RayRecord ray = ray_at(0.6, 0.4, kModeScratch, 0.3, -0.7);
    trace_ray(ray);
    ASSERT_EQ(ray.error, 0);
    double slope_y = std::tan(5 * M_PI / 180) * 0.6, slope_x = std::tan(5 * M_PI / 180) * 0.3;
    double q = std::sqrt(slope_x * slope_x + slope_y * slope_y + 1);
    double P[3] = {-7, 4, 0}, D[3] = {slope_x / q, slope_y / q, 1 / q};
    snell_trace(P, D, spheres, 1.0, image_z);
    EXPECT_NEAR(ray.x, P[0], 1e-9);
    EXPECT_NEAR(ray.y, P[1], 1e-9);
    EXPECT_NEAR(ray.dir_k, D[0], 1e-12);
    EXPECT_NEAR(ray.dir_m, D[2], 1e-12);
}

TEST_F(SingletTrace, OpticalPathFromTheVertexPlaneOfSurfaceOne)
{
    // The object is at infinity: every ray starts on the plane through surface 1's vertex, and
    // its optical path is counted from there.
    for (double fyrf : {1.0, 0.3}) {
        RayRecord ray = ray_at(0, fyrf);
        trace_ray(ray);
        ASSERT_EQ(ray.error, 0);
        double P[3] = {0, 10 * fyrf, 0}, D[3] = {0, 0, 1};
        double path = snell_trace(P, D, spheres, 1.0, image_z);
        EXPECT_NEAR(ray.optical_path, path, 1e-9) << fyrf;
    }
}

TEST_F(SingletTrace, FailuresCarryTheirNumberAndTheNextRayGoesOn)
{
    std::vector<std::pair<int, int>> printed;
    static std::vector<std::pair<int, int>>* sink;
    sink = &printed;
    trace_hooks.print_failure = [](int m, int s) { sink->emplace_back(m, s); };

    // Outside a checked aperture of surface 2.
    surface_table[2].aperture_radius = 8;
    surface_table[2].aperture_checked = 1;
    RayRecord blocked = ray_at(0, 1, kModeListed);
    trace_ray(blocked);
    EXPECT_EQ(blocked.error, kRayOutsideAperture);
    EXPECT_EQ(blocked.surface, 2);
    RayRecord next = ray_at(0, 0.5, kModeListed);
    trace_ray(next);
    EXPECT_EQ(next.error, 0);
    EXPECT_EQ(next.surface, 3);
    // The same ray passes when apertures are not checked (mode 8).
    RayRecord unchecked = ray_at(0, 1, kModeScratch);
    trace_ray(unchecked);
    EXPECT_EQ(unchecked.error, 0);
    // Just inside the relative margin of 1e-6 the ray still passes.
    surface_table[2].aperture_radius = blocked.y / 1.0000005;
    RayRecord margin = ray_at(0, 1, kModeListed);
    trace_ray(margin);
    EXPECT_EQ(margin.error, 0);
    surface_table[2].aperture_checked = 0;

    // A sphere the ray cannot reach: radius 2 at a height of 5.
    surface_table[1].curvature = 0.5;
    RayRecord missed = ray_at(0, 0.5, kModeListed);
    trace_ray(missed);
    EXPECT_EQ(missed.error, kRayMissed);
    EXPECT_EQ(missed.surface, 1);
    surface_table[1].curvature = 0.02;

    // Total internal reflection inside dense glass at a steep surface 2.
    set_index(1, 3.0);
    surface_table[2].curvature = -0.1;
    RayRecord tir = ray_at(0, 0.8, kModeListed);
    trace_ray(tir);
    EXPECT_EQ(tir.error, kRayTotalReflection);
    EXPECT_EQ(tir.surface, 2);

    const std::vector<std::pair<int, int>> expected = {
        {kRayOutsideAperture, 2}, {kRayMissed, 1}, {kRayTotalReflection, 2}};
    EXPECT_EQ(printed, expected);
    // Silent in mode 4, results cleared except in mode 3.
    printed.clear();
    RayRecord silent = ray_at(0, 0.8, kModeImageSphere);
    trace_ray(silent);
    EXPECT_EQ(silent.error, kRayTotalReflection);
    EXPECT_TRUE(printed.empty());
}

TEST_F(SingletTrace, TirSurfaceReflectsBeyondAndFailsBelowTheCriticalAngle)
{
    set_index(1, 3.0);
    surface_table[2].curvature = -0.1;
    surface_table[2].total_internal_reflection = 1;
    RayRecord at2 = ray_at(0, 0.8, kModeScratch);
    start_ray(at2, nullptr);
    trace_to_next_surface(at2);
    double before[3] = {at2.dir_k, at2.dir_l, at2.dir_m};
    trace_to_next_surface(at2);
    EXPECT_EQ(at2.error, 0);
    EXPECT_EQ(at2.reversed, 1);
    // A mirror image at the unit normal: the normal component turns, the tangential one stays.
    double len = std::sqrt(at2.normal_len2);
    double n[3] = {at2.normal_x / len, at2.normal_y / len, at2.normal_z / len};
    double dn_in = before[0] * n[0] + before[1] * n[1] + before[2] * n[2];
    double dn_out = at2.dir_k * n[0] + at2.dir_l * n[1] + at2.dir_m * n[2];
    EXPECT_NEAR(dn_out, -dn_in, 1e-12);
    EXPECT_NEAR(at2.dir_l - dn_out * n[1], before[1] - dn_in * n[1], 1e-12);
    RayRecord gentle = ray_at(0, 0.05, kModeScratch);
    trace_ray(gentle);
    EXPECT_EQ(gentle.error, kRayTirSurfaceRefracts);
}

TEST_F(SingletTrace, SkipLinksCarryTheRayWithoutIntersecting)
{
    // Surface 1 skips to surface 2: the ray meets surface 2 straight from the vertex plane of 1.
    surface_table[1].skip_to_surface = 2;
    RayRecord ray = ray_at(0, 0.5, kModeScratch);
    start_ray(ray, nullptr);
    trace_to_next_surface(ray);
    EXPECT_EQ(ray.surface, 2);
    EXPECT_EQ(ray.error, 0);
    // A skip beyond the image surface ends the trace without error.
    surface_table[1].skip_to_surface = 7;
    RayRecord beyond = ray_at(0, 0.5, kModeScratch);
    trace_ray(beyond);
    EXPECT_EQ(beyond.error, 0);
    EXPECT_EQ(beyond.surface, 7);
}

TEST_F(SingletTrace, ImageQuantitiesAgainstTheReferenceRay)
{
    reference_ray = ray_at(0, 0, kModeScratch);
    trace_ray(reference_ray);
    ASSERT_EQ(reference_ray.error, 0);
    lens.wrsp = 0;  // plane reference: the OPD is the path difference along the rays
    RayRecord ray = ray_at(0, 1, kModeImageSphere);
    trace_ray(ray);
    ASSERT_EQ(ray.error, 0);
    EXPECT_NEAR(ray.res_y, ray.y, 1e-12);
    EXPECT_NEAR(ray.res_v, ray.dir_l / ray.dir_m, 1e-12);
    double d = ray.dir_l * ray.res_y + ray.dir_m * ray.res_z;
    EXPECT_NEAR(ray.res_w, d, 1e-12);
    EXPECT_NEAR(ray.opd, d + reference_ray.optical_path - ray.optical_path, 1e-12);

    // A reference sphere about the axial image point: the marginal ray's distance to it.
    reference_ray.ref_sphere_radius = 52.6008182349;
    lens.wrsp = 1;
    RayRecord sph = ray_at(0, 1, kModeImageSphere);
    trace_ray(sph);
    double R = reference_ray.ref_sphere_radius;
    double dd = sph.dir_l * sph.res_y;
    double q = R * R - (sph.res_y * sph.res_y - dd * dd);
    EXPECT_NEAR(sph.res_w, dd - (R - std::sqrt(q)), 1e-12);
    // A final direction along the image plane gives slope results of 1e20.
    RayRecord flat = ray_at(0, 1, kModeImage);
    trace_ray(flat);
    flat.dir_m = 0;
    finish_ray_at_image(flat);
    EXPECT_EQ(flat.res_u, 1e20);
    EXPECT_EQ(flat.res_v, 1e20);
}

TEST_F(SingletTrace, TheImageSurfaceThicknessMovesTheImagePlaneUnlessAfocal)
{
    // The image surface 2 beyond the paraxial focus: the ray is carried on a straight line
    // from surface 2 to the plane 2 further on (AFO off) or to the focal plane (AFO on); a
    // skip link from surface 2 to the image leaves the coordinates of surface 2's vertex frame.
    surface_table[3].thickness = 2;
    struct Case {
        std::uint8_t afocal;
        int skip;
        double plane;  // image plane from surface 2's vertex
    };
    const Case cases[] = {{0, 0, 49.1525423729 + 2}, {1, 0, 49.1525423729}, {0, 3, 2},
                          {1, 3, 0}};
    for (const Case& c : cases) {
        lens.afocal = c.afocal;
        RayRecord ray = ray_at(0, 0.7, kModeScratch);
        start_ray(ray, nullptr);
        trace_to_next_surface(ray);
        ASSERT_EQ(ray.error, 0);
        // With the skip the ray is not refracted at surface 2: it goes on from surface 1.
        surface_table[2].skip_to_surface = c.skip;
        if (!c.skip) trace_to_next_surface(ray);
        double y = ray.y, z = ray.z - (c.skip ? 5 : 0), l = ray.dir_l, m = ray.dir_m;
        trace_to_next_surface(ray);
        surface_table[2].skip_to_surface = 0;
        ASSERT_EQ(ray.error, 0);
        EXPECT_EQ(ray.surface, 3);
        EXPECT_NEAR(ray.y, y + (c.plane - z) * l / m, 1e-10) << int(c.afocal) << " " << c.skip;
        EXPECT_NEAR(ray.z, 0, 1e-12);
    }
    lens.afocal = 0;
}

TEST_F(SingletTrace, AfocalPathDifferenceIsTakenAlongTheReferenceRay)
{
    // An off-axis reference ray: the distance to the reference plane is the projection of the
    // image point offset on the reference direction, not on the ray's own.
    lens.afocal = 1;
    reference_ray = ray_at(1, 0, kModeScratch);
    trace_ray(reference_ray);
    ASSERT_EQ(reference_ray.error, 0);
    RayRecord ray = ray_at(1, 0.8, kModeImageSphere);
    trace_ray(ray);
    ASSERT_EQ(ray.error, 0);
    const RayRecord& r = reference_ray;
    double dx = ray.x - r.x, dy = ray.y - r.y, dz = ray.z - r.z;
    double along_ref = r.dir_k * dx + r.dir_l * dy + r.dir_m * dz;
    double along_ray = ray.dir_k * dx + ray.dir_l * dy + ray.dir_m * dz;
    ASSERT_GT(std::fabs(along_ref - along_ray), 1e-6);
    EXPECT_NEAR(ray.res_w, along_ref, 1e-12);
    EXPECT_NEAR(ray.opd, along_ref + r.optical_path - ray.optical_path, 1e-12);
    lens.afocal = 0;
}

TEST_F(SingletTrace, AReturnLinkForwardClearsTheReversedFlag)
{
    // Leaving surface 1 (thickness 5, surface 2 further on) through a return link: the ray
    // runs with the axis again; without the link the flag stays.
    CoordinateRecord back{};
    for (int link = 0; link < 2; ++link) {
        surface_table[1].return_link = link ? &back : nullptr;
        RayRecord ray = ray_at(0, 0.5, kModeScratch);
        start_ray(ray, nullptr);
        trace_to_next_surface(ray);
        ray.reversed = 1;
        trace_to_next_surface(ray);
        EXPECT_EQ(ray.reversed, link ? 0 : 1);
    }
    surface_table[1].return_link = nullptr;
}

TEST_F(TraceFixture, RodWallReflectsTheRayUntilItLeavesTheRod)
{
    // A glass rod of radius 1 and length 40 between two planes; a ray entering at 0.2 rad
    // bounces off the wall and still leaves through the end face.
    build(1, {{0, 40, 1.5}, {0, 0, 1.0}});
    surface_table[1].rod = 1;
    surface_table[1].aperture_radius = 1;
    RayRecord ray{};
    ray.fyrf = std::sin(0.3);
    ray.dir_m_in = std::cos(0.3);
    ray.trace_mode = kModeScratch;
    start_ray_from_coordinates(ray);
    int bounces = 0;
    while (ray.error == 0 && ray.surface < lens.image_surface) {
        int s = ray.surface;
        trace_to_next_surface(ray);
        if (ray.surface == s) ++bounces;
        ASSERT_LT(bounces, 50);
    }
    ASSERT_EQ(ray.error, 0);
    EXPECT_GT(bounces, 1);
    EXPECT_LE(std::fabs(ray.y), 1 + 1e-9);
    // The wall only mirrors the transverse component: at the end face the direction is the
    // refracted entry direction up to its sign in y.
    EXPECT_NEAR(std::fabs(ray.dir_l), std::sin(0.3) / 1.5, 1e-12);
    // Equal indices inside and outside: no wall at all.
    set_index(1, 1.0);
    RayRecord free_ray{};
    free_ray.fyrf = std::sin(0.3);
    free_ray.dir_m_in = std::cos(0.3);
    free_ray.trace_mode = kModeScratch;
    start_ray_from_coordinates(free_ray);
    while (free_ray.error == 0 && free_ray.surface < lens.image_surface)
        trace_to_next_surface(free_ray);
    EXPECT_EQ(free_ray.error, 0);
    EXPECT_NEAR(free_ray.y, 41 * std::tan(0.3), 1e-9);
}


// A glass rod of radius 1 and length 40 (index 1.5) standing in a medium of index n_out; rays
// start from explicit points one unit before its entry face.
class RodTrace : public TraceFixture {
protected:
    void make_rod(double n_out)
    {
        build(1, {{0, 40, 1.5}, {0, 0, n_out}});
        set_index(0, n_out);
        surface_table[1].rod = 1;
        surface_table[1].aperture_radius = 1;
    }
    static RayRecord from(double x0, double y0, double k, double l, int mode = kModeScratch)
    {
        RayRecord ray{};
        ray.fbx = x0;
        ray.fby = y0;
        ray.fxrf = k;
        ray.fyrf = l;
        ray.dir_m_in = std::sqrt(1 - k * k - l * l);
        ray.trace_mode = static_cast<std::uint8_t>(mode);
        start_ray_from_coordinates(ray);
        return ray;
    }
};

TEST_F(RodTrace, WallRefractsBySnellsLawWhenTheOutsideIsDenseEnough)
{
    // In a medium of 1.4 a ray of 0.6 rad meets the wall below the critical angle: it leaves
    // the rod through the wall, keeping n times its axial direction component.
    make_rod(1.4);
    double a = 0.6;
    RayRecord ray = from(0, 0, 0, std::sin(a));
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    double y1 = ray.y, path1 = ray.optical_path;
    double s1 = 1.4 * std::sin(a) / 1.5, c1 = std::sqrt(1 - s1 * s1);  // inside the rod
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    EXPECT_EQ(ray.surface, 1);
    EXPECT_EQ(ray.rod_state, 2);
    double run = (1 - y1) / s1;  // glass path from the entry face to the wall
    EXPECT_NEAR(ray.y, 1, 1e-12);
    EXPECT_NEAR(ray.z, run * c1, 1e-12);
    EXPECT_NEAR(ray.optical_path - path1, 1.5 * run, 1e-12);
    EXPECT_NEAR(ray.dir_m, 1.5 * c1 / 1.4, 1e-12);
    EXPECT_NEAR(ray.dir_l, std::sqrt(1 - ray.dir_m * ray.dir_m), 1e-12);
    EXPECT_EQ(ray.medium_index[0], 1.4);
    // Outside the rod it runs straight to the plane of the end face.
    double z_wall = ray.z, l = ray.dir_l, m = ray.dir_m;
    trace_to_next_surface(ray);
    ASSERT_EQ(ray.error, 0);
    EXPECT_EQ(ray.surface, 2);
    EXPECT_NEAR(ray.y, 1 + (40 - z_wall) * l / m, 1e-10);
}

TEST_F(RodTrace, AnEllipticClearApertureGivesTheWallItsSemiAxes)
{
    // Semi-axes 2 along x and 1 along y: a ray in the x-z plane bounces at x = 2, not at the
    // aperture radius of 5.
    make_rod(1.0);
    surface_table[1].aperture_radius = 5;
    SpecialApertureEntry wall{};
    wall.type = 1;
    wall.action = 4;
    wall.values[4] = -2;
    wall.values[5] = 2;
    wall.values[0] = -1;
    wall.values[1] = 1;
    surface_table[1].special_apertures = &wall;
    surface_table[1].special_aperture_count = 1;
    double a = 0.3;
    RayRecord ray = from(0, 0, std::sin(a), 0);
    trace_to_next_surface(ray);
    double x1 = ray.x, k = ray.dir_k;
    trace_to_next_surface(ray);
    EXPECT_EQ(ray.error, 0);
    EXPECT_EQ(ray.rod_state, 1);
    EXPECT_NEAR(ray.x, 2, 1e-12);
    EXPECT_NEAR(ray.z, (2 - x1) * ray.dir_m / k, 1e-11);
    EXPECT_NEAR(ray.dir_k, -k, 1e-15);
    surface_table[1].special_apertures = nullptr;
    surface_table[1].special_aperture_count = 0;
}

TEST_F(RodTrace, ARayOutsideTheWallIsNeverCarriedBackwards)
{
    // Rays that enter the end face outside the rod (its aperture is not checked in these
    // modes). The wall lies behind a ray running away from it; a ray running towards it meets
    // it from outside and fails there; one that reaches the far face first goes on.
    make_rod(1.0);
    std::vector<std::pair<int, int>> printed;
    static std::vector<std::pair<int, int>>* sink;
    sink = &printed;
    trace_hooks.print_failure = [](int m, int s) { sink->emplace_back(m, s); };
    struct Case {
        double y0, slope;  // start height and the slope inside the rod
        int error;
    };
    const Case cases[] = {{1.5, 0.002, 0}, {3, 0.05, 0}, {2.5, -0.06, kRayMissed},
                          {1.5, -0.005, 0}};
    for (const Case& c : cases) {
        // Direction in air whose slope in the glass is c.slope.
        double sin_glass = c.slope / std::sqrt(1 + c.slope * c.slope);
        RayRecord ray = from(0, c.y0, 0, 1.5 * sin_glass, kModeListed);
        trace_to_next_surface(ray);
        ASSERT_EQ(ray.error, 0);
        double y1 = ray.y, path1 = ray.optical_path;
        int steps = 0;
        while (ray.error == 0 && ray.surface < lens.image_surface && ++steps < 10) {
            trace_to_next_surface(ray);
            EXPECT_GE(ray.step_length, 0) << c.y0 << " " << c.slope;
            EXPECT_GE(ray.optical_path, path1) << c.y0 << " " << c.slope;
        }
        EXPECT_EQ(ray.error, c.error) << c.y0 << " " << c.slope;
        if (c.error != 0) {
            // Stopped on the wall where the straight ray meets it, at the rod surface.
            EXPECT_EQ(ray.surface, 1);
            EXPECT_NEAR(ray.y, 1, 1e-12);
            EXPECT_NEAR(ray.z, (1 - y1) / c.slope, 1e-10);
        } else {
            // A straight line through the rod's glass to the end face.
            EXPECT_EQ(ray.surface, 2);
            EXPECT_NEAR(ray.y, y1 + 40 * c.slope, 1e-10) << c.y0 << " " << c.slope;
            EXPECT_NEAR(ray.optical_path - path1, 1.5 * 40 * std::hypot(1.0, c.slope), 1e-9);
        }
    }
    const std::vector<std::pair<int, int>> expected = {{kRayMissed, 1}};
    EXPECT_EQ(printed, expected);
}


TEST_F(RodTrace, EqualIndicesLeaveTheRayAsWithoutARod)
{
    // The rod's glass has the index of the space around it but its own transmittance: at the
    // end face the ray must come from the rod's medium, exactly as with ROD off.
    make_rod(1.0);
    set_index(1, 1.0);
    double trans[3][kWavelengths] = {{0.9}, {0.5}, {0.7}};
    for (int s = 0; s < 3; ++s) surface_table[s].transmittance_table = trans[s];
    auto to_end = [this](std::uint8_t rod) {
        surface_table[1].rod = rod;
        RayRecord ray = from(0, 0, 0, std::sin(0.3));
        while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
        EXPECT_EQ(ray.error, 0);
        return ray;
    };
    RayRecord plain = to_end(0), rod = to_end(1);
    EXPECT_EQ(rod.surface, 2);
    EXPECT_EQ(rod.y, plain.y);
    EXPECT_EQ(rod.optical_path, plain.optical_path);
    EXPECT_EQ(plain.prev_medium_transmittance, trans[1]);
    EXPECT_EQ(rod.prev_medium_transmittance, trans[1]);
    EXPECT_EQ(rod.medium_transmittance, plain.medium_transmittance);
    for (int s = 0; s < 3; ++s) surface_table[s].transmittance_table = nullptr;
}

}  // namespace
}  // namespace vr
