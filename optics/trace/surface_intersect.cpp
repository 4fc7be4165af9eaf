// The per-surface core of the real trace: frame entry, intersection (closed form for planes,
// spheres, conics and cylinders; Newton iteration along the ray otherwise, with a bracketing
// search when a solution is blocked or the iteration fails), the aperture tests, the optical
// path, and the deviation by surface kind.
#include <cmath>

#include "optics/trace/surface_intersect_kernel.h"
#include "optics/trace/trace_internal.h"

namespace vr {

namespace {

// Everything that placing the ray on a surface changes, except the error code, which callers clear
// themselves after a restore. The direction is absent because placement does not turn the ray.
// save_point fills the fields by position, so their order here must match its list.
struct Saved {
    double x, y, z, t, nx, ny, nz, len2, g;
};

Saved save_point(const RayRecord& r)
{
    return {r.x, r.y, r.z, r.step_length, r.normal_x, r.normal_y, r.normal_z, r.normal_len2,
            r.cos_incidence};
}

void restore_point(RayRecord& r, const Saved& s)
{
    r.x = s.x;
    r.y = s.y;
    r.z = s.z;
    r.step_length = s.t;
    r.normal_x = s.nx;
    r.normal_y = s.ny;
    r.normal_z = s.nz;
    r.normal_len2 = s.len2;
    r.cos_incidence = s.g;
}

// Moves the position only. step_length is not touched, so each caller keeps its own running total
// in step with the moves.
void move_ray(RayRecord& r, double t)
{
    r.x += t * r.dir_k;
    r.y += t * r.dir_l;
    r.z += t * r.dir_m;
}

bool blocked_outside_radius(const SurfaceRecord& s, const RayRecord& r)
{
    // The limit carries a relative slack of one part in a million, so that rounding does not
    // reject a ray on the rim: a radius of 10 admits heights up to 10.00001. Squares are compared
    // to avoid a root.
    double ap = s.aperture_radius * 1.000001;
    return s.aperture_checked && r.x * r.x + r.y * r.y > ap * ap;
}

// Inside the domain of the conic base of the iteration.
bool in_base_domain(const SurfaceRecord& s, double x, double y, double c, double c_other,
                    double kc)
{
    // A spline's domain ends at its last tabulated height; with no spline record or no points
    // there is no limit.
    if (s.shape_code == kShapeSpline) {
        const SplineRecord* sp = s.spline;
        if (!sp || sp->point_count < 1) return true;
        return std::sqrt(x * x + y * y) <= sp->heights[sp->point_count - 1];
    }
    if (s.shape_code == kShapeToroidalAsphere) {
        int kind = s.asphere ? s.asphere->kind : 0;
        if (kind >= 7 && kind <= 100) return true;
        double xx = x * x, yy = y * y;
        // The squares are taken along axes turned by 45 degrees: x = 3, y = 1 gives xx = 2 and yy
        // = 8, whose sum is still x * x + y * y = 10.
        if (kind == kAsphereGeneral) {
            xx = (x - y) * (x - y) / 2;
            yy = (x + y) * (x + y) / 2;
        }
        return 1 - ((1 + s.conic_x) * c_other * c_other * xx + (1 + s.conic) * c * c * yy) > 0;
    }
    // A cylinder is limited only across its curved direction, y for kind 1 and x for kind 2. The
    // expression is the radicand of the conic sag, 1 - (1 + k) c^2 rho^2, so a sphere with c = 0.1
    // is left once rho reaches about 10.
    double rho2 = s.toric_kind == 1 ? y * y : (s.toric_kind == 2 ? x * x : x * x + y * y);
    return 1 - rho2 * (c * c + kc * c) > 0;
}

// f(t) = z + t M - sag(x + t K, y + t L) from the ray's present position; false outside.
bool crossing_value(const SurfaceRecord& s, const RayRecord& r, double t, double& f,
                    SagPoint& p)
{
    // The ray itself is not moved: p describes the surface under the trial point, so callers can
    // probe many values of t from one fixed position.
    surface_sag_normal(s, r.x + t * r.dir_k, r.y + t * r.dir_l, p);
    if (p.outside) return false;
    f = r.z + t * r.dir_m - p.z;
    return true;
}

// Moves an end of the interval into the surface's domain by scaling it; false when no scale of
// the four series lands inside.
bool scale_into_domain(const SurfaceRecord& s, const RayRecord& r, double& t)
{
    SagPoint p;
    double f;
    if (crossing_value(s, r, t, f, p)) return true;
    // Try j of a series multiplies the value it left by factor^j: the steps grow as the series
    // goes on.
    static const double factors[4] = {0.625, 1.6, -0.625, -1.6};
    for (double factor : factors) {
        // The first try of each series repeats t itself, as power starts at 1. With t = 10 and
        // factor 0.625 the tries run 10, 6.25, 2.44; the negative factors also reach the other
        // side of the start. A t of 0 stays 0 throughout. t is written only on success.
        double v = t, power = 1;
        for (int j = 0; j < 50; ++j) {
            v *= power;
            if (crossing_value(s, r, v, f, p)) {
                t = v;
                return true;
            }
            power *= factor;
        }
    }
    return false;
}

// Searches another crossing in [lo, hi] from the restored position; true when found (the ray
// is then on the surface with its unit normal).
bool search_crossing(int surface, RayRecord& ray, double lo, double hi)
{
    // bracket_surface_crossing refuses an empty interval, so equal ends are opened slightly first.
    if (lo == hi) hi += 5e-9;
    if (!bracket_surface_crossing(surface, ray, lo, hi)) return false;
    if (refine_surface_crossing(surface, ray, lo, hi, 1e-9) != 0) return false;
    // Clears the miss a failed iteration may have left. The search measures from the ray's unmoved
    // position, so the move comes last and step_length is the whole step from there.
    ray.error = 0;
    move_ray(ray, ray.step_length);
    return true;
}

}  // namespace

// Newton iteration from a starting point the caller has already moved to, with that move in
// step_length; the result is the total step from the original position. A failure is only stored
// in ray.error, not reported, because place_on_surface may still find another crossing.
void intersect_general_surface(int surface, RayRecord& ray, double c, double c_other, double kc)
{
    const SurfaceRecord& s = surface_table[surface];
    double t = ray.step_length;
    double last = 0;
    int steps = 0, backoffs = 0;
    SagPoint p;
    double nx = 0, ny = 0;
    for (;;) {
        if (!in_base_domain(s, ray.x, ray.y, c, c_other, kc)) {
            // Before the first step there is nothing to undo, so a start outside the domain is a
            // miss. Later the last step is taken back a tenth of its remainder at a time: a step
            // of 10 shrinks to 9, then 8.1. The limit of 50 retreats covers the whole iteration,
            // not one step.
            if (steps == 0 || ++backoffs > 50) {
                ray.step_length = t;
                ray.error = kRayMissed;
                return;
            }
            move_ray(ray, -0.1 * last);
            t -= 0.1 * last;
            last *= 0.9;
            continue;
        }
        surface_sag_normal(s, ray.x, ray.y, p);
        // Scaled to a z component of 1, the normal is (-dsag/dx, -dsag/dy, 1), so its product with
        // the direction is exactly the rate at which the ray's height above the surface changes
        // along t.
        nx = p.nx / p.nz;
        ny = p.ny / p.nz;
        ray.normal_x = nx;
        ray.normal_y = ny;
        ray.normal_z = 1;
        double g = nx * ray.dir_k + ny * ray.dir_l + ray.dir_m;
        ray.cos_incidence = g;
        // A Fresnel surface needs only the slope of its profile here: the point stays on the base
        // surface found in closed form, and no Newton step is taken.
        if (s.fresnel) {
            ray.normal_len2 = nx * nx + ny * ny + 1;
            ray.step_length = t;
            return;
        }
        // The ray runs almost along the surface, and dividing by g would throw it far away.
        if (std::fabs(g) < 1e-9) {
            ray.step_length = t;
            ray.error = kRayMissed;
            return;
        }
        // With the sag at 0.5, the ray at z = 0.3 and g = 0.8, the step is 0.25.
        double dt = (p.z - ray.z) / g;
        move_ray(ray, dt);
        t += dt;
        last = dt;
        ++steps;
        // Tested after the move and before the step limit, so convergence on the hundredth step
        // still counts. The normal belongs to the point before this last, tiny move. It is not a
        // unit vector, so its squared length is kept for the refraction to divide by.
        if (std::fabs(dt) < 1e-9) {
            ray.normal_len2 = nx * nx + ny * ny + 1;
            ray.step_length = t;
            return;
        }
        if (steps >= 100) {
            ray.step_length = t;
            ray.error = kRayMissed;
            return;
        }
    }
}

// Widens the interval until the ray's height above the surface has opposite signs at its ends;
// returns 1 then, else 0. The ray is left alone, but t_lo and t_hi may have changed even on
// failure.
int bracket_surface_crossing(int surface, RayRecord& ray, double& t_lo, double& t_hi)
{
    const SurfaceRecord& s = surface_table[surface];
    if (t_lo == t_hi) return 0;
    if (!scale_into_domain(s, ray, t_lo) || !scale_into_domain(s, ray, t_hi)) return 0;
    SagPoint p;
    for (int round = 0; round < 50; ++round) {
        double f_lo, f_hi;
        if (!crossing_value(s, ray, t_lo, f_lo, p) || !crossing_value(s, ray, t_hi, f_hi, p))
            return 0;
        if (f_lo * f_hi < 0) return 1;
        // The end with the smaller height is taken to be nearer the crossing and is pushed
        // outward, away from the other end.
        bool move_hi = std::fabs(f_hi) <= std::fabs(f_lo);
        double& end = move_hi ? t_hi : t_lo;
        double other = move_hi ? t_lo : t_hi;
        double factor = 1.6;
        double f;
        // From the interval 1 to 2, the upper end goes to 2 + 1.6 = 3.6. If that lies outside the
        // domain the factor shrinks to 1 and the try is 3, and so on. Should no try land inside,
        // the test at the top of the next round ends the search.
        double v = end + factor * (end - other);
        for (int retry = 0; retry < 15 && !crossing_value(s, ray, v, f, p); ++retry) {
            factor *= 0.625;
            v = end + factor * (end - other);
        }
        end = v;
    }
    return 0;
}

// Finds the crossing inside a bracket by steps of f / df guarded by bisection. Returns 0 with the
// step and unit normal stored, or kRayMissed with step_length at 0. The ray is not moved; the
// caller does that.
int refine_surface_crossing(int surface, RayRecord& ray, double t_lo, double t_hi,
                            double tolerance)
{
    const SurfaceRecord& s = surface_table[surface];
    SagPoint p;
    double f_lo, f_hi;
    ray.step_length = 0;
    if (!crossing_value(s, ray, t_lo, f_lo, p) || !crossing_value(s, ray, t_hi, f_hi, p))
        return kRayMissed;
    double t;
    // An end lying exactly on the surface is the answer, and has no sign to bracket with.
    if (f_lo == 0 || f_hi == 0) {
        t = f_lo == 0 ? t_lo : t_hi;
    } else {
        if ((f_lo > 0) == (f_hi > 0)) return kRayMissed;
        // Keep a at the negative end and b at the positive end.
        double a = f_lo < 0 ? t_lo : t_hi;
        double b = f_lo < 0 ? t_hi : t_lo;
        t = 0.5 * (t_lo + t_hi);
        // prev is the step before the latest one; the first test measures against the full
        // interval.
        double prev = std::fabs(t_hi - t_lo);
        double step = prev;
        double f;
        if (!crossing_value(s, ray, t, f, p)) return kRayMissed;
        double df = p.nx * ray.dir_k + p.ny * ray.dir_l + p.nz * ray.dir_m;
        bool done = false;
        for (int i = 0; i < 100 && !done; ++i) {
            double old = t;
            // Positive when t - f / df falls outside a..b. With a = 1, b = 3, t = 2, f = 1.5 and
            // df = 1 the product is -2.5 * -0.5 = 1.25, and the step would indeed land at 0.5. The
            // second test below bisects when the step would not at least halve the one before
            // last.
            bool newton_leaves = ((t - b) * df - f) * ((t - a) * df - f) > 0;
            // A bisection is measured from the negative end: it has converged when the half
            // width no longer moves off that end. (From the midpoint, the first bisection gives
            // the same point again, which is no sign of convergence.)
            if (newton_leaves || std::fabs(2 * f) > std::fabs(prev * df)) {
                prev = step;
                step = 0.5 * (b - a);
                t = a + step;
                if (t == a) done = true;
            } else {
                prev = step;
                step = f / df;
                t -= step;
                if (t == old) done = true;
            }
            if (std::fabs(step) < tolerance) done = true;
            if (!crossing_value(s, ray, t, f, p)) return kRayMissed;
            df = p.nx * ray.dir_k + p.ny * ray.dir_l + p.nz * ray.dir_m;
            // Replacing the end of the same sign keeps the crossing between a and b.
            if (f < 0)
                a = t;
            else
                b = t;
        }
        if (!done) return kRayMissed;
    }
    // Evaluated again because p may belong to another point: when the lower end was the exact
    // crossing, p still describes the upper one.
    if (!crossing_value(s, ray, t, f_lo, p)) return kRayMissed;
    ray.step_length = t;
    ray.normal_x = p.nx;
    ray.normal_y = p.ny;
    ray.normal_z = p.nz;
    ray.normal_len2 = 1;
    ray.cos_incidence = p.nx * ray.dir_k + p.ny * ray.dir_l + p.nz * ray.dir_m;
    return 0;
}

// Moves the ray from its present point to the surface and leaves the step, normal, squared normal
// length and cosine for the deviation. False means a miss, with ray.error set. The direction must
// be a unit vector, and ray.error must be clear on entry, since the iteration's outcome is read
// from it.
bool place_on_surface(int surface, RayRecord& ray, bool backward)
{
    const SurfaceRecord& s = surface_table[surface];
    // Forward rays report closed-form failures; backward rays store them silently.
    auto fail = [&](int message) {
        if (backward)
            ray.error = message;
        else
            ray_fail(ray, message);
        return false;
    };
    // 4. Intersection parameters.
    double c, kc;
    if (s.toric_kind == 2) {
        c = s.curvature_x;
        kc = s.conic_x * c;
    } else {
        c = s.curvature;
        kc = s.conic * c;
    }
    // With kc = -c the base is the paraboloid z = c rho^2 / 2, which has no outer limit: c = 0.02
    // at height 10 gives z = 1.
    if (s.shape_code == kShapeSpline) kc = -c;
    double real_c = c, real_kc = kc;
    // The closed form meets the Fresnel base, while the profile's own values return before the
    // iteration, which tests its domain with them.
    if (s.fresnel) {
        c = s.fresnel_curvature;
        kc = s.fresnel_conic * s.fresnel_curvature;
    }
    double c_other = s.toric_kind == 2 ? s.curvature : s.curvature_x;
    // Taken before any move, so that a second search can start from the same point.
    const Saved before = save_point(ray);
    double K = ray.dir_k, L = ray.dir_l, M = ray.dir_m;
    double x = ray.x, y = ray.y, z = ray.z;
    bool closed_quadric = false;  // a closed-form conic or cylinder with c != 0
    bool iterate = s.asphere || s.fresnel || s.spline;
    double t = 0;
    enum { kPlane, kConic, kCylinderY, kCylinderX, kNone } form = kNone;
    bool symmetric = s.toric_kind == 0 && s.shape_code != kShapeToroidalAsphere;
    // The root: the nearer crossing for a forward ray, the other after an odd number of
    // reflections or with ASI; a backward ray takes the opposite.
    bool flip = c == 0 ? ray.reversed != 0 : (ray.reversed != 0) != (s.alternate_intersection != 0);
    if (backward) flip = !flip;
    double A = 0, B = 0, C = 0;
    kernel::ConicRoot<kernel::Scalar> root{};
    bool have_root = false;
    if (symmetric) {
        if (c == 0) {
            if ((!s.asphere || s.fresnel) && !s.spline) {
                form = kPlane;
                // A ray nearly parallel to the plane misses it unless it already lies in it, in
                // which case the step stays 0.
                if (std::fabs(M) >= 1e-8) {
                    t = -z / M;
                } else if (backward || std::fabs(z) >= 1e-16) {
                    ray.error = kRayMissed;  // never printed
                    return false;
                }
                ray.cos_incidence = M;
            } else {
                // With no closed form to start from, the iteration begins at the ray's closest
                // approach to the vertex.
                t = -(x * K + y * L + z * M);
                iterate = true;
            }
        } else {
            form = kConic;
            kernel::conic_coefficients<kernel::Scalar>(c, kc, x, y, z, K, L, M, A, B, C);
            root = kernel::conic_root<kernel::Scalar>(A, B, C, flip);
            // For a spline the base is only a starting guess, so missing it is no failure: the
            // iteration starts from the vertex plane instead, and form is cleared so that no conic
            // normal is made.
            if (root.disc < kernel::kMissLimit) {
                if (s.shape_code != kShapeSpline) return fail(kRayMissed);
                t = -z / M;
                iterate = true;
                form = kNone;
            } else {
                have_root = true;
                closed_quadric = true;
            }
        }
    } else if (c_other == 0 && s.shape_code != kShapeToroidalAsphere) {
        // Kind 1 is curved in y and straight along x, so x drops out of the quadratic. The factor
        // 1 - K * K stands for L * L + M * M, which holds only for a unit direction.
        if (s.toric_kind == 1) {
            form = kCylinderY;
            A = c * (1 - K * K) + kc * M * M;
            B = M - c * (y * L + z * M) - kc * z * M;
            C = c * (y * y + z * z) + kc * z * z - 2 * z;
        } else {
            form = kCylinderX;
            A = c * (1 - L * L) + kc * M * M;
            B = M - c * (x * K + z * M) - kc * z * M;
            C = c * (x * x + z * z) + kc * z * z - 2 * z;
        }
        root = kernel::conic_root<kernel::Scalar>(A, B, C, flip);
        if (root.disc < kernel::kMissLimit) return fail(kRayMissed);
        have_root = true;
        closed_quadric = c != 0;
    } else {
        t = -(x * K + y * L + z * M);
        iterate = true;
    }
    if (have_root) {
        if (!kernel::conic_step(root, A, B, &t)) return fail(kRayMissed);
        // The signed root equals the product of the direction and the unnormalised normal at the
        // crossing, so it need not be computed again.
        ray.cos_incidence = root.s;
    }
    move_ray(ray, t);
    ray.step_length = t;
    if (lens.extended_aperture_flag && closed_quadric && !backward) {
        bool limited = s.special_aperture_count > 0 || s.aperture_radius > 0;
        double zz = ray.z;
        // Rejects points past the equator, such as z > 10 on a sphere with c = 0.1, but only on a
        // surface with an aperture. The other tests reject the second sheet of a hyperboloid: with
        // c = 0.1 and kc = -0.2 it starts at z = 2 / (c + kc) = -20, behind the vertex.
        if ((limited && (c + kc) * zz > 1) ||
            (kc != 0 && ((c < 0 && c + kc > 0 && zz - 1e-8 > 0) ||
                         (c > 0 && c + kc < 0 && zz + 1e-8 < 0))))
            return fail(kRayMissed);
    }
    // 6. The closed form's normal.
    if (form == kPlane && !s.fresnel) {
        ray.normal_x = 0;
        ray.normal_y = 0;
        ray.normal_z = 1;
        ray.normal_len2 = 1;
    } else if (form != kNone && form != kPlane && !s.fresnel) {
        // The gradient of the quadric, with no component along a cylinder's straight direction.
        // With kc = 0 its length is 1 by the surface equation: c = 0.1 at (6, 0, 2) gives (-0.6,
        // 0, 0.8). Storing an exact 1 lets the refraction skip its division.
        ray.normal_x = form == kCylinderY ? 0 : -c * ray.x;
        ray.normal_y = form == kCylinderX ? 0 : -c * ray.y;
        ray.normal_z = 1 - c * ray.z - kc * ray.z;
        ray.normal_len2 = kc != 0 ? ray.normal_x * ray.normal_x + ray.normal_y * ray.normal_y +
                                        ray.normal_z * ray.normal_z
                                  : 1;
    }
    if (s.fresnel) {
        c = real_c;
        kc = real_kc;
    }
    if (!iterate) return true;
    // 7. Iteration, and a search for another crossing when blocked or failed.
    intersect_general_surface(surface, ray, c, c_other, kc);
    bool failed = ray.error == kRayMissed;
    int blocked = 0;  // 1 outside the radius, 2 by a special aperture
    if (!failed) {
        if (blocked_outside_radius(s, ray))
            blocked = 1;
        else if (s.special_aperture_count > 0 &&
                 classify_special_apertures(surface, ray.x, ray.y) != 0)
            blocked = 2;
    }
    if (!failed && !blocked) return true;
    // The blocked crossing is kept in case the search finds nothing better.
    Saved solution = save_point(ray);
    double t1 = std::fabs(ray.step_length);
    restore_point(ray, before);
    ray.step_length = 0;
    double lo, hi;
    // A crossing outside the radius sends the search to the first half of the path, one stopped by
    // a special aperture to beyond it: for a step of 10, up to 5, or from 15 to 25. After a failed
    // iteration it looks between the start and the closest approach to the vertex. Bracketing may
    // widen these intervals.
    if (blocked == 1) {
        lo = 1e-8;
        hi = 0.5 * t1;
    } else if (blocked == 2) {
        lo = 1.5 * t1;
        hi = 2.5 * t1;
    } else {
        double d = -(x * K + y * L + z * M);
        lo = d >= 0 ? 1e-8 : d;
        hi = d >= 0 ? d : -1e-8;
    }
    if (search_crossing(surface, ray, lo, hi)) return true;
    if (!blocked) return fail(kRayMissed);
    // The blocked solution stands; the aperture test rejects it where apertures are checked.
    restore_point(ray, solution);
    ray.error = 0;
    return true;
}

// One full step of the ray through a surface. Failures are left in ray.error, and the ray then
// keeps the state it had reached.
void intersect_and_deviate(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    // 1. Into the surface's own frame.
    if (ray.grin_state == 0 && s.coordinates) {
        if (s.global_link) leave_coordinate_frame(*s.global_link, ray, false);
        enter_coordinate_frame(*s.coordinates, ray, false);
    }
    if (ray.trace_mode == kModePoints) ray.res_u = ray.res_w = 0;
    // 3. Inside a gradient-index medium the integration carries the ray to the surface.
    if (ray.grin_state != 0) {
        // The integration may change the direction flag, so the earlier value is kept: the state
        // becomes -2 only when the flag is unchanged and this surface has no gradient medium of
        // its own.
        std::uint8_t reversed = ray.reversed;
        trace_grin_medium(surface, ray);
        if (!s.grin && ray.reversed == reversed) ray.grin_state = -2;
        if (ray.error && grin_take_silent_failure()) ray_fail(ray, ray.error);
        return;
    }
    // Read now because placement overwrites step_length.
    double start_offset = ray.step_length;
    if (!place_on_surface(surface, ray, false)) return;
    if (ray.rod_state != 0) return;
    // 8. Path and apertures.
    ray.prev_medium_index = ray.medium_index;
    ray.prev_medium_transmittance = ray.medium_transmittance;
    // Copied before the start offset is added below, so the offset does not enter the path twice.
    // A step of 10 in index 1.5 adds 15.
    double step = ray.step_length;
    const double* n = ray.medium_index;
    ray.optical_path += n[ray.wavelength] * step;
    if (lens.wavelength_count >= 3) ray.chrom_path += (n[1] - n[2]) * step;
    // The start leaves the path from the object point to surface 1's vertex plane in
    // step_length; the optical path already holds it.
    if (surface == 1) ray.step_length += start_offset;
    if (ray.check_apertures) {
        if (blocked_outside_radius(s, ray)) {
            ray_fail(ray, kRayOutsideAperture);
            return;
        }
        if (s.special_aperture_count > 0) {
            int k = classify_special_apertures(surface, ray.x, ray.y);
            if (k == 4) {
                ray_fail(ray, kRayOutsideAperture);
                return;
            }
            if (k == 2) {
                ray_fail(ray, kRayObscured);
                return;
            }
            // The ray passes on with its direction and medium unchanged.
            if (k == 1) {
                ray.deviation = 0;
                return;
            }
        }
    }
    // The image surface ends the trace, so nothing is bent there.
    if (surface < lens.image_surface) deviate_by_surface_kind(surface, ray);
}

// The first matching kind wins, so a grating spacing takes precedence over the rest. False tells
// the caller to refract or reflect as usual.
bool deviate_special_surface(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    if (s.grating_spacing != 0)
        deviate_grating(surface, ray);
    else if (s.diffractive)
        deviate_diffractive(surface, ray);
    else if (s.hologram)
        deviate_hologram(surface, ray);
    else if (s.perfect_lens)
        deviate_perfect_lens(surface, ray);
    else
        return false;
    return true;
}

void deviate_by_surface_kind(int surface, RayRecord& ray)
{
    if (surface_table[surface].grin)
        enter_grin_medium(surface, ray);
    else if (!deviate_special_surface(surface, ray))
        refract_or_reflect(surface, ray);
}

namespace {

// Sets the direction and deviation only; the medium is the caller's business.
void take_refraction(RayRecord& ray, const kernel::Refraction<kernel::Scalar>& r)
{
    ray.dir_k = r.k;
    ray.dir_l = r.l;
    ray.dir_m = r.m;
    ray.deviation = r.gamma;
}

kernel::Refraction<kernel::Scalar> refraction_of(const RayRecord& ray, double mu)
{
    return kernel::refraction<kernel::Scalar>(ray.cos_incidence, ray.normal_len2, mu, ray.dir_k, ray.dir_l,
                                              ray.dir_m, ray.normal_x, ray.normal_y, ray.normal_z,
                                              ray.normal_len2 != 1.0);
}

}  // namespace

// On total reflection the ray is left as it was and false is returned. On success neither the
// medium nor the length of the direction is adjusted here.
bool refract_at_normal(RayRecord& ray, double n_in, double n_out, double limit)
{
    const kernel::Refraction<kernel::Scalar> r = refraction_of(ray, n_in / n_out);
    if (!kernel::refracts<kernel::Scalar>(r.radicand, limit)) return false;
    take_refraction(ray, r);
    return true;
}

void refract_or_reflect(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    if (s.medium_kind != kMediumMirror) {
        double n = ray.prev_medium_index[ray.wavelength];
        double n2 = surface_index(s, ray);
        // Equal indices at this wavelength do not bend the ray, yet the tables still change, as
        // the two media may differ at other wavelengths.
        if (n2 == n) {
            ray.medium_index = s.index_table;
            ray.medium_transmittance = surface_transmittance(s);
            ray.deviation = 0;
            return;
        }
        // At n = 1.5, n2 = 1, g = 0.6 and a unit normal the radicand is (0.36 - 1) * 2.25 + 1 =
        // -0.44, so the ray is totally reflected.
        const kernel::Refraction<kernel::Scalar> r = refraction_of(ray, n / n2);
        if (kernel::refracts<kernel::Scalar>(r.radicand, kernel::kGeneralRefractionLimit)) {
            // A surface declared to work by total internal reflection treats a ray that would
            // refract as a failure.
            if (s.total_internal_reflection) {
                ray_fail(ray, kRayTirSurfaceRefracts);
                return;
            }
            take_refraction(ray, r);
            ray.medium_index = s.index_table;
            ray.medium_transmittance = surface_transmittance(s);
            // Removes rounding drift, since later crossings rely on a unit direction.
            renormalise_direction(ray);
            return;
        }
        if (!s.total_internal_reflection) {
            ray_fail(ray, kRayTotalReflection);
            return;
        }
    }
    // Reached by mirrors and by totally reflected rays on surfaces that allow it; this function
    // leaves their medium tables as they are.
    reflect_at_normal(ray);
    renormalise_direction(ray);
}

}  // namespace vr
