/*
 * Draws texts and markers as pen strokes from the stroke font and records them in the display list
 * for replay. A text is split into lines and tokens, placed by the alignment or by a symbol's
 * slots, cut to the clip rectangle, recorded and then drawn; the play functions decode the
 * recorded words and draw through the same helpers. The attributes, matrix, character step and
 * text clip are shared by the whole module, so a matrix has to be computed before anything is
 * placed, clipped or drawn. Attributes other than the defaults serve one drawn text and are then
 * reset.
 */
#include "framework/windows/graphics_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/command/stroke_font_file.h"
#include "framework/windows/display_list.h"
#include "framework/windows/graphics_context.h"
#include "framework/windows/line_primitives.h"
#include "framework/windows/output_devices.h"

namespace vr {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The attributes for the next text. The setters clear is_default, which decides how they are
// recorded and whether they are reset after drawing.
TextAttributes attrs;
// Takes text units to device units. Text and markers both overwrite it, so each computes its own
// before drawing.
TextMatrix tm;
// The device step from one character cell to the next, along the line's direction.
double adv_x = 0, adv_y = 0;
// The rectangle that character positions are tested against; it differs from the clip rectangle of
// lines by an allowance for the glyphs' height.
double tclip_l = 0, tclip_r = 0, tclip_t = 0, tclip_b = 0;

// During a replay the viewport being replayed counts, not the one the context holds now. Outside a
// replay a current context is required.
const ViewportRect& active_viewport()
{
    return gfx.playing ? gfx.play_viewport : gfx.ctx->viewport;
}
int active_equal() { return gfx.playing ? gfx.play_equal : gfx.ctx->world.extra; }

// l and k of the text or marker matrix: device units per text unit along x and y.
void base_scales(int size10, bool always_keep_shape, double& l, double& k)
{
    const ViewportRect& v = active_viewport();
    double w = v.x_max - v.x_min, h = v.y_max - v.y_min;
    // At size 10 in a full viewport g is 8, so a cell of 40 text units takes 320 of the 20480
    // device units, or 64 characters across. k is negative because device y grows downwards while
    // text heights grow upwards.
    double g = size10 * 0.8;
    l = w * g;
    k = -h * g;
    GraphicsContext& c = *gfx.ctx;
    // With equal scales both axes take the shorter side of the viewport, so characters come out as
    // wide as they are high.
    if (active_equal()) {
        if (h <= w)
            l = h * g;
        else
            k = -w * g;
    } else if (always_keep_shape || (v.extra && graphics_settings.isomorphic_labels)) {
        // m and q compare the pixel sizes of a device unit on the two axes, and the larger scale
        // is reduced. A client area of 800 by 400 with aspect 0.625 and a full viewport gives m =
        // 500 and q = 400, so l shrinks to 0.8 of its value. A client size of zero leaves the
        // scales alone.
        double m = c.client_width * c.aspect * w, q = h * c.client_height;
        if (m > 0 && q > 0) {
            if (m < q)
                k *= m / q;
            else if (m > q)
                l *= q / m;
        }
    }
}

// The result depends on the viewport, the equal-scale flag and possibly the client size as well as
// on attrs, so it is computed anew for each text drawn or played.
void compute_text_matrix()
{
    double l, k;
    base_scales(attrs.size, false, l, k);
    int a = attrs.angle;
    // The right angles are written out because a computed cosine of 90 degrees is not exactly 0,
    // and clip_line and the rotation tests compare with exact zeros. A positive angle turns
    // clockwise: at 90 the line runs down the page.
    if (a == 0) {
        tm = {l, 0, 0, k};
    } else if (a == 90) {
        tm = {0, -l, -k, 0};
    } else if (a == -90) {
        tm = {0, l, k, 0};
    } else {
        double r = a * kPi / 180;
        tm = {l * std::cos(r), -l * std::sin(r), -k * std::sin(r), k * std::cos(r)};
    }
    // A cell is four text units per unit of char_spacing, so a spacing of 10 steps 40 units.
    adv_x = 4.0 * attrs.char_spacing * tm.xx;
    adv_y = 4.0 * attrs.char_spacing * tm.yx;
    tclip_l = gfx.left_i;
    tclip_t = gfx.top_i;
    // Unrotated text may start up to 13 text units below the bottom edge: with k = -8 the limit
    // moves down by 104 device units. For a line running down the page it is the right limit that
    // moves, inwards.
    tclip_r = gfx.right_i + 13 * tm.xy;
    tclip_b = gfx.bottom_i - 13 * tm.yy;
}

// Markers keep their shape on every window and are never rotated. The text clip is left as it was,
// since markers have a test of their own.
void compute_marker_matrix(int size10)
{
    double l, k;
    base_scales(size10, true, l, k);
    tm = {l, 0, 0, k};
    adv_x = adv_y = 0;
}

// (px, py) is the anchor in device units; u runs along the line and v upwards from it, both in
// text units.
void to_device(double px, double py, double u, double v, double& x, double& y)
{
    x = px + u * tm.xx - v * tm.xy;
    y = py + v * tm.yy + u * tm.yx;
}

// The sideways shift for each unit of height; set_text_slant keeps the angle within 45 degrees, so
// the shift is at most the height itself.
double slant_tan() { return attrs.slant ? std::tan(attrs.slant * kPi / 180) : 0.0; }

// Glyph strokes go straight to the target: not clipped, not recorded.
struct Stroke {
    int xy[2 * kPolylinePoints];
    int n = 0;
    // Points beyond the buffer's size are dropped without notice, and coordinates are cut towards
    // zero.
    void add(double x, double y)
    {
        if (n < kPolylinePoints) {
            xy[2 * n] = int(x);
            xy[2 * n + 1] = int(y);
            ++n;
        }
    }
};

// An unrotated circle with its centre inside the clip rectangle is drawn as one ellipse. With a
// plotter, no device, a rotation or a centre outside, it becomes a polygon, which can follow the
// matrix.
void draw_circle(DeviceContext* dc, double cx, double cy, double r, bool fill_marked, bool rotated)
{
    GraphicsContext& c = *gfx.ctx;
    bool inside = outcode(int(cx), int(cy)) == 0;
    if (!gfx.hpgl && dc && !rotated && inside) {
        // Absolute values are needed because the vertical scale is negative.
        double rx = r * std::fabs(tm.xx), ry = r * std::fabs(tm.yy);
        int x0 = device_to_pixel_x(int(cx - rx)), x1 = device_to_pixel_x(int(cx + rx));
        int y0 = device_to_pixel_y(int(cy - ry)), y1 = device_to_pixel_y(int(cy + ry));
        bool keep_shape = active_equal() || (graphics_settings.isomorphic_labels && active_viewport().extra);
        if (keep_shape) {
            // Rounding to pixels can make the box uneven, so both sides take the smaller one about
            // the same centre: 41 by 38 becomes 38 by 38.
            int d = std::min(x1 - x0, y1 - y0), mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            x0 = mx - d / 2, x1 = x0 + d, y0 = my - d / 2, y1 = y0 + d;
        }
        select_gdi_pen(*dc, c.pen);
        // A fill mark fills with the pen's own colour; otherwise the context's fill colour
        // applies, wrapped over the pens, so with 8 pens colour 9 is pen 1.
        if (fill_marked)
            dc_select_brush(*dc, true, dc->pen.colour);
        else if (c.fill_colour)
            dc_select_brush(*dc, true, pen_colour((c.fill_colour - 1) % pen_count() + 1));
        else
            dc_select_brush(*dc, false, 0);
        dc_ellipse(*dc, x0, y0, x1 + 1, y1 + 1);
        dc->sel_fill = -1;
        return;
    }
    Stroke s;
    // Steps of 10 degrees; the 37th point repeats the first to close the outline.
    for (int i = 0; i <= 36; ++i) {
        double t = i * 10 * kPi / 180, x, y;
        to_device(cx, cy, r * std::cos(t), r * std::sin(t), x, y);
        // The centre is already in device units: only the offsets go through the matrix.
        s.add(x, y);
    }
    draw_device_polyline(dc, s.xy, s.n, fill_marked);
}

// Each glyph word holds a pen-down bit at the top, 7 bits of x and 8 bits of y, and a zero word
// ends the glyph. y counts downwards with the baseline at 68: 0x8A3C is pen down at x = 10, y =
// 60, which is 8 units above the baseline.
void draw_glyph(DeviceContext* dc, int k, double ox, double oy)
{
    const StrokeFont& f = stroke_font();
    // Codes the font does not hold draw nothing.
    if (k < 0 || k >= int(f.glyph_start.size()))
        return;
    double st = slant_tan();
    bool rotated = tm.xy != 0 || tm.yx != 0;
    Stroke s;
    bool fill_next = false, stroke_fill = false;
    int last_up_x = 0, last_up_y = 0;
    bool after_up = false;
    // A stroke needs two points, so a pen-up move with nothing after it leaves no mark.
    auto finish = [&]() {
        if (s.n >= 2)
            draw_device_polyline(dc, s.xy, s.n, stroke_fill);
        s.n = 0;
    };
    for (std::size_t i = std::size_t(f.glyph_start[std::size_t(k)]); i < f.glyphs.size(); ++i) {
        std::uint16_t w = f.glyphs[i];
        if (w == 0)
            break;
        bool down = (w & 0x8000) != 0;
        int x = (w >> 8) & 0x7F, y = w & 0xFF;
        // An x of 46 has this meaning only directly after a pen-up; anywhere else it is an
        // ordinary point.
        if (down && x == 46 && after_up) {
            // A directive: a circle about the pen-up point, or a fill mark.
            after_up = false;
            // The pen-up point served only as the position for the directive, so it must not start
            // a stroke.
            s.n = 0;
            if (y != 0) {
                double cx, cy;
                to_device(ox, oy, last_up_x + (68 - last_up_y) * st, 68 - last_up_y, cx, cy);
                draw_circle(dc, cx, cy, y, fill_next, rotated);
                fill_next = false;
            } else {
                fill_next = true;
            }
            continue;
        }
        double px, py;
        to_device(ox, oy, x + (68 - y) * st, 68 - y, px, py);
        if (!down) {
            // The previous stroke has to be drawn before stroke_fill takes the value meant for the
            // one starting here.
            finish();
            stroke_fill = fill_next;
            fill_next = false;
            last_up_x = x, last_up_y = y;
            after_up = true;
        } else {
            after_up = false;
        }
        s.add(px, py);
    }
    // The last stroke has no pen-up after it to end it.
    finish();
}

struct SymbolPoint {
    bool down;
    int x, h;
    bool flag;
};
// Both bytes hold a sign bit and 6 bits of magnitude, with heights counted from 13. The pair 0xC5,
// 0x43 is pen down at x = -5 and h = 16; a second byte of 0x03 would give h = 10.
SymbolPoint decode_pair(std::uint8_t b, std::uint8_t c)
{
    SymbolPoint p;
    p.down = (b & 0x80) != 0;
    p.x = (b & 0x40) ? -(b & 0x3F) : (b & 0x3F);
    p.h = (c & 0x40) ? 13 + (c & 0x3F) : 13 - (c & 0x3F);
    p.flag = (c & 0x80) != 0;
    return p;
}

// A place beside a symbol where a line of text goes; with the flag set the text ends there instead
// of starting there.
struct Slot {
    int x, h;
    bool flag;
};

// The text slots of symbol k: the second to fourth leading pen-up pairs.
int symbol_slots(int k, Slot* slots)
{
    const StrokeFont& f = stroke_font();
    if (k < 0 || k >= int(f.symbol_start.size()))
        return 0;
    // The first pair is not a slot, so at most four are read and the caller's array needs three
    // entries. Three leading pen-up pairs give two slots; the first pen-down pair or the end of
    // the symbol stops the search.
    int leading = 0;
    for (std::size_t i = std::size_t(f.symbol_start[std::size_t(k)]); i + 1 < f.symbols.size() && leading < 4; i += 2) {
        if (f.symbols[i + 1] == 0 || (f.symbols[i] & 0x80))
            break;
        SymbolPoint p = decode_pair(f.symbols[i], f.symbols[i + 1]);
        if (leading >= 1)
            slots[leading - 1] = {p.x, p.h, p.flag};
        ++leading;
    }
    return leading > 0 ? leading - 1 : 0;
}

void draw_symbol(DeviceContext* dc, int k, double ox, double oy)
{
    const StrokeFont& f = stroke_font();
    if (k < 0 || k >= int(f.symbol_start.size()))
        return;
    bool rotated = tm.xy != 0 || tm.yx != 0;
    // Symbol strokes are clipped like polylines but not recorded.
    bool keep_playing = gfx.playing;
    // The earlier value is put back at the end, since the symbol may itself be drawn during a
    // replay; an added early return would have to restore it too.
    gfx.playing = true;
    Stroke s;
    bool fill_next = false, after_up = false;
    SymbolPoint up{};
    // Unlike glyph strokes, these go through add_device_point, which is what clips them, and each
    // stroke is flushed by itself so that it does not join the next.
    auto finish = [&]() {
        if (s.n >= 2) {
            for (int i = 0; i < s.n; ++i)
                add_device_point(s.xy[2 * i], s.xy[2 * i + 1], dc);
            flush_polyline(dc);
        }
        s.n = 0;
    };
    for (std::size_t i = std::size_t(f.symbol_start[std::size_t(k)]); i + 1 < f.symbols.size(); i += 2) {
        std::uint8_t c = f.symbols[i + 1];
        // A zero second byte ends the symbol, whatever the first one holds.
        if (c == 0)
            break;
        SymbolPoint p = decode_pair(f.symbols[i], c);
        // A magnitude of 63 directly after a pen-up marks a directive. A second byte of 5 is then
        // a circle of radius 20 text units, while a byte with bit 0x40 or no magnitude is a fill
        // mark.
        if (p.down && (f.symbols[i] & 0x3F) == 63 && after_up) {
            after_up = false;
            s.n = 0;
            if ((c & 0x3F) == 0 || (c & 0x40)) {
                fill_next = true;
            } else {
                double cx, cy;
                to_device(ox, oy, 4.0 * up.x, 4.0 * up.h, cx, cy);
                draw_circle(dc, cx, cy, 4.0 * (c & 0x3F), fill_next, rotated);
                fill_next = false;
            }
            continue;
        }
        double px, py;
        // Symbol coordinates are stored in steps of four text units.
        to_device(ox, oy, 4.0 * p.x, 4.0 * p.h, px, py);
        if (!p.down) {
            finish();
            fill_next = false;
            up = p;
            after_up = true;
        } else {
            after_up = false;
        }
        s.add(px, py);
    }
    finish();
    gfx.playing = keep_playing;
}

using Tokens = std::vector<std::string>;

bool is_symbol_token(const std::string& t) { return t.size() == 2 && t[0] == '@' && t[1] >= 'A' && t[1] <= 'Z'; }

// A token is what the later steps treat as one character: a single character, an "@" pair or a
// vertical tab. Other control characters and an "@" at the very end are dropped. "@A" to "@Z"
// count only at the start of a line that does not fill a slot: "x@Ay" gives "x" and "y".
Tokens tokenize(const std::string& line, bool slot_line)
{
    Tokens out;
    std::size_t n = line.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char ch = static_cast<unsigned char>(line[i]);
        if (ch == '@') {
            if (i + 1 == n) {
                ++i;
                continue;
            }
            unsigned char nx = static_cast<unsigned char>(line[i + 1]);
            if (nx >= 'A' && nx <= 'Z') {
                if (i == 0 && !slot_line)
                    out.push_back(line.substr(i, 2));
                i += 2;
                continue;
            }
            // Before a control character the "@" stands for itself, and the control character is
            // dealt with on the next pass.
            if (nx < 32 && nx != '\v') {
                out.push_back("@");
                ++i;
                continue;
            }
            out.push_back(line.substr(i, 2));
            i += 2;
            continue;
        }
        if ((ch < 32 && ch != '\v') || ch == 127) {
            ++i;
            continue;
        }
        out.push_back(std::string(1, char(ch)));
        ++i;
    }
    return out;
}

