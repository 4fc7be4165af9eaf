/*
 * Keeps the lines of five views (the preview list 0, the text windows 1 and 2, the sheets 3 and 4)
 * and paints them into rasters. init_text_views comes first: it sizes the buffers and connects the
 * output layer to write_text_to_view. A written line goes into a slot and clears painted, and
 * text_view_picture repaints when a picture is next asked for. The text windows are rings that
 * overwrite their oldest line, while the other views refuse lines once full. top is a slot, so
 * scrolling turns it into a position counted from head and back.
 */
#include "framework/windows/text_views.h"

#include <algorithm>
#include <cstring>

#include "framework/command/conditions.h"
#include "framework/command/stroke_font_file.h"
#include "framework/command/output_history.h"
#include "framework/command/output_layer.h"

namespace vr {

// A view has capacity 0 until it is set up, which the functions here test before they take a
// remainder by it.
TextView text_views[kTextViewCount];
TextView sheet_header_view;
// The first lines written to view 3, up to this number, go to sheet_header_view instead of the
// view.
int sheet_header_rows = 0;
int sheet_view_number = 3;
// Set when a line is refused because a view other than a text window is full; clear_text_view
// resets it.
bool view_overflow = false;
bool wide_sheet = false;
// In page mode the next line with text starts a new page at the top of the window. Switching the
// output text window sets this.
bool page_restart = false;
// Above 0 while a clicked number waits for its answer; lines for the output text window are
// dropped meanwhile.
int click_pending = 0;
bool preview_list_exists = false;
// Indexed by window number, so entry 0 has no window. close_text_window refuses to close the last
// open one.
bool text_window_open[3] = {false, true, false};
int last_activated_text_window = 1;
TextViewHooks text_view_hooks;

namespace {

constexpr int kBitOutputHasText = 4;
constexpr int kBitTextSelection = 22;
constexpr int kBitRangeSelection = 3;
constexpr std::uint32_t kWindowColour = 0xffffff;
constexpr std::uint32_t kWindowTextColour = 0x000000;

// descriptor_size counts the length byte as well as the fields, and chars leaves out the closing
// null.
struct ViewSize {
    int capacity, chars, descriptor_size;
    bool ring;
};
// 61 is the length byte and ten fields of six bytes, 241 the length byte and forty fields; a size
// of 1 has room for the length alone.
constexpr ViewSize kSizes[kTextViewCount] = {
    {4000, 9, 1, false}, {1999, 128, 61, true}, {1999, 128, 61, true}, {1999, 84, 241, false}, {5, 50, 241, false},
};

int ring_index(const TextView& v, int n) { return (v.head + n) % v.capacity; }

void reset_colours(TextView& v)
{
    std::fill(v.line_background.begin(), v.line_background.end(), kWindowColour);
    std::fill(v.line_text.begin(), v.line_text.end(), kWindowTextColour);
}

// The old texts stay in the buffer, out of reach because count is 0. top is not changed here, so
// the callers decide about it.
void empty_ring(TextView& v)
{
    v.count = 0;
    v.head = 0;
    v.widest = 0;
    v.selection_anchor = v.selection_end = -1;
}

bool is_text_window(int view) { return view == 1 || view == 2; }

int view_width_hook(int view) { return text_views[view].characters_per_line; }

// The pixel geometry of a view from its cell font: the text windows and the preview list have
// narrow margins and one pixel between lines, the sheet views room for cell rules.
void set_geometry(TextView& v, int view)
{
    // A character height of 16 gives lines of 17 pixels in a text window and 23 in a sheet.
    bool sheet = view >= 3;
    v.left_margin = sheet ? 4 : 2;
    v.top_margin = sheet ? 3 : 2;
    v.line_height = v.char_height + (sheet ? 7 : 1);
    v.pixel_width = v.characters_per_line * v.char_width + 2 * v.left_margin + (sheet ? 4 : 0);
    v.pixel_height = v.visible_lines * v.line_height + (sheet ? 0 : 3);
}

// One character drawn with the stroke font, scaled into a cell whose baseline is at (x, y).
// Glyph units run 5 to 35 across a character and 68 at the baseline, 5.5 units a grid step.
void paint_glyph(pf::Raster& r, const TextView& v, unsigned char c, int x, int y, pf::Colour colour)
{
    // A hook that returns true has drawn the character itself, and the stroke font is then not
    // used.
    if (text_view_hooks.paint_glyph && text_view_hooks.paint_glyph(r, c, x, y, colour))
        return;
    const StrokeFont& f = stroke_font();
    if (c >= f.glyph_start.size())
        return;
    // At a character width of 8 the scale is 0.2, so glyph units 5 to 35 land on pixels 1 to 7 of
    // the cell.
    double scale = v.char_width / 40.0;
    pf::Pen pen;
    pen.colour = colour;
    auto px = [&](int gx) { return x + static_cast<int>(gx * scale + 0.5); };
    // The cast cuts towards zero, so the half takes the sign of the distance to round on both
    // sides of the baseline: unit 68 gives y, unit 13 gives y - 11.
    auto py = [&](int gy) { return y + static_cast<int>((gy - 68) * scale + (gy >= 68 ? 0.5 : -0.5)); };
    bool have_point = false, after_up = false;
    int last_x = 0, last_y = 0, up_gx = 0, up_gy = 0;
    for (std::size_t i = static_cast<std::size_t>(f.glyph_start[c]); i < f.glyphs.size(); ++i) {
        std::uint16_t w = f.glyphs[i];
        if (w == 0)
            break;
        // The top bit means pen down, the next seven bits are x and the low eight y: 0x8A44 draws
        // to x 10, y 68.
        bool down = (w & 0x8000) != 0;
        int gx = (w >> 8) & 0x7f, gy = w & 0xff;
        // An x of 46 marks a circle only straight after a pen-up point; elsewhere it is an
        // ordinary coordinate.
        if (down && gx == 46 && after_up) {
            // A circle of radius gy about the pen-up point (radius 0 marks a fill, not drawn).
            after_up = false;
            // The next stroke must not be joined to the circle's centre.
            have_point = false;
            if (gy != 0) {
                int rad = std::max(1, static_cast<int>(gy * scale + 0.5));
                int cx = px(up_gx), cy = py(up_gy);
                pf::draw_ellipse(r, pen, false, 0, cx - rad, cy - rad, cx + rad + 1, cy + rad + 1);
            }
            continue;
        }
        int nx = px(gx), ny = py(gy);
        if (down && have_point)
            pf::draw_line(r, pen, last_x, last_y, nx, ny, true);
        if (!down) {
            // Kept in glyph units, because a circle word may follow and needs this point as its
            // centre.
            up_gx = gx;
            up_gy = gy;
        }
        after_up = !down;
        have_point = true;
        last_x = nx;
        last_y = ny;
    }
}

// The whole raster in the window colour; it then counts as painted.
void erase_raster(TextView& v)
{
    // A raster whose size no longer fits the view, as after a resize, is made anew; otherwise its
    // memory is reused.
    if (v.raster.width != v.pixel_width || v.raster.height != v.pixel_height)
        pf::raster_init(v.raster, v.pixel_width, v.pixel_height, kWindowColour);
    else
        pf::fill_rect(v.raster, 0, 0, v.pixel_width - 1, v.pixel_height - 1, kWindowColour);
    v.painted = true;
}

// Compares positions, not slots, because a selection can wrap. With head 1990 and capacity 1999,
// slots 1998 and 2 are positions 8 and 11, so slots 1998, 0, 1 and 2 are selected.
bool line_selected(const TextView& v, int slot)
{
    if (v.selection_anchor < 0 || v.selection_end < 0)
        return false;
    auto position = [&](int ring) { return (ring - v.head + v.capacity) % v.capacity; };
    int a = position(v.selection_anchor), b = position(v.selection_end), p = position(slot);
    return p >= std::min(a, b) && p <= std::max(a, b);
}

}  // namespace

void paint_view_glyph(pf::Raster& r, const TextView& v, unsigned char c, int x, int y, pf::Colour colour)
{
    paint_glyph(r, v, c, x, y, colour);
}

int init_text_view(int view, int capacity, int visible_lines, int characters_per_line)
{
    if (view < 0 || view >= kTextViewCount)
        return -10;
    TextView& v = text_views[view];
    // Everything the view held is lost: lines, selection, scroll position and geometry.
    v = TextView{};
    v.characters_per_line = characters_per_line > 0 ? characters_per_line : 128;
    v.descriptor_size = kSizes[view].descriptor_size;
    v.visible_lines = std::max(1, visible_lines);
    // Keeps the rule that visible_lines never exceeds capacity.
    v.capacity = std::max(capacity, v.visible_lines);
    v.is_ring = kSizes[view].ring;
    set_geometry(v, view);
    // One character more than the line width, for the null that ends each stored line.
    pf::assign_zeroed(v.texts, static_cast<std::size_t>(v.capacity) * (v.characters_per_line + 1));
    pf::assign_zeroed(v.descriptors, static_cast<std::size_t>(v.capacity) * v.descriptor_size);
    // Views 3 and 4 get no colour arrays, so these must not be indexed for them.
    if (view <= 2) {
        v.line_background.resize(static_cast<std::size_t>(v.capacity));
        v.line_text.resize(static_cast<std::size_t>(v.capacity));
        reset_colours(v);
    }
    // The header view copies the sheet's line width and descriptor size, so write_text_to_view can
    // fill either with the same code.
    if (view == 3) {
        sheet_header_view = TextView{};
        sheet_header_view.characters_per_line = v.characters_per_line;
        sheet_header_view.descriptor_size = v.descriptor_size;
        sheet_header_view.capacity = kHeaderViewLines;
        sheet_header_view.visible_lines = kHeaderViewLines;
        sheet_header_view.is_ring = false;
        pf::assign_zeroed(sheet_header_view.texts, kHeaderViewLines * (v.characters_per_line + 1));
        pf::assign_zeroed(sheet_header_view.descriptors, kHeaderViewLines * v.descriptor_size);
    }
    return 0;
}

int init_text_views()
{
    const int visible[kTextViewCount] = {20, 40, 40, 30, 5};
    for (int i = 0; i < kTextViewCount; ++i) {
        int r = init_text_view(i, kSizes[i].capacity, visible[i], kSizes[i].chars);
        if (r < 0)
            return r;
    }
    // Connected after all the views have their buffers, so output cannot reach one without them.
    output_hooks.write_text_to_view = write_text_to_view;
    output_hooks.view_line_width = view_width_hook;
    return 0;
}

// The pointer leads into the view's buffer: its text changes when the slot is written again, and a
// new set-up of the view may end its life.
const char* text_view_line(const TextView& v, int n)
{
    if (n < 0 || n >= v.count || v.capacity == 0)
        return "";
    return &v.texts[static_cast<std::size_t>(ring_index(v, n)) * (v.characters_per_line + 1)];
}

// A line that is not stored gives a descriptor of length 0, so a loop over its fields ends at
// once.
const std::uint8_t* text_view_descriptor(const TextView& v, int n)
{
    static const std::uint8_t empty[1] = {0};
    if (n < 0 || n >= v.count || v.capacity == 0)
        return empty;
    return &v.descriptors[static_cast<std::size_t>(ring_index(v, n)) * v.descriptor_size];
}

void write_text_to_view(int view, int descriptor_length, const char* text,
                        const std::uint8_t* descriptor)
{
    if (view < 0 || view >= kTextViewCount || !text)
        return;
    if (view == 0 && !preview_list_exists)
        return;
    TextView* vp = &text_views[view];
    if (vp->capacity == 0)
        return;
    // Chosen before the slot is taken, so header lines do not count towards the sheet.
    if (view == 3 && sheet_header_view.count < sheet_header_rows)
        vp = &sheet_header_view;
    TextView& v = *vp;
    bool new_page = false;
    int slot;
    if (is_text_window(view) && view == output_text_window) {
        if (click_pending > 0)
            return;
        if (output_prefs.output_page_mode) {
            // The line that starts a page and the 1998 that may follow make 1999, the capacity set
            // for a text window, so a page cannot overwrite its own start. Once the countdown is
            // used up, more lines are dropped until the next restart.
            if (page_restart && text[0] != '\0') {
                new_page = true;
                page_restart = false;
                v.page_countdown = 1998;
            } else if (v.page_countdown > 0) {
                --v.page_countdown;
            } else {
                return;
            }
        }
        if (v.count < v.capacity) {
            slot = ring_index(v, v.count);
            ++v.count;
        } else {
            // The ring is full: the oldest line's slot takes the new text and the next line
            // becomes the oldest.
            slot = v.head;
            v.head = (v.head + 1) % v.capacity;
            // The top line shown was the one just dropped, so the view moves on to the new oldest
            // line.
            if (v.top == slot)
                v.top = v.head;
        }
        if (new_page)
            v.top = slot;
        else if (!output_prefs.output_page_mode) {
            // Keep the end of the text in view.
            int shown = (slot - v.top + v.capacity) % v.capacity;
            // With 40 visible lines, top at slot 100 and the new line in slot 140, shown is 40,
            // and top becomes 140 - 40 + 1 = 101.
            if (shown >= v.visible_lines)
                v.top = (slot - v.visible_lines + 1 + v.capacity) % v.capacity;
        }
        flag_set(kBitOutputHasText);
    } else if (is_text_window(view)) {
        // The text window that is not receiving the normal output stores the line without paging
        // or following it.
        if (v.count < v.capacity) {
            slot = ring_index(v, v.count);
            ++v.count;
        } else {
            slot = v.head;
            v.head = (v.head + 1) % v.capacity;
        }
    } else {
        if (v.count >= v.capacity) {
            view_overflow = true;
            return;
        }
        slot = v.count++;
        if (view == 3 && std::strlen(text) > 82)
            wide_sheet = true;
    }
    std::size_t len = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(v.characters_per_line));
    char* dst = &v.texts[static_cast<std::size_t>(slot) * (v.characters_per_line + 1)];
    std::memcpy(dst, text, len);
    dst[len] = '\0';
    // Two spare columns let sideways scrolling go a little past the longest line.
    v.widest = std::max(v.widest, static_cast<int>(len) + 2);
    // A descriptor longer than the view keeps is cut at a whole field.
    int keep = std::max(0, std::min(descriptor_length, v.descriptor_size - 1));
    keep -= keep % 6;
    std::uint8_t* d = &v.descriptors[static_cast<std::size_t>(slot) * v.descriptor_size];
    d[0] = static_cast<std::uint8_t>(keep);
    if (keep > 0 && descriptor)
        std::memcpy(d + 1, descriptor, static_cast<std::size_t>(keep));
    v.painted = false;
    // The hook is given the stored text, already cut to the view's width.
    if (is_text_window(view) && text_view_hooks.line_stored)
        text_view_hooks.line_stored(view, dst, new_page);
}

