/*
 * Follows an axial and a chief ray surface by surface, keeping their heights, slopes and signed
 * index in the global paraxial_work. The start values, the invariant and the aberration scales are
 * set first, since the loop builds on them. Each pass then finds the indices on both sides of a
 * surface, refracts both rays, writes the row or adds to the sums, and transfers to the next
 * surface. The transfer may change the index, so the next pass takes its incident index from
 * there. The caller sets the wavelength and listing fields before a trace.
 */
#include "optics/trace/paraxial_trace.h"

#include <cmath>

#include "optics/lens/grin_paraxial.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/aberration_sums.h"

namespace vr {

ParaxialWork paraxial_work;

namespace {

constexpr double kTiny = kParaxialTiny;

// What the medium behind the last transfer was, so that a mirror inside a gradient medium
// continues it.
struct GrinState {
    int kind = 0;  // 0 homogeneous, 1 radial, 2 axial
    GrinParaxialMedium medium;  // radial: its constants; axial: a and b
    double a = 0, b = 0;
    // Written by each transfer and read at the next reflection, where a grows by twice b times
    // this length: a = 1.5, b = 0.01 and a length of 10 give 1.7.
    double last_length = 0;
};

// Transfer through the medium behind surface s over the distance d.
void transfer(ParaxialWork& p, GrinState& state, int s, double d, bool x_section)
{
    const double nabs = std::fabs(p.index);
    GrinParaxialMedium m =
        grin_paraxial_medium(s, p.trace_wavelength, x_section, nabs, d, paraxial_services.grin_index_at);
    // A surface without a gradient record, such as a mirror, takes over the medium held in state.
    // The main loop clears state.kind at each surface that refracts, so a gradient does not leak
    // into the next glass.
    if (m.kind == kGrinNoRecord && state.kind == 1) m = state.medium;
    if (m.kind == kGrinNoRecord && state.kind == 2) m = grin_axial_medium(nabs, state.a, state.b, d);
    grin_paraxial_transfer(m, d, p.axial_height, p.axial_slope);
    grin_paraxial_transfer(m, d, p.chief_height, p.chief_slope);
    if (m.kind == kGrinRadial) {
        state.kind = 1;
        state.medium = m;
    } else if (m.kind == kGrinAxial) {
        // An axial gradient changes the index along the way, so the index on arrival replaces the
        // one at entry. The next surface copies it into previous_index.
        p.index = p.mirror_sign * m.end_index;
        state.kind = 2;
        state.a = m.a;
        state.b = m.b;
    }
    state.last_length = d;
}

// Reflection parity (mirror and total-internal-reflection surfaces met by the trace) and the
// index in front of the image at the first wavelength.
void image_side_parity(int* parity, double* last_index)
{
    const int image = lens.image_surface;
    int count = 0;
    int last = 0;
    // Bounds the walk so that next-surface links that run in a circle cannot hang it; for image
    // surface 10 it stops after 48 steps.
    int guard = 4 * (image + 2);
    for (int s = paraxial_follow_skips(1); s < image && s > 0 && guard-- > 0;) {
        if (paraxial_reflects(s)) ++count;
        last = s;
        s = paraxial_next_surface(s);
    }
    *parity = count & 1;
    *last_index = paraxial_surface_index(last, 0);
}

void transverse_scales(ParaxialWork& p, double t0, double obh)
{
    int parity = 0;
    double nk = 1.0;
    image_side_parity(&parity, &nk);
    // An odd number of reflections reverses the sign of the image-side index: one mirror gives -1,
    // two give +1.
    const double sign = 1.0 - 2.0 * parity;
    p.scale_third = -1.0;
    p.scale_pupil = -1.0;
    // A zero slope keeps the scale of -1, which avoids dividing by it. With no mirrors, index 1
    // and an axial slope of -0.1, scale_third is -0.5 / -0.1 = 5 and the chromatic scale is 10.
    if (lens.afocal_output_mode == 0) {
        if (setup_axial_slope != 0.0) p.scale_third = paraxial_div(-0.5, sign * nk * setup_axial_slope);
        if (setup_chief_slope != 0.0) p.scale_pupil = paraxial_div(-0.5, sign * nk * setup_chief_slope);
    } else if (lens.afocal_output_mode == 1) {
        double n0 = paraxial_surface_index(0, 0);
        p.scale_third = paraxial_div(setup_chief_slope * t0 * -0.5, obh * n0 * p.trace_pupil_radius);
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

// setup_axial_slope and setup_chief_slope are lens setup's (optics/lens/lens_setup.cpp).

bool paraxial_row_selected(bool* wrote_gap)
{
    ParaxialWork& p = paraxial_work;
    const int s = p.trace_surface;
    if (wrote_gap) *wrote_gap = false;
    if (s < p.first_listed || s > p.last_listed) return false;
    // The first listed row gets no gap. The index tested is that of surface number s - 1 at the
    // first wavelength, not at the traced one.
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
    // The start heights are those at surface 1, so the slopes come from the object distance and
    // the loop needs no transfer from surface 0. With y0 = 10, t0 = 1000, yb0 = -5 and obh = 100
    // the slopes are 0.01 and -0.105.
    p.axial_slope = paraxial_div(y0, t0);
    p.chief_height = yb0;
    p.chief_slope = paraxial_div(yb0 - obh, t0);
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

    // In the x section the pupil lies where the chief ray crosses the axis, measured from surface
    // 1. With the height -5 and slope -0.105 it is at -47.6; a chief ray parallel to the axis puts
    // it at 1e20.
    if (!x_section)
        p.entrance_pupil = lens.entrance_pupil_distance;
    else if (std::fabs(t0) < kTiny)
        p.entrance_pupil = 0.0;
    else if (std::fabs(p.chief_slope) < kTiny)
        p.entrance_pupil = 1e20;
    else
        p.entrance_pupil = -p.chief_height / p.chief_slope;

    p.trace_pupil_radius = (p.entrance_pupil + t0) * p.axial_slope;
    // Both forms give the same invariant, but the pupil form fails for a pupil at infinity. In the
    // example above, 9.524 * -0.105 and -0.01 * 100 are both -1.
    if (std::fabs(p.chief_slope) <= kTiny || std::fabs(p.trace_pupil_radius) >= 1e10)
        p.lagrange_invariant = -p.axial_slope * obh * p.index;
    else
        p.lagrange_invariant = p.trace_pupil_radius * p.chief_slope * p.index;

    clear_aberration_sums(p);
    // Has to follow the pupil radius, which afocal mode 1 divides by.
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
        const double lambda = lens.wavelength_table ? lens.wavelength_table[w].wavelength : 0.0;
        double grating_power;
        const int grating = paraxial_grating_power(s, lambda, &grating_power);
        bool index_kept = false;

        // These surfaces have the same medium on both sides, so the ratio is 1 and plain
        // refraction would leave the slopes alone. A perfect lens bends the rays by its power
        // further down.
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
            const bool reflects = paraxial_reflects(s);
            if (reflects) {
                // The sign has to turn before the new index is formed. For a mirror with index 1
                // on both sides the ratio is -1, so y = 1, c = -0.01 and slope 0 give an outgoing
                // slope of 0.02 and a focus at -50.
                p.mirror_sign = -p.mirror_sign;
                if (grin.kind == 2) grin.a += 2.0 * grin.b * grin.last_length;
            } else {
                grin.kind = 0;
            }
            if (rec.medium_kind == kMediumMirror && grin.kind == 2 && !rec.total_internal_reflection)
                p.index = -p.index;  // the gradient medium continues after the reflection
            else
                p.index = p.mirror_sign * paraxial_medium_index(s, w);
            p.index_ratio = paraxial_div(p.previous_index, p.index);
            p.ratio_minus_one = p.index_ratio - 1.0;
            p.index_difference = p.previous_index - p.index;
        }

        const double c = paraxial_section_curvature(s, x_section);
        p.surface_curvature = c;
        const double y = p.axial_height, yb = p.chief_height;
        p.axial_incidence = y * c + p.axial_slope;
        p.chief_incidence = yb * c + p.chief_slope;
        const bool deviating = perfect || grating != 0;
        if (!deviating) {
            p.axial_refracted = p.index_ratio * p.axial_incidence;
            p.chief_refracted = p.index_ratio * p.chief_incidence;
        }

        if (s < image) {
            if (perfect) {
                // A focal length close to zero counts as no power instead of dividing by it. With
                // f = 50, a ray parallel to the axis at height 10 leaves with slope -0.2.
                double f = rec.perfect_lens->focal_length;
                double power = std::fabs(f) < kTiny ? 0.0 : 1.0 / f;
                p.axial_slope_after = p.axial_slope - y * power;
                p.chief_slope_after = p.chief_slope - yb * power;
            } else if (grating != 0) {
                // With no grating power this reduces to ordinary refraction; the grating term
                // simply adds to the surface power.
                const double power = grating_power - c * p.index_difference;
                p.axial_slope_after = paraxial_div(p.axial_slope * p.previous_index - y * power, p.index);
                p.chief_slope_after = paraxial_div(p.chief_slope * p.previous_index - yb * power, p.index);
            } else {
                p.axial_slope_after = p.axial_incidence * p.ratio_minus_one + p.axial_slope;
                p.chief_slope_after = p.chief_incidence * p.ratio_minus_one + p.chief_slope;
            }
            if (deviating) {
                p.axial_refracted = y * c + p.axial_slope_after;
                p.chief_refracted = yb * c + p.chief_slope_after;
            }
        }

        // The row and the sums come before the slopes are overwritten, while paraxial_work still
        // holds the slopes on both sides of the surface.
        if (rows && paraxial_row_selected())
            write_ray_row(p.output, s, y, p.axial_slope_after, p.axial_incidence, yb, p.chief_slope_after,
                          p.chief_incidence);
        if (sums && s < image) add_surface_sums(p, s, index_kept);

        p.axial_slope = p.axial_slope_after;
        p.chief_slope = p.chief_slope_after;

        // Leaving before the transfer keeps the final ray heights at the image surface.
        if (s >= image) break;
        if (g == 2) {  // a member reached directly: nothing to transfer
            ++s;
            continue;
        }
        const int t = paraxial_next_surface(s);
        // Differences of vertex positions span skipped surfaces in one step and carry their own
        // sign. The image surface's thickness acts as a focus shift: vertices at 100 and 150 with
        // thickness 0.2 give 50.2.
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
    // With listing off only the settings change; the rays and sums of the previous trace stay in
    // place.
    if (!listing) return;
    p.trace_wavelength = lens.current_wavelength;
    paraxial_trace(x_section);
}

}  // namespace vr
