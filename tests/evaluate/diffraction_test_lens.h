// The f/10 paraboloid of the diffraction tests (radius -400, conic -1, beam radius 10, image 200
// in front, 0.5 um): its image is perfect on axis, so its PSF is the Airy pattern of the sampled
// pupil. A field angle makes it comatic. Also the Airy pattern itself.
#pragma once
#include <cmath>

#include "optics/evaluate/ray_set.h"
#include "tests/evaluate/evaluation_lens.h"

namespace vr::test {

class MirrorLens : public EvaluationLens {
protected:
    RaySetConditions cond{};
    void SetUp() override
    {
        EvaluationLens::SetUp();
        set_spot_conditions_defaults(cond);
        cond.polychromatic = 0;
        lens.spot_conditions = &cond;
    }
    void TearDown() override
    {
        lens.spot_conditions = nullptr;
        EvaluationLens::TearDown();
    }
    void mirror(double field_degrees = 0, double lambda = 0.5)
    {
        build({{-1.0 / 400, -200, 1}, {0, 0, 1}});
        surface_table[1].conic = -1;
        surface_table[1].medium_kind = kMediumMirror;
        lens.entrance_beam_radius = 10;
        lens.field_angle = field_degrees * M_PI / 180;
        lens.field_kind = 1;
        lens.wavelength_table[0] = {lambda, 1};
        lens.wavelength_count = 1;
        ASSERT_EQ(lens_setup(), 0);
        ASSERT_EQ(aim(field_degrees != 0 ? 1 : 0), 0);
    }
    // Sine of the marginal ray's angle at the focus.
    static double marginal_sine() { return 10 / std::hypot(10.0, 200 - 100.0 / 800); }
};

// [2 J1(v) / v]^2
inline double airy(double v)
{
    if (std::fabs(v) < 1e-9) return 1;
    const double a = 2 * std::cyl_bessel_j(1.0, std::fabs(v)) / std::fabs(v);
    return a * a;
}

}  // namespace vr::test
