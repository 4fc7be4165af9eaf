// Gradient-index media: the index and its gradient for each kind of medium, the refraction into
// the medium, and the integration of the ray equation d2R/dt2 = n grad n (dt = ds/n) by the
// fourth-order Runge-Kutta scheme for that equation, with Newton steps onto the next surface.
#include <algorithm>
#include <cmath>

#include "optics/trace/drawing_points.h"
#include "optics/trace/trace_internal.h"

namespace vr {

// Index on the incoming side, stored by enter_grin_medium before it deviates the ray; 1 until
// something is stored.
double grin_entry_index = 1;

namespace {

// Set by grin_fail and cleared by grin_take_silent_failure. It sets these failures apart from
// those reported through ray_fail.
bool silent_failure = false;

void grin_fail(RayRecord& ray, int message)
{
    ray.error = message;
    silent_failure = true;
}

// Rows of the per-wavelength coefficient grid of each kind.
int grid_rows(const GrinRecord& g)
{
    switch (g.kind) {
    case 1: case 3: case 7: case 8: case 9: return 8;
    case 2: case 5: case 6: return 1;
    case 4: case 10: return 4;
    case 13: return 6;
    default: return 0;
    }
}

// Entry `column` of grid row `row`: a wavelength, or for GRM the power of its dispersion
// polynomials, whose grid is as wide as the larger of its two GDS counts and the wavelengths.
double table(const GrinRecord& g, int row, int column)
{
    int columns = max_wavelengths;
    if (g.kind == 13) columns = std::max({columns, int(g.gds_rows), int(g.gds_columns)});
    // Outside the grid the answer is 0, so an absent coefficient simply drops its term from the
    // sums in grin_evaluate.
    if (!g.coefficient_grid || row >= grid_rows(g) || column < 0 || column >= columns) return 0;
    return g.coefficient_grid[row][column];
}

// Index n and gradient of the medium after surface s at (x, y, z), wavelength index w.
void grin_evaluate(const SurfaceRecord& s, int w, double x, double y, double z, double& n,
                   double grad[3])
{
    // The base index and a zero gradient are set first, so every early return below leaves a
    // usable homogeneous medium instead of undefined values.
    double n0 = s.index_table[w];
    grad[0] = grad[1] = grad[2] = 0;
    n = n0;
    const GrinRecord* g = s.grin;
    if (!g) return;
    double r2 = x * x + y * y;
    switch (g->kind) {
    case 1: case 3: case 8: case 9: {
        // rr is the squared radius as the profile distorts it, and drx, dry, drz are its partial
        // derivatives. The four kinds differ only in these; the polynomials after the branches are
        // common to them.
        double rr, drx, dry, drz = 0;
        if (g->kind == 1) {
            rr = r2;
            drx = 2 * x;
            dry = 2 * y;
        } else if (g->kind == 3) {
            rr = g->anamorphic_x * x * x + g->anamorphic_y * y * y;
            drx = 2 * g->anamorphic_x * x;
            dry = 2 * g->anamorphic_y * y;
        } else if (g->kind == 8) {
            double arg = g->profile_b * z + g->profile_c;
            double f = 1 + g->profile_a * std::sin(arg);
            rr = r2 * f;
            drx = 2 * x * f;
            dry = 2 * y * f;
            drz = r2 * g->profile_a * g->profile_b * std::cos(arg);
        } else {
            double f = 1 + g->profile_d * z + g->profile_e;
            rr = r2 * f;
            drx = 2 * x * f;
            dry = 2 * y * f;
            drz = r2 * g->profile_d;
        }
        double t[8];
        for (int i = 0; i < 8; ++i) t[i] = table(*g, i, w);
        // Rows 0 to 3 hold the powers of rr and rows 4 to 7 the powers of z, both without a
        // constant term. Kind 1 with n0 = 1.5, t[0] = -0.01, the rest 0, at x = 1, y = 2: rr = 5,
        // n = 1.45, gradient (-0.02, -0.04, 0).
        double radial = rr * (t[0] + rr * (t[1] + rr * (t[2] + rr * t[3])));
        double dradial = t[0] + rr * (2 * t[1] + rr * (3 * t[2] + rr * 4 * t[3]));
        double axial = z * (t[4] + z * (t[5] + z * (t[6] + z * t[7])));
        double daxial = t[4] + z * (2 * t[5] + z * (3 * t[6] + z * 4 * t[7]));
        n = n0 + radial + axial;
        grad[0] = dradial * drx;
        grad[1] = dradial * dry;
        grad[2] = dradial * drz + daxial;
        return;
    }
    case 2: {
        double t0 = table(*g, 0, w);
        n = n0 + t0 * r2;
        grad[0] = 2 * t0 * x;
        grad[1] = 2 * t0 * y;
        return;
    }
    case 10: {
        double t0 = table(*g, 0, w), h4 = table(*g, 1, w), h6 = table(*g, 2, w),
               h8 = table(*g, 3, w);
        double q = r2 * t0 * t0;
        // This profile is a series for the squared index. With n0 = 1.5, t0 = 0.1, r2 = 4 and no
        // higher terms, q = 0.04, nn = 2.16 and n = 1.4697.
        double nn = n0 * n0 * (1 - q + h4 * q * q + h6 * q * q * q + h8 * q * q * q * q);
        if (nn < 1e-40) return;
        n = std::sqrt(nn);
        double dq = n0 * n0 * (-1 + q * (2 * h4 + q * (3 * h6 + q * 4 * h8)));
        double f = dq * t0 * t0 / n;  // d n / d (r2) * 2 = dN/dq * dq/dr2 / n
        grad[0] = f * x;
        grad[1] = f * y;
        return;
    }
    case 11: case 13: {
        const double* G = g->coefficient_array;
        if (!G) return;
        double lambda = lens.wavelength_table[w].wavelength;
        // The profile polynomial runs in the shifted and scaled depth t; scale turns its
        // derivative by t into one by z.
        double t = z + g->goz, scale = 1;
        if (std::fabs(g->gmz) > 1e-40) {
            t /= g->gmz;
            scale = 1 / g->gmz;
        }
        const double* poly = g->kind == 11 ? G + 16 : G;
        double P = 0, dP = 0;
        for (int k = 11; k >= 0; --k) {
            // The derivative has to be advanced before P, because it needs the value of P from the
            // previous pass.
            dP = dP * t + P;
            P = P * t + poly[k];
        }
        dP *= scale;
        // P is the index at the reference wavelength gwv. At that wavelength it is used as it
        // stands, and the dispersion formulas are skipped.
        double value = P, dvalue = dP;
        if (std::fabs(lambda - g->gwv) > 1e-40) {
            if (g->kind == 11) {
                // D replaces the plain wavelength difference and vanishes at gwv. For gwv = 0.587
                // and lambda = 0.487, e = 2.5, dl = -0.1, den = 0.75 and D = -0.1333.
                double e = std::fabs(g->gwv - 0.187) < 1e-40 ? 1 : 1 / (g->gwv - 0.187);
                double dl = lambda - g->gwv;
                double den = 1 + e * dl;
                double D = std::fabs(den) < 1e-40 ? dl : dl / den;
                double Q[5], dQ[5];
                for (int m = 1; m <= 4; ++m) {
                    // Each dispersion coefficient is a cubic in P, its four factors spaced four
                    // apart in the first 16 entries; dQ is its derivative by P.
                    Q[m] = ((G[m - 1] * P + G[m + 3]) * P + G[m + 7]) * P + G[m + 11];
                    dQ[m] = (3 * G[m - 1] * P + 2 * G[m + 3]) * P + G[m + 7];
                }
                value = P + D * (Q[1] + D * (Q[2] + D * (Q[3] + D * Q[4])));
                dvalue = (1 + D * (dQ[1] + D * (dQ[2] + D * (dQ[3] + D * dQ[4])))) * dP;
            } else {
                double l2 = lambda * lambda, g2 = g->gwv * g->gwv;
                // S is the squared index: P squared plus three terms that vanish at gwv. In each,
                // B and C are polynomials in P, taken from grid rows k and k + 3, where the column
                // is the power and not a wavelength.
                double S = P * P, dS = 2 * P;
                for (int k = 0; k < 3; ++k) {
                    double B = 0, dB = 0, C = 0, dC = 0;
                    for (int j = g->gds_rows - 1; j >= 0; --j) {
                        dB = dB * P + B;
                        B = B * P + table(*g, k, j);
                    }
                    for (int j = g->gds_columns - 1; j >= 0; --j) {
                        dC = dC * P + C;
                        C = C * P + table(*g, k + 3, j);
                    }
                    double den = l2 - C;
                    if (std::fabs(den) > 1e-40) {
                        S += B * (l2 - g2) / den;
                        // Quotient rule by P; the sign before B * dC is plus because den falls as
                        // C grows.
                        dS += (dB * den + B * dC) * (l2 - g2) / (den * den);
                    }
                }
                if (S <= 0) return;
                value = std::sqrt(S);
                dvalue = dS * dP / (2 * value);
            }
        }
        if (value < 1e-40) return;
        n = value;
        grad[2] = dvalue;
        return;
    }
    default:
        return;  // kinds without an index formula keep the base index
    }
}

double base_index(const SurfaceRecord& s, const RayRecord& ray)
{
    return s.index_table[ray.wavelength];
}

// Refraction out of or into a medium at the current normal by indices n_in -> n_out, with the
// TIR-surface rules; failures are stored silently when `silent`. True when it reflected.
bool refract_grin(int surface, RayRecord& ray, double n_in, double n_out, bool silent)
{
    const SurfaceRecord& s = surface_table[surface];
    auto fail = [&](int message) {
        if (silent)
            grin_fail(ray, message);
        else
            ray_fail(ray, message);
    };
    // Tested before the TIR rule, so with equal indices even a TIR surface lets the ray through
    // undeviated.
    if (n_out == n_in) {
        ray.deviation = 0;
        ray.medium_index = s.index_table;
        ray.medium_transmittance = surface_transmittance(s);
        return false;
    }
    double mu = n_in / n_out, g = ray.cos_incidence, len2 = ray.normal_len2;
    // For a unit normal this is the squared cosine of the refracted angle; a negative value means
    // total reflection. From 1.5 into 1, 30 degrees gives 0.4375 and 45 degrees gives -0.125.
    double disc = (g * g - len2) * mu * mu + len2;
    if (disc >= 1e-16) {
        // A TIR surface has to reflect, so a ray that could refract there is a failure; an
        // ordinary surface fails in the opposite case.
        if (s.total_internal_reflection) {
            fail(kRayTirSurfaceRefracts);
            return false;
        }
        refract_at_normal(ray, n_in, n_out, 1e-16);
        ray.medium_index = s.index_table;
        ray.medium_transmittance = surface_transmittance(s);
        return false;
    }
    if (!s.total_internal_reflection) {
        fail(kRayTotalReflection);
        return false;
    }
    // The medium pointers are left alone, since the ray stays on its side; the caller uses the
    // true result to keep its medium state as well.
    reflect_at_normal(ray);
    return true;
}

// The ray's point and optical direction taken into the frame of surface s (from the vertex
// frame of the gradient medium), with the sag and normal of s there.
struct Target {
    // f is the sag minus the point's z, and v the normal times the optical direction; together
    // they give the Newton step.
    double f, v;
    SagPoint p;
};

// Works on a copy of the ray, so the integration can go on in the medium's frame. T has length n,
// not 1, and v carries that factor.
Target target_test(int surface, const RayRecord& ray, const double R[3], const double T[3],
                   double dz)
{
    const SurfaceRecord& s = surface_table[surface];
    RayRecord c = ray;
    c.x = R[0];
    c.y = R[1];
    c.z = R[2];
    c.dir_k = T[0];
    c.dir_l = T[1];
    c.dir_m = T[2];
    // Undoes the shift by dz made at the start of trace_grin_medium, then applies the links of s.
    // The same sequence is repeated on the real ray after landing, and the two have to agree or
    // the stored normal belongs to another frame.
    if (!reverse_trace_active) {
        c.z -= dz;
        if (s.coordinates) {
            if (s.global_link) leave_coordinate_frame(*s.global_link, c, false);
            enter_coordinate_frame(*s.coordinates, c, false);
        }
    }
    Target t;
    surface_sag_normal(s, c.x, c.y, t.p);
    t.f = t.p.z - c.z;
    t.v = t.p.nx * c.dir_k + t.p.ny * c.dir_l + t.p.nz * c.dir_m;
    return t;
}

// A point of the curved path for the drawing, in the medium surface's own frame when the ray
// has left that frame by a return link to the surface itself.
bool record_path_point(RayRecord& ray, const SurfaceRecord& G, int gs, const double R[3])
{
    RayRecord p{};
    p.x = R[0];
    p.y = R[1];
    p.z = R[2];
    if (G.coordinates && G.return_link && G.return_link->link_surface == gs)
        enter_coordinate_frame(*G.coordinates, p, false);
    return append_drawing_point(ray, p.x, p.y, p.z);
}

}  // namespace

// Reading clears the flag, so one failure is reported here once.
bool grin_take_silent_failure()
{
    bool was = silent_failure;
    silent_failure = false;
    return was;
}

int grin_index_at(int surface, int w, double x, double y, double z, double& index)
{
    double g[3];
    grin_evaluate(surface_table[surface], w, x, y, z, index, g);
    return 0;
}

// Gives f * n * grad n, the right side of the ray equation times f. As a side effect
// ray.local_index becomes the index at this point, which the integration relies on;
// ray.grin_surface has to be set beforehand.
void grin_index_gradient(double f, double x, double y, double z, double& gx, double& gy,
                         double& gz, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[ray.grin_surface];
    if (!s.grin) {
        ray.local_index = ray.medium_index[ray.wavelength];
        gx = gy = gz = 0;
        return;
    }
    double n, g[3];
    grin_evaluate(s, ray.wavelength, x, y, z, n, g);
    ray.local_index = n;
    gx = f * n * g[0];
    gy = f * n * g[1];
    gz = f * n * g[2];
}

void enter_grin_medium(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    int w = ray.wavelength;
    // State 2 means the ray comes straight from another gradient medium, whose index at this point
    // is still in local_index. It has to be read before grin_evaluate overwrites that field.
    double n_in = ray.grin_state == 2 ? ray.local_index : ray.prev_medium_index[w];
    if (ray.grin_state == 0) ray.grin_state = 1;
    grin_entry_index = n_in;
    double g[3];
    grin_evaluate(s, w, ray.x, ray.y, ray.z, ray.local_index, g);
    if (!deviate_special_surface(surface, ray)) {
        if (s.medium_kind == kMediumMirror)
            reflect_at_normal(ray);
        else
            refract_grin(surface, ray, n_in, ray.local_index, false);
    }
    // After a failure grin_surface keeps its former value; only a deviated ray is tied to the new
    // medium.
    if (ray.error) return;
    renormalise_direction(ray);
    ray.grin_state = 1;
    ray.grin_surface = static_cast<std::int16_t>(surface);
}

// Carries the ray from its current point to the surface and then deviates it there. R is the
// position and T = dR/dt, of length n, so a step h covers a path of about n * h. Fixed steps run
// until the surface is near or crossed; Newton steps follow. Without a gradient record the ray is
// left as it is.
void trace_grin_medium(int surface, RayRecord& ray)
{
    const SurfaceRecord& S = surface_table[surface];
    int gs = ray.grin_surface;
    const SurfaceRecord& G = surface_table[gs];
    if (!G.grin) return;
    if (ray.trace_mode == kModePoints) {
        ray.res_u = 0;
        ray.res_w = gs;
    }
    double dth = std::fabs(G.grin->dth);
    double h = dth;
    // Brings the point into the medium's vertex frame. With vertices at 10 (medium) and 15
    // (surface), dz = 5, and z = -5 becomes 0.
    double dz = S.vertex_z - G.vertex_z;
    if (!reverse_trace_active) ray.z += dz;
    double n = ray.local_index;
    double R[3] = {ray.x, ray.y, ray.z};
    double T[3] = {n * ray.dir_k, n * ray.dir_l, n * ray.dir_m};
    ray.step_length = 0;
    double integral = 0;
    double n2_old = n * n;
    double a[3], b[3], c[3], q[3];
    grin_index_gradient(1, R[0], R[1], R[2], a[0], a[1], a[2], ray);
    double F_old = 2 * (a[0] * T[0] + a[1] * T[1] + a[2] * T[2]);
    Target tg = target_test(surface, ray, R, T, dz);
    double f_prev = tg.f;
    bool converging = false;
    int passes = 0;
    for (;;) {
        // local_index still belongs to the start of this step here; the stage evaluations below
        // replace it with the index at trial points.
        double n_old = std::fabs(ray.local_index);
        grin_index_gradient(h, R[0], R[1], R[2], a[0], a[1], a[2], ray);
        // a already contains the factor h, so 0.125 * h * a is the second-order term of the half
        // step.
        for (int i = 0; i < 3; ++i) q[i] = R[i] + 0.5 * h * T[i] + 0.125 * h * a[i];
        grin_index_gradient(h, q[0], q[1], q[2], b[0], b[1], b[2], ray);
        for (int i = 0; i < 3; ++i) q[i] = R[i] + h * T[i] + 0.5 * h * b[i];
        grin_index_gradient(h, q[0], q[1], q[2], c[0], c[1], c[2], ray);
        for (int i = 0; i < 3; ++i) {
            // The position is advanced before the direction, as it needs T from the start of the
            // step.
            R[i] += h * (T[i] + (a[i] + 2 * b[i]) / 6);
            T[i] += (a[i] + 4 * b[i] + c[i]) / 6;
        }
        double gr[3];
        // Evaluated once more at the accepted point, because local_index otherwise holds the index
        // of the last trial point.
        grin_index_gradient(1, R[0], R[1], R[2], gr[0], gr[1], gr[2], ray);
        n = ray.local_index;
        double t2 = T[0] * T[0] + T[1] * T[1] + T[2] * T[2];
        if (t2 >= 1e20) {
            grin_fail(ray, kRayMissed);
            return;
        }
        // The exact solution keeps the length of T equal to n; scaling it back each step stops the
        // numerical error from building up.
        double scale = n / std::sqrt(t2);
        for (double& v : T) v *= scale;
        // ds = n dt, so the geometric length uses the mean index. With a constant n = 1.5 and h =
        // 0.2 it grows by 0.3.
        ray.step_length += (n_old + n) / 2 * h;
        double F = 2 * (gr[0] * T[0] + gr[1] * T[1] + gr[2] * T[2]);
        // The optical path is the integral of n squared over t, by the trapezoid rule with an end
        // correction from its derivative F. For the same constant index, 2.25 * 0.2 = 0.45, which
        // is 1.5 * 0.3.
        integral += h * ((n2_old + n * n) / 2 - h * (F - F_old) / 12);
        n2_old = n * n;
        F_old = F;
        tg = target_test(surface, ray, R, T, dz);
        if (!converging) {
            // Near enough, or the sign of f changed and the surface was crossed, as from 0.3 to
            // -0.05. From then on converging stays set, and the points of the Newton steps are
            // neither drawn nor checked against the medium's apertures.
            if (std::fabs(tg.f) < dth || tg.f * f_prev <= 0) {
                converging = true;
            } else {
                h = dth;
                f_prev = tg.f;
                bool drawn = ray.trace_mode == kModePoints && record_path_point(ray, G, gs, R);
                if (lens.grck && ray.check_apertures) {
                    SurfaceRecord& gm = surface_table[gs];
                    double ap = gm.aperture_radius;
                    bool out = gm.aperture_checked && R[0] * R[0] + R[1] * R[1] > ap * ap;
                    if (!out && gm.special_aperture_count > 0) {
                        // The circular check was made above, so its flag is cleared for the call
                        // and put back at once; any return between the two would leave the surface
                        // table altered.
                        std::uint8_t checked = gm.aperture_checked;
                        gm.aperture_checked = 0;
                        out = point_inside_apertures(gs, R[0], R[1]) != 0;
                        gm.aperture_checked = checked;
                    }
                    if (out) {
                        // The point outside is not part of the drawn path.
                        if (drawn) ray.res_u -= 1;
                        grin_fail(ray, kRayOutsideAperture);
                        return;
                    }
                }
            }
        }
        // Newton step in t: with nz = 1, v = 1.5 and f = 0.3, h = 0.2 moves the point by 0.3.
        // After an overshoot h is negative, and the path sums shrink accordingly.
        if (converging) h = tg.f * tg.p.nz / tg.v;
        // Only a Newton step lands on the surface; a fixed step below the limit (DTH 0) never
        // gets there and runs out of passes.
        if (converging && std::fabs(h) < 1e-9) break;
        // The limit also bounds the reach: with DTH 0.01 and an index of 1.5, the fixed steps
        // cover a path of about 480.
        if (++passes >= 32000) {
            grin_fail(ray, kRayMissed);
            return;
        }
    }
    // At the surface, in its own frame.
    ray.x = R[0];
    ray.y = R[1];
    ray.z = R[2];
    ray.dir_k = T[0] / n;
    ray.dir_l = T[1] / n;
    ray.dir_m = T[2] / n;
    if (!reverse_trace_active) {
        ray.z -= dz;
        if (S.coordinates) {
            if (S.global_link) leave_coordinate_frame(*S.global_link, ray, false);
            enter_coordinate_frame(*S.coordinates, ray, false);
        }
    }
    ray.normal_x = tg.p.nx;
    ray.normal_y = tg.p.ny;
    ray.normal_z = tg.p.nz;
    ray.normal_len2 = 1;
    ray.cos_incidence = tg.p.nx * ray.dir_k + tg.p.ny * ray.dir_l + tg.p.nz * ray.dir_m;
    ray.optical_path += integral;
    // Needs the second and third wavelengths, and uses the base indices of the medium rather than
    // the local ones along the path.
    if (lens.wavelength_count >= 3)
        ray.chrom_path += (G.index_table[1] - G.index_table[2]) * ray.step_length;
    ray.prev_medium_index = ray.medium_index;
    ray.prev_medium_transmittance = ray.medium_transmittance;
    if (ray.check_apertures) {
        double ap = S.aperture_radius;
        if (S.aperture_checked && ray.x * ray.x + ray.y * ray.y > ap * ap) {
            grin_fail(ray, kRayOutsideAperture);
            return;
        }
        if (S.special_aperture_count > 0) {
            // Results 4 and 2 end the ray. Result 1 lets it pass with its direction unchanged,
            // skipping the deviation and the change of medium below; other results go on to the
            // deviation.
            int k = classify_special_apertures(surface, ray.x, ray.y);
            if (k == 4 || k == 2) {
                grin_fail(ray, k == 4 ? kRayOutsideAperture : kRayObscured);
                return;
            }
            if (k == 1) {
                ray.deviation = 0;
                return;
            }
        }
    }
    // The deviation out of the medium.
    bool mirror = S.medium_kind == kMediumMirror;
    std::int16_t state = ray.grin_state;
    // -1 marks the medium as left. A mirror keeps the ray inside, and state serves to undo the
    // mark when a TIR surface reflects.
    if (!mirror) ray.grin_state = -1;
    double n_in = ray.local_index;
    if (reverse_trace_active) {
        // In reverse the ray passes into the medium that medium_surface_after gives, so the index
        // behind the surface comes from that record and not from S.
        int m = medium_surface_after(surface);
        const SurfaceRecord& ms = surface_table[m];
        if (ms.grin) {
            ray.grin_state = 2;
            enter_grin_medium_reverse(surface, ray, m);
            return;
        }
        if (S.grating_spacing != 0)
            deviate_grating(surface, ray);
        else if (S.diffractive)
            deviate_diffractive(surface, ray);
        else if (S.hologram)
            deviate_hologram(surface, ray);
        else if (mirror || S.total_internal_reflection) {
            if (S.total_internal_reflection && !mirror) {
                ray.medium_index = ray.prev_medium_index;
                ray.medium_transmittance = ray.prev_medium_transmittance;
                ray.grin_state = state;
            }
            reflect_at_normal(ray);
        } else {
            ray.medium_index = ms.index_table;
            ray.medium_transmittance = surface_transmittance(ms);
            double n_out = base_index(ms, ray);
            if (n_out != n_in && !refract_at_normal(ray, n_in, n_out, 1e-16)) {
                ray.error = kRayTotalReflection;
                return;
            }
            if (n_out == n_in) ray.deviation = 0;
        }
        if (!ray.error) renormalise_direction(ray);
        return;
    }
    if (S.grin) {
        // State 2 tells enter_grin_medium to take the incoming index from local_index, the value
        // at the landing point.
        ray.grin_state = 2;
        enter_grin_medium(surface, ray);
        return;
    }
    if (!deviate_special_surface(surface, ray)) {
        if (mirror)
            reflect_at_normal(ray);
        // A TIR surface that reflects keeps the ray in the medium.
        else if (refract_grin(surface, ray, n_in, base_index(S, ray), true))
            ray.grin_state = state;
    }
    if (!ray.error) renormalise_direction(ray);
}

}  // namespace vr
