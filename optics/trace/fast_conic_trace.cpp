// The fast path of the derivative trace modes for lenses of planes, spheres and conics: a
// closed-form conic intersection and plain refraction, carrying the differential rays (the
// derivatives of position and direction by the pupil and field coordinates) through every
// transfer, frame change and refraction, so that the partials come out analytically.
#include <cmath>
#include <initializer_list>

#include "optics/trace/fast_conic_internal.h"
#include "optics/trace/surface_intersect_kernel.h"

namespace vr {

namespace fast_conic {

// Works from the rows in differential_rays, so a working copy has to be stored before the call.
// Rows 1 and 0 hold the derivatives by the two pupil coordinates: elements 0 to 2 of position, 3
// to 5 of direction.
void image_results(RayRecord& ray, int surface)
{
    const double* d1 = differential_rays[1];
    const double* d0 = differential_rays[0];
    double K = ray.dir_k, L = ray.dir_l, M = ray.dir_m;
    ray.res_x = d1[0];
    ray.res_y = d1[1];
    ray.res_z = d0[0];
    ray.res_u = d0[1];
    double r = K / M;
    // q is minus the derivative of the slope K / M, and dx - r * dz is the shift of x at fixed z,
    // so their quotient is the distance along z at which neighbouring rays cross. On the axis with
    // dx = 1 and dK = -0.01, q is 0.01 and the distance 100. Rays whose slopes do not change never
    // cross and get 0.
    double q = (r * d1[5] - d1[3]) / M;
    ray.res_v = std::fabs(q) <= 1e-40 ? 0 : (d1[0] - r * d1[2]) / q;
    r = L / M;
    q = (r * d0[5] - d0[4]) / M;
    ray.res_w = std::fabs(q) <= 1e-40 ? 0 : (d0[1] - r * d0[2]) / q;
    if (lens.afocal) {
        double T = surface_table[surface - 1].thickness;
        for (double* f : {&ray.res_v, &ray.res_w}) {
            // The crossing is measured from the ray's own point; adding z and the thickness before
            // this surface measures it from the previous vertex, and its reciprocal is kept.
            double dist = *f + ray.z + T;
            if (std::fabs(dist) > 1e-40) *f = 1000 / (lens.lens_units * dist);
        }
    }
}

void load_differentials(Differentials& d)
{
    // Rows 2p and 2p + 1 become the two halves of pair p, so one operation on a Pair advances two
    // differential rays. store_differentials has to undo exactly this layout.
    for (int p = 0; p < d.pairs; ++p)
        for (int k = 0; k < 6; ++k)
            d.v[p][k] = Pair{differential_rays[2 * p][k], differential_rays[2 * p + 1][k]};
}

void store_differentials(const Differentials& d)
{
    for (int p = 0; p < d.pairs; ++p)
        for (int k = 0; k < 6; ++k) {
            differential_rays[2 * p][k] = d.v[p][k][0];
            differential_rays[2 * p + 1][k] = d.v[p][k][1];
        }
}

}  // namespace fast_conic

using namespace fast_conic;

void init_differential_rays(RayRecord& ray) { start_differentials(ray, differential_rays); }

// Seeds the rows that every later transfer and refraction carries on. The direction part of each
// row is perpendicular to the ray, which keeps the direction at unit length to first order: with K
// = 0.6, L = 0, M = 0.8, row 1 gets 0.512 s and -0.384 s, and 0.6 * 0.512 - 0.8 * 0.384 = 0. This
// relies on K, L, M being of unit length.
void fast_conic::start_differentials(const RayRecord& ray, double (*rays)[8])
{
    double K = ray.dir_k, L = ray.dir_l, M = ray.dir_m;
    double E = lens.start_axial_height, F = lens.start_chief_height;
    double s0 = inverse_object_distance, s = s0 * E;
    double* d1 = rays[1];
    double* d0 = rays[0];
    d1[0] = E;
    d1[1] = 0;
    d1[2] = 0;
    d1[3] = s * M * (1 - K * K);
    d1[4] = s * M * (-K * L);
    d1[5] = s * M * (-K * M);
    d0[0] = 0;
    d0[1] = E;
    d0[2] = 0;
    d0[3] = s * M * (-K * L);
    d0[4] = s * M * (1 - L * L);
    d0[5] = s * M * (-L * M);
    int count = 2;
    // The field derivatives, rows 2 and 3, exist in reference mode alone. working_copy chooses its
    // number of pairs by the same test, and the two must agree.
    if (ray.trace_mode == kModeReference) {
        count = 4;
        double nx = object_surface_point.nx, ny = object_surface_point.ny,
               nz = object_surface_point.nz;
        // The ray's direction is not in the object surface's frame, so a tilted object's normal is
        // turned out of it before the two are combined.
        if (surface_table[0].coordinates) rotate_out_of_frame(*surface_table[0].coordinates, nx, ny, nz);
        double obh = lens.object_height;
        double a = (F - obh) * s0, b = obh * s0 * M / nz, rho = K * K + L * L;
        double* d2 = rays[2];
        double* d3 = rays[3];
        double q = nx * b + a * K;
        d2[0] = F;
        d2[1] = 0;
        d2[2] = 0;
        d2[3] = (a - q * K) * M;
        d2[4] = -q * L * M;
        d2[5] = rho * q - a * K;
        q = ny * b + a * L;
        d3[0] = 0;
        d3[1] = F;
        d3[2] = 0;
        d3[3] = -q * K * M;
        d3[4] = (a - q * L) * M;
        d3[5] = rho * q - a * L;
    }
    if (lens.wide_angle_flag && aiming_valid && lens.reference_surface >= 2 &&
        surface_table[0].thickness >= 1e8 && std::fabs(M) > 1e-40) {
        // Here the ray starts at ray.z instead of on the vertex plane. Since x = x0 + z * K / M,
        // the seeds move along the ray by z / M with z held fixed; the correction to d[2] cancels
        // apart from rounding.
        for (int i = 0; i < count; ++i) {
            double* d = rays[i];
            double f = ray.z / M, dzm = d[5] / M;
            d[0] += f * (d[3] - dzm * K);
            d[1] += f * (d[4] - dzm * L);
            d[2] += f * (d[5] - dzm * M);
        }
    }
}

namespace {

Geometry<double> geometry_of(const RayRecord& ray)
{
    // The direction is whatever the ray holds at the time of the call, so a transfer has to be
    // asked for before the ray is deviated and a refraction after it.
    return {ray.step_length, 1 / ray.cos_incidence, ray.normal_x, ray.normal_y, ray.normal_z,
            ray.dir_k, ray.dir_l, ray.dir_m};
}

}  // namespace

void transfer_differential_ray(const RayRecord& ray, double* d) { transfer(geometry_of(ray), d); }

void refract_differential_ray(const RayRecord& ray, double* d, double gamma_c, double gamma_kc,
                              double mu, double s)
{
    refract(geometry_of(ray), d, gamma_c != 0, gamma_c, gamma_kc, mu, 1 / s);
}

namespace {

// Frame changes read and rotate differential_rays, so the working copy goes there and back.
template <class Change>
void change_frame(Differentials& d, Change change)
{
    store_differentials(d);
    change();
    load_differentials(d);
}

// The rows are left unset: the caller loads them, or step seeds them when the ray is still at
// surface 0.
Differentials working_copy(const RayRecord& ray)
{
    Differentials d;
    d.pairs = ray.trace_mode == kModeReference ? 2 : 1;
    return d;
}

}  // namespace

namespace fast_conic {

// Takes the ray from its surface to the next. The step to surface 1 seeds the differentials and
// changes neither frame nor z, because the start already refers to that surface.
void step(RayRecord& ray, Differentials& d)
{
    int from = ray.surface;
    int q = ++ray.surface;
    if (q == 1) {
        init_differential_rays(ray);
        load_differentials(d);
    } else {
        const SurfaceRecord& s = surface_table[from];
        if (s.return_link) {
            // A return link takes precedence over a bend. The differentials go through the same
            // rotation as the ray, or the partials would refer to another frame.
            change_frame(d, [&] { leave_coordinate_frame(*s.return_link, ray, true); });
            if (s.thickness > 0 && surface_table[q].vertex_z > s.vertex_z) ray.reversed = 0;
        } else if (s.bend && s.coordinates) {
            change_frame(d, [&] { apply_bend_rotation(*s.coordinates, ray, true); });
        }
        // Moves the origin to the next vertex: a point at z = 2 on a surface of thickness 10 is at
        // z = -8 for the next one.
        ray.z -= s.thickness;
        int image = lens.image_surface;
        if (q == image && !lens.afocal) ray.z -= surface_table[image].thickness;
    }
    meet_surface(ray, d, q);
}

void meet_surface(RayRecord& ray, Differentials& d, int q)
{
    int image = lens.image_surface;
    // Links are followed until a surface without one is found. A chain that leads past the image
    // leaves ray.surface beyond it, which ends the loop of fast_conic_trace without an
    // intersection.
    while (surface_table[q].skip_to_surface != 0) {
        q = surface_table[q].skip_to_surface;
        ray.surface = q;
        if (q > image) return;
    }
    const SurfaceRecord& Q = surface_table[q];
    if (Q.coordinates) {
        change_frame(d, [&] {
            // The global link must be undone first, as the surface's own decenters and tilts apply
            // in the frame it leads to.
            if (Q.global_link) leave_coordinate_frame(*Q.global_link, ray, true);
            enter_coordinate_frame(*Q.coordinates, ray, true);
        });
    }
    const double c = Q.curvature, kc = Q.conic * c;
    const double K = ray.dir_k, L = ray.dir_l, M = ray.dir_m;
    double x = ray.x, y = ray.y, z = ray.z;
    double t, g;
    if (c == 0) {
        // A ray almost parallel to the plane would make the division by M blow up, so it counts as
        // a miss. Otherwise z = -8 and M = 0.8 give a step of 10.
        if (std::fabs(M) < 1e-8) {
            ray_fail(ray, kRayMissed);
            return;
        }
        t = -z / M;
        g = M;
    } else {
        double A, B, C;
        kernel::conic_coefficients<kernel::Scalar>(c, kc, x, y, z, K, L, M, A, B, C);
        // The two flags cancel: a reversed ray at a surface with the alternate intersection takes
        // the same root as an ordinary ray at an ordinary surface.
        const kernel::ConicRoot<kernel::Scalar> root = kernel::conic_root<kernel::Scalar>(
            A, B, C, (ray.reversed != 0) != (Q.alternate_intersection != 0));
        if (root.disc < kernel::kMissLimit || !kernel::conic_step(root, A, B, &t)) {
            ray_fail(ray, kRayMissed);
            return;
        }
        g = root.s;
    }
    x += t * K;
    y += t * L;
    z += t * M;
    double nx, ny, nz, len2;
    if (c == 0) {
        nx = ny = 0;
        nz = 1;
        len2 = 1;
    } else {
        nx = -c * x;
        ny = -c * y;
        nz = 1 - c * z - kc * z;
        // On a sphere this normal has unit length by itself: c = 0.1 at x = 6, z = 2 gives (-0.6,
        // 0, 0.8). On other conics it does not, and the deviation has to divide by len2; a
        // paraboloid with c = 0.1 at x = 6 gives 1.36.
        len2 = kc == 0 ? 1 : nx * nx + ny * ny + nz * nz;
    }
    ray.cos_incidence = g;
    ray.step_length = t;
    ray.x = x;
    ray.y = y;
    ray.z = z;
    ray.normal_x = nx;
    ray.normal_y = ny;
    ray.normal_z = nz;
    ray.normal_len2 = len2;
    // The transfer runs along the incoming direction.
    const Geometry<double> here{t, 1 / g, nx, ny, nz, K, L, M};
    for (int p = 0; p < d.pairs; ++p) transfer(here, d.v[p]);
    // The media before the surface are saved ahead of any change below. After a reflection
    // previous and current are the same.
    ray.prev_medium_index = ray.medium_index;
    ray.prev_medium_transmittance = ray.medium_transmittance;
    const double* n = ray.medium_index;
    // The step lies in the medium before the surface, so its index counts: a step of 10 in index
    // 1.5 adds 15, and a negative step subtracts.
    ray.optical_path += n[ray.wavelength] * t;
    if (lens.wavelength_count >= 3) ray.chrom_path += (n[1] - n[2]) * t;
    if (q >= image) {
        // image_results reads the global rows, so they are stored first. The ray keeps its
        // incoming direction, as nothing deviates at the image.
        store_differentials(d);
        image_results(ray, q);
        return;
    }
    // Plain refraction or reflection.
    double mu = 1, s = 0, gamma = 0;
    double k = 0, l = 0, m = 0;
    bool reflect = Q.medium_kind == kMediumMirror;
    if (!reflect) {
        double n1 = n[ray.wavelength], n2 = Q.index_table[ray.wavelength];
        // Equal indices leave the direction and the differentials as the transfer left them, but
        // the media still pass to those of this surface.
        if (n2 == n1) {
            ray.deviation = 0;
            ray.medium_index = Q.index_table;
            ray.medium_transmittance = surface_transmittance(Q);
            return;
        }
        mu = n1 / n2;
        const kernel::Refraction<kernel::Scalar> r =
            kernel::refraction<kernel::Scalar>(g, len2, mu, K, L, M, nx, ny, nz, len2 != 1.0);
        // A surface marked for total internal reflection fails a ray that refracts, any other
        // surface fails a ray that does not. Total reflection where it is wanted goes on through
        // the mirror branch and keeps the medium.
        if (kernel::refracts<kernel::Scalar>(r.radicand, kernel::kFastRefractionLimit)) {
            if (Q.total_internal_reflection) {
                ray_fail(ray, kRayTirSurfaceRefracts);
                return;
            }
            s = r.s;
            gamma = r.gamma;
            k = r.k;
            l = r.l;
            m = r.m;
            ray.deviation = gamma;
            ray.medium_index = Q.index_table;
            ray.medium_transmittance = surface_transmittance(Q);
        } else if (!Q.total_internal_reflection) {
            ray_fail(ray, kRayTotalReflection);
            return;
        } else {
            reflect = true;
        }
    }
    if (reflect) {
        s = -g;
        mu = 1;
        // The reflected direction is D - 2 (D.N) N / |N|^2. At normal incidence g = 1 and gamma =
        // -2, so m goes from 1 to -1.
        gamma = -2 * g;
        if (len2 != 1.0) gamma /= len2;
        k = K + gamma * nx;
        l = L + gamma * ny;
        m = M + gamma * nz;
        ray.deviation = -gamma;
        ray.reversed = !ray.reversed;
    }
    // Back to unit length to first order, as renormalise_direction does.
    double e = 1 - (k * k + l * l + m * m);
    if (e != 0) {
        // A squared length of 1.0002 gives e = -0.0002 and f = 0.9999, which leaves an error of
        // second order only.
        double f = 1 + e / 2;
        k *= f;
        l *= f;
        m *= f;
    }
    ray.dir_k = k;
    ray.dir_l = l;
    ray.dir_m = m;
    const Geometry<double> out{t, 0, nx, ny, nz, k, l, m};
    double inv_s = 1 / s;
    // These carry the turn of the normal across the surface into the differentials. Both are 0 on
    // a plane.
    double gc = gamma * c, gkc = kc == 0 ? 0 : gamma * kc;
    for (int p = 0; p < d.pairs; ++p) refract(out, d.v[p], gc != 0, gc, gkc, mu, inv_s);
}

}  // namespace fast_conic

// One surface at a time, with the rows read from and written back to differential_rays, so that
// calls can be mixed with other code that uses them.
void fast_conic_step(RayRecord& ray)
{
    Differentials d = working_copy(ray);
    if (ray.surface != 0) load_differentials(d);
    step(ray, d);
    store_differentials(d);
}

void fast_conic_trace(RayRecord& ray)
{
    // A ray whose start failed never had differential rays; those of the last ray stay.
    if (ray.error != 0 && ray.surface == 0) return;
    // The copy stays local from surface to surface and goes through the globals just for frame
    // changes and at the image. The store after the loop also covers a ray that failed on the way.
    Differentials d = working_copy(ray);
    if (ray.surface != 0) load_differentials(d);
    while (ray.error == 0 && ray.surface < lens.image_surface) step(ray, d);
    store_differentials(d);
}

}  // namespace vr
