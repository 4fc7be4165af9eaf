// Every surface kind against an independent calculation: aspheres, cylinders and torics by
// their own sag and Snell's law, tilted mirrors, gratings by the grating equation, diffractive
// surfaces and holograms, and the perfect lens.
#include <functional>
#include <vector>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

using Sag = std::function<double(double, double)>;

double conic_sag(double c, double k, double r2)
{
    return c * r2 / (1 + std::sqrt(1 - (1 + k) * c * c * r2));
}

class SurfaceKinds : public TraceFixture {
protected:
    std::vector<double> coefficients;
    AsphereRecord asphere{};
    void SetUp() override
    {
        TraceFixture::SetUp();
        build(1e20, {{0, 20, 1.6}, {0, 0, 1.0}});
        lens.start_axial_height = 8;
        lens.object_height = -1e20 * std::tan(3 * M_PI / 180);
        lens.start_chief_height = 0;
    }
    void TearDown() override
    {
        surface_table[1].asphere = nullptr;
        TraceFixture::TearDown();
    }
    void set_asphere(std::vector<double> a)
    {
        coefficients = std::move(a);
        asphere = AsphereRecord{};
        asphere.capacity = asphere.count = static_cast<std::int16_t>(coefficients.size());
        asphere.kind = kAsphereStandard;
        asphere.coefficients = asphere.work_coefficients = coefficients.data();
        surface_table[1].asphere = &asphere;
    }

