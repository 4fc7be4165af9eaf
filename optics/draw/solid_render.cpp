// The two renderers of the facet model. Hidden lines: the model is turned into view coordinates,
// the triangles that face the viewer are kept and ordered by depth, and every mesh edge is drawn
// once, clipped against the triangles in front of it, through the pen stream. Shaded: the same
// triangles with their normals and colours go to OpenGL in the window's scene.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "framework/command/preferences.h"
#include "framework/windows/gl_scenes.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/line_primitives.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"

namespace vr {

double solid_previous[3], solid_current[3];

namespace {

// The plane of a recorded triangle with the eye at the origin: a point x lies on it when dot(n, x)
// equals d, and beyond it, as seen from the eye, when dot(n, x) is larger. clip_hidden_segment
// relies on d being positive, which face_facing ensures.
struct Triangle {
    int v[3];
    double n[3];
    double d;
    // The box of its corners seen from the viewer (x and y over depth): a segment whose box
    // misses it passes beside the triangle.
    double box[4];
};
struct DepthEntry {
    // near_depth is the smallest corner z and the sort key that lets clip_hidden_segment stop
    // early.
    double near_depth, far_depth;
    int triangle;
};

std::vector<Triangle> triangles;
std::vector<DepthEntry> depth_order;
// Parallel arrays: entry e of both makes one edge, with the lower vertex row in edge_low.
std::vector<int> edge_low, edge_high;
std::unordered_set<std::uint64_t> edge_set;
bool render_buffers = false;
// Added to view z so that the eye can sit at the origin. It outlives the rendering because
// draw_view_segment and move_view_point must place later lines at the same depth.
double depth_offset = 0;
double scene_extents[6] = {0, 0, 0, 0, 0, 0};
// The drawing shift of the last shaded rendering, kept so that segments drawn afterwards land on
// the shifted solid.
double shift_x = 0, shift_y = 0;
bool shift_x_on = false, shift_y_on = false;

constexpr int kPrefGraphicsScale = 0;
constexpr int kPrefCurrentScale = 1;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void flip_view_z()
{
    // Negating the third row makes z grow away from the viewer, as the depth order needs. The
    // change stays in drawing.view, so later segments are projected the same way; a second call
    // would undo it.
    for (double& v : drawing.view[2]) v = -v;
}

// 1 when the triangle of corners i, j, k of face f faces the viewer (recorded unless the list is
// full), 0 when it faces away or is degenerate.
int face_facing(const int* f, int i, int j, int k, bool offset)
{
    FacetModel& m = facet_model;
    const int vi[3] = {corner_vertex(f[i]), corner_vertex(f[j]), corner_vertex(f[k])};
    double p[3][3];
    for (int c = 0; c < 3; ++c) {
        const double* v = m.vertex(vi[c]);
        // Hidden lines have already moved the vertex rows by depth_offset and pass false. The
        // shaded rows stay unmoved, so there the offset is applied to these copies alone.
        p[c][0] = v[0], p[c][1] = v[1], p[c][2] = v[2] + (offset ? depth_offset : 0);
    }
    double bc[3];
    cross(p[1], p[2], bc);
    // The triple product is positive when the corner order gives a normal pointing away from the
    // origin. Corners (0,0,10), (1,0,10), (0,1,10) give r = 10, n = (0,0,1) and d = 10; swapping
    // two corners gives -10 and the triangle is dropped.
    const double r = dot(p[0], bc);
    if (r < 1e-10) return 0;
    const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    double n[3];
    cross(e1, e2, n);
    const double u = std::sqrt(dot(n, n));
    if (u < 1e-10) return 0;
    // A full list still answers 1, so the caller goes on to the face's edges, but this triangle
    // will hide nothing. The limit also keeps push_back within the space reserved by
    // alloc_render_buffers.
    if (int(triangles.size()) >= m.capacity) return 1;
    Triangle t;
    for (int c = 0; c < 3; ++c) {
        t.v[c] = vi[c];
        t.n[c] = std::fabs(n[c] / u) < 1e-10 ? 0 : n[c] / u;
    }
    // r equals the unnormalised normal times the first corner, so dividing by its length gives the
    // distance of the plane from the origin.
    t.d = r / u;
    if (std::fabs(t.d) < 1e-10) t.d = 1e-10;
    t.box[0] = t.box[2] = 1e300, t.box[1] = t.box[3] = -1e300;
    for (int c = 0; c < 3; ++c) {
        // Dividing by depth projects from the eye at the origin; clip_hidden_segment does the same
        // to its segments before comparing boxes.
        const double x = p[c][0] / p[c][2], y = p[c][1] / p[c][2];
        t.box[0] = std::min(t.box[0], x), t.box[1] = std::max(t.box[1], x);
        t.box[2] = std::min(t.box[2], y), t.box[3] = std::max(t.box[3], y);
    }
    triangles.push_back(t);
    return 1;
}

void add_unique_edge(int a, int b)
{
    // Neighbouring faces may walk a shared edge in opposite directions. Ordering the ends gives
    // both the same key: 7 to 3 and 3 to 7 both become low 3, high 7, and the second is rejected.
    const int lo = std::min(a, b), hi = std::max(a, b);
    const std::uint64_t key = (std::uint64_t(std::uint32_t(lo)) << 32) | std::uint32_t(hi);
    if (!edge_set.insert(key).second) return;
    edge_low.push_back(lo);
    edge_high.push_back(hi);
}

void sort_faces_by_depth()
{
    depth_order.clear();
    depth_order.reserve(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        double lo = 1e300, hi = -1e300;
        for (int c = 0; c < 3; ++c) {
            // Reads z from the vertex rows, so they must already hold view coordinates with the
            // depth offset.
            const double z = facet_model.vertex(triangles[t].v[c])[2];
            lo = std::min(lo, z), hi = std::max(hi, z);
        }
        depth_order.push_back({lo, hi, int(t)});
    }
    // Ascending near depth is what allows the early break in clip_hidden_segment; the stable sort
    // keeps triangles of equal depth in recorded order.
    std::stable_sort(depth_order.begin(), depth_order.end(),
                     [](const DepthEntry& a, const DepthEntry& b) { return a.near_depth < b.near_depth; });
}

struct Piece {
    double p[3], q[3];
    // Position in depth_order where testing resumes; the triangles before it have already been
    // dealt with for the segment this piece was cut from.
    std::size_t first;
};

// Draws the visible parts of p-q (view points with the depth offset), testing the triangles of
// the depth order from position first on. The parts that survive a triangle are handed to the
// next one through a stack of our own, so that deep meshes cannot exhaust the call stack.
void clip_hidden_segment(const double p0[3], const double q0[3], std::size_t first0)
{
    std::vector<Piece> stack;
    Piece start;
    for (int i = 0; i < 3; ++i) start.p[i] = p0[i], start.q[i] = q0[i];
    start.first = first0;
    stack.push_back(start);
    while (!stack.empty()) {
        // A copy, not a reference: p and q point into it while the pushes below may reallocate the
        // stack.
        const Piece piece = stack.back();
        stack.pop_back();
        const double* p = piece.p;
        const double* q = piece.q;
        const double px = p[0] / p[2], py = p[1] / p[2], qx = q[0] / q[2], qy = q[1] / q[2];
        const double sx0 = std::min(px, qx), sx1 = std::max(px, qx), sy0 = std::min(py, qy), sy1 = std::max(py, qy);
        const double slack = 1e-9 * std::max({1.0, std::fabs(sx0), std::fabs(sx1), std::fabs(sy0), std::fabs(sy1)});
        bool hidden_or_split = false;
        for (std::size_t pos = piece.first; pos < depth_order.size(); ++pos) {
            const DepthEntry& de = depth_order[pos];
            // Later triangles start at least as deep, so none of them can be in front of either
            // end. With near depths 5, 8, 12 and ends at z 7 and 9, the first two are tested and
            // the loop stops at 12.
            if (p[2] < de.near_depth && q[2] < de.near_depth) break;
            const Triangle& t = triangles[std::size_t(de.triangle)];
            if (t.box[1] < sx0 - slack || t.box[0] > sx1 + slack || t.box[3] < sy0 - slack || t.box[2] > sy1 + slack)
                continue;
            // The tolerance grows with the plane's distance, because rounding in the dot products
            // does too.
            const double e = (t.d + 1) * 1e-10;
            const double np = dot(t.n, p) - t.d, nq = dot(t.n, q) - t.d;
            // Neither end is beyond the plane, so the triangle cannot cover the segment. This also
            // lets a triangle's own edges, which lie in its plane, pass.
            if (np <= e && nq <= e) continue;
            const double* v[3] = {facet_model.vertex(t.v[0]), facet_model.vertex(t.v[1]), facet_model.vertex(t.v[2])};
            double pq[3];
            // The normal of the plane through the eye, p and q; the sign of its product with a
            // corner tells on which side of the line of sight that corner lies.
            cross(p, q, pq);
            int sum = 0;
            for (const double* w : v) {
                const double s = dot(pq, w);
                sum += s > 1e-10 ? 1 : s < -1e-10 ? -1 : 0;
            }
            // Signs +1, +1, +1 or +1, +1, 0 mean the triangle lies beside the segment's line or
            // just touches it with a corner. Signs +1, +1, -1 sum to 1 and go on to the full test.
            if (std::abs(sum) >= 2) continue;
            bool p_out = false, q_out = false, miss = false;
            // Starts as an empty interval, reversed on purpose, so that the first accepted
            // crossing sets both limits.
            double tmin = 1, tmax = 0;
            for (int k = 0; k < 3 && !miss; ++k) {
                const double* a = v[k];
                const double* b = v[(k + 1) % 3];
                const double* c = v[(k + 2) % 3];
                double en[3];
                // The plane through the eye and edge a-b; the third corner tells which side of it
                // is the inside.
                cross(a, b, en);
                const double inside = dot(en, c);
                if (std::fabs(inside) < 1e-10) {
                    miss = true;
                    break;
                }
                // Makes positive values mean inside, whichever way the edge runs.
                const double sg = inside > 0 ? 1 : -1;
                const double vp = sg * dot(en, p), vq = sg * dot(en, q);
                // One end is outside this edge and the other is not strictly inside, so the
                // segment cannot enter the triangle's outline.
                if ((vp < -1e-10 && !(vq > 1e-10)) || (vq < -1e-10 && !(vp > 1e-10))) {
                    miss = true;
                    break;
                }
                if (vp < -1e-10) p_out = true;
                if (vq < -1e-10) q_out = true;
                // Parameter along p-q where it crosses the edge's plane: vp = -1 and vq = 3 give
                // 0.25. A nearly parallel pair gets a huge value that the range test below
                // rejects.
                const double tt = std::fabs(vq - vp) <= 1e-10 ? 10000000.0 : -vp / (vq - vp);
                const double ga = dot(pq, a), gb = dot(pq, b);
                // The matching parameter along a-b. A crossing counts when both lie within 0 to 1,
                // that is, on the edge itself and not on its extension.
                const double u = std::fabs(ga - gb) <= 1e-10 ? 10000000.0 : ga / (ga - gb);
                if (u >= -1e-10 && u <= 1.0000000001 && tt >= -1e-10 && tt <= 1.0000000001)
                    tmin = std::min(tmin, tt), tmax = std::max(tmax, tt);
            }
            if (miss) continue;
            // Both ends are seen within the outline, so no part is pushed back and the piece ends
            // here undrawn.
            if (!p_out && !q_out) {
                hidden_or_split = true;
                break;
            }
            double A[3], B[3];
            // A and B are where the segment enters and leaves the outline. With tmin 0.3 and tmax
            // 0.6, the parts 0 to 0.3 and 0.6 to 1 may survive.
            for (int i = 0; i < 3; ++i) A[i] = p[i] + tmin * (q[i] - p[i]), B[i] = p[i] + tmax * (q[i] - p[i]);
            // The covered span counts as hidden when both its ends are on or beyond the plane;
            // otherwise the whole piece goes on to the next triangle.
            if (dot(t.n, A) >= t.d - e && dot(t.n, B) >= t.d - e) {
                hidden_or_split = true;
                const bool p_visible = p_out || np < -e;
                const bool q_visible = q_out || nq < -e;
                Piece after, before;
                // The stack is last in, first out: pushing the part at q first has the part at p
                // finished first, so drawing runs from p to q.
                if (q_visible) {
                    for (int i = 0; i < 3; ++i) after.p[i] = B[i], after.q[i] = q[i];
                    after.first = pos + 1;
                    stack.push_back(after);
                }
                if (p_visible) {
                    for (int i = 0; i < 3; ++i) before.p[i] = p[i], before.q[i] = A[i];
                    // Resuming after this triangle avoids cutting at it again and makes the
                    // splitting end.
                    before.first = pos + 1;
                    stack.push_back(before);
                }
                break;
            }
        }
        if (!hidden_or_split) {
            pen_move(p);
            pen_draw(q);
        }
    }
}

void apply_fixed_scale(double& x0, double& x1, double& y0, double& y1)
{
    // The requested scale is used once: it is copied to the current scale and then reset to 0,
    // which means no fixed scale.
    const double s = std::fabs(pref_real(kPrefGraphicsScale));
    if (s <= 1e-40) return;
    set_pref_real(kPrefCurrentScale, s);
    const double w = std::fabs(x1 - x0);
    if (w > 1e-40) {
        // The limits are stretched about zero to a width of 10 * s, height by the same factor.
        // With s = 1.5, limits -2 and 3 have width 5, so f = 3 and they become -6 and 9.
        const double f = 10 * s / w;
        x0 *= f, x1 *= f, y0 *= f, y1 *= f;
    }
    set_pref_real(kPrefGraphicsScale, 0);
}

void real_scene_list(int mode, int window, const double e[6])
{
    gl_scene_list(mode, window, 0, e[0], e[1], e[2], e[3], e[4], e[5]);
}
bool real_compiling() { return gl_scene_compiling(); }

}  // namespace

SolidGl real_solid_gl()
{
    SolidGl g;
    g.shade_model = [](unsigned m) { glShadeModel(m); };
    g.enable = [](unsigned c) { glEnable(c); };
    g.disable = [](unsigned c) { glDisable(c); };
    g.translated = [](double x, double y, double z) { glTranslated(x, y, z); };
    g.color_material = [](unsigned f, unsigned m) { glColorMaterial(f, m); };
    g.cull_face = [](unsigned m) { glCullFace(m); };
    g.begin = [](unsigned m) { glBegin(m); };
    g.end = [] { glEnd(); };
    g.color3ub = [](std::uint8_t r, std::uint8_t gr, std::uint8_t b) { glColor3ub(r, gr, b); };
    g.color3f = [](float r, float gr, float b) { glColor3f(r, gr, b); };
    g.normal3d = [](double x, double y, double z) { glNormal3d(x, y, z); };
    g.vertex3d = [](double x, double y, double z) { glVertex3d(x, y, z); };
    g.line_width = [](float w) { glLineWidth(w); };
    g.scene_list = real_scene_list;
    g.compiling = real_compiling;
    return g;
}

SolidGl solid_gl = real_solid_gl();

int alloc_render_buffers()
{
    try {
        // Sized from the model's capacity, so the mesh buffers must be made first. The edge lists
        // are not reserved here and grow as they fill.
        const std::size_t n = std::size_t(facet_model.capacity) + 1;
        triangles.clear();
        triangles.reserve(n);
        depth_order.clear();
        depth_order.reserve(n);
        edge_low.clear();
        edge_high.clear();
        edge_set.clear();
    } catch (const std::bad_alloc&) {
        return -10;
    }
    render_buffers = true;
    return 0;
}

void free_render_buffers()
{
    // Swapping with an empty container gives the memory back; clear() would keep it.
    std::vector<Triangle>().swap(triangles);
    std::vector<DepthEntry>().swap(depth_order);
    std::vector<int>().swap(edge_low);
    std::vector<int>().swap(edge_high);
    std::unordered_set<std::uint64_t>().swap(edge_set);
    render_buffers = false;
}

const double* solid_scene_extents() { return scene_extents; }

int rendered_triangle_count() { return int(triangles.size()); }
int rendered_edge_count() { return int(edge_low.size()); }
double rendered_depth_offset() { return depth_offset; }

void view_project_point(const double p[3], double out[3])
{
    const auto& r = drawing.view;
    // The y coefficient of the first row is not used, so that row of the view must have it zero
    // for a full product. Offset and shift are left to the callers, and out must not be the same
    // array as p, which is read after out[0] is written.
    out[0] = r[0][0] * p[0] + r[0][2] * p[2];
    out[1] = r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2];
    out[2] = r[2][0] * p[0] + r[2][1] * p[1] + r[2][2] * p[2];
}

