/*
 * Turns a grid of numbers into coloured OpenGL shapes. surface_plot_command reads the arguments,
 * builds a table of row pointers and calls gl_surface_plot between opening and closing a scene.
 * One ColourMapScale, worked out before the drawing starts, serves the points, the bar and its
 * labels, so that they agree on what a colour means. Rows run along x and columns along y, the
 * longer side filling -1 to 1, with the bar to the right.
 */
#include "framework/windows/colour_map.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "framework/command/arguments.h"
#include "framework/command/checked_format.h"
#include "framework/command/error_reporting.h"
#include "framework/command/interpreter.h"
#include "framework/command/runtime_basics.h"
#include "framework/windows/gl_scenes.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/line_primitives.h"

namespace vr {

// The scale factor, the index clamp and the steps of the bar use plain 47 and 24, which fit 48
// entries; a palette of another length needs those numbers changed too.
const unsigned char kColourMapPalette[kColourMapColours][3] = {
    {102, 0, 162}, {94, 0, 167},   {87, 0, 172},   {82, 0, 178},   {71, 0, 185},   {61, 0, 193},
    {51, 0, 203},  {33, 0, 221},   {15, 0, 239},   {0, 0, 254},    {0, 41, 246},   {0, 82, 236},
    {0, 122, 229}, {0, 147, 218},  {0, 172, 208},  {0, 198, 198},  {0, 208, 175},  {0, 218, 152},
    {0, 229, 128}, {0, 236, 84},   {0, 254, 43},   {0, 254, 0},    {66, 254, 0},   {132, 254, 0},
    {198, 254, 0}, {208, 254, 0},  {218, 254, 0},  {254, 254, 0},  {254, 236, 0},  {254, 221, 0},
    {254, 203, 0}, {254, 185, 0},  {254, 170, 0},  {254, 152, 0},  {254, 134, 0},  {254, 120, 0},
    {254, 102, 0}, {254, 69, 0},   {254, 33, 0},   {254, 0, 0},    {239, 0, 0},    {221, 0, 0},
    {203, 0, 0},   {188, 0, 0},    {172, 0, 0},    {157, 0, 0},    {142, 0, 0},    {128, 0, 0},
};

namespace {

// The test is negated so that a NaN, which fails every such comparison, counts as missing as well.
bool missing(double v)
{
    return !(std::fabs(v) < kMissingValue);
}

// 100 gives 20. Zero, negative and tiny values have no usable logarithm and become -1e40, which on
// a rising scale is clamped to the low end.
double log_value(double v)
{
    return v <= 1e-40 ? -1e40 : 10 * std::log10(v);
}

void gl_colour(unsigned c)
{
    glColor3ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c));
}

// The colour of a value as GL takes it: grey levels as reals, so that GL clamps them.
void vertex_colour(double v, const ColourMapScale& s, int log, int colour, unsigned foreground)
{
    if (!colour && !missing(v)) {
        const double t = ((log ? log_value(v) : v) - s.lowest) * s.factor;
        glColor3d(t, t, t);
        return;
    }
    gl_colour(colour_map_colour(v, s, log, colour, foreground));
}

