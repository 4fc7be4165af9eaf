// The evaluation of the ray set and the spot and wavefront statistics.
#include "optics/evaluate/spot.h"

#include <algorithm>
#include <cmath>

#include "framework/command/error_reporting.h"
#include "framework/command/output_layer.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_data.h"
#include "optics/lens/lens_services.h"
#include "optics/trace/ray_trace.h"
#include "optics/trace/surface_frames.h"

namespace vr {

namespace {

// Turns the traced ray set into spot moments, wavefront normal equations, focus and tilt fits, and
// the printed spot, wavefront and Strehl summaries. evaluate_ray_set comes first: it fills
// ray_set_totals, wavelength_moment_sums, wavelength_covariance and the pupil spans, which the
// other routines then read as shared state. The fits solve the covariance equations for a
// reference point, with a the offset in y, b in x and c the focus; the wavefront and Strehl
// routines go back over the rays with those offsets. A wavelength index at or above slots()
// selects the weighted combination of wavelengths in the fits and in strehl_ratio. When
// ray_set_mirror is set, the stored rays are one half of a pupil symmetric in x, and the other
// half is supplied by sign changes.
constexpr double kTiny = 1e-40;
constexpr double kPi = 3.141592653589793;

constexpr int kMsgConfiguration = -415;      // values: int
constexpr int kMsgWavelength = -416;         // values: int
constexpr int kMsgWeightColumn = -2424;      // values: int
constexpr int kMsgCountColumn = -2427;       // values: int
constexpr int kMsgSpotTitle = -2428;
constexpr int kMsgBestBoth = -2429;
constexpr int kMsgBestX = -2430;
constexpr int kMsgBestY = -2431;
constexpr int kMsgSpotColumnsAfocal = -2432;
constexpr int kMsgSpotColumns = -2433;
constexpr int kMsgFocusShift = -2434;
constexpr int kMsgWavefrontFitted = -2435;
constexpr int kMsgWavefrontGiven = -2436;
constexpr int kMsgRefTiltFocus = -2437;
constexpr int kMsgRefChief = -2438;
constexpr int kMsgRefTilt = -2439;
constexpr int kMsgRefTiltAdded = -2440;
constexpr int kMsgSingularFit = -2441;
constexpr int kMsgPolyWavelengths = -2565;
constexpr int kMsgPolyFitted = -2630;
constexpr int kMsgPolyGiven = -2631;

int slots() { return int(wavelength_ray_counts.size()); }
// The rays of one wavelength lie together in ray_set, in wavelength order, so a block starts where
// the counts before it end. With counts 100, 80 and 60, wavelength 2 starts at ray 180.
int first_ray_of(int w)
{
    int f = 0;
    for (int i = 0; i < w && i < slots(); ++i) f += wavelength_ray_counts[std::size_t(i)];
    return f;
}
// An index outside the slots gives 0, which callers use as their test for having nothing to
// evaluate.
int rays_of(int w) { return w >= 0 && w < slots() ? wavelength_ray_counts[std::size_t(w)] : 0; }
double lambda_of(int w) { return lens.wavelength_table[w].wavelength; }
double weight_of(int w) { return w < lens.wavelength_count ? lens.wavelength_table[w].weight : 0; }
// The curved_image_frame switch alone is not enough: the pointer is tested too, so code behind
// this check may dereference image_frame.
bool frame_in_use() { return curved_image_frame && reference_ray.image_frame; }
bool frame_rotated() { return frame_in_use() && reference_ray.image_frame->rotation_kind != 0; }
// Removes rounding residue from fitted offsets, so that a tilt that should vanish by symmetry
// comes out as exactly 0.
double small_zero(double v) { return std::fabs(v) < 1e-10 ? 0 : v; }
void configuration_note()
{
    if (lens.current_configuration > 1) print_message(kMsgConfiguration, {fmt_int(lens.current_configuration)});
}
void put(double v) { output_real(std::fabs(v) <= 1e-10 ? 0 : v); }

}  // namespace

// Each wavelength keeps a 3 by 4 matrix row by row, so element (2, 3) is at index 11. Columns 0 to
// 2 hold the direction terms and column 3 the right-hand side of the fit.
double& covariance_at(int w, int i, int j) { return wavelength_covariance[std::size_t(w)][std::size_t(i * 4 + j)]; }

// Factor from a focus shift as given or printed to the one used internally. It is 1 unless the
// image frame is rotated, and a vanishing scale is also replaced by 1 because callers divide by
// it.
double frame_focus_scale()
{
    if (!frame_rotated()) return 1;
    const double f = reference_ray.image_frame->focus_scale;
    return std::fabs(f) >= kTiny ? f : 1;
}

void clear_ray_set_sums()
{
    std::fill(std::begin(ray_set_totals), std::end(ray_set_totals), 0.0);
    for (auto& s : wavelength_moment_sums) std::fill(s.begin(), s.end(), 0.0);
}

// The turn of the pupil axes on a rotated image surface: the direction in which a step of pupil
// y moves a ray's point on the reference sphere, as (cos, sin) of its angle from y towards x.
// Two rays a step apart are traced from the reference ray's pupil point, so the direction is
// the same whether or not the pupil coordinates of a start are taken from the reference ray.
// False when the image surface is not rotated.
static bool pupil_axes_rotation(double& cs, double& sn)
{
    // The unturned axes are set first, so each early return leaves a usable direction. A true
    // result with these values still makes the caller take its extremes at the ends of the grid.
    cs = 1;
    sn = 0;
    const int img = lens.image_surface;
    if (!surface_table || img < 1) return false;
    compute_global_coordinates(0);
    if (!surface_table[img].frame_rotated) return false;
    // Tracing the two probe rays can change this global flag, so its value is saved here and put
    // back after the loop.
    const std::uint8_t missed = ref_sphere_missed;
    RayRecord ray[2] = {};
    for (RayRecord& r : ray) {
        r.fbx = reference_ray.fbx;
        r.fby = reference_ray.fby;
        r.fbz = reference_ray.fbz;
        r.fxrf = reference_ray.found_fxrf;
        r.fyrf = reference_ray.found_fyrf;
        r.wavelength = reference_ray.wavelength;
        r.trace_mode = kModeScratch;
    }
    // Only pupil y differs between the two rays, so the difference of their sphere points is the
    // direction of the pupil's y axis.
    ray[1].fyrf += 1e-6;
    double p[2][3] = {}, d[3];
    for (int k = 0; k < 2; ++k) {
        trace_ray(ray[k]);
        if (ray[k].error != 0) break;
        if (frame_in_use()) finish_ray_at_image(ray[k]);
        ray_set_pupil_point(ray[k], p[k], d);
    }
    // These rays are no part of the set: what they meet must not change its result.
    ref_sphere_missed = missed;
    if (ray[0].error != 0 || ray[1].error != 0) return true;
    const double px = p[1][0] - p[0][0], py = p[1][1] - p[0][1];
    if (std::fabs(px) <= kTiny || std::fabs(py) <= kTiny) return true;
    // The arguments are in the order x, y because the angle is measured from y towards x. Equal
    // steps px = py > 0 give 45 degrees, and cs and sn are both 0.7071.
    const double angle = std::atan2(px, py);
    cs = std::cos(angle);
    sn = std::sin(angle);
    return true;
}

// Works in a fixed order: raw sums, then means, then covariances and central moments, then pupil
// extents per wavelength, and last the wavefront error of ray_set_wavelength, which needs the
// covariances and the ray blocks. The ray order must agree with wavelength_ray_counts.
void evaluate_ray_set()
{
    double rot_c = 1, rot_s = 0;
    const bool rotated = pupil_axes_rotation(rot_c, rot_s);
    clear_ray_set_sums();
    double* T = ray_set_totals;
    for (int i = 0; i < ray_set_count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        // The spot moments weight a ray by the square of its weight, as an energy; strehl_one adds
        // the weight itself, as an amplitude.
        const double e = r.weight * r.weight;
        const double x = r.image_x, y = r.image_y, xs = r.slope_x, ys = r.slope_y;
        T[kMeanY] += e * y;
        T[kMeanYSlope] += e * ys;
        T[kMeanX] += e * x;
        T[kMeanXSlope] += e * xs;
        T[kXX] += e * x * x;
        T[kXXSlope] += e * xs * x;
        T[kXSlopeXSlope] += e * xs * xs;
        T[kYY] += e * y * y;
        T[kYYSlope] += e * y * ys;
        T[kYSlopeYSlope] += e * ys * ys;
        T[kEnergy] += e;
        // A ray whose wavelength has no slot has already counted in the spot totals and is left
        // out of the wavefront sums only.
        if (r.wavelength < 0 || r.wavelength >= slots()) continue;
        std::vector<double>& S = wavelength_moment_sums[std::size_t(r.wavelength)];
        const double* d = r.aberration_dir;
        // These sums are not weighted. Entries 0 to 2 are the direction terms, 3 to 5 their
        // squares, 6 to 8 their cross products, 9 the path difference and 10 to 12 its products
        // with the direction terms.
        S[0] += d[0];
        S[1] += d[1];
        S[2] += d[2];
        S[3] += d[0] * d[0];
        S[4] += d[1] * d[1];
        S[5] += d[2] * d[2];
        S[6] += d[1] * d[0];
        S[7] += d[2] * d[0];
        S[8] += d[2] * d[1];
        S[9] += r.opd;
        S[10] += d[0] * r.opd;
        S[11] += d[1] * r.opd;
        S[12] += d[2] * r.opd;
        S[13] += r.intensity * r.intensity;
    }
    const double E = T[kEnergy];
    // With no energy the factor is 0, so the means become 0 instead of the result of a division by
    // zero.
    const double a = std::fabs(E) <= kTiny ? 0 : 1 / E;
    // The loop stops before kEnergy, so that entry stays a plain sum while the entries below it
    // become weighted means.
    for (int k = 0; k < kEnergy; ++k) T[k] *= a;
    // The missing half has the opposite x, so means of odd order in x cancel over the full pupil.
    // Squares in x are the same in both halves and are kept.
    if (ray_set_mirror) T[kMeanX] = T[kMeanXSlope] = 0;
    for (int w = 0; w < slots(); ++w) {
        const int c = rays_of(w);
        std::vector<double>& S = wavelength_moment_sums[std::size_t(w)];
        for (double& v : S) v *= c > 0 ? 1.0 / c : 0.0;
        // Clears the terms odd in x: the mean of d[0], its products with d[1] and d[2], and its
        // product with the path difference. Row 0 then couples to nothing else, and the fitted x
        // tilt is 0.
        if (ray_set_mirror) S[0] = S[6] = S[7] = S[10] = 0;
        // Normal equations: the covariances of the direction terms and minus their covariance
        // with the optical path difference.
        const double sq[3][3] = {{S[3], S[6], S[7]}, {S[6], S[4], S[8]}, {S[7], S[8], S[5]}};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) covariance_at(w, i, j) = sq[i][j] - S[std::size_t(i)] * S[std::size_t(j)];
            covariance_at(w, i, 3) = S[9] * S[std::size_t(i)] - S[std::size_t(10 + i)];
        }
    }
    // Keeps the largest energy met so far; a later set with less energy does not lower it.
    if (E > ray_set_weight_total) ray_set_weight_total = E;
    // From here the second moments are about the mean, which spot_rms_at and best_focus_shift rely
    // on. It must follow the division by the energy, since the products use finished means.
    T[kYY] -= T[kMeanY] * T[kMeanY];
    T[kYYSlope] -= T[kMeanY] * T[kMeanYSlope];
    T[kYSlopeYSlope] -= T[kMeanYSlope] * T[kMeanYSlope];
    if (!ray_set_mirror) {
        T[kXX] -= T[kMeanX] * T[kMeanX];
        T[kXXSlope] -= T[kMeanX] * T[kMeanXSlope];
        T[kXSlopeXSlope] -= T[kMeanXSlope] * T[kMeanXSlope];
    }
    const double R = reference_ray.ref_sphere_radius;
    for (int w = 0; w < slots(); ++w) {
        const int c = rays_of(w), f = first_ray_of(w);
        const std::size_t ws = std::size_t(w);
        // A wavelength without rays gets zeros; otherwise the starting limits of 1e300 below would
        // pass into the spans.
        if (c <= 0) {
            wavelength_airy_radius[ws] = pupil_span_x[ws] = pupil_span_y[ws] = 0;
            pupil_half_width_x[ws] = pupil_half_width_y[ws] = 0;
            continue;
        }
        const double n = image_space_index(w);
        double r2max = 0, xmax = -1e300, xmin = 1e300, ymax = -1e300, ymin = 1e300;
        int gxmax = -2147483647, gxmin = 2147483647, gymax = -2147483647, gymin = 2147483647;
        int at_gxmax = f, at_gxmin = f, at_gymax = f, at_gymin = f;
        for (int i = f; i < f + c; ++i) {
            const RaySetRay& r = ray_set[std::size_t(i)];
            const double px = r.pupil_point[0], py = r.pupil_point[1];
            r2max = std::max(r2max, px * px + py * py);
            xmax = std::max(xmax, px);
            xmin = std::min(xmin, px);
            ymax = std::max(ymax, py);
            ymin = std::min(ymin, py);
            // Besides the grid limits, the index of the ray at each end is kept, because a turned
            // image reads its extremes from those rays. The strict comparison keeps the first of
            // several rays on the same grid line.
            if (r.grid_x > gxmax) gxmax = r.grid_x, at_gxmax = i;
            if (r.grid_x < gxmin) gxmin = r.grid_x, at_gxmin = i;
            if (r.grid_y > gymax) gymax = r.grid_y, at_gymax = i;
            if (r.grid_y < gymin) gymin = r.grid_y, at_gymin = i;
        }
        if (rotated) {
            // On a turned image the extremes are those of the pupil's own axes, taken at the
            // rays at the ends of the grid.
            auto along_x = [&](int i) {
                const double* p = ray_set[std::size_t(i)].pupil_point;
                // Turns the point back into the pupil's axes. A point one unit along the turned y
                // axis is (rot_s, rot_c), which gives 0 here and 1 in along_y.
                return rot_c * p[0] - rot_s * p[1];
            };
            auto along_y = [&](int i) {
                const double* p = ray_set[std::size_t(i)].pupil_point;
                return rot_c * p[1] + rot_s * p[0];
            };
            xmax = along_x(at_gxmax);
            xmin = along_x(at_gxmin);
            ymax = along_y(at_gymax);
            ymin = along_y(at_gymin);
        }
        double rmax = std::sqrt(r2max);
        // Dividing by the radius of the reference sphere turns the pupil height into the sine of
        // the cone's half angle. An afocal lens uses the pupil height itself.
        if (!lens.afocal) rmax /= R;
        // The Airy radius falls as the cone widens: with wavelength 0.5, lens_units 1, n = 1 and
        // rmax = 0.1 it is 0.5 * 0.00060984 / 0.1 = 0.00305. A single ray at the pupil centre has
        // rmax = 0 and gets 0.
        wavelength_airy_radius[ws] =
            rmax == 0 ? 0 : std::fabs(lambda_of(w) * 0.00060984 / (lens.lens_units * n * rmax));
        // The stored half reaches its full extent on one side of x, so the larger limit is
        // reflected to the other side: xmin = 0 and xmax = 4 become -4 and 4, a span of 8.
        if (ray_set_mirror) {
            if (std::fabs(xmin) <= std::fabs(xmax)) xmin = -xmax; else xmax = -xmin;
            if (std::abs(gxmin) <= std::abs(gxmax)) gxmin = -gxmax; else gxmax = -gxmin;
        }
        // The ends taken by grid index on a turned image, or reflected from a negative limit, can
        // come out in reverse order; swapping keeps the spans positive.
        if (xmax < xmin) std::swap(xmax, xmin);
        if (ymax < ymin) std::swap(ymax, ymin);
        if (gxmax < gxmin) std::swap(gxmax, gxmin);
        if (gymax < gymin) std::swap(gymax, gymin);
        // The span is divided by the wavelength in the medium and then scaled by k. For a focal
        // lens with span 20, radius 100, wavelength 0.5 and n = 1 this gives 20 * 1000 / 0.5 / 100
        // = 400.
        pupil_span_x[ws] = (xmax - xmin) * n * 1000 / lambda_of(w);
        pupil_span_y[ws] = (ymax - ymin) * n * 1000 / lambda_of(w);
        const double k = lens.afocal ? lens.lens_units : 1 / std::fabs(R);
        pupil_span_x[ws] *= k;
        pupil_span_y[ws] *= k;
        pupil_half_width_x[ws] = double(gxmax - gxmin) * grid_unit * 0.5;
        pupil_half_width_y[ws] = double(gymax - gymin) * grid_unit * 0.5;
    }
    summation_flag = false;
    double a0 = 0, b0 = 0, c0 = 0;
    // Mode 13 fits the tilts without printing anything, so the stored wavefront error is that
    // about the best tilt at zero focus shift.
    spot_reference(13, ray_set_wavelength, a0, b0, c0);
    wavefront_error(ray_set_wavelength, a0, b0, 0, wavefront_pv, wavefront_rms);
    // wavefront_error already returns waves when opd_wavefront is set; scaling in the other case
    // only avoids converting twice.
    if (!lens.opd_wavefront) {
        // Kept in waves whatever the OPD unit of the reports.
        const double q = lens.lens_units * 1000 / lambda_of(ray_set_wavelength);
        wavefront_pv *= q;
        wavefront_rms *= q;
    }
}

