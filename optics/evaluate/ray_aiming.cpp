// Aiming state for the wide-angle solvers and the aiming of one ray at its target on the
// reference surface (the ZOE re-aim of the reference ray and the marginal rays of the rim-ray
// windows use it).
#include <cmath>

#include "framework/command/handler_table.h"
#include "framework/command/preferences.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

// Finds the pupil coordinates that send a ray through a wanted point of the reference surface, and
// keeps the scale, offset and validity state of the wide-angle solvers. Aiming normally runs a
// Newton iteration on the traced ray and its partial derivatives, then checks that the ray also
// gets through to the image. If that fails on a plain path, the wide-angle start is tried once,
// and a neighbouring ray, when given, can still reject the result. The state is shared and
// lens-wide, and the aim alters the image surface and a thickness for its duration, so it cannot
// run alongside another trace.
std::int32_t aiming_cache_stale = 1;
double pupil_scale_x = 1, pupil_scale_y = 1;
double pupil_offset_x = 0, pupil_offset_y = 0;

namespace {

constexpr double kTiny = 1e-40;
// Reaching this count is itself the sign of a failed aim, even if the last trace had no error.
constexpr int kMaxCorrections = 31;
// Flag preference: keep every aperture of the reference surface as it is.
constexpr int kPrefKeepReferenceAperture = 35;

void deviate_at_reached_surface(RayRecord& ray)
{
    // A sub-surface of -1 or 0 adds nothing to the index.
    const int s = ray.surface + (ray.sub_surface > 0 ? ray.sub_surface : 0);
    deviate_by_surface_kind(s, ray);
}

// One start of the Newton aim at (tx, ty); the number of corrections made.
int newton_start(RayRecord& ray, double tx, double ty, const RayRecord* nb)
{
    int corrections = 0;
    for (;;) {
        trace_ray(ray);
        if (ray.error != 0) break;
        const double dy = ty - ray.y, dx = tx - ray.x;
        if (std::fabs(dy) < 1e-8 && std::fabs(dx) < 1e-8) {
            // With a neighbour the ray is returned already deviated at the target surface; the
            // later run to the image depends on this.
            if (nb) deviate_at_reached_surface(ray);
            break;
        }
        // Solves the 2 x 2 system of partials for the pupil step: res_x and res_y are the x and y
        // moves per unit fxrf, res_z and res_u those per unit fyrf. With res_x = res_u = 10, the
        // others 0 and a miss of 1 in x, fxrf grows by 0.1. A determinant near 0 would make the
        // step explode.
        const double det = ray.res_x * ray.res_u - ray.res_z * ray.res_y;
        if (std::fabs(det) < kTiny) break;
        ++corrections;
        ray.fyrf += (dy * ray.res_x - dx * ray.res_y) / det;
        ray.fxrf += (dx * ray.res_u - dy * ray.res_z) / det;
        if (corrections >= kMaxCorrections) break;
    }
    return corrections;
}

// The aim moved against the neighbour's linear prediction by more than 5 % of the aperture.
bool contradicts_neighbour(const RayRecord& ray, const RayRecord& nb, double a)
{
    const double dfx = ray.fxrf - nb.fxrf, dfy = ray.fyrf - nb.fyrf;
    // Both the predicted and the actual move must exceed the threshold and differ in sign. For a
    // radius of 20 it is 1, so +1.5 against -1.2 is rejected, but +0.8 against -1.2 passes.
    const double e = std::fabs(0.05 * a);
    auto against = [e](double predicted, double actual) {
        return std::fabs(predicted) > e && std::fabs(actual) > e && (predicted > 0) != (actual > 0);
    };
    return against(dfy * nb.res_z + dfx * nb.res_x, ray.x - nb.x) ||
           against(dfy * nb.res_u + dfx * nb.res_y, ray.y - nb.y);
}

// A failed aim on a plain path is tried once more by the wide-angle start, which finds the
// ray through the target by itself; the ray is then started again in the ordinary form with
// the pupil coordinates it found.
void wide_angle_retry(RayRecord& ray, double tx, double ty, const RayRecord* nb)
{
    aiming_valid = 1;
    aiming_cache_stale = 1;
    // Switched on only for the one start below. Going back to 0 afterwards is right because the
    // caller comes here only when the flag is 0.
    lens.wide_angle_flag = 2;
    pupil_scale_x = pupil_scale_y = 1;
    pupil_offset_x = pupil_offset_y = 0;
    const double kept_x = ray.fbx, kept_y = ray.fby;
    const double T = surface_table[0].thickness;
    if (T >= 1e8 && lens.field_angle != 0) {
        // For a distant object the field fraction is turned from height to angle. With height -0.1
        // T and a field angle of atan(0.1), a fraction of 0.5 becomes about 0.501. The original
        // fractions return after the start.
        ray.fbx = std::atan2(-lens.object_height * kept_x, T) / lens.field_angle;
        ray.fby = std::atan2(-lens.object_height * kept_y, T) / lens.field_angle;
    }
    ray.fxrf = tx;
    ray.fyrf = ty;
    ray.error = 0;
    start_ray(ray, nullptr);
    ray.fbx = kept_x;
    ray.fby = kept_y;
    lens.wide_angle_flag = 0;
    if (!aiming_valid || ray.error != 0) return;
    // In this mode an aimed ray's coordinates are converted before the second start: to offsets
    // from the reference ray for a small pupil or epxy, otherwise to the coordinates found.
    if (lens.ray_aiming_mode == kAimRimReferenceRays && ray.trace_mode == kModeAimed) {
        const bool small_pupil =
            std::fabs(lens.start_axial_height) < 0.1 * std::fabs(surface_table[0].thickness);
        if (small_pupil || lens.epxy) {
            ray.fxrf -= reference_ray.fxrf;
            ray.fyrf -= reference_ray.fyrf;
        } else {
            ray.fxrf = ray.found_fxrf;
            ray.fyrf = ray.found_fyrf;
        }
    }
    start_ray(ray, nullptr);
    // start_ray alone does not bring the ray to the reference surface, where the neighbour
    // comparison needs it.
    if (nb)
        while (ray.error == 0 && ray.surface < lens.reference_surface) trace_to_next_surface(ray);
}

}  // namespace

