// The wireframe of the lens: every drawn surface as its profile through the vertex (one or two
// sections, sag point by point), the rim edges that join the surfaces of an element, the outer
// edge of each surface in the 3-D and axial views, hatch ticks behind hatched mirrors and the
// user's boundary faces. Every point leaves in global lens coordinates through the pen stream.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/command/preferences.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/line_primitives.h"
#include "optics/draw/draw_conditions.h"
#include "optics/draw/drawing_internal.h"
#include "optics/draw/drawing_marks.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_record.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

using drawdetail::conditions;
using drawdetail::primary_index;
using drawdetail::sag_at;

namespace drawdetail {

// The outline of the surface being drawn and that of the surface drawn before it; a rim edge needs
// both ends. In p (inner edge) and q (outer edge) the five points are the centre, then +y, +x, -y
// and -x, and that index is used throughout to name a side.
Outline current_outline, previous_outline;
// Either 0 or 1, flipped at each reflecting surface. It gives the hatch side when no traced ray
// can tell, so it has to follow the surfaces in order.
int mirror_parity = 0;

}  // namespace drawdetail

using drawdetail::current_outline;
using drawdetail::previous_outline;
using drawdetail::mirror_parity;
using drawdetail::Outline;

namespace {

int surface_dashed = 0;
// The parity worked out at the entry of a non-sequential group, kept until the exit surface takes
// it over.
int group_side = 0;
// Which halves of a section to draw, indexed like the outline points: 1 and 3 are the y halves, 2
// and 4 the x halves.
bool profile_segments[5] = {};
// previous_point holds the last profile sample in global coordinates, which is where draw_rim_edge
// puts its pen down; current_point is the start of the half profile.
double previous_point[3], current_point[3];
// In radians, about 19.4 degrees from the z axis.
constexpr double kHatchTickAngle = 0.3385938748868999;
constexpr int kPrefExactCurvesOff = 34;

void to_global(int s, double x, double y, double z, double out[3])
{
    surface_xyz_to_global(x, y, z, surface_table[s], out);
}

void sagged_global(int s, double x, double y, double out[3])
{
    to_global(s, x, y, sag_at(surface_table[s], x, y), out);
}

// Turns the limits of an aperture into centre, +y, +x, -y and -x, with z left at 0 for the caller
// to fill. For x from -2 to 4 and y from -1 to 3 the result is (1,1), (1,3), (4,1), (1,-1) and
// (-2,1).
void five_points(double pts[5][3], double ax1, double ax2, double ay1, double ay2)
{
    const double cx = (ax1 + ax2) / 2, cy = (ay1 + ay2) / 2;
    const double v[5][2] = {{cx, cy}, {cx, ay2}, {ax2, cy}, {cx, ay1}, {ax1, cy}};
    for (int i = 0; i < 5; ++i) pts[i][0] = v[i][0], pts[i][1] = v[i][1], pts[i][2] = 0;
}

}  // namespace