// In text units: 40 for the first token and one cell for each further one, so three tokens at
// spacing 10 take 120. A vertical tab at either end counts 20 less.
double line_width(const Tokens& t)
{
    if (t.empty())
        return 0;
    double w = 40 + 4.0 * attrs.char_spacing * double(t.size() - 1);
    if (t.front() == "\v")
        w -= 20;
    if (t.size() > 1 && t.back() == "\v")
        w -= 20;
    return w;
}

std::string join(const Tokens& t, std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t i = from; i < to; ++i)
        s += t[i];
    return s;
}

bool inside_text_clip(double x, double y)
{
    return x >= tclip_l && x <= tclip_r && y >= tclip_t && y <= tclip_b;
}

// Cuts a line to the text clip rectangle: [first, last) of the tokens, and the start moved with
// the dropped leading characters. False when nothing is visible.
bool clip_line(const Tokens& t, double& sx, double& sy, std::size_t& first, std::size_t& last)
{
    first = 0;
    last = t.size();
    // Symbols are not cut here, because their strokes are clipped one by one as they are drawn.
    if (!t.empty() && is_symbol_token(t[0]))
        return true;
    // A level line has one height throughout, so it is either kept or dropped whole; the next test
    // does the same for an upright line.
    if (adv_y == 0 && (sy < tclip_t || sy > tclip_b))
        return false;
    if (adv_x == 0 && (sx < tclip_l || sx > tclip_r))
        return false;
    while (first < last && !inside_text_clip(sx + first * adv_x, sy + first * adv_y))
        ++first;
    // The last character is tested 7 text units into its cell, so it is dropped when only its
    // first edge would be inside.
    double ux = 7 * tm.xx, uy = 7 * tm.yx;
    while (last > first && !inside_text_clip(sx + (last - 1) * adv_x + ux, sy + (last - 1) * adv_y + uy))
        --last;
    // The start moves past the dropped characters, which keeps the remaining ones where they were.
    sx += first * adv_x;
    sy += first * adv_y;
    return last > first;
}

