// The spread-function pictures: oblique stacks of sections across the point-spread function
// (from the ray set, handler 213, row 870; from the FFT, 235, row 897), the two profiles through
// the reference point with their 1/e^2 widths (215, row 871), the diffraction encircled and
// ensquared energy curves (236, rows 899 and 900), and the line-spread and knife-edge curves
// (237, rows 901 geometric and 902 diffraction).
#pragma once
#include <vector>

namespace vr {

int summed_spread_plot();       // 213
int summed_psf_profile_plot();  // 215
int diff_spread_plot();         // 235
int diff_energy_plot();         // 236
int lsf_ked_plot();             // 237

// The full width at 1/e^2 of the peak of count samples spaced step: 0 when a side of the peak
// never falls to that level.
double profile_e2_width(int count, double step, const double* values);

// The frame of the line-spread curves and of the profile plot: the information block for the
// command row, and axes over -a .. a by 0 .. b.
void spread_plot_frame(double a, double b, double focus_shift, int row, bool poly, int wavelength, int curve_set);

// The oblique stack of profiles across the central window x window block of an N x N FFT
// point-spread function (row 0 at the top), with hidden lines removed. 0, -10 or -9998.
int draw_spread_function(const std::vector<double>& grid, double spacing, double scale, bool poly, int wavelength,
                         int n, int window, bool along_x);

// The floating horizon the last section stack left, for tests.
const std::vector<short>& last_spread_horizon();

constexpr int kRowSummedSpread = 870;
constexpr int kRowSummedProfile = 871;
constexpr int kRowSpreadFront = 877;
constexpr int kRowDiffSpread = 897;
constexpr int kRowDiffPsf = 898;
constexpr int kRowDiffEncircled = 899;
constexpr int kRowDiffEnsquared = 900;
constexpr int kRowGeoLsfKed = 901;
constexpr int kRowDiffLsfKed = 902;
constexpr int kMaxPsfProfilePoints = 10001;

}  // namespace vr