// Sums of the normal equations over the weighted wavelengths; n of the system is then 1.
static void combined_equations(double M[3][4])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = 0;
    for (int w = 0; w < slots() && w < lens.wavelength_count; ++w) {
        if (rays_of(w) <= 0) continue;
        const double n = image_space_index(w);
        // Path differences are turned into waves before wavelengths are added, so the squares
        // enter with u * u. The matrix also takes n * n and the right-hand side n, which is why
        // the solvers must not apply an index again.
        const double u = lens.lens_units / (lambda_of(w) * 0.001);
        const double g = u * u * weight_of(w);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) M[i][j] += covariance_at(w, i, j) * g * n * n;
            M[i][3] += covariance_at(w, i, 3) * g * n;
        }
    }
}

// A negative index gives an all-zero matrix, whose determinant makes the fits return zero offsets.
static double equations_for(int w, double M[3][4])
{
    if (w >= slots()) {
        combined_equations(M);
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = w >= 0 ? covariance_at(w, i, j) : 0;
    return image_space_index(w);
}

// Minimises the wavefront variance over the two tilts with the focus held at c, by Cramer's rule.
// With n = 1, c = 0, M[0][0] = M[1][1] = 0.25, M[1][3] = -0.5 and the other terms 0, det is
// 0.0625, so a = 0.25 * -0.5 / 0.0625 = -2 and b = 0.
void fit_reference_tilt(int w, double& a, double& b, double c)
{
    double M[3][4];
    const double n = equations_for(w, M);
    // The focus arrives unscaled and is converted here on a local copy, so a caller must not scale
    // it before the call.
    c *= frame_focus_scale();
    const double det = (M[1][1] * M[0][0] - M[0][1] * M[1][0]) * n;
    // Rays along a single line, or no rays at all, do not determine both tilts; zero offsets are
    // returned without a message.
    if (std::fabs(det) <= kTiny) {
        a = b = 0;
        return;
    }
    // The wavefront carries the focus term as n c d3, so the focus enters the right-hand side
    // with n as the tilts do; without it the tilts are wrong in a medium other than air.
    const double l = M[0][3] - n * M[0][2] * c, h = M[1][3] - n * M[1][2] * c;
    b = small_zero((M[1][1] * l - M[0][1] * h) / det);
    a = small_zero((M[0][0] * h - M[1][0] * l) / det);
}

// Solves for both tilts and the focus together by replacing one matrix column at a time with the
// right-hand side: column 0 for b, 1 for a and 2 for c. The values passed in are ignored, and c
// comes back in the internal scale, unlike the focus that fit_reference_tilt takes in.
void fit_reference_tilt_focus(int w, double& a, double& b, double& c, bool report)
{
    double M[3][4];
    const double n = equations_for(w, M);
    auto det3 = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                   double m21, double m22) {
        return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    };
    const double det = det3(M[0][0], M[0][1], M[0][2], M[1][0], M[1][1], M[1][2], M[2][0], M[2][1], M[2][2]) * n;
    if (std::fabs(det) <= kTiny) {
        a = b = c = 0;
        if (report) print_message(kMsgSingularFit);
        return;
    }
    b = small_zero(det3(M[0][3], M[0][1], M[0][2], M[1][3], M[1][1], M[1][2], M[2][3], M[2][1], M[2][2]) / det);
    a = small_zero(det3(M[0][0], M[0][3], M[0][2], M[1][0], M[1][3], M[1][2], M[2][0], M[2][3], M[2][2]) / det);
    c = small_zero(det3(M[0][0], M[0][1], M[0][3], M[1][0], M[1][1], M[1][3], M[2][0], M[2][1], M[2][3]) / det);
}

