// Lenses built in memory and set up by lens setup for the evaluation tests: the thin singlet
// (radii 50 and -50, thickness 5, index 1.5, entrance beam radius 10, 5 degrees, image at its
// paraxial focus 49.1525423729 behind surface 2) and a Cooke triplet (10 mm pupil, 14 degrees)
// with its stop moved to surface 4, so that the aim at the stop has work to do. The program-state
// bits are the framework's own, cleared around each test.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "framework/command/conditions.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/wide_angle_aiming.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/lens/lens_setup.h"
#include "optics/trace/ray_trace.h"

namespace vr::test {

class EvaluationLens : public ::testing::Test {
protected:
    std::vector<std::vector<double>> index;

    void SetUp() override
    {
        lens_services = LensServices{};
        lens_services.max_surfaces = 12;
        lens_services.max_wavelengths = 6;
        clear_state_bits();
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
        index.assign(13, std::vector<double>(6, 1.0));
        for (int s = 0; s <= 12; ++s) surface_table[s].index_table = index[std::size_t(s)].data();
        glass_resolve_needed = 0;
        glass_indices_stale = 0;
        reference_ray = RayRecord{};
        reset_object_point();
        trace_hooks = TraceHooks{};
        trace_hooks.wide_angle_start = start_ray_wide_angle;
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
        clear_state_bits();
    }
    // Surfaces 1.. of (curvature, thickness, index after); the last row is the image.
    void build(std::initializer_list<std::array<double, 3>> rows, double object_distance = 1e20)
    {
        int s = 1;
        surface_table[0].thickness = object_distance;
        for (const auto& r : rows) {
            surface_table[s].curvature = r[0];
            surface_table[s].thickness = r[1];
            std::fill(index[std::size_t(s)].begin(), index[std::size_t(s)].end(), r[2]);
            if (r[2] != 1.0) surface_table[s].medium_kind = kMediumCatalogGlass;
            ++s;
        }
        lens.image_surface = s - 1;
    }
    void singlet(double object_distance = 1e20)
    {
        build({{0.02, 5, 1.5}, {-0.02, 49.1525423729, 1}, {0, 0, 1}}, object_distance);
        lens.entrance_beam_radius = 10;
        lens.field_angle = 5 * M_PI / 180;
        lens.field_kind = 1;
        ASSERT_EQ(lens_setup(), 0);
    }
    void triplet()
    {
        const double sk16 = 1.620408, f2 = 1.620041;
        build({{1 / 22.01359, 3.795568, sk16}, {-1 / 435.7602, 6.0, 1}, {-1 / 22.21328, 2.0, f2},
               {1 / 20.29192, 4.750246, 1}, {1 / 79.68360, 2.720573, sk16}, {-1 / 18.39533, 42.20170, 1},
               {0, 0, 1}});
        lens.entrance_beam_radius = 5;
        lens.field_angle = 14 * M_PI / 180;
        lens.field_kind = 1;
        lens.aperture_stop_surface = 4;
        lens.reference_surface = 4;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(lens.reference_surface, 4);
    }
    // Air space of D = 10 behind a plane surface 1 of radius r (checked or not), then the stop
    // (plane, radius 5), then the singlet. Entrance beam radius 5, field 10 degrees, RAIM Rrr.
    void checked_front(bool checked, double r = 6)
    {
        build({{0, 10, 1}, {0, 10, 1}, {0.02, 5, 1.5}, {-0.02, 49.1525423729, 1}, {0, 0, 1}});
        lens.entrance_beam_radius = 5;
        lens.field_angle = 10 * M_PI / 180;
        lens.field_kind = 1;
        lens.aperture_stop_surface = 2;
        lens.reference_surface = 2;
        lens.ray_aiming_mode = kAimRimReferenceRays;
        surface_table[1].aperture_radius = r;
        surface_table[1].aperture_kind = kApertureGiven;
        surface_table[1].aperture_checked = checked ? 1 : 0;
        surface_table[2].aperture_radius = 5;
        surface_table[2].aperture_kind = kApertureGiven;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(lens.reference_surface, 2);
    }
    int aim(double fby, double fbx = 0, double fx = 0, double fy = 0)
    {
        reference_ray.fby = fby;
        reference_ray.fbx = fbx;
        reference_ray.fbz = 0;
        return set_object_point(fx, fy, 0);
    }
    // A ray from the reference ray's object point at pupil (fx, fy), stepped to surface stop.
    RayRecord ray_to(int stop, double fx, double fy)
    {
        RayRecord r{};
        r.fbx = reference_ray.fbx;
        r.fby = reference_ray.fby;
        r.fxrf = fx;
        r.fyrf = fy;
        r.trace_mode = kModeImage;
        start_ray(r, nullptr);
        while (r.error == 0 && r.surface < stop) trace_to_next_surface(r);
        return r;
    }
};

}  // namespace vr::test
