// The UI fonts: the faces the build rasterised keep the metrics every layout is computed from,
// damaged font files are refused whole, and fonts.bin records are read within their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/ui_fonts.h"

namespace {

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kFontFile = std::string(VORN_BUILD_ROOT) + "/bin/tvo/vrfonts.bin";

const pf::Face* face(const std::vector<pf::Face>& faces, const std::string& name)
{
    for (const pf::Face& f : faces)
        if (f.name == name)
            return &f;
    return nullptr;
}

int advance(const pf::Face& f, char c) { return f.glyphs[static_cast<std::size_t>(c - f.first)].advance; }

// A different font engine or DejaVu release that changes these fails here, before any layout
// or picture test can fail in a puzzling way.
TEST(UiFonts, MetricsOfTheRasterisedFaces)
{
    std::vector<std::uint8_t> bytes = read_file(kFontFile);
    if (bytes.empty())
        GTEST_SKIP() << "no UI font file (the build had no font engine)";
    std::vector<pf::Face> faces;
    std::string why;
    ASSERT_TRUE(pf::parse_face_file(bytes.data(), bytes.size(), faces, why)) << why;
    struct Row {
        const char* name;
        int pixels, ascent, descent, line, x_advance;
    } rows[] = {
        {"DejaVu Sans Mono", 13, 13, 4, 15, 8},
        {"DejaVu Sans", 12, 12, 3, 14, 8},
        {"DejaVu Sans Bold", 18, 17, 5, 21, 14},
    };
    for (const Row& r : rows) {
        const pf::Face* f = face(faces, r.name);
        ASSERT_NE(f, nullptr) << r.name;
        EXPECT_EQ(f->pixels, r.pixels) << r.name;
        EXPECT_EQ(f->ascent, r.ascent) << r.name;
        EXPECT_EQ(f->descent, r.descent) << r.name;
        EXPECT_EQ(f->line_height, r.line) << r.name;
        EXPECT_EQ(advance(*f, 'X'), r.x_advance) << r.name;
        EXPECT_EQ(f->first, 32);
        EXPECT_EQ(f->glyphs.size(), 224u);
    }
    // Every letter of the fixed face is 8 wide; the variable face's a-z average 6.81.
    const pf::Face* mono = face(faces, "DejaVu Sans Mono");
    const pf::Face* sans = face(faces, "DejaVu Sans");
    int sum = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_EQ(advance(*mono, c), 8) << c;
        EXPECT_EQ(advance(*mono, static_cast<char>(c - 'a' + 'A')), 8) << c;
        sum += advance(*sans, c);
    }
    EXPECT_NEAR(sum / 26.0, 6.81, 0.005);

    // As the layouts see them: the text height is one less than the line spacing.
    ASSERT_TRUE(pf::load_ui_fonts(kFontFile, why)) << why;
    pf::TextMetrics fixed = pf::text_metrics(pf::kFontFixed);
    EXPECT_EQ(fixed.height, 14);
    EXPECT_EQ(fixed.x_width, 8);
    EXPECT_EQ(fixed.average_width, 8);
    EXPECT_EQ(pf::text_metrics(pf::kFontVariable).height, 13);
    EXPECT_EQ(pf::text_extent(pf::kFontFixed, "abc"), 24);
    pf::unload_ui_fonts();
}

// Without the font file the cells stay the same and the fallback painter draws in them.
TEST(UiFonts, MissingFileKeepsTheCells)
{
    std::string why;
    EXPECT_FALSE(pf::load_ui_fonts("/nonexistent/vrfonts.bin", why));
    EXPECT_EQ(why, "missing");
    EXPECT_FALSE(pf::ui_fonts_loaded());
    pf::TextMetrics m = pf::text_metrics(pf::kFontFixed);
    EXPECT_EQ(m.height, 14);
    EXPECT_EQ(m.x_width, 8);
    static int calls = 0;
    calls = 0;
    pf::set_fallback_glyph_painter([](pf::Raster&, unsigned char, int x, int, int w, int h, pf::Colour) {
        EXPECT_EQ(x % 8, 0);
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 14);
        ++calls;
    });
    pf::Raster r;
    pf::raster_init(r, 100, 20, 0xFFFFFF);
    EXPECT_EQ(pf::draw_text(r, pf::kFontFixed, 0, 13, "ab c", 0), 32);
    EXPECT_EQ(calls, 3);  // no glyph for the blank
    pf::set_fallback_glyph_painter(nullptr);
}

