// Aperture tests of the real trace: the lettered special apertures of a surface (ellipses,
// rectangles, triangles and quadrilaterals acting as clear apertures, obscurations or holes,
// combined by groups) and the simple in-aperture test used inside gradient-index media.
#include <cmath>

#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

enum : std::uint8_t { kEllipse = 1, kRectangle = 2 };
enum : std::uint8_t { kHole = 1, kObscuration = 2, kClear = 4 };

// Point inside the entry's shape; `half` scales the widths (a hair above one half gives the
// trace a relative margin of 1e-6).
bool inside_shape(const SpecialApertureEntry& e, double x, double y, double half)
{
    if (e.type != kEllipse && e.type != kRectangle) return point_in_polygon_aperture(e, x, y);
    const double* v = e.values;
    double u = x - (v[4] + v[5]) / 2;
    double w = y - (v[0] + v[1]) / 2;
    double hx = half * (v[5] - v[4]);
    double hy = half * (v[1] - v[0]);
    if (v[8] != 0) {
        double a = v[8] * 0.017453292519943295;
        double ca = std::cos(a), sa = std::sin(a);
        double w2 = w * ca - u * sa;
        double u2 = u * ca + w * sa;
        u = u2;
        w = w2;
    }
    if (e.type == kRectangle) return std::fabs(u) <= hx && std::fabs(w) <= hy;
    if (std::fabs(hx) < 1e-40 || std::fabs(hy) < 1e-40) return false;
    double ex = u / hx, ey = w / hy;
    return ex * ex + ey * ey <= 1;
}

}  // namespace

int point_in_polygon_aperture(const SpecialApertureEntry& e, double x, double y)
{
    int corners = e.type == 4 ? 4 : 3;
    bool all_le = true, all_ge = true;
    for (int i = 0; i < corners; ++i) {
        int j = (i + 1) % corners;
        double xi = e.values[4 + i], yi = e.values[i];
        double xj = e.values[4 + j], yj = e.values[j];
        // Vector to the point crossed with the edge.
        double cross = (x - xi) * (yj - yi) - (y - yi) * (xj - xi);
        if (cross > 0) all_le = false;
        if (cross < 0) all_ge = false;
    }
    return (e.orientation ? all_ge : all_le) ? 1 : 0;
}

int classify_special_apertures(int surface, double x, double y)
{
    const SurfaceRecord& s = surface_table[surface];
    int count = s.special_aperture_count;
    const SpecialApertureEntry* list = s.special_apertures;
    if (!list || count <= 0) return 0;
    int result = 0;
    int group = -1;
    for (;;) {
        // Next group number present above the last one.
        int next = -1;
        for (int i = 0; i < count; ++i)
            if (list[i].group > group && (next < 0 || list[i].group < next)) next = list[i].group;
        if (next < 0) return result;
        group = next;
        int r = -1;
        for (int i = 0; i < count; ++i) {
            const SpecialApertureEntry& e = list[i];
            if (e.group != group) continue;
            if (!(r < 1 || (r != 2 && e.action != kClear))) continue;
            if (inside_shape(e, x, y, 0.5000005)) {
                if (e.action == kHole) return 1;
                if (e.action == kObscuration)
                    r = 2;
                else if (r < 0)
                    r = 0;
            } else {
                if (e.action == kClear)
                    r = 4;
                else if (r < 0)
                    r = 0;
            }
        }
        if (r == 0) return 0;
        if (r > 0 && result != 2) result = r;
    }
}

int point_inside_apertures(int surface, double x, double y)
{
    const SurfaceRecord& s = surface_table[surface];
    if (s.aperture_checked) return 0;
    if (!s.special_apertures || s.special_aperture_count <= 0) {
        double ap = s.aperture_radius;
        return ap > 0 && x * x + y * y > ap * ap ? -1 : 0;
    }
    for (int i = 0; i < s.special_aperture_count; ++i) {
        const SpecialApertureEntry& e = s.special_apertures[i];
        if (e.action != kClear) continue;
        if (e.group > 0) return 0;
        if (!inside_shape(e, x, y, 0.5)) return -1;
    }
    return 0;
}

}  // namespace vr
