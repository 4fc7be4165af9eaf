// Line spread (LSF) and knife-edge (KED) functions in x or y: geometric from the rays of the ray
// set smoothed by a Gaussian kernel, or from a diffraction PSF grid. The LSF is normalised to a
// peak of 1, the KED to a final value of 1; both are resampled by a cubic spline at count
// positions from lo to hi.
#pragma once
#include <vector>

namespace vr {

// Direction 0: along y (the rays' y, the PSF summed along rows); 1: along x.
struct LineSpread {
    std::vector<double> positions, lsf, ked;
    double peak = 0;
};

// Bins: below 10 become 201, even counts one more, more than kMaxLineSpreadBins are refused by
// the callers. The kernel half-size is at most the bin count.
constexpr int kMaxLineSpreadBins = 10000;

// 0, -10 (no memory) or the spline's failure.
int geo_line_spread(LineSpread& out, double focus_shift, double lo, double hi, double width, int count,
                    int direction, int bins, bool with_ked);
int diff_line_spread(const std::vector<double>& grid, LineSpread& out, double spacing, double cx, double cy,
                     double lo, double hi, int count, int n, int window, int direction, bool with_ked);

}  // namespace vr
