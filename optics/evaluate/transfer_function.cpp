// The wavefront-based transfer function by direct summation: the pupil function, sampled at the
// rays of the ray set, is correlated with a copy of itself sheared along one pupil axis, line by
// line across the pupil grid, with the path difference and the amplitude interpolated between
// rays by parabolas. Phases are looked up in whole degrees in the sine table.
#include "optics/evaluate/transfer_function.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "framework/command/error_reporting.h"
#include "framework/command/main_loop.h"
#include "framework/command/output_layer.h"
#include "framework/command/runtime_basics.h"
#include "optics/evaluate/ray_set.h"
#include "optics/evaluate/ray_set_access.h"
#include "optics/evaluate/spot.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/surface_sag.h"

namespace vr {

namespace {

// Magnitudes below this count as zero, both for divisors and for deciding whether a ray sits on
// its expected grid place.
constexpr double kTiny = 1e-40;
// Marks a missing ray in the amplitude column. The interval test compares with a strict
// greater-than, so the stored value must be exactly this constant.
constexpr double kHoleAmplitude = -1e40;
// The polychromatic sum hands this code up without formatting a message, so a caller can tell an
// interrupted run from a failed one.
constexpr int kEscaped = -9999;
constexpr int kMsgCutoff = -2465;      // values: none; the cutoff follows
constexpr int kMsgFocusShift = -2460;  // values: none; the shift follows

// The slope of the wavelength just summed in the complex form, for the polychromatic sum.
double last_zero_slope = 0;

struct Parabola {
    double a = 0, b = 0, c = 0;
    double at(double x) const { return (a * x + b) * x + c; }
};

// Lagrange form multiplied out into powers of x. The three positions must differ, since their
// distances are divisors. Positions 0, 1, 2 with values 0, 1, 4 give e1 = 0, e2 = -1, e3 = 2,
// hence a = 1, b = 0, c = 0, which is x squared.
Parabola through(const double* p, const double* f)
{
    const double d1 = p[1] - p[0], d2 = p[2] - p[1];
    const double e1 = f[0] / (d1 * (d1 + d2)), e2 = -f[1] / (d1 * d2), e3 = f[2] / (d2 * (d1 + d2));
    Parabola q;
    q.a = e1 + e2 + e3;
    q.b = -((p[2] + p[1]) * e1 + (p[2] + p[0]) * e2 + (p[1] + p[0]) * e3);
    q.c = p[2] * p[1] * e1 + p[2] * p[0] * e2 + p[1] * p[0] * e3;
    return q;
}

// Coefficients of the intervals of M >= 3 entries: the first and last take the end parabolas,
// the inner ones the mean of the two parabolas that share them.
void interval_parabolas(const double* p, const double* f, int M, Parabola* out)
{
    Parabola prev = through(p, f);
    out[0] = prev;
    for (int i = 1; i <= M - 3; ++i) {
        const Parabola q = through(p + i, f + i);
        // Both parabolas pass through the two points that bound interval i, so their mean does too
        // and the curve stays continuous from one interval to the next.
        out[i] = {(prev.a + q.a) / 2, (prev.b + q.b) / 2, (prev.c + q.c) / 2};
        prev = q;
    }
    // With M = 3 the loop does not run and both intervals share the single parabola. M entries
    // have M - 1 intervals, so out[M - 1] is left untouched.
    out[M - 2] = prev;
}

// The value half a step beyond f[0], from f[0], f[1], f[2] going inward (m of them exist).
double extend_value(double f0, double f1, double f2, int m)
{
    if (m <= 1) return f0;
    // Two values allow a straight line, f0 plus half the step from f1 to f0.
    if (m == 2) return (3 * f0 - f1) / 2;
    // The parabola through three equally spaced values, taken half a step outside. The squares 1,
    // 4, 9 of 1, 2, 3 give (3.75 - 10 + 6.75) / 2 = 0.25, the square of 0.5.
    return (3.75 * f0 - 2.5 * f1 + 0.75 * f2) / 2;
}

// Collects the real and imaginary sums by frequency index. The sine table also serves as the
// cosine by an offset of 90 entries, so it must be readable up to index 450.
struct Accumulator {
    std::vector<double> re, im;
    const double* sine = nullptr;
    double phase_factor = 0;
    bool mirror = false;
    // One pair of points: weight A, path difference W, counted factor times.
    void add(int k, double A, double W, double factor)
    {
        // In the amplitude-only pass the phase counts as zero for every pair, which gives the
        // curve of the same pupil without aberrations.
        if (summation_flag) {
            re[std::size_t(k)] += factor * A;
            return;
        }
        // The added half makes the later cut to an integer round to the nearest degree: 29.7
        // becomes 30.2 and then 30. The remainder is below 360, so the index is at most 360.
        const double deg = std::fmod(std::fabs(W) * phase_factor, 360.0) + 0.5;
        if (!(deg >= 0 && deg < 361)) return;  // a path difference that is not a number
        const int i = int(deg);
        re[std::size_t(k)] += factor * A * sine[i + 90];
        // On a mirrored line each pair has a partner whose path difference has the opposite sign,
        // so the imaginary parts cancel. Without the mirror the callers pass a factor of 1, which
        // is why the imaginary sums below do not use it.
        if (mirror) return;
        // The angle was taken from the absolute value, so the sign of the odd sine is put back
        // here.
        if (W >= 0) im[std::size_t(k)] += A * sine[i];
        else im[std::size_t(k)] -= A * sine[i];
    }
};

// One line of the pupil (or one segment): entries with positions, path differences and
// amplitudes, and the parabolas of each interval.
struct Line {
    // Parallel columns: entry k of each belongs to the same point, and push keeps their lengths
    // equal. clear leaves the parabolas alone, so they have to be resized and refilled for each
    // new line.
    std::vector<double> p, W, A;
    std::vector<Parabola> qW, qA;
    void clear() { p.clear(), W.clear(), A.clear(); }
    void push(double pos, double w, double a) { p.push_back(pos), W.push_back(w), A.push_back(a); }
};

// The comparison callback receives two indices and no context, so the positions reach it through
// this pointer. It is set just around the sort in sort_line_points and is null otherwise.
const double* g_line_positions = nullptr;
int compare_line_positions(int a, int b)
{
    return g_line_positions[a] >= g_line_positions[b] ? 1 : -1;
}

}  // namespace

// ---- Table rows ------------------------------------------------------------------------------

void print_transfer_row(int k, double frequency, double modulus, double phase, double limit)
{
    output_int(k + 1);
    output_spaces(1);
    output_real(frequency);
    output_real(modulus);
    output_real(phase);
    output_spaces(12);
    output_real(limit);
    output_newline();
}

void print_cutoff_and_shift(double cutoff, double dz, double shown_dz)
{
    print_message(kMsgCutoff);
    output_real(cutoff);
    output_newline();
    // The shift line appears for a nonzero shift. The test uses dz, while the printed number is
    // shown_dz, which may be in another scale.
    if (dz != 0) {
        print_message(kMsgFocusShift);
        output_spaces(11);
        output_real(shown_dz);
        output_newline();
    }
}

double phase_in_degrees(double re, double im)
{
    const double ph = re == 0 && im == 0 ? 0 : std::atan2(im, re) * 57.29577951308232;
    // Rounding residue in the imaginary part would otherwise print as a tiny nonzero phase.
    return std::fabs(ph) < 1e-10 ? 0 : ph;
}

// ---- Sorts -----------------------------------------------------------------------------------

void sort_rays_by_line(int count, std::int32_t* keys)
{
    // Keys start at index 1, matching ray_sort_index, which the sort rearranges along with them.
    // Afterwards rays of equal key are neighbours, and the line loop depends on that.
    if (count >= 2) rs::heap_sort_with_ray_index(keys, count);
}

int sort_line_points(double* positions, double* paths, double* amplitudes, int count)
{
    if (count < 2) return 0;
    // The permutation is kept in 16-bit indices, which limits the number of points.
    if (count > 65535) return -10;
    std::vector<std::uint16_t> order;
    std::vector<double> tp, tw, ta;
    try {
        order.resize(std::size_t(count));
        tp.assign(positions, positions + count);
        tw.assign(paths, paths + count);
        ta.assign(amplitudes, amplitudes + count);
    } catch (const std::bad_alloc&) {
        return -10;
    }
    // Sort the indices first, then move the three columns by the same permutation, so that
    // position, path and amplitude of a point stay together. The copies are needed because the
    // results overwrite the inputs.
    for (int i = 0; i < count; ++i) order[std::size_t(i)] = std::uint16_t(i);
    g_line_positions = tp.data();
    heap_sort_shorts(compare_line_positions, order.data(), count);
    g_line_positions = nullptr;
    for (int i = 0; i < count; ++i) {
        const std::size_t o = order[std::size_t(i)];
        positions[i] = tp[o];
        paths[i] = tw[o];
        amplitudes[i] = ta[o];
    }
    return 0;
}

// Shell sort on entries 1 to count; entry 0 is not touched. The gaps follow 1, 4, 13, 40: a count
// of 16 starts at 13, and integer division by 3 then leads to 4, 1 and finally 0, which ends the
// loop.
void sort_line_events(int count, double* positions, std::int32_t* kinds)
{
    int h = 1;
    while (3 * h + 1 < count) h = 3 * h + 1;
    for (; h >= 1; h /= 3) {
        for (int i = h + 1; i <= count; ++i) {
            const double p = positions[i];
            const std::int32_t k = kinds[i];
            int j = i;
            while (j > h && positions[j - h] > p) {
                positions[j] = positions[j - h];
                kinds[j] = kinds[j - h];
                j -= h;
            }
            positions[j] = p;
            kinds[j] = k;
        }
    }
}

// ---- Zero-frequency slope --------------------------------------------------------------------

bool lens_has_special_surfaces()
{
    if (!surface_table) return false;
    for (int s = 1; s <= lens.image_surface; ++s) {
        const SurfaceRecord& r = surface_table[s];
        if (r.special_aperture_count > 1) return true;
        if (r.special_aperture_count == 1) {
            if (r.special_apertures && r.special_apertures[0].action != 4) return true;
            // A single aperture with action 4 does not count, and the diffractive and hologram
            // tests below are then skipped for this surface.
            continue;
        }
        // Without lettered apertures: a diffractive surface of the DFX kind or a hologram bends
        // rays in a way a plain refracting sequence does not.
        if (r.diffractive && r.diffractive->kind == 1) return true;
        if (r.hologram) return true;
    }
    return false;
}

// Slope of the curve at zero frequency from the pupil size and the share of the grid that rays
// fill. A positive result is a signal and not a slope: the caller then differentiates the summed
// values. With a positive index and ordinary spans the formula itself is negative, so the two
// cases do not collide.
double transfer_function_slope(int azimuth, int w, double g, double n, double dz)
{
    const RayRecord& ref = reference_ray;
    const double lam = rs::lambda(w);
    const std::size_t ws = std::size_t(w);
    const double R = ref.ref_sphere_radius, lu = lens.lens_units;
    double Wx = pupil_span_x[ws] * lam / (1000 * n), Wy = pupil_span_y[ws] * lam / (1000 * n);
    if (!lens.afocal) {
        Wx *= std::fabs(lu * R);
        Wy *= std::fabs(lu * R);
    }
    const double cols = 2 * pupil_half_width_x[ws] / g + 1, rows = 2 * pupil_half_width_y[ws] / g + 1;
    // Rays present divided by places in the bounding grid. A mirrored set stores half of the
    // pupil, so its rays count twice.
    const double fraction = rs::rays(w) * (ray_set_mirror ? 2.0 : 1.0) / (cols * rows);
    const double den = fraction * Wx * Wy * n;
    double c0 = 1;  // a pupil without area (one line of rays) takes the estimate from the values
    if (std::fabs(den) > kTiny && std::isfinite(den)) {
        c0 = -(lam / 1000) / den;
        if (!lens.afocal) {
            // A focus shift dz changes the radius by its length along the reference ray, dz /
            // dir_m. When the direction component is nearly zero the shift is left out.
            double Rp = R + (std::fabs(ref.dir_m) > kTiny ? dz / ref.dir_m : 0);
            c0 *= std::fabs(Rp) < kTiny ? std::fabs(lu * R) : std::fabs(Rp * lu);
        }
        c0 *= azimuth == 1 ? Wx : Wy;
    }
    if (lens_has_special_surfaces()) c0 = 1;
    if (ray_set_apodized) {
        const double hw = azimuth == 1 ? pupil_half_width_y[ws] : pupil_half_width_x[ws];
        const double gp = azimuth == 1 ? gaussian_y_param : gaussian_x_param;
        const double e = std::fabs(gp) < kTiny ? 0 : 2 * (hw / gp) * (hw / gp);
        // The slope at zero comes from the pupil edge, so it is scaled by the edge weight. An edge
        // at the gaussian parameter gives exp(-2), about 0.135. The factor is positive, so a
        // signal value of 1 stays a signal unless the exponent exceeds 200, where 0 is returned.
        c0 = e > 200 ? 0 : c0 * std::exp(-e);
    }
    return c0;
}

// ---- One wavelength --------------------------------------------------------------------------

int transfer_function_sum(int form, int azimuth, int w, double fmax, double fstep, double dy,
                          double dx, double dz, double* first, double* second, double* cutoff)
{
    // Only rising frequencies: a negative step would shear the pupil backwards without end.
    if (!(fstep > 0) || !std::isfinite(fmax / fstep)) return -10;
    // Adding a half keeps the last row when the division lands just below a whole number. A range
    // of 100 in steps of 10 gives 10 steps and 11 rows, since frequency 0 has its own row.
    const double steps = std::floor(fmax / fstep + 0.5);
    if (steps < 0 || steps > kMaxTableRows) return -10;
    const int nf = int(steps) + 1;
    const int first_ray = rs::first_ray(w), n = rs::rays(w);
    const double D = ray_set_divisions, u = grid_unit;
    try {
        std::vector<std::int32_t> keys(std::size_t(n) + 2);
        Accumulator acc;
        acc.re.assign(std::size_t(nf), 0.0);
        acc.im.assign(std::size_t(nf), 0.0);
        acc.sine = degree_sine_table.data();
        std::vector<double> limited;
        if (form == TF_PRINT) {
            limited.assign(std::size_t(nf), 0.0);
            double slope = 0, fc = 0;
            // The print form calls this function again with amplitudes alone to fill the limit
            // column. The call must come before dz is rescaled below, because the inner call
            // applies the same scale itself. dz is passed on since it can change the cutoff.
            summation_flag = true;
            const int e = transfer_function_sum(TF_MODULUS, azimuth, w, fmax, fstep, 0, 0, dz,
                                                limited.data(), &slope, &fc);
            summation_flag = false;
            if (e) return e;
        }
        // Ray positions are integers in grid units. N is half the ray spacing, S the full spacing,
        // and Sr the spacing in pupil coordinates. A unit of 0.001 with 50 divisions gives N = 20,
        // S = 40 and Sr = 0.04.
        const int N = int(std::floor(1 / (u * D) + 0.5));
        const double S = 2.0 * N, Sr = 2.0 * N * u;
        if (ray_sort_index.size() < std::size_t(n) + 1) ray_sort_index.resize(std::size_t(n) + 1);
        ray_sort_index[0] = 0;
        keys[0] = 0;
        const std::size_t ws = std::size_t(w);
        const bool along_y = azimuth == 1;
        double fc = along_y ? pupil_span_y[ws] : pupil_span_x[ws];
        const double hw = along_y ? pupil_half_width_y[ws] : pupil_half_width_x[ws];
        // The stored half is completed in x, so a shear along x needs both signs of the position
        // within one line. For a shear along y the other half would repeat the same lines, and the
        // division by E removes that common factor.
        const bool mirror = !along_y && ray_set_mirror;
        acc.mirror = mirror;
        for (int i = 1; i <= n; ++i) {
            ray_sort_index[std::size_t(i)] = first_ray + i - 1;
            const RaySetRay& r = ray_set[std::size_t(first_ray + i - 1)];
            // The key is the coordinate across the shear, which stays constant along one line.
            keys[std::size_t(i)] = along_y ? r.grid_x : r.grid_y;
        }
        const RayRecord& ref = reference_ray;
        const SurfaceRecord* image = surface_table ? &surface_table[lens.image_surface] : nullptr;
        if (!lens.afocal && image && image->shape_code > 0 && !rs::frame_in_use()) {
            // On a curved image the frequencies are measured along the surface, not its tangent.
            SagPoint sp{};
            surface_sag_normal(*image, ref.x + dx, ref.y + dy, sp);
            const double na = along_y ? sp.ny : sp.nx;
            // The inverse cosine of the surface slope in the section of the shear. Components 0.6
            // and 0.8 give 1 / 0.8 = 1.25, which raises the cutoff by a quarter.
            const double ratio = std::fabs(sp.nz) <= kTiny ? 1 : std::sqrt(na * na + sp.nz * sp.nz) / sp.nz;
            fc *= std::fabs(ratio);
        }
        // The cutoff is a divisor in the step of the shear, so it must not be zero.
        if (fc < kTiny) fc = kTiny;
        const bool weighted = ray_set_apodized;
        sort_rays_by_line(n, keys.data());
        const double nn = image_space_index(w);
        // From here on dz is in the scaled frame. The printed shift is divided back at the end.
        dz *= frame_focus_scale();
        const bool sphere_mode = lens.wrsp && !lens.afocal && std::fabs(ref.dir_m) > kTiny;
        double cprime = 0, q = 0;
        bool sphere_term = false;
        if (sphere_mode) {
            // Moving the focus along the reference ray already displaces the image point sideways.
            // That part is taken out of dx and dy, so the remaining shifts are measured from the
            // ray.
            dx -= ref.dir_k / ref.dir_m * dz;
            dy -= ref.dir_l / ref.dir_m * dz;
            const double R = ref.ref_sphere_radius;
            cprime = R + dz / ref.dir_m;
            if (std::fabs(cprime) > kTiny) cprime = 1 / cprime;
            // Half the difference between the old and new sphere curvatures, to be multiplied by
            // the squared distance of the pupil point. With R = 100, dz / dir_m = 1 and index 1 it
            // is (1/100 - 1/101) / 2, about 4.95e-5, and the cutoff shrinks by 100/101.
            q = (1 / R - cprime) * nn * 0.5;
            sphere_term = std::fabs(q) > kTiny;
            if (sphere_term) fc *= std::fabs(R * cprime);
        }
        if (cutoff) *cutoff = fc;
        // Degrees of phase per unit of path difference. With lens_units 1 and wavelength 0.5 the
        // factor is 720000, so a path difference of 0.00025 becomes 180 degrees.
        acc.phase_factor = lens.lens_units * 360000 / rs::lambda(w);
        double E = 0;
        // Half the shear added per frequency step, in pupil coordinates. The two copies move by
        // this amount in opposite directions, so at the cutoff they are a full pupil width, 2 *
        // hw, apart.
        const double delta = hw * fstep / fc;

        Line line, ext;
        const int Dt = int(D);
        line.p.reserve(std::size_t(2 * Dt + 12));
        std::vector<double> ev_pos;
        std::vector<std::int32_t> ev_kind;
        std::vector<std::pair<int, int>> segments;

        // Large tables over large sets can run for minutes: Escape is looked at between lines.
        const bool long_run = double(nf) * n > 1e6;
        int i = 1;
        while (i <= n) {
            if (long_run && poll_escape() != 0) return kEscaped;
            const std::int32_t key = keys[std::size_t(i)];
            line.clear();
            // Collects the run of equal keys, so the keys must be sorted. The index i is carried
            // over to the next line and not reset.
            for (; i <= n && keys[std::size_t(i)] == key; ++i) {
                const RaySetRay& r = ray_set[std::size_t(ray_sort_index[std::size_t(i)])];
                const double pos = along_y ? r.grid_y : r.grid_x;
                double W = 0;
                if (!summation_flag) {
                    const double* p = r.pupil_point;
                    const double* a = r.aberration_dir;
                    // An afocal system has no focus term here. The shifts act as a tilt over the
                    // pupil point.
                    if (lens.afocal) W = (dy * p[1] + dx * p[0]) * nn + r.opd;
                    else if (sphere_mode) {
                        W = (dy * p[1] + dx * p[0]) * cprime * nn + r.opd;
                        if (sphere_term) W += q * (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                    } else {
                        // Without the sphere mode the image shift is projected on the stored
                        // direction of the ray.
                        W = (dx * a[0] + dy * a[1] + dz * a[2]) * nn + r.opd;
                    }
                }
                // Without apodization each ray weighs 1, and the amplitude parabolas are neither
                // built nor read.
                const double A = weighted ? r.weight : 1;
                line.push(pos, W, A);
                if (mirror) line.push(-pos, W, A);
            }
            const int m = int(line.p.size());
            if (m == 0) continue;
            if (sort_line_points(line.p.data(), line.W.data(), line.A.data(), m)) return -10;

            int segs = 1;
            // Holes are looked for just in sets flagged as having gaps. Neighbours whose distance
            // differs from S start another segment; a single segment takes the plain path.
            if (ray_set_gap)
                for (int k = 1; k < m; ++k)
                    if (int(line.p[std::size_t(k)] - line.p[std::size_t(k - 1)]) != int(S)) ++segs;

            if (segs == 1) {
                // Plain path: one extension point half an interval beyond each end.
                ext.clear();
                const auto& P = line.p;
                const auto& Wl = line.W;
                const auto& Al = line.A;
                if (m == 1) {
                    // A single ray is widened to three entries of equal value, the minimum that
                    // interval_parabolas accepts.
                    ext.push(P[0] - N, Wl[0], Al[0]);
                    ext.push(P[0], Wl[0], Al[0]);
                    ext.push(P[0] + N, Wl[0], Al[0]);
                } else {
                    const std::size_t L = std::size_t(m - 1);
                    // Serves as a flag, so that a third value is not read from a line of two
                    // points.
                    const double f2 = m >= 3 ? 1 : 0;
                    // Each ray stands for a cell of width S, so the line reaches half a cell past
                    // its outer rays: positions -100 and -60 give an end at -120. At zero shear, m
                    // evenly spaced rays would then fill m cells and the samples would fall on the
                    // rays, matching the sum stored in E.
                    ext.push((3 * P[0] - P[1]) / 2, extend_value(Wl[0], Wl[1], f2 ? Wl[2] : 0, m),
                             extend_value(Al[0], Al[1], f2 ? Al[2] : 0, m));
                    for (int k = 0; k < m; ++k) ext.push(P[std::size_t(k)], Wl[std::size_t(k)], Al[std::size_t(k)]);
                    ext.push((3 * P[L] - P[L - 1]) / 2, extend_value(Wl[L], Wl[L - 1], f2 ? Wl[L - 2] : 0, m),
                             extend_value(Al[L], Al[L - 1], f2 ? Al[L - 2] : 0, m));
                }
                const int M = int(ext.p.size());
                ext.qW.resize(std::size_t(M));
                ext.qA.resize(std::size_t(M));
                if (!summation_flag) interval_parabolas(ext.p.data(), ext.W.data(), M, ext.qW.data());
                if (weighted) interval_parabolas(ext.p.data(), ext.A.data(), M, ext.qA.data());
                // The sum of squared amplitudes is the value at zero frequency. It is collected
                // here because the frequency loop starts at 1.
                for (int k = 0; k < m; ++k) E += line.A[std::size_t(k)] * line.A[std::size_t(k)];
                const double p0 = ext.p[0], pe = ext.p[std::size_t(M - 1)];
                for (int k = 1; k < nf; ++k) {
                    const double s = k * delta;
                    if (s >= 1) continue;
                    // Length of the overlap of the two copies, in pupil coordinates. It shrinks by
                    // s at both ends, and a line without overlap adds nothing.
                    const double L = (pe - p0) * u - 2 * s;
                    if (!(L / Sr > 0)) continue;
                    int mm = int(std::ceil(L / Sr));
                    if (mm < 1) mm = 1;
                    // The overlap is cut into equal steps no longer than the ray spacing, and g is
                    // the step as a fraction of that spacing. An overlap of 0.1 at spacing 0.04
                    // gives 3 steps with g = 0.833, together 2.5 cells. h and d return to grid
                    // units.
                    const double g = (L / mm) / Sr, h = s / u, d = (L / mm) / u;
                    // A mirrored overlap is symmetric about zero, so half of the steps suffice
                    // with weight 2, and an odd count has a middle step of weight 1. Five steps
                    // become three with factors 2, 2, 1.
                    const int jn = mirror ? (mm % 2 == 0 ? mm / 2 : mm / 2 + 1) : mm;
                    // Both sample points move upward with j, so the interval indices advance
                    // without a fresh search. They must restart for each frequency.
                    int i1 = 0, i2 = 0;
                    for (int j = 0; j < jn; ++j) {
                        const double x = p0 + h + d / 2 + j * d;
                        const double factor = mirror ? ((mm % 2 == 1 && j == jn - 1) ? 1 : 2) : 1;
                        const double xm = x - h;
                        // Rounding can push a sample just past the ends, where no interval exists.
                        if (xm < p0 || xm > pe) continue;
                        while (i1 < M - 2 && xm > ext.p[std::size_t(i1 + 1)]) ++i1;
                        const double xp = x + h;
                        if (xp < p0 || xp > pe) continue;
                        while (i2 < M - 2 && xp > ext.p[std::size_t(i2 + 1)]) ++i2;
                        double A = g;
                        if (weighted) A *= ext.qA[std::size_t(i1)].at(xm) * ext.qA[std::size_t(i2)].at(xp);
                        const double W = summation_flag ? 0 : ext.qW[std::size_t(i1)].at(xm) - ext.qW[std::size_t(i2)].at(xp);
                        acc.add(k, A, W, factor);
                    }
                }
                continue;
            }

            // Path with holes: the line on its regular grid, with hole markers where rays are
            // missing, cut into segments that each carry their own two extension entries.
            ext.clear();
            segments.clear();
            const auto& P = line.p;
            // The outer entries of a segment are placeholders. Their values are filled in below,
            // once the extent of the segment is known.
            ext.push(P[0] - N, 0, 0);
            ext.push(P[0], line.W[0], line.A[0]);
            int seg_start = 0;
            bool last_is_point = true;
            // k advances when a ray is stored, not when a hole is marked. With S = 40, rays at 0,
            // 40, 160, 200 become -20, 0, 40, 60, then holes at 80 and 120, then 140, 160, 200,
            // 220, giving the segments 0 to 3 and 6 to 9.
            for (int k = 1; k < m;) {
                const double expected = ext.p.back() + S;
                const double pk = P[std::size_t(k)];
                // The second condition ends the filling: once the expected place has passed the
                // ray by half a spacing or more, the ray is taken where it stands.
                if (std::fabs(pk - expected) >= kTiny && pk > expected - N) {
                    if (last_is_point) {
                        ext.push(ext.p.back() + N, 0, 0);
                        segments.push_back({seg_start, int(ext.p.size()) - 1});
                    }
                    // expected was computed before the closing entry was added, so the marker
                    // stays on the ray grid and not half a step off.
                    ext.push(expected, 0, kHoleAmplitude);
                    last_is_point = false;
                    continue;
                }
                if (!last_is_point) {
                    ext.push(ext.p.back() + N, 0, 0);
                    seg_start = int(ext.p.size()) - 1;
                }
                ext.push(pk, line.W[std::size_t(k)], line.A[std::size_t(k)]);
                last_is_point = true;
                ++k;
            }
            // A line ends with a ray, because the loop leaves after storing one, so the last
            // segment is still open here.
            ext.push(ext.p.back() + N, 0, 0);
            segments.push_back({seg_start, int(ext.p.size()) - 1});
            const int M = int(ext.p.size());
            ext.qW.assign(std::size_t(M), Parabola{});
            ext.qA.assign(std::size_t(M), Parabola{});
            for (const auto& sg : segments) {
                // own is the number of rays between the two extension entries. It is at least 1,
                // so a segment has the three entries the parabolas need.
                const int lo = sg.first, hi = sg.second, own = hi - lo - 1;
                auto& Wv = ext.W;
                auto& Av = ext.A;
                const std::size_t a = std::size_t(lo), b = std::size_t(hi);
                // The tests on own keep the extrapolation inside the segment. Beyond it lie
                // placeholders and hole markers.
                Wv[a] = extend_value(Wv[a + 1], own >= 2 ? Wv[a + 2] : 0, own >= 3 ? Wv[a + 3] : 0, own);
                Av[a] = extend_value(Av[a + 1], own >= 2 ? Av[a + 2] : 0, own >= 3 ? Av[a + 3] : 0, own);
                Wv[b] = extend_value(Wv[b - 1], own >= 2 ? Wv[b - 2] : 0, own >= 3 ? Wv[b - 3] : 0, own);
                Av[b] = extend_value(Av[b - 1], own >= 2 ? Av[b - 2] : 0, own >= 3 ? Av[b - 3] : 0, own);
                if (!summation_flag) interval_parabolas(&ext.p[a], &Wv[a], hi - lo + 1, &ext.qW[a]);
                if (weighted) interval_parabolas(&ext.p[a], &Av[a], hi - lo + 1, &ext.qA[a]);
                for (std::size_t k = a + 1; k < b; ++k) E += Av[k] * Av[k];
            }
            const double p0 = ext.p[0], pe = ext.p[std::size_t(M - 1)];
            // An interval touching a hole marker has no parabola. At least one marker stands
            // between neighbouring segments, so the space between them is rejected as a whole.
            auto valid_interval = [&](int iv) {
                return ext.A[std::size_t(iv)] > kHoleAmplitude && ext.A[std::size_t(iv + 1)] > kHoleAmplitude;
            };
            const int ne = 4 * int(segments.size());
            ev_pos.assign(std::size_t(ne) + 1, 0.0);
            ev_kind.assign(std::size_t(ne) + 1, 0);
            for (int k = 1; k < nf; ++k) {
                const double s = k * delta;
                if (s >= 1) continue;
                const double h = s / u;
                int e = 0;
                // For a midpoint x, the copies are read at x - h and x + h. The first lies in a
                // segment from a + h to b + h (kinds 1 and 2), the second from a - h to b - h
                // (kinds -1 and -2).
                for (const auto& sg : segments) {
                    const double a = ext.p[std::size_t(sg.first)], b = ext.p[std::size_t(sg.second)];
                    ev_pos[std::size_t(++e)] = a + h, ev_kind[std::size_t(e)] = 1;
                    ev_pos[std::size_t(++e)] = b + h, ev_kind[std::size_t(e)] = 2;
                    ev_pos[std::size_t(++e)] = a - h, ev_kind[std::size_t(e)] = -1;
                    ev_pos[std::size_t(++e)] = b - h, ev_kind[std::size_t(e)] = -2;
                }
                sort_line_events(ne, ev_pos.data(), ev_kind.data());
                // Sweep over the sorted events, tracking whether each copy is inside a segment.
                // Segments -20 to 60 and 140 to 220 with h = 30 overlap from 10 to 30 and from 170
                // to 190. The two points may lie in different segments, so pairs across a hole
                // count as well.
                bool st1 = false, st2 = false;
                double open = 0;
                // The stretches come in rising order, so these indices carry over from one to the
                // next within a frequency.
                int i1 = 0, i2 = 0;
                for (int v = 1; v <= ne; ++v) {
                    const double at = ev_pos[std::size_t(v)];
                    const int kind = ev_kind[std::size_t(v)];
                    if (kind == 1 || kind == -1) {
                        if (kind == 1) st1 = true; else st2 = true;
                        if (st1 && st2) open = at;
                        continue;
                    }
                    if (st1 && st2) {
                        const double L = at - open;
                        if (L > 0) {
                            // Lengths are in grid units here, so the spacing is S and not Sr as in
                            // the plain path.
                            int mm = int(std::ceil(L / S));
                            if (mm < 1) mm = 1;
                            const double d = L / mm, g = d / S;
                            for (int j = 0; j < mm; ++j) {
                                const double x = open + d / 2 + j * d;
                                const double xm = x - h;
                                if (xm < p0 || xm > pe) continue;
                                while (i1 < M - 2 && xm > ext.p[std::size_t(i1 + 1)]) ++i1;
                                if (!valid_interval(i1)) continue;
                                const double xp = x + h;
                                if (xp < p0 || xp > pe) continue;
                                while (i2 < M - 2 && xp > ext.p[std::size_t(i2 + 1)]) ++i2;
                                if (!valid_interval(i2)) continue;
                                double A = g;
                                if (weighted) A *= ext.qA[std::size_t(i1)].at(xm) * ext.qA[std::size_t(i2)].at(xp);
                                const double W = summation_flag ? 0 : ext.qW[std::size_t(i1)].at(xm) - ext.qW[std::size_t(i2)].at(xp);
                                // No mirror shortcut here: both parts are summed in full.
                                const bool was = acc.mirror;
                                acc.mirror = false;
                                acc.add(k, A, W, 1);
                                acc.mirror = was;
                            }
                        }
                    }
                    // The state is cleared after the stretch has been summed, because the sum
                    // needs both copies still open.
                    if (kind == 2) st1 = false; else st2 = false;
                }
            }
        }

        acc.re[0] = E;
        // A set without energy keeps its zeros instead of dividing by zero.
        const double scale = E <= 0 ? 1 : 1 / E;
        for (int k = 0; k < nf; ++k) {
            acc.re[std::size_t(k)] *= scale;
            acc.im[std::size_t(k)] *= scale;
        }
        if (form == TF_MODULUS || form == TF_COMPLEX) {
            double c0 = transfer_function_slope(azimuth, w, S * u, nn, dz);
            // A positive estimate asks for the slope from the values, by one-sided differences
            // over up to four points. v is twice the step times the derivative, hence the factor
            // 0.5 / fstep. Values 1, 0.9, 0.8, 0.7 at step 10 give v = -0.2 and a slope of -0.01.
            if (c0 > 0) {
                const auto& r = acc.re;
                double v = 0;
                if (nf == 2) v = 2 * (r[1] - r[0]);
                else if (nf == 3) v = 4 * r[1] - 3 * r[0] - r[2];
                else if (nf >= 4) v = 6 * r[1] - (11.0 / 3) * r[0] - 3 * r[2] + (2.0 / 3) * r[3];
                c0 = v * 0.5 / fstep;
            }
            if (E <= 0) c0 = 0;
            if (form == TF_MODULUS && second) *second = c0;
            // The complex form has no room for the slope in its outputs, so the polychromatic sum
            // reads it here right after each call, before the next wavelength overwrites it.
            last_zero_slope = c0;
        }
        const double fc_edge = fc * (1 + 1e-12);  // a frequency equal to the cutoff keeps its value
        for (int k = 0; k < nf; ++k) {
            double re = acc.re[std::size_t(k)], im = acc.im[std::size_t(k)];
            if (k * fstep > fc_edge) re = im = 0;
            const double mod = std::sqrt(re * re + im * im);
            const double ph = phase_in_degrees(re, im);
            switch (form) {
            case TF_MODULUS: first[k] = mod; break;
            case TF_COMPLEX: first[k] = re, second[k] = im; break;
            case TF_MODULUS_PHASE: first[k] = mod, second[k] = ph; break;
            default: print_transfer_row(k, k * fstep, mod, ph, limited[std::size_t(k)]); break;
            }
        }
        // dz was scaled above, so it is divided back to the scale in which the caller gave it.
        if (form == TF_PRINT) print_cutoff_and_shift(fc, dz, dz / frame_focus_scale());
    } catch (const std::bad_alloc&) {
        return -10;
    }
    return 0;
}

// ---- All wavelengths -------------------------------------------------------------------------

int transfer_function_sum_poly(int form, int azimuth, double fmax, double fstep, double dy,
                               double dx, double dz, double* first, double* second, double* cutoff)
{
    const double steps = fstep > 0 ? std::floor(fmax / fstep + 0.5) : -1;
    // Written as a negated range test so that a value that is not a number is refused too.
    if (!(steps >= 0 && steps <= kMaxTableRows)) {
        format_message_string(-10);
        return kShownMessage;
    }
    const int nf = int(steps) + 1;
    try {
        std::vector<double> rsum(std::size_t(nf), 0.0), isum(std::size_t(nf), 0.0);
        std::vector<double> rw(std::size_t(nf), 0.0), iw(std::size_t(nf), 0.0), limited;
        if (form == TF_PRINT) {
            limited.assign(std::size_t(nf), 0.0);
            double slope = 0, fc = 0;
            summation_flag = true;
            const int e = transfer_function_sum_poly(TF_MODULUS, azimuth, fmax, fstep, 0, 0, dz,
                                                     limited.data(), &slope, &fc);
            summation_flag = false;
            if (e) return e;
        }
        // Remembers whether this call is itself the amplitude-only pass, so the flag can be set to
        // the same state around each wavelength.
        const bool limited_pass = summation_flag;
        double wsum = 0, slope_sum = 0, fc_max = 0;
        for (int w = 0; w < rs::slots() && w < lens.wavelength_count; ++w) {
            const double wt = rs::weight(w);
            if (rs::rays(w) <= 0 || wt == 0) continue;
            double fc = 0;
            summation_flag = limited_pass;
            const int e = transfer_function_sum(TF_COMPLEX, azimuth, w, fmax, fstep, dy, dx, dz,
                                                rw.data(), iw.data(), &fc);
            summation_flag = limited_pass;
            if (e == kEscaped) return e;
            if (e) {
                format_message_string(e);
                return kShownMessage;
            }
            // Dividing by z gives the wavelength the modulus wt at zero frequency: a normalized
            // start of 1 with weight 0.5 gives z = 2 and adds 0.5.
            const double z = std::sqrt(rw[0] * rw[0] + iw[0] * iw[0]) / wt;
            // A wavelength whose rays carry no energy (every weight 0 under a strong apodization)
            // has no transfer function to add.
            if (!(z > 0) || !std::isfinite(z)) continue;
            wsum += wt;
            slope_sum += last_zero_slope * wt;
            for (int k = 0; k < nf; ++k) {
                rsum[std::size_t(k)] += rw[std::size_t(k)] / z;
                isum[std::size_t(k)] += iw[std::size_t(k)] / z;
            }
            // Wavelengths have different cutoffs. The largest is reported, and shorter curves add
            // zeros beyond their own.
            fc_max = std::max(fc_max, fc);
        }
        if (cutoff) *cutoff = fc_max;
        // Squared modulus of the sum at zero frequency, so the final curve starts at 1. If no
        // wavelength contributed, the modulus is 0 throughout.
        const double Z0 = rsum[0] * rsum[0] + isum[0] * isum[0];
        for (int k = 0; k < nf; ++k) {
            const double re = rsum[std::size_t(k)], im = isum[std::size_t(k)];
            const double mod = Z0 > 0 ? std::sqrt((re * re + im * im) / Z0) : 0;
            const double ph = phase_in_degrees(re, im);
            if (form == TF_MODULUS) first[k] = mod;
            else if (form == TF_MODULUS_PHASE) first[k] = mod, second[k] = ph;
            else print_transfer_row(k, k * fstep, mod, ph, limited[std::size_t(k)]);
        }
        // Weighted mean of the slopes over the wavelengths that were added; skipped ones enter
        // neither sum.
        if (form == TF_MODULUS && second) *second = std::fabs(wsum) < kTiny ? 0 : slope_sum / wsum;
        // dz was not rescaled in this function, so the tested and the shown value are the same.
        if (form == TF_PRINT) print_cutoff_and_shift(fc_max, dz, dz);
    } catch (const std::bad_alloc&) {
        format_message_string(-10);
        return kShownMessage;
    }
    return 0;
}

}  // namespace vr
