// The sheet's picture: each row on its own strip, "|" drawn as a vertical rule through its
// character cell, "@" counted into a rule under the row (heavy for two or more, double in the last
// header row), backquote pairs underlined, framed cells when the level asks for them, greyed
// fields, and the current field in inverse colours.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/windows/spreadsheet.h"
#include "framework/windows/text_views.h"

namespace vr {

namespace {

constexpr pf::Colour kBackground = 0xffffff;
constexpr pf::Colour kText = 0x000000;
constexpr pf::Colour kGreyed = 0xc0c0c0;

// A field's columns run from start up to, but not including, end.
struct Span {
    int kind, ident, start, end;
};

// The descriptor's first byte is the number of bytes that follow, six per field: kind and ident
// with the high byte first, then start and end column. Bytes 0x50 0x00 give kind 0x5000, an action
// field. An incomplete last group is ignored, and end is raised to start if it lies before it.
std::vector<Span> spans_of(const TextView& v, int n)
{
    std::vector<Span> out;
    const std::uint8_t* d = text_view_descriptor(v, n);
    for (int k = 0; k + 6 <= d[0]; k += 6) {
        const std::uint8_t* r = d + 1 + k;
        out.push_back({(r[0] << 8) | r[1], (r[2] << 8) | r[3], r[4], std::max<int>(r[4], r[5])});
    }
    return out;
}

// Corners are inclusive and extra thickness grows inwards. Dots sit on even raster coordinates,
// not on offsets from the corner, so dotted frames that share an edge coincide.
void frame(pf::Raster& r, int x0, int y0, int x1, int y1, int thickness, pf::Colour c, bool dotted)
{
    for (int t = 0; t < thickness; ++t) {
        for (int x = x0 + t; x <= x1 - t; ++x) {
            if (dotted && (x & 1))
                continue;
            pf::set_pixel(r, x, y0 + t, c);
            pf::set_pixel(r, x, y1 - t, c);
        }
        for (int y = y0 + t; y <= y1 - t; ++y) {
            if (dotted && (y & 1))
                continue;
            pf::set_pixel(r, x0 + t, y, c);
            pf::set_pixel(r, x1 - t, y, c);
        }
    }
}

// Text and fields come from store, while raster, margins and scroll offset come from view; this
// lets header lines be drawn on the sheet's raster. sheet_line counts header lines too and must
// use the numbering of current_cell.line.
void paint_line(TextView& view, const TextView& store, int n, int row, bool last_header_row,
                const SheetLevel* level, int sheet_line)
{
    pf::Raster& r = view.raster;
    const int y0 = view.top_margin + row * view.line_height;
    const int y1 = y0 + view.line_height - 1;
    pf::fill_rect(r, 0, y0, view.pixel_width - 1, std::min(y1, view.pixel_height - 1), kBackground);
    const char* text = text_view_line(store, n);
    const int length = static_cast<int>(std::strlen(text));
    const int baseline = y0 + 3 + view.baseline;
    pf::Pen pen;
    pen.colour = kText;
    int at_signs = 0;
    int underline_from = -1;
    // Column to pixel: with a left margin of 4, an offset of 10 and characters 8 wide, column 12
    // starts at 4 + 2 * 8 = 20.
    auto x_of = [&](int k) { return view.left_margin + (k - view.horizontal_offset) * view.char_width; };
    for (int k = 0; k < length; ++k) {
        char c = text[k];
        int x = x_of(k);
        if (c == '|') {
            pf::draw_line(r, pen, x + view.char_width / 2, y0, x + view.char_width / 2, y1, true);
        } else if (c == '@') {
            ++at_signs;
        } else if (c == '`') {
            // The first backquote only remembers its position and the second draws the line, so an
            // unpaired one draws nothing.
            if (underline_from < 0) {
                underline_from = x;
            } else {
                pf::draw_line(r, pen, underline_from, baseline + 2, x, baseline + 2, true);
                underline_from = -1;
            }
        } else if (c != ' ') {
            paint_view_glyph(r, view, static_cast<unsigned char>(c), x, baseline, kText);
        }
    }
    if (at_signs > 0) {
        pf::Pen rule = pen;
        rule.width = at_signs >= 2 ? 2 : 1;
        int right = x_of(length) - 1;
        pf::draw_line(r, rule, view.left_margin, y1, right, y1, true);
        if (last_header_row)
            pf::draw_line(r, pen, view.left_margin, y1 - 2, right, y1 - 2, true);
    }
    // Fields are painted after the plain text because they draw over it: first the greyed glyphs,
    // then the inverse block, and the frame on top.
    for (const Span& s : spans_of(store, n)) {
        int x0 = x_of(s.start) - 1, x1 = x_of(s.end);
        int cls = cell_class(s.kind);
        bool current = current_cell.kind == s.kind && current_cell.ident == s.ident && current_cell.line == sheet_line;
        if (s.kind & kCellGreyed) {
            for (int k = s.start; k < s.end && k < length; ++k)
                if (text[k] != ' ' && text[k] != '|' && text[k] != '@' && text[k] != '`')
                    paint_view_glyph(r, view, static_cast<unsigned char>(text[k]), x_of(k), baseline, kGreyed);
        }
        if (current) {
            bool blank = cell_edit_mode < 0 && cls == kClassHatched;
            pf::fill_rect(r, x0, y0 + 1, x1, y1 - 1, blank ? kBackground : kText);
            if (blank) {
                // Parallel diagonals every 4 pixels, each rising to the right from column d. Where
                // d lies left of the cell, the start moves to x0 and up by the columns cut off:
                // with d = 8 and x0 = 20 it starts 12 pixels higher. The right end is cut in the
                // same way.
                for (int d = x0 - (y1 - y0); d <= x1; d += 4)
                    pf::draw_line(r, pen, std::max(d, x0), y1 - 1 - std::max(0, x0 - d), std::min(d + (y1 - y0), x1),
                                  y0 + 1 + std::max(0, d + (y1 - y0) - x1), true);
            } else {
                for (int k = s.start; k < s.end && k < length; ++k) {
                    // In edit mode 1 the caret's character gets normal colours back, which makes
                    // it stand out inside the inverse field.
                    bool caret = cell_edit_mode == 1 && k == current_cell.caret;
                    if (caret)
                        pf::fill_rect(r, x_of(k), y0 + 1, x_of(k + 1) - 1, y1 - 1, kBackground);
                    if (text[k] != ' ')
                        paint_view_glyph(r, view, static_cast<unsigned char>(text[k]), x_of(k), baseline,
                                         caret ? kText : kBackground);
                }
            }
        }
        if (!level || !level->cell_frames || (s.kind & kCellGreyed))
            continue;
        // A field with no width keeps its bare edges; others are framed one pixel further out on
        // both sides.
        bool wider = s.end - s.start > 0;
        int grow = wider ? 1 : 0;
        if (cls == kClassLabel || cls == kClassMarkedLabel)
            frame(r, x0 - grow, y0, x1 + grow, y1, 1, kText, true);
        else if (cls == kClassAction)
            frame(r, x0 - grow, y0, x1 + grow, y1, current && cell_edit_mode != 0 ? 3 : 1, kText, false);
        else if (cls == kClassPickNumber || cls == kClassPickText)
            frame(r, x0 - grow, y0, x1 + grow, y1, 1, kText, false);
        else
            frame(r, x0 - grow, y0, x1 + grow, y1, 2, kText, false);
        // An action field has a second thin frame inside the first, replaced by one thick frame
        // while it is current and the edit mode is not 0.
        if (cls == kClassAction && !(current && cell_edit_mode != 0))
            frame(r, x0 - grow + 2, y0 + 2, x1 + grow - 2, y1 - 2, 1, kText, false);
    }
}

}  // namespace

void paint_sheet_view(int view_number)
{
    if (view_number != 3)
        return;
    TextView& view = text_views[3];
    const SheetLevel* level = sheet_level_count > 0 ? &sheet_levels[sheet_level_count - 1] : nullptr;
    int row = 0;
    const int header = sheet_header_view.count;
    for (int n = 0; n < header && row < view.visible_lines; ++n, ++row)
        paint_line(view, sheet_header_view, n, row, n == header - 1, level, n);
    for (int n = view.top; n < view.count && row < view.visible_lines; ++n, ++row)
        paint_line(view, view, n, row, false, level, header + n);
}

}  // namespace vr
