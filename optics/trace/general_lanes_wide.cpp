// The general trace with kGeneralLanes rays abreast in 256-bit registers (AVX2; chosen when the
// processor has it). Fused multiply-adds stay off, as everywhere in the trace: every operation
// is rounded as in the single-ray step. Clang (the fuzz build) does not take GCC's target
// pragmas, and there the baseline form serves instead.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "optics/trace/general_lanes.h"
#include "optics/trace/lane_records.h"
#include "optics/trace/trace_internal.h"

// The vectors never cross a call that is not inlined here, so their calling convention does
// not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "optics/trace/image_point_kernel.h"
#include "optics/trace/ray_start_kernel.h"
#include "optics/trace/surface_intersect_kernel.h"
#include "optics/trace/surface_sag_kernel.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")

namespace vr::lanes_wide {

constexpr int kLanes = kGeneralLanes;
using Vec = double __attribute__((vector_size(8 * kLanes)));
using Mask = std::int64_t __attribute__((vector_size(8 * kLanes)));
using Quad = double __attribute__((vector_size(32)));

inline Vec vec_sqrt(Vec v)
{
    Vec r;
    for (int h = 0; h < kLanes / 4; ++h) {
        Quad q;
        std::memcpy(&q, reinterpret_cast<const char*>(&v) + 32 * h, 32);
        q = __builtin_ia32_sqrtpd256(q);
        std::memcpy(reinterpret_cast<char*>(&r) + 32 * h, &q, 32);
    }
    return r;
}

inline bool any_lane(Mask m)
{
    int bits = 0;
    for (int h = 0; h < kLanes / 4; ++h) {
        Quad q;
        std::memcpy(&q, reinterpret_cast<const char*>(&m) + 32 * h, 32);
        bits |= __builtin_ia32_movmskpd256(q);
    }
    return bits != 0;
}

// Clears the upper halves of the wide registers: code compiled without the wide vectors (the
// rest of the program, the C library) runs slower while they hold values.
inline void leave_lanes() { __builtin_ia32_vzeroupper(); }

#define LANES_NAMESPACE lanes_wide
#include "optics/trace/general_lanes_impl.h"
#undef LANES_NAMESPACE

}  // namespace vr::lanes_wide

#pragma GCC pop_options

namespace vr {

void trace_general_group_wide(RayRecord* const* rays, int count, const std::uint8_t* lane_form)
{
    lanes_wide::trace_group(rays, count, lane_form);
}

void finish_linear_starts_wide(RayRecord* const* rays, const LinearStart* starts, int count)
{
    lanes_wide::finish_linear_starts(rays, starts, count);
}

void trace_general_groups_wide(RayRecord* const* rays, int count, int first_count,
                               const std::uint8_t* lane_form)
{
    lanes_wide::trace_two_groups(rays, count, first_count, lane_form);
}

bool general_lanes_wide_available() { return __builtin_cpu_supports("avx2"); }

}  // namespace vr

#else

namespace vr {

void trace_general_group_wide(RayRecord* const* rays, int count, const std::uint8_t* lane_form)
{
    trace_general_group_base(rays, count, lane_form);
}

void finish_linear_starts_wide(RayRecord* const* rays, const LinearStart* starts, int count)
{
    finish_linear_starts_base(rays, starts, count);
}

void trace_general_groups_wide(RayRecord* const* rays, int count, int first_count,
                               const std::uint8_t* lane_form)
{
    trace_general_groups_base(rays, count, first_count, lane_form);
}

bool general_lanes_wide_available() { return false; }

}  // namespace vr

#endif
