/*
 * Paints windows into a raster in software. The compose functions set up a Canvas, and paint_tree
 * goes down from a window to its children: frame first, then the client area, drawn here for the
 * layer's own controls or copied from the window's raster, then the visible children on top. Each
 * step narrows the Canvas, so a child cannot draw outside its parent. The edit and scroll-bar
 * geometry is kept in functions of its own, edit_layout, edit_line_end and scroll_thumb, which the
 * painting uses, and edit_position_at turns a point back into a text position by the same
 * measures.
 */
#include "platform/painter.h"
#include "platform/presenter.h"

#include <algorithm>

#include "platform/ui_fonts.h"
#include "platform/ui_metrics.h"

namespace pf {

namespace {

// Drawing into the output with an offset and a clip rectangle (output coordinates).
struct Canvas {
    // The offset is added to the coordinates given to the methods. The clip is not moved by it,
    // and its right and bottom are excluded.
    Raster& out;
    int ox = 0, oy = 0;
    Rect clip;
    void fill(int x0, int y0, int x1, int y1, Colour c) const  // x1, y1 excluded
    {
        // Moved first, then cut. With ox = 10 and a clip from 12 to 50, columns 0 to 5 become 10
        // to 15 and then 12 to 15. An empty or reversed range draws nothing.
        x0 = std::max(x0 + ox, clip.left);
        y0 = std::max(y0 + oy, clip.top);
        x1 = std::min(x1 + ox, clip.right);
        y1 = std::min(y1 + oy, clip.bottom);
        // fill_rect takes the last column and row as included, hence the -1.
        if (x0 < x1 && y0 < y1)
            fill_rect(out, x0, y0, x1 - 1, y1 - 1, c);
    }
    void hline(int x0, int x1, int y, Colour c) const { fill(x0, y, x1, y + 1, c); }
    void vline(int x, int y0, int y1, Colour c) const { fill(x, y0, x + 1, y1, c); }
    void blit(const Raster& src, int x, int y) const
    {
        // The clipped span of columns is the same on every row: copied a row at a time.
        int x0 = std::max(x + ox, std::max(clip.left, 0)), x1 = std::min(x + ox + src.width, std::min(clip.right, out.width));
        // Rows are cut to the clip, the source and the output together, since the copy below
        // writes into the pixel array directly.
        int y0 = std::max(y + oy, std::max(clip.top, 0)), y1 = std::min(y + oy + src.height, std::min(clip.bottom, out.height));
        // Without this test a reversed span would reach std::copy; reversed rows need none, as the
        // loop then does not run.
        if (x0 >= x1)
            return;
        for (int py = y0; py < y1; ++py) {
            // The source position undoes the offset: with the picture's left edge at output column
            // -5 and drawing from 0, copying starts at its column 5.
            const Colour* from = src.pixels.data() + static_cast<std::size_t>(py - y - oy) * static_cast<std::size_t>(src.width) +
                                 (x0 - x - ox);
            std::copy(from, from + (x1 - x0), out.pixels.data() + static_cast<std::size_t>(py) * static_cast<std::size_t>(out.width) + x0);
        }
    }
    void text(Font f, int x, int baseline, const std::string& s, Colour c, int right) const
    {
        // Text is drawn into a scratch strip and copied, so that it keeps to the clip.
        TextMetrics m = text_metrics(f);
        // right is a coordinate of this canvas like x, not a width: text beyond it is cut off.
        int w = std::max(0, right - x);
        if (w == 0)
            return;
        Raster strip;
        // One spare row above and one below: the strip starts at baseline - ascent - 1, so the
        // baseline lies at row ascent + 1 in it.
        raster_init(strip, w, m.line_height + 2, 0xFF00FF);
        // The strip takes what lies under it, so that coverage blends with the real background.
        for (int j = 0; j < strip.height; ++j)
            for (int i = 0; i < w; ++i)
                strip.pixels[static_cast<std::size_t>(j * w + i)] = get_pixel(out, x + i + ox, baseline - m.ascent - 1 + j + oy);
        // Kept for comparison: only pixels the text changed are written back, and the rest of the
        // output under the strip is left alone.
        Raster before = strip;
        draw_text(strip, f, 0, m.ascent + 1, s, c);
        for (int j = 0; j < strip.height; ++j)
            for (int i = 0; i < w; ++i) {
                std::size_t k = static_cast<std::size_t>(j * w + i);
                if (strip.pixels[k] != before.pixels[k]) {
                    int px = x + i + ox, py = baseline - m.ascent - 1 + j + oy;
                    if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
                        set_pixel(out, px, py, strip.pixels[k]);
                }
            }
    }
    // A canvas for a box within this one: offsets add up and the clip is the overlap of both. When
    // they do not overlap the clip is empty or reversed, and the drawing methods then do nothing.
    Canvas inside(int x, int y, int w, int h) const
    {
        Canvas c{out, ox + x, oy + y, clip};
        c.clip.left = std::max(clip.left, ox + x);
        c.clip.top = std::max(clip.top, oy + y);
        c.clip.right = std::min(clip.right, ox + x + w);
        c.clip.bottom = std::min(clip.bottom, oy + y + h);
        return c;
    }
};

// A raised box (buttons, scroll-bar arrows and thumbs).
void raised(const Canvas& c, int x, int y, int w, int h)
{
    // The order settles the corners: the light lines stop a pixel short of the right and bottom,
    // where the dark outer lines run full length. The softer shadow lies just inside those two.
    c.fill(x, y, x + w, y + h, sys_colour(kColourButtonFace));
    c.hline(x, x + w - 1, y, sys_colour(kColourButtonHighlight));
    c.vline(x, y, y + h - 1, sys_colour(kColourButtonHighlight));
    c.hline(x, x + w, y + h - 1, sys_colour(kColourDarkShadow));
    c.vline(x + w - 1, y, y + h, sys_colour(kColourDarkShadow));
    c.hline(x + 1, x + w - 1, y + h - 2, sys_colour(kColourButtonShadow));
    c.vline(x + w - 2, y + 1, y + h - 1, sys_colour(kColourButtonShadow));
}

// A border one pixel wide, leaving the inside untouched. The light lines come last and take the
// top right and bottom left corners. Callers nest two calls for a deeper edge.
void sunken(const Canvas& c, int x, int y, int w, int h)
{
    c.hline(x, x + w, y, sys_colour(kColourButtonShadow));
    c.vline(x, y, y + h, sys_colour(kColourButtonShadow));
    c.hline(x, x + w, y + h - 1, sys_colour(kColourButtonHighlight));
    c.vline(x + w - 1, y, y + h, sys_colour(kColourButtonHighlight));
}

// A small triangle pointing in direction d (0 up, 1 down, 2 left, 3 right) centred in a box.
void arrow(const Canvas& c, int x, int y, int w, int h, int d, Colour col)
{
    int cx = x + w / 2, cy = y + h / 2;
    // Four lines that grow or shrink by two pixels: the upward arrow has rows of 1, 3, 5 and 7
    // pixels, the downward one 7, 5, 3 and 1.
    for (int i = 0; i < 4; ++i) {
        switch (d) {
        case 0: c.hline(cx - i, cx + i + 1, cy - 2 + i, col); break;
        case 1: c.hline(cx - 3 + i, cx + 4 - i, cy - 1 + i, col); break;
        case 2: c.vline(cx - 2 + i, cy - i, cy + i + 1, col); break;
        default: c.vline(cx - 1 + i, cy - 3 + i, cy + 4 - i, col); break;
        }
    }
}

void scroll_bar(const Canvas& c, int x, int y, int len, bool vertical, const ScrollState& s)
{
    // t is the bar's thickness, a the length of each arrow button along it; len runs from end to
    // end, arrows included.
    int t = vertical ? metric(kVScrollWidth) : metric(kHScrollHeight);
    int a = metric(kScrollArrowWidth);
    int w = vertical ? t : len, h = vertical ? len : t;
    c.fill(x, y, x + w, y + h, sys_colour(kColourScrollBar));
    if (vertical) {
        raised(c, x, y, t, a);
        arrow(c, x, y, t, a, 0, 0);
        raised(c, x, y + len - a, t, a);
        arrow(c, x, y + len - a, t, a, 1, 0);
    } else {
        raised(c, x, y, a, t);
        arrow(c, x, y, a, t, 2, 0);
        raised(c, x + len - a, y, a, t);
        arrow(c, x + len - a, y, a, t, 3, 0);
    }
    int off = 0, thumb = 0;
    // With nothing to scroll or too little room the bar keeps its arrows and an empty track.
    if (!scroll_thumb(len, vertical, s, off, thumb))
        return;
    // off counts from the start of the track, which begins after the first arrow button, hence the
    // added a.
    if (vertical)
        raised(c, x, y + a + off, t, thumb);
    else
        raised(c, x + a + off, y, thumb, t);
}

void caption_box(const Canvas& c, int x, int y, int kind, bool enabled)
{
    // 16 x 14: 0 minimise, 1 maximise, 2 restore, 3 close.
    raised(c, x, y, 16, 14);
    // A box that cannot be used keeps its place and is only greyed.
    Colour col = enabled ? sys_colour(kColourButtonText) : sys_colour(kColourButtonShadow);
    switch (kind) {
    case 0: c.fill(x + 4, y + 9, x + 10, y + 11, col); break;
    case 1:
        c.fill(x + 3, y + 2, x + 12, y + 4, col);
        c.vline(x + 3, y + 2, y + 11, col);
        c.vline(x + 11, y + 2, y + 11, col);
        c.hline(x + 3, x + 12, y + 10, col);
        break;
    // Two overlapping windows: of the rear one only the parts not hidden by the front one are
    // drawn.
    case 2:
        c.fill(x + 5, y + 2, x + 12, y + 3, col);
        c.vline(x + 11, y + 2, y + 8, col);
        c.fill(x + 3, y + 5, x + 9, y + 7, col);
        c.vline(x + 3, y + 5, y + 11, col);
        c.vline(x + 8, y + 5, y + 11, col);
        c.hline(x + 3, x + 9, y + 10, col);
        break;
    default:
        // Two diagonals, two pixels thick, over seven rows: they start at columns 4 and 10, meet
        // at column 7 in the fourth row and end with their places exchanged.
        for (int i = 0; i < 7; ++i) {
            c.fill(x + 4 + i, y + 3 + i, x + 6 + i, y + 4 + i, col);
            c.fill(x + 10 - i, y + 3 + i, x + 12 - i, y + 4 + i, col);
        }
        break;
    }
}

bool is_active(Win w)
{
    // A child window of an MDI frame is compared with the active child, as active_window names
    // another kind of window.
    if (ex_style_of(w) & kWsExMdiChild)
        return mdi_active() == w;
    return active_window() == w;
}

// The frame, caption and scroll bars of w, whose outer rectangle starts at (0, 0) of c.
void paint_nonclient(const Canvas& c, Win w)
{
    Rect r = window_rect(w);
    int W = r.width(), H = r.height();
    unsigned st = style_of(w), ex = ex_style_of(w);
    // The first style that fits decides the width, from the resizable frame down to the plain
    // border. A caption alone still brings a border; with none of these styles the edge is 0.
    int edge = 0;
    if (st & kWsThickFrame)
        edge = metric(kFrameWidth);
    else if ((st & kWsDialogFrame) || (ex & kWsExDialogModalFrame))
        edge = metric(kDialogFrameWidth);
    else if (st & (kWsBorder | kWsCaption))
        edge = metric(kBorderWidth);
    if (edge == 1) {
        c.hline(0, W, 0, sys_colour(kColourWindowFrame));
        c.hline(0, W, H - 1, sys_colour(kColourWindowFrame));
        c.vline(0, 0, H, sys_colour(kColourWindowFrame));
        c.vline(W - 1, 0, H, sys_colour(kColourWindowFrame));
    } else if (edge > 1) {
        // This covers the whole window with the button face, inside included, so the caption, the
        // bars and the client area have to be painted after it.
        raised(c, 0, 0, W, H);
        c.fill(2, 2, W - 2, edge, sys_colour(kColourButtonFace));
        c.fill(2, H - edge, W - 2, H - 2, sys_colour(kColourButtonFace));
        c.fill(2, 2, edge, H - 2, sys_colour(kColourButtonFace));
        c.fill(W - edge, 2, W - 2, H - 2, sys_colour(kColourButtonFace));
    }
    // The first row below what has been drawn so far; the client edge starts there.
    int top = edge;
    if (st & kWsCaption) {
        int ch = metric(kCaptionHeight);
        bool act = is_active(w);
        // The caption's colour takes all but its last row, which is a line in the button face.
        c.fill(edge, edge, W - edge, edge + ch - 1, sys_colour(act ? kColourActiveCaption : kColourInactiveCaption));
        c.hline(edge, W - edge, edge + ch - 1, sys_colour(kColourButtonFace));
        // Moves left as boxes are placed. With W = 200 and edge = 4 it starts at 194: close at
        // 178, maximise at 160, minimise at 144, and the title may run to 140.
        int right = W - edge - 2;
        if (st & kWsSysMenu) {
            caption_box(c, right - 16, edge + 2, 3, close_enabled(w));
            right -= 18;
            // One of the two styles is enough for both boxes to show; the one whose style is
            // missing is greyed.
            if (st & (kWsMaximizeBox | kWsMinimizeBox)) {
                caption_box(c, right - 16, edge + 2, is_maximized(w) ? 2 : 1, (st & kWsMaximizeBox) != 0);
                caption_box(c, right - 32, edge + 2, 0, (st & kWsMinimizeBox) != 0);
                right -= 34;
            }
        }
        int left = edge + 2;
        if (st & kWsSysMenu) {
            // The system-menu mark: a small window.
            Colour col = sys_colour(act ? kColourCaptionText : kColourInactiveCaptionText);
            c.fill(left + 2, edge + 3, left + 14, edge + 4, col);
            c.fill(left + 2, edge + 6, left + 14, edge + 7, col);
            c.vline(left + 2, edge + 3, edge + 14, col);
            c.vline(left + 13, edge + 3, edge + 14, col);
            c.hline(left + 2, left + 14, edge + 13, col);
            left += 18;
        }
        TextMetrics m = text_metrics(kFontVariable);
        // Centres the text line in the coloured rows, ch - 1 of them, then goes down by the ascent
        // to the baseline.
        int baseline = edge + (ch - 1 - m.line_height) / 2 + m.ascent;
        c.text(kFontVariable, left, baseline, window_text(w),
               sys_colour(act ? kColourCaptionText : kColourInactiveCaptionText), right - 2);
        top += ch;
    }
    if (ex & kWsExClientEdge) {
        // Two nested sunken borders make an edge two pixels wide.
        sunken(c, edge, top, W - 2 * edge, H - top - edge);
        sunken(c, edge + 1, top + 1, W - 2 * edge - 2, H - top - edge - 2);
    }
    Point off = client_offset(w);
    Rect cl = client_rect(w);
    // The bars lie outside the client rectangle, starting at its right and bottom ends. A window
    // of class "ScrollBar" gets none here: paint_tree shows its own raster.
    bool vs = (st & kWsVScroll) && scroll_state(w, kBarVertical).shown && window_class(w) != "ScrollBar";
    bool hs = (st & kWsHScroll) && scroll_state(w, kBarHorizontal).shown && window_class(w) != "ScrollBar";
    if (vs)
        scroll_bar(c, off.x + cl.right, off.y, cl.bottom, true, scroll_state(w, kBarVertical));
    if (hs)
        scroll_bar(c, off.x, off.y + cl.bottom, cl.right, false, scroll_state(w, kBarHorizontal));
    // With both bars shown, neither covers the corner between them.
    if (vs && hs)
        c.fill(off.x + cl.right, off.y + cl.bottom, off.x + cl.right + metric(kVScrollWidth),
               off.y + cl.bottom + metric(kHScrollHeight), sys_colour(kColourButtonFace));
}

// The button styles drawn here. A "Button" with none of them does not count as a control in
// is_control, so paint_tree copies its raster instead.
constexpr unsigned kButtonKinds = kBsPushButton | kBsDefaultButton | kBsRadioButton | kBsGroupBox;

// A dotted rectangle: the mark of the control that has the keyboard.
void focus_mark(const Canvas& c, int x0, int y0, int x1, int y1)
{
    const Colour ink = sys_colour(kColourButtonText);
    // Every second pixel along opposite sides, x1 and y1 excluded.
    for (int x = x0; x < x1; x += 2) {
        c.fill(x, y0, x + 1, y0 + 1, ink);
        c.fill(x, y1 - 1, x + 1, y1, ink);
    }
    for (int y = y0; y < y1; y += 2) {
        c.fill(x0, y, x0 + 1, y + 1, ink);
        c.fill(x1 - 1, y, x1, y + 1, ink);
    }
}

// The buttons the layer draws: push buttons (the default one with a dark outline), radio
// buttons and group boxes, in the variable font.
void paint_button(const Canvas& c, Win w)
{
    Rect cl = client_rect(w);
    const unsigned st = style_of(w);
    // A font value of 0 means none was set, and the variable font stands in.
    const Font font = window_font(w) ? static_cast<Font>(window_font(w)) : kFontVariable;
    TextMetrics m = text_metrics(font);
    const Colour ink = is_enabled(w) ? sys_colour(kColourButtonText) : sys_colour(kColourButtonShadow);
    const std::string text = window_text(w);
    const bool focused = get_focus() == w;
    const int baseline = (cl.bottom - m.height) / 2 + m.ascent;
    if (st & kBsGroupBox) {
        // The frame's top line runs through the middle of the title's height, so the title sits on
        // the line.
        const int gy = m.height / 2;
        sunken(c, 0, gy, cl.right, cl.bottom - gy);
        sunken(c, 1, gy + 1, cl.right - 2, cl.bottom - gy - 2);
        if (!text.empty()) {
            // Wipes the frame behind the title, with two pixels spare on either side: the text
            // starts at 8, the gap runs from 6 to 10 plus the text's width.
            c.fill(6, 0, 10 + text_extent(font, text), m.height, sys_colour(kColourButtonFace));
            c.text(font, 8, m.ascent, text, ink, cl.right);
        }
        return;
    }
    if (st & kBsRadioButton) {
        // A round mark, filled while checked, then the text.
        const int d = std::min(12, cl.bottom), y0 = (cl.bottom - d) / 2;
        // How far each of twelve rows of a circle is set in from its sides. A smaller mark picks
        // rows from it: with d = 6 the rows 0, 2, 4, 6, 8 and 10.
        static const int kRow[12] = {4, 2, 1, 1, 0, 0, 0, 0, 1, 1, 2, 4};
        for (int j = 0; j < d; ++j) {
            const int in = kRow[j * 12 / std::max(1, d)];
            c.hline(in, d - in, y0 + j, sys_colour(kColourButtonShadow));
            // The inside leaves one pixel of the shadow colour at either end and the first and
            // last rows whole, which together form the rim.
            if (j > 0 && j < d - 1)
                c.hline(in + 1, d - in - 1, y0 + j, sys_colour(is_enabled(w) ? kColourWindow : kColourButtonFace));
        }
        // A square of four by four pixels in the middle: with d = 12, columns 4 to 7.
        if (button_checked(w))
            c.fill(d / 2 - 2, y0 + d / 2 - 2, d / 2 + 2, y0 + d / 2 + 2, ink);
        const int tx = d + 4;
        c.text(font, tx, baseline, text, ink, cl.right);
        // The mark goes round the text, not the whole control, and is left out when there is no
        // text to go round.
        if (focused && !text.empty())
            focus_mark(c, tx - 2, baseline - m.ascent - 1, std::min(cl.right, tx + text_extent(font, text) + 2),
                       baseline + m.descent + 1);
        return;
    }
    int x = 0, y = 0, W = cl.right, H = cl.bottom;
    if (st & kBsDefaultButton) {
        c.hline(0, W, 0, sys_colour(kColourWindowFrame));
        c.hline(0, W, H - 1, sys_colour(kColourWindowFrame));
        c.vline(0, 0, H, sys_colour(kColourWindowFrame));
        c.vline(W - 1, 0, H, sys_colour(kColourWindowFrame));
        // The outline has used a pixel on each side, so the button proper moves in by one and
        // loses two in width and height.
        x = y = 1;
        W -= 2;
        H -= 2;
    }
    // Held down by the mouse: flat in a dark frame, its text a pixel down and to the right.
    const int shift = button_pressed(w) ? 1 : 0;
    if (shift) {
        c.fill(x, y, x + W, y + H, sys_colour(kColourButtonFace));
        c.hline(x, x + W, y, sys_colour(kColourButtonShadow));
        c.hline(x, x + W, y + H - 1, sys_colour(kColourButtonShadow));
        c.vline(x, y, y + H, sys_colour(kColourButtonShadow));
        c.vline(x + W - 1, y, y + H, sys_colour(kColourButtonShadow));
    } else {
        raised(c, x, y, W, H);
    }
    // Centred by its measured width: in a width of 80 a text of 30 starts 25 pixels in. It is cut
    // two pixels before the right edge.
    c.text(font, x + (W - text_extent(font, text)) / 2 + shift, baseline + shift, text, ink, x + W - 2);
    if (focused)
        focus_mark(c, x + 3, y + 3, x + W - 3, y + H - 3);
}

// What the controls of the layer show in their client area.
void paint_control(const Canvas& c, Win w)
{
    std::string cls = window_class(w);
    Rect cl = client_rect(w);
    if (cls == "StatusBar") {
        c.fill(0, 0, cl.right, cl.bottom, sys_colour(kColourButtonFace));
        const std::vector<int>& parts = status_parts(w);
        int left = 0;
        TextMetrics m = text_metrics(kFontVariable);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Each part gives its right edge; a negative one, or one past the bar, reaches to the
            // end. Parts {100, -1} in a bar of 300 give 0 to 100 and 100 to 300.
            int right = parts[i] < 0 || parts[i] > cl.right ? cl.right : parts[i];
            // A part that does not reach beyond the one before it has no room and is passed over,
            // its text with it.
            if (right <= left)
                continue;
            // Two pixels narrower than its part, which leaves a gap before the next.
            sunken(c, left, 2, right - left - 2, cl.bottom - 2);
            c.text(kFontVariable, left + 3, 2 + (cl.bottom - 2 - m.line_height) / 2 + m.ascent, status_text(w, static_cast<int>(i)),
                   sys_colour(kColourButtonText), right - 4);
            left = right;
        }
        // The last row is the frame's edge colour, so the bar ends plainly at the bottom.
        c.hline(0, cl.right, cl.bottom - 1, sys_colour(kColourButtonFace));
        return;
    }
    if (cls == "ListBox") {
        const Font font = window_font(w) ? static_cast<Font>(window_font(w)) : kFontFixed;
        TextMetrics m = text_metrics(font);
        int n = list_count(w);
        // Starts at the first entry scrolled into view and goes on until the client area is full;
        // the last row may be cut by the clip.
        for (int i = list_top(w), y = 0; i < n && y < cl.bottom; ++i, y += m.height) {
            bool sel = i == list_selection(w);
            if (sel)
                c.fill(0, y, cl.right, y + m.height, sys_colour(kColourHighlight));
            c.text(font, 2, y + m.ascent, list_item(w, i), sys_colour(sel ? kColourHighlightText : kColourWindowText), cl.right);
        }
        return;
    }
    if (cls == "Button" && (style_of(w) & kButtonKinds)) {
        paint_button(c, w);
        return;
    }
    if (cls == "ComboBox") {
        // The chosen entry in a white field with the drop-down arrow's button at the right.
        const Font font = window_font(w) ? static_cast<Font>(window_font(w)) : kFontVariable;
        TextMetrics m = text_metrics(font);
        const int a = metric(kVScrollWidth);
        const bool focused = get_focus() == w;
        // The text field gets what the arrow button leaves, and nothing in a control narrower than
        // that button.
        const int right = std::max(0, cl.right - a);
        if (focused) {
            c.fill(2, 2, right - 1, cl.bottom - 2, sys_colour(kColourHighlight));
        }
        c.text(font, 3, (cl.bottom - m.height) / 2 + m.ascent, window_text(w),
               !is_enabled(w) ? sys_colour(kColourButtonShadow) : sys_colour(focused ? kColourHighlightText : kColourWindowText),
               right - 1);
        raised(c, right, 0, cl.right - right, cl.bottom);
        arrow(c, right, 0, cl.right - right, cl.bottom, 1, is_enabled(w) ? sys_colour(kColourButtonText) : sys_colour(kColourButtonShadow));
        return;
    }
    if (cls == "Edit") {
        // The text a line at a time; while the control has the keyboard its selection is shown
        // inverted, or its caret at the insertion point when nothing is selected.
        const EditLayout lay = edit_layout(w);
        const TextMetrics m = text_metrics(lay.font);
        const std::string& t = edit_text(w);
        const int n = static_cast<int>(t.size());
        int start = 0, end = 0;
        edit_selection(w, start, end);
        // Both ends are brought into the text before they are used as string positions. start
        // comes first because it is the lower bound for end, and std::clamp needs bounds in order.
        start = std::clamp(start, 0, n);
        end = std::clamp(end, start, n);
        const Colour ink = is_enabled(w) ? sys_colour(kColourWindowText) : sys_colour(kColourButtonShadow);
        const bool focused = get_focus() == w;
        // From the first line shown, scrolled left by the control's offset; nothing is drawn in
        // the margin left of the text.
        const Canvas text = c.inside(lay.x, 0, std::max(0, cl.right - lay.x), cl.bottom);
        // In the coordinates of the inner canvas, which begins at the text margin: scrolling makes
        // left negative, and the clip hides what falls into the margin.
        const int left = -edit_scroll_x(w), right = cl.right - lay.x;
        int from = std::max(0, edit_line_index(w, edit_first_line(w)));
        // from may equal n: that is the empty line after a final newline, which still has to show
        // the caret.
        for (int y = lay.top; from <= n && y < cl.bottom; y += lay.line_height) {
            const int to = edit_line_end(t, from);
            const std::string line = t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            const int baseline = y + m.ascent;
            text.text(lay.font, left, baseline, line, ink, right);
            // Measured as the width of the line's beginning, so the highlight and the caret meet
            // the characters as the whole line was drawn.
            auto x_of = [&](int p) { return left + text_extent(lay.font, line.substr(0, static_cast<std::size_t>(p - from))); };
            // The part of the selection on this line: with 3 to 12 selected and a line from 5 to
            // 9, it is 5 to 9. When the selection lies elsewhere a is not below b and nothing is
            // inverted.
            const int a = std::max(start, from), b = std::min(end, to);
            if (focused && a < b) {
                // Order matters: the plain line is down already, the band covers it where
                // selected, and the selected text is drawn again on the band.
                text.fill(x_of(a), y, x_of(b), y + lay.band, sys_colour(kColourHighlight));
                text.text(lay.font, x_of(a), baseline, t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)),
                          sys_colour(kColourHighlightText), right);
            } else if (focused && start == end && start >= from && start <= to) {
                text.vline(x_of(start), y, y + lay.band, ink);  // the caret
            }
            // The search starts at the end of the visible line, since a '\r' may stand there
            // before the newline.
            const std::size_t nl = t.find('\n', static_cast<std::size_t>(to));
            if (nl == std::string::npos)
                break;
            from = static_cast<int>(nl) + 1;
        }
        return;
    }
    if (cls == "ToolTip") {
        // Its text on the info colour, 4 pixels in.
        TextMetrics m = text_metrics(kFontVariable);
        c.text(kFontVariable, 4, 3 + m.ascent, window_text(w), sys_colour(kColourWindowText), cl.right);
        return;
    }
    if (cls == "Static") {
        // A picture takes the place of the text.
        if (const Raster* picture = control_picture(w)) {
            c.blit(*picture, 0, 0);
            return;
        }
        // One line per newline, as labels made from several lines are.
        const Font font = window_font(w) ? static_cast<Font>(window_font(w)) : kFontVariable;
        Colour ink = sys_colour(kColourButtonText);
        control_colours(w, &ink, nullptr);
        TextMetrics m = text_metrics(font);
        std::string t = window_text(w);
        int y = m.ascent;
        // Text without a newline, even an empty one, makes one pass. "a\nb" puts "b" one line
        // height below "a".
        for (std::size_t at = 0;;) {
            std::size_t nl = t.find('\n', at);
            c.text(font, 0, y, t.substr(at, nl == std::string::npos ? std::string::npos : nl - at), ink, cl.right);
            if (nl == std::string::npos)
                break;
            at = nl + 1;
            y += m.line_height;
        }
    }
}