// Low values are at the bottom of the bar. gl_surface_plot calls this while back faces are still
// culled, so the corners have to run counter-clockwise here too.
void colour_bar(const ColourMapScale& s, int colour, int smooth, unsigned foreground, int window)
{
    const double x0 = 1.1, x1 = 1.2;
    if (!colour && smooth) {
        glBegin(GL_QUADS);
        glColor3d(0, 0, 0);
        glVertex2d(x0, -1);
        glVertex2d(x1, -1);
        glColor3d(1, 1, 1);
        glVertex2d(x1, 1);
        glVertex2d(x0, 1);
        glEnd();
    } else if (!colour) {
        for (int k = 0; k < 256; ++k) {
            glColor3d(k / 255.0, k / 255.0, k / 255.0);
            glRectd(x0, -1 + k / 128.0, x1, -1 + (k + 1) / 128.0);
        }
    } else if (!smooth) {
        for (int k = 0; k < kColourMapColours; ++k) {
            glColor3ub(kColourMapPalette[k][0], kColourMapPalette[k][1], kColourMapPalette[k][2]);
            glRectd(x0, -1 + k / 24.0, x1, -1 + (k + 1) / 24.0);
        }
    } else {
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i < kColourMapColours; ++i) {
            glColor3ub(kColourMapPalette[i][0], kColourMapPalette[i][1], kColourMapPalette[i][2]);
            glVertex2d(x0, -1 + i * 2.0 / 47);
            glVertex2d(x1, -1 + i * 2.0 / 47);
        }
        glEnd();
    }
    if (graphics_context(window).gl_font_list_count == 0)
        return;   // without glyph lists the bar has no labels
    gl_colour(foreground);
    glListBase(GLuint(gl_font_list_base(window)));
    // Labels are 0.2 apart, each starting 0.04 below its tick: label 0 at -1.04, label 10 at 0.96.
    // Without the saved matrix the shifts and scalings would add up from label to label.
    for (int i = 0; i <= 10; ++i) {
        const std::string text = colour_bar_label(s, i);
        glPushMatrix();
        glTranslated(1.21, 0.2 * i - 1.04, 0);
        glScaled(0.125, 0.125, 1);
        glCallLists(GLsizei(text.size()), GL_UNSIGNED_BYTE, text.data());
        glPopMatrix();
    }
}

}  // namespace

// Limits that differ are kept as given, even with the larger one first, which makes the factor
// negative and reverses the colours. With the log scale they must already be in the units of
// log_value, since only limits found from the grid are converted.
ColourMapScale colour_map_scale(const double* const* grid, int rows, int cols, int log, double lowest,
                                double highest, int colour)
{
    ColourMapScale s{lowest, highest, 1};
    if (!(std::fabs(highest - lowest) >= 1e-40)) {
        double lo = 1e300, hi = -1e300;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (!missing(grid[r][c])) {
                    lo = std::min(lo, grid[r][c]);
                    hi = std::max(hi, grid[r][c]);
                }
        if (lo > hi)
            lo = hi = 0;   // nothing present: every point takes the foreground colour
        // Equal values near zero get a small range to divide by. In a grid filled with 5 the 1e-20
        // vanishes in rounding and the range stays 0; the factor of 1 below then avoids a division
        // by zero, and t is 0.
        if (hi - lo < 1e-40) {
            lo -= 1e-20;
            hi += 1e-20;
        }
        if (log) {
            lo = log_value(lo);
            hi = log_value(hi);
        }
        s.lowest = lo;
        s.highest = hi;
    }
    const double range = s.highest - s.lowest;
    // With colour the range is stretched to palette indices 0 to 47, otherwise to grey 0 to 1.
    // Limits 0 and 10 with colour give 4.7, so a value of 2 becomes 9.4.
    s.factor = std::fabs(range) < 1e-40 ? 1 : (colour ? 47 : 1) / range;
    return s;
}

unsigned colour_map_colour(double v, const ColourMapScale& s, int log, int colour, unsigned foreground)
{
    if (missing(v))
        return foreground;
    const double t = ((log ? log_value(v) : v) - s.lowest) * s.factor;
    if (colour) {
        // Rounds to the nearest index: 9.4 picks entry 9, 0x0000FE. The clamp must precede the
        // conversion, which is undefined for a number too large for an int, as -1e40 can lead to.
        const int i = int(std::clamp(std::floor(t + 0.5), 0.0, 47.0));
        return unsigned(kColourMapPalette[i][0]) << 16 | unsigned(kColourMapPalette[i][1]) << 8 |
               kColourMapPalette[i][2];
    }
    const unsigned g = unsigned(std::lround(std::clamp(t, 0.0, 1.0) * 255));
    return g << 16 | g << 8 | g;
}

// Label i lies i tenths of the way up the scale. The format keeps four significant digits,
// left-aligned, with a blank where a minus sign would stand.
std::string colour_bar_label(const ColourMapScale& s, int i)
{
    const double v = round_significant(s.lowest + i * (s.highest - s.lowest) / 10, 7);
    char text[48];
    std::snprintf(text, sizeof text, "% -7.4g", v);
    return text;
}

