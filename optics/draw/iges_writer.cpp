// The IGES writer. While an IGES export draws the lens, the pen stream and the wireframe fill a
// curve table (the facet model's rows); at the end the whole file is written: Start, Global,
// Directory Entry, Parameter Data and Terminate sections of 80-column lines. Straight segments
// become lines (110) joined by composite curves (102); surface profiles become circular arcs
// (100), conic arcs (104) or parametric splines (112) placed by transformation matrices (124);
// the hidden-line solid writes each facet as a matrix and a closed planar curve (106, form 63).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framework/command/preferences.h"
#include "optics/draw/cad_text.h"
#include "optics/draw/lens_drawing.h"
#include "optics/draw/solid_model.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/surface_frames.h"
#include "optics/trace/surface_sag.h"
#include "platform/clock.h"

namespace vr {

int iges_next_d = 1, iges_next_p = 1;
std::int64_t (*iges_clock)() = pf::calendar_seconds;
std::string iges_file_name;

namespace {

constexpr int kFiller = -10;

int curve_start_row = -1;  // the row of the open curve's move

char line[82];

void blank_line() { std::memset(line, ' ', 80), line[80] = 0; }

// Text placed from a 0-based column, never past column 72 (the section letter's).
void put_field(const char* text, int column)
{
    for (int i = 0; text[i] && column + i < 72; ++i) line[column + i] = text[i];
}

void write_start_global(char section, int number, const std::string& text, int column = 0)
{
    blank_line();
    put_field(text.c_str(), column);
    line[72] = section;
    std::snprintf(line + 73, 8, "%07d", number);
    cad_write_line(line);
}

std::string fixed(const char* text, std::size_t n)
{
    std::string s(text);
    if (s.size() > n) s.resize(n);
    s.resize(n, ' ');
    return s;
}

std::string units_fields(double u)
{
    if (u == 1) return "2,2HMM,";
    if (u == 10) return "10,2HCM,";
    if (u == 25.4) return "1,4HINCH,";
    if (u == 1000) return "6,1HM,";
    return "3,4HLENS,";
}

std::string real_text(double v)
{
    char b[32];
    iges_real(v, b, sizeof b);
    return b;
}

struct Entity {
    int type = 0, form = -1, transform = -1, level = 0;
    const char* status = "00000001";
    std::vector<std::string> lines;  // parameter data texts, the last ending with ';'
};

// Parameter lines of values joined four (or a given count) to a line, the last ended by ';'.
void add_values(Entity& e, const std::vector<double>& values, std::size_t per_line, const std::string& lead = "")
{
    std::string text = lead;
    std::size_t on_line = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += real_text(values[i]) + ",";
        if (++on_line == per_line) {
            e.lines.push_back(text);
            text.clear();
            on_line = 0;
        }
    }
    if (!text.empty()) e.lines.push_back(text);
}

void end_with_semicolon(Entity& e)
{
    std::string& last = e.lines.back();
    if (!last.empty() && last.back() == ',') last.back() = ';';
}

// A hyperbola whose centre lies beyond its vertex (a negative curvature) is written turned half
// a turn in its plane: readers take the branch on the far side of the centre along the first
// axis, so the drawn branch must lie there.
bool turned_hyperbola(int code, int s)
{
    const SurfaceRecord& r = surface_table[s];
    return (code == -3 || code == -4) && r.conic < -1 && std::fabs(r.conic + 1) >= 1e-40 && r.curvature < 0;
}

// Rows of the matrix of a profile record of code c on surface s.
void profile_matrix(int code, int s, Entity& e)
{
    const double turn = turned_hyperbola(code, s) ? -1 : 1;
    const SurfaceFrame& f = surface_table[s].global_frame;
    e.type = 124;
    e.status = "00010000";
    for (int i = 0; i < 3; ++i) {
        const double* r = f.row[i];
        double a, b, c;
        if (code == -5 || code == -6) a = r[0], b = r[1], c = r[2];
        else if (code % 2 == 0) a = r[2], b = r[0], c = r[1];
        else a = r[2], b = r[1], c = -r[0];
        a *= turn, b *= turn;
        std::string text = i == 0 ? "124," : "";
        for (double v : {a, b, c, r[3]}) text += real_text(v) + ",";
        e.lines.push_back(text);
    }
    end_with_semicolon(e);
}

double arc_sag(double cv, double h, double k, bool conic)
{
    const double q = (conic ? 1 + k : 1) * cv * cv * h * h;
    if (1 - q > 0) return cv * h * h / (1 + std::sqrt(1 - q));
    if (conic) return cv * h * h;
    return std::fabs(cv) < 1e-40 ? 1e40 : 1 / cv;
}

// One half of a flat profile: a line from the vertex to the end h in the profile's plane.
Entity flat_half(double h, int matrix_d, int level)
{
    Entity e;
    e.type = 110;
    e.transform = matrix_d;
    e.level = level;
    add_values(e, {0, 0, 0}, 3, "110,");
    add_values(e, {0, h, 0}, 3);
    end_with_semicolon(e);
    return e;
}

Entity arc_half(int s, bool conic, double h, bool c_half, int matrix_d, int level)
{
    const SurfaceRecord& r = surface_table[s];
    const double cv = r.curvature, k = r.conic;
    if (std::fabs(cv) < 1e-40) return flat_half(h, matrix_d, level);
    const double R = 1 / cv;
    const double sh = arc_sag(cv, h, k, conic);
    double start[2] = {0, 0}, end[2] = {0, 0};
    const bool forward = c_half ? R >= 0 : R < 0;  // from the end to the vertex
    if (forward) start[0] = sh, start[1] = h;
    else end[0] = sh, end[1] = h;
    Entity e;
    e.transform = matrix_d;
    e.level = level;
    if (!conic) {
        e.type = 100;
        // "100,ZT," then the centre, the start and the end.
        e.lines.push_back("100," + real_text(0) + ",");
        e.lines.push_back(real_text(R) + "," + real_text(0) + ",");
    } else {
        e.type = 104;
        e.form = std::fabs(k + 1) < 1e-40 ? 3 : k < -1 ? 2 : 1;
        // A hyperbola goes with its x-squared coefficient positive (readers take its axes from
        // the signs: negative, they read the conjugate hyperbola), and turned half a turn when
        // its centre lies beyond its vertex (turned_hyperbola).
        const bool hyperbola = k < -1 && std::fabs(k + 1) >= 1e-40;
        const double sign = hyperbola && cv > 0 ? -1 : 1;
        const double d = hyperbola ? 2 : -2;
        if (hyperbola && cv < 0) start[0] = -start[0], start[1] = -start[1], end[0] = -end[0], end[1] = -end[1];
        e.lines.push_back("104," + real_text(sign * cv * (1 + k)) + "," + real_text(0) + "," + real_text(sign * cv) + ",");
        e.lines.push_back(real_text(d) + "," + real_text(0) + "," + real_text(0) + "," + real_text(0) + ",");
    }
    e.lines.push_back(real_text(start[0]) + "," + real_text(start[1]) + ",");
    e.lines.push_back(real_text(end[0]) + "," + real_text(end[1]) + ";");
    return e;
}

int spline_segments(const SplineRecord& sp, double h)
{
    const int M = sp.point_count - 1;
    const double a = std::fabs(h);
    if (a >= sp.heights[M]) return M;
    for (int k = 1; k <= M; ++k)
        if (sp.heights[k - 1] < a && a <= sp.heights[k]) return k;
    return M;
}

// The c half runs outward from the vertex with breakpoints r_0 .. r_n; the d half is the mirror
// image, written with increasing breakpoints -r_n .. -r_0 and its segments in reverse order so
// that readers take it.
Entity spline_half(int s, int code, double h, bool c_half, int matrix_d, int level)
{
    const SplineRecord& sp = *surface_table[s].spline;
    const double* r = sp.heights;
    const double* z = sp.knot_sags;
    const double* g = sp.slopes;
    const double* m = sp.knot_curvatures;
    const int n = spline_segments(sp, h);
    auto q = [&](int j) {
        const double hj = r[j + 1] - r[j];
        return std::fabs(hj) < 1e-40 ? 0.0 : (m[j + 1] - m[j]) / (6 * hj);
    };
    Entity e;
    e.type = 112;
    e.transform = matrix_d;
    e.level = level;
    e.lines.push_back("112,3,2,3," + std::to_string(n) + ",");
    std::vector<double> t;
    for (int i = 0; i <= n; ++i) t.push_back(c_half ? r[i] : -r[n - i]);
    add_values(e, t, 4);
    const bool x_first = code == -6;
    auto segment = [&](const double radial[4], const double sag[4], bool terminal) {
        const double zero[4] = {0, 0, 0, 0};
        const double* first = x_first ? radial : zero;
        const double* second = x_first ? zero : radial;
        for (const double* poly : {first, second, sag}) {
            std::string text;
            for (int i = 0; i < 4; ++i) text += real_text(poly[i]) + ",";
            e.lines.push_back(text);
        }
        if (terminal) end_with_semicolon(e);
    };
    if (c_half) {
        for (int j = 0; j < n; ++j) {
            const double hj = r[j + 1] - r[j];
            const double radial[4] = {r[j], 1, 0, 0};
            const double sag[4] = {z[j], g[j + 1] - hj * (m[j] + m[j + 1]) / 2, m[j] / 2, q(j)};
            segment(radial, sag, false);
        }
        const double radial[4] = {r[n], 1, 0, 0};
        const double sag[4] = {z[n], g[n], m[n] / 2, q(n - 1)};
        segment(radial, sag, true);
    } else {
        for (int j = n - 1; j >= 0; --j) {
            const double radial[4] = {-r[j + 1], 1, 0, 0};
            const double sag[4] = {z[j + 1], -g[j + 1], m[j + 1] / 2, -q(j)};
            segment(radial, sag, false);
        }
        const double radial[4] = {-r[0], 1, 0, 0};
        const double sag[4] = {z[0], -g[0], m[0] / 2, -q(0)};
        segment(radial, sag, true);
    }
    return e;
}

std::string de_field(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%8d", v);
    return b;
}

struct Output {
    int d_lines = 0, p_lines = 0;
};

void write_entities(const std::vector<Entity>& entities, Output& out)
{
    int pointer = 1;
    std::vector<int> first_p;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        first_p.push_back(pointer);
        const int d = int(2 * i + 1);
        std::string l1 = de_field(e.type) + de_field(pointer) + de_field(1) + de_field(1) + de_field(e.level) +
                         std::string(8, ' ') + (e.transform > 0 ? de_field(e.transform) : std::string(8, ' ')) +
                         std::string(8, ' ') + e.status;
        char tail[16];
        std::snprintf(tail, sizeof tail, "D%07d", d);
        cad_write_line((l1 + tail).c_str());
        std::string l2 = de_field(e.type) + std::string(16, ' ') + de_field(int(e.lines.size())) +
                         (e.form >= 0 ? de_field(e.form) : std::string(8, ' ')) + std::string(32, ' ');
        std::snprintf(tail, sizeof tail, "D%07d", d + 1);
        cad_write_line((l2 + tail).c_str());
        pointer += int(e.lines.size());
    }
    out.d_lines = int(2 * entities.size());
    int p = 1;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        for (const std::string& text : entities[i].lines) {
            char b[96];
            std::snprintf(b, sizeof b, "%-65.65s%7d", text.c_str(), int(2 * i + 1));
            std::string l = b;
            std::snprintf(b, sizeof b, "P%07d", p++);
            cad_write_line((l + b).c_str());
        }
    }
    out.p_lines = p - 1;
}

