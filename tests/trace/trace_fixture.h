// A lens in memory for the trace tests: surface records set up directly (curvatures,
// thicknesses, indices, derived shape codes and vertex positions), as lens setup would leave
// them, and small independent optics written for the tests.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_trace.h"

namespace vr {

class TraceFixture : public ::testing::Test {
protected:
    static constexpr int kWavelengths = 6;
    std::vector<std::array<double, kWavelengths>> indices;

    void SetUp() override
    {
        lens_services = LensServices{};
        lens_services.max_surfaces = 20;
        lens_services.max_wavelengths = kWavelengths;
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
        indices.assign(21, {});
        for (int s = 0; s <= 20; ++s) set_index(s, 1.0);
        lens.ray_aiming_mode = kAimEntrancePupil;
        lens.opd_wavefront = 0;
        reference_ray = RayRecord{};
        fast_trace_enabled = 0;
        trace_hooks = TraceHooks{};
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
        trace_hooks = TraceHooks{};
    }

    void set_index(int s, double n)
    {
        indices[s].fill(n);
        surface_table[s].index_table = indices[s].data();
    }

    // Surfaces 1..count-1 from (curvature, thickness, index after); the last entry is the image.
    // Shape codes and vertex positions as lens setup derives them for spheres and planes.
    void build(double object_distance, const std::vector<std::array<double, 3>>& rows)
    {
        surface_table[0].thickness = object_distance;
        lens.image_surface = static_cast<int>(rows.size());
        double z = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            int s = static_cast<int>(i) + 1;
            SurfaceRecord& r = surface_table[s];
            r.curvature = rows[i][0];
            r.thickness = rows[i][1];
            r.shape_code = r.curvature == 0 ? kShapePlane : kShapeSphere;
            r.vertex_z = z;
            z += r.thickness;
            set_index(s, rows[i][2]);
        }
    }

    // The thin singlet: radii 50 and -50, thickness 5, index 1.5, image at the paraxial focus.
    void make_singlet()
    {
        build(1e20, {{0.02, 5, 1.5}, {-0.02, 49.1525423729, 1.0}, {0, 0, 1.0}});
        lens.start_axial_height = 10;
        lens.entrance_beam_radius = 10;
        lens.start_chief_height = 0;
        lens.object_height = -1e20 * std::tan(5 * M_PI / 180);
    }

    // A frame turned by a (radians) about the x axis, decentered first.
    static void turn_about_x(CoordinateRecord& rec, double a)
    {
        rec.rotation[0][0] = 1;
        rec.rotation[1][1] = std::cos(a);
        rec.rotation[1][2] = -std::sin(a);
        rec.rotation[2][1] = std::sin(a);
        rec.rotation[2][2] = std::cos(a);
        rec.rotation_kind = 1;
        rec.decenter_mode = 1;
    }

    static RayRecord ray_at(double fby, double fyrf, int mode = kModeScratch, double fbx = 0,
                            double fxrf = 0)
    {
        RayRecord r{};
        r.fbx = fbx;
        r.fby = fby;
        r.fxrf = fxrf;
        r.fyrf = fyrf;
        r.wavelength = 0;
        r.trace_mode = static_cast<std::uint8_t>(mode);
        return r;
    }

    // A ray placed by hand in the vertex frame of surface 1, in the object-space medium.
    static RayRecord ray_in_frame(double x, double y, double z, double k, double l, double m,
                                  int mode = kModeScratch)
    {
        RayRecord r{};
        r.x = x;
        r.y = y;
        r.z = z;
        double q = std::sqrt(k * k + l * l + m * m);
        r.dir_k = k / q;
        r.dir_l = l / q;
        r.dir_m = m / q;
        r.medium_index = r.prev_medium_index = surface_table[0].index_table;
        r.surface = 1;
        r.sub_surface = -1;
        r.trace_mode = static_cast<std::uint8_t>(mode);
        return r;
    }
};

// Refraction written for the tests: D' = eta D + (cos_t - eta cos_i) N with the unit normal N
// oriented along the ray.
inline void snell(double d[3], double nrm[3], double n1, double n2)
{
    double ci = d[0] * nrm[0] + d[1] * nrm[1] + d[2] * nrm[2];
    if (ci < 0) {
        for (int i = 0; i < 3; ++i) nrm[i] = -nrm[i];
        ci = -ci;
    }
    double eta = n1 / n2;
    double ct = std::sqrt(1 - eta * eta * (1 - ci * ci));
    for (int i = 0; i < 3; ++i) d[i] = eta * d[i] + (ct - eta * ci) * nrm[i];
}

}  // namespace vr
