#include "platform/ui_metrics.h"

namespace pf {

namespace {

// The full-screen height leaves room for the caption of a maximised window, so that the
// full-screen height plus the caption is the screen height.
constexpr int kMetrics[kMetricCount] = {
    1280, 1024,  // screen
    1280, 1006,  // full screen
    18,          // caption
    1, 1,        // border
    4, 4,        // sizing frame
    3, 3,        // dialog frame
    16, 16, 16,  // scroll bars
    160, 24,     // minimised window
    4, 4,        // drag rectangle
    500,         // double click
    96, 339, 271,
};

constexpr Colour kColours[kColourCount] = {
    0xFFFFFF,  // window
    0x000000,  // window text
    0xD4D0C8,  // button face
    0xFFFFFF,  // button highlight
    0x808080,  // button shadow
    0x000000,  // button text
    0x0A246A,  // highlight
    0xFFFFFF,  // highlight text
    0x404040,  // 3-D dark shadow
    0x000000,  // window frame
    0x808080,  // application workspace (the MDI client)
    0x0A246A,  // active caption
    0x808080,  // inactive caption
    0xFFFFFF,  // caption text
    0xD4D0C8,  // inactive caption text
    0xD4D0C8,  // scroll bar track
    0x3A6EA5,  // desktop
};

}  // namespace

int metric(Metric m) { return m >= 0 && m < kMetricCount ? kMetrics[m] : 0; }

Colour sys_colour(SysColour c) { return c >= 0 && c < kColourCount ? kColours[c] : 0; }

}  // namespace pf
