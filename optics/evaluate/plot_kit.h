// The plotting kit of the evaluation pictures: the scale choice, axes with ticks, curves drawn
// from equally spaced samples as cubic splines (or resampled), the equal-unit world window, the
// oblique perspective of a grid with a floating horizon, the filled level map and the marker
// symbol of each curve. Curves are normalised: a value equal to the full scale reaches the end
// of its axis, and the scale itself is printed as the axis label.
#pragma once
#include <initializer_list>
#include <string>

#include "framework/command/checked_format.h"

namespace vr {

// Preferences the evaluation pictures read and write.
constexpr int kPrefGraphicsScale = 0;        // a fixed scale for the next plot only (0: choose)
constexpr int kPrefGraphicsCurrentScale = 1; // the scale the last plot used
constexpr int kPrefGraphicsMinimumScale = 4;
constexpr int kPrefGraphicsAxes = 41;
constexpr int kPrefGraphicsLabels = 42;
constexpr int kPrefGraphicsAutoclear = 45;

constexpr double kPlotMissing = 1e20;       // a sample value this large is missing
constexpr int kMsgCurveFailed = -2222;      // the spline through the samples could not be set up
constexpr int kMsgPlotNoMemory = -10;
constexpr int kMaxPerspectiveGrid = 512;    // grid size the perspective and the level map take

// The full scale for a plot whose largest magnitude is value. Mode 1 (and 10) rounds up to 1, 2
// or 5 times a power of ten, mode 3 to the nearest whole mantissa, other modes down to it. A
// fixed Graphics_scale is taken (once) unless mode is 10; the result is stored as
// Graphics_current_scale.
double plot_scale_nice(double value, int mode);

// Both axes through the origin with ticks from xmin and ymin on; spacing (a fraction of the
// axis end) and tick length of 0 mean 0.2 and 0.025.
void draw_axes_with_ticks(double xmin, double xmax, double ymin, double ymax, double spacing, double tick);

// Draws count samples at x0 + i dx as a cubic spline with sub_steps points per interval, values
// divided by full_scale. Orientation 0 plots value against abscissa, 1 abscissa against value, 2
// draws nothing and writes the (count - 1) sub_steps + 1 resampled values into extra. A marker
// above 0 marks every count / 4-th sample (a negative one every count / 2-th, with its
// magnitude as symbol). With orientation 0 or 1, extra (when given) holds the start slope.
// 0 or -2222.
int plot_curve(int count, double x0, double dx, int sub_steps, double full_scale, int orientation, int marker,
               const double* values, double* extra);

// Second derivatives of the clamped spline through count samples spaced h, the end slopes
// estimated from one-sided differences; failed set when fewer than 2 samples or no memory.
void uniform_spline_second_derivatives(int count, double h, bool& failed, const double* y, double* y2);

// Widens the box about its centre so that x and y units are equal in the viewport (with the
// golden-section page aspect), and sets it as the world window.
void fit_world_window(double x0, double x1, double y0, double y1, int equal_scale);

// The n x n grid (rows grid[offset + i]) as an oblique view of curves with hidden lines;
// layout 0 pads the grid with a border of missing values. 0, -2222, -10 or -9998.
int plot_perspective_grid(int rows_as_given, int n, int offset, const double* const* grid, double vmin, double vmax,
                          double height_scale, double aspect, int layout);
// One filled square per grid cell inside the square -1.075 .. 1.075; fringes when the period
// is not 0. 0 or -10.
int plot_level_map(int transposed, int palette, int n, int offset, const double* const* grid, double vmin, double vmax,
                   double fringe_period, double tilt_x, double tilt_y, double aspect);

// The marker symbol of curve k (1-based): 1, 3, 5, 2, 4, 6, then k itself.
int curve_marker_symbol(int k);
// The wavelength label of a picture: "WV1-n " and the marker codes of the n curves, or, for one
// wavelength, "WVw " with the current wavelength's number and code.
std::string wavelength_label(int count);
// The marker size of the current viewport: larger in a small viewport.
double plot_marker_size();

// Program message n formatted with args.
std::string message_string(int n, std::initializer_list<FormatArg> args = {});
// Program message n formatted with args, drawn as graphics text at the current point.
void plot_message(int n, std::initializer_list<FormatArg> args = {});
// Text drawn at (x, y) with an alignment code.
void plot_text_at(double x, double y, int alignment, const std::string& text);
void plot_message_at(double x, double y, int alignment, int n, std::initializer_list<FormatArg> args = {});
// The height bar beside a perspective or a section stack: the bar at x from 0 up to height, a
// short tick at its foot and a longer one at its top, and the value text (message -2261) turned
// along the bar at half its height. Leaves the text alignment at 24, upright.
void draw_height_bar(double x, double height, const std::string& text);
// World window x0 .. x1 by y0 .. y1 with the equal-scale flag.
void set_plot_world(double x0, double x1, double y0, double y1, int equal_scale = 0);
// The lens title, or "title - CFG n" when the lens has several configurations.
std::string plot_lens_title();

// The horizon of the last perspective plot, for tests.
const short* last_perspective_horizon(int& count);

}  // namespace vr
