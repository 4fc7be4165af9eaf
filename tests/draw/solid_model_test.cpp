// The solid model and its renderers: face and vertex counts of small models worked by hand, the
// hidden edges of cut faces and plates, the DXF face blocks read back by ezdxf with their corners
// on the surfaces, the hidden-line clipping of hand-made meshes whose visible lines the test
// predicts, the full model and the refused buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/gl_scenes.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_windows.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/player.h"
#include "platform/raster.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/lens_data.h"
#include "platform/files.h"
#include "tests/draw/dxf_reader.h"
#include "tests/draw/display_records.h"
#include "tests/files/program_road.h"

namespace vr {
namespace {

double sphere_sag(double c, double r) { return c * r * r / (1 + std::sqrt(1 - c * c * r * r)); }

// The 3DFACE corners and the comments of a DXF file, read from its text.
struct RawFaces {
    std::vector<std::string> comments;
    std::vector<std::array<std::array<double, 3>, 4>> faces;
    std::vector<std::string> layers;
};

RawFaces raw_faces(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t p = 0, q; p < text.size(); p = q + 2) {
        q = text.find("\r\n", p);
        if (q == std::string::npos) break;
        lines.push_back(text.substr(p, q - p));
    }
    RawFaces r;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (lines[i] == "999") r.comments.push_back(lines[i + 1]);
        if (lines[i] != "  0" || lines[i + 1] != "3DFACE") continue;
        std::array<std::array<double, 3>, 4> f{};
        std::size_t j = i + 2;
        for (; j + 1 < lines.size() && lines[j] != "  0" && lines[j] != "999"; j += 2) {
            const int code = std::atoi(lines[j].c_str());
            if (code == 8) r.layers.push_back(lines[j + 1]);
            if (code >= 10 && code <= 33) f[std::size_t(code % 10)][std::size_t(code / 10 - 1)] = std::atof(lines[j + 1].c_str());
        }
        r.faces.push_back(f);
        i = j - 2;
    }
    return r;
}

class SolidModel : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        free_mesh_buffers();
        set_pref_string(82, folder.c_str());
    }
    void TearDown() override
    {
        for (int s = 0; s <= lens.image_surface; ++s) surface_table[s].boundary = nullptr;
        free_mesh_buffers();
        free_render_buffers();
        ProgramRoad::TearDown();
    }
    // A singlet of radii r1, r2 (0: plane), thickness 5 and semi-apertures a1, a2.
    void singlet(const char* r1, const char* r2, const char* a1, const char* a2)
    {
        auto radius = [](const char* r) { return std::string(r) == "0" ? std::string("cv 0") : std::string("rd ") + r; };
        run_all({"len new \"S\"", "ebr 2", "nxt", radius(r1), "th 5", std::string("ap ") + a1, "gla tab 1.5 1.5 1.5",
                 "nxt", radius(r2), std::string("ap ") + a2, "th 20", "nxt", "end 3", "dlnr 0 0", "dlnr 2 0"});
        take_output();
    }
    RawFaces export_hidden(const std::string& name)
    {
        EXPECT_EQ(run("export_dxf hidden none 0 0 0 \"" + name + "\""), 0) << take_output();
        return raw_faces(pf::read_file(folder + "/" + name).value_or(""));
    }
};