bool is_control(Win w, const std::string& cls)
{
    // Has to agree with the branches of paint_control: a class named only here would show its
    // background and nothing else, as paint_tree would no longer copy its raster.
    return cls == "StatusBar" || cls == "ListBox" || cls == "Edit" || cls == "Static" || cls == "ToolTip" ||
           cls == "ComboBox" || (cls == "Button" && (style_of(w) & kButtonKinds));
}

// w with its outer top-left at (x, y) of c.
void paint_tree(const Canvas& c, Win w, int x, int y)
{
    // Only the size is used here. The position comes from the caller, which lets compose_window
    // put a window at (0, 0) wherever it stands.
    Rect r = window_rect(w);
    Canvas outer = c.inside(x, y, r.width(), r.height());
    paint_nonclient(outer, w);
    // A minimised window shows its frame alone, without client area or children.
    if (is_minimized(w))
        return;
    Point off = client_offset(w);
    Rect cl = client_rect(w);
    Canvas client = outer.inside(off.x, off.y, cl.right, cl.bottom);
    std::string cls = window_class(w);
    if (is_control(w, cls)) {
        Colour back = class_background(cls);
        // back holds the class's colour beforehand, and control_colours is given it by pointer
        // before it is used.
        control_colours(w, nullptr, &back);
        client.fill(0, 0, cl.right, cl.bottom, back);
        paint_control(client, w);
    } else {
        // Comes before the copy, so that what it changes in the window's raster is in this
        // picture.
        update_window(w);
        client.blit(window_raster(w), 0, 0);
    }
    // Children come after their parent's client area and lie on top of it; a later child covers an
    // earlier one where they overlap.
    for (Win k : children_of(w))
        if (is_visible(k)) {
            Rect kr = window_rect(k);
            paint_tree(client, k, kr.left, kr.top);
        }
}

}  // namespace