// Plotter labels serve upright characters at right angles; any other text is drawn with strokes.
bool plotter_labels()
{
    if (!gfx.hpgl || attrs.slant != 0)
        return false;
    int a = attrs.angle;
    return a == 0 || a == 90 || a == -90 || a == 180 || a == -180;
}

void hpgl_text_settings()
{
    int a = attrs.angle;
    // Plotter y grows upwards, so the angle 90, which runs down the page, is the direction (0,
    // -1).
    int dx = 1, dy = 0;
    if (a == 90)
        dx = 0, dy = -1;
    else if (a == 180 || a == -180)
        dx = -1, dy = 0;
    else if (a == -90)
        dx = 0, dy = 1;
    double sx = gfx.hp_scale_x / 32768.0, sy = gfx.hp_scale_y / 32768.0;
    double along = std::hypot(tm.xx * sx, tm.yx * sy), across = std::hypot(tm.xy * sx, tm.yy * sy);
    // Character width and height are passed as percentages of the plot's size, taking 24 text
    // units across and 48 up; an empty plot gives 0 instead of a division by zero.
    double w = gfx.plot_width > 0 ? 24 * along / gfx.plot_width * 100 : 0;
    double h = gfx.plot_height > 0 ? 48 * across / gfx.plot_height * 100 : 0;
    // The extra space relative to the plotter's own step. A spacing of 9 gives almost exactly 0,
    // which the next test makes a true 0, and a spacing of 10 gives about 0.11.
    double es = 4.0 * attrs.char_spacing * 0.66667 / 24 - 1;
    if (std::fabs(es) < 0.01)
        es = 0;
    hpgl_text_state(dx, dy, w, h, es);
}

