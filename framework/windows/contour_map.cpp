#include "framework/windows/contour_map.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/graphics_text.h"
#include "framework/windows/line_primitives.h"

namespace vr {

namespace {

constexpr double kSame = 1e-40;      // two points closer than this are one
constexpr double kLow = -1e-5, kHigh = 1.00001;  // a cell parameter inside the cell
constexpr double kPi = 3.141592653589793;

ContourTrace trace;

struct Pt {
    double x = 0, y = 0;
};

bool same(double x1, double y1, double x2, double y2)
{
    return std::fabs(x1 - x2) < kSame && std::fabs(y1 - y2) < kSame;
}
bool same(const Pt& a, const Pt& b) { return same(a.x, a.y, b.x, b.y); }
bool inside(double t) { return t > kLow && t < kHigh; }
// A crossing a rounding away from a cell corner is put on the corner: a level through a grid
// value is found there by the neighbouring cells too, and their ends must meet exactly to be
// joined (u = 0.999999999999996 in one cell is 1 in the next).
double snapped(double t)
{
    constexpr double kCorner = 1e-9;
    return std::fabs(t) < kCorner ? 0.0 : std::fabs(t - 1) < kCorner ? 1.0 : t;
}
bool missing(double v) { return !(std::fabs(v) < kMissingValue); }

double decibels(double v) { return v <= 1e-40 ? -1e40 : 10.0 * std::log10(v); }

// The work buffers of one map: the segments of one level and the polyline being joined.
struct Buffers {
    std::vector<ContourSegment> segments;
    int count = 0;
    std::vector<Pt> line;
    double g = 1;   // grid spacing in world units
};

void add_segment(Buffers& b, int r, int c, double u1, double v1, double u2, double v2)
{
    if (b.count >= int(b.segments.size())) return;
    b.segments[std::size_t(b.count++)] = {r - 1 + u1, c - 1 + v1, r - 1 + u2, c - 1 + v2, false};
}

// The segments of level L in the cell whose corners are a (u 0, v 0), b (1, 0), c (0, 1) and
// d (1, 1), under the bilinear interpolation a + p u + q v + s u v.
void cell_segments(Buffers& buf, int r, int col, double a, double b, double c, double d, double L, double eps)
{
    const double p = b - a, q = c - a, s = d - a - p - q;
    const double det = b * c + s * L - a * d;
    if (std::fabs(det) < eps && eps < std::fabs(s)) {
        // The level runs through the saddle point: the two branches cross there.
        const double u0 = -q / s, v0 = -p / s;
        if (!inside(v0)) {
            if (inside(u0)) add_segment(buf, r, col, u0, 0, u0, 1);
        } else if (inside(u0)) {
            const double t = (L < a || L < d) ? 1 : 0;
            add_segment(buf, r, col, 0, v0, u0, 1 - t);
            add_segment(buf, r, col, 1, v0, u0, t);
        } else {
            add_segment(buf, r, col, 0, v0, 1, v0);
        }
        return;
    }
    Pt cross[4];
    int n = 0;
    if (q != 0) {
        const double v = snapped((L - a) / q);
        if (inside(v)) cross[n++] = {0, v};
    }
    // Each edge's crossing is found from that edge's two end values alone (p + s is d - c and
    // q + s is d - b), so that the two cells sharing an edge find the very same point and their
    // segments join: the sums p + s and q + s round differently from the neighbour's q and p.
    if (d - c != 0) {
        const double u = snapped((L - c) / (d - c));
        if (inside(u)) cross[n++] = {u, 1};
    }
    if (p != 0) {
        const double u = snapped((L - a) / p);
        if (inside(u)) cross[n++] = {u, 0};
    }
    if (d - b != 0) {
        const double v = snapped((L - b) / (d - b));
        if (inside(v)) cross[n++] = {1, v};
    }
    auto seg = [&](int i, int j) { add_segment(buf, r, col, cross[i].x, cross[i].y, cross[j].x, cross[j].y); };
    if (n == 2) {
        seg(0, 1);
    } else if (n == 3) {
        // A corner on the level is met by two edges.
        if (same(cross[0], cross[1])) seg(0, 2);
        else if (same(cross[0], cross[2])) seg(0, 1);
        else seg(0, 2);
    } else if (n == 4) {
        if (det == 0) {
            seg(0, 1);
            seg(2, 3);
        } else if (det > 0) {
            seg(0, 2);
            seg(1, 3);
        } else {
            seg(0, 3);
            seg(1, 2);
        }
    }
}

Pt to_world(const Buffers& b, Pt p) { return {p.x * b.g - 1, p.y * b.g - 1}; }

Pt bspline(const Pt& p0, const Pt& p1, const Pt& p2, const Pt& p3, double t)
{
    const double t2 = t * t, t3 = t2 * t, m = 1 - t;
    const double w0 = m * m * m / 6, w1 = (3 * t3 - 6 * t2 + 4) / 6, w2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6,
                 w3 = t3 / 6;
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

void draw_bspline_segment(const Pt& p0, const Pt& p1, const Pt& p2, const Pt& p3)
{
    for (int i = 0; i <= 10; ++i) {
        const Pt q = bspline(p0, p1, p2, p3, i * 0.1);
        i == 0 ? move_to(q.x, q.y) : draw_to(q.x, q.y);
    }
}

// The cubic Hermite piece from p0 (tangent t0) to p1 (tangent t1), from a move to its start.
void draw_hermite(const Pt& p0, const Pt& t0, const Pt& p1, const Pt& t1)
{
    for (int i = 0; i <= 10; ++i) {
        const double t = i * 0.1, t2 = t * t, t3 = t2 * t;
        const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        const double x = h00 * p0.x + h10 * t0.x + h01 * p1.x + h11 * t1.x;
        const double y = h00 * p0.y + h10 * t0.y + h01 * p1.y + h11 * t1.y;
        i == 0 ? move_to(x, y) : draw_to(x, y);
    }
}

Pt minus(const Pt& a, const Pt& b) { return {a.x - b.x, a.y - b.y}; }
Pt scaled(const Pt& a, double k) { return {a.x * k, a.y * k}; }

void select_level_pen(int k, int styles)
{
    set_pen(std::abs(k) % 8 + 1);
    if (styles) set_line_style(std::abs(k));
}

// Draws one joined polyline (world coordinates) of level k, smoothed.
void draw_polyline_smoothed(const std::vector<Pt>& p, int k, int styles)
{
    const int m = int(p.size());
    if (m == 0) return;
    select_level_pen(k, styles);
    ++trace.polylines;
    const bool closed = m > 3 && same(p.front(), p.back());
    if (closed) {
        ++trace.closed_polylines;
        const int d = m - 1;   // distinct points
        for (int i = 0; i < d; ++i)
            draw_bspline_segment(p[std::size_t(i)], p[std::size_t((i + 1) % d)], p[std::size_t((i + 2) % d)],
                                 p[std::size_t((i + 3) % d)]);
    } else if (m == 1) {
        move_to(p[0].x, p[0].y);
        draw_to(p[0].x, p[0].y);
    } else if (m == 2) {
        move_to(p[0].x, p[0].y);
        draw_to(p[1].x, p[1].y);
    } else if (m == 3) {
        draw_hermite(p[0], minus(p[1], p[0]), p[1], scaled(minus(p[2], p[0]), 0.5));
        draw_hermite(p[1], scaled(minus(p[2], p[0]), 0.5), p[2], minus(p[2], p[1]));
    } else {
        for (int i = 2; i <= m - 2; ++i)
            draw_bspline_segment(p[std::size_t(i - 2)], p[std::size_t(i - 1)], p[std::size_t(i)], p[std::size_t(i + 1)]);
        const Pt& a = p[std::size_t(m - 4)];
        const Pt& b = p[std::size_t(m - 3)];
        const Pt& c = p[std::size_t(m - 2)];
        const Pt& e = p[std::size_t(m - 1)];
        const Pt S = bspline(a, b, c, e, 1.0);
        const Pt B9 = bspline(a, b, c, e, 0.9);
        draw_hermite(S, scaled(minus(S, B9), 10), e, minus(e, c));
        const Pt S0 = bspline(p[0], p[1], p[2], p[3], 0.0);
        const Pt B1 = bspline(p[0], p[1], p[2], p[3], 0.1);
        draw_hermite(p[0], minus(p[1], p[0]), S0, scaled(minus(B1, S0), 10));
    }
    set_line_style(0);
}

// Appends to the line every unused segment that continues it from its last point, scanning
// the list again until a scan adds nothing.
void extend(Buffers& b, std::vector<Pt>& line)
{
    bool added = true;
    while (added) {
        added = false;
        for (int i = 0; i < b.count; ++i) {
            ContourSegment& s = b.segments[std::size_t(i)];
            if (s.used) continue;
            const Pt& last = line.back();
            if (same(s.x1, s.y1, last.x, last.y)) {
                line.push_back({s.x2, s.y2});
            } else if (same(s.x2, s.y2, last.x, last.y)) {
                line.push_back({s.x1, s.y1});
            } else {
                continue;
            }
            s.used = true;
            added = true;
        }
    }
}

// Joins the level's segments into polylines and draws them.
int join_and_draw(Buffers& b, int k, int styles)
{
    trace.segments = b.count;
    auto compact = [&](auto drop) {
        int w = 0;
        for (int i = 0; i < b.count; ++i)
            if (!drop(i, w)) b.segments[std::size_t(w++)] = b.segments[std::size_t(i)];
        b.count = w;
    };
    if (b.count > 3)
        compact([&](int i, int) {
            const ContourSegment& s = b.segments[std::size_t(i)];
            return same(s.x1, s.y1, s.x2, s.y2);
        });
    if (b.count > 3)
        compact([&](int i, int kept) {
            const ContourSegment& s = b.segments[std::size_t(i)];
            for (int j = 0; j < kept; ++j) {
                const ContourSegment& t = b.segments[std::size_t(j)];
                if ((same(s.x1, s.y1, t.x1, t.y1) && same(s.x2, s.y2, t.x2, t.y2)) ||
                    (same(s.x1, s.y1, t.x2, t.y2) && same(s.x2, s.y2, t.x1, t.y1)))
                    return true;
            }
            return false;
        });
    for (int first = 0; first < b.count; ++first) {
        ContourSegment& s = b.segments[std::size_t(first)];
        if (s.used) continue;
        s.used = true;
        std::vector<Pt>& line = b.line;
        line.clear();
        line.push_back({s.x1, s.y1});
        line.push_back({s.x2, s.y2});
        extend(b, line);
        if (!same(line.front(), line.back())) {
            std::reverse(line.begin(), line.end());
            extend(b, line);
        }
        std::vector<Pt> world;
        world.reserve(line.size());
        for (const Pt& p : line) world.push_back(to_world(b, p));
        draw_polyline_smoothed(world, k, styles);
    }
    return 0;
}

void draw_legend(const std::vector<double>& levels, int styles, int legend_title)
{
    ViewportRect w;
    window_viewport(2, 2, w);
    w.extra = 0;
    window_viewport(1, 2, w);
    const double x0 = w.x_min;
    if (legend_title != 0) {
        move_to((x0 - 1) / 2, 1);
        set_text_alignment(4, text_attributes().angle);
        set_text_attribute(36, 0.8, 0);
        set_pen(1);
        set_line_style(0);
        gfx_print_message(legend_title);
    }
    for (std::size_t k = 0; k < levels.size(); ++k) {
        select_level_pen(int(k), styles);
        const double y = 0.9 - 0.1 * double(k);
        move_to(x0 + 0.1 * (-1 - x0), y);
        draw_to(x0 + 0.4 * (-1 - x0), y);
        set_text_alignment(22, text_attributes().angle);
        set_text_attribute(36, 0.8, 0);
        set_line_style(0);
        gfx_print_format("% -7.4g", round_significant(levels[k], 7));
    }
    end_picture(1);
}

}  // namespace

ContourTrace& contour_trace() { return trace; }

int contour_plot(const double* const* grid, int rows, int cols, int levels_wanted, double lowest,
                 double highest, int log_scale, int styles, int legend_shown, int legend_title, int given,
                 const double* level_array)
{
    if (rows < 2 || cols < 2 || !grid) {
        // One value gives no cell, and its grid spacing 2 / (max - 1) would divide by zero.
        format_message_string(kMsgContourGridTooSmall, {fmt_int(rows), fmt_int(cols)});
        return kShownMessage;
    }
    Buffers b;
    std::vector<double> levels;
    try {
        b.segments.resize(std::size_t(rows) * std::size_t(cols) * 2);
        b.line.reserve(std::size_t(rows) * std::size_t(cols) * 2);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    const int n = levels_wanted > 0 ? levels_wanted : 10;
    if (!(given || n < 2 || std::fabs(highest - lowest) >= 1e-40)) {
        bool any = false;
        double lo = 0, hi = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const double v = grid[r][c];
                if (missing(v)) continue;
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        if (any) {
            lowest = log_scale ? decibels(lo) : lo;
            highest = log_scale ? decibels(hi) : hi;
        }
    }
    const double eps = (highest - lowest) * 1e-12;
    b.g = 2.0 / (std::max(rows, cols) - 1);

    ViewportRect w;
    window_viewport(2, 2, w);
    if (!(w.x_min <= -1 && w.x_max >= 1 && w.y_min <= -1 && w.y_max >= 1 && w.extra != 0)) {
        ViewportRect frame{-1.2, 1.2, -1.1, 1.1, 1};
        window_viewport(1, 2, frame);
        // The frame reaches 1 along the longer dimension and (shorter - 1)·g - 1 along the other.
        const double far_x = rows >= cols ? 1.0 : (rows - 1) * b.g - 1;
        const double far_y = cols >= rows ? 1.0 : (cols - 1) * b.g - 1;
        set_pen(1);
        move_to(-1, -1);
        draw_to(far_x, -1);
        draw_to(far_x, far_y);
        draw_to(-1, far_y);
        draw_to(-1, -1);
        end_picture(1);
    }

    try {
        if (given) {
            levels.assign(level_array, level_array + n);
        } else {
            levels.resize(std::size_t(n));
            for (int k = 0; k < n; ++k)
                levels[std::size_t(k)] = n == 1 ? highest : highest - k * (highest - lowest) / (n - 1);
        }
    } catch (const std::bad_alloc&) {
        return -10;
    }

    int result = 0;
    for (int k = 0; k < n; ++k) {
        double L = levels[std::size_t(k)];
        if (std::fabs(L - 1.0) < 1e-5) L = 0.99999;
        b.count = 0;
        for (int r = 1; r < rows; ++r)
            for (int c = 1; c < cols; ++c) {
                double v[4] = {grid[r - 1][c - 1], grid[r][c - 1], grid[r - 1][c], grid[r][c]};
                int absent = -1, present = 0;
                for (int i = 0; i < 4; ++i) {
                    if (missing(v[i])) absent = i;
                    else ++present;
                }
                if (present < 3) continue;
                if (present == 3) {
                    // The missing corner takes a value beyond its two neighbours when both lie on
                    // the same side of the level, so that no line runs into the hole.
                    const double e1 = v[absent == 0 || absent == 3 ? 1 : 0];
                    const double e2 = v[absent == 0 || absent == 3 ? 2 : 3];
                    if (e1 <= L && e2 <= L) v[absent] = std::min(e1, e2) - kPi;
                    else if (e1 >= L && e2 >= L) v[absent] = std::max(e1, e2) + kPi;
                    else continue;
                }
                if (log_scale)
                    for (double& x : v) x = decibels(x);
                const double lo = std::min({v[0], v[1], v[2], v[3]}), hi = std::max({v[0], v[1], v[2], v[3]});
                if (lo <= L && L <= hi) cell_segments(b, r, c, v[0], v[1], v[2], v[3], L, eps);
            }
        result = join_and_draw(b, k, styles);
    }
    if (legend_shown) {
        draw_legend(levels, styles, legend_title);
        return 0;
    }
    return result;
}

int contour_plot_command()
{
    // Arguments: levels given, styles, log scale, the grid, level count, lowest, highest, the
    // given levels, legend (-1 none, 0 without title, else the title's message number).
    const ArgumentCell* grid_cell = arg_vector && arg_count > 3 ? arg_vector[3] : nullptr;
    if (!grid_cell || grid_cell->type != 2 || !grid_cell->value.p) {
        format_message_string(kMsgContourGridTooSmall, {fmt_int(0), fmt_int(0)});
        return kShownMessage;
    }
    const int rows = grid_cell->length;
    const int cols = grid_cell->second_dimension > 0 ? grid_cell->second_dimension : 1;
    const int given = argument_int(0);
    int count = argument_int(4);
    std::vector<double> given_levels;
    if (given) {
        const ArgumentCell* lv = arg_count > 7 ? arg_vector[7] : nullptr;
        const int length = lv && lv->type == 2 && lv->value.p ? lv->length : 0;
        // A count of 0 or less means the given levels' own count, never more than there are.
        count = count <= 0 ? length : std::min(count, length);
        if (count > 0) {
            const double* p = static_cast<const double*>(lv->value.p);
            given_levels.assign(p, p + count);
        }
        if (count <= 0) return 0;
    }
    std::vector<const double*> row_table;
    try {
        row_table.resize(std::size_t(std::max(rows, 0)));
    } catch (const std::bad_alloc&) {
        return -10;
    }
    const double* data = static_cast<const double*>(grid_cell->value.p);
    for (int r = 0; r < rows; ++r) row_table[std::size_t(r)] = data + std::size_t(r) * std::size_t(cols);
    const int legend = argument_int(8);
    return contour_plot(row_table.data(), rows, cols, count, argument_real(5), argument_real(6), argument_int(2),
                        argument_int(1), legend != -1, legend != -1 ? legend : 0, given, given_levels.data());
}

}  // namespace vr
