// The evaluation lenses with a ray set of their own: the conditions record of the lens, the
// ray-set tables allocated as start-up allocates them, and an f/5 paraboloid whose image is
// perfect at its focus.
#pragma once
#include <cmath>
#include <vector>

#include "framework/command/conditions.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/spot.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr::test {

class RaySetLens : public EvaluationLens {
protected:
    RaySetConditions cond{};
    void SetUp() override
    {
        EvaluationLens::SetUp();
        set_spot_conditions_defaults(cond);
        cond.polychromatic = 0;
        lens.spot_conditions = &cond;
        ray_set.clear();
        ray_set_capacity = 0;
        ASSERT_EQ(resize_ray_set(kRaySetGrowth), 0);
        const std::size_t w = std::size_t(max_wavelengths);
        wavelength_ray_counts.assign(w, 0);
        wavelength_moment_sums.assign(w, std::vector<double>(14, 0.0));
        wavelength_covariance.assign(w, std::vector<double>(12, 0.0));
        wavelength_airy_radius.assign(w, 0);
        for (auto* v : {&pupil_span_x, &pupil_span_y, &pupil_half_width_x, &pupil_half_width_y}) v->assign(w, 0);
        degree_sine_table.resize(452);
        for (int i = 0; i < 452; ++i) degree_sine_table[std::size_t(i)] = std::sin(i * M_PI / 180);
    }
    void TearDown() override
    {
        lens.spot_conditions = nullptr;
        EvaluationLens::TearDown();
    }
    // f/5 paraboloid: R -200, conic -1, beam radius 10, image 100 in front (plus dz).
    void paraboloid(double dz = 0, double lambda = 0.5, double image_curvature = 0)
    {
        build({{-1.0 / 200, -100 + dz, 1}, {image_curvature, 0, 1}});
        surface_table[1].conic = -1;
        surface_table[1].medium_kind = kMediumMirror;
        lens.entrance_beam_radius = 10;
        lens.field_angle = 0;
        lens.field_kind = 1;
        lens.wavelength_table[0].wavelength = lambda;
        lens.wavelength_table[0].weight = 1;
        lens.wavelength_count = 1;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(aim(0), 0);
    }
    int prepare(double divisions, int mirror = -1)
    {
        cond.aperture_divisions = divisions;
        if (mirror >= 0) meridional_symmetry = std::uint8_t(mirror);
        flag_clear(kBitRaySetValid);
        return prepare_ray_set();
    }
    double rms_radius(double dz = 0)
    {
        double ry, rx;
        spot_rms_at(dz, ry, rx);
        return std::sqrt(ry * ry + rx * rx);
    }
};

}  // namespace vr::test
