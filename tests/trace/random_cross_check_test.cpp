// Seeded random lenses and rays, checked one way of computing against another: the general
// trace against the fast conic trace, the sag of every surface kind against the finite
// differences of its normal, and rays traced together against the same rays one at a time. The
// fixed cases elsewhere pin the formulas; these look for the corner a hand-made case missed.
// Each draw is the same on every run (a fixed seed), and a failure names its lens and ray.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "optics/trace/surface_sag.h"
#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

class RandomCrossCheck : public TraceFixture {
protected:
    std::mt19937_64 random{20261217};

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
    bool chance(double p) { return uniform(0, 1) < p; }

    // Two to four glass elements of spheres and conics (some faces flat) in air, an object near
    // or at infinity, the image plane near the focus; indices vary with the wavelength.
    void random_lens()
    {
        std::vector<std::array<double, 3>> rows;
        const int elements = 2 + static_cast<int>(uniform(0, 3));
        for (int e = 0; e < elements; ++e) {
            const double n = uniform(1.45, 1.85);
            rows.push_back({chance(0.15) ? 0.0 : uniform(-0.04, 0.06), uniform(2, 8), n});
            rows.push_back({chance(0.15) ? 0.0 : uniform(-0.06, 0.04), uniform(0.5, 10), 1.0});
        }
        rows.back()[1] = uniform(30, 80);
        rows.push_back({0, 0, 1.0});
        build(chance(0.5) ? 1e20 : uniform(100, 400), rows);
        for (int s = 1; s < lens.image_surface; ++s) {
            SurfaceRecord& r = surface_table[s];
            r.conic = 0;
            if (r.curvature != 0 && chance(0.3)) {
                r.conic = uniform(-2, 1);
                r.shape_code = kShapeConic;
            }
            const double n = indices[s][0];
            if (n != 1.0)
                for (int w = 0; w < kWavelengths; ++w) indices[s][w] = n + 0.004 * w;
        }
        const bool infinite = surface_table[0].thickness > 1e10;
        const double field = uniform(0, 0.3);
        lens.start_axial_height = uniform(3, 10);
        lens.entrance_beam_radius = lens.start_axial_height;
        lens.start_chief_height = uniform(-2, 2);
        lens.object_height = infinite ? -1e20 * std::tan(field) : -surface_table[0].thickness * std::tan(field);
    }

    RayRecord random_ray(int mode)
    {
        double fx, fy;
        do {
            fx = uniform(-1, 1);
            fy = uniform(-1, 1);
        } while (fx * fx + fy * fy > 1);
        RayRecord r = ray_at(uniform(-1, 1), fy, mode, uniform(-0.5, 0.5), fx);
        r.aim_fxrf = fx;
        r.aim_fyrf = fy;
        return r;
    }
};

TEST_F(RandomCrossCheck, GeneralAndFastTracesAgree)
{
    int compared = 0;
    for (int lens_number = 0; lens_number < 40; ++lens_number) {
        random_lens();
        for (int k = 0; k < 25; ++k) {
            const RayRecord start = random_ray(kModePartials);
            RayRecord general = start, fast = start;
            fast_trace_enabled = 0;
            trace_ray(general);
            fast_trace_enabled = 1;
            trace_ray(fast);
            SCOPED_TRACE("lens " + std::to_string(lens_number) + ", ray " + std::to_string(k));
            ASSERT_EQ(general.error, fast.error);
            if (general.error != 0) continue;
            ++compared;
            const double a[] = {general.x, general.y, general.z, general.dir_k, general.dir_l, general.dir_m,
                                general.optical_path};
            const double b[] = {fast.x, fast.y, fast.z, fast.dir_k, fast.dir_l, fast.dir_m, fast.optical_path};
            for (std::size_t v = 0; v < std::size(a); ++v)
                EXPECT_NEAR(a[v], b[v], 1e-11 * std::max(1.0, std::fabs(a[v]))) << "value " << v;
            // The analytic pupil partials against the general trace's finite differences.
            const double pa[] = {general.res_x, general.res_y, general.res_z, general.res_u};
            const double pb[] = {fast.res_x, fast.res_y, fast.res_z, fast.res_u};
            double scale = 0;
            for (double p : pa) scale = std::max(scale, std::fabs(p));
            // The differences step a finite distance, so strongly aberrated rays (partials of
            // hundreds) differ in the fifth digit.
            for (std::size_t v = 0; v < 4; ++v) EXPECT_NEAR(pa[v], pb[v], 2e-4 * scale) << "partial " << v;
        }
    }
    EXPECT_GT(compared, 500);
}

