#include "optics/trace/paraxial_trace.h"

#include <cmath>

#include "optics/lens/lens_data.h"
#include "optics/trace/aberration_sums.h"

namespace vr {

ParaxialWork paraxial_work;
ParaxialServices paraxial_services;

namespace {

constexpr double kTiny = 1e-40;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// a / b, with a * 1e40 for a degenerate denominator.
double guarded_div(double a, double b)
{
    return std::fabs(b) < kTiny ? a * 1e40 : a / b;
}

bool is_reflecting(const SurfaceRecord& r)
{
    return r.medium_kind == kMediumMirror || r.total_internal_reflection != 0;
}

// Kinds whose medium has a radial gradient when the first radial coefficient is not 0.
bool radial_grin_kind(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 9 || kind == 10;
}

// Kinds whose axial coefficients make an axial gradient when the radial one is 0.
bool axial_grin_kind(int kind)
{
    return kind == 1 || kind == 3 || kind == 8 || kind == 9;
}

double grin_row(const GrinRecord& g, int row, int wavelength)
{
    if (!g.coefficient_grid || !g.coefficient_grid[row]) return 0.0;
    return g.coefficient_grid[row][wavelength];
}

// Reduced-path integral of the axial gradient n(z) = n0 + A z + B z^2 over 0..d.
double axial_path(double n0, double a, double b, double d)
{
    if (std::fabs(b) < kTiny) return (std::log(d * a + n0) - std::log(n0)) / a;
    double q2 = 4.0 * n0 * b - a * a;
    double end = 2.0 * d * b + a;
    if (std::fabs(q2) < kTiny) return -2.0 * (a / end - 1.0) / a;
    double q = std::sqrt(std::fabs(q2));
    if (q2 >= 0) return 2.0 * (std::atan(end / q) - std::atan(a / q)) / q;
    return (std::log(std::fabs((end - q) / (end + q))) - std::log(std::fabs((a - q) / (a + q)))) / q;
}

// What the medium behind the last transfer was, so that a mirror inside a gradient medium
// continues it.
struct GrinState {
    int kind = 0;  // 0 homogeneous, 1 radial, 2 axial
    double k = 0, g = 0;
    double a = 0, b = 0;
    double last_length = 0;
};

struct Rays {
    double y, u, yb, ub;
};

void radial_transfer(Rays& r, double k, double g, double d)
{
    double t = k * d;
    if (g >= 0) {
        if (t > 500) t = 500;
        if (t < -500) t = -500;
        double ch = std::cosh(t), sh = std::sinh(t);
        double y = r.y, yb = r.yb;
        r.y = y * ch + r.u * sh / k;
        r.u = r.u * ch + y * sh * k;
        r.yb = yb * ch + r.ub * sh / k;
        r.ub = r.ub * ch + yb * sh * k;
    } else {
        t = std::fmod(t, kTwoPi);
        double c = std::cos(t), sn = std::sin(t);
        double y = r.y, yb = r.yb;
        r.y = y * c + r.u * sn / k;
        r.u = r.u * c - y * sn * k;
        r.yb = yb * c + r.ub * sn / k;
        r.ub = r.ub * c - yb * sn * k;
    }
}

// Axial transfer; returns false (nothing done) when the gradient vanishes or n(d) is 0.
bool axial_transfer(Rays& r, double n0, double a, double b, double nd, double d)
{
    if ((std::fabs(a) < kTiny && std::fabs(b) < kTiny) || std::fabs(nd) < kTiny) return false;
    double path = axial_path(n0, a, b, d);
    r.y += n0 * r.u * path;
    r.u *= n0 / nd;
    r.yb += n0 * r.ub * path;
    r.ub *= n0 / nd;
    return true;
}

void quadratic_fit(double n0, double nh, double nd, double d, double* a, double* b)
{
    if (std::fabs(d) < kTiny) {
        *a = *b = 0;
        return;
    }
    *a = (4.0 * nh - 3.0 * n0 - nd) / d;
    *b = 2.0 * (n0 - 2.0 * nh + nd) / (d * d);
}

// Transfer through the medium behind surface s over the distance d.
void transfer(ParaxialWork& p, GrinState& state, int s, double d, bool x_section)
{
    const SurfaceRecord& rec = surface_table[s];
    const int w = p.trace_wavelength;
    Rays r{p.axial_height, p.axial_slope, p.chief_height, p.chief_slope};
    bool done = false;
    if (rec.grin) {
        const GrinRecord& g = *rec.grin;
        double n1 = grin_row(g, 0, w);
        double nabs = std::fabs(p.index);
        if (radial_grin_kind(g.kind) && std::fabs(n1) > kTiny) {
            double gv = n1;
            if (g.kind == 3) gv *= x_section ? g.anamorphic_x : g.anamorphic_y;
            if (g.kind == 10) gv = -0.5 * nabs * n1 * n1;
            double k = nabs > kTiny ? std::sqrt(2.0 * std::fabs(gv / nabs)) : 0.0;
            if (k >= kTiny) {
                radial_transfer(r, k, gv, d);
                state.kind = 1;
                state.k = k;
                state.g = gv;
            }
            done = true;
        } else if (axial_grin_kind(g.kind) || g.kind == 11 || g.kind == 13) {
            double a = 0, b = 0, nd = nabs;
            bool have = true;
            if (g.kind == 11 || g.kind == 13) {
                double n0 = 0, nh = 0, ne = 0;
                auto at = paraxial_services.grin_index_at;
                if (at && at(s, w, 0.0, &n0) == 0 && at(s, w, 0.5 * d, &nh) == 0 &&
                    at(s, w, d, &ne) == 0) {
                    p.index = p.mirror_sign * n0;
                    nabs = std::fabs(n0);
                    quadratic_fit(n0, nh, ne, d, &a, &b);
                    nd = ne;
                } else {
                    have = false;
                }
            } else {
                double c1 = grin_row(g, 4, w), c2 = grin_row(g, 5, w);
                double c3 = grin_row(g, 6, w), c4 = grin_row(g, 7, w);
                if (c3 != 0.0 || c4 != 0.0) {
                    auto n_at = [&](double z) { return nabs + z * (c1 + z * (c2 + z * (c3 + z * c4))); };
                    nd = n_at(d);
                    quadratic_fit(nabs, n_at(0.5 * d), nd, d, &a, &b);
                } else {
                    a = c1;
                    b = c2;
                    nd = (d * b + a) * d + nabs;
                }
            }
            if (have && axial_transfer(r, nabs, a, b, nd, d)) {
                p.index = p.mirror_sign * nd;
                state.kind = 2;
                state.a = a;
                state.b = b;
                done = true;
            } else {
                done = false;
            }
        }
    }
    if (!done) {
        bool moved = false;
        if (state.kind == 1) {
            radial_transfer(r, state.k, state.g, d);
            moved = true;
        } else if (state.kind == 2) {
            double n0 = std::fabs(p.index);
            double nd = n0 + d * (state.a + state.b * d);
            if (axial_transfer(r, n0, state.a, state.b, nd, d)) {
                p.index = p.mirror_sign * nd;
                moved = true;
            }
        }
        if (!moved) {
            r.y += d * r.u;
            r.yb += d * r.ub;
        }
    }
    state.last_length = d;
    p.axial_height = r.y;
    p.axial_slope = r.u;
    p.chief_height = r.yb;
    p.chief_slope = r.ub;
}

// Index of the nearest surface before s that is not a total-internal-reflection surface.
double index_before_reflection(int s, int w)
{
    for (int t = s - 1; t >= 0; --t)
        if (!surface_table[t].total_internal_reflection) return paraxial_surface_index(t, w);
    return 1.0;
}

// Reflection parity (mirror and total-internal-reflection surfaces met by the trace) and the
// index in front of the image at the first wavelength.
void image_side_parity(int* parity, double* last_index)
{
    const int image = lens.image_surface;
    int count = 0;
    int last = 0;
    int guard = 4 * (image + 2);
    for (int s = paraxial_follow_skips(1); s < image && s > 0 && guard-- > 0;) {
        const SurfaceRecord& r = surface_table[s];
        if (is_reflecting(r)) ++count;
        last = s;
        if (r.group_kind == kGroupNonSequential && r.group_position == 1)
            s = paraxial_group_last(s);
        else
            s = paraxial_follow_skips(s + 1);
    }
    *parity = count & 1;
    *last_index = paraxial_surface_index(last, 0);
}

void transverse_scales(ParaxialWork& p, double t0, double obh)
{
    int parity = 0;
    double nk = 1.0;
    image_side_parity(&parity, &nk);
    const double sign = 1.0 - 2.0 * parity;
    p.scale_third = -1.0;
    p.scale_pupil = -1.0;
    if (lens.afocal_output_mode == 0) {
        if (setup_axial_slope != 0.0) p.scale_third = guarded_div(-0.5, sign * nk * setup_axial_slope);
        if (setup_chief_slope != 0.0) p.scale_pupil = guarded_div(-0.5, sign * nk * setup_chief_slope);
    } else if (lens.afocal_output_mode == 1) {
        double n0 = paraxial_surface_index(0, 0);
        p.scale_third = guarded_div(setup_chief_slope * t0 * -0.5, obh * n0 * p.trace_pupil_radius);
    }
    p.scale_chromatic = lens.afocal_output_mode == 2 ? p.scale_third : 2.0 * p.scale_third;
}

void write_ray_row(ParaxialOutput* out, int s, double y, double u, double i, double yb, double ub,
                   double ib)
{
    out_surface_number(out, s);
    out_text(out, " ");
    out_put_real(out, y);
    out_put_real(out, u);
    out_put_real(out, i);
    out_put_real(out, yb);
    out_put_real(out, ub);
    out_put_real_line(out, ib);
}

}  // namespace

// Until lens setup owns them: the image-space slopes of its paraxial axial and chief rays.
double setup_axial_slope = 0.0;
double setup_chief_slope = 0.0;

double paraxial_surface_index(int surface, int wavelength)
{
    const SurfaceRecord& r = surface_table[surface];
    if (!r.index_table || wavelength < 0 || wavelength >= lens.wavelength_count) return 1.0;
    return r.index_table[wavelength];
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

double paraxial_section_curvature(int surface, bool x_section)
{
    const SurfaceRecord& r = surface_table[surface];
    if (x_section && (r.shape_code == kShapeToroidalAsphere || r.toric_kind != 0)) return r.curvature_x;
    return r.curvature;
}

bool paraxial_row_selected(bool* wrote_gap)
{
    ParaxialWork& p = paraxial_work;
    const int s = p.trace_surface;
    if (wrote_gap) *wrote_gap = false;
    if (s < p.first_listed || s > p.last_listed) return false;
    if (s > p.first_listed && s > 0 && paraxial_surface_index(s - 1, 0) == 1.0) {
        out_end_line(p.output);
        if (wrote_gap) *wrote_gap = true;
    }
    return true;
}

void paraxial_trace(bool x_section)
{
    ParaxialWork& p = paraxial_work;
    const int image = lens.image_surface;
    const int w = p.trace_wavelength;
    const double t0 = surface_table[0].thickness;
    const bool rows = p.listing_on && p.listing_mode == kParaxialListRayData;
    const bool sums = p.listing_mode > kParaxialListRayData;

    // Start values.
    p.mirror_sign = 1;
    p.previous_sign = 1;
    p.index = paraxial_surface_index(0, w);
    p.previous_index = p.index;
    const double obh = x_section ? lens.object_height * p.x_field_factor : lens.object_height;
    const double y0 = x_section ? lens.start_axial_height_x * p.x_aperture_factor : lens.start_axial_height;
    const double yb0 = x_section ? lens.start_chief_height_x * p.x_field_factor : lens.start_chief_height;
    p.axial_height = y0;
    p.axial_slope = guarded_div(y0, t0);
    p.chief_height = yb0;
    p.chief_slope = guarded_div(yb0 - obh, t0);
    p.axial_slope_after = p.axial_slope;
    p.chief_slope_after = p.chief_slope;
    p.axial_refracted = p.axial_slope;
    p.chief_refracted = p.chief_slope;

    p.trace_surface = 0;
    if (rows && paraxial_row_selected()) {
        double c0 = paraxial_section_curvature(0, x_section);
        write_ray_row(p.output, 0, 0.0, p.axial_slope, p.axial_slope, obh, p.chief_slope,
                      obh * c0 + p.chief_slope);
    }

    if (!x_section)
        p.entrance_pupil = lens.entrance_pupil_distance;
    else if (std::fabs(t0) < kTiny)
        p.entrance_pupil = 0.0;
    else if (std::fabs(p.chief_slope) < kTiny)
        p.entrance_pupil = 1e20;
    else
        p.entrance_pupil = -p.chief_height / p.chief_slope;

    p.trace_pupil_radius = (p.entrance_pupil + t0) * p.axial_slope;
    if (std::fabs(p.chief_slope) <= kTiny || std::fabs(p.trace_pupil_radius) >= 1e10)
        p.lagrange_invariant = -p.axial_slope * obh * p.index;
    else
        p.lagrange_invariant = p.trace_pupil_radius * p.chief_slope * p.index;

    clear_aberration_sums(p);
    transverse_scales(p, t0, obh);

    GrinState grin;
    int guard = 4 * (image + 2);
    int s = 1;
    while (guard-- > 0) {
        s = paraxial_follow_skips(s);
        p.trace_surface = s;
        const SurfaceRecord& rec = surface_table[s];
        const int g = rec.group_kind == kGroupNonSequential ? rec.group_position : 0;
        const bool perfect = rec.perfect_lens != nullptr;
        const bool diffractive = rec.diffractive && (rec.diffractive->kind == 0 || rec.diffractive->kind == 4) &&
                                 rec.diffractive->count >= 2;
        const bool holographic = !diffractive && rec.hologram != nullptr;
        bool index_kept = false;

        if (g == 2 || perfect) {
            p.previous_index = p.index;
            p.previous_sign = p.mirror_sign;
            p.index_ratio = 1.0;
            p.ratio_minus_one = 0.0;
            p.index_difference = 0.0;
            index_kept = true;
        } else {
            p.previous_index = p.index;
            p.previous_sign = p.mirror_sign;
            const bool reflects = is_reflecting(rec);
            if (reflects) {
                p.mirror_sign = -p.mirror_sign;
                if (grin.kind == 2) grin.a += 2.0 * grin.b * grin.last_length;
            } else {
                grin.kind = 0;
            }
            if (rec.total_internal_reflection) {
                p.index = p.mirror_sign * index_before_reflection(s, w);
            } else if (rec.medium_kind == kMediumMirror && grin.kind == 2) {
                p.index = -p.index;
            } else if (rec.grin && (rec.grin->kind == 11 || rec.grin->kind == 13)) {
                double n = 0;
                auto at = paraxial_services.grin_index_at;
                if (!(at && at(s, w, 0.0, &n) == 0)) n = paraxial_surface_index(s, w);
                p.index = p.mirror_sign * n;
            } else {
                p.index = p.mirror_sign * paraxial_surface_index(s, w);
            }
            p.index_ratio = guarded_div(p.previous_index, p.index);
            p.ratio_minus_one = p.index_ratio - 1.0;
            p.index_difference = p.previous_index - p.index;
        }

        const double c = paraxial_section_curvature(s, x_section);
        p.surface_curvature = c;
        const double y = p.axial_height, yb = p.chief_height;
        p.axial_incidence = y * c + p.axial_slope;
        p.chief_incidence = yb * c + p.chief_slope;
        const bool deviating = perfect || diffractive || holographic;
        if (!deviating) {
            p.axial_refracted = p.index_ratio * p.axial_incidence;
            p.chief_refracted = p.index_ratio * p.chief_incidence;
        }

        if (s < image) {
            if (perfect) {
                double f = rec.perfect_lens->focal_length;
                double power = std::fabs(f) < kTiny ? 0.0 : 1.0 / f;
                p.axial_slope_after = p.axial_slope - y * power;
                p.chief_slope_after = p.chief_slope - yb * power;
            } else if (diffractive || holographic) {
                const double lambda = lens.wavelength_table ? lens.wavelength_table[w].wavelength : 0.0;
                double power;
                if (diffractive) {
                    const DiffractiveRecord& d = *rec.diffractive;
                    double c2 = d.work_coefficients ? d.work_coefficients[1] : 0.0;
                    power = guarded_div(-2.0 * lambda * c2 * rec.diffraction_order, d.design_wavelength);
                } else {
                    const HologramRecord& h = *rec.hologram;
                    double h1 = std::fabs(h.point1_z) < kTiny ? 0.0 : 1.0 / std::fabs(h.point1_z);
                    double h2 = std::fabs(h.point2_z) < kTiny ? 0.0 : 1.0 / std::fabs(h.point2_z);
                    if (h.point1_virtual == 0) h1 = -h1;
                    if (h.point2_virtual == 0) h2 = -h2;
                    power = guarded_div((h1 - h2) * lambda * h.construction_order, h.construction_wavelength);
                }
                power -= c * p.index_difference;
                p.axial_slope_after = guarded_div(p.axial_slope * p.previous_index - y * power, p.index);
                p.chief_slope_after = guarded_div(p.chief_slope * p.previous_index - yb * power, p.index);
            } else {
                p.axial_slope_after = p.axial_incidence * p.ratio_minus_one + p.axial_slope;
                p.chief_slope_after = p.chief_incidence * p.ratio_minus_one + p.chief_slope;
            }
            if (deviating) {
                p.axial_refracted = y * c + p.axial_slope_after;
                p.chief_refracted = yb * c + p.chief_slope_after;
            }
        }

        if (rows && paraxial_row_selected())
            write_ray_row(p.output, s, y, p.axial_slope_after, p.axial_incidence, yb, p.chief_slope_after,
                          p.chief_incidence);
        if (sums && s < image) add_surface_sums(p, s, index_kept);

        p.axial_slope = p.axial_slope_after;
        p.chief_slope = p.chief_slope_after;

        if (s >= image) break;
        if (g == 2) {  // a member reached directly: nothing to transfer
            ++s;
            continue;
        }
        int t;
        if (g == 1)
            t = paraxial_group_last(s);
        else
            t = paraxial_follow_skips(s + 1);
        double d = surface_table[t].vertex_z - rec.vertex_z;
        if (t == image) d += surface_table[image].thickness;
        transfer(p, grin, s, d, x_section);
        s = t;
    }

    p.trace_surface = image;
    if (p.listing_on && sums) write_sum_rows(p);
}

void run_paraxial_listing(bool listing, bool x_section, int first, int last)
{
    ParaxialWork& p = paraxial_work;
    p.listing_on = listing;
    p.first_listed = first;
    p.last_listed = last;
    if (!listing) return;
    p.trace_wavelength = lens.current_wavelength;
    paraxial_trace(x_section);
}

}  // namespace vr
