// The painter: composes windows into pictures in one plain style. Frames, captions with their
// boxes, scroll bars, status bars, list boxes, edit controls and labels are drawn here; each
// window's client raster (what its procedure painted) is copied in between. The terminal's
// snapshots and the X presenter show what it composes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/raster.h"
#include "platform/ui_fonts.h"
#include "platform/window_model.h"

namespace pf {

// The whole screen: the desktop colour and every shown top-level window, bottom to top.
void compose_desktop(Raster& out);
// One window with its frame, as large as its outer rectangle.
void compose_window(Raster& out, Win w);
// What the program draws over the composed desktop (an open menu), null for nothing.
using OverlayPainter = void (*)(Raster& desktop);
void set_overlay_painter(OverlayPainter painter);

// Where an edit control shows its text: the font, the left end of its lines, the top of the first
// line, the distance between lines and the height of the caret and of a line's selection from the
// line's top (in its client area).
struct EditLayout {
    Font font = kFontFixed;
    int x = 0, top = 0, line_height = 1, band = 1;
};
EditLayout edit_layout(Win w);
// The end of the line of t that starts at from (before its CR LF or LF).
int edit_line_end(const std::string& t, int from);
// The text position nearest a point of the control's client area (not nearest: the position of
// the character the point lies on, the line's end right of it).
int edit_position_at(Win w, Point p, bool nearest = true);

// Where a scroll bar len pixels long (its arrows included) draws its thumb: offset from the end of
// the first arrow and length. False when it has none (too short, or the page shows everything).
bool scroll_thumb(int len, bool vertical, const ScrollState& s, int& offset, int& length);

// A hash of the pixels and the size (for goldens).
std::uint64_t pixel_hash(const Raster& r);

}  // namespace pf
