// Surfaces that bend a ray by diffraction (linear gratings, radial diffractive phase
// polynomials, two-point holograms) and the ideal thin lens.
#include <cmath>

#include "optics/trace/trace_internal.h"

namespace vr {

// Together these describe the order in which surfaces are met; without a table,
// medium_surface_after returns its argument even in a reverse trace.
std::int16_t* surface_order_table = nullptr;
std::int32_t surface_order_count = 0;
std::uint8_t reverse_trace_active = 0;

// Running backwards, a ray leaves a surface into the medium stored with an earlier entry of the
// order table. With the order 0, 1, 2, 3, surface 3 gives 2, or 1 if surface 2 is totally
// reflecting.
int medium_surface_after(int surface)
{
    if (!reverse_trace_active || !surface_order_table) return surface;
    int pos = -1;
    for (int i = 0; i < surface_order_count; ++i)
        if (surface_order_table[i] == surface) {
            pos = i;
            break;
        }
    for (int i = pos - 1; i >= 0; --i) {
        int s = surface_order_table[i];
        if (!surface_table[s].total_internal_reflection) return s;
    }
    // Reached when the surface is not in the table, is its first entry, or has only totally
    // reflecting ones before it.
    return surface;
}

namespace {

struct Media {
    const SurfaceRecord* after;
    double n_in, n_out;
};

// The media of a diffracting surface: the medium after it and the indices on both sides.
Media choose_media(int surface, const RayRecord& ray)
{
    Media m;
    m.after = &surface_table[medium_surface_after(surface)];
    int w = ray.wavelength;
    // A state of 1 or more puts the ray's local index behind the surface, -1 puts it in front, and
    // 2 takes the front index from grin_entry_index. Otherwise the tables of the two media are
    // used.
    m.n_out = ray.grin_state >= 1 ? ray.local_index : m.after->index_table[w];
    if (ray.grin_state == 2)
        m.n_in = grin_entry_index;
    else if (ray.grin_state == -1)
        m.n_in = ray.local_index;
    else
        m.n_in = ray.prev_medium_index[w];
    return m;
}

// The grating, diffractive and hologram functions call this after their failure tests, so a ray
// that fails there keeps its old medium.
void enter_medium(RayRecord& ray, const SurfaceRecord& after)
{
    ray.medium_index = after.index_table;
    ray.medium_transmittance = surface_transmittance(after);
}

double wavelength_um(const RayRecord& ray) { return lens.wavelength_table[ray.wavelength].wavelength; }

// Returns a wavelength difference, not a quotient. The diffraction paths are proportional to
// wavelength, so path / lambda times this difference gives their chromatic change.
double dispersion_ratio()
{
    if (lens.wavelength_count < 3) return 0;
    return lens.wavelength_table[1].wavelength - lens.wavelength_table[2].wavelength;
}

// D' = mu D + q u + Gamma N with |D'| = 1; false when there is no diffracted ray.
bool diffracted_direction(RayRecord& ray, double mu, double q, const double u[3])
{
    // u must be a unit vector perpendicular to the normal, or zero together with q. The condition
    // |D'| = 1 is then a quadratic in Gamma, with the normal's squared length carried along. For
    // normal incidence with mu = 1 and q = 0.05, disc = 0.9975, s = 0.99875 and gamma = -0.00125.
    double g = ray.cos_incidence, len2 = ray.normal_len2;
    double ud = u[0] * ray.dir_k + u[1] * ray.dir_l + u[2] * ray.dir_m;
    double disc = (g * g - len2) * mu * mu + len2 - (2 * mu * ud + q) * q * len2;
    if (disc < 0) return false;
    double s = std::sqrt(disc);
    // The root takes the sign of mu * g, so the ray goes on through the surface instead of turning
    // back.
    if (mu * g < 0) s = -s;
    double gamma = s - mu * g;
    if (len2 != 1.0) gamma /= len2;
    ray.dir_k = mu * ray.dir_k + q * u[0] + gamma * ray.normal_x;
    ray.dir_l = mu * ray.dir_l + q * u[1] + gamma * ray.normal_y;
    ray.dir_m = mu * ray.dir_m + q * u[2] + gamma * ray.normal_z;
    ray.deviation = gamma;
    return true;
}

}  // namespace

void deviate_grating(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    double nx = ray.normal_x, ny = ray.normal_y, nz = ray.normal_z, len2 = ray.normal_len2;
    // The groove spacing below needs the slope ny / nz, so a normal without a positive z component
    // ends the ray.
    if (nz <= 1e-40) {
        ray_fail(ray, kRayGratingOrder);
        return;
    }
    // Unit vector across the grooves (along y), projected into the tangent plane.
    double sxz = nz * nz + nx * nx;
    if (len2 != 1.0) sxz /= len2;
    double sq = std::sqrt(sxz);
    double a = ny / sq;
    if (len2 != 1.0) a /= len2;
    // This is the y axis with its part along the normal removed, scaled to unit length. For a
    // normal along z it is simply (0, 1, 0).
    double u[3] = {-a * nx, sq, -a * nz};
    double gsp = s.grating_spacing;
    double lambda = wavelength_um(ray);
    int w = ray.wavelength;
    bool mirror = s.medium_kind == kMediumMirror;
    Media m = choose_media(surface, ray);
    // q is measured against the index on the side the ray leaves to, which for a mirror is the
    // medium it came from.
    double n_side = m.n_out;
    if (mirror) n_side = ray.grin_state >= 1 ? ray.local_index : ray.prev_medium_index[w];
    // The spacing is given along y, so a tilted surface stretches it by the slope factor. With a
    // normal along z, spacing 0.01, wavelength 0.5, order 1, lens_units 1 and index 1, q = 0.5 /
    // (1000 * 0.01) = 0.05.
    double d = std::sqrt(1 + (ny / nz) * (ny / nz)) * gsp * n_side;
    double q = s.diffraction_order * lambda / (1000 * lens.lens_units * d);
    if (mirror) {
        double g = ray.cos_incidence;
        double ud = u[0] * ray.dir_k + u[1] * ray.dir_l + u[2] * ray.dir_m;
        double disc = g * g - (2 * ud + q) * q * len2;
        if (disc < 0) {
            ray_fail(ray, kRayGratingOrder);
            return;
        }
        // The opposite root from diffracted_direction sends the ray back. For q = 0, gamma becomes
        // -2 g with a unit normal, which is plain reflection.
        double sg = -std::sqrt(disc);
        if (g < 0) sg = -sg;
        double gamma = sg - g;
        if (len2 != 1.0) gamma /= len2;
        ray.dir_k += q * u[0] + gamma * nx;
        ray.dir_l += q * u[1] + gamma * ny;
        ray.dir_m += q * u[2] + gamma * nz;
        ray.deviation = gamma;
        ray.reversed = !ray.reversed;
    } else {
        if (!diffracted_direction(ray, m.n_in / m.n_out, q, u)) {
            ray_fail(ray, kRayGratingOrder);
            return;
        }
        enter_medium(ray, *m.after);
    }
    renormalise_direction(ray);
    // The phase grows linearly with y, one wavelength per groove and order, and is zero at y = 0.
    double path = s.diffraction_order * lambda * ray.y / (1000 * lens.lens_units * gsp);
    ray.optical_path += path;
    if (lens.wavelength_count >= 3) ray.chrom_path += path * dispersion_ratio() / lambda;
}

// Evaluates the phase and its slope at the hit point, turns the slope into a push along the
// surface and lets diffracted_direction bend the ray. Mirrors are first treated as transmitting
// between equal indices and then reflected.
void deviate_diffractive(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    const DiffractiveRecord& rec = *s.diffractive;
    int order = s.diffraction_order;
    // The reference ray passes a Zernike phase surface undiffracted unless ZRT is on.
    if ((ray.trace_mode == kModePartials || ray.trace_mode == kModeReference) &&
        (rec.kind == 4 || rec.kind == 5) && reference_trace_running && !rec.zrt)
        order = 0;
    // The projection and the reflection below assume a unit normal.
    normalise_normal(ray);
    bool mirror = s.medium_kind == kMediumMirror;
    Media m = choose_media(surface, ray);
    // A mirror keeps the ray in the medium it meets the surface in, as at a reflecting grating
    // or hologram: inside a gradient medium that is the index at the point.
    if (mirror)
        m.n_in = m.n_out = ray.grin_state >= 1 ? ray.local_index : ray.prev_medium_index[ray.wavelength];
    double rho2 = ray.x * ray.x + ray.y * ray.y;
    const double* c = rec.work_coefficients ? rec.work_coefficients : rec.coefficients;
    int n = rec.work_coefficients ? rec.capacity : rec.count;
    double phi = 0, px = 0, py = 0;
    if (c && n > 0) {
        if (rec.kind == 0 || rec.kind == 4) {
            // Horner's scheme yields the polynomial in rho2 and its derivative d in one pass.
            // Coefficients 0, 2, 3 at rho2 = 4 give phi = 56 and d = 26.
            double d = 0;
            for (int i = n - 1; i >= 1; --i) {
                phi = phi * rho2 + c[i];
                d = d * rho2 + i * c[i];
            }
            phi = phi * rho2 + c[0];
            px = 2 * ray.x * d;
            py = 2 * ray.y * d;
        } else if (rec.kind == 2) {
            double rho = std::sqrt(rho2);
            // At the vertex the division by rho is impossible, so the slope stays 0 and only the
            // constant term remains.
            if (rho < 1e-40) {
                phi = c[0];
            } else {
                double d = 0;
                for (int i = n - 1; i >= 1; --i) {
                    phi = phi * rho + c[i];
                    d = d * rho + i * c[i];
                }
                phi = phi * rho + c[0];
                px = ray.x * d / rho;
                py = ray.y * d / rho;
            }
        }
        // The x-y kinds have no phase rule in the trace: they refract without diffracting.
    }
    double lambda = wavelength_um(ray), dwv = rec.design_wavelength;
    double u[3] = {0, 0, 0};
    double q = 0;
    // Without a slope or a design wavelength, u and q stay 0 and the ray is simply refracted.
    if (px * px + py * py != 0 && dwv != 0) {
        double gs[3] = {px / dwv, py / dwv, 0};
        double nn[3] = {ray.normal_x, ray.normal_y, ray.normal_z};
        double ng = nn[0] * gs[0] + nn[1] * gs[1];
        // Only the part of the slope lying in the tangent plane can bend the ray, so the part
        // along the normal is removed.
        double t[3] = {gs[0] - ng * nn[0], gs[1] - ng * nn[1], -ng * nn[2]};
        double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        if (len > 0) {
            u[0] = t[0] / len;
            u[1] = t[1] / len;
            u[2] = t[2] / len;
            q = lambda * order * (u[0] * gs[0] + u[1] * gs[1]) / m.n_out;
        }
    }
    // The incoming direction is kept because the mirror branch needs it for the deviation, which
    // has to cover both diffraction and reflection.
    double k0 = ray.dir_k, l0 = ray.dir_l, m0 = ray.dir_m;
    if (!diffracted_direction(ray, m.n_in / m.n_out, q, u)) {
        ray_fail(ray, kRayDiffractiveOrder);
        return;
    }
    renormalise_direction(ray);
    if (mirror) {
        double dn = ray.dir_k * ray.normal_x + ray.dir_l * ray.normal_y + ray.dir_m * ray.normal_z;
        ray.dir_k -= 2 * dn * ray.normal_x;
        ray.dir_l -= 2 * dn * ray.normal_y;
        ray.dir_m -= 2 * dn * ray.normal_z;
        ray.reversed = !ray.reversed;
        ray.deviation = (ray.dir_k - k0) * ray.normal_x + (ray.dir_l - l0) * ray.normal_y +
                        (ray.dir_m - m0) * ray.normal_z;
    } else {
        enter_medium(ray, *m.after);
    }
    if (dwv != 0) {
        // At the design wavelength and order 1 the added path is phi itself.
        ray.optical_path += lambda * order * phi / dwv;
        if (lens.wavelength_count >= 3) ray.chrom_path += dispersion_ratio() * order * phi / dwv;
    }
}

// Adds the scaled difference of the unit vectors from the two construction points to the ray
// vector, then fits the component along the normal so that the result has the length of the index
// behind.
void deviate_hologram(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    const HologramRecord& h = *s.hologram;
    // A virtual point reverses the sense of its beam, in the phase as well as in the direction.
    double s1 = h.point1_virtual ? -1 : 1, s2 = h.point2_virtual ? -1 : 1;
    double P[3] = {ray.x, ray.y, ray.z};
    double P1[3] = {h.point1_x, h.point1_y, h.point1_z};
    double P2[3] = {h.point2_x, h.point2_y, h.point2_z};
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    double d1[3] = {P[0] - P1[0], P[1] - P1[1], P[2] - P1[2]};
    double d2[3] = {P[0] - P2[0], P[1] - P2[1], P[2] - P2[2]};
    double l1 = std::sqrt(dot(d1, d1)), l2 = std::sqrt(dot(d2, d2));
    double pp = dot(P, P);
    // Each quotient equals the distance to a construction point minus that point's distance from
    // the origin, written without subtracting two long, nearly equal lengths. For P = (3, 0, 0)
    // and P1 = (0, 0, 4) it is 9 / (5 + 4) = 1 = 5 - 4.
    double phi = s1 * (pp - 2 * dot(P, P1)) / (l1 + std::sqrt(dot(P1, P1))) -
                 s2 * (pp - 2 * dot(P, P2)) / (l2 + std::sqrt(dot(P2, P2)));
    if (h.construction_wavelength == 0) {
        ray_fail(ray, kRayMissed);
        return;
    }
    double lambda = wavelength_um(ray);
    double q = h.construction_order * lambda / h.construction_wavelength;
    bool mirror = s.medium_kind == kMediumMirror;
    Media m = choose_media(surface, ray);
    if (mirror)
        m.n_in = m.n_out = ray.grin_state >= 1 ? ray.local_index : ray.prev_medium_index[ray.wavelength];
    // This keeps l1 and l2 away from zero for the divisions below.
    if (std::fabs(ray.z - h.point1_z) < 1e-40 || std::fabs(ray.z - h.point2_z) < 1e-40) {
        ray_fail(ray, kRayMissed);
        return;
    }
    double V[3];
    for (int i = 0; i < 3; ++i) V[i] = q * (s1 * d1[i] / l1 - s2 * d2[i] / l2);
    V[0] += m.n_in * ray.dir_k;
    V[1] += m.n_in * ray.dir_l;
    V[2] += m.n_in * ray.dir_m;
    normalise_normal(ray);
    double N[3] = {ray.normal_x, ray.normal_y, ray.normal_z};
    double hv = dot(V, N);
    double disc = hv * hv + m.n_out * m.n_out - dot(V, V);
    if (disc < 0) {
        ray_fail(ray, kRayMissed);
        return;
    }
    // The root keeps the sign of hv, so the ray still crosses the surface in the same sense.
    double gamma = hv < 0 ? -hv - std::sqrt(disc) : std::sqrt(disc) - hv;
    double k = (gamma * N[0] + V[0]) / m.n_out;
    double l = (gamma * N[1] + V[1]) / m.n_out;
    double mm = 1 - k * k - l * l;
    if (mm < 0) {  // rounding can leave no real third component
        ray_fail(ray, kRayMissed);
        return;
    }
    mm = std::sqrt(mm);
    // The root lost the sign of the third component, so it is taken from the incoming ray; dir_m
    // must not be overwritten before this.
    if (ray.dir_m < 0) mm = -mm;
    // Taken before the new direction replaces the old one, as the deviation compares the two.
    double dn_in = ray.dir_k * N[0] + ray.dir_l * N[1] + ray.dir_m * N[2];
    ray.dir_k = k;
    ray.dir_l = l;
    ray.dir_m = mm;
    if (mirror) {
        double dn = k * N[0] + l * N[1] + mm * N[2];
        ray.dir_k -= 2 * dn * N[0];
        ray.dir_l -= 2 * dn * N[1];
        ray.dir_m -= 2 * dn * N[2];
        ray.reversed = !ray.reversed;
    } else {
        enter_medium(ray, *m.after);
    }
    ray.deviation = ray.dir_k * N[0] + ray.dir_l * N[1] + ray.dir_m * N[2] -
                    (m.n_in / m.n_out) * dn_in;
    ray.optical_path += q * phi;
    if (lens.wavelength_count >= 3)
        ray.chrom_path += dispersion_ratio() * h.construction_order * phi / h.construction_wavelength;
}

// Maps the ray as an ideal lens of given focal length and magnification would, moving both its
// direction and its exit point on the plane z = 0.
void deviate_perfect_lens(int surface, RayRecord& ray)
{
    const SurfaceRecord& s = surface_table[surface];
    const PerfectLensRecord& rec = *s.perfect_lens;
    double f = rec.focal_length, m = rec.magnification;
    // Backwards, the conjugates change places and the magnification is inverted; a magnification
    // of 0 becomes 1e7 in place of infinity.
    if (reverse_trace_active) {
        f = -f;
        m = std::fabs(m) < 1e-40 ? 1e7 : 1 / m;
    }
    int w = ray.wavelength;
    double c, d;
    if (s.medium_kind == kMediumMirror) {
        c = d = ray.grin_state > 0 ? ray.local_index : ray.prev_medium_index[w];
    } else {
        const SurfaceRecord& after = surface_table[medium_surface_after(surface)];
        // The medium is changed before the early return below, so a lens without effect still
        // passes the ray on into the new medium.
        enter_medium(ray, after);
        d = ray.grin_state < 1 ? after.index_table[w] : ray.local_index;
        if (ray.grin_state == 2)
            c = grin_entry_index;
        else if (ray.grin_state == -1)
            c = ray.local_index;
        else
            c = ray.prev_medium_index[w];
    }
    // The entry point is stored now because x and y are replaced by the exit point further down.
    if (ray.trace_mode == kModePoints) {
        ray.res_x = ray.x;
        ray.res_y = ray.y;
        ray.res_z = ray.z;
    }
    // As written, a magnification beyond 1e7 in magnitude becomes +1e7 whatever its sign.
    if (std::fabs(m) > 1e7) m = 1e7;
    // At unit magnification l would be 0 and the divisions by it would fail, so the ray passes
    // unchanged.
    if (std::fabs(f) < 1e-40 || std::fabs(m - 1) < 1e-40) {
        ray.deviation = 0;
        return;
    }
    double K = ray.dir_k, L = ray.dir_l, M = ray.dir_m;
    // l is the image distance: f = 50 and m = -1 give 100. With m = 0, f = 100 and a ray parallel
    // to the axis at x = 10, K2 becomes -0.1 and the exit height 10.05, so the ray crosses the
    // axis at 100.
    double l = f * (1 - m);
    double o = ray.x / l, p = ray.y / l;
    double t = o * o + p * p, wv = p * L + o * K;
    double A = m * m * M * M * t + 2 * m * M * wv + 1;
    double B = A < 0 ? 1 : std::sqrt(A);
    double cu = (K + m * M * o) / B, cv = (L + m * M * p) / B;
    double F = 1 - cu * cu - cv * cv;
    if (F < 0) {
        ray_fail(ray, kRayMissed);
        return;
    }
    double G = M * (m * M * t + 2 * wv) / (B * (B + 1));
    double H = K * G - M * o / B;
    double G2 = L * G - M * p / B;
    double K2 = cu + H, L2 = cv + G2;
    double Nn = 1 - K2 * K2 - L2 * L2;
    if (Nn < 0) {
        ray_fail(ray, kRayMissed);
        return;
    }
    double P = std::sqrt(F), M2 = std::sqrt(Nn);
    // P and M2 follow the sign of the incoming M, which also keeps the sums M + P and M2 + P in
    // the path formula from cancelling.
    if (M < 0) {
        P = -P;
        M2 = -M2;
    }
    double J = l * ((G2 * (L + cv) + H * (K + cu)) / (P * M * (M + P)) -
                    (L2 * L2 + (K2 * K2 - cu * cu) - cv * cv) / (P * M2 * (M2 + P)));
    ray.z = 0;
    // The old direction and height are both needed here, so the direction is stored after these
    // lines.
    ray.x = l * (K / M - K2 / M2) + m * ray.x;
    ray.y = l * (L / M - L2 / M2) + m * ray.y;
    ray.dir_k = K2;
    ray.dir_l = L2;
    ray.dir_m = M2;
    ray.step_length = J;
    ray.optical_path += J;
    normalise_normal(ray);
    ray.deviation = M2 * ray.normal_z + L2 * ray.normal_y + K2 * ray.normal_x -
                    (M * ray.normal_z + L * ray.normal_y + K * ray.normal_x) * (c / d);
}

}  // namespace vr
