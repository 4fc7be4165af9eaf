// The collector of general-trace rays for trace_rays (general_lanes.h).
#include "optics/trace/general_lanes.h"

#include "optics/trace/trace_internal.h"

namespace vr {

GeneralLanes general_lanes_choice = GeneralLanes::best;
long long general_lane_steps = 0;
long long general_lane_starts = 0;

namespace {

bool lanes_take(const RayRecord& r)
{
    return general_lanes_mode(r.trace_mode) && r.error == 0 && r.surface == 0 && r.grin_state == 0 &&
           r.rod_state == 0;
}

// Media are compared by address, since the lanes share one pointer per group. Equal numbers in two
// tables count as different starts, which merely splits the group.
bool same_start(const RayRecord& a, const RayRecord& b)
{
    return a.wavelength == b.wavelength && a.reversed == b.reversed &&
           a.medium_index == b.medium_index && a.medium_transmittance == b.medium_transmittance &&
           a.prev_medium_index == b.prev_medium_index &&
           a.prev_medium_transmittance == b.prev_medium_transmittance;
}

bool even_asphere(const SurfaceRecord& s)
{
    const AsphereRecord* a = s.asphere;
    return s.shape_code == kShapeAsphere && a &&
           (a->kind == kAsphereStandard || a->kind == kAsphereASR || a->kind == kAsphereZSR);
}

// A biconic with its pairs of |x| and |y| series (the kind BIC, and the general form that the
// irregularity tolerance gives a surface while it is perturbed).
bool biconic(const SurfaceRecord& s)
{
    const AsphereRecord* a = s.asphere;
    return s.shape_code == kShapeToroidalAsphere && a &&
           (a->kind == kAsphereBIC || a->kind == kAsphereGeneral);
}

// The rays go through the AVX2 lanes: the processor has them and nothing asked for others.
bool wide_lanes()
{
    // The processor is asked once; the choice is read on each call, so a test can change it
    // between traces.
    static const bool available = general_lanes_wide_available();
    return available && general_lanes_choice == GeneralLanes::best;
}

}  // namespace

bool general_lanes_mode(int mode)
{
    return mode == kModeImage || mode == kModeImageSphere || mode == kModeOptimization ||
           mode == kModeScratch;
}

bool surface_has_lane_form(int q)
{
    const SurfaceRecord& Q = surface_table[q];
    if (Q.skip_to_surface != 0 || Q.rod || Q.fresnel || Q.spline || Q.toric_kind != 0) return false;
    // A surface with an asphere record has to be one of the two series forms, whatever its base;
    // without a record the shape code alone decides.
    if (Q.asphere ? !(even_asphere(Q) || biconic(Q))
                  : !(Q.shape_code == kShapePlane || Q.shape_code == kShapeSphere ||
                      Q.shape_code == kShapeConic))
        return false;
    // The image deviates no ray, so what acts on direction or medium matters only before it. A
    // mirror may carry the total reflection flag, because its rays reflect without comparing
    // indices.
    if (q < lens.image_surface) {
        if (Q.grin || Q.grating_spacing != 0 || Q.diffractive || Q.hologram || Q.perfect_lens)
            return false;
        if (Q.medium_kind != kMediumMirror && Q.total_internal_reflection) return false;
    }
    return true;
}


void trace_started_rays_to_image(RayRecord* const* rays, int count)
{
    // All conditions must hold for the whole set; one unsuitable ray sends every ray through the
    // single-ray loop.
    bool together = count >= 2 && count <= kGeneralLanes && general_lanes_choice != GeneralLanes::single;
    for (int j = 0; j < count && together; ++j) {
        const RayRecord& r = *rays[j];
        // Listed rays print their failures, point rays clear results at each surface: neither
        // goes in the lanes. Derivative modes are finished by nothing in the lanes.
        together = r.trace_mode != kModeListed && r.trace_mode != kModePoints &&
                   r.trace_mode != kModeImage && r.trace_mode != kModeImageSphere &&
                   r.trace_mode != kModeOptimization && r.error == 0 && r.surface == 0 &&
                   r.grin_state == 0 && r.rod_state == 0 && same_start(*rays[0], r);
    }
    if (!together) {
        for (int j = 0; j < count; ++j) {
            RayRecord& r = *rays[j];
            while (r.error == 0 && r.surface < lens.image_surface) trace_to_next_surface(r);
        }
        return;
    }
    // Indexed by surface number, so entry 0 is unused. It is built anew on each call, as the lens
    // may differ between calls.
    std::vector<std::uint8_t> lane_form(std::size_t(lens.image_surface) + 1);
    for (int q = 1; q <= lens.image_surface; ++q) lane_form[std::size_t(q)] = surface_has_lane_form(q);
    if (wide_lanes())
        trace_general_group_wide(rays, count, lane_form.data());
    else
        trace_general_group_base(rays, count, lane_form.data());
}

GeneralGroups::GeneralGroups() : deferred_before_(linear_starts_deferred)
{
    forget_start_context();
    linear_starts_deferred = general_lanes_choice != GeneralLanes::single;
}

// Puts back the deferral flag found at construction. Rays still collected are not traced here, so
// flush has to come first.
GeneralGroups::~GeneralGroups()
{
    forget_start_context();
    linear_starts_deferred = deferred_before_;
}

// Keeps the ray's address, not a copy: the record must stay in place until its group is traced.
void GeneralGroups::add(RayRecord& ray)
{
    // There is a single global slot for a pending start. It is taken over here, before the next
    // start can overwrite it.
    const bool pending = linear_start_pending != 0;
    linear_start_pending = 0;
    if (general_lanes_choice == GeneralLanes::single || !lanes_take(ray)) {
        // The start must be completed before the trace, which needs the direction it sets.
        if (pending) finish_linear_start(ray, pending_linear_start);
        trace_started_ray(ray);
    } else {
        // rays_[held_] is the first ray of the group being collected, and a ray with another start
        // closes that group early. The held group may have a different start, since each group
        // keeps its own state.
        if (count_ > 0 && !same_start(*rays_[held_], ray)) close_group();
        // With four rays held and one collected, the next goes to slot 5. Neither group exceeds
        // kGeneralLanes, so the slots suffice.
        const int at = held_ + count_++;
        rays_[at] = &ray;
        pending_[at] = pending;
        if (pending) starts_[at] = pending_linear_start;
        if (count_ == kGeneralLanes) close_group();
    }
    // The next start is that of the next ray trace_rays hands over.
    linear_starts_deferred = general_lanes_choice != GeneralLanes::single;
}

// Packs the pending starts of both groups together without regard to the border between them,
// since a start shares no state with its neighbours: six pending starts finish as four and two.
// One left over takes the single form, as the lanes need at least two.
void GeneralGroups::finish_starts()
{
    RayRecord* rays[kGeneralLanes];
    LinearStart starts[kGeneralLanes];
    const bool wide = wide_lanes();
    auto finish = [&](int n) {
        if (n == 1)
            finish_linear_start(*rays[0], starts[0]);
        else if (n > 1 && wide)
            finish_linear_starts_wide(rays, starts, n);
        else if (n > 1)
            finish_linear_starts_base(rays, starts, n);
    };
    int n = 0;
    for (int j = 0; j < held_ + count_; ++j) {
        if (!pending_[j]) continue;
        rays[n] = rays_[j];
        starts[n++] = starts_[j];
        pending_[j] = false;
        if (n == kGeneralLanes) {
            finish(n);
            n = 0;
        }
    }
    finish(n);
}

void GeneralGroups::close_group()
{
    if (count_ == 0) return;
    // The first group to close is only held; the second to close sets off the trace of both.
    if (held_ == 0) {
        held_ = count_;
        count_ = 0;
        return;
    }
    trace_collected();
}

void GeneralGroups::trace_collected()
{
    // What the rays' trace starts is started whole.
    linear_starts_deferred = 0;
    if (held_ + count_ == 0) return;
    // Directions and paths have to be complete before any ray enters the lanes.
    finish_starts();
    if (lane_form_.empty()) {
        lane_form_.resize(std::size_t(lens.image_surface) + 1);
        for (int q = 1; q <= lens.image_surface; ++q) lane_form_[std::size_t(q)] = surface_has_lane_form(q);
    }
    const bool wide = wide_lanes();
    // At a flush there may be no held group; the collected one then counts as the first and the
    // second is empty.
    const int first = held_ > 0 ? held_ : count_, second = held_ > 0 ? count_ : 0;
    if (first >= 2 && second >= 2) {
        if (wide)
            trace_general_groups_wide(rays_, first + second, first, lane_form_.data());
        else
            trace_general_groups_base(rays_, first + second, first, lane_form_.data());
    } else {
        // Reached when either group has fewer than two rays. With four held and one collected, the
        // four go through the lanes and the fifth is traced alone from rays_[4].
        for (int g = 0, at = 0; g < 2; at += g == 0 ? first : second, ++g) {
            const int n = g == 0 ? first : second;
            if (n == 1)
                trace_started_ray(*rays_[at]);
            else if (n > 1 && wide)
                trace_general_group_wide(rays_ + at, n, lane_form_.data());
            else if (n > 1)
                trace_general_group_base(rays_ + at, n, lane_form_.data());
        }
    }
    held_ = count_ = 0;
}

// Leaves deferral off, so a start made after it is whole until add turns deferral on again.
void GeneralGroups::flush() { trace_collected(); }

}  // namespace vr
