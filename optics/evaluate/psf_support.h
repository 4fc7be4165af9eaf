// What the diffraction PSF and the fiber field share: the quiet traces of the pupil footprint
// and the Gaussian apodization of the pupil samples.
#pragma once

namespace vr {

// Text output off and the aperture check cleared while it lives; each is switched back on only
// when it was on.
struct QuietTrace {
    QuietTrace();
    ~QuietTrace();
    QuietTrace(const QuietTrace&) = delete;
    QuietTrace& operator=(const QuietTrace&) = delete;
    bool text_was_on, apck_was_on;
};

// The Gaussian apodization of the spot-diagram conditions, derived as the ray set derives it;
// off when the conditions have none, the beam radius is 0 or a parameter comes out 0. The ray
// set's own parameters and the message buffer are left as they were.
struct PupilApodization {
    bool on;
    double gx, gy;
};
PupilApodization psf_apodization();

// The full extents of wavelength w's pupil footprint, traced quietly: 0 or -2467.
int quiet_footprint(int w, double& extent_y, double& extent_x);
// The image-plane step of an n grid whose pupil of full width `width` on the reference sphere
// is sampled `samples` across at wavelength w (radians for an afocal lens).
double psf_grid_step(int samples, int w, int n, double width);
// Samples across a footprint side: the nearest whole number, from 1 to the grid size.
int pupil_sample_count(double across, int n);

}  // namespace vr
