// Wide-angle ray aiming: backward traces from the reference surface to surface 1 and the
// two-dimensional Newton searches that turn a reference-surface point into a forward start.
#include "optics/evaluate/wide_angle_aiming.h"

#include <cmath>
#include <cstdlib>

#include "framework/command/error_reporting.h"
#include "optics/evaluate/object_point.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_trace.h"

namespace vr {

// Finds where a ray must meet surface 1 by tracing from the reference surface backward and
// adjusting the backward ray's slope until it matches the field direction or object point.
// start_ray_wide_angle turns the skip links round, runs the infinite or finite start, and turns
// them back. Each start checks its cached field, lets wide_angle_search supply first guesses and
// retries to newton_search, then rewrites the ray as a forward start in object space. The chief
// start, the pupil scales and offsets and the stale flag are shared between calls, so rays of one
// field reuse the chief search.
double wide_angle_chief_start[2] = {0, 0};
double wide_angle_cached_direction[3] = {0, 0, 0};
double wide_angle_cached_point[3] = {0, 0, 0};
// The single allocation in set_surface_order goes through this pointer. The table is kept for
// later calls, and a null return ends the start with kNoMemory.
void* (*aiming_table_allocate)(std::size_t, std::size_t) = std::calloc;
// Counts backward traces including failed ones, so one search adds its first trace, its derivative
// traces and its line-search trials.
long wide_angle_backward_traces = 0;
long wide_angle_chief_searches = 0;

namespace {

constexpr double kTiny = 1e-40;
// 1e-9 degree. At 1e-5 degree the forward ray, which takes the exact field direction, could
// miss its point of the stop by 1.7e-7 times the distance to it (5e-6 mm on a 50 mm lens);
// Newton's method gets the extra digits in about one more pass.
constexpr double kAngleTolerance = 1.7453292519943297e-11;
constexpr int kPasses = 16;
// Factors on the linear guess of the slope's distance from the chief start, tried in this order:
// the plain guess first, then wider and narrower ones alternately.
constexpr double kRetryScales[5] = {1.0, 1.2, 0.8, 1.4, 0.6};
constexpr int kNoMemory = -10;

// The user's table takes precedence over the surface's own. The pointer is handed on without a
// copy, so the ray refers to the surface's data.
const double* transmittance_of(const SurfaceRecord& s)
{
    return s.user_transmittance ? s.user_transmittance : s.transmittance_table;
}

// Failures inside a search are silent: only the start's own outcome may be printed.
void fail_silently(RayRecord& ray, int message)
{
    // The previous flag is put back rather than cleared, so a failure raised while a reverse trace
    // is already marked active leaves that mark standing.
    const std::uint8_t active = reverse_trace_active;
    reverse_trace_active = 1;
    ray_fail(ray, message);
    reverse_trace_active = active;
}

// Carries the ray out of surface s's decenter/tilt frame and through its global link.
void leave_surface_frames(int s, RayRecord& ray)
{
    const SurfaceRecord& S = surface_table[s];
    if (const CoordinateRecord* c = S.coordinates) {
        // A negative decenter_mode adds the decenter before the rotation, a positive one after it,
        // and zero adds none. Rotation and decenter do not commute, so swapping the two blocks
        // would move the ray to another point.
        if (c->decenter_mode < 0) {
            ray.x += c->decenter_x;
            ray.y += c->decenter_y;
            ray.z += c->decenter_z;
        }
        if (c->rotation_kind != 0) {
            // The position and the direction turn together; the origin offset and the decenters
            // apply to the position alone, because a direction has no origin.
            rotate_out_of_frame(*c, ray.x, ray.y, ray.z);
            rotate_out_of_frame(*c, ray.dir_k, ray.dir_l, ray.dir_m);
            if (c->has_origin_offset) {
                ray.x += c->origin_offset[0];
                ray.y += c->origin_offset[1];
                ray.z += c->origin_offset[2];
            }
        }
        if (c->decenter_mode > 0) {
            ray.x += c->decenter_x;
            ray.y += c->decenter_y;
            ray.z += c->decenter_z;
        }
    }
    if (const CoordinateRecord* g = S.global_link) {
        ray.x -= g->decenter_x;
        ray.y -= g->decenter_y;
        ray.z -= g->decenter_z;
        rotate_into_frame(*g, ray.x, ray.y, ray.z);
        rotate_into_frame(*g, ray.dir_k, ray.dir_l, ray.dir_m);
    }
}

// The azimuth rotation of the cached field direction and the target meridional angle.
struct FieldAngles {
    double cs, sn, target;
};

// Chooses the azimuth that makes cs * K0 - sn * L0 zero, leaving the whole field in the meridional
// component. For K0 = 0.3, L0 = 0.4 the angle has tangent 0.75, so cs = 0.8 and sn = 0.6: the
// sagittal part is 0.24 - 0.24 = 0 and the meridional part 0.32 + 0.18 = 0.5.
FieldAngles field_angles()
{
    const double K0 = wide_angle_cached_direction[0], L0 = wide_angle_cached_direction[1];
    const double M0 = wide_angle_cached_direction[2];
    FieldAngles a{1, 0, 0};
    if (K0 == 0) {
        a.cs = 1, a.sn = 0;
    } else if (L0 == 0) {
        a.cs = 0, a.sn = 1;
    } else {
        const double k = std::fabs(K0), l = std::fabs(L0);
        // Both branches give the arctangent of k / l; dividing the smaller by the larger keeps the
        // ratio at most 1. The sign flip below covers components of opposite sign.
        double g = k > l ? M_PI / 2 - std::atan2(l, k) : std::atan2(k, l);
        if ((K0 > 0) != (L0 > 0)) g = -g;
        a.cs = std::cos(g);
        a.sn = std::sin(g);
    }
    a.target = angle_from_components(L0 * a.cs + K0 * a.sn, M0);
    return a;
}

// What a search drives to its target: two measured values of a backward ray and the
// tolerance on each.
struct Measure {
    virtual ~Measure() = default;
    virtual void measure(const RayRecord& ray, double& u, double& v) const = 0;
    // Errors target - measured.
    double target_u = 0, target_v = 0, tol_u = kAngleTolerance, tol_v = kAngleTolerance;
    // Set when symmetry keeps the ray in the meridional plane. measure then returns a first value
    // equal to target_u, so its error is 0 and only ay is searched.
    bool one_dimensional = false;
};

struct DirectionMeasure : Measure {
    FieldAngles a;
    void measure(const RayRecord& r, double& e, double& f) const override
    {
        if (one_dimensional) {
            e = 0;
            f = angle_from_components(r.dir_l, r.dir_m);
            return;
        }
        double s = a.cs * r.dir_k - a.sn * r.dir_l;
        // Rounding can carry s just past 1, where asin gives NaN; a NaN error would fail the
        // tolerance test on every pass.
        s = s > 1 ? 1 : (s < -1 ? -1 : s);
        e = std::asin(s);
        f = angle_from_components(a.cs * r.dir_l + a.sn * r.dir_k, r.dir_m);
    }
};

// Runs the ray's line to the plane z = -d, the object point's plane seen from surface 1, and
// multiplies the crossing by g. With g the reciprocal of a distance the values are close to
// tangents of angles, comparable with an angular tolerance.
struct PointMeasure : Measure {
    double g = 1, d = 0;
    void measure(const RayRecord& r, double& mx, double& my) const override
    {
        const double q = (d + r.z) / r.dir_m;
        mx = one_dimensional ? target_u : (r.x - q * r.dir_k) * g;
        my = (r.y - q * r.dir_l) * g;
    }
};

// Traces from the reference surface for one trial slope. The ray is overwritten whether or not the
// trace succeeds, so after a failure it no longer holds the previous trial.
bool back(RayRecord& ray, double fx, double fy, double ax, double ay)
{
    trace_back_to_first_surface(ray, lens.reference_surface, fx, fy, ax, ay);
    return ray.error == 0;
}

// The Newton search shared by both forms. point_form: a trial is accepted only when its ray
// runs forward (dir_m > 0), and the line search halves instead of shrinking by 0.8.
void newton_search(RayRecord& ray, const Measure& m, bool point_form, double fx, double fy,
                   double& ax, double& ay)
{
    // The difference step points the same way as the pupil coordinate's sign; if that trace fails,
    // the opposite side is tried before giving up.
    const double hx = fx < 0 ? -0.001 : 0.001, hy = fy < 0 ? -0.001 : 0.001;
    const bool one_d = m.one_dimensional;
    if (one_d) ax = 0;
    if (!back(ray, fx, fy, ax, ay)) return;
    double u, v;
    m.measure(ray, u, v);
    // These starting steps also serve as the fallback: when the derivative is too small to divide
    // by, the last dx and dy are used again as a small nudge.
    double dx = one_d ? 0 : 1e-4, dy = 1e-4;
    for (int pass = 0; pass < kPasses; ++pass) {
        const double eu = m.target_u - u, ev = m.target_v - v;
        if (std::fabs(eu) < m.tol_u && std::fabs(ev) < m.tol_v) {
            return;  // the ray holds the trace of (ax, ay): the line search traced it last

        }
        // Jacobian columns, scaled to a step of 0.001.
        double col[2][2];
        for (int p = one_d ? 1 : 0; p < 2; ++p) {
            const double h = p == 0 ? hx : hy;
            double tx = ax + (p == 0 ? h : 0), ty = ay + (p == 1 ? h : 0);
            double sign = 1;
            if (!back(ray, fx, fy, tx, ty)) {
                tx = ax - (p == 0 ? h : 0), ty = ay - (p == 1 ? h : 0);
                sign = -1;
                if (!back(ray, fx, fy, tx, ty)) return;
            }
            double u1, v1;
            m.measure(ray, u1, v1);
            // Brings each column to the change for +0.001, whichever side was traced. With h =
            // -0.001 and the first trace failed, the point lies at +0.001 and the scale is (-1) *
            // (-1) = 1.
            const double scale = sign * (h > 0 ? 1 : -1);
            col[p][0] = (u1 - u) * scale;
            col[p][1] = (v1 - v) * scale;
        }
        if (one_d) {
            if (std::fabs(col[1][1]) > kTiny) dy = ev * 0.001 / col[1][1];
        } else {
            // Cramer's rule for the two errors. The columns are changes per 0.001, so the factor
            // 0.001 turns the solution back into slope units.
            const double det = col[0][0] * col[1][1] - col[0][1] * col[1][0];
            if (std::fabs(det) > kTiny) {
                dx = 0.001 * (col[1][1] * eu - col[1][0] * ev) / det;
                dy = 0.001 * (col[0][0] * ev - col[0][1] * eu) / det;
            }
        }
        bool accepted = false;
        // Shortens the step until the ray can be traced; it does not ask that the error fall.
        // After seven cuts the step is about 0.21 of its length with 0.8 and 0.008 with 0.5.
        for (int t = 0; t < 8; ++t) {
            const bool traced = back(ray, fx, fy, ax + dx, ay + dy);
            if (traced && (!point_form || ray.dir_m > 0)) {
                accepted = true;
                break;
            }
            if (t == 7) {
                // A traced ray that runs the wrong way has error 0, so it must be failed here or
                // the caller would take it for a solution.
                if (traced) fail_silently(ray, kRayMissed);
                return;
            }
            dx *= point_form ? 0.5 : 0.8;
            dy *= point_form ? 0.5 : 0.8;
        }
        if (!accepted) return;
        ax += dx;
        ay += dy;
        m.measure(ray, u, v);
    }
    fail_silently(ray, kRayMissed);
}

// Exact comparison on purpose of the key: a field that differs in the last bit counts as new, and
// a NaN component never matches, so both lead to a fresh chief search.
bool same3(const double* a, double x, double y, double z)
{
    return a[0] == x && a[1] == y && a[2] == z;
}

// Common part of both start forms: the cache, the derivative rays and the retries. solve is
// the search of the form; returns false when the ray failed.
template <typename Solve>
bool wide_angle_search(RayRecord& ray, bool recompute, Solve solve, double& ax, double& ay)
{
    const double fx = ray.fxrf, fy = ray.fyrf;
    const RayRecord start = ray;
    if (recompute) {
        ++wide_angle_chief_searches;
        double cx = 0, cy = 0;
        solve(ray, 0, 0, cx, cy);
        if (ray.error != 0) {
            // The caller has already stored the new field in the cache, so without this flag the
            // next ray of that field would match it and start from the previous field's chief
            // slope.
            aiming_cache_stale = 1;
            return false;
        }
        wide_angle_chief_start[0] = cx;
        wide_angle_chief_start[1] = cy;
        aiming_cache_stale = 0;
        // The derivative rays run on copies, so the chief solution stays in ray for the early
        // return below. Their slope changes over a pupil step of 1e-4, times 10000, give the
        // derivatives.
        RayRecord scratch = start;
        scratch.trace_mode = kModeScratch;
        double sx = cx, sy = cy;
        solve(scratch, 1e-4, 0, sx, sy);
        if (scratch.error == 0) {
            pupil_scale_x = (sx - cx) * 10000;
            // This is the change of ay with fx, and pupil_offset_x further down the change of ax
            // with fy: the cross terms of the linear guess in attempt.
            pupil_offset_y = (sy - cy) * 10000;
        } else {
            pupil_scale_x = 1;
            pupil_offset_y = 0;
        }
        scratch = start;
        scratch.trace_mode = kModeScratch;
        sx = cx, sy = cy;
        solve(scratch, 0, 1e-4, sx, sy);
        if (scratch.error == 0) {
            pupil_scale_y = (sy - cy) * 10000;
            pupil_offset_x = (sx - cx) * 10000;
        } else {
            pupil_scale_y = 1;
            pupil_offset_x = 0;
        }
        if (std::fabs(pupil_scale_x) < kTiny) pupil_scale_x = 1;
        if (std::fabs(pupil_scale_y) < kTiny) pupil_scale_y = 1;
        if (std::fabs(pupil_offset_x) < kTiny) pupil_offset_x = 0;
        if (std::fabs(pupil_offset_y) < kTiny) pupil_offset_y = 0;
        if (fx == 0 && fy == 0) {
            ax = cx, ay = cy;
            return true;
        }
    }
    // Scales the linear guess about the chief start. With chief 0.2, pupil_scale_x 0.9, no cross
    // term and fx = 0.5, f = 1 gives ax = 0.65 and f = 1.2 gives 0.74. The error is cleared first,
    // since an earlier attempt may have failed.
    auto attempt = [&](double f) {
        ax = (pupil_offset_x * fy + pupil_scale_x * fx) * f + wide_angle_chief_start[0];
        ay = (pupil_scale_y * fy + pupil_offset_y * fx) * f + wide_angle_chief_start[1];
        ray.error = 0;
        solve(ray, fx, fy, ax, ay);
        return ray.error == 0;
    };
    for (double f : kRetryScales)
        if (attempt(f)) return true;
    // A finer sweep after the five coarse scales, from 1.005 and 0.995 out to 1.195 and 0.805. A
    // ray that fails throughout has cost 83 searches.
    for (int k = 1; k <= 39; ++k) {
        const double t = 0.005 * k;
        if (attempt(1 + t) || attempt(1 - t)) return true;
    }
    return false;
}

// The backward trace leaves the ray with the surface and media it ended on. Resetting them to
// surface 0 makes the ray a forward start in the object medium.
void media_of_object_space(RayRecord& ray)
{
    const SurfaceRecord& s0 = surface_table[0];
    ray.reversed = 0;
    ray.surface = 0;
    ray.medium_index = ray.prev_medium_index = s0.index_table;
    ray.medium_transmittance = ray.prev_medium_transmittance = transmittance_of(s0);
}

}  // namespace

// A negative direction lists the surfaces in tracing order and reverses the skip links; any other
// value turns the links back. The calls must be paired, since a link left reversed would mislead a
// forward trace.
int set_surface_order(int direction)
{
    const int image = lens.image_surface;
    if (direction < 0) {
        if (!surface_order_table) {
            surface_order_table = static_cast<std::int16_t*>(
                aiming_table_allocate(std::size_t(max_surfaces) + 1, sizeof(std::int16_t)));
            if (!surface_order_table) {
                show_offered_message(kNoMemory);
                return kNoMemory;
            }
        }
        int n = 0, s = 0;
        do {
            // A surface with a skip link within the lens is itself left out of the order. If
            // surface 3 skips to 7, the table runs 0, 1, 2, 7, 8.
            while (surface_table[s].skip_to_surface != 0 && surface_table[s].skip_to_surface <= image)
                s = surface_table[s].skip_to_surface;
            surface_order_table[n++] = static_cast<std::int16_t>(s);
            s = s + 1;
        } while (s <= image && n <= max_surfaces);
        surface_order_count = n;
        // Descending order matters: a forward link is written to a higher surface already visited,
        // so it is not turned twice. Links 3 to 5 and 5 to 7 become 7 to 5 and 5 to 3. The
        // restoring loop ascends for the same reason.
        for (int i = image; i >= 0; --i) {
            const int j = surface_table[i].skip_to_surface;
            if (j == 0) continue;
            surface_table[j].skip_to_surface = i;
            surface_table[i].skip_to_surface = 0;
        }
        return 0;
    }
    for (int i = 0; i <= image; ++i) {
        const int j = surface_table[i].skip_to_surface;
        if (j == 0) continue;
        surface_table[j].skip_to_surface = i;
        surface_table[i].skip_to_surface = 0;
    }
    return 0;
}

// fxrf and fyrf place the start on surface sr in units of its aperture radius; ax and ay place the
// aim point, in the same units, on a plane one radius from the vertex. On success the ray ends at
// surface 1 with its direction turned forward.
void trace_back_to_first_surface(RayRecord& ray, int sr, double fxrf, double fyrf, double ax,
                                 double ay)
{
    ++wide_angle_backward_traces;
    const std::uint8_t reversed = ray.reversed, check = ray.check_apertures;
    ray.optical_path = ray.chrom_path = 0;
    ray.surface = sr;
    ray.reversed = 0;
    ray.error = 0;
    ray.check_apertures = 0;
    ray.sub_surface = -1;
    ray.grin_state = 0;
    ray.rod_state = 0;
    // Run on each exit, so the caller's reversed and check_apertures values survive failed traces
    // too.
    auto finish = [&] {
        ray.reversed = reversed;
        ray.check_apertures = check;
        ray.grin_state = 0;
        ray.rod_state = 0;
    };
    int pos = 0;
    for (int i = 0; i < surface_order_count; ++i)
        if (surface_order_table[i] == sr) {
            pos = i;
            break;
        }
    // Each mirror or total reflection ahead of sr flips the sense of travel, so an odd number of
    // them starts the backward ray reversed.
    for (int i = 0; i < pos; ++i) {
        const SurfaceRecord& s = surface_table[surface_order_table[i]];
        if (s.medium_kind == kMediumMirror || s.total_internal_reflection) ray.reversed ^= 1;
    }
    // The ray starts in the medium of the nearest earlier surface that is not a total reflection.
    // With none found, sr itself supplies it.
    int m = sr;
    for (int i = pos - 1; i >= 0; --i)
        if (!surface_table[surface_order_table[i]].total_internal_reflection) {
            m = surface_order_table[i];
            break;
        }
    const SurfaceRecord& M = surface_table[m];
    const SurfaceRecord& R = surface_table[sr];
    ray.medium_index = ray.prev_medium_index = M.index_table;
    ray.medium_transmittance = ray.prev_medium_transmittance = transmittance_of(M);
    const double a = R.aperture_radius;
    const double px = fxrf * a, py = fyrf * a;
    SagPoint p;
    surface_sag_normal(R, px, py, p);
    if (p.outside) {
        fail_silently(ray, kRayMissed);
        finish();
        return;
    }
    ray.x = px;
    ray.y = py;
    ray.z = p.z;
    ray.normal_x = p.nx;
    ray.normal_y = p.ny;
    ray.normal_z = p.nz;
    ray.normal_len2 = 1;
    // The aim plane lies on the side of surface M. For radius 10, a start at the vertex, ax = 0.5
    // and M in front, the vector is (5, 0, -10), so ax is then the slope 0.5.
    const double zc = M.vertex_z > R.vertex_z ? a - p.z : -(p.z + a);
    double k = ax * a - px, l = ay * a - py, mm = zc;
    const double q = std::sqrt(k * k + l * l + mm * mm);
    if (q < kTiny) {
        fail_silently(ray, kRayMissed);
        finish();
        return;
    }
    ray.dir_k = k / q;
    ray.dir_l = l / q;
    ray.dir_m = mm / q;
    ray.cos_incidence = ray.dir_k * p.nx + ray.dir_l * p.ny + ray.dir_m * p.nz;
    // Must come before leave_surface_frames, while the point and direction are still in the frame
    // of sr.
    if (M.grin) enter_grin_medium_reverse(sr, ray, m);
    if (ray.error == 0) leave_surface_frames(sr, ray);
    while (ray.error == 0 && ray.surface > 1) {
        const int before = ray.surface;
        reverse_trace_step(ray);
        if (ray.error != 0) break;
        // A surface missing from the order table leaves the ray where it was: end there.
        if (ray.surface == before) {
            fail_silently(ray, kRayMissed);
            break;
        }
        leave_surface_frames(ray.surface, ray);
    }
    if (ray.error == 0) {
        ray.dir_k = -ray.dir_k;
        ray.dir_l = -ray.dir_l;
        ray.dir_m = -ray.dir_m;
    }
    finish();
}

void solve_wide_angle_direction(RayRecord& ray, double fxrf, double fyrf, double& ax, double& ay)
{
    DirectionMeasure m;
    m.a = field_angles();
    m.one_dimensional = wide_angle_cached_direction[0] == 0 && fxrf == 0 && meridional_symmetry;
    m.target_u = 0;
    m.target_v = m.one_dimensional
                     ? angle_from_components(wide_angle_cached_direction[1], wide_angle_cached_direction[2])
                     : m.a.target;
    newton_search(ray, m, false, fxrf, fyrf, ax, ay);
}

void solve_wide_angle_point(RayRecord& ray, double px, double py, double pz, double fxrf,
                            double fyrf, double& ax, double& ay)
{
    const double t0 = surface_table[0].thickness;
    const double e = t0 + lens.entrance_pupil_distance;
    PointMeasure m;
    // A very large distance to the entrance pupil would scale the point values to almost nothing,
    // so the object distance replaces it; a zero base leaves the values unscaled.
    const double base = std::fabs(e) > 9.9e7 ? std::fabs(t0) : std::fabs(e);
    m.g = base > kTiny ? 1 / base : 1;
    m.d = t0 - pz;
    m.target_u = m.g * px;
    m.target_v = m.g * py;
    // A tangent t changes by (1 + t * t) per radian, so this keeps the tolerance angular across
    // the field: at t = 1 it is twice kAngleTolerance.
    m.tol_u = (m.target_u * m.target_u + 1) * kAngleTolerance;
    m.tol_v = (m.target_v * m.target_v + 1) * kAngleTolerance;
    m.one_dimensional = px == 0 && fxrf == 0 && meridional_symmetry;
    newton_search(ray, m, true, fxrf, fyrf, ax, ay);
}

void start_wide_angle_infinite(RayRecord& ray)
{
    const double K0 = ray.dir_k, L0 = ray.dir_l, M0 = ray.dir_m;
    const bool recompute = reference_trace_running || aiming_cache_stale ||
                           !same3(wide_angle_cached_direction, K0, L0, M0);
    if (recompute) {
        // Must be stored before the search, because field_angles takes its target from the cache
        // and not from the ray, whose direction the backward traces overwrite.
        wide_angle_cached_direction[0] = K0;
        wide_angle_cached_direction[1] = L0;
        wide_angle_cached_direction[2] = M0;
    }
    double ax = 0, ay = 0;
    auto solve = [](RayRecord& r, double fx, double fy, double& x, double& y) {
        solve_wide_angle_direction(r, fx, fy, x, y);
    };
    if (!wide_angle_search(ray, recompute, solve, ax, ay)) return;
    media_of_object_space(ray);
    ray.step_length = ray.optical_path = ray.chrom_path = 0;
    ray.dir_k = K0;
    ray.dir_l = L0;
    ray.dir_m = M0;
    // Slides the start along the ray to the plane through the origin perpendicular to the field
    // direction, so rays of one field start with zero path on one plane wavefront. Direction (0,
    // 0.6, 0.8) at (0, 5, 0) gives w = -3 and the point (0, 3.2, -2.4).
    const double w = -(ray.x * K0 + ray.y * L0 + ray.z * M0);
    ray.x += w * K0;
    ray.y += w * L0;
    ray.z += w * M0;
}

void start_wide_angle_finite(RayRecord& ray, double px, double py, double pz)
{
    // The cache key is the ray's fbx, fby and fbz; px, py and pz reach the search through the
    // lambda instead.
    const bool recompute = reference_trace_running || aiming_cache_stale ||
                           !same3(wide_angle_cached_point, ray.fbx, ray.fby, ray.fbz);
    if (recompute) {
        wide_angle_cached_point[0] = ray.fbx;
        wide_angle_cached_point[1] = ray.fby;
        wide_angle_cached_point[2] = ray.fbz;
    }
    double ax = 0, ay = 0;
    auto solve = [px, py, pz](RayRecord& r, double fx, double fy, double& x, double& y) {
        solve_wide_angle_point(r, px, py, pz, fx, fy, x, y);
    };
    if (!wide_angle_search(ray, recompute, solve, ax, ay)) return;
    // Carries the solution along its line to the plane z = 0, where the direction is then rebuilt
    // from the object point itself instead of keeping the search's small remaining error.
    const double s = ray.z / ray.dir_m;
    ray.x -= s * ray.dir_k;
    ray.y -= s * ray.dir_l;
    ray.z = 0;
    const double c = inverse_object_distance;
    const double a0 = -c * px, sx = c * ray.x + a0, b0 = -c * py, sy = c * ray.y + b0;
    const double Q = std::sqrt(sx * sx + sy * sy + 1);
    // The path from the object point to the ray's start less that to the origin, in a form that
    // avoids subtracting two long distances and stays finite for c = 0. For c = 0.01, an axial
    // point and x = 10, it is 1 / (1 + 1.004988) = 0.49876, equal to 100.49876 - 100.
    ray.step_length = ((sx + a0) * ray.x + (sy + b0) * ray.y) / (std::sqrt(a0 * a0 + b0 * b0 + 1) + Q);
    ray.dir_m = 1 / Q;
    ray.dir_k = sx / Q;
    ray.dir_l = sy / Q;
    media_of_object_space(ray);
    const double* nobj = surface_table[0].index_table;
    ray.optical_path = nobj[ray.wavelength] * ray.step_length;
    ray.chrom_path = lens.wavelength_count > 2 ? (nobj[1] - nobj[2]) * ray.step_length : 0;
}

void start_ray_wide_angle(RayRecord& ray, const double* point)
{
    // A failed allocation returns before any link is turned, so this exit must not call
    // set_surface_order(1).
    if (set_surface_order(-1) != 0) {
        // Without the order table no backward trace can run: the ray ends here, and the
        // message has been shown once by the allocation.
        ray.error = kNoMemory;
        if (ray.trace_mode != kModePoints) ray.res_x = ray.res_y = ray.res_z = ray.res_u = ray.res_v = ray.res_w = 0;
        return;
    }
    if (point)
        start_wide_angle_finite(ray, point[0], point[1], point[2]);
    else
        start_wide_angle_infinite(ray);
    // Reached after failed searches as well, since both starts report failure through ray.error
    // and return here.
    set_surface_order(1);
}

}  // namespace vr