// One step g serves both directions, so cells stay square: 5 rows by 3 columns give g = 0.5, x
// from -1 to 1 and y from -1 to 0. The longer side must be at least 2, or the step divides by
// zero. Memory is taken before the first GL call, so a failure leaves nothing half drawn.
int gl_surface_plot(const double* const* grid, int rows, int cols, int log, double lowest, double highest,
                    int colour, int smooth, int bar)
{
    const ColourMapScale s = colour_map_scale(grid, rows, cols, log, lowest, highest, colour);
    const unsigned foreground = background_colour() == 0xFFFFFF ? 0x000000 : 0xFFFFFF;
    const float g = 2.0f / float(std::max(rows, cols) - 1);
    std::vector<float> x, y;
    try {
        x.resize(std::size_t(rows));
        y.resize(std::size_t(cols));
    } catch (const std::bad_alloc&) {
        return -10;
    }
    for (int r = 0; r < rows; ++r)
        x[std::size_t(r)] = -1.0f + float(r) * g;
    for (int c = 0; c < cols; ++c)
        y[std::size_t(c)] = -1.0f + float(c) * g;
    if (!gl_scene_compiling())
        return 0;   // no GL context: the scene is left out

    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT, GL_FILL);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    if (smooth) {
        // Each strip runs up the rows with the higher column first, so that every quad turns
        // counter-clockwise and faces the viewer.
        for (int c = 1; c < cols; ++c) {
            glBegin(GL_QUAD_STRIP);
            for (int r = 0; r < rows; ++r) {
                vertex_colour(grid[r][c], s, log, colour, foreground);
                glVertex2f(x[std::size_t(r)], y[std::size_t(c)]);
                vertex_colour(grid[r][c - 1], s, log, colour, foreground);
                glVertex2f(x[std::size_t(r)], y[std::size_t(c - 1)]);
            }
            glEnd();
        }
    } else {
        const float h = g / 2;
        // The edge rows and columns reach inwards only; a grid one point across has no inside,
        // and its points reach half a step both ways.
        auto span = [h](const std::vector<float>& v, std::size_t i, float& a, float& b) {
            a = v[i] - h;
            b = v[i] + h;
            if (v.size() > 1) {
                a = std::max(a, v.front());
                b = std::min(b, v.back());
            }
        };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                float x0, x1, y0, y1;
                span(x, std::size_t(r), x0, x1);
                span(y, std::size_t(c), y0, y1);
                gl_colour(colour_map_colour(grid[r][c], s, log, colour, foreground));
                glRectf(x0, y0, x1, y1);
            }
    }
    if (bar)
        colour_bar(s, colour, smooth, foreground, gfx.current);
    glDisable(GL_CULL_FACE);
    return 0;
}

int surface_plot_command()
{
    const ArgumentCell* cell = arg_vector && arg_count > 0 ? arg_vector[0] : nullptr;
    // A grid without a second dimension counts as one column. An argument that is absent, of
    // another type or without data becomes 0 x 0 and ends in the message below.
    const int rows = cell && cell->type == 2 && cell->value.p ? cell->length : 0;
    const int cols = rows > 0 ? (cell->second_dimension > 0 ? cell->second_dimension : 1) : 0;
    // The grid step is 2 over one less than the longer side: a single value has no step.
    if (rows < 1 || cols < 1 || std::max(rows, cols) < 2) {
        format_message_string(kMsgColourMapGridTooSmall, {fmt_int(rows), fmt_int(cols)});
        return kShownMessage;
    }
    std::vector<const double*> table;
    try {
        table.resize(std::size_t(rows));
    } catch (const std::bad_alloc&) {
        return -10;
    }
    const double* data = static_cast<const double*>(cell->value.p);
    for (int r = 0; r < rows; ++r)
        table[std::size_t(r)] = data + std::size_t(r) * std::size_t(cols);
    const int n = gfx.current;
    const int bar = argument_int(6);
    gl_scene_list(kSceneBeginNew, n, 1);
    const int rc = gl_surface_plot(table.data(), rows, cols, argument_int(1), argument_real(2), argument_real(3),
                                   argument_int(4), argument_int(5), bar);
    // The scene is closed whatever gl_surface_plot returned. Both directions span 2.5 with or
    // without the bar, which keeps the proportions; with it the x limits move right by 0.2 to make
    // room.
    gl_scene_list(kScene3d, n, 0, bar ? -1.05 : -1.25, bar ? 1.45 : 1.25, -1.25, 1.25);
    return rc;
}

}  // namespace vr
