// The diffraction point-spread function of the current object point: the exit-pupil wave of one
// or every weighted wavelength is sampled on a square grid of real rays, turned into intensity
// by a two-dimensional FFT and summed on one image-plane sampling, normalised so that a perfect
// pupil peaks at 1. Row r, column c of the N x N grid lies at x = (c - N/2) spacing,
// y = (N/2 - r) spacing from the reference ray's image point.
#pragma once
#include <vector>

#include "optics/trace/ray_record.h"

namespace vr {

// Grid sizes: a power of two from 16 to kMaxFftGrid. Requests of kMaxFftGrid and more give it.
constexpr int kMaxFftGrid = 4096;
int fft_grid_size(int request);

// The pupil samples of a grid of size n: the user's value, N/2 when it is above that (more would
// wrap the intensity around the grid).
int psf_pupil_samples(int samples, int n);

// The extent of the exit-pupil wave of wavelength w (0-based) on the reference sphere: 0, or
// -2467 when an edge ray traces at none of its fractions (the outputs are then untouched).
int pupil_footprint(int w, double& centre_y, double& centre_x, double& half_size, double& extent_y,
                    double& extent_x);
// Where `ray` (at the image) meets the reference sphere, relative to the pole (px, py), and the
// cosine of the sphere's normal there.
void reference_sphere_point(const RayRecord& ray, double& y, double& x, double px, double py, double& cos_out);
// Fills the N x N complex array (interleaved re, im) with the pupil function of wavelength w,
// sampled L across and M down, centred; amplitude_sum is the sum of the amplitudes. Returns 0
// (-9999 when Escape was pressed).
int fill_pupil_function(std::vector<double>& array, double& amplitude_sum, double& unit, int w, int n, int l,
                        int m);
// Negates every element whose row plus column is odd: the FFT's zero frequency moves to the
// grid centre (N/2, N/2).
void checkerboard_sign(std::vector<double>& array, int n);

// The PSF into grid (n x n values, resized here). samples: pupil samples across the larger side of
// the reference wavelength's footprint. Returns 0, -10 (no memory), -2467 (footprint of the
// reference wavelength: nothing is computed) or -9999 (Escape).
int diffraction_psf(std::vector<double>& grid, double& spacing, double& unit, bool polychromatic, int wavelength,
                    int n, int samples);
// The wavelength whose lambda / n is the smallest of the weighted ones (the reference of a
// polychromatic PSF; 0 when none is weighted).
int psf_reference_wavelength();

constexpr int kMsgFootprintFailed = -2467;
constexpr int kMsgEscape = -9999;

}  // namespace vr