void reset_ray_aiming()
{
    aiming_valid = 1;
    aiming_cache_stale = 1;
    pupil_scale_x = pupil_scale_y = 1;
    pupil_offset_x = pupil_offset_y = 0;
}

void setup_ray_aiming()
{
    // Traces an axial marginal ray, built by hand, to the reference surface and takes the aperture
    // radius and the pupil scale from its height there.
    const SurfaceRecord& s0 = surface_table[0];
    RayRecord ray{};
    ray.trace_mode = 0;
    ray.surface = 0;
    ray.wavelength = 0;
    ray.medium_index = ray.prev_medium_index = s0.index_table;
    const double* t = s0.user_transmittance ? s0.user_transmittance : s0.transmittance_table;
    ray.medium_transmittance = ray.prev_medium_transmittance = t;
    ray.local_index = 1;
    ray.sub_surface = -1;
    const double h = lens.start_axial_height;
    const double u = std::fabs(s0.thickness) > kTiny ? h / s0.thickness : 0;
    // Normalizes the direction: a slope of 0.75 gives q = 1.25 and cosines 0.6 and 0.8. A zero
    // thickness gives a ray parallel to the axis.
    const double q = std::sqrt(1 + u * u);
    ray.x = 0;
    ray.y = h;
    ray.z = 0;
    ray.dir_k = 0;
    ray.dir_l = u / q;
    ray.dir_m = 1 / q;
    const int ref = lens.reference_surface;
    bool grin = false;
    while (ray.surface < ref && ray.error == 0) {
        trace_to_next_surface(ray);
        if (ray.surface >= 0 && ray.surface <= lens.image_surface && surface_table[ray.surface].grin)
            grin = true;
    }
    if (grin) compute_global_coordinates(0);
    aiming_valid = 1;
    pupil_scale_x = pupil_scale_y = 1;
    // A marginal ray through the axis (EBR 0) or one running along the surface gives no scale:
    // the factors stay neutral, as after a failed ray.
    if (ray.error == 0 && std::fabs(ray.y) > kTiny && std::fabs(ray.dir_m) > kTiny) {
        SurfaceRecord& r = surface_table[ref];
        // Only a computed aperture follows the ray height, and only without the keep preference.
        // This must come before the scale, which uses the radius.
        if (!pref_flag(kPrefKeepReferenceAperture) && r.aperture_kind == kApertureComputed)
            r.aperture_radius = std::fabs(ray.y);
        const double a = r.aperture_radius;
        // The ray's height carried back to z = -a, relative to its height on the surface. With y =
        // 10, z = 0, a = 10 and slope 0.1 this is 0.9.
        const double s = (ray.y - (ray.z + a) * ray.dir_l / ray.dir_m) / ray.y;
        pupil_scale_x = pupil_scale_y = s;
    }
    aiming_cache_stale = 1;
    pupil_offset_x = pupil_offset_y = 0;
}

