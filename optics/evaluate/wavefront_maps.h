// The wavefront maps: one field point's path differences on a square grid shown as a level map
// or as a perspective (handler entry 217), and the same for a list of field points side by
// side (entry 226). Both fill their grids with build_wavefront_grid and write the extremes,
// RMS and shifts back into the caller's variables.
#pragma once

namespace vr {

int wavefront_map_plot();
int wavefront_multi_plot();

constexpr int kRowWavefrontMap = 873;
constexpr int kRowWavefrontMulti = 7100;
constexpr int kMaxWavefrontMapPoints = 100;
// Cells of all the patches of one multi map together (16 grids of the largest size).
constexpr int kMaxWavefrontMapCells = 16 * 512 * 512;

constexpr int kMsgAfocalFocusFit = -2260;   // no values
constexpr int kMsgWavefrontScaleBar = -2261; // values: text
constexpr int kMsgShortArray = -3615;       // values: text, int
constexpr int kMsgPointFailed = -3616;      // no values: "N/A" of a field point that failed

}  // namespace vr
