// Text and markers in graphics windows, drawn with the stroke font: the text attributes, the
// text and marker matrices, the layout and clipping of text lines, their records, glyphs,
// labelled symbols, and the plotter's own labels in HPGL files.
#pragma once
#include <cstdint>
#include <string>

#include "framework/windows/device_context.h"

namespace vr {

struct TextAttributes {
    int size = 10;           // character size x10
    int char_spacing = 10;   // advance in quarter text units
    int line_spacing = 20;
    int horizontal = 0;      // 0 left, 1 centre, 2 right
    int vertical = 0;        // 0 bottom, 1 middle, 2 top
    int offset = 0;          // 4 x the tens digit of the alignment code
    int angle = 0;           // degrees
    int slant = 0;           // degrees, -45 to 45
    int is_default = 1;
};

TextAttributes text_attributes();
void set_text_attributes(const TextAttributes& a);
void reset_text_attributes();

// 1 (nothing changed) when code < 0, else 0.
int set_text_alignment(int code, int angle);
void set_text_size(double size, double char_adjust, double line_adjust);
void set_text_slant(int angle, int slant);

// The work of the text-attribute command: one attribute group by the command's row, from its
// first two arguments: 35 the alignment code, 34 the angle and the slant, 36 the size, 37 the
// character and line spacing adjustments. Returns 0.
int set_text_attribute(int row, double first, double second);

// Draws text (lines split at newlines) at the current point; afterwards the current point is
// where the text ended. Returns 0.
int draw_graphics_text(const std::string& text);
void draw_markers(const double* x, const double* y, int n, int symbol, double size);
void draw_marker_at_current(int symbol, double size);

// The player's side: records of opcodes 3, 4 and 11, and 5.
void play_text_attributes(const std::uint16_t* record);
void play_text(DeviceContext* dc, const std::uint16_t* record);
void play_markers(DeviceContext* dc, const std::uint16_t* record);

// The text matrix last computed (device units per text unit), for tests and the HPGL labels.
struct TextMatrix {
    double xx = 0, xy = 0, yx = 0, yy = 0;
};
TextMatrix current_text_matrix();

}  // namespace vr