void composite_lines(Entity& e, int s, int end)
{
    std::string text = "102," + std::to_string(end - s) + ",";
    for (int j = s; j < end; ++j) {
        text += std::to_string(2 * j + 1) + ",";
        if (text.size() > 57) {
            if (j == end - 1) text.back() = ';';
            e.lines.push_back(text);
            text.clear();
        }
    }
    if (!text.empty()) {
        text.back() = ';';
        e.lines.push_back(text);
    }
}

std::vector<Entity> curve_entities()
{
    FacetModel& fm = facet_model;
    std::vector<Entity> out;
    int start = -1;
    for (int k = 0; k < fm.vertex_count; ++k) {
        const CurveRecord rec = *reinterpret_cast<const CurveRecord*>(fm.face(k));
        if (rec.code == kFiller) continue;
        if (rec.code >= 0) {
            if (rec.start_mark == rec.code) {
                start = k;
                continue;
            }
            Entity line;
            line.type = 110;
            line.status = "00010000";
            line.level = rec.layer;
            const double* a = fm.vertex(k - 1);
            const double* b = fm.vertex(k);
            add_values(line, {a[0], a[1], a[2]}, 3, "110,");
            add_values(line, {b[0], b[1], b[2]}, 3);
            end_with_semicolon(line);
            out.push_back(line);
            if (rec.start_mark == -1 && start >= 0) {
                Entity c;
                c.type = 102;
                c.level = rec.layer;
                composite_lines(c, start, k);
                out.push_back(c);
                start = -1;
            }
            continue;
        }
        // A profile record: its matrix, then one entity per half written.
        const int matrix_d = int(2 * out.size() + 1);
        Entity mtx;
        profile_matrix(rec.code, rec.surface, mtx);
        mtx.level = rec.layer;
        out.push_back(mtx);
        const double* v = fm.vertex(k);
        const double c = v[0], d = v[1];
        const bool both = v[2] >= 0;
        std::vector<std::pair<double, bool>> halves;
        if (rec.code % 2 == 0) {
            halves.push_back({c, true});
            if (both) halves.push_back({d, false});
        } else if (both) {
            halves.push_back({c, true});
            halves.push_back({d, false});
        } else {
            halves.push_back({d, false});
        }
        for (const auto& [h, c_half] : halves) {
            if (rec.code >= -2) out.push_back(arc_half(rec.surface, false, h, c_half, matrix_d, rec.layer));
            else if (rec.code >= -4) out.push_back(arc_half(rec.surface, true, h, c_half, matrix_d, rec.layer));
            else out.push_back(spline_half(rec.surface, rec.code, h, c_half, matrix_d, rec.layer));
        }
    }
    return out;
}

