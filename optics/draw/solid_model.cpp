// The facet model of the solid views: each element of the drawn lens becomes a closed body (its
// two surfaces meshed as fans of rings and spokes, the side wall between their rims, the cut
// faces of a partial portion, the double plate of an inner aperture), a lone surface such as a
// mirror becomes a two-sided sheet, and surfaces with boundary data are meshed from their own
// faces. The model is rendered in the window or written group by group as DXF 3DFACE blocks.
#include "optics/draw/solid_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "framework/command/error_reporting.h"
#include "framework/command/runtime_basics.h"
#include "framework/windows/gl_scenes.h"
#include "framework/windows/graphics_context.h"
#include "framework/command/preferences.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/lens_drawing.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/surface_frames.h"
#include "optics/trace/surface_sag.h"

namespace vr {

// build_solid_model walks the drawn surfaces, pairs them into elements and calls mesh_rim for each
// pair or lone surface. mesh_rim loads the outlines, picks ring and spoke counts, lets the ring
// meshers append vertices in a fixed order, and then builds faces by index arithmetic on that
// order. The counts and step flags are file-wide and describe just the ring sets made last, so
// vertices and their faces have to be made in step. prepare_solid_buffers has to succeed before a
// build. Edge visibility travels inside the face corners, and finished faces go to the renderer or
// the DXF file.
FacetModel facet_model;

using drawdetail::collect_surface_apertures;
using drawdetail::conditions;
using drawdetail::current_outline;
using drawdetail::mirror_parity;
using drawdetail::previous_outline;
using drawdetail::surface_starts_element;
using drawdetail::update_element_side;

namespace {

bool fail_next_allocation = false;

// The element being meshed.
int rings_front = 0, rings_back = 0, mesh_spokes = 4;
// Tell whether a spoke has one more vertex beyond its rings. The face builders derive the vertices
// per spoke from these flags, so they have to match what the ring meshers appended.
bool step_front = false, step_back = false;
// Row 0 is the centre, row 1 gives the half-height in y and row 2 the half-width in x.
double aperture_points[6][3];

// Marks a vertex without a normal; no component of a unit vector comes near it.
constexpr double kNoNormal = 1e40;

// Vertices and faces share one capacity, and meshing stops as soon as either runs out.
bool full() { return facet_model.vertex_count >= facet_model.capacity || facet_model.face_count >= facet_model.capacity; }
bool with_normals() { return facet_model.opengl && drawing.style == kStyleShaded; }

// Sine and cosine of whole degrees, exact at the quarter turns.
void sin_cos_degrees(double deg, double& s, double& c)
{
    const double r = deg * 0.017453292519943295;
    s = std::sin(r), c = std::cos(r);
    // Plain cosine of 90 degrees leaves about 6e-17, which would put cut faces slightly off the
    // axis. For -90, q / 90 is -1 and k becomes 3, so the sine is -1 and the cosine 0.
    const long q = std::lround(deg);
    if (std::fabs(deg - double(q)) < 1e-12 && q % 90 == 0) {
        const long k = ((q / 90) % 4 + 4) % 4;
        s = k == 1 ? 1 : k == 3 ? -1 : 0;
        c = k == 0 ? 1 : k == 2 ? -1 : 0;
    }
}

// A sector is 10 degrees and mesh_spokes counts steps per quarter turn, hence the 9. Sectors 0 to
// 27 with 4 spokes give 12 steps of 22.5 degrees, which is 270 degrees. A full turn gives 4 *
// mesh_spokes.
int spoke_steps() { return (drawing.last_sector - drawing.first_sector) * mesh_spokes / 9; }

// A vertex at (x, y, z) of surface s's frame; its normal from the surface at (x, y) when asked.
int add_vertex(int s, double x, double y, double z, bool normal)
{
    FacetModel& m = facet_model;
    // Returns -1 and adds nothing when the buffer is full; the ring meshers stop at that, and
    // mesh_rim then sees full().
    if (m.vertex_count >= m.capacity) return -1;
    const int i = m.vertex_count++;
    const SurfaceRecord& r = surface_table[s];
    surface_xyz_to_global(x, y, z, r, m.vertex(i));
    m.vertex_pens[std::size_t(i)] = std::uint8_t(r.drawing_pen & 0xff);
    if (m.opengl) {
        double* n = m.normal(i);
        // Set first, so a vertex that gets no surface normal carries the marker and not a value
        // from an earlier model.
        n[0] = n[1] = n[2] = kNoNormal;
        if (normal && with_normals()) {
            SagPoint p{};
            surface_sag_normal(r, x, y, p);
            surface_direction_to_global(p.nx, p.ny, p.nz, r, n);
        }
    }
    return i;
}

// Adds a second vertex at the same place, shifted by dz along global z. The pen is copied but the
// normal is not, so the copy can belong to a face with another orientation. Returns -1 when there
// is no room.
int copy_vertex(int from, double dz)
{
    FacetModel& m = facet_model;
    if (m.vertex_count >= m.capacity) return -1;
    const int i = m.vertex_count++;
    const double* v = m.vertex(from);
    double* w = m.vertex(i);
    w[0] = v[0], w[1] = v[1], w[2] = v[2] + dz;
    m.vertex_pens[std::size_t(i)] = m.vertex_pens[std::size_t(from)];
    if (m.opengl) {
        double* n = m.normal(i);
        n[0] = n[1] = n[2] = kNoNormal;
    }
    return i;
}

// A face of four vertices; visible[j] tells whether the edge from corner j to corner j + 1 is
// drawn, which the corner that ends it carries.
void add_face(const int v[4], const bool visible[4])
{
    int e[4];
    for (int j = 0; j < 4; ++j) {
        const int end = (j + 1) % 4;
        // Hiding edge 1, from corner 1 to corner 2, therefore marks corner 2.
        e[end] = visible[j] ? v[end] : hidden_corner(v[end]);
    }
    mesh_add_quad(e[0], e[1], e[2], e[3]);
}

// The face v seen from the other side: a triangle (w, x, c, c) as (x, w, c, c), a quad
// (w, x, y, z) as (z, y, x, w), each edge keeping its visibility.
void add_reversed_face(const int v[4], const bool visible[4])
{
    if (v[2] == v[3]) {
        const int r[4] = {v[1], v[0], v[2], v[2]};
        // In the reversed triangle x to w is old edge 0, w to c is old edge 3 and c to x is old
        // edge 1. The edge from c to c has no length and stays hidden.
        const bool rv[4] = {visible[0], visible[3], false, visible[1]};
        add_face(r, rv);
    } else {
        const int r[4] = {v[3], v[2], v[1], v[0]};
        const bool rv[4] = {visible[2], visible[1], visible[0], visible[3]};
        add_face(r, rv);
    }
}

// Undoes add_face: corner marks are stripped to plain vertex rows and turned back into flags per
// edge, the form add_reversed_face needs.
void stored_face(int f, int v[4], bool visible[4])
{
    const int* e = facet_model.face(f);
    for (int j = 0; j < 4; ++j) {
        v[j] = corner_vertex(e[j]);
        visible[j] = !corner_hidden(e[(j + 1) % 4]);
    }
}

// The ring set of one surface over the outline held in aperture_points: the centre vertex, then
// per spoke the ring vertices and, with a step ring, the step vertex.
void mesh_ring_round(int s, int side)
{
    const double cx = aperture_points[0][0], cy = aperture_points[0][1], cz = aperture_points[0][2];
    const double a = aperture_points[2][0] - cx, b = aperture_points[1][1] - cy;
    const int n = side == 0 ? rings_front : rings_back;
    // Side 0 is the front surface, held in current_outline, so the one to compare with is
    // previous_outline, and the other way round for side 1.
    const auto& other = side == 0 ? previous_outline.q : current_outline.q;
    const double u = other[2][0] - other[0][0], v = other[1][1] - other[0][1];
    const double g = std::max(a, b), h = std::max(u, v);
    // A step ring is needed when the other surface reaches further out in some direction. With
    // half-sizes 10 here and 12 there, the spokes get an extra vertex at 12, so both rims meet the
    // side wall at the same height. A lone surface is compared with itself and gets none.
    const bool step = h > g || (h < g && (a < h || b < h));
    (side == 0 ? step_front : step_back) = step;
    const double su = std::max(a, u), sv = std::max(b, v);
    if (add_vertex(s, cx, cy, cz, true) < 0) return;
    const SurfaceRecord& r = surface_table[s];
    const int steps = spoke_steps();
    for (int k = 0; k <= steps; ++k) {
        double st, ct;
        sin_cos_degrees(10.0 * drawing.first_sector + k * 90.0 / mesh_spokes, st, ct);
        // Keeps the sag of the outermost ring for the step vertex, so the step is a flat ring in
        // the surface's own frame.
        double z = cz;
        for (int j = 1; j <= n; ++j) {
            // Angles count from the y axis, so x takes the sine and y the cosine.
            const double x = cx + (a / n) * j * st, y = cy + (b / n) * j * ct;
            z = drawdetail::sag_at(r, x, y);
            if (add_vertex(s, x, y, z, true) < 0) return;
        }
        // The step vertex is not on the optical surface, so it asks for no surface normal.
        if (step && add_vertex(s, cx + su * st, cy + sv * ct, z, false) < 0) return;
    }
}

// The same ring set over an ellipse or a rectangle: for a rectangle the rings lie at 0.995 of its
// inscribed ellipse and each spoke ends on the rectangle.
void mesh_ring_aperture(int s, int side, bool rectangle)
{
    const double cx = aperture_points[0][0], cy = aperture_points[0][1], cz = aperture_points[0][2];
    const double a = aperture_points[2][0] - cx, b = aperture_points[1][1] - cy;
    const int n = side == 0 ? rings_front : rings_back;
    (side == 0 ? step_front : step_back) = rectangle;
    if (add_vertex(s, cx, cy, cz, true) < 0) return;
    const SurfaceRecord& r = surface_table[s];
    const double f = rectangle ? 0.995 : 1.0;
    const int steps = spoke_steps();
    for (int k = 0; k <= steps; ++k) {
        double st, ct;
        sin_cos_degrees(10.0 * drawing.first_sector + k * 90.0 / mesh_spokes, st, ct);
        for (int j = 1; j <= n; ++j) {
            const double x = cx + f * (a / n) * j * st, y = cy + f * (b / n) * j * ct;
            if (add_vertex(s, x, y, drawdetail::sag_at(r, x, y), true) < 0) return;
        }
        if (!rectangle) continue;
        double x, y;
        // Runs the spoke out to the side it hits. With a = 4 and b = 3, a spoke at 67.5 degrees
        // ends at x = 4, y = 1.24 from the centre. At 45 degrees sine and cosine agree within the
        // tolerance and it ends on the corner, whatever the ratio of the sides.
        if (std::fabs(ct) > std::fabs(st) + 1e-15) x = cx + a * st / std::fabs(ct), y = cy + (ct > 0 ? b : -b);
        else if (std::fabs(st) > std::fabs(ct) + 1e-15) x = cx + (st > 0 ? a : -a), y = cy + b * ct / std::fabs(st);
        else x = cx + (st > 0 ? a : -a), y = cy + (ct > 0 ? b : -b);
        if (add_vertex(s, x, y, drawdetail::sag_at(r, x, y), true) < 0) return;
    }
}

// Row of a vertex in a ring set: the centre, then m vertices per spoke. Centre 100, m 4, spoke 2
// and ring 3 give 111. Ring 0 is the centre, and a ring beyond m repeats the outermost vertex,
// which lets surfaces with unequal ring counts be joined.
int ring_vertex(int centre, int m, int spoke, int ring)
{
    if (ring <= 0) return centre;
    return centre + 1 + spoke * m + (std::min(ring, m) - 1);
}

// The outward normal of a side-wall corner from its surface's outline ellipse.
void side_wall_normal(int vertex, int s, const drawdetail::Outline& o)
{
    const SurfaceRecord& r = surface_table[s];
    double v[3] = {facet_model.vertex(vertex)[0], facet_model.vertex(vertex)[1], facet_model.vertex(vertex)[2]};
    // Back into the surface's frame: local = R^T (global - T).
    const SurfaceFrame& fr = r.global_frame;
    // Vertices are stored in global coordinates, while the outline ellipse is known in the
    // surface's frame.
    const double d[3] = {v[0] - fr.row[0][3], v[1] - fr.row[1][3], v[2] - fr.row[2][3]};
    double l[3];
    for (int i = 0; i < 3; ++i) l[i] = fr.row[0][i] * d[0] + fr.row[1][i] * d[1] + fr.row[2][i] * d[2];
    const double ax = o.q[2][0] - o.q[0][0], by = o.q[1][1] - o.q[0][1];
    // The floor keeps an outline of zero width from dividing by zero.
    const double ax2 = std::max(ax * ax, 1e-40), by2 = std::max(by * by, 1e-40);
    // The gradient of the ellipse x²/a² + y²/b² points straight out of the rim; its z is 0 because
    // the wall runs along the axis.
    double n[3] = {(l[0] - o.q[0][0]) / ax2, (l[1] - o.q[0][1]) / by2, 0};
    const double len2 = n[0] * n[0] + n[1] * n[1];
    if (len2 >= 1e-40) n[0] /= std::sqrt(len2), n[1] /= std::sqrt(len2);
    surface_direction_to_global(n[0], n[1], n[2], r, facet_model.normal(vertex));
}

void report_full()
{
    if (facet_model.vertex_count >= facet_model.capacity) show_message(kMsgSolidVerticesFull);
    if (facet_model.face_count >= facet_model.capacity) show_message(kMsgSolidFacesFull);
}

void mesh_element_faces(int a, int b, int ca, int cb, bool rect_a, bool rect_b)
{
    FacetModel& m = facet_model;
    // Everything added from here on belongs to this element; the reversed copies and the DXF block
    // both rely on the range.
    const int first_face = m.face_count;
    // Vertices per spoke, and so the distance from a vertex to the one on the same ring of the
    // next spoke.
    const int ma = (step_front ? 1 : 0) + rings_front, mb = (step_back ? 1 : 0) + rings_back;
    const int steps = spoke_steps();
    const bool all[4] = {true, true, true, true};
    for (int s = 0; s < steps && m.face_count < m.capacity; ++s) {
        const int p = ca + 1 + s * ma;
        // The centre is repeated as the fourth corner, because faces are stored with four; equal
        // last corners mark a triangle.
        const int t[4] = {p, p + ma, ca, ca};
        add_face(t, all);
        for (int k = 1; k < ma && m.face_count < m.capacity; ++k) {
            const int q[4] = {p + k, p + k + ma, p + k - 1 + ma, p + k - 1};
            add_face(q, all);
        }
    }
    if (a == b) {
        // The end is fixed before the loop, because the loop appends to the same list and would
        // otherwise reverse its own output.
        const int added = m.face_count;
        for (int f = first_face; f < added && m.face_count < m.capacity; ++f) {
            int v[4];
            bool vis[4];
            stored_face(f, v, vis);
            add_reversed_face(v, vis);
        }
    } else {
        for (int s = 0; s < steps && m.face_count < m.capacity; ++s) {
            const int p = cb + 1 + s * mb;
            // Opposite turn to the front surface, so that the faces of both sides point out of the
            // body.
            const int t[4] = {p + mb, p, cb, cb};
            add_face(t, all);
            for (int k = 1; k < mb && m.face_count < m.capacity; ++k) {
                const int q[4] = {p + k - 1, p + mb + k - 1, p + mb + k, p + k};
                add_face(q, all);
            }
        }
        // The side wall between the outermost vertices of the two surfaces.
        for (int s = 1; s <= steps && m.face_count < m.capacity; ++s) {
            int a0 = ring_vertex(ca, ma, s - 1, ma), a1 = ring_vertex(ca, ma, s, ma);
            int b0 = ring_vertex(cb, mb, s - 1, mb), b1 = ring_vertex(cb, mb, s, mb);
            // The rim vertices already carry the normals of the optical surfaces, and the wall
            // needs its own for a sharp edge in the shaded view. The test leaves room for four
            // copies, so none of these calls can return -1.
            if (with_normals() && m.vertex_count < m.capacity - 4) {
                a0 = copy_vertex(a0, 0), a1 = copy_vertex(a1, 0), b1 = copy_vertex(b1, 0), b0 = copy_vertex(b0, 0);
                // The ellipse normal does not fit the flat sides of a rectangle, so those copies
                // keep the no-normal marker.
                if (!rect_a && !rect_b) {
                    // mesh_rim has left the outline of a in current_outline and that of b in
                    // previous_outline.
                    side_wall_normal(a0, a, current_outline);
                    side_wall_normal(a1, a, current_outline);
                    side_wall_normal(b1, b, previous_outline);
                    side_wall_normal(b0, b, previous_outline);
                }
            }
            const int q[4] = {b0, b1, a1, a0};
            add_face(q, all);
        }
        // Cut faces close a partial body along its first and last spoke: the profiles and the
        // rim line drawn, the lines across the cut hidden.
        if (steps < 4 * mesh_spokes) {
            const int rings = std::max(ma, mb);
            for (int cut = 0; cut < 2; ++cut) {
                const int spoke = cut == 0 ? 0 : steps;
                for (int k = 0; k < rings && m.face_count < m.capacity; ++k) {
                    int ak = ring_vertex(ca, ma, spoke, k), ak1 = ring_vertex(ca, ma, spoke, k + 1);
                    int bk = ring_vertex(cb, mb, spoke, k), bk1 = ring_vertex(cb, mb, spoke, k + 1);
                    if (with_normals() && m.vertex_count < m.capacity - 4) {
                        // Noted before copying: two copies of one vertex would get different rows,
                        // and the test for a repeated corner further down would miss them.
                        const bool a_same = ak == ak1, b_same = bk == bk1;
                        ak = copy_vertex(ak, 0), ak1 = a_same ? ak : copy_vertex(ak1, 0);
                        bk = copy_vertex(bk, 0), bk1 = b_same ? bk : copy_vertex(bk1, 0);
                    }
                    const bool rim = k == rings - 1;
                    // First spoke (B_k, B_k+1, A_k+1, A_k), last spoke the reverse turn
                    // (A_k, A_k+1, B_k+1, B_k): edges profile, joining, profile, joining.
                    int v[4];
                    if (cut == 0) v[0] = bk, v[1] = bk1, v[2] = ak1, v[3] = ak;
                    else v[0] = ak, v[1] = ak1, v[2] = bk1, v[3] = bk;
                    // Of the joining lines just the outermost is shown, since the others run
                    // through the middle of the cut.
                    bool vis[4] = {true, rim, true, false};
                    // A side with fewer rings repeats its outermost vertex; the repeated pair
                    // goes last so that the first three corners make a triangle.
                    if (v[0] == v[1]) {
                        // Turning the corners by two places keeps the direction of the face and
                        // moves the flags along with their edges.
                        const int w[4] = {v[2], v[3], v[0], v[1]};
                        const bool wv[4] = {vis[2], vis[3], vis[0], vis[1]};
                        add_face(w, wv);
                    } else {
                        add_face(v, vis);
                    }
                }
            }
        }
    }
    report_full();
    // Written here, while the face range and the surface numbers of this element are known.
    if (drawing.device == kDeviceDxf) dxf_write_3dfaces(first_face, m.face_count, a, b);
}

// The double plate of an inner aperture over its ring set (vertices first .. end - 1).
void mesh_side_offset(int s, int side, int first, int end)
{
    FacetModel& m = facet_model;
    const int first_face = m.face_count;
    // Reads the step flag of the ring set made just before, so no other ring set may be meshed in
    // between.
    const int mm = (side == 0 ? rings_front : rings_back) + ((side == 0 ? step_front : step_back) ? 1 : 0);
    const int steps = spoke_steps();
    const bool partial = steps < 4 * mesh_spokes;
    // The ring set moves back by 0.005 and its copy goes forward by 0.01 from there, so a point at
    // z = 2 gives plates at 1.995 and 2.005.
    for (int v = first; v < end; ++v) m.vertex(v)[2] -= 0.005;
    auto plate = [&](int c, bool reversed) {
        for (int sp = 0; sp < steps && m.face_count < m.capacity; ++sp) {
            const int p = c + 1 + sp * mm;
            const bool first_spoke = partial && sp == 0, last_spoke = partial && sp == steps - 1;
            const int t[4] = {p, p + mm, c, c};
            // Shows the outer rim and, on a partial plate, the two cut edges; the lines between
            // rings and spokes stay hidden.
            const bool tv[4] = {mm == 1, last_spoke, false, first_spoke};
            reversed ? add_reversed_face(t, tv) : add_face(t, tv);
            for (int k = 1; k < mm && m.face_count < m.capacity; ++k) {
                const int q[4] = {p + k, p + k + mm, p + k - 1 + mm, p + k - 1};
                const bool qv[4] = {k + 1 == mm, last_spoke, false, first_spoke};
                reversed ? add_reversed_face(q, qv) : add_face(q, qv);
            }
        }
    };
    plate(first, false);
    const int copies = m.vertex_count;
    for (int v = first; v < end; ++v)
        if (copy_vertex(v, 0.01) < 0) {
            show_message(kMsgSolidVerticesFull);
            break;
        }
    // The second plate is built only from a complete set of copies, because its faces are found by
    // index arithmetic from the first copy.
    if (m.vertex_count - copies == end - first) plate(copies, true);
    if (m.face_count >= m.capacity) show_message(kMsgSolidFacesFull);
    // Stepped before the write, so the plate lands on another layer than the body it belongs to.
    drawing.cad_layer = (drawing.cad_layer + 1) % 7;
    if (drawing.device == kDeviceDxf) dxf_write_3dfaces(first_face, m.face_count, s, s);
}

void load_points(const double pts[5][3])
{
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k) aperture_points[i][k] = pts[i][k];
}

int ring_count(const drawdetail::Outline& o)
{
    const double r = std::hypot(o.q[1][1] - o.q[0][1], o.q[2][0] - o.q[0][0]);
    // More rings for a stronger curve, between 3 and 7. Half-sizes 10 and 10 give r = 14.14; with
    // curvature 0.05 that makes 1.48, cut to 1, so 4 rings. A flat surface gets 3.
    const int n = int(std::floor(std::fabs(r * surface_table[o.surface].curvature) * 2.1)) + 3;
    return std::min(n, 7);
}

// One element of surfaces a (front) and b (back), or one lone surface when a == b.
void mesh_rim(int a, int b, bool starts_element)
{
    // collect_surface_apertures fills current_outline, so b goes first and is moved aside before a
    // takes its place. The order decides which outline the meshers regard as front.
    collect_surface_apertures(b);
    previous_outline = current_outline;
    previous_outline.starts_element = starts_element;
    collect_surface_apertures(a);
    const DrawConditions& dc = conditions();
    const int na = ring_count(current_outline), nb = ring_count(previous_outline);
    int n;
    // Automatic counts may differ between the two surfaces, and the larger sets the spokes. A
    // count from the conditions holds for both and is capped.
    if (dc.rings < 1) rings_front = na, rings_back = nb, n = std::max(na, nb);
    else rings_front = rings_back = n = std::min(std::abs(dc.rings), kMaxRingsOrSpokes);
    mesh_spokes = n < 5 ? 4 : n - 1;
    if (dc.spokes > 0) mesh_spokes = std::min(dc.spokes, kMaxRingsOrSpokes);
    // An even count puts a spoke halfway through a quarter turn, where mesh_ring_aperture sends it
    // to a rectangle's corner. 5 becomes 6.
    if (mesh_spokes % 2) ++mesh_spokes;
    step_front = step_back = false;
    const bool rect_a = current_outline.outer && current_outline.outer->type == 2;
    const bool rect_b = previous_outline.outer && previous_outline.outer->type == 2;
    FacetModel& m = facet_model;
    load_points(current_outline.q);
    // The row the centre vertex is about to get, from which the face builder finds the rest of the
    // ring set.
    const int ca = m.vertex_count;
    if (rect_a) mesh_ring_aperture(a, 0, true);
    else mesh_ring_round(a, 0);
    const int cb = m.vertex_count;
    // Faces are indexed on the assumption that the ring set is complete, so a full buffer ends the
    // element before any are made.
    if (full()) return report_full();
    if (a != b) {
        load_points(previous_outline.q);
        if (rect_b) mesh_ring_aperture(b, 1, true);
        else mesh_ring_round(b, 1);
        if (full()) return report_full();
    }
    mesh_element_faces(a, b, ca, a == b ? ca : cb, rect_a, rect_b);
    if (full()) return;
    // The meshing call overwrites the step flag of its side, which is why plates come after the
    // element's own faces. They use the points p of the inner aperture in place of the outline q.
    auto plate = [&](const drawdetail::Outline& o, int s, int side) {
        load_points(o.p);
        const int start = m.vertex_count;
        mesh_ring_aperture(s, side, o.inner->type == 2);
        if (full()) return report_full();
        mesh_side_offset(s, side, start, m.vertex_count);
    };
    if (current_outline.inner) plate(current_outline, a, 0);
    if (full()) return;
    if (a != b && previous_outline.inner) plate(previous_outline, b, 1);
}

bool advance()
{
    return next_drawn_surface() != 0;
}

// True when the drawing ends just before the image, rays run on to it, the image surface has
// drawing mode 3 and the conditions set no earlier last surface. build_solid_model then does not
// stop at the last surface.
bool image_joins_last_element()
{
    const DrawConditions& dc = conditions();
    const int image = lens.image_surface;
    return drawing.last_surface == image - 1 && dc.ray_end_mode == 3 && surface_table[image].drawing_mode == 3 &&
           (dc.last_surface < 1 || dc.last_surface >= image);
}

void draw_aperture_solid(int s, const SpecialApertureEntry& e);

void draw_special_aperture_solid(int s)
{
    if (drawing.device != kDeviceWindow || drawing.style < kStyleHiddenLine) return;
    const SurfaceRecord& r = surface_table[s];
    bool any = false;
    for (int k = 0; k < r.special_aperture_count; ++k)
        if (r.special_apertures[k].action == 4) any = true, draw_aperture_solid(s, r.special_apertures[k]);
    // Without an aperture entry of action 4, the plain radius stands in as a circle: values 0 and
    // 1 are its limits in y, 4 and 5 those in x.
    if (!any && r.aperture_radius > 0) {
        SpecialApertureEntry e{};
        e.type = 1;
        e.action = 4;
        e.values[0] = e.values[4] = -r.aperture_radius;
        e.values[1] = e.values[5] = r.aperture_radius;
        draw_aperture_solid(s, e);
    }
}

void draw_aperture_solid(int s, const SpecialApertureEntry& e)
{
    std::vector<std::array<double, 2>> pts;
    if (e.type == 1 || e.type == 2) {
        // Half-widths and centre come from the limits: x from -3 to 5 gives p = 4 and centre 1. An
        // outline without width or height is not drawn.
        const double p = std::fabs(e.values[5] - e.values[4]) / 2, q = std::fabs(e.values[1] - e.values[0]) / 2;
        if (p < 1e-40 || q < 1e-40) return;
        const double cx = (e.values[4] + e.values[5]) / 2, cy = (e.values[0] + e.values[1]) / 2;
        std::vector<std::array<double, 2>> raw;
        if (e.type == 1) {
            for (int i = 0; i < 40; ++i) {
                double si, co;
                sin_cos_degrees(9.0 * i, si, co);
                raw.push_back({p * co, q * si});
            }
        } else {
            raw = {{p, -q}, {p, q}, {-p, q}, {-p, -q}};
        }
        double sa = 0, ca = 1;
        if (e.values[8] != 0) sin_cos_degrees(e.values[8], sa, ca);
        // Turned about its own centre first and shifted afterwards, so the rotation does not move
        // the aperture.
        for (auto& v : raw) pts.push_back({v[0] * ca - v[1] * sa + cx, v[1] * ca + v[0] * sa + cy});
    } else if (e.type == 3 || e.type == 4) {
        // For types 3 and 4 the type is also the number of corners, with y from value 0 on and x
        // from value 4 on.
        for (int i = 0; i < e.type; ++i) pts.push_back({e.values[4 + i], e.values[i]});
    } else {
        return;
    }
    // Repeats the first point to close the outline; the branches above either supplied points or
    // returned.
    pts.push_back(pts.front());
    const bool gl = drawing.style == kStyleShaded;
    const double none[6] = {0, 0, 0, 0, 0, 0};
    bool lines = false;
    if (gl) {
        solid_gl.scene_list(kSceneBegin, gfx.current, none);
        // Outside a compiling list no lines are sent, but the points are still walked and the
        // scene is closed as usual.
        lines = solid_gl.compiling();
        if (lines) {
            solid_gl.line_width(1.25f);
            const float c = pref_flag(51) ? 0.0f : 1.0f;
            solid_gl.color3f(c, c, c);
            solid_gl.begin(kGlLines);
        }
    }
    const SurfaceRecord& r = surface_table[s];
    // z is 0, so the outline lies in the plane through the surface's vertex and does not follow
    // the sag.
    surface_xyz_to_global(pts[0][0], pts[0][1], 0, r, solid_previous);
    if (!gl) move_view_point();
    for (std::size_t i = 1; i < pts.size(); ++i) {
        surface_xyz_to_global(pts[i][0], pts[i][1], 0, r, solid_current);
        if (!gl || lines) draw_view_segment();
        for (int k = 0; k < 3; ++k) solid_previous[k] = solid_current[k];
    }
    if (gl) {
        if (lines) solid_gl.end();
        solid_gl.scene_list(kScene3d, gfx.current, solid_scene_extents());
    }
}

}  // namespace

