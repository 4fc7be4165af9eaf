// The general trace with rays abreast for every processor: the same lanes as
// general_lanes_wide.cpp in the baseline instruction set (two doubles to a register on x86-64),
// for processors without AVX2.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "optics/trace/general_lanes.h"
#include "optics/trace/lane_records.h"
#include "optics/trace/trace_internal.h"

#pragma GCC diagnostic ignored "-Wpsabi"
#include "optics/trace/image_point_kernel.h"
#include "optics/trace/ray_start_kernel.h"
#include "optics/trace/surface_intersect_kernel.h"
#include "optics/trace/surface_sag_kernel.h"

namespace vr::lanes_base {

constexpr int kLanes = kGeneralLanes;
using Vec = double __attribute__((vector_size(8 * kLanes)));
using Mask = std::int64_t __attribute__((vector_size(8 * kLanes)));

inline Vec vec_sqrt(Vec v)
{
    for (int i = 0; i < kLanes; ++i) v[i] = std::sqrt(v[i]);
    return v;
}

inline bool any_lane(Mask m)
{
    bool r = false;
    for (int i = 0; i < kLanes; ++i) r |= m[i] != 0;
    return r;
}

inline void leave_lanes() {}

#define LANES_NAMESPACE lanes_base
#include "optics/trace/general_lanes_impl.h"
#undef LANES_NAMESPACE

}  // namespace vr::lanes_base

namespace vr {

void trace_general_group_base(RayRecord* const* rays, int count, const std::uint8_t* lane_form)
{
    lanes_base::trace_group(rays, count, lane_form);
}

void finish_linear_starts_base(RayRecord* const* rays, const LinearStart* starts, int count)
{
    lanes_base::finish_linear_starts(rays, starts, count);
}

void trace_general_groups_base(RayRecord* const* rays, int count, int first_count,
                               const std::uint8_t* lane_form)
{
    lanes_base::trace_two_groups(rays, count, first_count, lane_form);
}

}  // namespace vr
