// The graphics side of the 33 graphics windows and the preview pane: opening, selecting and
// closing them for drawing, locks, inverted colours, title suffixes, painting, resizing, zoom
// and scroll bars. The open flags and the raster surfaces of the windows are their window-table
// entries'.
#pragma once
#include <string>

#include "framework/windows/graphics_context.h"

namespace vr {

extern int graphics_window_of_command;

// The client size a window's surface gets when it is made.
constexpr int kDefaultClientWidth = 640;
constexpr int kDefaultClientHeight = 400;
constexpr int kScreenFullWidth = 1920;

int open_graphics_window(int n, int x, int y, int cx, int cy);
void close_graphics_window(int n);
void set_graphics_window_lock(int locked, int n);
int graphics_window_locked();
void toggle_inverted_colours(int n);
void set_graphics_title_suffix(const char* text);
void set_window_region_callback(void (*fn)(double, double, double, double));
void graphics_window_resized(int window_index, unsigned packed_size);
void paint_graphics_window(int window_index);
// A size change of the window (the low and high words of packed_size): the surface made anew at
// that size and the picture painted into it, as graphics_window_resized and then
// paint_graphics_window leave it.
void graphics_window_sized(int window_index, unsigned packed_size);
void zoom_graphics(double factor, double cx, double cy);

struct ScrollBar {
    bool shown = false;
    int min = 0, max = 0, page = 0, pos = 0;
};
struct ScrollBars {
    ScrollBar horizontal, vertical;
};
void update_scroll_bars();
ScrollBars graphics_scroll_bars(int n);

bool graphics_window_open(int n);
pf::Raster* graphics_surface(int n);

// The recorded command of a window and its saved arguments are cleared together.
void clear_recorded_command(GraphicsContext& c);
void update_graphics_title(int n);
// The window being closed now (0 when none): nothing is drawn into it.
int graphics_window_closing();

// Only for tests: every window closed and its surface dropped.
void reset_graphics_windows_for_tests();

}  // namespace vr
