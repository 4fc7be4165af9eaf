// The point-spread pictures: the diffraction intensity of the ray set sampled on a grid about the
// reference point (handler 214), patches of many object points side by side (227), and the FFT
// point-spread function as a level map or perspective (234); with the two patch routines that
// reduce one object point's point-spread function to a square patch and five numbers.
#pragma once
#include <vector>

namespace vr {

int summed_psf_plot();   // 214
int psf_multi_plot();    // 227
int diff_psf_plot();     // 234

// The five numbers of a patch: peak value, peak position and centroid, lens units from the
// reference point, y upward.
struct PatchResult {
    double peak = 0, peak_x = 0, peak_y = 0, centroid_x = 0, centroid_y = 0;
};

// The diffraction patch: the whole N x N function (N = fft_grid_size(grid_request)) goes into
// source rows offset .. offset + N - 1, the central m x m block into destination rows offset ..
// offset + m - 1 with its lowest row first. size: wanted full width in, delivered width out;
// points: wanted samples in, the odd count delivered out. 0, -220, the reference ray's failure or
// the PSF's (-10, -2467, -9999).
int diffraction_psf_patch(int offset, double* const* source, double* const* destination, int all_wavelengths,
                          int wavelength, double& size, int grid_request, int pupil_samples, int& points,
                          PatchResult& out);
// The ray-set patch: n' x n' samples (n' = n raised to even) of the summed intensity about the
// fitted reference point into destination rows offset .. offset + n' - 1, lowest row first.
// size: full width in (0 automatic), width used out. 0, the ray set's failure, -10 or -9999.
int ray_set_psf_patch(int offset, double* const* destination, int all_wavelengths, int wavelength, double& size,
                      int n, PatchResult& out);

// Rows of a flat grid as the plot and patch routines take them.
std::vector<double*> grid_rows(std::vector<double>& grid, int rows, int columns);

// The FFT request of a diffraction picture from its cells: the all-wavelengths flag (one
// wavelength on a lens with one), the 0-based wavelength, the grid size N with its note past the
// largest grid, the pupil samples (below 1 or from N on: N/2) and the odd measuring window; the
// reference ray is traced when the field set-up is not valid. 0 or a refusal or trace failure.
struct DiffractionRequest {
    bool poly = false;
    int wavelength = 0, n = 0, samples = 0, window = 0;
};
int read_diffraction_request(int poly_cell, int wavelength_cell, int grid_cell, int samples_cell, int window_cell,
                             DiffractionRequest& q);

// The odd window that a wanted plot width (lens units, above 1e-40) allows on a grid of the
// given spacing: floor(|width / spacing| + 0.5) + 1 samples when that is not more than the window.
int window_for_width(int window, double width, double spacing);

// Opens graphics window 1 when none is current: 0, or -220 when the window is locked.
int open_psf_plot_window();
// The axis indicator of a grid picture: for the perspective (form 2) a height bar of a quarter of
// scale and an arrow, for the level maps two short arrows; letters exchanged by the orientation.
void draw_grid_axis_indicator(int form, bool orientation, double scale);

// What the last grid picture plotted, kept for tests: the grid as handed to the plot routine
// (rows of n values), the vertical scale and, for the multi plot, every point's block of n rows
// and its patch size.
struct PsfPlotTrace {
    int n = 0;
    std::vector<double> grid;
    double scale = 0;
    std::vector<int> patch_points;
};
PsfPlotTrace& psf_plot_trace();

constexpr int kMaxPsfPlotGrid = 512;   // n of a sampled grid or a patch
constexpr int kMaxPsfPoints = 100;     // object points of one multi plot
constexpr int kMsgPsfArrayShort = -3630;   // values: text, int
constexpr int kMsgPsfNotAvailable = -3631;

}  // namespace vr
