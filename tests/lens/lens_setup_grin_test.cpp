// Lens setup's paraxial trace through gradient-index glass, against the closed forms: a radial
// gradient n(r) = n0 + g r^2 bends a ray along y cos(kz) + u sin(kz) / k (k = sqrt(2 |g| / n0),
// cosh and sinh for g > 0), and an axial gradient n(z) = n0 + a z moves it by n0 u times the
// reduced path ln(1 + a t / n0) / a and leaves it in the end index n0 + a t.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "optics/lens/lens_setup.h"
#include "tests/lens/lens_fixture.h"
#include "tests/lens/singlet_lens.h"

namespace vr {
namespace {


class LensSetupGrin : public LensFixture {
protected:
    double glass[6], air[6];
    GrinRecord grin{};
    double rows[8][25] = {};
    double* row_pointers[8];

    void SetUp() override
    {
        LensFixture::SetUp();
        make_thin_singlet(glass, air);
        for (int r = 0; r < 8; ++r) row_pointers[r] = rows[r];
        grin.coefficient_grid = row_pointers;
        grin.anamorphic_x = grin.anamorphic_y = 1.0;
        surface_table[1].grin = &grin;
    }
    void TearDown() override
    {
        surface_table[1].grin = nullptr;
        LensFixture::TearDown();
    }
};

TEST_F(LensSetupGrin, RadialGradientsFollowTheirClosedForm)
{
    const double n0 = 1.5, t = 5, y1 = 10;
    const double u1 = -y1 * (n0 - 1) * 0.02 / n0;  // after surface 1, as in the homogeneous glass
    for (double g : {-0.004, -0.05, 0.003}) {
        grin.kind = 1;
        rows[0][0] = g;
        ASSERT_EQ(lens_setup(), 0) << g;
        const double k = std::sqrt(2 * std::fabs(g) / n0), th = k * t;
        const double y2 = g < 0 ? y1 * std::cos(th) + u1 * std::sin(th) / k
                                : y1 * std::cosh(th) + u1 * std::sinh(th) / k;
        const double u2 = g < 0 ? u1 * std::cos(th) - y1 * k * std::sin(th)
                                : u1 * std::cosh(th) + y1 * k * std::sinh(th);
        EXPECT_NEAR(surface_table[2].paraxial_axial_height, y2, 1e-12) << g;
        // Surface 2 refracts from the base index into air.
        EXPECT_NEAR(setup_axial_slope, n0 * u2 - y2 * (1 - n0) * -0.02, 1e-12) << g;
    }
}

TEST_F(LensSetupGrin, AxialGradientsMoveTheRayByTheReducedPath)
{
    const double n0 = 1.5, t = 5, y1 = 10, c2 = -0.02;
    const double u1 = -y1 * (n0 - 1) * 0.02 / n0;
    // NZ1 of either sign.
    for (double a : {0.01, -0.02}) {
        grin.kind = 1;
        rows[0][0] = 0;
        rows[4][0] = a;
        ASSERT_EQ(lens_setup(), 0) << a;
        const double reduced = std::log(1 + a * t / n0) / a, end = n0 + a * t;
        const double y2 = y1 + n0 * u1 * reduced, u_in = u1 * n0 / end;
        EXPECT_NEAR(surface_table[2].paraxial_axial_height, y2, 1e-12) << a;
        EXPECT_NEAR(setup_axial_slope, end * u_in - y2 * (1 - end) * c2, 1e-12) << a;
    }
    // A gradient record without a gradient leaves the homogeneous singlet.
    rows[4][0] = 0;
    ASSERT_EQ(lens_setup(), 0);
    EXPECT_NEAR(setup_axial_slope, -0.1966666667, 1e-10);
}

}  // namespace
}  // namespace vr