// Draws tokens from (sx, sy); returns the position reached.
void draw_tokens(DeviceContext* dc, const Tokens& t, std::size_t first, std::size_t last, double& sx, double& sy)
{
    bool labels = plotter_labels();
    if (labels)
        hpgl_text_settings();
    std::string run;
    double run_x = 0, run_y = 0;
    // Plain characters in a row are gathered into one label placed at the first of them. It has to
    // be sent before a tab or an "@" pair is drawn.
    auto flush_run = [&]() {
        if (!run.empty())
            hpgl_label(device_to_plotter_x(int(run_x)), device_to_plotter_y(int(run_y)), run);
        run.clear();
    };
    // Each vertical tab draws an upright bar, and the positions of the first two are kept so that
    // lines can join them after the loop. u is the distance covered so far in text units,
    // independent of the rotation.
    int tabs = 0;
    double tab_x = 0, tab_y = 0, tab_u = 0, second_u = -1, u = 0;
    for (std::size_t i = first; i < last; ++i) {
        const std::string& tok = t[i];
        if (tok.size() == 2 && tok[0] == '@') {
            char e = tok[1];
            flush_run();
            if (e >= 'A' && e <= 'Z') {
                // A symbol takes no space on the line, so the position does not move.
                draw_symbol(dc, e - 'A', sx, sy);
                continue;
            }
            int glyph = -1;
            // "@0" to "@9" are glyphs 0 to 9 and "@a" to "@z" glyphs 1 to 26, so "@c" is glyph 3.
            // Other pairs draw nothing and do not advance.
            if (e >= '0' && e <= '9')
                glyph = e - '0';
            else if (e >= 'a' && e <= 'z')
                glyph = e - 96;
            else
                continue;
            draw_glyph(dc, glyph, sx, sy);
        } else if (tok == "\v") {
            flush_run();
            if (tabs == 0) {
                tab_x = sx, tab_y = sy, tab_u = u;
            } else if (tabs == 1) {
                second_u = u;
            }
            ++tabs;
            Stroke s;
            double x, y;
            to_device(sx, sy, 22, 68 - 6, x, y);
            s.add(x, y);
            to_device(sx, sy, 22, 68 - 85, x, y);
            s.add(x, y);
            draw_device_polyline(dc, s.xy, s.n);
            // A closing tab advances by 20 only, the same half cell that line_width counts for it.
            if (tabs >= 2 && i + 1 == last) {
                sx += 20 * tm.xx;
                sy += 20 * tm.yx;
                u += 20;
                continue;
            }
        } else if (labels) {
            if (run.empty())
                run_x = sx, run_y = sy;
            run += tok;
        } else {
            // Without the cast, characters above 127 would become negative indices and be skipped.
            draw_glyph(dc, static_cast<unsigned char>(tok[0]), sx, sy);
        }
        sx += adv_x;
        sy += adv_y;
        u += 4.0 * attrs.char_spacing;
    }
    flush_run();
    if (tabs > 0) {
        // The joining line ends at the second bar, or at the end of the text when there is only
        // one. With tabs at u = 0 and u = 120 it runs from 22 to 142.
        double e = 22 + ((second_u >= 0 ? second_u : u) - tab_u);
        Stroke s;
        double x, y;
        to_device(tab_x, tab_y, 22, 68 - 85, x, y);
        s.add(x, y);
        to_device(tab_x, tab_y, e, 68 - 85, x, y);
        s.add(x, y);
        draw_device_polyline(dc, s.xy, s.n);
        // Two bars also get a line along the top, which closes the frame around the text.
        if (tabs >= 2) {
            s.n = 0;
            to_device(tab_x, tab_y, 22, 68 - 6, x, y);
            s.add(x, y);
            to_device(tab_x, tab_y, e, 68 - 6, x, y);
            s.add(x, y);
            draw_device_polyline(dc, s.xy, s.n);
        }
    }
}