// Modes 0 to 3 announce the reference and note the configuration; 10, 11 and 13 make the same fits
// silently. Mode 3 leaves a, b and c as the caller set them. Mode 0 only fits here: the given
// offsets are added afterwards by settle_reference.
void spot_reference(int mode, int w, double& a, double& b, double& c)
{
    switch (mode) {
    case 0: print_message(kMsgRefTiltAdded); fit_reference_tilt(w, a, b, c); break;
    case 1: print_message(kMsgRefTilt); fit_reference_tilt(w, a, b, c); break;
    case 2: print_message(kMsgRefTiltFocus); fit_reference_tilt_focus(w, a, b, c, true); break;
    case 3: print_message(kMsgRefChief); break;
    case 10:
    case 13: fit_reference_tilt(w, a, b, c); break;
    case 11: fit_reference_tilt_focus(w, a, b, c, false); break;
    default: break;
    }
    if (mode <= 3) configuration_note();
}

void print_wavelength_weight_columns()
{
    // Columns are printed in groups of six, a heading row and then a value row, so 8 wavelengths
    // give one group of six and one of two.
    for (int g = 0; g < lens.wavelength_count; g += 6) {
        output_spaces(2);
        const int end = std::min(g + 6, lens.wavelength_count);
        for (int w = g; w < end; ++w) print_message(kMsgWeightColumn, {fmt_int(w + 1)});
        output_newline();
        for (int w = g; w < end; ++w) output_real(weight_of(w));
        output_newline();
    }
}

