// One lane of a group of rays traced abreast, to and from a ray record: the values every lane
// form holds (position, direction, the last step, the normal and the paths). Each form's State
// has them as arrays of its lanes under the same names.
#pragma once
#include "optics/trace/ray_record.h"

namespace vr {

template <class State>
inline void write_lane_record(const State& s, int j, RayRecord& r)
{
    r.x = s.x[j];
    r.y = s.y[j];
    r.z = s.z[j];
    r.dir_k = s.k[j];
    r.dir_l = s.l[j];
    r.dir_m = s.m[j];
    r.step_length = s.t[j];
    r.cos_incidence = s.g[j];
    r.normal_x = s.nx[j];
    r.normal_y = s.ny[j];
    r.normal_z = s.nz[j];
    r.normal_len2 = s.len2[j];
    r.optical_path = s.opl[j];
    r.chrom_path = s.chrom[j];
    r.deviation = s.dev[j];
    r.surface = s.surface;
    r.reversed = s.reversed;
    r.medium_index = s.medium_index;
    r.medium_transmittance = s.medium_transmittance;
    r.prev_medium_index = s.prev_medium_index;
    r.prev_medium_transmittance = s.prev_medium_transmittance;
}

template <class State>
inline void put_lane_record(State& s, int j, const RayRecord& r)
{
    s.x[j] = r.x;
    s.y[j] = r.y;
    s.z[j] = r.z;
    s.k[j] = r.dir_k;
    s.l[j] = r.dir_l;
    s.m[j] = r.dir_m;
    s.t[j] = r.step_length;
    s.g[j] = r.cos_incidence;
    s.nx[j] = r.normal_x;
    s.ny[j] = r.normal_y;
    s.nz[j] = r.normal_z;
    s.len2[j] = r.normal_len2;
    s.opl[j] = r.optical_path;
    s.chrom[j] = r.chrom_path;
    s.dev[j] = r.deviation;
}

// Lanes without a live ray take the values of the first lane that has one, so that they compute
// nothing out of the ordinary. The lane copied from, or -1 when no lane is live.
template <class State>
inline int copy_into_idle_lanes(State& s, const bool* alive, int lanes)
{
    int from = -1;
    for (int j = 0; j < lanes && from < 0; ++j)
        if (alive[j])
            from = j;
    if (from < 0)
        return -1;
    decltype(&s.x) fields[] = {&s.x, &s.y, &s.z, &s.k, &s.l, &s.m, &s.t, &s.g,
                               &s.nx, &s.ny, &s.nz, &s.len2, &s.opl, &s.chrom, &s.dev};
    for (int j = 0; j < lanes; ++j)
        if (!alive[j])
            for (auto* f : fields)
                (*f)[j] = (*f)[from];
    return from;
}

}  // namespace vr