namespace drawdetail {

// Fills current_outline for surface s, except starts_element, which the main loop sets on the copy
// it keeps as previous_outline.
void collect_surface_apertures(int s)
{
    const SurfaceRecord& r = surface_table[s];
    current_outline.surface = s;
    int inner_count = 0, outer_count = 0;
    const SpecialApertureEntry *inner = nullptr, *outer = nullptr;
    for (int k = 0; k < r.special_aperture_count; ++k) {
        const SpecialApertureEntry& a = r.special_apertures[k];
        // Types 1 and 2 alone have an outline here: 2 is handled as a rectangle and 1 as an
        // ellipse. For both, values[0] and [1] are the y limits and values[4] and [5] the x
        // limits.
        if (a.type != 1 && a.type != 2) continue;
        if (a.action == 1 || a.action == 2) ++inner_count, inner = &a;
        if (a.action == 4) ++outer_count, outer = &a;
    }
    // An inner edge counts only when exactly one entry supplies it and it has some width both
    // ways. Otherwise inner stays null and p may hold old numbers, so test inner before reading p.
    current_outline.inner = nullptr;
    if (inner_count == 1) {
        const double ay1 = inner->values[0], ay2 = inner->values[1], ax1 = inner->values[4], ax2 = inner->values[5];
        five_points(current_outline.p, ax1, ax2, ay1, ay2);
        if (std::fabs(ax2 - ax1) > 1e-40 && std::fabs(ay2 - ay1) > 1e-40) {
            current_outline.inner = inner;
            for (auto& p : current_outline.p) p[2] = sag_at(r, p[0], p[1]);
        }
    }
    std::memset(current_outline.q, 0, sizeof current_outline.q);
    // With no outer entry, or with more than one, the edge falls back to the circle of
    // aperture_radius about the vertex.
    if (outer_count == 1) {
        current_outline.outer = outer;
        five_points(current_outline.q, outer->values[4], outer->values[5], outer->values[0], outer->values[1]);
    } else {
        current_outline.outer = nullptr;
        const double a = r.aperture_radius;
        const double v[5][2] = {{0, 0}, {0, a}, {a, 0}, {0, -a}, {-a, 0}};
        for (int i = 0; i < 5; ++i) current_outline.q[i][0] = v[i][0], current_outline.q[i][1] = v[i][1];
    }
    for (auto& q : current_outline.q) q[2] = sag_at(r, q[0], q[1]);
}

// Tells whether surface s is displaced enough from the one before it that a rim between them would
// not be drawn. Small tilts (up to 1) and decenters (up to 0.01) are let through, while a global
// link, or a return link on the preceding surface, counts whatever its size.
bool surface_is_decentered(int s)
{
    const SurfaceRecord& r = surface_table[s];
    if (const CoordinateRecord* c = r.coordinates) {
        if (r.global_link) return true;
        if (std::fabs(c->tilt_a) > 1 || std::fabs(c->tilt_b) > 1 || std::fabs(c->tilt_c) > 1) return true;
        if (std::fabs(c->decenter_x) > 0.01 || std::fabs(c->decenter_y) > 0.01) return true;
    }
    return s > 0 && surface_table[s - 1].return_link;
}

bool surface_starts_element(int s)
{
    // The last drawn surface has no drawn successor to be joined to. This also keeps s + 1 below
    // within the drawn range.
    if (s >= drawing.last_surface) return false;
    const SurfaceRecord& r = surface_table[s];
    if (r.rod) return true;
    // Elements inside a non-sequential group are told apart by entity numbers, which this
    // lens data does not carry: their rims are not drawn.
    if (r.group_kind == 1 && r.group_position != 3) return false;
    // The 1.0001 margin keeps an index of 1 from counting as glass. The decenter test looks at s +
    // 1 because the rim runs from s to the following surface.
    return primary_index(s) > 1.0001 && !surface_is_decentered(s + 1) && r.bend == 0;
}

// Carries mirror_parity past surface s. Inside a group only the entry (position 1) and the exit
// (position 3) change it.
void update_element_side(int s)
{
    const SurfaceRecord& r = surface_table[s];
    const bool reflects = r.medium_kind == kMediumMirror || r.total_internal_reflection;
    if (r.group_kind == 1) {
        if (r.group_position == 1) {
            if (reflects) mirror_parity ^= 1;
            int end = s + 1;
            while (end <= lens.image_surface && surface_table[end].group_position != 3) ++end;
            // The distance through the group is the entry thickness plus the z decenter of the
            // exit surface. Its sign decides the side: parity 0 with a distance of 30 keeps 0, and
            // with -30 gives 1. A distance of zero also flips the parity.
            double d = r.thickness;
            if (end <= lens.image_surface && surface_table[end].coordinates) d += surface_table[end].coordinates->decenter_z;
            group_side = ((mirror_parity == 0 && d > 0) || (mirror_parity == 1 && d < 0)) ? mirror_parity : 1 - mirror_parity;
        } else if (r.group_position == 3) {
            mirror_parity = group_side;
        }
        return;
    }
    if (s >= lens.image_surface) return;
    // The return link is tested first, so a mirror that returns with positive thickness resets the
    // parity to 0 instead of flipping it.
    if (r.return_link && r.thickness > 0) mirror_parity = 0;
    else if (reflects) mirror_parity ^= 1;
}

}  // namespace drawdetail

