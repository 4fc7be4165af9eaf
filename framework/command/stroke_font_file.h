// The stroke-font file "gsfont.tvo": tag "tvgf_01", a table of glyph words (up to 127 glyphs,
// each ended by a 0 word) and a table of labelled symbols as byte pairs (up to 63, each ended
// by a pair whose second byte is 0). Counts are big-endian, glyph words little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vr {

constexpr int kMaxGlyphs = 127;
constexpr int kMaxSymbols = 63;

struct StrokeFont {
    std::vector<std::uint16_t> glyphs;     // the glyph table
    std::vector<int> glyph_start;          // index of glyph k's first word
    std::vector<std::uint8_t> symbols;     // the symbol table
    std::vector<int> symbol_start;         // index of symbol k's first byte
};

// The font that text and markers are drawn with; empty until a file was loaded.
const StrokeFont& stroke_font();

// Reads the font file into stroke_font(): 0, -7 when it cannot be opened, -8 when it is short or
// damaged (the tables are then left empty), -1 when a table cannot be allocated.
int load_stroke_font_file(const std::string& path);

// The same from bytes in memory (into out).
int parse_stroke_font(const std::uint8_t* data, std::size_t size, StrokeFont& out);

// The bytes of a font file holding these tables.
std::vector<std::uint8_t> encode_stroke_font(const std::vector<std::uint16_t>& glyphs,
                                             const std::vector<std::uint8_t>& symbols);

// Only for tests: installs a font as the loaded one (an empty one clears it).
void set_stroke_font_for_tests(StrokeFont font);

}  // namespace vr
