// The wavefront plot of the current object point (handler entry 218, row 874): a character map
// of the ray set's path differences or a perspective of freshly traced rays, and the grid of
// those differences the wavefront maps draw.
#pragma once
#include <string>
#include <vector>

namespace vr {

int wavefront_plot_command();

// The character and pen of a map value v (path difference over the increment): m = v rounded
// half away from zero; digits from "0" for m >= 0, letters from "A" for m < 0, larger steps
// running on through the following codes; pen (|m| mod 8) + 1.
void wavefront_map_character(double v, char& ch, int& pen);

// Fills rows row_offset .. row_offset + n - 1 of grid (n columns each, filled with 1e20 by the
// caller) with the path differences of wavelength k (0-based) against the reference of mode
// (0 tilt fit at focus c, 1 tilt and focus fitted, 2 the shifts a, b given). A mirror-symmetric
// set also fills the mirrored cells, each with the mirrored ray's own value (which an x shift
// makes differ), and counts them; the extremes, the shifts used, P-V, the pupil's aspect ratio
// and the RMS come back.
// P-V and RMS are in waves with OPDW on, the extremes in lens units. Returns 0.
int build_wavefront_grid(int k, int n, int mode, int row_offset, std::vector<std::vector<double>>& grid,
                         double& min_out, double& max_out, double& b_io, double& a_io, double& c_io,
                         double& pv_out, double& ratio_out, double& rms_out);

// Waves per lens unit at wavelength k (0-based): lens units x 1000 / wavelength.
double wavefront_waves_per_unit(int k);

// The perspective's height scale and direction arrow in its world window -1500 .. 32220 by
// -2500 .. 24000: a bar 5000 units high (the rise of a path difference equal to the scale)
// labelled with scale_text, and an arrow labelled "X" (x_label) or "Y".
void draw_wavefront_scale_bar(const std::string& scale_text, bool x_label);

// What the last perspective traced, for tests: the rows of values (n + 1 rows of n + 1, 1e20
// where no ray reached), and its floating horizon.
struct WavefrontPerspectiveTrace {
    int n = 0;
    std::vector<double> values;
    std::vector<short> horizon;
};
const WavefrontPerspectiveTrace& last_wavefront_perspective();

constexpr int kRowWavefrontPlot = 874;
constexpr int kPrefEntrancePupilWavefrontCoords = 74;

}  // namespace vr