// Each facet: the matrix of its plane (origin at its first corner, x along its first edge, z
// along its normal) and its corners as a closed planar curve in that plane, four lines each.
std::vector<Entity> facet_entities(int first, int last)
{
    FacetModel& fm = facet_model;
    std::vector<Entity> out;
    for (int i = first; i < last && i < fm.face_count; ++i) {
        const int* f = fm.face(i);
        int v[4];
        for (int k = 0; k < 4; ++k) v[k] = corner_vertex(f[k]);
        const int corners = v[3] == v[2] ? 3 : 4;
        const double* o = fm.vertex(v[0]);
        double ex[3], ez[3], ey[3], e2[3];
        for (int k = 0; k < 3; ++k) ex[k] = fm.vertex(v[1])[k] - o[k], e2[k] = fm.vertex(v[2])[k] - o[k];
        ez[0] = ex[1] * e2[2] - ex[2] * e2[1];
        ez[1] = ex[2] * e2[0] - ex[0] * e2[2];
        ez[2] = ex[0] * e2[1] - ex[1] * e2[0];
        auto unit = [](double a[3], int axis) {
            const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            if (l < 1e-300) {
                a[0] = a[1] = a[2] = 0;
                a[axis] = 1;
            } else {
                a[0] /= l, a[1] /= l, a[2] /= l;
            }
        };
        unit(ex, 0);
        unit(ez, 2);
        ey[0] = ez[1] * ex[2] - ez[2] * ex[1];
        ey[1] = ez[2] * ex[0] - ez[0] * ex[2];
        ey[2] = ez[0] * ex[1] - ez[1] * ex[0];
        Entity mtx;
        mtx.type = 124;
        mtx.status = "00000000";
        mtx.level = drawing.cad_layer;
        const double all[12] = {ex[0], ey[0], ez[0], o[0], ex[1], ey[1], ez[1], o[1], ex[2], ey[2], ez[2], o[2]};
        mtx.lines.push_back("124," + real_text(all[0]) + "," + real_text(all[1]) + "," + real_text(all[2]) + ",");
        mtx.lines.push_back(real_text(all[3]) + "," + real_text(all[4]) + "," + real_text(all[5]) + ",");
        mtx.lines.push_back(real_text(all[6]) + "," + real_text(all[7]) + "," + real_text(all[8]) + ",");
        mtx.lines.push_back(real_text(all[9]) + "," + real_text(all[10]) + "," + real_text(all[11]) + ";");
        const int matrix_d = int(2 * out.size() + 1);
        out.push_back(mtx);
        std::vector<double> xy;
        for (int k = 0; k <= corners; ++k) {
            const double* p = fm.vertex(v[k % corners]);
            const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
            xy.push_back(d[0] * ex[0] + d[1] * ex[1] + d[2] * ex[2]);
            xy.push_back(d[0] * ey[0] + d[1] * ey[1] + d[2] * ey[2]);
        }
        Entity c;
        c.type = 106;
        c.form = 63;
        c.status = "00000000";
        c.transform = matrix_d;
        c.level = drawing.cad_layer;
        c.lines.push_back("106,1," + std::to_string(corners + 1) + "," + real_text(0) + ",");
        // Ten values (a quad) go 4, 4, 2; eight (a triangle) 4, 2, 2.
        const std::size_t split[2][3] = {{4, 8, 10}, {4, 6, 8}};
        const std::size_t* cut = split[corners == 4 ? 0 : 1];
        std::size_t at = 0;
        for (int l = 0; l < 3; ++l) {
            std::string text;
            for (; at < cut[l]; ++at) text += real_text(xy[at]) + ",";
            c.lines.push_back(text);
        }
        end_with_semicolon(c);
        out.push_back(c);
    }
    return out;
}

