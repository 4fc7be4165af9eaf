/*
 * Each matrix request first refills the shared arrays in paraxial_arrays for its section and
 * wavelength, then carries two independent rays from surface to surface through them. The refill
 * runs twice over the lens: signed indices come first, because the power of a surface needs the
 * index on both its sides. Every refill overwrites the previous one, so values read from the
 * arrays belong to the latest section and wavelength, and pointers into them go stale when the
 * arrays grow or are freed.
 */
#include "optics/trace/system_matrix.h"

#include <cmath>
#include <cstdint>

#include "framework/command/runtime_basics.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/paraxial_trace.h"

namespace vr {

ParaxialArrays paraxial_arrays;

namespace {

constexpr double kTiny = 1e-40;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Reuses the arrays when they are large enough; otherwise it drops them and allocates new ones
// without copying, since the caller refills them. After a failure no array is held and size is 0.
int ensure_arrays(int needed)
{
    ParaxialArrays& pa = paraxial_arrays;
    if (pa.index && pa.size >= needed) return 0;
    int size = needed > max_surfaces ? needed : max_surfaces;
    if (size < 1) size = 1;
    free_paraxial_arrays();
    pa.index = static_cast<double*>(alloc_array(size, sizeof(double)));
    pa.power = static_cast<double*>(alloc_array(size, sizeof(double)));
    pa.reduced_thickness = static_cast<double*>(alloc_array(size, sizeof(double)));
    if (!pa.index || !pa.power || !pa.reduced_thickness) {
        free_paraxial_arrays();
        return kOutOfMemory;
    }
    pa.size = size;
    return 0;
}

}  // namespace

void free_paraxial_arrays()
{
    ParaxialArrays& pa = paraxial_arrays;
    free_memory(pa.index);
    free_memory(pa.power);
    free_memory(pa.reduced_thickness);
    // Clearing the pointers and size makes the next ensure_arrays allocate afresh and keeps a
    // second call from freeing the same blocks again.
    pa = ParaxialArrays{};
}

int compute_paraxial_arrays(int section, int wavelength)
{
    const int image = lens.image_surface;
    if (int rc = ensure_arrays(image + 1)) return rc;
    double* n = paraxial_arrays.index;
    double* power = paraxial_arrays.power;
    double* tau = paraxial_arrays.reduced_thickness;
    const bool x_section = section == kSectionX;

    // Index pass. Surfaces passed over by skip links and members of a non-sequential group
    // carry the medium they are passed in and add nothing.
    double sign = 1.0;
    int group_first = -1;
    for (int s = 0; s < image; ++s) {
        power[s] = tau[s] = 0.0;
        n[s] = 0.0;
    }
    std::uint8_t* skipped = static_cast<std::uint8_t*>(alloc_array(image + 1, 1));
    if (!skipped) return kOutOfMemory;
    for (int s = 0; s <= image; ++s) skipped[s] = 0;
    for (int s = 0; s < image;) {
        int guard = 0;
        // Follows a chain of skip links. If surface 3 links to 6, surfaces 3 to 5 take the index
        // of surface 2 and the scan resumes at 6, which may link onward. Only forward links inside
        // the lens are followed.
        while (guard++ <= image) {
            int k = surface_table[s].skip_to_surface;
            if (k <= 0 || k > image || k <= s) break;
            double before = s > 0 ? n[s - 1] : 1.0;
            for (int t = s; t < k; ++t) {
                n[t] = before;
                skipped[t] = 1;
            }
            s = k;
            if (s >= image) break;
        }
        if (s >= image) break;
        const SurfaceRecord& r = surface_table[s];
        if (r.group_kind == kGroupNonSequential && r.group_position == 1) group_first = s;
        // Position 2 members copy the signed index of the group's first surface and never flip the
        // sign, even where they reflect. The surface after the group therefore sees that index as
        // its incoming medium.
        if (r.group_kind == kGroupNonSequential && r.group_position == 2 && group_first >= 0) {
            n[s] = n[group_first];
            skipped[s] = 1;
            ++s;
            continue;
        }
        // The sign flips before the index is stored, so a mirror already carries the new sign.
        // With index 1 on both sides, n goes from 1 to -1 and c * (n[s] - before) gives the mirror
        // power -2c.
        if (paraxial_reflects(s)) sign = -sign;
        n[s] = sign * paraxial_medium_index(s, wavelength);
        ++s;
    }

    // Power and reduced-thickness pass.
    bool axial = false;  // the space just before the current surface is an axial gradient
    double axial_a = 0, axial_b = 0, axial_end = 0, axial_length = 0;
    const double lambda = lens.wavelength_table ? lens.wavelength_table[wavelength].wavelength : 0.0;
    for (int s = 1; s < image; ++s) {
        if (skipped[s]) {
            power[s] = tau[s] = 0.0;
            continue;
        }
        const SurfaceRecord& r = surface_table[s];
        const double c = paraxial_section_curvature(s, x_section);
        const bool reflects = paraxial_reflects(s);
        double p;
        if (r.perfect_lens) {
            double f = r.perfect_lens->focal_length;
            p = std::fabs(f) < kTiny ? 0.0 : 1.0 / f;
        } else if (axial && reflects) {
            // Both sides of this mirror lie in the gradient, so the index reached at the end of
            // the gap counts twice, not the nominal index of the previous surface.
            p = (n[s] < 0 ? -2.0 : 2.0) * std::fabs(axial_end) * c;
        } else {
            double before = axial ? axial_end : n[s - 1];
            p = c * (n[s] - before);
        }
        double added;
        paraxial_grating_power(s, lambda, &added);
        p += added;
        power[s] = p;

        // An axial gradient continues past a reflection only.
        bool continues = axial && reflects && !r.grin;
        // Moves the origin of the quadratic index profile to the mirror: its slope there is a + 2
        // b L. With a = 0.01, b = 0.001 and L = 10 the new slope is 0.03. This must precede the
        // update of axial_length below.
        if (continues) axial_a += 2.0 * axial_b * axial_length;
        axial = false;
        int next = paraxial_next_surface(s);
        double d = surface_table[next].vertex_z - r.vertex_z;
        // The image surface's thickness is a focus shift beyond the last surface.
        if (next == image) d += surface_table[image].thickness;
        double plain = paraxial_div(d, n[s]);
        tau[s] = plain;
        double n0 = std::fabs(n[s]), a = axial_a, b = axial_b, path = 0;
        if ((continues || paraxial_axial_gradient(s, wavelength, d, &n0, &a, &b)) &&
            paraxial_axial_path(std::fabs(n0), a, b, d, &path)) {
            const double magnitude = std::fabs(path);
            tau[s] = plain < 0 ? -magnitude : magnitude;
            axial = true;
            axial_a = a;
            axial_b = b;
            axial_end = std::fabs(n0) + d * (a + b * d);
            axial_length = d;
        }
    }
    free_memory(skipped);
    return 0;
}

// At each surface the power acts first, then the transfer to the next; `last` gets its power but
// no transfer. Two surfaces of power 0.1 with tau = 5 between them give h1 = 0.5, h2 = -5, w1 =
// 0.15, w2 = 0.5. Apart from rounding, h1 * w2 - h2 * w1 stays 1. The outputs are written only on
// success.
int paraxial_system_matrix(int section, int wavelength, int first, int last, double* h1, double* h2,
                           double* w1, double* w2)
{
    if (int rc = compute_paraxial_arrays(section, wavelength)) return rc;
    const double* n = paraxial_arrays.index;
    const double* power = paraxial_arrays.power;
    const double* tau = paraxial_arrays.reduced_thickness;
    const int image = lens.image_surface;
    double a = 1.0, b = 0.0;  // ray 1: height, reduced angle
    double c = 0.0, d = 1.0;  // ray 2
    bool radial = false;
    double run_g = 0.0;  // gradient constant of the run
    for (int s = first; s <= last && s <= image; ++s) {
        const double p = s < image ? power[s] : 0.0;
        b += p * a;
        d += p * c;
        if (s == last || s >= image) break;
        // A radial gradient run survives reflections, but any other surface ends it unless it
        // starts a gradient itself.
        if (!paraxial_reflects(s)) radial = false;
        const double n0 = std::fabs(n[s]);
        if (paraxial_radial_gradient(s, wavelength, section == kSectionX, n0, &run_g)) radial = true;
        if (radial) {
            const double g = run_g;
            const double kappa = n0 > kTiny ? std::sqrt(2.0 * std::fabs(g) / n0) : 0.0;
            if (kappa >= kTiny) {
                // tau * n0 restores the geometric length. For n0 = 1.6, g = -0.00008 and tau =
                // 62.5, kappa is 0.01 and theta is 1 radian.
                double theta = tau[s] * n0 * kappa;
                double sn, C, S;
                if (g < 0) {
                    theta = std::fmod(theta, kTwoPi);
                    sn = std::sin(theta);
                    C = std::cos(theta);
                    S = sn * kappa * n0;
                } else {
                    // The clamp keeps sinh and cosh finite; in double precision they overflow a
                    // little above 710.
                    if (theta > 500) theta = 500;
                    if (theta < -500) theta = -500;
                    sn = std::sinh(theta);
                    C = std::cosh(theta);
                    S = -sn * kappa * n0;
                }
                // The rotation (or boost) of the medium applied in one step. Composed of three
                // shears with (1 - C) / S it would lose every digit near a half period, where
                // S vanishes; the direct form is exact there and gives the inverting matrix at
                // multiples of pi.
                const double shear = sn / (kappa * n0);
                // Both new values of a ray depend on its old height, so that is saved before being
                // overwritten.
                const double a0 = a, c0 = c;
                a = C * a0 - shear * b;
                b = S * a0 + C * b;
                c = C * c0 - shear * d;
                d = S * c0 + C * d;
                continue;
            }
        }
        a -= tau[s] * b;
        c -= tau[s] * d;
    }
    *h1 = a;
    *h2 = c;
    *w1 = b;
    *w2 = d;
    return 0;
}

}  // namespace vr
