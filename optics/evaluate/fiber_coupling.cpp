// The image field, the fiber modes and their overlap.
#include "optics/evaluate/fiber_coupling.h"

#include <algorithm>
#include <cmath>

#include "optics/evaluate/diffraction_psf.h"
#include "optics/evaluate/object_point.h"
#include "optics/evaluate/psf_support.h"
#include "optics/evaluate/ray_set.h"
#include "optics/lens/lens_data.h"

namespace vr {

namespace {

// Samples the coherent image field and a fiber's mode on one n x n grid and reduces the two to a
// single complex coupling amplitude. fiber_image_field fills the pupil function, transforms it to
// the image plane and puts its phase back, and it also sets the grid spacing. That spacing, with
// the same n and w, must then go to gaussian_fiber_mode or step_index_fiber_mode, which both hand
// an amplitude formula to fill_mode. fiber_overlap pairs the two grids index by index, so they
// have to share size and spacing.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;

double lambda_of(int w) { return lens.wavelength_table[w].wavelength; }
// The wavelength in lens units.
double lambda_lens_units(int w) { return lambda_of(w) * 0.001 / lens.lens_units; }

// Fills the mode grid from its amplitude as a function of the local (x', y'), with the tilt's
// phase when a tilt is given.
template <class Amplitude>
void fill_mode(std::vector<double>& grid, double spacing, const FiberPlacement& at, int w, int n, Amplitude amplitude)
{
    const bool tilted = std::fabs(at.alpha) > 1e-40 || std::fabs(at.beta) > 1e-40;
    const double a = at.alpha * kPi / 180, b = at.beta * kPi / 180;
    // g and h weight the local x and y, so a tilt becomes a phase linear in position; with beta 0
    // only x contributes.
    const double g = -std::sin(a), h = std::sin(b) * std::cos(a);
    const double kappa = kTwoPi * image_space_index(w) / lambda_lens_units(w);
    for (int i = 0; i < n; ++i) {
        const double y = spacing * (n / 2 - i) - at.y_offset;
        for (int j = 0; j < n; ++j) {
            const double x = spacing * (j - n / 2) - at.x_offset;
            const double amp = amplitude(x, y);
            double* e = &grid[2 * (std::size_t(i) * std::size_t(n) + std::size_t(j))];
            if (!tilted) {
                e[0] = amp;
                e[1] = 0;
                continue;
            }
            const double theta = std::fmod(kappa * (x * g + y * h), kTwoPi);
            e[0] = amp * std::cos(theta);
            e[1] = amp * std::sin(theta);
        }
    }
}

}  // namespace

int fiber_image_field(std::vector<double>& grid, double& spacing, int w, int n, int b, double& amplitude_sum)
{
    double dy = 0, dx = 0;
    int e = quiet_footprint(w, dy, dx);
    if (e != 0) return e;
    const double rho = std::max(dx, dy);
    // The negated test refuses a NaN rho as well as zero, before rho is used as a divisor below.
    if (!(rho > 0)) return kMsgFootprintFailed;
    const double n_image = image_space_index(w);
    const double R = reference_ray.ref_sphere_radius;
    spacing = psf_grid_step(b, w, n, rho);
    // The wider footprint axis asks for b samples and the other for its share: dx 2, dy 1 and b 64
    // ask for 64 and 32.
    const int L = pupil_sample_count(b * dx / rho, n), M = pupil_sample_count(b * dy / rho, n);
    double unit = 1;
    if ((e = fill_pupil_function(grid, amplitude_sum, unit, w, n, L, M)) != 0) return e;
    // Alternating the signs before the transform puts zero frequency at sample n/2; alternating
    // them again afterwards removes the sign pattern caused by a pupil centred in its grid.
    checkerboard_sign(grid, n);
    fft(grid.data(), grid.data(), n, n, 0);
    checkerboard_sign(grid, n);
    // The phase of the reference sphere and of the half-sample offset of the pupil's centre.
    const double K = lens.afocal || R == 0 ? 0 : kPi * n_image * lens.lens_units * 1000 / (R * lambda_of(w));
    const double k = reference_ray.dir_k, l = reference_ray.dir_l;
    for (int i = 0; i < n; ++i) {
        const double y = spacing * (n / 2 - i);
        for (int j = 0; j < n; ++j) {
            const double x = spacing * (j - n / 2);
            // At the centre sample, i = j = n/2, every term vanishes and phi is 0; one column or
            // row further, the half-sample term alone changes it by kPi / n.
            const double phi = std::fmod(K * (x * x + y * y + 2 * R * k * x + 2 * R * l * y) - (j + i - n) * kPi / n, kTwoPi);
            double* f = &grid[2 * (std::size_t(i) * std::size_t(n) + std::size_t(j))];
            // F (sin phi + i cos phi), conjugated.
            const double s = std::sin(phi), c = std::cos(phi);
            // Both parts are computed before either is stored, since each needs the old f[0] and
            // f[1].
            const double re = f[0] * s - f[1] * c, im = f[0] * c + f[1] * s;
            f[0] = re;
            f[1] = -im;
        }
    }
    return 0;
}

void gaussian_fiber_mode(std::vector<double>& grid, double spacing, double radius, const FiberPlacement& at, int w,
                         int n)
{
    // The amplitude, not the intensity, falls to 1/e at radius. The peak stays 1 because
    // fiber_overlap divides the mode's power out.
    const double r2 = radius * radius;
    fill_mode(grid, spacing, at, w, n, [&](double x, double y) {
        const double u = -(x * x + y * y) / r2;
        return u >= -200 ? std::exp(u) : 0.0;
    });
}

// Closed-form approximation U = (1 + sqrt 2) V / (1 + (4 + V^4)^(1/4)), with W from U^2 + W^2 =
// V^2. V = 2.4 gives U about 1.670 and W about 1.724. As V goes to 0, U approaches V and rounding
// could turn the difference negative, hence the clamp.
void lp01_parameters(double v, double& u, double& w)
{
    u = v * 2.414213562373095 / (1 + std::pow(v * v * v * v + 4, 0.25));
    w = std::sqrt(std::max(v * v - u * u, 0.0));
}

void step_index_fiber_mode(std::vector<double>& grid, double spacing, double core_index, double cladding_index,
                           double core_radius, const FiberPlacement& at, int w, int n)
{
    const double k0 = kTwoPi / lambda_lens_units(w);
    // The core index must not be below the cladding index, or the root is NaN.
    const double V = k0 * core_radius * std::sqrt(core_index * core_index - cladding_index * cladding_index);
    double U, W;
    lp01_parameters(V, U, W);
    // Core and cladding formulas are each divided by their value at the core radius, so both equal
    // 1 there and the mode is continuous across the boundary.
    const double j0u = std::cyl_bessel_j(0.0, U);
    // K0 of a vanishing argument grows without bound; the ratio of two such values tends to 1.
    const bool flat_cladding = W < 1e-12;
    const double k0w = flat_cladding ? 1 : bessel_k0(W);
    auto divide = [](double value, double d) { return std::fabs(d) <= 1e-40 ? value * d : value / d; };
    fill_mode(grid, spacing, at, w, n, [&](double x, double y) {
        const double rho = std::sqrt(x * x + y * y);
        if (rho <= core_radius) return divide(std::cyl_bessel_j(0.0, U * rho / core_radius), j0u);
        if (flat_cladding) return 1.0;
        const double arg = W * rho / core_radius;
        // Far out K0 underflows long before the grid ends.
        return arg > 700 ? 0.0 : divide(bessel_k0(arg), k0w);
    });
}

Complex fiber_overlap(const std::vector<double>& field, const std::vector<double>& mode, int n)
{
    double sr = 0, si = 0, pf = 0, pg = 0;
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j) {
            const std::size_t e = 2 * (std::size_t(i) * std::size_t(n) + std::size_t(j));
            const double fr = field[e], fi = field[e + 1], gr = mode[e], gi = mode[e + 1];
            // F conj(G)
            sr += fr * gr + fi * gi;
            si += fi * gr - fr * gi;
            pf += fr * fr + fi * fi;
            pg += gr * gr + gi * gi;
        }
    const double p = pf * pg;
    // With almost no power in either grid the raw sums are returned, avoiding a division by zero;
    // otherwise the magnitude is at most 1, up to rounding.
    if (p < 1e-40) return {sr, si};
    const double s = std::sqrt(p);
    return {sr / s, si / s};
}

}  // namespace vr
