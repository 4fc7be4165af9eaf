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

bool is_reflecting(const SurfaceRecord& r)
{
    return r.medium_kind == kMediumMirror || r.total_internal_reflection != 0;
}

double grin_row(const GrinRecord& g, int row, int wavelength)
{
    if (!g.coefficient_grid || !g.coefficient_grid[row]) return 0.0;
    return g.coefficient_grid[row][wavelength];
}

bool radial_kind(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 9 || kind == 10;
}

bool has_radial_gradient(const SurfaceRecord& r, int wavelength)
{
    return r.grin && radial_kind(r.grin->kind) && std::fabs(grin_row(*r.grin, 0, wavelength)) > kTiny;
}

// A gradient record that makes the space behind the surface an axial gradient.
bool has_axial_gradient(const SurfaceRecord& r, int wavelength)
{
    if (!r.grin) return false;
    int k = r.grin->kind;
    if (k == 11 || k == 13) return true;
    return (k == 1 || k == 3 || k == 8 || k == 9) && std::fabs(grin_row(*r.grin, 0, wavelength)) <= kTiny;
}

// Reduced path of n(z) = n0 + a z + b z^2 over 0..d; false when the gradient vanishes.
bool axial_reduced_path(double n0, double a, double b, double d, double* path, double* end_index)
{
    double nd = n0 + d * (a + b * d);
    *end_index = nd;
    if ((std::fabs(a) < kTiny && std::fabs(b) < kTiny) || std::fabs(nd) < kTiny) return false;
    if (std::fabs(b) < kTiny) {
        *path = (std::log(n0 + a * d) - std::log(n0)) / a;
        return true;
    }
    double q2 = 4.0 * n0 * b - a * a;
    double end = a + 2.0 * b * d;
    if (std::fabs(q2) < kTiny) {
        *path = -2.0 * (a / end - 1.0) / a;
        return true;
    }
    double q = std::sqrt(std::fabs(q2));
    if (q2 < 0)
        *path = (std::log(std::fabs((end - q) / (end + q))) - std::log(std::fabs((a - q) / (a + q)))) / q;
    else
        *path = 2.0 * (std::atan(end / q) - std::atan(a / q)) / q;
    return true;
}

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

int next_reached(int s)
{
    const SurfaceRecord& r = surface_table[s];
    if (r.group_kind == kGroupNonSequential && r.group_position == 1) return paraxial_group_last(s);
    return paraxial_follow_skips(s + 1);
}

}  // namespace