std::int64_t facet_capacity()
{
    const DrawConditions& dc = conditions();
    // Room for what the mesher can make: automatic rings go up to 7 and automatic spokes up to
    // 6 steps a quarter; a value beyond the conditions' limits never sizes the buffers.
    const std::int64_t rings = dc.rings < 1 ? 7 : std::min<std::int64_t>(dc.rings, kMaxRingsOrSpokes);
    // Odd counts are rounded up as mesh_rim does, so the buffer fits the spokes really used.
    const std::int64_t spokes = dc.spokes < 1 ? 6 : std::min<std::int64_t>(std::int64_t(dc.spokes) + (dc.spokes % 2), kMaxRingsOrSpokes);
    // Surfaces 0 to image - 1 make image_surface of them; the image counts as well when it is
    // drawn itself.
    std::int64_t surfaces = lens.image_surface;
    if (surface_table[lens.image_surface].drawing_mode == 3) ++surfaces;
    // With automatic counts a surface gets 7 * 8 * 16 + 150 = 1046 rows, so ten surfaces need
    // 10460. The number serves for vertices and faces alike.
    return surfaces * ((spokes + 1) * (rings + 1) * 16 + 150);
}

void fail_next_mesh_allocation_for_tests() { fail_next_allocation = true; }

int alloc_mesh_buffers(bool opengl)
{
    FacetModel& m = facet_model;
    const std::int64_t cap = facet_capacity();
    // The size is checked before anything is allocated, so an excessive count leaves the present
    // buffers untouched. The test flag works once and is cleared here.
    if (fail_next_allocation || cap < 1 || cap > kMaxFacetRows) {
        fail_next_allocation = false;
        return kOutOfMemory;
    }
    try {
        const std::size_t rows = std::size_t(cap) + 1;
        m.vertices.assign(rows * 3, 0.0);
        m.faces.assign(rows * 4, 0);
        m.vertex_pens.assign(rows, 0);
        if (opengl) m.normals.assign(rows * 3, kNoNormal);
        else m.normals.clear();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // Set after the allocations have succeeded. When one throws, the old figures remain, so the
    // caller has to free the buffers.
    m.capacity = int(cap);
    m.opengl = opengl;
    m.surfaces_at_allocation = lens.image_surface;
    m.vertex_count = m.face_count = 0;
    return 0;
}

void free_mesh_buffers()
{
    FacetModel& m = facet_model;
    // Swapping with an empty vector gives the memory back; clear() would keep it.
    std::vector<double>().swap(m.vertices);
    std::vector<int>().swap(m.faces);
    std::vector<std::uint8_t>().swap(m.vertex_pens);
    std::vector<double>().swap(m.normals);
    m.capacity = 0;
    m.surfaces_at_allocation = 0;
    m.vertex_count = m.face_count = 0;
    m.opengl = false;
}

bool prepare_solid_buffers(bool opengl)
{
    FacetModel& m = facet_model;
    const DrawConditions& dc = conditions();
    // Buffers are reused for automatic counts if the lens has not grown and the kind of view is
    // the same. Counts set in the conditions always lead to a new allocation, since the buffers do
    // not record which counts they were sized for.
    if (!m.allocated() || lens.image_surface > m.surfaces_at_allocation || dc.rings > 0 || dc.spokes > 0 ||
        m.opengl != opengl) {
        free_mesh_buffers();
        free_render_buffers();
        if (alloc_mesh_buffers(opengl) != 0 || alloc_render_buffers() != 0) {
            show_message(kMsgSolidNoMemory);
            drawing.failed = true;
            // Both sets are freed if either fails, so that no half-prepared model remains, and
            // drawing.failed records it.
            free_mesh_buffers();
            free_render_buffers();
            return false;
        }
    }
    std::fill(m.vertex_pens.begin(), m.vertex_pens.end(), std::uint8_t(0));
    if (m.opengl) std::fill(m.normals.begin(), m.normals.end(), kNoNormal);
    m.vertex_count = m.face_count = 0;
    return true;
}

void mesh_add_quad(int a, int b, int c, int d)
{
    FacetModel& m = facet_model;
    const int n = m.vertex_count;
    // Corners may carry the hidden mark, so they are decoded before the comparison. A face naming
    // a row not yet filled is dropped without a message, as is one that no longer fits.
    if (corner_vertex(a) >= n || corner_vertex(b) >= n || corner_vertex(c) >= n || corner_vertex(d) >= n) return;
    if (m.face_count >= m.capacity) return;
    int* f = m.face(m.face_count++);
    f[0] = a, f[1] = b, f[2] = c, f[3] = d;
}

void mesh_surface(int s)
{
    const BoundaryRecord* b = surface_table[s].boundary;
    if (!b || !b->faces || !b->vertices) return;
    FacetModel& m = facet_model;
    drawing.cad_layer = 0;
    const int first_face = m.face_count;
    const std::uint8_t pen = std::uint8_t(surface_table[s].drawing_pen & 0xff);
    const int image = lens.image_surface;
    for (int f = 0; f < b->face_count; ++f) {
        const BoundaryFace& face = b->faces[f];
        // A zero first corner marks an entry without a face.
        if (face.vertex[0] == 0) continue;
        // Remembered so that the vertices of a face abandoned halfway can be taken back.
        const int start = m.vertex_count;
        int corners[4];
        bool dropped = false;
        for (int k = 0; k < 4 && !dropped; ++k) {
            const int fv = face.vertex[k];
            // Vertices are numbered from 1 and a minus sign hides the edge that ends there: -5
            // means entry 4 of the array with a hidden mark.
            const int v = std::abs(fv);
            // Faces that name no vertex or one beyond the count, or a surface beyond the image,
            // are left out.
            if (v == 0 || v > b->vertex_count) {
                dropped = true;
                break;
            }
            const BoundaryVertex& p = b->vertices[v - 1];
            // A corner may lie on a later surface than s, and is then converted with that
            // surface's frame.
            const int on = s + p.surface_offset;
            if (p.surface_offset < 0 || on > image) {
                dropped = true;
                break;
            }
            if (m.vertex_count >= m.capacity) {
                // Out of room: the unfinished face is withdrawn, and the faces completed so far
                // still reach the DXF file.
                m.vertex_count = start;
                if (drawing.device == kDeviceDxf && m.face_count > first_face)
                    dxf_write_3dfaces(first_face, m.face_count, 0, 0);
                return;
            }
            const int row = m.vertex_count++;
            surface_xyz_to_global(p.x, p.y, p.z, surface_table[on], m.vertex(row));
            m.vertex_pens[std::size_t(row)] = pen;
            corners[k] = fv < 0 ? hidden_corner(row) : row;
        }
        if (dropped) {
            m.vertex_count = start;
            continue;
        }
        mesh_add_quad(corners[0], corners[1], corners[2], corners[3]);
        // Stored again in reverse order, so the sheet can be seen from both sides.
        mesh_add_quad(corners[3], corners[2], corners[1], corners[0]);
        if (m.face_count >= m.capacity) break;
    }
    if (drawing.device == kDeviceDxf && m.face_count > first_face) dxf_write_3dfaces(first_face, m.face_count, 0, 0);
}

void build_solid_model()
{
    FacetModel& m = facet_model;
    drawing.cad_layer = 0;
    m.face_count = m.vertex_count = 0;
    for (int s = drawing.first_surface; s <= drawing.last_surface && s <= lens.image_surface; ++s) mesh_surface(s);
    drawing.current = 0;
    mirror_parity = 0;
    bool started = false;
    // With mirror_parity at 1 the surface reached later in the walk is passed as the front one.
    // Otherwise the element would be meshed with its faces turned the wrong way.
    const auto parity_rim = [](int a, int b, bool flag) {
        if (mirror_parity == 1) mesh_rim(b, a, flag);
        else mesh_rim(a, b, flag);
    };
    while (!full()) {
        if (surface_not_drawn(true)) {
            if (!advance()) break;
            update_element_side(drawing.current);
            // Layers move on past undrawn surfaces only after something has been meshed, so the
            // first element is on layer 0.
            if (started) drawing.cad_layer = (drawing.cad_layer + 1) % 8;
            continue;
        }
        started = true;
        const int a = drawing.current;
        const bool flag = surface_starts_element(a);
        int b = a;
        if (!flag) {
            mesh_rim(a, a, false);
        } else {
            bool moved = advance();
            // Passes over surfaces that would start an element but are not drawn; where the walk
            // stops is the back of the element.
            while (moved && surface_starts_element(drawing.current) && surface_not_drawn(true)) {
                update_element_side(drawing.current);
                moved = advance();
            }
            b = drawing.current;
            parity_rim(a, b, flag);
            // Updated after the rim, so the element is meshed with the parity that held at its
            // front surface.
            update_element_side(drawing.current);
        }
        if (drawing.current >= drawing.last_surface && !(drawing.current == drawing.last_surface && image_joins_last_element())) {
            drawing.cad_layer = (drawing.cad_layer + 1) % 8;
            break;
        }
        // Handles cemented elements: when the back surface itself starts an element, it becomes
        // the front of the next. A doublet on surfaces 1, 2 and 3 gives the bodies 1-2 and 2-3,
        // both on the same layer.
        while (!full() && drawing.current < lens.image_surface && surface_starts_element(drawing.current) &&
               !surface_not_drawn(true)) {
            const int front = b;
            if (!advance()) break;
            b = drawing.current;
            parity_rim(front, b, true);
            update_element_side(drawing.current);
        }
        if (!advance()) break;
        update_element_side(drawing.current);
        drawing.cad_layer = (drawing.cad_layer + 1) % 8;
    }
    // Rendering waits for the whole model; the DXF blocks were already written element by element.
    if (drawing.device == kDeviceWindow && m.vertex_count > 0) {
        if (drawing.style == kStyleShaded) render_solid_opengl();
        else render_hidden_lines();
    }
    // Aperture outlines are drawn after the model has been rendered, for surfaces with drawing
    // mode 2.
    for (int s = drawing.first_surface; s <= drawing.last_surface && s <= lens.image_surface; ++s)
        if (surface_table[s].drawing_mode == 2) draw_special_aperture_solid(s);
}

void dxf_write_3dfaces(int first, int last, int a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, "Surface Range: %d to %d", a, b);
    dxf_comment(text);
    // DXF group codes: the tens digit selects x, y or z and the last digit the corner, so 21 is
    // the y of the second corner.
    static const char* const kCodes[4][3] = {{" 10", " 20", " 30"}, {" 11", " 21", " 31"}, {" 12", " 22", " 32"},
                                             {" 13", " 23", " 33"}};
    // last is exclusive, matching the face_count the callers pass.
    for (int i = first; i < last; ++i) {
        cad_write_line("  0");
        cad_write_line("3DFACE");
        dxf_write_layer(drawing.cad_layer);
        const int* f = facet_model.face(i);
        for (int k = 0; k < 4; ++k) {
            // The hidden mark is stripped to reach the coordinates. A triangle writes its third
            // corner twice, which is how 3DFACE expects it.
            const double* v = facet_model.vertex(corner_vertex(f[k]));
            for (int c = 0; c < 3; ++c) {
                cad_write_line(kCodes[k][c]);
                dxf_write_real(v[c]);
            }
        }
        // Group 70 holds the invisible-edge flags. With 0 all edges show, so edges hidden in the
        // window appear in the file.
        cad_write_line(" 70");
        cad_write_line("0");
    }
}

}  // namespace vr
