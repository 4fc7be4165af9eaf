/*
 * Turns the bytes of a stroke font into tables with start indexes, and tables back into bytes.
 * Loading gathers a file's bytes and hands them to the parser, which fills a local font and passes
 * it on only after the checks succeed, so a caller gets a complete font or an empty one. The
 * loaded font is a single shared object returned by reference, so a later load changes what
 * earlier references see.
 */
#include "framework/command/stroke_font_file.h"

#include <cstring>
#include <new>

#include "platform/files.h"

namespace vr {

namespace {

StrokeFont loaded;
constexpr char kTag[8] = {'t', 'v', 'g', 'f', '_', '0', '1', 0};

}  // namespace

const StrokeFont& stroke_font() { return loaded; }

void set_stroke_font_for_tests(StrokeFont font) { loaded = std::move(font); }

int parse_stroke_font(const std::uint8_t* data, std::size_t size, StrokeFont& out)
{
    out = StrokeFont{};
    if (!data || size < 12 || std::memcmp(data, kTag, 8) != 0)
        return -8;
    std::size_t n = (std::size_t(data[8]) << 8) | data[9];
    // Tag and count take 10 bytes, the words 2 * n, the second count 2 more: with n = 3 that count
    // sits at offset 16 and at least 18 bytes are needed.
    if (size < 10 + 2 * n + 2)
        return -8;
    std::size_t at = 10 + 2 * n;
    std::size_t m = (std::size_t(data[at]) << 8) | data[at + 1];
    // Symbols are byte pairs, so an odd count is damage. Bytes after the symbol table are accepted
    // and ignored.
    if (size < at + 2 + m || (m % 2) != 0)
        return -8;
    StrokeFont font;
    try {
        font.glyphs.resize(n);
        font.symbols.assign(data + at + 2, data + at + 2 + m);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (std::size_t i = 0; i < n; ++i)
        font.glyphs[i] = std::uint16_t(data[10 + 2 * i] | (data[11 + 2 * i] << 8));
    // Every glyph and symbol must be ended inside its table, so that drawing never runs past it.
    if (n > 0) {
        if (font.glyphs[n - 1] != 0)
            return -8;
        font.glyph_start.push_back(0);
        // The last word is left out because its 0 ends a glyph and starts none: {5, 0, 7, 0} gives
        // the starts 0 and 2.
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (font.glyphs[i] == 0)
                font.glyph_start.push_back(int(i + 1));
        if (font.glyph_start.size() > std::size_t(kMaxGlyphs))
            return -8;
    }
    if (m > 0) {
        if (font.symbols[m - 1] != 0)
            return -8;
        font.symbol_start.push_back(0);
        // Only odd indexes are tested, so a 0 as the first byte of a pair ends nothing: {65, 3, 0,
        // 0, 66, 4, 0, 0} gives the starts 0 and 4.
        for (std::size_t i = 1; i + 2 < m; i += 2)
            if (font.symbols[i] == 0)
                font.symbol_start.push_back(int(i + 1));
        if (font.symbol_start.size() > std::size_t(kMaxSymbols))
            return -8;
    }
    out = std::move(font);
    return 0;
}

int load_stroke_font_file(const std::string& path)
{
    // Cleared first, so a failed load never leaves the previous font in use.
    loaded = StrokeFont{};
    pf::File f = pf::open_file(path, "rb");
    if (!f)
        return -7;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        if (bytes.size() > (1u << 20))
            return -8;   // far larger than any font
        bytes.insert(bytes.end(), buf, buf + got);
    }
    StrokeFont font;
    int rc = parse_stroke_font(bytes.data(), bytes.size(), font);
    if (rc == 0)
        loaded = std::move(font);
    return rc;
}

// Each count is written in 16 bits, so a table may hold at most 65535 entries. Terminators are not
// added; the tables must already end in them for the parser to accept the result.
std::vector<std::uint8_t> encode_stroke_font(const std::vector<std::uint16_t>& glyphs,
                                             const std::vector<std::uint8_t>& symbols)
{
    std::vector<std::uint8_t> out(kTag, kTag + 8);
    out.push_back(std::uint8_t(glyphs.size() >> 8));
    out.push_back(std::uint8_t(glyphs.size()));
    for (std::uint16_t w : glyphs) {
        out.push_back(std::uint8_t(w));
        out.push_back(std::uint8_t(w >> 8));
    }
    out.push_back(std::uint8_t(symbols.size() >> 8));
    out.push_back(std::uint8_t(symbols.size()));
    out.insert(out.end(), symbols.begin(), symbols.end());
    return out;
}

}  // namespace vr