void paint_text_view(int view)
{
    if (view < 0 || view >= kTextViewCount)
        return;
    TextView& v = text_views[view];
    erase_raster(v);
    // The sheet hook draws on a freshly erased raster; the line loop below serves views 0 to 2.
    if (view >= 3 && text_view_hooks.paint_sheet)
        text_view_hooks.paint_sheet(view);
    if (view >= 3 || v.capacity == 0)
        return;
    int shown_from = (v.top - v.head + v.capacity) % v.capacity;
    // Fewer lines than the window holds may follow top, and the rows below them keep the erased
    // background.
    int rows = std::min(v.visible_lines, v.count - shown_from);
    for (int row = 0; row < rows; ++row) {
        int slot = (v.top + row) % v.capacity;
        pf::Colour back = v.line_background[static_cast<std::size_t>(slot)];
        pf::Colour text = v.line_text[static_cast<std::size_t>(slot)];
        // A selected line is shown with its own two colours exchanged, so coloured lines stay
        // distinct.
        if (line_selected(v, slot))
            std::swap(back, text);
        int y0 = row * v.line_height + v.top_margin;
        pf::fill_rect(v.raster, 0, y0, v.pixel_width - 1, y0 + v.line_height - 1, back);
        const char* line = &v.texts[static_cast<std::size_t>(slot) * (v.characters_per_line + 1)];
        int length = static_cast<int>(std::strlen(line));
        for (int k = v.horizontal_offset; k < length; ++k) {
            int x = v.left_margin + (k - v.horizontal_offset) * v.char_width;
            if (x >= v.pixel_width)
                break;
            paint_glyph(v.raster, v, static_cast<unsigned char>(line[k]), x, y0 + v.baseline, text);
        }
    }
}

