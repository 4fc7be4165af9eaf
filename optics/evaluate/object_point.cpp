#include "optics/evaluate/object_point.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "framework/command/conditions.h"
#include "framework/command/handler_table.h"
#include "framework/command/interpreter.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_echo.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_trace.h"

namespace vr {

ObjectPoint object_point{0, 0, 0, 0, 0, 1, 0, 1};
ImageSpaceFrame* image_space_frame = nullptr;

void reset_object_point()
{
    object_point = ObjectPoint{0, 0, 0, 0, 0, 1, 0, 1};
}

namespace {

constexpr double kTiny = 1e-40;
constexpr double kAimTolerance = 1e-8;
constexpr int kMaxCorrections = 31;
constexpr double kPlaneRadius = 9.9e7;

// The reference surface as the last surface of a trace, for as long as this lives: the
// iteration measures the ray where it crosses that surface.
class TraceToReferenceSurface {
public:
    TraceToReferenceSurface()
        : image_(lens.image_surface), thickness_(surface_table[lens.reference_surface].thickness)
    {
        lens.image_surface = lens.reference_surface;
        surface_table[lens.reference_surface].thickness = 0;
    }
    ~TraceToReferenceSurface()
    {
        surface_table[lens.reference_surface].thickness = thickness_;
        lens.image_surface = image_;
    }
    TraceToReferenceSurface(const TraceToReferenceSurface&) = delete;
    TraceToReferenceSurface& operator=(const TraceToReferenceSurface&) = delete;

private:
    int image_;
    double thickness_;
};

double reference_aperture()
{
    return surface_table[lens.reference_surface].aperture_radius;
}

bool finite_object()
{
    return std::fabs(surface_table[0].thickness) < 1e8;
}

// Newton iteration of the pupil coordinates until the ray meets (tx, ty) on the reference
// surface; the ray's partials are the Jacobian. The number of corrections made.
int newton_aim(RayRecord& ray, double tx, double ty)
{
    int corrections = 0;
    for (;;) {
        trace_ray(ray);
        if (ray.error != 0) break;
        double dy = ty - ray.y, dx = tx - ray.x;
        if (std::fabs(dy) < kAimTolerance && std::fabs(dx) < kAimTolerance) break;
        double det = ray.res_u * ray.res_x - ray.res_y * ray.res_z;
        if (std::fabs(det) < kTiny) break;
        ++corrections;
        ray.fyrf += (ray.res_x * dy - ray.res_y * dx) / det;
        ray.fxrf += (ray.res_u * dx - ray.res_z * dy) / det;
        if (corrections >= kMaxCorrections) break;
    }
    return corrections;
}

// The combined field derivative in azimuth (c, s) turned into a radius of the reference
// sphere: how far back along the ray the image-side rays of neighbouring field points cross.
double radius_in_direction(double c, double s)
{
    const RayRecord& r = reference_ray;
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = c * differential_rays[2][i] + s * differential_rays[3][i];
    double t = 0;
    if (std::fabs(r.cos_incidence) >= kTiny)
        t = (r.normal_x * v[3] + r.normal_y * v[4] + r.normal_z * v[5]) / r.cos_incidence;
    const double nx = v[0], dxk = v[3] - r.dir_k * t;
    const double ny = v[1], dyl = v[4] - r.dir_l * t;
    auto usable = [](double n, double d) { return std::fabs(n) > 1e-8 && std::fabs(d) > 1e-8; };
    double n, d, on, od;
    if (std::fabs(ny) <= std::fabs(nx)) {
        n = nx, d = dxk, on = ny, od = dyl;
    } else {
        n = ny, d = dyl, on = nx, od = dxk;
    }
    if (usable(n, d)) return n / d;
    if (usable(on, od)) return on / od;
    const double nz = v[2], dzm = v[5] - r.dir_m * t;
    if (usable(nz, dzm)) return nz / dzm;
    return 0;
}

// The rotation that takes the unit vector n to the z axis (n turned towards +z first, so the
// frame never flips the image side): 0 when n already lies on the axis, 1 when the rotation
// is about x only, else 2.
int direction_to_frame(double nx, double ny, double nz, double r[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = i == j ? 1 : 0;
    if (nz < 0) nx = -nx, ny = -ny, nz = -nz;
    const double s = std::sqrt(nx * nx + ny * ny);
    if (s < kTiny) return 0;
    const double c = nz;
    const double a[3] = {ny / s, -nx / s, 0};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0) + (1 - c) * a[i] * a[j];
    // The cross-product part s [a]x.
    r[0][1] += -s * a[2];
    r[0][2] += s * a[1];
    r[1][0] += s * a[2];
    r[1][2] += -s * a[0];
    r[2][0] += -s * a[1];
    r[2][1] += s * a[0];
    return std::fabs(nx) < kTiny ? 1 : 2;
}

void zoe_reaim()
{
    const int ref = lens.reference_surface;
    for (int s = 1; s < ref && s <= lens.image_surface; ++s) {
        const DiffractiveRecord* d = surface_table[s].diffractive;
        if (!d || (d->kind != 4 && d->kind != 5) || d->zrt) continue;
        RayRecord ray{};
        ray.fbx = reference_ray.fbx;
        ray.fby = reference_ray.fby;
        ray.fbz = reference_ray.fbz;
        ray.wavelength = reference_ray.wavelength;
        ray.fxrf = reference_ray.aim_fxrf;
        ray.fyrf = reference_ray.aim_fyrf;
        ray.trace_mode = kModeAimed;
        aim_ray_at_reference_surface(ray, kModeAimed, 0, 0, 0, nullptr);
        if (ray.error == 0) {
            reference_ray.found_fxrf = ray.fxrf;
            reference_ray.found_fyrf = ray.fyrf;
        }
        return;
    }
}

// The curved image's frame: its origin at the reference image point, z along the image
// surface's normal there. Returns -10 when the record cannot be had, else `result`.
int place_image_frame(int result)
{
    if (!image_space_frame) {
        image_space_frame = static_cast<ImageSpaceFrame*>(std::calloc(1, sizeof(ImageSpaceFrame)));
        if (!image_space_frame) return kMsgNoMemory;
    }
    ImageSpaceFrame& f = *image_space_frame;
    RayRecord& r = reference_ray;
    r.image_frame = image_space_frame;
    for (auto& row : f.rotation)
        for (double& e : row) e = 0;
    f.rotation_kind = 0;
    f.rotated = 0;
    f.in_use = 1;
    f.focus_scale = 1;
    f.origin[0] = r.x;
    f.origin[1] = r.y;
    f.origin[2] = r.z;
    r.x = r.y = r.z = 0;
    if (result != 0) return result;
    if (r.normal_len2 != 1) {
        const double q = std::sqrt(r.normal_len2);
        if (q > kTiny) {
            r.normal_x /= q;
            r.normal_y /= q;
            r.normal_z /= q;
            r.cos_incidence /= q;
        }
        r.normal_len2 = 1;
    }
    f.rotation_kind = static_cast<std::uint8_t>(direction_to_frame(r.normal_x, r.normal_y, r.normal_z, f.rotation));
    f.rotated = f.rotation_kind != 0;
    if (f.rotation_kind != 0) rotate_by_frame_record(f, r.dir_k, r.dir_l, r.dir_m);
    return 0;
}

}  // namespace

int wide_angle_reference_fallback(double fx, double fy, int mode)
{
    RayRecord& r = reference_ray;
    aiming_valid = 1;
    aiming_cache_stale = 1;
    lens.wide_angle_flag = 2;
    pupil_scale_x = pupil_scale_y = 1;
    pupil_offset_x = pupil_offset_y = 0;
    const double kept_x = r.fbx, kept_y = r.fby;
    const double T = surface_table[0].thickness;
    if (T >= 1e8 && lens.field_angle != 0) {
        // The wide-angle start takes object fractions as fractions of the field angle.
        r.fbx = std::atan2(-lens.object_height * kept_x, T) / lens.field_angle;
        r.fby = std::atan2(-lens.object_height * kept_y, T) / lens.field_angle;
    }
    r.error = 0;
    int result = aim_reference_ray(fx, fy, mode);
    lens.wide_angle_flag = 0;
    r.fbx = kept_x;
    r.fby = kept_y;
    if (!aiming_valid || result != 0) return result;
    // The start left the pupil coordinates the ray passes: traced in the ordinary form they
    // give the same ray with the partials of that form.
    reference_trace_running = 1;
    r.trace_mode = lens.afocal ? std::uint8_t(mode) : std::uint8_t(kModeReference);
    trace_ray(r);
    r.trace_mode = 0;
    reference_trace_running = 0;
    if (r.error != 0) return kMsgAimFailed;
    if (!lens.afocal) set_reference_sphere_radius();
    return 0;
}

void set_reference_sphere_radius()
{
    RayRecord& r = reference_ray;
    double R;
    if (lens.wrsp == 2) {
        R = std::fabs(r.step_length) <= kTiny ? kTiny : r.step_length;
        r.ref_sphere_radius = R;
        return;
    }
    double rr = std::sqrt(r.fbx * r.fbx + r.fby * r.fby);
    double c = 0.7071067811865476, s = 0.7071067811865476;
    if (std::fabs(rr) >= kTiny) c = r.fbx / rr, s = r.fby / rr;
    const double R1 = radius_in_direction(c, s);
    const double R2 = radius_in_direction(-s, c);
    if (std::fabs(R1) >= kTiny) {
        R = R1;
        if (std::fabs(R2) >= kTiny) {
            // Radii of opposite sign and equal size have no mean: the image-side rays of the
            // two azimuths diverge as much as they converge, so the sphere is a plane.
            R = std::fabs(R1 + R2) < kTiny ? kPlaneRadius : 2 * R1 * R2 / (R1 + R2);
        }
    } else {
        R = std::fabs(R2) < kTiny ? 0 : R2;
    }
    if (lens.wrsp == 0 || std::fabs(R) > kPlaneRadius) R = kPlaneRadius;
    if (std::fabs(R) < 1e-8) R = 1e8 / lens.lens_units;
    r.ref_sphere_radius = R;
}

int aim_reference_ray(double fx, double fy, int mode)
{
    RayRecord& r = reference_ray;
    r.wavelength = lens.current_wavelength;
    reference_trace_running = 1;
    flag_set(kBitObjectPointSet);
    for (int b : {44, 45, 46}) flag_clear(b);
    const double a = reference_aperture();
    const double tx = fx * a, ty = fy * a;
    r.aim_fxrf = fx;
    r.aim_fyrf = fy;
    if (!lens.afocal) mode = kModeReference;
    r.error = 0;
    bool traced = false;
    if (lens.wide_angle_flag != 0 && lens.reference_surface >= 2) {
        r.fyrf = fy;
        r.fxrf = fx;
        r.trace_mode = static_cast<std::uint8_t>(mode);
        trace_ray(r);
        r.trace_mode = 0;
        traced = true;
    } else if (lens.telecentric_flag && finite_object()) {
        r.fyrf = r.fxrf = 0;
        r.error = 0;
    } else {
        r.fyrf = r.fxrf = 0;
        r.trace_mode = 0;
        int corrections;
        {
            TraceToReferenceSurface to_reference;
            corrections = newton_aim(r, tx, ty);
        }
        if (corrections >= kMaxCorrections) r.error = kMsgAimFailed;
    }
    if (r.error == 0 && !traced) {
        r.trace_mode = static_cast<std::uint8_t>(mode);
        trace_ray(r);
        r.trace_mode = 0;
    }
    if (r.error == 0) {
        if (!lens.afocal) set_reference_sphere_radius();
        reference_trace_running = 0;
        return 0;
    }
    r.fyrf = fy;
    r.fxrf = fx;
    r.x = r.y = 0;
    r.res_v = r.res_w = 0;
    r.optical_path = 0;
    if (!lens.afocal) r.ref_sphere_radius = 1e8;
    reference_trace_running = 0;
    return kMsgAimFailed;
}

int set_object_point(double fx, double fy, int mode)
{
    int result = aim_reference_ray(fx, fy, mode);
    if (result != 0 && lens.wide_angle_flag == 0 && reference_path_is_plain())
        result = wide_angle_reference_fallback(fx, fy, mode);
    if (result == 0) zoe_reaim();
    reference_ray.image_frame = image_space_frame;
    if (image_space_frame) image_space_frame->in_use = curved_image_frame;
    if (curved_image_frame) {
        const int placed = place_image_frame(result);
        if (placed != 0) return placed;
    } else if (result != 0) {
        return result;
    }
    if (lens.ray_aiming_mode == kAimRimReferenceRays) return compute_pupil_ranges();
    return result;
}

int retrace_reference_ray()
{
    // Refused before the reference ray is touched, so that it keeps the point it had.
    if (std::fabs(lens.sasd) > kTiny &&
        (object_point.fby != 0 || object_point.fbx != 0 || object_point.fbz != 0))
        return kMsgSasdOffAxis;
    reference_ray.fbx = object_point.fbx;
    reference_ray.fby = object_point.fby;
    reference_ray.fbz = object_point.fbz;
    const int saved = current_command;
    const int result = set_object_point(object_point.fxrf, object_point.fyrf, 0);
    current_command = saved;
    return result;
}

}  // namespace vr
