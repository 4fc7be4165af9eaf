/*
 * Loads bitmap faces from a font file, picks one for a font description, and measures and draws
 * text with it on a Raster. A font is a handle from 1 to 3 that indexes both kSlots and the loaded
 * faces. load_ui_fonts fills all slots or leaves them empty; while they are empty, measuring uses
 * the figures in kSlots and drawing goes to the fallback painter, so text still takes up
 * predictable room. The loaded faces and the painter are state shared by the whole file, without
 * locking. Font records, the fixed-size form of a description, are read and written independently
 * of the faces.
 */
#include "platform/ui_fonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/files.h"

namespace pf {

namespace {

// The faces by handle: 1 fixed, 2 variable, 3 the tip heading. Their line metrics stand here
// as well, so that the cells stay the same when the font file is missing.
struct FaceSlot {
    const char* name;
    int pixels;
    int weight;
    // The advance serves as the width of every character while no face is loaded.
    int ascent, descent, line_height, advance;
};
// The order matters: a handle is the index plus one, and stock_font_description takes entry 0 as
// fixed and entry 1 as variable.
constexpr FaceSlot kSlots[] = {
    {"DejaVu Sans Mono", 13, 400, 13, 4, 15, 8},
    {"DejaVu Sans", 12, 400, 12, 3, 14, 7},
    {"DejaVu Sans Bold", 18, 700, 17, 5, 21, 11},
};
constexpr int kSlotCount = 3;

std::vector<Face> loaded;          // by slot, empty when the file was not read
FallbackGlyphPainter fallback = nullptr;

// Bounded little-endian reader. A read past the end returns zero or an empty name, does not move
// at, and clears ok for good, so callers can read a run of fields and test ok once. size is the
// end offset counted from p, not the length left after at.
struct Reader {
    const std::uint8_t* p;
    std::size_t size, at = 0;
    bool ok = true;
    int u16()
    {
        if (at + 2 > size) {
            ok = false;
            return 0;
        }
        int v = p[at] | (p[at + 1] << 8);
        at += 2;
        return v;
    }
    int s16()
    {
        int v = u16();
        // Two's complement by hand: 0xFFFE is 65534, less 65536 gives -2.
        return v >= 0x8000 ? v - 0x10000 : v;
    }
    std::int32_t s32()
    {
        if (at + 4 > size) {
            ok = false;
            return 0;
        }
        // The top byte is widened to unsigned first, so that shifting it by 24 cannot reach the
        // sign bit of an int.
        std::uint32_t v = p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
        at += 4;
        return static_cast<std::int32_t>(v);
    }
    std::uint8_t u8()
    {
        if (at + 1 > size) {
            ok = false;
            return 0;
        }
        return p[at++];
    }
    // A NUL-padded name of room bytes; a name that fills them has no terminator.
    std::string name(std::size_t room)
    {
        if (at + room > size) {
            ok = false;
            return {};
        }
        const char* s = reinterpret_cast<const char*>(p + at);
        std::string n(s, strnlen(s, room));
        at += room;
        return n;
    }
};

// Null for a handle out of range or while no faces are loaded; callers then fall back to kSlots.
const Face* face_of(Font f)
{
    if (f < 1 || f > kSlotCount || loaded.size() != kSlotCount)
        return nullptr;
    return &loaded[static_cast<std::size_t>(f - 1)];
}

// A code the face does not cover is shown as '?'; the result is null only when the face lacks that
// too.
const Glyph* glyph_of(const Face& face, unsigned char c)
{
    int i = c - face.first;
    if (i < 0 || i >= static_cast<int>(face.glyphs.size()))
        i = '?' - face.first;
    return i >= 0 && i < static_cast<int>(face.glyphs.size()) ? &face.glyphs[static_cast<std::size_t>(i)] : nullptr;
}

Colour blend(Colour under, Colour over, int a)
{
    auto ch = [&](int shift) {
        int u = (under >> shift) & 0xFF, o = (over >> shift) & 0xFF;
        // Adding 127 rounds to nearest: 5 over 0 at coverage 100 gives 627 / 255 = 2, where plain
        // division would give 1.
        return static_cast<Colour>((u * (255 - a) + o * a + 127) / 255) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

}  // namespace

// Builds the faces in a local list and hands them over only after the last glyph was read, so on
// failure faces is empty and why holds the reason.
bool parse_face_file(const std::uint8_t* bytes, std::size_t size, std::vector<Face>& faces, std::string& why)
{
    faces.clear();
    if (size < 10 || std::memcmp(bytes, "VRUIFNT1", 8) != 0) {
        why = "not a font file of this program";
        return false;
    }
    Reader r{bytes, size, 8};
    int count = r.u16();
    if (count < 1 || count > 16) {
        why = "a face count out of range";
        return false;
    }
    std::vector<Face> out;
    for (int f = 0; f < count; ++f) {
        Face face;
        face.name = r.name(32);
        face.pixels = r.u16();
        face.weight = r.u16();
        face.ascent = r.s16();
        face.descent = r.s16();
        face.line_height = r.s16();
        face.first = r.u16();
        int n = r.u16();
        // One test of ok covers the whole header. The bound on first + n keeps character codes
        // within one byte.
        if (!r.ok || face.pixels < 1 || face.pixels > 64 || face.line_height < 1 || face.line_height > 128 ||
            face.first + n > 256 || n < 1) {
            why = "a face header out of range";
            return false;
        }
        for (int g = 0; g < n; ++g) {
            Glyph gl;
            gl.advance = r.s16();
            gl.left = r.s16();
            gl.top = r.s16();
            gl.width = r.u16();
            gl.height = r.u16();
            // These bounds also keep width times height small, at most 4096 bytes, before it is
            // used to size the coverage.
            if (!r.ok || gl.width > 64 || gl.height > 64 || gl.advance < 0 || gl.advance > 64 || std::abs(gl.left) > 64 ||
                std::abs(gl.top) > 128) {
                why = "a glyph out of range";
                return false;
            }
            std::size_t bytes_needed = static_cast<std::size_t>(gl.width) * static_cast<std::size_t>(gl.height);
            // Coverage is one byte per pixel, row by row: a 7 by 10 glyph takes 70 bytes. A glyph
            // of width or height 0 takes none.
            if (r.at + bytes_needed > size) {
                why = "the file ends inside a glyph";
                return false;
            }
            gl.coverage.assign(bytes + r.at, bytes + r.at + bytes_needed);
            r.at += bytes_needed;
            face.glyphs.push_back(std::move(gl));
        }
        out.push_back(std::move(face));
    }
    faces = std::move(out);
    return true;
}

bool load_ui_fonts(const std::string& path, std::string& why)
{
    // Dropped before reading, so any failure below leaves the program on the built-in metrics
    // rather than on the earlier faces.
    loaded.clear();
    // Read whole: a stream read a character at a time was a tenth of every start's work.
    const std::optional<std::string> bytes = read_file(path);
    if (!bytes) {
        why = "missing";
        return false;
    }
    std::vector<Face> faces;
    if (!parse_face_file(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), faces, why))
        return false;
    std::vector<Face> slots;
    for (const FaceSlot& s : kSlots) {
        // Matched by name and pixel size, so the file may hold its faces in any order and carry
        // extra ones.
        auto it = std::find_if(faces.begin(), faces.end(), [&](const Face& f) { return f.name == s.name && f.pixels == s.pixels; });
        if (it == faces.end()) {
            why = std::string("the face ") + s.name + " is missing";
            return false;
        }
        slots.push_back(*it);
    }
    // Reached only with every slot found, which keeps loaded either empty or exactly kSlotCount
    // long, as face_of relies on.
    loaded = std::move(slots);
    return true;
}

bool ui_fonts_loaded() { return loaded.size() == kSlotCount; }
void unload_ui_fonts() { loaded.clear(); }

// Walks the records in steps of kFontRecordSize and takes the first whose name matches; a partial
// record at the end is ignored. out is written only on success.
bool find_font_record(const std::uint8_t* bytes, std::size_t size, const std::string& name, FontDescription& out)
{
    for (std::size_t at = 0; at + kFontRecordSize <= size; at += kFontRecordSize) {
        // The end offset is that of this record, so a read cannot run on into the next one.
        Reader r{bytes, at + kFontRecordSize, at};
        if (r.name(32) != name)
            continue;
        FontDescription d;
        d.height = r.s32();
        d.width = r.s32();
        d.escapement = r.s32();
        d.orientation = r.s32();
        d.weight = r.s32();
        d.italic = r.u8();
        d.underline = r.u8();
        d.strike_out = r.u8();
        d.char_set = r.u8();
        d.out_precision = r.u8();
        d.clip_precision = r.u8();
        d.quality = r.u8();
        d.pitch_and_family = r.u8();
        d.face = r.name(32);
        if (!r.ok)
            return false;
        out = d;
        return true;
    }
    return false;
}

// Writes the fields in the order find_font_record reads them; the two must change together. They
// come to 32 + 5 * 4 + 8 + 32 = 92 bytes. Names are padded with NULs, and one longer than 32 bytes
// is cut.
void append_font_record(std::vector<std::uint8_t>& out, const std::string& name, const FontDescription& d)
{
    auto put_name = [&out](const std::string& text) {
        for (std::size_t i = 0; i < 32; ++i)
            out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    };
    auto put32 = [&out](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        // Low byte first, as Reader::s32 expects.
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
    };
    put_name(name);
    for (std::int32_t v : {d.height, d.width, d.escapement, d.orientation, d.weight})
        put32(v);
    for (std::uint8_t v : {d.italic, d.underline, d.strike_out, d.char_set, d.out_precision, d.clip_precision,
                           d.quality, d.pitch_and_family})
        out.push_back(v);
    put_name(d.face);
}

FontDescription stock_font_description(int stock)
{
    FontDescription d;
    // Any other stock number gets the variable face.
    bool fixed = stock == kStockAnsiFixed || stock == kStockSystemFixed;
    const FaceSlot& s = kSlots[fixed ? 0 : 1];
    d.height = -s.pixels;
    d.weight = s.weight;
    d.pitch_and_family = fixed ? 1 : 2;
    d.face = s.name;
    return d;
}

// Works from kSlots alone, so handles can be made before the font file is loaded and stay valid if
// it is unloaded. Returns 0 when no slot fits; there is no nearest match.
Font create_font(const FontDescription& d)
{
    // The sign is ignored: -13 and 13 ask for the same size.
    int h = d.height < 0 ? -d.height : d.height;
    for (int i = 0; i < kSlotCount; ++i) {
        const FaceSlot& s = kSlots[i];
        bool bold_face = s.weight >= 700;
        bool bold_asked = d.weight >= 700;
        if (d.face == s.name && h == s.pixels && bold_face == bold_asked)
            return i + 1;
        // "DejaVu Sans" asked bold is the bold face.
        if (bold_face && bold_asked && d.face + " Bold" == s.name && h == s.pixels)
            return i + 1;
    }
    return 0;
}

Font stock_font(int stock) { return create_font(stock_font_description(stock)); }

TextMetrics text_metrics(Font f)
{
    TextMetrics m;
    // An unknown handle, including the 0 from create_font, is measured as font 1.
    if (f < 1 || f > kSlotCount)
        f = 1;
    const FaceSlot& s = kSlots[f - 1];
    const Face* face = face_of(f);
    m.ascent = face ? face->ascent : s.ascent;
    m.descent = face ? face->descent : s.descent;
    m.line_height = face ? face->line_height : s.line_height;
    m.height = m.line_height - 1;
    if (face) {
        const Glyph* x = glyph_of(*face, 'X');
        m.x_width = x ? x->advance : s.advance;
        int sum = 0;
        for (unsigned char c = 'a'; c <= 'z'; ++c) {
            const Glyph* g = glyph_of(*face, c);
            sum += g ? g->advance : 0;
        }
        // The 13 rounds the mean of the 26 letters: a sum of 200 gives 213 / 26 = 8.
        m.average_width = (sum + 13) / 26;
    } else {
        m.x_width = m.average_width = s.advance;
    }
    return m;
}

// Adds up the same advances draw_glyph moves by, so the result equals the distance draw_text
// covers. Without faces, five characters in font 1 measure 5 * 8 = 40.
int text_extent(Font f, const std::string& text)
{
    const Face* face = face_of(f);
    if (!face)
        return static_cast<int>(text.size()) * kSlots[(f >= 1 && f <= kSlotCount ? f : 1) - 1].advance;
    int w = 0;
    for (unsigned char c : text)
        if (const Glyph* g = glyph_of(*face, c))
            w += g->advance;
    return w;
}

int draw_glyph(Raster& r, Font f, int x, int y, unsigned char c, Colour colour)
{
    const Face* face = face_of(f);
    if (!face) {
        const FaceSlot& s = kSlots[(f >= 1 && f <= kSlotCount ? f : 1) - 1];
        // Blanks and control codes paint nothing but still advance.
        if (fallback && c > 32)
            fallback(r, c, x, y, s.advance, s.line_height - 1, colour);
        return x + s.advance;
    }
    const Glyph* g = glyph_of(*face, c);
    // Nothing is drawn and x stays put, just as text_extent adds nothing for such a character.
    if (!g)
        return x;
    // With a loaded face y is the baseline: top counts upwards from it to the first glyph row, and
    // left shifts the glyph from the pen position.
    int gx = x + g->left, gy = y - g->top;
    for (int j = 0; j < g->height; ++j) {
        int py = gy + j;
        // Clipping is done here because the pixels are indexed directly below, without the bounds
        // test of set_pixel.
        if (py < 0 || py >= r.height)
            continue;
        for (int i = 0; i < g->width; ++i) {
            int px = gx + i;
            int a = g->coverage[static_cast<std::size_t>(j * g->width + i)];
            if (a == 0 || px < 0 || px >= r.width)
                continue;
            Colour& p = r.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(r.width) + static_cast<std::size_t>(px)];
            p = a == 255 ? colour : blend(p, colour, a);
        }
    }
    return x + g->advance;
}

// Returns the pen position after the last character, so a caller can go on from there with another
// font or colour.
int draw_text(Raster& r, Font f, int x, int y, const std::string& text, Colour colour)
{
    for (unsigned char c : text)
        x = draw_glyph(r, f, x, y, c, colour);
    return x;
}

// Used only while a font has no loaded face; with a null painter such text stays invisible but
// keeps its width.
void set_fallback_glyph_painter(FallbackGlyphPainter fn) { fallback = fn; }

}  // namespace pf