// When true, the text is recorded whole and cut at every replay; otherwise it is cut once before
// recording. play_text tests the same condition in its own words, and the two have to agree.
bool replay_clipping()
{
    if (graphics_settings.isomorphic_labels)
        return active_viewport().extra != 0 || active_equal() != 0;
    return active_equal() != 0;
}

void record_text(int op, double x, double y, int dx, int dy, const std::string& text)
{
    // Two characters go in each word and there is always room for the NUL, so "ab" and "abc" both
    // take 2 words. The count has 11 bits, so a longer text is not recorded.
    int n = int(text.size() / 2 + 1);
    if (n > 2047)
        return;
    int head = op == kOpText ? 3 : 5;
    std::vector<std::uint16_t> w(std::size_t(head + n), 0);
    w[0] = dl_word(op, n);
    // Positions are stored relative to the middle of the device, which lets the range from lo_x to
    // hi_x fit 16 bits as -32750 to 32750.
    w[1] = std::uint16_t(std::int16_t(int(x) - gfx.X));
    w[2] = std::uint16_t(std::int16_t(int(y) - gfx.Y));
    if (op == kOpTextOffset) {
        w[3] = std::uint16_t(std::int16_t(std::clamp(dx, -32768, 32767)));
        w[4] = std::uint16_t(std::int16_t(std::clamp(dy, -32768, 32767)));
    }
    // Characters fill each word from its low byte, then the NUL.
    for (std::size_t i = 0; i < text.size(); ++i)
        w[std::size_t(head) + i / 2] |= std::uint16_t(std::uint8_t(text[i]) << (8 * (i % 2)));
    dl_append(w.data(), head + n);
}

// The reverse of the packing in record_text: the low byte first, ending at the first NUL or after
// n words.
std::string record_text_of(const std::uint16_t* words, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char a = char(words[i] & 0xFF), b = char(words[i] >> 8);
        if (!a)
            break;
        s += a;
        if (!b)
            break;
        s += b;
    }
    return s;
}

// There is always at least one line, and a newline at the end adds an empty one: "a\n" gives "a"
// and "".
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

