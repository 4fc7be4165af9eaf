#include "optics/trace/paraxial_media.h"

#include <cmath>

#include "optics/lens/lens_data.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

// The gradient index on the axis, from the real trace's index routine.
int axial_grin_index(int surface, int wavelength, double z, double* index)
{
    double n = 0;
    int rc = grin_index_at(surface, wavelength, 0.0, 0.0, z, n);
    *index = n;
    return rc;
}

}  // namespace

ParaxialServices paraxial_services{axial_grin_index, nullptr};

namespace {

bool radial_kind(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 9 || kind == 10;
}

bool grin_index(int surface, int wavelength, double z, double* index)
{
    auto at = paraxial_services.grin_index_at;
    return at && at(surface, wavelength, z, index) == 0;
}

}  // namespace

double paraxial_div(double a, double b)
{
    return std::fabs(b) < kParaxialTiny ? a * 1e40 : a / b;
}

double paraxial_surface_index(int surface, int wavelength)
{
    const SurfaceRecord& r = surface_table[surface];
    if (!r.index_table || wavelength < 0 || wavelength >= lens.wavelength_count) return 1.0;
    return r.index_table[wavelength];
}

bool paraxial_reflects(int surface)
{
    const SurfaceRecord& r = surface_table[surface];
    return r.medium_kind == kMediumMirror || r.total_internal_reflection != 0;
}

int paraxial_group_last(int first)
{
    const int image = lens.image_surface;
    int t = first + 1;
    while (t < image && surface_table[t].group_position != 3) ++t;
    return t > image ? image : t;
}

int paraxial_follow_skips(int surface)
{
    const int image = lens.image_surface;
    // A chain of skip links that closes on itself would never end; it stops after as many steps
    // as the lens has surfaces.
    for (int guard = 0; guard <= image; ++guard) {
        int t = surface_table[surface].skip_to_surface;
        if (t <= 0 || t > image || t == surface) break;
        surface = t;
    }
    return surface;
}

int paraxial_next_surface(int surface)
{
    const SurfaceRecord& r = surface_table[surface];
    if (r.group_kind == kGroupNonSequential && r.group_position == 1) return paraxial_group_last(surface);
    return paraxial_follow_skips(surface + 1);
}

double paraxial_section_curvature(int surface, bool x_section)
{
    const SurfaceRecord& r = surface_table[surface];
    if (x_section && (r.shape_code == kShapeToroidalAsphere || r.toric_kind != 0)) return r.curvature_x;
    return r.curvature;
}

double paraxial_medium_index(int surface, int wavelength)
{
    const SurfaceRecord& r = surface_table[surface];
    if (r.total_internal_reflection) {
        for (int t = surface - 1; t >= 0; --t)
            if (!surface_table[t].total_internal_reflection) return paraxial_surface_index(t, wavelength);
        return 1.0;
    }
    double n;
    if (r.grin && (r.grin->kind == 11 || r.grin->kind == 13) && grin_index(surface, wavelength, 0.0, &n)) return n;
    return paraxial_surface_index(surface, wavelength);
}

double paraxial_grin_coefficient(int surface, int row, int wavelength)
{
    const GrinRecord* g = surface_table[surface].grin;
    if (!g || !g->coefficient_grid || !g->coefficient_grid[row]) return 0.0;
    return g->coefficient_grid[row][wavelength];
}

bool paraxial_radial_gradient(int surface, int wavelength, bool x_section, double n0, double* g)
{
    const GrinRecord* rec = surface_table[surface].grin;
    if (!rec || !radial_kind(rec->kind)) return false;
    const double n1 = paraxial_grin_coefficient(surface, 0, wavelength);
    if (std::fabs(n1) <= kParaxialTiny) return false;
    double value = n1;
    if (rec->kind == 3) value *= x_section ? rec->anamorphic_x : rec->anamorphic_y;
    if (rec->kind == 10) value = -0.5 * std::fabs(n0) * n1 * n1;
    *g = value;
    return true;
}