namespace {
// Null means there is nothing to draw over the desktop.
OverlayPainter overlay_painter = nullptr;
}  // namespace

EditLayout edit_layout(Win w)
{
    EditLayout lay;
    const Rect cl = client_rect(w);
    if (window_font(w)) {
        // A field of a dialog: one line in its own font, in the middle of the field.
        lay.font = static_cast<Font>(window_font(w));
        const TextMetrics m = text_metrics(lay.font);
        lay.x = 2;
        // Centred by the font's height.
        lay.top = (cl.bottom - m.height) / 2;
        lay.line_height = m.line_height;
        lay.band = m.ascent + m.descent;
    } else {
        // The editor's text and the command line: the fixed font, two characters in.
        const TextMetrics m = text_metrics(kFontFixed);
        lay.font = kFontFixed;
        lay.x = 2 * m.average_width;
        lay.line_height = m.line_height;
        lay.band = std::min(m.ascent + m.descent, m.line_height);  // a selection of lines shows unbroken
    }
    // At least 1, because paint_control steps down by it and edit_position_at divides by it.
    lay.line_height = std::max(1, lay.line_height);
    return lay;
}

int edit_line_end(const std::string& t, int from)
{
    std::size_t nl = t.find('\n', static_cast<std::size_t>(std::max(0, from)));
    int end = nl == std::string::npos ? static_cast<int>(t.size()) : static_cast<int>(nl);
    // A '\r' directly before the newline is not part of the line: in "ab\r\ncd" the line from 0
    // ends at 2. The last line, which has no newline, runs to the end of the text with whatever it
    // holds.
    if (end > from && t[static_cast<std::size_t>(end - 1)] == '\r' && nl != std::string::npos)
        --end;
    return end;
}

