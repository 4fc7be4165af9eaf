// The energy and transfer-function curves of the current object point (handler entry 212): the
// geometric radial energy distribution or the encircled energy of the sampled diffraction
// intensity (row 866), the geometric ensquared energy (row 867), and the transfer function against
// frequency or through focus (row 868).
#pragma once

namespace vr {

int energy_mtf_plot();

// The parts of a curve's frame that other energy and spread curves share, in the unit box's
// world (-0.2 .. 1.15, -0.2 .. 1.3): the ticks on all four sides with their labels (the abscissa
// scaled by Graphics_current_scale; through focus four steps about the middle), and the axis
// titles, the ordinate's turned along the axis.
void draw_curve_axes(bool through_focus);
void draw_curve_titles(int x_title, int y_title);
// The image-space slope per unit pupil of the reference ray's differential rays, which sets the
// automatic through-focus range 1 / (lens unit x frequency x slope).
double through_focus_slope();

constexpr int kRowRadialEnergyPlot = 866;
constexpr int kRowSquareEnergyPlot = 867;
constexpr int kRowTransferPlot = 868;

constexpr int kMaxCurvePoints = 10000;   // radii, frequencies and focus positions of a curve
constexpr int kMsgPolyNotInRaySet = -2287;
constexpr int kMsgThroughFocusAfocal = -2323;

}  // namespace vr