// Counts worked by hand with DLRI 3 and DLSP 4 (3 rings, 4 steps a quarter): three quarters
// (sectors 0..27) give S = 12 spokes steps and 13 spokes, a full circle S = 16 and 17.
// A ring set is 1 + spokes x (rings + step) vertices; an element has S m faces per surface, S side
// quads and, when partial, max(mA, mB) cut faces along each of the two end spokes.
TEST_F(SolidModel, FaceAndVertexCountsOfSmallModels)
{
    struct Case {
        const char *name, *r1, *r2, *a1, *a2, *portion;
        int vertices, faces;
    };
    const Case cases[] = {
        // 2 x (1 + 13 x 3) vertices; 36 + 36 + 12 + 2 x 3 faces.
        {"plate", "0", "0", "10", "10", "three_quarters", 80, 90},
        {"singlet", "100", "-100", "10", "10", "three_quarters", 80, 90},
        // Full circle: 2 x (1 + 17 x 3); 48 + 48 + 16, no cut faces.
        {"plate full", "0", "0", "10", "10", "full", 104, 112},
        // The back surface is smaller: it steps out to the front's rim (4 vertices a spoke):
        // 1 + 13 x 3 + 1 + 13 x 4; 36 + 48 + 12 + 2 x 4.
        {"aperture step", "100", "-100", "10", "8", "three_quarters", 93, 104},
        // Half (sectors 0..18): S = 8; 2 x (1 + 9 x 3); 24 + 24 + 8 + 2 x 3.
        {"half", "100", "-100", "10", "10", "half", 56, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        singlet(c.r1, c.r2, c.a1, c.a2);
        ASSERT_EQ(run(std::string("dlap ") + c.portion), 0);
        const RawFaces r = export_hidden("count.dxf");
        EXPECT_EQ(facet_model.vertex_count, c.vertices);
        EXPECT_EQ(facet_model.face_count, c.faces);
        EXPECT_EQ(int(r.faces.size()), c.faces);
        // One block for the element.
        EXPECT_NE(std::find(r.comments.begin(), r.comments.end(), "Surface Range: 1 to 2"), r.comments.end());
    }
}

TEST_F(SolidModel, MirrorIsStoredTwiceTheSecondTimeReversed)
{
    run_all({"len new", "ebr 2", "nxt", "rd -100", "gla reflect", "ap 10", "th -50", "nxt", "end 2", "dlnr 0 0",
             "dlnr 2 0"});
    export_hidden("mirror.dxf");
    // 1 + 13 x 3 vertices; 36 faces and the same 36 seen from behind.
    ASSERT_EQ(facet_model.vertex_count, 40);
    ASSERT_EQ(facet_model.face_count, 72);
    for (int f = 0; f < 36; ++f) {
        const int* a = facet_model.face(f);
        const int* b = facet_model.face(f + 36);
        std::vector<int> va, vb;
        for (int k = 0; k < 4; ++k) va.push_back(corner_vertex(a[k])), vb.push_back(corner_vertex(b[k]));
        if (va[2] == va[3]) {
            // (w, x, c, c) seen from behind is (x, w, c, c).
            EXPECT_EQ(vb, (std::vector<int>{va[1], va[0], va[2], va[2]})) << f;
        } else {
            EXPECT_EQ(vb, (std::vector<int>{va[3], va[2], va[1], va[0]})) << f;
        }
    }
}

// Automatic rings (DLRI 0) on a lone mirror: floor(2.1 |r c|) + 3 with r = sqrt(2) x aperture,
// and 4 steps a quarter below 5 rings, else rings - 1 raised to an even number. Worked by hand:
// R 1000, ap 10: 2.1 x 0.0141 -> 3 rings; R 20, ap 10: 2.1 x 0.707 = 1.48 -> 4; R 11, ap 8:
// 2.1 x 1.029 = 2.16 -> 5 rings and 4 steps. Three quarters: 13 spokes, 12 steps; a lone
// surface has 12 n faces and the same seen from behind.
TEST_F(SolidModel, AutomaticRingsAndSpokes)
{
    struct Case {
        const char *radius, *aperture;
        int vertices, faces;
    };
    const Case cases[] = {
        {"1000", "10", 1 + 13 * 3, 2 * 12 * 3},
        {"20", "10", 1 + 13 * 4, 2 * 12 * 4},
        {"11", "8", 1 + 13 * 5, 2 * 12 * 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        run_all({"len new", "ebr 2", "nxt", std::string("rd ") + c.radius, "gla reflect",
                 std::string("ap ") + c.aperture, "th -50", "nxt", "end 2", "dlnr 0 0", "dlnr 2 0", "dlri 0",
                 "dlsp 0"});
        export_hidden("auto.dxf");
        EXPECT_EQ(facet_model.vertex_count, c.vertices);
        EXPECT_EQ(facet_model.face_count, c.faces);
    }
    // Six steps a quarter asked for: 27 x 6 / 9 = 18 steps, 19 spokes of 3 rings.
    ASSERT_EQ(run("dlri 3"), 0);
    ASSERT_EQ(run("dlsp 5"), 0);
    export_hidden("auto.dxf");
    EXPECT_EQ(facet_model.vertex_count, 1 + 19 * 3);
    EXPECT_EQ(facet_model.face_count, 2 * 18 * 3);
}

// The cut faces along the first and last spoke show the two profiles and the rim line on the cut;
// the lines across the cut (the axis and the rings between the surfaces) stay hidden.
TEST_F(SolidModel, CutFacesHideTheirInnerJoiningEdges)
{
    singlet("100", "-100", "10", "10");
    export_hidden("cut.dxf");
    ASSERT_EQ(facet_model.face_count, 90);
    // Faces 84..86 lie on spoke 0, 87..89 on the last spoke (rings 0-1, 1-2, 2-3).
    int visible_joins = 0, hidden_joins = 0;
    for (int f = 84; f < 90; ++f) {
        const int* c = facet_model.face(f);
        for (int j = 0; j < 4; ++j) {
            const int from = corner_vertex(c[j]), to = corner_vertex(c[(j + 1) % 4]);
            if (from == to) continue;
            const bool across = (from < 40) != (to < 40);  // vertices 0..39 are the front surface
            if (!across) {
                EXPECT_FALSE(corner_hidden(c[(j + 1) % 4])) << "profile edge of face " << f;
                continue;
            }
            (corner_hidden(c[(j + 1) % 4]) ? hidden_joins : visible_joins) += 1;
            if (!corner_hidden(c[(j + 1) % 4])) {
                // The visible join is the rim line: both ends on the outermost ring.
                EXPECT_NEAR(std::hypot(facet_model.vertex(from)[0], facet_model.vertex(from)[1]), 10, 1e-12);
                EXPECT_NEAR(std::hypot(facet_model.vertex(to)[0], facet_model.vertex(to)[1]), 10, 1e-12);
            }
        }
    }
    EXPECT_EQ(visible_joins, 2);
    EXPECT_EQ(hidden_joins, 10);
}

// A hole in the front surface: its plate is 0.01 thick about the surface, 1 + 13 x 3 vertices
// each side, 36 faces each side; inside the plate only the outer ring and the radial edges of
// the end spokes are drawn.
TEST_F(SolidModel, InnerApertureBecomesAThinDoublePlate)
{
    run_all({"len new", "ebr 2", "nxt", "rd 100", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "apn 1", "atp a 1", "aac a 1",
             "ay1 a -2", "ay2 a 2", "ax1 a -2", "ax2 a 2", "nxt", "rd -100", "ap 10", "th 20", "nxt", "end 3",
             "dlnr 0 0", "dlnr 2 0"});
    take_output();
    const RawFaces r = export_hidden("hole.dxf");
    ASSERT_EQ(facet_model.vertex_count, 80 + 40 + 40);
    ASSERT_EQ(facet_model.face_count, 90 + 36 + 36);
    for (int v = 80; v < 120; ++v) {
        const double* p = facet_model.vertex(v);
        const double* q = facet_model.vertex(v + 40);
        const double z = sphere_sag(0.01, std::hypot(p[0], p[1]));
        EXPECT_NEAR(p[2], z - 0.005, 1e-12) << v;
        EXPECT_NEAR(q[2], z + 0.005, 1e-12) << v;
        EXPECT_LE(std::hypot(p[0], p[1]), 2 + 1e-12);
    }
    int visible = 0;
    for (int f = 90; f < 126; ++f)
        for (int j = 0; j < 4; ++j) visible += !corner_hidden(facet_model.face(f)[j]);
    // Per spoke step one outer-ring edge, plus one radial edge per ring on the two end spokes.
    EXPECT_EQ(visible, 12 + 2 * 3);
    EXPECT_NE(std::find(r.comments.begin(), r.comments.end(), "Surface Range: 1 to 1"), r.comments.end());
}

TEST_F(SolidModel, FaceBlocksReadBackOnTheSurfacesWithTheirLayers)
{
    singlet("50", "-80", "10", "10");
    const RawFaces raw = export_hidden("faces.dxf");
    const test::DxfReadBack r = test::read_dxf_back(folder + "/faces.dxf");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf not installed: ./dev test installs it";
    EXPECT_EQ(r.audit_errors, 0);
    ASSERT_EQ(r.entities.size(), 90u);
    EXPECT_NE(std::find(r.comments.begin(), r.comments.end(), "Surface Range: 1 to 2"), r.comments.end());
    // Front faces (36), back faces (36): every corner on its sphere; the first element is layer 0.
    for (std::size_t e = 0; e < 72; ++e) {
        ASSERT_EQ(r.entities[e].type, "3DFACE");
        EXPECT_EQ(r.entities[e].layer, "0");
        const double c = e < 36 ? 1.0 / 50 : -1.0 / 80, z0 = e < 36 ? 0 : 5;
        for (const auto& p : r.entities[e].vertices) {
            const double rr = std::hypot(p[0], p[1]);
            EXPECT_NEAR(p[2], z0 + sphere_sag(c, rr), 1e-12 * std::max(1.0, std::fabs(p[2]))) << e;
        }
    }
    // The side wall joins the two rims at radius 10.
    for (std::size_t e = 72; e < 84; ++e)
        for (const auto& p : r.entities[e].vertices) EXPECT_NEAR(std::hypot(p[0], p[1]), 10, 1e-12);
    EXPECT_EQ(raw.faces.size(), r.entities.size());
}

TEST_F(SolidModel, FullModelStopsAtItsCapacityWithTheMessage)
{
    // DLRI 1, DLSP 2: 3 x (3 x 2 x 16 + 150) = 738 rows. 200 boundary faces ask for 800 vertices.
    singlet("100", "-100", "10", "10");
    run_all({"dlri 1", "dlsp 2"});
    std::vector<BoundaryVertex> vertices = {{0, 0, 0, 0}, {5, 0, 0, 0}, {0, 5, 0, 0}, {5, 5, 0, 0}};
    std::vector<BoundaryFace> faces(200, BoundaryFace{{1, 2, 4, 3}});
    BoundaryRecord record{4, 200, vertices.data(), faces.data()};
    surface_table[1].boundary = &record;
    take_output();
    ASSERT_EQ(run("export_dxf hidden none 0 0 0 \"full.dxf\""), 0);
    EXPECT_NE(take_output().find("no room for more vertices"), std::string::npos);
    EXPECT_EQ(facet_model.capacity, 738);
    EXPECT_EQ(facet_model.vertex_count, 738);
    // 184 whole faces (736 vertices), each stored from both sides.
    EXPECT_EQ(facet_model.face_count, 368);
    const RawFaces r = raw_faces(pf::read_file(folder + "/full.dxf").value_or(""));
    EXPECT_EQ(r.faces.size(), 368u);
    EXPECT_EQ(r.comments.back(), "Surface Range: 0 to 0");
}

TEST_F(SolidModel, BuffersThatCannotBeHadDrawNothing)
{
    singlet("100", "-100", "10", "10");
    fail_next_mesh_allocation_for_tests();
    ASSERT_EQ(run("export_dxf hidden none 0 0 0 \"none.dxf\""), 0);
    EXPECT_NE(take_output().find("no memory for the solid model"), std::string::npos);
    EXPECT_FALSE(facet_model.allocated());
    const RawFaces r = raw_faces(pf::read_file(folder + "/none.dxf").value_or(""));
    EXPECT_TRUE(r.faces.empty());
    // Sizes beyond the conditions' limits never reach the capacity: a record set past them
    // (as only the sheet's raw store could) is held to the limit.
    lens.draw_conditions->rings = -5;
    lens.draw_conditions->spokes = 4;
    EXPECT_EQ(facet_capacity(), 3 * (5 * 8 * 16 + 150));
    lens.draw_conditions->rings = 1 << 30;
    lens.draw_conditions->spokes = 1 << 30;
    EXPECT_EQ(facet_capacity(), 3 * (51 * 51 * 16 + 150));
}

// ---- Hidden-line clipping on hand-made meshes -------------------------------------------------

// The segments the renderer draws, as the DXF device receives them (style 5 hands over view
// points, written as they are).
struct Segment {
    double a[3], b[3];
};

class HiddenLines : public ::testing::Test {
protected:
    std::string path;
    std::vector<double> verts;
    std::vector<int> quads;
    void SetUp() override
    {
        reset_drawing_for_tests();
        free_mesh_buffers();
        char dir[] = "/tmp/vorn-hidden-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        path = std::string(dir) + "/h.dxf";
    }
    void TearDown() override
    {
        free_mesh_buffers();
        free_render_buffers();
    }
    std::vector<Segment> render(int a, int b)
    {
        FacetModel& m = facet_model;
        m.capacity = 1000;
        m.vertices.assign(3003, 0);
        m.faces.assign(4004, 0);
        m.vertex_pens.assign(1001, 0);
        m.vertex_count = int(verts.size() / 3);
        std::copy(verts.begin(), verts.end(), m.vertices.begin());
        m.face_count = int(quads.size() / 4);
        std::copy(quads.begin(), quads.end(), m.faces.begin());
        alloc_render_buffers();
        view_rotation_matrix(a, b, drawing.view);
        drawing.style = kStyleHiddenLine;
        drawing.device = kDeviceDxf;
        drawing.export_file = std::fopen(path.c_str(), "wb");
        render_hidden_lines();
        std::fclose(drawing.export_file);
        drawing.export_file = nullptr;
        drawing.device = kDeviceWindow;
        std::vector<Segment> out;
        const std::string text = pf::read_file(path).value_or("");
        std::vector<std::string> lines;
        for (std::size_t p = 0, q; (q = text.find("\r\n", p)) != std::string::npos; p = q + 2)
            lines.push_back(text.substr(p, q - p));
        std::vector<std::array<double, 3>> poly;
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
            if (lines[i] == "  0" && (lines[i + 1] == "SEQEND" || lines[i + 1] == "POLYLINE")) {
                if (poly.size() >= 2) out.push_back({{poly[0][0], poly[0][1], poly[0][2]}, {poly[1][0], poly[1][1], poly[1][2]}});
                poly.clear();
            }
            if (lines[i] == "  0" && lines[i + 1] == "VERTEX") {
                std::array<double, 3> v{};
                for (std::size_t j = i + 2; j + 1 < lines.size() && lines[j] != "  0"; j += 2) {
                    const int code = std::atoi(lines[j].c_str());
                    if (code == 10 || code == 20 || code == 30) v[std::size_t(code / 10 - 1)] = std::atof(lines[j + 1].c_str());
                }
                poly.push_back(v);
            }
        }
        return out;
    }
    void add_quad(int a, int b, int c, int d) { quads.insert(quads.end(), {a, b, c, d}); }
};

TEST_F(HiddenLines, CubeShowsItsNineFrontEdgesEachOnce)
{
    // The unit cube, faces turning counter-clockwise seen from outside.
    for (int i = 0; i < 8; ++i) verts.insert(verts.end(), {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    add_quad(0, 2, 3, 1);  // z = 0
    add_quad(4, 5, 7, 6);  // z = 1
    add_quad(0, 1, 5, 4);  // y = 0
    add_quad(2, 6, 7, 3);  // y = 1
    add_quad(0, 4, 6, 2);  // x = 0
    add_quad(1, 3, 7, 5);  // x = 1
    // Angles 30 and 240 look at the cube from the side of one corner: the view direction r2 of
    // the matrix points to the viewer; the corner of the most negative r2 . p is the hidden one.
    double m[3][3];
    view_rotation_matrix(30, 240, m);
    int far_corner = 0;
    double lowest = 1e9;
    for (int i = 0; i < 8; ++i) {
        const double d = m[2][0] * verts[3 * i] + m[2][1] * verts[3 * i + 1] + m[2][2] * verts[3 * i + 2];
        if (d < lowest) lowest = d, far_corner = i;
    }
    const std::vector<Segment> s = render(30, 240);
    // Three faces face away; of the twelve edges the three meeting at the far corner are hidden.
    EXPECT_EQ(rendered_triangle_count(), 6);
    ASSERT_EQ(s.size(), 9u);
    std::set<std::pair<int, int>> drawn;
    auto vertex_at = [&](const double* p) {
        for (int i = 0; i < 8; ++i) {
            double v[3];
            const double g[3] = {verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]};
            v[0] = m[0][0] * g[0] + m[0][2] * g[2];
            v[1] = m[1][0] * g[0] + m[1][1] * g[1] + m[1][2] * g[2];
            if (std::fabs(v[0] - p[0]) < 1e-9 && std::fabs(v[1] - p[1]) < 1e-9) return i;
        }
        return -1;
    };
    for (const Segment& g : s) {
        const int a = vertex_at(g.a), b = vertex_at(g.b);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_NE(a, far_corner);
        EXPECT_NE(b, far_corner);
        EXPECT_TRUE(drawn.insert({std::min(a, b), std::max(a, b)}).second) << "drawn twice";
    }
    // The depth axis stays turned for what the drawing draws next.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(drawing.view[2][k], -m[2][k]);
}

TEST_F(HiddenLines, SquareInFrontCutsTheEdgeBehindIt)
{
    // Seen from +z (angles 0 and 0): a square at z = 1 over x, y in -1..1, and behind it at z = 0
    // a triangle whose base runs along y = 0 from x = -3 to 3.
    verts = {-1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1, -3, 0, 0, 3, 0, 0, 0, 3, 0};
    add_quad(0, 1, 2, 3);
    add_quad(4, 5, 6, 6);
    // An edge whose end corner is hidden is never drawn: the triangle's left side.
    quads[4 + 0] = hidden_corner(4);
    const std::vector<Segment> s = render(0, 0);
    std::vector<std::pair<double, double>> base;
    int square = 0, right_side = 0;
    for (const Segment& g : s) {
        if (std::fabs(g.a[1]) < 1e-9 && std::fabs(g.b[1]) < 1e-9)
            base.push_back({std::min(g.a[0], g.b[0]), std::max(g.a[0], g.b[0])});
        else if (std::max({std::fabs(g.a[0]), std::fabs(g.a[1]), std::fabs(g.b[0]), std::fabs(g.b[1])}) < 1 + 1e-9)
            ++square;
        else
            ++right_side;
    }
    std::sort(base.begin(), base.end());
    // The square's edges, and the base split where the square covers it: from the viewer a
    // thousand model sizes away the cover reaches 6001/6000 beyond x = 1 at one unit behind.
    ASSERT_EQ(base.size(), 2u);
    EXPECT_NEAR(base[0].first, -3, 1e-12);
    EXPECT_NEAR(base[0].second, -6001.0 / 6000, 1e-6);
    EXPECT_NEAR(base[1].first, 6001.0 / 6000, 1e-6);
    EXPECT_NEAR(base[1].second, 3, 1e-12);
    EXPECT_EQ(square, 4);
    EXPECT_EQ(right_side, 1);
    EXPECT_EQ(s.size(), 4u + 2u + 1u);
}

TEST_F(HiddenLines, FaceTurnedAwayTakesItsEdgesWithIt)
{
    // Seen from +z, the quad turning clockwise faces away: neither of its triangles nor its
    // edges are kept, even those it shares with nothing.
    verts = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    add_quad(0, 1, 2, 3);
    EXPECT_TRUE(render(0, 0).empty());
    EXPECT_EQ(rendered_triangle_count(), 0);
    EXPECT_EQ(rendered_edge_count(), 0);
}

// ---- The shaded view's OpenGL calls ----------------------------------------------------------

std::vector<std::string> gl_calls;

std::string call(const char* name, std::initializer_list<double> v)
{
    std::string s = name;
    for (double x : v) {
        char b[32];
        std::snprintf(b, sizeof b, " %g", x);
        s += b;
    }
    return s;
}

SolidGl recording_gl()
{
    SolidGl g;
    g.shade_model = [](unsigned m) { gl_calls.push_back(call("shade_model", {double(m)})); };
    g.enable = [](unsigned c) { gl_calls.push_back(call("enable", {double(c)})); };
    g.disable = [](unsigned c) { gl_calls.push_back(call("disable", {double(c)})); };
    g.translated = [](double x, double y, double z) { gl_calls.push_back(call("translated", {x, y, z})); };
    g.color_material = [](unsigned f, unsigned m) { gl_calls.push_back(call("color_material", {double(f), double(m)})); };
    g.cull_face = [](unsigned m) { gl_calls.push_back(call("cull_face", {double(m)})); };
    g.begin = [](unsigned m) { gl_calls.push_back(call("begin", {double(m)})); };
    g.end = [] { gl_calls.push_back("end"); };
    g.color3ub = [](std::uint8_t r, std::uint8_t gr, std::uint8_t b) { gl_calls.push_back(call("color3ub", {double(r), double(gr), double(b)})); };
    g.color3f = [](float r, float gr, float b) { gl_calls.push_back(call("color3f", {r, gr, b})); };
    g.normal3d = [](double x, double y, double z) { gl_calls.push_back(call("normal3d", {x, y, z})); };
    g.vertex3d = [](double x, double y, double z) { gl_calls.push_back(call("vertex3d", {x, y, z})); };
    g.line_width = [](float w) { gl_calls.push_back(call("line_width", {w})); };
    g.scene_list = [](int mode, int, const double e[6]) {
        gl_calls.push_back(call("scene_list", {double(mode), e[0], e[1], e[2], e[3], e[4], e[5]}));
    };
    g.compiling = [] { return true; };
    return g;
}

TEST(ShadedView, CallsOpenGlInTheOrderOfTheScene)
{
    reset_drawing_for_tests();
    free_mesh_buffers();
    FacetModel& m = facet_model;
    m.capacity = 100;
    m.opengl = true;
    m.vertices.assign(303, 0);
    m.faces.assign(404, 0);
    m.vertex_pens.assign(101, 0);
    m.normals.assign(303, 1e40);
    // A quad facing the viewer (counter-clockwise from +z) and one facing away; vertex 2 takes
    // pen 3, vertex 3 has no normal, so the second triangle (2, 3, 0) is drawn flat in pen 3's
    // colour and the first smooth in the solid colour.
    const double v[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 1, -1}, {2, 1, -1}, {2, 0, -1}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) m.vertex(i)[k] = v[i][k];
    for (int i : {0, 1, 2}) m.normal(i)[0] = 0, m.normal(i)[1] = 0, m.normal(i)[2] = 1;
    m.vertex_pens[2] = 3;
    m.vertex_count = 8;
    const int f[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k) m.face(i)[k] = f[i][k];
    m.face_count = 2;
    alloc_render_buffers();
    drawing.style = kStyleShaded;
    view_rotation_matrix(0, 0, drawing.view);
    DrawConditions dc{};
    dc.solid_red = 175, dc.solid_green = 120, dc.solid_blue = 60;
    DrawConditions* saved = lens.draw_conditions;
    lens.draw_conditions = &dc;
    const SolidGl saved_gl = solid_gl;
    solid_gl = recording_gl();
    gl_calls.clear();
    render_solid_opengl();
    solid_gl = saved_gl;
    lens.draw_conditions = saved;
    const pf::Colour pen3 = pen_colour(3);
    const std::vector<std::string> want = {
        "scene_list 2 0 0 0 0 0 0",
        "shade_model 7425",        // GL_SMOOTH
        "enable 2896",             // GL_LIGHTING
        "enable 16384",            // GL_LIGHT0
        // The centre of x 0..2, y 0..1 (the far quad widens nothing), 100 x the depth range 1.
        "translated -1 -0.5 -100",
        "color_material 1028 5634",  // GL_FRONT, GL_AMBIENT_AND_DIFFUSE
        "enable 2903",               // GL_COLOR_MATERIAL
        "cull_face 1029",            // GL_BACK
        "enable 2884",               // GL_CULL_FACE
        "begin 4",                   // GL_TRIANGLES
        "color3ub 175 120 60",
        "normal3d 0 0 1", "vertex3d 0 0 0", "normal3d 0 0 1", "vertex3d 2 0 0", "normal3d 0 0 1", "vertex3d 2 1 0",
        call("color3ub", {double((pen3 >> 16) & 255), double((pen3 >> 8) & 255), double(pen3 & 255)}),
        "normal3d 0 0 1", "vertex3d 2 1 0", "vertex3d 0 1 0", "vertex3d 0 0 0",
        "end",
        "disable 2903", "disable 16384", "disable 2896", "disable 2884",
        "scene_list 0 0 2 0 1 -1 0",
    };
    EXPECT_EQ(gl_calls, want);
    free_mesh_buffers();
    free_render_buffers();
}

// ---- The solid views in a graphics window --------------------------------------------------

class SolidWindow : public test::ProgramRoad {
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "1", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ProgramRoad::SetUp();
        if (HasFatalFailure()) return;
        reset_drawing_for_tests();
        reset_graphics_for_tests();
        reset_graphics_windows_for_tests();
        free_mesh_buffers();
        run_all({"len new", "ebr 5", "nxt", "rd 50", "th 5", "ap 10", "gla tab 1.5 1.5 1.5", "nxt", "rd -50", "ap 10",
                 "th 45", "nxt", "end 3"});
        take_output();
    }
    void TearDown() override
    {
        set_gl_unavailable_for_tests(false);
        free_mesh_buffers();
        free_render_buffers();
        reset_graphics_windows_for_tests();
        reset_graphics_for_tests();
        ProgramRoad::TearDown();
    }
    static int polylines() { return test::records_of(kOpPolyline); }
};

