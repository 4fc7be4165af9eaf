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
// Two such groups at once, rays[0 .. first_count) and rays[first_count .. count), taking their
// surfaces in turn (independent work for the processor to overlap); each group ends as the
// single-group form leaves it.
void trace_general_groups_wide(RayRecord* const* rays, int count, int first_count,
                               const std::uint8_t* lane_form);
void trace_general_groups_base(RayRecord* const* rays, int count, int first_count,
                               const std::uint8_t* lane_form);

// Surface q takes a whole group in the lanes: planes, spheres and conics, even aspheres (kinds
// standard, ASR and ZSR) and biconic toroidal aspheres (kind BIC and the general form), without
// a skip link, rod, Fresnel, spline or toric form; before the image also without GRIN, a
// grating, a diffractive or holographic surface, a perfect lens or a TIR surface that refracts. Frames, links, bends and apertures go with any of them.
bool surface_has_lane_form(int q);
// The trace modes whose rays the collector of trace_rays hands to the lanes (the image, image
// sphere, optimization and scratch modes).
bool general_lanes_mode(int mode);
bool general_lanes_wide_available();

// Which form trace_rays gives the rays of the general trace: the processor's best (the
// default), the baseline lanes, or one ray at a time. For tests and benchmarks.
enum class GeneralLanes { best, baseline, single };
extern GeneralLanes general_lanes_choice;

// Ray-surfaces the lanes have traced so far (counted by the group, idle lanes left out): for
// tests and benchmarks to see how much of a trace went through the lanes.
extern long long general_lane_steps;
// Linear starts the lanes have finished so far, for the same purpose.
extern long long general_lane_starts;

// Takes started rays from surface 0 to the image surface, as the loop of trace_started_ray does
// (nothing is computed at the image): in the lanes when they share their start and mode allows
// it, else one after the other. For the neighbouring rays of the finite-difference partials.
void trace_started_rays_to_image(RayRecord* const* rays, int count);

// The end of a linear start (the ordinary start form): the ray's x and y on surface 1's vertex
// plane are set, and this is what its direction and path need besides.
struct LinearStart {
    double px, py;  // the object point, out of the object surface's frame
    double c;       // the inverse object distance of the start
    bool flip;      // the object and its distance lie on opposite sides
};

// The starts of the rays a GeneralGroups collects. It sets linear_starts_deferred before each
// start of trace_rays and start_ray clears it at once (so that the starts it makes itself, in the
// wide-angle search, are whole). A linear start of a mode the lanes take then stops before the
// ray's direction and paths and leaves pending_linear_start with linear_start_pending set, and
// the collector finishes the starts of a group together in the lanes. Such a start also keeps
// what depends only on the object point, the mode and the reference ray's pupil point, and the
// next such start with the same ones takes it from there: the lens does not change while
// trace_rays runs, and the collector forgets it at its beginning and end (forget_start_context).
extern std::uint8_t linear_starts_deferred;
extern std::uint8_t linear_start_pending;
extern LinearStart pending_linear_start;
void forget_start_context();

// The direction, step and paths of a linear start, as start_ray would have left them.
void finish_linear_start(RayRecord& ray, const LinearStart& s);
// The same for count (2 to kGeneralLanes) rays abreast, to the last bit; wide and baseline
// forms as for the trace.
void finish_linear_starts_wide(RayRecord* const* rays, const LinearStart* starts, int count);
void finish_linear_starts_base(RayRecord* const* rays, const LinearStart* starts, int count);

// Collects started rays of the general trace into groups of kGeneralLanes and traces the groups
// in the lanes, two at a time; a ray the lanes do not take is traced at once. The rays of the general
// trace write no global that a later ray reads (ref_sphere_missed is only ever set), so the
// order in which they are traced changes nothing.
class GeneralGroups {
public:
    GeneralGroups();
    ~GeneralGroups();
    GeneralGroups(const GeneralGroups&) = delete;
    GeneralGroups& operator=(const GeneralGroups&) = delete;
    // A ray start_ray has just started that does not take the fast path.
    void add(RayRecord& ray);
    // Traces the rays still collected.
    void flush();

private:
    // Ends the group being collected: it is held until a second one is ready, and the two are
    // traced together.
    void close_group();
    void trace_collected();
    void finish_starts();
    // The held group, then the group being collected; which of them wait for the end of their
    // linear start, and what it needs.
    RayRecord* rays_[2 * kGeneralLanes];
    bool pending_[2 * kGeneralLanes];
    LinearStart starts_[2 * kGeneralLanes];
    std::uint8_t deferred_before_;
    int held_ = 0;
    int count_ = 0;
    // surface_has_lane_form of each surface, worked out at the first group (the lens does not
    // change while trace_rays runs).
    std::vector<std::uint8_t> lane_form_;
};

}  // namespace vr