TEST_F(RandomCrossCheck, BatchedRaysGiveTheBitsOfSingleRays)
{
    fast_trace_enabled = 1;
    for (int lens_number = 0; lens_number < 30; ++lens_number) {
        random_lens();
        // A mirror now and then, so that reversed rays go through the lanes too.
        if (chance(0.3)) {
            const int s = lens.image_surface - 1;
            surface_table[s].medium_kind = kMediumMirror;
            surface_table[s].thickness = -surface_table[s].thickness;
            surface_table[lens.image_surface].vertex_z = surface_table[s].vertex_z + surface_table[s].thickness;
        }
        std::vector<RayRecord> rays;
        const int modes[] = {kModePartials, kModeAimed, kModePartials, kModeScratch, kModeReference};
        int wavelength = 0;
        for (int k = 0; k < 61; ++k) {
            RayRecord r = random_ray(modes[static_cast<int>(uniform(0, 5))]);
            // Mostly runs of one wavelength, as callers trace them; rays far outside the pupil
            // now and then, which miss.
            if (chance(0.1)) wavelength = 1 - wavelength;
            r.wavelength = wavelength;
            if (chance(0.1)) r.fyrf = r.aim_fyrf = uniform(2, 6);
            rays.push_back(r);
        }
        std::vector<RayRecord> alone = rays;
        for (RayRecord& r : alone) trace_ray(r);
        double kept[4][8];
        std::memcpy(kept, differential_rays, sizeof kept);
        std::memset(differential_rays, 0, sizeof differential_rays);
        trace_rays(rays);
        for (std::size_t k = 0; k < rays.size(); ++k) {
            SCOPED_TRACE("lens " + std::to_string(lens_number) + ", ray " + std::to_string(k));
            const RayRecord& a = alone[k];
            const RayRecord& b = rays[k];
            ASSERT_EQ(a.error, b.error);
            EXPECT_EQ(a.surface, b.surface);
            EXPECT_EQ(a.reversed, b.reversed);
            const double va[] = {a.x, a.y, a.z, a.dir_k, a.dir_l, a.dir_m, a.step_length, a.res_x, a.res_y,
                                 a.res_z, a.res_u, a.res_v, a.res_w, a.optical_path, a.chrom_path,
                                 a.cos_incidence, a.deviation, a.normal_x, a.normal_y, a.normal_z};
            const double vb[] = {b.x, b.y, b.z, b.dir_k, b.dir_l, b.dir_m, b.step_length, b.res_x, b.res_y,
                                 b.res_z, b.res_u, b.res_v, b.res_w, b.optical_path, b.chrom_path,
                                 b.cos_incidence, b.deviation, b.normal_x, b.normal_y, b.normal_z};
            for (std::size_t v = 0; v < std::size(va); ++v)
                EXPECT_EQ(std::memcmp(&va[v], &vb[v], sizeof(double)), 0) << "value " << v << ": " << va[v] << " " << vb[v];
        }
        EXPECT_EQ(std::memcmp(kept, differential_rays, sizeof kept), 0) << "lens " << lens_number;
        for (int s = 1; s <= lens.image_surface; ++s) surface_table[s].medium_kind = 0;
    }
}

// A surface of a random kind with its asphere coefficients kept beside it.
struct RandomSurface {
    SurfaceRecord s{};
    AsphereRecord asphere{};
    std::vector<double> coefficients;
};

TEST(RandomSag, SagAgreesWithTheFiniteDifferencesOfItsNormal)
{
    std::mt19937_64 random{4711};
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    int checked = 0;
    for (int n = 0; n < 300; ++n) {
        RandomSurface r;
        SurfaceRecord& s = r.s;
        const int kind = static_cast<int>(uniform(0, 6));
        s.curvature = uniform(-0.08, 0.08);
        switch (kind) {
        case 0:
            s.shape_code = kShapeSphere;
            break;
        case 1:
            s.shape_code = kShapeConic;
            s.conic = uniform(-3, 2);
            break;
        case 2:
        case 3: {
            // A radial series on a conic, or the same in the two directions of a toric.
            s.shape_code = kind == 2 ? kShapeAsphere : kShapeToric;
            s.conic = kind == 2 ? uniform(-1.5, 1) : 0;
            if (kind == 3) {
                s.curvature_x = uniform(-0.06, 0.06);
                s.toric_kind = 1;
            }
            r.asphere.kind = kind == 2 ? kAsphereStandard : kAsphereTRY;
            const int terms = kind == 2 ? 4 : 2;
            for (int j = 0; j < terms; ++j) r.coefficients.push_back(uniform(-1, 1) * std::pow(10.0, -4 - 2 * j));
            break;
        }
        case 4:
            s.shape_code = kShapeCylinder;
            s.toric_kind = uniform(0, 1) < 0.5 ? 1 : 2;
            if (s.toric_kind == 2) std::swap(s.curvature, s.curvature_x);
            break;
        default:
            s.shape_code = kShapeAsphere;
            r.asphere.kind = kAsphereASX;  // a polynomial in x and y
            for (int j = 0; j < 6; ++j) r.coefficients.push_back(uniform(-1, 1) * 1e-3);
            break;
        }
        if (!r.coefficients.empty()) {
            r.asphere.count = r.asphere.capacity = static_cast<std::int16_t>(r.coefficients.size());
            r.asphere.work_coefficients = r.coefficients.data();
            s.asphere = &r.asphere;
        }
        const double x = uniform(-6, 6), y = uniform(-6, 6), h = 1e-6;
        SagPoint p, px0, px1, py0, py1;
        surface_sag_normal(s, x, y, p);
        surface_sag_normal(s, x - h, y, px0);
        surface_sag_normal(s, x + h, y, px1);
        surface_sag_normal(s, x, y - h, py0);
        surface_sag_normal(s, x, y + h, py1);
        if (p.outside || px0.outside || px1.outside || py0.outside || py1.outside) continue;
        ++checked;
        const double gx = (px1.z - px0.z) / (2 * h), gy = (py1.z - py0.z) / (2 * h);
        const double len = std::sqrt(gx * gx + gy * gy + 1);
        SCOPED_TRACE("surface " + std::to_string(n) + " of kind " + std::to_string(kind) + " at " +
                     std::to_string(x) + ", " + std::to_string(y));
        EXPECT_NEAR(p.nx, -gx / len, 1e-7);
        EXPECT_NEAR(p.ny, -gy / len, 1e-7);
        EXPECT_NEAR(p.nz, 1 / len, 1e-7);
        EXPECT_NEAR(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz, 1.0, 1e-12);
    }
    EXPECT_GT(checked, 200);
}

}  // namespace
}  // namespace vr
