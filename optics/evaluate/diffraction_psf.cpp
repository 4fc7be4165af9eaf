// The diffraction PSF by FFT of the sampled pupil function.
#include "framework/command/preferences.h"
#include "optics/evaluate/diffraction_psf.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdio>
#include <span>
#include <string>

#include "framework/command/error_reporting.h"
#include "framework/command/main_loop.h"
#include "framework/command/numeric_library.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/psf_support.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/data_command_support.h"
#include "optics/lens/lens_data.h"
#include "optics/trace/ray_trace.h"

namespace vr {

namespace {

// Computes the diffraction PSF as the squared magnitude of the Fourier transform of a sampled
// pupil. diffraction_psf first measures the pupil footprint on the reference sphere, derives the
// image spacing from it, and then for each used wavelength fills the complex pupil array, shifts
// its transform to the centre and adds the weighted intensity. The results are relative to the
// peak of an aberration-free pupil. The functions read the global lens and reference_ray, so a
// valid reference ray must exist beforehand. QuietTrace switches global trace settings off for a
// scope.
constexpr double kTwoPi = 6.283185307179586;

double lambda_of(int w) { return lens.wavelength_table[w].wavelength; }
// The weight is 0 beyond the wavelength table, whereas lambda_of does no such check and needs a
// valid index.
double weight_of(int w) { return w < lens.wavelength_count ? lens.wavelength_table[w].weight : 0; }

// A ray from the reference ray's object point at pupil (fx, fy).
RayRecord pupil_ray(double fx, double fy, int w, int mode)
{
    RayRecord r{};
    r.fbx = reference_ray.fbx;
    r.fby = reference_ray.fby;
    r.fbz = reference_ray.fbz;
    r.fxrf = fx;
    r.fyrf = fy;
    r.wavelength = w;
    r.trace_mode = std::uint8_t(mode);
    return r;
}

}  // namespace

// Measures only the two extents, with output and aperture checking off until the guard leaves
// scope, on failure as well.
int quiet_footprint(int w, double& extent_y, double& extent_x)
{
    QuietTrace quiet;
    double cy, cx, half;
    return pupil_footprint(w, cy, cx, half, extent_y, extent_x);
}

double psf_grid_step(int samples, int w, int n, double width)
{
    const double d = samples * lambda_of(w) * 0.001 / (n * image_space_index(w) * lens.lens_units * width);
    return lens.afocal ? d : d * std::fabs(reference_ray.ref_sphere_radius);
}

// Rounds to the nearest count and keeps it within 1 to n: 25.6 becomes 26. The limit is applied
// before the conversion to int, so a huge value cannot overflow it.
int pupil_sample_count(double across, int n)
{
    // A footprint wider than the reference's can ask for more samples than the array holds.
    return std::clamp(int(std::min(std::floor(across + 0.5), double(n))), 1, n);
}

// The old settings are saved by the initialisers before the body changes them, which is what lets
// the destructor restore them.
QuietTrace::QuietTrace() : text_was_on(text_output_enabled()), apck_was_on(lens.aperture_check != 0)
{
    set_text_output_enabled(false);
    lens.aperture_check = 0;
}

// Turns back on only what was on, so an inner guard within an outer one leaves both settings off.
QuietTrace::~QuietTrace()
{
    if (text_was_on) set_text_output_enabled(true);
    if (apck_was_on) lens.aperture_check = 1;
}

// Returns the Gaussian widths for the current spot conditions, or an inactive record when no
// apodization applies or the entrance beam radius is zero. The derivation writes its results to
// globals, so those and the message text are saved and put back, and the caller sees no change.
PupilApodization psf_apodization()
{
    const RaySetConditions& c = current_spot_conditions();
    PupilApodization a{false, 1, 1};
    if ((c.apodization != 1 && c.apodization != 2) || std::fabs(lens.entrance_beam_radius) <= 1e-40) return a;
    const double keep_y = gaussian_y_param, keep_x = gaussian_x_param;
    std::string keep_message = message_buffer_text;
    derive_gaussian_parameters(c.gaussian_y, c.gaussian_x, c.apodization);
    a.gy = gaussian_y_param;
    a.gx = gaussian_x_param;
    // A zero or non-finite product switches the apodization off, since fill_pupil_function divides
    // by both widths.
    a.on = a.gx * a.gy != 0 && std::isfinite(a.gx * a.gy);
    gaussian_y_param = keep_y;
    gaussian_x_param = keep_x;
    std::snprintf(message_buffer_text, sizeof message_buffer_text, "%s", keep_message.c_str());
    return a;
}

// Gives the largest power of two not above the request, from 16 up to the limit: 100 goes through
// 16 and 32 to 64, and anything below 32 stays at 16.
int fft_grid_size(int request)
{
    int n = 16;
    while (n < kMaxFftGrid && request >= 2 * n) n *= 2;
    return n;
}

// Half the grid is left empty because the intensity spectrum is twice as wide as the pupil; a
// fuller grid would undersample the PSF.
int psf_pupil_samples(int samples, int n)
{
    return samples > n / 2 ? n / 2 : samples;
}

// Finds where the ray meets the sphere of radius R about the reference image point, and returns
// that point relative to (px, py). With d = Q - P and a unit direction D, the distance back along
// the ray solves t * t + 2 * e * t + g = 0. The sign of R picks the root: a ray through Q itself
// with R = 100 has g = -10000 and a denominator of -100, so t = 100, and R = -100 gives t = -100.
void reference_sphere_point(const RayRecord& ray, double& y, double& x, double px, double py, double& cos_out)
{
    const RayRecord& ref = reference_ray;
    const double P[3] = {ray.x, ray.y, ray.z}, D[3] = {ray.dir_k, ray.dir_l, ray.dir_m};
    const double Q[3] = {ref.x, ref.y, ref.z};
    const double R = ref.ref_sphere_radius;
    double d[3], e = 0, g = -R * R;
    for (int k = 0; k < 3; ++k) {
        d[k] = Q[k] - P[k];
        e += d[k] * D[k];
        g += d[k] * d[k];
    }
    // The clamp keeps the square root real for a ray whose line misses the sphere.
    const double h = std::max(e * e - g, 0.0);
    const double denom = R > 0 ? (-e - std::sqrt(h)) : (std::sqrt(h) - e);
    const double t = denom != 0 ? g / denom : 0;
    const double S[3] = {P[0] - t * D[0], P[1] - t * D[1], P[2] - t * D[2]};
    y = S[1] - py;
    x = S[0] - px;
    cos_out = R != 0 ? -(S[2] - Q[2]) / R : 1;
}

int pupil_footprint(int w, double& centre_y, double& centre_x, double& half_size, double& extent_y,
                    double& extent_x)
{
    const RayRecord& ref = reference_ray;
    const double R = ref.ref_sphere_radius;
    // The reference ray's own point on the sphere is the origin, so that ray maps to (0, 0).
    const double px = ref.x - R * ref.dir_k, py = ref.y - R * ref.dir_l;
    double max_y = -1e40, max_x = -1e40, min_y = 1e40, min_x = 1e40;
    // With a symmetric lens and no x field the footprint is mirrored in x, and one x edge is
    // enough.
    const bool x_symmetric = meridional_symmetry != 0 && ref.fbx == 0;
    // Traces pupil (fx, fy); on success (y, x) of its wave point.
    auto trace_at = [&](double fx, double fy, double& y, double& x) {
        RayRecord r = pupil_ray(fx, fy, w, kModeListed);
        trace_ray(r);
        if (r.error != 0) return false;
        if (curved_image_frame && ref.image_frame) finish_ray_at_image(r);
        if (lens.afocal) {
            y = r.y;
            x = r.x;
        } else {
            double c;
            reference_sphere_point(r, y, x, px, py, c);
        }
        return true;
    };
    auto update = [&](double y, double x) {
        max_y = std::max(max_y, y);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        min_x = std::min(min_x, x);
    };
    // One edge: the fraction pulled in by tenths until a ray traces, the result scaled back out.
    auto edge = [&](bool along_y, bool negative) {
        for (int k = 10; k >= 1; --k) {
            const double f = negative ? -k / 10.0 : k / 10.0;
            double y, x;
            if (!trace_at(along_y ? 0 : f, along_y ? f : 0, y, x)) continue;
            // Scaling pushes the value outward on the side being searched. For the positive edge
            // with f = 0.8, 4 becomes 5 and -4 becomes -3.2; for the negative edge 4 becomes 3.2
            // and -4 becomes -5.
            auto scale = [&](double v) {
                if (!negative) return v > 0 ? v / f : v * f;
                return -(v > 0 ? v * f : v / f);
            };
            update(scale(y), scale(x));
            return true;
        }
        return false;
    };
    bool failed = false;
    if (!edge(true, false)) failed = true;
    if (!edge(true, true)) failed = true;
    if (!edge(false, false)) failed = true;
    if (x_symmetric) {
        // The side of larger magnitude is copied to the other, whichever sign the traced edge
        // landed on.
        if (std::fabs(max_x) > std::fabs(min_x)) min_x = -max_x;
        else max_x = -min_x;
    } else {
        if (!edge(false, true)) failed = true;
        // Rim rays at steps of 5 degrees catch extremes that lie off the axes. Those that fail are
        // skipped and do not fail the footprint.
        for (int k = 0; k < 72; ++k) {
            const double theta = k * 5.0 * kTwoPi / 360.0;
            double y, x;
            if (trace_at(std::sin(theta), std::cos(theta), y, x)) update(y, x);
        }
    }
    // The outputs are written only after this check, so a failure leaves the caller's values as
    // they were; diffraction_psf relies on that.
    if (failed) return kMsgFootprintFailed;
    centre_y = (min_y + max_y) / 2;
    centre_x = (min_x + max_x) / 2;
    half_size = std::max(std::fabs(max_y - centre_y), std::fabs(max_x - centre_x));
    extent_y = std::fabs(max_y - min_y);
    extent_x = std::fabs(max_x - min_x);
    return 0;
}

// Negates the points whose row and column add up to an odd number, which moves the zero frequency
// of the transform from the corner to (n / 2, n / 2). This needs an even n, which fft_grid_size
// provides.
void checkerboard_sign(std::vector<double>& array, int n)
{
    for (int r = 0; r < n; ++r)
        for (int c = (r + 1) % 2; c < n; c += 2) {
            double* e = &array[2 * (std::size_t(r) * std::size_t(n) + std::size_t(c))];
            e[0] = -e[0];
            e[1] = -e[1];
        }
}

int fill_pupil_function(std::vector<double>& array, double& amplitude_sum, double& unit, int w, int n, int l,
                        int m)
{
    std::fill(array.begin(), array.end(), 0.0);
    amplitude_sum = 0;
    unit = 1.0;
    const RayRecord& ref = reference_ray;
    const bool mirror = ref.fbx == 0 && meridional_symmetry != 0;
    // When mirrored, the middle column of an odd count is traced but not copied: 5 columns trace 3
    // and copy 2, and 4 trace 2 and copy 2.
    const int traced_columns = mirror ? (l + 1) / 2 : l;
    const int copied_columns = mirror ? l / 2 : 0;
    const bool rim_map = lens.ray_aiming_mode == kAimRimReferenceRays;
    const PupilApodization apod = psf_apodization();
    const PupilRange* map = rim_map && pupil_range_table ? &pupil_range_table[w] : nullptr;
    const double k_wave = kTwoPi * 1000 * lens.lens_units / lambda_of(w);
    // The samples are centred in the zeroed grid; l and m must not exceed n or the offsets turn
    // negative.
    const int col0 = (n - l) / 2, row0 = (n - m) / 2;
    std::vector<RayRecord> rays;
    std::vector<int> columns;
    rays.reserve(std::size_t(traced_columns));
    for (int k = 0; k < m; ++k) {
        if (k % 64 == 63 && poll_escape() != 0) return kMsgEscape;
        // Samples sit at cell centres, from the top down: m = 4 gives 0.75, 0.25, -0.25 and -0.75.
        const double fy = 1 - (2.0 * k + 1) / m;
        rays.clear();
        columns.clear();
        for (int j = 0; j < traced_columns; ++j) {
            const double fx = -1 + (2.0 * j + 1) / l;
            // Points outside the unit circle are dropped, except with rim reference rays, where
            // the full square is traced. Dropped points leave gaps, so columns records where each
            // ray belongs.
            if (!rim_map && fx * fx + fy * fy > 1) continue;
            rays.push_back(pupil_ray(fx, fy, w, kModeImageSphere));
            columns.push_back(j);
        }
        trace_rays(std::span<RayRecord>(rays.data(), rays.size()));
        double* row = &array[2 * std::size_t(row0 + k) * std::size_t(n)];
        for (std::size_t b = 0; b < rays.size(); ++b) {
            const RayRecord& r = rays[b];
            if (r.error != 0) continue;
            const int j = columns[b];
            const double fx = r.fxrf;
            double a = r.intensity < 0 ? 0 : std::sqrt(r.intensity);
            if (apod.on) {
                double u = fx, v = fy;
                if (map) {
                    // Maps the fraction from -1..1 onto this wavelength's pupil range and measures
                    // it from the reference ray, so that the Gaussian is centred there.
                    u = map->x_lo + (map->x_hi - map->x_lo) * (fx + 1) / 2 - ref.found_fxrf;
                    v = map->y_lo + (map->y_hi - map->y_lo) * (fy + 1) / 2 - ref.found_fyrf;
                }
                const double g = u * u / apod.gx + v * v / apod.gy;
                a = g > 200 ? 0 : a * std::exp(-g);
            }
            const double phi = std::remainder(r.opd * k_wave, kTwoPi);
            const double re = a * std::cos(phi), im = a * std::sin(phi);
            double* e = row + 2 * (col0 + j);
            e[0] = re;
            e[1] = im;
            // The sum of amplitudes is the transform's peak if all phases agreed. Mirrored points
            // must be counted too, or the normalisation would be too small.
            amplitude_sum += a;
            if (j < copied_columns) {
                double* c = row + 2 * (col0 + l - 1 - j);
                c[0] = re;
                c[1] = im;
                amplitude_sum += a;
            }
        }
    }
    return 0;
}

// Picks the smallest wavelength over index among positive weights, or index 0 if there is none.
// With equal footprints the other wavelengths then need no more than the requested samples.
int psf_reference_wavelength()
{
    int best = -1;
    double best_ratio = 0;
    for (int i = 0; i < lens.wavelength_count; ++i) {
        if (!(weight_of(i) > 0)) continue;
        const double ratio = lambda_of(i) / image_space_index(i);
        if (best < 0 || ratio < best_ratio) best = i, best_ratio = ratio;
    }
    return best < 0 ? 0 : best;
}

int diffraction_psf(std::vector<double>& grid, double& spacing, double& unit, bool polychromatic, int wavelength,
                    int n, int samples)
{
    unit = 1.0;
    const int c = polychromatic ? psf_reference_wavelength() : wavelength;
    double dy = 0, dx = 0;
    // Without the reference footprint there is no pupil step: nothing can be sampled.
    if (const int e = quiet_footprint(c, dy, dx)) return e;
    const double W = std::max(dx, dy);
    const double lambda_c = lambda_of(c), n_c = image_space_index(c);
    if (!(W > 0)) return kMsgFootprintFailed;
    spacing = psf_grid_step(samples, c, n, W);

    std::vector<double> array;
    try {
        grid.assign(std::size_t(n) * std::size_t(n), 0.0);
        array.assign(2 * std::size_t(n) * std::size_t(n), 0.0);
    } catch (const std::bad_alloc&) {
        return kMsgNoMemory;
    }
    double total = 0;
    for (int i = 0; i < lens.wavelength_count; ++i) {
        const bool used = polychromatic ? weight_of(i) > 0 : i == wavelength;
        if (!used) continue;
        quiet_footprint(i, dy, dx);  // a failure keeps the previous extents
        const double lambda_i = lambda_of(i), n_i = image_space_index(i);
        // The sample density varies with the wavelength so that each transform has the same image
        // spacing and can be added point by point. With equal footprints and indices, 32 samples
        // at 0.5 become 25.6, rounded to 26, at 0.625.
        const double G = samples * (n_i * lambda_c) / (W * n_c * lambda_i);
        const int L = pupil_sample_count(G * dx, n), M = pupil_sample_count(G * dy, n);
        // A monochromatic PSF is normalised by itself: its wavelength's weight cancels, and a
        // weight of 0 must not empty it.
        const double weight = polychromatic ? weight_of(i) : 1.0;
        // Makes up for the differing sample counts: 16 by 16 instead of 32 by 32 gives q = 4, and
        // q * q = 16 offsets a squared sum that is 16 times smaller.
        const double q = double(samples) * samples / (double(L) * M);
        const double wf = q * q * weight / (lambda_i * lambda_i);
        double S = 0, u = 1;
        if (fill_pupil_function(array, S, u, i, n, L, M) != 0) return kMsgEscape;
        checkerboard_sign(array, n);
        fft(array.data(), array.data(), n, n, 0);
        for (std::size_t e = 0; e < grid.size(); ++e) {
            const double re = array[2 * e], im = array[2 * e + 1];
            grid[e] += wf * (re * re + im * im);
        }
        total += wf * S * S;
    }
    // Dividing by the summed ideal peaks makes 1 the value of a perfect peak. If nothing
    // contributed, the grid stays zero and the call still succeeds.
    if (std::fabs(total) >= 1e-40)
        for (double& v : grid) v /= total;
    return 0;
}

}  // namespace vr
