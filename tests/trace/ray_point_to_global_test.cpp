// Points of traced rays into global coordinates, checked against the frame algebra written out
// with plain matrices: outside a coordinate break straight from the surface, inside one through
// the break's own rotation and origin in the frame of its reference surface.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/surface_frames.h"

namespace vr {
namespace {

using Mat = std::array<std::array<double, 3>, 3>;
using Vec = std::array<double, 3>;

Mat rotation(int axis, double degrees)
{
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    Mat m{};
    m[axis][axis] = 1;
    m[a][a] = c, m[a][b] = -s, m[b][a] = s, m[b][b] = c;
    return m;
}
Vec times(const Mat& m, const Vec& v, bool transposed = false)
{
    Vec r{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) r[i] += (transposed ? m[k][i] : m[i][k]) * v[k];
    return r;
}
Vec plus(Vec a, const Vec& b, double s = 1)
{
    for (int i = 0; i < 3; ++i) a[i] += s * b[i];
    return a;
}

struct Frame {
    Mat r;
    Vec t;
};

class RayPointToGlobal : public ::testing::Test {
protected:
    void SetUp() override
    {
        lens_services = LensServices{};
        lens_services.max_surfaces = 8;
        lens_services.max_wavelengths = 3;
        ASSERT_EQ(allocate_lens(), 0);
        lens.image_surface = 4;
        // Surface 1 decentered, 2 turned about y, 3 turned about x: made by hand, not by the
        // frame computation, so that only the conversions are under test.
        frames[1] = {rotation(2, 0), {0, 1, 0}};
        frames[2] = {rotation(1, 20), {1, 0, 5}};
        frames[3] = {rotation(0, 30), {0, 2, 10}};
        frames[4] = {rotation(2, 15), {0.5, -1, 20}};
        for (int s = 1; s <= 4; ++s) {
            SurfaceRecord& r = surface_table[s];
            for (int i = 0; i < 3; ++i) {
                for (int k = 0; k < 3; ++k) r.global_frame.row[i][k] = frames[s].r[i][k];
                r.global_frame.row[i][3] = frames[s].t[i];
            }
            r.frame_rotated = std::uint8_t(frame_is_rotated(r.global_frame));
        }
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
    }
    Vec global(int s, const Vec& p, bool point) const
    {
        return point ? plus(times(frames[s].r, p), frames[s].t) : times(frames[s].r, p);
    }
    Vec local(int s, const Vec& g, bool point) const
    {
        return times(frames[s].r, point ? plus(g, frames[s].t, -1) : g, true);
    }
    Vec convert(int surface, const Vec& p, const RayRecord& ray, bool point) const
    {
        double out[3];
        ray_point_to_global(p[0], p[1], p[2], surface_table[surface], out, surface, ray, point ? 1 : 0);
        return {out[0], out[1], out[2]};
    }
    Frame frames[5];
};

void expect_near(const Vec& a, const Vec& b)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
}

TEST_F(RayPointToGlobal, OutsideABreakStraightFromTheSurface)
{
    RayRecord ray{};
    const Vec p{0.3, -1.2, 0.05};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        expect_near(convert(s, p, ray, true), global(s, p, true));
        expect_near(convert(s, p, ray, false), global(s, p, false));
    }
    // A frame surface outside the lens counts as none.
    ray.frame_surface = 7;
    expect_near(convert(2, p, ray, true), global(2, p, true));
}

TEST_F(RayPointToGlobal, InsideABreakThroughItsReferenceSurface)
{
    ImageSpaceFrame b{};
    b.rotation_kind = 2;
    const Mat br = rotation(2, 90);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) b.rotation[i][k] = br[i][k];
    b.origin[0] = 0.25, b.origin[1] = -0.5, b.origin[2] = 2;
    const Vec bo{0.25, -0.5, 2};
    RayRecord ray{};
    ray.break_frame = &b;
    const Vec p{0.3, -1.2, 0.05};
    // Surface 1 as the reference surface too: its decenter must count once.
    for (int f : {1, 3}) {
        ray.frame_surface = std::int16_t(f);
        for (int s : {2, 4}) {
            SCOPED_TRACE(f * 10 + s);
            const Vec in_f = local(f, global(s, p, true), true);
            expect_near(convert(s, p, ray, true), global(f, plus(times(br, in_f), bo), true));
            const Vec dir_f = local(f, global(s, p, false), false);
            expect_near(convert(s, p, ray, false), global(f, times(br, dir_f), false));
        }
    }
    // A break turned about x only uses the y-z block; a break that does nothing changes nothing.
    b.rotation_kind = 1;
    const Mat bx = rotation(0, -40);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) b.rotation[i][k] = i == 0 || k == 0 ? 7.0 : bx[i][k];
    ray.frame_surface = 3;
    const Vec in3 = local(3, global(2, p, true), true);
    expect_near(convert(2, p, ray, true), global(3, plus(times(bx, in3), bo), true));
    b = ImageSpaceFrame{};
    expect_near(convert(4, p, ray, true), global(4, p, true));
}

}  // namespace
}  // namespace vr