int edit_position_at(Win w, Point p, bool nearest)
{
    const EditLayout lay = edit_layout(w);
    const std::string& t = edit_text(w);
    const int n = static_cast<int>(t.size());
    // The line under the point, counted from the first line shown: above the text the line above
    // it (the first line at the top), below it the line below (the last past the end).
    const int below = p.y - lay.top;
    // Division in C++ rounds towards zero, which would put a point just above the text on the
    // first line shown. With a line height of 16, -1 to -16 give -1 here and -17 gives -2. The
    // result is held between the first line and the last.
    const int line = std::max(0, edit_first_line(w) + (below < 0 ? -1 - (-below - 1) / lay.line_height : below / lay.line_height));
    int from = edit_line_index(w, std::min(line, edit_line_count(w) - 1));
    const int to = edit_line_end(t, from);
    // The boundary between characters nearest the point, or the character it lies on.
    const int x0 = lay.x - edit_scroll_x(w);
    // Used as it is when the loop does not run: an empty line gives its own start.
    int best = from, left = x0;
    for (int k = from; k < to && k < n; ++k) {
        // Measured from the start of the line each time, as paint_control does for the caret, and
        // not added up character by character.
        const int right = x0 + text_extent(lay.font, t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(k + 1 - from)));
        // For a character from 10 to 17, nearest divides at 14: 13 gives the position before it,
        // 14 the one after. Without nearest, any point left of 17 belongs to it.
        if (p.x < (nearest ? (left + right + 1) / 2 : right))
            return k;
        left = right;
        best = k + 1;
    }
    // Right of the last character this is the end of the line, before its line break.
    return best;
}

