// The 16-colour run-length bitmaps: the encoder's data decodes to the picture it was given,
// and an outside reader (ImageMagick) takes the file for a 16-colour RLE4 bitmap with our pixels.
#include "platform/bmp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace pf {
namespace {

std::vector<std::uint8_t> row_of(const std::string& digits)
{
    std::vector<std::uint8_t> out;
    for (char c : digits) out.push_back(static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10));
    return out;
}

TEST(Rle4, EveryRowDecodesToWhatWasEncoded)
{
    // Runs, two-colour patterns, stretches for absolute mode (odd and even, with the padding
    // byte), stretches too short for it, and lines longer than one run can hold.
    std::mt19937 random(7);
    std::string noisy;
    for (int i = 0; i < 601; ++i) noisy += "0123456789abcdef"[random() % 16];
    const std::string rows[] = {"0", "01", "012", "0000", "0101010", "0123", "01234", "0011223344",
                                "0000012300000", "ababab1cdcdcd", std::string(600, '7'), std::string(257, 'f') + "12",
                                noisy};
    for (const std::string& r : rows) {
        const std::vector<std::uint8_t> in = row_of(r);
        const int w = static_cast<int>(in.size());
        // Three rows: the row, its reverse and the row again, so row order matters too.
        std::vector<std::uint8_t> picture = in;
        picture.insert(picture.end(), in.rbegin(), in.rend());
        picture.insert(picture.end(), in.begin(), in.end());
        const std::vector<std::uint8_t> data = encode_rle4(picture, w, 3);
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(decode_rle4(data, w, 3, back)) << r;
        EXPECT_EQ(back, picture) << r;
        ASSERT_GE(data.size(), 2u);
        EXPECT_EQ(data[data.size() - 2], 0);
        EXPECT_EQ(data.back(), 1) << "the data ends with the end-of-bitmap mark";
    }
    // A long plain run costs two bytes per 255 pixels; noise about half a byte per pixel.
    EXPECT_LE(encode_rle4(row_of(std::string(600, '7')), 600, 1).size(), 2u * 3 + 2);
    EXPECT_LE(encode_rle4(row_of(noisy), 601, 1).size(), 601u / 2 + 16);
}

TEST(Rle4, DamagedDataIsRefused)
{
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(decode_rle4({5, 0x12, 0, 1}, 4, 1, out)) << "a run past the row";
    EXPECT_FALSE(decode_rle4({4, 0x12, 0, 0}, 4, 1, out)) << "no end-of-bitmap mark";
    EXPECT_FALSE(decode_rle4({0, 9, 0x12}, 9, 1, out)) << "absolute data cut short";
}

TEST(Rle4, ColoursGoToTheNearestOfTheSixteen)
{
    struct Case { Colour c; int index; };
    for (const Case& k : {Case{0x000000, 0}, Case{0xffffff, 15}, Case{0xfe0101, 9}, Case{0x7f0000, 1},
                          Case{0xc8c8c8, 7}, Case{0x909090, 8}, Case{0x0000ff, 12}, Case{0x00a0a0, 6}})
        EXPECT_EQ(nearest_bmp16_index(k.c), k.index) << std::hex << k.c;
}

std::string run_capture(const std::string& command)
{
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST(Rle4, AnOutsideReaderTakesTheFileAndDecodesOurPixels)
{
    if (::access("/usr/bin/identify", X_OK) != 0 || ::access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    // Bands of every colour, a noisy strip and an odd width.
    Raster r;
    raster_init(r, 45, 21, 0xffffff);
    std::mt19937 random(3);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            set_pixel(r, x, y, y < 16 ? kBmp16Colours[(x / 3 + y) % 16] : kBmp16Colours[random() % 16]);
    const std::vector<std::uint8_t> bytes = bmp_rle4_file(r, 3775, 3778);
    ASSERT_EQ(bytes[0], 'B');
    const std::uint32_t size = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | static_cast<std::uint32_t>(bytes[5]) << 24;
    EXPECT_EQ(size, bytes.size());
    char name[] = "/tmp/vorn_rle4_XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = std::string(name) + ".bmp";
    std::rename(name, path.c_str());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    const std::string info = run_capture("/usr/bin/identify -format '%m %w %h %C|' " + path + " 2>&1");
    const std::string verbose = run_capture("/usr/bin/identify -verbose " + path + " 2>&1");
    EXPECT_EQ(info.substr(0, info.find(' ')), "BMP3") << info;
    EXPECT_NE(info.find("45 21 RLE"), std::string::npos) << info;
    EXPECT_NE(verbose.find("Colors: 16"), std::string::npos) << verbose;
    const std::string rgb = run_capture("/usr/bin/convert " + path + " -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), std::size_t(r.width) * r.height * 3);
    int differing = 0;
    for (std::size_t i = 0; i < r.pixels.size(); ++i) {
        const Colour got = static_cast<std::uint8_t>(rgb[3 * i]) << 16 | static_cast<std::uint8_t>(rgb[3 * i + 1]) << 8 |
                           static_cast<std::uint8_t>(rgb[3 * i + 2]);
        differing += got != r.pixels[i];
    }
    EXPECT_EQ(differing, 0);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace pf