void print_ray_count_columns()
{
    for (int g = 0; g < lens.wavelength_count; g += 6) {
        output_spaces(2);
        const int end = std::min(g + 6, lens.wavelength_count);
        for (int w = g; w < end; ++w) print_message(kMsgCountColumn, {fmt_int(w + 1)});
        output_newline();
        output_spaces(6);
        for (int w = g; w < end; ++w) {
            // Counts the rays of the whole pupil: 50 stored rays of a mirrored set are shown as
            // 100.
            const int n = rays_of(w) * (ray_set_mirror ? 2 : 1);
            if (n < 1000) output_spaces(1);
            output_int(n);
            output_spaces(8);
        }
        output_newline();
    }
}

// ---- Spot sizes ------------------------------------------------------------------------------

double best_focus_shift(int mode)
{
    const double* T = ray_set_totals;
    double num = 0, s = 0;
    if (mode == 1) {
        num = T[kYYSlope] + T[kXXSlope];
        s = T[kYSlopeYSlope] + T[kXSlopeXSlope];
    } else if (mode == 2) {
        num = T[kXXSlope];
        s = T[kXSlopeXSlope];
    } else if (mode == 3) {
        num = T[kYYSlope];
        s = T[kYSlopeYSlope];
    }
    // No variation of the slopes (a single row, a section without power): no focus to find.
    return std::fabs(s) < kTiny ? 0 : -num / s;
}