bool scroll_view_columns(int view, int columns)
{
    if (view < 0 || view >= kTextViewCount)
        return false;
    TextView& v = text_views[view];
    // With a widest line of 102 and 81 visible columns, the offset can reach 21.
    const int last = std::max(0, v.widest - v.visible_columns);
    const int offset = std::clamp(v.horizontal_offset + columns, 0, last);
    // False tells the caller that nothing moved, and the picture stays valid.
    if (offset == v.horizontal_offset)
        return false;
    v.horizontal_offset = offset;
    v.painted = false;
    return true;
}

void resize_text_view(int view, int width, int height)
{
    if (view < 0 || view >= kTextViewCount || text_views[view].capacity == 0 || width <= 0 || height <= 0)
        return;
    TextView& v = text_views[view];
    // The extra one counts the column that is cut by the right edge.
    v.visible_columns = width / v.char_width + 1;
    // The text windows and the preview list count whole lines, so a height of 340 with 17-pixel
    // lines gives 20. The sheets add one for a line cut by the lower edge.
    int lines = view == 4   ? height / v.line_height + 1
                : view == 3 ? (height - v.top_margin + 4) / v.line_height + 1
                            : (height - v.top_margin + 2) / v.line_height;
    v.visible_lines = std::clamp(lines, 1, v.capacity);
    // The picture covers the window's client area.
    v.pixel_width = width;
    v.pixel_height = height;
    // The newest lines stay in view when the window got shorter.
    if (v.count > v.visible_lines) {
        // With 100 lines and 30 visible, the last useful position is 70, so a top at 80 moves back
        // to 70.
        int pos = (v.top - v.head + v.capacity) % v.capacity;
        int last = v.count - v.visible_lines;
        if (pos > last)
            v.top = (v.head + last) % v.capacity;
    }
    v.painted = false;
}