// Brings the start into the range that can be recorded. Once it has moved, the offset no longer
// leads to it from the anchor, so the offset is cleared and the caller records the plain position.
void clamp_start(double& x, double& y, double& dx, double& dy)
{
    bool moved = false;
    if (x < gfx.lo_x || x > gfx.hi_x)
        x = std::clamp(x, double(gfx.lo_x), double(gfx.hi_x)), moved = true;
    if (y < gfx.lo_y || y > gfx.hi_y)
        y = std::clamp(y, double(gfx.lo_y), double(gfx.hi_y)), moved = true;
    if (moved)
        dx = dy = 0;
}

}  // namespace

TextAttributes text_attributes() { return attrs; }
void set_text_attributes(const TextAttributes& a) { attrs = a; }

void reset_text_attributes()
{
    attrs = TextAttributes{};
    // A new text starts with the viewport's character size, or 10 when that is not set.
    attrs.size = gfx.default_char_size > 0 ? gfx.default_char_size : 10;
}

TextMatrix current_text_matrix() { return tm; }

// The tens of the code give the distance from the anchor and its last digit one of nine positions.
// Code 25 gives offset 8 and, from 5 - 1 = 4, horizontal 1 and vertical 1, which is centred both
// ways. Digit 0 means the same as 1. A negative code changes nothing and returns 1.
int set_text_alignment(int code, int angle)
{
    if (code < 0)
        return 1;
    attrs.offset = 4 * (code / 10);
    int u = code % 10;
    if (u != 0)
        u -= 1;
    attrs.horizontal = u / 3;
    attrs.vertical = u % 3;
    attrs.angle = angle;
    attrs.is_default = 0;
    return 0;
}

void set_text_size(double size, double char_adjust, double line_adjust)
{
    long s = std::lround(size * 10);
    // The size is recorded in one byte, hence the limit of 255; a result of 0 means size 10.
    attrs.size = int(std::clamp(s, 0L, 255L));
    if (attrs.size == 0)
        attrs.size = 10;
    // The adjustments are added to a spacing of 10 for characters and 20 for lines and rounded by
    // the extra half: 0 gives 10 and 20.
    attrs.char_spacing = int(std::trunc(char_adjust + 10.5));
    attrs.line_spacing = int(std::trunc(line_adjust + 20.5));
    attrs.is_default = 0;
}

int set_text_attribute(int row, double first, double second)
{
    // NaN becomes 0 because it is not equal to itself. The inner clamp comes before std::lround,
    // whose result is unspecified for values that do not fit.
    auto whole = [](double v) {
        return v == v ? int(std::clamp(std::lround(std::clamp(v, -1e9, 1e9)), -32768L, 32767L)) : 0;
    };
    switch (row) {
    case 35:
        set_text_alignment(whole(first), attrs.angle);
        break;
    case 34:
        set_text_slant(whole(first), whole(second));
        break;
    case 36: {
        long s = whole(first * 10);
        attrs.size = s == 0 ? 10 : int(std::clamp(s, 1L, 255L));
        attrs.is_default = 0;
        break;
    }
    case 37:
        // The present size is passed back in, so only the two spacings change.
        set_text_size(attrs.size / 10.0, first, second);
        break;
    default:
        break;
    }
    return 0;
}

void set_text_slant(int angle, int slant)
{
    attrs.angle = angle;
    // A slant beyond 45 degrees is dropped, not limited: 50 gives 0.
    attrs.slant = (slant > 45 || slant < -45) ? 0 : slant;
    attrs.is_default = 0;
}

