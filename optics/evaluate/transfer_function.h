// Transfer functions of the ray set: the wavefront-based (diffraction) transfer function by direct
// summation over the pupil, its polychromatic combination, the geometric transfer function of the
// spot, the through-focus transfer function at one frequency, and the reports and the
// transfer-function command that chooses between them.
#pragma once
#include <cstdint>

namespace vr {

// Result forms of the summation.
enum : int { TF_MODULUS = 0, TF_PRINT = 1, TF_COMPLEX = 2, TF_MODULUS_PHASE = 3 };

// One wavelength (0-based w), one azimuth (1: frequencies along y, else along x), frequencies
// 0, fstep, .. up to fmax (cycles per millimetre), reference point offsets dy, dx and focus shift
// dz (lens units). first and second hold one real per frequency (form 0: second receives the
// zero-frequency slope only); cutoff receives the cutoff used. 0 or -10.
int transfer_function_sum(int form, int azimuth, int w, double fmax, double fstep, double dy,
                          double dx, double dz, double* first, double* second, double* cutoff);
// All weighted wavelengths with rays (forms 0, 1 and 3): 0 or -9998 with the message in the
// buffer.
int transfer_function_sum_poly(int form, int azimuth, double fmax, double fstep, double dy,
                               double dx, double dz, double* first, double* second, double* cutoff);
// The zero-frequency slope of wavelength w: analytic for a uniformly filled pupil, 1 (meaning:
// estimate it from the computed values) on a lens whose surfaces are not a plain sequence.
double transfer_function_slope(int azimuth, int w, double grid_step, double n, double dz);
// Whether some surface from 1 to the image makes the analytic slope inapplicable.
bool lens_has_special_surfaces();

// Heap sort of keys[1..count] ascending, moving ray_sort_index[1..count] along.
void sort_rays_by_line(int count, std::int32_t* keys);
// Sorts one line's points by position, moving path differences and amplitudes along: 0 or -10.
int sort_line_points(double* positions, double* paths, double* amplitudes, int count);
// Shell sort of positions[1..count] ascending, moving kinds[1..count] along.
void sort_line_events(int count, double* positions, std::int32_t* kinds);

// Geometric transfer function of wavelength w (-1: all rays) in direction 0 (x) or 1 (y):
// mode 1 prints the table, 3 fills mtf and phase, others mtf only. 0 or -10.
int geometric_mtf(int mode, int direction, int w, double fmax, double fstep, double dz,
                  double* mtf, double* phase);
// The frequencies the reports use when the highest is given as 0 (and the step as 0).
void automatic_frequency_range(int direction, int w, double dz, double& fmax, double& fstep);
// The number of frequency steps of fmax, fstep, or the refusal (-9998, limit in the buffer).
int check_frequency_count(double fmax, double fstep, int& count);

// One table row: the frequency number k + 1, the frequency, the modulus, the phase (degrees)
// and, twelve blanks on, the diffraction-limited modulus.
void print_transfer_row(int k, double frequency, double modulus, double phase, double limit);
// The lines after a table: the cutoff, and the focus shift shown when it is not 0.
void print_cutoff_and_shift(double cutoff, double dz, double shown_dz);
// atan2 in degrees; 0 without a value and below 1e-10.
double phase_in_degrees(double re, double im);

// Reports (wavelength numbers 1-based, 0 the ray set's; -1 all wavelengths for the geometric one).
int geo_mtf_report(int direction, int wavelength, double fmax, double fstep, double dz);
int wavefront_mtf_report(int direction, int wavelength, double fmax, double fstep, double dz);
int transfer_function_poly_report(int azimuth, double fmax, double fstep, double dz);
int through_focus_mtf_report(bool all, int wavelength, int direction, double frequency,
                             double range, double step);
// n focus values from -range in steps of step; print, or the modulus into out. 0 or a failure.
int through_focus_mtf(bool print, bool all, bool wavefront, int direction, int w,
                      double frequency, double range, double step, double* out);

// Handler 193 (row 845).
int transfer_function_command();

// Limits of the tables (frequencies, focus values).
constexpr int kMaxTableRows = 10000;

// Squared RMS spot size of the current ray set in a direction (1 y, else x) at focus shift dz,
// square millimetres (the slope term alone for an afocal lens); the transfer function's
// frequency range and the energy curves' scale both start from it.
double ray_set_squared_spot_size(int direction, double dz);
// The pupil span of wavelength slot w in that direction; 0 outside the slots.
double ray_set_pupil_span(int direction, int w);

}  // namespace vr
