// Ray start: turns the start values of a RayRecord (object-point fractions, pupil coordinates)
// into a position and direction in the frame of surface 1, the optical path already run from
// the object point, and the per-ray bookkeeping of the trace.
#include <bit>
#include <cmath>

#include "optics/trace/general_lanes.h"
#include "optics/trace/ray_start_kernel.h"
#include "optics/trace/surface_frames.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/trace_internal.h"

namespace vr {

SagPoint object_surface_point;
double inverse_object_distance = 0;
std::uint8_t fast_trace_active = 0;
RayRecord reference_ray;
std::uint8_t reference_trace_running = 0;
std::uint8_t ref_sphere_missed = 0;
double entrance_pupil_radius = 0;
std::uint8_t fast_trace_enabled = 0;
std::uint8_t aiming_valid = 0;
std::uint8_t optimization_aperture_check = 0;
TraceHooks trace_hooks = {};
std::uint8_t linear_starts_deferred = 0;
std::uint8_t linear_start_pending = 0;
LinearStart pending_linear_start = {};

namespace {

constexpr double kDegree = 0.017453292519943295;

int command_row() { return trace_hooks.command_row ? trace_hooks.command_row() : 0; }

bool derivative_mode(int mode) { return mode == kModePartials || mode == kModeReference; }

const double* transmittance_of(const SurfaceRecord& s)
{
    return s.user_transmittance ? s.user_transmittance : s.transmittance_table;
}

// Step 2 of every start: the per-ray bookkeeping.
void init_record(RayRecord& ray)
{
    const SurfaceRecord& obj = surface_table[0];
    ray.surface = 0;
    ray.reversed = 0;
    ray.error = 0;
    ray.medium_index = obj.index_table;
    ray.prev_medium_index = obj.index_table;
    ray.sub_surface = -1;
    ray.grin_state = 0;
    ray.grin_surface = 0;
    ray.rod_state = 0;
    ray.local_index = 1;
    ray.reserved_bytes[0] = ray.reserved_bytes[1] = ray.reserved_bytes[2] = 0;
    ray.medium_transmittance = transmittance_of(obj);
    ray.prev_medium_transmittance = ray.medium_transmittance;
    ray.found_fxrf = ray.found_fyrf = 0;
    ray.intensity = 1;
    ray.opd = 0;
    ray.reserved_real = 1;
    ray.deviation = 0;
    int mode = ray.trace_mode;
    if (mode == kModePartials || mode == kModeReference || mode == kModeAimed ||
        mode == kModeScratch || (mode == kModeOptimization && !optimization_aperture_check))
        ray.check_apertures = 0;
    else if (mode == kModeImageSphere)
        ray.check_apertures = 1;
    else
        ray.check_apertures = lens.aperture_check;
}

bool object_surface_curved()
{
    const SurfaceRecord& obj = surface_table[0];
    return obj.curvature != 0 || obj.curvature_x != 0 || obj.asphere || obj.spline;
}

// Places the object point on the object surface (sag when pz is 0 and the surface is curved);
// false when the point lies off the surface.
bool place_object_point(RayRecord& ray, double& px, double& py, double& pz)
{
    if (pz == 0 && object_surface_curved()) {
        surface_sag_normal(surface_table[0], px, py, object_surface_point);
        if (object_surface_point.outside) {
            ray_fail(ray, kRayObjectOffSurface);
            return false;
        }
        pz = object_surface_point.z;
    } else {
        object_surface_point = SagPoint{px, py, pz, 0, 0, 1, 0};
    }
    if (ray.trace_mode == kModePoints) {
        ray.res_x = px;
        ray.res_y = py;
        ray.res_z = pz;
    }
    return true;
}

// Carries a point out of the object surface's decenter/tilt frame (and a normal with it).
void leave_object_frame(double& px, double& py, double& pz, bool with_normal)
{
    const CoordinateRecord* c = surface_table[0].coordinates;
    if (!c) return;
    if (c->decenter_mode < 0) {
        px += c->decenter_x;
        py += c->decenter_y;
        pz += c->decenter_z;
    }
    if (c->rotation_kind != 0) {
        rotate_out_of_frame(*c, px, py, pz);
        if (with_normal)
            rotate_out_of_frame(*c, object_surface_point.nx, object_surface_point.ny,
                                object_surface_point.nz);
        if (c->has_origin_offset) {
            px += c->origin_offset[0];
            py += c->origin_offset[1];
            pz += c->origin_offset[2];
        }
    }
    if (c->decenter_mode > 0) {
        px += c->decenter_x;
        py += c->decenter_y;
        pz += c->decenter_z;
    }
}

// Distance from (px, py, -1/c) to (x, y, 0) minus its distance to the origin, c the
// inverse object distance.
double path_offset(double px, double py, double x, double y)
{
    return kernel::path_offset<kernel::Scalar>(inverse_object_distance, px, py, x, y);
}

// Transverse edges, on the sphere about the object point through the pupil centre, of the rays
// through the rim of a pupil circle.
struct PupilExtent {
    double ka, kb, kc, n;
    double x_lo, x_hi, y_lo, y_hi;
};

void edges(double q, double kc, double r, double& lo, double& hi)
{
    double e = kc * r * r;
    double f = 2 * q * r;
    double g = e - f;
    double h = kc * g + 1;
    if (h < 0) h = 1;
    double sh = std::sqrt(h);
    double e1 = (r + q * g / (sh + 1)) / sh;
    double f2 = f + e;
    double h2 = kc * f2 + 1;
    if (h2 < 0) h2 = 1;
    double sh2 = std::sqrt(h2);
    double e2 = -(r - q * f2 / (sh2 + 1)) / sh2;
    lo = std::fmin(e1, e2);
    hi = std::fmax(e1, e2);
}

PupilExtent pupil_extent(double px, double py, double cx, double cy, double r, double dist)
{
    PupilExtent p;
    double s = 1 / dist;
    double a = (cx - px) * s, b = (cy - py) * s;
    p.n = 1 / std::sqrt(a * a + b * b + 1);
    p.ka = p.n * a;
    p.kb = p.n * b;
    p.kc = -p.n * s;
    edges(p.kb, p.kc, r, p.y_lo, p.y_hi);
    edges(p.ka, p.kc, r, p.x_lo, p.x_hi);
    return p;
}

// Pupil point of the linear and wide-pupil forms, mapped into the rim-ray window for RAIM Rrr.
void pupil_point(const RayRecord& ray, const RayRecord& ref, bool linear, double& ux, double& uy)
{
    ux = ray.fxrf;
    uy = ray.fyrf;
    int mode = ray.trace_mode;
    if (lens.ray_aiming_mode != kAimRimReferenceRays || derivative_mode(mode) ||
        mode == kModeAimed)
        return;
    if (linear && command_row() == kSingleRayRow) return;
    if (!ref.aim_ranges) return;
    const PupilRange& e = ref.aim_ranges[ray.wavelength];
    ux = (ray.fxrf + 1) * (e.x_hi - e.x_lo) * 0.5 + e.x_lo;
    uy = (ray.fyrf + 1) * (e.y_hi - e.y_lo) * 0.5 + e.y_lo;
}

// The start point of the linear form on surface 1's vertex plane, into the ray's x and y, and
// what its direction and path need besides.
LinearStart linear_form_point(RayRecord& ray, const RayRecord& ref, double px, double py, double d,
                              double t0)
{
    double h1 = lens.start_axial_height, hc = lens.start_chief_height;
    double ux, uy;
    pupil_point(ray, ref, true, ux, uy);
    double x = hc * ray.fbx + h1 * ux;
    double y = hc * ray.fby + h1 * uy;
    if (command_row() != kSingleRayRow && !derivative_mode(ray.trace_mode) &&
        lens.ray_aiming_mode != kAimEntrancePupil) {
        x += h1 * ref.fxrf;
        y += h1 * ref.fyrf;
    }
    ray.x = x;
    ray.y = y;
    return LinearStart{px, py, 1 / d, (d < 0 && 0 < t0) || (t0 < 0 && 0 <= d)};
}

void linear_form_direction(RayRecord& ray, const LinearStart& s)
{
    kernel::linear_start<kernel::Scalar>(s.c, s.px, s.py, ray.x, ray.y, s.flip, ray.dir_k, ray.dir_l,
                                         ray.dir_m, ray.step_length);
}

// What a deferred linear start kept for the next (general_lanes.h): the start values it depends
// on, compared bit for bit (a zero's sign goes into the sums), and what it worked out from them.
struct StartContext {
    bool valid = false;
    std::uint64_t fbx, fby, fbz, ref_fxrf, ref_fyrf;
    int mode;
    SagPoint object_point;
    LinearStart start;        // the same for every ray of the object point
    double chief_x, chief_y;  // hc fbx, hc fby
    bool add_reference;       // the reference ray's pupil point is added ...
    double ref_x, ref_y;      // ... as h1 ref.fxrf, h1 ref.fyrf
};
StartContext start_context;

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

bool context_fits(const RayRecord& ray, const RayRecord& ref)
{
    const StartContext& k = start_context;
    return k.valid && ray.trace_mode == k.mode && bits_of(ray.fbx) == k.fbx && bits_of(ray.fby) == k.fby &&
           bits_of(ray.fbz) == k.fbz && bits_of(ref.fxrf) == k.ref_fxrf && bits_of(ref.fyrf) == k.ref_fyrf;
}

void keep_context(const RayRecord& ray, const RayRecord& ref, const LinearStart& s)
{
    StartContext& k = start_context;
    const double h1 = lens.start_axial_height, hc = lens.start_chief_height;
    k.fbx = bits_of(ray.fbx);
    k.fby = bits_of(ray.fby);
    k.fbz = bits_of(ray.fbz);
    k.ref_fxrf = bits_of(ref.fxrf);
    k.ref_fyrf = bits_of(ref.fyrf);
    k.mode = ray.trace_mode;
    k.object_point = object_surface_point;
    k.start = s;
    k.chief_x = hc * ray.fbx;
    k.chief_y = hc * ray.fby;
    k.add_reference = command_row() != kSingleRayRow && lens.ray_aiming_mode != kAimEntrancePupil;
    k.ref_x = h1 * ref.fxrf;
    k.ref_y = h1 * ref.fyrf;
    k.valid = true;
}

// The linear start from the kept context: what linear_form_point and the steps before it leave,
// with the same operations on the ray's own pupil point.
void start_from_context(RayRecord& ray)
{
    const StartContext& k = start_context;
    fast_trace_active = fast_trace_enabled;
    init_record(ray);
    object_surface_point = k.object_point;
    inverse_object_distance = k.start.c;
    ray.z = 0;
    const double h1 = lens.start_axial_height;
    double x = k.chief_x + h1 * ray.fxrf;
    double y = k.chief_y + h1 * ray.fyrf;
    if (k.add_reference) {
        x += k.ref_x;
        y += k.ref_y;
    }
    ray.x = x;
    ray.y = y;
    pending_linear_start = k.start;
    linear_start_pending = 1;
}

// Returns false when the ray failed.
bool wide_pupil_form(RayRecord& ray, const RayRecord& ref, double px, double py, double d)
{
    double h1 = lens.start_axial_height, hc = lens.start_chief_height;
    double e_dist = lens.entrance_pupil_distance;
    bool to_pupil = command_row() == kSingleRayRow || lens.ray_aiming_mode == kAimEntrancePupil;
    double dist, r, cx = 0, cy = 0;
    if (to_pupil) {
        dist = d + e_dist;
        r = std::fabs(entrance_pupil_radius);
    } else {
        dist = d;
        r = std::fabs(h1);
        cx = h1 * ref.fxrf + hc * ref.fbx;
        cy = h1 * ref.fyrf + hc * ref.fby;
    }
    if (dist == 0) {
        ray_fail(ray, kRayMissed);
        return false;
    }
    double ux, uy;
    pupil_point(ray, ref, false, ux, uy);
    PupilExtent p = pupil_extent(px, py, cx, cy, r, dist);
    double xt = (ux + 1) * 0.5 * (p.x_hi - p.x_lo) + p.x_lo;
    double yt = (uy + 1) * 0.5 * (p.y_hi - p.y_lo) + p.y_lo;
    double w = (p.kc * xt - 2 * p.ka) * xt + (p.kc * yt - 2 * p.kb) * yt;
    ray.dir_k = p.ka - p.kc * xt;
    ray.dir_l = p.kb - p.kc * yt;
    double rad = p.n * p.n - p.kc * w;
    ray.dir_m = rad < 0 ? 1 : std::sqrt(rad);
    double t = -(w / (ray.dir_m + p.n)) / ray.dir_m;
    double x = xt + t * ray.dir_k;
    double y = yt + t * ray.dir_l;
    if (to_pupil) {
        x -= e_dist * ray.dir_k / ray.dir_m;
        y -= e_dist * ray.dir_l / ray.dir_m;
    } else {
        x += cx;
        y += cy;
    }
    ray.x = x;
    ray.y = y;
    ray.step_length = path_offset(px, py, x, y);
    return true;
}

void edge_inversion(RayRecord& ray, double px, double py, double d)
{
    double h1 = lens.start_axial_height, hc = lens.start_chief_height;
    bool raim0 = lens.ray_aiming_mode == kAimEntrancePupil;
    double dist, r, cx = 0, cy = 0;
    if (raim0) {
        dist = d + lens.entrance_pupil_distance;
        r = std::fabs(entrance_pupil_radius);
    } else {
        dist = d;
        r = std::fabs(h1);
        cx = hc * ray.fbx + h1 * ray.fxrf;
        cy = hc * ray.fby + h1 * ray.fyrf;
    }
    if (dist == 0) dist = 1e20;
    PupilExtent p = pupil_extent(px, py, cx, cy, r, dist);
    double inv = std::fabs(p.x_lo - p.x_hi) >= 1e-40 ? 1 / (p.x_lo - p.x_hi) : 0;
    double sum = p.x_lo + p.x_hi;
    if (raim0) sum -= 2 * (px - ray.dir_k / p.kc);
    ray.found_fxrf = sum * inv;
    inv = std::fabs(p.y_lo - p.y_hi) >= 1e-40 ? 1 / (p.y_lo - p.y_hi) : 0;
    sum = p.y_lo + p.y_hi;
    if (raim0) sum -= 2 * (py - ray.dir_l / p.kc);
    ray.found_fyrf = sum * inv;
}

void telecentric_form(RayRecord& ray, double px, double py, double d, double t0)
{
    double rt = lens.entrance_beam_radius;
    if (std::fabs(t0) >= 1e-40 && std::fabs(d / t0 - 1) >= 1e-40)
        rt = (d / t0) * lens.entrance_beam_radius;
    rt = std::fabs(rt);
    double c = 1 / d;
    double h = c * c * rt * rt + 1;
    if (h < 0) h = 1;
    double lo = -rt / std::sqrt(h), hi = rt / std::sqrt(h);
    double xt = (ray.fxrf + 1) * 0.5 * (hi - lo) + lo;
    double yt = (ray.fyrf + 1) * 0.5 * (hi - lo) + lo;
    ray.dir_k = c * xt;
    ray.dir_l = c * yt;
    double w = -c * (xt * xt + yt * yt);
    double rad = 1 + c * w;
    ray.dir_m = rad < 0 ? 1 : std::sqrt(rad);
    double t = -(w / (ray.dir_m + 1)) / ray.dir_m;
    ray.step_length = t;
    ray.x = px + xt + t * ray.dir_k;
    ray.y = py + yt + t * ray.dir_l;
    if (derivative_mode(ray.trace_mode)) ray.found_fxrf = ray.found_fyrf = 0;
}

// The rays leave the on-axis object point in the y-z section and a point at distance sasd from
// it in the x-z section. Returns false when the ray failed.
bool astigmatic_form(RayRecord& ray, double px, double py, double d, double t0)
{
    const double* nobj = surface_table[0].index_table;
    double sasd = lens.sasd;
    double s = lens.na_object / nobj[0];
    double a = s >= 1 ? M_PI / 2 : (s <= -1 ? -M_PI / 2 : std::asin(s));
    double tn = std::tan(std::fabs(a));
    double hx, hy;
    double h1 = lens.start_axial_height;
    if (std::fabs(h1) < 0.1 * std::fabs(t0) || lens.epxy) {
        double s1 = std::sqrt((ray.fxrf * ray.fxrf + ray.fyrf * ray.fyrf) * tn * tn + 1) * sasd;
        ray.dir_k = sasd * tn * ray.fxrf / s1;
        ray.dir_l = sasd * tn * ray.fyrf / s1;
        hx = sasd * tn * ray.fxrf;
        hy = sasd * tn * ray.fyrf;
    } else {
        // The sine of the largest ray angle is the object-space aperture's own sine.
        double sl = s >= 1 ? 1 : (s <= -1 ? -1 : s);
        double ax = 1 - (ray.fxrf * sl) * (ray.fxrf * sl);
        double ay = 1 - (ray.fyrf * sl) * (ray.fyrf * sl);
        if (ax < 1e-40 || ay < 1e-40) {
            ray.surface = 1;
            ray_fail(ray, kRayMissed);
            return false;
        }
        double tx = sl * ray.fxrf / std::sqrt(ax);
        double ty = sl * ray.fyrf / std::sqrt(ay);
        double q = std::sqrt(tx * tx + ty * ty + 1);
        ray.dir_k = tx / q;
        ray.dir_l = ty / q;
        hx = sasd * tx;
        hy = sasd * ty;
    }
    ray.dir_m = std::sqrt(1 - ray.dir_k * ray.dir_k - ray.dir_l * ray.dir_l);
    ray.x = (ray.dir_k / ray.dir_m) * d - hx;
    ray.y = (ray.dir_l / ray.dir_m) * d;
    double rx = hx / sasd, ry = hy / sasd;
    ray.step_length = path_offset(px - hx, py, ray.x, ray.y) -
                      hx * rx / (std::sqrt(1 + ry * ry) + std::sqrt(rx * rx + ry * ry + 1));
    if ((d < 0 && 0 < t0) || (t0 < 0 && 0 <= d)) {
        ray.dir_m = -ray.dir_m;
        ray.step_length = -ray.step_length;
    }
    if (derivative_mode(ray.trace_mode)) {
        ray.found_fxrf = ray.fxrf;
        ray.found_fyrf = ray.fyrf;
    }
    return true;
}

void sin_cos_degrees(double deg, double& s, double& c)
{
    if (deg == 0) {
        s = 0;
        c = 1;
        return;
    }
    s = std::sin(deg * kDegree);
    c = std::cos(deg * kDegree);
}

// The wide-angle start runs the search through the trace hook; a failure of the search is
// recorded once here, so that a listed ray prints it (the search itself is silent). -10 was
// shown by the allocation that failed and is not printed again.
bool wide_angle_search_done(RayRecord& ray, const double* point)
{
    trace_hooks.wide_angle_start(ray, point);
    if (ray.error == 0) return true;
    if (ray.error != -10) ray_fail(ray, ray.error);
    return false;
}

// The pupil coordinates the wide-angle ray passes, relative to the paraxial chief ray of its
// object point, as fractions of the axial beam height: (ux, uy); false when the ray runs
// along surface 1's vertex plane or the beam has no height.
bool wide_angle_pupil(const RayRecord& ray, double chief_x, double chief_y, double& ux, double& uy)
{
    const double h1 = lens.start_axial_height;
    if (std::fabs(ray.dir_m) < 1e-40 || std::fabs(h1) < 1e-40) return false;
    const double t = -ray.z / ray.dir_m;
    ux = (t * ray.dir_k + ray.x - chief_x) / h1;
    uy = (t * ray.dir_l + ray.y - chief_y) / h1;
    return true;
}

void wide_angle_start_infinite_object(RayRecord& ray, double t0)
{
    const double ax = lens.field_angle * ray.fbx, ay = lens.field_angle * ray.fby;
    object_surface_point = SagPoint{std::fabs(ax) >= M_PI / 2 ? 0 : -std::tan(ax) * t0,
                                    std::fabs(ay) >= M_PI / 2 ? 0 : -std::tan(ay) * t0, 0, 0, 0, 1, 0};
    inverse_object_distance = 1 / t0;
    direction_from_angles(ax, ay, ray.dir_k, ray.dir_l, ray.dir_m);
    if (!wide_angle_search_done(ray, nullptr)) return;
    const int mode = ray.trace_mode;
    if (mode == kModePartials || mode == kModeReference || mode == kModeAimed) {
        // The paraxial chief ray of this direction crosses surface 1's plane at -t0 K hc/(OBH M).
        const double hc = lens.start_chief_height, obh = lens.object_height;
        double cx = 0, cy = 0;
        if (std::fabs(obh) > 1e-40 && std::fabs(ray.dir_m) >= 1e-40) {
            cx = -t0 * ray.dir_k * hc / (obh * ray.dir_m);
            cy = -t0 * ray.dir_l * hc / (obh * ray.dir_m);
        }
        double ux = ray.fxrf, uy = ray.fyrf;
        wide_angle_pupil(ray, cx, cy, ux, uy);
        ray.res_x = ux;
        ray.res_u = uy;
        if (lens.wide_angle_flag == 2) {
            ray.fxrf = ux;
            ray.fyrf = uy;
        }
    }
    if (derivative_mode(mode)) {
        ray.found_fxrf = ray.aim_fxrf;
        ray.found_fyrf = ray.aim_fyrf;
    }
    if (mode == kModePoints) ray.res_x = ray.res_y = ray.res_z = 0;
}

void wide_angle_start_finite_object(RayRecord& ray, const RayRecord& ref, double px, double py,
                                    double pz, double d, bool big_pupil)
{
    const double point[3] = {px, py, pz};
    if (!wide_angle_search_done(ray, point)) return;
    const int mode = ray.trace_mode;
    if (mode == kModePartials || mode == kModeReference || mode == kModeAimed) {
        const double hc = lens.start_chief_height, h1 = lens.start_axial_height;
        double ux = ray.fxrf, uy = ray.fyrf;
        wide_angle_pupil(ray, hc * ray.fbx, hc * ray.fby, ux, uy);
        ray.res_x = ux;
        ray.res_u = uy;
        if (lens.wide_angle_flag == 2) {
            ray.fxrf = ux;
            ray.fyrf = uy;
            if (mode == kModeAimed && big_pupil && !lens.epxy) {
                // A big pupil is addressed by the rim of the pupil circle: the found
                // coordinates are the ray's place between the edges of that circle.
                const bool raim0 = lens.ray_aiming_mode == kAimEntrancePupil;
                double dist = d, r = std::fabs(h1), cx = 0, cy = 0;
                if (raim0) {
                    dist = d + lens.entrance_pupil_distance;
                    r = std::fabs(entrance_pupil_radius);
                } else {
                    cx = h1 * ref.fxrf + hc * ref.fbx;
                    cy = h1 * ref.fyrf + hc * ref.fby;
                }
                if (dist != 0) {
                    const PupilExtent p = pupil_extent(px, py, cx, cy, r, dist);
                    if (std::fabs(p.x_hi - p.x_lo) > 1e-40 && std::fabs(p.y_hi - p.y_lo) > 1e-40 &&
                        std::fabs(p.kc) > 1e-40) {
                        ray.found_fxrf = (2 * ((px - cx) - ray.dir_k / p.kc) - (p.x_lo + p.x_hi)) /
                                         (p.x_hi - p.x_lo);
                        ray.found_fyrf = (2 * ((py - cy) - ray.dir_l / p.kc) - (p.y_lo + p.y_hi)) /
                                         (p.y_hi - p.y_lo);
                        ray.fxrf = ray.found_fxrf;
                        ray.fyrf = ray.found_fyrf;
                    }
                }
            }
        }
    }
    if (derivative_mode(mode)) {
        ray.found_fxrf = ray.aim_fxrf;
        ray.found_fyrf = ray.aim_fyrf;
    }
}

}  // namespace

void ray_fail(RayRecord& ray, int message)
{
    ray.error = message;
    if (ray.rod_state != 0 || ray.trace_mode == kModeImageSphere) return;
    if (ray.trace_mode == kModeListed && !reverse_trace_active && trace_hooks.print_failure)
        trace_hooks.print_failure(message,
                                  ray.surface + (ray.sub_surface > 0 ? ray.sub_surface : 0));
    if (ray.trace_mode != kModePoints)
        ray.res_x = ray.res_y = ray.res_z = ray.res_u = ray.res_v = ray.res_w = 0;
}

void start_ray(RayRecord& ray, const RayRecord* reference)
{
    // Only the start that the collector armed the deferral for may leave its end to it: the
    // starts that this one makes (the wide-angle search) are whole.
    const bool may_defer = linear_starts_deferred != 0;
    linear_starts_deferred = 0;
    if (may_defer && !reference && context_fits(ray, reference_ray)) {
        start_from_context(ray);
        return;
    }
    if (lens.extended_aperture_flag) {
        start_ray_extended_aperture(ray, reference);
        if (derivative_mode(ray.trace_mode)) {
            ray.found_fxrf = ray.fxrf;
            ray.found_fyrf = ray.fyrf;
        }
        return;
    }
    const RayRecord& ref = reference ? *reference : reference_ray;
    fast_trace_active = fast_trace_enabled;
    init_record(ray);
    double t0 = surface_table[0].thickness;
    const bool wide = lens.wide_angle_flag != 0 && aiming_valid && lens.reference_surface >= 2 &&
                      trace_hooks.wide_angle_start;
    if (wide && t0 >= 1e8) {
        wide_angle_start_infinite_object(ray, t0);
        return;
    }
    double px = lens.object_height * ray.fbx;
    double py = lens.object_height * ray.fby;
    double pz = lens.object_height * ray.fbz;
    if (!place_object_point(ray, px, py, pz)) return;
    leave_object_frame(px, py, pz, false);
    double d = t0 - pz;
    if (d == 0) {
        ray.surface = 1;
        ray_fail(ray, kRayMissed);
        return;
    }
    inverse_object_distance = 1 / d;
    ray.z = 0;
    double h1 = lens.start_axial_height;
    bool big_pupil = std::fabs(h1) >= 0.1 * std::fabs(t0);
    int mode = ray.trace_mode;
    if (wide) {
        wide_angle_start_finite_object(ray, ref, px, py, pz, d, big_pupil);
        return;
    }
    if (std::fabs(lens.sasd) > 1e-40 && !surface_table[0].coordinates && ray.fbx == 0 &&
        ray.fby == 0 && ray.fbz == 0) {
        fast_trace_active = 0;
        if (!astigmatic_form(ray, px, py, d, t0)) return;
    } else {
        bool telecentric = std::fabs(t0) < 1e8 && lens.telecentric_flag;
        if ((big_pupil && !lens.epxy && !derivative_mode(mode)) || telecentric) {
            fast_trace_active = 0;
            if (telecentric)
                telecentric_form(ray, px, py, d, t0);
            else if (!wide_pupil_form(ray, ref, px, py, d))
                return;
        } else {
            const LinearStart s = linear_form_point(ray, ref, px, py, d, t0);
            if (may_defer && general_lanes_mode(mode)) {
                pending_linear_start = s;
                linear_start_pending = 1;
                // The rim-ray window maps each wavelength's pupil apart: not kept.
                if (!reference && lens.ray_aiming_mode != kAimRimReferenceRays)
                    keep_context(ray, ref, s);
                return;
            }
            linear_form_direction(ray, s);
            if (derivative_mode(mode)) {
                if (big_pupil && !lens.epxy) {
                    edge_inversion(ray, px, py, d);
                } else if (lens.ray_aiming_mode == kAimEntrancePupil) {
                    ray.found_fxrf = ray.fxrf;
                    ray.found_fyrf = ray.fyrf;
                }
            }
        }
    }
    start_optical_paths(ray);
}

void forget_start_context() { start_context.valid = false; }

void finish_linear_start(RayRecord& ray, const LinearStart& s)
{
    linear_form_direction(ray, s);
    start_optical_paths(ray);
}

void start_ray_extended_aperture(RayRecord& ray, const RayRecord*)
{
    fast_trace_active = 0;
    init_record(ray);
    double px = lens.object_height * ray.fbx;
    double py = lens.object_height * ray.fby;
    double pz = lens.object_height * ray.fbz;
    if (!place_object_point(ray, px, py, pz)) return;
    leave_object_frame(px, py, pz, true);
    double ta, tb;
    direction_to_tilts(object_surface_point.nx, object_surface_point.ny, object_surface_point.nz,
                       &ta, &tb);
    double a1 = lens.xaba * ray.fyrf + ta;
    double a2 = tb - lens.xaba * ray.fxrf;
    double s1, c1, s2, c2;
    sin_cos_degrees(a1, s1, c1);
    sin_cos_degrees(a2, s2, c2);
    ray.dir_k = -s2;
    ray.dir_l = s1 * c2;
    ray.dir_m = c1 * c2;
    ray.x = px;
    ray.y = py;
    double d = surface_table[0].thickness - pz;
    inverse_object_distance = d == 0 ? 0 : 1 / d;
    ray.z = -d;
    ray.step_length = ray.optical_path = ray.chrom_path = 0;
}

void start_ray_from_coordinates(RayRecord& ray)
{
    fast_trace_active = 0;
    init_record(ray);
    double px = ray.fbx, py = ray.fby, pz = ray.fbz;
    if (!place_object_point(ray, px, py, pz)) return;
    leave_object_frame(px, py, pz, false);
    double k = ray.fxrf, l = ray.fyrf, m = ray.dir_m_in;
    double q = k * k + l * l + m * m;
    if (q < 1e-40) {
        k = 0;
        l = 0;
        m = 1;
    } else if (std::fabs(q - 1) > 1e-40) {
        double r = std::sqrt(q);
        k /= r;
        l /= r;
        m /= r;
    }
    ray.dir_k = ray.fxrf = k;
    ray.dir_l = ray.fyrf = l;
    ray.dir_m = ray.dir_m_in = m;
    ray.x = px;
    ray.y = py;
    double d = surface_table[0].thickness - pz;
    ray.z = -d;
    inverse_object_distance = d == 0 ? 0 : 1 / d;
    ray.step_length = ray.optical_path = ray.chrom_path = 0;
}

}  // namespace vr
