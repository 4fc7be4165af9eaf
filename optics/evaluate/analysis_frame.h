// The title block and plot area that the spot, spread-function, point-spread and wavefront
// pictures share.
#pragma once

namespace vr {

// Clears the window (Graphics_autoclear), writes the title block for the running command's row
// (Graphics_labels) and fits the plot area below it. d is the focus shift, (dy, dx) the offset
// of the reference point, v the size the picture's own line reports, w the wavelength (for the
// wavefront rows 200 and more select the map form).
void analysis_plot_frame(double d, double dy, double dx, double v, int w);

// Peak-to-valley and RMS of the ray set's wavefront at wavelength k (0-based) for a focus shift
// d and a reference point moved by (dy, dx), in waves with OPDW on; a mirror-symmetric set
// counts every ray twice.
struct WavefrontStatistics {
    double pv = 0, rms = 0;
    long rays = 0;
};
WavefrontStatistics ray_set_wavefront_statistics(double d, double dy, double dx, int k);

}  // namespace vr