void aim_ray_at_reference_surface(RayRecord& ray, int mode, double sx, double sy, int force_aim,
                                  const RayRecord* nb)
{
    // The target arrives in the pupil fields, as a fraction of the aperture radius, and must be
    // saved before they are overwritten with the start.
    const double tx = ray.fxrf, ty = ray.fyrf;
    const double a = surface_table[lens.reference_surface].aperture_radius;
    ray.trace_mode = static_cast<std::uint8_t>(mode);
    ray.aim_fxrf = tx;
    ray.aim_fyrf = ty;
    ray.error = 0;
    bool continue_to_image = true;
    if (lens.wide_angle_flag != 0 && lens.reference_surface >= 2) {
        trace_ray(ray);
        continue_to_image = false;
    } else if (lens.telecentric_flag && std::fabs(surface_table[0].thickness) < 1e8 &&
               (reference_trace_running || force_aim)) {
        ray.fxrf = ray.fyrf = 0;
        ray.error = 0;
        continue_to_image = false;
    } else {
        ray.fxrf = sx;
        ray.fyrf = sy;
        // A start away from the centre gets a second attempt from (0, 0); a central start would
        // only repeat itself.
        const int starts = std::fabs(sx) > kTiny || std::fabs(sy) > kTiny ? 2 : 1;
        const int image = lens.image_surface;
        const double thickness = surface_table[lens.reference_surface].thickness;
        // Makes trace_ray end on the reference surface. Both values must be back before the run to
        // the image below.
        lens.image_surface = lens.reference_surface;
        surface_table[lens.reference_surface].thickness = 0;
        int corrections = 0;
        for (int k = 0; k < starts; ++k) {
            corrections = newton_start(ray, tx * a, ty * a, nb);
            if (k + 1 < starts) {
                if (ray.error == 0 && corrections < kMaxCorrections) break;
                ray.fxrf = ray.fyrf = 0;
                ray.error = 0;
            }
        }
        surface_table[lens.reference_surface].thickness = thickness;
        lens.image_surface = image;
        if (corrections >= kMaxCorrections) ray.error = kMsgAimFailed;
    }
    if (continue_to_image && ray.error == 0) {
        // The copy runs on to the image, so the ray itself stays at the reference surface and
        // takes over only an error. A ray with a neighbour was already deviated and must not be
        // deviated twice.
        RayRecord copy = ray;
        if (!nb) deviate_at_reached_surface(copy);
        while (copy.error == 0 && copy.surface < lens.image_surface) trace_to_next_surface(copy);
        if (copy.error != 0) ray.error = copy.error;
    }
    if (ray.error != 0 && lens.wide_angle_flag == 0 && reference_path_is_plain())
        wide_angle_retry(ray, tx, ty, nb);
    // Comes after the retry, so a rejected ray is not aimed again.
    if (ray.error == 0 && nb && contradicts_neighbour(ray, *nb, a)) ray.error = 1;
    if (ray.error != 0) {
        ray.x = ray.y = 0;
        ray.res_v = ray.res_w = 0;
        // A failed ray gets its target back in place of half-corrected coordinates.
        ray.fxrf = tx;
        ray.fyrf = ty;
    }
}

}  // namespace vr
