// One backward surface step for the wide-angle aiming, which traces rays from the reference
// surface toward surface 1 in the order of surface_order_table. Failures are stored in the
// ray's error directly: nothing is printed and the results are kept.
#include <cmath>

#include "optics/trace/surface_frames.h"
#include "optics/trace/trace_internal.h"

namespace vr {

namespace {

// The nearest surface before `surface` in trace order that is not a TIR surface; the surface
// itself when it is the first.
int earlier_medium(int surface)
{
    // The flag is raised just for this lookup and then put back to its saved value rather than to
    // 0, so a call made while reverse tracing is already on does not switch it off.
    std::uint8_t active = reverse_trace_active;
    reverse_trace_active = 1;
    int m = medium_surface_after(surface);
    reverse_trace_active = active;
    return m;
}

template <typename F>
void with_reverse_media(F f)
{
    std::uint8_t active = reverse_trace_active;
    reverse_trace_active = 1;
    f();
    reverse_trace_active = active;
}

// Kinds for which enter_grin_medium_reverse asks grin_index_at for the index; for another kind
// ray.local_index keeps the value it had.
bool grin_kind_has_formula(int kind)
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 9 || kind == 10 ||
           kind == 11 || kind == 13;
}

void mirror(RayRecord& ray) { reflect_at_normal(ray); }

}  // namespace

// Moves the ray to the entry before its surface in surface_order_table, undoes the frame change of
// trace_to_next_surface, then intersects and deviates there. A ray inside a gradient medium is
// integrated to that surface instead and the step ends there.
void reverse_trace_step(RayRecord& ray)
{
    if (ray.grin_state == -2) {
        ray.grin_state = 0;
        ray.grin_surface = 0;
    }
    if (!surface_order_table) return;
    int pos = -1;
    for (int i = 0; i < surface_order_count; ++i)
        if (surface_order_table[i] == ray.surface) {
            pos = i;
            break;
        }
    // Position -1 means the surface is not in the table and 0 means it is the first entry; neither
    // has a predecessor, so the ray stays where it is.
    if (pos < 1) return;
    int came_from = ray.surface;
    int s = surface_order_table[pos - 1];
    ray.surface = s;
    if (s < 1) return;
    const SurfaceRecord& S = surface_table[s];
    // The forward step changes frame first and then subtracts the thickness, so going back the
    // thickness is restored before the frame is undone. With thickness 5, a ray at z = 0 on the
    // later surface starts from z = 5.
    ray.z += S.thickness;
    if (S.return_link) {
        const CoordinateRecord& r = *S.return_link;
        ray.x -= r.decenter_x;
        ray.y -= r.decenter_y;
        ray.z -= r.decenter_z;
        // A link without a rotation of its own carries no matrix; the forward step does not
        // rotate by it either.
        if (r.rotation_kind != 0) {
            rotate_into_frame(r, ray.x, ray.y, ray.z);
            rotate_into_frame(r, ray.dir_k, ray.dir_l, ray.dir_m);
        }
        if (S.thickness > 0 && S.vertex_z < surface_table[came_from].vertex_z) ray.reversed = 0;
    } else if (S.bend && S.coordinates && S.coordinates->rotation_kind != 0) {
        // A bend has no decenter to undo, just its rotation, which turns position and direction
        // alike.
        rotate_out_of_frame(*S.coordinates, ray.x, ray.y, ray.z);
        rotate_out_of_frame(*S.coordinates, ray.dir_k, ray.dir_l, ray.dir_m);
    }
    if (ray.trace_mode == kModePoints) ray.res_u = ray.res_w = 0;
    // A nonzero state, set by enter_grin_medium_reverse, means the path to s is curved. State 2 or
    // a change of ray.reversed is left for the next step; otherwise -2 marks the medium as
    // finished and the next step clears it.
    if (ray.grin_state != 0) {
        std::uint8_t reversed = ray.reversed;
        with_reverse_media([&] { trace_grin_medium(s, ray); });
        grin_take_silent_failure();
        if (ray.grin_state == 2 || ray.reversed != reversed) return;
        ray.grin_state = -2;
        return;
    }
    if (!place_on_surface(s, ray, true)) return;
    // The path is added while medium_index still belongs to the medium just crossed. The saved
    // pair also gives the incident index for the refraction below and for
    // enter_grin_medium_reverse.
    ray.prev_medium_index = ray.medium_index;
    ray.prev_medium_transmittance = ray.medium_transmittance;
    ray.optical_path += ray.medium_index[ray.wavelength] * ray.step_length;
    if (s != 0) {
        // Going backward, the ray enters the medium recorded at m, which need not be s itself.
        int m = earlier_medium(s);
        const SurfaceRecord& ms = surface_table[m];
        if (ms.grin) {
            enter_grin_medium_reverse(s, ray, m);
        } else if (S.grating_spacing != 0 || S.diffractive || S.hologram || S.perfect_lens) {
            with_reverse_media([&] { deviate_special_surface(s, ray); });
        } else if (S.medium_kind == kMediumMirror) {
            mirror(ray);
        } else if (S.total_internal_reflection) {
            ray.medium_index = ray.prev_medium_index;
            ray.medium_transmittance = ray.prev_medium_transmittance;
            mirror(ray);
        } else {
            ray.medium_index = ms.index_table;
            ray.medium_transmittance = surface_transmittance(ms);
            double n_prev = ray.prev_medium_index[ray.wavelength];
            double n_new = ms.index_table[ray.wavelength];
            // With equal indices the direction does not change, so the step ends without
            // renormalising.
            if (n_new == n_prev) {
                ray.deviation = 0;
                return;
            }
            if (!refract_at_normal(ray, n_prev, n_new, 1e-16)) {
                ray.error = kRayTotalReflection;
                return;
            }
        }
    }
    if (ray.error == 0) renormalise_direction(ray);
}