TEST(UiFonts, DamagedFilesAreRefusedWhole)
{
    std::vector<std::uint8_t> good = read_file(kFontFile);
    if (good.empty())
        GTEST_SKIP() << "no UI font file";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut inside a glyph", std::vector<std::uint8_t>(good.begin(), good.begin() + 5000)});
    cases.push_back({"cut inside a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)});
    std::vector<std::uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"wrong tag", magic});
    std::vector<std::uint8_t> count = good;
    count[8] = 0xFF;
    count[9] = 0xFF;
    cases.push_back({"face count", count});
    std::vector<std::uint8_t> huge = good;
    // The first glyph's width (after the tag, count, 32-byte name and seven header words).
    std::size_t glyph = 8 + 2 + 32 + 14;
    huge[glyph + 6] = 0xFF;
    huge[glyph + 7] = 0x7F;
    cases.push_back({"glyph width", huge});
    for (const Case& c : cases) {
        std::vector<pf::Face> faces(1);
        std::string why;
        EXPECT_FALSE(pf::parse_face_file(c.bytes.data(), c.bytes.size(), faces, why)) << c.what;
        EXPECT_TRUE(faces.empty()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

std::vector<std::uint8_t> record(const std::string& name, std::int32_t height, const std::string& face)
{
    std::vector<std::uint8_t> r(pf::kFontRecordSize, 0);
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 32));
    for (int i = 0; i < 4; ++i)
        r[32 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(height) >> (8 * i)) & 0xFF);
    std::memcpy(r.data() + 60, face.data(), std::min<std::size_t>(face.size(), 32));
    return r;
}

TEST(UiFonts, FontsBinRecordsReadWithinTheirBytes)
{
    std::vector<std::uint8_t> file = record("fixed", -13, "DejaVu Sans Mono");
    std::vector<std::uint8_t> second = record(std::string(32, 'n'), -12, std::string(32, 'f'));
    file.insert(file.end(), second.begin(), second.end());
    pf::FontDescription d;
    ASSERT_TRUE(pf::find_font_record(file.data(), file.size(), "fixed", d));
    EXPECT_EQ(d.height, -13);
    EXPECT_EQ(d.face, "DejaVu Sans Mono");
    EXPECT_EQ(pf::create_font(d), pf::kFontFixed);
    // A 32-byte name and a 32-byte face name without terminators are taken whole.
    ASSERT_TRUE(pf::find_font_record(file.data(), file.size(), std::string(32, 'n'), d));
    EXPECT_EQ(d.face, std::string(32, 'f'));
    EXPECT_EQ(pf::create_font(d), 0);
    // A short file (a record cut off) gives nothing.
    EXPECT_FALSE(pf::find_font_record(file.data(), 91, "fixed", d));
    EXPECT_FALSE(pf::find_font_record(file.data(), file.size(), "variable", d));
    // The default fonts.bin of the data folder names the two faces.
    std::vector<std::uint8_t> bin = read_file(std::string(VORN_BUILD_ROOT) + "/private/bin/fonts.bin");
    if (!bin.empty()) {
        EXPECT_EQ(bin.size(), 2 * pf::kFontRecordSize);
        ASSERT_TRUE(pf::find_font_record(bin.data(), bin.size(), "variable", d));
        EXPECT_EQ(pf::create_font(d), pf::kFontVariable);
    }
}

}  // namespace
