// Measures of a PSF grid (N x N, row 0 at the top): centroid, moments, peak and widths, and the
// encircled and ensquared energy curves. All work on a square window about the grid centre and
// measure in grid steps from it, x to the right and y upward.
#pragma once
#include <vector>

namespace vr {

// The odd window size for a request: N - 1 for a request below 1 or from N on, one less when even.
int psf_window(int request, int n);

void psf_centroid(const std::vector<double>& grid, double& cx, double& cy, int n, int b);
// Each record: centroid, variance, third and fourth central moments, mean absolute deviation.
void psf_moments(const std::vector<double>& grid, double x_record[5], double y_record[5], int n, int b);
// Widths and positions in the units of spacing.
void psf_peak_and_widths(const std::vector<double>& grid, double spacing, int n, int b, double& fwhm_x,
                         double& fwhm_y, double& width_x, double& width_y, double& peak_x, double& peak_y,
                         double& peak);
// Where the parabola through (0, a), (1, b), (2, c) meets level, as a distance from the inner
// sample of the bracketing pair (the first or the second pair), for a scan toward higher
// (outward) or lower indices; fallback when it does not meet it once in that pair.
double level_crossing_fraction(double a, double b, double c, double level, bool first_pair, bool outward,
                               double fallback);

// count values at 0, step, 2 step, ...: the energy fraction within those radii (encircled) or full
// widths (ensquared) in grid steps about (cx, cy), or with inverse the size holding those
// fractions. 0, -10 (no memory) or the spline's failure.
int psf_grid_encircled_energy(const std::vector<double>& grid, std::vector<double>& table, double step, double cx,
                              double cy, int count, int n, int b, bool inverse);
int psf_grid_ensquared_energy(const std::vector<double>& grid, std::vector<double>& table, double step, double cx,
                              double cy, int count, int n, int b, bool inverse);

}  // namespace vr
