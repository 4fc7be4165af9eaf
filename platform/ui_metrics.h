// The fixed screen metrics and system colours of the headless window layer. Every layout of the
// program is computed from these numbers, so layouts and pictures come out the same on every
// machine and under every presenter.
#pragma once
#include "platform/raster.h"

namespace pf {

enum Metric : int {
    kScreenWidth, kScreenHeight,          // the whole screen
    kFullScreenWidth, kFullScreenHeight,  // the client area of a maximised top-level window
    kCaptionHeight,
    kBorderWidth, kBorderHeight,          // a thin border
    kFrameWidth, kFrameHeight,            // a sizing frame
    kDialogFrameWidth, kDialogFrameHeight,
    kVScrollWidth, kHScrollHeight, kScrollArrowWidth,
    kMinimizedWidth, kMinimizedHeight,
    kDragWidth, kDragHeight,
    kDoubleClickMs,
    kDpi, kHorzSizeMm, kVertSizeMm,
    kMetricCount
};

int metric(Metric m);

enum SysColour : int {
    kColourWindow, kColourWindowText, kColourButtonFace, kColourButtonHighlight, kColourButtonShadow,
    kColourButtonText, kColourHighlight, kColourHighlightText, kColourDarkShadow, kColourWindowFrame,
    kColourAppWorkspace, kColourActiveCaption, kColourInactiveCaption, kColourCaptionText,
    kColourInactiveCaptionText, kColourScrollBar, kColourDesktop, kColourCount
};

Colour sys_colour(SysColour c);

}  // namespace pf
