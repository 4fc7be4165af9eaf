// Coupling of the light imaged from the current object point into the fundamental mode of a
// fiber whose face lies in the image plane: the coherent image field of one wavelength (the FFT
// of the pupil function with the reference sphere's phase restored), the mode field of a
// Gaussian (kind 0) or step-index (kind 1, LP01) fiber on the same grid, and their normalised
// overlap. Grids are n x n complex values (re, im), row 0 at the top (y = spacing (n/2 - i)),
// column 0 at the left (x = spacing (j - n/2)).
#pragma once
#include <vector>

#include "framework/command/numeric_library.h"

namespace vr {

// The coherent image field of wavelength w: 0, or the footprint's failure (-2467; the grid is
// then left as it was) or -9999 (Escape).
int fiber_image_field(std::vector<double>& grid, double& spacing, int w, int n, int b, double& amplitude_sum);

// Fiber placement: offsets of the mode's centre and the tilt angles (degrees).
struct FiberPlacement {
    double y_offset, x_offset, alpha, beta;
};
void gaussian_fiber_mode(std::vector<double>& grid, double spacing, double radius, const FiberPlacement& at, int w,
                         int n);
void step_index_fiber_mode(std::vector<double>& grid, double spacing, double core_index, double cladding_index,
                           double core_radius, const FiberPlacement& at, int w, int n);
// The normalised overlap of field and mode over every point but row 0 and column 0.
Complex fiber_overlap(const std::vector<double>& field, const std::vector<double>& mode, int n);

// The LP01 mode's U and W for a normalised frequency V.
void lp01_parameters(double v, double& u, double& w);

}  // namespace vr