double largest_coordinate()
{
    double big = 1e-40;
    FacetModel& fm = facet_model;
    const bool facets = drawing.style == kStyleHiddenLine;
    const int rows = facets ? iges_next_p : fm.vertex_count;
    for (int k = 0; k < rows && k < fm.capacity; ++k)
        for (int i = 0; i < 3; ++i) big = std::max(big, std::fabs(fm.vertex(k)[i]));
    for (int s = 0; s <= lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        if (r.shape_code != kShapeSpline) continue;
        SagPoint p{};
        surface_sag_normal(r, 0, r.aperture_radius, p);
        double g[3];
        const double local[3] = {0, r.aperture_radius, p.z};
        surface_point_to_global(local, r, g);
        for (double v : g) big = std::max(big, std::fabs(v));
    }
    return big;
}

bool table_full() { return facet_model.vertex_count >= facet_model.capacity; }

CurveRecord& record(int k) { return *reinterpret_cast<CurveRecord*>(facet_model.face(k)); }

void store_row(const double p[3], int start_mark, int code, int surface)
{
    FacetModel& fm = facet_model;
    const int k = fm.vertex_count++;
    double* v = fm.vertex(k);
    v[0] = p[0], v[1] = p[1], v[2] = p[2];
    record(k) = {start_mark, code, surface, drawing.cad_layer};
}