bool scroll_thumb(int len, bool vertical, const ScrollState& s, int& offset, int& length)
{
    const int t = vertical ? metric(kVScrollWidth) : metric(kHScrollHeight);
    // With len = 200, arrows of 16, a range of 0 to 99 and a page of 25, the track is 168, the
    // thumb 42 and the span 75. Position 30 gives offset 50, and position 75 gives 126, where the
    // thumb touches the far end.
    const int track = len - 2 * metric(kScrollArrowWidth);
    const int range = s.max - s.min + 1;
    // No thumb when the track is shorter than the least thumb, the range is empty or a page shows
    // it all; offset and length then stay as the caller had them.
    if (track < 8 || range <= 0 || (s.page > 0 && s.page >= range))
        return false;
    const int page = std::max(0, s.page);
    // In proportion to the page, but at least 8 pixels. Without a page it is as long as the bar is
    // thick, if the track allows that.
    length = page > 0 ? std::max(8, track * page / range) : std::min(track, t);
    // The number of steps pos can take from min. Without a page one is still taken off, so that
    // max lies at the very end of the track.
    const int span = range - std::max(page, 1);
    // A span of 0 must not be divided by, and a position outside the range is held at the nearer
    // end.
    offset = std::clamp(span > 0 ? (track - length) * (s.pos - s.min) / span : 0, 0, track - length);
    return true;
}