// Finds the size at any focus from the stored moments, without going over the rays again. dz is in
// the internal scale; for an afocal lens it is ignored and the sizes are those of the slopes.
void spot_rms_at(double dz, double& rms_y, double& rms_x)
{
    const double* T = ray_set_totals;
    if (lens.afocal) {
        rms_y = std::sqrt(std::max(0.0, T[kYSlopeYSlope]));
        rms_x = std::sqrt(std::max(0.0, T[kXSlopeXSlope]));
        return;
    }
    const double vy = dz * (dz * T[kYSlopeYSlope] + 2 * T[kYYSlope]) + T[kYY];
    const double vx = dz * (dz * T[kXSlopeXSlope] + 2 * T[kXXSlope]) + T[kXX];
    // Rounding can leave a variance slightly below zero near a perfect focus, and the square root
    // would then not be a number.
    rms_y = vy > 0 ? std::sqrt(vy) : 0;
    rms_x = vx > 0 ? std::sqrt(vx) : 0;
}

void print_focus_shift(double dz)
{
    if (std::fabs(dz) > kTiny && !lens.afocal) {
        print_message(kMsgFocusShift);
        output_real(dz);
        output_newline();
    }
}

void print_spot_sizes(int mode, double dz)
{
    print_message(kMsgSpotTitle);
    const double f = frame_focus_scale();
    double shown = dz;
    if (!lens.afocal) {
        if (mode == 1) print_message(kMsgBestBoth);
        if (mode == 2) print_message(kMsgBestX);
        if (mode == 3) print_message(kMsgBestY);
        if (mode >= 1 && mode <= 3) {
            // A best shift comes out in the internal scale and is divided by f only for printing;
            // a given shift goes the other way. Both branches leave dz internal for spot_rms_at.
            dz = best_focus_shift(mode);
            shown = dz / f;
        } else {
            dz *= f;
        }
    }
    output_newline();
    configuration_note();
    print_focus_shift(shown);
    print_message(lens.afocal ? kMsgSpotColumnsAfocal : kMsgSpotColumns);
    double ry = 0, rx = 0;
    spot_rms_at(dz, ry, rx);
    const double* T = ray_set_totals;
    const RayRecord& ref = reference_ray;
    double cy, cx;
    if (lens.afocal) {
        cy = T[kMeanYSlope];
        cx = T[kMeanXSlope];
    } else {
        const bool m = std::fabs(ref.dir_m) >= kTiny;
        // The set's slopes are relative to the reference ray, so its own slope is added to find
        // how far the centroid moves. With a reference slope of 0.1, a mean slope of 0.02, dz =
        // 0.5 and a mean y of 0.01, cy = 0.5 * 0.12 + 0.01 = 0.07.
        cy = dz * ((m ? ref.dir_l / ref.dir_m : 0) + T[kMeanYSlope]) + T[kMeanY];
        cx = dz * ((m ? ref.dir_k / ref.dir_m : 0) + T[kMeanXSlope]) + T[kMeanX];
    }
    const int w0 = ray_set_wavelength;
    const double airy = w0 >= 0 && w0 < slots() ? wavelength_airy_radius[std::size_t(w0)] : 0;
    // The values must follow the column headings: RMS in y, in x and combined, the Airy radius,
    // then the centroid in y and x.
    for (double v : {ry, rx, std::sqrt(ry * ry + rx * rx), airy, cy, cx}) put(v);
    output_newline();
}

// ---- Wavefront -------------------------------------------------------------------------------