// Points stored after the facets would overwrite rows the facets use: the solid style stores none.
bool storing() { return facet_model.allocated() && drawing.style != kStyleHiddenLine; }

}  // namespace

static_assert(sizeof(CurveRecord) == 4 * sizeof(int), "a curve record fills a face row");

void iges_real(double v, char* out, int size)
{
    if (!std::isfinite(v)) v = v > 0 ? 1e300 : v < 0 ? -1e300 : 0;
    char b[40];
    std::snprintf(b, sizeof b, "%.6E", v);
    // The C library writes at least two exponent digits; the file wants three.
    char* e = std::strchr(b, 'E');
    int exponent = e ? std::atoi(e + 1) : 0;
    if (e) *e = 0;
    std::snprintf(out, std::size_t(size), "%sE%c%03d", b, exponent < 0 ? '-' : '+', std::abs(exponent));
}

void iges_pen_move(const double p[3])
{
    if (!storing() || table_full()) return;
    if (drawing.curve_open) iges_section(12);
    const int k = facet_model.vertex_count;
    store_row(p, k, k, 0);
    curve_start_row = k;
    drawing.curve_open = true;
}

void iges_pen_draw(const double p[3])
{
    if (!storing() || table_full()) return;
    const int k = facet_model.vertex_count;
    // A line of no length is no curve a reader takes: a draw to the point just stored is left out.
    if (k > 0 && record(k - 1).code >= 0) {
        const double* q = facet_model.vertex(k - 1);
        if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) return;
    }
    store_row(p, 0, k, 0);
}