void render_hidden_lines()
{
    FacetModel& m = facet_model;
    // Must come before the first projection. The vertex rows are then overwritten with view
    // coordinates, so the mesh has to be rebuilt before it is rendered again.
    flip_view_z();
    triangles.clear();
    edge_low.clear();
    edge_high.clear();
    edge_set.clear();
    // Four edges a face at most: the set never grows past that.
    edge_set.reserve(std::size_t(m.face_count) * 4);
    double lo = 1e20, hi = -1e20, x0 = 1e20, x1 = -1e20, y0 = 1e20, y1 = -1e20;
    for (int i = 0; i < m.vertex_count; ++i) {
        double v[3];
        view_project_point(m.vertex(i), v);
        double* w = m.vertex(i);
        w[0] = v[0], w[1] = v[1], w[2] = v[2];
        lo = std::min(lo, v[2]), hi = std::max(hi, v[2]);
        x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]), y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
    }
    // The viewer sits a thousand model sizes in front of the nearest point, wherever the model
    // lies along the depth axis.
    const double size = std::max({hi - lo, x1 - x0, y1 - y0, 1e-10});
    // With lo = -20 and size 50 the offset is 50020, which puts the nearest point at z = 50000.
    // Depths stay positive, as the divisions by z require.
    depth_offset = size * 1000 - lo;
    for (int i = 0; i < m.vertex_count; ++i) m.vertex(i)[2] += depth_offset;
    for (int f = 0; f < m.face_count; ++f) {
        const int* c = m.face(f);
        // A triangle is stored as a face whose last corner repeats the third.
        const bool quad = corner_vertex(c[3]) != corner_vertex(c[2]);
        // The first half decides for the whole face: if it faces away, neither its edges nor the
        // second half are taken.
        if (!face_facing(c, 0, 1, 2, false)) continue;
        if (quad) face_facing(c, 2, 3, 0, false);
        const int n = quad ? 4 : 3;
        for (int j = 1; j <= n; ++j) {
            // A corner's hidden flag belongs to the edge ending there, so the closing edge, where
            // j % n is 0, is governed by corner 0. The diagonal of a quad is never added.
            const int end = c[j % n];
            if (!corner_hidden(end)) add_unique_edge(corner_vertex(c[j - 1]), corner_vertex(end));
        }
    }
    // Needs the complete triangle list, and must precede the first clip because an edge can be
    // covered by a triangle of any face.
    sort_faces_by_depth();
    const int default_pen = gfx.ctx ? gfx.ctx->pen : 1;
    // No pen byte is negative, so the first edge sets its pen.
    int last = -1;
    int pen_now = default_pen;
    for (std::size_t e = 0; e < edge_low.size(); ++e) {
        // An edge takes the pen of its lower vertex row; 0 stands for the default pen.
        const int byte = m.vertex_pens[std::size_t(edge_low[e])];
        if (byte != last) {
            last = byte;
            pen_now = byte ? byte : default_pen;
            set_pen(pen_now);
        }
        clip_hidden_segment(m.vertex(edge_low[e]), m.vertex(edge_high[e]), 0);
        end_curve();
    }
    if (pen_now != default_pen) set_pen(default_pen);
}