    // Traces rays of a 3-degree bundle over the aperture onto surface 1 and checks them there
    // against the given sag: the point lies on it, and the refraction obeys Snell's law at
    // the normal taken from the sag by central differences.
    void check_surface(const Sag& sag, double aperture)
    {
        int checked = 0;
        for (double fy : {-1.0, -0.6, 0.0, 0.35, 0.9})
            for (double fx : {-0.8, 0.0, 0.5}) {
                RayRecord ray = ray_at(1, fy, kModeScratch, 0.4, fx);
                start_ray(ray, nullptr);
                double d0[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
                trace_to_next_surface(ray);
                ASSERT_EQ(ray.error, 0) << fx << " " << fy;
                EXPECT_LT(std::fabs(ray.z - sag(ray.x, ray.y)), 1e-12 * aperture) << fx << " " << fy;
                double h = 1e-6;
                double nx = -(sag(ray.x + h, ray.y) - sag(ray.x - h, ray.y)) / (2 * h);
                double ny = -(sag(ray.x, ray.y + h) - sag(ray.x, ray.y - h)) / (2 * h);
                double len = std::sqrt(nx * nx + ny * ny + 1);
                double n[3] = {nx / len, ny / len, 1 / len};
                double expect[3] = {d0[0], d0[1], d0[2]};
                snell(expect, n, 1.0, 1.6);
                EXPECT_NEAR(ray.dir_k, expect[0], 1e-8);
                EXPECT_NEAR(ray.dir_l, expect[1], 1e-8);
                EXPECT_NEAR(ray.dir_m, expect[2], 1e-8);
                ++checked;
            }
        EXPECT_EQ(checked, 15);
    }
};

TEST_F(SurfaceKinds, ConicAndPolynomialAspheres)
{
    SurfaceRecord& s = surface_table[1];
    s.curvature = 0.04;
    s.conic = -0.7;
    s.shape_code = kShapeConic;
    check_surface([](double x, double y) { return conic_sag(0.04, -0.7, x * x + y * y); }, 8);
    // Hyperboloid, closed form.
    s.conic = -2.5;
    check_surface([](double x, double y) { return conic_sag(0.04, -2.5, x * x + y * y); }, 8);
    // A polynomial asphere on the conic base: iterated.
    s.conic = -0.7;
    s.shape_code = kShapeAsphere;
    set_asphere({0, 0, 2e-5, -3e-7, 1e-9});
    check_surface(
        [](double x, double y) {
            double r2 = x * x + y * y;
            return conic_sag(0.04, -0.7, r2) + r2 * r2 * (2e-5 + r2 * (-3e-7 + r2 * 1e-9));
        },
        8);
    // A polynomial asphere on a plane.
    s.curvature = 0;
    s.conic = 0;
    set_asphere({0, 1e-3, 5e-5});
    check_surface(
        [](double x, double y) {
            double r2 = x * x + y * y;
            return r2 * (1e-3 + r2 * 5e-5);
        },
        8);
}

TEST_F(SurfaceKinds, ConicMirrorsReflectFromFocusToFocus)
{
    SurfaceRecord& s = surface_table[1];
    const std::uint8_t kind = s.medium_kind;
    s.medium_kind = kMediumMirror;
    s.shape_code = kShapeConic;
    // A paraboloid of vertex radius 100 sends rays parallel to the axis through its focus at
    // z = 50; its normal (-c x, -c y, 1) is not of unit length.
    s.curvature = 0.01;
    s.conic = -1;
    for (auto [x, y] : {std::pair{0.0, 5.0}, std::pair{3.0, -4.0}, std::pair{-20.0, 10.0},
                        std::pair{30.0, 0.0}}) {
        RayRecord ray = ray_in_frame(x, y, -5, 0, 0, 1);
        intersect_and_deviate(1, ray);
        ASSERT_EQ(ray.error, 0);
        double r2 = x * x + y * y;
        EXPECT_NEAR(ray.z, 0.005 * r2, 1e-12) << x << " " << y;
        EXPECT_NEAR(ray.normal_len2, 1 + 1e-4 * r2, 1e-14) << x << " " << y;
        EXPECT_EQ(ray.reversed, 1);
        double len = ray.dir_k * ray.dir_k + ray.dir_l * ray.dir_l + ray.dir_m * ray.dir_m;
        EXPECT_NEAR(len, 1, 1e-15);
        double t = (50 - ray.z) / ray.dir_m;
        EXPECT_NEAR(ray.x + t * ray.dir_k, 0, 1e-11) << x << " " << y;
        EXPECT_NEAR(ray.y + t * ray.dir_l, 0, 1e-11) << x << " " << y;
    }
    // An ellipsoid of vertex radius 50 and eccentricity 0.8 (k = -0.64): semi-axis
    // a = 50 / 0.36, foci at a (1 - 0.8) and a (1 + 0.8). Rays from the near focus toward the
    // vertex run against the lens direction; the mirror turns them through the far focus.
    s.curvature = 0.02;
    s.conic = -0.64;
    const double a = 50 / 0.36, f1 = a * 0.2, f2 = a * 1.8;
    for (auto [k, l] : {std::pair{0.0, 0.1}, std::pair{0.2, -0.3}, std::pair{-0.5, 0.4}}) {
        RayRecord ray = ray_in_frame(0, 0, f1, k, l, -std::sqrt(1 - k * k - l * l));
        ray.reversed = 1;
        intersect_and_deviate(1, ray);
        ASSERT_EQ(ray.error, 0);
        EXPECT_GT(ray.step_length, 0);
        EXPECT_LT(ray.z, f1);
        EXPECT_NEAR(ray.z, conic_sag(0.02, -0.64, ray.x * ray.x + ray.y * ray.y), 1e-12);
        EXPECT_EQ(ray.reversed, 0);
        double t = (f2 - ray.z) / ray.dir_m;
        EXPECT_NEAR(ray.x + t * ray.dir_k, 0, 1e-10) << k << " " << l;
        EXPECT_NEAR(ray.y + t * ray.dir_l, 0, 1e-10) << k << " " << l;
    }
    s.medium_kind = kind;
}

TEST_F(SurfaceKinds, CylindersAndTorics)
{
    SurfaceRecord& s = surface_table[1];
    // Curved in the y-z plane only.
    s.curvature = 0.05;
    s.curvature_x = 0;
    s.toric_kind = 1;
    s.shape_code = kShapeCylinder;
    check_surface([](double, double y) { return conic_sag(0.05, 0, y * y); }, 8);
    // Curved in the x-z plane only.
    s.curvature = 0;
    s.curvature_x = 0.05;
    s.toric_kind = 2;
    check_surface([](double x, double) { return conic_sag(0.05, 0, x * x); }, 8);
    // An elliptic cylinder: its closed-form normal is not of unit length.
    s.conic_x = -0.5;
    check_surface([](double x, double) { return conic_sag(0.05, -0.5, x * x); }, 8);
    s.conic_x = 0;
    // A toric: the y profile of curvature 0.05 swept about an axis at 1/0.02 in x.
    s.curvature = 0.05;
    s.curvature_x = 0.02;
    s.toric_kind = 1;
    s.shape_code = kShapeToric;
    check_surface(
        [](double x, double y) {
            double zp = conic_sag(0.05, 0, y * y), r = 1 / 0.02;
            return r - std::sqrt((r - zp) * (r - zp) - x * x);
        },
        8);
}

TEST_F(SurfaceKinds, ACylinderActsAsItsSection)
{
    SurfaceRecord& s = surface_table[1];
    s.curvature = 0.05;
    s.toric_kind = 1;
    s.shape_code = kShapeCylinder;
    RayRecord cyl = ray_at(0, 0.5, kModeScratch, 0, 0.4);  // at x = 3.2, y = 4
    start_ray(cyl, nullptr);
    trace_to_next_surface(cyl);
    s.toric_kind = 0;
    s.shape_code = kShapeSphere;
    RayRecord sph = ray_at(0, 0.5, kModeScratch);
    start_ray(sph, nullptr);
    trace_to_next_surface(sph);
    EXPECT_NEAR(cyl.dir_l, sph.dir_l, 1e-14);
    EXPECT_NEAR(cyl.z, sph.z, 1e-14);
    EXPECT_NEAR(cyl.dir_k, 0, 1e-16);
}

TEST_F(SurfaceKinds, TiltedPlaneMirrorFoldsByTwiceItsTilt)
{
    build(1e20, {{0, -30, 1.0}, {0, 0, 1.0}});
    lens.start_axial_height = 5;
    SurfaceRecord& m = surface_table[1];
    m.medium_kind = kMediumMirror;
    CoordinateRecord rec{};
    for (double deg : {10.0, 22.5, 40.0}) {
        double a = deg * M_PI / 180;
        rec = CoordinateRecord{};
        turn_about_x(rec, a);
        m.coordinates = &rec;
        m.bend = 0;
        RayRecord ray = ray_at(0, 0.6, kModeScratch);
        start_ray(ray, nullptr);
        trace_to_next_surface(ray);
        ASSERT_EQ(ray.error, 0);
        EXPECT_EQ(ray.reversed, 1);
        double k = ray.dir_k, l = ray.dir_l, mm = ray.dir_m;
        rotate_out_of_frame(rec, k, l, mm);  // back into the frame before the mirror
        EXPECT_NEAR(std::acos(-mm), 2 * a, 1e-12) << deg;
        EXPECT_NEAR(l, -std::sin(2 * a), 1e-12) << deg;
        // With a bend the next surface's axis follows the fold: the ray runs along -z there.
        m.bend = 1;
        RayRecord bent = ray_at(0, 0, kModeScratch);
        trace_ray(bent);
        ASSERT_EQ(bent.error, 0);
        EXPECT_NEAR(bent.dir_m, -1, 1e-15);
        EXPECT_NEAR(bent.y, 0, 1e-12);
    }
    m.coordinates = nullptr;
}

TEST_F(SurfaceKinds, DecenteredSurfaceIsMetInItsOwnFrame)
{
    // Decentering a sphere by 2 in y shifts the whole trace: a ray at height 6 meets it as a
    // ray at height 4 meets the centred sphere.
    SurfaceRecord& s = surface_table[1];
    s.curvature = 0.04;
    s.shape_code = kShapeSphere;
    CoordinateRecord rec{};
    rec.decenter_y = 2;
    rec.decenter_mode = 1;
    s.coordinates = &rec;
    RayRecord dec = ray_at(0, 0.75, kModeScratch);
    start_ray(dec, nullptr);
    trace_to_next_surface(dec);
    s.coordinates = nullptr;
    RayRecord cen = ray_at(0, 0.5, kModeScratch);
    start_ray(cen, nullptr);
    trace_to_next_surface(cen);
    EXPECT_NEAR(dec.y, cen.y, 1e-13);
    EXPECT_NEAR(dec.dir_l, cen.dir_l, 1e-14);
}

TEST_F(SurfaceKinds, PlaneGratingObeysTheGratingEquation)
{
    SurfaceRecord& g = surface_table[1];
    g.grating_spacing = 0.002;  // 500 lines per millimetre
    double lambda = lens.wavelength_table[0].wavelength;
    for (double n_after : {1.0, 1.6})
        for (int order : {-1, 0, 1, 2})
            for (double fby : {0.0, 1.0}) {
                set_index(1, n_after);
                g.diffraction_order = order;
                RayRecord ray = ray_at(fby, 0.5, kModeScratch);
                start_ray(ray, nullptr);
                double l0 = ray.dir_l;
                trace_to_next_surface(ray);
                ASSERT_EQ(ray.error, 0);
                EXPECT_NEAR(n_after * ray.dir_l, l0 + order * lambda / (1000 * 0.002), 1e-13);
                EXPECT_NEAR(ray.dir_k, 0, 1e-16);
                EXPECT_NEAR(ray.dir_k * ray.dir_k + ray.dir_l * ray.dir_l + ray.dir_m * ray.dir_m,
                            1, 1e-15);
                // The path term m lambda y / spacing, in lens units.
                RayRecord plain = ray_at(fby, 0.5, kModeScratch);
                g.grating_spacing = 0;
                start_ray(plain, nullptr);
                trace_to_next_surface(plain);
                g.grating_spacing = 0.002;
                EXPECT_NEAR(ray.optical_path - plain.optical_path,
                            order * lambda * ray.y / (1000 * 0.002), 1e-13);
            }
    // An order that does not propagate.
    set_index(1, 1.0);
    g.diffraction_order = 4;
    RayRecord evanescent = ray_at(0, 0.5, kModeScratch);
    start_ray(evanescent, nullptr);
    trace_to_next_surface(evanescent);
    EXPECT_EQ(evanescent.error, kRayGratingOrder);
    // A reflecting grating turns the ray back with the reflective grating equation.
    g.medium_kind = kMediumMirror;
    g.diffraction_order = 1;
    RayRecord back = ray_at(1, 0.5, kModeScratch);
    start_ray(back, nullptr);
    double l0 = back.dir_l;
    trace_to_next_surface(back);
    ASSERT_EQ(back.error, 0);
    EXPECT_EQ(back.reversed, 1);
    EXPECT_LT(back.dir_m, 0);
    EXPECT_NEAR(back.dir_l, l0 + lambda / (1000 * 0.002), 1e-13);
}

TEST_F(SurfaceKinds, DiffractiveSurfaceAddsItsPhase)
{
    SurfaceRecord& s = surface_table[1];
    s.curvature = 0.03;
    s.shape_code = kShapeSphere;
    std::vector<double> c = {0, -1.5e-3, 2e-6};
    DiffractiveRecord doe{};
    doe.kind = 0;
    doe.capacity = doe.count = 3;
    doe.design_wavelength = lens.wavelength_table[0].wavelength;
    doe.work_coefficients = doe.coefficients = c.data();
    s.diffractive = &doe;
    auto trace_order = [&](int order) {
        s.diffraction_order = order;
        RayRecord ray = ray_at(0.5, 0.8, kModeScratch, 0.3, 0.2);
        start_ray(ray, nullptr);
        trace_to_next_surface(ray);
        return ray;
    };
    RayRecord zero = trace_order(0);
    s.diffractive = nullptr;
    RayRecord plain = trace_order(0);
    s.diffractive = &doe;
    EXPECT_NEAR(zero.dir_k, plain.dir_k, 1e-15);
    EXPECT_NEAR(zero.dir_l, plain.dir_l, 1e-15);
    EXPECT_NEAR(zero.optical_path, plain.optical_path, 1e-12);
    // Order 1 at the design wavelength: the path gains the polynomial itself, and the
    // tangential optical direction gains the phase gradient.
    RayRecord one = trace_order(1);
    ASSERT_EQ(one.error, 0);
    double r2 = one.x * one.x + one.y * one.y;
    EXPECT_NEAR(one.optical_path - plain.optical_path, c[1] * r2 + c[2] * r2 * r2, 1e-12);
    double dphi = 2 * c[1] + 4 * c[2] * r2;  // d phi / d(r2) times 2
    double nrm[3] = {-0.03 * one.x, -0.03 * one.y, 1 - 0.03 * one.z};
    double gx = dphi * one.x, gy = dphi * one.y;
    double gn = gx * nrm[0] + gy * nrm[1];
    // Tangential part of (n' D' - n D) equals the tangential gradient.
    RayRecord start = ray_at(0.5, 0.8, kModeScratch, 0.3, 0.2);
    start_ray(start, nullptr);
    double d0[3] = {start.dir_k, start.dir_l, start.dir_m};
    double v[3] = {1.6 * one.dir_k - d0[0] - (gx - gn * nrm[0]),
                   1.6 * one.dir_l - d0[1] - (gy - gn * nrm[1]),
                   1.6 * one.dir_m - d0[2] + gn * nrm[2]};
    // What is left must be along the normal.
    double cross[3] = {v[1] * nrm[2] - v[2] * nrm[1], v[2] * nrm[0] - v[0] * nrm[2],
                       v[0] * nrm[1] - v[1] * nrm[0]};
    for (double e : cross) EXPECT_NEAR(e, 0, 1e-12);
    s.diffractive = nullptr;
}

TEST_F(SurfaceKinds, HologramReconstructsTheOtherConstructionPoint)
{
    build(100, {{0, 20, 1.0}, {0, 0, 1.0}});
    HologramRecord h{};
    h.construction_wavelength = lens.wavelength_table[0].wavelength;
    h.point1_z = -100;
    h.point2_y = 30;
    h.point2_z = -200;
    surface_table[1].hologram = &h;
    for (int order : {0, -1}) {
        h.construction_order = order;
        RayRecord ray{};
        ray.fxrf = 2;
        ray.fyrf = 10;
        ray.dir_m_in = 100;
        ray.trace_mode = kModeScratch;
        start_ray_from_coordinates(ray);
        double d0[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
        trace_to_next_surface(ray);
        ASSERT_EQ(ray.error, 0);
        if (order == 0) {
            EXPECT_NEAR(ray.dir_l, d0[1], 1e-15);
            EXPECT_NEAR(ray.dir_k, d0[0], 1e-15);
        } else {
            double v[3] = {ray.x, ray.y - 30, ray.z + 200};
            double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            EXPECT_NEAR(ray.dir_k, v[0] / len, 1e-14);
            EXPECT_NEAR(ray.dir_l, v[1] / len, 1e-14);
            EXPECT_NEAR(ray.dir_m, v[2] / len, 1e-14);
        }
    }
    surface_table[1].hologram = nullptr;
}

TEST_F(SurfaceKinds, PerfectLensImagesWithoutAberration)
{
    build(1e20, {{0, 50, 1.0}, {0, 0, 1.0}});
    lens.start_axial_height = 10;
    PerfectLensRecord p{50, 0};
    surface_table[1].perfect_lens = &p;
    for (double fby : {0.0, 1.0}) {
        std::vector<RayRecord> rays;
        for (double fy : {-1.0, -0.5, 0.0, 0.3, 0.7, 1.0})
            for (double fx : {0.0, 0.6}) {
                RayRecord ray = ray_at(fby, fy, kModeScratch, 0, fx);
                trace_ray(ray);
                ASSERT_EQ(ray.error, 0);
                rays.push_back(ray);
            }
        double y0 = 50 * std::tan(3 * M_PI / 180) * fby;
        for (const RayRecord& r : rays) {
            EXPECT_NEAR(r.y, y0, 1e-10) << fby;
            EXPECT_NEAR(r.x, 0, 1e-10) << fby;
            // Equal optical paths from the plane wave to the image point (the start plane is
            // tilted against the field direction by the start offsets, already in the path).
            EXPECT_NEAR(r.optical_path, rays[4].optical_path, 1e-9) << fby;
        }
    }
    // PFM 1 or PFL 0 pass the ray unchanged.
    for (PerfectLensRecord q : {PerfectLensRecord{50, 1}, PerfectLensRecord{0, 0}}) {
        p = q;
        RayRecord ray = ray_at(1, 0.7, kModeScratch);
        start_ray(ray, nullptr);
        double l0 = ray.dir_l;
        trace_to_next_surface(ray);
        EXPECT_EQ(ray.dir_l, l0);
        EXPECT_EQ(ray.deviation, 0);
    }
    surface_table[1].perfect_lens = nullptr;
}

TEST_F(SurfaceKinds, PerfectLensAtFiniteConjugatesAndTracedBackwards)
{
    // f = 50 and m = -1: the image lies l = f (1 - m) = 100 behind the lens and the object
    // l / m = -100 in front of it, and a point at height h is imaged at m h. Every ray of the
    // point reaches it with the same optical path.
    build(100, {{0, 100, 1.0}, {0, 0, 1.0}});
    lens.start_axial_height = 5;
    lens.start_chief_height = 0;
    lens.object_height = 4;
    PerfectLensRecord p{50, -1};
    surface_table[1].perfect_lens = &p;
    std::int16_t order[3] = {0, 1, 2};
    surface_order_table = order;
    surface_order_count = 3;
    double path0 = 0;
    for (double fy : {0.0, -1.0, 0.4, 1.0})
        for (double fx : {0.0, 0.7}) {
            RayRecord ray = ray_at(1, fy, kModeScratch, 0, fx);
            start_ray(ray, nullptr);
            // Where the ray meets the lens plane, and its direction there.
            double t = -ray.z / ray.dir_m;
            double reach[3] = {ray.x + t * ray.dir_k, ray.y + t * ray.dir_l, 0};
            double incoming[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
            trace_to_next_surface(ray);
            trace_to_next_surface(ray);
            EXPECT_EQ(ray.error, 0);
            EXPECT_EQ(ray.surface, 2);
            EXPECT_NEAR(ray.x, 0, 1e-10) << fx << " " << fy;
            EXPECT_NEAR(ray.y, -4, 1e-10) << fx << " " << fy;
            if (fy == 0 && fx == 0) path0 = ray.optical_path;
            EXPECT_NEAR(ray.optical_path, path0, 1e-9) << fx << " " << fy;
            // Backwards the lens has focal length -f and magnification 1/m: the reversed ray
            // leaves it from where the forward ray met it, along the reversed incoming direction.
            ray.dir_k = -ray.dir_k;
            ray.dir_l = -ray.dir_l;
            ray.dir_m = -ray.dir_m;
            reverse_trace_step(ray);
            EXPECT_EQ(ray.error, 0);
            EXPECT_EQ(ray.surface, 1);
            EXPECT_NEAR(ray.x, reach[0], 1e-10) << fx << " " << fy;
            EXPECT_NEAR(ray.y, reach[1], 1e-10) << fx << " " << fy;
            EXPECT_NEAR(ray.z, reach[2], 1e-12) << fx << " " << fy;
            EXPECT_NEAR(ray.dir_k, -incoming[0], 1e-12) << fx << " " << fy;
            EXPECT_NEAR(ray.dir_l, -incoming[1], 1e-12) << fx << " " << fy;
            EXPECT_NEAR(ray.dir_m, -incoming[2], 1e-12) << fx << " " << fy;
        }
    surface_order_table = nullptr;
    surface_order_count = 0;
    surface_table[1].perfect_lens = nullptr;
}

TEST_F(SurfaceKinds, PerfectLensImagesAPencilRunningAgainstTheLensDirection)
{
    // f = 50, m = -1 on a plane surface 1: object plane at l / m = -100, image plane at
    // l = f (1 - m) = 100. A pencil running in -z (after a mirror) toward the point
    // Q = (3, -2, -100) leaves running in -z, on lines through m Q = (-3, 2) at z = 100, with
    // the same optical path from Q to that point along every ray (parts of it virtual). In
    // trace mode 3 the point on the lens is recorded.
    build(1e20, {{0, 50, 1.0}, {0, 0, 1.0}});
    PerfectLensRecord p{50, -1};
    surface_table[1].perfect_lens = &p;
    const double Q[3] = {3, -2, -100};
    double path0 = 0;
    bool first = true;
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{5.0, 0.0}, std::pair{0.0, 7.0},
                        std::pair{4.0, -6.0}, std::pair{-10.0, 3.0}}) {
        double D[3] = {Q[0] - x, Q[1] - y, Q[2]};
        double to_q = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
        for (double& d : D) d /= to_q;
        RayRecord ray = ray_in_frame(x - 20 * D[0], y - 20 * D[1], -20 * D[2], D[0], D[1], D[2]);
        ray.reversed = 1;
        ray.trace_mode = kModePoints;
        intersect_and_deviate(1, ray);
        ASSERT_EQ(ray.error, 0);
        EXPECT_NEAR(ray.res_x, x, 1e-12);
        EXPECT_NEAR(ray.res_y, y, 1e-12);
        EXPECT_NEAR(ray.res_z, 0, 1e-12);
        EXPECT_LT(ray.dir_m, 0);
        EXPECT_EQ(ray.z, 0);
        double t = 100 / ray.dir_m;
        EXPECT_NEAR(ray.x + t * ray.dir_k, -3, 1e-10) << x << " " << y;
        EXPECT_NEAR(ray.y + t * ray.dir_l, 2, 1e-10) << x << " " << y;
        // From Q to the lens point (against the ray), the lens, the lens to the image point.
        double path = -to_q + (ray.optical_path - 20) + t;
        if (first) path0 = path;
        first = false;
        EXPECT_NEAR(path, path0, 1e-9) << x << " " << y;
    }
    surface_table[1].perfect_lens = nullptr;
}

TEST_F(SurfaceKinds, PerfectLensMagnificationIsLimitedTo1e7)
{
    // Beyond 1e7 in magnitude the magnification is taken as +1e7: a PFM of -1e9 turns a ray
    // exactly as +1e7 does. At such a magnification the object lies in the front focal plane,
    // and rays from the front focal point leave parallel to the axis.
    build(1e20, {{0, 50, 1.0}, {0, 0, 1.0}});
    PerfectLensRecord p{50, 0};
    surface_table[1].perfect_lens = &p;
    auto through = [](double pfm, double x, double y) {
        surface_table[1].perfect_lens->magnification = pfm;
        RayRecord ray = ray_in_frame(0, 0, -50, x, y, 50);
        intersect_and_deviate(1, ray);
        EXPECT_EQ(ray.error, 0);
        return ray;
    };
    for (auto [x, y] : {std::pair{0.0, 6.0}, std::pair{-3.0, 4.0}}) {
        RayRecord big = through(-1e9, x, y), limit = through(1e7, x, y), neg = through(-1e7, x, y);
        EXPECT_EQ(big.dir_k, limit.dir_k);
        EXPECT_EQ(big.dir_l, limit.dir_l);
        EXPECT_EQ(big.x, limit.x);
        EXPECT_EQ(big.y, limit.y);
        EXPECT_NE(big.dir_l, neg.dir_l);
        EXPECT_NEAR(big.dir_k, 0, 1e-6);
        EXPECT_NEAR(big.dir_l, 0, 1e-6);
    }
    surface_table[1].perfect_lens = nullptr;
}

}  // namespace
}  // namespace vr
