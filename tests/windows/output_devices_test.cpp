#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/windows/dialog_windows.h"
#include "framework/windows/graphics_printing.h"
#include "graphics_fixture.h"
#include "tests/command/installation_files.h"
#include "platform/files.h"
#include "platform/ui_headless.h"
#include "platform/window_model.h"
#include "tests/windows/typed_keys.h"

namespace {

using namespace gfxtest;
using vr::ViewportRect;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned le16(const std::string& b, std::size_t at)
{
    return unsigned(std::uint8_t(b[at])) | unsigned(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t le32(const std::string& b, std::size_t at) { return le16(b, at) | std::uint32_t(le16(b, at + 2)) << 16; }

// An outside reader from the system's packages; the test fails when it is missing or fails.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
    pf::Colour at(unsigned x, unsigned y) const
    {
        std::size_t i = (std::size_t(y) * width + x) * 3;
        return pf::Colour(rgb[i]) << 16 | pf::Colour(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

bool read_png(const std::string& path, Image& img)
{
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path.c_str()))
        return false;
    p.format = PNG_FORMAT_RGB;
    img.rgb.resize(PNG_IMAGE_SIZE(p));
    img.width = p.width;
    img.height = p.height;
    return png_image_finish_read(&p, nullptr, img.rgb.data(), 0, nullptr) != 0;
}

// Pixels of a colour (within a tolerance on each channel) in a band of rows, as fractions.
int count_in(const Image& img, pf::Colour c, double y0, double y1, double x0 = 0, double x1 = 1, int tol = 60)
{
    int n = 0;
    for (unsigned y = unsigned(y0 * img.height); y < unsigned(y1 * img.height) && y < img.height; ++y)
        for (unsigned x = unsigned(x0 * img.width); x < unsigned(x1 * img.width) && x < img.width; ++x) {
            pf::Colour p = img.at(x, y);
            int dr = std::abs(int(p >> 16) - int(c >> 16)), dg = std::abs(int((p >> 8) & 255) - int((c >> 8) & 255)),
                db = std::abs(int(p & 255) - int(c & 255));
            n += dr <= tol && dg <= tol && db <= tol;
        }
    return n;
}

class Devices : public Graphics {
protected:
    std::string dir;
    void SetUp() override
    {
        Graphics::SetUp();
        char tmpl[] = "/tmp/vorn-gfx-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The picture: a red horizontal line across the middle, a green filled square at the
        // lower left, a text at the upper right and the frame, on black.
        ViewportRect w{0, 100, 0, 100, 0};
        vr::window_viewport(1, 2, w);
        vr::set_pen(2);
        vr::move_to(0, 50);
        vr::draw_to(100, 50);
        vr::set_pen(3);
        double x[5] = {10, 30, 30, 10, 10}, y[5] = {10, 10, 30, 30, 10};
        vr::draw_polyline(x, y, 5, 3);
        vr::set_pen(1);
        vr::move_to(60, 75);
        vr::set_text_size(3, 0, 0);
        vr::draw_graphics_text("AB");
        vr::draw_frame();
        vr::end_picture(1);
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + dir + "'").c_str());
        Graphics::TearDown();
    }
    std::string path(const char* name) const { return dir + "/" + name; }
};

TEST_F(Devices, RasterShowsThePicture)
{
    const pf::Raster& r = surface();
    EXPECT_EQ(pf::get_pixel(r, 320, 200), 0xFF0000u);   // device (10240, 6400)
    EXPECT_EQ(pf::get_pixel(r, 128, 320), 0x00FF00u);   // inside the square (20, 20)
    EXPECT_EQ(pf::get_pixel(r, 320, 320), 0u);
    EXPECT_EQ(pf::get_pixel(r, 0, 0), 0xFFFFFFu);       // the frame
    ASSERT_TRUE(pf::save_png(r, path("window.png")));
    Image img;
    ASSERT_TRUE(read_png(path("window.png"), img));
    EXPECT_EQ(img.at(320, 200), 0xFF0000u);
}

TEST_F(Devices, HpglFileHasTheHeaderAndTheLinesAndReadsBack)
{
    ASSERT_EQ(vr::write_hpgl_file(path("plot.hgl"), 0, 0, 0, 0), 0);
    std::string hgl = slurp(path("plot.hgl"));
    // Landscape default area: P1 (80, 1270), P2 (10080, 7520), scaled to 10000 x 6250.
    EXPECT_EQ(hgl.rfind("SP1\r\nDF;IP80,1270,10080,7520;SC0,10000,0,6250;", 0), 0u) << hgl;
    // The red line: pen 2, device x 1 to 20478 at y 6400 -> plotter (0, 3125) to (9999, 3125):
    // x = (d x 16000) >> 15, y = 6250 - (6400 x 16000 >> 15) with y upwards as on paper.
    EXPECT_NE(hgl.find("SP2;PU0,3125;PD9999,3125;"), std::string::npos) << hgl;
    // The square's corner (10, 10), device (2048, 11519), lies low on the plot: y grows
    // upwards on paper, so y = 6250 - (11519 x 16000 >> 15) = 626.
    EXPECT_NE(hgl.find("SP3;PU1000,626;PD"), std::string::npos) << hgl;
    EXPECT_NE(hgl.find("LBAB\x03;"), std::string::npos) << hgl;
    EXPECT_EQ(hgl.substr(hgl.size() - 9), "PU;SP0;\r\n");
    for (std::size_t at = 0, nl; (nl = hgl.find("\r\n", at)) != std::string::npos; at = nl + 2)
        EXPECT_LE(nl - at, 80u);
    ASSERT_EQ(run("hp2xx -q -m png -f " + path("plot.png") + " " + path("plot.hgl")), 0);
    Image img;
    ASSERT_TRUE(read_png(path("plot.png"), img));
    // hp2xx draws dark lines on white: the long line fills a row near the middle.
    int best = 0;
    for (unsigned y = img.height * 4 / 10; y < img.height * 6 / 10; ++y)
        best = std::max(best, count_in(img, 0x000000, double(y) / img.height, double(y + 1) / img.height, 0, 1, 120));
    EXPECT_GT(best, int(img.width) * 8 / 10);
    EXPECT_LT(count_in(img, 0x000000, 0.05, 0.15, 0.1, 0.5, 120), int(img.width) / 10);
    // The square is drawn at the lower left, the text at the upper right, as in the window.
    EXPECT_GT(count_in(img, 0x000000, 0.7, 0.95, 0.05, 0.35, 120), 20);
    EXPECT_EQ(count_in(img, 0x000000, 0.15, 0.4, 0.05, 0.35, 120), 0);
    EXPECT_GT(count_in(img, 0x000000, 0.1, 0.3, 0.55, 0.8, 120), 5);
}

TEST_F(Devices, HpglLabelsFollowTheTextDirection)
{
    vr::clear_graphics(1);
    ViewportRect w{0, 100, 0, 100, 0};
    vr::window_viewport(1, 2, w);
    vr::move_to(50, 50);
    vr::set_text_alignment(1, 90);
    vr::draw_graphics_text("Up");
    vr::move_to(20, 20);
    vr::set_text_slant(0, 15);   // slanted: strokes, not a label
    vr::draw_graphics_text("S");
    ASSERT_EQ(vr::write_hpgl_file(path("dir.hgl"), 0, 0, 0, 0), 0);
    std::string hgl = slurp(path("dir.hgl"));
    // At size 1 a text unit is 8 device units, 8 x 16000 / 32768 = 3.9 plotter units: the
    // width 24 x 3.9 of 10000 and the height 48 x 3.9 of 6250 in per cent.
    // The instruction that reaches column 63 ends its line.
    EXPECT_NE(hgl.find("DI0,-1;SR0.94,3.00;ES0.11;\r\nPU5000,3125;LBUp\x03;"), std::string::npos) << hgl;
    EXPECT_EQ(hgl.find("LBS"), std::string::npos);
}

TEST_F(Devices, HpglTwoHeaderAndPortraitArea)
{
    vr::graphics_settings.hpgl2 = true;
    ASSERT_EQ(vr::write_hpgl_file(path("two.hgl"), 0, 0, 0, 0), 0);
    std::string hgl = slurp(path("two.hgl"));
    EXPECT_NE(hgl.find("UL2,70,30;UL1,10,10,10,10,10,10,10,10,10,10;"), std::string::npos) << hgl;
    EXPECT_NE(hgl.find("WU0;PW0.350;"), std::string::npos) << hgl;
    EXPECT_NE(hgl.find("SD6,9999;"), std::string::npos);
    // The filled square: fill colour 3 is "FT10,55", then the polygon mode around its points.
    EXPECT_NE(hgl.find("FT10,55;PM0;PD"), std::string::npos) << hgl;
    EXPECT_NE(hgl.find("PM2;FP;EP;"), std::string::npos);
    vr::graphics_settings.hpgl2 = false;
    vr::clear_graphics(1);
    vr::set_device_aspect(2);
    vr::draw_frame();
    ASSERT_EQ(vr::write_hpgl_file(path("tall.hgl"), 0, 0, 0, 0), 0);
    EXPECT_EQ(slurp(path("tall.hgl")).rfind("SP1\r\nDF;IP270,80,7520,10080;SC0,7250,0,10000;", 0), 0u);
    EXPECT_EQ(vr::write_hpgl_file("/nonexistent-folder/x.hgl", 0, 0, 0, 0), -9998);
    EXPECT_EQ(Reports::messages().back(), -130);
}

TEST_F(Devices, PlaceableMetafileHeaderAndReaders)
{
    ASSERT_EQ(vr::copy_graphics(path("pic.wmf").c_str(), 1), 0);
    std::string wmf = slurp(path("pic.wmf"));
    ASSERT_GT(wmf.size(), 40u);
    EXPECT_EQ(le32(wmf, 0), 0x9AC6CDD7u);
    EXPECT_EQ(le16(wmf, 6), 0u);
    EXPECT_EQ(le16(wmf, 10), 9031u);   // 5120 x 2540 / 1440
    EXPECT_EQ(le16(wmf, 12), 5644u);   // 3200 x 2540 / 1440
    EXPECT_EQ(le16(wmf, 14), 1440u);
    unsigned sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= le16(wmf, std::size_t(2 * i));
    EXPECT_EQ(le16(wmf, 20), sum);
    // The metafile header after it: memory metafile, 9 header words, version 0x300, the size
    // in words, and the last record the 3-word end record.
    EXPECT_EQ(le16(wmf, 22), 1u);
    EXPECT_EQ(le16(wmf, 24), 9u);
    EXPECT_EQ(le16(wmf, 26), 0x300u);
    EXPECT_EQ(le32(wmf, 28) * 2, wmf.size() - 22);
    EXPECT_EQ(le32(wmf, wmf.size() - 6), 3u);
    EXPECT_EQ(le16(wmf, wmf.size() - 2), 0u);

    ASSERT_EQ(run("/usr/bin/convert " + path("pic.wmf") + " " + path("wmf.png")), 0);
    Image img;
    ASSERT_TRUE(read_png(path("wmf.png"), img));
    EXPECT_GT(count_in(img, 0xFF0000, 0.45, 0.55), int(img.width) / 2);
    EXPECT_EQ(count_in(img, 0xFF0000, 0.1, 0.4), 0);
    EXPECT_GT(count_in(img, 0x00FF00, 0.72, 0.88, 0.12, 0.28), 0);
    ASSERT_EQ(run("wmf2svg -o " + path("wmf.svg") + " " + path("pic.wmf")), 0);
    EXPECT_NE(slurp(path("wmf.svg")).find("polyline"), std::string::npos);

    // The plain metafile is the same without the 22-byte header.
    ASSERT_EQ(vr::copy_graphics(path("plain.wmf").c_str(), 0), 0);
    EXPECT_EQ(slurp(path("plain.wmf")), wmf.substr(22));
}

TEST_F(Devices, EnhancedMetafileReadsBack)
{
    ASSERT_EQ(vr::copy_graphics(path("pic.emf").c_str(), 2), 0);
    std::string emf = slurp(path("pic.emf"));
    ASSERT_GT(emf.size(), 128u);
    EXPECT_EQ(le32(emf, 0), 1u);
    EXPECT_EQ(le32(emf, 40), 0x464D4520u);
    EXPECT_EQ(le32(emf, 48), emf.size());
    // Records walk exactly to the end, the last one the end-of-file record.
    std::size_t at = 0, last = 0;
    std::uint32_t records = 0;
    while (at < emf.size()) {
        std::uint32_t size = le32(emf, at + 4);
        ASSERT_GE(size, 8u);
        ASSERT_EQ(size % 4, 0u);
        last = at;
        at += size;
        ++records;
    }
    EXPECT_EQ(at, emf.size());
    EXPECT_EQ(le32(emf, last), 14u);
    EXPECT_EQ(le32(emf, 52), records);
    ASSERT_EQ(run("emf2svg-conv -i " + path("pic.emf") + " -o " + path("emf.svg")), 0);
    std::string svg = slurp(path("emf.svg"));
    EXPECT_NE(svg.find("#FF0000"), std::string::npos);
    EXPECT_NE(svg.find("#00FF00"), std::string::npos);
}

// A copy to the clipboard offers the picture twice, as every reader wants it: the surface as a
// PNG and the metafile of the copy's kind, byte for byte what a copy to a file writes. A
// clipboard that cannot be opened is reported and keeps what it held.
TEST_F(Devices, AClipboardCopyOffersAPngAndTheMetafile)
{
    struct Case {
        int kind;
        const char* format;
        const char* file;
    } cases[] = {
        {2, vr::kClipboardEnhancedMetafileFormat, "clip.emf"},
        {1, vr::kClipboardMetafileFormat, "clip.wmf"},
    };
    const pf::Raster& shown = surface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_EQ(vr::copy_graphics(nullptr, c.kind), 0);
        EXPECT_EQ(pf::clipboard_formats(), (std::vector<std::string>{vr::kClipboardPngFormat, c.format}));
        std::string metafile, png;
        ASSERT_TRUE(pf::clipboard_data(c.format, &metafile));
        ASSERT_EQ(vr::copy_graphics(path(c.file).c_str(), c.kind), 0);
        EXPECT_EQ(metafile, slurp(path(c.file)));
        ASSERT_TRUE(pf::clipboard_data(vr::kClipboardPngFormat, &png));
        {
            std::ofstream out(path("clip.png"), std::ios::binary);
            out << png;
        }
        Image img;
        ASSERT_TRUE(read_png(path("clip.png"), img));
        ASSERT_EQ(int(img.width), shown.width);
        ASSERT_EQ(int(img.height), shown.height);
        int differing = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                differing += (img.at(unsigned(x), unsigned(y)) & 0xFFFFFF) != (pf::get_pixel(shown, x, y) & 0xFFFFFF);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(count_in(img, 0xFF0000, 0.45, 0.55), int(img.width) / 2);   // the red line
    }
    pf::clipboard_set_text("kept");
    pf::fail_next_clipboard_for_tests();
    Reports::messages().clear();
    EXPECT_EQ(vr::copy_graphics(nullptr, 2), -9998);
    EXPECT_EQ(Reports::messages(), std::vector<int>{-159});
    EXPECT_EQ(pf::clipboard_text(), "kept");
}

