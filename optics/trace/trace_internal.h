// Small helpers shared by the files of the real trace; not for other modules.
#pragma once
#include <cmath>

#include "optics/trace/ray_trace.h"

namespace vr {

inline const double* surface_transmittance(const SurfaceRecord& s)
{
    return s.user_transmittance ? s.user_transmittance : s.transmittance_table;
}

// The optical and chromatic paths of a start from its step: in the object space's medium.
inline void start_optical_paths(RayRecord& ray)
{
    const double* nobj = surface_table[0].index_table;
    ray.optical_path = nobj[ray.wavelength] * ray.step_length;
    ray.chrom_path = lens.wavelength_count > 2 ? (nobj[1] - nobj[2]) * ray.step_length : 0;
}

// Index of a surface's medium at the ray's wavelength.
inline double surface_index(const SurfaceRecord& s, const RayRecord& ray)
{
    return s.index_table[ray.wavelength];
}

// Pulls a direction back to unit length to first order.
inline void renormalise_direction(RayRecord& ray)
{
    double e = 1 - (ray.dir_k * ray.dir_k + ray.dir_l * ray.dir_l + ray.dir_m * ray.dir_m);
    if (e != 0) {
        double f = 1 + e / 2;
        ray.dir_k *= f;
        ray.dir_l *= f;
        ray.dir_m *= f;
    }
}

// Scales the normal and cos_incidence to a unit normal.
inline void normalise_normal(RayRecord& ray)
{
    if (ray.normal_len2 == 1.0) return;
    double f = 1 / std::sqrt(ray.normal_len2);
    ray.normal_x *= f;
    ray.normal_y *= f;
    ray.normal_z *= f;
    ray.cos_incidence *= f;
    ray.normal_len2 = 1;
}

// Mirror reflection at the current normal; flips `reversed`.
inline void reflect_at_normal(RayRecord& ray)
{
    double gamma = 2 * ray.cos_incidence;
    if (ray.normal_len2 != 1.0) gamma /= ray.normal_len2;
    ray.dir_k -= gamma * ray.normal_x;
    ray.dir_l -= gamma * ray.normal_y;
    ray.dir_m -= gamma * ray.normal_z;
    ray.deviation = gamma;
    ray.reversed = !ray.reversed;
}

// Refraction from index n_in into n_out at the current normal, D' = mu D + Gamma N. Returns
// false (and changes nothing) when the radicand is below `limit`: total internal reflection.
bool refract_at_normal(RayRecord& ray, double n_in, double n_out, double limit);

// The deviation at a grating, diffractive surface, hologram or perfect lens, in that order of
// precedence; false (nothing done) at any other surface.
bool deviate_special_surface(int surface, RayRecord& ray);

// The medium after a surface for the deviation routines: the surface's own, or while a ray runs
// backwards that of the nearest earlier surface in trace order that is not a TIR surface.
int medium_surface_after(int surface);

// Intersection with a surface (closed forms, iteration, search for another crossing), in the
// surface's frame; false when the ray failed. A backward ray stores failures without printing
// and takes the other root.
bool place_on_surface(int surface, RayRecord& ray, bool backward);

// After start_ray: whether the ray takes the fast conic path, and the general trace of a ray
// that does not, to the image and its results.
bool takes_fast_path(const RayRecord& ray);
void trace_started_ray(RayRecord& ray);

// The fast conic path from where the ray stands to the image or to its failure: what repeated
// fast_conic_step calls give, with the differential rays kept out of memory between surfaces.
void fast_conic_trace(RayRecord& ray);

// A gradient-index failure stored without printing; the caller reports it once.
bool grin_take_silent_failure();

}  // namespace vr
