// The painter: composes windows into pictures in one plain style. Frames, captions with their
// boxes, scroll bars, status bars, list boxes, edit controls and labels are drawn here; each
// window's client raster (what its procedure painted) is copied in between. The terminal's
// snapshots and the X presenter show what it composes.
#pragma once
#include <cstdint>

#include "platform/raster.h"
#include "platform/window_model.h"

namespace pf {

// The whole screen: the desktop colour and every shown top-level window, bottom to top.
void compose_desktop(Raster& out);
// One window with its frame, as large as its outer rectangle.
void compose_window(Raster& out, Win w);
// What the program draws over the composed desktop (an open menu), null for nothing.
using OverlayPainter = void (*)(Raster& desktop);
void set_overlay_painter(OverlayPainter painter);

// A hash of the pixels and the size (for goldens).
std::uint64_t pixel_hash(const Raster& r);

}  // namespace pf
