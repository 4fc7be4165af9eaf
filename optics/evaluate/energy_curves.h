// The energy and transfer-function curves of the current object point (handler entry 212): the
// geometric radial energy distribution or the encircled energy of the sampled diffraction
// intensity (row 866), the geometric ensquared energy (row 867), and the transfer function against
// frequency or through focus (row 868).
#pragma once

namespace vr {

int energy_mtf_plot();

constexpr int kRowRadialEnergyPlot = 866;
constexpr int kRowSquareEnergyPlot = 867;
constexpr int kRowTransferPlot = 868;

constexpr int kMaxCurvePoints = 10000;   // radii, frequencies and focus positions of a curve
constexpr int kMsgPolyNotInRaySet = -2287;
constexpr int kMsgThroughFocusAfocal = -2323;

}  // namespace vr