void render_solid_opengl()
{
    FacetModel& m = facet_model;
    triangles.clear();
    edge_low.clear();
    edge_high.clear();
    edge_set.clear();
    // Unlike the hidden-line view, z is not flipped here. Shifts below 1e-10 count as none.
    shift_x_on = std::fabs(drawing.x_shift) > 1e-10;
    shift_y_on = std::fabs(drawing.y_shift) > 1e-10;
    shift_x = shift_x_on ? drawing.x_shift : 0;
    shift_y = shift_y_on ? drawing.y_shift : 0;
    double x0 = 1e20, x1 = -1e20, y0 = 1e20, y1 = -1e20, lo = 1e20, hi = -1e20;
    for (int i = 0; i < m.vertex_count; ++i) {
        double v[3];
        view_project_point(m.vertex(i), v);
        // The limits are taken before the shift is added, so the shift moves the solid within the
        // frame instead of moving the frame with it.
        x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
        y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
        lo = std::min(lo, v[2]), hi = std::max(hi, v[2]);
        double* w = m.vertex(i);
        w[0] = v[0] + shift_x, w[1] = v[1] + shift_y, w[2] = v[2];
        if (m.opengl) {
            double* n = m.normal(i);
            // A unit normal never has a z above 1, so a larger value serves as a mark for a corner
            // without a smooth normal. It must not be rotated, or the flat test below would miss
            // it.
            if (n[2] < 2) {
                const auto& r = drawing.view;
                double t[3];
                for (int k = 0; k < 3; ++k) t[k] = r[k][0] * n[0] + r[k][1] * n[1] + r[k][2] * n[2];
                n[0] = t[0], n[1] = t[1], n[2] = t[2];
            }
        }
    }
    const double range = std::fabs(hi - lo);
    // The facing test sees the model from a thousand model sizes away on the viewer's side.
    depth_offset = std::max({range, x1 - x0, y1 - y0, 1e-10}) * 1000 - lo;
    for (int f = 0; f < m.face_count; ++f) {
        const int* c = m.face(f);
        const bool quad = corner_vertex(c[3]) != corner_vertex(c[2]);
        if (face_facing(c, 0, 1, 2, true) && quad) face_facing(c, 2, 3, 0, true);
    }
    const DrawConditions& dc = drawdetail::conditions();
    const double none[6] = {0, 0, 0, 0, 0, 0};
    // The scene opens with zero extents; the real ones are handed over by the closing call, which
    // is made even when nothing is being compiled.
    solid_gl.scene_list(kSceneBeginNew, gfx.current, none);
    if (solid_gl.compiling()) {
        solid_gl.shade_model(kGlSmooth);
        solid_gl.enable(kGlLighting);
        solid_gl.enable(kGlLight0);
        // Centres the unshifted limits on the origin and moves the solid back by 100 depth ranges.
        solid_gl.translated(-(x0 + x1) / 2, -(y0 + y1) / 2, -100 * range);
        // Set before the enable, because once enabled the current colour is written at once to
        // whatever material is selected.
        solid_gl.color_material(kGlFront, kGlAmbientAndDiffuse);
        solid_gl.enable(kGlColorMaterial);
        solid_gl.cull_face(kGlBack);
        solid_gl.enable(kGlCullFace);
        solid_gl.begin(kGlTriangles);
        solid_gl.color3ub(dc.solid_red, dc.solid_green, dc.solid_blue);
        // 0 matches the solid colour just set, so the colour is sent again only when the pen byte
        // of a triangle's first corner changes.
        int last_byte = 0;
        for (const Triangle& t : triangles) {
            const int byte = m.vertex_pens[std::size_t(t.v[0])];
            if (byte != last_byte) {
                last_byte = byte;
                if (byte) {
                    const pf::Colour c = pen_colour(byte);
                    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x123456 gives
                    // 0x12, 0x34, 0x56.
                    solid_gl.color3ub(std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c));
                } else {
                    solid_gl.color3ub(dc.solid_red, dc.solid_green, dc.solid_blue);
                }
            }
            bool flat = !m.opengl;
            // One marked corner is enough to shade the whole triangle with its own plane normal.
            for (int c = 0; c < 3 && !flat; ++c) flat = m.normal(t.v[c])[2] > 2;
            if (flat) {
                solid_gl.normal3d(t.n[0], t.n[1], t.n[2]);
                for (int v : t.v) solid_gl.vertex3d(m.vertex(v)[0], m.vertex(v)[1], m.vertex(v)[2]);
            } else {
                // Stored normals may point to the other side of the surface. The first corner
                // decides the sign for all three, so the lighting does not flip within a triangle.
                const double sign = dot(m.normal(t.v[0]), t.n) < 0 ? -1 : 1;
                for (int v : t.v) {
                    const double* n = m.normal(v);
                    solid_gl.normal3d(sign * n[0], sign * n[1], sign * n[2]);
                    solid_gl.vertex3d(m.vertex(v)[0], m.vertex(v)[1], m.vertex(v)[2]);
                }
            }
        }
        // Must come before the disables, which OpenGL does not accept between begin and end.
        solid_gl.end();
        solid_gl.disable(kGlColorMaterial);
        solid_gl.disable(kGlLight0);
        solid_gl.disable(kGlLighting);
        solid_gl.disable(kGlCullFace);
    }
    // Applied after the centring above, which needs the unscaled limits; the scaled ones are saved
    // so that overlaid scenes get the same projection.
    apply_fixed_scale(x0, x1, y0, y1);
    const double e[6] = {x0, x1, y0, y1, lo, hi};
    std::copy(e, e + 6, scene_extents);
    solid_gl.scene_list(kScene3d, gfx.current, e);
}

void draw_view_segment()
{
    double a[3], b[3];
    view_project_point(solid_previous, a);
    view_project_point(solid_current, b);
    if (drawing.style == kStyleShaded) {
        if (!solid_gl.compiling()) return;
        // Adds two vertices without a begin of its own, so the caller must have a line primitive
        // open.
        solid_gl.vertex3d(a[0] + shift_x, a[1] + shift_y, a[2]);
        solid_gl.vertex3d(b[0] + shift_x, b[1] + shift_y, b[2]);
        return;
    }
    a[2] += depth_offset;
    b[2] += depth_offset;
    // Relies on the flipped view, depth offset and depth order left by render_hidden_lines, which
    // must have run before; testing starts from the nearest triangle.
    clip_hidden_segment(a, b, 0);
}

void move_view_point()
{
    // Serves the pen stream alone: the depth offset is added, but not the shift of the shaded
    // view.
    double a[3];
    view_project_point(solid_previous, a);
    a[2] += depth_offset;
    pen_move(a);
}

}  // namespace vr