void set_overlay_painter(OverlayPainter painter) { overlay_painter = painter; }

void compose_desktop(Raster& out)
{
    // Sizes the raster and fills it with the desktop colour first, so places no window covers have
    // a defined colour.
    raster_init(out, metric(kScreenWidth), metric(kScreenHeight), sys_colour(kColourDesktop));
    Canvas c{out, 0, 0, Rect{0, 0, out.width, out.height}};
    // Painted in the order given, so a later window covers an earlier one.
    for (Win w : top_level_windows())
        if (is_visible(w)) {
            Rect r = window_rect(w);
            paint_tree(c, w, r.left, r.top);
        }
    // Last, so that it lies over all windows.
    if (overlay_painter)
        overlay_painter(out);
}

void compose_window(Raster& out, Win w)
{
    Rect r = window_rect(w);
    // The raster gets its size and colour before the window is checked, so out is set up even when
    // there is nothing to paint.
    raster_init(out, std::max(0, r.width()), std::max(0, r.height()), sys_colour(kColourButtonFace));
    if (!is_window(w))
        return;
    Canvas c{out, 0, 0, Rect{0, 0, out.width, out.height}};
    paint_tree(c, w, 0, 0);
}

// The client area alone, straight into its own raster: the frame parts fall outside the clip.
void compose_client(Raster& out, Win top)
{
    Point off = client_offset(top);
    Rect cl = client_rect(top);
    raster_init(out, std::max(0, cl.right), std::max(0, cl.bottom), sys_colour(kColourButtonFace));
    if (!is_window(top))
        return;
    // The negative offset puts the client area's top left at (0, 0) of the raster.
    Canvas c{out, -off.x, -off.y, Rect{0, 0, out.width, out.height}};
    paint_tree(c, top, 0, 0);
    // Called after the window and its children are painted, with the screen position of the
    // raster's top left pixel.
    if (presenter_hooks.paint_over)
        presenter_hooks.paint_over(top, out, client_to_screen(top, Point{0, 0}));
}

std::uint64_t pixel_hash(const Raster& r)
{
    // The arithmetic is unsigned, so the multiplication below may overflow and simply wraps.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::uint32_t v) {
        // The bytes are taken lowest first by shifting, which gives the same hash whatever the
        // machine's byte order.
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    // The size goes in before the pixels: the same six pixels as 2 x 3 and as 3 x 2 would
    // otherwise feed in the same values.
    mix(static_cast<std::uint32_t>(r.width));
    mix(static_cast<std::uint32_t>(r.height));
    for (Colour p : r.pixels)
        mix(p);
    return h;
}

}  // namespace pf