using drawdetail::collect_surface_apertures;
using drawdetail::surface_starts_element;
using drawdetail::update_element_side;

namespace {

// The result is compared with the pass number, so a hook has to answer 0 or 1; a surface with
// another value would match neither pass. Without a hook everything is solid.
int use_dashed_pen(int s)
{
    if (drawing.style == kStyleWireframe || drawing.device == kDeviceDxf) return 0;
    return lens_drawing_hooks.dashed_surface ? lens_drawing_hooks.dashed_surface(s) : 0;
}

// Joins side i of the current surface to the same side of the previous one with two strokes by way
// of a corner point. It has to follow the profile of that side, since it starts at previous_point.
void draw_rim_edge(int i)
{
    if (!previous_outline.starts_element || !drawing.draw_rims) return;
    // Rims are solid even on a dashed surface; the dashed style is put back at the end for the
    // rest of the profile.
    if (surface_dashed) set_line_style(0);
    pen_move(previous_point);
    const double* cur = current_outline.q[i];
    const double* prev = previous_outline.q[i];
    const int cs = current_outline.surface, ps = previous_outline.surface;
    double step[3];
    // At the end of a rod the corner keeps the x and y of the rod's edge and takes the depth of
    // the current edge, converted into the preceding surface's frame.
    if (surface_table[ps].rod && !surface_table[cs].rod) {
        double v[3] = {cur[0], cur[1], cur[2]};
        transform_between_surfaces(v, cs, cs - 1, 1);
        // The edge farther from the axis sets the corner, so the step lies on the smaller surface.
        // With a previous edge at 12 and a current one at 10, the line climbs from 10 to 12 at the
        // current edge's depth and then runs back to the previous surface. In the opposite case it
        // runs back first and then drops to the smaller edge.
        to_global(ps, prev[0], prev[1], v[2], step);
    } else if (prev[0] * prev[0] + prev[1] * prev[1] > cur[0] * cur[0] + cur[1] * cur[1]) {
        to_global(cs, prev[0], prev[1], cur[2], step);
    } else {
        to_global(ps, cur[0], cur[1], prev[2], step);
    }
    pen_draw(step);
    double g[3];
    to_global(ps, prev[0], prev[1], prev[2], g);
    pen_draw(g);
    end_curve();
    if (surface_dashed) set_line_style(2);
}

// Draws one hatch tick from g and returns the pen to g, so that the profile can go on as if there
// had been no tick. The local point and the tick are added before conversion, so ticks turn with a
// tilted surface.
void draw_with_tick(const double g[3], const double local[3], const double tick[3], int s)
{
    double t[3];
    to_global(s, local[0] + tick[0], local[1] + tick[1], local[2] + tick[2], t);
    pen_draw(t);
    pen_move(g);
}

// Draws one section of the current surface from the centre of its aperture outwards, one enabled
// half at a time, leaving a gap where the hole is, and adds the rim of each half. Here c is the
// curvature in that section and the sign of hatch picks the side of the ticks.
void draw_surface_curve(bool y_section, double c, int hatch)
{
    const int s = current_outline.surface;
    const SurfaceRecord& r = surface_table[s];
    const auto& Q = current_outline.q;
    const auto& P = current_outline.p;
    double tick[3] = {0, 0, 0};
    if (hatch != 0) {
        const double span = y_section ? Q[1][1] - Q[3][1] : Q[2][0] - Q[4][0];
        const double L = std::fabs(0.03 * span);
        // A tick is 3% of the full section. On a steep surface it lies straight along z, otherwise
        // it leans. A span of 50 gives a length of 1.5: with c = 0.01 the product is 0.5 and the
        // tick is about 0.50 across and 1.41 along z, while with c = 0.03 it is 1.5 along z.
        if (std::fabs(span * c) > 1) tick[2] = L;
        else if (y_section) tick[1] = L * std::sin(kHatchTickAngle), tick[2] = L * std::cos(kHatchTickAngle);
        else tick[0] = L * std::sin(kHatchTickAngle), tick[2] = L * std::cos(kHatchTickAngle);
        if (hatch < 0) tick[0] = -tick[0], tick[1] = -tick[1], tick[2] = -tick[2];
    }
    double ymax = 0, ymin = 0, xmax = 0, xmin = 0;
    bool centre_inside = false;
    if (current_outline.inner) {
        if (current_outline.inner->type == 2) {
            ymax = P[1][1], ymin = P[3][1], xmax = P[2][0], xmin = P[4][0];
        } else {
            // For an elliptical hole whose centre is off the section line, the extent is the chord
            // and not the full axis. With both half-axes 5 and an offset of 3, the half chord is
            // sin(acos(0.6)) * 5 = 4.
            const double dx = std::fabs(P[0][0] - Q[0][0]), dy = std::fabs(P[0][1] - Q[0][1]);
            const double a = std::fabs(P[2][0] - P[0][0]), b = std::fabs(P[1][1] - P[0][1]);
            if (dx >= 1e-40 && dx < a) {
                const double h = std::sin(std::acos(dx / a)) * (P[1][1] - P[3][1]) / 2;
                ymax = P[0][1] + h, ymin = P[0][1] - h;
            } else {
                ymax = P[1][1], ymin = P[3][1];
            }
            if (dy >= 1e-40 && dy < b) {
                const double w = std::cos(std::asin(dy / b)) * (P[2][0] - P[4][0]) / 2;
                xmax = P[0][0] + w, xmin = P[0][0] - w;
            } else {
                xmax = P[2][0], xmin = P[4][0];
            }
        }
        // Tells whether the profile starts inside the hole, in which case nothing is drawn until a
        // sample falls outside it.
        centre_inside = ymin < Q[0][1] && Q[0][1] < ymax && xmin < Q[0][0] && Q[0][0] < xmax;
    }
    const int segs[2] = {y_section ? 1 : 2, y_section ? 3 : 4};
    // An IGES export writes spheres, conics and splines as exact curves: one profile record
    // for the section, then only the rim edges.
    const int cls = r.shape_code;
    // A hole rules out the exact form because the curve has to be broken there. A spline with
    // fewer than two points is sampled as well.
    if (drawing.device == kDeviceIges && !current_outline.inner && !pref_flag(kPrefExactCurvesOff) &&
        (cls == kShapeSphere || cls == kShapeConic || (cls == kShapeSpline && r.spline && r.spline->point_count >= 2))) {
        const bool toward = y_section ? profile_segments[1] : profile_segments[4];
        const int mark = cls == kShapeSphere ? 100 : cls == kShapeConic ? 104 : r.spline->point_count;
        // The y section takes the odd code and the x section the next one down, so a sphere gives
        // -1 and -2.
        const int code = (cls == kShapeSphere ? -1 : cls == kShapeConic ? -3 : -5) - (y_section ? 0 : 1);
        const double c0 = y_section ? Q[1][1] : Q[2][0], d0 = y_section ? Q[3][1] : Q[4][0];
        if (!iges_store_profile(mark, code, s, c0, d0, toward ? 1.0 : -1.0)) return;
        for (int i : segs) {
            if (!profile_segments[i]) continue;
            // No samples are taken on this path, so the edge point is set here for draw_rim_edge
            // to start from.
            to_global(s, Q[i][0], Q[i][1], Q[i][2], previous_point);
            draw_rim_edge(i);
        }
        return;
    }
    for (int i : segs) {
        if (!profile_segments[i]) continue;
        to_global(s, Q[0][0], Q[0][1], Q[0][2], current_point);
        // This is the coordinate measured from the vertex, not from the aperture centre, because
        // the slope of the surface depends on it.
        const double h = y_section ? Q[i][1] : Q[i][0];
        const int n = profile_point_count(c, h, hatch != 0, r.shape_code, r.fresnel != 0,
                                          conditions().points_per_profile);
        const double start = y_section ? Q[0][1] : Q[0][0];
        // The signed run from the centre to side i: the factor makes it plus half the span for
        // sides 1 and 2 and minus half for 3 and 4. The last sample therefore lands on Q[i].
        const double m = y_section ? (Q[1][1] - Q[3][1]) * (2 - i) / 2 : (Q[2][0] - Q[4][0]) * (3 - i) / 2;
        const double other = y_section ? Q[i][0] : Q[i][1];
        pen_move(current_point);
        if (hatch != 0 && !centre_inside) draw_with_tick(current_point, Q[0], tick, s);
        bool inside = centre_inside;
        for (int j = 1; j <= n; ++j) {
            const double u = start + (double(j) / n) * m;
            const double x = y_section ? other : u, y = y_section ? u : other;
            // Dense profiles get a tick at every third sample, so 60 samples carry 20 ticks; up to
            // 21 samples all carry one.
            const bool ticked = hatch != 0 && (n < 22 || j % 3 == 0);
            if (current_outline.inner) {
                const bool outside = y >= ymax || y <= ymin || x >= xmax || x <= xmin;
                double bx = x, by = y;
                // Coming out of the hole, the pen is set down on the far edge and not at the
                // sample, so the gap ends at the hole itself. Going up (i = 1) through a hole from
                // 4 to 8, the line stops at 4 and resumes at 8.
                if (outside && inside) {
                    if (i == 1) by = ymax; else if (i == 2) bx = xmax; else if (i == 3) by = ymin; else bx = xmin;
                    double b[3];
                    sagged_global(s, bx, by, b);
                    pen_move(b);
                    inside = false;
                } else if (!outside && !inside) {
                    if (i == 1) by = ymin; else if (i == 2) bx = xmin; else if (i == 3) by = ymax; else bx = xmax;
                    double b[3];
                    sagged_global(s, bx, by, b);
                    pen_draw(b);
                    if (ticked) {
                        const double loc[3] = {bx, by, sag_at(r, bx, by)};
                        draw_with_tick(b, loc, tick, s);
                    }
                    inside = true;
                }
            }
            const double z = sag_at(r, x, y);
            // Computed inside the hole too, since the last sample is the start of the rim whether
            // or not it was drawn.
            to_global(s, x, y, z, previous_point);
            if (!inside) {
                pen_draw(previous_point);
                if (ticked) {
                    const double loc[3] = {x, y, z};
                    draw_with_tick(previous_point, loc, tick, s);
                }
            }
        }
        end_curve();
        draw_rim_edge(i);
    }
}

// Picks the sections for the current drawing style and the halves for the chosen portion: portion
// 2 drops the +y half and portion 1 the -x half.
void draw_surface_profile(int hatch)
{
    const int s = current_outline.surface;
    const SurfaceRecord& r = surface_table[s];
    auto y_section = [&] {
        profile_segments[1] = drawing.portion != 2;
        profile_segments[2] = false;
        profile_segments[3] = true;
        profile_segments[4] = false;
        draw_surface_curve(true, r.curvature, hatch);
    };
    auto x_section = [&] {
        profile_segments[1] = false;
        profile_segments[2] = true;
        profile_segments[3] = false;
        profile_segments[4] = drawing.portion != 1;
        // Toric surfaces have a separate curvature in x; it affects the sample count and the hatch
        // ticks, while the shape itself comes from sag_at.
        const double c = (r.shape_code == kShapeToroidalAsphere || r.toric_kind != 0) ? r.curvature_x : r.curvature;
        draw_surface_curve(false, c, hatch);
    };
    // A quarter-turned surface shows its other section in the 2-D views.
    const bool quarter = surface_is_quarter_turn(s);
    if (drawing.style == kStylePlan || drawing.style == kStyleElevation) {
        if (drawing.both_sections) {
            y_section();
            // A plan normally shows x and an elevation y, and a quarter turn swaps them: a plan of
            // a turned surface gives true != true, which is false, and so the y section.
            x_section();
        } else if ((drawing.style == kStylePlan) != quarter) {
            x_section();
        } else {
            y_section();
        }
    } else {
        y_section();
        x_section();
    }
}

// Sine and cosine of sector k in steps of 10 degrees, counted from +y towards +x: 0 is the top, 9
// is +x, 18 the bottom and 27 is -x. Full turns are set exactly, so that the outline closes on its
// starting point without rounding error.
const double* sector_sc(int k, double sc[2])
{
    const double t = 10.0 * k * M_PI / 180;
    sc[0] = std::sin(t), sc[1] = std::cos(t);
    if (k % 36 == 0) sc[0] = 0, sc[1] = 1;
    return sc;
}

void outline_point(int s, double cx, double cy, double a, double b, int k, double out[3])
{
    double sc[2];
    sector_sc(k, sc);
    sagged_global(s, cx + a * sc[0], cy + b * sc[1], out);
}

// Draws an inner or outer edge from sector f to sector l, both included. The half-axes come from
// the +x and +y points, so pts must be in the order five_points gives.
void draw_aperture_outline(const double pts[5][3], int type, int f, int l)
{
    const int s = current_outline.surface;
    const double cx = pts[0][0], cy = pts[0][1];
    const double a = pts[2][0] - cx, b = pts[1][1] - cy;
    double g[3];
    outline_point(s, cx, cy, a, b, f, g);
    pen_move(g);
    if (type != 2) {
        for (int k = f; k <= l; ++k) {
            outline_point(s, cx, cy, a, b, k, g);
            pen_draw(g);
        }
    } else if (a > 1e-40 && b > 1e-40) {
        // A rectangle: the corners from the sector of the start on, then the point of the end
        // sector, each on the surface.
        for (int k = f; k < l; k += 9) {
            // Rounds down to the start of the quadrant, which names the corner. From 0 to 36, k is
            // 0, 9, 18 and 27, giving the corners (+x,+y), (+x,-y), (-x,-y) and (-x,+y), and the
            // end point closes the figure at the top.
            const int q = k - (k % 9);
            const double x = q <= 9 ? cx + a : cx - a;
            const double y = (q == 0 || q >= 27) ? cy + b : cy - b;
            sagged_global(s, x, y, g);
            pen_draw(g);
        }
        outline_point(s, cx, cy, a, b, l, g);
        pen_draw(g);
    }
    end_curve();
}

// Draws the edges of the current surface: the hole, if there is one, then either the special outer
// aperture or the plain circle. A cut-away view limits the sectors, but full_hole keeps the hole a
// whole turn.
void draw_surface_outline_3d()
{
    const int s = current_outline.surface;
    if (current_outline.inner) {
        draw_aperture_outline(current_outline.p, current_outline.inner->type, drawing.full_hole ? 0 : drawing.first_sector,
                              drawing.full_hole ? 36 : drawing.last_sector);
    }
    if (current_outline.outer) {
        draw_aperture_outline(current_outline.q, current_outline.outer->type, drawing.first_sector, drawing.last_sector);
        return;
    }
    const double r = surface_table[s].aperture_radius;
    double g[3];
    outline_point(s, 0, 0, r, r, drawing.first_sector, g);
    pen_move(g);
    for (int k = drawing.first_sector; k <= drawing.last_sector; ++k) {
        outline_point(s, 0, 0, r, r, k, g);
        pen_draw(g);
    }
    end_curve();
}

// Returns 0 for no hatching and otherwise 1 or -1 for the side of the ticks. The ray is shared by
// the surfaces of a pass and only moves forward, so calls must come in rising surface order.
int hatch_direction(int s, RayRecord& ray)
{
    const SurfaceRecord& r = surface_table[s];
    if (!drawing.hatch_mirrors || r.medium_kind != kMediumMirror || r.group_kind == 1) return 0;
    // Eleven bytes include the terminating zero, so a longer name that merely begins this way does
    // not match.
    if (std::memcmp(r.glass_name, "REFL_HATCH", 11) != 0) return 0;
    while (ray.surface < s && ray.error == 0) trace_to_next_surface(ray);
    if (ray.error == 0) return ray.dir_m < 0 ? 1 : -1;
    // Once the ray has failed, its error stays set for the later surfaces, and the side comes from
    // the mirror count, reversed for an alternate intersection.
    return (int(r.alternate_intersection != 0) ^ mirror_parity) ? 1 : -1;
}

// The user's boundary faces of surface s that belong to this pass: 1 when some face waits for
// the other pass. Faces that name a vertex beyond the vertex count, a vertex 0 after the first
// place or a surface beyond the image are skipped.
int draw_edge_quads(int s, int pen, int pass)
{
    const BoundaryRecord* b = surface_table[s].boundary;
    if (!b || !b->faces || !b->vertices) return 0;
    int deferred = 0;
    const int image = lens.image_surface;
    for (int f = 0; f < b->face_count; ++f) {
        const BoundaryFace& face = b->faces[f];
        if (face.vertex[0] == 0) continue;
        bool bad = false, any_drawn = false;
        int common = -2;
        for (int k = 0; k < 4; ++k) {
            const int v = std::abs(face.vertex[k]);
            if (v == 0 || v > b->vertex_count) {
                bad = true;
                break;
            }
            // Vertex numbers start at 1, hence v - 1, and each vertex may lie on a different
            // surface, counted from s.
            const int on = s + b->vertices[v - 1].surface_offset;
            if (on > image || on < 0) {
                bad = true;
                break;
            }
            if (on >= drawing.first_surface && on <= drawing.last_surface) any_drawn = true;
            // Starts at -2, holds the surface while all vertices share one, and becomes -1 for
            // good once they differ. A mixed face takes its line style from surface 0.
            common = common == -2 ? on : common == on ? on : -1;
        }
        if (bad || !any_drawn) continue;
        if (use_dashed_pen(common < 0 ? 0 : common) != pass) {
            deferred = 1;
            continue;
        }
        set_pen(pen);
        if (pass == 1) set_line_style(2);
        int prev = 0;
        // The fifth step returns to the first vertex to close the face. A repeated vertex is
        // skipped, so 1, 2, 3, 3 draws a triangle.
        for (int k = 0; k < 5; ++k) {
            const int signed_v = face.vertex[k % 4];
            const int v = std::abs(signed_v);
            if (k > 0 && v == prev) continue;
            prev = v;
            const BoundaryVertex& p = b->vertices[v - 1];
            double g[3];
            to_global(s + p.surface_offset, p.x, p.y, p.z, g);
            // A negative number moves the pen without drawing, which leaves out the side that ends
            // at that vertex. On the first vertex it leaves out the closing side.
            if (k == 0 || signed_v < 0) pen_move(g);
            else pen_draw(g);
        }
        end_curve();
        if (pass == 1) set_line_style(0);
    }
    return deferred;
}

}  // namespace

