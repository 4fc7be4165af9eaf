/*
 * Compiles OpenGL scenes into display lists, one context per window, and replays them into the
 * window's pixels. gl_scene_list is called in pairs: a begin mode opens a list, the caller's
 * drawing goes into it, and an end mode closes it, numbers it, plays it at once in immediate mode
 * and appends a record to the 2-D display list. play_gl_list draws a numbered scene again with the
 * present size and zoom. The build state is shared by all windows, so only one scene can be open
 * at a time.
 */
#include "framework/windows/gl_scenes.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "framework/command/stroke_font_file.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_windows.h"
#include "platform/gl_context.h"

namespace vr {

namespace {

constexpr double kPi = 3.14159265358979323846;
// One list for each of the characters 32 to 127, the range make_glyph_lists runs through; deletion
// relies on the same count.
constexpr int kGlyphLists = 96;

// The rendering context of each window, made on first use; it lives as long as the program.
pf::GlContext* contexts[kPreviewPane + 1] = {};
bool probed = false, available = false, told = false, refused_for_tests = false;
// Keeps the first reason a context could not be made, for the message and for callers of
// gl_scenes_available.
std::string failure;

// The scene being compiled: its window, and the viewport that applies to it.
struct SceneBuild {
    int window = 0;
    bool compiling = false;
    ViewportRect viewport;
} build;

// Window numbers start at 1, so slot 0 of contexts stays unused.
bool valid(int n)
{
    return n >= 1 && n <= kPreviewPane;
}

// Says once that scenes cannot be drawn: every later scene is left out without a word.
pf::GlContext* nullptr_after_message()
{
    if (!told) {
        told = true;
        if (graphics_hooks.report_message)
            graphics_hooks.report_message(kMsgNoGlContext, 0, refused_for_tests ? "refused for a test" : failure.c_str());
    }
    return nullptr;
}

pf::GlContext* context_of(int n)
{
    if (!valid(n))
        return nullptr;
    // Comes before the look at contexts, so a test's refusal also holds for a window that already
    // has one.
    if (refused_for_tests)
        return nullptr_after_message();
    // A failed creation leaves the slot null, so the next call for this window tries again; the
    // message still appears only once.
    if (!contexts[n] && gl_scenes_available()) {
        std::string why;
        contexts[n] = pf::gl_create_context(&why);
        if (!contexts[n] && failure.empty())
            failure = why;
    }
    return contexts[n] ? contexts[n] : nullptr_after_message();
}

int to_int_rounded(double v)
{
    // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. The clamp keeps the result within the
    // range of int.
    return int(std::floor(std::clamp(v, -1e9, 1e9) + 0.5));
}

// The glyphs of the stroke font as line strips, one list per character, in units of the
// glyph's height (68 font units) and each advancing by the character spacing of the 2-D text.
void make_glyph_lists(int n)
{
    const StrokeFont& f = stroke_font();
    const double unit = 1.0 / 68.0, advance = 40.0 / 68.0;
    // Window 2 starts at 200001, so its 'A' (65) is list 200034. Scene lists are numbered from n *
    // 1000 + 1 instead.
    const int base = n * 100000 + 1;
    for (int c = 32; c < 128; ++c) {
        glNewList(GLuint(base + c - 32), GL_COMPILE);
        const int k = c;
        if (k < int(f.glyph_start.size())) {
            bool open = false, after_up = false;
            for (std::size_t i = std::size_t(f.glyph_start[std::size_t(k)]); i < f.glyphs.size(); ++i) {
                // A word holds the pen in its top bit, x in the next seven and y in the low eight;
                // 0 ends the glyph. 0x9420 is pen down at x 20, y 32, drawn at (20/68, 36/68)
                // because y counts downwards in the font and upwards in GL.
                const std::uint16_t w = f.glyphs[i];
                if (w == 0)
                    break;
                const bool down = (w & 0x8000) != 0;
                const int x = (w >> 8) & 0x7F, y = w & 0xFF;
                // Only the word straight after a pen-up is tested, so a stroke that reaches x 46
                // later is kept.
                if (down && x == 46 && after_up) {
                    after_up = false;   // circles and fills of the marker glyphs are not text
                    continue;
                }
                // A pen-up ends the strip in progress and its own point becomes the first vertex
                // of the next one.
                if (!down) {
                    if (open)
                        glEnd();
                    glBegin(GL_LINE_STRIP);
                    open = true;
                    after_up = true;
                } else {
                    after_up = false;
                }
                glVertex2d(x * unit, (68 - y) * unit);
            }
            if (open)
                glEnd();
        }
        // The shift stays in the matrix after the list ends, which places the next character. A
        // character beyond the font's table still gets a list that only advances.
        glTranslated(advance, 0, 0);
        glEndList();
    }
}

}  // namespace

void set_gl_unavailable_for_tests(bool unavailable)
{
    refused_for_tests = unavailable;
    // Lets the message be reported once more after the setting changes.
    told = false;
}

bool gl_scenes_available(std::string* why)
{
    // The trial context is made once and destroyed again; its outcome holds for the rest of the
    // run.
    if (!probed) {
        probed = true;
        pf::GlContext* c = pf::gl_create_context(&failure);
        available = c != nullptr;
        pf::gl_destroy_context(c);
    }
    if (why)
        *why = failure;
    return available;
}

GlViewport gl_scene_viewport(const ViewportRect& v, int W, int H, int zoom_factor, int zoom_centre_x, int zoom_centre_y)
{
    GlViewport g;
    if (zoom_factor <= 1000) {
        g.width = to_int_rounded((v.x_max - v.x_min) * W);
        g.height = to_int_rounded((v.y_max - v.y_min) * H);
        g.left = to_int_rounded(W * v.x_min);
        g.bottom = to_int_rounded(H * v.y_min);
    } else {
        // The zoom is in thousandths, its centre in ten-thousandths of the picture, with y counted
        // from the top. For the full viewport, W 800, zoom 2000 and centre 5000, the width is 1600
        // and left is 0 + 400 - 800 = -400, so the picture's middle lands on pixel 400.
        const double z = zoom_factor / 1000.0;
        g.width = to_int_rounded(W * (v.x_max - v.x_min) * z);
        g.height = to_int_rounded(H * (v.y_max - v.y_min) * z);
        g.left = to_int_rounded(W * v.x_min * z + W / 2.0 - zoom_centre_x * W * z / 10000.0);
        g.bottom = to_int_rounded(H * z * v.y_min + H / 2.0 - (1 - zoom_centre_y / 10000.0) * H * z);
    }
    return g;
}

GlProjection gl_scene_projection(const double e[6], double a)
{
    GlProjection p;
    double* m = p.m;
    if (std::fabs(e[4]) >= 1e-8 || std::fabs(e[5]) >= 1e-8) {
        const double cx = (e[0] + e[1]) / 2, cy = (e[2] + e[3]) / 2;
        const double hx = e[1] - cx, hy = e[3] - cy;
        // The eye stands off by 100 times the depth range, which makes the perspective very
        // slight. Extents of -1 to 1 with references 1 and -1 give d 200, near 199, far 201 and an
        // angle of about 0.69 degrees. References 1000 and 1001 give d 100 and near -901, and so
        // the flat projection.
        const double d = 100 * std::fabs(e[5] - e[4]);
        const double zc = d - (e[4] + e[5]) / 2;
        const double fovy = 2 * std::atan2(0.85 * std::sqrt(hx * hx + hy * hy), std::sqrt(cx * cx + cy * cy + zc * zc));
        const double z_near = d - std::fabs(e[5]), z_far = d + std::fabs(e[4]);
        // Equal near and far references give no distance: a near plane at or behind the eye
        // projects nothing, so such a scene is shown flat like a 2-D one.
        if (z_near > 0 && z_far > z_near && fovy > 0 && a > 0) {
            p.perspective = true;
            p.fovy_degrees = fovy * 180 / kPi;
            p.z_near = z_near;
            p.z_far = z_far;
            const double f = 1 / std::tan(fovy / 2);
            // Elements are in column order, as glLoadMatrixd reads them: m[11] = -1 makes w the
            // distance in front of the eye.
            m[0] = f / a;
            m[5] = f;
            m[10] = (z_far + z_near) / (z_near - z_far);
            m[11] = -1;
            m[14] = 2 * z_far * z_near / (z_near - z_far);
            return p;
        }
    }
    double l = e[0], r = e[1], b = e[2], t = e[3];
    // The longer side of the viewport gets the larger extent, so shapes keep their proportions:
    // with a = 2, -1 to 1 becomes -2 to 2 across and m[0] is 0.5.
    if (a > 1) {
        l *= a;
        r *= a;
    } else if (a > 0) {
        b /= a;
        t /= a;
    }
    // An empty extent would divide by zero: it keeps the unit size.
    if (r == l) r = l + 1;
    if (t == b) t = b + 1;
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -1;
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[15] = 1;
    return p;
}

void scene_record_words(const double e[6], int k, std::uint16_t out[10])
{
    // The extents are scaled so that the largest magnitude becomes 32767; values that are not
    // finite count as 0. With a largest of 2, the stored scale is 163835000 (16383.5 in
    // ten-thousandths) and an extent of 1 is stored as 16383.
    double largest = 0;
    for (int i = 0; i < 6; ++i)
        largest = std::max(largest, std::isfinite(e[i]) ? std::fabs(e[i]) : 0.0);
    const double u = largest <= 1e-40 ? 1 : 1 / largest;
    const std::uint32_t s = std::uint32_t(std::ceil(32767 * u * 10000));
    out[0] = 0x7001;
    out[1] = std::uint16_t(s & 0xFFFF);
    out[2] = std::uint16_t(s >> 16);
    for (int i = 0; i < 6; ++i)
        out[3 + i] = std::uint16_t(std::int16_t(std::trunc((std::isfinite(e[i]) ? e[i] : 0) * 32767 * u)));
    out[9] = std::uint16_t(k);
}

void scene_record_extents(const std::uint16_t* r, double e[6])
{
    // Undoes scene_record_words: 16383 / 16383.5 gives about 0.99997 for the 1 above, the loss of
    // the truncation. A scale of zero leaves the stored words unscaled.
    const double s = (std::uint32_t(r[1]) | (std::uint32_t(r[2]) << 16)) * 0.0001;
    for (int i = 0; i < 6; ++i)
        e[i] = s < 1e-40 ? std::int16_t(r[3 + i]) : std::int16_t(r[3 + i]) / s;
}

bool gl_scene_compiling()
{
    return build.compiling;
}

int gl_scene_list(int mode, int n, int with_font, double x_min, double x_max, double y_min, double y_max,
                  double z_near_ref, double z_far_ref)
{
    if (!valid(n))
        return 0;
    GraphicsContext& c = graphics_context(n);
    pf::GlContext* gl = context_of(n);
    if (!gl)
        return 0;
    if (mode >= kSceneBegin) {
        // A begin while any window's scene is open is ignored, since GL lists cannot be nested.
        if (build.compiling)
            return 0;
        if (!pf::gl_make_current(gl, 0, 0, nullptr))
            return 0;
        // The glyph lists have to be made before the scene's own glNewList, for the same reason.
        if (with_font && c.gl_font_list_count == 0 && !stroke_font().glyph_start.empty()) {
            make_glyph_lists(n);
            c.gl_font_list_count = kGlyphLists;
        }
        // The viewport is taken at a picture's first scene and reused by the scenes that follow
        // it.
        const bool first = c.gl_list_count == 0 || mode == kSceneBeginNew;
        if (first)
            build.viewport = c.viewport;
        // The number is the count plus one, but the count itself rises only when the scene is
        // ended.
        glNewList(GLuint(n * 1000 + c.gl_list_count + 1), GL_COMPILE);
        glEnable(GL_DEPTH_TEST);
        if (first) {
            // A picture's scenes share one depth: only its first one clears it.
            glClearDepth(1.0);
            // With GL_COMPILE these calls are stored, not run, so the depth is cleared at each
            // replay of the first scene. Later scenes carry on with the matrix it leaves.
            glClear(GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        }
        build.window = n;
        build.compiling = true;
        return 0;
    }
    // An end without a begin for the same window does nothing.
    if (!build.compiling || build.window != n)
        return 0;
    if (!pf::gl_make_current(gl, 0, 0, nullptr))
        return 0;
    glEndList();
    glFlush();
    pf::gl_release(gl);
    build.compiling = false;
    // Has to rise before the immediate play below, because play_gl_list turns away numbers above
    // the count.
    const int k = ++c.gl_list_count;
    const double e[6] = {x_min, x_max, y_min, y_max, z_near_ref, z_far_ref};
    if (gfx.immediate && n == gfx.current && c.surface)
        play_gl_list(&c.surface_dc, n, k, mode == kScene3d, build.viewport, e);
    // A negative mode records only the scene's number; the other end modes record the extents as
    // well.
    if (mode < 0) {
        const std::uint16_t w[2] = {0x7000, std::uint16_t(k)};
        dl_append(w, 2);
    } else {
        std::uint16_t w[10];
        scene_record_words(e, k, w);
        dl_append(w, 10);
    }
    return 0;
}

void play_gl_list(DeviceContext* dc, int n, int k, bool with_projection, const ViewportRect& v, const double e[6])
{
    if (!valid(n) || k < 1 || k > graphics_context(n).gl_list_count || graphics_window_closing() == n)
        return;
    GraphicsContext& c = graphics_context(n);
    if (!dc)
        dc = &c.surface_dc;
    if (dc->kind != DcKind::kRaster || !dc->raster)
        return;   // a metafile or a plot holds no pixels to draw a scene into
    pf::Raster& r = *dc->raster;
    const GlViewport g = gl_scene_viewport(v, r.width, r.height, c.zoom_factor, c.zoom_centre_x, c.zoom_centre_y);
    if (g.width <= 0 || g.height <= 0)
        return;   // a scene of no size shows nothing
    pf::GlContext* gl = context_of(n);
    if (!gl || !pf::gl_make_current(gl, r.width, r.height, &r))
        return;
    glViewport(g.left, g.bottom, g.width, g.height);
    glMatrixMode(GL_PROJECTION);
    if (with_projection) {
        // The ratio comes from the zoomed viewport in pixels; the size check above keeps the
        // height from being zero.
        const GlProjection p = gl_scene_projection(e, double(g.width) / double(g.height));
        glLoadMatrixd(p.m);
    } else {
        glLoadIdentity();
    }
    // Set back before the list runs: later scenes do not choose a matrix mode themselves, and
    // their transforms would otherwise change the projection.
    glMatrixMode(GL_MODELVIEW);
    glCallList(GLuint(n * 1000 + k));
    pf::gl_read_back(gl, r);
}

void delete_gl_scene_lists(int n)
{
    if (!valid(n))
        return;
    GraphicsContext& c = graphics_context(n);
    // Looks at contexts directly, not through context_of, so that clearing a window never creates
    // a context or reports a message.
    if (contexts[n] && (c.gl_list_count > 0 || c.gl_font_list_count > 0) && pf::gl_make_current(contexts[n], 0, 0, nullptr)) {
        if (c.gl_list_count > 0)
            glDeleteLists(GLuint(n * 1000 + 1), GLsizei(c.gl_list_count));
        if (c.gl_font_list_count > 0)
            glDeleteLists(GLuint(n * 100000 + 1), GLsizei(c.gl_font_list_count));
        pf::gl_release(contexts[n]);
    }
    if (build.compiling && build.window == n)
        build.compiling = false;
    // Reset even when the lists could not be deleted. Numbering then starts over: the next scene
    // of window 2 is list 2001 again, and play_gl_list ignores older numbers until they are
    // reached anew.
    c.gl_list_count = 0;
    c.gl_font_list_count = 0;
}

}  // namespace vr
