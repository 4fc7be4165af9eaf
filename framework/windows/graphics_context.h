// Graphics contexts and coordinates: one context per graphics window (1 to 33, 34 the preview
// pane), the virtual device of 20480 units on its long side, the world-to-device transform, the
// clip rectangle and the fixed-point mapping of device units to pixels with zoom.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/windows/device_context.h"
#include "platform/raster.h"

namespace vr {

struct ViewportRect {
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
    int extra = 0;   // viewport: character size x10 (0 = 1.0); world window: equal-scale flag
};

constexpr int kGraphicsWindows = 33;     // graphics windows 1 to 33
constexpr int kPreviewPane = 34;         // the preview window's graphics pane
constexpr int kDisplayListWords = 16000; // a new window's list
constexpr int kPreviewListWords = 10000;

struct GraphicsContext {
    double scale_x = 1, scale_y = -1;
    double offset_x = 0, offset_y = 0;
    double cur_x = 0, cur_y = 0;
    double aspect = 0.625;
    // The display list: dl[0 .. dl_end] with dl[dl_end] == 0; empty while none is allocated.
    std::vector<std::uint16_t> dl;
    int dl_end = 0;
    int overlay_mark = -1;   // index of an open overlay's first word, -1 when none
    int dl_capacity = 0;     // words; the usable limit is dl_capacity - 2
    pf::Raster* surface = nullptr;
    DeviceContext surface_dc;
    int client_width = 0, client_height = 0;
    ViewportRect viewport;
    ViewportRect world;
    ViewportRect overlay_viewport;
    int overlay_equal_scale = 0;
    void (*region_callback)(double x1, double y1, double x2, double y2) = nullptr;
    int pen = 1;
    int line_style = 0;
    int fill_colour = 0;
    int recorded_row = 0;
    int recorded_arg_count = 0;
    int gl_list_count = 0;
    int gl_font_list_count = 0;
    std::int16_t zoom_shift = 18;
    std::int16_t zoom_factor = 1000;
    std::int16_t zoom_centre_x = 5000;
    std::int16_t zoom_centre_y = 5000;
    std::string recorded_command;
    // Kept here until the window table holds it: the title suffix of the window (47 characters).
    std::string title_suffix;
    bool locked = false;
    bool inverted = false;
};

// Preferences the graphics read (the preference store sets them).
struct GraphicsSettings {
    bool black_and_white = false;
    bool white_background = false;
    bool isomorphic_labels = false;
    bool hpgl2 = false;
    bool alternate_mode = false;
    bool emf_sizing = false;
    bool debug_mode = false;
    int pen_width = 100;
};
extern GraphicsSettings graphics_settings;

// What the graphics ask of the rest of the program; every hook may be left empty.
struct GraphicsHooks {
    void (*report_message)(int message, int value, const char* text) = nullptr;
    void (*set_state_bit)(int bit, bool on) = nullptr;
    void (*activate_window)(int window_index) = nullptr;
    bool (*is_active_window)(int window_index) = nullptr;
    // True while a recorded command is being re-run or a level title was set: a new picture
    // then keeps the window's recorded command.
    bool (*keep_recorded_command)() = nullptr;
    void (*update_window_title)(int window_index) = nullptr;
    bool (*sliders_window_open)() = nullptr;
    void (*debug_print)(const char* text) = nullptr;
    // Called just before a window runs its recorded text (the text may read what it sets).
    void (*before_recorded_text)() = nullptr;
};
extern GraphicsHooks graphics_hooks;

void gfx_report(int message, int value = 0, const char* text = nullptr);
void gfx_state_bit(int bit, bool on);

// The pen colours: entry 0 the background, entry n pen n. P = size - 1 pens (at least 1 used).
void set_pen_palette(const std::vector<pf::Colour>& colours);
const std::vector<pf::Colour>& pen_palette();
int pen_count();

// Module state shared by every graphics operation.
struct GraphicsState {
    GraphicsContext* ctx = nullptr;   // the current context
    int current = 0;                  // its number, 0 = none
    pf::Raster* surface = nullptr;    // the current surface, null when none
    int window_index = 0;             // its window-table index
    // The virtual device.
    int X = 10240, Y = 6400;
    double X2 = 20480, Y2 = 12800;
    int lo_x = 10240 - 32750, hi_x = 10240 + 32750, lo_y = 6400 - 32750, hi_y = 6400 + 32750;
    // The clip rectangle.
    double clip_left = 0, clip_right = 0, clip_top = 0, clip_bottom = 0;
    int left_i = 0, top_i = 0, right_i = 0, bottom_i = 0;
    // The pixel mapping and the unzoomed one.
    std::int64_t scale_px_x = 0, scale_px_y = 0, origin_px_x = 0, origin_px_y = 0;
    std::int64_t extra_px_x = 0, extra_px_y = 0;
    int shift = 18;
    std::int64_t hp_scale_x = 0, hp_scale_y = 0, hp_extra_x = 0, hp_extra_y = 0;
    // The scales before the equal-scale adjustment (frames are drawn with them).
    std::int64_t base_scale_px_x = 0, base_scale_px_y = 0, base_hp_scale_x = 0, base_hp_scale_y = 0;
    // Flags.
    bool immediate = true;
    bool suspended = false;
    bool playing = false;
    int play_equal = 0;   // the equal-scale flag being replayed
    ViewportRect play_viewport;
    bool out_of_memory = false;
    bool deferred = false;
    bool replay_needed[kGraphicsWindows + 1] = {};
    bool erase_needed[kGraphicsWindows + 1] = {};
    int pen_mirror = 1;
    int style_mirror = 0;
    // While an HPGL file is written: the plot's size in plotter units.
    bool hpgl = false;
    int plot_width = 0, plot_height = 0;
    // Printer or metafile output: pens get the output pen width; plain lines for plotters.
    bool output = false;
    int output_pen_width = 0;
    bool plain_lines = false;
    // The default character size (x10) for texts: the viewport's, or 10.
    int default_char_size = 10;
};
extern GraphicsState gfx;

// The 35 contexts, indexed by window number (0 unused).
GraphicsContext& graphics_context(int n);

void init_graphics_context(int n, int width, int height, pf::Raster* surface);
void reset_graphics_context(int full);
DeviceContext* select_graphics_window(int n);
void set_device_aspect(double a);
int window_viewport(int op, int which, ViewportRect& rect);
void get_graphics_client_size(int& width, int& height);
void get_current_point(double& x, double& y);
// The resolution in pixels and the size in millimetres of the current window's device (0 when
// no window is current).
void get_horizontal_resolution(int& pixels, int& millimetres);
void get_vertical_resolution(int& pixels, int& millimetres);
void pixel_to_world(double px, double py, double& x, double& y);

struct DevicePoint {
    int x, y;
};
DevicePoint world_to_device(double x, double y);

// The transform of the current context from its viewport, world window and aspect.
void compute_transform();
// The clip rectangle and pixel mapping for a viewport and equal-scale flag of the current
// context (the player passes the ones it is replaying).
void compute_clip_and_mapping(const ViewportRect& viewport, int equal_scale);
int outcode(int x, int y);

// Device units to pixels (with zoom) on each axis.
inline int device_to_pixel_x(int d)
{
    return int(gfx.origin_px_x + ((std::int64_t(d) * gfx.scale_px_x + gfx.extra_px_x) >> gfx.shift));
}
inline int device_to_pixel_y(int d)
{
    return int(gfx.origin_px_y + ((std::int64_t(d) * gfx.scale_px_y + gfx.extra_px_y) >> gfx.shift));
}
// Device units to plotter units while an HPGL file is written.
inline int device_to_plotter_x(int d)
{
    return int((std::int64_t(d) * gfx.hp_scale_x + gfx.hp_extra_x) >> 15);
}
inline int device_to_plotter_y(int d)
{
    return gfx.plot_height - int((std::int64_t(d) * gfx.hp_scale_y + gfx.hp_extra_y) >> 15);
}

// Only for tests: every context and the module state back to their start.
void reset_graphics_for_tests();

}  // namespace vr