const pf::Raster& text_view_picture(int view)
{
    static const pf::Raster none;
    if (view < 0 || view >= kTextViewCount)
        return none;
    // Painting waits until here, so many lines written between two requests cost one repaint.
    if (!text_views[view].painted)
        paint_text_view(view);
    return text_views[view].raster;
}

// Mode 0 also resets the scroll position and, for view 3, the wide mark; a positive mode keeps
// both. Unless mode is negative, output is directed to the view afterwards.
void clear_text_view(int view, int mode)
{
    if (view < 0 || view >= kTextViewCount)
        return;
    TextView& v = text_views[view];
    if (mode < 0) {
        // Only the window is erased: it shows nothing until its lines change or it scrolls.
        erase_raster(v);
        return;
    }
    v.painted = false;
    empty_ring(v);
    if (view == 3) {
        // The header goes with the sheet, so that the next lines written to view 3 fill it again.
        empty_ring(sheet_header_view);
        if (mode == 0)
            wide_sheet = false;
        flag_clear(kBitRangeSelection);
    }
    if (mode == 0)
        v.top = 0;
    output_window = view;
    view_overflow = false;
    if (view <= 2)
        reset_colours(v);
}

void clear_text_window()
{
    // Nothing is cleared while output goes to the preview list.
    if (output_window == 0)
        return;
    clear_text_view(output_text_window, 0);
    output_history_set(-1, -1, 0);
    // Both flags describe the window just emptied, and clear_text_view does not touch them for a
    // text window.
    flag_clear(kBitOutputHasText);
    flag_clear(kBitTextSelection);
}

