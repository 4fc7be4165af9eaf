// Partial derivatives of the image point by the pupil (and, for the reference ray, the field)
// coordinates, by finite differences of neighbouring rays: the general-trace counterpart of the
// fast conic path's differential rays.
#include <cmath>

#include "optics/trace/general_lanes.h"
#include "optics/trace/trace_internal.h"

namespace vr {

namespace {

// A step of 1e-6 with the sign of `sign_of`, as the difference that survives rounding at v.
double surviving_step(double v, double sign_of)
{
    double d = sign_of < 0 ? -1e-6 : 1e-6;
    // The sum is rounded to a representable number, so the difference is the step really taken and
    // the later division by it adds no error. Simplifying the expression to d would lose this.
    return (d + v) - v;
}

void start_neighbour(RayRecord& n, const RayRecord& ray, double fbx, double fby, double fxrf,
                     double fyrf, const RayRecord* reference)
{
    n.fbx = fbx;
    n.fby = fby;
    n.fbz = ray.fbz;
    n.fxrf = fxrf;
    n.fyrf = fyrf;
    n.aim_fxrf = ray.aim_fxrf;
    n.aim_fyrf = ray.aim_fyrf;
    n.wavelength = ray.wavelength;
    n.trace_mode = ray.trace_mode;
    // Comes last because it starts the ray from the fields set above. Wavelength, mode and aim
    // come from the original ray, so only the object or pupil coordinates differ.
    start_ray(n, reference);
}

// The two neighbours in the pupil, started one after the other and traced together (the trace
// reads nothing the next start changes, so the results are those of one after the other).
void trace_neighbour_pair(RayRecord& a, RayRecord& b, const RayRecord& ray, double ax, double ay,
                          double bx, double by, const RayRecord* reference)
{
    start_neighbour(a, ray, ray.fbx, ray.fby, ax, ay, reference);
    start_neighbour(b, ray, ray.fbx, ray.fby, bx, by, reference);
    RayRecord* pair[2] = {&a, &b};
    trace_started_rays_to_image(pair, 2);
}

void trace_neighbour(RayRecord& n, const RayRecord& ray, double fbx, double fby, double fxrf,
                     double fyrf, const RayRecord* reference)
{
    n.fbx = fbx;
    n.fby = fby;
    n.fbz = ray.fbz;
    n.fxrf = fxrf;
    n.fyrf = fyrf;
    n.aim_fxrf = ray.aim_fxrf;
    n.aim_fyrf = ray.aim_fyrf;
    n.wavelength = ray.wavelength;
    n.trace_mode = ray.trace_mode;
    start_ray(n, reference);
    while (n.error == 0 && n.surface < lens.image_surface) trace_to_next_surface(n);
}

double focus_distance(double r, double dpos, double dz, double q)
{
    // Distance along z at which the neighbour meets the ray in one section. An offset of 1e-6
    // closing at 1e-8 per unit length gives 100; parallel rays give 0 instead of dividing by zero.
    return std::fabs(q) <= 1e-40 ? 0 : (dpos - dz * r) / q;
}

void afocal_vergence(double& f, double z, double T)
{
    double dist = T + z + f;
    // T + z + f measures from the surface before the image. A distance of 500 with lens_units 1
    // becomes 2; a vanishing distance leaves f as it was.
    if (std::fabs(dist) > 1e-40) f = 1000 / (dist * lens.lens_units);
}

}  // namespace

void ray_partials(RayRecord& ray, const RayRecord* reference)
{
    bool wide = lens.wide_angle_flag && aiming_valid && lens.reference_surface >= 2;
    // The step points away from the axis, following the sign of the aimed pupil coordinate, or of
    // the object fraction when that coordinate is zero.
    double du = surviving_step(ray.fxrf,
                               std::fabs(ray.aim_fxrf) < 1e-40 ? ray.fbx : ray.aim_fxrf);
    double dv = surviving_step(ray.fyrf,
                               std::fabs(ray.aim_fyrf) < 1e-40 ? ray.fby : ray.aim_fyrf);
    RayRecord A{}, B{};
    double p0x = 0, p0y = 0;
    if (wide) {
        trace_neighbour(A, ray, ray.fbx, ray.fby, ray.aim_fxrf, ray.aim_fyrf, reference);
        // A is used again for the next pair, so the results of the base ray have to be saved
        // first.
        p0x = A.res_x;
        p0y = A.res_u;
        trace_neighbour_pair(A, B, ray, ray.aim_fxrf + du, ray.aim_fyrf, ray.aim_fxrf,
                             ray.aim_fyrf + dv, reference);
    } else {
        trace_neighbour_pair(A, B, ray, ray.fxrf + du, ray.fyrf, ray.fxrf, ray.fyrf + dv,
                             reference);
    }
    double su = 1 / du, sv = 1 / dv;
    if (wide) {
        // For wide-angle rays the derivatives are taken by the change of the traced results res_x
        // and res_u, not by the aim step. A change too small to divide by keeps the plain step.
        double ex = A.res_x - p0x, ey = B.res_u - p0y;
        if (std::fabs(ex) >= 1e-40) su = 1 / ex;
        if (std::fabs(ey) >= 1e-40) sv = 1 / ey;
    }
    double x = ray.x, y = ray.y, z = ray.z, K = ray.dir_k, L = ray.dir_l, M = ray.dir_m;
    // With du = 1e-6, an image shift of 2e-5 gives a derivative of 20.
    double rx = (A.x - x) * su, ry = (A.y - y) * su;
    double rz = (B.x - x) * sv, ru = (B.y - y) * sv;
    double r = K / M;
    double rv = focus_distance(r, A.x - x, A.z - z, (r * A.dir_m - A.dir_k) / M);
    r = L / M;
    double rw = focus_distance(r, B.y - y, B.z - z, (r * B.dir_m - B.dir_l) / M);
    if (lens.afocal) {
        double T = surface_table[lens.image_surface - 1].thickness;
        afocal_vergence(rv, z, T);
        afocal_vergence(rw, z, T);
    }
    ray.res_x = rx;
    ray.res_y = ry;
    ray.res_z = rz;
    ray.res_u = ru;
    ray.res_v = rv;
    ray.res_w = rw;
    if (ray.trace_mode != kModeReference) return;

    double* d1 = differential_rays[1];
    double* d0 = differential_rays[0];
    const double a_vals[6] = {rx, ry, (A.z - z) * su, (A.dir_k - K) * su, (A.dir_l - L) * su,
                              (A.dir_m - M) * su};
    const double b_vals[6] = {rz, ru, (B.z - z) * sv, (B.dir_k - K) * sv, (B.dir_l - L) * sv,
                              (B.dir_m - M) * sv};
    // Row 1 takes the derivatives by fxrf and row 0 those by fyrf, the order the differential rays
    // are stored in.
    for (int i = 0; i < 6; ++i) {
        d1[i] = a_vals[i];
        d0[i] = b_vals[i];
    }
    double fbx = ray.fbx, fby = ray.fby;
    double t0 = surface_table[0].thickness;
    double ang = lens.field_angle, obh = lens.object_height;
    bool infinite = t0 >= 1e8;
    bool replaced = wide && M > 0;
    if (replaced) {
        // The field neighbours start without aiming, from the pupil point found by the base ray.
        // The flag is shared, so it has to be set again after the loop.
        aiming_valid = 0;
        if (infinite && obh != 0) {
            // Turns a fraction of the field angle into a fraction of the object height. With ang =
            // 0.1, fbx = 0.5 and obh = -tan(0.1) * t0 the result is 0.499.
            fbx = -std::tan(ang * ray.fbx) * t0 / obh;
            fby = -std::tan(ang * ray.fby) * t0 / obh;
        }
    }
    double px = replaced ? p0x : (wide ? ray.aim_fxrf : ray.fxrf);
    double py = replaced ? p0y : (wide ? ray.aim_fyrf : ray.fyrf);
    for (int axis = 0; axis < 2; ++axis) {
        double base = axis == 0 ? fbx : fby;
        double delta = surviving_step(base, base);
        RayRecord nb{};
        for (int i = 0; i < 31; ++i) {
            trace_neighbour(nb, ray, axis == 0 ? fbx + delta : fbx, axis == 0 ? fby : fby + delta,
                            px, py, reference);
            double dot = nb.dir_k * K + nb.dir_l * L + nb.dir_m * M;
            // Rounding can push the product of two unit vectors just past 1, where acos would
            // return NaN.
            dot = std::fmax(-1.0, std::fmin(1.0, dot));
            if (std::acos(dot) >= 1e-7) break;
            // The step grows tenfold until the direction turns by at least 1e-7 radians. It is not
            // enlarged after the last try, so delta stays the step that nb was traced with.
            if (i < 30) delta *= 10;
        }
        double scale = 1 / delta;
        // Here the coordinate is still a fraction of the angle, so the step is converted to the
        // matching change of tan(ang * base) / tan(ang). A zero field angle makes the bracket
        // vanish and the derivatives 0.
        if (wide && infinite && !replaced) {
            double cot = std::fabs(ang) < 1e-40 ? 1 : 1 / std::tan(ang);
            double bracket = (std::tan(ang * (base + delta)) - std::tan(ang * base)) * cot;
            scale = std::fabs(bracket) < 1e-40 ? 0 : 1 / bracket;
        }
        double* d = differential_rays[axis == 0 ? 2 : 3];
        d[0] = (nb.x - x) * scale;
        d[1] = (nb.y - y) * scale;
        d[2] = (nb.z - z) * scale;
        d[3] = (nb.dir_k - K) * scale;
        d[4] = (nb.dir_l - L) * scale;
        d[5] = (nb.dir_m - M) * scale;
    }
    if (replaced) aiming_valid = 1;
}

}  // namespace vr
