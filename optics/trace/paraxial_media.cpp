/*
 * Answers the questions the paraxial code asks about the lens: which surface comes next, what
 * index and curvature it has, and what power a gradient, diffractive or holographic surface adds.
 * The functions read the global surface table and change nothing in it. Gradient indices go
 * through the paraxial_services table, so replacing its entry changes both the vertex index and
 * the axial profile fit.
 */
#include "optics/trace/paraxial_media.h"

#include <cmath>

#include "optics/lens/grin_paraxial.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

// The gradient index on the axis, from the real trace's index routine.
int axial_grin_index(int surface, int wavelength, double z, double* index)
{
    double n = 0;
    // Both lateral coordinates are 0, which keeps the lookup on the axis.
    int rc = grin_index_at(surface, wavelength, 0.0, 0.0, z, n);
    *index = n;
    return rc;
}

}  // namespace

// Only the gradient index has a default here; the lens setup entry stays null until something
// fills it.
ParaxialServices paraxial_services{axial_grin_index, nullptr};

namespace {

bool grin_index(int surface, int wavelength, double z, double* index)
{
    auto at = paraxial_services.grin_index_at;
    return at && at(surface, wavelength, z, index) == 0;
}

}  // namespace

// The large value keeps the sign of a, and a zero numerator still gives 0.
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
    // Position 3 marks the group's closing surface. A group without one ends at the image surface,
    // which also caps the result when the group starts there.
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
        // A link that is unset, points past the image or points to its own surface ends the chain.
        // Links 4 to 7 and 7 to 9 take surface 4 to 9.
        int t = surface_table[surface].skip_to_surface;
        if (t <= 0 || t > image || t == surface) break;
        surface = t;
    }
    return surface;
}

int paraxial_next_surface(int surface)
{
    const SurfaceRecord& r = surface_table[surface];
    // The first surface of a non-sequential group leads straight to its last one, so the surfaces
    // between are not visited.
    if (r.group_kind == kGroupNonSequential && r.group_position == 1) return paraxial_group_last(surface);
    return paraxial_follow_skips(surface + 1);
}

double paraxial_section_curvature(int surface, bool x_section)
{
    const SurfaceRecord& r = surface_table[surface];
    // Only toroidal shapes have a separate x curvature; the others use the same curvature in both
    // sections.
    if (x_section && (r.shape_code == kShapeToroidalAsphere || r.toric_kind != 0)) return r.curvature_x;
    return r.curvature;
}

double paraxial_medium_index(int surface, int wavelength)
{
    const SurfaceRecord& r = surface_table[surface];
    if (r.total_internal_reflection) {
        // Light stays in the medium it was in, so the search goes back past neighbouring surfaces
        // of the same kind; if none is left the index is 1.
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
    return grin_coefficient(surface, row, wavelength);
}

bool paraxial_radial_gradient(int surface, int wavelength, bool x_section, double n0, double* g)
{
    return grin_radial_constant(surface, wavelength, x_section, n0, g);
}

bool paraxial_axial_gradient(int surface, int wavelength, double d, double* n0, double* a, double* b)
{
    return grin_axial_profile(surface, wavelength, d, paraxial_services.grin_index_at, n0, a, b);
}

// A matching record gives its kind even when its reference wavelength is 0 and the power stays 0.
// At the design wavelength, order 1 and a second coefficient of -0.001 give a power of 0.002.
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
        // A point at distance 0 adds no curvature. Distances 100 with a nonzero virtual flag and
        // 200 with a zero flag give 0.01 and -0.005, hence 0.015 at order 1 and the construction
        // wavelength.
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
    return grin_reduced_path(n0, a, b, d, path);
}

}  // namespace vr
