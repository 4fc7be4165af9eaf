// Pens, line styles and fills, moves and draws, polylines, points, the viewport frame and raw
// plotter text. Lines gather in a pending polyline of 200 device points that is clipped against
// the clip rectangle with integer arithmetic when it is flushed.
#pragma once
#include <string>
#include <vector>

#include "framework/windows/device_context.h"

namespace vr {

constexpr int kPolylinePoints = 200;

void set_pen(int n);
void set_pen_sequence(const std::vector<int>& sequence);
void reset_pen_sequence_position();
void set_pen_width(int w);
int pen_width_setting();
void set_line_style(int n);
void set_fill_colour(int n);
void move_to(double x, double y);
void move_relative(double dx, double dy);
void draw_to(double x, double y);
void draw_relative(double dx, double dy);
void draw_polyline(const double* x, const double* y, int n, int fill);
void draw_polyline_relative(const double* dx, const double* dy, int n, int fill);
void draw_points(const double* x, const double* y, int n);
void draw_frame();
void record_hpgl_text(const std::string& text);

// Ends the pending polyline, drawing into dc (null: the current surface).
void flush_polyline(DeviceContext* dc);
void discard_polyline();
// Adds a device point to the pending polyline (the player's equal-scale replay uses it); a
// full buffer is flushed into dc (null: the current surface).
void add_device_point(int x, int y, DeviceContext* dc = nullptr);

// Selection into a target by pen index, style and fill colour.
void select_gdi_pen(DeviceContext& dc, int index);
void select_gdi_style(DeviceContext& dc, int style);
void select_gdi_brush(DeviceContext& dc, int fill);
pf::Colour background_colour();
pf::Colour pen_colour(int index);

// Draws device points as a polyline (or polygon with a fill) on dc, or into the plot file while
// one is written. glyph_fill marks a glyph stroke to be filled with the pen's colour.
void draw_device_polyline(DeviceContext* dc, const int* xy, int n, bool glyph_fill = false);
// A recorded, already clipped polyline straight from its words (no clipping, integers only).
void draw_recorded_polyline(DeviceContext* dc, const std::uint16_t* words, int n);
// The frame of a viewport, as the player draws it.
void draw_viewport_frame(DeviceContext* dc, const struct ViewportRect& v);
void draw_device_points(DeviceContext* dc, const int* xy, int n);

}  // namespace vr
