// The fonts the windows are drawn with: bitmap faces read from the program's own font file (made
// at build time from the DejaVu faces), the font descriptions of fonts.bin, and drawing text
// with them into rasters. Without a usable font file a fallback painter draws each character in
// the same cells, so layouts never change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace pf {

struct Glyph {
    int advance = 0;
    int left = 0;  // from the pen position to the bitmap's left column
    int top = 0;   // from the baseline up to the bitmap's top row
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;  // width x height, 0 to 255
};

struct Face {
    std::string name;
    int pixels = 0, weight = 400;
    int ascent = 0, descent = 0, line_height = 0;
    int first = 32;
    std::vector<Glyph> glyphs;  // from first on
};

// Reads a font file; false with a reason when it is damaged (nothing is kept from it then).
bool parse_face_file(const std::uint8_t* bytes, std::size_t size, std::vector<Face>& faces, std::string& why);
// Loads the faces the program uses from a file; false (and the stock faces stay the fallback
// cells) when the file is missing or damaged, with why saying which.
bool load_ui_fonts(const std::string& path, std::string& why);
bool ui_fonts_loaded();
void unload_ui_fonts();  // tests

// A 60-byte font description as fonts.bin holds it.
struct FontDescription {
    std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    std::uint8_t italic = 0, underline = 0, strike_out = 0, char_set = 0, out_precision = 0, clip_precision = 0,
                 quality = 0, pitch_and_family = 0;
    std::string face;  // read bounded: a name of 32 bytes without terminator is kept whole
};
constexpr std::size_t kFontRecordSize = 92;
// The description of the record called name in the bytes of a fonts.bin; false when no whole
// record has that name. Names are compared within their 32 bytes.
bool find_font_record(const std::uint8_t* bytes, std::size_t size, const std::string& name, FontDescription& out);
// Appends the 92-byte record of name and d (names and face names cut to their 32 bytes and
// padded with NUL bytes), little-endian.
void append_font_record(std::vector<std::uint8_t>& out, const std::string& name, const FontDescription& d);

// Font handles: small numbers, 0 none.
using Font = int;
constexpr Font kFontFixed = 1, kFontVariable = 2, kFontHeading = 3;
enum StockFont : int { kStockSystem = 1, kStockAnsiFixed = 2, kStockSystemFixed = 3, kStockDefaultGui = 4 };
FontDescription stock_font_description(int stock);
// The font for a description: one of the UI faces when its face name and height match one,
// else the stock font the description falls back to (0 when it cannot be made).
Font create_font(const FontDescription& d);
Font stock_font(int stock);

struct TextMetrics {
    int height = 0;       // the text height the layouts use: one less than the line spacing
    int ascent = 0, descent = 0;
    int line_height = 0;
    int average_width = 0;
    int x_width = 0;      // the extent of "X"
};
TextMetrics text_metrics(Font f);
int text_extent(Font f, const std::string& text);
// Draws text with its baseline at y; the pen position after it.
int draw_text(Raster& r, Font f, int x, int y, const std::string& text, Colour colour);
// One character (the text views draw cell by cell).
int draw_glyph(Raster& r, Font f, int x, int y, unsigned char c, Colour colour);

// What draws a character when no face is loaded: a painter set by the program (its stroke
// font), called with the cell's left edge, the baseline and the cell size.
using FallbackGlyphPainter = void (*)(Raster& r, unsigned char c, int x, int baseline, int cell_width, int cell_height,
                                      Colour colour);
void set_fallback_glyph_painter(FallbackGlyphPainter fn);

}  // namespace pf
