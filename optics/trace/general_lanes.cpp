// The collector of general-trace rays for trace_rays (general_lanes.h).
#include "optics/trace/general_lanes.h"

#include "optics/trace/trace_internal.h"

namespace vr {

GeneralLanes general_lanes_choice = GeneralLanes::best;
long long general_lane_steps = 0;

namespace {

bool lanes_take(const RayRecord& r)
{
    int mode = r.trace_mode;
    return (mode == kModeImage || mode == kModeImageSphere || mode == kModeOptimization ||
            mode == kModeScratch) &&
           r.error == 0 && r.surface == 0 && r.grin_state == 0 && r.rod_state == 0;
}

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

}  // namespace

bool surface_has_lane_form(int q)
{
    const SurfaceRecord& Q = surface_table[q];
    if (Q.skip_to_surface != 0 || Q.rod || Q.fresnel || Q.spline || Q.toric_kind != 0) return false;
    if (Q.asphere ? !even_asphere(Q)
                  : !(Q.shape_code == kShapePlane || Q.shape_code == kShapeSphere ||
                      Q.shape_code == kShapeConic))
        return false;
    if (q < lens.image_surface) {
        if (Q.grin || Q.grating_spacing != 0 || Q.diffractive || Q.hologram || Q.perfect_lens)
            return false;
        if (Q.medium_kind != kMediumMirror && Q.total_internal_reflection) return false;
    }
    return true;
}


void trace_started_rays_to_image(RayRecord* const* rays, int count)
{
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
    std::vector<std::uint8_t> lane_form(std::size_t(lens.image_surface) + 1);
    for (int q = 1; q <= lens.image_surface; ++q) lane_form[std::size_t(q)] = surface_has_lane_form(q);
    static const bool wide = general_lanes_wide_available();
    if (wide && general_lanes_choice == GeneralLanes::best)
        trace_general_group_wide(rays, count, lane_form.data());
    else
        trace_general_group_base(rays, count, lane_form.data());
}

void GeneralGroups::add(RayRecord& ray)
{
    if (general_lanes_choice == GeneralLanes::single || !lanes_take(ray)) {
        trace_started_ray(ray);
        return;
    }
    if (count_ > 0 && !same_start(*rays_[0], ray)) flush();
    rays_[count_++] = &ray;
    if (count_ == kGeneralLanes) flush();
}

void GeneralGroups::flush()
{
    if (count_ == 0) return;
    if (count_ == 1) {
        trace_started_ray(*rays_[0]);
    } else {
        if (lane_form_.empty()) {
            lane_form_.resize(std::size_t(lens.image_surface) + 1);
            for (int q = 1; q <= lens.image_surface; ++q) lane_form_[std::size_t(q)] = surface_has_lane_form(q);
        }
        static const bool wide = general_lanes_wide_available();
        if (wide && general_lanes_choice == GeneralLanes::best)
            trace_general_group_wide(rays_, count_, lane_form_.data());
        else
            trace_general_group_base(rays_, count_, lane_form_.data());
    }
    count_ = 0;
}

}  // namespace vr
