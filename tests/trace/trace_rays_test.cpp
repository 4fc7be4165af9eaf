// Many rays traced together against the same rays traced one at a time: trace_rays runs the
// fast conic path several rays abreast and hands whatever is out of the ordinary (frames, skip
// links, misses, total internal reflection, a TIR surface) back to the single-ray step, and the
// results must be the same bits either way, whatever mix of rays and lenses it is given.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

class TraceRays : public TraceFixture {
protected:
    CoordinateRecord tilt{};

    void TearDown() override
    {
        // The record is the test's own, not the lens's to free.
        for (int s = 0; s <= 20; ++s)
            if (surface_table[s].coordinates == &tilt) surface_table[s].coordinates = nullptr;
        for (int s = 0; s <= 20; ++s)
            if (surface_table[s].return_link == &tilt) surface_table[s].return_link = nullptr;
        TraceFixture::TearDown();
    }

    // A glass whose index changes with the wavelength, so that rays of two wavelengths differ.
    void dispersive(int s, double n)
    {
        for (int w = 0; w < kWavelengths; ++w) indices[s][w] = n + 0.01 * w;
    }

    // Four surfaces of spheres and conics; the image a little behind the focus.
    void conic_lens()
    {
        build(200, {{0.03, 6, 1.6}, {-0.01, 3, 1.0}, {0.02, 5, 1.7}, {-0.025, 60, 1.0}, {0, 0, 1.0}});
        dispersive(1, 1.6);
        dispersive(3, 1.7);
        surface_table[1].conic = -0.5;
        surface_table[4].conic = -1;
        for (int s : {1, 4}) surface_table[s].shape_code = kShapeConic;
        lens.object_height = 20;
        lens.start_axial_height = 8;
        lens.start_chief_height = -3;
    }

    void tilt_surface(int s)
    {
        double a = 0.05;
        turn_about_x(tilt, a);
        tilt.decenter_y = 0.3;
        surface_table[s].coordinates = &tilt;
        surface_table[s].return_link = &tilt;
    }

    // The same rays through trace_ray one by one and through trace_rays; every value the trace
    // leaves must have the same bits, and so must the differential rays left at the end. The
    // rays mix the trace modes, or (fast_only) all take the fast path, so that its groups fill
    // every lane.
    void check_same(const std::string& lens_name, bool fast_only)
    {
        std::vector<RayRecord> rays;
        const int modes[] = {kModePartials, kModePartials, kModePartials, kModeReference,
                             kModePartials, kModeScratch,  kModePartials, kModeImage};
        int i = 0;
        for (double fy : {-1.0, -0.55, 0.0, 0.3, 0.75, 1.0, 1.6, 4.5})
            for (double fx : {-0.7, 0.0, 0.4})
                for (double field : {0.0, 0.6, 1.0}) {
                    const int mode = fast_only ? kModePartials : modes[i % 8];
                    RayRecord r = ray_at(field, fy, mode, 0.2 * field, fx);
                    r.aim_fxrf = fx;
                    r.aim_fyrf = fy;
                    // Runs of one wavelength, as callers trace them, and a change now and then.
                    r.wavelength = (i / 11) % 2;
                    rays.push_back(r);
                    ++i;
                }
        std::vector<RayRecord> alone = rays;
        // Both traces start from the same differential rays (those of no reference ray among
        // the rays are left as they were).
        double before[4][8];
        std::memcpy(before, differential_rays, sizeof before);
        for (RayRecord& r : alone) trace_ray(r);
        double kept[4][8];
        std::memcpy(kept, differential_rays, sizeof kept);
        std::memcpy(differential_rays, before, sizeof before);
        trace_rays(rays);
        int good = 0, failed = 0;
        for (std::size_t k = 0; k < rays.size(); ++k) {
            const RayRecord& a = alone[k];
            const RayRecord& b = rays[k];
            SCOPED_TRACE(lens_name + ", ray " + std::to_string(k));
            ASSERT_EQ(a.error, b.error);
            EXPECT_EQ(a.surface, b.surface);
            EXPECT_EQ(a.reversed, b.reversed);
            EXPECT_EQ(a.medium_index, b.medium_index);
            EXPECT_EQ(a.prev_medium_index, b.prev_medium_index);
            EXPECT_EQ(a.medium_transmittance, b.medium_transmittance);
            const double va[] = {a.x, a.y, a.z, a.dir_k, a.dir_l, a.dir_m, a.step_length,
                                 a.res_x, a.res_y, a.res_z, a.res_u, a.res_v, a.res_w,
                                 a.normal_x, a.normal_y, a.normal_z, a.normal_len2,
                                 a.optical_path, a.opd, a.chrom_path, a.cos_incidence,
                                 a.deviation};
            const double vb[] = {b.x, b.y, b.z, b.dir_k, b.dir_l, b.dir_m, b.step_length,
                                 b.res_x, b.res_y, b.res_z, b.res_u, b.res_v, b.res_w,
                                 b.normal_x, b.normal_y, b.normal_z, b.normal_len2,
                                 b.optical_path, b.opd, b.chrom_path, b.cos_incidence,
                                 b.deviation};
            for (std::size_t v = 0; v < std::size(va); ++v)
                EXPECT_EQ(std::memcmp(&va[v], &vb[v], sizeof(double)), 0)
                    << "value " << v << ": " << va[v] << " " << vb[v];
            (a.error == 0 ? good : failed)++;
        }
        for (int d = 0; d < 4; ++d)
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(std::memcmp(&kept[d][c], &differential_rays[d][c], sizeof(double)), 0)
                    << lens_name << ": differential ray " << d << " component " << c;
        // Each lens must send some rays to the image and stop others, or a path went untried.
        EXPECT_GT(good, 0) << lens_name;
        EXPECT_GT(failed, 0) << lens_name;
    }
};

