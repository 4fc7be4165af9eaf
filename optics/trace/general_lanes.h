// The general real trace with several rays abreast (general_lanes_impl.h), and the collector
// that trace_rays hands the rays of the general trace to.
#pragma once
#include <cstdint>
#include <vector>

#include "optics/trace/ray_record.h"

namespace vr {

// Rays in flight in the lanes: four, one 256-bit register where the processor has them (two
// 128-bit ones in the baseline form), so that the long dependent chains of a surface step (two
// square roots and a division lie on each) overlap. Eight (two registers) measured slower: GCC
// lowers vectors wider than the processor's into pieces that go through memory.
constexpr int kGeneralLanes = 4;

// Traces count (2 to kGeneralLanes) rays that start_ray has started, none failed, none on the
// fast path, in a mode the lanes take, all at surface 0 with the same wavelength, media and
// direction of travel: each ends as trace_started_ray would leave it, to the last bit. The wide
// form needs AVX2 (general_lanes_wide_available); the baseline form runs everywhere. lane_form
// holds surface_has_lane_form of every surface up to the image.
void trace_general_group_wide(RayRecord* const* rays, int count, const std::uint8_t* lane_form);
void trace_general_group_base(RayRecord* const* rays, int count, const std::uint8_t* lane_form);

// Surface q takes a whole group in the lanes: planes, spheres and conics, and even aspheres
// (kinds standard, ASR and ZSR), without a skip link, rod, Fresnel, spline or toric form; before
// the image also without GRIN, a grating, a diffractive or holographic surface, a perfect lens
// or a TIR surface that refracts. Frames, links, bends and apertures go with any of them.
bool surface_has_lane_form(int q);
bool general_lanes_wide_available();

// Which form trace_rays gives the rays of the general trace: the processor's best (the
// default), the baseline lanes, or one ray at a time. For tests and benchmarks.
enum class GeneralLanes { best, baseline, single };
extern GeneralLanes general_lanes_choice;

// Ray-surfaces the lanes have traced so far (counted by the group, idle lanes left out): for
// tests and benchmarks to see how much of a trace went through the lanes.
extern long long general_lane_steps;

// Takes started rays from surface 0 to the image surface, as the loop of trace_started_ray does
// (nothing is computed at the image): in the lanes when they share their start and mode allows
// it, else one after the other. For the neighbouring rays of the finite-difference partials.
void trace_started_rays_to_image(RayRecord* const* rays, int count);

// Collects started rays of the general trace into groups of kGeneralLanes and traces each
// group in the lanes; a ray the lanes do not take is traced at once. The rays of the general
// trace write no global that a later ray reads (ref_sphere_missed is only ever set), so the
// order in which they are traced changes nothing.
class GeneralGroups {
public:
    // A ray start_ray has just started that does not take the fast path.
    void add(RayRecord& ray);
    // Traces the rays still collected.
    void flush();

private:
    RayRecord* rays_[kGeneralLanes];
    int count_ = 0;
    // surface_has_lane_form of each surface, worked out at the first group (the lens does not
    // change while trace_rays runs).
    std::vector<std::uint8_t> lane_form_;
};

}  // namespace vr
