// Replays the current window's display list into a target: its surface, a memory raster, a
// metafile or, while one is written, the HPGL plot file.
#pragma once
#include "framework/windows/device_context.h"

namespace vr {

enum PlayMode : int { kPlayAll = 0, kPlayEraseOverlay = 1, kPlaySkipTexts = 2 };

int play_display_list(DeviceContext* dc, int mode);

}  // namespace vr