TEST_F(TraceRays, GivesTheBitsOfOneRayAtATime)
{
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"spheres and conics", [this] { conic_lens(); }},
        {"a tilted and decentered surface", [this] {
             conic_lens();
             tilt_surface(2);
         }},
        {"a skip link", [this] {
             conic_lens();
             surface_table[2].skip_to_surface = 3;
         }},
        {"a plane surface", [this] {
             conic_lens();
             surface_table[2].curvature = 0;
             surface_table[2].shape_code = kShapePlane;
         }},
        {"total internal reflection", [this] {
             conic_lens();
             dispersive(3, 2.6);
             surface_table[4].curvature = -0.09;
         }},
        {"a TIR surface", [this] {
             conic_lens();
             dispersive(3, 2.6);
             surface_table[4].curvature = -0.09;
             surface_table[4].total_internal_reflection = 1;
         }},
        {"a concave mirror", [this] {
             // The mirror sends the light back through the first lens to an image in front.
             build(200, {{0.03, 6, 1.6}, {-0.01, 20, 1.0}, {-0.02, -15, 1.0}, {0, 0, 1.0}});
             dispersive(1, 1.6);
             surface_table[3].medium_kind = kMediumMirror;
             lens.object_height = 20;
             lens.start_axial_height = 8;
             lens.start_chief_height = -3;
         }},
    };
    for (const Case& c : cases)
        for (bool fast_only : {false, true}) {
            TearDown();
            SetUp();
            c.make();
            fast_trace_enabled = 1;
            check_same(std::string(c.name) + (fast_only ? ", all on the fast path" : ""), fast_only);
        }
}

// A batch of one ray, and an empty one, are the single-ray trace and nothing.
TEST_F(TraceRays, SmallBatches)
{
    conic_lens();
    fast_trace_enabled = 1;
    RayRecord one = ray_at(0.5, 0.3, kModePartials, 0, 0.2);
    RayRecord same = one;
    trace_ray(one);
    trace_rays(std::span<RayRecord>(&same, 1));
    EXPECT_EQ(same.error, 0);
    EXPECT_EQ(std::memcmp(&one.res_w, &same.res_w, sizeof(double)), 0);
    trace_rays({});
}

}  // namespace
}  // namespace vr