// Window 0 means the one not activated last. Returns the window's number when it was already open,
// and 0 when this call opened it or the number is not valid.
int activate_text_window(int window, int /*width*/, int /*height*/)
{
    if (window == 0)
        window = last_activated_text_window == 1 ? 2 : 1;
    if (window != 1 && window != 2)
        return 0;
    if (output_text_window != window) {
        // Normal output moves along only when it was going to the old text window; output to a
        // sheet or the preview list stays there.
        if (output_window == output_text_window)
            output_window = window;
        output_text_window = window;
        page_restart = true;
    }
    int result = window;
    if (!text_window_open[window]) {
        text_window_open[window] = true;
        if (text_view_hooks.window_opened)
            text_view_hooks.window_opened(window, true);
        output_history_set(-1, -1, 0);
        result = 0;
    }
    // The flags belong to one window at a time, so they are worked out again from the window that
    // becomes active.
    const TextView& v = text_views[window];
    if (v.count > 0)
        flag_set(kBitOutputHasText);
    else
        flag_clear(kBitOutputHasText);
    if (v.selection_anchor >= 0)
        flag_set(kBitTextSelection);
    else
        flag_clear(kBitTextSelection);
    last_activated_text_window = window;
    return result;
}

int close_text_window(int window)
{
    if (window == 0)
        window = last_activated_text_window;
    if (window != 1 && window != 2)
        return 0;
    int other = window == 1 ? 2 : 1;
    // One text window has to stay open for output, so closing the last one gives -118 and changes
    // nothing.
    if (!text_window_open[other])
        return -118;
    text_window_open[window] = false;
    if (text_view_hooks.window_opened)
        text_view_hooks.window_opened(window, false);
    TextView& v = text_views[window];
    empty_ring(v);
    v.top = 0;
    v.horizontal_offset = 0;
    v.painted = false;
    // Output must not stay with a closed window; activation moves it and sets the flags for the
    // other.
    if (output_text_window == window)
        activate_text_window(other, 0, 0);
    return 0;
}