namespace {

// The wavefront value of each ray against a reference point (a, b, c internal units), as the
// summaries, the evaluation and the listing share it.
struct WavefrontForm {
    // Here n is the image space index, o the reciprocal of the reference sphere's radius after the
    // focus shift, and v the factor of the squared distance of the pupil point.
    double n = 1, o = 0, v = 0;
    bool sphere = false, refocused = false;
    double a = 0, b = 0, c = 0;
    double kwrsp = 0;  // the evaluation's form: tilts only
};

// Prepares what is the same for all rays of a wavelength. With wrsp set on a focal lens, a focus
// shift moves the centre of the reference sphere along the reference ray and changes its radius;
// otherwise focus stays a linear term in d[2].
WavefrontForm wavefront_form(int w, double a, double b, double c, bool with_focus)
{
    WavefrontForm f;
    f.n = image_space_index(w);
    f.a = a;
    f.b = b;
    f.c = c;
    const RayRecord& ref = reference_ray;
    const double R = ref.ref_sphere_radius;
    if (lens.wrsp && !lens.afocal && std::fabs(ref.dir_m) > kTiny) {
        f.refocused = true;
        if (with_focus) {
            // Moving by c along the reference ray already shifts the point sideways, so that part
            // is taken off the offsets.
            f.b -= ref.dir_k / ref.dir_m * c;
            f.a -= ref.dir_l / ref.dir_m * c;
            f.o = c / ref.dir_m + R;
            if (std::fabs(f.o) > kTiny) f.o = 1 / f.o;
            // Half the difference of the two curvatures, times the index. With R = 100, c = 1,
            // dir_m = 1 and n = 1, o is 1/101 and v is about 0.0000495; a zero focus shift gives v
            // = 0 and the quadratic term is skipped.
            f.v = f.n * (1 / R - f.o) * 0.5;
            f.sphere = std::fabs(f.v) > kTiny;
        } else {
            f.o = std::fabs(R) > kTiny ? 1 / R : 0;
        }
    }
    return f;
}

// Splits the wavefront value into U + b * V, where V holds the one term that is odd in x. The
// mirrored ray then needs only the opposite sign of V. The afocal form has no focus term.
void wavefront_parts(const WavefrontForm& f, const RaySetRay& r, double& U, double& V)
{
    const double* p = r.pupil_point;
    const double* d = r.aberration_dir;
    if (lens.afocal) {
        U = r.opd + f.a * f.n * p[1];
        V = f.n * p[0];
    } else if (f.refocused) {
        U = r.opd + f.a * f.o * p[1] * f.n;
        if (f.sphere) U += (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * f.v;
        V = f.o * p[0] * f.n;
    } else {
        U = r.opd + f.n * (f.a * d[1] + f.c * d[2]);
        V = f.n * d[0];
    }
}

struct WaveStats {
    double max = -1e300, min = 1e300, sum = 0, sumsq = 0;
    int count = 0;
    void add(double W)
    {
        max = std::max(max, W);
        min = std::min(min, W);
        sum += W;
        sumsq += W * W;
        ++count;
    }
};

WaveStats wave_stats(int w, const WavefrontForm& f)
{
    WaveStats s;
    const int first = first_ray_of(w), n = rays_of(w);
    for (int i = first; i < first + n; ++i) {
        double U, V;
        wavefront_parts(f, ray_set[std::size_t(i)], U, V);
        s.add(U + f.b * V);
        // Both halves must enter the statistics, since an x offset b gives them different values.
        if (ray_set_mirror) s.add(U - f.b * V);
    }
    return s;
}

// Mode 0 adds the given offsets to the fitted ones, mode 3 keeps the given values, modes 1 and 2
// keep the fit (mode 1 at the given focus).
void settle_reference(int mode, double ya, double xa, double fz, double& a, double& b, double& c)
{
    if (mode == 0) {
        a += ya;
        b += xa;
    } else if (mode == 3) {
        a = ya;
        b = xa;
        c = fz;
    } else if (mode == 1) {
        c = fz;
    }
}

// The offsets that end a summary line: the given ones (mode 0), the fit with its focus (mode 2),
// else the tilts and the given focus.
void print_reference_offsets(int mode, double ya, double xa, double fz, double a, double b, double cs)
{
    if (mode == 0) {
        put(ya), put(xa), put(fz);
    } else if (mode == 2) {
        put(a), put(b), put(cs);
    } else {
        put(a), put(b), put(fz);
    }
    output_newline();
}

// Factor from a path difference in lens units to the unit of the reports: waves when opd_wavefront
// is set, else lens units unchanged.
double opd_scale(int w) { return lens.opd_wavefront ? lens.lens_units * 1000 / lambda_of(w) : 1; }

}  // namespace

void wavefront_error(int w, double a, double b, double c, double& pv, double& rms)
{
    pv = rms = 0;
    // Without rays the limits in WaveStats would still hold their starting values and the count
    // would divide by zero.
    if (rays_of(w) <= 0) return;
    const WaveStats s = wave_stats(w, wavefront_form(w, a, b, c, true));
    const double q = opd_scale(w);
    pv = q * (s.max - s.min);
    // The variance is about the mean, so a constant path difference adds nothing. Rays with values
    // 0 and 2 give (4 - 2 * 2 / 2) / 2 = 1, hence an RMS of 1 and a peak to valley of 2.
    const double var = q * q * (s.sumsq - s.sum * s.sum / s.count) / s.count;
    rms = var > 0 ? std::sqrt(var) : 0;
}

// Gives the value for the stored ray i itself, not for its mirrored partner. The focus c must
// already be in the internal scale, as for wavefront_error.
double ray_wavefront_value(int i, double a, double b, double c)
{
    const RaySetRay& r = ray_set[std::size_t(i)];
    const int w = r.wavelength;
    double W;
    if (lens.wrsp && !lens.afocal) {
        const WavefrontForm f = wavefront_form(w, a, b, c, true);
        double U, V;
        wavefront_parts(f, r, U, V);
        W = U + f.b * V;
    } else {
        const double* d = r.aberration_dir;
        W = (a * d[1] + b * d[0] + c * d[2]) * image_space_index(w) + r.opd;
    }
    return W * opd_scale(w);
}

void print_wavefront_summary(int mode, int w, double ya, double xa, double fz)
{
    double a = ya, b = xa, c = fz;
    spot_reference(mode, w, a, b, c);
    settle_reference(mode, ya, xa, fz, a, b, c);
    print_message(kMsgWavelength, {fmt_int(w + 1)});
    // The fit above scales the focus itself, so this must come after spot_reference or the scale
    // would apply twice. The focus found in mode 2 is internal already.
    if (mode != 2) c *= frame_focus_scale();
    double pv = 0, rms = 0;
    wavefront_error(w, a, b, c, pv, rms);
    double norm = 0, phase = 0;
    // Undoes the scaling, because strehl_ratio applies it again and the printed focus is the
    // unscaled one.
    const double cs = frame_rotated() ? c / frame_focus_scale() : c;
    // The x offset goes first here, so b comes before a, the reverse of the order in
    // wavefront_error.
    const double strehl = strehl_ratio(w, false, b, a, cs, norm, phase);
    print_message(mode == 1 || mode == 2 ? kMsgWavefrontFitted : kMsgWavefrontGiven);
    put(pv);
    put(rms);
    put(strehl);
    print_reference_offsets(mode, ya, xa, fz, a, b, cs);
}

void print_poly_wavefront_summary(int mode, double ya, double xa, double fz)
{
    double a = ya, b = xa, c = fz;
    // Any index not below slots() would do; it makes both the fit and the Strehl ratio combine the
    // wavelengths.
    const int all = slots() + 1;
    spot_reference(mode, all, a, b, c);
    settle_reference(mode, ya, xa, fz, a, b, c);
    if (lens.wavelength_count > 1) print_message(kMsgPolyWavelengths);
    else print_message(kMsgWavelength, {fmt_int(1)});
    if (mode != 2) c *= frame_focus_scale();
    double sum = 0, wsum = 0;
    for (int w = 0; w < slots() && w < lens.wavelength_count; ++w) {
        if (rays_of(w) <= 0) continue;
        double pv, rms;
        wavefront_error(w, a, b, c, pv, rms);
        // Squares are averaged, not the RMS values: 0.1 with weight 1 and 0.2 with weight 3 give
        // sqrt((0.01 + 0.12) / 4) = 0.18.
        sum += rms * rms * weight_of(w);
        wsum += weight_of(w);
    }
    const double rms = sum > 0 && wsum > 0 ? std::sqrt(sum / wsum) : 0;
    double norm = 0, phase = 0;
    const double cs = frame_rotated() ? c / frame_focus_scale() : c;
    const double strehl = strehl_ratio(all, false, b, a, cs, norm, phase);
    print_message(mode == 1 || mode == 2 ? kMsgPolyFitted : kMsgPolyGiven);
    put(rms);
    put(strehl);
    print_reference_offsets(mode, ya, xa, fz, a, b, cs);
}

// Adds the rays as unit phasors scaled by their weights and divides the squared length of the sum
// by the squared sum of weights, so equal phases give 1. norm returns that squared sum for
// strehl_ratio to combine wavelengths with.
static double strehl_one(int w, bool want_phase, double xa, double ya, double fz, double& norm, double& phase)
{
    norm = phase = 0;
    if (weight_of(w) <= 0 || rays_of(w) <= 0) return 0;
    const RayRecord& ref = reference_ray;
    const double R = ref.ref_sphere_radius;
    const double n = image_space_index(w);
    // Turns a path difference in lens units into degrees of phase: with wavelength 0.5 and
    // lens_units 1, a path of 0.000125 is a quarter wave, and 0.000125 * 720000 = 90.
    const double l = lens.lens_units * 3.6e5 / lambda_of(w);
    fz *= frame_focus_scale();
    const bool refocused = lens.wrsp && !lens.afocal && std::fabs(ref.dir_m) > kTiny;
    double d = 0, e = 0;
    if (refocused) {
        d = fz / ref.dir_m + R;
        if (std::fabs(d) > kTiny) d = 1 / d;
        ya -= fz * ref.dir_l / ref.dir_m;
        xa -= fz * ref.dir_k / ref.dir_m;
        e = n * (1 / R - d) * 0.5;
    }
    const bool use_e = std::fabs(e) > kTiny;
    double X = 0, Y = 0, S = 0;
    const int first = first_ray_of(w), count = rays_of(w);
    auto add = [&](double p, double wgt) {
        // Phases are rounded to whole degrees and looked up. The sine is odd, so the sign of p is
        // put back on Y; the cosine is even and is read 90 entries further on. As k can reach 360
        // (359.7 rounds up to it), the table must be filled up to entry 450.
        double deg = std::fabs(p * l);
        int k = int(std::lround(std::fmod(deg, 360.0)));
        if (k > 360) k = 360;
        const double s = degree_sine_table[std::size_t(k)];
        Y += p < 0 ? -wgt * s : wgt * s;
        X += wgt * degree_sine_table[std::size_t(k + 90)];
        S += wgt;
    };
    for (int i = first; i < first + count; ++i) {
        const RaySetRay& r = ray_set[std::size_t(i)];
        const double* p = r.pupil_point;
        double U, T;
        if (lens.afocal) {
            U = n * ya * p[1] + r.opd;
            T = n * p[0] * xa;
        } else if (refocused) {
            U = ya * n * d * p[1] + r.opd;
            if (use_e) U += (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * e;
            T = xa * n * d * p[0];
        } else {
            U = n * (fz * p[2] + ya * p[1]) / R + r.opd;
            T = xa * n * p[0] / R;
        }
        // T carries the part odd in x, so the mirrored ray is U - T with the same weight.
        add(T + U, r.weight);
        if (ray_set_mirror) add(U - T, r.weight);
    }
    if (S == 0) return 0;
    norm = S * S;
    double result = (X * X + Y * Y) / (S * S);
    if (want_phase) {
        const double phi = std::fabs(Y) < kTiny && std::fabs(X) < kTiny ? 0 : std::atan2(Y, X);
        double A = 0;
        if (!lens.afocal) {
            if (refocused) {
                const double F = std::fabs(d) < kTiny ? 0 : (xa * ref.dir_k + ya * ref.dir_l) * 2 / d;
                A = n * lens.lens_units * d * 3141.592653589793 / lambda_of(w) * (F + xa * xa + ya * ya) - kPi / 2 - phi;
            } else {
                A = lens.lens_units * n * 6283.185307179586 / lambda_of(w) * (xa * ref.dir_k + ya * ref.dir_l) - kPi / 2 - phi;
            }
        }
        // Whole turns carry no information; the remainder brings the phase into the range from -pi
        // to pi.
        A = std::remainder(A, 2 * kPi);
        phase = A;
    }
    if (refocused && std::fabs(fz) > kTiny) {
        // The square of the ratio of the shifted sphere radius to the original: R = 100 and a
        // shift of 1 along the ray give 1.0201. norm is multiplied and the result divided by it,
        // so their product, which strehl_ratio sums, is unchanged.
        const double B = ((R + fz / ref.dir_m) / R) * ((R + fz / ref.dir_m) / R);
        if (B > kTiny) {
            norm *= B;
            result /= B;
        }
    }
    return result;
}

// Below slots() this is the single wavelength's ratio. Otherwise the ratios are averaged with norm
// over the squared wavelength as their share; the wavelength weight only decides whether a
// wavelength takes part. No phase is formed for a combination, even when want_phase is set.
double strehl_ratio(int w, bool want_phase, double xa, double ya, double fz, double& norm, double& phase)
{
    if (w < slots()) return strehl_one(w, want_phase, xa, ya, fz, norm, phase);
    double num = 0, den = 0;
    for (int i = 0; i < lens.wavelength_count && i < slots(); ++i) {
        if (weight_of(i) <= 0) continue;
        double ni = 0, pi = 0;
        const double s = strehl_one(i, false, xa, ya, fz, ni, pi);
        const double l2 = lambda_of(i) * lambda_of(i);
        num += s * ni / l2;
        den += ni / l2;
    }
    norm = den;
    phase = 0;
    return den <= kTiny ? 0 : num / den;
}

void image_frame_to_surface(double v[3], bool point)
{
    if (!frame_in_use()) return;
    const ImageSpaceFrame& f = *reference_ray.image_frame;
    // The image step subtracted the origin and then turned by the frame's rotation; undo both.
    if (f.rotation_kind == 1) {
        // The inverse of a rotation is its transpose, hence the swapped indices. Kind 1 leaves x
        // alone; both new values are computed before v is overwritten, since each needs the old y
        // and z.
        const double y = f.rotation[1][1] * v[1] + f.rotation[2][1] * v[2];
        const double z = f.rotation[1][2] * v[1] + f.rotation[2][2] * v[2];
        v[1] = y;
        v[2] = z;
    } else if (f.rotation_kind != 0) {
        double r[3];
        for (int k = 0; k < 3; ++k)
            r[k] = f.rotation[0][k] * v[0] + f.rotation[1][k] * v[1] + f.rotation[2][k] * v[2];
        for (int k = 0; k < 3; ++k) v[k] = r[k];
    }
    // A direction has no position, so only a point gets the origin added back.
    if (point)
        for (int k = 0; k < 3; ++k) v[k] += f.origin[k];
}

// Kind 0 measures from the centroid at the same focus, kind 5 gives the position on the image
// surface, and other kinds stay relative to the reference ray. For an afocal lens the results are
// slopes and dz has no effect.
void ray_position_at_focus(int kind, int i, double& x, double& y, double dz)
{
    const RaySetRay& r = ray_set[std::size_t(i)];
    const RayRecord& ref = reference_ray;
    const double* T = ray_set_totals;
    const bool m = std::fabs(ref.dir_m) > kTiny;
    if (lens.afocal) {
        x = r.slope_x;
        y = r.slope_y;
        if (kind == 0) {
            x -= T[kMeanXSlope];
            y -= T[kMeanYSlope];
        } else if (kind == 5 && m) {
            x += ref.dir_k / ref.dir_m;
            y += ref.dir_l / ref.dir_m;
        }
        return;
    }
    dz *= frame_focus_scale();
    x = r.image_x + dz * r.slope_x;
    y = r.image_y + dz * r.slope_y;
    if (kind == 0) {
        x -= T[kMeanX] + T[kMeanXSlope] * dz;
        y -= T[kMeanY] + T[kMeanYSlope] * dz;
    } else if (kind == 5) {
        // Stored positions are relative to the reference ray, so its point and its own movement
        // over dz are added before the frame is undone.
        x += ref.x + (m ? ref.dir_k / ref.dir_m * dz : 0);
        y += ref.y + (m ? ref.dir_l / ref.dir_m * dz : 0);
        if (frame_in_use()) {
            double v[3] = {x, y, 0};
            image_frame_to_surface(v, false);
            x = v[0] + ref.image_frame->origin[0];
            y = v[1] + ref.image_frame->origin[1];
        }
    }
}

void report_ray_set_failure(int e)
{
    // The full-set message is the one that takes a value, the ray limit; the other codes are
    // formatted without any.
    if (e == kMsgRaySetFull) format_message_string(e, {fmt_int(ray_set_ray_limit)});
    else format_message_string(e);
}

}  // namespace vr