int draw_graphics_text(const std::string& text)
{
    GraphicsContext* c = gfx.ctx;
    if (!c)
        return 0;
    // Points still waiting in a polyline have to be recorded before the text, or the replay order
    // would differ.
    flush_polyline(nullptr);
    // An empty text returns before the attributes are recorded or reset, so they stay in force for
    // the next one.
    if (text.empty())
        return 0;
    compute_text_matrix();
    // The defaults are recorded as one word with count 1, so a replay takes the default size of
    // its own time. Other attributes take five words with count 0, and play_text_attributes tells
    // the two forms apart by that count.
    if (attrs.is_default) {
        std::uint16_t w = dl_word(kOpTextAttributes, 1);
        dl_append(&w, 1);
    } else {
        std::uint16_t w[5] = {dl_word(kOpTextAttributes, 0), std::uint16_t(std::int16_t(attrs.angle)),
                              std::uint16_t(attrs.char_spacing), std::uint16_t(attrs.line_spacing),
                              std::uint16_t(((attrs.slant & 0xFF) << 8) | (attrs.size & 0xFF))};
        dl_append(w, 5);
    }
    bool replay_clip = replay_clipping();
    DevicePoint a = world_to_device(c->cur_x, c->cur_y);
    double ax = a.x, ay = a.y;
    double end_x = ax, end_y = ay;
    DeviceContext* dc = c->surface ? &c->surface_dc : nullptr;
    Slot slots[3];
    int slot_count = 0, next_slot = 0;
    double sym_x = ax, sym_y = ay;   // the anchor of the symbol whose slots are being filled
    std::vector<std::string> lines = split_lines(text);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        std::string raw = lines[li];
        // While the last symbol still has free slots, each following line fills the next one
        // instead of being an ordinary line.
        bool slot_line = next_slot < slot_count;
        Tokens t = tokenize(raw, slot_line);
        std::string rest;
        bool symbol_line = !slot_line && !t.empty() && is_symbol_token(t[0]);
        if (symbol_line) {
            // The symbol ends the line; what follows it goes to the symbol's first slot.
            std::size_t at = raw.find('@');
            rest = raw.substr(at + 2);
            t.resize(1);
            slot_count = symbol_slots(t[0][1] - 'A', slots);
            next_slot = 0;
            sym_x = ax, sym_y = ay;
        }
        double dx, dy;
        if (slot_line) {
            const Slot& s = slots[next_slot++];
            double w = line_width(t);
            // Slot offsets start at the symbol's anchor; a flagged slot moves the text back by its
            // own width so that it ends there.
            dx = 3.5 * s.x - (s.flag ? w : 0);
            dy = 4.0 * s.h;
        } else {
            double w = line_width(t);
            // For a width of 120 and offset 8 the three settings give 32, -60 and -152. Heights
            // work the same way with a text height of 44: 32, -22 and -76.
            dx = attrs.horizontal == 0 ? 4.0 * attrs.offset : (attrs.horizontal == 1 ? -w / 2 : -4.0 * attrs.offset - w);
            dy = attrs.vertical == 0 ? 4.0 * attrs.offset : (attrs.vertical == 1 ? -22.0 : -4.0 * attrs.offset - 44);
            if (!t.empty() && t.front() == "\v")
                dx -= 20;
        }
        // Slot parts are placed from their symbol's anchor.
        double bx = slot_line ? sym_x : ax, by = slot_line ? sym_y : ay;
        double sx, sy;
        to_device(bx, by, dx, dy, sx, sy);
        clamp_start(sx, sy, dx, dy);
        std::size_t first = 0, last = t.size();
        double cx = sx, cy = sy;
        bool visible = !t.empty();
        // Without clipping at replay, only the visible part is stored, so the cut has to come
        // before the recording.
        if (!replay_clip && visible)
            visible = clip_line(t, cx, cy, first, last);
        if (visible) {
            std::string stored = join(t, first, last);
            // The offset form keeps the anchor and offset apart, so that a replay with another
            // character size can align the text again.
            if (replay_clip && (dx != 0 || dy != 0))
                record_text(kOpTextOffset, bx, by, int(std::trunc(dx)), int(std::trunc(dy)), stored);
            else
                record_text(kOpText, cx, cy, 0, 0, stored);
            // The whole text has now been recorded; this cut affects only what is drawn at
            // present.
            if (replay_clip)
                visible = clip_line(t, cx, cy, first, last);
            if (visible && gfx.immediate) {
                double px = cx, py = cy;
                draw_tokens(dc, t, first, last, px, py);
            }
            // The end is counted in cells and not taken from draw_tokens, so the current point
            // moves the same way when drawing is off.
            end_x = cx + double(last - first) * adv_x;
            end_y = cy + double(last - first) * adv_y;
        }
        if (symbol_line && !rest.empty() && slot_count > 0) {
            // The text after a symbol becomes the next line and so fills the first slot. For a
            // symbol without slots it is dropped.
            lines.insert(lines.begin() + std::ptrdiff_t(li) + 1, rest);
        }
        // Slot texts belong to their symbol's line and do not step down. The step is 4 text units
        // per unit of line_spacing, 80 at 20, and goes through the matrix so that rotated lines
        // stack at right angles to their direction.
        if (!slot_line) {
            double nx, ny;
            to_device(ax, ay, 0, -4.0 * attrs.line_spacing, nx, ny);
            ax = nx, ay = ny;
        }
    }
    // The current point is kept in world coordinates; a zero scale cannot be inverted, so that
    // coordinate stays as it was.
    if (c->scale_x != 0)
        c->cur_x = (end_x - c->offset_x) / c->scale_x;
    if (c->scale_y != 0)
        c->cur_y = (end_y - c->offset_y) / c->scale_y;
    if (!attrs.is_default)
        reset_text_attributes();
    update_graphics_commands();
    return 0;
}

void play_text_attributes(const std::uint16_t* r)
{
    if ((r[0] & 0x7FF) == 1) {
        reset_text_attributes();
        return;
    }
    // The casts bring back the signs that the unsigned words hide: a slant of -10 is stored as
    // 0xF6.
    attrs.angle = std::int16_t(r[1]);
    attrs.char_spacing = std::int16_t(r[2]);
    attrs.line_spacing = std::int16_t(r[3]);
    attrs.slant = std::int8_t(r[4] >> 8);
    attrs.size = r[4] & 0xFF;
    attrs.is_default = 0;
}

