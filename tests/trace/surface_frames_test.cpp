#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_alloc.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_records.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/surface_frames.h"

namespace {

using namespace vr;
using Mat = std::array<std::array<double, 3>, 3>;
using Vec = std::array<double, 3>;

constexpr double kRad = M_PI / 180.0;

Mat mul(const Mat& a, const Mat& b)
{
    Mat c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}
Mat transpose(const Mat& a)
{
    Mat t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = a[j][i];
    return t;
}
Vec apply(const Mat& a, const Vec& v)
{
    Vec r{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            r[i] += a[i][k] * v[k];
    return r;
}
Vec add(Vec a, const Vec& b, double s = 1.0)
{
    for (int i = 0; i < 3; ++i)
        a[i] += s * b[i];
    return a;
}
Mat rx(double deg)
{
    const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
Mat ry(double deg)
{
    const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Mat rz(double deg)
{
    const double c = std::cos(deg * kRad), s = std::sin(deg * kRad);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
const Mat kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

Mat rotation_of(const SurfaceFrame& f)
{
    Mat m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = f.row[i][j];
    return m;
}
Vec origin_of(const SurfaceFrame& f)
{
    return {f.row[0][3], f.row[1][3], f.row[2][3]};
}

void expect_mat(const Mat& got, const Mat& want, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(got[i][j], want[i][j], tol) << "element " << i << j;
}
void expect_vec(const Vec& got, const Vec& want, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// A lens of ten surfaces in memory; records made the way the lens data code makes them, and
// prepared the way lens setup prepares them before the frames are computed.
class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        lens_services = LensServices{};
        lens_services.max_surfaces = 12;
        ASSERT_EQ(allocate_lens(), 0);
        new_lens();
        lens.image_surface = 6;
        const double th[] = {100, 5, 3, 20, 4, 30, 2};
        for (int i = 0; i <= 6; ++i)
            surface_table[i].thickness = th[i];
    }
    void TearDown() override
    {
        release_lens();
        lens_services = LensServices{};
    }
    static CoordinateRecord* new_record()
    {
        auto* c = static_cast<CoordinateRecord*>(alloc_array(1, sizeof(CoordinateRecord)));
        std::memset(c, 0, sizeof *c);
        return c;
    }
    static CoordinateRecord& coords(int s, double dx, double dy, double dz, double a, double b,
                                    double c, int order = 1)
    {
        SurfaceRecord& r = surface_table[s];
        if (!r.coordinates) {
            r.coordinates = new_record();
            reset_coordinate_record(s);
        }
        CoordinateRecord& k = *r.coordinates;
        k.decenter_x = dx;
        k.decenter_y = dy;
        k.decenter_z = dz;
        k.tilt_a = a;
        k.tilt_b = b;
        k.tilt_c = c;
        k.decenter_mode = order;
        return k;
    }
    static CoordinateRecord& link(CoordinateRecord*& field, int target)
    {
        field = new_record();
        field->link_surface = static_cast<std::int16_t>(target);
        field->decenter_mode = 1;
        return *field;
    }
    // Tilt matrices, identity completion and pivot offsets, then the frames.
    static void setup()
    {
        for (int s = 0; s <= lens.image_surface; ++s) {
            SurfaceRecord& r = surface_table[s];
            if (!r.coordinates)
                continue;
            CoordinateRecord& c = *r.coordinates;
            if (c.decenter_mode == 0)
                c.decenter_mode = 1;
            double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            c.rotation_kind = static_cast<std::uint8_t>(
                tilt_matrix(c.tilt_a, c.tilt_b, c.tilt_c, m, r.bend ? 0 : c.decenter_mode));
            std::memcpy(c.rotation, m, sizeof m);
            const double to[3] = {c.tilt_origin_x, c.tilt_origin_y, c.tilt_origin_z};
            c.has_origin_offset = 0;
            for (int i = 0; i < 3; ++i) {
                c.origin_offset[i] = to[i];
                for (int k = 0; k < 3; ++k)
                    c.origin_offset[i] -= m[k][i] * to[k];  // (I - M') to
                if (c.rotation_kind != 0 && std::fabs(c.origin_offset[i]) > 1e-40)
                    c.has_origin_offset = 1;
            }
        }
        global_frames_valid = 0;
        compute_global_coordinates(0);
    }
    static const SurfaceFrame& frame(int s) { return surface_table[s].global_frame; }
};

}  // namespace

TEST_F(Frames, PlainLensStacksItsThicknesses)
{
    setup();
    EXPECT_EQ(global_frames_valid, 1);
    const double z[] = {-100, 0, 5, 8, 28, 32, 32 + 30 + 2};
    for (int s = 0; s <= 6; ++s) {
        SCOPED_TRACE(s);
        expect_mat(rotation_of(frame(s)), kIdentity, 0);
        expect_vec(origin_of(frame(s)), {0, 0, z[s]}, 0);
        EXPECT_EQ(surface_table[s].frame_rotated, 0);
    }
}

TEST_F(Frames, DecentersAndTiltsCarryOnToTheFollowingSurfaces)
{
    struct Case {
        double dx, dy, dz, a, b, c;
        int order;
    };
    for (const Case& k : {Case{0, 0, 0, 30, 0, 0, 1}, Case{0.5, -1, 0.2, 10, -20, 35, 1},
                          Case{0.5, -1, 0.2, 10, -20, 35, -1}, Case{0, 1, 0, 90, 0, 0, -1},
                          Case{2, 0, 0, 0, 0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " " << k.c << " order " << k.order);
        coords(2, k.dx, k.dy, k.dz, k.a, k.b, k.c, k.order);
        setup();
        // Decenter then tilt: R = (Rz(-c) Ry(b) Rx(a))', vertex at the decenter; tilt then
        // decenter: R = (Rx(a) Ry(b) Rz(-c))', vertex at R times the decenter.
        const Mat m = k.order > 0 ? mul(mul(rz(-k.c), ry(k.b)), rx(k.a)) : mul(mul(rx(k.a), ry(k.b)), rz(-k.c));
        const Mat r = transpose(m);
        const Vec dc = {k.dx, k.dy, k.dz};
        const Vec vertex = add(k.order > 0 ? dc : apply(r, dc), {0, 0, 5});
        expect_mat(rotation_of(frame(2)), r);
        expect_vec(origin_of(frame(2)), vertex);
        EXPECT_EQ(surface_table[2].frame_rotated, k.a != 0 || k.b != 0 || k.c != 0);
        // The next surface lies the thickness further along the surface's own axis.
        expect_mat(rotation_of(frame(3)), r);
        expect_vec(origin_of(frame(3)), add(vertex, {r[0][2], r[1][2], r[2][2]}, 3));
    }
    // A tilt of 30 degrees about x alone turns the axis to (0, sin 30, cos 30).
    coords(2, 0, 0, 0, 30, 0, 0);
    setup();
    EXPECT_EQ(surface_table[2].coordinates->rotation_kind, 1);
    expect_vec({frame(2).row[0][2], frame(2).row[1][2], frame(2).row[2][2]}, {0, 0.5, std::sqrt(0.75)});
    // Tilt then decenter with DCY = 1 and TLA = 90 moves the vertex to (0, 0, -1).
    coords(2, 0, 1, 0, 90, 0, 0, -1);
    setup();
    expect_vec(origin_of(frame(2)), {0, 0, 5 - 1});
}

TEST_F(Frames, TiltAboutAPivotKeepsThePivotInPlace)
{
    CoordinateRecord& c = coords(2, 0, 0, 0, 25, -10, 0);
    c.tilt_origin_x = 1;
    c.tilt_origin_y = 2;
    c.tilt_origin_z = 7;
    setup();
    // The local point TO maps to vertex + TO, as if the surface had turned about it.
    double out[3];
    const double to[3] = {1, 2, 7};
    surface_point_to_global(to, surface_table[2], out);
    expect_vec({out[0], out[1], out[2]}, {1, 2, 12});
}

TEST_F(Frames, ATiltFollowedByItsInverseRestoresTheAxis)
{
    coords(2, 0.4, -0.3, 0, 12, -31, 47, 1);
    coords(3, -0.4, 0.3, 0, -12, 31, -47, -1);
    surface_table[2].thickness = 0;
    setup();
    expect_mat(rotation_of(frame(3)), kIdentity);
    expect_vec(origin_of(frame(3)), {0, 0, 5});
    expect_vec(origin_of(frame(4)), {0, 0, 25});
    EXPECT_EQ(surface_table[3].frame_rotated, 0);

    // The frame algebra agrees: a^-1 o (a o b) = b.
    SurfaceFrame ab, back;
    compose_frames(frame(2), frame(4), ab);
    relative_frame(frame(2), ab, back);
    expect_mat(rotation_of(back), rotation_of(frame(4)));
    expect_vec(origin_of(back), origin_of(frame(4)));
}

TEST_F(Frames, ReturnCoordinatesAndGlobalReferences)
{
    // A surface returning to itself: its own frame is decentered and tilted, the next one is
    // placed as if that had not been there.
    coords(2, 0, 1.5, 0, 20, 0, 0);
    link(surface_table[2].return_link, 2);
    setup();
    expect_vec(origin_of(frame(2)), {0, 1.5, 5});
    expect_mat(rotation_of(frame(3)), kIdentity);
    expect_vec(origin_of(frame(3)), {0, 0, 8});

    // Returning to an earlier surface: the following surface is placed from that one.
    free_memory(surface_table[2].return_link);
    surface_table[2].return_link = nullptr;
    link(surface_table[3].return_link, 1);
    setup();
    expect_vec(origin_of(frame(4)), {0, 0, 20});  // surface 1 plus the thickness of surface 3
    // With last > 0 the link record is made to hold where the next system lies relative to
    // the surface returned to (here, surface 3 relative to surface 1).
    compute_global_coordinates(3);
    EXPECT_EQ(global_frames_valid, 0);
    const CoordinateRecord& rco = *surface_table[3].return_link;
    SurfaceFrame q;
    relative_frame(frame(1), frame(3), q);
    EXPECT_NEAR(rco.decenter_y, q.row[1][3], 1e-12);
    EXPECT_NEAR(rco.decenter_z, q.row[2][3], 1e-12);
    EXPECT_NEAR(rco.rotation[1][2], q.row[2][1], 1e-12);  // the record holds M = R'
    EXPECT_EQ(rco.rotation_kind, 1);

    // A global reference: surface 4 placed by its own decenter from surface 1, whatever the
    // thicknesses before it.
    free_memory(surface_table[3].return_link);
    surface_table[3].return_link = nullptr;
    free_memory(surface_table[2].coordinates);
    surface_table[2].coordinates = nullptr;
    coords(4, 0, 0, 40, 0, 0, 0);
    link(surface_table[4].global_link, 1);
    setup();
    expect_vec(origin_of(frame(4)), {0, 0, 40});
    expect_vec(origin_of(frame(5)), {0, 0, 44});
    compute_global_coordinates(5);
    const CoordinateRecord& gc = *surface_table[4].global_link;
    EXPECT_NEAR(gc.decenter_z, 28.0, 1e-12);  // where surface 4 would be without the link
    EXPECT_EQ(gc.rotation_kind, 0);
}

TEST_F(Frames, BendAfterAFoldMirror)
{
    coords(2, 0, 0, 0, 45, 0, 0);
    surface_table[2].bend = 1;
    setup();
    EXPECT_EQ(surface_table[2].coordinates->tilt_c, 0.0);
    // The mirror's axis is turned 45 degrees, the following axis 90 degrees.
    expect_vec({frame(3).row[0][2], frame(3).row[1][2], frame(3).row[2][2]}, {0, 1, 0});
    expect_vec(origin_of(frame(3)), {0, 3, 5});

    // A compound fold: the twist is derived so that the folded axis does not roll.
    coords(2, 0, 0, 0, 30, 40, 99);
    setup();
    const double tlc = surface_table[2].coordinates->tilt_c;
    EXPECT_NE(tlc, 99.0);
    // No roll: a turn about an axis in the x-y plane, whose x-y block is symmetric.
    const auto& rm = surface_table[2].coordinates->rotation;
    EXPECT_NEAR(rm[0][1], rm[1][0], 1e-15);
    EXPECT_GT(std::fabs(rm[0][1]), 0.1);
    double a = 30, b = 40, c = tlc, m[3][3];
    ASSERT_EQ(tilt_matrix(a, b, c, m, 1), 2);
    // (the twist written back is rounded to ten digits)
    expect_mat(rotation_of(frame(2)), transpose({{{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]},
                                                  {m[2][0], m[2][1], m[2][2]}}}), 1e-9);
}

TEST_F(Frames, NonSequentialGroupMembersAreReferredToTheGroupStart)
{
    surface_table[2].group_kind = kGroupNonSequential;
    surface_table[2].group_position = 1;
    surface_table[3].group_position = 2;
    surface_table[4].group_position = 2;
    surface_table[5].group_position = 3;
    coords(3, 0, 0, 7, 0, 0, 0);
    coords(4, 0, 2, 1, 0, 0, 0);
    setup();
    expect_vec(origin_of(frame(3)), {0, 0, 5 + 7});
    expect_vec(origin_of(frame(4)), {0, 2, 5 + 1});
    expect_vec(origin_of(frame(5)), {0, 0, 5 + 3});  // the first surface's thickness on
}

TEST_F(Frames, SkipLinksAndSavedBaseFrames)
{
    // The surface with the link and those up to its target are passed over, and keep the
    // frames they had; the target follows the surface before the link.
    surface_table[2].skip_to_surface = 4;
    surface_table[2].global_frame.row[0][3] = 66;
    surface_table[3].global_frame.row[0][3] = 77;
    setup();
    expect_vec(origin_of(frame(4)), {0, 0, 5});
    expect_vec(origin_of(frame(5)), {0, 0, 9});
    EXPECT_EQ(surface_table[2].global_frame.row[0][3], 66);
    EXPECT_EQ(surface_table[3].global_frame.row[0][3], 77);

    // A link back to an earlier surface is not followed (it would never end).
    surface_table[2].skip_to_surface = 0;
    surface_table[4].skip_to_surface = 2;
    setup();
    EXPECT_EQ(global_frames_valid, 1);
    expect_vec(origin_of(frame(5)), {0, 0, 32});
    surface_table[4].skip_to_surface = 0;

    // BCR keeps the frame a surface had before its decenter, for a return to it.
    CoordinateRecord& c = coords(3, 0, 3, 0, 0, 0, 0);
    c.bcr = 1;
    link(surface_table[4].return_link, 3);
    setup();
    expect_vec(origin_of(frame(3)), {0, 3, 8});
    expect_vec(origin_of(frame(5)), {0, 0, 8 + 4});
    c.bcr = 0;
    setup();
    expect_vec(origin_of(frame(5)), {0, 3, 8 + 4});
}

TEST_F(Frames, ValidFramesAreNotRecomputed)
{
    setup();
    surface_table[1].thickness = 50;
    compute_global_coordinates(0);
    expect_vec(origin_of(frame(2)), {0, 0, 5});
    global_frames_valid = 0;
    compute_global_coordinates(0);
    expect_vec(origin_of(frame(2)), {0, 0, 50});
}

TEST_F(Frames, RebasingKeepsTheSurfaceInPlace)
{
    struct Case {
        double dx, dy, dz, a, b, c;
        int order;
        int target;
    };
    for (const Case& k : {Case{0.3, -0.2, 0.1, 12, -8, 25, 1, 0}, Case{1, 2, 0.5, -40, 33, -70, -1, 0},
                          Case{0.3, -0.2, 0.1, 12, -8, 25, 1, 1}, Case{0, 0, 0, 0, 90, 0, 1, 0},
                          Case{0, 0.7, 0, 10, -90, 0, -1, 0}, Case{0, 0, 0, 160, 10, 0, 1, 2},
                          Case{0, 0, 0, 20, 90, 30, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " " << k.c << " target " << k.target);
        TearDown();
        SetUp();
        coords(2, 0.1, 0.2, 0, 5, 6, 0);  // something before it, so that the reference turns
        CoordinateRecord& c = coords(3, k.dx, k.dy, k.dz, k.a, k.b, k.c, k.order);
        c.tilt_origin_y = 0.5;
        setup();
        const SurfaceFrame before = frame(3);
        if (k.target != 0)
            link(surface_table[3].global_link, k.target);
        rebase_surface_decenter(3, k.target);
        EXPECT_EQ(c.decenter_mode, 1);
        EXPECT_EQ(c.rotation_kind, 0);
        EXPECT_EQ(c.tilt_origin_y, 0.0);
        setup();
        expect_mat(rotation_of(frame(3)), rotation_of(before), 1e-10);
        expect_vec(origin_of(frame(3)), origin_of(before), 1e-10);
    }
}

TEST_F(Frames, RebasingAfterASurfaceThatReturnsToItself)
{
    // Surface 2 is decentered for itself alone; surface 3 follows its undecentered frame.
    coords(2, 0, 2, 0, 15, 0, 0);
    link(surface_table[2].return_link, 2);
    coords(3, 0.5, 0, 0, 0, 10, 0);
    setup();
    const SurfaceFrame before = frame(3);
    rebase_surface_decenter(3, 0);
    setup();
    expect_mat(rotation_of(frame(3)), rotation_of(before), 1e-10);
    expect_vec(origin_of(frame(3)), origin_of(before), 1e-10);
}

TEST_F(Frames, RebasingGivesBackTheAnglesItWasBuiltFrom)
{
    for (auto [a, b, c] : {std::array{12.5, -8.0, 25.0}, {-100.0, 45.0, 170.0}, {0.0, 30.0, -60.0}}) {
        coords(3, 0.3, -0.2, 1.5, a, b, c);
        setup();
        rebase_surface_decenter(3, 0);
        const CoordinateRecord& r = *surface_table[3].coordinates;
        EXPECT_NEAR(r.tilt_a, a, 1e-9);
        EXPECT_NEAR(r.tilt_b, b, 1e-9);
        EXPECT_NEAR(r.tilt_c, c, 1e-9);
        EXPECT_NEAR(r.decenter_x, 0.3, 1e-12);
        EXPECT_NEAR(r.decenter_y, -0.2, 1e-12);
        EXPECT_EQ(r.decenter_z, 0.0);
        EXPECT_NEAR(surface_table[2].thickness, 3 + 1.5, 1e-12);
        surface_table[2].thickness = 3;
    }
    // Exactly +-90 degrees about y: TLB keeps its sign, the twist goes into TLA.
    for (auto [a, b, c, want_a] : {std::array{20.0, 90.0, 0.0, 20.0}, {-35.0, -90.0, 0.0, -35.0},
                                   {20.0, 90.0, 30.0, 50.0}, {20.0, -90.0, 30.0, -10.0}}) {
        SCOPED_TRACE(testing::Message() << a << " " << b << " " << c);
        coords(3, 0, 0, 0, a, b, c);
        setup();
        rebase_surface_decenter(3, 0);
        const CoordinateRecord& r = *surface_table[3].coordinates;
        EXPECT_EQ(r.tilt_b, b);
        EXPECT_EQ(r.tilt_c, 0.0);
        EXPECT_NEAR(r.tilt_a, want_a, 1e-9);
    }
    // Surface numbers outside the lens change nothing.
    rebase_surface_decenter(0, 0);
    rebase_surface_decenter(9, 0);
    rebase_surface_decenter(3, 40);
}

TEST(Tilts, MatrixFollowsTheRotationProducts)
{
    for (auto [a, b, c] : {std::array{30.0, 0.0, 0.0}, {10.0, 20.0, 30.0}, {-75.0, 12.0, -140.0}, {0.0, 0.0, 45.0}}) {
        for (int mode : {1, -1}) {
            SCOPED_TRACE(testing::Message() << a << " " << b << " " << c << " mode " << mode);
            double ta = a, tb = b, tc = c, m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            const int kind = tilt_matrix(ta, tb, tc, m, mode);
            EXPECT_EQ(kind, b == 0 && c == 0 ? 1 : 2);
            const Mat want = mode > 0 ? mul(mul(rz(-c), ry(b)), rx(a)) : mul(mul(rx(a), ry(b)), rz(-c));
            expect_mat({{{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}}},
                       want, 1e-15);
            EXPECT_EQ(tc, c);
        }
    }
    double a = 0, b = 0, c = 0, m[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_EQ(tilt_matrix(a, b, c, m, 1), 0);
    EXPECT_EQ(m[1][1], 7);  // nothing written
    // A bend derives the twist and writes it back; a pure fold about x has none.
    a = 45;
    c = 12;
    EXPECT_EQ(tilt_matrix(a, b, c, m, 0), 1);
    EXPECT_EQ(c, 0.0);
}

TEST(Tilts, DegreesFromSineAndCosine)
{
    struct Case {
        double s, c, deg;
    } cases[] = {{0, -1, 180}, {1e-11, 1, 0}, {1, 0, 90}, {-1, 0, -90}, {0.5, std::sqrt(0.75), 30},
                 {std::sin(123.4567 * kRad), std::cos(123.4567 * kRad), 123.4567},
                 {-std::sin(170 * kRad), std::cos(170 * kRad), -170}, {-0.0, -1, 180}};
    for (const Case& k : cases)
        EXPECT_DOUBLE_EQ(degrees_from_sin_cos(k.s, k.c), k.deg) << k.s << " " << k.c;
    // Ten significant digits.
    EXPECT_EQ(degrees_from_sin_cos(std::sin(1.0), std::cos(1.0)), 57.29577951);
}

TEST(Tilts, DirectionsToTiltsAndFrames)
{
    const double r = 1 / std::sqrt(3.0);
    for (Vec d : {Vec{0, 0, 1}, Vec{0.6, 0, 0.8}, Vec{0, -0.6, 0.8}, Vec{r, -r, r}, Vec{-0.3, 0.4, -std::sqrt(0.75)},
                  Vec{1, 0, 0}, Vec{-1, 0, 0}, Vec{0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << d[0] << " " << d[1] << " " << d[2]);
        double a = 0, b = 0, c = 0, m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        direction_to_tilts(d[0], d[1], d[2], &a, &b);
        tilt_matrix(a, b, c, m, 1);
        expect_vec({m[2][0], m[2][1], m[2][2]}, d, 1e-9);  // the surface's z axis

        double f[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        frame_rotation_from_direction(d[0], d[1], d[2], f);
        const Mat fm = {{{f[0][0], f[0][1], f[0][2]}, {f[1][0], f[1][1], f[1][2]}, {f[2][0], f[2][1], f[2][2]}}};
        expect_vec({f[2][0], f[2][1], f[2][2]}, d, 1e-15);
        expect_mat(mul(fm, transpose(fm)), kIdentity, 1e-15);
    }
    double a = 5, b = 5;
    direction_to_tilts(0, 0, -1, &a, &b);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    double f[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    EXPECT_EQ(frame_rotation_from_direction(0, 0, 1, f), 0);
    EXPECT_EQ(f[0][0], 9);
    EXPECT_EQ(frame_rotation_from_direction(0, 0.6, 0.8, f), 1);
    EXPECT_EQ(f[0][0], 9);
    EXPECT_EQ(frame_rotation_from_direction(0.6, 0, 0.8, f), 2);
}

TEST_F(Frames, TransformsBetweenSurfaceSystems)
{
    coords(1, 0.5, -0.25, 0, 0, 0, 0);
    coords(3, 0, 1, 0, 20, -15, 10);
    setup();
    const Mat r3 = rotation_of(frame(3));
    const Vec t3 = origin_of(frame(3));
    const double p[3] = {0.3, -1.2, 0.05};
    double g[3], d[3];
    surface_point_to_global(p, surface_table[3], g);
    expect_vec({g[0], g[1], g[2]}, add(apply(r3, {p[0], p[1], p[2]}), t3));
    surface_direction_to_global(p[0], p[1], p[2], surface_table[3], d);
    expect_vec({d[0], d[1], d[2]}, apply(r3, {p[0], p[1], p[2]}));
    double xyz[3];
    surface_xyz_to_global(p[0], p[1], p[2], surface_table[3], xyz);
    expect_vec({xyz[0], xyz[1], xyz[2]}, {g[0], g[1], g[2]}, 0);

    // Into global coordinates, even though surface 1 is decentered.
    double v[3] = {p[0], p[1], p[2]};
    transform_between_surfaces(v, 3, 1, 1);
    expect_vec({v[0], v[1], v[2]}, {g[0], g[1], g[2]});
    // From surface 3 into surface 5's system and back through global coordinates.
    double w[3] = {p[0], p[1], p[2]};
    transform_between_surfaces(w, 3, 5, 1);
    double back[3];
    surface_point_to_global(w, surface_table[5], back);
    expect_vec({back[0], back[1], back[2]}, {g[0], g[1], g[2]});
    // Directions ignore the origins.
    double u[3] = {p[0], p[1], p[2]};
    surface_vector_to_global(u, 3, 0);
    expect_vec({u[0], u[1], u[2]}, {d[0], d[1], d[2]});
    // Surfaces outside the lens leave the vector alone.
    for (auto [from, to] : {std::pair{-1, 3}, {7, 3}, {3, 7}, {3, 300}}) {
        double x[3] = {1, 2, 3};
        transform_between_surfaces(x, from, to, 1);
        EXPECT_EQ(x[0], 1);
        EXPECT_EQ(x[2], 3);
    }
    double x[3] = {1, 2, 3};
    surface_vector_to_global(x, 7, 1);
    EXPECT_EQ(x[1], 2);
    const double mm[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
    matrix_times_vector(x, mm, x);
    expect_vec({x[0], x[1], x[2]}, {2, -1, 6}, 0);
}
