// OpenGL scenes in graphics windows: the drawing code (the colour map, later the shaded lens
// views) issues its own GL calls between the begin and the end of a scene; the scene is compiled
// into a GL list of the window, shown at once through the window's viewport and a projection of
// the scene's extents, and recorded in the display list so that painting, zooming and printing
// call it again. Scene k of window n is GL list n x 1000 + k; the text glyphs of character c
// (32 to 127) are lists n x 100000 + 1 + (c - 32), made from the stroke font.
#pragma once
#include <cstdint>
#include <string>

#include "framework/windows/device_context.h"
#include "framework/windows/graphics_context.h"

namespace vr {

// "No OpenGL context can be made (%s): scenes are not drawn." (values: text)
constexpr int kMsgNoGlContext = -3993;

constexpr int kSceneFlat = -1;     // end a scene shown without a projection
constexpr int kScene3d = 0;        // end a scene shown with the projection of its extents
constexpr int kSceneBegin = 1;
constexpr int kSceneBeginNew = 2;  // begin, storing the viewport and clearing depth again

// Pixels of the client area (origin at the lower left) that a scene is drawn into.
struct GlViewport {
    int left = 0, bottom = 0, width = 0, height = 0;
};
GlViewport gl_scene_viewport(const ViewportRect& v, int client_width, int client_height, int zoom_factor,
                             int zoom_centre_x, int zoom_centre_y);

// The projection of the six extents (x_min, x_max, y_min, y_max, z_near_ref, z_far_ref) for a
// viewport of aspect width / height, as a column-major matrix the way GL loads it.
struct GlProjection {
    bool perspective = false;
    double fovy_degrees = 0, z_near = 0, z_far = 0;   // the perspective's terms
    double m[16] = {};
};
GlProjection gl_scene_projection(const double e[6], double aspect);

// The words of a 3-D scene's display-list record (0x7001, the 32-bit scale low word first, the
// six extents, k) and the extents the player recovers from them.
void scene_record_words(const double e[6], int k, std::uint16_t out[10]);
void scene_record_extents(const std::uint16_t* record, double e[6]);

// Begins (mode 1 or 2) or ends (mode -1 or 0) a scene of window n; with_font asks for the glyph
// lists on a begin. Always 0: without a GL context the message is shown once and the scene is
// left out, the rest of the picture is drawn as usual.
int gl_scene_list(int mode, int n, int with_font, double x_min = 0, double x_max = 0, double y_min = 0,
                  double y_max = 0, double z_near_ref = 0, double z_far_ref = 0);
// True between a begin and an end while a scene is compiled (the drawing code issues GL calls
// only then).
bool gl_scene_compiling();
// Calls scene k of window n into dc's raster (window n's own surface when dc is null), with the
// projection of the extents when with_projection, through the viewport v.
void play_gl_list(DeviceContext* dc, int n, int k, bool with_projection, const ViewportRect& v, const double e[6]);
// Deletes the scene and glyph lists of window n; both counts become 0.
void delete_gl_scene_lists(int n);

// Whether a GL context can be made here (made once, kept); why says what failed.
bool gl_scenes_available(std::string* why = nullptr);
// Only for tests: act as a machine where no context can be made (the message is said again).
void set_gl_unavailable_for_tests(bool unavailable);

// The glyph lists' base for glListBase (list of character c = base + c).
inline int gl_font_list_base(int n) { return n * 100000 - 31; }

}  // namespace vr
