// The driver of the real ray trace: start, surface-by-surface transfer (return links, bends,
// skip links, rod walls) and the image quantities at the end.
#include <cmath>

#include "optics/trace/image_point_kernel.h"
#include "optics/trace/surface_intersect_kernel.h"
#include "optics/trace/trace_internal.h"

namespace vr {

namespace {

// The modes whose rays carry derivatives: by the fast path's differential rays when it is on,
// else by finite differences.
bool wants_derivatives(int mode)
{
    return mode == kModePartials || mode == kModeReference || mode == kModeAimed;
}

}  // namespace

bool takes_fast_path(const RayRecord& ray)
{
    return wants_derivatives(ray.trace_mode) && fast_trace_active;
}

void trace_started_ray(RayRecord& ray)
{
    while (ray.error == 0 && ray.surface < lens.image_surface) trace_to_next_surface(ray);
    if (ray.error != 0) return;
    int mode = ray.trace_mode;
    if (wants_derivatives(mode))
        ray_partials(ray, nullptr);
    else if (mode == kModeImage || mode == kModeImageSphere || mode == kModeOptimization)
        finish_ray_at_image(ray);
}

void trace_ray(RayRecord& ray)
{
    start_ray(ray, nullptr);
    if (takes_fast_path(ray))
        fast_conic_trace(ray);
    else
        trace_started_ray(ray);
}

void trace_to_next_surface(RayRecord& ray)
{
    if (ray.grin_state == -2) {
        ray.grin_state = 0;
        ray.grin_surface = 0;
    }
    if (ray.rod_state != 0) {
        trace_rod_wall(ray);
        // A bounce keeps the ray in the rod; a ray that failed at the wall stays there.
        if (ray.rod_state != 0 || ray.error != 0) return;
    }
    int from = ray.surface;
    int q = ++ray.surface;
    int image = lens.image_surface;
    if (q > 1) {
        const SurfaceRecord& s = surface_table[from];
        if (s.return_link) {
            leave_coordinate_frame(*s.return_link, ray, false);
            if (s.thickness > 0 && surface_table[q].vertex_z > s.vertex_z) ray.reversed = 0;
        } else if (s.bend && s.coordinates) {
            apply_bend_rotation(*s.coordinates, ray, false);
        }
        ray.z -= s.thickness;
        if (q == image && !lens.afocal) ray.z -= surface_table[image].thickness;
    }
    while (surface_table[q].skip_to_surface != 0) {
        q = surface_table[q].skip_to_surface;
        ray.surface = q;
        if (q == image && !lens.afocal) ray.z -= surface_table[image].thickness;
        if (q > image) return;
    }
    intersect_and_deviate(q, ray);
    if (ray.error == 0 && surface_table[q].rod) ray.rod_state = -1;
}

void trace_rod_wall(RayRecord& ray)
{
    auto swap_transmittance = [&ray] {
        const double* t = ray.medium_transmittance;
        ray.medium_transmittance = ray.prev_medium_transmittance;
        ray.prev_medium_transmittance = t;
    };
    if (ray.rod_state == -1) {
        ray.rod_state = 1;
        swap_transmittance();
    }
    int w = ray.wavelength;
    if (ray.rod_state == 2) {
        // Out through the wall: the ray is in the outside medium now.
        ray.rod_state = 0;
        return;
    }
    if (ray.medium_index[w] == ray.prev_medium_index[w]) {
        // No wall: the ray goes on in the rod's medium as if there were no rod.
        ray.rod_state = 0;
        swap_transmittance();
        return;
    }
    const SurfaceRecord& r = surface_table[ray.surface];
    double ax, ay;
    const SpecialApertureEntry* e = r.special_apertures;
    if (r.special_aperture_count == 1 && e && e->type == 1 && e->action == 4 &&
        e->values[8] == 0) {
        ax = e->values[5];
        ay = e->values[1];
    } else if (r.aperture_radius == 0) {
        ray.rod_state = 0;
        swap_transmittance();
        return;
    } else {
        ax = ay = r.aperture_radius;
    }
    double kx = 1 / (ax * ax), ky = 1 / (ay * ay);
    // Where the ray would meet the next surface: only an intersection, since the copy is in
    // the rod.
    RayRecord copy = ray;
    copy.surface++;
    copy.z -= r.thickness;
    intersect_and_deviate(copy.surface, copy);
    double t_max = copy.error == 0 ? copy.step_length : (r.thickness - ray.z) / ray.dir_m;
    double K = ray.dir_k, L = ray.dir_l, M = ray.dir_m;
    double A = ky * L * L + kx * K * K;
    double B = kx * K * ray.x + ky * L * ray.y;
    double C = ky * ray.y * ray.y + kx * ray.x * ray.x - 1;
    double D = B * B - A * C;
    double t = 0;
    bool hit = false;
    if (D >= 0 && A >= 1e-16) {
        double sq = std::sqrt(D);
        // From inside (or from the wall after a bounce) the ray meets the wall at the far
        // root. A ray that lies outside the wall meets it first at the near root, from
        // outside; with both roots behind it the wall is not ahead at all.
        double near = -(sq + B) / A;
        t = C > 0 && near > 1e-8 ? near : std::fmax((sq - B) / A, near);
        hit = t > 0 && t <= t_max;
    }
    if (!hit) {
        ray.rod_state = 0;
        swap_transmittance();
        return;
    }
    ray.step_length = t;
    ray.x += t * K;
    ray.y += t * L;
    ray.z += t * M;
    double nx = kx * ray.x, ny = ky * ray.y;
    double len = std::sqrt(nx * nx + ny * ny);
    nx /= len;
    ny /= len;
    ray.normal_x = nx;
    ray.normal_y = ny;
    ray.normal_z = 0;
    ray.normal_len2 = 1;
    double g = nx * K + ny * L;
    ray.cos_incidence = g;
    if (g < 0) {
        ray.rod_state = 0;
        ray_fail(ray, kRayMissed);
        swap_transmittance();
        return;
    }
    const double* rod = ray.medium_index;
    const double* outside = ray.prev_medium_index;
    double mu = rod[w] / outside[w];
    double disc = (g * g - 1) * mu * mu + 1;
    bool out = disc >= 1e-16;
    if (out) {
        ray.rod_state = 2;
        double sq = std::sqrt(disc);
        if (mu * g < 0) sq = -sq;
        double gamma = sq - mu * g;
        ray.deviation = gamma;
        ray.dir_k = mu * K + gamma * nx;
        ray.dir_l = mu * L + gamma * ny;
        ray.dir_m = mu * M;
    } else {
        double gamma = 2 * g;
        ray.deviation = gamma;
        ray.dir_k = K - gamma * nx;
        ray.dir_l = L - gamma * ny;
    }
    ray.optical_path += t * rod[w];
    if (lens.wavelength_count >= 3) ray.chrom_path += t * (rod[1] - rod[2]);
    if (out) {
        ray.medium_index = outside;
        ray.prev_medium_index = rod;
    }
}

void finish_ray_at_image(RayRecord& ray)
{
    const RayRecord& ref = reference_ray;
    if (curved_image_frame && ref.image_frame) {
        const ImageSpaceFrame& f = *ref.image_frame;
        ray.x -= f.origin[0];
        ray.y -= f.origin[1];
        ray.z -= f.origin[2];
        if (f.rotation_kind != 0) {
            normalise_normal(ray);
            rotate_by_frame_record(f, ray.x, ray.y, ray.z);
            rotate_by_frame_record(f, ray.dir_k, ray.dir_l, ray.dir_m);
            rotate_by_frame_record(f, ray.normal_x, ray.normal_y, ray.normal_z);
        }
    }
    const kernel::ImagePoint<kernel::Scalar> p =
        kernel::image_point<kernel::Scalar>(ref, ray.x, ray.y, ray.z, ray.dir_k, ray.dir_l, ray.dir_m);
    if (p.missed) ref_sphere_missed = 1;
    finish_image_paths(ray, p.dx, p.dy, p.dz, p.u, p.v, p.d);
}

void finish_image_paths(RayRecord& ray, double dx, double dy, double dz, double u, double v, double d)
{
    const RayRecord& ref = reference_ray;
    ray.res_x = dx;
    ray.res_y = dy;
    ray.res_z = dz;
    ray.res_u = u;
    ray.res_v = v;
    const double* n = ray.prev_medium_index;
    int w = ray.wavelength;
    if (ray.trace_mode == kModeImageSphere) ray.res_w = d * n[w];
    ray.opd = d * n[w] + ref.optical_path - ray.optical_path;
    if (lens.wavelength_count >= 3)
        ray.chrom_path = (n[1] - n[2]) * d + ref.chrom_path - ray.chrom_path;
    if (ray.trace_mode != kModeImageSphere && lens.opd_wavefront) {
        double waves = lens.lens_units * 1000 / lens.wavelength_table[w].wavelength;
        ray.opd *= waves;
        ray.chrom_path *= waves;
    }
}

}  // namespace vr