void reset_preview_list(int lines, int highlight)
{
    // A negative highlight leaves the list as it is, without clearing it.
    if (highlight < 0)
        return;
    clear_text_view(0, 0);
    TextView& v = text_views[0];
    if (lines != 0) {
        // Puts the highlighted line in the middle. With 20 visible lines of 100, highlight 50
        // gives top 41; highlight 95 gives 86, limited to 80; highlight 5 gives -4, raised to 0.
        int top = highlight - (v.visible_lines - 1) / 2;
        top = std::min(top, lines - v.visible_lines);
        v.top = std::max(top, 0);
    }
}

ScrollInfo text_view_vertical_scroll(int view)
{
    ScrollInfo s;
    if (view < 0 || view >= kTextViewCount || text_views[view].capacity == 0)
        return s;
    TextView& v = text_views[view];
    bool fits = v.count <= v.visible_lines;
    // This query also changes the view: when all lines fit, it returns to the oldest. A text
    // window in page mode is left alone, because a page may start in the middle of the stored
    // lines.
    if (fits && (view >= 3 || !output_prefs.output_page_mode))
        v.top = v.head;
    s.position = (v.top - v.head + v.capacity) % v.capacity;
    s.range_max = std::max(v.count, v.visible_lines);
    // In page mode the top can lie near the last line. With 50 lines, 40 visible and position 49,
    // the range grows to 89.
    if (is_text_window(view))
        s.range_max = std::max(s.range_max, s.position + v.visible_lines);
    s.page = v.visible_lines + 1;
    return s;
}

void scroll_view_down(int view, int lines)
{
    if (view < 0 || view >= kTextViewCount || text_views[view].capacity == 0 || lines <= 0)
        return;
    TextView& v = text_views[view];
    int pos = (v.top - v.head + v.capacity) % v.capacity;
    // The last position that still fills the window, or 0 when all lines fit.
    int last = std::max(0, v.count - v.visible_lines);
    pos = std::min(pos + lines, last);
    v.top = (v.head + pos) % v.capacity;
    v.painted = false;
}

void scroll_view_up(int view, int lines)
{
    if (view < 0 || view >= kTextViewCount || text_views[view].capacity == 0 || lines <= 0)
        return;
    TextView& v = text_views[view];
    int pos = (v.top - v.head + v.capacity) % v.capacity;
    // Stops at the oldest stored line, however many lines were asked for.
    pos = std::max(pos - lines, 0);
    v.top = (v.head + pos) % v.capacity;
    v.painted = false;
}

}  // namespace vr
