// Golden pictures of the window tests: a picture is compared with its PNG in
// tests/data/windows by hash; a failure writes the picture and a difference image beside the
// test. VORN_REGENERATE_GOLDENS=1 writes the goldens instead (tests/windows/regenerate_goldens.sh).
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/painter.h"
#include "platform/raster.h"

namespace vr::test {

inline const std::string kGoldenFolder = std::string(VORN_TEST_DATA) + "/windows";

inline bool read_png(const std::string& path, pf::Raster& r)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return false;
    pf::raster_init(r, static_cast<int>(image.width), static_cast<int>(image.height), 0);
    for (std::size_t i = 0; i < r.pixels.size(); ++i)
        r.pixels[i] = (static_cast<pf::Colour>(bytes[3 * i]) << 16) | (static_cast<pf::Colour>(bytes[3 * i + 1]) << 8) |
                      bytes[3 * i + 2];
    return true;
}

// The picture against its golden: equal hashes, or the picture and a difference image (changed
// pixels red on a faded copy) written for the developer, and the failure names them.
inline void expect_golden(const pf::Raster& picture, const std::string& name)
{
    std::string golden = kGoldenFolder + "/" + name + ".png";
    if (std::getenv("VORN_REGENERATE_GOLDENS")) {
        ASSERT_TRUE(pf::save_png(picture, golden));
        return;
    }
    pf::Raster expected;
    ASSERT_TRUE(read_png(golden, expected)) << "no golden " << golden;
    if (pf::pixel_hash(expected) == pf::pixel_hash(picture))
        return;
    pf::Raster diff = picture;
    int changed = 0;
    for (std::size_t i = 0; i < diff.pixels.size(); ++i) {
        bool differs = i >= expected.pixels.size() || expected.pixels[i] != picture.pixels[i];
        changed += differs;
        pf::Colour p = picture.pixels[i];
        diff.pixels[i] = differs ? 0xFF0000 : ((p >> 2) & 0x3F3F3F) + 0xBFBFBF;
    }
    pf::save_png(picture, name + "-actual.png");
    pf::save_png(diff, name + "-diff.png");
    ADD_FAILURE() << name << ": " << changed << " pixels differ from " << golden << "; see " << name
                  << "-actual.png and " << name << "-diff.png beside the test";
}

}  // namespace vr::test