void free_paraxial_arrays()
{
    ParaxialArrays& pa = paraxial_arrays;
    free_memory(pa.index);
    free_memory(pa.power);
    free_memory(pa.reduced_thickness);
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
        if (r.group_kind == kGroupNonSequential && r.group_position == 2 && group_first >= 0) {
            n[s] = n[group_first];
            skipped[s] = 1;
            ++s;
            continue;
        }
        if (is_reflecting(r)) sign = -sign;
        double value;
        if (r.total_internal_reflection) {
            value = 1.0;
            for (int t = s - 1; t >= 0; --t)
                if (!surface_table[t].total_internal_reflection) {
                    value = std::fabs(n[t]);
                    break;
                }
        } else if (r.grin && (r.grin->kind == 11 || r.grin->kind == 13)) {
            auto at = paraxial_services.grin_index_at;
            if (!(at && at(s, wavelength, 0.0, &value) == 0)) value = paraxial_surface_index(s, wavelength);
        } else {
            value = paraxial_surface_index(s, wavelength);
        }
        n[s] = sign * value;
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
        const bool reflects = is_reflecting(r);
        double p;
        if (r.perfect_lens) {
            double f = r.perfect_lens->focal_length;
            p = std::fabs(f) < kTiny ? 0.0 : 1.0 / f;
        } else if (axial && reflects) {
            p = (n[s] < 0 ? -2.0 : 2.0) * std::fabs(axial_end) * c;
        } else {
            double before = axial ? axial_end : n[s - 1];
            p = c * (n[s] - before);
        }
        if (r.diffractive && (r.diffractive->kind == 0 || r.diffractive->kind == 4) && r.diffractive->count >= 2) {
            const DiffractiveRecord& d = *r.diffractive;
            double a1 = d.work_coefficients ? d.work_coefficients[1] : 0.0;
            if (std::fabs(d.design_wavelength) >= kTiny)
                p += -2.0 * lambda * a1 * r.diffraction_order / d.design_wavelength;
        } else if (r.hologram) {
            const HologramRecord& h = *r.hologram;
            double p1 = std::fabs(h.point1_z) < kTiny ? 0.0 : 1.0 / std::fabs(h.point1_z);
            double p2 = std::fabs(h.point2_z) < kTiny ? 0.0 : 1.0 / std::fabs(h.point2_z);
            if (h.point1_virtual == 0) p1 = -p1;
            if (h.point2_virtual == 0) p2 = -p2;
            if (std::fabs(h.construction_wavelength) >= kTiny)
                p += (p1 - p2) * lambda * h.construction_order / h.construction_wavelength;
        }
        power[s] = p;

        // An axial gradient continues past a reflection only.
        bool continues = axial && reflects && !r.grin;
        if (continues) axial_a += 2.0 * axial_b * axial_length;
        axial = false;
        int next = next_reached(s);
        double d = surface_table[next].vertex_z - r.vertex_z;
        // The image surface's thickness is a focus shift beyond the last surface.
        if (next == image) d += surface_table[image].thickness;
        double plain = std::fabs(n[s]) < kTiny ? d * 1e40 : d / n[s];
        tau[s] = plain;
        if (has_axial_gradient(r, wavelength) || continues) {
            double n0 = std::fabs(n[s]), a = axial_a, b = axial_b;
            bool have = true;
            if (!continues) {
                const GrinRecord& g = *r.grin;
                if (g.kind == 11 || g.kind == 13) {
                    double m0 = 0, mh = 0, me = 0;
                    auto at = paraxial_services.grin_index_at;
                    have = at && at(s, wavelength, 0.0, &m0) == 0 && at(s, wavelength, 0.5 * d, &mh) == 0 &&
                           at(s, wavelength, d, &me) == 0 && std::fabs(d) >= kTiny;
                    if (have) {
                        n0 = std::fabs(m0);
                        a = (4.0 * mh - 3.0 * m0 - me) / d;
                        b = 2.0 * (m0 - 2.0 * mh + me) / (d * d);
                    }
                } else {
                    double c1 = grin_row(g, 4, wavelength), c2 = grin_row(g, 5, wavelength);
                    double c3 = grin_row(g, 6, wavelength), c4 = grin_row(g, 7, wavelength);
                    if (std::fabs(c3) >= kTiny || std::fabs(c4) >= kTiny) {
                        auto at = [&](double z) { return n0 + z * (c1 + z * (c2 + z * (c3 + z * c4))); };
                        if (std::fabs(d) < kTiny) {
                            a = b = 0;
                        } else {
                            a = (4.0 * at(0.5 * d) - 3.0 * n0 - at(d)) / d;
                            b = 2.0 * (n0 - 2.0 * at(0.5 * d) + at(d)) / (d * d);
                        }
                    } else {
                        a = c1;
                        b = c2;
                    }
                }
            }
            double path = 0, end = 0;
            if (have && axial_reduced_path(n0, a, b, d, &path, &end)) {
                double magnitude = std::fabs(path);
                tau[s] = (plain < 0) ? -magnitude : magnitude;
                axial = true;
                axial_a = a;
                axial_b = b;
                axial_end = end;
                axial_length = d;
            }
        }
    }
    free_memory(skipped);
    return 0;
}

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
    double run_g = 0.0;  // gradient constant of the run, section factor applied
    int run_kind = 0;
    for (int s = first; s <= last && s <= image; ++s) {
        const double p = s < image ? power[s] : 0.0;
        b += p * a;
        d += p * c;
        if (s == last || s >= image) break;
        const SurfaceRecord& r = surface_table[s];
        if (!is_reflecting(r)) radial = false;
        if (has_radial_gradient(r, wavelength)) {
            radial = true;
            run_g = grin_row(*r.grin, 0, wavelength);
            run_kind = r.grin->kind;
            if (run_kind == 3) run_g *= section == kSectionX ? r.grin->anamorphic_x : r.grin->anamorphic_y;
        }
        if (radial) {
            const double n0 = std::fabs(n[s]);
            double g = run_g;
            if (run_kind == 10) g = -0.5 * g * g * n0;
            const double kappa = n0 > kTiny ? std::sqrt(2.0 * std::fabs(g) / n0) : 0.0;
            if (kappa >= kTiny) {
                double theta = tau[s] * n0 * kappa;
                double sn, C, S;
                if (g < 0) {
                    theta = std::fmod(theta, kTwoPi);
                    sn = std::sin(theta);
                    C = std::cos(theta);
                    S = sn * kappa * n0;
                } else {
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