bool iges_store_profile(int start_mark, int code, int surface, double c, double d, double side)
{
    if (!storing()) return false;
    iges_section(12);
    if (table_full()) return false;
    const double p[3] = {c, d, side};
    store_row(p, start_mark, code, surface);
    const double zero[3] = {0, 0, 0};
    if (!table_full()) store_row(zero, 0, kFiller, 0);
    if (side > 0 && !table_full()) store_row(zero, 0, kFiller, 0);
    return true;
}

void iges_section(int kind)
{
    if (kind == 0) {
        write_start_global('S', 1, "VORN Optical Design Program IGES Output, Version 6.03");
        write_start_global('S', 2, "Lens ID: ");
        write_start_global('S', 3, lens.title);
        blank_line();
        put_field("Designer: ", 0);
        put_field(lens.designer, 11);
        line[72] = 'S';
        std::snprintf(line + 73, 8, "%07d", 4);
        cad_write_line(line);
        blank_line();
        put_field("mm per LENS UNIT (1=mm, 25.4=inches, etc.): ", 0);
        put_field(cad_real_text(lens.lens_units).c_str(), 45);
        line[72] = 'S';
        std::snprintf(line + 73, 8, "%07d", 5);
        cad_write_line(line);
        std::string name = iges_file_name;
        if (name.size() > 20) name = name.substr(name.size() - 20);
        write_start_global('G', 1, ",,40H" + fixed(lens.title, 40) + ",20H" + fixed(name.c_str(), 20) + ",");
        write_start_global('G', 2, "25HTARVEL LABWORKS VORN-6.05,9HVORN-6.05,32,38,6,99,15,");
        write_start_global('G', 3, "40H" + fixed(lens.title, 40) + ",1.0," + units_fields(lens.lens_units) + "32767,3.2767D1,");
        facet_model.vertex_count = facet_model.face_count = 0;
        iges_next_d = iges_next_p = 1;
        curve_start_row = -1;
        drawing.curve_open = false;
        return;
    }
    if (kind == 12) {
        if (!drawing.curve_open) return;
        drawing.curve_open = false;
        FacetModel& fm = facet_model;
        const int last = fm.vertex_count - 1;
        if (last < 0 || !storing()) return;
        // A curve of its move alone has no line to write: its row is given back.
        if (last == curve_start_row) --fm.vertex_count;
        else record(last).start_mark = -1;
        curve_start_row = -1;
        return;
    }
    if (kind != 13) return;
    char date[32] = "13H900101.000000,";
    std::tm t{};
    if (pf::local_time(iges_clock(), t)) {
        char b[32];
        const int n = std::snprintf(b, sizeof b, "13H%02d%02d%02d.%02d%02d%02d,", t.tm_year % 100, t.tm_mon + 1, t.tm_mday,
                                    t.tm_hour, t.tm_min, t.tm_sec);
        if (n == 17) std::memcpy(date, b, 18);
    }
    write_start_global('G', 4, std::string(date) + "1.0D-08," + cad_real_text(largest_coordinate()) + ",");
    write_start_global('G', 5, "10HDravenholt,21HQuennet Lenswerk, Ltd,6,0;");
    Output out;
    if (drawing.style == kStyleHiddenLine) write_entities(facet_entities(0, iges_next_d), out);
    else write_entities(curve_entities(), out);
    char b[96];
    std::snprintf(b, sizeof b, "S0000005G0000005D%07dP%07d%40sT0000001", out.d_lines, out.p_lines, "");
    cad_write_line(b);
}

}  // namespace vr