TEST_F(SolidWindow, HiddenLineViewWithItsRayFansLeavesTheDepthAxisTurned)
{
    ASSERT_EQ(run("draw_lens hidden"), 0) << take_output();
    EXPECT_EQ(drawing.style, kStyleHiddenLine);
    EXPECT_EQ(facet_model.face_count, 90);
    const int lens_lines = polylines();
    EXPECT_GT(lens_lines, 20);
    double m[3][3];
    view_rotation_matrix(30, 240, m);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(drawing.view[2][k], -m[2][k]);
    // The fans of the new lens's rows 0 and 2 go through the same clipping.
    ASSERT_EQ(run("draw_default_rays"), 0) << take_output();
    const int with_rays = polylines();
    EXPECT_GT(with_rays, lens_lines);
    // An annotation line along the axis in front of the lens: nothing hides it.
    ASSERT_EQ(run("annotate_lens 9 0 0 -20 1"), 0) << take_output();
    ASSERT_EQ(run("annotate_lens 1 0 0 -40 1"), 0) << take_output();
    EXPECT_EQ(polylines(), with_rays + 1);
    play_display_list(&gfx.ctx->surface_dc, kPlayAll);
    pf::save_png(*graphics_surface(gfx.current), std::string(VORN_BUILD_ROOT) + "/draw_singlet_hidden.png");
}

