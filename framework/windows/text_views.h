// Text views: the store behind every window that shows lines of text. Each view keeps the
// last lines written to it in a ring with each line's field descriptor, so that it can repaint,
// scroll, select and copy lines and find the field under the mouse or the cell cursor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/zeroed_vector.h"

namespace vr {

constexpr int kTextViewCount = 5;
constexpr int kHeaderViewLines = 9;

struct TextView {
    int characters_per_line = 128;
    int descriptor_size = 61;  // bytes per line: a length byte and the descriptor
    int capacity = 0;          // lines in the ring
    int visible_lines = 1;
    int head = 0;   // ring index of the oldest line
    int top = 0;    // ring index of the first line shown
    int count = 0;  // lines stored
    int page_countdown = 0;
    int visible_columns = 80;
    int horizontal_offset = 0;
    int widest = 0;
    int selection_anchor = -1;
    int selection_end = -1;
    bool is_ring = true;  // the text windows wrap; the other views fill once and refuse
    pf::ZeroedVector<char> texts;            // capacity x (characters_per_line + 1)
    pf::ZeroedVector<std::uint8_t> descriptors;  // capacity x descriptor_size
    std::vector<std::uint32_t> line_background, line_text;  // views 0 to 2
    // The pixel geometry of the text area and the offscreen raster it is painted into.
    int char_width = 8, char_height = 14, baseline = 11;  // the cell font
    int left_margin = 2, top_margin = 2;
    int line_height = 15;
    int pixel_width = 0, pixel_height = 0;
    pf::Raster raster;
    bool painted = false;  // the raster shows what the view holds
};

extern TextView text_views[kTextViewCount];
extern TextView sheet_header_view;
extern int sheet_header_rows;     // header rows the current sheet level declares
extern int sheet_view_number;     // 3, or 4 while the spreadsheet lives in the preview window
extern bool view_overflow;        // a full non-ring view refused a line
extern bool wide_sheet;           // a spreadsheet line longer than 82 characters was stored
extern bool page_restart;         // the next output line starts a new page
extern int click_pending;         // above 0 while the output is frozen
extern bool preview_list_exists;
extern bool text_window_open[3];  // text windows 1 and 2
extern int last_activated_text_window;

// What the text views offer the terminal front end.
struct TextViewHooks {
    // Called for every line stored in a text window, after it is stored; the terminal front end
    // prints it. new_page is set when the line started a new page.
    void (*line_stored)(int window, const char* text, bool new_page) = nullptr;
    // Paints the cells of a sheet view (3 or 4) over its background.
    void (*paint_sheet)(int view) = nullptr;
    // Draws one character in the window font (true), or leaves it to the stroke font (false).
    bool (*paint_glyph)(pf::Raster& r, unsigned char c, int x, int baseline, pf::Colour colour) = nullptr;
    // A text window opened (shown) or closed (hidden) by the views.
    void (*window_opened)(int window, bool open) = nullptr;
};
extern TextViewHooks text_view_hooks;
// One character of the cell font with its baseline at (x, y).
void paint_view_glyph(pf::Raster& r, const TextView& v, unsigned char c, int x, int y, pf::Colour colour);

int init_text_view(int view, int capacity, int visible_lines, int characters_per_line);
// The views with their standard sizes, and the output layer's hooks pointed at them.
int init_text_views();
void write_text_to_view(int view, int descriptor_length, const char* text,
                        const std::uint8_t* descriptor);
void clear_text_view(int view, int mode);
void clear_text_window();
int activate_text_window(int window, int width, int height);
int close_text_window(int window);
void reset_preview_list(int lines, int highlight);

// The text and descriptor of the n-th stored line (0 = oldest), for selection, copying and tests.
const char* text_view_line(const TextView& v, int n);
const std::uint8_t* text_view_descriptor(const TextView& v, int n);  // byte 0 is the length

// Repaints the view's raster from its lines: each visible line on its own background (text
// windows: the line's colours, swapped inside the selection), the strip left of the text erased.
// Sheet views get their background only; their cells paint themselves.
void paint_text_view(int view);
// The view's raster, painted first when lines changed since it was last painted.
const pf::Raster& text_view_picture(int view);

// The vertical scroll position and range the scroll bar shows.
struct ScrollInfo {
    int position = 0;
    int range_max = 0;
    int page = 0;
};
ScrollInfo text_view_vertical_scroll(int view);
// The view fitted to its window's client area (pixels): the visible lines and columns, and the
// size of the picture it paints.
void resize_text_view(int view, int width, int height);
void scroll_view_down(int view, int lines);
void scroll_view_up(int view, int lines);
// The first shown column moved by columns (negative: left), kept between the first column and
// the widest line less the visible columns; false when it did not move.
bool scroll_view_columns(int view, int columns);

}  // namespace vr
