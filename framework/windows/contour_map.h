// The contour map of a grid of reals in the current graphics window: level lines found cell by
// cell with bilinear interpolation, joined into polylines, smoothed with cubic B-splines and
// drawn with a pen (and optionally a line style) per level, with an optional legend. Values of
// magnitude 1e20 or more are missing data.
#pragma once

namespace vr {

constexpr double kMissingValue = 1e20;
constexpr int kMsgContourGridTooSmall = -2780;

// One level's segments in grid coordinates (first index along x).
struct ContourSegment {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool used = false;
};

// grid[r][c] for rows x cols (at least 2 x 2). levels_wanted 0 or less: 10. With given set the
// levels are level_array's first levels_wanted values. legend_title 0: no title, else its
// message number. 0, -10 (no memory) or the too-small-grid message.
int contour_plot(const double* const* grid, int rows, int cols, int levels_wanted, double lowest,
                 double highest, int log_scale, int styles, int legend_shown, int legend_title, int given,
                 const double* level_array);

// Handler 41: the arguments of the contour map command (see the definitions).
int contour_plot_command();

// What the maps drew since it was last cleared, for tests: the segments the last level traced
// (before duplicates were removed), the polylines drawn and how many of them were closed.
struct ContourTrace {
    int segments = 0;
    int polylines = 0;
    int closed_polylines = 0;
};
ContourTrace& contour_trace();

}  // namespace vr
