// The built-in commands through which typed lines and procedures reach the graphics: window
// handling, pens and styles, overlays and frames, viewports and world windows, moves and draws,
// polylines, points and markers, text attributes, zoom and sliders.
#pragma once

namespace vr {

constexpr int kMessageNameTooLong = -3820;   // values: int (the limit)
constexpr int kMessageBadPoint = -3825;

// Handler entries 16, 19, 20, 21 and 24.
int window_command();
int set_text_attribute_command();
int draw_command();
int polyline_command();
int zoom_command();

}  // namespace vr
