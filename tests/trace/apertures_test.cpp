// Aperture tests that the other trace tests leave out (the simple test with lettered apertures,
// quadrilaterals, degenerate ellipses) and the frame changes of a ray with its differential rays.
#include <vector>

#include "tests/trace/trace_fixture.h"

namespace vr {
namespace {

class ApertureShapes : public TraceFixture {
protected:
    std::vector<SpecialApertureEntry> entries;
    SpecialApertureEntry& add(int type, int action, int group, std::vector<double> xs,
                              std::vector<double> ys)
    {
        SpecialApertureEntry e{};
        e.type = static_cast<std::uint8_t>(type);
        e.action = static_cast<std::uint8_t>(action);
        e.group = static_cast<std::uint8_t>(group);
        // Boxes: (AX1, AX2) and (AY1, AY2); polygons: the corners.
        for (std::size_t i = 0; i < xs.size(); ++i) {
            e.values[4 + i] = xs[i];
            e.values[i] = ys[i];
        }
        if (type >= 3)
            e.orientation = (xs[2] - xs[0]) * (ys[1] - ys[0]) - (xs[1] - xs[0]) * (ys[2] - ys[0]) > 0;
        entries.push_back(e);
        return entries.back();
    }
    void attach()
    {
        surface_table[1].special_apertures = entries.data();
        surface_table[1].special_aperture_count = static_cast<std::int16_t>(entries.size());
    }
    void TearDown() override
    {
        surface_table[1].special_apertures = nullptr;
        surface_table[1].special_aperture_count = 0;
        TraceFixture::TearDown();
    }
};

TEST_F(ApertureShapes, QuadrilateralsAndDegenerateEllipses)
{
    // A parallelogram with corners (0,0) (4,0) (5,3) (1,3), entered both ways round.
    for (int order = 0; order < 2; ++order) {
        entries.clear();
        std::vector<double> xs = {0, 4, 5, 1}, ys = {0, 0, 3, 3};
        if (order) std::swap(xs[1], xs[3]), std::swap(ys[1], ys[3]);
        add(4, 4, 0, xs, ys);
        attach();
        struct Case {
            double x, y;
            int result;
        };
        // Inside; left of the slanted edge x = y/3; right of x = 4 + y/3; on an edge.
        const Case cases[] = {{2.5, 1.5, 0}, {0.2, 2, 4}, {4.8, 1, 4}, {4.5, 1.5, 0}, {2, 3, 0}};
        for (const Case& c : cases)
            EXPECT_EQ(classify_special_apertures(1, c.x, c.y), c.result)
                << order << ": " << c.x << "," << c.y;
    }
    // An ellipse with no width passes no point, not even its centre.
    entries.clear();
    add(1, 4, 0, {-1, -1}, {-2, 2});
    attach();
    EXPECT_EQ(classify_special_apertures(1, -1, 0), 4);
}

TEST_F(ApertureShapes, SimpleTestWithLetteredApertures)
{
    // Only clear apertures count, exactly at their edges; the first one of a group above 0
    // ends the test as inside.
    add(2, 2, 0, {-1, 1}, {-1, 1});         // an obscuration: ignored here
    add(2, 4, 0, {-1, 3}, {-2, 2});         // clear rectangle
    add(1, 4, 0, {-4, 4}, {-2, 2});         // clear ellipse
    attach();
    struct Case {
        double x, y;
        int result;
    };
    const Case cases[] = {{0, 0, 0},          {3, 0, 0},   {3.0000001, 0, -1},
                          {-1.5, 0, -1},      {2.9, 1.9, -1}, {1, 1.7, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(point_inside_apertures(1, c.x, c.y), c.result) << c.x << "," << c.y;
    // The margin of the classification accepts what the simple test refuses.
    EXPECT_EQ(classify_special_apertures(1, 3.0000001, 0), 0);
    // A clear aperture of group 1 ahead of the others: everything is inside.
    entries.insert(entries.begin(), entries[1]);
    entries[0].group = 1;
    attach();
    EXPECT_EQ(point_inside_apertures(1, 20, 20), 0);
}

// A general rotation about the y axis by 0.3 rad with a decenter, and the same operations
// written out with the matrix.
struct FrameCase {
    CoordinateRecord rec{};
    double R[3][3];
    FrameCase()
    {
        double a = 0.3, c = std::cos(a), s = std::sin(a);
        const double m[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) R[i][j] = rec.rotation[i][j] = m[i][j];
        rec.rotation_kind = 2;
        rec.decenter_x = 1;
        rec.decenter_y = 2;
        rec.decenter_z = 3;
    }
    void apply(const double v[3], double out[3]) const
    {
        for (int i = 0; i < 3; ++i) out[i] = R[i][0] * v[0] + R[i][1] * v[1] + R[i][2] * v[2];
    }
};

TEST(RayFrames, DecenterOrderAndDifferentialRays)
{
    FrameCase f;
    const double p[3] = {4, 5, 6}, d[3] = {0, 0.6, 0.8}, dd[3] = {1, 0, 0};
    const double dec[3] = {1, 2, 3};
    for (int mode : {1, -1, 0}) {
        for (int trace_mode : {int(kModePartials), int(kModeReference)}) {
            f.rec.decenter_mode = mode;
            RayRecord ray{};
            ray.x = p[0], ray.y = p[1], ray.z = p[2];
            ray.dir_k = d[0], ray.dir_l = d[1], ray.dir_m = d[2];
            ray.trace_mode = static_cast<std::uint8_t>(trace_mode);
            for (auto& row : differential_rays)
                for (int k = 0; k < 6; ++k) row[k] = dd[k % 3];
            enter_coordinate_frame(f.rec, ray, true);
            // Decenter first (DT 1), last (DT -1), or not at all (DT 0).
            double q[3], expect[3];
            for (int i = 0; i < 3; ++i) q[i] = p[i] - (mode > 0 ? dec[i] : 0);
            f.apply(q, expect);
            for (int i = 0; i < 3; ++i) expect[i] -= mode < 0 ? dec[i] : 0;
            EXPECT_NEAR(ray.x, expect[0], 1e-14) << mode;
            EXPECT_NEAR(ray.y, expect[1], 1e-14) << mode;
            EXPECT_NEAR(ray.z, expect[2], 1e-14) << mode;
            double rd[3], rdd[3];
            f.apply(d, rd);
            f.apply(dd, rdd);
            EXPECT_NEAR(ray.dir_k, rd[0], 1e-15);
            EXPECT_NEAR(ray.dir_m, rd[2], 1e-15);
            // The differential rays turn with the ray and are never shifted; the field pair
            // only in mode 6.
            int turned = trace_mode == kModeReference ? 4 : 2;
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 6; ++k)
                    EXPECT_NEAR(differential_rays[r][k], r < turned ? rdd[k % 3] : dd[k % 3], 1e-15)
                        << mode << " " << trace_mode << " " << r << " " << k;
            // Leaving turns back and adds the decenter whatever the order was.
            leave_coordinate_frame(f.rec, ray, false);
            for (int i = 0; i < 3; ++i) q[i] = expect[i];
            double back[3];
            for (int i = 0; i < 3; ++i)
                back[i] = f.R[0][i] * q[0] + f.R[1][i] * q[1] + f.R[2][i] * q[2] + dec[i];
            EXPECT_NEAR(ray.x, back[0], 1e-13);
            EXPECT_NEAR(ray.z, back[2], 1e-13);
        }
    }
}

TEST(RayFrames, TiltAboutAnOffsetOriginAndBends)
{
    // Tilts about a pivot: the origin offset is taken off before the turn; a bend only turns.
    FrameCase f;
    f.rec.decenter_mode = 0;
    f.rec.has_origin_offset = 1;
    f.rec.origin_offset[0] = 0.5;
    f.rec.origin_offset[2] = -2;
    RayRecord ray{};
    ray.x = 1, ray.y = 1, ray.z = 1;
    ray.dir_m = 1;
    enter_coordinate_frame(f.rec, ray, false);
    double q[3] = {0.5, 1, 3}, expect[3];
    f.apply(q, expect);
    EXPECT_NEAR(ray.x, expect[0], 1e-15);
    EXPECT_NEAR(ray.z, expect[2], 1e-15);
    RayRecord bent{};
    bent.x = 1, bent.y = 1, bent.z = 1;
    bent.dir_m = 1;
    apply_bend_rotation(f.rec, bent, false);
    double one[3] = {1, 1, 1}, turned[3];
    f.apply(one, turned);
    EXPECT_NEAR(bent.x, turned[0], 1e-15);
    EXPECT_NEAR(bent.z, turned[2], 1e-15);
    EXPECT_NEAR(bent.dir_k, f.R[0][2], 1e-15);
}

}  // namespace
}  // namespace vr
