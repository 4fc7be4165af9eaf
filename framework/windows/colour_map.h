// The colour map of a grid: each value a colour of a 48-colour palette or a grey level, drawn
// with OpenGL into a scene of the current graphics window, smooth between grid points or as one
// flat rectangle per point, with a colour bar and its value labels beside it when asked.
#pragma once
#include <string>

#include "framework/windows/contour_map.h"

namespace vr {

// "A colour map needs at least two grid values in one direction, not %d x %d." (values: int, int)
constexpr int kMsgColourMapGridTooSmall = -3994;

constexpr int kColourMapColours = 48;
// Red, green and blue of the palette from the low end (violet) to the high end (dark red).
extern const unsigned char kColourMapPalette[kColourMapColours][3];

// Values of kMissingValue's magnitude or more are missing data, drawn in the foreground colour.

// The scale of a map: the given one, or the grid's range when the two are (nearly) equal; with
// the log scale an automatic range is in 10·log10 of the values.
struct ColourMapScale {
    double lowest = 0, highest = 0, factor = 1;
};
ColourMapScale colour_map_scale(const double* const* grid, int rows, int cols, int log, double lowest,
                                double highest, int colour);
// The colour of a value (0xRRGGBB; the foreground for a missing one); grey levels are clamped to
// 0 .. 1 as the graphics library clamps them.
unsigned colour_map_colour(double v, const ColourMapScale& s, int log, int colour, unsigned foreground);
// The text of colour-bar label i (0 to 10).
std::string colour_bar_label(const ColourMapScale& s, int i);

// Draws the map into the scene being compiled; 0 or -10.
int gl_surface_plot(const double* const* grid, int rows, int cols, int log, double lowest, double highest,
                    int colour, int smooth, int bar);
// The command: the grid, the log scale, lowest and highest, colour, smooth, colour bar.
int surface_plot_command();

}  // namespace vr