TEST_F(Devices, BitmapFilesHoldTheWindowsPixels)
{
    for (int kind : {1, 2}) {
        std::string name = path(kind == 1 ? "pic.bmp" : "pic.rle");
        ASSERT_EQ(vr::write_bitmap_file(name, kind), 0);
        std::string bmp = slurp(name);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(le32(bmp, 2), bmp.size());
        EXPECT_EQ(le32(bmp, 10), 1078u);
        EXPECT_EQ(le32(bmp, 14), 40u);
        EXPECT_EQ(le32(bmp, 18), 640u);
        EXPECT_EQ(le32(bmp, 22), 400u);
        EXPECT_EQ(le16(bmp, 28), 8u);
        EXPECT_EQ(le32(bmp, 30), kind == 1 ? 0u : 1u);
        EXPECT_EQ(le32(bmp, 34), bmp.size() - 1078);
        EXPECT_EQ(le32(bmp, 38), 3779u);   // 1920 pixels on 508 mm
        // An outside reader gives back every pixel of the window.
        std::string png = name + ".png";
        ASSERT_EQ(run("/usr/bin/convert " + name + " " + png), 0);
        Image img;
        ASSERT_TRUE(read_png(png, img));
        ASSERT_EQ(img.width, 640u);
        ASSERT_EQ(img.height, 400u);
        int differ = 0;
        for (unsigned y = 0; y < 400; ++y)
            for (unsigned x = 0; x < 640; ++x)
                differ += img.at(x, y) != pf::get_pixel(surface(), int(x), int(y));
        EXPECT_EQ(differ, 0) << name;
    }
    EXPECT_LT(slurp(path("pic.rle")).size(), slurp(path("pic.bmp")).size() / 4);
}