bool paraxial_axial_gradient(int surface, int wavelength, double d, double* n0, double* a, double* b)
{
    const GrinRecord* rec = surface_table[surface].grin;
    if (!rec) return false;
    const int kind = rec->kind;
    double m0 = *n0, mh, me;
    if (kind == 11 || kind == 13) {
        if (!grin_index(surface, wavelength, 0.0, &m0) || !grin_index(surface, wavelength, 0.5 * d, &mh) ||
            !grin_index(surface, wavelength, d, &me))
            return false;
    } else if (kind == 1 || kind == 3 || kind == 8 || kind == 9) {
        if (std::fabs(paraxial_grin_coefficient(surface, 0, wavelength)) > kParaxialTiny) return false;
        double c[4];
        for (int k = 0; k < 4; ++k) c[k] = paraxial_grin_coefficient(surface, 4 + k, wavelength);
        if (c[2] == 0.0 && c[3] == 0.0) {
            *a = c[0];
            *b = c[1];
            return true;
        }
        auto at = [&](double z) { return m0 + z * (c[0] + z * (c[1] + z * (c[2] + z * c[3]))); };
        mh = at(0.5 * d);
        me = at(d);
    } else {
        return false;
    }
    *n0 = m0;
    if (std::fabs(d) < kParaxialTiny) {
        *a = *b = 0.0;
    } else {
        *a = (4.0 * mh - 3.0 * m0 - me) / d;
        *b = 2.0 * (m0 - 2.0 * mh + me) / (d * d);
    }
    return true;
}

int paraxial_grating_power(int surface, double wavelength, double* power)
{
    const SurfaceRecord& r = surface_table[surface];
    *power = 0.0;
    if (const DiffractiveRecord* d = r.diffractive; d && (d->kind == 0 || d->kind == 4) && d->count >= 2) {
        const double c2 = d->work_coefficients ? d->work_coefficients[1] : 0.0;
        if (std::fabs(d->design_wavelength) >= kParaxialTiny)
            *power = -2.0 * wavelength * c2 * r.diffraction_order / d->design_wavelength;
        return 1;
    }
    if (const HologramRecord* h = r.hologram) {
        double p1 = std::fabs(h->point1_z) < kParaxialTiny ? 0.0 : 1.0 / std::fabs(h->point1_z);
        double p2 = std::fabs(h->point2_z) < kParaxialTiny ? 0.0 : 1.0 / std::fabs(h->point2_z);
        if (h->point1_virtual == 0) p1 = -p1;
        if (h->point2_virtual == 0) p2 = -p2;
        if (std::fabs(h->construction_wavelength) >= kParaxialTiny)
            *power = (p1 - p2) * wavelength * h->construction_order / h->construction_wavelength;
        return 2;
    }
    return 0;
}

bool paraxial_axial_path(double n0, double a, double b, double d, double* path)
{
    const double nd = n0 + d * (a + b * d);
    if ((std::fabs(a) < kParaxialTiny && std::fabs(b) < kParaxialTiny) || std::fabs(nd) < kParaxialTiny) return false;
    if (std::fabs(b) < kParaxialTiny) {
        *path = (std::log(d * a + n0) - std::log(n0)) / a;
        return true;
    }
    const double q2 = 4.0 * n0 * b - a * a, end = 2.0 * d * b + a;
    if (std::fabs(q2) < kParaxialTiny) {
        *path = -2.0 * (a / end - 1.0) / a;
        return true;
    }
    const double q = std::sqrt(std::fabs(q2));
    if (q2 >= 0)
        *path = 2.0 * (std::atan(end / q) - std::atan(a / q)) / q;
    else
        *path = (std::log(std::fabs((end - q) / (end + q))) - std::log(std::fabs((a - q) / (a + q)))) / q;
    return true;
}

}  // namespace vr