// Number of straight steps for half a profile. Shapes below code 3 get about one step per degree
// of arc between vertex and edge: c = 0.02 and h = 30 give asin(0.6), or 36.9 degrees, and so 36
// steps. Other shapes and Fresnel surfaces use dlpp, held between 2 and kMaxProfilePoints.
int profile_point_count(double c, double h, bool hatch, int shape_code, bool fresnel, int dlpp)
{
    if (shape_code < 3 && !fresnel) {
        double e = c * std::fabs(h);
        // Beyond the radius of curvature asin has no result, so the argument is cut to about 0.99
        // with its sign kept, which gives 81 steps.
        if (std::fabs(e) > 1) e = e / (1.01 * std::fabs(e));
        const double g = 2 * std::asin(e);
        // An arc of up to 2 degrees over both halves is drawn as one line, except that hatching
        // needs 21 points to carry its ticks.
        if (std::fabs(g) <= 0.0349065850399) return hatch ? 21 : 1;
        int n = int(std::floor(std::fabs(g) * 28.64788975653016));
        if (hatch && n < 21) n = 21;
        return n;
    }
    return dlpp < 2 ? 2 : dlpp > kMaxProfilePoints ? kMaxProfilePoints : dlpp;
}

// Draws in up to two passes, solid surfaces first and dashed ones second. The second pass runs
// only if the first put something off, and it walks through all surfaces again so that parity, ray
// and outlines are rebuilt in order.
void draw_lens_wireframe()
{
    const int default_pen = gfx.ctx ? gfx.ctx->pen : 1;
    int pen_now = default_pen;
    drawing.cad_layer = 0;
    bool deferred = true;
    for (int pass = 0; pass < 2 && deferred; ++pass) {
        deferred = false;
        RayRecord ray{};
        start_ray(ray, nullptr);
        bool first = true;
        surface_dashed = 0;
        mirror_parity = 0;
        drawing.current = -1;
        while (next_drawn_surface()) {
            const int s = drawing.current;
            // Comes before the skip below, because a mirror that is not drawn still reverses the
            // side of those after it.
            update_element_side(s);
            if (surface_not_drawn(true)) continue;
            if (drawing.device == kDeviceDxf) {
                char text[32];
                std::snprintf(text, sizeof text, "Surface: %d", s);
                dxf_comment(text);
            }
            collect_surface_apertures(s);
            const bool flag = surface_starts_element(s);
            if (first) {
                // The first surface is its own predecessor, so a rim drawn for it shrinks to a
                // point.
                previous_outline = current_outline;
                previous_outline.starts_element = flag;
            }
            const int dashed = use_dashed_pen(s);
            surface_dashed = dashed;
            if (dashed == pass) {
                const int pen = surface_table[s].drawing_pen ? surface_table[s].drawing_pen : default_pen;
                // pen_now follows the pen last selected, so the pen is set only when it changes.
                if (pen != pen_now) set_pen(pen), pen_now = pen;
                if (dashed) set_line_style(2);
                if ((drawing.style == kStyleAxial || drawing.style == kStyleWireframe) && drawing.portion != 4)
                    draw_surface_outline_3d();
                draw_surface_profile(hatch_direction(s, ray));
                drawing.cad_layer = (drawing.cad_layer + 1) % 8;
                if (dashed) set_line_style(0);
            } else {
                deferred = true;
            }
            if (first) first = false;
            else {
                // Done even for a surface left to the other pass, so that the next surface's rim
                // still reaches its real neighbour.
                previous_outline = current_outline;
                previous_outline.starts_element = flag;
            }
        }
        for (int s = drawing.first_surface; s <= drawing.last_surface; ++s) {
            const int pen = surface_table[s].drawing_pen ? surface_table[s].drawing_pen : default_pen;
            if (draw_edge_quads(s, pen, pass)) deferred = true;
            // draw_edge_quads may have changed the pen, so the value is marked unknown. This makes
            // the next surface, or the end of the drawing, set its pen again.
            if (surface_table[s].boundary) pen_now = -1;
        }
    }
    if (pen_now != default_pen) set_pen(default_pen);
    if (drawing.device == kDeviceWindow) end_picture(0);
}

}  // namespace vr