TEST_F(Devices, RunLengthEncodingOfRows)
{
    struct Case {
        std::vector<std::uint8_t> row;
        std::vector<std::uint8_t> code;
    } cases[] = {
        {{7, 7, 7, 7}, {4, 7, 0, 1}},
        {{1, 2, 3, 4, 4, 4, 4}, {0, 3, 1, 2, 3, 0, 4, 4, 0, 1}},   // absolute run padded to a word
        {{1, 2}, {1, 1, 1, 2, 0, 1}},
        {{5, 5, 6, 6, 6}, {1, 5, 1, 5, 3, 6, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vr::rle8_encode(c.row, int(c.row.size()), 1), c.code);
    std::vector<std::uint8_t> long_row(600, 9);
    EXPECT_EQ(vr::rle8_encode(long_row, 600, 1), (std::vector<std::uint8_t>{255, 9, 255, 9, 90, 9, 0, 1}));
    std::vector<std::uint8_t> two_rows = {1, 1, 1, 2, 2, 2};
    EXPECT_EQ(vr::rle8_encode(two_rows, 3, 2), (std::vector<std::uint8_t>{3, 1, 0, 0, 3, 2, 0, 1}));
}

TEST_F(Devices, PrintToFileChoosesTheWriterByExtension)
{
    struct Case {
        const char* name;
        const char* starts;
    } cases[] = {{"a.bmp", "BM"}, {"a.RLE", "BM"}, {"a.wmf", "\xD7\xCD\xC6\x9A"}, {"a.hgl", "SP1"}, {"a.plt", "SP1"},
                 {"noext", "\xD7\xCD\xC6\x9A"}};
    for (const Case& c : cases) {
        Reports::messages().clear();
        ASSERT_EQ(vr::print_graphics(1, 0, path(c.name).c_str()), 0) << c.name;
        EXPECT_EQ(slurp(path(c.name)).rfind(c.starts, 0), 0u) << c.name;
        EXPECT_EQ(Reports::messages(), (std::vector<int>{-134}));
    }
    EXPECT_EQ(vr::write_bitmap_file("/nonexistent-folder/a.bmp", 1), -9998);
    EXPECT_EQ(Reports::messages().back(), -7);
}

TEST_F(Devices, OffscreenReplayDrawsWithoutTouchingTheList)
{
    std::vector<std::uint16_t> before = words();
    vr::offscreen_replay(1);
    EXPECT_TRUE(words().empty());   // the context is reset for the frame to come
    ASSERT_NE(vr::offscreen_bitmap(), nullptr);
    vr::move_to(0.5, 0.1);
    vr::draw_to(0.5, 0.9);
    vr::flush_polyline(nullptr);
    pf::fill_rect(surface(), 0, 0, 639, 399, 0);
    vr::offscreen_replay(0);
    EXPECT_EQ(pf::get_pixel(*vr::offscreen_bitmap(), 320, 200), 0xFFFFFFu);
    EXPECT_EQ(pf::get_pixel(surface(), 320, 200), 0xFFFFFFu);
    vr::offscreen_replay(-1);
    EXPECT_EQ(vr::offscreen_bitmap(), nullptr);
    (void)before;
}

}  // namespace

namespace {

// The printed area of a page, worked by hand: A4 landscape with the plot margins (16 mm left and
// right, 10 mm top and bottom) leaves 265 x 190 of 297 x 210 mm, 89.2256 % x 90.4762 %.
TEST(PrintedArea, MarginsAndScaleGiveThePictureAndItsOffsets)
{
    struct Case {
        vr::PrinterCaps caps;
        int margins[4];
        int scale;
        int width, height, x_offset, y_offset;
    } cases[] = {
        {{3508, 2480, 297, 210, 300}, {1600, 1000, 1600, 1000}, 100, 3130, 2244, 189, 118},
        {{2480, 3508, 210, 297, 300}, {1000, 1600, 1000, 1600}, 100, 2244, 3130, 118, 189},
        {{2480, 3508, 210, 297, 300}, {1000, 1600, 1000, 1600}, 50, 1122, 1565, 679, 971},
        {{2480, 3508, 210, 297, 300}, {0, 0, 0, 0}, 100, 2480, 3508, 0, 0},
    };
    for (const Case& c : cases) {
        const vr::PrintedArea a = vr::printed_area(c.caps, c.margins, c.scale);
        EXPECT_EQ(a.width, c.width) << c.scale;
        EXPECT_EQ(a.height, c.height) << c.scale;
        EXPECT_EQ(a.x_offset, c.x_offset) << c.scale;
        EXPECT_EQ(a.y_offset, c.y_offset) << c.scale;
    }
}

TEST(GraphicsFileKinds, ExtensionsChooseTheKindAndChosenNamesGetTheirs)
{
    vr::reset_graphics_printing_for_tests();
    struct Kind {
        const char* name;
        int kind;
    } kinds[] = {{"a.bmp", 4}, {"A.RLE", 5}, {"a.wmf", 2}, {"a.hgl", 0}, {"a.plt", 0},
                 {"a.emf", 6}, {"noext", 2}, {"dir.v/noext", 2}};
    for (const Kind& k : kinds)
        EXPECT_EQ(vr::graphics_file_kind(k.name), k.kind) << k.name;
    vr::graphics_print_state.last_metafile_kind = 1;
    EXPECT_EQ(vr::graphics_file_kind("a.wmf"), 1);
    struct Named {
        const char* name;
        int kind;
        const char* written;
    } names[] = {{"pic.", 4, "pic.bmp"},          {"picture", 0, "picture.hgl"},
                 {"pic", 4, "pic"},               {"a.b", 5, "a.b"},
                 {"/x.y/longname", 6, "/x.y/longname.emf"}, {"plot.", 1, "plot.wmf"}};
    for (const Named& n : names)
        EXPECT_EQ(vr::with_kind_extension(n.name, n.kind), n.written) << n.name;
    vr::reset_graphics_printing_for_tests();
}

// Printing goes to the virtual printer's spool folder in the data folder of the test.
class Printing : public Devices {
protected:
    std::string saved_data;
    vr::test::InstallationFiles files;   // the dialog's lists and the messages
    void SetUp() override
    {
        Devices::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(files.open(), "");
        if (const char* d = std::getenv("VRDATA"))
            saved_data = d;
        setenv("VRDATA", dir.c_str(), 1);
        pf::ui_reset();
        vr::reset_text_printing_for_tests();
        vr::reset_graphics_printing_for_tests();
    }
    void TearDown() override
    {
        vr::print_abort_requested = nullptr;
        vr::reset_text_printing_for_tests();
        vr::reset_graphics_printing_for_tests();
        pf::ui_reset();
        if (saved_data.empty())
            unsetenv("VRDATA");
        else
            setenv("VRDATA", saved_data.c_str(), 1);
        files.close();
        Devices::TearDown();
    }
    // The columns and rows of the page's pixels of a colour: first and last of each.
    struct Extent {
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    };
    static Extent extent_of(const Image& page, pf::Colour c)
    {
        Extent e;
        for (unsigned y = 0; y < page.height; ++y)
            for (unsigned x = 0; x < page.width; ++x)
                if (page.at(x, y) == c) {
                    e.left = std::min(e.left, int(x)), e.right = std::max(e.right, int(x));
                    e.top = std::min(e.top, int(y)), e.bottom = std::max(e.bottom, int(y));
                }
        return e;
    }
    // The window zoomed into its middle and printed (inverted): where its red line lies on paper.
    Extent zoomed_print_red_line()
    {
        vr::zoom_graphics(4, 0.5, 0.5);
        pf::ui_queue_answer("yes");
        Image page;
        if (vr::print_graphics(0, 0, nullptr) != 0 || vr::spooled_pages.size() != 1 || !read_png(vr::spooled_pages[0], page)) {
            ADD_FAILURE() << "the page was not printed";
            return Extent{};
        }
        return extent_of(page, 0xFF0000);
    }
};

TEST_F(Printing, APrintedPictureFillsThePrintedAreaOfTheLandscapePage)
{
    // The window is black: printed inverted (Yes), on white paper.
    pf::ui_queue_answer("yes");
    ASSERT_EQ(vr::print_graphics(0, 0, nullptr), 0);
    EXPECT_EQ(Reports::messages(), (std::vector<int>{-135}));
    ASSERT_EQ(vr::spooled_pages.size(), 1u);
    Image page;
    ASSERT_TRUE(read_png(vr::spooled_pages[0], page));
    ASSERT_EQ(page.width, 3508u);
    ASSERT_EQ(page.height, 2480u);
    EXPECT_EQ(page.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(page.at(3507, 2479), 0xFFFFFFu);
    // The red line crosses the window at its middle row: on paper it runs from the printed
    // area's left edge (189) to its right (189 + 3130) at the middle of its rows (118 + 2244 / 2).
    const Extent red = extent_of(page, 0xFF0000);
    // (Within the pen's width and the mapping's rounding.)
    EXPECT_NEAR(red.left, 189, 6);
    EXPECT_NEAR(red.right, 189 + 3130, 6);
    EXPECT_NEAR((red.top + red.bottom) / 2, 118 + 2244 / 2, 6);
    // The line is as wide as the output pen: trunc(sqrt(3130² + 2244²) x 100 x 1e-5 + 0.5) = 4.
    EXPECT_NEAR(red.bottom - red.top + 1, 4, 1);
    // The green square keeps its place in the picture's lower left tenth to third.
    const Extent green = extent_of(page, 0x00FF00);
    EXPECT_NEAR(green.left, 189 + 0.1 * 3130, 8);
    EXPECT_NEAR(green.right, 189 + 0.3 * 3130, 8);
    EXPECT_FALSE(vr::gfx.ctx->inverted);   // back as it was
    EXPECT_EQ(vr::gfx.output_pen_width, 0);
    EXPECT_FALSE(vr::gfx.output);
}

TEST_F(Printing, AZoomedPictureStaysInsideThePrintedArea)
{
    // The red line runs through the whole zoomed window, and not a pixel into the margins.
    const Extent red = zoomed_print_red_line();
    EXPECT_EQ(red.left, 189);
    EXPECT_EQ(red.right, 189 + 3130 - 1);
}

TEST_F(Printing, ThePlotSetUpsMarginsPlaceThePrintedPicture)
{
    // Margins typed into the plot set-up. On the landscape page of 29700 x 21000 hundredths of a
    // millimetre and 3508 x 2480 pixels: px = (29700 - 6000) / 29700 x 100 = 79.798, so the
    // picture is trunc(79.798 x 35.08 + 0.5) = 2799 wide from trunc(3508 x 20.202 x 0.005 + 0.5)
    // = 354; py = (21000 - 4000) / 21000 x 100 = 80.952: 2008 high from 236.
    for (const char* a : {"field 1 = 3000", "field 2 = 2000", "field 3 = 3000", "field 4 = 2000", "ok"})
        pf::ui_queue_answer(a);
    vr::print_setup(nullptr, nullptr, nullptr, nullptr, 3);
    const vr::PrintedArea area = vr::printed_area(vr::plot_page_caps(), vr::print_setup_state.plot_margins, 100);
    EXPECT_EQ(area.width, 2799);
    EXPECT_EQ(area.x_offset, 354);
    EXPECT_EQ(area.height, 2008);
    EXPECT_EQ(area.y_offset, 236);
    // The zoomed picture's line runs from margin to margin.
    const Extent red = zoomed_print_red_line();
    EXPECT_EQ(red.left, 354);
    EXPECT_EQ(red.right, 354 + 2799 - 1);
}

TEST_F(Printing, TheBlackBackgroundQuestionPrintsBlackOrCancels)
{
    pf::ui_queue_answer("no");
    ASSERT_EQ(vr::print_graphics(0, 0, nullptr), 0);
    ASSERT_EQ(vr::spooled_pages.size(), 1u);
    Image page;
    ASSERT_TRUE(read_png(vr::spooled_pages[0], page));
    EXPECT_EQ(page.at(0, 0), 0x000000u);   // the whole page filled black first
    EXPECT_GT(count_in(page, 0xFF0000, 0, 1), 0);

    Reports::messages().clear();
    pf::ui_queue_answer("cancel");
    ASSERT_EQ(vr::print_graphics(0, 0, nullptr), 0);
    EXPECT_EQ(Reports::messages(), (std::vector<int>{-145}));
    EXPECT_TRUE(vr::spooled_pages.empty());
    // The print dialog cancelled, and the abort asked while printing, leave no page either.
    Reports::messages().clear();
    pf::ui_queue_answer("cancel");
    ASSERT_EQ(vr::print_graphics(0, 1, nullptr), 0);
    vr::print_abort_requested = [] { return true; };
    pf::ui_queue_answer("yes");
    ASSERT_EQ(vr::print_graphics(0, 0, nullptr), 0);
    EXPECT_EQ(Reports::messages(), (std::vector<int>{-145, -145}));
    EXPECT_TRUE(vr::spooled_pages.empty());
    EXPECT_FALSE(pf::file_exists(dir + "/spool/job2-page1.png"));
    EXPECT_TRUE(pf::file_exists(dir + "/spool/job1-page1.png"));   // the first print's page stays
}

TEST_F(Printing, ThePrintDialogAndTheProgressDialogAreWindowsAnsweredByClicks)
{
    std::vector<std::string> print_lines, progress;
    {
        vr::test::TypedKeys keys;
        auto texts = [](pf::Win t) {
            std::vector<std::string> out;
            for (pf::Win k : pf::children_of(t))
                out.push_back(std::to_string(pf::control_id(k)) + " " + pf::window_text(k));
            return out;
        };
        keys.on_wait([&] {
            for (pf::Win t : pf::top_level_windows())
                if (pf::is_visible(t) && pf::window_text(t) == "Print" && print_lines.empty())
                    print_lines = texts(t);
        });
        keys.on_look([&] {
            for (pf::Win t : pf::top_level_windows())
                if (pf::is_visible(t) && vr::dialog_control_window(t, vr::kProgressText) && progress.empty())
                    progress = texts(t);
        });
        // Cancel clicked in the print dialog.
        keys.click(vr::kFieldDialogFirstButton + 1);
        ASSERT_EQ(vr::print_graphics(0, 1, nullptr), 0);
        EXPECT_EQ(Reports::messages(), (std::vector<int>{-145}));
        // OK clicked, then Cancel in the progress dialog while the page prints.
        keys.click(vr::kFieldDialogFirstButton);
        keys.click(vr::kProgressCancel, -1, false, true);
        pf::ui_queue_answer("yes");
        ASSERT_EQ(vr::print_graphics(0, 1, nullptr), 0);
        EXPECT_EQ(Reports::messages(), (std::vector<int>{-145, -145}));
        EXPECT_TRUE(vr::spooled_pages.empty());
        // OK by Enter, and the page printed.
        keys.key(pf::kKeyEnter);
        pf::ui_queue_answer("yes");
        ASSERT_EQ(vr::print_graphics(0, 1, nullptr), 0);
        EXPECT_EQ(vr::spooled_pages.size(), 1u);
        EXPECT_TRUE(keys.all_taken());
        EXPECT_EQ(vr::test::TypedKeys::missed_clicks(), 0);
    }
    EXPECT_EQ(print_lines, (std::vector<std::string>{"40100 Printer: Virtual printer", "40101 Paper: A4 landscape, 300 dpi",
                                                     "50001 OK", "50002 Cancel"}));
    EXPECT_EQ(progress, (std::vector<std::string>{"102 Printing...", "2 Cancel"}));
}

TEST_F(Printing, TheSaveDialogChoosesTheKindAndNamesTheFile)
{
    // The placeable metafile is preselected; a long name without extension gets ".wmf".
    pf::ui_queue_answer("picture");
    ASSERT_EQ(vr::print_graphics(1, 1, nullptr), 0);
    EXPECT_EQ(vr::graphics_print_state.last_file, path("picture.wmf"));
    EXPECT_EQ(slurp(path("picture.wmf")).rfind("\xD7\xCD\xC6\x9A", 0), 0u);
    EXPECT_EQ(Reports::messages(), (std::vector<int>{-134}));
    // The bitmap's filter chosen, a name ending with a point: the dialog starts where the last
    // file went, and the name gets ".bmp".
    Reports::messages().clear();
    pf::ui_queue_answer("type 4");
    pf::ui_queue_answer("shot.");
    ASSERT_EQ(vr::print_graphics(1, 0, ""), 0);
    EXPECT_EQ(slurp(path("shot.bmp")).rfind("BM", 0), 0u);
    // A plain metafile chosen becomes what ".wmf" means from then on.
    pf::ui_queue_answer("type 2");
    pf::ui_queue_answer("plain.");
    ASSERT_EQ(vr::print_graphics(1, 1, nullptr), 0);
    EXPECT_EQ(vr::graphics_print_state.last_metafile_kind, 1);
    EXPECT_EQ(slurp(path("plain.wmf")).rfind("\xD7\xCD\xC6\x9A", 0), std::string::npos);
    EXPECT_EQ(vr::graphics_file_kind("x.wmf"), 1);
    // Cancelled: nothing written, the cancel reported, no error.
    Reports::messages().clear();
    pf::ui_queue_answer("cancel");
    ASSERT_EQ(vr::print_graphics(1, 1, nullptr), 0);
    EXPECT_EQ(Reports::messages(), (std::vector<int>{-145}));
}

}  // namespace
