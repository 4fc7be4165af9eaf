// The UI font builder: rasterises the DejaVu faces the program draws its windows with, at the
// pixel sizes its layouts are computed for, into the program's own font file, and writes the
// default fonts.bin that names them. The program reads the result and needs no font engine.
//
//   uifont FONT_FOLDER OUT_FONT_FILE OUT_FONTS_BIN
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FaceSpec {
    const char* file;
    const char* name;  // the face name fonts.bin records and make_font match
    int pixels;
    int weight;
};

// The fixed font, the variable font and the tip heading.
constexpr FaceSpec kFaces[] = {
    {"DejaVuSansMono.ttf", "DejaVu Sans Mono", 13, 400},
    {"DejaVuSans.ttf", "DejaVu Sans", 12, 400},
    {"DejaVuSans-Bold.ttf", "DejaVu Sans Bold", 18, 700},
};

void put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
}
void put_name(std::vector<std::uint8_t>& out, const char* name, std::size_t room)
{
    std::size_t n = std::strlen(name);
    for (std::size_t i = 0; i < room; ++i)
        out.push_back(i < n ? static_cast<std::uint8_t>(name[i]) : 0);
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// One fonts.bin record: a 32-byte name and a 60-byte font description (height, width,
// escapement, orientation, weight, italic, underline, strike-out, character set, output,
// clip and quality precision, pitch and family, 32-byte face name).
void fonts_bin_record(std::vector<std::uint8_t>& out, const char* name, int height, int weight, int pitch,
                      const char* face)
{
    put_name(out, name, 32);
    put32(out, -height);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, weight);
    for (int v : {0, 0, 0, 0, 0, 0, 0, pitch})
        out.push_back(static_cast<std::uint8_t>(v));
    put_name(out, face, 32);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: uifont FONT_FOLDER OUT_FONT_FILE OUT_FONTS_BIN\n");
        return 2;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "uifont: the font engine does not start\n");
        return 1;
    }
    std::vector<std::uint8_t> out;
    const char magic[8] = {'V', 'R', 'U', 'I', 'F', 'N', 'T', '1'};
    out.insert(out.end(), magic, magic + 8);
    put16(out, static_cast<int>(sizeof kFaces / sizeof kFaces[0]));
    for (const FaceSpec& s : kFaces) {
        std::string path = std::string(argv[1]) + "/" + s.file;
        FT_Face face;
        if (FT_New_Face(lib, path.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(s.pixels))) {
            std::fprintf(stderr, "uifont: cannot read %s\n", path.c_str());
            return 1;
        }
        int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        int descent = static_cast<int>(-face->size->metrics.descender >> 6);
        int line = static_cast<int>(face->size->metrics.height >> 6);
        put_name(out, s.name, 32);
        put16(out, s.pixels);
        put16(out, s.weight);
        put16(out, ascent);
        put16(out, descent);
        put16(out, line);
        put16(out, 32);
        put16(out, 224);
        for (unsigned c = 32; c < 256; ++c) {
            // Latin-1 characters are their own code points.
            if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
                for (int i = 0; i < 5; ++i)
                    put16(out, 0);
                continue;
            }
            FT_GlyphSlot g = face->glyph;
            int w = static_cast<int>(g->bitmap.width), h = static_cast<int>(g->bitmap.rows);
            put16(out, static_cast<int>(g->advance.x >> 6));
            put16(out, g->bitmap_left);
            put16(out, g->bitmap_top);
            put16(out, w);
            put16(out, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    out.push_back(g->bitmap.buffer[y * g->bitmap.pitch + x]);
        }
        std::printf("uifont: %s %d px: ascent %d, descent %d, line %d\n", s.name, s.pixels, ascent, descent, line);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    std::vector<std::uint8_t> bin;
    fonts_bin_record(bin, "fixed", 13, 400, 1, "DejaVu Sans Mono");
    fonts_bin_record(bin, "variable", 12, 400, 2, "DejaVu Sans");
    if (!write_file(argv[2], out) || !write_file(argv[3], bin)) {
        std::fprintf(stderr, "uifont: cannot write the font files\n");
        return 1;
    }
    return 0;
}
