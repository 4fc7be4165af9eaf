// An offscreen raster of 24-bit pixels that stands in for a window's drawing surface and for
// memory bitmaps: lines in pen styles and widths, polylines, polygon fills, ellipses and single
// pixels, saved as PNG. It knows nothing of what is drawn or why.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zeroed_vector.h"

namespace pf {

// Colours are 0xRRGGBB.
using Colour = std::uint32_t;

struct Point {
    int x = 0;
    int y = 0;
};

// The five pen styles: solid, dash, dot, dash-dot, dash-dot-dot.
enum PenStyle : int { kSolid = 0, kDash = 1, kDot = 2, kDashDot = 3, kDashDotDot = 4 };

struct Pen {
    Colour colour = 0;
    int style = kSolid;
    int width = 1;       // in pixels; 0 counts as 1
    bool null = false;   // draws nothing
};

struct Raster {
    int width = 0;
    int height = 0;
    ZeroedVector<Colour> pixels;  // row by row from the top
};

// A raster of width x height filled with colour (sizes below 0 count as 0).
void raster_init(Raster& r, int width, int height, Colour colour);
// The raster at a new size for a caller that fills every pixel next: nothing is written, the
// pixels hold what they held (anything, at the old width) or zero.
void raster_resize_unfilled(Raster& r, int width, int height);

// Single pixels outside the raster are ignored, and read as 0.
void set_pixel(Raster& r, int x, int y, Colour colour);
Colour get_pixel(const Raster& r, int x, int y);

// Fills the rectangle of the corners (x0, y0) and (x1, y1), both included.
void fill_rect(Raster& r, int x0, int y0, int x1, int y1, Colour colour);

// A line from (x0, y0) to (x1, y1). Like a polyline of two points it leaves out its last
// pixel unless last is set. The dash pattern restarts with every call.
void draw_line(Raster& r, const Pen& pen, int x0, int y0, int x1, int y1, bool last = false);

// Connected segments through n points; the dash pattern runs on across the corners and the
// final pixel is left out (callers that want it set it themselves).
void draw_polyline(Raster& r, const Pen& pen, const Point* pts, int n);

// Fills the interior of the closed polygon through n points (alternate rule: a pixel is inside
// when a ray from it crosses the outline an odd number of times), pixel centres sampled.
void fill_polygon(Raster& r, const Point* pts, int n, Colour colour);

// A polygon filled with fill (when has_fill) and outlined with pen, closed back to its start.
void draw_polygon(Raster& r, const Pen& pen, bool has_fill, Colour fill, const Point* pts, int n);

// An ellipse inscribed in the box (left, top) to (right, bottom), right and bottom excluded,
// filled when has_fill and outlined with pen.
void draw_ellipse(Raster& r, const Pen& pen, bool has_fill, Colour fill, int left, int top,
                  int right, int bottom);

// Writes the raster as an 8-bit RGB PNG; false when the file cannot be written.
bool save_png(const Raster& r, std::string_view path);
// The same PNG file in memory (empty for an empty raster).
std::string png_bytes(const Raster& r);

}  // namespace pf