// The shaded view through Mesa: where the view transform puts the lens the pixels are lit in the
// solid colour's hue, beyond its outline they keep the background.
TEST_F(SolidWindow, ShadedViewLightsThePixelsTheViewPutsTheLensOn)
{
    std::string why;
    if (!gl_scenes_available(&why)) GTEST_SKIP() << "no OpenGL context can be made here (" << why << ")";
    ASSERT_EQ(run("draw_lens shaded"), 0) << take_output();
    EXPECT_EQ(drawing.style, kStyleShaded);
    // The fans go into scenes of their own, as lines over the solid.
    ASSERT_EQ(run("draw_default_rays"), 0) << take_output();
    play_display_list(&gfx.ctx->surface_dc, kPlayAll);
    const pf::Raster& r = *graphics_surface(gfx.current);
    pf::save_png(r, std::string(VORN_BUILD_ROOT) + "/draw_singlet_shaded.png");
    // The lens's extent in view x and y at angles 30 and 240, from its rims.
    double m[3][3];
    view_rotation_matrix(30, 240, m);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (int k = 0; k < 360; ++k) {
        for (double z : {sphere_sag(0.02, 10), 5 + sphere_sag(-0.02, 10)}) {
            const double p[3] = {10 * std::sin(k * M_PI / 180), 10 * std::cos(k * M_PI / 180), z};
            const double x = m[0][0] * p[0] + m[0][2] * p[2], y = m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2];
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    // The scene's projection: the centre of the extents in the middle of the viewport (the whole
    // window here), 0.85 of their half diagonal filling half the viewport's height.
    const double hd = std::hypot((x1 - x0) / 2, (y1 - y0) / 2);
    const double per_unit = r.height / 2.0 / (0.85 * hd);
    auto at = [&](double dx, double dy) {
        const int col = int(r.width / 2.0 + dx * per_unit), row = int(r.height / 2.0 - dy * per_unit);
        return pf::get_pixel(r, col, row);
    };
    const pf::Colour background = pf::get_pixel(r, 1, 1);
    const pf::Colour centre = at(0, 0);
    const int red = int(centre >> 16 & 255), green = int(centre >> 8 & 255), blue = int(centre & 255);
    EXPECT_NE(centre, background);
    // The default solid colour 175, 185, 250, lit without highlights: a fraction of it.
    const double k = blue / 250.0;
    EXPECT_GT(k, 0.2);
    EXPECT_NEAR(red, 175 * k, 3);
    EXPECT_NEAR(green, 185 * k, 3);
    EXPECT_EQ(at(0.65 * (x1 - x0), 0), background);
    EXPECT_EQ(at(0, 0.65 * (y1 - y0)), background);
    EXPECT_EQ(at(-0.65 * (x1 - x0), 0), background);
}

TEST_F(SolidWindow, WithoutAContextTheShadedViewSaysSoOnceAndDrawsTheRest)
{
    static std::vector<int> reported;
    reported.clear();
    const auto saved = graphics_hooks.report_message;
    graphics_hooks.report_message = [](int n, int, const char*) { reported.push_back(n); };
    set_gl_unavailable_for_tests(true);
    ASSERT_EQ(run("draw_lens shaded"), 0);
    ASSERT_EQ(run("draw_default_rays"), 0);
    graphics_hooks.report_message = saved;
    EXPECT_EQ(reported, std::vector<int>{kMsgNoGlContext});
    EXPECT_EQ(facet_model.face_count, 90);
    // A fixed scale is used up by the drawing all the same.
    set_pref_real(0, 2.5);
    ASSERT_EQ(run("draw_lens shaded"), 0);
    EXPECT_EQ(pref_real(0), 0);
    EXPECT_EQ(pref_real(1), 2.5);
}

}  // namespace
}  // namespace vr