void play_text(DeviceContext* dc, const std::uint16_t* r)
{
    int op = (r[0] >> 11) & 15, n = r[0] & 0x7FF;
    compute_text_matrix();
    double sx = std::int16_t(r[1]) + gfx.X, sy = std::int16_t(r[2]) + gfx.Y;
    std::string text;
    if (op == kOpTextOffset) {
        double x, y;
        // The offset is in text units and passes through the matrix just computed, so the
        // alignment follows the present character size.
        to_device(sx, sy, std::int16_t(r[3]), std::int16_t(r[4]), x, y);
        sx = x, sy = y;
        text = record_text_of(r + 5, n);
    } else {
        text = record_text_of(r + 3, n);
    }
    // Slot texts were recorded without symbol tokens, so a symbol at the start here is one to be
    // drawn.
    Tokens t = tokenize(text, false);
    std::size_t first = 0, last = t.size();
    bool clip = active_equal() || (graphics_settings.isomorphic_labels && active_viewport().extra);
    if (clip && !clip_line(t, sx, sy, first, last))
        return;
    draw_tokens(dc, t, first, last, sx, sy);
}

namespace {

// A marker is drawn only when its centre is at least 22 text units from the sides and 11 from the
// top and bottom: 176 and 88 device units at a scale of 8.
bool in_marker_clip(int x, int y)
{
    double sx = 22 * std::fabs(tm.xx), sy = 11 * std::fabs(tm.yy);
    return x >= gfx.left_i + sx && x <= gfx.right_i - sx && y >= gfx.top_i + sy && y <= gfx.bottom_i - sy;
}

void draw_marker_glyph(DeviceContext* dc, int symbol, int x, int y)
{
    if (!in_marker_clip(x, y))
        return;
    // Moves the glyph's origin so that its point (22, 22) falls on the data point.
    draw_glyph(dc, symbol, x - 22 * tm.xx, y - 22 * tm.yy);
}

}  // namespace

void draw_markers(const double* x, const double* y, int n, int symbol, double size)
{
    GraphicsContext* c = gfx.ctx;
    if (!c || n < 1)
        return;
    if (symbol == 0) {
        draw_points(x, y, n);
        return;
    }
    flush_polyline(nullptr);
    long s = std::lround(size * 10);
    int size10 = int(std::clamp(s, 0L, 255L));
    if (size10 == 0)
        size10 = 10;
    // Markers are drawn by draw_glyph, which reads the text slant, so it is cleared here and the
    // caller's attributes are restored at the end.
    TextAttributes keep = attrs;
    attrs.slant = 0;
    compute_marker_matrix(size10);
    DeviceContext* dc = c->surface ? &c->surface_dc : nullptr;
    int i = 0;
    while (i < n) {
        // Room for one full record: 2 header words, 400 for 200 markers and the closing 0 fit into
        // 408. More markers make more records, so 450 visible ones take records of 200, 200 and
        // 50.
        if (grow_display_list(408) < 0) {
            // Nothing can be recorded; what is visible is still drawn.
            for (; i < n; ++i) {
                DevicePoint d = world_to_device(x[i], y[i]);
                if ((c->world.extra || outcode(d.x, d.y) == 0) && gfx.immediate)
                    draw_marker_glyph(dc, symbol, d.x, d.y);
            }
            break;
        }
        // Fetched again for each record, because a vector that grows may move its storage.
        std::uint16_t* w = &c->dl[std::size_t(c->dl_end)];
        int count = 0;
        for (; i < n && count < 200; ++i) {
            DevicePoint d = world_to_device(x[i], y[i]);
            // With equal scales the points outside are recorded too, since the visibility is
            // tested again at each replay. Skipped points do not count towards the 200.
            if (!c->world.extra && outcode(d.x, d.y) != 0)
                continue;
            w[2 + 2 * count] = std::uint16_t(std::int16_t(d.x - gfx.X));
            w[3 + 2 * count] = std::uint16_t(std::int16_t(d.y - gfx.Y));
            ++count;
            if (gfx.immediate)
                draw_marker_glyph(dc, symbol, d.x, d.y);
        }
        if (count == 0) {
            c->dl[std::size_t(c->dl_end)] = 0;   // an empty record is removed
            continue;
        }
        // The header is written last, when the count is known; moving dl_end and writing the 0
        // after it then makes the record part of the list.
        w[0] = dl_word(kOpMarkers, count);
        w[1] = std::uint16_t(((symbol & 0xFF) << 8) | size10);
        c->dl_end += 2 + 2 * count;
        c->dl[std::size_t(c->dl_end)] = 0;
    }
    attrs = keep;
    update_graphics_commands();
}

void draw_marker_at_current(int symbol, double size)
{
    if (!gfx.ctx)
        return;
    // Copied first, since draw_markers takes arrays; the current point itself does not move.
    double x = gfx.ctx->cur_x, y = gfx.ctx->cur_y;
    draw_markers(&x, &y, 1, symbol, size);
}

void play_markers(DeviceContext* dc, const std::uint16_t* r)
{
    int n = r[0] & 0x7FF;
    int symbol = r[1] >> 8, size10 = r[1] & 0xFF;
    // A marker record may stand between texts in the list, so the matrix and the attributes are
    // put back after it.
    TextMatrix keep = tm;
    TextAttributes keep_attrs = attrs;
    attrs.slant = 0;
    compute_marker_matrix(size10);
    for (int i = 0; i < n; ++i)
        draw_marker_glyph(dc, symbol, std::int16_t(r[2 + 2 * i]) + gfx.X, std::int16_t(r[3 + 2 * i]) + gfx.Y);
    tm = keep;
    attrs = keep_attrs;
}

}  // namespace vr
