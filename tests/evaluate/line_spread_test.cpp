// Line spread and knife-edge functions: the kernel of a single ray, the bin counts, the range that
// follows the rays, the mirror flag, rays all at one point with a user width, and the knife edge
// of the perfect mirror's PSF at 0.5 in the middle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/line_spread.h"
#include "optics/evaluate/psf_measures.h"
#include "tests/evaluate/diffraction_test_lens.h"

namespace vr {
namespace {

class LineSpreadTest : public test::MirrorLens {
protected:
    void SetUp() override
    {
        MirrorLens::SetUp();
        ray_set.assign(16, RaySetRay{});
        ray_set_capacity = 16;
        std::fill(std::begin(ray_set_totals), std::end(ray_set_totals), 0.0);
        ray_set_mirror = false;
    }
    // A hand-made ray set of unit weight at the given image y (direction 0) or x.
    void rays(std::initializer_list<double> at, int direction = 0)
    {
        ray_set_count = 0;
        for (double u : at) {
            RaySetRay& r = ray_set[std::size_t(ray_set_count++)];
            r = RaySetRay{};
            (direction == 0 ? r.image_y : r.image_x) = u;
            r.weight = 1;
        }
    }
};

TEST_F(LineSpreadTest, SingleRayGivesTheKernel)
{
    // Rays at -1, 0 and 1 set the range +-1. With the default width of two bins, the ray at 0
    // gives exp(-4 ln 2 (d / w)^2): one half one bin step out.
    struct Case {
        int bins, used;
    } cases[] = {{201, 201}, {4, 201}, {10, 11}, {11, 11}, {0, 201}, {40, 41}};
    for (const Case& c : cases) {
        rays({-1, 0, 1});
        const double step = 2.0 / (c.used - 1);
        LineSpread s;
        ASSERT_EQ(geo_line_spread(s, 0, -step, step, 0, 3, 0, c.bins, false), 0);
        EXPECT_NEAR(s.lsf[1], 1, 1e-12) << c.bins;
        EXPECT_NEAR(s.lsf[0], 0.5, 1e-9) << c.bins;
        EXPECT_NEAR(s.lsf[2], 0.5, 1e-9) << c.bins;
        EXPECT_NEAR(s.peak, 1, 1e-12);
        EXPECT_TRUE(s.ked.empty());
    }
    // A width of 4 steps: the kernel at one step is exp(-4 ln 2 / 16).
    rays({-1, 0, 1});
    LineSpread s;
    ASSERT_EQ(geo_line_spread(s, 0, 0.01, 0.01, 0.04, 1, 0, 201, false), 0);
    EXPECT_NEAR(s.lsf[0], std::exp(-4 * std::log(2.0) / 16), 1e-9);
}

TEST_F(LineSpreadTest, RangeFollowsTheRaysAndTheKnifeEdgeRises)
{
    rays({-0.5, 0.25, 2}, 1);
    LineSpread s;
    // lo = hi = 0: from -M to M, M the larger of |min| and |max|.
    ASSERT_EQ(geo_line_spread(s, 0, 0, 0, 0, 5, 1, 201, true), 0);
    ASSERT_EQ(s.positions.size(), 5u);
    EXPECT_DOUBLE_EQ(s.positions[0], -2);
    EXPECT_DOUBLE_EQ(s.positions[4], 2);
    // Three rays of equal energy: the knife edge steps by a third past each (half of it at the
    // ray).
    EXPECT_NEAR(s.ked[0], 0, 1e-9);
    EXPECT_NEAR(s.ked[1], 0.0, 0.02);   // at -1, left of every ray
    EXPECT_NEAR(s.ked[2], 1.0 / 3, 0.02);  // at 0: past the ray at -0.5
    EXPECT_NEAR(s.ked[3], 2.0 / 3, 0.02);  // at 1
    EXPECT_NEAR(s.ked[4], 5.0 / 6, 0.02);  // at 2: half of the ray there
    // A range given upside down is turned round.
    LineSpread t;
    ASSERT_EQ(geo_line_spread(t, 0, 2, -2, 0, 5, 1, 201, true), 0);
    EXPECT_EQ(t.positions, s.positions);
    EXPECT_EQ(t.lsf, s.lsf);
}

TEST_F(LineSpreadTest, MirrorFlag)
{
    // The set stores the x > 0 half: an x spread adds each ray's mirror image and is symmetric;
    // a y spread reports twice the table's peak.
    ray_set_mirror = true;
    rays({0.31, 0.8}, 1);
    LineSpread s;
    ASSERT_EQ(geo_line_spread(s, 0, -1, 1, 0, 41, 1, 201, true), 0);
    for (std::size_t i = 0; i < 41; ++i) EXPECT_NEAR(s.lsf[i], s.lsf[40 - i], 1e-9) << i;
    EXPECT_NEAR(s.ked[20], 0.5, 0.01);
    rays({0.3, 0.3});
    LineSpread y;
    ASSERT_EQ(geo_line_spread(y, 0, -1, 1, 0, 3, 0, 201, false), 0);
    EXPECT_NEAR(y.peak, 2 * 2, 1e-12);  // two rays in one bin, doubled
}

TEST_F(LineSpreadTest, RaysAtOnePointWithAUserWidth)
{
    // All rays at 0: the range is 0 and the bin step 1e-40. A smoothing width of 0.1 would be a
    // kernel of 1e39 bins; it is bounded by the bin count, and the spread is finite.
    rays({0, 0, 0});
    LineSpread s;
    ASSERT_EQ(geo_line_spread(s, 0, -0.1, 0.1, 0.1, 3, 0, 201, true), 0);
    for (double v : s.lsf) EXPECT_TRUE(std::isfinite(v));
    for (double v : s.ked) EXPECT_TRUE(std::isfinite(v));
    // A negative width is no smoothing; bins far beyond the limit are held to it.
    ASSERT_EQ(geo_line_spread(s, 0, 0, 0, -1, 3, 0, 2000000000, false), 0);
}

TEST_F(LineSpreadTest, DiffractionKnifeEdgeOfThePerfectMirror)
{
    mirror();
    const int n = 128, samples = 64, window = psf_window(0, n);
    std::vector<double> grid;
    double spacing, unit;
    ASSERT_EQ(diffraction_psf(grid, spacing, unit, false, 0, n, samples), 0);
    double cx, cy;
    psf_centroid(grid, cx, cy, n, window);
    for (int direction : {0, 1}) {
        LineSpread s;
        ASSERT_EQ(diff_line_spread(grid, s, spacing, cx, cy, -3 * spacing, 3 * spacing, 7, n, window, direction, true), 0);
        EXPECT_NEAR(s.ked[3], 0.5, 2e-3) << direction;
        EXPECT_NEAR(s.lsf[3], 1, 1e-3);
        // Symmetric about the centre, the knife edge rising.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s.lsf[std::size_t(i)], s.lsf[std::size_t(6 - i)], 1e-6);
            EXPECT_LT(s.ked[std::size_t(i)], s.ked[std::size_t(i) + 1]);
        }
    }
}

}  // namespace
}  // namespace vr