// Expects the ray already placed on s with prev_medium_index set by reverse_trace_step. In state 2
// the incident index is the local one, not the table value.
void enter_grin_medium_reverse(int s, RayRecord& ray, int m)
{
    const SurfaceRecord& S = surface_table[s];
    const SurfaceRecord& ms = surface_table[m];
    int w = ray.wavelength;
    double n_in = ray.grin_state == 2 ? ray.local_index : ray.prev_medium_index[w];
    if (ray.grin_state == 0) ray.grin_state = 1;
    grin_entry_index = n_in;
    // The index formula works in the local frame of m, so a copy of the point is carried there and
    // the ray keeps its coordinates on s.
    double p[3] = {ray.x, ray.y, ray.z};
    compute_global_coordinates(0);
    transform_between_surfaces(p, s + (ray.sub_surface > 0 ? ray.sub_surface : 0), m, 1);
    if (ms.grin && grin_kind_has_formula(ms.grin->kind))
        grin_index_at(m, w, p[0], p[1], p[2], ray.local_index);
    // Cleared where the ray is mirrored and stays in its medium, and after the grating,
    // diffractive and hologram routines, whose choice of tables is kept.
    bool media_changed = true;
    if (S.grating_spacing != 0 || S.diffractive || S.hologram) {
        with_reverse_media([&] {
            if (S.grating_spacing != 0)
                deviate_grating(s, ray);
            else if (S.diffractive)
                deviate_diffractive(s, ray);
            else
                deviate_hologram(s, ray);
        });
        media_changed = false;
    } else if (S.medium_kind == kMediumMirror) {
        mirror(ray);
        media_changed = false;
    } else if (ray.local_index != n_in) {
        if (S.total_internal_reflection) {
            mirror(ray);
            media_changed = false;
        } else if (!refract_at_normal(ray, n_in, ray.local_index, 1e-16)) {
            ray.error = kRayTotalReflection;
            return;
        }
    } else {
        ray.deviation = 0;
    }
    if (media_changed) {
        ray.medium_index = ms.index_table;
        ray.medium_transmittance = surface_transmittance(ms);
    }
    // The gradient belongs to m, not s, so m is recorded; the nonzero state sends the next
    // backward step through trace_grin_medium.
    ray.grin_state = 1;
    ray.grin_surface = static_cast<std::int16_t>(m);
}

}  // namespace vr
